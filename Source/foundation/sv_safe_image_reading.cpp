#include "sv_safe_image_reading.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace
{
/** libjpeg's error manager that jumps back out of the decoder instead of returning into it. */
struct JpegErrorJump
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jumpOutOfJpeg (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrorJump*> (info->err)->jump, 1);
}

void ignoreJpegMessage (j_common_ptr) {}

/** A libjpeg decompressor, destroyed with the object. */
struct JpegDecoder
{
    JpegDecoder()
    {
        info.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = jumpOutOfJpeg;
        errors.manager.output_message = ignoreJpegMessage;
    }

    ~JpegDecoder()
    {
        if (created)
            jpeg_destroy_decompress (&info);
    }

    jpeg_decompress_struct info{};
    JpegErrorJump errors{};
    bool created = false;
};

// The two steps below each set their own jump point and make nothing with a destructor after
// it, so that a jump out of libjpeg skips no C++ object.

/** Reads the header and works out the RGB output size. */
bool readJpegHeader (JpegDecoder& decoder, const void* data, size_t size)
{
    auto& info = decoder.info;

    if (setjmp (decoder.errors.jump) != 0)
        return false;

    jpeg_create_decompress (&info);
    decoder.created = true;
    jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long)size);

    if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK)
        return false;

    info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions (&info);
    return info.output_components == 3;
}

/** Decodes every row into the pixels (as large as the output size); false when the data is
    damaged or ends early (libjpeg's warnings count).
*/
bool readJpegPixels (JpegDecoder& decoder, const juce::Image::BitmapData& pixels)
{
    auto& info = decoder.info;

    if (setjmp (decoder.errors.jump) != 0)
        return false;

    jpeg_start_decompress (&info);
    auto row = (*info.mem->alloc_sarray) ((j_common_ptr)&info, JPOOL_IMAGE, info.output_width * 3, 1);

    while (info.output_scanline < info.output_height)
    {
        const auto y = (int)info.output_scanline;

        if (jpeg_read_scanlines (&info, row, 1) != 1)
            return false;

        for (int x = 0; x < (int)info.output_width; ++x)
            pixels.setPixelColour (x, y, juce::Colour (row[0][x * 3], row[0][x * 3 + 1], row[0][x * 3 + 2]));
    }

    jpeg_finish_decompress (&info);
    return decoder.errors.manager.num_warnings == 0;
}

//==============================================================================
/** The bytes of GIF data, read forwards; every read past the end fails and leaves it failed. */
class GifBytes
{
public:
    GifBytes (const void* data, size_t numBytes)
        : bytes (static_cast<const std::uint8_t*> (data)), size (numBytes)
    {
    }

    bool failed() const { return broken; }

    int byte()
    {
        if (position >= size)
        {
            broken = true;
            return 0;
        }

        return bytes[position++];
    }

    int littleEndian16()
    {
        const auto low = byte();
        return low | (byte() << 8);
    }

    /** Points at the next n bytes and steps over them; nullptr when fewer are left. */
    const std::uint8_t* take (size_t n)
    {
        if (n > size - position || broken)
        {
            broken = true;
            return nullptr;
        }

        const auto* start = bytes + position;
        position += n;
        return start;
    }

    /** Steps over a chain of data sub-blocks up to its empty block. */
    void skipSubBlocks()
    {
        for (auto length = byte(); length != 0 && !broken; length = byte())
            take ((size_t)length);
    }

    /** Appends a chain of data sub-blocks to the block. False when the data ends before the
        chain's empty block.
    */
    bool readSubBlocks (juce::MemoryBlock& into)
    {
        for (auto length = byte(); length != 0 && !broken; length = byte())
            if (const auto* block = take ((size_t)length))
                into.append (block, (size_t)length);

        return !broken;
    }

private:
    const std::uint8_t* bytes;
    size_t size;
    size_t position = 0;
    bool broken = false;
};

/** A colour table: up to 256 RGB entries. */
struct GifColourTable
{
    bool read (GifBytes& in, int sizeBits)
    {
        entries = 1 << ((sizeBits & 7) + 1);
        colours = in.take ((size_t)entries * 3);
        return colours != nullptr;
    }

    const std::uint8_t* colours = nullptr;
    int entries = 0;
};

/** Where a frame's pixels go: row by row, or in the four passes of an interlaced frame, onto
    the screen; pixels past the frame's last one, and those off the screen, are dropped.
*/
class GifFrameWriter
{
public:
    GifFrameWriter (const juce::Image::BitmapData& screenPixels, juce::Rectangle<int> frameArea,
                    bool isInterlaced, const GifColourTable& colours, int transparentColour)
        : screen (screenPixels), frame (frameArea), interlaced (isInterlaced), table (colours),
          transparentIndex (transparentColour)
    {
    }

    bool isComplete() const { return row >= frame.getHeight(); }

    /** False for a colour past the table. */
    bool write (int index)
    {
        if (isComplete())
            return true;

        if (index >= table.entries)
            return false;

        const auto x = frame.getX() + column, y = frame.getY() + screenRow();

        if (index != transparentIndex && x < screen.width && y < screen.height)
        {
            const auto* rgb = table.colours + index * 3;
            screen.setPixelColour (x, y, juce::Colour (rgb[0], rgb[1], rgb[2]));
        }

        if (++column == frame.getWidth())
        {
            column = 0;
            ++row;
        }

        return true;
    }

private:
    /** The frame's row that the row-th row of its data fills. */
    int screenRow() const
    {
        if (!interlaced)
            return row;

        // Every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
        const auto height = frame.getHeight();
        const int firstRows[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
        auto rest = row;

        for (int pass = 0; pass < 4; ++pass)
        {
            const auto rowsInPass = (height - firstRows[pass] + steps[pass] - 1) / steps[pass];

            if (rest < rowsInPass)
                return firstRows[pass] + rest * steps[pass];

            rest -= juce::jmax (0, rowsInPass);
        }

        return height; // not reached: a frame has as many rows in its passes as it has
    }

    const juce::Image::BitmapData& screen;
    const juce::Rectangle<int> frame;
    const bool interlaced;
    const GifColourTable& table;
    const int transparentIndex;
    int row = 0, column = 0;
};

/** The LZW decoder of a frame's data: codes of 3 to 12 bits, least significant bit first, into a
    table of at most 4096 strings, each the string of a code before it and one more index.
*/
class GifLzwDecoder
{
public:
    static constexpr int maxCodes = 4096;

    /** False for a minimum code size GIF does not have (more than 8 bits, or none). */
    static bool isValidMinimumCodeSize (int bits) { return bits >= 1 && bits <= 8; }

    /** Decodes the data into the writer until the frame is whole, the end code or the end of the
        data; false when the data is damaged.
    */
    static bool decode (const juce::MemoryBlock& data, int minimumCodeSize, GifFrameWriter& out)
    {
        jassert (isValidMinimumCodeSize (minimumCodeSize));

        const auto clearCode = 1 << minimumCodeSize, endCode = clearCode + 1;
        std::uint16_t prefixes[maxCodes];
        std::uint8_t suffixes[maxCodes], firstIndices[maxCodes];
        std::uint16_t lengths[maxCodes];

        for (int code = 0; code < clearCode; ++code)
        {
            prefixes[code] = 0;
            suffixes[code] = firstIndices[code] = (std::uint8_t)code;
            lengths[code] = 1;
        }

        std::uint8_t string[maxCodes];
        const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
        const auto totalBits = (juce::int64)data.getSize() * 8;
        juce::int64 bitPosition = 0;
        int codeSize = minimumCodeSize + 1, nextCode = clearCode + 2, previous = -1;

        while (!out.isComplete() && bitPosition + codeSize <= totalBits)
        {
            int code = 0;

            for (int bit = 0; bit < codeSize; ++bit, ++bitPosition)
                code |= ((bytes[bitPosition >> 3] >> (bitPosition & 7)) & 1) << bit;

            if (code == clearCode)
            {
                codeSize = minimumCodeSize + 1;
                nextCode = clearCode + 2;
                previous = -1;
                continue;
            }

            if (code == endCode)
                break;

            int first = 0;

            if (previous < 0)
            {
                if (code >= clearCode)
                    return false;

                first = code;
            }
            else if (code < nextCode)
            {
                first = firstIndices[code];
            }
            else if (code == nextCode && nextCode < maxCodes)
            {
                first = firstIndices[previous];
            }
            else
            {
                return false; // a code not yet in the table
            }

            if (previous >= 0 && nextCode < maxCodes)
            {
                prefixes[nextCode] = (std::uint16_t)previous;
                suffixes[nextCode] = (std::uint8_t)first;
                firstIndices[nextCode] = firstIndices[previous];
                lengths[nextCode] = (std::uint16_t)(lengths[previous] + 1);
                ++nextCode;

                if (nextCode == (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            }

            // Each string is one longer than its prefix's, and prefixes come from lower codes, so
            // no string is longer than the table.
            const auto length = lengths[code];
            jassert (length <= maxCodes);
            auto link = code;

            for (int i = length; --i >= 0;)
            {
                string[i] = suffixes[link];
                link = prefixes[link];
            }

            for (int i = 0; i < length; ++i)
                if (!out.write (string[i]))
                    return false;

            previous = code;
        }

        return out.isComplete();
    }
};
} // namespace

//==============================================================================
juce::Image readPngSafely (const void* data, size_t size, juce::int64 maxPixels)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    png.format = PNG_FORMAT_BGRA;

    if (png.width < 1 || png.height < 1 || png.width > 65535 || png.height > 65535 ||
        (juce::int64)png.width * (juce::int64)png.height > maxPixels)
    {
        png_image_free (&png);
        return {};
    }

    juce::Image image (juce::Image::ARGB, (int)png.width, (int)png.height, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    if (pixels.data == nullptr || pixels.pixelStride != 4 ||
        png_image_finish_read (&png, nullptr, pixels.data, (png_int_32)pixels.lineStride, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    for (int y = 0; y < image.getHeight(); ++y)
    {
        auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

        for (int x = 0; x < image.getWidth(); ++x)
            pixel[x].premultiply();
    }

    return image;
}

bool hasPngSignature (const juce::MemoryBlock& data)
{
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return data.getSize() >= sizeof (signature) &&
           std::memcmp (data.getData(), signature, sizeof (signature)) == 0;
}

juce::Image readJpegSafely (const void* data, size_t size, juce::int64 maxPixels)
{
    JpegDecoder decoder;

    if (!readJpegHeader (decoder, data, size))
        return {};

    const auto width = (juce::int64)decoder.info.output_width,
               height = (juce::int64)decoder.info.output_height;

    if (width < 1 || height < 1 || width * height > maxPixels)
        return {};

    juce::Image image (juce::Image::RGB, (int)width, (int)height, false);
    bool complete = false;

    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        complete = readJpegPixels (decoder, pixels);
    }

    return complete ? image : juce::Image();
}

bool hasJpegSignature (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    return data.getSize() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

juce::Image readGifSafely (const void* data, size_t size, juce::int64 maxPixels)
{
    GifBytes in (data, size);
    const auto* signature = in.take (6);

    if (signature == nullptr || !hasGifSignature (juce::MemoryBlock (signature, 6)))
        return {};

    const auto width = in.littleEndian16(), height = in.littleEndian16();
    const auto screenFlags = in.byte();
    in.take (2); // the background colour and the pixels' aspect ratio

    if (in.failed() || width < 1 || height < 1 || (juce::int64)width * height > maxPixels)
        return {};

    GifColourTable globalTable;

    if ((screenFlags & 0x80) != 0 && !globalTable.read (in, screenFlags))
        return {};

    int transparentIndex = -1;

    for (;;)
    {
        const auto introducer = in.byte();

        if (in.failed() || introducer == 0x3b) // the trailer: no frame at all
            return {};

        if (introducer == 0x21)
        {
            const auto label = in.byte();

            if (label == 0xf9)
            {
                // The graphic control extension of the frame that follows: a block of 4 bytes.
                const auto blockSize = in.byte();
                const auto* control = blockSize >= 4 ? in.take ((size_t)blockSize) : nullptr;

                if (control == nullptr)
                    return {};

                transparentIndex = (control[0] & 1) != 0 ? control[3] : -1;
            }

            in.skipSubBlocks();
            continue;
        }

        if (introducer != 0x2c)
            return {};

        const auto left = in.littleEndian16(), top = in.littleEndian16();
        const auto frameWidth = in.littleEndian16(), frameHeight = in.littleEndian16();
        const auto frameFlags = in.byte();

        if (in.failed() || frameWidth < 1 || frameHeight < 1 || (juce::int64)frameWidth * frameHeight > maxPixels)
            return {};

        GifColourTable localTable;

        if ((frameFlags & 0x80) != 0 && !localTable.read (in, frameFlags))
            return {};

        const auto& table = localTable.colours != nullptr ? localTable : globalTable;
        const auto minimumCodeSize = in.byte();
        juce::MemoryBlock compressed;

        // Data that ends inside its sub-blocks still decodes: only a frame left unfinished fails.
        in.readSubBlocks (compressed);

        if (table.colours == nullptr || !GifLzwDecoder::isValidMinimumCodeSize (minimumCodeSize))
            return {};

        juce::Image image (juce::Image::ARGB, width, height, true);
        bool complete = false;

        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
            GifFrameWriter writer (pixels, {left, top, frameWidth, frameHeight}, (frameFlags & 0x40) != 0,
                                   table, transparentIndex);
            complete = GifLzwDecoder::decode (compressed, minimumCodeSize, writer);
        }

        return complete ? image : juce::Image();
    }
}

bool hasGifSignature (const juce::MemoryBlock& data)
{
    return data.getSize() >= 6 && (std::memcmp (data.getData(), "GIF87a", 6) == 0 ||
                                   std::memcmp (data.getData(), "GIF89a", 6) == 0);
}

juce::Image readImageSafely (const void* data, size_t size, juce::int64 maxPixels)
{
    const juce::MemoryBlock head (data, juce::jmin (size, (size_t)16));

    if (hasPngSignature (head))
        return readPngSafely (data, size, maxPixels);

    if (hasJpegSignature (head))
        return readJpegSafely (data, size, maxPixels);

    if (hasGifSignature (head))
        return readGifSafely (data, size, maxPixels);

    return {};
}

juce::Image readImageSafely (const juce::File& file, juce::int64 maxPixels)
{
    juce::MemoryBlock data;

    if (!file.existsAsFile() || !file.loadFileAsData (data))
        return {};

    return readImageSafely (data.getData(), data.getSize(), maxPixels);
}
