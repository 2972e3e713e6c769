#include "sv_api_cloud_data.h"
#include "api_answer_xml.h"
#include "sv_api_cloud_items.h"
#include "sv_api_detail.h"

#include <foundation/sv_log_event.h>

namespace
{
using sv_api_detail::namedChildText;
using sv_api_detail::plainLogLine;
} // namespace

//==============================================================================
SvCloudDataRequests::SvCloudDataRequests (SvApiRequestSender& senderToUse) : sender (senderToUse) {}

//==============================================================================
int SvCloudDataRequests::getWaveform (const juce::String& sha, juce::String& waveform)
{
    if (sender.isOffline())
        return ServerOutcome::noConnection;

    int status = 0;
    const auto xml = sender.requestXmlPlain (
        sender.apiUrl ("/api/cloud_data/waveform.xml").withParameter ("cloud_data[sha]", sha), status, "GET");

    if (status == 404)
    {
        waveform = {};
        return ServerOutcome::failed;
    }

    if (xml != nullptr)
    {
        const auto field = readCloudDataFieldXml (*xml, "waveform");

        if (!field.has_value())
            return ServerOutcome::rejected;

        waveform = *field;
    }

    return ServerOutcome::fromStatus (status);
}

int SvCloudDataRequests::getWaveforms (const juce::StringArray& shas,
                                       std::vector<GenericApi::WaveformInfo>* results)
{
    if (sender.isOffline() || results == nullptr)
        return ServerOutcome::noConnection;

    int status = 0;
    int start = 0;

    // An empty list still asks once: the answer to no hashes is whatever the service sends.
    do
    {
        auto address = sender.apiUrl ("/api/cloud_data/waveform.xml");
        const auto end = juce::jmin (start + SvApiRequestSender::maxUuidsPerRequest, shas.size());

        for (int i = start; i < end; ++i)
            address.addParameter ("cloud_data[sha][]", shas[i]);

        const auto xml = sender.requestXmlPlain (address, status, "GET");

        if (status == 404)
            return ServerOutcome::failed;

        if (xml == nullptr)
            return ServerOutcome::fromStatus (status);

        for (auto* entry : xml->getChildIterator())
            results->push_back (
                {namedChildText (*entry, "fingerprint"), namedChildText (*entry, "waveform")});

        start = end;
    } while (start < shas.size());

    return ServerOutcome::fromStatus (status);
}

int SvCloudDataRequests::uploadCloudData (const juce::String& sha, const juce::String& filePath)
{
    juce::ignoreUnused (sha); // the service hashes what it receives

    if (sender.isOffline())
        return ServerOutcome::noConnection;

    // A relative path would name a file in whatever folder the program happens to run in.
    const auto file = juce::File::isAbsolutePath (filePath) ? juce::File (filePath) : juce::File();

    if (!file.existsAsFile())
    {
        SV_LOG_EVENT ({}, Criticality::warning, "Tried to upload a nonexistent file to the server ")
            .withFilename (filePath)
            .post();

        sender.log (plainLogLine, "upload of nonexistent file: " + filePath);
        return ServerOutcome::rejected;
    }

    // The part is named after the file alone: the folders it sits in are nobody else's business.
    const auto address = sender.apiUrl ("/api/cloud_data.xml")
                             .withUpload (new SvURL::Upload ("cloud_data[src]", file.getFileName(),
                                                             "application/octet-stream", file));

    return sender.sendForOutcome (address, true, "POST");
}

GenericApi::CloudDataExistsResult SvCloudDataRequests::cloudDataExists (const juce::String& sha)
{
    GenericApi::CloudDataExistsResult result;

    if (!sender.acceptRouteSegment (sha, "ask for cloud data whose hash is not a plain name"))
    {
        result.outcome = ServerOutcome::rejected;
        return result;
    }

    int status = 0;
    const auto body = sender.requestText (sender.apiUrl ("/api/cloud_data/" + sha + "/exists.xml"), false,
                                          status, nullptr, "GET");

    result.exists = body.contains ("true");
    result.outcome = ServerOutcome::fromStatus (status);
    return result;
}

int SvCloudDataRequests::getFingerprint (const juce::String& uuid, juce::String& fingerprint)
{
    if (sender.isOffline())
        return ServerOutcome::noConnection;

    return readCloudItemAnswer (sender, uuid, ".xml",
                                [&fingerprint] (const juce::XmlElement& xml)
                                {
                                    if (const auto field = readCloudDataFieldXml (xml, "fingerprint"))
                                        fingerprint = *field;
                                });
}
