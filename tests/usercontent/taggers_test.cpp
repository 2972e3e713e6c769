// The format tags that new user files get from their extension, looked up by name in the tag
// catalogue without regard to case, and what happens when the catalogue lacks one.

#include "uc_test_library.h"

#include <database/sv_child_info_cache.h>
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

    juce::Uuid uuidOf (const juce::String& name) const { return byName.at (name); }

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

TEST (AutoTaggerLocal, FilesTaggedTogetherGetWhatEachGetsOnItsOwn)
{
    FormatTagCatalogue tags ({"WAV", "APPLE LOOPS", "REX2"});

    struct Case
    {
        const char* fileName;
        juce::StringArray expected;
    };

    // The REX file comes before the AIFF files: tagged on its own it gives its tag an id before
    // theirs, against the order of the rules.
    const Case cases[] = {
        {"beat.rx2", {"REX2"}}, {"pad.aif", {"APPLE LOOPS"}},  {"kick.wav", {"WAV"}},   {"notes.txt", {}},
        {"Snare.WAV", {"WAV"}}, {"pad.aiff", {"APPLE LOOPS"}}, {"tagged.wav", {"WAV"}},
    };

    // Every file carries the tags once, counted once in its folder and in the folder above.
    const std::map<juce::String, int> expectedCounts{{"WAV", 3}, {"APPLE LOOPS", 2}, {"REX2", 1}};

    struct Outcome
    {
        std::map<juce::String, juce::StringArray> tagsOfFile;
        std::map<juce::String, juce::int64> tagIds;
        std::map<juce::String, int> kitCounts, packCounts;
    };

    const auto tagAll = [&] (bool together)
    {
        uctest::TestLibrary library;
        const auto pack = library.addFolder (SpecialUuids::rootItem, "Pack");
        const auto kit = library.addFolder (pack, "Kit");
        std::vector<CloudItem> items;

        for (const auto& c : cases)
            items.push_back (library.item (library.addFile (kit, c.fileName)));

        // A file that has its tag already gets no second row and counts once.
        EXPECT_TRUE (items.back().assignTag (tags.uuidOf ("WAV")));

        AutoTaggerLocal tagger (tags.get(), library.database);

        if (together)
            tagger.tagItems (items);
        else
            for (auto& item : items)
                tagger.tagItem (item);

        Outcome outcome;

        for (const auto& item : items)
        {
            juce::StringArray names;

            for (const auto& tag : library.item (item.getUuid()).getTagUuids())
                names.add (tags.nameOf (tag));

            names.sort (false);
            outcome.tagsOfFile[item.getName()] = names;
        }

        for (const auto& tag : tags.get().getAllTags())
            outcome.tagIds[tags.nameOf (tag)] = library.database.getTagIds().getTagId (tag, false);

        // The count cache catches up on a thread of its own.
        auto& figures = library.database.getChildInfo();
        const auto countsOf = [&] (const juce::Uuid& folder)
        {
            std::map<juce::String, int> named;

            for (const auto& [tag, count] : figures.getTagCountMapForChildren (library.item (folder)))
                named[tags.nameOf (tag)] = count;

            return named;
        };

        const auto limit = juce::Time::getMillisecondCounter() + 60000;

        while ((countsOf (kit) != expectedCounts || countsOf (pack) != expectedCounts) &&
               juce::Time::getMillisecondCounter() < limit)
            juce::Thread::sleep (5);

        outcome.kitCounts = countsOf (kit);
        outcome.packCounts = countsOf (pack);
        return outcome;
    };

    const auto alone = tagAll (false);
    const auto together = tagAll (true);

    for (const auto& c : cases)
    {
        EXPECT_EQ (alone.tagsOfFile.at (c.fileName), c.expected) << c.fileName;
        EXPECT_EQ (together.tagsOfFile.at (c.fileName), c.expected) << c.fileName;
    }

    EXPECT_EQ (together.tagIds, alone.tagIds);
    EXPECT_LT (together.tagIds.at ("REX2"), together.tagIds.at ("APPLE LOOPS"));
    EXPECT_EQ (alone.kitCounts, expectedCounts);
    EXPECT_EQ (alone.packCounts, expectedCounts);
    EXPECT_EQ (together.kitCounts, expectedCounts);
    EXPECT_EQ (together.packCounts, expectedCounts);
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
