// The instrument classifier installed with the application, on recorded one-shots of a sound font
// that it was never trained on (fixtures/instrument-recordings, MIT, with the licence beside
// them), through the application's own tagger with the stand-in service's catalogue: each family
// mostly tagged right, and never a melodic instrument on a drum.

#include "uc_test_library.h"

#include <analysis/sv_feature_analyser.h>
#include <database/sv_archived_item_data.h>
#include <usercontent/sv_uc_analysis.h>

#include <map>

namespace instrumentrecordingstest
{
/** A family of the fixture: the file name prefix, the tag it should get, whether it is a drum and
    the least share of its files that must get that tag and no other instrument tag. The clips are
    cut to 0.45 s to keep the fixture small, which leaves a pad only its swell, strings only the
    bow's first stroke, a piano only its hammer and a low nylon guitar note a pluck that passes
    for a bass as well; the generator's README has the held-out figures of whole notes. */
struct Family
{
    const char* prefix;
    const char* tag;
    bool drum;
    double leastShare;
};

const Family families[] = {
    {"kick", "Kick", true, 1.0},
    {"snare", "Snare", true, 1.0},
    {"clap", "Clap", true, 1.0},
    {"closed-hat", "Closed Hat", true, 1.0},
    {"open-hat", "Open Hat", true, 0.5},
    {"tom", "Tom", true, 0.5},
    {"cymbal", "Cymbal", true, 1.0},
    {"shaker", "Shaker", true, 1.0},
    {"percussion", "Percussion", true, 1.0},
    {"bass", "Bass", false, 1.0},
    {"piano", "Piano", false, 0.0},
    {"organ", "Organ", false, 1.0},
    {"guitar", "Guitar", false, 0.5},
    {"strings", "Strings", false, 0.0},
    {"brass", "Brass", false, 0.5},
    {"pad", "Pad", false, 0.0},
    {"lead", "Lead", false, 0.5},
    {"pluck", "Pluck", false, 0.5},
    {"vocal", "Vocal", false, 1.0},
};

juce::File fixtureFolder()
{
    return svtest::getRepositoryAssetsFolder().getParentDirectory().getChildFile (
        "tests/usercontent/fixtures/instrument-recordings");
}

/** The fixture's files by family, the part of a name before its first "_" ("tom_kit8_k45-v80.wav"). */
std::map<juce::String, juce::Array<juce::File>> fixtureFiles()
{
    std::map<juce::String, juce::Array<juce::File>> files;

    for (const auto& file : fixtureFolder().findChildFiles (juce::File::findFiles, false, "*.wav"))
        files[file.getFileName().upToFirstOccurrenceOf ("_", false, false)].add (file);

    return files;
}

struct TaggedRecordings
{
    TaggedRecordings()
        : tagger (analyser, tags.get(), getInstrumentClassifierModel(), getInstrumentClassifierLabels(),
                  "Instrument_classifier")
    {
    }

    static juce::String getInstrumentClassifierModel()
    {
        return svtest::getRepositoryAssetsFolder()
            .getChildFile ("classifiers/instruments/model.pb")
            .getFullPathName();
    }

    static juce::String getInstrumentClassifierLabels()
    {
        return svtest::getRepositoryAssetsFolder()
            .getChildFile ("classifiers/instruments/tags.xml")
            .getFullPathName();
    }

    /** The instrument tags the tagger gives the file, by name. */
    juce::StringArray instrumentsOf (const juce::File& file)
    {
        ArchivedItemData data ("NULL HASH", 2, {}, {});
        EXPECT_EQ (tagger.tag (CloudItem(), file.getFullPathName(), 0, data), "") << file.getFileName();
        return tags.namesOf (data.tags);
    }

    /** True for a tag below the instrument category that is not below Percussion or Drums. */
    bool isMelodic (const juce::String& name)
    {
        const auto chain = tags.get().getParentChain (tags.uuidOf (name));
        bool isInstrument = false;

        for (const auto& tag : chain)
        {
            if (tag == tags.uuidOf ("Percussion") || tag == tags.uuidOf ("Drums"))
                return false;

            isInstrument = isInstrument || tag == SpecialUuids::instrumentCategory;
        }

        return isInstrument;
    }

    uctest::StandInSystemTags tags;
    SvAnalysis::FeatureAnalyser analyser;
    AIDeepTagger tagger;
};
} // namespace instrumentrecordingstest

using namespace instrumentrecordingstest;

TEST (InstrumentRecordings, EachFamilyIsMostlyTaggedRightAndNoDrumGetsAMelodicTag)
{
    const auto files = fixtureFiles();
    ASSERT_EQ (files.size(), std::size (families)) << "a family of the fixture is missing or unknown";

    TaggedRecordings recordings;
    int drums = 0, drumsRight = 0, melodic = 0, melodicRight = 0;

    for (const auto& family : families)
    {
        SCOPED_TRACE (family.prefix);
        const auto found = files.find (family.prefix);
        ASSERT_TRUE (found != files.end());
        int right = 0;
        juce::StringArray seen;

        for (const auto& file : found->second)
        {
            const auto given = recordings.instrumentsOf (file);
            right += given == juce::StringArray (family.tag) ? 1 : 0;
            seen.add (file.getFileName() + ": " + given.joinIntoString (", "));

            if (family.drum)
            {
                for (const auto& name : given)
                    EXPECT_FALSE (recordings.isMelodic (name))
                        << file.getFileName() << " was tagged " << name;
            }
        }

        const auto share = (double)right / found->second.size();
        EXPECT_GE (share, family.leastShare) << right << " of " << found->second.size() << " tagged "
                                             << family.tag << " (" << seen.joinIntoString ("; ") << ")";
        (family.drum ? drums : melodic) += found->second.size();
        (family.drum ? drumsRight : melodicRight) += right;
    }

    EXPECT_GE (drumsRight, 0.85 * drums) << drumsRight << " of " << drums << " drums tagged right";
    EXPECT_GE (melodicRight, 0.6 * melodic)
        << melodicRight << " of " << melodic << " melodic sounds tagged right";
}
