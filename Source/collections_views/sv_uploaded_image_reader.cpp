#include "sv_uploaded_image_reader.h"

#include <ui/sv_png_reading.h>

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
bool readJpegHeader (JpegDecoder& decoder, const juce::MemoryBlock& data)
{
    auto& info = decoder.info;

    if (setjmp (decoder.errors.jump) != 0)
        return false;

    jpeg_create_decompress (&info);
    decoder.created = true;
    jpeg_mem_src (&info, static_cast<const unsigned char*> (data.getData()), (unsigned long)data.getSize());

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

/**
    Decodes JPEG data with libjpeg itself. JUCE's JPEG reader must not see a damaged file either:
    its error handler returns into the system libjpeg, which then divides by zero.
*/
juce::Image decodeJpeg (const juce::MemoryBlock& data)
{
    JpegDecoder decoder;

    if (!readJpegHeader (decoder, data))
        return {};

    const auto width = (juce::int64)decoder.info.output_width,
               height = (juce::int64)decoder.info.output_height;

    if (width < 1 || height < 1 || width * height > maxUploadPixels)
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

} // namespace

juce::Image readUploadedImage (const juce::File& file)
{
    const auto key = file.hashCode64() + (juce::int64)file.getLastModificationTime().toMilliseconds();
    auto image = juce::ImageCache::getFromHashCode (key);

    if (image.isValid())
        return image;

    juce::MemoryBlock data;

    if (!file.loadFileAsData (data))
        return {};

    // Only the two formats the chooser offers; whatever else the file holds is not read.
    if (hasPngSignature (data))
        image = readPngSafely (data.getData(), data.getSize(), maxUploadPixels);
    else if (hasJpegSignature (data))
        image = decodeJpeg (data);

    if (image.isValid())
        juce::ImageCache::addImageToCache (image, key);

    return image;
}
