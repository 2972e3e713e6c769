#include "sv_safe_image_reading.h"

#include <png.h>

#include <csetjmp>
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

juce::Image readImageSafely (const void* data, size_t size, juce::int64 maxPixels)
{
    const juce::MemoryBlock head (data, juce::jmin (size, (size_t)16));

    if (hasPngSignature (head))
        return readPngSafely (data, size, maxPixels);

    if (hasJpegSignature (head))
        return readJpegSafely (data, size, maxPixels);

    return {};
}

juce::Image readImageSafely (const juce::File& file, juce::int64 maxPixels)
{
    juce::MemoryBlock data;

    if (!file.existsAsFile() || !file.loadFileAsData (data))
        return {};

    return readImageSafely (data.getData(), data.getSize(), maxPixels);
}
