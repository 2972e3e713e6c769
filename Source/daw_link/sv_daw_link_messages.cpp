#include "sv_daw_link_messages.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace dawlink
{

namespace
{
// The type markers of juce::var's binary stream form.
enum VarMarker : juce::uint8
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8
};

//==============================================================================
/** Reads from a byte range and never past its end; every read says whether it succeeded. */
class BoundedReader
{
public:
    BoundedReader (const void* sourceData, size_t sourceSize) noexcept
        : data (static_cast<const juce::uint8*> (sourceData)), size (sourceSize)
    {
    }

    size_t getPosition() const noexcept { return position; }
    size_t getRemaining() const noexcept { return size - position; }
    const juce::uint8* current() const noexcept { return data + position; }

    bool readByte (juce::uint8& result) noexcept
    {
        if (getRemaining() < 1)
            return false;

        result = data[position++];
        return true;
    }

    bool readBytes (void* dest, size_t numBytes) noexcept
    {
        if (getRemaining() < numBytes)
            return false;

        std::memcpy (dest, data + position, numBytes);
        position += numBytes;
        return true;
    }

    bool skip (size_t numBytes) noexcept
    {
        if (getRemaining() < numBytes)
            return false;

        position += numBytes;
        return true;
    }

    /** OutputStream::writeCompressedInt's form: a size byte (0x80 for negative) and up to four
        magnitude bytes, least significant first. A size above four is corrupt, not a wider integer.
    */
    bool readCompressedInt (int& result) noexcept
    {
        juce::uint8 sizeByte = 0;

        if (!readByte (sizeByte))
            return false;

        const auto numBytes = (size_t)(sizeByte & 0x7f);

        if (numBytes > 4)
            return false;

        juce::uint8 bytes[4] = {};

        if (!readBytes (bytes, numBytes))
            return false;

        const auto magnitude = juce::ByteOrder::littleEndianInt (bytes);

        if (magnitude > (juce::uint32)std::numeric_limits<int>::max())
            return false;

        result = (sizeByte & 0x80) != 0 ? -(int)magnitude : (int)magnitude;
        return true;
    }

    /** Zero-terminated UTF-8; a missing terminator or invalid UTF-8 is a failure. */
    bool readString (juce::String& result)
    {
        const auto* start = reinterpret_cast<const char*> (current());
        const auto* terminator = static_cast<const char*> (std::memchr (start, 0, getRemaining()));

        if (terminator == nullptr)
            return false;

        const auto length = (size_t)(terminator - start);

        if (!isValidUtf8 (start, length))
            return false;

        result = juce::String::fromUTF8 (start, (int)length);
        position += length + 1;
        return true;
    }

    static bool isValidUtf8 (const char* text, size_t length)
    {
        return length == 0 || (length <= (size_t)std::numeric_limits<int>::max() &&
                               juce::CharPointer_UTF8::isValidString (text, (int)length));
    }

private:
    const juce::uint8* data;
    size_t size;
    size_t position = 0;
};

//==============================================================================
/** Rebuilds a juce::ValueTree from its binary stream form within the limits. */
class TreeDecoder
{
public:
    explicit TreeDecoder (BoundedReader& source) noexcept : in (source) {}

    juce::Result readTree (juce::ValueTree& result)
    {
        juce::ValueTree tree;

        if (!readTreeAt (tree, 0, true))
            return juce::Result::fail ("malformed tree: " + error);

        result = tree;
        return juce::Result::ok();
    }

private:
    BoundedReader& in;
    int numItems = 0;
    juce::String error;

    bool fail (const juce::String& reason)
    {
        error = reason;
        return false;
    }

    bool countItem() { return ++numItems <= limits::maxTreeItems || fail ("too many items"); }

    bool readTreeAt (juce::ValueTree& result, int depth, bool isTopLevel)
    {
        if (depth >= limits::maxTreeDepth)
            return fail ("nested too deeply");

        juce::String type;

        if (!in.readString (type))
            return fail ("bad type name");

        // As in juce::ValueTree::readFromStream, an empty type name stands for an invalid tree
        // and nothing of it follows. Only the outermost tree may be invalid: an invalid child
        // would leave the rest of the stream unaccounted for.
        if (type.isEmpty())
            return isTopLevel || fail ("child without a type");

        if (!countItem())
            return false;

        juce::ValueTree tree{juce::Identifier (type)};
        int numProperties = 0;

        if (!in.readCompressedInt (numProperties))
            return fail ("bad property count");

        if (numProperties < 0 || numProperties > limits::maxPropertiesPerTree)
            return fail ("property count out of range");

        for (int i = 0; i < numProperties; ++i)
        {
            juce::String name;
            juce::var value;

            if (!in.readString (name) || name.isEmpty())
                return fail ("bad property name");

            if (!countItem() || !readVar (value, depth + 1))
                return false;

            tree.setProperty (juce::Identifier (name), value, nullptr);
        }

        int numChildren = 0;

        if (!in.readCompressedInt (numChildren))
            return fail ("bad child count");

        if (numChildren < 0 || numChildren > limits::maxChildrenPerTree)
            return fail ("child count out of range");

        for (int i = 0; i < numChildren; ++i)
        {
            juce::ValueTree child;

            if (!readTreeAt (child, depth + 1, false))
                return false;

            tree.appendChild (child, nullptr);
        }

        result = tree;
        return true;
    }

    bool readVar (juce::var& result, int depth)
    {
        if (depth >= limits::maxTreeDepth)
            return fail ("nested too deeply");

        int numBytes = 0;

        if (!in.readCompressedInt (numBytes) || numBytes < 0)
            return fail ("bad value size");

        if (numBytes == 0)
        {
            result = juce::var();
            return true;
        }

        const auto contentSize = (size_t)numBytes - 1;
        juce::uint8 marker = 0;

        if (!in.readByte (marker) || in.getRemaining() < contentSize)
            return fail ("truncated value");

        switch (marker)
        {
            case markerInt:
            {
                juce::uint8 bytes[4];

                if (contentSize != sizeof (bytes) || !in.readBytes (bytes, sizeof (bytes)))
                    return fail ("bad int value");

                result = (int)juce::ByteOrder::littleEndianInt (bytes);
                return true;
            }

            case markerInt64:
            {
                juce::uint8 bytes[8];

                if (contentSize != sizeof (bytes) || !in.readBytes (bytes, sizeof (bytes)))
                    return fail ("bad int64 value");

                result = (juce::int64)juce::ByteOrder::littleEndianInt64 (bytes);
                return true;
            }

            case markerBoolTrue:
            case markerBoolFalse:
                if (contentSize != 0)
                    return fail ("bad bool value");

                result = (marker == markerBoolTrue);
                return true;

            case markerDouble:
            {
                juce::uint8 bytes[8];

                if (contentSize != sizeof (bytes) || !in.readBytes (bytes, sizeof (bytes)))
                    return fail ("bad double value");

                const auto bits = juce::ByteOrder::littleEndianInt64 (bytes);
                double value = 0.0;
                std::memcpy (&value, &bits, sizeof (value));

                if (!std::isfinite (value))
                    return fail ("non-finite double");

                result = value;
                return true;
            }

            case markerString:
            {
                // The writer stores the text and a terminating zero; text stops at the first zero.
                const auto* start = reinterpret_cast<const char*> (in.current());
                const auto* terminator = static_cast<const char*> (std::memchr (start, 0, contentSize));
                const auto length = terminator != nullptr ? (size_t)(terminator - start) : contentSize;

                if (!BoundedReader::isValidUtf8 (start, length))
                    return fail ("text is not UTF-8");

                result = juce::String::fromUTF8 (start, (int)length);
                return in.skip (contentSize);
            }

            case markerBinary:
                result = juce::MemoryBlock (in.current(), contentSize);
                return in.skip (contentSize);

            case markerArray:
            {
                const auto end = in.getPosition() + contentSize;
                int numElements = 0;

                if (!in.readCompressedInt (numElements) || numElements < 0 ||
                    numElements > limits::maxTreeItems)
                    return fail ("bad array size");

                juce::Array<juce::var> elements;

                for (int i = 0; i < numElements; ++i)
                {
                    juce::var element;

                    if (!countItem() || !readVar (element, depth + 1))
                        return false;

                    elements.add (element);
                }

                if (in.getPosition() != end)
                    return fail ("array size mismatch");

                result = elements;
                return true;
            }

            default:
                // Unknown and "undefined" values are skipped and read as empty, as JUCE does.
                result = juce::var();
                return in.skip (contentSize);
        }
    }
};

//==============================================================================
// Property readers that take any numeric type, as JUCE's conversions do, but never convert an
// out-of-range double to int (undefined behaviour) and never parse text: a text value reads as 0.
int toInt (const juce::var& value)
{
    if (value.isInt() || value.isBool())
        return (int)value;

    if (value.isInt64() || value.isDouble())
    {
        const auto v = (double)value;

        if (!std::isfinite (v))
            return 0;

        return (int)juce::jlimit ((double)std::numeric_limits<int>::min(),
                                  (double)std::numeric_limits<int>::max(), v);
    }

    return 0;
}

bool isNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isBool() || value.isDouble();
}

double toDouble (const juce::var& value)
{
    if (isNumber (value))
    {
        const auto v = (double)value;
        return std::isfinite (v) ? v : 0.0;
    }

    return 0.0;
}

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

juce::String toText (const juce::var& value)
{
    return value.isString() ? value.toString() : juce::String();
}

/** A gain that is not a number leaves the level alone rather than silencing or blasting it. */
float clampGain (double gain)
{
    if (!std::isfinite (gain))
        return 1.0f;

    return (float)juce::jlimit (0.0, (double)limits::maxGain, gain);
}
} // namespace

//==============================================================================
void writeFrameHeader (juce::uint32 payloadSize, juce::uint8* dest) noexcept
{
    const juce::uint32 words[2] = {juce::ByteOrder::swapIfBigEndian (headerNumber),
                                   juce::ByteOrder::swapIfBigEndian (payloadSize)};
    std::memcpy (dest, words, sizeof (words));
}

juce::Result checkFrameHeader (const juce::uint8* header, juce::uint32& payloadSize) noexcept
{
    if (juce::ByteOrder::littleEndianInt (header) != headerNumber)
        return juce::Result::fail ("wrong frame header number");

    const auto size = juce::ByteOrder::littleEndianInt (header + 4);

    if (size > limits::maxPayloadSize)
        return juce::Result::fail ("frame too large: " + juce::String (size) + " bytes");

    payloadSize = size;
    return juce::Result::ok();
}

//==============================================================================
void encodeTreeMessage (const juce::ValueTree& tree, juce::MemoryBlock& block)
{
    block.reset();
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

    BoundedReader in (static_cast<const juce::uint8*> (payload.getData()) + 1, payload.getSize() - 1);
    juce::ValueTree tree;
    const auto treeResult = TreeDecoder (in).readTree (tree);

    if (treeResult.failed())
        return treeResult;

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

    const auto expectedBytes = (juce::uint64)numChannels * (juce::uint64)numSamples * sizeof (float);

    if (expectedBytes != (juce::uint64)in.getRemaining())
        return juce::Result::fail ("audio message of " + juce::String (numChannels) + " channels and " +
                                   juce::String (numSamples) + " samples carries " +
                                   juce::String ((juce::int64)in.getRemaining()) + " sample bytes");

    const auto sampleRate = toDouble (tree.getProperty (ids::sampleRateProperty));

    if (sampleRate < 0.0)
        return juce::Result::fail ("audio message with a negative sample rate");

    auto buffer = std::make_unique<juce::AudioBuffer<float>> (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer->getWritePointer (channel);
        const auto* source = in.current() + (size_t)channel * (size_t)numSamples * sizeof (float);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto bits = juce::ByteOrder::littleEndianInt (source + (size_t)i * sizeof (float));
            std::memcpy (samples + i, &bits, sizeof (float));

            // A NaN or infinity would reach the host's output.
            if (!std::isfinite (samples[i]))
                return juce::Result::fail ("audio message with non-finite samples");
        }
    }

    result.buffer = std::move (buffer);
    result.sampleRate = sampleRate;
    result.midiRoot = tree.hasProperty (ids::midiRoot)
                          ? juce::jlimit (0, 127, toInt (tree.getProperty (ids::midiRoot)))
                          : 60;
    result.restartSample =
        tree.hasProperty (ids::restartSample) && toBool (tree.getProperty (ids::restartSample));
    return juce::Result::ok();
}

juce::Result decodeTreeMessage (const juce::MemoryBlock& payload, juce::ValueTree& tree)
{
    if (payload.getSize() < 2 || payload[0] != (char)MessageKind::valueTree)
        return juce::Result::fail ("not a value-tree message");

    size_t bytesUsed = 0;
    return readTree (static_cast<const juce::uint8*> (payload.getData()) + 1, payload.getSize() - 1, tree,
                     bytesUsed);
}

juce::Result readTree (const void* data, size_t size, juce::ValueTree& tree, size_t& bytesUsed)
{
    BoundedReader in (data, size);
    const auto result = TreeDecoder (in).readTree (tree);

    if (result.wasOk())
        bytesUsed = in.getPosition();

    return result;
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
    const auto& gain = child.getProperty (ids::gain);
    state.gain = clampGain (isNumber (gain) ? (double)gain : 0.0);
    state.playCompleteSample = toBool (child.getProperty (ids::playCompleteSample));
    state.playUsingSequence = toBool (child.getProperty (ids::playUsingSequence));
    state.isLooping = toBool (child.getProperty (ids::isLooping));
    return state;
}

ClientState readClientStateMessage (const juce::ValueTree& message)
{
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
    tree.setProperty (ids::version, protocolVersion, nullptr);
    return tree;
}

ServerState readServerState (const juce::ValueTree& tree)
{
    ServerState state;
    state.computerName = toText (tree.getProperty (ids::computerName));
    state.pluginHostDescription = toText (tree.getProperty (ids::pluginHostDescription));
    state.tempo = toDouble (tree.getProperty (ids::tempo));
    state.sampleRate = toDouble (tree.getProperty (ids::sampleRate));
    state.canPlayNow = toBool (tree.getProperty (ids::canPlayNow));
    state.transportState = toInt (tree.getProperty (ids::transportState));
    state.version = toInt (tree.getProperty (ids::version));
    return state;
}

//==============================================================================
juce::ValueTree makeRestartMessage()
{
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
    return toInt (tree[ids::pos]);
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
