#pragma once

#include <juce_graphics/juce_graphics.h>

/*
    Readers of pictures that come from outside (the service's covers and product pictures, the
    user's own files). JUCE's PNG and JPEG readers must never see such data: built against the
    system's libpng and libjpeg, their error handlers return into the library instead of jumping
    out of it, and a damaged file crashes the process (and its GIF reader, see below). These use the libraries' own error
    handling, and refuse a picture from its header when it has more pixels than allowed, before
    anything is allocated. Any thread.
*/

/** The most pixels any reader below takes unless told otherwise: the largest PNG libpng's
    simplified reader allows.
*/
constexpr juce::int64 maxSafeImagePixels = 65535LL * 65535LL;

/**
    Decodes PNG data held in memory with libpng's simplified reader, which reports every error
    by its result.

    @param maxPixels  pictures with more pixels than this (or a side over 65535) are refused
                      from their header, before anything is allocated
    @returns the premultiplied ARGB picture, or an empty image for data that is not a whole PNG
             or is refused
*/
juce::Image readPngSafely (const void* data, size_t size, juce::int64 maxPixels);

/** True when the data starts with the PNG signature. */
bool hasPngSignature (const juce::MemoryBlock& data);

/** Decodes JPEG data with libjpeg, jumping out of it on any error: an RGB picture, or an empty
    image when the data is damaged, ends early (libjpeg's warnings count) or has more pixels than
    maxPixels.
*/
juce::Image readJpegSafely (const void* data, size_t size, juce::int64 maxPixels);

/** True when the data starts as a JPEG file does (FF D8 FF). */
bool hasJpegSignature (const juce::MemoryBlock& data);

/**
    A PNG or JPEG picture from its data, through the readers above; an empty image for anything
    else, damaged data or a refused size. GIF data is not decoded either: JUCE's GIF reader, the
    only one at hand, writes past its buffers on crafted data (its code table from a code size
    above 8 bits, its decoding stack from codes that chain too long).
*/
juce::Image readImageSafely (const void* data, size_t size, juce::int64 maxPixels = maxSafeImagePixels);

/** As above, for the whole of a file; an empty image when it cannot be read. */
juce::Image readImageSafely (const juce::File& file, juce::int64 maxPixels = maxSafeImagePixels);
