/*
 * Fills an item's ArchivedItemData with tags and attributes taken from path rules, pitch, tempo,
 * measured features and an instrument classifier. Each tagger's accepts() decides from the flag
 * word, and for the audio-based ones also from the file extension, whether it applies; tag() then
 * writes into the data and returns an empty string or an error text. Taggers meet only in that
 * data: the feature tagger and the classifier reuse one set of measured features, and the loop tag
 * decides which attributes are written. FeatureVectorBuilder turns the features into classifier
 * input and must be configured from the same classifier first. makeDeepTaggerChain() returns the
 * factories that build the taggers.
 */
#include "sv_uc_analysis.h"

#include "sv_bulk_tagger_rules.h"

#include <analysis/sv_feature_analyser.h>
#include <analysis/sv_feature_classifier.h>
#include <analysis/sv_feature_names.h>
#include <database/cloud_item.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_archived_item_data.h>
#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_rounding.h>
#include <svsdk/sv_tag_manager.h>
#include <zel/zel_data_folders.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
// Features stored under any other version count as stale and are measured again. The value is a
// float because hasCurrentFeatures() narrows the stored number to float before comparing for
// equality.
constexpr float currentFeatureVersion = 0.21f;
constexpr int featureVersionId = 4;

juce::uint64 flagMask (int bit) noexcept
{
    return CloudItemFlags::mask (bit);
}

bool anyFlag (juce::uint64 flags, std::initializer_list<int> bits) noexcept
{
    for (auto bit : bits)
        if ((flags & flagMask (bit)) != 0)
            return true;

    return false;
}

/** The analysis taggers read REX loops too, whatever the option says. */
bool isAnalysableAudioPath (const juce::String& path)
{
    return zel::hasSupportedAudioExtension (path, false);
}

/** A feature value as a number: NaN for values that are not numbers. */
double featureValueAsNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return (double)value;

    // Text counts as a number only if it is made of number characters: " 0.21 " gives 0.21, while
    // "12 Hz" falls through to NaN instead of being read as 12.
    if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.isNotEmpty() && text.containsOnly ("0123456789+-.eE"))
            return text.getDoubleValue();
    }

    return std::numeric_limits<double>::quiet_NaN();
}

// Lets a classifier name a whole block of features at once; configure() expands the name to the
// ids of the range.
struct FeatureGroup
{
    const char* name;
    // Both ends belong to the group, so 107 to 119 stands for 13 ids.
    int first, last;
};

constexpr FeatureGroup featureGroups[] = {
    {"MFCCs", 107, 119},
    {"MFCCs stddev", 120, 132},
    {"MFCCs periodicity", 133, 145},
    {"MFCCs RMS delta", 146, 158},
    {"Energy bands", 89, 94},
    {"Energy bands stddev", 95, 100},
    {"Energy bands periodicity", 101, 106},
    {"Chroma", 159, 170},
    {"Chroma stddev", 171, 182},
    {"Chroma periodicity", 183, 194},
};

// Links a measured feature to the item attribute that shows it.
struct FeatureAttributeRow
{
    // Stored without the "audio_" prefix, which featuresToAttributes() puts in front: "swing"
    // becomes "audio_swing".
    const char* key;
    int featureId;
    // True for values that are exported only when the caller asks for rhythm, which
    // FeatureDeepTagger does for loops.
    bool rhythm;
};

constexpr FeatureAttributeRow featureAttributeRows[] = {
    {"analysisVersion", 4, false},
    {"sampleRate", 2, false},
    {"fileDuration", 6, false},
    {"numChannels", 3, false},
    {"startTime", 8, false},
    {"endTime", 9, false},
    {"lengthExcludingSilence", 7, false},
    {"oneShotAttackTime", 10, false},
    {"oneShotDecayTime", 11, false},
    {"peakLevel", 21, false},
    {"averageRMS", 23, false},
    {"maximumRMS", 24, false},
    {"stereoWidth", 26, false},
    {"transientStrength", 29, false},
    {"thumpStrength", 31, false},
    {"spectralCentroid", 33, false},
    {"bassProportion", 60, false},
    {"trebleProportion", 61, false},
    {"rolloffLF", 62, false},
    {"rolloffHF", 65, false},
    {"swing", 223, true},
    {"rhythmicDensity", 224, true},
};

void logInfo (SvLogger& logger, const juce::String& text)
{
    logger.logEvent (LogEvent ({}, Criticality::info, text, "sv_uc_analysis", __LINE__));
}

/** Measures the file's features unless the data holds current ones (the feature tagger and the
    classifier both need them; whichever runs first measures). An error is logged and returned,
    and the data is then left as it was.
*/
juce::String makeFeaturesCurrent (SvAnalysis::FeatureAnalyser& analyser, SvLogger& logger,
                                  const juce::String& path, ArchivedItemData& data)
{
    if (hasCurrentFeatures (data))
        return {};

    SvAnalysis::AnalysisResultMap features;

    // The result goes into a local map first, so a failed measurement cannot leave half-filled
    // features in the data.
    if (auto error = analyser.analyseFile (path, features); error.isNotEmpty())
    {
        logInfo (logger, error);
        return error;
    }

    // Replaces the whole map instead of merging, so no values of an older version stay beside the
    // new ones.
    data.features = std::move (features);
    return {};
}
} // namespace

//==============================================================================
bool hasCurrentFeatures (const ArchivedItemData& data)
{
    // Data without a version entry is not current. Neither is a version that is not a number,
    // because NaN compares unequal to everything; both lead to a new measurement.
    const auto found = data.features.find (featureVersionId);
    return found != data.features.end() &&
           (float)featureValueAsNumber (found->second) == currentFeatureVersion;
}

void removeTags (ArchivedItemData& data, const std::vector<juce::Uuid>& tags)
{
    // Erasing a tag the item does not have changes nothing, so callers can pass a whole category.
    for (const auto& tag : tags)
        data.tags.erase (tag);
}

std::map<juce::String, juce::var> featuresToAttributes (const SvAnalysis::AnalysisResultMap& features,
                                                        bool includeRhythm)
{
    std::map<juce::String, juce::var> attributes;

    for (const auto& row : featureAttributeRows)
    {
        if (row.rhythm && !includeRhythm)
            continue;

        // A feature that was not measured yields no entry, so a caller that merges the result
        // keeps whatever attribute the item already had under that key.
        if (const auto found = features.find (row.featureId); found != features.end())
            attributes[juce::String ("audio_") + row.key] = found->second;
    }

    return attributes;
}

//==============================================================================
void FeatureVectorBuilder::configure (const FeatureClassifier& classifier)
{
    // Starting from empty lists lets the builder be configured again for another classifier
    // without keeping inputs of the previous one.
    plainIds.clear();
    binnedFeatures.clear();

    binnedFeatures = classifier.getBinnedFeatures();

    // The order of the classifier's names sets the order of the plain inputs; the order of the
    // group table has no influence.
    for (const auto& name : classifier.getFeatureNames())
    {
        const auto group =
            std::find_if (std::begin (featureGroups), std::end (featureGroups),
                          [&] (const FeatureGroup& g) { return name.equalsIgnoreCase (g.name); });

        // Group names are tried before single features and without regard to case. "MFCCs" adds
        // ids 107 to 119 in ascending order.
        if (group != std::end (featureGroups))
        {
            for (int id = group->first; id <= group->last; ++id)
                plainIds.push_back (id);

            continue;
        }

        SvAnalysis::AnalysisFeatureId id = 0;

        // A name that is neither a group nor a known feature adds no id and so takes no place in
        // the input.
        if (SvAnalysis::tryGetFeatureId (name, id))
            plainIds.push_back (id);
    }

    inputSize = (int)plainIds.size();

    // A binned feature with n splits takes n + 1 places. With the 13 MFCCs as plain ids and one
    // binned feature of 4 splits, the size is 13 + 5 = 18.
    for (const auto& binned : binnedFeatures)
        inputSize += (int)binned.splits.size() + 1;
}

// Lays the features out as the flat vector that classify() takes. The layout is fixed by
// configure(): first the one-hot blocks, then the plain values. Changing that order would give the
// classifier the right numbers in the wrong places.
std::vector<float> FeatureVectorBuilder::build (const SvAnalysis::AnalysisResultMap& features) const
{
    std::vector<float> input;
    input.reserve ((size_t)inputSize);

    const auto valueOf = [&features] (int id)
    {
        const auto found = features.find (id);

        // Inputs are known by position alone, so a missing feature throws instead of being left
        // out, which would shift each value after it. A value that is present but not numeric goes
        // through as NaN.
        if (found == features.end())
            throw std::runtime_error (("missing feature " + SvAnalysis::getFeatureName (id)).toStdString());

        return (float)featureValueAsNumber (found->second);
    };

    for (const auto& binned : binnedFeatures)
    {
        const auto block = binned.oneHot (valueOf (binned.featureId));
        input.insert (input.end(), block.begin(), block.end());
    }

    for (auto id : plainIds)
        input.push_back (valueOf (id));

    return input;
}

//==============================================================================
InstrumentDeepTagger::InstrumentDeepTagger (const BulkTaggerRuleList* ruleList)
{
    // Without a rule list no rules object is made, and tag() then answers with an error instead of
    // matching.
    if (ruleList != nullptr)
        rules = std::make_unique<BulkTaggerRules> (*ruleList);
}

InstrumentDeepTagger::~InstrumentDeepTagger() = default;

bool InstrumentDeepTagger::accepts (const CloudItem&, const juce::String&, juce::uint64 flags)
{
    // The rules read the path alone, so files of any kind are tagged.
    return anyFlag (flags, {CloudItemFlags::ANALYSIS_BIT_40});
}

juce::String InstrumentDeepTagger::tag (const CloudItem& item, const juce::String&, juce::uint64,
                                        ArchivedItemData& data)
{
    if (rules == nullptr)
        return "InstrumentDeepTagger not initialised";

    const auto match = rules->match (item);

    // A tempo of 0 means the rules found none; the "bpm" the item already has is then kept.
    if (match.tempo != 0.0)
        data.attributes["bpm"] = match.tempo;

    // Matched tags are added to those present; nothing is taken off here.
    data.tags.insert (match.tags.begin(), match.tags.end());
    return {};
}

//==============================================================================
KeyDeepTagger::KeyDeepTagger (svsdk::TagManager& tagManagerToUse, const BulkTaggerRuleList& keyRules)
    : tagManager (tagManagerToUse)
{
    analyser.setLogger (logger);
    rules = std::make_unique<BulkTaggerRules> (keyRules);

    // Two views of the key category's direct children are kept: keyTagNames holds them all by
    // name, validKeyTags only those named after a root note. tag() needs the difference to tell a
    // real key from a mere mode.
    for (const auto& keyTag : tagManager.getChildTags (SpecialUuids::keyCategory))
    {
        const auto name = tagManager.getTag (keyTag).name;
        keyTags.push_back (keyTag);
        keyTagNames[keyTag] = name;

        if (SvAnalysis::PitchAnalyser::isRootNoteName (name))
            validKeyTags.push_back (keyTag);
    }
}

KeyDeepTagger::~KeyDeepTagger() = default;

bool KeyDeepTagger::accepts (const CloudItem&, const juce::String& path, juce::uint64 flags)
{
    return anyFlag (flags, {CloudItemFlags::ANALYSE_PITCH, CloudItemFlags::ANALYSE_PITCH_NOFILENAME}) &&
           isAnalysableAudioPath (path);
}

// Tries the file name first, unless the flags forbid it, and reads the audio only when the name
// gives no root note. An item whose name settles the key is never opened.
juce::String KeyDeepTagger::tag (const CloudItem& item, const juce::String& path, juce::uint64 flags,
                                 ArchivedItemData& data)
{
    const auto itemName = item.getName();

    if ((flags & flagMask (CloudItemFlags::ANALYSE_PITCH_NOFILENAME)) == 0)
    {
        const auto match = rules->match (item);
        bool foundValidKey = false;

        for (const auto& tag : match.tags)
        {
            const auto name = keyTagNames.find (tag);

            // The rules may also match tags outside the key category. They do not count as
            // evidence of a key.
            if (name == keyTagNames.end())
                continue;

            logger.log ("Matched key tag <" + name->second + "> from filename " + itemName);

            if (std::find (validKeyTags.begin(), validKeyTags.end(), tag) != validKeyTags.end())
                foundValidKey = true;
        }

        // A root note is required. A name that matches only a non-root key tag, such as a mode,
        // goes on to the audio analysis, and the tags matched from the name are then not used.
        if (foundValidKey)
        {
            // The whole match is added, including a mode tag or other tags the rules found next to
            // the root note.
            data.tags.insert (match.tags.begin(), match.tags.end());
            return {};
        }

        logger.log ("No key tags found in filename " + itemName + ", attempting audio key analysis.");
    }

    const auto error = analyser.analyse (path);

    if (error.isNotEmpty())
        return error;

    const auto& result = analyser.getResult();

    // An inconclusive result is not an error: the item just gets no key tag.
    if (!result.conclusive)
        return {};

    const auto keyName = SvAnalysis::PitchAnalyser::getTonicName (result.tonic);
    const auto modeName = SvAnalysis::PitchAnalyser::getModeName (result.mode);

    // Up to two kinds of tag come from one result: the one named like the tonic and, if the mode
    // is not 0, the one named like the mode. Names must match exactly, including case, so renaming
    // a catalogue tag stops it from being set.
    for (const auto& [tag, name] : keyTagNames)
        if (name == keyName || (result.mode != 0 && name == modeName))
            data.tags.insert (tag);

    return {};
}

//==============================================================================
BPMDeepTagger::BPMDeepTagger()
{
    // These settings are made once and hold for each file, since the same analyser is reopened for
    // every call of tag().
    analyser.setWeighting (120.0f, 1.0f);
    analyser.minScore = 0.828f;
    analyser.setLogger (&logger);
    analyser.verbose = false;
}

BPMDeepTagger::~BPMDeepTagger() = default;

bool BPMDeepTagger::accepts (const CloudItem&, const juce::String& path, juce::uint64 flags)
{
    return anyFlag (flags, {CloudItemFlags::ANALYSE_BPM_WIDE, CloudItemFlags::ANALYSE_BPM_SLOW,
                            CloudItemFlags::ANALYSE_BPM_MED, CloudItemFlags::ANALYSE_BPM_FAST,
                            CloudItemFlags::ANALYSE_BPM_NOREPLACE}) &&
           isAnalysableAudioPath (path);
}

juce::String BPMDeepTagger::tag (const CloudItem& item, const juce::String& path, juce::uint64 flags,
                                 ArchivedItemData& data)
{
    if (path.isEmpty() || !juce::File (path).existsAsFile())
        return "File not found";

    // The file must be open before the format name is read and before analyse() runs.
    if (auto error = analyser.open (path); error.isNotEmpty())
        return error;

    // Results are gathered here and merged at the end, also when the analysis fails. A file that
    // opens but cannot be analysed still gets its "format" attribute, along with the returned
    // error.
    std::map<juce::String, juce::var> attributes;
    std::set<juce::Uuid> tags;
    attributes["format"] = analyser.getFormatName();

    // With the no-replace flag the item's present tempo is passed on as a whole number, so 127.6
    // becomes 128. Otherwise the hint is 0.
    const auto hint = (flags & flagMask (CloudItemFlags::ANALYSE_BPM_NOREPLACE)) != 0
                          ? juce::roundToInt (item.getAttributeDouble ("bpm"))
                          : 0;

    const auto error = analyser.analyse (hint);

    if (error.isEmpty())
    {
        const auto& result = analyser.getResult();

        // This case is only logged: the item gets neither a loop nor a one-shot tag, and no error
        // is returned for it.
        if (!analyser.isDone())
        {
            logger.logWarning ("No valid analysis results available!");
        }
        else if (result.valid != 0)
        {
            attributes["bpm"] = (double)result.tempo;
            // Scales the analyser's units to the stored ones: a swing of 50 is stored as 0.5, and
            // a density of 2 as 0.5. FeatureDeepTagger can write the same two attributes for
            // loops, so the tagger that runs last decides their values.
            attributes["audio_swing"] = (double)result.swing * 0.01;
            attributes["audio_rhythmicDensity"] = (double)result.density * 0.25;
            tags.insert (SpecialUuids::loop);
        }
        else
        {
            // A finished analysis without a valid tempo marks the item as a one-shot and leaves
            // "bpm" untouched.
            tags.insert (SpecialUuids::oneShot);
        }
    }

    for (auto& [key, value] : attributes)
        data.attributes[key] = value;

    // Only adds. An earlier loop or one-shot tag stays unless it was removed beforehand, as
    // ReanalysisRequests does when it clears the tempo analysis.
    data.tags.insert (tags.begin(), tags.end());
    return error;
}

//==============================================================================
FeatureDeepTagger::FeatureDeepTagger (SvAnalysis::FeatureAnalyser& analyser) : featureAnalyser (analyser) {}

FeatureDeepTagger::~FeatureDeepTagger() = default;

bool FeatureDeepTagger::accepts (const CloudItem&, const juce::String& path, juce::uint64 flags)
{
    return anyFlag (flags, {CloudItemFlags::ANALYSE_FEATURES}) && isAnalysableAudioPath (path);
}

juce::String FeatureDeepTagger::tag (const CloudItem&, const juce::String& path, juce::uint64,
                                     ArchivedItemData& data)
{
    if (auto error = makeFeaturesCurrent (featureAnalyser, logger, path, data); error.isNotEmpty())
        return error;

    // The tag is read from the data being filled, so a loop tag set by BPMDeepTagger counts only
    // if that tagger ran earlier on the same data.
    const auto isLoop = data.tags.count (SpecialUuids::loop) > 0;

    for (auto& [key, value] : featuresToAttributes (data.features, isLoop))
        data.attributes[key] = value;

    return {};
}

//==============================================================================
size_t CatalogueUuidHash::operator() (const juce::Uuid& uuid) const noexcept
{
    // A polynomial hash over the 16 raw bytes: leading bytes 1 and 2 give 1, then 1 * 101 + 2 =
    // 103. Overflow wraps, which is well defined for size_t, and equal ids give equal hashes.
    size_t h = 0;

    for (size_t i = 0; i < 16; ++i)
        h = h * 101 + uuid.getRawData()[i];

    return h;
}

const juce::StringArray& AIDeepTagger::getSkipNames()
{
    // Instruments whose tag keeps the classifier away from an item. The constructor looks these
    // names up in labelMap as they stand, so a new entry must already be in the form
    // normaliseLabel() produces.
    static const juce::StringArray names{
        "DOUBLEBASS", "CELLO",     "STRING",       "VIOLIN",    "VIOLA",      "ACCORDION",
        "BASSOON",    "CLARINET",  "FLUTE",        "HARMONICA", "HORN",       "OBOE",
        "PANPIPE",    "SAXOPHONE", "TROMBONE",     "TRUMPET",   "TUBA",       "VOCODER",
        "COWBELL",    "CAJON",     "DJEMBI",       "GONG",      "GUIRO",      "RAINSTICK",
        "TABLA",      "URUMI",     "BANJO",        "HARP",      "KOTO",       "MANDOLIN",
        "SITAR",      "UKELELE",   "GLOCKENSPIEL", "MARIMBA",   "VIBRAPHONE", "XYLOPHONE"};
    return names;
}

juce::String AIDeepTagger::normaliseLabel (const juce::String& text)
{
    // Upper-casing has to come first because lower-case letters are not in the retained set.
    // "Hi-Hat (closed)" becomes "HI-HAT CLOSED", and "R&B" becomes "RB".
    return text.toUpperCase().retainCharacters (" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-");
}

AIDeepTagger::AIDeepTagger (SvAnalysis::FeatureAnalyser& analyser, svsdk::TagManager& tagManagerToUse,
                            const juce::String& modelPath, const juce::String& labelPath, const juce::String&)
    : AIDeepTagger (analyser, tagManagerToUse, std::make_unique<DNN> (modelPath), labelPath)
{
}

// The steps build on each other: the builder and loadLabels() both question the classifier, and
// the skip tags are looked up in the map that loadLabels() fills. A label file that cannot be used
// throws out of the constructor, so no half-ready tagger exists.
AIDeepTagger::AIDeepTagger (SvAnalysis::FeatureAnalyser& analyser, svsdk::TagManager& tagManagerToUse,
                            std::unique_ptr<FeatureClassifier> classifierToUse, const juce::String& labelPath)
    : featureAnalyser (analyser), tagManager (tagManagerToUse), classifier (std::move (classifierToUse))
{
    builder.configure (*classifier);
    loadLabels (labelPath);

    // A skip name that is not among the mapped labels has no tag here and is passed over.
    for (const auto& name : getSkipNames())
        if (const auto found = labelMap.find (name); found != labelMap.end())
            skipTags.push_back (found->second);
}

AIDeepTagger::~AIDeepTagger() = default;

// Prepares two lookups: from a classifier label to its tag, and from an instrument tag to the tags
// above it. Labels and file entries are both normalised, so differences in case or punctuation do
// not matter.
void AIDeepTagger::loadLabels (const juce::String& labelPath)
{
    const auto cantLoad = "Error - can't load XML file " + labelPath;
    const juce::File labelFile (labelPath);

    if (labelPath.isEmpty() || !juce::File::isAbsolutePath (labelPath) || !labelFile.existsAsFile())
        throw std::runtime_error (cantLoad.toStdString());

    labelMap.clear();
    ancestorMap.clear();
    instrumentTags = tagManager.getDescendantTags (SpecialUuids::instrumentCategory, 10);

    for (const auto& tag : instrumentTags)
    {
        std::vector<juce::Uuid> ancestors;

        for (const auto& link : tagManager.getParentChain (tag))
        {
            // Stops below the instrument category, which therefore never counts as an ancestor.
            // With the category above Drums and Drums above Kick, Kick gets {Drums}, and Drums
            // gets no entry.
            if (link == SpecialUuids::instrumentCategory || link.isNull() ||
                link == SpecialUuids::tagTreeRoot)
                break;

            if (link != tag)
                ancestors.push_back (link);
        }

        if (!ancestors.empty())
            ancestorMap[tag] = std::move (ancestors);
    }

    const auto labels = classifier->getLabels();
    const auto xml = readBoundedXml (labelFile);

    if (xml == nullptr)
        throw std::runtime_error (cantLoad.toStdString());

    const auto tree = valueTreeFromBoundedXml (*xml);

    if (!tree.isValid() || tree.getNumChildren() == 0)
        throw std::runtime_error (("Error loading analyser labels from " + labelPath).toStdString());

    std::vector<std::pair<juce::String, juce::Uuid>> pairs;

    for (const auto& child : tree)
        pairs.emplace_back (normaliseLabel (child["name"].toString()), juce::Uuid (child["uuid"].toString()));

    for (const auto& label : labels)
    {
        const auto name = normaliseLabel (label);
        // If the file has several entries with the same normalised name, the first one is used.
        const auto pair =
            std::find_if (pairs.begin(), pairs.end(), [&] (const auto& p) { return p.first == name; });

        // A label without an entry in the file stays out of the map, and tag() throws from at() if
        // such a label is later accepted.
        if (pair != pairs.end())
            labelMap.emplace (name, pair->second);
    }
}

bool AIDeepTagger::accepts (const CloudItem&, const juce::String& path, juce::uint64 flags)
{
    return anyFlag (flags, {CloudItemFlags::ANALYSE_AI, CloudItemFlags::PREVIEW_AI}) &&
           zel::hasSupportedAudioExtension (path, true);
}

// Classifies the measured features and swaps the item's instrument tags for the accepted ones. The
// old tags are touched only once there is something to put in their place, so errors, skipped
// files and weak results leave them as they were.
juce::String AIDeepTagger::tag (const CloudItem&, const juce::String& path, juce::uint64,
                                ArchivedItemData& data)
{
    if (auto error = makeFeaturesCurrent (featureAnalyser, logger, path, data); error.isNotEmpty())
        return error;

    const auto fileName = path.fromLastOccurrenceOf ("/", false, false); // the whole path without one

    for (const auto& tag : data.tags)
    {
        // One listed instrument among the item's tags is enough to end here, whether it came from
        // an earlier analysis or from another tagger working on the same data.
        if (std::find (skipTags.begin(), skipTags.end(), tag) == skipTags.end())
            continue;

        auto displayName = tagManager.getTag (tag).name;
        displayName = displayName.substring (0, 1).toUpperCase() + displayName.substring (1);
        logInfo (logger,
                 "\nAI classifier skipped file " + fileName + ", because it had tag " + displayName + "\n");
        return {};
    }

    const auto results = classifier->classify (builder.build (data.features), true);

    auto resultsText = "\nClassifier results for file: " + fileName + "\n";

    // Percentages are padded to three digits: 0.25 is logged as 025%.
    for (const auto& result : results)
        resultsText << " " << result.label << " ("
                    << juce::String (roundHalfToEvenInt (result.probability * 100.0)).paddedLeft ('0', 3)
                    << "%)";

    std::vector<juce::Uuid> accepted;

    for (const auto& result : results)
    {
        // At most four results are taken, in the order given. This and the use of front() below
        // rely on the best results coming first.
        if (accepted.size() >= 4)
            break;

        // The map is keyed by normalised labels, so the meta file writes its labels that way.
        if (result.probability >= 0.25f)
            accepted.push_back (labelMap.at (result.label));
    }

    // Keep the most specific tags: an accepted tag that is an ancestor of another goes.
    std::vector<juce::Uuid> ancestors;

    // Gathers the ancestors of all accepted tags before any is removed, so the outcome does not
    // depend on their order. If Drums and Kick are both accepted, only Kick stays.
    for (const auto& tag : accepted)
        if (const auto found = ancestorMap.find (tag); found != ancestorMap.end())
            ancestors.insert (ancestors.end(), found->second.begin(), found->second.end());

    accepted.erase (
        std::remove_if (accepted.begin(), accepted.end(),
                        [&] (const juce::Uuid& tag)
                        { return std::find (ancestors.begin(), ancestors.end(), tag) != ancestors.end(); }),
        accepted.end());

    // When nothing reached 0.25, the first result alone may still be used if it is above 0.1: 0.18
    // is taken, exactly 0.1 is not.
    if (accepted.empty() && !results.empty() && results.front().probability > 0.1f)
        accepted.push_back (labelMap.at (results.front().label));

    if (accepted.empty())
    {
        logInfo (logger, "**Did not find a good enough match, discarding results **\n" + resultsText);
        return {};
    }

    // Removal must come before the insert. The accepted tags normally belong to the instrument
    // tags themselves and would otherwise be erased again.
    removeTags (data, instrumentTags);
    data.tags.insert (accepted.begin(), accepted.end());
    logInfo (logger, resultsText);
    return {};
}

//==============================================================================
juce::File getInstrumentClassifierFolder()
{
    return zel::getAssetsFolder().getChildFile ("classifiers").getChildFile ("instruments");
}

// The factories hold references to the tag manager and the rules, which must outlive them, while
// the two paths are copied into the last one.
std::vector<UcAnalysisPool::DeepTaggerMaker> makeDeepTaggerChain (svsdk::TagManager& tagManager,
                                                                  const UcRulesLoader& rules,
                                                                  const juce::File& classifierFolder)
{
    const auto modelPath = classifierFolder.getChildFile ("model.pb").getFullPathName();
    const auto labelPath = classifierFolder.getChildFile ("tags.xml").getFullPathName();

    // If the taggers run in this order, the tempo tagger's loop tag is in place before the
    // features are exported, and the classifier sees the instrument tags set by the path rules: it
    // may skip the file because of them or replace them.
    return {
        [&rules] (UcAnalyser&)
        { return std::make_unique<InstrumentDeepTagger> (&rules.getInstrumentRules()); },
        [&tagManager, &rules] (UcAnalyser&)
        { return std::make_unique<KeyDeepTagger> (tagManager, rules.getKeyRules()); },
        [] (UcAnalyser&) { return std::make_unique<BPMDeepTagger>(); },
        [] (UcAnalyser& analyser) { return std::make_unique<FeatureDeepTagger> (analyser.featureAnalyser); },
        [&tagManager, modelPath, labelPath] (UcAnalyser& analyser)
        {
            // The model and labels are loaded when this factory is called, not when the chain is
            // made, so a missing label file throws at that point. The tagger keeps using the
            // UcAnalyser's feature analyser and must not outlive it.
            return std::make_unique<AIDeepTagger> (analyser.featureAnalyser, tagManager, modelPath, labelPath,
                                                   "Instrument_classifier");
        },
    };
}
