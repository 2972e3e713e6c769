#include "sv_test_mode.h"

#include <foundation/sv_lazy_data.h>
#include <foundation/sv_utilities.h>
#include <ui/sv_alert_window.h>
#include <zel/zel_unit_tests.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

//==============================================================================
SvNotifyTest::SvNotifyTest() = default;

SvNotifyTest::~SvNotifyTest()
{
    const juce::ScopedLock sl (recordLock);
    records.clear();
}

void SvNotifyTest::notify (int errorCode, int kind, const juce::String& title, const juce::String& message,
                           int /*width*/)
{
    NotificationRecord record;
    record.kind = kind;
    record.title = title + " (" + errorCodeLabel (errorCode) + ")";
    record.message = message;

    const juce::ScopedLock sl (recordLock);
    records.push_back (std::move (record));
}

int SvNotifyTest::getNumRecords() const
{
    const juce::ScopedLock sl (recordLock);
    return (int)records.size();
}

std::vector<SvNotifyTest::NotificationRecord> SvNotifyTest::getRecords() const
{
    const juce::ScopedLock sl (recordLock);
    return records;
}

void SvNotifyTest::clearRecords()
{
    const juce::ScopedLock sl (recordLock);
    records.clear();
}

//==============================================================================
/** JUCE's runner with its log also on standard output, stopping between tests once the thread
    is asked to exit.
*/
class TestThread::Runner : public juce::UnitTestRunner
{
public:
    explicit Runner (TestThread& ownerToUse) : owner (ownerToUse) {}

    void logMessage (const juce::String& message) override
    {
        {
            // Tests run on two threads, one at a time; the lock keeps a line whole regardless.
            const juce::ScopedLock sl (outputLock);
            std::cout << message << std::endl;
        }

        // Without a logger of the application's, JUCE's would repeat the line on standard error.
        if (juce::Logger::getCurrentLogger() != nullptr)
            juce::Logger::writeToLog (message);
    }

    bool shouldAbortTests() override { return owner.threadShouldExit(); }

private:
    TestThread& owner;
    juce::CriticalSection outputLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Runner)
};

//==============================================================================
TestThread::TestThread (std::function<void (int)> onFinishedToUse, const juce::String& onlyCategoryToUse)
    : juce::Thread ("sv UnitTest thread"), onFinished (std::move (onFinishedToUse)),
      onlyCategory (onlyCategoryToUse)
{
}

TestThread::~TestThread()
{
    alive->store (false);
    stopThreadOrCrash (*this);
}

bool TestThread::runsOnMessageThread (const juce::UnitTest& test)
{
    return test.getCategory() == "sonivault";
}

juce::Array<juce::UnitTestRunner::TestResult> TestThread::getResults() const
{
    const juce::ScopedLock sl (resultLock);
    return results;
}

void TestThread::run()
{
    const auto tests = onlyCategory.isEmpty() ? juce::UnitTest::getAllTests()
                                              : juce::UnitTest::getTestsInCategory (onlyCategory);

    Runner runner (*this);

    // One seed for the whole run, chosen as JUCE's runner would (never 0, which would make the
    // runner choose a different one for each group below).
    const auto seed = (juce::int64)juce::Random().nextInt (0x7fffffe) + 1;

    juce::Array<juce::UnitTestRunner::TestResult> collected;
    int numFailures = 0;

    // Consecutive tests with the same thread run as one group, keeping the registry's order.
    for (int start = 0; start < tests.size() && !threadShouldExit();)
    {
        const auto onMessageThread = runsOnMessageThread (*tests.getUnchecked (start));
        juce::Array<juce::UnitTest*> group;

        while (start < tests.size() && runsOnMessageThread (*tests.getUnchecked (start)) == onMessageThread)
            group.add (tests.getUnchecked (start++));

        auto runGroup = [&runner, &group, seed]
        {
            try
            {
                runner.runTests (group, seed);
            }
            catch (...)
            {
                // The runner catches what a test throws; this only guards against its own failures.
                runner.logMessage ("!!! The test runner failed");
            }
        };

        if (!onMessageThread)
        {
            runGroup();
        }
        else if (!SvNotifyWindows::callOnMessageThreadUnlessStopped (runGroup))
        {
            if (threadShouldExit())
                break;

            // The message loop has ended: these tests cannot run, which must not pass as success.
            for (auto* test : group)
                runner.logMessage ("!!! Test " + test->getName() +
                                   " could not run: the message loop has stopped");

            numFailures += group.size();
            continue;
        }

        for (int i = 0; i < runner.getNumResults(); ++i)
        {
            const auto* result = runner.getResult (i);
            numFailures += result->failures;
            collected.add (*result);
        }
    }

    runner.logMessage ("-----------------------------------------------------------------");

    if (threadShouldExit())
        runner.logMessage ("The test run was stopped before its end");
    else if (numFailures == 0)
        runner.logMessage ("All tests completed successfully");
    else
        runner.logMessage (juce::String (numFailures) + (numFailures == 1 ? " check" : " checks") +
                           " failed");

    {
        const juce::ScopedLock sl (resultLock);
        results = collected;
    }

    if (threadShouldExit() || onFinished == nullptr)
        return;

    juce::MessageManager::callAsync (
        [isAlive = alive, callback = onFinished, numFailures]
        {
            if (isAlive->load())
                callback (numFailures);
        });
}

//==============================================================================
void registerBuiltInTests()
{
    // Each test joins the registry on its first call, in this order; calling them from here also
    // keeps the linker from dropping them out of the static libraries.
    getLazyDataUnitTest();
    zel::getInterleavedFifoTest();
    zel::getBlowFishExtendedTests();
    zel::getStoredCredentialsUnitTest();

    jassert (juce::UnitTest::getAllTests().indexOf (&zel::getInterleavedFifoTest()) <
             juce::UnitTest::getAllTests().indexOf (&zel::getBlowFishExtendedTests()));
    jassert (juce::UnitTest::getAllTests().indexOf (&zel::getBlowFishExtendedTests()) <
             juce::UnitTest::getAllTests().indexOf (&zel::getStoredCredentialsUnitTest()));
}

bool isTestModeRequested (const juce::StringArray& parameters)
{
    return parameters.contains ("--test", false);
}

bool writeTestWavFile (const juce::File& target, float frequencyHz)
{
    constexpr double sampleRate = 44100.0;
    constexpr int numSamples = 44100;
    constexpr int numChannels = 2;

    juce::WavAudioFormat format;
    juce::StringPairArray metadata;
    metadata.set ("ISRC", "svTest");

    auto stream = std::make_unique<juce::FileOutputStream> (target, 32768);

    if (stream->failedToOpen())
        return false;

    // A FileOutputStream appends to an existing file, and the writer would then put its header
    // after the old content: start from an empty file instead.
    if (!stream->setPosition (0) || stream->truncate().failed())
        return false;

    const auto stereo = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, stereo, 16, metadata, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns the stream now and closes it when deleted

    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    const auto phaseStep = frequencyHz * (juce::MathConstants<float>::twoPi / (float)sampleRate);

    for (int n = 0; n < numSamples; ++n)
    {
        const auto value = std::sin ((float)n * phaseStep);

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, n, value);
    }

    const auto written = writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    writer->flush();
    writer.reset();

    return written;
}
