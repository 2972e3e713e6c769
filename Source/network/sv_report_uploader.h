#pragma once

#include "curl_worker_thread.h"

#include <foundation/z_report_upload.h>

class SvWebInputStream;

//==============================================================================
/**
    Sends the usage-event manager's report files through the process's network worker, as every
    other request of the application goes: HTTPS only, trusting only the shipped certificate
    bundle, logged in network.log.

    It holds a reference on the network worker from construction to destruction, so the worker
    lives at least as long as the manager that owns this.

    The application installs it with SvAnalyticsManager::setReportUploaderFactory() before it
    creates the manager.
*/
class SvReportUploader : public ZReportUploader
{
public:
    /** Takes a reference on the network worker (creating the worker on first use). */
    SvReportUploader();

    /** Gives the worker reference back. Cancel and wait for any upload first. */
    ~SvReportUploader() override;

    /** Sends the file and the parameters as one multipart form (see ZReportUploader). The
        transfer gives up when it cannot connect within 30 s or moves less than 100 bytes per
        second for 25 s, so a silent server cannot hold the caller for long.
    */
    juce::String postFileAsForm (const juce::String& address, const juce::StringPairArray& parameters,
                                 const juce::String& fieldName, const juce::File& file,
                                 const juce::String& mimeType) override;

    /** Ends the upload under way and refuses every later one. Any thread. */
    void cancel() override;

    /** The connection time-out of an upload. */
    static constexpr int connectionTimeoutMs = 30000;

    /** The longest reply read. The server confirms with a line holding "Status=Ok", or answers
        a short error page; anything longer is refused (an empty reply) as soon as it is seen to
        be, so that the submitter thread keeps no more of it in memory.
    */
    static constexpr juce::int64 maxReplyBytes = 64 * 1024;

private:
    CurlWorkerThread::ScopedReference workerReference;

    juce::CriticalSection lock;                // guards the two fields below
    SvWebInputStream* currentStream = nullptr; // the upload under way, owned by its caller
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvReportUploader)
};
