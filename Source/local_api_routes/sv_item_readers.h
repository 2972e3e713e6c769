#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <vector>

//==============================================================================
/**
    What the item routes read from a request, as pure functions over the texts a peer sent: the
    item uuid of a path piece, the yes/no words of the query, and the uuid list of a bulk
    prefetch in either of its forms. Nothing here touches a connection, a database or a file, so
    each reader can be driven with any bytes (the fuzz target does) and never throws.
*/
namespace ItemReaders
{
/** The uuid that a path piece spells, its hexadecimal digits read in order and every other
    character skipped (LocalApiText::uuidFromText: dashed or not, any case); the null uuid for an
    empty piece or one without hexadecimal digits. The caller treats the null uuid as no uuid at
    all; other text that is no uuid gives one that names no item.
*/
juce::Uuid uuidFromWildcard (const juce::String& wildcard);

/** True when the value is the word "true", in any case ("wav", "block"). */
bool isTrue (const juce::String& value);

/** True when the value is the word "master", in any case. */
bool asksForMaster (const juce::String& quality);

/** True when the value is the word "preview", in any case. */
bool asksForPreview (const juce::String& quality);

//==============================================================================
/** The most uuids one bulk prefetch may name, whatever its form: each becomes a download. */
constexpr int maxBulkUuids = 500;

/** The uuid list of a bulk prefetch, or the message of the 400 that refuses it. */
struct UuidList
{
    std::vector<juce::Uuid> uuids;
    juce::String error; ///< empty when the list is good

    bool isValid() const noexcept { return error.isEmpty(); }
};

/** The "uuid" parameters of a bulk GET, in order. */
UuidList readUuidParameters (const juce::StringArray& values);

/** True when the content type is exactly "application/json", ignoring case; a parameter after
    a semicolon (a character set) is not accepted.
*/
bool isJsonContentType (const juce::String& contentType);

/** The deepest nesting of arrays and objects a bulk body may have ({"uuids": [...]} nests two
    deep).
*/
constexpr int maxBodyDepth = 16;

/** The uuids of a bulk POST body {"uuids": [text, ...]}, in order: an empty body, text that
    is not JSON or nests deeper than maxBodyDepth, a document without the array, an element that
    is not a string, an empty array and one of more than maxBulkUuids elements each give their
    own message.
*/
UuidList readUuidJsonBody (const juce::String& body);
//==============================================================================
/** The width and height an image file announces in its header, read before anything is
    decoded; both 0 when the bytes begin no PNG, JPEG or GIF header that can be read.
*/
struct ImageSize
{
    int width = 0, height = 0;
};

ImageSize imageSizeFromHeader (const void* data, size_t size);
} // namespace ItemReaders
