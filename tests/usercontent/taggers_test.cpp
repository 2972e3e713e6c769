// The format tags that new user files get from their extension, looked up by name in the tag
// catalogue without regard to case, and what happens when the catalogue lacks one.

#include "uc_test_library.h"

#include <svsdk/tag_test_helpers.h>
#include <usercontent/sv_user_content_taggers.h>

#include <algorithm>
#include <map>

namespace
{
/** A catalogue holding the named tags, each under the top of the tag tree. */
class FormatTagCatalogue
{
public:
    explicit FormatTagCatalogue (const juce::StringArray& names)
    {
        for (const auto& name : names)
        {
            const juce::Uuid uuid;
            catalogue.add (uuid, SpecialUuids::tagTreeRoot, name);
            byName[name] = uuid;
        }
    }

    svsdk::TagManager& get() { return *catalogue.get(); }

    juce::String nameOf (const juce::Uuid& tag) const
    {
        for (const auto& [name, uuid] : byName)
            if (uuid == tag)
                return name;

        return "unknown tag";
    }

private:
    svtagtest::HandMadeCatalogue catalogue;
    std::map<juce::String, juce::Uuid> byName;
};

/** Runs the tagger on a new file of that name and answers the names of the tags it got. */
juce::StringArray tagNewFile (uctest::TestLibrary& library, const juce::Uuid& folder, QuickTagger& tagger,
                              const FormatTagCatalogue& tags, const juce::String& fileName)
{
    auto item = library.item (library.addFile (folder, fileName));
    tagger.tagItem (item);

    juce::StringArray names;

    for (const auto& tag : library.item (item.getUuid()).getTagUuids())
        names.add (tags.nameOf (tag));

    names.sort (false);
    return names;
}

//==============================================================================
TEST (AutoTaggerLocal, FilesGetTheTagOfTheirFormat)
{
    uctest::TestLibrary library;
    const auto folder = library.addFolder (SpecialUuids::rootItem, "Samples");

    // Names in another case than the rules' are still found.
    FormatTagCatalogue tags ({"WAV", "apple loops", "Rex2", "MP3"});
    AutoTaggerLocal tagger (tags.get(), library.database);

    struct Case
    {
        const char* fileName;
        juce::StringArray expected;
    };

    const Case cases[] = {
        {"kick.wav", {"WAV"}},  {"pad.aif", {"apple loops"}}, {"pad.aiff", {"apple loops"}},
        {"beat.rx2", {"Rex2"}}, {"beat.rex", {"Rex2"}},       {"song.mp3", {}},
        {"notes.txt", {}},      {"Loud.WAV", {"WAV"}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (tagNewFile (library, folder, tagger, tags, c.fileName), c.expected) << c.fileName;
}

TEST (AutoTaggerLocal, AMissingTagDropsItsRulesAndIsReportedOncePerRule)
{
    uctest::TestLibrary library;
    const auto folder = library.addFolder (SpecialUuids::rootItem, "Samples");
    FormatTagCatalogue tags ({"WAV", "APPLE LOOPS", "REX"});

    uctest::UsageLogCapture usageLog;
    auto tagger = std::make_unique<AutoTaggerLocal> (tags.get(), library.database);

    EXPECT_EQ (tagNewFile (library, folder, *tagger, tags, "kick.wav"), juce::StringArray ("WAV"));
    EXPECT_EQ (tagNewFile (library, folder, *tagger, tags, "pad.aiff"), juce::StringArray ("APPLE LOOPS"));
    EXPECT_EQ (tagNewFile (library, folder, *tagger, tags, "beat.rx2"), juce::StringArray());
    EXPECT_EQ (tagNewFile (library, folder, *tagger, tags, "beat.rex"), juce::StringArray());
    tagger.reset();

    juce::StringArray messages;

    for (const auto& line : usageLog.finishAndFind ("AutoTaggerLocal"))
    {
        EXPECT_TRUE (line.contains (";; criticality=WARNING;; ")) << line;
        messages.add (uctest::UsageLogCapture::messageOf (line));
    }

    EXPECT_EQ (messages, juce::StringArray ({"tag not found (AutoTaggerLocal): REX2",
                                             "tag not found (AutoTaggerLocal): REX2"}));
}
} // namespace
