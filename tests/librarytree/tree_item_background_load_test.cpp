// A large folder opens in two steps: its rows are read and ordered on the pool, the first screen
// of them is shown first and the rest are appended. These tests lower the tree's threshold so
// that a folder of a few hundred entries takes that path, and hold every step to the order and
// rows of the synchronous opening.

#include "library_tree_test_fixture.h"

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <database/sv_fast_attributes.h>
#include <foundation/sv_thread_pool.h>
#include <librarytree/sv_tree_item_sorter.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_tag_manager.h>
#include <usercontent/sv_uc_queue.h>
#include <zel/zel_app_options.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace
{
using librarytreetest::LibraryFixture;
using librarytreetest::TestTreeHost;

struct OfflineTags : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

/** A host whose threshold the test sets; 0 sends every folder but the root to the pool. */
struct LoadHost : TestTreeHost
{
    using TestTreeHost::TestTreeHost;
    int getBackgroundLoadThreshold() const override { return threshold; }
    UserContentQueue* getUserContentQueue() const override { return queue; }

    int threshold = 0;
    UserContentQueue* queue = nullptr;
};

constexpr int nameColumn = 1, bpmColumn = 2, keyColumn = 15, audioColumn = 3001;

class BackgroundLoadFixture : public LibraryFixture
{
protected:
    void SetUp() override
    {
        services.appOptions = &options;
        services.threadPool = &pool;
        addKeyTags();
        services.tagManager = &tags;
        host = std::make_unique<LoadHost> (services);
        host->header.addColumn ("KEY", keyColumn, 60);
        host->header.addColumn ("LOUDNESS", audioColumn, 60);
        top = addFolder ("Library");
        root = std::make_unique<SvTreeItem> (top, nullptr, *host);
        host->view.setRootItem (root.get());
        root->setOpen (true);
    }

    void TearDown() override
    {
        host->view.setRootItem (nullptr);
        root.reset();
        host.reset();
        pool.removeAllJobsAndShutdown();
    }

    void addKeyTags()
    {
        svsdk::SvTag group;
        group.uuid = TreeItemSorter::getKeyCategory();
        group.parentId = SpecialUuids::tagTreeRoot;
        group.name = "KEY";
        tags.addTag (group, false);

        for (const char* name : {"A minor", "C major", "F major"})
        {
            svsdk::SvTag tag;
            tag.name = name;
            tag.parentId = group.uuid;
            tags.addTag (tag, false);
            keyTags.push_back (tag.uuid);
        }

        tags.computeSortOrders();
    }

    /** About 500 entries below one folder: folders, pinned entries, tempos (many equal), an
        audio attribute and key tags, added in no particular order.
    */
    CloudItem addLargeFolder (const juce::String& name)
    {
        auto large = addFolder (name, top.getUuid());
        juce::Random random (78);

        for (int i = 0; i < 500; ++i)
        {
            const auto isFolder = i % 25 == 0;
            const auto entryName = (isFolder ? "Group " : "take ") + juce::String (random.nextInt (100000)) + "-"
                                   + juce::String (i) + (isFolder ? "" : ".wav");
            auto entry = addItem (entryName, isFolder, large.getUuid(), 0, 80.0 + 5.0 * random.nextInt (8));

            if (random.nextInt (12) == 0)
                entry.setAttribute ("pinned", "1");

            if (random.nextInt (3) != 0)
            {
                auto values = FastAttributes::absentValues();
                std::fill (values.begin(), values.end(), 0.0);
                values[1] = 0.1 * random.nextInt (6);
                entry.setFastAttributes (values);
            }

            if (random.nextInt (3) != 0)
                entry.assignTag (keyTags[(size_t)random.nextInt ((int)keyTags.size())]);
        }

        return large;
    }

    SvTreeItem* childOf (const FastTreeViewItem& parent, const juce::Uuid& uuid) const
    {
        for (int i = 0; i < parent.getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<SvTreeItem*> (parent.getSubItem (i)); item != nullptr && item->getItem().getUuid() == uuid)
                return item;

        return nullptr;
    }

    /** The header tells its listeners asynchronously; the items that matter hear it now. */
    void sortBy (int column, bool forwards, SvTreeItem* pack)
    {
        host->header.setSortColumnId (column, forwards);
        root->tableSortOrderChanged (&host->header);

        if (pack != nullptr)
            pack->tableSortOrderChanged (&host->header);
    }

    juce::Uuid uuidNamed (const juce::String& name)
    {
        auto* query = library.getDb().prepare ("SELECT itemuuid FROM CLOUDITEMS WHERE name = ?");
        StatementResetter resetter (query);
        query->bindText (1, name);
        return query->step() && !query->done ? query->getUuid (0) : juce::Uuid::null();
    }

    static juce::String uniqueNameOf (const juce::Uuid& uuid)
    {
        return juce::String::toHexString (uuid.getRawData(), 16, 0).toLowerCase();
    }

    /** The names in the synchronous opening's order, with the threshold out of reach. */
    std::vector<juce::String> openSynchronously (SvTreeItem& item)
    {
        const auto threshold = std::exchange (host->threshold, std::numeric_limits<int>::max());
        item.setOpen (true);
        EXPECT_FALSE (item.isLoadingSubItems());
        auto names = namesOf (item);
        item.setOpen (false);
        host->threshold = threshold;
        return names;
    }

    static bool isPrefixOf (const std::vector<juce::String>& part, const std::vector<juce::String>& whole)
    {
        return part.size() <= whole.size() && std::equal (part.begin(), part.end(), whole.begin());
    }

    /** Pumps until the load ends; every state seen on the way must be a start of the final list. */
    bool waitForLoad (SvTreeItem& item, const std::vector<juce::String>& expected)
    {
        bool allPrefixes = true;
        const auto ended = svtest::pumpMessagesUntil ([&]
        {
            const auto names = namesOf (item);

            if (!isPrefixOf (names, expected))
                allPrefixes = false;

            return !item.isLoadingSubItems();
        });

        EXPECT_TRUE (allPrefixes) << "rows already shown moved or others came before them";
        return ended;
    }

    svtest::TempFolder folder;
    zel::AppOptions options{folder / "app_options.xml"};
    SvThreadPool pool{2};
    OfflineTags tagService;
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    std::vector<juce::Uuid> keyTags;
    std::unique_ptr<LoadHost> host;
    CloudItem top;
    std::unique_ptr<SvTreeItem> root;
};

TEST_F (BackgroundLoadFixture, EveryColumnArrivesInTheSynchronousOrderFirstScreenFirst)
{
    const auto large = addLargeFolder ("Pack");
    root->refreshSubItems (false);
    auto* pack = childOf (*root, large.getUuid());
    ASSERT_NE (pack, nullptr);

    struct Case
    {
        int column;
        bool forwards;
    };

    const Case cases[] = {{nameColumn, true}, {nameColumn, false}, {bpmColumn, true}, {bpmColumn, false},
                          {audioColumn, true}, {keyColumn, true}, {keyColumn, false}};

    for (const auto& c : cases)
    {
        sortBy (c.column, c.forwards, pack);
        const auto expected = openSynchronously (*pack);
        ASSERT_EQ (expected.size(), 500u);

        pack->setOpen (true);
        EXPECT_TRUE (pack->isLoadingSubItems()) << "column " << c.column;
        EXPECT_EQ (pack->getNumSubItems(), 0) << "nothing is read on the message thread";
        ASSERT_TRUE (waitForLoad (*pack, expected));
        EXPECT_EQ (namesOf (*pack), expected) << "column " << c.column << (c.forwards ? " up" : " down");
        pack->setOpen (false);
        EXPECT_EQ (pack->getNumSubItems(), 0);
    }
}

TEST_F (BackgroundLoadFixture, AClosedOrResortedLoadLeavesNothingBehind)
{
    const auto large = addLargeFolder ("Pack");
    root->refreshSubItems (false);
    auto* pack = childOf (*root, large.getUuid());
    ASSERT_NE (pack, nullptr);
    sortBy (nameColumn, true, pack);
    const auto byName = openSynchronously (*pack);

    // Closed before anything arrived: late deliveries are dropped.
    pack->setOpen (true);
    pack->setOpen (false);
    EXPECT_FALSE (pack->isLoadingSubItems());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return pool.getThreadPool().getNumJobs() == 0; }));
    svtest::pumpMessagesFor (20); // a delivery queued by then has run
    EXPECT_EQ (pack->getNumSubItems(), 0);

    // Opened again, the folder loads in full.
    pack->setOpen (true);
    ASSERT_TRUE (waitForLoad (*pack, byName));
    EXPECT_EQ (namesOf (*pack), byName);
    pack->setOpen (false);

    // A new sort order while loading starts over in that order.
    sortBy (bpmColumn, true, pack);
    const auto byTempo = openSynchronously (*pack);
    sortBy (nameColumn, true, pack);
    pack->setOpen (true);
    ASSERT_TRUE (pack->isLoadingSubItems());
    sortBy (bpmColumn, true, pack);
    ASSERT_TRUE (waitForLoad (*pack, byTempo));
    EXPECT_EQ (namesOf (*pack), byTempo);
}

/** Holds a pool thread until released, so that a test can keep a load between its steps. */
struct Blocker : juce::ThreadPoolJob
{
    Blocker() : juce::ThreadPoolJob ("test blocker") {}

    JobStatus runJob() override
    {
        started.signal();
        release.wait (20000); // only a broken test waits this long
        return jobHasFinished;
    }

    juce::WaitableEvent started, release;
};

TEST_F (BackgroundLoadFixture, ChangesDuringTheLoadAreAppliedAfterIt)
{
    const auto large = addLargeFolder ("Pack");
    root->refreshSubItems (false);
    auto* pack = childOf (*root, large.getUuid());
    ASSERT_NE (pack, nullptr);
    sortBy (nameColumn, true, pack);
    const auto before = openSynchronously (*pack);

    // One pool thread: the first step runs, then the blocker keeps the second waiting, so the
    // first screen stands alone and the changes come after the rows were read.
    SvThreadPool singleThread (1);
    host->services.threadPool = &singleThread;
    Blocker blocker;
    pack->setOpen (true);
    ASSERT_TRUE (pack->isLoadingSubItems());
    singleThread.getThreadPool().addJob (&blocker, false);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return pack->getNumSubItems() > 0; }));
    ASSERT_TRUE (blocker.started.wait (20000));
    const std::vector<juce::String> firstScreen (before.begin(), before.begin() + 200);
    EXPECT_EQ (namesOf (*pack), firstScreen) << "the first screen is the start of the final order";
    EXPECT_TRUE (pack->isLoadingSubItems());

    const auto added = addFile ("take 50000-late.wav", large.getUuid());
    const auto removedName = before[300];
    {
        auto* remove = library.getDb().prepare ("DELETE FROM CLOUDITEMS WHERE name = ?");
        StatementResetter resetter (remove);
        remove->bindText (1, removedName);
        remove->step();
    }
    pack->cloudItemChanged (2); // waits for the load
    EXPECT_EQ (namesOf (*pack), firstScreen);

    blocker.release.signal();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !pack->isLoadingSubItems(); }));
    const auto shown = namesOf (*pack);
    pack->setOpen (false);
    singleThread.getThreadPool().removeJob (&blocker, true, 20000);
    host->services.threadPool = &pool;

    const auto expected = openSynchronously (*pack);
    ASSERT_EQ (expected.size(), before.size());
    EXPECT_EQ (std::count (expected.begin(), expected.end(), added.getName()), 1);
    EXPECT_EQ (std::count (expected.begin(), expected.end(), removedName), 0);
    EXPECT_EQ (shown, expected) << "the new file once, in place, and the deleted one gone";
}

TEST_F (BackgroundLoadFixture, AReadingJobThatStartsAfterTheWholeLoadFindsNothingLeftToRead)
{
    // Two jobs read the rows together; on a loaded machine the one that reads them all may
    // finish the first screen, and the rest may be sorted, before the other one even starts.
    // One pool thread and the queue's order stand in for that scheduling: the reading jobs wait
    // behind a blocker, the first of them runs alone, a second blocker holds the thread while
    // the first screen arrives, and then the step that sorts the rest goes before the other
    // reading job.
    const auto large = addLargeFolder ("Pack");
    root->refreshSubItems (false);
    auto* pack = childOf (*root, large.getUuid());
    ASSERT_NE (pack, nullptr);
    sortBy (keyColumn, true, pack);
    const auto expected = openSynchronously (*pack);

    Blocker first, between;
    SvThreadPool singleThread (1);
    const juce::ScopeGuard releaseBlockers{[&]
    {
        first.release.signal();
        between.release.signal();
        host->services.threadPool = &pool;
    }};
    auto& queue = singleThread.getThreadPool();
    host->services.threadPool = &singleThread;

    queue.addJob (&first, false);
    ASSERT_TRUE (first.started.wait (20000));
    pack->setOpen (true);
    ASSERT_TRUE (pack->isLoadingSubItems());
    ASSERT_EQ (queue.getNumJobs(), 3) << "the blocker and the two reading jobs";
    auto* readsAll = queue.getJob (1);
    auto* startsLast = queue.getJob (2);
    queue.addJob (&between, false);
    queue.moveJobToFront (&between);
    queue.moveJobToFront (readsAll);

    first.release.signal();
    ASSERT_TRUE (between.started.wait (20000));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return pack->getNumSubItems() > 0; }));
    EXPECT_TRUE (pack->isLoadingSubItems());

    juce::ThreadPoolJob* sortsRest = nullptr;

    for (int i = 0; i < queue.getNumJobs(); ++i)
        if (auto* job = queue.getJob (i); job != &between && job != startsLast)
            sortsRest = job;

    ASSERT_NE (sortsRest, nullptr) << "the first screen is followed by the step that sorts the rest";
    queue.moveJobToFront (sortsRest);
    between.release.signal();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !singleThread.hasJobsForOwner<SvTreeItem> (pack); }));
    EXPECT_FALSE (pack->isLoadingSubItems());
    EXPECT_EQ (namesOf (*pack), expected) << "the late job neither adds nor drops rows";
    pack->setOpen (false);
}

TEST_F (BackgroundLoadFixture, LookUpsAndRestoresCompleteTheLoadAtOnce)
{
    const auto large = addLargeFolder ("Pack");
    root->refreshSubItems (false);
    auto* pack = childOf (*root, large.getUuid());
    ASSERT_NE (pack, nullptr);
    sortBy (nameColumn, true, pack);
    const auto expected = openSynchronously (*pack);

    // A path look-up right after opening finds the last row.
    pack->setOpen (true);
    ASSERT_TRUE (pack->isLoadingSubItems());
    const auto lastUuid = uuidNamed (expected.back());
    ASSERT_FALSE (lastUuid.isNull());
    auto* last = dynamic_cast<SvTreeItem*> (
        host->view.findItemFromIdentifierString (pack->getItemIdentifierString() + "/" + uniqueNameOf (lastUuid)));
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->getItem().getName(), expected.back());
    EXPECT_FALSE (pack->isLoadingSubItems());
    EXPECT_EQ (namesOf (*pack), expected);

    // Inner openness comes back at once, the inner folder loaded in two steps as well.
    CloudItem groupItem;

    for (const auto& name : expected)
        if (name.startsWith ("Group "))
            groupItem = CloudItem::forUuid (library, uuidNamed (name));

    ASSERT_FALSE (groupItem.isNull());
    addFile ("inner.wav", groupItem.getUuid());
    auto* group = childOf (*pack, groupItem.getUuid());
    ASSERT_NE (group, nullptr);
    group->setOpen (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !group->isLoadingSubItems(); }));
    EXPECT_EQ (namesOf (*group), std::vector<juce::String>{"inner.wav"});

    const auto openness = host->view.getOpennessState();
    ASSERT_NE (openness, nullptr);
    pack->setOpen (false);
    host->view.restoreOpennessState (*openness);

    EXPECT_TRUE (pack->isOpen());
    EXPECT_FALSE (pack->isLoadingSubItems());
    EXPECT_EQ (namesOf (*pack), expected);
    group = childOf (*pack, groupItem.getUuid());
    ASSERT_NE (group, nullptr);
    EXPECT_TRUE (group->isOpen());
    EXPECT_FALSE (group->isLoadingSubItems());
    EXPECT_EQ (namesOf (*group), std::vector<juce::String>{"inner.wav"});
}

TEST_F (BackgroundLoadFixture, TheStepsOfAnOpeningFollowTheLoad)
{
    constexpr auto userContent = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;
    constexpr auto awaitingAnalysis = (juce::uint64)1 << CloudItemFlags::ANALYSIS_BIT_1;

    // A chain of single folders still opens at once.
    auto chain = addFolder ("Chain", top.getUuid());
    auto inner = addFolder ("Inner", chain.getUuid());
    addFile ("deep.wav", inner.getUuid());
    root->refreshSubItems (false);
    auto* chainItem = childOf (*root, chain.getUuid());
    ASSERT_NE (chainItem, nullptr);
    chainItem->setOpen (true);
    ASSERT_TRUE (chainItem->isLoadingSubItems());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&]
    {
        auto* innerItem = childOf (*chainItem, inner.getUuid());
        return innerItem != nullptr && innerItem->isOpen() && !innerItem->isLoadingSubItems()
               && innerItem->getNumSubItems() == 1;
    }));

    // A shown user-content folder queues its files awaiting analysis once its rows are in.
    auto own = addFolder ("Own", top.getUuid(), userContent);
    auto pending = addFile ("pending.wav", own.getUuid(), userContent | awaitingAnalysis);
    addFile ("done.wav", own.getUuid(), userContent);
    library.setShowHidden (true); // every user-content root counts as shown
    UserContentQueue queue (options, library, [] {});
    host->queue = &queue;
    root->refreshSubItems (false);
    auto* ownItem = childOf (*root, own.getUuid());
    ASSERT_NE (ownItem, nullptr);
    ownItem->setOpen (true);
    ASSERT_TRUE (ownItem->isLoadingSubItems());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return queue.hasAnalysisRequests(); }));
    EXPECT_FALSE (ownItem->isLoadingSubItems());
    EXPECT_EQ (queue.takeAllAnalysisRequests(), std::vector<juce::Uuid>{pending.getUuid()});
    host->queue = nullptr;
}

TEST_F (BackgroundLoadFixture, BelowTheThresholdAFolderOpensAtOnce)
{
    const auto large = addLargeFolder ("Pack");
    root->refreshSubItems (false);
    auto* pack = childOf (*root, large.getUuid());
    ASSERT_NE (pack, nullptr);

    host->threshold = SvTreeItemHost::defaultBackgroundLoadThreshold;
    pack->setOpen (true);
    EXPECT_FALSE (pack->isLoadingSubItems());
    EXPECT_EQ (pack->getNumSubItems(), 500);
}
} // namespace
