// The browser's tagging and analysis commands on library items: the request bits each one leaves
// in an item's flag word (and which items it leaves alone), the tags the clearing commands take
// off, undoing them, and the similar-sounds and match searches setting the browser's query.

#include "sample_browser_fixture.h"

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_items_background_operation.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_crash_submitter.h>
#include <results/sv_filter_results_view_container.h>
#include <results/sv_tagging_commands.h>
#include <search/similarity_distance_cache.h>
#include <shell/sample_browser.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <usercontent/sv_reanalysis_requests.h>
#include <usercontent/sv_uc_worker.h>
#include <usercontent/sv_user_content.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <set>

namespace taggingcommandstest
{
using Flags = CloudItemFlags;

constexpr juce::uint64 bit (int position)
{
    return Flags::mask (position);
}

constexpr auto wide = bit (Flags::ANALYSE_BPM_WIDE);
constexpr auto slow = bit (Flags::ANALYSE_BPM_SLOW);
constexpr auto medium = bit (Flags::ANALYSE_BPM_MED);
constexpr auto fast = bit (Flags::ANALYSE_BPM_FAST);
constexpr auto noReplace = bit (Flags::ANALYSE_BPM_NOREPLACE);
constexpr auto pitch = bit (Flags::ANALYSE_PITCH);
constexpr auto pitchNoFileName = bit (Flags::ANALYSE_PITCH_NOFILENAME);
constexpr auto bit40 = bit (Flags::ANALYSIS_BIT_40);
constexpr auto features = bit (Flags::ANALYSE_FEATURES);
constexpr auto ai = bit (Flags::ANALYSE_AI);
constexpr auto previewAi = bit (Flags::PREVIEW_AI);
constexpr auto failed = bit (Flags::ANALYSIS_READ_ERROR);

/** What an item is: the user's own file, a cloud-storage file, or a store item (neither bit). */
constexpr auto ownFile = bit (Flags::USER_CONTENT);
constexpr auto cloudFile = bit (Flags::CLOUD_STORAGE);
constexpr juce::uint64 storeItem = 0;

/** Tags of the catalogue the tests use: two instruments and a key. */
const juce::Uuid kickTag = uuidFromText ("0d7c2f44-5a1e-4f0e-9b9e-1d3f6a2b7c01");
const juce::Uuid bassTag = uuidFromText ("0d7c2f44-5a1e-4f0e-9b9e-1d3f6a2b7c02");
const juce::Uuid aMinorTag = uuidFromText ("5c0f3a1e-77d2-4c4b-9a61-0b6f2d8e4a11");

using GivenSelection = samplebrowsertest::FixedSelection;

/** Counts the panels' refreshes after an operation. */
struct SelectionListenerCount : public CloudItemSelectionProvider::Listener
{
    void selectionChanged (CloudItemSelectionProvider*, bool) override { ++calls; }
    void itemsTriggered (CloudItemSelectionProvider*, ItemReference, std::vector<ItemReference>) override {}
    int calls = 0;
};

class TaggingCommandsTest : public samplebrowsertest::SampleBrowserTest
{
protected:
    void SetUp() override
    {
        SampleBrowserTest::SetUp();
        ASSERT_NE (browser->getItemOperations(), nullptr);

        // The instrument and key tags the steps look for.
        auto* catalogue = content->getServices().tagManager.get();
        ASSERT_NE (catalogue, nullptr);

        if (!catalogue->containsTag (SpecialUuids::instrumentCategory))
            addTag (*catalogue, SpecialUuids::instrumentCategory, SpecialUuids::tagTreeRoot, "INSTRUMENT");

        addTag (*catalogue, kickTag, SpecialUuids::instrumentCategory, "Kick");
        addTag (*catalogue, bassTag, SpecialUuids::instrumentCategory, "Bass");
        addTag (*catalogue, SpecialUuids::keyCategory, SpecialUuids::tagTreeRoot, "KEY");
        addTag (*catalogue, aMinorTag, SpecialUuids::keyCategory, "A minor");
        ASSERT_TRUE (catalogue->isTagOrDescendantOf (kickTag, SpecialUuids::instrumentCategory));

        setStoreContentOption (false);

        // The requests these tests leave are what the user content's analysis takes up: with
        // analysis running, a slow test could find an item already analysed (and, as its file is
        // no audio, failed again), and the worker's first pass flags the user's own files for
        // analysis of its own. So analysis stays paused and that first pass is over before any
        // item is made.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return content->getServices().userContent != nullptr; },
                                                settleLimitMs));
        auto& worker = content->getServices().userContent->getWorker();
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&worker]
            {
                worker.wake(); // past its head start at launch
                return worker.isSettled();
            },
            settleLimitMs));
    }

    void TearDown() override
    {
        stack().getSelectionManager().setSelectionProvider (nullptr);
        setStoreContentOption (false);
        SampleBrowserTest::TearDown();
    }

    static void addTag (svsdk::TagManager& catalogue, const juce::Uuid& uuid, const juce::Uuid& parent,
                        const juce::String& name)
    {
        svsdk::SvTag tag;
        tag.uuid = uuid;
        tag.parentId = parent;
        tag.name = name;
        catalogue.addTag (tag, false);
    }

    static void setStoreContentOption (bool on)
    {
        zel::getAppOptions()->setValue (SettingsKeys::can_reanalyse_store_content, on);
    }

    /** A library item of that kind and request bits, its file on disk or not, with the tags. */
    CloudItem addItem (juce::uint64 flags, bool fileOnDisk, std::initializer_list<juce::Uuid> tags = {})
    {
        const auto file = files.get().getChildFile ("sample" + juce::String (++itemsMade) + ".wav");

        if (fileOnDisk)
        {
            EXPECT_TRUE (file.replaceWithText ("not really audio"));
        }

        const juce::Uuid uuid;
        svtest::insertLibraryRow (database->getDb(), uuid, SpecialUuids::rootItem, file.getFileName(), false, flags);
        auto item = CloudItem::forUuid (*database, uuid);
        EXPECT_TRUE (item.setAttribute (DatabaseIds::donorFile, file.getFullPathName()));

        for (const auto& tag : tags)
            EXPECT_TRUE (item.assignTag (tag));

        return item;
    }

    CloudItem reload (const CloudItem& item) { return CloudItem::forUuid (*database, item.getUuid()); }

    std::set<juce::Uuid> tagsOf (const CloudItem& item)
    {
        const auto uuids = reload (item).getTagUuids();
        return {uuids.begin(), uuids.end()};
    }

    /** The analysis request bits and the failed bit of the stored word. */
    juce::uint64 requestBitsOf (const CloudItem& item)
    {
        return reload (item).getSyncFlag() & (Flags::analysisMask() | failed);
    }

    /** Runs the command on a selection of the items, until its operation and hand-overs are over. */
    void runOn (juce::CommandID command, std::vector<CloudItem> items)
    {
        GivenSelection selection (browser->getItemOperations(), std::move (items));
        selection.addListener (&refreshes);
        stack().getSelectionManager().setSelectionProvider (&selection);

        ASSERT_TRUE (content->getCommandManager().invokeDirectly (command, false));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !browser->getItemOperations()->isRunning(); }));
        svtest::deliverPendingMessages();

        stack().getSelectionManager().setSelectionProvider (nullptr);
        selection.removeListener (&refreshes);
    }

    svsdk::SearchQuery& query() { return browser->getSearchQuery(); }

    /** How long the user content may take to settle on a loaded machine before the test gives up. */
    static constexpr int settleLimitMs = 120000;

    // Set before the application starts, so that its worker never begins an analysis.
    const svtest::ScopedAppOption analysisPaused{SettingsKeys::analysis_speed, 3};
    svtest::TempFolder files, logFolder;
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    SelectionListenerCount refreshes;
    int itemsMade = 0;
};

//==============================================================================
TEST_F (TaggingCommandsTest, EachCommandLeavesItsRequestBitsOnlyOnTheItemsItMayAnalyse)
{
    struct Case
    {
        juce::CommandID command;
        juce::uint64 kind, before;
        bool fileOnDisk, storeContentOption;
        juce::uint64 after;
    };

    const Case cases[] = {
        // Tempo: the chosen range replaces every other one; keeping a tempo stays asked for.
        {5511, ownFile, fast | failed, true, false, wide},
        {5512, ownFile, wide | medium, true, false, slow},
        {5513, cloudFile, fast | noReplace, true, false, medium | noReplace},
        {5514, ownFile, wide | slow | medium | failed, true, false, fast},
        // Key, features and the classifiers each clear a failed analysis.
        {5508, ownFile, failed, true, false, pitch},
        {5509, cloudFile, failed | features, true, false, pitchNoFileName | features},
        {5515, ownFile, failed, true, false, features},
        {5516, ownFile, failed, true, false, bit40 | previewAi},
        {5517, ownFile, failed | pitch, true, false, ai | pitch},
        // Only a failed analysis is asked for again.
        {5518, ownFile, failed | wide, true, false, wide | noReplace | pitch | features},
        {5518, ownFile, pitch, true, false, pitch},
        {5518, ownFile, 0, true, false, 0},
        // A request needs the file on disk.
        {5508, ownFile, failed, false, false, failed},
        {5514, cloudFile, wide, false, false, wide},
        {5518, ownFile, failed, false, false, failed},
        // Store items only while their analysis is allowed.
        {5515, storeItem, failed, true, false, failed},
        {5514, storeItem, wide, true, false, wide},
        {5518, storeItem, failed, true, false, failed},
        {5515, storeItem, failed, true, true, features},
        {5514, storeItem, wide, true, true, fast},
        {5516, storeItem, 0, false, true, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.command) + " on " + juce::String::toHexString ((juce::int64)(c.kind | c.before))
                      + (c.fileOnDisk ? " with its file" : " without its file")
                      + (c.storeContentOption ? ", store content allowed" : ""));
        setStoreContentOption (c.storeContentOption);

        const auto item = addItem (c.kind | c.before, c.fileOnDisk);
        runOn (c.command, {item});
        EXPECT_EQ (requestBitsOf (item), c.after);
        EXPECT_EQ (reload (item).getSyncFlag() & (ownFile | cloudFile), c.kind);
    }
}

TEST_F (TaggingCommandsTest, OneRequestMarksEveryEligibleItemOfTheSelectionAndRefreshesThePanelsOnce)
{
    const auto first = addItem (ownFile | failed, true);
    const auto store = addItem (storeItem | failed, true);
    const auto missing = addItem (cloudFile | failed, false);
    const auto second = addItem (cloudFile, true);

    runOn (5515, {first, store, missing, second});

    EXPECT_EQ (requestBitsOf (first), features);
    EXPECT_EQ (requestBitsOf (store), failed);
    EXPECT_EQ (requestBitsOf (missing), failed);
    EXPECT_EQ (requestBitsOf (second), features);
    EXPECT_EQ (refreshes.calls, 1);
}

TEST_F (TaggingCommandsTest, ReanalysingFailedItemsMakesNoTagServiceAndLeavesTheOthersUntouched)
{
    const auto untouched = addItem (ownFile | pitch, true, {kickTag, aMinorTag});
    runOn (5518, {untouched});

    EXPECT_EQ (reload (untouched).getSyncFlag(), ownFile | pitch);
    EXPECT_EQ (tagsOf (untouched), (std::set<juce::Uuid>{kickTag, aMinorTag}));
    EXPECT_EQ (browser->getTaggingCommands().getReanalysisRequests(), nullptr);
    EXPECT_FALSE (content->getUndoManager().canUndo());
}

TEST_F (TaggingCommandsTest, KeyAndInstrumentCommandsTakeOffTheirTagsBeforeAsking)
{
    struct Case
    {
        juce::CommandID command;
        bool fileOnDisk;
        std::set<juce::Uuid> tagsAfter;
        juce::uint64 after;
    };

    const Case cases[] = {
        {5508, true, {kickTag, bassTag}, pitch},
        {5509, true, {kickTag, bassTag}, pitchNoFileName},
        {5510, false, {kickTag, bassTag}, failed},
        {5503, false, {aMinorTag}, failed},
        {5517, true, {aMinorTag}, ai},
        // A preview keeps the instrument tags; the classifier only proposes.
        {5516, true, {kickTag, bassTag, aMinorTag}, bit40 | previewAi},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        const auto item = addItem (ownFile | failed, c.fileOnDisk, {kickTag, bassTag, aMinorTag});
        runOn (c.command, {item});
        EXPECT_EQ (tagsOf (item), c.tagsAfter);
        EXPECT_EQ (requestBitsOf (item), c.after);
    }

    // A store item keeps its tags while its analysis is not allowed.
    const auto store = addItem (storeItem, true, {kickTag, aMinorTag});
    runOn (5510, {store});
    runOn (5503, {store});
    EXPECT_EQ (tagsOf (store), (std::set<juce::Uuid>{kickTag, aMinorTag}));
}

TEST_F (TaggingCommandsTest, ClearingTheTempoAndOneShotTagsAndMarkingAOneShot)
{
    const auto loop = addItem (ownFile, false, {ReanalysisRequests::loopTag, ReanalysisRequests::otherTempoTag, kickTag});
    runOn (5507, {loop});
    EXPECT_EQ (tagsOf (loop), std::set<juce::Uuid>{kickTag});

    const auto oneShot = addItem (ownFile, false, {ReanalysisRequests::loopTag, ReanalysisRequests::otherTempoTag});
    runOn (5506, {oneShot});
    EXPECT_EQ (tagsOf (oneShot), std::set<juce::Uuid>{ReanalysisRequests::oneShotTag});
}

TEST_F (TaggingCommandsTest, TheTagChangesOfARequestAreUndoneFromTheBrowsersUndo)
{
    const auto item = addItem (ownFile | failed, true, {aMinorTag, kickTag});
    runOn (5508, {item});
    ASSERT_EQ (tagsOf (item), std::set<juce::Uuid>{kickTag});

    auto& undo = content->getUndoManager();
    ASSERT_TRUE (undo.canUndo());
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (tagsOf (item), (std::set<juce::Uuid>{aMinorTag, kickTag}));

    // The request itself is not an edit: the key stays asked for.
    EXPECT_EQ (requestBitsOf (item), pitch);

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (tagsOf (item), std::set<juce::Uuid>{kickTag});
}

TEST_F (TaggingCommandsTest, WithoutASelectionNothingIsMarkedAndNoTagServiceIsMade)
{
    const auto item = addItem (ownFile | failed, true, {aMinorTag});
    const auto windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();

    for (juce::CommandID command : {5501, 5502, 5503, 5506, 5507, 5508, 5510, 5514, 5516, 5518, 5116, 5117, 5118})
    {
        SCOPED_TRACE (command);
        ASSERT_TRUE (content->getCommandManager().invokeDirectly (command, false));
        EXPECT_FALSE (browser->getItemOperations()->isRunning());
    }

    svtest::deliverPendingMessages();
    EXPECT_EQ (browser->getTaggingCommands().getReanalysisRequests(), nullptr);
    EXPECT_EQ (browser->getTaggingCommands().getInstrumentTagger(), nullptr);

    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore) << "no rules file chooser";

    // Their usage is recorded all the same.
    EXPECT_EQ (svtest::usageLogLinesWith (logFolder.get(), "kTagInstruments").size(), 1);
    EXPECT_EQ (svtest::usageLogLinesWith (logFolder.get(), "kBulkTagger").size(), 1);
    EXPECT_EQ (requestBitsOf (item), failed);
    EXPECT_EQ (tagsOf (item), std::set<juce::Uuid>{aMinorTag});
}

TEST_F (TaggingCommandsTest, InstrumentTagsFromFileNamesRunTheirOwnRuleSet)
{
    const auto item = addItem (ownFile, true);
    runOn (5502, {item});

    ASSERT_NE (browser->getTaggingCommands().getInstrumentTagger(), nullptr);
    EXPECT_GT (browser->getTaggingCommands().getInstrumentTagger()->getRuleList().size(), 0);
    EXPECT_EQ (browser->getTaggingCommands().getBulkTagger(), nullptr) << "the bulk tagger keeps its own rule set";

    const auto* first = browser->getTaggingCommands().getInstrumentTagger();
    runOn (5502, {item});
    EXPECT_NE (browser->getTaggingCommands().getInstrumentTagger(), first);
}

//==============================================================================
TEST_F (TaggingCommandsTest, SimilarSoundsSearchesFromExactlyOneItem)
{
    const auto first = addItem (ownFile, true, {kickTag, aMinorTag});
    const auto second = addItem (ownFile, true, {bassTag});
    const auto pagesBefore = countPages<SvFilterResultsViewContainer>();

    runOn (5117, {first, second});
    EXPECT_EQ (countPages<SvFilterResultsViewContainer>(), pagesBefore);
    EXPECT_FALSE (query().hasSimilarityOrigin());

    // The browser's query opens a results page with what was set on it, then starts afresh.
    runOn (5117, {first});
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return countPages<SvFilterResultsViewContainer>() > pagesBefore; }));
    auto* page = currentPage<SvFilterResultsViewContainer>();
    ASSERT_NE (page, nullptr);

    const auto expected =
        SimilarityDistanceCache::positionOf (reload (first), *content->getServices().tagManager).toXmlText();
    EXPECT_EQ (page->getQuery().getProperty (svsdk::Ids::similarityOrigin).toString(), expected);
    EXPECT_EQ (page->getQuery().getTagState (kickTag), 1);
    EXPECT_EQ (page->getQuery().getTagState (aMinorTag), 0) << "instrument tags only";
    EXPECT_EQ (page->getQuery().getTagState (bassTag), 0);
}

TEST_F (TaggingCommandsTest, MatchSearchesTakeTheLastItemAndAnnounceItOnceItsPageHoldsIt)
{
    struct Case
    {
        juce::CommandID command;
        int mode;
    };

    for (auto c : {Case{5116, 1}, Case{5118, 2}})
    {
        SCOPED_TRACE (c.command);
        const auto first = addItem (ownFile, true);
        const auto last = addItem (ownFile, true);
        ASSERT_TRUE (database->setAttributeValue (last.getRowId(), DatabaseIds::fingerprint, "abc123"));

        std::vector<svsdk::JamahookReference> announced;
        SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<46>> handler (
            content->getMessageBus(),
            [&]
            {
                auto* page = currentPage<SvFilterResultsViewContainer>();
                announced.push_back (page != nullptr ? page->getQuery().getJamahookReference()
                                                     : svsdk::JamahookReference{});
            });

        runOn (c.command, {first, last});
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !announced.empty(); }));

        ASSERT_EQ (announced.size(), 1u);
        EXPECT_EQ (announced.front().itemUuid, last.getUuid());
        EXPECT_EQ (announced.front().filename, last.getName());
        EXPECT_EQ (announced.front().sha, "abc123");
        EXPECT_EQ (announced.front().mode, c.mode);
    }
}
} // namespace taggingcommandstest
