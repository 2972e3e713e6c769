/*
 * Checks a favourites service for packs against a local test server, a hand-encoded cache file and
 * a clock that moves only when a test moves it. A change shows in the service's set at once, is
 * sent to the server by a pool job, and is undone if that job fails; listeners are told later
 * through the message loop. The tests therefore pump messages before they look at the server, the
 * final set or the listener count. The fixture owns the parts that the service is built from, and
 * tests that touch the server first clear the signed-in account, as what it holds affects their
 * results.
 */
#include "common/sv_message_pump.h"
#include "common/sv_test_support.h"

#include <api/api_test_helpers.h>
#include <api/api_test_server.h>
#include <collections/sv_pack_favourites.h>
#include <foundation/sv_thread_pool.h>
#include <foundation/z_crash_submitter.h>

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using Entry = SvPackFavourites::Entry;

// The stand-in service's catalogue holds products 101 to 103.
constexpr int packA = 101, packB = 102, packC = 103;

/** The cache bytes written out by hand from the binary value-tree format, so that the writer is
    checked against the format rather than against itself.
*/
juce::MemoryBlock handWrittenCache (const std::vector<Entry>& entries)
{
    juce::MemoryOutputStream out;
    // The length plus one writes the terminating zero too, which is how the format ends a string.
    const auto text = [&out] (const char* s) { out.write (s, strlen (s) + 1); };
    // Writes the format's compressed integer: a byte that tells how many value bytes follow, then
    // those bytes. Zero is the single byte 0, while 5 becomes 1, 5. Only one value byte is ever
    // written here, hence the limit of 255.
    const auto count = [&out] (int n)
    {
        jassert (n >= 0 && n < 256);

        if (n == 0)
            out.writeByte (0);
        else
        {
            out.writeByte (1);
            out.writeByte ((char)n);
        }
    };

    // A node is its type name, its property count, its properties, its child count and then its
    // children. The root has no properties, and each entry is one child.
    text ("pack_favourites");
    count (0);
    count ((int)entries.size());

    for (const auto& e : entries)
    {
        text ("pack");
        count (2);
        text ("packId");
        // A value's length includes its type marker: 1 + 4 bytes for the int here, and 1 + 8 for
        // the 64-bit time below.
        count (5);
        out.writeByte (1); // int
        out.writeInt (e.packId);
        text ("favouriteAddedTime");
        count (9);
        out.writeByte (6); // 64-bit int
        out.writeInt64 (e.addedTime);
        count (0);
    }

    return out.getMemoryBlock();
}

// Counts the notifications. The thread flag stays false once a single call has come on another
// thread, so one check at the end covers all earlier calls.
class CountingListener : public SvPackFavourites::Listener
{
public:
    void favouritesChanged() override
    {
        ++calls;
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    int calls = 0;
    bool onMessageThread = true;
};

class PackFavouritesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (client.signIn()); }

    // A test may already have deleted the service, in which case it must have dealt with the
    // listener itself.
    void TearDown() override
    {
        if (favourites != nullptr)
            favourites->removeListener (&listener);

        favourites.reset();
    }

    // Puts a new service in the fixture, on the given file or else on the shared cache file, and
    // registers the listener with it. A reference from an earlier call is dangling afterwards.
    SvPackFavourites& make (juce::File file = {})
    {
        if (file == juce::File())
            file = cacheFile;

        favourites =
            std::make_unique<SvPackFavourites> (*client.api, pool, file, [this] { return clockMs.load(); });
        favourites->addListener (&listener);
        return *favourites;
    }

    /** Runs the message loop until the pool has delivered every job of the service. */
    bool waitForJobs()
    {
        // Waits on jobs by their owner, so it needs a live service: after favourites.reset() it
        // would ask about a null owner.
        return svtest::pumpMessagesUntil (
            [this] { return !pool.hasJobsForOwner<SvPackFavourites> (favourites.get()); });
    }

    std::vector<int> serverFavourites()
    {
        std::vector<FavouriteProduct> list;
        EXPECT_EQ (client.api->getFavouriteProducts (&list), ServerOutcome::success);
        std::vector<int> ids;

        for (auto& p : list)
            ids.push_back (p.productId);

        // Sorted so that tests can compare the result without relying on the order of the server's
        // answer.
        std::sort (ids.begin(), ids.end());
        return ids;
    }

    // Talks to the server directly, so the service's own set and cache are left alone. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void resetServerFavourites()
    {
        for (auto id : serverFavourites())
            ASSERT_EQ (client.api->unfavouriteProduct (id), ServerOutcome::success);
    }

    svtest::TempFolder folder, logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    svtest::RecordingNotify notify; // the refused changes are errors, which would show
    svapitest::SignedInClient client;
    SvThreadPool pool{2};
    // Holds the binary value tree in spite of its extension.
    const juce::File cacheFile = folder / "favourite_packs_cache.xml";
    // Milliseconds, while entries hold seconds: a pack added at the starting value gets the time
    // 1'700'000'000. Atomic because the service reads it through a callback that may run on
    // another thread.
    std::atomic<juce::int64> clockMs{1'700'000'000'000};
    CountingListener listener;
    // Declared last and so destroyed first, before the listener, clock, pool and client that it
    // was given.
    std::unique_ptr<SvPackFavourites> favourites;
};

//==============================================================================
TEST_F (PackFavouritesTest, TheCacheIsTheBinaryTreeAndHoldsOnlyTheLastSave)
{
    // A time beyond 32 bits shows that the time is stored as a 64-bit number.
    const std::vector<Entry> first{{7, 5'000'000'000}, {3, 20}, {9, 10}};
    // The file is deliberately not in pack order: the entries must come back sorted by pack id,
    // whereas the id list goes by time, 5'000'000'000, 20, 10, giving 7, 3, 9.
    cacheFile.replaceWithData (handWrittenCache (first).getData(), handWrittenCache (first).getSize());

    auto& f = make();
    const std::vector<Entry> sorted{{3, 20}, {7, 5'000'000'000}, {9, 10}};
    EXPECT_EQ (f.getEntries(), sorted);
    EXPECT_EQ (f.getFavouritePackIds(), (std::vector<int>{7, 3, 9})) << "newest first";
    EXPECT_EQ (f.getAddedTime (7), 5'000'000'000);
    EXPECT_EQ (f.getAddedTime (8), 0);
    EXPECT_EQ (listener.calls, 0) << "loading tells nobody";

    // Moves past the whole hold-off, so the list cannot be turned away for coming too soon.
    clockMs = clockMs + SvPackFavourites::serverListHoldOffMs;
    f.updateFromServer ({{4, 40}, {2, 30}});
    juce::MemoryBlock written;
    ASSERT_TRUE (cacheFile.loadFileAsData (written));
    EXPECT_EQ (written, handWrittenCache ({{2, 30}, {4, 40}})) << "the second save replaces the first";

    // A service made later reads back what the first one saved.
    favourites.reset();
    EXPECT_EQ (make().getEntries(), (std::vector<Entry>{{2, 30}, {4, 40}}));
}

TEST_F (PackFavouritesTest, DamagedCachesGiveTheEmptySet)
{
    // The root takes 19 bytes and each child 52, so this file has 123 and the cuts below run from
    // 1 to 122. The cut at 71 ends exactly after the first child, which reads well by itself; it
    // must still give nothing, because the root announced two.
    const auto valid = handWrittenCache ({{5, 50}, {6, 60}});
    const auto* validBytes = static_cast<const char*> (valid.getData());

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    const auto bytes = [] (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;

        // Appends one byte of each int, which is the low one on a little-endian machine.
        for (auto v : values)
            block.append (&v, 1);

        return block;
    };

    const auto withTail = [&] (const char* head, std::initializer_list<int> tail)
    {
        juce::MemoryBlock block (head, strlen (head) + 1);
        block.append (bytes (tail).getData(), tail.size());
        return block;
    };

    // In the tails, the low bits of a count's first byte give the number of value bytes and the
    // top bit the sign. So 0x04, 0xff, 0xff, 0xff, 0x7f is 2147483647, and 0x81, 0x01 is -1. A
    // reader that reserved memory or looped on such counts before checking them against the
    // remaining bytes would stall or run out of memory.
    std::vector<Case> cases{
        {"empty file", {}},
        {"garbage", bytes ({0x13, 0x37, 0xff, 0x00, 0x80, 0x7f, 0xfe, 0x01, 0x02})},
        {"text", juce::MemoryBlock ("<pack_favourites/>", 18)},
        {"a huge property count", withTail ("pack_favourites", {0x04, 0xff, 0xff, 0xff, 0x7f})},
        {"a huge child count", withTail ("pack_favourites", {0x00, 0x04, 0xff, 0xff, 0xff, 0x7f})},
        {"a negative child count", withTail ("pack_favourites", {0x00, 0x81, 0x01})},
        {"a count of more than four bytes", withTail ("pack_favourites", {0x00, 0x05, 1, 1, 1, 1, 1})},
        {"a huge value length", withTail ("pack_favourites", {0x00, 0x01, 0x01, 'p', 0, 0x01, 0x01, 'v', 0,
                                                              0x04, 0xff, 0xff, 0xff, 0x7f, 5})},
        {"an int value too short for its type",
         withTail ("pack_favourites", {0x00, 0x01, 0x01, 'p', 0, 0x01, 0x01, 'v', 0, 0x01, 0x01, 0x00})},
    };

    // Every cut of a whole file is damaged; none may yield a part of the set.
    for (size_t size = 1; size < valid.getSize(); ++size)
        cases.push_back ({"a file cut short", juce::MemoryBlock (validBytes, size)});

    // Children nested ever deeper: the reader must not follow them down without limit.
    {
        // Each level is five bytes: the name with its zero, no properties, and one child. The
        // 200000 levels make a million bytes, enough to exhaust the stack of a reader that
        // recurses without a limit. The innermost child is announced but absent.
        juce::MemoryOutputStream deep;

        for (int i = 0; i < 200000; ++i)
        {
            deep.write ("p", 2);
            deep.writeByte (0);
            deep.writeByte (1);
            deep.writeByte (1);
        }

        cases.push_back ({"deep nesting", deep.getMemoryBlock()});
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The size tells the many "cut short" cases apart in a failure message.
        SCOPED_TRACE (c.bytes.getSize());
        EXPECT_TRUE (SvPackFavourites::parseCacheData (c.bytes.getData(), c.bytes.getSize()).empty());
    }

    // The whole file itself reads, so the cuts above fail for their damage alone.
    EXPECT_EQ (SvPackFavourites::parseCacheData (valid.getData(), valid.getSize()),
               (std::vector<Entry>{{5, 50}, {6, 60}}));

    // A service started on a damaged file starts empty and keeps working.
    const auto& damaged = cases[3].bytes;
    // Index 3 is the huge property count; a case inserted before it would change which damage is
    // tried here.
    cacheFile.replaceWithData (damaged.getData(), damaged.getSize());
    auto& f = make();
    EXPECT_TRUE (f.getEntries().empty());
    f.addFavourite (packA);
    EXPECT_TRUE (f.isFavourite (packA));
    ASSERT_TRUE (waitForJobs());
    EXPECT_TRUE (f.isFavourite (packA));
    resetServerFavourites();
}

TEST_F (PackFavouritesTest, AChangeShowsAtOnceReachesTheServerAndTellsListenersLater)
{
    resetServerFavourites();
    auto& f = make();

    f.addFavourite (packB);
    EXPECT_TRUE (f.isFavourite (packB));
    // The clock stands still during the call, so the time can be compared exactly.
    EXPECT_EQ (f.getAddedTime (packB), clockMs / 1000);
    EXPECT_EQ (listener.calls, 0) << "listeners hear of it through the message loop, not inside the call";
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return listener.calls == 1; }));
    EXPECT_TRUE (listener.onMessageThread);
    ASSERT_TRUE (waitForJobs());
    EXPECT_EQ (serverFavourites(), std::vector<int>{packB});

    // Adding it again changes nothing here (no save, nobody told) but still asks the server.
    ASSERT_TRUE (cacheFile.deleteFile());
    const auto path = "/api/products/" + std::to_string (packB) + "/favourite.xml";
    // A baseline, since the first addition has already been counted on this path.
    const auto sent = client.server.countRequests (path);
    // With the clock five seconds on, a second addition that took a new time would alter the
    // entry, and so show up as a save and a call.
    clockMs = clockMs + 5000;
    f.addFavourite (packB);
    ASSERT_TRUE (waitForJobs());
    // A call that should not come cannot be waited for, so the loop simply runs for a while to
    // give it the chance.
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_FALSE (cacheFile.exists());
    EXPECT_EQ (client.server.countRequests (path), sent + 1);

    f.removeFavourite (packB);
    EXPECT_FALSE (f.isFavourite (packB));
    ASSERT_TRUE (waitForJobs());
    EXPECT_TRUE (serverFavourites().empty());
}

TEST_F (PackFavouritesTest, ARefusedOrLostChangeIsUndone)
{
    resetServerFavourites();
    // Puts packA on the server as well as in the cache, so that the removal below is of a pack
    // both sides hold.
    ASSERT_EQ (client.api->favouriteProduct (packA), ServerOutcome::success);
    const std::vector<Entry> before{{packA, 1000}, {packC, 3000}};
    cacheFile.replaceWithData (handWrittenCache (before).getData(), handWrittenCache (before).getSize());
    auto& f = make();

    struct Case
    {
        const char* what;
        bool add;
        int pack;
        juce::String fault;
    };

    const Case cases[] = {
        {"removal while offline", false, packA,
         svapitest::dropFault ("/api/products/" + juce::String (packA) + "/unfavourite.xml")},
        {"addition refused", true, packB,
         svapitest::statusFault ("/api/products/" + juce::String (packB) + "/favourite.xml", 500, "no")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        client.server.setFault (c.fault);
        const auto callsBefore = listener.calls;

        if (c.add)
            f.addFavourite (c.pack);
        else
            f.removeFavourite (c.pack);

        EXPECT_EQ (f.isFavourite (c.pack), c.add) << "the change shows before the server answers";
        ASSERT_TRUE (waitForJobs());
        // For the removal this means packA returns with the time 1000, not the clock's; for the
        // addition, packB is gone again.
        EXPECT_EQ (f.getEntries(), before) << "the pack is back in its former state, with its time";
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return listener.calls > callsBefore; }));
        juce::MemoryBlock written;
        ASSERT_TRUE (cacheFile.loadFileAsData (written));
        EXPECT_EQ (written, handWrittenCache (before)) << "the undone state is saved";
    }

    EXPECT_EQ (svtest::usageLogLinesWith (logFolder.get(), "could not change pack favourite status").size(),
               2);
    resetServerFavourites();
}

TEST_F (PackFavouritesTest, ServerListsAreTakenOnlyThirtySecondsAfterTheLastChange)
{
    resetServerFavourites();
    const std::vector<FavouriteProduct> serverList{{packC, 300}, {packA, 100}};
    const std::vector<Entry> serverEntries{{packA, 100}, {packC, 300}};

    struct Case
    {
        juce::int64 msAfterChange;
        bool taken;
    };

    // The values either side of the limit fix it exactly: 29'999 ms is still too soon and 30'000
    // ms is enough.
    for (const auto c :
         {Case{0, false}, Case{29'000, false}, Case{29'999, false}, Case{30'000, true}, Case{120'000, true}})
    {
        SCOPED_TRACE (c.msAfterChange);
        cacheFile.deleteFile();
        auto& f = make();
        f.addFavourite (packB);
        ASSERT_TRUE (waitForJobs());
        // Kept for the comparison because packB's time differs from round to round, as the clock
        // is never set back.
        const auto local = f.getEntries();

        clockMs = clockMs + c.msAfterChange;
        f.updateFromServer (serverList);
        EXPECT_EQ (f.getEntries(), c.taken ? serverEntries : local);
        favourites->removeListener (&listener);
        favourites.reset();
        resetServerFavourites();
    }

    // A list equal to the local one, in another order, saves nothing and tells nobody.
    cacheFile.replaceWithData (handWrittenCache (serverEntries).getData(),
                               handWrittenCache (serverEntries).getSize());
    auto& f = make();
    // Deleted only after the service has loaded it, so that its existence later can only mean a
    // new save.
    ASSERT_TRUE (cacheFile.deleteFile());
    listener.calls = 0;
    f.updateFromServer (serverList);
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (listener.calls, 0);
    EXPECT_FALSE (cacheFile.exists());

    // A different one is taken, saved and announced.
    f.updateFromServer ({{packB, 200}});
    EXPECT_EQ (f.getEntries(), (std::vector<Entry>{{packB, 200}}));
    EXPECT_TRUE (cacheFile.exists());
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return listener.calls == 1; }));
}

TEST_F (PackFavouritesTest, AnUnwritableCacheIsLoggedAndTheSetStillChanges)
{
    resetServerFavourites();
    // A plain file stands where the cache's folder would have to be, so the save fails whatever
    // the user's permissions.
    const auto blocker = folder / "not_a_folder";
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    auto& f = make (blocker.getChildFile ("favourite_packs_cache.xml"));

    f.addFavourite (packC);
    EXPECT_TRUE (f.isFavourite (packC));
    ASSERT_TRUE (waitForJobs());
    // One line only: the server's acceptance of the change must not lead to a second attempt to
    // save.
    EXPECT_EQ (svtest::usageLogLinesWith (logFolder.get(), "cannot save pack favourites").size(), 1);
    resetServerFavourites();
}

TEST_F (PackFavouritesTest, AJobEndingAfterTheServiceHasGoneDoesNothing)
{
    resetServerFavourites();
    auto& f = make();
    const auto path = "/api/products/" + std::to_string (packA) + "/favourite.xml";
    client.server.setFault (svapitest::dropFault (path));
    f.addFavourite (packA);
    favourites->removeListener (&listener);
    // The job may not have started yet; it has to reach the server all the same, as the wait below
    // depends on its request.
    favourites.reset();

    // The failed job would undo the change on a deleted service if it still found its owner.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return client.server.countRequests (path) >= 1; }));
    // The request's arrival comes before its failure is handed back, so the loop runs on to let
    // that result be delivered while no service exists. The test passes by getting through this
    // without a crash.
    svtest::pumpMessagesFor (200);
    pool.removeAllJobsAndShutdown();
    SUCCEED();
}
} // namespace
