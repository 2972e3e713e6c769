/*
 * Tests a UUID text check, the stopping of threads and the delayed deletion of objects. The UUID
 * check runs over a table of texts. Thread stopping is tested in this process where it succeeds
 * and in a separate probe process where it must end the program. The collector tests share a small
 * object that counts its live instances and can refuse deletion, so they can see from outside when
 * an object has gone.
 */
#include <common/sv_test_support.h>
#include <foundation/sv_garbage_collector.h>
#include <foundation/sv_utilities.h>

#include <atomic>

//==============================================================================
TEST (IsUuidText, AcceptsOnlyWholeDashedUuidsOfKnownVersionsAndVariants)
{
    struct Case
    {
        const char* text;
        bool expected;
    };

    // The version is the first digit of the third group and the variant the first digit of the
    // fourth: 41d3 and 9a0c in the first row give version 4 and variant 9.
    const Case cases[] = {
        {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", true},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C3301", true},  // case does not matter
        {"3f2504e0-4f89-11d3-8a0c-0305e82c3301", true},  // version 1, variant 8
        {"3f2504e0-4f89-51d3-ba0c-0305e82c3301", true},  // version 5, variant b
        {"3f2504e0-4f89-01d3-9a0c-0305e82c3301", false}, // version 0
        {"3f2504e0-4f89-61d3-9a0c-0305e82c3301", false}, // versions 6 to 9 are unknown
        {"3f2504e0-4f89-91d3-9a0c-0305e82c3301", false},
        {"3f2504e0-4f89-41d3-7a0c-0305e82c3301", false}, // variant outside 8, 9, a, b
        {"3f2504e0-4f89-41d3-ca0c-0305e82c3301", false},
        {"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}", false}, // braces
        {" 3f2504e0-4f89-41d3-9a0c-0305e82c3301", false},  // anything before
        {"3f2504e0-4f89-41d3-9a0c-0305e82c3301x", false},  // or after
        {"3f2504e04f8941d39a0c0305e82c3301", false},       // no dashes
        {"3g2504e0-4f89-41d3-9a0c-0305e82c3301", false},   // not hexadecimal
        {"", false},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (isUuidText (c.text), c.expected);
    }
}

//==============================================================================
TEST (StopThreadOrCrash, StopsAThreadThatWaitsOnItsOwnEvent)
{
    class Sleeper : public juce::Thread
    {
    public:
        Sleeper() : juce::Thread ("sv sleeper") {}

        // Leaving the loop takes both an exit request and a wake-up: the flag alone leaves the
        // thread asleep, and a wake-up alone sends it round to wait again.
        void run() override
        {
            // Waits far longer than the stop limit: only notify() can wake it in time.
            while (!threadShouldExit())
                wait (-1);
        }
    };

    Sleeper sleeper;
    sleeper.startThread();
    stopThreadOrCrash (sleeper);
    EXPECT_FALSE (sleeper.isThreadRunning());
}

TEST (StopThreadOrCrash, WritesAnErrorRecordBeforeEndingTheProcess)
{
    svtest::TempFolder folder;

    juce::ChildProcess probe;
    // The failing stop ends its whole process, so it runs in a child, which gets the temporary
    // folder as an argument and leaves its log there.
    ASSERT_TRUE (
        probe.start (juce::StringArray{SV_FOUNDATION_PROBE, "stuck-thread", folder.get().getFullPathName()}));
    ASSERT_TRUE (probe.waitForProcessToFinish (60000));
    EXPECT_NE (probe.getExitCode(), 0u);

    // Read only after the child has finished, so the last line is the last thing it logged.
    auto lines = svtest::readLines (folder / "app.log");
    ASSERT_FALSE (lines.isEmpty());
    const auto& last = lines[lines.size() - 1];
    EXPECT_TRUE (last.contains (";; criticality=ERROR;; ")) << last;
    EXPECT_TRUE (last.endsWith ("message=Serious problem: failed to stop thread. Please restart sonivault."
                                ";; additional_data=sv stuck worker"))
        << last;
}

//==============================================================================
namespace
{
// The constructor and destructor move the counter up and down, so a test can tell that an object
// is gone without touching its pointer.
class Disposable : public LazyDelete
{
public:
    Disposable (std::atomic<int>& liveCounter, bool deletableAtOnce)
        : live (liveCounter), deletable (deletableAtOnce)
    {
        ++live;
    }

    ~Disposable() override { --live; }

    void prepareForDeletion() override { prepared = true; }
    bool canBeDeleted() override { return deletable; }

    // Held by reference and written in the destructor, so the counter must outlive the object.
    std::atomic<int>& live;
    std::atomic<bool> deletable, prepared{false};
};
} // namespace

TEST (GarbageCollector, DeletesAnObjectAtOnceWhenItMayGo)
{
    GarbageCollector::SharedReference collector;
    std::atomic<int> live{0};

    GarbageCollector::deleteWhenSafe (new Disposable (live, true));

    // No messages are pumped before this check, so the deletion has to happen within the call
    // itself.
    EXPECT_EQ (live, 0);
    EXPECT_EQ (collector->getNumPending(), 0);
}

TEST (GarbageCollector, KeepsEachObjectUntilItMayGo)
{
    GarbageCollector::SharedReference collector;
    std::atomic<int> live{0};

    auto* first = new Disposable (live, false);
    auto* second = new Disposable (live, false);
    GarbageCollector::deleteWhenSafe (first);
    GarbageCollector::deleteWhenSafe (second);

    EXPECT_TRUE (first->prepared);
    EXPECT_TRUE (second->prepared);
    EXPECT_EQ (collector->getNumPending(), 2);

    // Once this is set, the object may be deleted during the pumping, so the pointer must not be
    // used again.
    second->deletable = true;
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return live == 1; }));
    EXPECT_EQ (collector->getNumPending(), 1);

    first->deletable = true;
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return live == 0; }));
    EXPECT_EQ (collector->getNumPending(), 0);
}

TEST (GarbageCollector, DeletingAllPendingTakesEveryWaitingObjectNow)
{
    GarbageCollector::SharedReference collector;
    std::atomic<int> live{0};

    collector->add (new Disposable (live, false));
    collector->add (new Disposable (live, false));
    ASSERT_EQ (live, 2);

    // Both objects still answer false to canBeDeleted(), so this passes over their refusal.
    collector->deleteAllPending();
    EXPECT_EQ (live, 0);
    EXPECT_EQ (collector->getNumPending(), 0);

    // The collector goes on taking objects afterwards.
    collector->add (new Disposable (live, false));
    EXPECT_EQ (collector->getNumPending(), 1);
    collector->deleteAllPending();
    EXPECT_EQ (live, 0);
}

TEST (GarbageCollector, TheLastReferenceDeletesWhatIsStillPending)
{
    // Declared outside the inner block so that it is still there when the collector's reference
    // goes and the object's destructor counts down.
    std::atomic<int> live{0};

    {
        GarbageCollector::SharedReference collector;
        collector->add (new Disposable (live, false));
        // A null pointer is accepted and leaves the count at 1.
        collector->add (nullptr);
        EXPECT_EQ (live, 1);
    }

    EXPECT_EQ (live, 0);
}
