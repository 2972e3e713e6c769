/*
 * Decodes a PNG from memory straight into a JUCE image, in two libpng steps: the header is read
 * and checked first, then the pixels.
 */
#include "sv_png_reading.h"

#include <png.h>

#include <cstring>

juce::Image readPngSafely (const void* data, size_t size, juce::int64 maxPixels)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    // Set after the header is read, because that call fills in the file's own format; libpng then
    // converts to this one.
    png.format = PNG_FORMAT_BGRA;

    // The product is taken in 64 bits, as 65535 x 65535 overflows a 32-bit int.
    if (png.width < 1 || png.height < 1 || png.width > 65535 || png.height > 65535 ||
        (juce::int64)png.width * (juce::int64)png.height > maxPixels)
    {
        // The header step allocated reader state that must be released when the pixels are not
        // read.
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

    // libpng delivers straight alpha, but JUCE's ARGB images hold premultiplied colour: a channel
    // of 200 at alpha 128 becomes about 100.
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
