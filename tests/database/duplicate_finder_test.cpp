// The duplicate finder (SvDuplicateItemCache): which items it groups, how fingerprint texts meet
// the attribute rows, and which requests its runs answer.

#include "library_test_rows.h"

#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <database/sv_duplicate_item_cache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class DuplicateFinderTest : public ::testing::Test
{
protected:
    /** Adds a file row holding the fingerprint (stored as the library stores any value). */
    juce::Uuid addFile (const juce::var& fingerprint)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (library.getDb(), uuid, {}, "file " + uuid.toDashedString(), false);
        const auto rowId = CloudItem::forUuid (library, uuid).getRowId();
        EXPECT_TRUE (library.setAttributeValue (rowId, DatabaseIds::fingerprint, fingerprint));
        return uuid;
    }

    /** Asks for a run and waits until its callback was called. */
    void runFinder()
    {
        juce::WaitableEvent finished;
        finder().requestDuplicates ([&finished] { finished.signal(); });
        ASSERT_TRUE (finished.wait (20000));
    }

    SvDuplicateItemCache& finder() { return library.getDuplicates(); }

    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase library{
        folder / "local.db", folder / "child_info_cache.db", nullptr, false, nullptr, &notifier};
};
} // namespace

TEST_F (DuplicateFinderTest, GroupsItemsSharingAFingerprintMostDuplicatedFirst)
{
    const auto a1 = addFile ("aaaa"), a2 = addFile ("aaaa");
    const auto b1 = addFile ("bbbb"), b2 = addFile ("bbbb"), b3 = addFile ("bbbb");
    addFile ("cccc"); // unique: no group

    runFinder();

    EXPECT_EQ (finder().getGroupCount(), 2);
    EXPECT_EQ (finder().getTotalDuplicateItems(), 5);
    EXPECT_EQ (finder().findDuplicateFingerprints(), (std::vector<juce::String>{"bbbb", "aaaa"}));

    const auto groups = finder().getGroups();
    ASSERT_EQ (groups.count ("aaaa"), 1u);
    EXPECT_EQ (groups.at ("aaaa").items, (std::vector<juce::Uuid>{a1, a2}));
    EXPECT_EQ (groups.at ("bbbb").items, (std::vector<juce::Uuid>{b1, b2, b3}));
}

TEST_F (DuplicateFinderTest, FingerprintsMeetTheirRowsHoweverTheLibraryKeptThem)
{
    // Texts that the column's affinity would change are kept as bytes; numbers as numbers. A
    // group must find its items in either case.
    struct Case
    {
        juce::var stored;
        juce::String expectedKey;
    };
    const Case cases[] = {{"007", "007"}, {"1.50", "1.50"},
                          {"120", "120"}, {(juce::int64)4096, "4096"},
                          {" 12", " 12"}, {"deadbeef", "deadbeef"}};

    for (const auto& c : cases)
    {
        addFile (c.stored);
        addFile (c.stored);
    }

    runFinder();
    const auto groups = finder().getGroups();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedKey.toStdString());
        ASSERT_EQ (groups.count (c.expectedKey), 1u);
        EXPECT_EQ (groups.at (c.expectedKey).items.size(), 2u);
    }

    // '007' and 7 are different fingerprints.
    EXPECT_EQ (groups.count ("7"), 0u);
}

TEST_F (DuplicateFinderTest, LibraryWithoutFingerprintsFindsNothing)
{
    svtest::insertLibraryRow (library.getDb(), {}, {}, "no fingerprint", false);
    runFinder();

    EXPECT_EQ (finder().getGroupCount(), 0);
    EXPECT_EQ (finder().getTotalDuplicateItems(), 0);
}

TEST_F (DuplicateFinderTest, RequestFromACallbackGetsARunOfItsOwn)
{
    addFile ("aaaa");
    addFile ("aaaa");

    // The first callback runs on the finder's thread: it must not hold the finder's lock (the
    // new request would wait for itself), and the second request must not be answered by the
    // run that read the library before the new duplicates were added.
    juce::WaitableEvent secondAnswered;
    std::atomic<int> groupsSeenBySecond{-1};

    finder().requestDuplicates (
        [&]
        {
            addFile ("bbbb");
            addFile ("bbbb");
            finder().requestDuplicates (
                [&]
                {
                    groupsSeenBySecond = finder().getGroupCount();
                    secondAnswered.signal();
                });
        });

    ASSERT_TRUE (secondAnswered.wait (20000));
    EXPECT_EQ (groupsSeenBySecond.load(), 2);
}

TEST_F (DuplicateFinderTest, EveryRequestFromManyThreadsIsAnsweredOnce)
{
    addFile ("aaaa");
    addFile ("aaaa");

    constexpr int numThreads = 4, requestsPerThread = 25;
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&]
            {
                for (int i = 0; i < requestsPerThread; ++i)
                {
                    finder().requestDuplicates ([&answered] { ++answered; });
                    juce::Thread::yield();
                }
            });

    for (auto& thread : threads)
        thread.join();

    for (int waited = 0; waited < 20000 && answered.load() < numThreads * requestsPerThread; ++waited)
        juce::Thread::sleep (1);

    EXPECT_TRUE (finder().waitForThreadToExit (20000));
    EXPECT_EQ (answered.load(), numThreads * requestsPerThread);
}

TEST_F (DuplicateFinderTest, StoppedRunKeepsTheOldGroupsAndCallsNothing)
{
    {
        ScopedTransaction transaction (library.getDb());

        for (int i = 0; i < 1500; ++i)
        {
            addFile ("fingerprint " + juce::String (i));
            addFile ("fingerprint " + juce::String (i));
        }
    }

    std::atomic<bool> called{false};
    finder().requestDuplicates ([&called] { called = true; });
    finder().signalThreadShouldExit();
    ASSERT_TRUE (finder().waitForThreadToExit (20000));

    EXPECT_FALSE (called.load()) << "a stopped run answers no request";
    EXPECT_EQ (finder().getGroupCount(), 0) << "the groups of a stopped run are not kept";

    // The finder is usable again afterwards.
    runFinder();
    EXPECT_EQ (finder().getGroupCount(), 1500);
}
