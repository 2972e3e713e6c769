#pragma once

#include <juce_graphics/juce_graphics.h>

/*
    Readers of pictures that come from outside (the service's covers and product pictures, the
    user's own files). JUCE's image readers must never see such data: built against the system's
    libpng and libjpeg, its PNG and JPEG readers' error handlers return into the library instead
    of jumping out of it, and a damaged file crashes the process; its GIF reader writes past its
    code table and decoding stack on crafted data. These use the libraries' own error handling (and
    a GIF decoder of our own that checks every bound), and refuse a picture from its header when it
    has more pixels than allowed, before anything is allocated. Any thread.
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
    Decodes the first frame of GIF data (GIF87a or GIF89a) onto its logical screen: the frame's own
    colour table or else the global one, interlaced rows, and the transparent colour of the graphic
    control extension before it. The screen outside the frame is transparent.

    @returns the premultiplied ARGB picture, or an empty image when the screen or the frame has
             more pixels than maxPixels (from the headers, before anything is allocated), or the
             data is damaged: a code size past 8 bits, a code not yet in the table, a colour past
             its table, no colour table, or compressed data that ends before the frame is whole
*/
juce::Image readGifSafely (const void* data, size_t size, juce::int64 maxPixels);

/** True when the data starts with "GIF87a" or "GIF89a". */
bool hasGifSignature (const juce::MemoryBlock& data);

/**
    A PNG, JPEG or GIF picture from its data, through the readers above; an empty image for
    anything else, damaged data or a refused size.
*/
juce::Image readImageSafely (const void* data, size_t size, juce::int64 maxPixels = maxSafeImagePixels);

/** As above, for the whole of a file; an empty image when it cannot be read. */
juce::Image readImageSafely (const juce::File& file, juce::int64 maxPixels = maxSafeImagePixels);
