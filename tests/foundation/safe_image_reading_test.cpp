// Pictures from outside are decoded without JUCE's PNG, JPEG and GIF readers, which crash (or
// write past their buffers) on damaged data: whole pictures decode, damaged and refused ones give
// an empty image.
#include <foundation/sv_safe_image_reading.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace
{
// Encodes a plain orange picture with the given JUCE writer, so the tests need no picture files of
// their own. A failed write is reported by the expectation but does not stop the caller, which
// then gets whatever reached the stream.
juce::MemoryBlock encoded (juce::ImageFileFormat& format, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

// Copies at most the first keep bytes. The size is clamped to the data, so a keep that is too
// large, including a size_t subtraction that wrapped below zero, returns the whole block.
juce::MemoryBlock cut (const juce::MemoryBlock& data, size_t keep)
{
    return juce::MemoryBlock (data.getData(), juce::jmin (keep, data.getSize()));
}
} // namespace

TEST (SafeImageReading, WholePicturesDecodeAndDamagedOrRefusedOnesGiveNone)
{
    juce::PNGImageFormat pngFormat;
    juce::JPEGImageFormat jpegFormat;
    const auto png = encoded (pngFormat, 9, 7);
    const auto jpeg = encoded (jpegFormat, 9, 7);

    // The fuzzer's find: a PNG cut inside its data (which crashed JUCE's reader in libpng's
    // warning handler).

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        juce::int64 maxPixels;
        int width; // 0: no picture
    };

    // The pictures are 9 by 7, which is 63 pixels, so limits of 62 and 63 fall on either side of
    // the boundary: a picture exactly at the limit must still decode. The last 12 bytes of a PNG
    // are its end chunk, so dropping 30 also reaches into the chunk before it.
    const Case cases[] = {
        {"a whole PNG", png, maxSafeImagePixels, 9},
        {"a whole JPEG", jpeg, maxSafeImagePixels, 9},
        {"a PNG cut short", cut (png, png.getSize() - 30), maxSafeImagePixels, 0},
        {"a JPEG cut short", cut (jpeg, jpeg.getSize() / 2), maxSafeImagePixels, 0},
        {"a PNG with more pixels than allowed", png, 62, 0},
        {"a JPEG with more pixels than allowed", jpeg, 62, 0},
        {"a PNG as large as allowed", png, 63, 9},
        {"no picture at all", juce::MemoryBlock ("text", 4), maxSafeImagePixels, 0},
        {"nothing", {}, maxSafeImagePixels, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = readImageSafely (c.data.getData(), c.data.getSize(), c.maxPixels);
        EXPECT_EQ (image.isValid(), c.width != 0);

        if (c.width != 0)
        {
            EXPECT_EQ (image.getWidth(), c.width);
            EXPECT_EQ (image.getHeight(), 7);
            // Pixel (4, 3) is the centre of the 9 by 7 picture.
            EXPECT_NEAR (image.getPixelAt (4, 3).getRed(), juce::Colours::orange.getRed(), 8); // JPEG is lossy
        }
    }

    // A file is read whole; a missing one gives none.
    juce::TemporaryFile file (".png");
    // An assertion, because the two reads below mean nothing if the file was not written.
    ASSERT_TRUE (file.getFile().replaceWithData (png.getData(), png.getSize()));
    EXPECT_EQ (readImageSafely (file.getFile()).getWidth(), 9);
    // The sibling lies in the same existing folder, so the file itself is all that is missing.
    EXPECT_FALSE (readImageSafely (file.getFile().getSiblingFile ("missing.png")).isValid());
}

//==============================================================================
// GIF, decoded by the program's own reader. The pictures are made here by a small LZW encoder, so
// that each case knows the pixels it must come back with.
namespace
{
/** Codes of given widths, least significant bit first, as GIF packs them. */
struct GifBitWriter
{
    // Appends the low bits of code, starting a new byte whenever count reaches a multiple of 8, so
    // a code may straddle two bytes. Writing 4, 0 and 7 at 3 bits each gives the bytes 0xc4 and
    // 0x01.
    void write (int code, int bits)
    {
        for (int bit = 0; bit < bits; ++bit, ++count)
        {
            if (count % 8 == 0)
                bytes.push_back (0);

            bytes.back() |= (std::uint8_t)(((code >> bit) & 1) << (count % 8));
        }
    }

    std::vector<std::uint8_t> bytes;
    // Bits written so far; the remainder by 8 is the next free bit of the last byte.
    int count = 0;
};

/** The LZW data of the indices. A table that fills up is cleared, or with keepFullTable kept
    as it is (which a decoder must follow without adding to it).
*/
std::vector<std::uint8_t> lzwEncoded (const std::vector<std::uint8_t>& indices, int minimumCodeSize,
                                      bool keepFullTable = false)
{
    // Codes below this one stand for single indices, the next one up ends the data, and new
    // strings start at clearCode + 2. With a minimum size of 2 that is 4 to clear, 5 to end and 6
    // as the first string, in codes 3 bits wide.
    const auto clearCode = 1 << minimumCodeSize;
    GifBitWriter out;
    // Maps a known string's code and the index that follows it to the code of the longer string.
    // Single indices are not stored, being their own codes.
    std::map<std::pair<int, int>, int> table;
    int next = clearCode + 2;

    // The decoder's code width follows its own table, which is one entry behind this one's.
    int decoderNext = clearCode + 2, width = minimumCodeSize + 1;
    // The first code after a clear adds no entry in the decoder, which has no previous code to
    // extend yet.
    bool firstSinceClear = true;

    // Writes a code at the current width and then moves the width on as the decoder will. The
    // order matters: a clear code itself still goes out at the old width, and the reset applies
    // from the code after it.
    const auto emit = [&] (int code) {
        out.write (code, width);

        if (code == clearCode)
        {
            decoderNext = clearCode + 2;
            width = minimumCodeSize + 1;
            firstSinceClear = true;
            return;
        }

        // The width grows once the decoder's table has used up the current one. With a minimum
        // size of 2 the count starts at 6, the second code makes it 7 and the third 8, so the
        // fourth code is written in 4 bits. Growth stops at 12 bits, the widest GIF code.
        if (!firstSinceClear && decoderNext < 4096 && ++decoderNext == (1 << width) && width < 12)
            ++width;

        firstSinceClear = false;
    };

    emit (clearCode);
    int current = -1;

    for (const auto index : indices)
    {
        if (current < 0)
        {
            current = index;
            continue;
        }

        // While the string so far plus this index is known, keep extending it and write nothing.
        // The indices 0 0 0 become the codes 0 and 6, where 6 reaches the decoder before it has
        // stored that entry, a case it must resolve from the previous code.
        if (const auto found = table.find ({current, index}); found != table.end())
        {
            current = found->second;
            continue;
        }

        emit (current);

        // Codes end at 4095. Once they are used up, the table is either cleared on both sides or,
        // with keepFullTable, left frozen while codes continue at 12 bits.
        if (next < 4096)
        {
            table[{current, index}] = next++;
        }
        else if (!keepFullTable)
        {
            emit (clearCode);
            table.clear();
            next = clearCode + 2;
        }

        current = index;
    }

    // The last string is still pending when the indices run out. The indices must not be empty, or
    // current would still be -1 here.
    emit (current);
    emit (clearCode + 1);
    return out.bytes;
}

// Describes one GIF for gifFile to write. The cases fill it by position, so the order of the
// members matters. A frame width or height of 0 means that of the screen.
struct GifPicture
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> palette; // RGB triples: 2, 4, ... 256 of them
    std::vector<std::uint8_t> indices; // in the frame's data order
    bool interlaced = false, localTable = false;
    int transparentIndex = -1, minimumCodeSize = 2, left = 0, top = 0, frameWidth = 0, frameHeight = 0;
    bool keepFullTable = false;
    std::vector<std::uint8_t> data; // the frame's LZW data, when not encoded from the indices
};

// Low byte first, as GIF stores its numbers: 300 becomes 0x2c, 0x01.
void add16 (juce::MemoryBlock& out, int value)
{
    const std::uint8_t bytes[] = {(std::uint8_t)(value & 0xff), (std::uint8_t)(value >> 8)};
    out.append (bytes, 2);
}

void addByte (juce::MemoryBlock& out, int value)
{
    const auto byte = (std::uint8_t)value;
    out.append (&byte, 1);
}

juce::MemoryBlock gifFile (const GifPicture& picture)
{
    const auto entries = (int)picture.palette.size() / 3;
    // The top bit announces a table and the low three bits hold n for a table of 2^(n+1) colours:
    // 4 entries give 0x81 and 256 give 0x87. An empty palette gives 0, which also keeps log2 away
    // from zero.
    const auto tableFlags = entries == 0 ? 0 : 0x80 | juce::jmax (0, (int)std::ceil (std::log2 (entries)) - 1);
    juce::MemoryBlock out ("GIF89a", 6);
    add16 (out, picture.width);
    add16 (out, picture.height);
    addByte (out, picture.localTable ? 0 : tableFlags);
    addByte (out, 0);
    addByte (out, 0);

    if (!picture.localTable)
        out.append (picture.palette.data(), picture.palette.size());

    // The graphic control block must precede the frame it applies to. Its 4 bytes of content are a
    // flag that turns transparency on, a two-byte delay of 0 and the transparent index; a zero
    // byte closes it.
    if (picture.transparentIndex >= 0)
    {
        const std::uint8_t control[] = {0x21, 0xf9, 4, 1, 0, 0, (std::uint8_t)picture.transparentIndex, 0};
        out.append (control, sizeof (control));
    }

    addByte (out, 0x2c);
    add16 (out, picture.left);
    add16 (out, picture.top);
    add16 (out, picture.frameWidth != 0 ? picture.frameWidth : picture.width);
    add16 (out, picture.frameHeight != 0 ? picture.frameHeight : picture.height);
    addByte (out, (picture.localTable ? tableFlags : 0) | (picture.interlaced ? 0x40 : 0));

    if (picture.localTable)
        out.append (picture.palette.data(), picture.palette.size());

    addByte (out, picture.minimumCodeSize);
    // Ready-made data wins over the indices, which lets a case put a broken code stream into an
    // otherwise well-formed file.
    const auto data = picture.data.empty() ? lzwEncoded (picture.indices, picture.minimumCodeSize, picture.keepFullTable)
                                           : picture.data;

    // GIF carries the data in blocks of at most 255 bytes, each led by its length: 300 bytes
    // become blocks of 255 and 45. The empty block after the loop ends the data, and 0x3b ends the
    // file.
    for (size_t start = 0; start < data.size(); start += 255)
    {
        const auto length = juce::jmin ((size_t)255, data.size() - start);
        addByte (out, (int)length);
        out.append (data.data() + start, length);
    }

    addByte (out, 0);
    addByte (out, 0x3b);
    return out;
}

// Red, green, blue and white, for indices 0 to 3.
const std::vector<std::uint8_t> fourColours {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

/** The rows of data order that each row of an interlaced frame of that height comes from. */
std::vector<int> interlacedRows (int height)
{
    std::vector<int> rows;

    // The four interlace passes, as first row and step. For a height of 10 they give 0, 8, 4, 2,
    // 6, 1, 3, 5, 7, 9: the position in the result is the row in the data, the value is the row on
    // screen.
    for (const auto& [first, step] : {std::pair {0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int row = first; row < height; row += step)
            rows.push_back (row);

    return rows;
}

/** Pixels in many colours with runs of every length, so that the code table fills up. */
std::vector<std::uint8_t> busyIndices (int count)
{
    std::vector<std::uint8_t> indices;
    // A fixed start makes the sequence the same in each run; the unsigned arithmetic wraps by
    // definition.
    std::uint32_t state = 12345;

    while ((int)indices.size() < count)
    {
        state = state * 1103515245u + 12345u;
        const auto run = 1 + (int)((state >> 8) % 5);
        const auto index = (std::uint8_t)(state >> 16);

        // The second condition cuts the last run short, so exactly count indices come back.
        for (int i = 0; i < run && (int)indices.size() < count; ++i)
            indices.push_back (index);
    }

    return indices;
}

std::vector<std::uint8_t> greyPalette()
{
    std::vector<std::uint8_t> palette;

    // Entry i is (i, 255 - i, i / 2), for example (10, 245, 5), so the entries all differ and a
    // mix-up of red and green shows.
    for (int i = 0; i < 256; ++i)
        palette.insert (palette.end(), {(std::uint8_t)i, (std::uint8_t)(255 - i), (std::uint8_t)(i / 2)});

    return palette;
}

// Loads a stored input by name. A file that cannot be read fails the test here; otherwise the
// empty block would pass as a refused picture.
juce::MemoryBlock fuzzSeed (const char* name)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (juce::File (SV_IMAGES_CORPUS).getChildFile (name).loadFileAsData (data)) << name;
    return data;
}
} // namespace

TEST (SafeImageReading, GifFramesDecodeToTheirPixels)
{
    const std::vector<std::uint8_t> sixPixels {0, 1, 2, 3, 3, 0};
    const std::vector<std::uint8_t> tenRows {0, 0, 1, 1, 2, 2, 3, 3, 0, 1, 2, 3, 3, 2, 1, 0, 0, 2, 1, 3};

    struct Case
    {
        const char* name;
        GifPicture picture;
        std::vector<int> rowOrder; // the data row each screen row of the frame comes from; empty: in order
    };

    auto interlaced = GifPicture {2, 10, fourColours, tenRows};
    interlaced.interlaced = true;
    auto transparent = GifPicture {3, 2, fourColours, sixPixels};
    transparent.transparentIndex = 3;
    auto local = GifPicture {3, 2, fourColours, sixPixels};
    local.localTable = true;
    // A 3 by 2 frame at (1, 2) of a 5 by 4 screen covers columns 1 to 3 and rows 2 to 3, leaving a
    // border that the decoder must keep transparent.
    auto inset = GifPicture {5, 4, fourColours, sixPixels};
    inset.left = 1;
    inset.top = 2;
    inset.frameWidth = 3;
    inset.frameHeight = 2;
    auto offScreen = inset;
    offScreen.left = 3; // its last column falls off the screen
    const auto busy = GifPicture {128, 128, greyPalette(), busyIndices (128 * 128), false, false, -1, 8};
    auto busyKeptTable = busy;
    busyKeptTable.keepFullTable = true;

    const Case cases[] = {
        {"a frame in rows", {3, 2, fourColours, sixPixels}, {}},
        {"an interlaced frame", interlaced, interlacedRows (10)},
        {"a transparent colour", transparent, {}},
        {"a frame's own colour table", local, {}},
        {"a frame inside the screen", inset, {}},
        {"a frame partly off the screen", offScreen, {}},
        {"a table cleared each time it fills up", busy, {}},
        {"a full table kept to the end", busyKeptTable, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& picture = c.picture;
        const auto file = gifFile (picture);
        const auto image = readImageSafely (file.getData(), file.getSize());
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), picture.width);
        ASSERT_EQ (image.getHeight(), picture.height);

        const auto frameWidth = picture.frameWidth != 0 ? picture.frameWidth : picture.width;
        const auto frameHeight = picture.frameHeight != 0 ? picture.frameHeight : picture.height;
        // Counts the mismatches, so a broken decoder reports one number and not up to 16384
        // failures.
        int wrong = 0;

        for (int y = 0; y < picture.height; ++y)
        {
            for (int x = 0; x < picture.width; ++x)
            {
                const auto frameX = x - picture.left, frameY = y - picture.top;
                auto expected = juce::Colours::transparentBlack;

                if (frameX >= 0 && frameY >= 0 && frameX < frameWidth && frameY < frameHeight)
                {
                    // rowOrder lists screen rows by data row, so finding the screen row gives the
                    // data row. In the interlaced case screen row 2 is at position 3 of 0, 8, 4,
                    // 2, and its first pixel is index 6 of the data.
                    const auto dataRow = c.rowOrder.empty() ? frameY : (int)(std::find (c.rowOrder.begin(), c.rowOrder.end(), frameY) - c.rowOrder.begin());
                    const auto index = picture.indices[(size_t)(dataRow * frameWidth + frameX)];
                    const auto* rgb = picture.palette.data() + index * 3;

                    // Pixels of the transparent index keep the transparent black that is also
                    // expected outside the frame.
                    if (index != picture.transparentIndex)
                        expected = juce::Colour (rgb[0], rgb[1], rgb[2]);
                }

                wrong += image.getPixelAt (x, y) != expected ? 1 : 0;
            }
        }

        EXPECT_EQ (wrong, 0);
    }
}

TEST (SafeImageReading, DamagedOrOversizedGifsGiveNoPicture)
{
    const auto valid = gifFile ({8, 8, fourColours, std::vector<std::uint8_t> (64, 2)});

    GifBitWriter unknownCode; // clear, a colour, then a code two past the table's next one
    // After the clear code the first free code is 6. Following one colour, 6 could still be worked
    // out from the previous code, but 7 cannot.
    unknownCode.write (4, 3);
    unknownCode.write (0, 3);
    unknownCode.write (7, 3);
    auto withUnknownCode = GifPicture {2, 2, fourColours};
    withUnknownCode.data = unknownCode.bytes;

    auto wideCodes = GifPicture {2, 2, fourColours, {0, 1, 2, 3}};
    wideCodes.minimumCodeSize = 12; // a clear code past the table
    auto endTooSoon = GifPicture {2, 2, fourColours};
    // Read from the low end in 3-bit codes, 0x2c is 4 and then 5, so no pixel is delivered.
    endTooSoon.data = {0x2c}; // clear, then the end code
    auto colourPastTable = GifPicture {2, 2, fourColours, {0, 1, 2, 5}};
    // Size 3 makes 5 an ordinary colour code; at size 2 it would be the end code. The palette
    // stops at index 3.
    colourPastTable.minimumCodeSize = 3;
    auto noTable = GifPicture {2, 2, {}, {0, 1, 2, 3}};
    noTable.localTable = true;
    // The screen has 4 pixels and stays within its case's limit of 9801, while the frame declares
    // 10000.
    auto largeFrame = GifPicture {2, 2, fourColours, {0, 1, 2, 3}};
    largeFrame.frameWidth = 100;
    largeFrame.frameHeight = 100;

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        juce::int64 maxPixels = maxSafeImagePixels;
    };

    // The header cut at 9 bytes ends halfway through the screen height. The picture without a
    // frame needs its length of 14 spelled out, since it contains zero bytes: 13 of header for a 1
    // by 1 screen, then the end mark.
    const Case cases[] = {
        {"cut inside its data", juce::MemoryBlock (valid.getData(), valid.getSize() - 8)},
        {"cut inside its header", juce::MemoryBlock (valid.getData(), 9)},
        {"a code not yet in the table", gifFile (withUnknownCode)},
        {"a code size past the table's", gifFile (wideCodes)},
        {"the end code before the frame is whole", gifFile (endTooSoon)},
        {"a colour past its table", gifFile (colourPastTable)},
        {"no colour table", gifFile (noTable)},
        {"a screen larger than allowed", valid, 63},
        {"a frame larger than allowed", gifFile (largeFrame), 99 * 99},
        {"no frame", juce::MemoryBlock ("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)},
        // The inputs that JUCE's reader wrote past its code table and decoding stack on.
        {"a frame larger than its screen", fuzzSeed ("gif_frame_larger_than_header")},
        {"a code size past 8 bits", fuzzSeed ("gif_code_size_too_large")},
        {"a chain of codes past the decoding stack", fuzzSeed ("gif_lzw_stack_overrun")},
    };

    // The undamaged picture decodes at a limit of exactly its 64 pixels, so the refusals at 63 and
    // of its cut copies are not due to the picture itself.
    EXPECT_EQ (readImageSafely (valid.getData(), valid.getSize(), 64).getWidth(), 8);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (readImageSafely (c.data.getData(), c.data.getSize(), c.maxPixels).isValid());
    }
}
