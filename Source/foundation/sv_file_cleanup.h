#pragma once

#include <juce_core/juce_core.h>

/** How old a cached file may get before the clean-up deletes it: 45 days. */
constexpr juce::int64 maxCachedFileAgeSeconds = 3888000;

/**
    Deletes the old files of a cache folder: every file (not folder, not recursive) directly in
    the folder whose name matches the wildcard and whose last write lies more than 45 days before
    now. A file whose time cannot be read counts as that old, so an unreadable entry never
    lingers for ever.

    @param folder    the folder to clean; a missing folder has nothing to delete
    @param wildcard  a juce::File wildcard such as "*" or "*.png"
    @param now       the present moment; tests give another one to stand in for the clock
    @returns true when every deletion it tried succeeded (also when there was nothing to delete)

    Blocking file I/O: keep it off the message thread for large folders.
*/
bool deleteFilesOlderThan45Days (const juce::File& folder, const juce::String& wildcard,
                                 juce::Time now = juce::Time::getCurrentTime());
