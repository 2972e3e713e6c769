#pragma once

#include "sv_api_request_sender.h"

//==============================================================================
/**
    The cloud data requests of the cloud API client: the stored audio content of items,
    addressed by its content hash, with its fingerprint and waveform. The contracts are those
    of the GenericApi operations of the same names.
*/
class SvCloudDataRequests
{
public:
    /** The sender must outlive this object. */
    explicit SvCloudDataRequests (SvApiRequestSender& sender);

    //==============================================================================
    /** Reads the waveform text of one hash: emptied on 404 (ServerOutcome::failed), left alone
        when no XML came; an answer without cloud_data gives ServerOutcome::rejected.
    */
    int getWaveform (const juce::String& sha, juce::String& waveform);

    /** Appends the waveforms of many hashes, asking in batches of
        SvApiRequestSender::maxUuidsPerRequest; an empty list still asks once.
    */
    int getWaveforms (const juce::StringArray& shas, std::vector<GenericApi::WaveformInfo>* results);

    /** Uploads a file as new content; a relative path or a missing file is refused without
        sending. The hash is not sent: the service hashes what it receives.
    */
    int uploadCloudData (const juce::String& sha, const juce::String& filePath);

    /** Asks whether the service holds content for a hash. */
    GenericApi::CloudDataExistsResult cloudDataExists (const juce::String& sha);

    /** Reads the fingerprint of an item's content. */
    int getFingerprint (const juce::String& uuid, juce::String& fingerprint);

private:
    SvApiRequestSender& sender;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCloudDataRequests)
};
