// The service's collections applied by version, the keywords and tags between the service and the
// catalogue, and the worker's comparison of the collections' items with the main library.

#include "collections_test_store.h"

#include <api/fake_generic_api.h>
#include <foundation/z_scoped_log_timer.h>

#include <database/cloud_item.h>
#include <database/sv_database_ids.h>
#include <svsdk/sv_tag.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

namespace
{
using Lease = SvCollections::CollectionDatabaseLease;

/** The collection messages of the store's bus, in the order they arrived, as "<number> <uuid>". */
class SyncMessages
{
public:
    // The handlers subscribe as this object is built, so a test creates it before the calls whose
    // messages it wants to see. The numbers 49 and 51 to 54 are the labels that syncMessage()
    // expects back, one for each message type.
    explicit SyncMessages (SimpleMessageManager& busToWatch)
        : bus (busToWatch),
          itemsChanged (bus, [this] (const juce::Uuid& id) { add (49, id); }),
          deleted (bus, [this] (const juce::Uuid& id) { add (51, id); }),
          followed (bus, [this] (const juce::Uuid& id) { add (52, id); }),
          unfollowed (bus, [this] (const juce::Uuid& id) { add (53, id); }),
          rowChanged (bus, [this] (const SvCollectionRow& row) { add (54, row.id); })
    {
    }

    /** Every message posted so far, delivered now; the list is emptied. A delivery may post
        further messages (an announcement posts its own), so this goes on until none is left.
    */
    juce::StringArray take()
    {
        do
            svtest::deliverPendingMessages();
        while (bus.getNumPending() > 0);

        // The exchange leaves an empty list behind, so each call returns what arrived since the
        // call before. Some tests call this just to throw away messages they have already
        // accounted for.
        return std::exchange (received, {});
    }

private:
    void add (int number, const juce::Uuid& id)
    {
        received.add (juce::String (number) + " " + id.toDashedString());
    }

    // Declared ahead of the handlers because members are initialised in this order: the handlers
    // are built from this reference and append to the list below it. On destruction the handlers
    // go first, so none can write to a list that is gone.
    SimpleMessageManager& bus;
    juce::StringArray received;
    SimpleHandler<SvCollections::CollectionItemsChanged> itemsChanged;
    SimpleHandler<SvCollections::CollectionDeleted> deleted;
    SimpleHandler<SvCollections::CollectionFollowed> followed;
    SimpleHandler<SvCollections::CollectionUnfollowed> unfollowed;
    SimpleHandler<SvCollections::CollectionRowChanged> rowChanged;
};

// Builds the expected text in the same form as SyncMessages::add(). Tests compare whole arrays of
// these strings, so the order and number of messages are checked along with their kind; both
// functions must change together.
juce::String syncMessage (int number, const juce::Uuid& id)
{
    return juce::String (number) + " " + id.toDashedString();
}

// Fields not given here keep their defaults, so a test sets forceRefresh, deleted, tags or
// keywords itself when its case is about them.
SvCollectionRow makeSyncRow (const juce::Uuid& id, juce::int64 version, const juce::String& name)
{
    SvCollectionRow row;
    row.id = id;
    row.versionNumber = version;
    row.name = name;
    return row;
}

/**
    Counts, on the calling thread's connection of a database, the statements that start with a
    given text in each transaction, one entry per "BEGIN TRANSACTION", with a probe run at each
    begin.
*/
class TransactionCounter
{
public:
    // SQLite holds one trace callback per connection, so a second counter on the same connection
    // would take over from the first. Statements that other threads run on their own connections
    // are not seen. The callback keeps the address of this object, which therefore has to stay
    // where it is.
    TransactionCounter (SqliteDB& db, juce::String counted, std::function<void()> atBegin = {})
        : handle (db.getConnection()->getHandle()), prefix (std::move (counted)), probe (std::move (atBegin))
    {
        sqlite3_trace_v2 (handle, SQLITE_TRACE_STMT, &TransactionCounter::traced, this);
    }

    // An empty mask and a null callback switch tracing off. The connection lives longer than the
    // counter, and without this its next statement would call back into a destroyed object.
    ~TransactionCounter() { sqlite3_trace_v2 (handle, 0, nullptr, nullptr); }

    std::vector<int> perTransaction;

private:
    // SQLite hands back the registered object as the context and, for statement events, the
    // prepared statement as the third argument. sqlite3_sql() returns the text with its
    // placeholders, so the prefix is compared with the statement as written and not with the bound
    // values.
    static int traced (unsigned, void* context, void* statement, void*)
    {
        auto& self = *static_cast<TransactionCounter*> (context);
        const juce::String sql (sqlite3_sql (static_cast<sqlite3_stmt*> (statement)));

        // BEGIN opens a new entry and matching statements raise the last one: BEGIN, insert,
        // insert, BEGIN, insert gives {2, 1}. The check for an empty list further down skips
        // matches seen before any BEGIN, where back() would have no element.
        if (sql.startsWith ("BEGIN TRANSACTION"))
        {
            self.perTransaction.push_back (0);

            // The probe runs inside SQLite's callback as the transaction begins, so it should just
            // read state and not use this connection.
            if (self.probe)
                self.probe();
        }
        else if (sql.trim().startsWithIgnoreCase (self.prefix) && !self.perTransaction.empty())
        {
            ++self.perTransaction.back();
        }

        return 0;
    }

    sqlite3* handle;
    juce::String prefix;
    std::function<void()> probe;
};

/** Announces what is due now, as the store's one-shot timer would when it fires. */
void fireAnnounceTimer (SvCollections& collections)
{
    // Calling the callback directly saves the wait. The store's real timer may still have fired
    // earlier during a slow run, so tests that depend on the moment allow for that.
    collections.timerCallback (SvCollections::announceTimerId);
}

// Fixed, because makeFolder() and makeFile() have to agree on it: the files name this folder as
// their parent. Tests add the folder to a database before they add files to it.
const juce::Uuid folderId{"0a000000-0000-4000-8000-000000000001"};

CloudItemData makeFolder()
{
    CloudItemData folder;
    folder.uuid = folderId;
    folder.isDirectory = true;
    folder.name = "Drums";
    return folder;
}

// The name takes the first eight characters of the uuid, so an id starting with 1b000000 gives
// "kick 1b000000.wav". Random ids thus get names that tell them apart in a failure.
CloudItemData makeFile (const juce::Uuid& id, std::vector<juce::Uuid> tags, juce::int64 flags = 0)
{
    CloudItemData file;
    file.uuid = id;
    file.parentUuid = folderId;
    file.name = "kick " + id.toDashedString().substring (0, 8) + ".wav";
    file.tagUuids = std::move (tags);
    file.flags = flags;
    return file;
}

// Sorted so that two databases may return the same tags in a different order and still compare
// equal. Repeats are kept, so a tag assigned twice would show up as a difference.
std::vector<juce::Uuid> sortedTagsOf (LocalSampleDatabase& database, const juce::Uuid& item)
{
    auto tags = CloudItem::forUuid (database, item).getTagUuids();
    std::sort (tags.begin(), tags.end());
    return tags;
}

// The tests do not enter these two in the tag catalogue. The item tests compare tag uuids between
// databases and need no names for them.
const juce::Uuid kickTag{"1b000000-0000-4000-8000-000000000001"};
const juce::Uuid snareTag{"1b000000-0000-4000-8000-000000000002"};
} // namespace

//==============================================================================
TEST (CollectionsSync, ServerRowsReplaceLocalOnesByVersionUnlessARefreshIsAsked)
{
    struct Case
    {
        const char* what;
        std::optional<juce::int64> localVersion; // no local row when empty
        bool localForceRefresh;
        juce::int64 serverVersion;
        bool serverDeleted;
        bool applied;
    };

    // A server copy is skipped when a local row exists, has a higher version and does not ask for
    // a refresh. So 3 against a local 5 is skipped, 3 against 5 with forceRefresh is applied, and
    // 5 against 5 is applied. Deletions follow the same version rule.
    const Case cases[] = {
        {"an older server copy is skipped", 5, false, 3, false, false},
        {"an older server copy replaces a row that asks for a refresh", 5, true, 3, false, true},
        {"the same version is applied", 5, false, 5, false, true},
        {"a newer version is applied", 5, false, 7, false, true},
        {"an unknown collection is added", std::nullopt, false, 2, false, true},
        {"an older server deletion is skipped", 5, false, 3, true, false},
        {"a deletion of the same version removes the row", 5, false, 5, true, true},
        {"a deletion of an unknown collection still counts", std::nullopt, false, 1, true, true},
    };

    svtest::CollectionsTestStore store;
    auto& collections = store.get();
    SyncMessages posted (store.getBus());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A default-constructed juce::Uuid is a new random one, not a null one. Each case thus
        // works on a collection of its own, although all of them share one store.
        const juce::Uuid id;

        if (c.localVersion.has_value())
        {
            auto local = makeSyncRow (id, *c.localVersion, "local");
            local.forceRefresh = c.localForceRefresh;
            // No messages are taken between this and the server's change, so the empty list
            // expected for skipped copies also shows that storing a row locally posts none of the
            // watched messages.
            ASSERT_TRUE (collections.storeRow (local));
        }

        auto server = makeSyncRow (id, c.serverVersion, "server");
        server.deleted = c.serverDeleted;

        std::vector<juce::Uuid> changed;
        // Starts at 10 rather than 0 to show that the call adds to the caller's count and does not
        // overwrite it.
        int changeCount = 10;
        ASSERT_TRUE (collections.applyServerChanges ({server}, changed, changeCount));
        EXPECT_EQ (changeCount, c.applied ? 11 : 10);
        EXPECT_EQ (collections.getState(), SvCollections::serverChangesApplied);

        const auto stored = collections.getCollectionRow (id);
        const auto messages = posted.take();

        if (!c.applied)
        {
            ASSERT_TRUE (stored.has_value());
            EXPECT_EQ (stored->name, "local");
            // The optional holds a value here, since a copy is skipped only in favour of a row
            // that is already stored; both skipped cases start from version 5.
            EXPECT_EQ (stored->versionNumber, *c.localVersion);
            EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString (", ");
        }
        else if (c.serverDeleted)
        {
            EXPECT_FALSE (stored.has_value());
            // Posted even when the collection was never stored here, so listeners must accept a
            // deletion for an id they do not know.
            EXPECT_EQ (messages, juce::StringArray (syncMessage (51, id)));
        }
        else
        {
            ASSERT_TRUE (stored.has_value());
            EXPECT_EQ (stored->name, "server");
            EXPECT_EQ (stored->versionNumber, c.serverVersion);
            EXPECT_FALSE (stored->forceRefresh) << "every server copy clears the refresh";
            // Just 54, without 49: the announcement that the items changed waits for the store's
            // timer, which this test does not fire.
            EXPECT_EQ (messages, juce::StringArray (syncMessage (54, id)));

            // A collection without an item database gets its items from the start.
            EXPECT_EQ (changed, std::vector<juce::Uuid> ({id}));
        }
    }
}

TEST (CollectionsSync, ServerRowsRunFiftyToATransactionAndAnnounceNewCollectionsAfterTheBatch)
{
    svtest::CollectionsTestStore store;
    auto& collections = store.get();
    SyncMessages posted (store.getBus());

    std::vector<SvCollectionRow> rows;
    std::vector<juce::Uuid> ids;

    for (int i = 0; i < 120; ++i)
    {
        ids.push_back (juce::Uuid());
        rows.push_back (makeSyncRow (ids.back(), 1, "collection " + juce::String (i)));
    }

    // A duplicate is announced again: the announcement keeps repeats.
    rows.push_back (makeSyncRow (ids.front(), 2, "collection 0 again"));
    // Keeps ids parallel to rows, the repeat included. The same list can then stand for the
    // changed collections and for both halves of the expected messages.
    ids.push_back (ids.front());

    std::vector<int> statesAtBegin;
    std::vector<juce::Uuid> changed;
    int changeCount = 0;

    {
        TransactionCounter counter (collections.getCollectionsDatabase(), "INSERT OR REPLACE INTO Collection",
                                    [&] { statesAtBegin.push_back (collections.getState()); });
        ASSERT_TRUE (collections.applyServerChanges (rows, changed, changeCount));
        // One matching statement is run per row, so 121 rows in blocks of 50 give 50 + 50 + 21.
        // The repeated collection is written twice because its version 2 is newer than the 1
        // stored just before it.
        EXPECT_EQ (counter.perTransaction, (std::vector<int>{50, 50, 21}));
    }

    // The round brackets matter: they make three copies of the state, one per transaction, where
    // braces would make a list of two numbers. The state is already "applying" at the first begin
    // and stays so until the last batch is done.
    EXPECT_EQ (statesAtBegin, (std::vector<int> (3, SvCollections::applyingServerChanges)));
    EXPECT_EQ (collections.getState(), SvCollections::serverChangesApplied);
    EXPECT_EQ (changeCount, 121);
    EXPECT_EQ (changed, ids);
    EXPECT_EQ (collections.getAnnounceDelayMs(), SvCollections::announceAfterServerChangesMs);

    // The rows' own messages come at once, the items' announcement only when the timer fires.
    // A slow run may see the timer fire by itself while the rows' messages are delivered: then
    // the announcement follows them at once.
    auto messages = posted.take();

    // A delay of 0 means the timer has fired by itself and the 49 messages may already be in the
    // list. The checks inside are then skipped, while the comparison at the end holds either way.
    if (collections.getAnnounceDelayMs() > 0)
    {
        EXPECT_EQ (messages.size(), 121);
        // The space after the number keeps uuids from matching: one that ends in 49 is followed by
        // a comma or by the end of the text.
        EXPECT_FALSE (messages.joinIntoString (",").contains ("49 ")) << "nothing before the timer";
    }

    fireAnnounceTimer (collections);
    EXPECT_EQ (collections.getAnnounceDelayMs(), 0) << "the timer fires once";
    messages.addArray (posted.take());

    // First 121 row messages, then 121 item announcements, both in the order of the server's list.
    // The first collection appears twice in each half.
    juce::StringArray expected;

    for (const auto& id : ids)
        expected.add (syncMessage (54, id));

    for (const auto& id : ids)
        expected.add (syncMessage (49, id));

    EXPECT_EQ (messages, expected);
}

TEST (CollectionsSync, AnAnnouncedChangeWaitsASecondAndALaterOneRestartsTheWait)
{
    svtest::CollectionsTestStore store;
    auto& collections = store.get();
    SyncMessages posted (store.getBus());
    const juce::Uuid first, second;

    // Both calls feed the same waiting list, which keeps order and repeats: first, second, first.
    // Code that listens for 49 must therefore cope with being told twice about one collection.
    collections.announceCollectionChanged (first);
    collections.requestCollectionRefresh (second);
    collections.announceCollectionChanged (first);
    EXPECT_EQ (collections.getAnnounceDelayMs(), SvCollections::announceAfterChangeMs);
    EXPECT_TRUE (posted.take().isEmpty()) << "nothing before the timer";

    fireAnnounceTimer (collections);
    EXPECT_EQ (posted.take(), juce::StringArray (syncMessage (49, first), syncMessage (49, second),
                                                 syncMessage (49, first)));

    // Firing empties the list before this second call, so a timer that comes again with nothing
    // queued posts nothing.
    fireAnnounceTimer (collections);
    EXPECT_TRUE (posted.take().isEmpty()) << "the list was taken";
}

TEST (CollectionsSync, AFollowedCollectionIsStoredFirstAndItsFirstServerCopyWinsWhateverItsVersion)
{
    svtest::CollectionsTestStore store;
    auto& collections = store.get();
    SyncMessages posted (store.getBus());
    const juce::Uuid id;

    // Offline the service cannot be asked: nothing is stored or announced.
    EXPECT_FALSE (collections.followCollection (store.getApi(), id));
    EXPECT_FALSE (collections.getCollectionRow (id).has_value());

    // Version 9 is higher than the server copy applied later, and position 12 differs from the 0
    // that storing a followed collection sets, so both effects can be seen.
    auto fetched = makeSyncRow (id, 9, "fetched");
    fetched.position = 12;
    // Called directly with a prepared row, since followCollection() has to ask the service first
    // and stores nothing when it cannot.
    ASSERT_TRUE (collections.storeFollowedCollection (fetched));
    EXPECT_EQ (posted.take(), juce::StringArray (syncMessage (52, id)));

    auto stored = collections.getCollectionRow (id);
    ASSERT_TRUE (stored.has_value());
    EXPECT_TRUE (stored->favourited && stored->forceRefresh);
    EXPECT_EQ (stored->position, 0);

    std::vector<juce::Uuid> changed;
    int changeCount = 0;
    // Version 2 would normally lose to the stored 9. The forceRefresh set by the following lets it
    // through once; the applied copy clears the flag, after which the version rule holds again.
    ASSERT_TRUE (collections.applyServerChanges ({makeSyncRow (id, 2, "server")}, changed, changeCount));
    stored = collections.getCollectionRow (id);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->name, "server");
    EXPECT_FALSE (stored->forceRefresh);

    // The first server copy has no items yet, so it is announced once its timer fires; that
    // announcement is let out here, not whenever the timer comes among the unfollowing's.
    fireAnnounceTimer (collections);
    posted.take();

    // Unfollowing removes it as a deletion would, and says so; a row of an older version than
    // the stored one is skipped, as the service's deletion would be, and nothing is said.
    auto older = *stored;
    // The stored row now has the server's version 2, so 1 is older and the removal is refused. The
    // row of equal version passed further down is accepted.
    older.versionNumber = 1;
    EXPECT_FALSE (collections.removeFollowedCollection (older));
    EXPECT_TRUE (collections.getCollectionRow (id).has_value());
    EXPECT_TRUE (posted.take().isEmpty());

    // Unfollowing posts 53 and not 51, so listeners can tell it from a deletion although the row
    // disappears in both cases.
    ASSERT_TRUE (collections.removeFollowedCollection (*stored));
    EXPECT_FALSE (collections.getCollectionRow (id).has_value());
    EXPECT_EQ (posted.take(), juce::StringArray (syncMessage (53, id)));
}

//==============================================================================
TEST (CollectionsSync, KeywordsThatNameUserTagsBecomeTagsAndUserTagsLeaveAsKeywords)
{
    svtest::CollectionsTestStore store;
    auto& collections = store.get();
    auto& tags = store.getTags();

    const juce::Uuid vinyl, techno, lofi, house;
    // The names are written in other cases than the keywords below, to show that matching ignores
    // case. The extra true on "techno" makes that tag read-only, which keeps it out of both
    // conversions.
    tags.addTag ({vinyl, SpecialUuids::tagTreeRoot, "Dusty Vinyl"}, false);
    tags.addTag ({techno, SpecialUuids::tagTreeRoot, "techno", true}, false);
    tags.addTag ({lofi, SpecialUuids::tagTreeRoot, "lo-FI"}, false);
    tags.addTag ({house, SpecialUuids::tagTreeRoot, "HOUSE"}, false);

    struct ToTags
    {
        const char* what;
        juce::StringArray keywords;
        std::vector<juce::Uuid> tags;
        juce::StringArray keywordsAfter;
    };

    // The whole keyword has to match a tag's name: "dusty" does not match "Dusty Vinyl" and stays.
    // Matches come out in the order of the keywords, so "house" before "lo-fi" gives house first
    // although lofi was added to the catalogue earlier.
    const ToTags toTags[] = {
        {"two spellings of one tag give it twice",
         {"dUSTY vINYL", "dusty", "Dusty VINYL"},
         {vinyl, vinyl},
         {"dusty"}},
        {"a read-only tag stays a keyword", {"Techno"}, {}, {"Techno"}},
        {"unknown words stay", {"warm", "tape"}, {}, {"warm", "tape"}},
        {"each match is appended after the row's tags", {"house", "lo-fi"}, {house, lofi}, {}},
    };

    for (const auto& c : toTags)
    {
        SCOPED_TRACE (c.what);
        auto row = makeSyncRow (juce::Uuid(), 1, "row");
        row.keywords = c.keywords;
        const auto converted = collections.keywordsToTags (row);
        EXPECT_EQ (converted.tags, c.tags);
        EXPECT_EQ (converted.keywords, c.keywordsAfter);
    }

    // Never added to the catalogue, so it has no name that could become a keyword; the conversion
    // has to keep the uuid rather than lose it.
    const juce::Uuid unknown;

    struct ToKeywords
    {
        const char* what;
        std::vector<juce::Uuid> tags;
        juce::StringArray keywords;
        std::vector<juce::Uuid> tagsAfter;
        juce::StringArray keywordsAfter;
    };

    // Only the first letter of the whole name is made upper case, not that of each word: "lo-FI"
    // becomes "Lo-fi" and "Dusty Vinyl" becomes "Dusty vinyl". When the keyword already exists in
    // another case, its spelling stays and the tag is still taken off the row.
    const ToKeywords toKeywords[] = {
        {"a name goes with its first letter upper, the rest lower",
         {lofi, house},
         {},
         {},
         {"Lo-fi", "House"}},
        {"a keyword already there in any case is not repeated", {house}, {"house"}, {}, {"house"}},
        {"read-only and unknown tags stay tags",
         {techno, unknown, vinyl},
         {},
         {techno, unknown},
         {"Dusty vinyl"}},
    };

    for (const auto& c : toKeywords)
    {
        SCOPED_TRACE (c.what);
        auto row = makeSyncRow (juce::Uuid(), 1, "row");
        row.tags = c.tags;
        row.keywords = c.keywords;
        const auto converted = collections.tagsToKeywords (row);
        EXPECT_EQ (converted.tags, c.tagsAfter);
        EXPECT_EQ (converted.keywords, c.keywordsAfter);
    }

    // The service's rows are stored with their keywords turned into tags.
    auto server = makeSyncRow (juce::Uuid(), 1, "server");
    server.keywords = {"HOUSE", "warm"};
    std::vector<juce::Uuid> changed;
    int changeCount = 0;
    ASSERT_TRUE (collections.applyServerChanges ({server}, changed, changeCount));
    const auto stored = collections.getCollectionRow (server.id);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->tags, std::vector<juce::Uuid> ({house}));
    EXPECT_EQ (stored->keywords, juce::StringArray ("warm"));
}

//==============================================================================
TEST (CollectionsSync, TheTagUpdateCopiesTheLibrarysTagsAndCommitsAfterEvery51stChange)
{
    struct Case
    {
        const char* what;
        int items;
        std::vector<int> insertsPerTransaction; // tag rows written, one per changed item
        // One 49 message for each transaction with changes, not one per item: 120 changed items
        // are committed as 51 + 51 + 18 and so are announced three times.
        int announcements;
    };

    const Case cases[] = {
        {"one item with an extra library tag", 1, {1}, 1},
        {"120 differing items", 120, {51, 51, 18}, 3},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        svtest::CollectionsTestStore store;
        auto& collections = store.get();
        auto& library = store.getLibrary();
        SyncMessages posted (store.getBus());

        const juce::Uuid collectionId;
        store.putRow (collectionId, "Kicks", 0);

        std::vector<juce::Uuid> items;
        // The database pointer is used only while this lease is alive. The lease is declared after
        // the store, so it is given back before the store is destroyed.
        Lease lease (collections, collectionId);
        auto* collection = lease.getDatabase();
        ASSERT_NE (collection, nullptr);

        ASSERT_TRUE (library.updateOrAddCloudItemFromServer (makeFolder(), true));
        ASSERT_TRUE (collection->applyItemRecord (makeFolder(), true));

        for (int i = 0; i < c.items; ++i)
        {
            items.push_back (juce::Uuid());
            ASSERT_TRUE (
                library.updateOrAddCloudItemFromServer (makeFile (items.back(), {kickTag, snareTag}), true));
            // The collection's copy lacks just snareTag, so a correct update writes one tag row
            // per item. Writing the shared kickTag again would double the counts.
            ASSERT_TRUE (collection->applyItemRecord (makeFile (items.back(), {kickTag}), true));
        }

        {
            // Created after the items are in place, so that their own tag rows are not counted.
            // The task runs on this thread, and therefore on the connection being traced.
            TransactionCounter counter (collection->getDb(), "INSERT OR IGNORE INTO AssignedTags");
            ASSERT_TRUE (collections.collectionTagUpdateTask (collectionId));
            EXPECT_EQ (counter.perTransaction, c.insertsPerTransaction);
        }

        // -1 stands for no open transaction: the last, partly filled batch of 18 has to be
        // committed as well.
        EXPECT_EQ (collection->getDb().getOpenTransactionNumber(), -1);

        for (const auto& item : items)
            EXPECT_EQ (sortedTagsOf (*collection, item), sortedTagsOf (library, item));

        // The trailing line break is trimmed because fromLines() would turn it into an additional
        // empty entry.
        EXPECT_EQ (posted.take(),
                   juce::StringArray::fromLines (
                       juce::String::repeatedString (syncMessage (49, collectionId) + "\n", c.announcements)
                           .trimEnd()));

        // In step now: a second comparison changes nothing.
        ASSERT_TRUE (collections.collectionTagUpdateTask (collectionId));
        EXPECT_TRUE (posted.take().isEmpty());
    }
}

TEST (CollectionsSync, TheTagUpdateRemovesTagsTheLibraryLacksAndCopiesAudioValues)
{
    svtest::CollectionsTestStore store;
    auto& collections = store.get();
    auto& library = store.getLibrary();
    SyncMessages posted (store.getBus());

    const juce::Uuid collectionId, item;
    store.putRow (collectionId, "Kicks", 0);
    Lease lease (collections, collectionId);
    auto* collection = lease.getDatabase();
    ASSERT_NE (collection, nullptr);

    ASSERT_TRUE (library.updateOrAddCloudItemFromServer (makeFolder(), true));
    ASSERT_TRUE (collection->applyItemRecord (makeFolder(), true));

    // The two copies share no tag: the library has snareTag and a "tone" value, the collection has
    // kickTag. The update has to remove one tag, add the other and copy the value, and it reports
    // all this in a single message.
    auto inLibrary = makeFile (item, {snareTag});
    inLibrary.audioAttributes["tone"] = 0.25;
    ASSERT_TRUE (library.updateOrAddCloudItemFromServer (inLibrary, true));
    ASSERT_TRUE (collection->applyItemRecord (makeFile (item, {kickTag}), true));

    ASSERT_TRUE (collections.collectionTagUpdateTask (collectionId));
    EXPECT_EQ (sortedTagsOf (*collection, item), std::vector<juce::Uuid> ({snareTag}));
    EXPECT_EQ (CloudItem::forUuid (*collection, item).getFastAttributes(),
               CloudItem::forUuid (library, item).getFastAttributes());
    EXPECT_EQ (posted.take(), juce::StringArray (syncMessage (49, collectionId)));

    // A collection that is gone has nothing to compare and leaves the list.
    collections.deleteCollection (collectionId);
    // True means there is nothing left to do for this collection. False, as in the stopped update
    // of the next test, means that the comparison did not finish.
    EXPECT_TRUE (collections.collectionTagUpdateTask (collectionId));
}

TEST (CollectionsSync, AStoppedTagUpdateEndsItsTransactionAndReportsItUnfinished)
{
    svtest::CollectionsTestStore store;
    auto& collections = store.get();
    auto& library = store.getLibrary();

    const juce::Uuid collectionId, item;
    store.putRow (collectionId, "Kicks", 0);
    Lease lease (collections, collectionId);
    auto* collection = lease.getDatabase();
    ASSERT_NE (collection, nullptr);
    ASSERT_TRUE (library.updateOrAddCloudItemFromServer (makeFolder(), true));
    ASSERT_TRUE (collection->applyItemRecord (makeFolder(), true));
    ASSERT_TRUE (library.updateOrAddCloudItemFromServer (makeFile (item, {kickTag, snareTag}), true));
    ASSERT_TRUE (collection->applyItemRecord (makeFile (item, {kickTag}), true));

    // Runs the update on a thread that is already told to stop, so the outcome does not depend on
    // timing. The results are stored in fields and checked by the test once the thread has ended.
    struct StoppingThread : juce::Thread
    {
        explicit StoppingThread (SvCollections& c, const juce::Uuid& id)
            : juce::Thread ("stopped"), collections (c), collection (id)
        {
        }

        void run() override
        {
            // Signalled before the task starts, and from the thread itself. The task is given no
            // stop flag as an argument, so the thread it runs on is its only sign to stop.
            signalThreadShouldExit();
            finished = collections.collectionTagUpdateTask (collection);
            // Asked on this thread, because database connections belong to the thread that uses
            // them and the test's own thread would be asking about another one.
            openTransaction = lease->getDatabase()->getDb().getOpenTransactionNumber();
        }

        SvCollections& collections;
        juce::Uuid collection;
        // Borrowed from the test, which sets it before the start and waits for the thread to end
        // before its lease goes out of scope.
        Lease* lease = nullptr;
        // Empty until the task has returned, so a task that never came back is not mistaken for
        // one that returned false. The 0 below serves the same purpose, as the expected value is
        // -1.
        std::optional<bool> finished;
        int openTransaction = 0;
    };

    StoppingThread thread (collections, collectionId);
    thread.lease = &lease;
    thread.startThread();
    ASSERT_TRUE (thread.waitForThreadToExit (60000));
    EXPECT_EQ (thread.finished, std::optional<bool> (false));
    EXPECT_EQ (thread.openTransaction, -1) << "the transaction ended with the stop";
    // The library also has snareTag for this item, so a single comparison made before the stop
    // would have added it here.
    EXPECT_EQ (sortedTagsOf (*collection, item), std::vector<juce::Uuid> ({kickTag})) << "nothing compared";
}

//==============================================================================
TEST (CollectionsSync, AnOwnFileTheLibraryKnowsUnderAnotherUuidIsRelinkedByItsFingerprint)
{
    const auto userContent = (juce::int64)CloudItemFlags::mask (CloudItemFlags::USER_CONTENT);
    // The tests need no particular value, only the same one on the library's row and on the
    // collection's copy.
    const auto fingerprint = juce::String::repeatedString ("ab", 32);

    struct Case
    {
        const char* what;
        bool collectionDeletedMeanwhile;
        bool relinked;
    };

    const Case cases[] = {
        {"the library's row takes the copy's place", false, true},
        {"a collection deleted meanwhile is left alone", true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        svtest::CollectionsTestStore store;
        auto& collections = store.get();
        auto& library = store.getLibrary();
        SyncMessages posted (store.getBus());

        // The copy and the library's row have unrelated uuids, so the fingerprint is all that
        // connects them.
        const juce::Uuid collectionId, copyId, libraryId;
        store.putRow (collectionId, "Mine", 0);

        auto own = makeFile (libraryId, {kickTag}, userContent);
        own.attributes[DatabaseIds::fingerprint.toString()] = fingerprint;
        ASSERT_TRUE (library.updateOrAddCloudItemFromServer (makeFolder(), true));
        ASSERT_TRUE (library.updateOrAddCloudItemFromServer (own, true));

        {
            Lease lease (collections, collectionId);
            auto* collection = lease.getDatabase();
            ASSERT_NE (collection, nullptr);
            // The copy has no tags while the library's row has kickTag. Finding kickTag afterwards
            // shows that the new row was made from the library's and is not the old copy under a
            // new uuid.
            auto copy = makeFile (copyId, {}, userContent);
            copy.attributes[DatabaseIds::fingerprint.toString()] = fingerprint;
            ASSERT_TRUE (collection->applyItemRecord (makeFolder(), true));
            ASSERT_TRUE (collection->applyItemRecord (copy, true));

            // The comparison finds no library item of the copy's uuid and asks for the lookup.
            ASSERT_TRUE (collections.collectionTagUpdateTask (collectionId));
        }

        if (c.collectionDeletedMeanwhile)
            collections.deleteCollection (collectionId);

        // Throws away what the comparison and the deletion posted, so that the messages checked
        // below come from the lookup alone.
        posted.take();
        // Called by hand on this thread, after the collection may have been deleted. A lookup that
        // is already queued therefore has to find its collection gone, post nothing and put
        // nothing back.
        collections.processFingerprintLookups();

        const auto messages = posted.take();
        EXPECT_EQ (messages,
                   c.relinked ? juce::StringArray (syncMessage (49, collectionId)) : juce::StringArray());

        if (!c.relinked)
            continue;

        Lease lease (collections, collectionId);
        auto* collection = lease.getDatabase();
        ASSERT_NE (collection, nullptr);
        // The library's row replaces the copy. Had both stayed, the collection would list the same
        // sound twice.
        EXPECT_FALSE (collection->containsItem (copyId));
        const auto relinked = CloudItem::forUuid (*collection, libraryId);
        ASSERT_TRUE (relinked.isValid());
        EXPECT_EQ (relinked.getTagUuids(), std::vector<juce::Uuid> ({kickTag}));
        // The test's records carry no such attribute, so a value above 0 was written by the
        // relinking itself.
        EXPECT_GT (relinked.getAttribute ("added_to_collection_at").getLargeIntValue(), 0);
    }
}

TEST (CollectionsSync, TheRunningWorkerTakesAQueuedLookupWithoutWaitingForItsBackOff)
{
    // Built without being opened, so that runWorker can be set before open() is called.
    svtest::CollectionsTestStore store (false);
    store.runWorker = true;
    store.open();
    auto& collections = store.get();
    auto& library = store.getLibrary();
    const auto fingerprint = juce::String::repeatedString ("cd", 32);

    const juce::Uuid collectionId, copyId, libraryId;
    store.putRow (collectionId, "Mine", 0);
    auto own = makeFile (libraryId, {});
    own.attributes[DatabaseIds::fingerprint.toString()] = fingerprint;
    ASSERT_TRUE (library.updateOrAddCloudItemFromServer (makeFolder(), true));
    ASSERT_TRUE (library.updateOrAddCloudItemFromServer (own, true));

    Lease lease (collections, collectionId);
    auto* collection = lease.getDatabase();
    ASSERT_NE (collection, nullptr);
    auto copy = makeFile (copyId, {});
    copy.attributes[DatabaseIds::fingerprint.toString()] = fingerprint;
    ASSERT_TRUE (collection->applyItemRecord (makeFolder(), true));
    ASSERT_TRUE (collection->applyItemRecord (copy, true));

    // Queued directly, without running the tag update that would otherwise ask for the lookup.
    // What is tested is that the worker picks it up.
    collections.queueFingerprintLookup (CloudItem::forUuid (*collection, copyId), collectionId);

    // Generous: the worker is woken by the queueing, whatever its back-off had reached.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    // The worker changes the database on its own thread, so the test polls for the library's uuid
    // and leaves the loop as soon as it is there. The check after the loop tells success from a
    // timeout.
    while (!collection->containsItem (libraryId) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);

    EXPECT_TRUE (collection->containsItem (libraryId));
}

//==============================================================================
TEST (CollectionsSync, AFavouriteMovesIntoTheCollectionAsACopyWithTheTimeItWasAdded)
{
    svtest::CollectionsTestStore store;
    auto& collections = store.get();
    auto& library = store.getLibrary();
    const juce::Uuid collectionId, item;
    store.putRow (collectionId, "Favourites", 0);

    auto record = makeFile (item, {kickTag, snareTag});
    record.attributes["comment"] = "loud";
    ASSERT_TRUE (library.updateOrAddCloudItemFromServer (makeFolder(), true));
    ASSERT_TRUE (library.updateOrAddCloudItemFromServer (record, true));

    // Used through the interface, which pairs openCollectionDatabase() with
    // releaseCollectionDatabase(). The unknown id below gives null and is not released, while the
    // opened collection is released at the end, after the last use of its pointer.
    FavouritesCollectionStore& favourites = collections;
    auto* collection = favourites.openCollectionDatabase (collectionId);
    ASSERT_NE (collection, nullptr);
    EXPECT_EQ (favourites.openCollectionDatabase (juce::Uuid()), nullptr);

    ASSERT_TRUE (favourites.addItemToCollectionDatabase (*collection, CloudItem::forUuid (library, item)));
    const auto copy = CloudItem::forUuid (*collection, item);
    ASSERT_TRUE (copy.isValid());
    EXPECT_EQ (sortedTagsOf (*collection, item), sortedTagsOf (library, item));
    EXPECT_EQ (copy.getAttribute ("comment"), "loud");
    EXPECT_GT (copy.getAttribute ("added_to_collection_at").getLargeIntValue(), 0);

    favourites.releaseCollectionDatabase (collectionId);
}

TEST (CollectionsSync, TheInboundSyncSeesANewStoreAsJustCreatedAndKeepsAFailedCoversAddress)
{
    svtest::CollectionsTestStore store;
    InboundCollectionStore& inbound = store.get();
    EXPECT_TRUE (inbound.wasJustCreated()) << "a new database file";

    // Offline nothing is fetched: the row keeps the service's address for a later try.
    auto row = makeSyncRow (juce::Uuid(), 1, "with cover");
    row.imageUrl.set ("https://example.com/cover.jpg");
    std::vector<SvCollectionRow> rows{row};
    // The rows are passed by reference and the call may alter them, so the caller's row is checked
    // as well as the stored one. The returned ids are the collections whose items have to be
    // fetched.
    EXPECT_EQ (inbound.applyServerCollections (rows), std::vector<juce::Uuid> ({row.id}));
    EXPECT_EQ (rows.front().imageUrl.get(), "https://example.com/cover.jpg");
    // This flag decides what the inbound sync asks for: while it is set, all collections are
    // requested instead of the changes since a time. It has to drop after the first fill, or each
    // sync would fetch everything again.
    EXPECT_FALSE (inbound.wasJustCreated()) << "filled once";

    const auto stored = store.get().getCollectionRow (row.id);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->imageUrl.get(), "https://example.com/cover.jpg");
}

//==============================================================================
namespace
{
/** The service's side of one collection sync: the changed collections, and each collection's
    items as one page.
*/
class CollectionListingApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    // Returns the same rows whatever time is asked for and records that time, which is what the
    // test checks.
    int getCollectionsSince (std::vector<SvCollectionRow>& rows, juce::int64 since) override
    {
        sinceAsked.push_back (since);
        rows.insert (rows.end(), listed.begin(), listed.end());
        return ServerOutcome::success;
    }

    // Gives the same single page for any collection, so one item uuid ends up in the databases of
    // both collections. The page count of 1 ends the paging after the first request.
    int downloadPage (int, int& pagesCount, int& totalCount, std::vector<CloudItemData>& records,
                      DownloadSpecification&, std::set<juce::Uuid>*) override
    {
        pagesCount = 1;
        totalCount = (int)items.size();
        records = items;
        return ServerOutcome::success;
    }

    std::vector<SvCollectionRow> listed;
    std::vector<CloudItemData> items;
    std::vector<juce::int64> sinceAsked;
};
} // namespace

TEST (CollectionsSync, TheInboundSyncFillsTheStoreAndEachCollectionsItemsAndAnnouncesEveryRow)
{
    svtest::CollectionsTestStore store;
    auto& collections = store.get();
    svtest::RecordingStatus status;
    CollectionListingApi service (status, nullptr);

    const juce::Uuid first, second, item;
    service.listed = {makeSyncRow (first, 3, "Kicks"), makeSyncRow (second, 1, "Pads")};
    // The folder comes first, as the file names it as its parent.
    service.items = {makeFolder(), makeFile (item, {kickTag})};

    juce::StringArray received;
    SimpleHandler<CloudItemInboundSynchroniser::CollectionReceived> onReceived (
        store.getBus(), [&] (const SvCollectionRow& row) { received.add (row.name); });

    svtest::TempFolder timestamps;
    CloudItemInboundSynchroniser::Services services;
    services.database = &store.getLibrary();
    services.api = &service;
    services.collections = &collections;
    services.messageBus = &store.getBus();
    services.timestampFolder = timestamps.get();
    CloudItemInboundSynchroniser synchroniser (services);

    ScopedLogTimer timer ("collections", 100000);
    // The 500 is the time of the last sync, but a store that was just created overrides it: the
    // service is asked for -1, meaning everything. The second call below passes the same 500 and,
    // with the store filled, it is used.
    ASSERT_EQ (synchroniser.syncCollections (500, timer), 0);
    EXPECT_EQ (service.sinceAsked, std::vector<juce::int64> ({-1})) << "a new store asks for everything";

    for (const auto& id : {first, second})
    {
        SCOPED_TRACE (id.toDashedString());
        ASSERT_TRUE (collections.getCollectionRow (id).has_value());
        Lease lease (collections, id);
        ASSERT_NE (lease.getDatabase(), nullptr);
        EXPECT_TRUE (lease.getDatabase()->containsItem (item));
    }

    // The messages wait on the bus until delivered, so the list of received names is still empty
    // before this line.
    svtest::deliverPendingMessages();
    EXPECT_EQ (received, juce::StringArray ("Kicks", "Pads"));
    EXPECT_FALSE (collections.wasJustCreated());
    EXPECT_EQ (synchroniser.syncCollections (500, timer), 0);
    EXPECT_EQ (service.sinceAsked.back(), 500) << "once filled, only the changes";
}
