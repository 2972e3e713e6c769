#pragma once

// The library item that the search expressions fuzz target matches compiled trees against.

#include <juce_core/juce_core.h>

namespace searchfuzz
{
struct StandInItem
{
    juce::String name, extension;
    juce::uint64 syncFlags = 0;
    juce::int64 rowId = 0;
    bool userContent = false;
};

/** What the null item answers. */
extern StandInItem item;
} // namespace searchfuzz
