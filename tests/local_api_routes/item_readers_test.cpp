// The readers of what a client sends to the item routes, driven with texts alone: uuids from a
// path piece, the yes/no words, the bulk prefetch's uuid lists and image headers.

#include <local_api_routes/sv_item_readers.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace routestest
{
using namespace ItemReaders;

TEST (ItemReaders, UuidsAndWordsAreReadAsTheRoutesCompareThem)
{
    const juce::Uuid item ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01");
    EXPECT_EQ (uuidFromWildcard ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01"), item);
    EXPECT_EQ (uuidFromWildcard ("5F0C6A2E8D1B4C3A9E7F0A1B2C3D4E01"), item);
    EXPECT_TRUE (uuidFromWildcard ("").isNull());
    EXPECT_TRUE (uuidFromWildcard ("00000000-0000-0000-0000-000000000000").isNull());

    const struct
    {
        const char* value;
        bool isTrueWord, master, preview;
    } words[] = {
        {"true", true, false, false},    {"TRUE", true, false, false},   {"True ", false, false, false},
        {"master", false, true, false},  {"MASTER", false, true, false}, {"preview", false, false, true},
        {"Preview", false, false, true}, {"", false, false, false},      {"1", false, false, false},
    };

    for (const auto& w : words)
    {
        SCOPED_TRACE (w.value);
        EXPECT_EQ (isTrue (w.value), w.isTrueWord);
        EXPECT_EQ (asksForMaster (w.value), w.master);
        EXPECT_EQ (asksForPreview (w.value), w.preview);
    }
}

TEST (ItemReaders, BulkUuidListsKeepTheirOrderAndRepeatsAndAreCapped)
{
    const juce::Uuid a ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01"), b ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e02");

    auto list = readUuidParameters ({a.toDashedString(), b.toString(), a.toDashedString()});
    EXPECT_TRUE (list.isValid());
    EXPECT_EQ (list.uuids, (std::vector<juce::Uuid>{a, b, a}));

    list = readUuidJsonBody (R"({"uuids": [")" + a.toDashedString() + R"(", ")" + b.toString() +
                             R"("], "x": 1})");
    EXPECT_TRUE (list.isValid()) << list.error;
    EXPECT_EQ (list.uuids, (std::vector<juce::Uuid>{a, b}));

    EXPECT_EQ (readUuidParameters ({}).error, "No uuid url params received for GET request.");

    juce::StringArray atCap, beyond;
    std::string atCapBody = R"({"uuids": [)", beyondBody;

    for (int i = 0; i < maxBulkUuids; ++i)
    {
        atCap.add (a.toString());
        atCapBody += (i > 0 ? ",\"" : "\"") + a.toString().toStdString() + "\"";
    }

    beyond = atCap;
    beyond.add (b.toString());
    beyondBody = atCapBody + ",\"" + b.toString().toStdString() + "\"]}";
    atCapBody += "]}";

    EXPECT_TRUE (readUuidParameters (atCap).isValid());
    EXPECT_EQ (readUuidParameters (atCap).uuids.size(), (size_t)maxBulkUuids);
    EXPECT_EQ (readUuidParameters (beyond).error, "Too many uuids, at most 500 per request");
    EXPECT_TRUE (readUuidJsonBody (atCapBody).isValid());
    EXPECT_EQ (readUuidJsonBody (beyondBody).error, "Too many uuids, at most 500 per request");
}

TEST (ItemReaders, MalformedBodiesGiveTheirOwnMessageAndNeverThrow)
{
    const struct
    {
        const char* body;
        const char* error;
    } cases[] = {
        {"", "No json content received."},
        {"{", "Malformed json content received."},
        {"{\"uuids\": [\"a\",]}", "Malformed json content received."},
        {"\xff\xfe", "Malformed json content received."},
        {"null", "json did not contain an array called 'uuids'"},
        {"[\"5f0c6a2e\"]", "json did not contain an array called 'uuids'"},
        {R"({"UUIDS": []})", "json did not contain an array called 'uuids'"},
        {R"({"uuids": {"0": "a"}})", "json did not contain an array called 'uuids'"},
        {R"({"uuids": []})", "json array did not contain any 'uuids'"},
        {R"({"uuids": [null]})", "json array 'uuids' must hold uuid strings"},
        {R"({"uuids": ["a", ["b"]]})", "json array 'uuids' must hold uuid strings"},
        {R"({"uuids": [{"uuid": "a"}]})", "json array 'uuids' must hold uuid strings"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        UuidList list;
        EXPECT_NO_THROW (list = readUuidJsonBody (juce::String::fromUTF8 (c.body)));
        EXPECT_EQ (list.error, c.error);
        EXPECT_TRUE (list.uuids.empty());
    }

    // Deep nesting is no more than malformed or misshapen: within the depth the document is
    // read and judged, beyond it refused unread.
    const auto nestedInTheArray = [] (int depth)
    {
        return R"({"uuids": )" + juce::String::repeatedString ("[", depth - 1) + "\"a\"" +
               juce::String::repeatedString ("]", depth - 1) + "}";
    };

    EXPECT_EQ (readUuidJsonBody (nestedInTheArray (maxBodyDepth)).error,
               "json array 'uuids' must hold uuid strings");
    EXPECT_EQ (readUuidJsonBody (nestedInTheArray (maxBodyDepth + 1)).error,
               "Malformed json content received.");
    EXPECT_NO_THROW (readUuidJsonBody (juce::String::repeatedString ("[", 100000)));
    EXPECT_EQ (readUuidJsonBody (juce::String::repeatedString ("[", 100000)).error,
               "Malformed json content received.");

    EXPECT_TRUE (isJsonContentType ("application/json"));
    EXPECT_TRUE (isJsonContentType ("Application/JSON"));
    EXPECT_FALSE (isJsonContentType ("application/json; charset=utf-8"));
    EXPECT_FALSE (isJsonContentType ("text/json"));
    EXPECT_FALSE (isJsonContentType (""));
}

TEST (ItemReaders, ImageSizesAreReadFromTheHeaderAlone)
{
    const auto encoded = [] (juce::ImageFileFormat& format, int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::MemoryOutputStream out;
        EXPECT_TRUE (format.writeImageToStream (image, out));
        return out.getMemoryBlock();
    };

    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    const auto pngBytes = encoded (png, 300, 7);
    const auto jpegBytes = encoded (jpeg, 33, 500);
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 0x2c, 0x01, 0x10, 0x00, 0, 0, 0};

    const struct
    {
        const char* name;
        const void* data;
        size_t size;
        int width, height;
    } cases[] = {
        {"png", pngBytes.getData(), pngBytes.getSize(), 300, 7},
        {"png cut before its size", pngBytes.getData(), 20, 0, 0},
        {"jpeg", jpegBytes.getData(), jpegBytes.getSize(), 33, 500},
        {"jpeg cut in its segments", jpegBytes.getData(), 30, 0, 0},
        {"gif", gif, sizeof (gif), 300, 16},
        {"text", "hello, not a picture", 20, 0, 0},
        {"nothing", nullptr, 0, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto size = imageSizeFromHeader (c.data, c.size);
        EXPECT_EQ (size.width, c.width);
        EXPECT_EQ (size.height, c.height);
    }

    // A header that claims more than a signed size can hold reads as no size.
    auto huge = pngBytes;
    static_cast<unsigned char*> (huge.getData())[16] = 0xff;
    EXPECT_EQ (imageSizeFromHeader (huge.getData(), huge.getSize()).width, 0);
}
} // namespace routestest
