#include "zel_bounded_value_tree_reader.h"

#include <cmath>
#include <cstring>
#include <limits>

// Compiled into the DAW plug-in as well, which builds its own JUCE: only juce_core and
// juce_data_structures may be used here.

namespace zel
{
namespace
{
// The type markers of juce::var's binary stream form.
enum ValueStreamMarker : juce::uint8
{
    streamMarkerInt = 1,
    streamMarkerBoolTrue = 2,
    streamMarkerBoolFalse = 3,
    streamMarkerDouble = 4,
    streamMarkerString = 5,
    streamMarkerInt64 = 6,
    streamMarkerArray = 7,
    streamMarkerBinary = 8
};

//==============================================================================
/** Reads from a byte range and never past its end; every read says whether it succeeded. */
class BoundedByteReader
{
public:
    BoundedByteReader (const void* sourceData, size_t sourceSize) noexcept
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

    /** Strict UTF-8: shortest forms only, no surrogates, nothing beyond U+10FFFF.
        juce::CharPointer_UTF8::isValidString lets overlong forms through, which juce::String
        then counts at their shortest length: a tree holding one is written back with its text's
        terminator missing, and the bytes no longer read as a tree.
    */
    static bool isValidUtf8 (const char* text, size_t length)
    {
        const auto* bytes = reinterpret_cast<const juce::uint8*> (text);

        if (length > (size_t)std::numeric_limits<int>::max())
            return false;

        for (size_t i = 0; i < length;)
        {
            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            // The continuation bytes each sequence needs, and the range of its second byte that
            // excludes overlong forms, surrogates and code points beyond U+10FFFF.
            size_t numContinuations = 0;
            juce::uint8 low = 0x80, high = 0xbf;

            if (lead >= 0xc2 && lead <= 0xdf)
            {
                numContinuations = 1;
            }
            else if (lead >= 0xe0 && lead <= 0xef)
            {
                numContinuations = 2;
                low = lead == 0xe0 ? 0xa0 : 0x80;
                high = lead == 0xed ? 0x9f : 0xbf;
            }
            else if (lead >= 0xf0 && lead <= 0xf4)
            {
                numContinuations = 3;
                low = lead == 0xf0 ? 0x90 : 0x80;
                high = lead == 0xf4 ? 0x8f : 0xbf;
            }
            else
            {
                return false;
            }

            if (length - i <= numContinuations || bytes[i + 1] < low || bytes[i + 1] > high)
                return false;

            for (size_t k = 2; k <= numContinuations; ++k)
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;

            i += numContinuations + 1;
        }

        return true;
    }

private:
    const juce::uint8* data;
    size_t size;
    size_t position = 0;
};

//==============================================================================
/** Rebuilds a juce::ValueTree from its binary stream form within the limits. */
class LimitedTreeDecoder
{
public:
    /** @param keepPartToUse   whether a failed read still hands back what was read before the
                               damage (see readBoundedValueTreeKeepingPart())
    */
    LimitedTreeDecoder (BoundedByteReader& source, const ValueTreeReadLimits& limitsToUse,
                        bool keepPartToUse) noexcept
        : in (source), limits (limitsToUse), keepPart (keepPartToUse)
    {
    }

    juce::Result readTree (juce::ValueTree& result)
    {
        juce::ValueTree tree;

        if (!readTreeAt (tree, 0, true))
        {
            if (keepPart)
                result = tree;

            return juce::Result::fail ("malformed tree: " + error);
        }

        result = tree;
        return juce::Result::ok();
    }

private:
    BoundedByteReader& in;
    const ValueTreeReadLimits& limits;
    const bool keepPart;
    int numItems = 0;
    juce::String error;

    bool fail (const juce::String& reason)
    {
        error = reason;
        return false;
    }

    bool countItem() { return ++numItems <= limits.maxItems || fail ("too many items"); }

    bool readTreeAt (juce::ValueTree& result, int depth, bool isTopLevel)
    {
        if (depth >= limits.maxDepth)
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

        if (numProperties < 0 || numProperties > limits.maxPropertiesPerTree)
            return fail ("property count out of range");

        for (int i = 0; i < numProperties; ++i)
        {
            juce::String name;
            juce::var value;

            if (!in.readString (name) || name.isEmpty())
                return fail ("bad property name");

            if (!countItem() || !readVar (value, depth + 1))
                return false;

            // JUCE never writes a name twice; setting it again would compare the two values, and
            // juce::var compares two empty binary values by handing memcmp null pointers.
            const juce::Identifier id (name);

            if (tree.hasProperty (id))
                return fail ("property named twice");

            tree.setProperty (id, value, nullptr);
        }

        int numChildren = 0;

        if (!in.readCompressedInt (numChildren) || numChildren < 0 || numChildren > limits.maxChildrenPerTree)
        {
            // Type and properties came whole: the tree is kept without children.
            if (keepPart)
                result = tree;

            return fail ("bad child count");
        }

        for (int i = 0; i < numChildren; ++i)
        {
            juce::ValueTree child;

            if (!readTreeAt (child, depth + 1, false))
            {
                // A child whose type and properties came whole stays, with the children it
                // had read whole; the tree ends there.
                if (keepPart)
                {
                    if (child.isValid())
                        tree.appendChild (child, nullptr);

                    result = tree;
                }

                return false;
            }

            tree.appendChild (child, nullptr);
        }

        result = tree;
        return true;
    }

    bool readVar (juce::var& result, int depth)
    {
        if (depth >= limits.maxDepth)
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
            case streamMarkerInt:
            {
                juce::uint8 bytes[4];

                if (contentSize != sizeof (bytes) || !in.readBytes (bytes, sizeof (bytes)))
                    return fail ("bad int value");

                result = (int)juce::ByteOrder::littleEndianInt (bytes);
                return true;
            }

            case streamMarkerInt64:
            {
                juce::uint8 bytes[8];

                if (contentSize != sizeof (bytes) || !in.readBytes (bytes, sizeof (bytes)))
                    return fail ("bad int64 value");

                result = (juce::int64)juce::ByteOrder::littleEndianInt64 (bytes);
                return true;
            }

            case streamMarkerBoolTrue:
            case streamMarkerBoolFalse:
                if (contentSize != 0)
                    return fail ("bad bool value");

                result = (marker == streamMarkerBoolTrue);
                return true;

            case streamMarkerDouble:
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

            case streamMarkerString:
            {
                // The writer stores the text and a terminating zero; text stops at the first zero.
                const auto* start = reinterpret_cast<const char*> (in.current());
                const auto* terminator = static_cast<const char*> (std::memchr (start, 0, contentSize));
                const auto length = terminator != nullptr ? (size_t)(terminator - start) : contentSize;

                if (!BoundedByteReader::isValidUtf8 (start, length))
                    return fail ("text is not UTF-8");

                result = juce::String::fromUTF8 (start, (int)length);
                return in.skip (contentSize);
            }

            case streamMarkerBinary:
                result = juce::MemoryBlock (in.current(), contentSize);
                return in.skip (contentSize);

            case streamMarkerArray:
            {
                const auto end = in.getPosition() + contentSize;
                int numElements = 0;

                if (!in.readCompressedInt (numElements) || numElements < 0 || numElements > limits.maxItems)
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
} // namespace

//==============================================================================
juce::Result readBoundedValueTree (const void* data, size_t size, const ValueTreeReadLimits& limits,
                                   juce::ValueTree& tree, size_t& bytesUsed)
{
    BoundedByteReader in (data, size);
    const auto result = LimitedTreeDecoder (in, limits, false).readTree (tree);

    if (result.wasOk())
        bytesUsed = in.getPosition();

    return result;
}

juce::Result readBoundedValueTreeKeepingPart (const void* data, size_t size,
                                              const ValueTreeReadLimits& limits, juce::ValueTree& tree)
{
    BoundedByteReader in (data, size);
    return LimitedTreeDecoder (in, limits, true).readTree (tree);
}

//==============================================================================
int readStoredInt (const juce::var& value)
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

} // namespace zel
