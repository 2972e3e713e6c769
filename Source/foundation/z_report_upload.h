#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    How the usage-event manager sends a report file: one multipart form POST.

    The network layer provides the one the application uses (SvReportUploader), which sends
    through the process's network worker like every other request and holds a reference on that
    worker for as long as it lives. The foundation cannot see the network layer, so the
    application hands the manager a way to make one (SvAnalyticsManager::setReportUploaderFactory())
    before it creates the manager.
*/
class ZReportUploader
{
public:
    ZReportUploader() = default;
    virtual ~ZReportUploader() = default;

    /**
        Sends one file with the parameters as a multipart form POST and returns the reply's body.
        Blocks until the reply is in: call it on a worker thread.

        @param address     the report address
        @param parameters  sent as form fields before the file, in order
        @param fieldName   the form field that carries the file
        @param file        sent under its file name (never its folders) with the MIME type
        @returns the reply's body, or an empty text when no reply came, the reply had an error
                 status, or the upload was cancelled
    */
    virtual juce::String postFileAsForm (const juce::String& address, const juce::StringPairArray& parameters,
                                         const juce::String& fieldName, const juce::File& file,
                                         const juce::String& mimeType) = 0;

    /** Ends an upload under way at once and refuses every later one. Any thread; the owner calls
        it before it stops the thread that uploads.
    */
    virtual void cancel() = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (ZReportUploader)
};
