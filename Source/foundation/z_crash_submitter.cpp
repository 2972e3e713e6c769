#include "z_crash_submitter.h"

#include "sv_build_info.h"
#include "sv_log_event.h"
#include "sv_notify.h"
#include "sv_utilities.h"

#include <zel/zel_problem_reporter.h>

namespace
{
    // Guards the instance pointer, so that an entry point never uses a manager that is being
    // destroyed. Held only for a pointer check and a queue append.
    juce::CriticalSection instanceLock;
    SvAnalyticsManager* instance = nullptr;

    std::atomic<int> subscriptionLevel { 0 };
} // namespace

//==============================================================================
juce::String AnalyticsEntry::toString() const
{
    return "timestamp=" + timestamp
         + ";; criticality=" + criticalityName (criticality)
         + ";; userData=" + userData
         + ";; appVersion=" + SONIVAULT_VERSION_STRING
         + ";; subscription=" + juce::String (SvAnalyticsManager::getSubscriptionLevel())
         + ";; message=" + text;
}

//==============================================================================
// The helper framework's problems (a settings file that cannot be saved, a folder that cannot
// be made) are logged and shown like any other warning.
class SvAnalyticsManager::ProblemSink  : public zel::ProblemReporter::Sink
{
public:
    void problemReported (const juce::String& title, const juce::String& message) override
    {
        LogEvent (message, Criticality::warning, title, __FILE__, __LINE__).withAdditionalData (message).post();
        SvNotify::showMessageAsync (title, message);
    }
};

//==============================================================================
SvAnalyticsManager::SvAnalyticsManager (const juce::File& folder, const juce::String& name)
    : juce::Thread ("z crash report submitter"),
      dataFolder (folder),
      appLog (folder.getChildFile ("app.log")),
      userDataCache (folder.getChildFile ("analytics.cache")),
      workingLog (folder.getChildFile ("app_working.log")),
      appName (name),
      problemSink (std::make_unique<ProblemSink>())
{
    {
        const juce::ScopedLock sl (instanceLock);
        jassert (instance == nullptr);   // one manager per process
        instance = this;
    }

    logFile = std::make_unique<SimpleFileLogger> (appLog);

    if (userDataCache.existsAsFile())
        userData = userDataCache.loadFileAsString();

    zel::ProblemReporter::setSink (problemSink.get());

    startThread (juce::Thread::Priority::background);
    startTimer (rotationIntervalMs);
    rotateLogIfNeeded();
}

SvAnalyticsManager::~SvAnalyticsManager()
{
    zel::ProblemReporter::setSink (nullptr);

    {
        const juce::ScopedLock sl (instanceLock);
        instance = nullptr;
    }

    stopTimer();
    stopThreadOrCrash (*this);

    // Nothing can be queued any more; write what the thread's last pass may have missed.
    writePendingEntries();
}

//==============================================================================
void SvAnalyticsManager::addToQueue (const AnalyticsEntry& entry)
{
    {
        const juce::ScopedLock sl (queueLock);
        queue.push_back (entry);
    }

    notify();
}

void SvAnalyticsManager::enqueue (const AnalyticsEntry& entry)
{
    const juce::ScopedLock sl (instanceLock);

    if (instance != nullptr)
        instance->addToQueue (entry);
}

void SvAnalyticsManager::submitLogEvent (const juce::String& sourcePath, int line, int level,
                                         const juce::String& message, const juce::StringPairArray& properties)
{
    juce::String propertyText;

    for (int i = 0; i < properties.size(); ++i)
        propertyText << ";; " << properties.getAllKeys()[i] << "=" << properties.getAllValues()[i];

    AnalyticsEntry entry;
    entry.line = line;
    entry.sourceName = sourceFileNameOf (sourcePath);
    entry.criticality = level;
    entry.text = message + propertyText;
    enqueue (entry);
}

void SvAnalyticsManager::setUserData (const juce::String& userName)
{
    const juce::ScopedLock sl (instanceLock);

    if (instance == nullptr)
        return;

    const juce::ScopedLock fl (instance->fileLock);
    instance->userData = userName;
    instance->userDataCache.replaceWithText (userName, false, false, "\r\n");
}

bool SvAnalyticsManager::flushPendingEntries (int timeoutMs)
{
    const juce::ScopedLock sl (instanceLock);

    if (instance == nullptr)
        return false;

    // The writer thread may be the one that is stuck, holding the file: wait only so long.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    while (! instance->fileLock.tryEnter())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::Thread::sleep (5);
    }

    instance->writeEntriesLocked();
    instance->fileLock.exit();
    return true;
}

void SvAnalyticsManager::setSubscriptionLevel (int level) noexcept   { subscriptionLevel = level; }
int SvAnalyticsManager::getSubscriptionLevel() noexcept              { return subscriptionLevel; }

//==============================================================================
void SvAnalyticsManager::run()
{
    while (! threadShouldExit())
    {
        // Report submission joins here once crash reports are sent.
        submitPending.exchange (false);

        writePendingEntries();
        wait (500);
    }

    // Records queued just before shutdown are written too, not dropped.
    writePendingEntries();
}

void SvAnalyticsManager::writePendingEntries()
{
    const juce::ScopedLock fl (fileLock);
    writeEntriesLocked();
}

void SvAnalyticsManager::writeEntriesLocked()
{
    if (logFile == nullptr)
        return;   // inside a rotation: the entries wait for the next pass

    const auto user = userData;
    const juce::ScopedLock ql (queueLock);

    while (! queue.empty())
    {
        auto entry = std::move (queue.front());
        queue.pop_front();

        if (entry.text.isEmpty())
            continue;

        entry.userData = user;
        entry.timestamp = juce::Time::getCurrentTime().toISO8601 (true);
        logFile->write (entry.toString());
    }
}

//==============================================================================
void SvAnalyticsManager::timerCallback()
{
    rotateLogIfNeeded();
}

void SvAnalyticsManager::rotateLogIfNeeded()
{
    const juce::ScopedLock fl (fileLock);

    if (appLog.getSize() <= rotationThresholdBytes)
        return;

    // The previous working log has not been sent yet: keep it and let app.log grow.
    if (workingLog.getFullPathName().isNotEmpty() && workingLog.exists())
        return;

    logFile.reset();
    appLog.moveFileTo (workingLog);
    logFile = std::make_unique<SimpleFileLogger> (appLog);
    submitPending = true;
}

//==============================================================================
void logAnalyticsEvent (const juce::String& sourcePath, int line, int criticality, const juce::String& text)
{
    AnalyticsEntry entry;
    entry.line = line;
    entry.sourceName = sourcePath;
    entry.criticality = criticality;
    entry.text = text.removeCharacters ("\n");
    SvAnalyticsManager::enqueue (entry);

    if (criticality == Criticality::error)
        SvNotify::showMessageAsync ("Message", text);
}

void logAnalyticsValue (const juce::String& sourcePath, int line, const juce::String& name, const juce::String& value)
{
    AnalyticsEntry entry;
    entry.line = line;
    entry.sourceName = sourceFileNameOf (sourcePath);
    entry.criticality = Criticality::analytics;
    entry.text = name + ";; value=" + value;
    SvAnalyticsManager::enqueue (entry);
}
