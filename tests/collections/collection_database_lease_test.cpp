// The collections' own item databases: shared by every lease of a collection, closed only by the
// store's sweep once no lease uses them, and never handed out for a collection that cannot have
// one.

#include "collections_test_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
using Lease = SvCollections::CollectionDatabaseLease;

const juce::Uuid leased{"5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4f"};

// Calls the timer's callback directly, so a sweep happens at a known point of the test and not
// when a timer fires.
void sweep (SvCollections& store)
{
    store.timerCallback (SvCollections::sweepTimerId);
}
} // namespace

//==============================================================================
TEST (CollectionDatabaseLease, TwoLeasesShareOneDatabaseThatClosesAtTheSweepAfterTheLastRelease)
{
    svtest::CollectionsTestStore store;
    store.putRow (leased, "Drums", 0);
    auto& collections = store.get();

    // Held by pointer so that it can be destroyed midway. The two leases end in different ways,
    // one by its destructor and one by release(), and both must count down.
    auto first = std::make_unique<Lease> (collections, leased);
    Lease second (collections, leased);
    ASSERT_NE (first->getDatabase(), nullptr);
    EXPECT_EQ (first->getDatabase(), second.getDatabase());
    EXPECT_TRUE (getCollectionDatabaseFile (leased).existsAsFile()) << "a missing file is made";
    EXPECT_EQ (second.getDatabase()->getItemCount(), 1) << "the library schema, with its root";

    first.reset();
    sweep (collections);
    EXPECT_TRUE (collections.isCollectionDatabaseOpen (leased)) << "one lease still holds it";
    EXPECT_NE (second.getDatabase(), nullptr);

    second.release();
    EXPECT_EQ (second.getDatabase(), nullptr);
    second.release(); // a second release gives nothing back twice
    EXPECT_TRUE (collections.isCollectionDatabaseOpen (leased)) << "releasing only counts down";

    sweep (collections);
    EXPECT_FALSE (collections.isCollectionDatabaseOpen (leased));

    // The next lease opens the file again, with what was written through the first.
    const Lease again (collections, leased);
    // After the sweep this lease has to open the file anew; that it does so shows that closing is
    // not final.
    ASSERT_NE (again.getDatabase(), nullptr);
    EXPECT_TRUE (collections.isCollectionDatabaseOpen (leased));
    EXPECT_EQ (again.getRow()->name, "Drums");
}

TEST (CollectionDatabaseLease, AMovedLeaseKeepsTheOneUse)
{
    svtest::CollectionsTestStore store;
    store.putRow (leased, "Drums", 0);
    auto& collections = store.get();

    auto original = std::make_unique<Lease> (collections, leased);
    // Kept to compare addresses after the move; it owns nothing.
    auto* database = original->getDatabase();
    // The use passes over without being counted again. If the emptied lease still counted down on
    // destruction, the sweep below would close the database while the moved lease points at it.
    Lease moved (std::move (*original));
    EXPECT_EQ (original->getDatabase(), nullptr);
    EXPECT_EQ (moved.getDatabase(), database);
    EXPECT_EQ (moved.getCollectionId(), leased);

    original.reset(); // the emptied lease gives nothing back
    sweep (collections);
    EXPECT_TRUE (collections.isCollectionDatabaseOpen (leased));

    // Assigning over a lease gives its own use back first.
    Lease other (collections, juce::Uuid());
    other = std::move (moved);
    EXPECT_EQ (other.getDatabase(), database);
    // The temporary has no database, as its random id has no row. Assigning it drops the only use
    // left, from 1 to 0, and so the next sweep may close the database.
    other = Lease (collections, juce::Uuid());
    EXPECT_EQ (other.getDatabase(), nullptr);
    sweep (collections);
    EXPECT_FALSE (collections.isCollectionDatabaseOpen (leased));
}

TEST (CollectionDatabaseLease, LeasesOnManyThreadsShareOneDatabaseAndCountEveryUse)
{
    svtest::CollectionsTestStore store;
    store.putRow (leased, "Drums", 0);
    auto& collections = store.get();

    // The first leases race to open the file: all of them, and every later one, get the one
    // database, opened on one of these threads.
    constexpr int numThreads = 4, leasesPerThread = 100;
    // One list for each thread, so they append without a lock. The outer vector has its full size
    // before the first thread starts and does not grow, which keeps the references the threads
    // hold valid.
    std::vector<std::vector<const LocalSampleDatabase*>> seen (numThreads);
    std::vector<std::thread> threads;

    for (auto& databases : seen)
        threads.emplace_back (
            [&collections, &databases]
            {
                for (int i = 0; i < leasesPerThread; ++i)
                {
                    // Lives for one pass, so the use count can fall to zero and rise again many
                    // times. The database must stay the same one through that, as no sweep runs
                    // meanwhile.
                    const Lease lease (collections, leased);
                    databases.push_back (lease.getDatabase());
                }
            });

    // The lists are read without a lock below, which is sound only once every thread has ended.
    for (auto& thread : threads)
        thread.join();

    // Checked for null first: if every open had failed, 400 equal null pointers would pass the
    // comparison below.
    const auto* first = seen.front().front();
    ASSERT_NE (first, nullptr);

    for (const auto& databases : seen)
        EXPECT_EQ (std::count (databases.begin(), databases.end(), first), leasesPerThread);

    // 4 threads with 100 leases each give 400 entries, so the queue keeps repeats of one
    // collection.
    EXPECT_EQ (collections.getPendingTagUpdates().size(), (size_t)(numThreads * leasesPerThread))
        << "each open queues the collection";

    EXPECT_TRUE (collections.isCollectionDatabaseOpen (leased)) << "closed only by the sweep";
    // One sweep is enough only if the count is back at exactly zero; a single lost decrement would
    // keep the database open.
    sweep (collections);
    EXPECT_FALSE (collections.isCollectionDatabaseOpen (leased)) << "every use was given back";
}

TEST (CollectionDatabaseLease, ACollectionWithoutAUsableDatabaseGivesALeaseWithoutOne)
{
    const svtest::RecordingNotify notify; // a file of a newer program is reported to the user
    svtest::CollectionsTestStore store;
    auto& collections = store.get();

    const juce::Uuid deleted, folderInstead, newerProgram;
    store.putRow (deleted, "Deleted", 0, true, true);
    store.putRow (folderInstead, "Folder", 1);
    store.putRow (newerProgram, "Newer", 2);

    // A directory at the very path of the file: SQLite cannot open it as a database.
    ASSERT_TRUE (getCollectionDatabaseFile (folderInstead).createDirectory().wasOk());
    {
        // Opening with a schema version far above the program's own leaves a file marked as newer.
        // The inner scope closes this connection before a lease tries the file.
        SqliteDB newer;
        ASSERT_TRUE (newer.open (getCollectionDatabaseFile (newerProgram).getFullPathName(), 100000).wasOk());
    }

    // The last column tells how far the request gets. The first three are turned away before the
    // collection is queued; the last two have a usable row, so they are queued and fail only at
    // opening.
    const struct
    {
        const char* what;
        juce::Uuid collection;
        bool queued;
    } cases[] = {
        {"an unknown collection", juce::Uuid(), false},
        {"the null uuid", juce::Uuid::null(), false},
        {"a soft-deleted collection", deleted, false},
        {"a folder in place of the file", folderInstead, true},
        {"a file of a newer program", newerProgram, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Measured afresh for each case because earlier entries stay in the queue; the difference
        // is 1 or 0.
        const auto queuedBefore = collections.getPendingTagUpdates().size();
        Lease lease (collections, c.collection);
        EXPECT_EQ (lease.getDatabase(), nullptr);
        EXPECT_FALSE (collections.isCollectionDatabaseOpen (c.collection));
        EXPECT_EQ (collections.getPendingTagUpdates().size() - queuedBefore, c.queued ? 1u : 0u);

        // For the two queued cases the test itself put something at that path, so the check makes
        // sense only for the others.
        if (!c.queued)
        {
            EXPECT_FALSE (getCollectionDatabaseFile (c.collection).exists()) << "no database is made for it";
        }

        lease.release(); // nothing to give back
        // A sweep right after a failed lease must find nothing left half open or counted.
        sweep (collections);
    }

    EXPECT_FALSE (notify.shown.empty());
}

TEST (CollectionDatabaseLease, TheFavouritesLeaseIsOnTheUsersFavouritesList)
{
    svtest::CollectionsTestStore store;
    auto& collections = store.get();
    EXPECT_EQ (collections.openUserFavouritesCollection().getDatabase(), nullptr) << "no list yet";

    store.putRow (leased, "Favourites", 0);
    // toString() gives 32 hexadecimal digits without dashes, which is what SQLite's x'...' literal
    // needs for a blob of 16 bytes.
    store.execute ("UPDATE collection SET userFavouritesList = 1, author = '' WHERE id = x'" +
                   leased.toString() + "'");
    const auto lease = collections.openUserFavouritesCollection();
    EXPECT_EQ (lease.getCollectionId(), leased);
    EXPECT_NE (lease.getDatabase(), nullptr);
}
