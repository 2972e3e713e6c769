#include "sv_report_uploader.h"
#include "sv_url.h"
#include "sv_web_input_stream.h"

#include <zel/zel_bounded_json_reader.h>

SvReportUploader::SvReportUploader() = default;

SvReportUploader::~SvReportUploader()
{
    jassert (currentStream == nullptr); // the owner cancels and stops its thread first
}

juce::String SvReportUploader::postFileAsForm (const juce::String& address,
                                               const juce::StringPairArray& parameters,
                                               const juce::String& fieldName, const juce::File& file,
                                               const juce::String& mimeType)
{
    SvURL url (address);

    for (int i = 0; i < parameters.size(); ++i)
        url.addParameter (parameters.getAllKeys()[i], parameters.getAllValues()[i]);

    // The part is announced under the file's own name: the folders of the user's data folder
    // are nobody else's business. The URL's reference-counted array takes ownership of it.
    url = url.withUpload (new SvURL::Upload (fieldName, file.getFileName(), mimeType, file));

    SvWebInputStream stream (url, true);
    stream.withConnectionTimeout (connectionTimeoutMs);

    {
        const juce::ScopedLock sl (lock);

        if (cancelled)
            return {};

        currentStream = &stream;
    }

    juce::String reply;

    if (stream.connect() && !stream.isError())
    {
        const auto status = stream.getStatusCode();

        // A reply longer than any the server sends is no confirmation, and is not kept.
        if (status >= 200 && status < 300 && zel::readTextWithinSize (stream, maxReplyBytes, reply).failed())
            reply.clear();
    }

    // A cancel from now on finds nothing to end; the stream goes once the lock is let go.
    const juce::ScopedLock sl (lock);
    currentStream = nullptr;

    return cancelled ? juce::String() : reply;
}

void SvReportUploader::cancel()
{
    const juce::ScopedLock sl (lock);
    cancelled = true;

    if (currentStream != nullptr)
        currentStream->cancel();
}
