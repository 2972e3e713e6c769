// The DAW link's messages as a peer's bytes reach them: a frame header, then a payload decoded as
// an audio message and as a value-tree message, whose trees are read as the application and the
// plug-in read them. A decoded tree, encoded again, decodes to the same tree.

#include "sv_fuzz_input.h"

#include <daw_link/sv_daw_link_messages.h>

#include <cmath>

using fuzzinput::require;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size >= (size_t)dawlink::frameHeaderSize)
    {
        juce::uint32 payloadSize = 0;

        if (dawlink::checkFrameHeader (data, payloadSize).wasOk())
            require (payloadSize <= dawlink::limits::maxPayloadSize);
    }

    const juce::MemoryBlock payload (data, size);

    dawlink::AudioMessage audio;

    if (dawlink::decodeAudioMessage (payload, audio).wasOk())
    {
        require (audio.buffer != nullptr);
        require (audio.buffer->getNumChannels() <= dawlink::limits::maxChannels);
        require ((size_t)audio.buffer->getNumChannels() * (size_t)audio.buffer->getNumSamples() * sizeof (float) < size);
        require (std::isfinite (audio.sampleRate) && audio.sampleRate >= 0.0);
        require (audio.midiRoot >= 0 && audio.midiRoot <= 127);

        for (int channel = 0; channel < audio.buffer->getNumChannels(); ++channel)
            for (int i = 0; i < audio.buffer->getNumSamples(); ++i)
                require (std::isfinite (audio.buffer->getSample (channel, i)));
    }

    juce::ValueTree tree;

    if (dawlink::decodeTreeMessage (payload, tree).failed())
        return 0;

    const auto client = dawlink::readClientStateMessage (tree);
    require (client.gain >= 0.0f && client.gain <= dawlink::limits::maxGain);
    require (dawlink::readClientState (tree).gain <= dawlink::limits::maxGain);

    const auto server = dawlink::readServerState (tree);
    require (std::isfinite (server.tempo) && std::isfinite (server.sampleRate));
    dawlink::readPosition (tree);

    juce::MemoryBlock encoded;
    dawlink::encodeTreeMessage (tree, encoded);

    // Compared as bytes: juce::var's comparison of two empty binary values hands memcmp null.
    juce::ValueTree decoded;
    require (dawlink::decodeTreeMessage (encoded, decoded).wasOk());

    juce::MemoryBlock reencoded;
    dawlink::encodeTreeMessage (decoded, reencoded);
    require (reencoded == encoded);
    return 0;
}
