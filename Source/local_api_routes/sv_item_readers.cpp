/*
 * Turns text and raw bytes sent by a peer into checked values: uuids, yes/no answers, a bulk uuid
 * list and the size of an image. The list readers report a refusal through the error text of
 * UuidList instead of answering themselves, so a caller tests isValid() before it uses the uuids.
 * The POST form passes its stages in a fixed order: size and nesting, parsing, shape, count, then
 * the elements. The image reader looks only at header bytes and returns 0 by 0 for what it cannot
 * read. No state is kept between calls.
 */
#include "sv_item_readers.h"

#include <foundation/sv_bounded_json_reader.h>
#include <local_api/sv_local_api_text.h>

namespace ItemReaders
{
juce::Uuid uuidFromWildcard (const juce::String& wildcard)
{
    if (wildcard.isEmpty())
        return juce::Uuid::null();

    return LocalApiText::uuidFromText (wildcard);
}

// Other spellings such as "1" or "yes", and an empty value, count as false.
bool isTrue (const juce::String& value)
{
    return value.equalsIgnoreCase ("true");
}

bool asksForMaster (const juce::String& quality)
{
    return quality.equalsIgnoreCase ("master");
}

bool asksForPreview (const juce::String& quality)
{
    return quality.equalsIgnoreCase ("preview");
}

//==============================================================================
static const char* const tooManyUuids = "Too many uuids, at most 500 per request";

UuidList readUuidParameters (const juce::StringArray& values)
{
    UuidList list;

    // The refusal text spells the limit out as 500, so changing maxBulkUuids means changing
    // tooManyUuids too. Values are not checked one by one: three values give three entries,
    // duplicates included.
    if (values.isEmpty())
        list.error = "No uuid url params received for GET request.";
    else if (values.size() > maxBulkUuids)
        list.error = tooManyUuids;
    else
        for (auto& value : values)
            list.uuids.push_back (LocalApiText::uuidFromText (value));

    return list;
}

bool isJsonContentType (const juce::String& contentType)
{
    return contentType.equalsIgnoreCase ("application/json");
}

UuidList readUuidJsonBody (const juce::String& body)
{
    UuidList list;

    if (body.isEmpty())
    {
        list.error = "No json content received.";
        return list;
    }

    // The body's size is bounded by the request reader already; its nesting is bounded here,
    // before anything walks the document. Too deep a body is malformed to the client.
    const auto text = body.toStdString();
    JsonReadLimits limits;
    limits.maxDepth = maxBodyDepth;
    limits.maxBytes = (juce::int64)LocalApiText::maxBodyBytes;

    if (const auto check = checkJsonWithinLimits (text.data(), text.size(), limits); check.failed())
    {
        list.error = "Malformed json content received.";
        return list;
    }

    // The false switches exceptions off, so a syntax error comes back as a discarded value, tested
    // next.
    const auto document = nlohmann::json::parse (text, nullptr, false);

    if (document.is_discarded())
    {
        list.error = "Malformed json content received.";
        return list;
    }

    // The order matters: operator[] on a const document requires the key to exist, so contains()
    // has to succeed first.
    if (!document.is_object() || !document.contains ("uuids") || !document["uuids"].is_array())
    {
        list.error = "json did not contain an array called 'uuids'";
        return list;
    }

    const auto& uuids = document["uuids"];

    if (uuids.empty())
        list.error = "json array did not contain any 'uuids'";
    else if (uuids.size() > (size_t)maxBulkUuids)
        list.error = tooManyUuids;

    // The count is settled before the loop, so an oversized array is refused without converting
    // one element.
    if (!list.isValid())
        return list;

    for (const auto& element : uuids)
    {
        // One wrong element refuses the whole list: for ["<uuid>", 5] the first uuid is dropped
        // again, so an invalid list carries no uuids. The check also protects get_ref below, which
        // throws on a value of another type.
        if (!element.is_string())
        {
            list.uuids.clear();
            list.error = "json array 'uuids' must hold uuid strings";
            return list;
        }

        list.uuids.push_back (
            LocalApiText::uuidFromText (juce::String::fromUTF8 (element.get_ref<const std::string&>().c_str())));
    }

    return list;
}
//==============================================================================
static int bigEndian16 (const juce::uint8* p)
{
    // The caller guarantees two readable bytes; 0x02 0x80 gives 2 * 256 + 128 = 640.
    return (p[0] << 8) | p[1];
}

ImageSize imageSizeFromHeader (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    ImageSize result;

    if (bytes == nullptr)
        return result;

    // PNG: the signature, then the IHDR chunk with the width and height as 32-bit values.
    static const juce::uint8 pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

    // The 24 bytes are the signature (8), the chunk's length (4), "IHDR" (4), the width (4) and
    // the height (4), hence the offsets 12, 16 and 20.
    if (size >= 24 && std::memcmp (bytes, pngSignature, 8) == 0 && std::memcmp (bytes + 12, "IHDR", 4) == 0)
    {
        const auto width = juce::ByteOrder::bigEndianInt (bytes + 16);
        const auto height = juce::ByteOrder::bigEndianInt (bytes + 20);

        // A larger value does not fit an int and would turn negative in the cast; the result stays
        // 0 by 0 instead.
        if (width <= 0x7fffffff && height <= 0x7fffffff)
            result = {(int)width, (int)height};

        return result;
    }

    // GIF: the logical screen's size, little-endian 16-bit values.
    if (size >= 10 && std::memcmp (bytes, "GIF8", 4) == 0)
        return {(int)juce::ByteOrder::littleEndianShort (bytes + 6),
                (int)juce::ByteOrder::littleEndianShort (bytes + 8)};

    // JPEG: walk the segments up to the first start-of-frame marker.
    if (size >= 4 && bytes[0] == 0xff && bytes[1] == 0xd8)
    {
        // Starts behind the two-byte start-of-image marker.
        size_t position = 2;

        while (position + 4 <= size)
        {
            if (bytes[position] != 0xff)
                return result;

            const auto marker = bytes[position + 1];

            // Fill bytes, and the markers that carry no length.
            if (marker == 0xff)
            {
                // Advances by one byte only, since the second 0xff may itself begin the real
                // marker.
                ++position;
                continue;
            }

            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            {
                position += 2;
                continue;
            }

            // The length counts its own two bytes but not the marker, so a value below 2 is
            // malformed.
            const auto length = (size_t)bigEndian16 (bytes + position + 2);

            if (length < 2)
                return result;

            // 0xc4, 0xc8 and 0xcc lie within the start-of-frame range but are no frames: Huffman
            // tables, a reserved marker and arithmetic coding conditioning.
            const bool isFrame =
                marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;

            if (isFrame)
            {
                // The loop vouches for four bytes only; a frame needs nine: marker, length, one
                // byte of precision, height, width. The height comes first, so the width is read
                // from offset 7.
                if (position + 9 > size)
                    return result;

                return {bigEndian16 (bytes + position + 7), bigEndian16 (bytes + position + 5)};
            }

            // A segment at 2 with length 16 puts the next marker at 2 + 2 + 16 = 20. The step is
            // at least 4, so the walk always ends.
            position += 2 + length;
        }
    }

    return result;
}
} // namespace ItemReaders
