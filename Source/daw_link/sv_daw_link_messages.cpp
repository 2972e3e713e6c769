/*
 * Turns the link's messages into bytes and back. A payload starts with one kind byte followed by a
 * serialised value tree, and an audio payload then carries its raw samples. The encoders write
 * that layout into a MemoryBlock; the decoders bound and check everything before they allocate or
 * hand over results. State structs travel as trees through matching write and read functions, and
 * the readers replace properties of an unexpected type with harmless defaults. The functions share
 * no state, so they work only on their arguments.
 */
#include "sv_daw_link_messages.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace dawlink
{

namespace
{
//==============================================================================
// Stored numbers are read with readStoredInt(): never an out-of-range conversion, never text
// parsed.

bool isNumber (const juce::var& value)
{
    // Text and a missing property (a void var) both fail this test, so callers fall back to their
    // default instead of having JUCE convert the value.
    return value.isInt() || value.isInt64() || value.isBool() || value.isDouble();
}

// The result is finite whatever was stored: NaN, infinity, text and a missing property all give
// 0.0, while a stored true gives 1.0. The range is left to the caller.
double toDouble (const juce::var& value)
{
    if (isNumber (value))
    {
        const auto v = (double)value;
        return std::isfinite (v) ? v : 0.0;
    }

    return 0.0;
}

// Numbers count as true when they differ from zero, so 2 is true. Text is false whatever it says,
// even "true".
bool toBool (const juce::var& value)
{
    if (value.isBool())
        return (bool)value;

    if (value.isInt() || value.isInt64())
        return (juce::int64)value != 0;

    if (value.isDouble())
        return (double)value != 0.0;

    return false;
}

// Numbers are not turned into text: a stored 5 gives an empty string.
juce::String toText (const juce::var& value)
{
    return value.isString() ? value.toString() : juce::String();
}

/** A gain that is not a number leaves the level alone rather than silencing or blasting it. */
float clampGain (double gain)
{
    // This must come before jlimit(), whose comparisons are all false for NaN and would let it
    // through.
    if (!std::isfinite (gain))
        return 1.0f;

    return (float)juce::jlimit (0.0, (double)limits::maxGain, gain);
}
} // namespace

//==============================================================================
void writeFrameHeader (juce::uint32 payloadSize, juce::uint8* dest) noexcept
{
    // The eight header bytes are little-endian on every machine, and dest must have room for them.
    // A payload size of 258 (0x102), for example, puts 02 01 00 00 at dest + 4.
    const juce::uint32 words[2] = {juce::ByteOrder::swapIfBigEndian (headerNumber),
                                   juce::ByteOrder::swapIfBigEndian (payloadSize)};
    std::memcpy (dest, words, sizeof (words));
}

// Needs eight readable bytes at header. payloadSize is written only on success, so a caller must
// not use it after a failure.
juce::Result checkFrameHeader (const juce::uint8* header, juce::uint32& payloadSize) noexcept
{
    if (juce::ByteOrder::littleEndianInt (header) != headerNumber)
        return juce::Result::fail ("wrong frame header number");

    const auto size = juce::ByteOrder::littleEndianInt (header + 4);

    // The size is unsigned, so a huge announced length cannot pass as a negative number. A size of
    // 0 is accepted here.
    if (size > limits::maxPayloadSize)
        return juce::Result::fail ("frame too large: " + juce::String (size) + " bytes");

    payloadSize = size;
    return juce::Result::ok();
}

//==============================================================================
void encodeTreeMessage (const juce::ValueTree& tree, juce::MemoryBlock& block)
{
    block.reset();
    // The stream writes straight into block and trims it to the written length when destroyed, so
    // block is complete only once this function returns.
    juce::MemoryOutputStream out (block, false);
    out.writeByte ((char)MessageKind::valueTree);
    tree.writeToStream (out);
}

void encodeAudioMessage (const juce::AudioBuffer<float>& buffer, double sampleRate, int midiRoot,
                         bool restartSample, juce::MemoryBlock& block)
{
    juce::ValueTree tree{ids::audio};
    tree.setProperty (ids::channels, buffer.getNumChannels(), nullptr);
    tree.setProperty (ids::samples, buffer.getNumSamples(), nullptr);
    tree.setProperty (ids::sampleRateProperty, sampleRate, nullptr);
    tree.setProperty (ids::midiRoot, midiRoot, nullptr);
    tree.setProperty (ids::restartSample, restartSample, nullptr);

    block.reset();
    juce::MemoryOutputStream out (block, false);
    out.writeByte ((char)MessageKind::audio);
    tree.writeToStream (out);

    // Samples follow the tree without padding, one whole channel after another: 2 channels of 100
    // samples add 800 bytes. decodeAudioMessage() insists on exactly that amount.
    const auto numSamples = (size_t)buffer.getNumSamples();

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

#if JUCE_LITTLE_ENDIAN
        out.write (samples, numSamples * sizeof (float));
#else
        for (size_t i = 0; i < numSamples; ++i)
            out.writeFloat (samples[i]);
#endif
    }
}

juce::Result decodeAudioMessage (const juce::MemoryBlock& payload, AudioMessage& result)
{
    if (payload.getSize() < 2 || payload[0] != (char)MessageKind::audio)
        return juce::Result::fail ("not an audio message");

    const auto* body = static_cast<const juce::uint8*> (payload.getData()) + 1;
    const auto bodySize = payload.getSize() - 1;
    juce::ValueTree tree;
    size_t treeSize = 0;
    // treeSize receives the length of the serialised tree, which is the only way to tell where the
    // samples begin.
    const auto treeResult = readBoundedValueTree (body, bodySize, limits::treeReadLimits, tree, treeSize);

    if (treeResult.failed())
        return treeResult;

    const auto* sampleData = body + treeSize;
    const auto sampleBytes = bodySize - treeSize;

    if (!tree.isValid())
        return juce::Result::fail ("audio message without a tree");

    // The counts decide how much is allocated, so they are taken only as plain ints and must
    // describe exactly the bytes that follow the tree.
    const auto& channelsValue = tree.getProperty (ids::channels);
    const auto& samplesValue = tree.getProperty (ids::samples);

    if (!channelsValue.isInt() || !samplesValue.isInt())
        return juce::Result::fail ("audio message without channel and sample counts");

    const auto numChannels = (int)channelsValue;
    const auto numSamples = (int)samplesValue;

    if (numChannels < 0 || numChannels > limits::maxChannels || numSamples < 0)
        return juce::Result::fail ("audio message with counts out of range");

    // Widened before multiplying, because the product can exceed 32 bits: 2 channels of
    // 2,000,000,000 samples would need 16,000,000,000 bytes. A wrapped product could match a short
    // payload and lead to reads beyond its end.
    const auto expectedBytes = (juce::uint64)numChannels * (juce::uint64)numSamples * sizeof (float);

    if (expectedBytes != (juce::uint64)sampleBytes)
        return juce::Result::fail ("audio message of " + juce::String (numChannels) + " channels and " +
                                   juce::String (numSamples) + " samples carries " +
                                   juce::String ((juce::int64)sampleBytes) + " sample bytes");

    const auto sampleRate = toDouble (tree.getProperty (ids::sampleRateProperty));

    // A rate that is missing, text or not finite has become 0.0 and passes, so receivers must be
    // ready for a rate of 0.
    if (sampleRate < 0.0)
        return juce::Result::fail ("audio message with a negative sample rate");

    auto buffer = std::make_unique<juce::AudioBuffer<float>> (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer->getWritePointer (channel);
        // With 100 samples per channel, channel 1 starts at byte 400.
        const auto* source = sampleData + (size_t)channel * (size_t)numSamples * sizeof (float);

        for (int i = 0; i < numSamples; ++i)
        {
            // The samples follow a tree of arbitrary length and may be unaligned, so each is
            // assembled as an integer and its bit pattern copied: bytes 00 00 80 3F become
            // 0x3F800000, which is 1.0f.
            const auto bits = juce::ByteOrder::littleEndianInt (source + (size_t)i * sizeof (float));
            std::memcpy (samples + i, &bits, sizeof (float));

            // A NaN or infinity would reach the host's output.
            if (!std::isfinite (samples[i]))
                return juce::Result::fail ("audio message with non-finite samples");
        }
    }

    // The result is filled only after every check has passed, so a failed decode leaves the
    // caller's AudioMessage as it was.
    result.buffer = std::move (buffer);
    result.sampleRate = sampleRate;
    // A message without a root note gets 60; a stored 200 is limited to 127.
    result.midiRoot = tree.hasProperty (ids::midiRoot)
                          ? juce::jlimit (0, 127, readStoredInt (tree.getProperty (ids::midiRoot)))
                          : 60;
    result.restartSample =
        tree.hasProperty (ids::restartSample) && toBool (tree.getProperty (ids::restartSample));
    return juce::Result::ok();
}

// Success does not mean the tree is valid. Unlike decodeAudioMessage(), this passes an invalid
// tree on, and the caller must test isValid().
juce::Result decodeTreeMessage (const juce::MemoryBlock& payload, juce::ValueTree& tree)
{
    if (payload.getSize() < 2 || payload[0] != (char)MessageKind::valueTree)
        return juce::Result::fail ("not a value-tree message");

    size_t bytesUsed = 0;
    return readBoundedValueTree (static_cast<const juce::uint8*> (payload.getData()) + 1,
                                 payload.getSize() - 1, limits::treeReadLimits, tree, bytesUsed);
}

//==============================================================================
juce::ValueTree writeClientState (const ClientState& state)
{
    juce::ValueTree tree{ids::serverState};
    tree.setProperty (ids::computerName, state.computerName, nullptr);
    tree.setProperty (ids::isPlaying, state.isPlaying, nullptr);
    tree.setProperty (ids::gain, (double)state.gain, nullptr);
    tree.setProperty (ids::playCompleteSample, state.playCompleteSample, nullptr);
    tree.setProperty (ids::playUsingSequence, state.playUsingSequence, nullptr);
    tree.setProperty (ids::isLooping, state.isLooping, nullptr);
    return tree;
}

// The state travels as the first child of the message, where readClientStateMessage() looks for
// it.
juce::ValueTree makeClientStateMessage (const ClientState& state)
{
    juce::ValueTree message{ids::clientState};
    message.appendChild (writeClientState (state), nullptr);
    return message;
}

ClientState readClientState (const juce::ValueTree& child)
{
    ClientState state;
    state.computerName = toText (child.getProperty (ids::computerName));
    state.isPlaying = toBool (child.getProperty (ids::isPlaying));
    // A gain that is missing or text counts as 0.0, whereas a stored NaN or infinity reaches
    // clampGain() and becomes 1.0.
    const auto& gain = child.getProperty (ids::gain);
    state.gain = clampGain (isNumber (gain) ? (double)gain : 0.0);
    state.playCompleteSample = toBool (child.getProperty (ids::playCompleteSample));
    state.playUsingSequence = toBool (child.getProperty (ids::playUsingSequence));
    state.isLooping = toBool (child.getProperty (ids::isLooping));
    return state;
}

ClientState readClientStateMessage (const juce::ValueTree& message)
{
    // Without a child, getChild() returns an invalid tree whose properties are all void, so the
    // state comes back with empty text, false flags and a gain of 0.
    return readClientState (message.getChild (0));
}

juce::ValueTree writeServerState (const ServerState& state)
{
    juce::ValueTree tree{ids::serverState};
    tree.setProperty (ids::computerName, state.computerName, nullptr);
    tree.setProperty (ids::pluginHostDescription, state.pluginHostDescription, nullptr);
    tree.setProperty (ids::tempo, state.tempo, nullptr);
    tree.setProperty (ids::sampleRate, state.sampleRate, nullptr);
    tree.setProperty (ids::canPlayNow, state.canPlayNow, nullptr);
    tree.setProperty (ids::transportState, state.transportState, nullptr);
    // The version sent is this build's constant; state.version is ignored when writing and filled
    // only by readServerState().
    tree.setProperty (ids::version, protocolVersion, nullptr);
    return tree;
}

// Neither the tree's type nor its version is checked here, and numbers are not limited to a range,
// so tempo and sampleRate may be zero or negative.
ServerState readServerState (const juce::ValueTree& tree)
{
    ServerState state;
    state.computerName = toText (tree.getProperty (ids::computerName));
    state.pluginHostDescription = toText (tree.getProperty (ids::pluginHostDescription));
    state.tempo = toDouble (tree.getProperty (ids::tempo));
    state.sampleRate = toDouble (tree.getProperty (ids::sampleRate));
    state.canPlayNow = toBool (tree.getProperty (ids::canPlayNow));
    state.transportState = readStoredInt (tree.getProperty (ids::transportState));
    state.version = readStoredInt (tree.getProperty (ids::version));
    return state;
}

//==============================================================================
juce::ValueTree makeRestartMessage()
{
    // The type alone is the message; it carries no properties.
    return juce::ValueTree{ids::restart};
}

juce::ValueTree makeSeekMessage (int samplePosition, bool resetBeatOffset)
{
    juce::ValueTree tree{ids::position};
    tree.setProperty (ids::pos, samplePosition, nullptr);
    tree.setProperty (ids::resetBeatOffset, resetBeatOffset, nullptr);
    return tree;
}

int readPosition (const juce::ValueTree& tree)
{
    // Works for trees from both makeSeekMessage() and makePositionReport(), which share their type
    // and the pos property and differ in the second one.
    return readStoredInt (tree[ids::pos]);
}

juce::ValueTree makePositionReport (int samplePosition, double peak)
{
    juce::ValueTree tree{ids::position};
    tree.setProperty (ids::pos, samplePosition, nullptr);
    tree.setProperty (ids::peak, peak, nullptr);
    return tree;
}

juce::ValueTree makePluginStartedMessage()
{
    return juce::ValueTree{ids::pluginStarted};
}

} // namespace dawlink
