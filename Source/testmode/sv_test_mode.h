#pragma once

#include <ui/sv_notify_windows.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/**
    The notification interface used while the built-in tests run: notify() records what it was
    asked to show instead of showing it, so a test can check which notices a service gave. The
    questions (askOkCancel() and the others) are SvNotifyWindows' own and still open real windows.

    Like SvNotifyWindows it installs itself as SvNotify's instance when made and removes itself
    when deleted (if it still is the instance); make and delete it on the message thread.
    notify(), getNumRecords(), getRecords() and clearRecords() may be called from any thread.
*/
class SvNotifyTest : public SvNotifyWindows
{
public:
    /** One call of notify(), as recorded. */
    struct NotificationRecord
    {
        /** The kind passed to notify(): SvNotify::kindError, kindInformation or kindHidden. */
        int kind = SvNotify::kindInformation;

        /** The caller's title followed by " (", errorCodeLabel (errorCode) and ")"; error code 0
            gives "Get Help", so an empty title with code 0 is recorded as " (Get Help)".
        */
        juce::String title;

        /** The caller's message, unchanged. */
        juce::String message;
    };

    /** Installs this object as SvNotify's instance. Message thread. */
    SvNotifyTest();

    /** Removes this object as SvNotify's instance (if it still is) and frees the records.
        Message thread, once no other thread can be inside notify().
    */
    ~SvNotifyTest() override;

    //==============================================================================
    /** Appends one record, whatever the kind (kindHidden included), and returns without showing
        anything or calling anything back. The width is ignored. Any thread.
    */
    void notify (int errorCode, int kind, const juce::String& title, const juce::String& message,
                 int width) override;

    //==============================================================================
    /** The number of records kept so far. Any thread. */
    int getNumRecords() const;

    /** A copy of the records, in the order in which the calls arrived. Any thread. */
    std::vector<NotificationRecord> getRecords() const;

    /** Removes every record. Any thread; a call of notify() that races with it is either
        removed or kept whole, never half.
    */
    void clearRecords();

private:
    //==============================================================================
    mutable juce::CriticalSection recordLock;
    std::vector<NotificationRecord> records; // guarded by recordLock; any thread appends

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvNotifyTest)
};

//==============================================================================
/**
    The thread of the application's test mode, named "sv UnitTest thread": it runs the juce::UnitTests
    in JUCE's registry with a juce::UnitTestRunner (passes are not logged, the runner picks and
    logs a random seed), then hands the number of failed checks to a callback on the message thread.

    The runner's log lines go to standard output as well as to juce::Logger::writeToLog, so a
    run from a terminal shows the seed, each test, every failure and the summary.

    Where tests run: the tests of the category "sonivault" (see registerBuiltInTests()) are run
    on the message thread, inside a message callback, while this thread waits: they must not run
    the message loop themselves (JUCE's Linux loop, entered again from a callback, strands
    messages). Every other test runs on this thread, with the message loop free to deliver the
    callbacks of the services under test. The message loop must therefore keep
    running while the tests run (the application's own loop, or a test pumping it).

    The thread does not stop the message loop itself: the owner's callback decides (the
    application quits and makes the failure count its exit status, so a failed run is not
    reported as a success).

    Start it with startThread(). Deleting it on the message thread asks the run to stop after the
    current test and waits for it (the process ends if it will not stop, see stopThreadOrCrash());
    the callback is then never called.
*/
class TestThread : public juce::Thread
{
public:
    /** @param onFinished    called once on the message thread after the last test, with the
                             number of failed checks (0 when all passed); may be null
        @param onlyCategory  when not empty, only the registered tests of this category run;
                             when empty, every registered test runs
    */
    explicit TestThread (std::function<void (int numFailures)> onFinished,
                         const juce::String& onlyCategory = {});

    /** Stops the run (after the current test) and waits for the thread. Message thread. */
    ~TestThread() override;

    //==============================================================================
    /** Runs the tests; see the class comment. */
    void run() override;

    //==============================================================================
    /** The results of the finished run, one per test and sub-test, in the order they ran. Empty
        until onFinished has been called. Message thread.
    */
    juce::Array<juce::UnitTestRunner::TestResult> getResults() const;

    /** True for the tests that must run on the message thread: the category "sonivault". */
    static bool runsOnMessageThread (const juce::UnitTest& test);

private:
    //==============================================================================
    class Runner;

    std::function<void (int)> onFinished;
    const juce::String onlyCategory;

    // Written by the thread before it posts onFinished, read on the message thread afterwards.
    mutable juce::CriticalSection resultLock;
    juce::Array<juce::UnitTestRunner::TestResult> results;

    // Cleared by the destructor so that a callback still queued does nothing.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestThread)
};

//==============================================================================
/**
    Makes sure every built-in juce::UnitTest is in JUCE's registry, in the order test mode runs
    them: "LazyData", "AudioStreamFifoInterleaved", "BlowFishExtended",
    "StoredCredentialsUnitTest".

    The tests live in static libraries, whose object files the linker drops when nothing refers
    to them; calling this refers to them and makes the ones that are function-local statics.
    Call it once on the message thread before making a TestThread; later calls change nothing.
*/
void registerBuiltInTests();

/** True when the command-line parameters hold exactly "--test" (case-sensitive, whole argument). */
bool isTestModeRequested (const juce::StringArray& parameters);

/**
    Writes one second of a stereo 16-bit 44.1 kHz sine of that frequency as a WAV file, with the
    metadata "ISRC" = "svTest". The same frequency always gives the same bytes, so tests can tell
    files apart by their content. An existing file is overwritten.

    @returns false when the target cannot be opened (nothing is written) or the writer fails.
*/
bool writeTestWavFile (const juce::File& target, float frequencyHz);
