// The taggers of an analyser's chain, each on its own: the instrument classifier's acceptance
// rules over scripted classifier results, the feature attributes, the tempo tagger's one-shots
// and files it cannot open, and the feature vector the classifier is given.

#include "uc_test_library.h"

#include <analysis/sv_feature_analyser.h>
#include <analysis/sv_feature_classifier.h>
#include <database/sv_archived_item_data.h>
#include <foundation/wav_fixture.h>
#include <svsdk/tag_test_helpers.h>
#include <usercontent/sv_bulk_tagger_rules.h>
#include <usercontent/sv_uc_analysis.h>

#include <cmath>
#include <stdexcept>

namespace deeptaggertest
{
// These UUIDs appear again as text in the label file and the key rules below, so a change here has
// to be made there too. snare must also agree with the built-in instrument rules, which the last
// test runs.
const juce::Uuid percussion ("b1b2bb2e-0158-48ac-97e0-0459c0f55d13");
const juce::Uuid snare ("87b0bbcd-91b8-4f6e-b20c-9fa417b45ecf");
const juce::Uuid kick ("3be7425c-dc7a-4442-8a9b-ed46d3365463");
const juce::Uuid strings ("beae56b0-c835-4084-b83a-4c84ad39af4c");
const juce::Uuid cello ("59cfd1d1-d17d-4a95-aee9-c37f73598a8b");
const juce::Uuid bass ("e731d626-8850-4fd0-925a-2545669f1c6f");
const juce::Uuid pad ("8ad9cf6c-2f18-4162-950f-317dc848a515");
const juce::Uuid house ("3c6dfcf5-5c1d-4672-baed-d917162af80f");

/** A small instrument tree below the catalogue's instrument category, and one genre tag. */
struct InstrumentCatalogue
{
    // The shape of the tree drives the acceptance rules: percussion is an ancestor of snare and
    // kick, so it gives way to them, and house hangs from the root beside the instrument category,
    // so replacing instrument tags leaves it alone.
    InstrumentCatalogue()
    {
        catalogue.add (SpecialUuids::instrumentCategory, SpecialUuids::tagTreeRoot, "INSTRUMENT");
        catalogue.add (percussion, SpecialUuids::instrumentCategory, "Percussion");
        catalogue.add (snare, percussion, "Snare");
        catalogue.add (kick, percussion, "Kick");
        catalogue.add (strings, SpecialUuids::instrumentCategory, "Strings");
        catalogue.add (cello, strings, "cello");
        catalogue.add (bass, SpecialUuids::instrumentCategory, "Bass");
        catalogue.add (pad, SpecialUuids::instrumentCategory, "Pad");
        catalogue.add (house, SpecialUuids::tagTreeRoot, "House");
    }

    svtagtest::HandMadeCatalogue catalogue;
};

/** Answers the results it was given, whatever the input. */
class ScriptedClassifier : public FeatureClassifier
{
public:
    // Takes the results by reference, so a test can change what is answered after the classifier
    // has been handed to a tagger.
    ScriptedClassifier (juce::StringArray labelsToUse, std::vector<Prediction>& resultsToGive)
        : labels (std::move (labelsToUse)), results (resultsToGive)
    {
    }

    juce::String getDescription() const override { return labels.joinIntoString ("/ "); }
    // With no inputs and no feature names, the tagger has no feature to look up, so data with a
    // single feature in it is enough.
    int getNumInputs() const override { return 0; }
    int getNumOutputs() const override { return labels.size(); }
    juce::StringArray getFeatureNames() const override { return {}; }
    std::vector<BinnedFeature> getBinnedFeatures() const override { return {}; }
    juce::StringArray getLabels() const override { return labels; }
    std::vector<Prediction> classify (const std::vector<float>&, bool) override { return results; }

private:
    juce::StringArray labels;
    // Belongs to the test and must outlive the classifier.
    std::vector<Prediction>& results;
};

juce::File writeLabelFile (const juce::File& file)
{
    // The text starts right after the opening bracket because an XML declaration has to be the
    // very first thing in a document. Some names differ from the classifier's labels in case or by
    // a mark, and Pad is listed twice, for the test of the label map.
    file.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<labels>
  <label uuid="87b0bbcd-91b8-4f6e-b20c-9fa417b45ecf" name="Snare"/>
  <label uuid="3be7425c-dc7a-4442-8a9b-ed46d3365463" name="Kick!"/>
  <label uuid="b1b2bb2e-0158-48ac-97e0-0459c0f55d13" name="Percussion"/>
  <label uuid="59cfd1d1-d17d-4a95-aee9-c37f73598a8b" name="Cello"/>
  <label uuid="e731d626-8850-4fd0-925a-2545669f1c6f" name="bass"/>
  <label uuid="8ad9cf6c-2f18-4162-950f-317dc848a515" name="Pad"/>
  <label uuid="00000000-0000-4000-8000-000000000000" name="Pad"/>
</labels>)");
    return file;
}

/** Data whose features are current, so that no audio is decoded. */
ArchivedItemData currentData (std::set<juce::Uuid> tags = {})
{
    // Feature 4 is what becomes the attribute audio_analysisVersion. A value of 0.21 counts as
    // current; the test of the feature attributes uses 0.2 to have the sound measured again.
    ArchivedItemData data ("NULL HASH", 2, std::move (tags), {});
    data.features[4] = 0.21f;
    return data;
}

// An instrument tagger with everything it needs. The members it refers to, the analyser, the
// catalogue and the results, are declared before it and so are destroyed after it.
struct AiFixture
{
    AiFixture()
    {
        // The classifier moves into the tagger and cannot be reached afterwards; results is the
        // one way left to steer it. TOMS is among the labels on purpose, as the label file has no
        // entry for it.
        tagger = std::make_unique<AIDeepTagger> (
            featureAnalyser, *tags.catalogue.get(),
            std::make_unique<ScriptedClassifier> (
                juce::StringArray{"SNARE", "KICK", "PERCUSSION", "CELLO", "BASS", "PAD", "TOMS"}, results),
            writeLabelFile (folder / "tags.xml").getFullPathName());
    }

    // Puts the scripted results in place, tags an item that starts with the given tags and returns
    // the tags it ends with. sound.wav is never written, which does no harm because the features
    // are current.
    std::set<juce::Uuid> run (std::vector<Prediction> given, std::set<juce::Uuid> startTags = {})
    {
        results = std::move (given);
        auto data = currentData (std::move (startTags));
        // An empty string means success; any other text is the error.
        EXPECT_EQ (tagger->tag (item, (folder / "sound.wav").getFullPathName(), 0, data), "");
        return data.tags;
    }

    svtest::TempFolder folder;
    InstrumentCatalogue tags;
    SvAnalysis::FeatureAnalyser featureAnalyser;
    std::vector<Prediction> results;
    std::unique_ptr<AIDeepTagger> tagger;
    CloudItem item;
};
} // namespace deeptaggertest

using namespace deeptaggertest;

//==============================================================================
TEST (AIDeepTagger, LabelsAreNormalisedAndMatchedToTheLabelFile)
{
    // Letters become upper case, and spaces and hyphens stay, while brackets, exclamation marks
    // and underscores are dropped without a space in their place: kick_2 turns into KICK2.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Double Bass", "DOUBLE BASS"},
        {"Hi-Hat!", "HI-HAT"},
        {"Double-Bass (Acoustic)", "DOUBLE-BASS ACOUSTIC"},
        {"808 kick_2", "808 KICK2"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (AIDeepTagger::normaliseLabel (c.text), c.expected) << c.text;

    // Classifier and file each bring seven entries, yet the map has six: TOMS finds no partner and
    // the second Pad adds nothing.
    AiFixture fixture;
    const auto& labels = fixture.tagger->getLabelMap();

    // "Kick!" and "bass" normalise to the classifier's labels; the first "Pad" entry wins;
    // "TOMS" has no entry.
    EXPECT_EQ (labels.size(), 6u);
    EXPECT_EQ (labels.at ("KICK"), kick);
    EXPECT_EQ (labels.at ("BASS"), bass);
    EXPECT_EQ (labels.at ("PAD"), pad);
    EXPECT_EQ (labels.count ("TOMS"), 0u);

    // Of the skip names only CELLO has an entry.
    EXPECT_EQ (fixture.tagger->getSkipTags(), std::vector<juce::Uuid>{cello});
}

TEST (AIDeepTagger, AcceptsTheMostSpecificConfidentLabels)
{
    AiFixture fixture;

    // Two limits are at work. Labels from 0.25 up are accepted, four at most, so the fifth label,
    // CELLO, is left out although it scores the same 0.3. If none gets there, the first alone is
    // taken when it is above 0.1: BASS at 0.24 counts, and PAD at 0.20 does not. An item that
    // already has a skip tag, here cello, is left as it is even against a score of 0.9.
    const struct
    {
        const char* name;
        std::vector<Prediction> results;
        std::set<juce::Uuid> startTags, expected;
    } cases[] = {
        {"an ancestor of an accepted tag goes", {{"SNARE", 0.62f}, {"PERCUSSION", 0.30f}}, {}, {snare}},
        {"nothing reaches 0.25: the first alone above 0.1", {{"BASS", 0.24f}, {"PAD", 0.20f}}, {}, {bass}},
        {"nothing above 0.1: nothing changes", {{"BASS", 0.09f}, {"PAD", 0.05f}}, {house}, {house}},
        {"no results at all", {}, {house}, {house}},
        {"at most four count",
         {{"SNARE", 0.3f}, {"KICK", 0.3f}, {"BASS", 0.3f}, {"PAD", 0.3f}, {"CELLO", 0.3f}},
         {},
         {snare, kick, bass, pad}},
        {"earlier instrument tags are replaced, others stay",
         {{"PAD", 0.8f}},
         {kick, percussion, house},
         {pad, house}},
        {"a skipped instrument keeps every tag", {{"PAD", 0.9f}}, {cello, house}, {cello, house}},
    };

    // The cases share one tagger. That works because run() replaces the results and makes new data
    // each time, so no case sees the tags of another.
    for (const auto& c : cases)
        EXPECT_EQ (fixture.run (c.results, c.startTags), c.expected) << c.name;
}

TEST (AIDeepTagger, ALabelWithoutATagEndsTheTaggingWithAnException)
{
    AiFixture fixture;

    // The scores reach the label map in both ways: 0.7 through the limit of 0.25, and 0.2 as the
    // single label taken when nothing reaches it.
    for (const auto& results :
         {std::vector<Prediction>{{"TOMS", 0.7f}}, std::vector<Prediction>{{"TOMS", 0.2f}}})
    {
        fixture.results = results;
        // Made outside the checked statement so that its tags can be read after the exception.
        // They are unchanged because the lookup fails before any tag is replaced.
        auto data = currentData ({house});
        EXPECT_THROW (
            fixture.tagger->tag (fixture.item, (fixture.folder / "a.wav").getFullPathName(), 0, data),
            std::out_of_range);
        EXPECT_EQ (data.tags, std::set<juce::Uuid>{house});
    }
}

TEST (AIDeepTagger, LabelFilesThatCannotBeUsedFailTheConstruction)
{
    svtest::TempFolder folder;
    InstrumentCatalogue tags;
    SvAnalysis::FeatureAnalyser featureAnalyser;
    std::vector<Prediction> results;
    (folder / "empty.xml").replaceWithText ("<labels/>");
    (folder / "broken.xml").replaceWithText ("<labels><label");

    // There are two messages. One is for a path that gives no XML document, be it empty, a folder,
    // missing or broken; the other is for a document that loads but holds no label. Both end with
    // the path as it was given.
    const struct
    {
        juce::String path;
        juce::String expected;
    } cases[] = {
        {"", "Error - can't load XML file "},
        {folder.get().getFullPathName(), "Error - can't load XML file " + folder.get().getFullPathName()},
        {(folder / "missing.xml").getFullPathName(),
         "Error - can't load XML file " + (folder / "missing.xml").getFullPathName()},
        {(folder / "broken.xml").getFullPathName(),
         "Error - can't load XML file " + (folder / "broken.xml").getFullPathName()},
        {(folder / "empty.xml").getFullPathName(),
         "Error loading analyser labels from " + (folder / "empty.xml").getFullPathName()},
    };

    for (const auto& c : cases)
    {
        try
        {
            AIDeepTagger tagger (featureAnalyser, *tags.catalogue.get(),
                                 std::make_unique<ScriptedClassifier> (juce::StringArray{"PAD"}, results),
                                 c.path);
            // Reached only if the construction succeeds, which would otherwise pass without a
            // check.
            ADD_FAILURE() << "no error for " << c.path;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (juce::String (e.what()), c.expected);
        }
    }
}

//==============================================================================
TEST (FeatureVectorBuilder, PutsOneHotBlocksFirstAndExpandsGroups)
{
    // Asks for one binned feature and three names: a group, a single feature and a name that
    // matches neither. Its classify() is not needed, as the test looks at the vector alone.
    class ListedClassifier : public FeatureClassifier
    {
    public:
        juce::String getDescription() const override { return {}; }
        int getNumInputs() const override { return 0; }
        int getNumOutputs() const override { return 0; }
        juce::StringArray getFeatureNames() const override
        {
            return {"chroma", "Duration", "spectral centroid"};
        }
        std::vector<BinnedFeature> getBinnedFeatures() const override
        {
            BinnedFeature attack;
            // The number of the feature is looked up by its name, so the test does not depend on
            // the numbering here.
            SvAnalysis::tryGetFeatureId ("Attack time", attack.featureId);
            // Two splits make three bins: below 0.01, from 0.01 up to 0.1, and from 0.1 upwards.
            attack.splits = {0.01f, 0.1f};
            return {attack};
        }
        juce::StringArray getLabels() const override { return {}; }
        std::vector<Prediction> classify (const std::vector<float>&, bool) override { return {}; }
    };

    FeatureVectorBuilder builder;
    // The classifier is a temporary that is gone after this statement, so build() works from what
    // the builder took from it here.
    builder.configure (ListedClassifier());

    // "chroma" is the group, ignoring case; "spectral centroid" is no exact feature name.
    EXPECT_EQ (builder.getInputSize(), 3 + 12 + 1);

    SvAnalysis::AnalysisResultMap features;
    SvAnalysis::AnalysisFeatureId attackId = 0, durationId = 0;
    SvAnalysis::tryGetFeatureId ("Attack time", attackId);
    SvAnalysis::tryGetFeatureId ("Duration", durationId);

    // The twelve chroma features get half their own number as value, so a value shows where it
    // came from: place 3 must hold 79.5 and place 14 must hold 85.
    for (int id = 159; id <= 170; ++id)
        features[id] = id * 0.5;

    features[durationId] = 2.5;

    const struct
    {
        // A var rather than a number, so that one case can hold text. Text that is no number reads
        // as 0 and lands in the first bin, and a value equal to a split belongs to the bin above
        // it.
        juce::var attack;
        std::vector<float> block;
    } cases[] = {
        {0.005, {1, 0, 0}}, {0.01, {0, 1, 0}},           {0.1, {0, 0, 1}},
        {9.0, {0, 0, 1}},   {"not a number", {1, 0, 0}},
    };

    for (const auto& c : cases)
    {
        features[attackId] = c.attack;
        const auto input = builder.build (features);
        // Has to hold before the fixed places below are read.
        ASSERT_EQ ((int)input.size(), builder.getInputSize());
        EXPECT_EQ (std::vector<float> (input.begin(), input.begin() + 3), c.block) << c.attack.toString();
        EXPECT_EQ (input[3], 159 * 0.5f);
        EXPECT_EQ (input[14], 170 * 0.5f);
        EXPECT_EQ (input[15], 2.5f);
    }

    // A feature that was asked for and is not there is an error that names it. It is not filled
    // with a zero, which the classifier could not tell from a measured value.
    features.erase (durationId);

    try
    {
        builder.build (features);
        ADD_FAILURE() << "a missing feature went unnoticed";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (juce::String (e.what()), "missing feature Duration");
    }
}

//==============================================================================
TEST (FeatureDeepTagger, CurrentFeaturesBecomeAttributesWithoutDecoding)
{
    SvAnalysis::FeatureAnalyser featureAnalyser;
    FeatureDeepTagger tagger (featureAnalyser);
    CloudItem item;

    // The same feature values are set in both passes, so the loop tag alone decides whether swing
    // and rhythmic density become attributes.
    for (const bool isLoop : {false, true})
    {
        auto data = currentData (isLoop ? std::set<juce::Uuid>{SpecialUuids::loop} : std::set<juce::Uuid>{});
        data.features[33] = 1234.5;
        data.features[223] = 0.25;
        data.features[224] = 3;

        // The file does not exist: decoding it would fail.
        EXPECT_EQ (tagger.tag (item, "/nonexistent/loop.wav", 0, data), "");
        EXPECT_EQ ((double)data.attributes["audio_spectralCentroid"], 1234.5);
        // Compared as a float: the stored value came from 0.21f, and widened to a double it
        // differs slightly from 0.21.
        EXPECT_EQ ((float)(double)data.attributes["audio_analysisVersion"], 0.21f);
        EXPECT_EQ (data.attributes.count ("audio_swing"), isLoop ? 1u : 0u);
        EXPECT_EQ (data.attributes.count ("audio_rhythmicDensity"), isLoop ? 1u : 0u);
    }

    // Features of an older analyser are measured again, and a file that is not there says so.
    ArchivedItemData old ("NULL HASH", 2, {}, {});
    old.features[4] = 0.2;
    EXPECT_NE (tagger.tag (item, "/nonexistent/loop.wav", 0, old), "");
    // The failed measurement leaves nothing behind, not even attributes made from the old
    // features.
    EXPECT_TRUE (old.attributes.empty());
}

TEST (BPMDeepTagger, ShortFilesAreOneShotsAndMissingFilesAreReported)
{
    svtest::TempFolder folder;
    const auto file = folder / "Hit.wav";

    // 0.8 s holding one click.
    ASSERT_TRUE (svtest::writeTestWav (
        file, svtest::makeTestAudio (1, 35280, [] (int, int i) { return i == 10 ? 0.9f : 0.0f; }), 44100.0,
        16));

    // Called directly and without a chain, so the test checks by itself what accepts() would
    // decide before tag() is reached.
    BPMDeepTagger tagger;
    CloudItem item;
    const auto flags = CloudItemFlags::mask (CloudItemFlags::ANALYSE_BPM_WIDE);
    // Both the flag and the file type have to fit: the text file fails on its type and the last
    // request on its flag, as pitch analysis is not this tagger's work.
    ASSERT_TRUE (tagger.accepts (item, file.getFullPathName(), flags));
    EXPECT_FALSE (tagger.accepts (item, (folder / "notes.txt").getFullPathName(), flags));
    EXPECT_FALSE (
        tagger.accepts (item, file.getFullPathName(), CloudItemFlags::mask (CloudItemFlags::ANALYSE_PITCH)));

    ArchivedItemData data ("NULL HASH", 2, {}, {});
    EXPECT_EQ (tagger.tag (item, file.getFullPathName(), flags, data), "");
    // At 35280 / 44100 = 0.8 seconds the file is taken for a one-shot, so it gets that tag and no
    // tempo. The format is recorded all the same.
    EXPECT_EQ (data.tags, std::set<juce::Uuid>{SpecialUuids::oneShot});
    EXPECT_EQ (data.attributes.count ("bpm"), 0u);
    EXPECT_EQ (data.attributes["format"].toString(), "WAV file");

    ArchivedItemData missing ("NULL HASH", 2, {}, {});
    // The error comes back as text and not as an exception, and no attribute is set.
    EXPECT_EQ (tagger.tag (item, (folder / "gone.wav").getFullPathName(), flags, missing), "File not found");
    EXPECT_TRUE (missing.attributes.empty());
}

//==============================================================================
namespace deeptaggertest
{
const juce::Uuid aTag ("99a18a2b-518a-4259-8ced-3a35cd1ac400");
const juce::Uuid cTag ("a43eb9df-5e0a-4df8-926a-67e4773dd125");

/** Key rules of the test's own: one giving a key, a mode and a tag that is no key; one giving
    only the mode, which names no key.
*/
constexpr const char* keyRuleText =
    "Aminor,99a18a2b-518a-4259-8ced-3a35cd1ac400,"
    "54166c45-b8dc-4727-bc33-a322de27190f,8ad9cf6c-2f18-4162-950f-317dc848a515\n"
    "Moody,54166c45-b8dc-4727-bc33-a322de27190f\n";

/** Four seconds of a chord of harmonic tones. */
void writeChord (const juce::File& file, std::vector<double> frequencies)
{
    svtest::writeTestWav (file,
                          svtest::makeTestAudio (1, 4 * 44100,
                                                 [&] (int, int i)
                                                 {
                                                     double sum = 0.0;

                                                     // Each note is a sine with three overtones that get
                                                     // weaker as they rise, closer to an instrument than
                                                     // a bare sine is.
                                                     for (const auto frequency : frequencies)
                                                         for (int partial = 1; partial <= 4; ++partial)
                                                             sum += std::sin (
                                                                        juce::MathConstants<double>::twoPi *
                                                                        frequency * partial * i / 44100.0) /
                                                                    partial;

                                                     // The factor keeps the sum from clipping. One note
                                                     // peaks at no more than 1 + 1/2 + 1/3 + 1/4, about
                                                     // 2.08, so three notes stay below 6.25, and 0.15 of
                                                     // that is about 0.94.
                                                     return (float)(0.15 * sum);
                                                 }),
                          44100.0, 16);
}
} // namespace deeptaggertest

TEST (KeyDeepTagger, TakesTheKeyFromTheNameWhenItNamesOneAndListensOtherwise)
{
    svtest::TempFolder folder;
    uctest::StandInSystemTags tags;
    BulkTaggerRuleList rules;
    // An empty string means that the rules were read without an error; nothing below would make
    // sense without them.
    ASSERT_EQ (rules.parse (keyRuleText, tags.get(), nullptr), "");

    KeyDeepTagger tagger (tags.get(), rules);
    // The two sets differ by the mode tags. Major and Minor are key tags but name no key, so a
    // name that yields just one of them does not settle the question.
    EXPECT_EQ (tagger.getValidKeyTags().size(), 15u) << "the twelve keys and the three added sharps";
    EXPECT_EQ (tagger.getKeyTags().size(), 17u) << "with Major and Minor";

    uctest::TestLibrary library;
    const auto root = library.addRoot (folder.get());
    const auto pitch = CloudItemFlags::mask (CloudItemFlags::ANALYSE_PITCH);
    const auto pitchWithoutName = CloudItemFlags::mask (CloudItemFlags::ANALYSE_PITCH_NOFILENAME);
    // Never written, so an error from tag() shows that the audio was wanted, and success shows
    // that the name was enough.
    const auto missing = (folder / "nothing here.wav").getFullPathName();

    // A name that gives a key: its tags, key or not, and no audio is read (the file is missing).
    {
        // The item is called Pad Aminor.wav while the path says something else, so the name that
        // counts is the library item's.
        const auto item = library.item (library.addFile (root, "Pad Aminor.wav"));
        ArchivedItemData data ("NULL HASH", 2, {}, {});
        EXPECT_EQ (tagger.tag (item, missing, pitch, data), "");
        // All three tags of the rule are taken once one of them names a key, including pad, which
        // has nothing to do with keys.
        EXPECT_EQ (data.tags, (std::set<juce::Uuid>{aTag, SpecialUuids::minorKey, pad}));
    }

    // The same name told not to count, and a name whose only key tag names no key: both listen,
    // and the missing file says so.
    for (const auto& [name, flags] :
         {std::pair<juce::String, juce::uint64>{"Pad Aminor.wav", pitchWithoutName},
          std::pair<juce::String, juce::uint64>{"Moody.wav", pitch}})
    {
        const auto item = library.item (library.addFile (root, name));
        ArchivedItemData data ("NULL HASH", 2, {}, {});
        EXPECT_TRUE (tagger.tag (item, missing, flags, data).startsWith ("Error! - ")) << name;
        // Moody.wav does match a rule, but its mode tag is not kept when the listening that should
        // have given the key fails.
        EXPECT_TRUE (data.tags.empty()) << name;
    }

    // A C major triad, heard: the key and the mode tag, not the rules' tags.
    const auto chord = folder / "Warm Moody.wav";
    // The notes C, E and G. The item's name matches the Moody rule, which gives the minor tag, so
    // that tag would show up below if the name still had a say.
    writeChord (chord, {261.63, 329.63, 392.0});
    const auto item = library.item (library.addFile (root, "Warm Moody.wav"));
    ArchivedItemData data ("NULL HASH", 2, {}, {});
    EXPECT_EQ (tagger.tag (item, chord.getFullPathName(), pitch, data), "");
    EXPECT_EQ (data.tags, (std::set<juce::Uuid>{cTag, SpecialUuids::majorKey}));
}

TEST (InstrumentDeepTagger, TagsAnyFileByItsNameWithTheBuiltInRules)
{
    uctest::StandInSystemTags tags;
    // The tagger keeps a pointer to this loader's rules, so the loader has to live as long as the
    // tagger.
    UcRulesLoader loader (tags.get());
    // Fills the rules from the program's own list and not from a text in the test, so a change to
    // the built-in rule for snares shows up here.
    loader.loadBuiltInRules();

    uctest::TestLibrary library;
    svtest::TempFolder folder;
    const auto root = library.addRoot (folder.get());
    const auto flags = CloudItemFlags::mask (CloudItemFlags::ANALYSIS_BIT_40);

    InstrumentDeepTagger tagger (&loader.getInstrumentRules());
    // A text file serves to show that this tagger does not ask for a sound file: the flag alone
    // decides whether it accepts.
    const auto notes = library.item (library.addFile (root, "Snare notes.txt"));
    EXPECT_TRUE (tagger.accepts (notes, (folder / "Snare notes.txt").getFullPathName(), flags));
    EXPECT_FALSE (tagger.accepts (notes, (folder / "Snare notes.txt").getFullPathName(),
                                  CloudItemFlags::mask (CloudItemFlags::ANALYSE_AI)));

    ArchivedItemData data ("NULL HASH", 2, {}, {});
    // The path is empty and the tagging still works, because the name is taken from the item and
    // no file is opened.
    EXPECT_EQ (tagger.tag (notes, {}, flags, data), "");
    EXPECT_EQ (data.tags, std::set<juce::Uuid>{snare});

    // Null rules are allowed at construction. Tagging then answers with an error text instead of
    // using the pointer.
    InstrumentDeepTagger withoutRules (nullptr);
    EXPECT_EQ (withoutRules.tag (notes, {}, flags, data), "InstrumentDeepTagger not initialised");
}
