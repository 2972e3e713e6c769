#pragma once

#include "z_report_upload.h"
#include "z_simple_file_logger.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

//==============================================================================
/** One queued line of the usage-event log. */
struct AnalyticsEntry
{
    int line = 0;            // line of the call site (not written)
    juce::String sourceName; // file name of the call site (not written)
    int criticality = 0;
    juce::String text;      // the message field
    juce::String userData;  // filled when the entry is written
    juce::String timestamp; // filled when the entry is written

    /** The six fields of a log line, in this order and joined by ";; ":
        timestamp=, criticality= (the name), userData=, appVersion=, subscription=, message=.
    */
    juce::String toString() const;
};

//==============================================================================
/**
    The usage-event log: one per process, created first by the application and destroyed last.

    Records from any thread are queued and written by the manager's own thread ("z crash report
    submitter") as one line each to app.log in the data folder. Every 10 minutes, and once at
    start, an app.log over 1024 bytes is moved to app_working.log to be sent with the next
    report, unless the previous working log has not been sent yet.

    The static entry points do nothing while no manager exists, so services may log before the
    application has made one and after it is gone.

    While it lives, the manager also receives the helper framework's problem reports: each is
    logged as a warning and handed to ErrorDialogPolicy, which shows them to the user.

    Crash reports: the manager installs the crash handler (unless the marker file
    "disable_sonivault_crash_handler.txt" is in the home folder), which writes an unconfirmed
    crash file. At the next start the user is asked whether to send it; a yes makes it
    "windows.dmp". The thread's first pass, and the pass after every rotation, sends
    "crash_report.txt", "windows.dmp" and "app_working.log" one by one to the address in the
    option crash_report_url, and deletes each file whose reply contains "Status=Ok". Files over
    18000000 bytes get the extension ".large" and are not sent. Without an address nothing is sent.

    Reports go out through the uploader the installed factory makes (see
    setReportUploaderFactory()): in the application, one that sends through the process's network
    worker and holds a reference on it for the manager's whole life. Without a factory nothing is
    sent either.
*/
class SvAnalyticsManager : private juce::Thread, private juce::Timer
{
public:
    /** Creates the process's manager for a data folder and starts its thread.
        Create it on the message thread; only one may exist at a time.
    */
    SvAnalyticsManager (const juce::File& dataFolder, const juce::String& appName);

    /** Stops the thread after it has written every entry queued so far. */
    ~SvAnalyticsManager() override;

    //==============================================================================
    /** Queues a record; the message field is the message followed by ";; key=value" for every
        property. Used by LogEvent::post(). Any thread.
    */
    static void submitLogEvent (const juce::String& sourcePath, int line, int level,
                                const juce::String& message, const juce::StringPairArray& properties);

    /** Queues an entry and wakes the writer. Any thread. */
    static void enqueue (const AnalyticsEntry& entry);

    /** Sets the user name written with every later line and remembers it in analytics.cache for
        the next start. Message thread.
    */
    static void setUserData (const juce::String& userName);

    /**
        Writes every queued entry now, on the calling thread, waiting at most timeoutMs for the
        writer thread to let go of the file.

        For the moment before the process ends on purpose, when the writer thread will not get
        another turn. @returns false when nothing could be written.
    */
    static bool flushPendingEntries (int timeoutMs);

    /** Moves an app.log over 1024 bytes to app_working.log, unless that file exists. Runs by
        itself at start and every 10 minutes; message thread.
    */
    void rotateLogIfNeeded();

    //==============================================================================
    /** What the system-information records say about the displays. */
    struct DisplayDescription
    {
        juce::String userAreas; // "x y width height" per display, joined by ";"
        double mainScale = 1.0; // the main display's scale factor
    };

    /** Installs the function that describes the displays for the system-information records.
        The foundation cannot ask the windowing system itself; the application installs one from
        its user-interface code before it creates the manager. Without one, the records say ""
        and 1.0.
    */
    static void setDisplayDescriber (std::function<DisplayDescription()> describer);

    /** Makes the uploader for the report files. */
    using ReportUploaderFactory = std::function<std::unique_ptr<ZReportUploader>()>;

    /** Installs how later managers make their report uploader: each manager makes one when it is
        created and keeps it until it is destroyed. The application installs the network layer's
        before it creates the manager; an empty function (the default) leaves reports unsent.
    */
    static void setReportUploaderFactory (ReportUploaderFactory factory);

    /** The file the crash handler writes, before the user has agreed to send it. */
    juce::File getUnconfirmedCrashFile() const { return dataFolder.getChildFile ("unconfirmed_crash.dmp"); }

    static constexpr juce::int64 maxReportBytes = 18000000;

    //==============================================================================
    /** The account's subscription level, written with every line. The account service sets it
        each time it reads the account; 0 before that. Any thread.
    */
    static void setSubscriptionLevel (int level) noexcept;
    static int getSubscriptionLevel() noexcept;

    static constexpr juce::int64 rotationThresholdBytes = 1024;
    static constexpr int rotationIntervalMs = 600000;

private:
    //==============================================================================
    class ProblemSink;

    std::atomic<bool> submitPending{true};
    std::unique_ptr<SimpleFileLogger> logFile; // null only inside a rotation
    juce::CriticalSection fileLock; // guards logFile, userData and the rotation; taken before queueLock
    juce::String userData;
    juce::CriticalSection queueLock; // guards queue
    std::deque<AnalyticsEntry> queue;
    const juce::File dataFolder, appLog, userDataCache, workingLog;
    const juce::String appName;
    juce::String reportUrl;
    std::unique_ptr<ZReportUploader> uploader; // made before the thread starts, destroyed after it stopped
    std::unique_ptr<ProblemSink> problemSink;

    void run() override;
    void timerCallback() override;
    void writePendingEntries();
    void writeEntriesLocked();
    void addToQueue (const AnalyticsEntry& entry);
    void collectSystemInfo();
    void askToSendCrashReport();
    void submitReports();
    void submitReport (const juce::String& fileName, const juce::String& fieldName);

    JUCE_DECLARE_WEAK_REFERENCEABLE (SvAnalyticsManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvAnalyticsManager)
};

//==============================================================================
/** Queues a log line with the text as it is, line feeds removed, and hands the unaltered text to
    ErrorDialogPolicy (which shows criticality 1 to the user). The source path is written
    unchanged.
*/
void logAnalyticsEvent (const juce::String& sourcePath, int line, int criticality, const juce::String& text);

/** Queues an "ANALYTICS" line whose message is the name, ";; value=" and the value. */
void logAnalyticsValue (const juce::String& sourcePath, int line, const juce::String& name,
                        const juce::String& value);
