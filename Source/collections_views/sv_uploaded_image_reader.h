#pragma once

#include <juce_graphics/juce_graphics.h>

/** The most pixels a picture the user uploads may have: a small compressed file can describe a
    huge image, and every pixel is held while a cover is cut from it (about 256 MB at this limit).
*/
constexpr juce::int64 maxUploadPixels = 64 * 1024 * 1024;

/**
    Reads a PNG or JPEG file that the user chose, through JUCE's image cache (under the key that
    juce::ImageCache::getFromFile() uses).

    The file is outside input: it is decoded with libpng's and libjpeg's own error handling, never
    by JUCE's readers, which crash the process on damaged data when built against the system
    libraries. A file of another format, damaged or cut short, or with more than maxUploadPixels
    pixels gives an invalid image. Any thread; blocks while it reads.
*/
juce::Image readUploadedImage (const juce::File& file);
