#include "library_tree_fixture.h"

#include <common/sv_scoped_app_option.h>
#include <database/cloud_item_shared_object.h>
#include <database/local_sample_database_schema.h>
#include <search/background_search.h>
#include <svsdk/sv_ids.h>
#include <svsdk/tag_test_helpers.h>
#include <zel/zel_settings_keys.h>

namespace
{
const juce::Uuid wavFormatTag = uuidFromText ("a6000000-0000-4000-8000-000000000001");

/**
    A library with a match three folders deep and siblings at every level, and a catalogue with
    the audio-file tag and a file-format tag:

    Drums/ Kits/ Acoustic/ kick.wav (audio, WAV), snare.wav (audio), kick.txt
                 Electronic/ hat.wav
           Loops/ groove.wav
    Other/ pad.wav
*/
class TreeFilter : public svtest::LibraryTreeFixture
{
protected:
    TreeFilter()
    {
        catalogue.add (SpecialUuids::tagTreeSystemLocation, SpecialUuids::tagTreeRoot, "System");
        catalogue.add (SpecialUuids::formatCategory, SpecialUuids::tagTreeSystemLocation, "FORMAT");
        catalogue.add (wavFormatTag, SpecialUuids::formatCategory, "WAV");
        catalogue.add (SpecialUuids::showOnlyAudioFiles, SpecialUuids::tagTreeSystemLocation, "Audio File");
        context.tagManager = catalogue.get();
    }

    void SetUp() override
    {
        folder ("Drums");
        folder ("Kits", "Drums");
        folder ("Acoustic", "Kits");
        tag (file ("kick.wav", "Acoustic"), {SpecialUuids::showOnlyAudioFiles, wavFormatTag});
        tag (file ("snare.wav", "Acoustic"), {SpecialUuids::showOnlyAudioFiles});
        file ("kick.txt", "Acoustic");
        folder ("Electronic", "Kits");
        file ("hat.wav", "Electronic");
        folder ("Loops", "Drums");
        file ("groove.wav", "Loops");
        folder ("Other");
        file ("pad.wav", "Other");
        makeView();
    }

    void tag (const juce::Uuid& item, std::initializer_list<juce::Uuid> tags)
    {
        auto loaded = CloudItem::forUuid (library, item);

        for (const auto& t : tags)
            loaded.getObject()->assignTag (t);
    }

    void openAll (std::initializer_list<const char*> names)
    {
        for (auto* name : names)
            itemNamed (name)->setOpen (true);
    }

    /** Lets the query's announcements reach the tree and the search run to its end. */
    void settle()
    {
        // A tag change travels through the tag holder, the query and possibly a second round.
        for (int i = 0; i < 6; ++i)
            svtest::deliverPendingMessages();

        EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return !tree->isFilterSearching(); }));
        svtest::deliverPendingMessages();
    }

    void setFilterText (const juce::String& text)
    {
        tree->getFilterQuery().setProperty (svsdk::Ids::string, text);
        settle();
    }

    /** The rows shown, as "name(children)" with children listed for open folders only. */
    static juce::String describe (FastTreeViewItem* parent)
    {
        juce::StringArray parts;

        for (int i = 0; i < parent->getNumSubItems(); ++i)
        {
            auto* sub = dynamic_cast<SvTreeItem*> (parent->getSubItem (i));
            auto text = sub->getItem().getName();

            if (sub->isOpen() && sub->getNumSubItems() > 0)
                text << "(" << describe (sub) << ")";

            parts.add (text);
        }

        return parts.joinIntoString (",");
    }

    juce::String describeTree() { return describe (tree->getRootItem()); }

    /** The names of the files in the filter's file set, sorted. */
    juce::String matchedFileNames()
    {
        juce::StringArray names;

        for (const auto& [name, uuid] : uuids)
            if (tree->getFilter().fileUuids.count (uuid) != 0)
                names.add (name);

        names.sort (false);
        return names.joinIntoString (",");
    }

    svtagtest::HandMadeCatalogue catalogue;
    svtest::ScopedAppOption audioOnly{SettingsKeys::show_only_audio_files, false};
};

//==============================================================================
TEST_F (TreeFilter, KeepsMatchesAndTheFoldersLeadingToThemUnderTheOpennessOfTheStart)
{
    struct Case
    {
        const char* text;
        const char* shown;
    };

    const Case cases[] = {
        // Three folders deep: the pack and both folders stay, every sibling goes.
        {"kick", "Drums(Kits(Acoustic(kick.txt,kick.wav)))"},
        // A folder that matches shows, its content only where it matches.
        {"electronic", "Drums(Kits(Electronic))"},
        {"pad", "Other(pad.wav)"},
        {"nothing like it", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        setFilterText ({});
        openAll ({"Drums", "Kits", "Acoustic", "Electronic", "Other"});

        setFilterText (c.text);

        EXPECT_TRUE (tree->getFilter().filterActive);
        EXPECT_EQ (describeTree(), juce::String (c.shown));
        EXPECT_EQ (tree->getSavedOpenness(), nullptr); // dropped once the search finished
    }
}

TEST_F (TreeFilter, MatchSetsHoldEveryAncestorUpToTheNullParentOfTheRoot)
{
    setFilterText ("kick");

    const auto& filter = tree->getFilter();
    EXPECT_EQ (filter.fileUuids, (std::set<juce::Uuid>{uuids["kick.wav"], uuids["kick.txt"]}));
    EXPECT_EQ (filter.folderUuids, (std::set<juce::Uuid>{uuids["Acoustic"], uuids["Kits"], uuids["Drums"],
                                                         SpecialUuids::rootItem, juce::Uuid::null()}));

    // A second file of the same folder adds itself only; an item already there changes nothing.
    auto copy = std::make_unique<CloudItemTree::FilterObjects> (*tree);
    copy->addMatch (CloudItem::forUuid (library, uuids["kick.wav"]), &library);
    copy->addMatch (CloudItem::forUuid (library, uuids["snare.wav"]), &library);
    copy->addMatch (CloudItem::forUuid (library, uuids["snare.wav"]), &library);
    EXPECT_EQ (copy->fileUuids.size(), 2u);
    EXPECT_EQ (copy->folderUuids, filter.folderUuids);

    // Parents that loop end the walk.
    uuids["loopA"] = juce::Uuid();
    uuids["loopB"] = juce::Uuid();
    ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), uuids["loopA"], uuids["loopB"], "loopA", true));
    ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), uuids["loopB"], uuids["loopA"], "loopB", true));
    const auto looped = file ("looped.wav", "loopA");
    copy->addMatch (CloudItem::forUuid (library, looped), &library);
    EXPECT_EQ (copy->fileUuids.count (looped), 1u);
    EXPECT_EQ (copy->folderUuids.count (uuids["loopA"]) + copy->folderUuids.count (uuids["loopB"]), 2u);
}

TEST_F (TreeFilter, InactiveItLetsEveryChildThroughActiveOnlyTheSets)
{
    CloudItemTree::FilterObjects filter (*tree);
    filter.folderUuids = {uuids["Drums"]};
    filter.fileUuids = {uuids["pad.wav"]};
    const std::vector<juce::Uuid> children{uuids["Other"], uuids["pad.wav"], uuids["Drums"]};

    auto kept = children;
    filter.apply (kept);
    EXPECT_EQ (kept, children);

    filter.filterActive = true;
    filter.apply (kept);
    EXPECT_EQ (kept, (std::vector<juce::Uuid>{uuids["pad.wav"], uuids["Drums"]}));
}

TEST_F (TreeFilter, ClearingListsEverythingAndKeepsTheFoldersOpenAtThatMoment)
{
    openAll ({"Drums", "Kits", "Acoustic", "Electronic", "Other"});
    setFilterText ("kick");
    ASSERT_EQ (describeTree(), "Drums(Kits(Acoustic(kick.txt,kick.wav)))");

    // Closed while filtered: stays closed. Open at the start but filtered away: not reopened.
    itemNamed ("Acoustic")->setOpen (false);
    setFilterText ({});

    EXPECT_FALSE (tree->getFilter().filterActive);
    EXPECT_EQ (tree->getFilter().search, nullptr);
    EXPECT_EQ (describeTree(), "Drums(Kits(Acoustic,Electronic),Loops),Other");
}

TEST_F (TreeFilter, ANewChangeDeletesTheRunningSearchAndNoneOfItsResultsArrive)
{
    for (int i = 0; i < 3000; ++i)
        file ("groove " + juce::String (i).paddedLeft ('0', 4) + ".wav", "Loops");

    openAll ({"Drums", "Kits", "Acoustic", "Loops"});
    auto& query = tree->getFilterQuery();
    query.setProperty (svsdk::Ids::string, "groove");
    tree->searchQueryChanged();

    auto* first = tree->getFilter().search.get();
    ASSERT_NE (first, nullptr);

    // The first search has found something (and may have posted it) before the change. The
    // message loop does not run meanwhile, so whatever it posted is still waiting.
    for (int i = 0; i < 20000 && first->found.load() == 0; ++i)
        juce::Thread::sleep (1);

    ASSERT_GT (first->found.load(), 0);

    query.setProperty (svsdk::Ids::string, "snare");
    tree->searchQueryChanged();
    settle();

    EXPECT_EQ (matchedFileNames(), "snare.wav");
    EXPECT_EQ (tree->getFilter().folderUuids.count (uuids["Loops"]), 0u);
    EXPECT_EQ (describeTree(), "Drums(Kits(Acoustic(snare.wav)))");
}

TEST_F (TreeFilter, TheFirstFilterAddsTheAudioFileTagUnlessOffOrAFormatIsChosen)
{
    struct Case
    {
        const char* name;
        bool audioOnlyOption;
        juce::Uuid presetTag; // included before the text is typed; null for none
        const char* text;
        bool audioTagIncluded;
        const char* matches;
    };

    const Case cases[] = {
        {"option on", true, juce::Uuid::null(), "kick", true, "kick.wav"},
        {"option off", false, juce::Uuid::null(), "kick", false, "kick.txt,kick.wav"},
        {"a format tag chosen", true, wavFormatTag, "kick", false, "kick.wav"},
        // The tag was there before the filter became active: the search still runs at once.
        {"audio tag already included", true, SpecialUuids::showOnlyAudioFiles, "", true,
         "kick.wav,snare.wav"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tree = std::make_unique<CloudItemTree> (context, nullptr);
        tree->setSize (1200, 800);
        zel::getAppOptions()->setValue (SettingsKeys::show_only_audio_files, c.audioOnlyOption);
        auto& query = tree->getFilterQuery();

        if (!c.presetTag.isNull())
        {
            query.setTagState (c.presetTag, svsdk::TagStateHolder::includedState);
            settle();
        }

        if (juce::String (c.text).isNotEmpty())
            setFilterText (c.text);

        EXPECT_EQ (query.getTagState (SpecialUuids::showOnlyAudioFiles) ==
                       svsdk::TagStateHolder::includedState,
                   c.audioTagIncluded);
        EXPECT_EQ (matchedFileNames(), juce::String (c.matches));
    }
}

} // namespace
