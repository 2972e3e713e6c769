// The undoable collection edits through a real undo manager on the message thread: what each
// perform, undo and redo leaves in the collections store and in the sync queue's server_queue.db,
// and the messages it posts.

#include "collections_test_store.h"

#include <api/fake_generic_api.h>
#include <collections/sv_collection_image_library.h>
#include <collections/sv_undoable_collection_edits.h>
#include <common/sv_message_pump.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_performed_edit_hand_over.h>
#include <database/sv_undo_manager_thread.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <sync/server_queue_actions.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Nearly every test edits this one collection, so expected texts can be built from a single id.
// markerId is used solely by takeQueued(), and no test may queue an action for it, because its row
// would be taken for the end of the answer.
const juce::Uuid collectionId{"5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4f"};
const juce::Uuid markerId{"00000000-0000-4000-8000-00000000abcd"};

/** A client that is switched off: the queue keeps its actions in server_queue.db for good. */
class SwitchedOffApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;
    bool isApiEnabled() override { return false; }
};

/** One row of server_queue.db. */
struct QueuedAction
{
    // This is the value of the table's type column. The stored tree has a "type" property of its
    // own, which the tests check separately where it matters.
    int type;
    juce::ValueTree tree;

    /** The action in a few words: "14 <name> v<version>" for the row kinds ("deleted" added for
        a deleted row), "16 <uuid>" for the kinds that name a collection, "17 add|remove
        <uuids>" for items.
    */
    juce::String describe() const
    {
        // The row kinds carry their uuid under "id", not "uuid", so they are described by name and
        // version. A second update of a row therefore reads differently from the first: "15 Kicks
        // v6", then "15 Kicks v8" after an undo.
        if (type == ServerQueueActionType::createCollection ||
            type == ServerQueueActionType::updateCollection)
            return juce::String (type) + " " + tree["name"].toString() + " v" +
                   tree["versionNumber"].toString() + ((bool)tree["deleted"] ? " deleted" : "");

        if (type == ServerQueueActionType::addRemoveCollectionItems)
        {
            // The uuids keep the order of the child nodes, so a test can check the order in which
            // items are sent. Without a "uuids" child the loop has nothing to visit and the list
            // stays empty.
            juce::StringArray items;

            for (const auto& child : tree.getChildWithName ("uuids"))
                items.add (child["uuid"].toString());

            return "17 " + juce::String ((bool)tree["adding"] ? "add " : "remove ") +
                   tree["collectionUuid"].toString() + " " + items.joinIntoString (",");
        }

        return juce::String (type) + " " + tree["uuid"].toString();
    }
};

/** The collection messages of the bus, as "<number> <name or uuid>", in the order delivered. */
class CollectionMessages
{
public:
    // The numbers are labels written out by hand here, and the tests' expected texts depend on
    // them. Five of the messages carry an id and are listed by uuid; 54 carries the whole row and
    // is listed by its name. The handlers capture this, so the object must not be moved while they
    // are registered.
    explicit CollectionMessages (SimpleMessageManager& bus)
        : changedItems (bus, [this] (const juce::Uuid& id) { add (49, id.toDashedString()); }),
          created (bus, [this] (const juce::Uuid& id) { add (50, id.toDashedString()); }),
          deleted (bus, [this] (const juce::Uuid& id) { add (51, id.toDashedString()); }),
          followed (bus, [this] (const juce::Uuid& id) { add (52, id.toDashedString()); }),
          unfollowed (bus, [this] (const juce::Uuid& id) { add (53, id.toDashedString()); }),
          changedRow (bus, [this] (const SvCollectionRow& row) { add (54, row.name); })
    {
    }

    /** Every message posted so far, delivered now, joined by " / "; the list is emptied. */
    juce::String take()
    {
        // Pending messages are delivered before the list is read, so a test may call take()
        // straight after an edit. A message that the store posts only after a delay is not covered
        // by this and needs pumpMessagesUntil() with hasReceived() first.
        svtest::deliverPendingMessages();
        return std::exchange (received, {}).joinIntoString (" / ");
    }

    /** True once a message of that number was delivered (and not yet taken). */
    bool hasReceived (int number) const
    {
        // The space behind the number makes it match as a whole, so that 5 would not match "50
        // ...". Nothing is delivered or removed here, which lets the method serve as a condition
        // that is polled while messages are pumped.
        return std::any_of (received.begin(), received.end(),
                            [number] (const juce::String& text)
                            { return text.startsWith (juce::String (number) + " "); });
    }

private:
    void add (int number, const juce::String& text) { received.add (juce::String (number) + " " + text); }

    // Declared ahead of the handlers so that it exists before the first one can call add(), and is
    // destroyed after the last one.
    juce::StringArray received;
    SimpleHandler<SvCollections::CollectionItemsChanged> changedItems;
    SimpleHandler<SvCollections::CollectionCreated> created;
    SimpleHandler<SvCollections::CollectionDeleted> deleted;
    SimpleHandler<SvCollections::CollectionFollowed> followed;
    SimpleHandler<SvCollections::CollectionUnfollowed> unfollowed;
    SimpleHandler<SvCollections::CollectionRowChanged> changedRow;
};

juce::String dashed (const juce::Uuid& uuid)
{
    // Queued trees and bus messages are compared as text, so the form has to agree exactly. The
    // message list uses toDashedString() without the lower-casing, which matches because JUCE
    // writes its hex digits in lower case.
    return uuid.toDashedString().toLowerCase();
}

/** A row of the user's with every field the table keeps set. */
SvCollectionRow makeOwnedRow (const juce::String& name, juce::int64 version)
{
    // The values are distinct and not the obvious defaults, for example position 7 and two tags,
    // so that a field lost on the way through the store, the queue or an undo shows up in a
    // comparison. The image url is left unset for tests that need one to fill in.
    SvCollectionRow row;
    row.id = collectionId;
    row.versionNumber = version;
    row.name = name;
    row.description = "Kicks &amp; snares";
    row.author = "ana";
    row.authorImageUrl = "https://example.com/ana.png";
    row.userImage = true;
    row.owned = true;
    row.shared = SvCollectionRow::curatedVisibility;
    row.tags = {juce::Uuid ("0123456789abcdef0123456789abcdef"),
                juce::Uuid ("fedcba9876543210fedcba9876543210")};
    row.keywords = juce::StringArray ("dry", "punchy");
    row.position = 7;
    return row;
}

//==============================================================================
class UndoableCollectionEditsTest : public ::testing::Test
{
protected:
    // Googletest builds a new fixture for each test, so stores, queue and history start afresh
    // every time. The undo thread gets the library before any edit can run. If the library is not
    // ready, the fatal assertion skips the test's body, but TearDown() still runs, with queue
    // being null.
    void SetUp() override
    {
        ASSERT_TRUE (library.isReady());
        undoThread->setDatabase (&library);

        ServerQueue::Setup setup;
        setup.api = &api;
        setup.localDatabase = &library;
        setup.diskQueue =
            std::make_unique<ServerDiskQueue> (&library, folder / "server_queue.db", nullptr, nullptr);
        setup.errorLogFolder = folder / "ServerQueueLogs";
        setup.timing.memoryQueueWaitMs = 50;
        setup.timing.disabledWaitMs = 60000;
        queue = std::make_unique<ServerQueue> (std::move (setup));
        messages.take(); // the store's own start
    }

    void TearDown() override
    {
        // The edits in the history were constructed with the store and the queue, so the history
        // is emptied while both still exist. The queue goes next, since its setup points to the
        // library and the client, and the undo thread is detached last, before the library member
        // is destroyed.
        undoManager.clearUndoHistory();
        queue.reset();
        undoThread->setDatabase (nullptr);
    }

    SvCollections& store() { return collections.get(); }

    SvCollectionRow storedRow (const juce::Uuid& id = collectionId)
    {
        const auto row = store().getCollectionRow (id);
        // An ASSERT macro returns without a value and cannot be used in a function that returns a
        // row. A missing row is therefore recorded as a failure, and the test carries on with a
        // default row instead of reading an empty optional.
        EXPECT_TRUE (row.has_value());
        return row.value_or (SvCollectionRow{});
    }

    /** Performs the edit as one undo step of its own. */
    bool perform (std::unique_ptr<juce::UndoableAction> edit)
    {
        // Without a new transaction JUCE would gather successive edits into one step, and one
        // undo() would revert them together. UndoManager::perform() takes ownership of the raw
        // pointer, also when the edit reports failure, hence the release().
        undoManager.beginNewTransaction();
        return undoManager.perform (edit.release());
    }

    /**
        The actions queued since the last call, read back from server_queue.db. A marker action
        queued behind them shows that everything queued before it has been written, so an empty
        answer means that nothing was queued.
    */
    std::vector<QueuedAction> takeQueued()
    {
        // The marker goes through the same queue as the edits' own actions, so no fixed waiting
        // time has to be guessed. It is a deletion, whose tree has a "uuid" property that can be
        // recognised when it is read back.
        queue->addAction (std::make_unique<ServerQueueActionDeleteCollection> (markerId));
        std::vector<QueuedAction> actions;

        const auto read = [&]
        {
            // The lambda is polled until the marker's row is there. Each attempt reads again from
            // lastRowRead, so what an earlier, incomplete attempt collected has to be thrown away
            // or those actions would be listed twice.
            actions.clear();
            auto* select = queue->getDiskQueue().getDb().prepare (
                "select id, type, change, priority from priorityqueue where id > ? order by id");
            StatementResetter resetter (select);
            // Bind indexes start at 1, while the column indexes used below start at 0: column 0 is
            // the id, 1 the type, 2 the change and 3 the priority.
            select->bindInt64 (1, lastRowRead);

            while (select->step() && !select->done)
            {
                const auto tree = ServerQueueAction::treeFromStoredText (select->getText (2));

                if (tree["uuid"].toString() == dashed (markerId))
                {
                    // The position moves on only when the marker is found, and then to the
                    // marker's own id. The next call starts behind it and so sees neither this
                    // marker nor the actions already returned. The marker itself is not added to
                    // the answer.
                    lastRowRead = select->getInt64 (0);
                    return true;
                }

                // Every collection action goes with the catalogue's edits.
                EXPECT_EQ (select->getInt (3), ServerQueuePriority::catalogue) << tree.toXmlString();
                actions.push_back ({select->getInt (1), tree});
            }

            return false;
        };

        // When the marker does not turn up, this fails the test but still returns what the last
        // attempt read, which helps to see how far the queue got.
        EXPECT_TRUE (svtest::pumpMessagesUntil (read));
        return actions;
    }

    /** takeQueued(), described and joined by " / ". */
    juce::String takeQueuedText()
    {
        juce::StringArray texts;

        for (const auto& action : takeQueued())
            texts.add (action.describe());

        return texts.joinIntoString (" / ");
    }

    /** A file item below the library root, with an attribute to show that copies carry it. */
    CloudItem addLibraryItem (const juce::String& name, bool ownFile)
    {
        // A default-constructed juce::Uuid is a new random one, so items with the same name would
        // still be different items.
        const juce::Uuid uuid;
        // This flag decides what the tests expect of the queue: an item marked USER_CONTENT is
        // stored in the collection but left out of the queued action, while a SYNCED one is in
        // both.
        const auto flags = ownFile ? CloudItemFlags::mask (CloudItemFlags::USER_CONTENT)
                                   : CloudItemFlags::mask (CloudItemFlags::SYNCED);
        auto* insert = library.getDb().prepare ("insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, "
                                                "isDirectory, syncFlag) values (?, 120, ?, ?, 0, ?)");
        StatementResetter resetter (insert);
        // The four placeholders are name, parent, item uuid and sync flag, in this order; bpm and
        // isDirectory are fixed in the statement's text.
        insert->bindText (1, name);
        insert->bindUuid (2, SpecialUuids::rootItem);
        insert->bindUuid (3, uuid);
        insert->bindInt64 (4, (juce::int64)flags);
        EXPECT_TRUE (insert->step());

        const auto item = CloudItem::forUuid (library, uuid);
        EXPECT_TRUE (item.setAttribute ("fingerprint", "print of " + name));
        return item;
    }

    /** The names of the collection's items, sorted, joined by ","; "no database" without one. */
    juce::String collectionItemNames()
    {
        // The lease lives until the method returns, so the database stays leased while the names
        // are read from it.
        SvCollections::CollectionDatabaseLease lease (store(), collectionId);

        // The separate text keeps a collection that has no database apart from one that is merely
        // empty, which gives "".
        if (lease.getDatabase() == nullptr)
            return "no database";

        juce::StringArray names;

        for (const auto& uuid : lease.getDatabase()->getFileItemsBelow())
            names.add (CloudItem::forUuid (*lease.getDatabase(), uuid).getName());

        // Sorting makes the answer independent of the order in which the database lists its items.
        // The comparison respects case, so expected lists have to be written in that order.
        names.sort (false);
        return names.joinIntoString (",");
    }

    svtest::CollectionsTestStore collections;
    // Members are initialised in the order of declaration, and this one needs the bus of the store
    // above it.
    CollectionMessages messages{collections.getBus()};
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase library{
        folder / "local.db", folder / "child_info_cache.db", nullptr, true, nullptr, &notifier};
    SvUndoManagerThread::Reference undoThread;
    svtest::RecordingStatus status;
    SwitchedOffApi api{status, nullptr};
    std::unique_ptr<ServerQueue> queue;
    // Id of the last marker row that takeQueued() found. It starts at 0, which lies before the
    // first row, and goes with this fixture's queue file.
    juce::int64 lastRowRead = 0;
    juce::UndoManager undoManager;
};
} // namespace

//==============================================================================
TEST_F (UndoableCollectionEditsTest, EachUpdateRaisesTheStoredVersionAndItsUndoWritesTheOldRowAsTheNewest)
{
    // The version rises with every write, undo and redo included: stored 5, the two edits give 6
    // and 7, the two undos 8 and 9, and the redo 10. An undo brings back the old contents but
    // never the old number, so each queued update is newer than the one before.
    ASSERT_TRUE (store().storeRow (makeOwnedRow ("Drums", 5)));

    // The edit takes a whole row, so the test starts from the stored one and changes only the
    // name. With 100 passed in, the first queued update still has version 6, that is 5 plus one.
    auto first = storedRow();
    first.name = "Kicks";
    first.versionNumber = 100; // whatever the caller left there: the store's version counts
    ASSERT_TRUE (perform (std::make_unique<UndoableUpdateCollection> (first, store(), *queue)));

    auto second = storedRow();
    second.name = "Snares";
    ASSERT_TRUE (perform (std::make_unique<UndoableUpdateCollection> (second, store(), *queue)));
    EXPECT_EQ (storedRow().versionNumber, 7);

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (storedRow().name, "Kicks");
    EXPECT_EQ (storedRow().versionNumber, 8) << "one above the stored version, not the old 6";

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (storedRow().name, "Drums");
    EXPECT_EQ (storedRow().versionNumber, 9);

    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (storedRow().name, "Kicks");
    EXPECT_EQ (storedRow().versionNumber, 10);

    EXPECT_EQ (takeQueuedText(), "15 Kicks v6 / 15 Snares v7 / 15 Kicks v8 / 15 Drums v9 / 15 Kicks v10");
    // Undo and redo post the same message 54 as the first perform, with the name the row has after
    // that step. Listeners need no special case for them.
    EXPECT_EQ (messages.take(), "54 Kicks / 54 Snares / 54 Kicks / 54 Drums / 54 Kicks");
}

TEST_F (UndoableCollectionEditsTest, AnUpdateQueuesTheWholeRowUnderTheNamesTheServiceActionReads)
{
    auto row = makeOwnedRow ("Drums", 5);
    // Two characters repeated 32 times make 64 hex digits, the form that is accepted as a name in
    // the cover library. That is why the table below expects a path for "imageFile" and not an
    // empty text.
    row.imageUrl.set (juce::String::repeatedString ("ab", 32));
    ASSERT_TRUE (store().storeRow (row));

    auto changed = storedRow();
    changed.favourited = true;
    changed.updatedAt = 1700000000123; // not a column: only the edit's own row carries it
    ASSERT_TRUE (perform (std::make_unique<UndoableUpdateCollection> (changed, store(), *queue)));

    const auto queued = takeQueued();
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_EQ (queued[0].type, ServerQueueActionType::updateCollection);

    const auto& tree = queued[0].tree;
    EXPECT_EQ (tree.getType().toString(), "SvCollectionRow");

    // Several stored names differ from the row's fields: updatedAt is kept as "itemsUpdatedAt",
    // owned as "userOwned" and position as "order". The tags are written without dashes and joined
    // by ";", while the id has its dashes. Renaming a property on one side alone would break the
    // reading back of stored actions.
    const struct
    {
        const char* property;
        juce::var expected;
    } properties[] = {
        {"id", dashed (collectionId)},
        {"name", "Drums"},
        {"description", "Kicks &amp; snares"},
        {"versionNumber", 6},
        {"deleted", false},
        {"author", "ana"},
        {"authorImageUrl", "https://example.com/ana.png"},
        {"itemsUpdatedAt", (juce::int64)1700000000123},
        {"userOwned", true},
        {"shared", 2},
        {"tags", "0123456789abcdef0123456789abcdef;fedcba9876543210fedcba9876543210"},
        {"keywords", "dry;punchy"},
        {"image", row.imageUrl.get()},
        {"userImage", true},
        {"favourited", true},
        {"order", 7},
        {"type", ServerQueueActionType::updateCollection},
        {"imageFile",
         SvCollections::getImageLibraryFolder().getChildFile (row.imageUrl.get() + ".jpg").getFullPathName()},
    };

    for (const auto& property : properties)
    {
        SCOPED_TRACE (property.property);
        // A missing property reads as an empty text, so its presence is checked separately. The
        // values are compared as text, in which a juce::var holding true reads "1"; the check
        // therefore does not tell a bool from an equal number.
        ASSERT_TRUE (tree.hasProperty (property.property));
        EXPECT_EQ (tree[property.property].toString(), property.expected.toString());
    }

    EXPECT_EQ (tree.getNumProperties(), (int)std::size (properties)) << "nothing else is stored";

    // What the queue rebuilds from the stored tree is the edit's row again.
    const auto rebuilt = ServerQueueCollectionTree::read (tree);
    // The queue keeps its actions as trees on disk, so the row has to survive the way there and
    // back. The version is 6, the one the edit assigned, not the 5 that was read; updatedAt can
    // only come from the tree, because the table has no column for it.
    EXPECT_EQ (rebuilt.id, collectionId);
    EXPECT_EQ (rebuilt.versionNumber, 6);
    EXPECT_EQ (rebuilt.updatedAt, 1700000000123);
    EXPECT_EQ (rebuilt.position, 7);
    EXPECT_EQ (rebuilt.tags, row.tags);
    EXPECT_EQ (rebuilt.keywords, row.keywords);
}

TEST_F (UndoableCollectionEditsTest, OnlyACacheNameOfTheCoverLibraryIsUploadedAsTheImageFile)
{
    // "0f" repeated 32 times gives 64 lower-case hex digits. The cases vary one condition at a
    // time: upper case, 63 and 65 characters, and a suffix. The two relative paths put 6
    // characters before the remaining 58, so their length is again 64 and only the characters give
    // them away, as with the space and the "g" at index 10.
    const auto cacheName = juce::String::repeatedString ("0f", 32);
    const auto cacheFile =
        SvCollections::getImageLibraryFolder().getChildFile (cacheName + ".jpg").getFullPathName();

    const struct
    {
        juce::String imageUrl;
        juce::String expected;
    } cases[] = {
        {"", ""},
        {cacheName, cacheFile},
        {cacheName.toUpperCase(), ""},
        {cacheName.dropLastCharacters (1), ""},
        {cacheName + "0", ""},
        {cacheName + ".jpg", ""},
        {"https://example.com/covers/" + cacheName + ".jpg", ""},
        {"../../" + cacheName.substring (6), ""},
        {"/etc/passwd", ""},
        {"..\\..\\" + cacheName.substring (6), ""},
        {cacheName.replaceSection (10, 1, " "), ""},
        {cacheName.replaceSection (10, 1, "g"), ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("imageUrl \"" + c.imageUrl + "\"");
        auto row = makeOwnedRow ("Drums", 5);
        row.imageUrl.set (c.imageUrl);
        ASSERT_TRUE (store().storeRow (row));

        // The row goes in just as it was stored. An update that changes nothing still queues one
        // action, and the loop relies on this to see a result for each case. Taking the queue on
        // every pass keeps the cases apart.
        ASSERT_TRUE (perform (std::make_unique<UndoableUpdateCollection> (storedRow(), store(), *queue)));

        const auto queued = takeQueued();
        ASSERT_EQ (queued.size(), 1u);
        // The image text is passed on unchanged even where it is not a cache name; just the file
        // to upload is left empty. An absent "imageFile" would read as empty here too.
        EXPECT_EQ (queued[0].tree["image"].toString(), c.imageUrl);
        EXPECT_EQ (queued[0].tree["imageFile"].toString(), c.expected);
    }
}

TEST_F (UndoableCollectionEditsTest, AnEditOfACollectionWithoutARowIsNotKeptAndQueuesNothing)
{
    // The row is built but deliberately not stored, so neither the update nor the deletion finds
    // anything to work on.
    auto row = makeOwnedRow ("Drums", 5);
    EXPECT_FALSE (perform (std::make_unique<UndoableUpdateCollection> (row, store(), *queue)));
    EXPECT_FALSE (
        perform (std::make_unique<UndoableAddRemoveCollection> (false, collectionId, store(), *queue)));
    // JUCE drops an action whose perform() returns false, so the user is not offered an undo for
    // an edit that did nothing.
    EXPECT_FALSE (undoManager.canUndo());

    EXPECT_EQ (takeQueuedText(), "");
    EXPECT_FALSE (store().getCollectionRow (collectionId).has_value());
}

TEST_F (UndoableCollectionEditsTest, ACreationIsUndoneAsADeletionAndItsRedoBringsTheSameRowBackAsAnUpdate)
{
    // The first argument selects creation (true) or deletion (false). A creation is given just the
    // uuid; name, ownership and position come from the edit and the store.
    ASSERT_TRUE (
        perform (std::make_unique<UndoableAddRemoveCollection> (true, collectionId, store(), *queue)));

    auto row = storedRow();
    EXPECT_EQ (row.name, "New Collection #1");
    EXPECT_TRUE (row.owned);
    EXPECT_EQ (row.position, 0);
    EXPECT_EQ (row.versionNumber, 0);

    const auto created = takeQueued();
    ASSERT_EQ (created.size(), 1u);
    EXPECT_EQ (created[0].describe(), "14 New Collection #1 v0");
    EXPECT_EQ (created[0].tree.getType().toString(), "SvCollectionRow");
    EXPECT_TRUE ((bool)created[0].tree["userOwned"]);
    EXPECT_EQ ((int)created[0].tree["order"], 0);
    // A creation queues the row without an "imageFile" property, whereas an update has it even
    // when it is empty.
    EXPECT_FALSE (created[0].tree.hasProperty ("imageFile"));
    EXPECT_EQ (messages.take(), "50 " + dashed (collectionId));

    ASSERT_TRUE (undoManager.undo());
    // The undo marks the row as deleted instead of removing it: it can still be fetched by its id
    // but is gone from the list of all collections. The later redo depends on the row being there.
    EXPECT_TRUE (storedRow().deleted);
    EXPECT_TRUE (store().getAllCollectionRows().empty());
    EXPECT_EQ (takeQueuedText(), "16 " + dashed (collectionId));

    // The service holds the collection already (deleted): it comes back, it is not made twice.
    ASSERT_TRUE (undoManager.redo());
    row = storedRow();
    EXPECT_FALSE (row.deleted);
    EXPECT_EQ (row.name, "New Collection #1");
    // The creation had version 0, the deletion by the undo raised it to 1 and the redo to 2. The
    // version is not reset, although the step performed again was a creation.
    EXPECT_EQ (row.versionNumber, 2);
    EXPECT_EQ (takeQueuedText(), "15 New Collection #1 v2");
    // The messages of both steps are taken together: 51 from the undo and 54 from the redo. As the
    // queue gets an update, the bus too reports a changed row and not a second creation.
    EXPECT_EQ (messages.take(), "51 " + dashed (collectionId) + " / 54 New Collection #1");
}

TEST_F (UndoableCollectionEditsTest, ACreationRefusesAUuidThatALiveCollectionHas)
{
    ASSERT_TRUE (store().storeRow (makeOwnedRow ("Drums", 5)));

    // A deleted row with the same uuid is different: the redo of a creation revives it. Here the
    // row is alive, so the edit fails and leaves name and version 5 as they were.
    EXPECT_FALSE (
        perform (std::make_unique<UndoableAddRemoveCollection> (true, collectionId, store(), *queue)));
    EXPECT_EQ (storedRow().name, "Drums");
    EXPECT_EQ (storedRow().versionNumber, 5);
    EXPECT_EQ (takeQueuedText(), "");
}

TEST_F (UndoableCollectionEditsTest, UndoingADeletionRestoresTheRowAndQueuesAnUpdateNotACreation)
{
    ASSERT_TRUE (store().storeRow (makeOwnedRow ("Drums", 5)));

    // Deletion, undo and redo each count as a new version: 5 becomes 6, then 7, then 8. The
    // restored row could not pass as newer than the deletion if it returned with its old 5.
    ASSERT_TRUE (
        perform (std::make_unique<UndoableAddRemoveCollection> (false, collectionId, store(), *queue)));
    EXPECT_TRUE (storedRow().deleted);
    EXPECT_EQ (storedRow().versionNumber, 6);

    const auto deleted = takeQueued();
    ASSERT_EQ (deleted.size(), 1u);
    EXPECT_EQ (deleted[0].type, ServerQueueActionType::deleteCollection);
    // A deletion queues a small "data" tree with the uuid, not the whole row as the creation and
    // update kinds do.
    EXPECT_EQ (deleted[0].tree.getType().toString(), "data");
    EXPECT_EQ (deleted[0].tree["uuid"].toString(), dashed (collectionId));
    EXPECT_EQ ((int)deleted[0].tree["type"], ServerQueueActionType::deleteCollection);

    ASSERT_TRUE (undoManager.undo());
    const auto restored = storedRow();
    EXPECT_FALSE (restored.deleted);
    EXPECT_EQ (restored.versionNumber, 7);
    EXPECT_EQ (restored.name, "Drums");
    EXPECT_EQ (restored.tags, makeOwnedRow ("Drums", 5).tags);
    EXPECT_EQ (takeQueuedText(), "15 Drums v7");

    ASSERT_TRUE (undoManager.redo());
    EXPECT_TRUE (storedRow().deleted);
    EXPECT_EQ (storedRow().versionNumber, 8);
    EXPECT_EQ (takeQueuedText(), "16 " + dashed (collectionId));

    EXPECT_EQ (messages.take(), "51 " + dashed (collectionId) + " / 54 Drums / 51 " + dashed (collectionId));
}

TEST_F (UndoableCollectionEditsTest, UndoingADeletionWhoseRowWasPurgedMakesTheRowAgainFromTheSavedCopy)
{
    ASSERT_TRUE (store().storeRow (makeOwnedRow ("Drums", 5)));
    ASSERT_TRUE (
        perform (std::make_unique<UndoableAddRemoveCollection> (false, collectionId, store(), *queue)));
    EXPECT_EQ (takeQueuedText(), "16 " + dashed (collectionId));

    // This removes the row itself, not just the deleted mark, so the undo finds no stored version
    // to count on from and has to rely on the edit's own copy.
    collections.execute ("DELETE FROM Collection"); // the service's deletion arrived
    ASSERT_FALSE (store().getCollectionRow (collectionId).has_value());

    ASSERT_TRUE (undoManager.undo());
    const auto restored = storedRow();
    EXPECT_FALSE (restored.deleted);
    // The number shows which copy was saved: the row as the deletion left it, with version 6. A
    // copy from before the deletion would have given 5 plus one, the same version as the deletion
    // itself.
    EXPECT_EQ (restored.versionNumber, 7) << "the saved copy's version (6) plus one";
    EXPECT_EQ (restored.name, "Drums");
    EXPECT_EQ (restored.description, "Kicks &amp; snares");
    EXPECT_EQ (restored.keywords, juce::StringArray ("dry", "punchy"));
    EXPECT_EQ (restored.position, 7);
    EXPECT_EQ (takeQueuedText(), "15 Drums v7");
}

//==============================================================================
TEST_F (UndoableCollectionEditsTest, UnfollowingAnUnknownCollectionStillQueuesTheUnfollowWithoutMessage53)
{
    // In contrast to updating or deleting a collection without a row, an unfollow succeeds here
    // and enters the history. Since nothing was removed from the store, no message is posted and
    // there is no row for the undo to put back.
    ASSERT_TRUE (perform (UndoableFollowUnfollowCollection::unfollow (collectionId, store(), *queue)));

    const auto queued = takeQueued();
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_EQ (queued[0].type, ServerQueueActionType::unfollowCollection);
    EXPECT_EQ (queued[0].tree.getType().toString(), "data");
    EXPECT_EQ (queued[0].tree["uuid"].toString(), dashed (collectionId));
    EXPECT_EQ (messages.take(), "");

    // Undone, the service follows again; the row comes with its next synchronisation.
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (takeQueuedText(), "18 " + dashed (collectionId));
    EXPECT_FALSE (store().getCollectionRow (collectionId).has_value());
}

TEST_F (UndoableCollectionEditsTest, AFollowGivenItsFetchedRowQueuesFollowUnfollowFollowThroughUndoAndRedo)
{
    // The factory is given the complete row, so the edit can store it without fetching anything.
    // Clearing owned makes it somebody else's collection, which is the usual thing to follow.
    auto fetched = makeOwnedRow ("Ambient pads", 3);
    fetched.owned = false;
    fetched.author = "someone else";

    ASSERT_TRUE (perform (UndoableFollowUnfollowCollection::follow (fetched, store(), *queue)));
    ASSERT_TRUE (undoManager.undo());
    ASSERT_TRUE (undoManager.redo());

    // The queue is read once at the end, and the rows come in the order of their ids, so the text
    // also shows that follow, unfollow and follow were queued in the order they were performed.
    EXPECT_EQ (takeQueuedText(), "18 " + dashed (collectionId) + " / 19 " + dashed (collectionId) + " / 18 " +
                                     dashed (collectionId));
}

TEST_F (UndoableCollectionEditsTest, AFollowStoresTheFetchedRowAndItsUndoRemovesIt)
{

    auto fetched = makeOwnedRow ("Ambient pads", 3);
    fetched.owned = false;
    fetched.position = 12;

    ASSERT_TRUE (perform (UndoableFollowUnfollowCollection::follow (fetched, store(), *queue)));
    auto row = storedRow();
    EXPECT_EQ (row.name, "Ambient pads");
    EXPECT_TRUE (row.favourited);
    EXPECT_TRUE (row.forceRefresh);
    // The position of the fetched row, 12, is not taken over: a followed collection is stored at
    // 0. The favourited and forceRefresh flags are not set by the test either; they come from the
    // follow.
    EXPECT_EQ (row.position, 0);
    EXPECT_EQ (messages.take(), "52 " + dashed (collectionId));

    ASSERT_TRUE (undoManager.undo());
    // Undoing a follow takes the row out of the store altogether, unlike undoing a creation, which
    // leaves a row marked deleted.
    EXPECT_FALSE (store().getCollectionRow (collectionId).has_value());
    EXPECT_EQ (messages.take(), "53 " + dashed (collectionId));

    // The redo stores the same row again without asking the service.
    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (storedRow().name, "Ambient pads");
    EXPECT_EQ (messages.take(), "52 " + dashed (collectionId));
}

TEST_F (UndoableCollectionEditsTest, UnfollowingAHeldCollectionRemovesItAndItsUndoStoresTheRemovedRowAgain)
{

    auto followed = makeOwnedRow ("Ambient pads", 3);
    followed.owned = false;
    followed.favourited = true;
    ASSERT_TRUE (store().storeRow (followed));

    // The unfollow gets only the id, so it has to keep a copy of the stored row before removing
    // it. The undo puts that copy back, including the description and the favourited flag, which
    // the id alone could not provide.
    ASSERT_TRUE (perform (UndoableFollowUnfollowCollection::unfollow (collectionId, store(), *queue)));
    EXPECT_FALSE (store().getCollectionRow (collectionId).has_value());
    EXPECT_EQ (messages.take(), "53 " + dashed (collectionId));

    ASSERT_TRUE (undoManager.undo());
    const auto restored = storedRow();
    EXPECT_EQ (restored.name, "Ambient pads");
    EXPECT_EQ (restored.description, followed.description);
    EXPECT_TRUE (restored.favourited);
    EXPECT_EQ (messages.take(), "52 " + dashed (collectionId));

    EXPECT_EQ (takeQueuedText(), "19 " + dashed (collectionId) + " / 18 " + dashed (collectionId));
}

//==============================================================================
TEST_F (UndoableCollectionEditsTest, AddingItemsStoresAllButQueuesOnlyTheCatalogueItemsInOrder)
{
    ASSERT_TRUE (store().storeRow (makeOwnedRow ("Drums", 5)));
    // The user's own file stands between the two catalogue items, so the test also shows that
    // leaving it out does not disturb the order of the others.
    const auto kick = addLibraryItem ("kick.wav", false);
    const auto myLoop = addLibraryItem ("my loop.wav", true);
    const auto snare = addLibraryItem ("snare.wav", false);

    // The times taken around the edit enclose the moment of adding. Both limits are inclusive
    // because everything can happen within the same millisecond.
    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (perform (std::make_unique<UndoableAddRemoveCollectionItems> (
        std::vector<CloudItem>{kick, myLoop, snare}, 1, store(), *queue, collectionId)));
    const auto after = juce::Time::currentTimeMillis();

    EXPECT_EQ (collectionItemNames(), "kick.wav,my loop.wav,snare.wav");

    const auto queued = takeQueued();
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_EQ (queued[0].describe(), "17 add " + dashed (collectionId) + " " + dashed (kick.getUuid()) + "," +
                                         dashed (snare.getUuid()));

    const auto& tree = queued[0].tree;
    EXPECT_EQ (tree.getType().toString(), "ServerQueueActionAddRemoveCollectionItems");
    EXPECT_EQ ((int)tree["type"], ServerQueueActionType::addRemoveCollectionItems);
    EXPECT_EQ (tree.getNumChildren(), 1);

    for (const auto& child : tree.getChildWithName ("uuids"))
        EXPECT_EQ (child.getType().toString(), "uuid_item");

    {
        // The lease is confined to this block and ends before the next edit works on the same
        // collection.
        SvCollections::CollectionDatabaseLease lease (store(), collectionId);
        ASSERT_NE (lease.getDatabase(), nullptr);

        for (const auto& item : {kick, myLoop, snare})
        {
            SCOPED_TRACE (item.getName());
            const auto copy = CloudItem::forUuid (*lease.getDatabase(), item.getUuid());
            ASSERT_TRUE (copy.isValid());
            // The copy keeps the library item's sync flag, so the collection can still tell the
            // user's own files from catalogue items.
            EXPECT_EQ (copy.getSyncFlag(), item.getSyncFlag());
            EXPECT_EQ (copy.getAttribute ("fingerprint"), "print of " + item.getName());

            const auto addedAt = copy.getAttribute ("added_to_collection_at").getLargeIntValue();
            EXPECT_GE (addedAt, before);
            EXPECT_LE (addedAt, after);
        }
    }

    // Only the user's own files: stored, and nothing for the service.
    const auto myOtherLoop = addLibraryItem ("my other loop.wav", true);
    ASSERT_TRUE (perform (std::make_unique<UndoableAddRemoveCollectionItems> (
        std::vector<CloudItem>{myOtherLoop}, 1, store(), *queue, collectionId)));
    EXPECT_EQ (collectionItemNames(), "kick.wav,my loop.wav,my other loop.wav,snare.wav");
    // When no catalogue item is left, no action is queued at all, not one with an empty list.
    EXPECT_EQ (takeQueuedText(), "");
}

TEST_F (UndoableCollectionEditsTest, AddedItemsKeepTheirTagsAndAnalysisValuesAndAServiceRecordIsAlwaysAdded)
{
    ASSERT_TRUE (store().storeRow (makeOwnedRow ("Drums", 5)));
    const juce::Uuid kickTag{"1b000000-0000-4000-8000-000000000001"};
    const juce::Uuid dryTag{"1b000000-0000-4000-8000-000000000002"};

    // A library item tagged and analysed, as the user's library holds it.
    CloudItemData analysed;
    analysed.uuid = juce::Uuid();
    analysed.parentUuid = SpecialUuids::rootItem;
    analysed.name = "analysed kick.wav";
    analysed.tagUuids = {kickTag, dryTag};
    // The analysis value gives the item fast attributes that differ from the absent ones. Without
    // it, the comparison of copy and library item further down would also hold if both had none.
    analysed.audioAttributes["tone"] = 0.25;
    analysed.attributes["fingerprint"] = "print of analysed kick";
    ASSERT_TRUE (library.updateOrAddCloudItemFromServer (analysed, true));
    const auto inLibrary = CloudItem::forUuid (library, analysed.uuid);
    ASSERT_TRUE (inLibrary.isValid());

    // The first edit takes a CloudItem from the library and the second a CloudItemData record, so
    // both ways of handing over items are exercised on the same collection.
    ASSERT_TRUE (perform (std::make_unique<UndoableAddRemoveCollectionItems> (
        std::vector<CloudItem>{inLibrary}, 1, store(), *queue, collectionId)));

    // A service record of an item this computer does not hold; the service's listings mark an
    // item taken out of a collection deleted, which must not stop the user adding it.
    CloudItemData listed;
    listed.uuid = juce::Uuid();
    listed.parentUuid = SpecialUuids::rootItem;
    listed.name = "listed snare.wav";
    listed.tagUuids = {dryTag};
    listed.deleted = 1;
    ASSERT_TRUE (perform (std::make_unique<UndoableAddRemoveCollectionItems> (
        std::vector<CloudItemData>{listed}, 1, store(), *queue, collectionId)));

    EXPECT_EQ (collectionItemNames(), "analysed kick.wav,listed snare.wav");

    SvCollections::CollectionDatabaseLease lease (store(), collectionId);
    ASSERT_NE (lease.getDatabase(), nullptr);
    const auto copy = CloudItem::forUuid (*lease.getDatabase(), analysed.uuid);
    ASSERT_TRUE (copy.isValid());
    auto tags = copy.getTagUuids();
    // The order in which tags are returned is not part of the expectation. After sorting, kickTag,
    // ending in 1, comes before dryTag, ending in 2.
    std::sort (tags.begin(), tags.end());
    EXPECT_EQ (tags, std::vector<juce::Uuid> ({kickTag, dryTag}));
    EXPECT_EQ (copy.getFastAttributes(), inLibrary.getFastAttributes());
    EXPECT_NE (copy.getFastAttributes(), FastAttributes::absentValues());
    EXPECT_EQ (copy.getAttribute ("fingerprint"), "print of analysed kick");

    EXPECT_EQ (CloudItem::forUuid (*lease.getDatabase(), listed.uuid).getTagUuids(),
               std::vector<juce::Uuid> ({dryTag}));
}

TEST_F (UndoableCollectionEditsTest, UndoingAnAdditionRemovesExactlyTheAddedItemsAndRedoAddsThemAgain)
{
    ASSERT_TRUE (store().storeRow (makeOwnedRow ("Drums", 5)));
    const auto earlier = addLibraryItem ("earlier.wav", false);
    const auto kick = addLibraryItem ("kick.wav", false);
    const auto myLoop = addLibraryItem ("my loop.wav", true);

    // The two additions are separate undo steps, because perform() starts a transaction for each.
    // The undo below must therefore leave "earlier.wav" alone.
    ASSERT_TRUE (perform (std::make_unique<UndoableAddRemoveCollectionItems> (
        std::vector<CloudItem>{earlier}, 1, store(), *queue, collectionId)));
    ASSERT_TRUE (perform (std::make_unique<UndoableAddRemoveCollectionItems> (
        std::vector<CloudItem>{kick, myLoop}, 1, store(), *queue, collectionId)));
    // The actions of the additions are read and dropped here, so the next answer holds nothing but
    // what the undo queued.
    takeQueued();

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (collectionItemNames(), "earlier.wav");
    // Both items leave the collection, but only the catalogue item is named to the service, just
    // as when they were added. The undo has to apply the same selection or the service would be
    // told about a file it was never sent.
    EXPECT_EQ (takeQueuedText(), "17 remove " + dashed (collectionId) + " " + dashed (kick.getUuid()));

    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (collectionItemNames(), "earlier.wav,kick.wav,my loop.wav");
    EXPECT_EQ (takeQueuedText(), "17 add " + dashed (collectionId) + " " + dashed (kick.getUuid()));
}

TEST_F (UndoableCollectionEditsTest, RemovingItemsTakesOutThoseTheCollectionHoldsAndUndoPutsThemBack)
{
    ASSERT_TRUE (store().storeRow (makeOwnedRow ("Drums", 5)));
    const auto kick = addLibraryItem ("kick.wav", false);
    const auto snare = addLibraryItem ("snare.wav", false);
    const auto neverAdded = addLibraryItem ("never added.wav", false);

    ASSERT_TRUE (perform (std::make_unique<UndoableAddRemoveCollectionItems> (
        std::vector<CloudItem>{kick, snare}, 1, store(), *queue, collectionId)));
    takeQueued();

    // The 0 after the items means removal, where the additions pass 1. The queued action names
    // both catalogue items, although the collection holds just one of them.
    ASSERT_TRUE (perform (std::make_unique<UndoableAddRemoveCollectionItems> (
        std::vector<CloudItem>{snare, neverAdded}, 0, store(), *queue, collectionId)));
    EXPECT_EQ (collectionItemNames(), "kick.wav");
    EXPECT_EQ (takeQueuedText(), "17 remove " + dashed (collectionId) + " " + dashed (snare.getUuid()) + "," +
                                     dashed (neverAdded.getUuid()));

    ASSERT_TRUE (undoManager.undo());
    // The undo adds the edit's whole list, not merely what was really taken out. The item that was
    // never in the collection is therefore in it afterwards, and the queued action names it as
    // well.
    EXPECT_EQ (collectionItemNames(), "kick.wav,never added.wav,snare.wav");
    EXPECT_EQ (takeQueuedText(), "17 add " + dashed (collectionId) + " " + dashed (snare.getUuid()) + "," +
                                     dashed (neverAdded.getUuid()));
}

TEST_F (UndoableCollectionEditsTest, ItemsOfACollectionWithoutADatabaseAreLoggedAndNothingIsQueued)
{
    svtest::RecordingNotify notifications;
    auto row = makeOwnedRow ("Drums", 5);
    // The row exists but is marked deleted, so no item database is opened for it. The edit still
    // returns true; the failure shows in the notification and in the empty queue, not in the
    // result.
    row.deleted = true;
    ASSERT_TRUE (store().storeRow (row));
    const auto kick = addLibraryItem ("kick.wav", false);

    EXPECT_TRUE (perform (std::make_unique<UndoableAddRemoveCollectionItems> (
        std::vector<CloudItem>{kick}, 1, store(), *queue, collectionId)));
    EXPECT_EQ (takeQueuedText(), "");
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            return std::any_of (notifications.shown.begin(), notifications.shown.end(),
                                [] (const auto& shown)
                                { return shown.message.contains ("Could not open collection"); });
        }));
}

TEST_F (UndoableCollectionEditsTest, ItemsAddedOnAWorkerEnterTheHistoryOnceWithoutBeingPerformedAgain)
{
    ASSERT_TRUE (store().storeRow (makeOwnedRow ("Drums", 5)));
    const auto kick = addLibraryItem ("kick.wav", false);
    const auto snare = addLibraryItem ("snare.wav", false);

    // The edits run on the worker, but the history belongs to the message thread. The batch
    // collects edits already performed, and the hand-over passes them on to the undo manager under
    // one name.
    PerformedEditHandOver handOver (undoManager);
    bool performed = false;

    std::thread worker (
        [&]
        {
            PerformedEditHandOver::Batch batch;

            for (const auto& item : {kick, snare})
                performed = batch.perform (std::make_unique<UndoableAddRemoveCollectionItems> (
                    std::vector<CloudItem>{item}, 1, store(), *queue, collectionId));

            handOver.handOver (batch, "Add to collection");
        });
    // The join makes the worker's write to performed visible here and ensures that the objects
    // captured by reference are no longer in use there.
    worker.join();

    ASSERT_TRUE (performed);
    // The worker has finished, yet the history is filled only once the message thread has handled
    // the hand-over, so messages are pumped until an undo is available.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return undoManager.canUndo(); }));
    EXPECT_EQ (collectionItemNames(), "kick.wav,snare.wav");
    // There is one action for each item. Performing the edits again when they enter the history
    // would have queued both a second time.
    EXPECT_EQ (takeQueuedText(), "17 add " + dashed (collectionId) + " " + dashed (kick.getUuid()) +
                                     " / 17 add " + dashed (collectionId) + " " + dashed (snare.getUuid()));

    // One step undoes both batches, on the message thread, through the undo thread.
    ASSERT_TRUE (undoManager.undo());
    // An empty history after a single undo shows that both edits share one transaction. They are
    // undone in reverse order, which is why snare's removal is queued before kick's.
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (collectionItemNames(), "");
    EXPECT_EQ (takeQueuedText(), "17 remove " + dashed (collectionId) + " " + dashed (snare.getUuid()) +
                                     " / 17 remove " + dashed (collectionId) + " " + dashed (kick.getUuid()));
}

TEST_F (UndoableCollectionEditsTest, UndoingItemsHasTheStoreAnnounceTheCollectionAboutASecondLater)
{

    ASSERT_TRUE (store().storeRow (makeOwnedRow ("Drums", 5)));
    const auto kick = addLibraryItem ("kick.wav", false);
    ASSERT_TRUE (perform (std::make_unique<UndoableAddRemoveCollectionItems> (
        std::vector<CloudItem>{kick}, 1, store(), *queue, collectionId)));
    // Whatever the addition has posted up to now is discarded, so that it is not mistaken for the
    // undo's announcement.
    messages.take();

    ASSERT_TRUE (undoManager.undo());
    // The store sends this message after a delay, so a plain take() would come too early.
    // hasReceived() leaves the list untouched, and the take() that follows can then check that 49
    // arrived once and with nothing else.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return messages.hasReceived (49); }));
    EXPECT_EQ (messages.take(), "49 " + dashed (collectionId));
}
