// Pictures from outside are decoded without JUCE's PNG, JPEG and GIF readers, which crash (or
// write past their buffers) on damaged data: whole pictures decode, damaged and refused ones give
// an empty image.
#include <foundation/sv_safe_image_reading.h>

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock encoded (juce::ImageFileFormat& format, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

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

    // The fuzzer's finds: a PNG cut inside its data (which crashed JUCE's reader in libpng's
    // warning handler), and GIFs whose frame or code size JUCE's reader overruns its buffers on.
    const unsigned char gif[] = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
                                 0x2c, 0, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 2, 0x44, 1, 0, ';'};

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        juce::int64 maxPixels;
        int width; // 0: no picture
    };

    const Case cases[] = {
        {"a whole PNG", png, maxSafeImagePixels, 9},
        {"a whole JPEG", jpeg, maxSafeImagePixels, 9},
        {"a PNG cut short", cut (png, png.getSize() - 30), maxSafeImagePixels, 0},
        {"a JPEG cut short", cut (jpeg, jpeg.getSize() / 2), maxSafeImagePixels, 0},
        {"a PNG with more pixels than allowed", png, 62, 0},
        {"a JPEG with more pixels than allowed", jpeg, 62, 0},
        {"a PNG as large as allowed", png, 63, 9},
        {"a GIF", juce::MemoryBlock (gif, sizeof (gif)), maxSafeImagePixels, 0},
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
            EXPECT_NEAR (image.getPixelAt (4, 3).getRed(), juce::Colours::orange.getRed(), 8); // JPEG is lossy
        }
    }

    // A file is read whole; a missing one gives none.
    juce::TemporaryFile file (".png");
    ASSERT_TRUE (file.getFile().replaceWithData (png.getData(), png.getSize()));
    EXPECT_EQ (readImageSafely (file.getFile()).getWidth(), 9);
    EXPECT_FALSE (readImageSafely (file.getFile().getSiblingFile ("missing.png")).isValid());
}
