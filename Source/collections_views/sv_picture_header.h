#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** Width and height from a picture file's header, without decoding it; nothing for a format
    other than PNG, JPEG or GIF, or a header that says no size. Reads the stream from its start
    (a JPEG's segments are walked by position). Any thread.
*/
std::optional<juce::Point<int>> readPictureSize (juce::InputStream& in);
