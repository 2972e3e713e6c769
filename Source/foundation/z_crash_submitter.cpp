/*
 * Gathers log records from any thread in a queue, writes them to app.log on a background thread
 * and posts crash reports and full logs to a server. Static entry points reach the single manager
 * through the instance pointer. A large app.log is renamed to app_working.log, and a crash file
 * the user agrees to send becomes windows.dmp; both set submitPending, which makes the thread
 * upload them. Where locks are nested, the order is instanceLock, then fileLock, then queueLock;
 * fileLock covers the log file and the user data.
 */
#include "z_crash_submitter.h"

#include "sv_build_info.h"
#include "sv_error_dialog_policy.h"
#include "sv_log_event.h"
#include "sv_notify.h"
#include "sv_utilities.h"
#include "z_crash_handler.h"

#include <zel/zel_app_options.h>
#include <zel/zel_problem_reporter.h>
#include <zel/zel_settings_keys.h>

namespace
{
// Guards the instance pointer, so that an entry point never uses a manager that is being
// destroyed. Held only for a pointer check and a queue append.
juce::CriticalSection instanceLock;
// Null before the manager is constructed and once its destructor has begun. Records sent in those
// periods are dropped without notice.
SvAnalyticsManager* instance = nullptr;

// Atomic because the writing thread reads it while formatting a line, without a lock. A line
// therefore carries the level at the time of writing, not of queueing.
std::atomic<int> subscriptionLevel{0};

juce::CriticalSection describerLock;
std::function<SvAnalyticsManager::DisplayDescription()> displayDescriber;

juce::CriticalSection uploaderFactoryLock;
// Asked once, in the manager's constructor; a factory set later does not affect a manager that
// already exists.
SvAnalyticsManager::ReportUploaderFactory uploaderFactory;

// Null when no factory is set. submitReport then posts nothing and leaves the files where they
// are.
std::unique_ptr<ZReportUploader> makeReportUploader()
{
    const juce::ScopedLock sl (uploaderFactoryLock);
    return uploaderFactory != nullptr ? uploaderFactory() : nullptr;
}

const juce::String crashQuestion (
    "Sorry, Sonivault crashed.  Send error report to Quillhaven for analysis on application restart?");
} // namespace

//==============================================================================
juce::String AnalyticsEntry::toString() const
{
    // The message comes last because its text may itself hold further ";; name=value" pairs, added
    // by submitLogEvent or logAnalyticsValue.
    return "timestamp=" + timestamp + ";; criticality=" + criticalityName (criticality) +
           ";; userData=" + userData + ";; appVersion=" + SONIVAULT_VERSION_STRING +
           ";; subscription=" + juce::String (SvAnalyticsManager::getSubscriptionLevel()) +
           ";; message=" + text;
}

//==============================================================================
// The helper framework's problems (a settings file that cannot be saved, a folder that cannot
// be made) are logged as warnings; ErrorDialogPolicy decides that the user sees them too.
class SvAnalyticsManager::ProblemSink : public zel::ProblemReporter::Sink
{
public:
    void problemReported (const juce::String& title, const juce::String& message) override
    {
        LogEvent (message, Criticality::warning, title, __FILE__, __LINE__)
            .withAdditionalData (message)
            .post();
        ErrorDialogPolicy::showIfDue (ErrorDialogPolicy::Source::frameworkProblem, Criticality::warning,
                                      title, message);
    }
};

//==============================================================================
SvAnalyticsManager::SvAnalyticsManager (const juce::File& folder, const juce::String& name)
    : juce::Thread ("z crash report submitter"), dataFolder (folder),
      appLog (folder.getChildFile ("app.log")), userDataCache (folder.getChildFile ("analytics.cache")),
      workingLog (folder.getChildFile ("app_working.log")), appName (name),
      problemSink (std::make_unique<ProblemSink>())
{
    {
        // From here on other threads can queue records. They wait in the queue, as
        // writeEntriesLocked does nothing until logFile exists.
        const juce::ScopedLock sl (instanceLock);
        jassert (instance == nullptr); // one manager per process
        instance = this;
    }

    reportUrl = zel::getAppOptions()->getValue (SettingsKeys::crash_report_url).toString().trim();
    uploader = makeReportUploader();
    logFile = std::make_unique<SimpleFileLogger> (appLog);

    if (!isCrashHandlerDisabled())
        installCrashHandler (getUnconfirmedCrashFile());

    // The name saved by an earlier setUserData labels this run's records until it is set again.
    if (userDataCache.existsAsFile())
        userData = userDataCache.loadFileAsString();

    zel::ProblemReporter::setSink (problemSink.get());
    collectSystemInfo();

    // The previous run's log is rotated before the thread can add this run's first lines to it,
    // so what moves does not depend on how quickly the thread starts.
    rotateLogIfNeeded();
    startThread (juce::Thread::Priority::background);
    startTimer (rotationIntervalMs);

    // Asking inside the crash was not possible; ask now, once the application is running.
    if (getUnconfirmedCrashFile().existsAsFile())
    {
        // The manager may be destroyed before the message loop gets to this call, so the lambda
        // checks a weak reference instead of capturing this.
        juce::WeakReference<SvAnalyticsManager> weakThis (this);
        juce::MessageManager::callAsync (
            [weakThis]
            {
                if (auto* manager = weakThis.get())
                    manager->askToSendCrashReport();
            });
    }
}

SvAnalyticsManager::~SvAnalyticsManager()
{
    // The reporter holds a plain pointer to problemSink, so it is cleared before that member is
    // destroyed.
    zel::ProblemReporter::setSink (nullptr);

    {
        // Taking the lock waits for an entry point that is still using the manager; after this
        // block no new one can reach it.
        const juce::ScopedLock sl (instanceLock);
        instance = nullptr;
    }

    stopTimer();

    // An upload under way would keep the thread from seeing that it should stop.
    signalThreadShouldExit();

    if (uploader != nullptr)
        uploader->cancel();

    // submitReport uses the uploader on the thread, so the uploader may be destroyed only after
    // the thread has ended.
    stopThreadOrCrash (*this);
    uploader.reset();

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

    // Cuts short the 500 ms wait in run, so that the entry is written soon.
    notify();
}

void SvAnalyticsManager::enqueue (const AnalyticsEntry& entry)
{
    const juce::ScopedLock sl (instanceLock);

    if (instance != nullptr)
        instance->addToQueue (entry);
}

// Flattens the properties into the message: "Saved" with size = 3 becomes "Saved;; size=3". An
// empty message without properties gives an empty text, which the writer skips.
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

    // The writing thread copies userData under this same lock, so it never sees a half-changed
    // string.
    const juce::ScopedLock fl (instance->fileLock);
    instance->userData = userName;
    instance->userDataCache.replaceWithText (userName, false, false, "\r\n");
}

// Writes the queue on the calling thread. It answers false when there is no manager or the file
// lock stays taken until the timeout; zero or a negative timeout still makes one attempt.
// instanceLock is held throughout, so other threads that log meanwhile wait as well.
bool SvAnalyticsManager::flushPendingEntries (int timeoutMs)
{
    const juce::ScopedLock sl (instanceLock);

    if (instance == nullptr)
        return false;

    // The writer thread may be the one that is stuck, holding the file: wait only so long.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax (0, timeoutMs);

    while (!instance->fileLock.tryEnter())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::Thread::sleep (5);
    }

    instance->writeEntriesLocked();
    instance->fileLock.exit();
    return true;
}

void SvAnalyticsManager::setSubscriptionLevel (int level) noexcept
{
    subscriptionLevel = level;
}
int SvAnalyticsManager::getSubscriptionLevel() noexcept
{
    return subscriptionLevel;
}

//==============================================================================
void SvAnalyticsManager::run()
{
    while (!threadShouldExit())
    {
        // The flag is cleared before the upload starts, so a request arriving during the upload is
        // kept for the next pass. Uploads run on this thread, and queued records wait until they
        // are over unless flushPendingEntries writes them.
        if (submitPending.exchange (false))
            submitReports();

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

// The caller must hold fileLock. queueLock is held for the whole pass, so a thread adding an entry
// waits until the queue has been emptied.
void SvAnalyticsManager::writeEntriesLocked()
{
    if (logFile == nullptr)
        return; // inside a rotation: the entries wait for the next pass

    const auto user = userData;
    const juce::ScopedLock ql (queueLock);

    while (!queue.empty())
    {
        auto entry = std::move (queue.front());
        queue.pop_front();

        if (entry.text.isEmpty())
            continue;

        // User and time are filled in here, so the timestamp tells when the line was written,
        // which can be later than when it was queued.
        entry.userData = user;
        entry.timestamp = juce::Time::getCurrentTime().toISO8601 (true);
        logFile->write (entry.toString());
    }
}

//==============================================================================
void SvAnalyticsManager::setReportUploaderFactory (ReportUploaderFactory factory)
{
    const juce::ScopedLock sl (uploaderFactoryLock);
    uploaderFactory = std::move (factory);
}

void SvAnalyticsManager::setDisplayDescriber (std::function<DisplayDescription()> describer)
{
    const juce::ScopedLock sl (describerLock);
    displayDescriber = std::move (describer);
}

void SvAnalyticsManager::collectSystemInfo()
{
    DisplayDescription displays;

    {
        // The lock stays held while the describer runs, so the describer must not wait for a
        // thread that is calling setDisplayDescriber. Without a describer the default values are
        // logged.
        const juce::ScopedLock sl (describerLock);

        if (displayDescriber != nullptr)
            displays = displayDescriber();
    }

    auto region = juce::SystemStats::getUserRegion();

    const std::pair<const char*, juce::String> records[] = {
        {"system_type", "Linux (Desktop)"},
        {"system_os_name", juce::SystemStats::getOperatingSystemName()},
        {"system_ram", juce::String (juce::SystemStats::getMemorySizeInMegabytes() + 1)},
        {"system_cpus", juce::String (juce::SystemStats::getNumCpus())},
        {"system_language", juce::SystemStats::getDisplayLanguage()},
        {"system_region", region.isNotEmpty() ? region.substring (0, 255) : juce::String ("US")},
        {"system_is_64bit", "true"},
        {"system_displays", displays.userAreas},
        {"system_display_scaling", juce::String (displays.mainScale)},
        {"sv_git_version_string", SONIVAULT_BUILD_TAG},
    };

    // The message is left empty; the record's name goes in as the title and its value as
    // additional data.
    for (auto& [name, value] : records)
        LogEvent ({}, Criticality::info, name, __FILE__, __LINE__).withAdditionalData (value).post();
}

// The answer can come long after the question, even after the manager is gone. In that case the
// crash file stays untouched, and the next start finds it and asks again.
void SvAnalyticsManager::askToSendCrashReport()
{
    juce::WeakReference<SvAnalyticsManager> weakThis (this);

    SvNotify::getInstance()->askYesNo (
        0, "Crash", crashQuestion,
        [weakThis] (SvNotify::ButtonResult answer)
        {
            const bool send = answer == SvNotify::firstButton;
            auto* manager = weakThis.get();

            if (manager == nullptr)
                return;

            auto crashFile = manager->getUnconfirmedCrashFile();

            // The new name is the one submitReports looks for. Any answer but the first button, or
            // a failed rename, leads to the deletion below, so the same crash is not asked about
            // again.
            if (send && crashFile.moveFileTo (manager->dataFolder.getChildFile ("windows.dmp")))
            {
                // Set before the notify, so that the woken thread finds the request.
                manager->submitPending = true;
                manager->notify();
            }
            else
            {
                crashFile.deleteFile();
            }
        });
}

void SvAnalyticsManager::submitReports()
{
    submitReport ("crash_report.txt", "crash_report_file");
    submitReport ("windows.dmp", "windows_dmp");
    // Deleting this file after a confirmed upload also makes room for the next rotation, which is
    // held back while it exists.
    submitReport ("app_working.log", "log_file");
}

void SvAnalyticsManager::submitReport (const juce::String& fileName, const juce::String& fieldName)
{
    const auto file = dataFolder.getChildFile (fileName);
    const auto size = file.existsAsFile() ? file.getSize() : 0;

    // An oversized file is renamed, app_working.log to app_working.large for example, so that it
    // is not considered again and no longer blocks rotation. This happens even when no address or
    // uploader is set. The logged size is in whole megabytes, rounded down: 7000000 bytes gives 6.
    if (size > maxReportBytes)
    {
        file.moveFileTo (file.withFileExtension ("large"));
        logAnalyticsEvent (__FILE__, __LINE__, Criticality::warning,
                           "did not send large log file Mb=" + juce::String (size / 1048576) +
                               " name=" + fileName);
        return;
    }

    if (size <= 0 || reportUrl.isEmpty() || uploader == nullptr)
        return;

    juce::String user;

    {
        // Copied under a short lock: holding fileLock during the upload would make log writing and
        // flushPendingEntries wait for the network.
        const juce::ScopedLock fl (fileLock);
        user = userData;
    }

    juce::StringPairArray parameters;
    parameters.set ("version", SONIVAULT_VERSION_STRING);
    parameters.set ("plugin", appName);
    parameters.set ("userdata", user);

    const auto reply = uploader->postFileAsForm (reportUrl, parameters, fieldName, file, "text/plain");

    // The server confirms with this exact token; anything else means "offer it again next time".
    if (reply.contains ("Status=Ok"))
        file.deleteFile();
}

//==============================================================================
void SvAnalyticsManager::timerCallback()
{
    rotateLogIfNeeded();
}

// Called from the constructor and the timer, while the thread may be writing; fileLock keeps a
// line from being written halfway through the switch of files.
void SvAnalyticsManager::rotateLogIfNeeded()
{
    const juce::ScopedLock fl (fileLock);

    if (appLog.getSize() <= rotationThresholdBytes)
        return;

    // The previous working log has not been sent yet: keep it and let app.log grow.
    if (workingLog.getFullPathName().isNotEmpty() && workingLog.exists())
        return;

    // The logger is destroyed before the rename and a new one is made on the same path afterwards,
    // so later lines go to a new app.log and not to the file awaiting upload.
    logFile.reset();
    appLog.moveFileTo (workingLog);
    logFile = std::make_unique<SimpleFileLogger> (appLog);
    // No notify is needed: the thread sees the flag on its next pass, normally within 500 ms.
    submitPending = true;
}

//==============================================================================
void logAnalyticsEvent (const juce::String& sourcePath, int line, int criticality, const juce::String& text)
{
    AnalyticsEntry entry;
    entry.line = line;
    entry.sourceName = sourcePath;
    entry.criticality = criticality;
    // Newlines are taken out to keep the record on one line, so "a\nb" is logged as "ab". The
    // dialog below gets the text with its line breaks.
    entry.text = text.removeCharacters ("\n");
    SvAnalyticsManager::enqueue (entry);
    ErrorDialogPolicy::showIfDue (ErrorDialogPolicy::Source::usageLogLine, criticality, "Message", text);
}

void logAnalyticsValue (const juce::String& sourcePath, int line, const juce::String& name,
                        const juce::String& value)
{
    AnalyticsEntry entry;
    entry.line = line;
    entry.sourceName = sourceFileNameOf (sourcePath);
    entry.criticality = Criticality::analytics;
    // A name "zoom" with the value "2" is logged as "zoom;; value=2". The text is never empty, so
    // the writer does not skip it even when both arguments are.
    entry.text = name + ";; value=" + value;
    SvAnalyticsManager::enqueue (entry);
}
