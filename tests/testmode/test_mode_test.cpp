/*
 * Exercises the command-line switch for test mode, the notifier that records instead of showing
 * windows, the generated sine WAV files and the thread that runs JUCE unit tests. The thread tests
 * build ProbeTest objects, which JUCE puts in its global list on construction; a TestThread then
 * walks that list, optionally for one category, and reports the failure count through a callback.
 * That callback and some of the tests run on the message thread, so the test body has to pump
 * messages while it waits. Standard output is captured around each of these runs to check the log.
 */
#include <common/sv_test_support.h>
#include <testmode/sv_test_mode.h>
#include <ui/sv_alert_window.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
//==============================================================================
TEST (TestModeCommandLine, OnlyTheExactArgumentRequestsTestMode)
{
    // The near misses differ from the switch by case, dashes, a leading space or a suffix. The
    // second row shows that other arguments may come before it, and the last that an empty list is
    // allowed.
    const struct
    {
        juce::StringArray parameters;
        bool expected;
    } cases[] = {
        {{"--test"}, true},   {{"sonivault://open", "--test"}, true},
        {{"--TEST"}, false},  {{"--Test"}, false},
        {{"--test2"}, false}, {{"-test"}, false},
        {{" --test"}, false}, {{"--test=1"}, false},
        {{}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameters.joinIntoString ("|").toStdString());
        EXPECT_EQ (isTestModeRequested (c.parameters), c.expected);
    }
}

//==============================================================================
TEST (NotifyTestDouble, RecordsTheTitleWithTheErrorCodeLabelAndEveryKind)
{
    // Codes 1, 3 and 8 give a numbered label, such as "(UC03)" for 3, while 9, 0 and -1 give "(Get
    // Help)". An empty title keeps the space before the label, and the hidden kind is recorded
    // like the others.
    const struct
    {
        int errorCode, kind;
        const char* title;
        const char* expectedTitle;
    } cases[] = {
        {3, SvNotify::kindError, "Cannot Add User Content", "Cannot Add User Content (UC03)"},
        {1, SvNotify::kindError, "First", "First (UC01)"},
        {8, SvNotify::kindInformation, "Last", "Last (UC08)"},
        {9, SvNotify::kindError, "Cannot Add User Content", "Cannot Add User Content (Get Help)"},
        {-1, SvNotify::kindError, "Negative", "Negative (Get Help)"},
        {0, SvNotify::kindInformation, "", " (Get Help)"},
        {3, SvNotify::kindHidden, "Silent", "Silent (UC03)"},
    };

    // Compared with the count afterwards rather than with zero, because windows of other tests may
    // still be open.
    const auto windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();
    SvNotifyTest recorder;
    // Constructing the recorder is what makes it the instance. If that failed, the calls below
    // would reach another object, so the test stops here.
    ASSERT_EQ (SvNotify::getInstance(), &recorder);

    for (const auto& c : cases)
        SvNotify::getInstance()->notify (c.errorCode, c.kind, c.title,
                                         "message " + juce::String (c.errorCode), 123);

    const auto records = recorder.getRecords();
    // The loop below indexes cases by record position, so a different count must end the test
    // first.
    ASSERT_EQ (records.size(), std::size (cases));
    ASSERT_EQ (recorder.getNumRecords(), (int)std::size (cases));

    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE (cases[i].expectedTitle);
        EXPECT_EQ (records[i].kind, cases[i].kind);
        EXPECT_EQ (records[i].title, juce::String (cases[i].expectedTitle));
        EXPECT_EQ (records[i].message, "message " + juce::String (cases[i].errorCode));
    }

    // Nothing was put on screen, not even for the visible kinds.
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore);

    recorder.clearRecords();
    EXPECT_EQ (recorder.getNumRecords(), 0);
    EXPECT_TRUE (recorder.getRecords().empty());
}

TEST (NotifyTestDouble, KeepsEveryCallFromSeveralThreadsInEachThreadsOrder)
{
    constexpr int numThreads = 4;
    constexpr int callsPerThread = 250;

    SvNotifyTest recorder;
    // Holds the threads back until the last one exists, so that their calls overlap instead of
    // running one thread after another.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;

    // The thread number is captured by value because the loop goes on changing it. The recorder
    // and the flag are captured by reference and outlive the threads, which are joined below.
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&recorder, &go, t]
            {
                while (!go.load())
                    std::this_thread::yield();

                for (int i = 0; i < callsPerThread; ++i)
                {
                    // The code is the thread number plus one, so thread 0 records "thread 0
                    // (UC01)" and codes 1 to 4 get numbered labels. The message carries the call
                    // number, from which the order is checked later.
                    SvNotify::getInstance()->notify (t + 1, SvNotify::kindError, "thread " + juce::String (t),
                                                     juce::String (i), 0);

                    // Counting and copying while others append must see whole records only.
                    if (i % 50 == 0)
                    {
                        // A failed ASSERT leaves only this lambda, so the thread stops early and
                        // the total count below fails too.
                        for (const auto& record : recorder.getRecords())
                            ASSERT_TRUE (record.title.startsWith ("thread "));
                    }
                }
            });

    go = true;

    for (auto& thread : threads)
        thread.join();

    const auto records = recorder.getRecords();
    ASSERT_EQ (recorder.getNumRecords(), numThreads * callsPerThread);

    // Threads may interleave freely, but each one's calls must stay in order. After messages 0 and
    // 1 of thread 2, its next record must be 2, whatever lies between.
    int nextFromThread[numThreads] = {};

    for (const auto& record : records)
    {
        // getIntValue reads the leading digits only: "thread 2 (UC03)" is cut to "2 (UC03)" and
        // gives 2.
        const auto t = record.title.fromFirstOccurrenceOf ("thread ", false, false).getIntValue();
        // Guards the index into nextFromThread.
        ASSERT_TRUE (t >= 0 && t < numThreads) << record.title;
        EXPECT_EQ (record.title, "thread " + juce::String (t) + " (UC0" + juce::String (t + 1) + ")");
        EXPECT_EQ (record.message.getIntValue(), nextFromThread[t]++);
    }

    for (int t = 0; t < numThreads; ++t)
        EXPECT_EQ (nextFromThread[t], callsPerThread);
}

TEST (NotifyTestDouble, QuestionsStillOpenRealWindowsAndAreNotRecorded)
{
    SvNotifyTest recorder;

    // Stands for "not answered yet"; the wait below ends when the callback replaces it.
    int answer = -2;
    auto onAnswer = [&answer] (SvNotify::ButtonResult r) { answer = r; };
    auto* handle = SvNotify::getInstance()->askWithButtons (4, "Question", "Keep going?", "Yes", "No", {},
                                                            300, onAnswer, 0);
    ASSERT_NE (handle, nullptr);

    auto* window = dynamic_cast<SvAlertWindow*> (handle);
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isShowing());
    // The third label is empty and gets no button.
    EXPECT_EQ (window->getNumButtons(), 2);
    EXPECT_EQ (recorder.getNumRecords(), 0);

    // The answer may arrive with a later message, hence the pumping. Dismissing the question
    // without a choice counts as No.
    handle->dismiss();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&answer] { return answer != -2; }));
    EXPECT_EQ (answer, SvNotify::noButton);
}

TEST (NotifyTestDouble, RemovesItselfAsTheInstanceWhenDeleted)
{
    {
        SvNotifyTest recorder;
        ASSERT_EQ (SvNotify::getInstance(), &recorder);
    }

    // The cast gives null both for no instance and for one of another type, so either may follow
    // the recorder.
    EXPECT_EQ (dynamic_cast<SvNotifyTest*> (SvNotify::getInstance()), nullptr);
}

//==============================================================================
class TestWavFile : public ::testing::Test
{
protected:
    svtest::TempFolder folder;

    // A file that cannot be read is reported as a failure, and the test goes on with an empty
    // block.
    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        return bytes;
    }

    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function that returns
    // void.
    juce::File write (const juce::String& name, float frequency)
    {
        const auto file = folder / name;
        EXPECT_TRUE (writeTestWavFile (file, frequency));
        return file;
    }
};

TEST_F (TestWavFile, HoldsOneSecondOfAStereoSixteenBitSine)
{
    const auto file = write ("tone.wav", 1000.0f);

    juce::WavAudioFormat format;
    // The reader takes over the stream, hence the release; the true makes the format delete it if
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 44100);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->metadataValues["ISRC"], "svTest");

    juce::AudioBuffer<float> samples (2, 44100);
    ASSERT_TRUE (reader->read (&samples, 0, 44100, 0, true, true));

    // Both channels carry the tone. The phase is summed in single precision, so late in the
    // second it drifts from the exact value by about a thousandth; a wrong frequency, rate or
    // channel is off by far more.
    for (int n : {0, 11, 12345, 44099})
    {
        SCOPED_TRACE (n);
        // Worked out in double precision as the reference. At n = 11 the tone has done 11 / 44.1 =
        // 0.249 cycles, so the expected value is close to the first peak of 1.
        const auto phase = (double)n * 2.0 * juce::MathConstants<double>::pi * 1000.0 / 44100.0;
        const auto expected = (float)std::sin (phase);
        EXPECT_NEAR (samples.getSample (0, n), expected, 0.002f);
        EXPECT_NEAR (samples.getSample (1, n), expected, 0.002f);
    }

    // A whole number of cycles per second: 1000 upward zero crossings.
    int upwardCrossings = 0;

    for (int n = 1; n < 44100; ++n)
        if (samples.getSample (0, n - 1) < 0.0f && samples.getSample (0, n) >= 0.0f)
            ++upwardCrossings;

    // The rise at sample 0 has no sample before it, and the one after 1000 cycles falls on sample
    // 44100, just past the end. That leaves about 999, which the tolerance of one allows.
    EXPECT_NEAR (upwardCrossings, 1000, 1);
}

TEST_F (TestWavFile, TheSameFrequencyGivesTheSameBytesAndOthersDiffer)
{
    const auto first = bytesOf (write ("a.wav", 1002.0f));
    const auto again = bytesOf (write ("b.wav", 1002.0f));
    // 44100 frames of two 2-byte samples are 176400 bytes; the header makes the file larger than
    // that.
    EXPECT_GT (first.getSize(), (size_t)44100 * 2 * 2);
    EXPECT_EQ (first, again);

    const float others[] = {999.0f, 1000.0f, 1001.0f, 1003.0f, 1004.0f, 1005.0f, 1006.0f};
    std::vector<juce::MemoryBlock> seen{first};

    for (auto frequency : others)
    {
        SCOPED_TRACE (frequency);
        const auto bytes = bytesOf (write (juce::String (frequency) + ".wav", frequency));
        // With equal sizes, a difference found below lies in the content and not in the length.
        EXPECT_EQ (bytes.getSize(), first.getSize());

        for (const auto& earlier : seen)
            EXPECT_NE (bytes, earlier);

        // Added after the comparisons, or the file would be compared with itself.
        seen.push_back (bytes);
    }
}

TEST_F (TestWavFile, ReplacesAnExistingFileInsteadOfAppending)
{
    const auto fresh = bytesOf (write ("fresh.wav", 1004.0f));

    const auto reused = folder / "reused.wav";
    // 12 characters 20000 times are 240000 bytes, more than the WAV needs, so a write that only
    // covered the beginning would leave old text at the end.
    ASSERT_TRUE (reused.replaceWithText (juce::String::repeatedString ("old content ", 20000)));
    ASSERT_TRUE (writeTestWavFile (reused, 1004.0f));

    EXPECT_EQ (bytesOf (reused), fresh);
}

TEST_F (TestWavFile, AnUnopenableTargetWritesNothing)
{
    const auto inMissingFolder = (folder / "missing").getChildFile ("tone.wav");
    EXPECT_FALSE (writeTestWavFile (inMissingFolder, 1000.0f));
    EXPECT_FALSE (inMissingFolder.exists());

    // The target is the folder itself, which must still be a folder afterwards.
    EXPECT_FALSE (writeTestWavFile (folder.get(), 1000.0f));
    EXPECT_TRUE (folder.get().isDirectory());
}

//==============================================================================
/** A juce::UnitTest that exists only while a test of this file holds it, so nothing leaks into
    the registry of other tests. It notes where it ran and then does what it was made to do.
*/
class ProbeTest : public juce::UnitTest
{
public:
    enum class Outcome
    {
        pass,
        failTwice,
        throwUp,
        waitForExit
    };

    // The base class adds the probe to JUCE's list here and takes it out on destruction. Declare
    // probes before the TestThread that runs them, so that the thread is gone first.
    ProbeTest (const juce::String& testName, const juce::String& testCategory, Outcome outcomeToUse)
        : juce::UnitTest (testName, testCategory), outcome (outcomeToUse)
    {
    }

    void runTest() override
    {
        ran = true;
        ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();

        // The message thread is not a juce::Thread, so there the name stays empty.
        if (auto* thread = juce::Thread::getCurrentThread())
            threadName = thread->getThreadName();

        beginTest ("probe");
        expect (true);

        switch (outcome)
        {
            case Outcome::pass:
                break;

            case Outcome::failTwice:
                // A failed check is counted and the test carries on, so this outcome gives two
                // failures.
                expect (false, "first deliberate failure");
                expectEquals (1, 2, "second deliberate failure");
                break;

            case Outcome::throwUp:
                throw std::runtime_error ("deliberate");

            case Outcome::waitForExit:
                started = true;

                // On a thread that is not a juce::Thread this condition stays true, so use this
                // outcome only in a category that runs on the background thread.
                while (!juce::Thread::currentThreadShouldExit())
                    juce::Thread::sleep (5);

                break;
        }
    }

    const Outcome outcome;
    // Atomic because the running thread writes them while the test may be reading.
    std::atomic<bool> ran{false}, started{false}, ranOnMessageThread{false};
    // Not atomic: read it only once the run has reported its end.
    juce::String threadName;
};

/** The test names of the results, each once, in the order in which they first appear. */
juce::StringArray testNamesIn (const juce::Array<juce::UnitTestRunner::TestResult>& results)
{
    juce::StringArray names;

    // A test gives one result per beginTest, so neighbours with the same name are merged. Only the
    // last name is compared: A, A, B, A gives A, B, A, which exposes a test that runs again later.
    for (const auto& result : results)
        if (names.isEmpty() || names[names.size() - 1] != result.unitTestName)
            names.add (result.unitTestName);

    return names;
}

// An unknown name also gives 0, so check with testNamesIn that the test ran at all.
int failuresOf (const juce::Array<juce::UnitTestRunner::TestResult>& results, const juce::String& name)
{
    int failures = 0;

    for (const auto& result : results)
        if (result.unitTestName == name)
            failures += result.failures;

    return failures;
}

TEST (TestModeThread, RunsEveryRegisteredTestInOrderEachOnItsThreadAndCountsFailures)
{
    registerBuiltInTests();

    // Made after the built-in ones, so they run after them, in this order; the middle one is
    // of the built-in category and so runs on the message thread, between the others.
    ProbeTest failing ("probe failing", "sv-test-mode-probe", ProbeTest::Outcome::failTwice);
    ProbeTest onMessageThread ("probe message thread", "sonivault", ProbeTest::Outcome::pass);
    ProbeTest throwing ("probe throwing", "sv-test-mode-probe", ProbeTest::Outcome::throwUp);
    ProbeTest last ("probe last", "sv-test-mode-probe", ProbeTest::Outcome::pass);

    std::atomic<int> numCalls{0};
    int reported = -1;

    ::testing::internal::CaptureStdout();

    TestThread thread (
        [&] (int numFailures)
        {
            EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
            reported = numFailures;
            ++numCalls;
        });

    EXPECT_EQ (thread.getThreadName(), "sv UnitTest thread");
    thread.startThread();

    // The callback and the message-thread probe both depend on this loop; blocking here instead
    // would stall the run. The limit is two minutes.
    const auto finished = svtest::pumpMessagesUntil ([&] { return numCalls > 0; }, 120000);
    // Taken before the ASSERT, since a capture left open would break the next test that starts
    // one.
    const auto output = juce::String (::testing::internal::GetCapturedStdout());
    ASSERT_TRUE (finished);

    // A stray second call would arrive with the next messages.
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (numCalls, 1);

    const auto results = thread.getResults();
    EXPECT_EQ (testNamesIn (results),
               juce::StringArray ({"LazyData", "AudioStreamFifoInterleaved", "BlowFishExtended",
                                   "StoredCredentialsUnitTest", "probe failing", "probe message thread",
                                   "probe throwing", "probe last"}));

    for (auto* name :
         {"LazyData", "AudioStreamFifoInterleaved", "BlowFishExtended", "StoredCredentialsUnitTest"})
        EXPECT_EQ (failuresOf (results, name), 0) << name << "\n" << output;

    // Two failed checks and one exception, and the run went on after each.
    EXPECT_EQ (failuresOf (results, "probe failing"), 2);
    EXPECT_EQ (failuresOf (results, "probe throwing"), 1);
    EXPECT_TRUE (last.ran);
    // Two failed checks plus one exception, with none from the built-in tests.
    EXPECT_EQ (reported, 3);

    for (auto* probe : {&failing, &throwing, &last})
    {
        SCOPED_TRACE (probe->getName());
        EXPECT_FALSE (probe->ranOnMessageThread);
        EXPECT_EQ (probe->threadName, "sv UnitTest thread");
    }

    EXPECT_TRUE (onMessageThread.ranOnMessageThread);

    // The log reached standard output: the seed, the starts, the failures and the summary.
    EXPECT_TRUE (output.contains ("Random seed: 0x")) << output;
    EXPECT_TRUE (output.contains ("Starting tests in: LazyData / round 1...")) << output;
    EXPECT_TRUE (output.contains ("Starting tests in: probe last / probe...")) << output;
    EXPECT_TRUE (output.contains ("first deliberate failure")) << output;
    EXPECT_TRUE (output.contains ("An unhandled exception was thrown!")) << output;
    EXPECT_TRUE (output.contains ("3 checks failed")) << output;
}

TEST (TestModeThread, RunsOnlyTheChosenCategoryAndReportsZeroWhenAllPass)
{
    registerBuiltInTests();

    ProbeTest chosen ("probe chosen", "sv-test-mode-chosen", ProbeTest::Outcome::pass);
    // Would add two failures if the category were ignored.
    ProbeTest other ("probe other", "sv-test-mode-other", ProbeTest::Outcome::failTwice);

    int reported = -1;
    ::testing::internal::CaptureStdout();
    TestThread thread ([&] (int numFailures) { reported = numFailures; }, "sv-test-mode-chosen");
    thread.startThread();

    const auto finished = svtest::pumpMessagesUntil ([&] { return reported >= 0; });
    const auto output = juce::String (::testing::internal::GetCapturedStdout());
    ASSERT_TRUE (finished);

    EXPECT_EQ (reported, 0);
    EXPECT_EQ (testNamesIn (thread.getResults()), juce::StringArray ({"probe chosen"}));
    EXPECT_FALSE (other.ran);
    EXPECT_TRUE (output.contains ("All tests completed successfully")) << output;
}

TEST (TestModeThread, DeletingItStopsAfterTheCurrentTestWithoutCallingBack)
{
    ProbeTest waiting ("probe waiting", "sv-test-mode-stop", ProbeTest::Outcome::waitForExit);
    ProbeTest next ("probe next", "sv-test-mode-stop", ProbeTest::Outcome::pass);

    std::atomic<int> numCalls{0};

    ::testing::internal::CaptureStdout();
    {
        TestThread thread ([&] (int) { ++numCalls; }, "sv-test-mode-stop");
        thread.startThread();
        // Without this wait the thread could be deleted before the first probe began, and nothing
        // would be interrupted.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return waiting.started.load(); }));
    }
    // Read after the thread's destructor, so the log includes what it wrote while stopping.
    const auto output = juce::String (::testing::internal::GetCapturedStdout());

    svtest::pumpMessagesFor (50);
    EXPECT_EQ (numCalls, 0);
    EXPECT_FALSE (next.ran);
    EXPECT_TRUE (output.contains ("stopped before its end")) << output;
    EXPECT_FALSE (output.contains ("All tests completed successfully")) << output;
}

TEST (TestModeThread, RegisteringTheBuiltInTestsTwiceAddsNothing)
{
    registerBuiltInTests();
    // A copy, because getAllTests returns a reference to the live list, and comparing that with
    // itself would prove nothing.
    const auto before = juce::UnitTest::getAllTests();
    registerBuiltInTests();

    EXPECT_EQ (juce::UnitTest::getAllTests(), before);

    const juce::StringArray builtIn{"LazyData", "AudioStreamFifoInterleaved", "BlowFishExtended",
                                    "StoredCredentialsUnitTest"};
    juce::StringArray names;

    for (auto* test : before)
    {
        if (builtIn.contains (test->getName()))
            names.add (test->getName());

        // The lazy values' test waits for the message loop: run there, inside a message callback,
        // it would enter JUCE's loop again.
        if (test->getName() == "LazyData")
        {
            EXPECT_FALSE (TestThread::runsOnMessageThread (*test));
        }
    }

    // Names were gathered in list order with repeats kept, so a missing, doubled or moved built-in
    // test fails here.
    EXPECT_EQ (names, builtIn);
}

} // namespace
