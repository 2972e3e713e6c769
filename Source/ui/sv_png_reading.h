#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Decodes PNG data held in memory with libpng's simplified reader, which reports every error
    by its result. JUCE's PNG reader must not see damaged files: built against the system
    libpng, its error handler returns into libpng instead of jumping out, and the process
    crashes.

    @param maxPixels  pictures with more pixels than this (or a side over 65535) are refused
                      from their header, before anything is allocated
    @returns the premultiplied ARGB picture, or an empty image for data that is not a whole PNG
             or is refused. Any thread.
*/
juce::Image readPngSafely (const void* data, size_t size, juce::int64 maxPixels);

/** True when the data starts with the PNG signature. */
bool hasPngSignature (const juce::MemoryBlock& data);
