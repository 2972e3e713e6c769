#pragma once

#include "sv_test_support.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <png.h>

#include <vector>

namespace svtest
{

/** Writes the picture as a PNG file compressed for speed rather than size: the test programs
    write hundreds of screens, and JUCE's writer, which compresses them hard, took two thirds of
    the test program's own processor time in a test that kept a picture of every step.
*/
inline bool writeFastPng (const juce::Image& picture, const juce::File& file)
{
    if (!picture.isValid())
        return false;

    const auto width = picture.getWidth();
    const auto height = picture.getHeight();
    const auto alpha = picture.hasAlphaChannel();
    const auto channels = alpha ? 4 : 3;
    std::vector<png_byte> rows ((size_t)(width * height * channels));

    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        auto* out = rows.data();

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const auto colour = pixels.getPixelColour (x, y);
                *out++ = colour.getRed();
                *out++ = colour.getGreen();
                *out++ = colour.getBlue();

                if (alpha)
                    *out++ = colour.getAlpha();
            }
        }
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST;

    const auto ok = png_image_write_to_file (&image, file.getFullPathName().toRawUTF8(), 0, rows.data(), 0, nullptr) != 0;
    png_image_free (&image);
    return ok;
}

/**
    Writes a picture as a PNG file of that name into the test output folder, for a person to look
    at after the run; an earlier file of that name is replaced. Fails the test when the folder or
    the file cannot be written.

    @returns the picture as read back from the file; invalid when it could not be written
*/
inline juce::Image writeTestPicture (const juce::Image& picture, const juce::String& fileName)
{
    const auto folder = getTestOutputFolder();
    EXPECT_TRUE (folder.createDirectory()) << folder.getFullPathName();
    const auto file = folder.getChildFile (fileName);
    file.deleteFile();

    const auto written = writeFastPng (picture, file);
    EXPECT_TRUE (written) << file.getFullPathName();

    if (!written)
        return {};

    return juce::ImageFileFormat::loadFrom (file);
}

/** A snapshot of the component, its whole bounds at scale 1, written as writeTestPicture() does.

    @returns the snapshot as read back from the file; invalid when it could not be written
*/
inline juce::Image writeTestPicture (juce::Component& component, const juce::String& fileName)
{
    return writeTestPicture (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f), fileName);
}

} // namespace svtest
