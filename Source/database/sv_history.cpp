#include "sv_history.h"

#include <zel/zel_listener_calls.h>

#include <cstring>
#include <limits>

namespace HistoryFileReading
{
// The value markers of JUCE's var stream format.
enum Marker : juce::uint8
{
    intMarker = 1,
    boolTrueMarker = 2,
    boolFalseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6
};

// A history nests three deep (root, item, tag); anything deeper is damage, and unbounded
// recursion on a crafted file would run out of stack long before it ran out of bytes.
constexpr int maxDepth = 8;

/** Reads the stream format from memory, refusing every length that runs past the end. */
class Reader
{
public:
    Reader (const void* data, size_t size) : bytes (static_cast<const juce::uint8*> (data)), end (size) {}

    size_t remaining() const noexcept { return end - pos; }

    bool readByte (juce::uint8& result)
    {
        if (remaining() < 1)
            return false;

        result = bytes[pos++];
        return true;
    }

    // As OutputStream::writeCompressedInt() writes it: a length byte (top bit the sign) and up
    // to four little-endian bytes.
    bool readCompressedInt (int& result)
    {
        juce::uint8 sizeByte = 0;

        if (!readByte (sizeByte))
            return false;

        const auto numBytes = (size_t)(sizeByte & 0x7f);

        if (numBytes > 4 || remaining() < numBytes)
            return false;

        juce::uint32 value = 0;

        for (size_t i = 0; i < numBytes; ++i)
            value |= (juce::uint32)bytes[pos++] << (8 * i);

        if (value > (juce::uint32)std::numeric_limits<int>::max())
            return false;

        result = (sizeByte & 0x80) != 0 ? -(int)value : (int)value;
        return true;
    }

    // A zero-terminated UTF-8 text, as OutputStream::writeString() writes it.
    bool readString (juce::String& result)
    {
        const auto* start = bytes + pos;
        const auto* terminator = static_cast<const juce::uint8*> (std::memchr (start, 0, remaining()));

        if (terminator == nullptr)
            return false;

        const auto length = (size_t)(terminator - start);

        if (!juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (start), (int)length))
            return false;

        result = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int)length);
        pos += length + 1;
        return true;
    }

    bool readIdentifierText (juce::String& result)
    {
        return readString (result) && juce::Identifier::isValidIdentifier (result);
    }

    // One var as var::writeToStream() writes it: its byte count, then a marker and the value.
    // Kinds a history never holds (arrays, binary data, undefined) are stepped over as void.
    bool readVar (juce::var& result)
    {
        int numBytes = 0;

        if (!readCompressedInt (numBytes) || numBytes < 0 || (size_t)numBytes > remaining())
            return false;

        result = juce::var();

        if (numBytes == 0)
            return true;

        const auto* value = bytes + pos + 1;
        const auto valueSize = (size_t)numBytes - 1;
        pos += (size_t)numBytes;

        switch (bytes[pos - (size_t)numBytes])
        {
            case intMarker:
                if (valueSize != 4)
                    return false;
                result = (int)juce::ByteOrder::littleEndianInt (value);
                return true;

            case int64Marker:
                if (valueSize != 8)
                    return false;
                result = (juce::int64)juce::ByteOrder::littleEndianInt64 (value);
                return true;

            case doubleMarker:
            {
                if (valueSize != 8)
                    return false;
                const auto bits = juce::ByteOrder::littleEndianInt64 (value);
                double number = 0;
                std::memcpy (&number, &bits, sizeof (number));
                result = number;
                return true;
            }

            case boolTrueMarker:
            case boolFalseMarker:
                result = bytes[pos - (size_t)numBytes] == boolTrueMarker;
                return true;

            case stringMarker:
            {
                // Written with its terminator, which is not part of the text.
                auto length = valueSize;

                while (length > 0 && value[length - 1] == 0)
                    --length;

                const auto* text = reinterpret_cast<const char*> (value);

                if (!juce::CharPointer_UTF8::isValidString (text, (int)length))
                    return false;

                result = juce::String::fromUTF8 (text, (int)length);
                return true;
            }

            default:
                return true;
        }
    }

    // A tree without its children: its type and properties. False when they cannot be read.
    bool readTreeHeader (juce::ValueTree& tree)
    {
        juce::String type;

        if (!readIdentifierText (type))
            return false;

        int numProperties = 0;

        // Each property takes at least two bytes (a one-letter name and its terminator).
        if (!readCompressedInt (numProperties) || numProperties < 0 ||
            (size_t)numProperties > remaining() / 2)
            return false;

        juce::ValueTree result (type);

        for (int i = 0; i < numProperties; ++i)
        {
            juce::String name;
            juce::var value;

            if (!readIdentifierText (name) || !readVar (value))
                return false;

            result.setProperty (name, value, nullptr);
        }

        tree = result;
        return true;
    }

    // A whole tree; children are read until one fails, and the tree keeps those before it.
    // @returns false when the tree itself, or one of its children, was damaged
    bool readTree (juce::ValueTree& tree, int depth)
    {
        if (depth > maxDepth || !readTreeHeader (tree))
            return false;

        int numChildren = 0;

        // Each child takes at least three bytes: a type and two counts.
        if (!readCompressedInt (numChildren) || numChildren < 0 || (size_t)numChildren > remaining() / 3)
            return false;

        for (int i = 0; i < numChildren; ++i)
        {
            juce::ValueTree child;
            const auto whole = readTree (child, depth + 1);

            if (child.isValid())
                tree.appendChild (child, nullptr);

            if (!whole)
                return false;
        }

        return true;
    }

private:
    const juce::uint8* bytes;
    const size_t end;
    size_t pos = 0;
};
} // namespace HistoryFileReading

//==============================================================================
SvHistory::SvHistory (const juce::File& historyFile) : file (historyFile) {}

SvHistory::~SvHistory()
{
    stopTimer();
    save();
}

//==============================================================================
void SvHistory::add (const CloudItemLite& item)
{
    JUCE_ASSERT_MESSAGE_THREAD
    entries.push_back ({item, juce::Time::currentTimeMillis()});
    callListeners();
    startTimer (saveDelayMs);
}

SvHistory::Entry SvHistory::getEntry (int index) const
{
    return juce::isPositiveAndBelow (index, getNumEntries()) ? entries[(size_t)index] : Entry{};
}

//==============================================================================
void SvHistory::restore()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (file.existsAsFile() && file.getSize() <= maxFileSize)
    {
        juce::MemoryBlock data;

        if (file.loadFileAsData (data))
        {
            const auto root = readTreeFromData (data.getData(), data.getSize());

            if (root.hasType (Ids::savedHistory))
            {
                for (const auto& child : root)
                {
                    // A child that read only part way may be the last one, cut short: without
                    // its uuid it names no item and is no visit.
                    auto item = CloudItemLite::fromValueTree (child);

                    if (!child.hasType (CloudItemLite::Ids::record) || item.uuid.isNull())
                        continue;

                    entries.push_back ({std::move (item), (juce::int64)child[Ids::historyTime]});
                }
            }
        }
    }

    callListeners();
}

bool SvHistory::save()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::ValueTree root (Ids::savedHistory);

    for (const auto& entry : entries)
    {
        auto tree = entry.item.toValueTree();
        tree.setProperty (Ids::historyTime, entry.time, nullptr);
        root.appendChild (tree, nullptr);
    }

    // Written beside the file and renamed over it: a crash or a full disk during the write
    // leaves the previous history, where deleting it first would lose every visit.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile(), 32768);

        if (!out.openedOk())
            return false;

        root.writeToStream (out);
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

void SvHistory::saveNow()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (getNumEntries() > maxEntries)
    {
        entries.erase (entries.begin(), entries.end() - keptAfterTrim);
        callListeners();
    }

    save();
    stopTimer();
}

void SvHistory::timerCallback()
{
    saveNow();
}

//==============================================================================
void SvHistory::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void SvHistory::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void SvHistory::callListeners()
{
    zel::callListeners (listeners, [] (Listener& l) { l.historyChanged(); });
}

//==============================================================================
juce::ValueTree SvHistory::readTreeFromData (const void* data, size_t numBytes)
{
    if (data == nullptr)
        return {};

    HistoryFileReading::Reader reader (data, numBytes);
    juce::ValueTree tree;
    reader.readTree (tree, 0);
    return tree;
}
