#pragma once

#include <juce_core/juce_core.h>

namespace zel
{
/**
    Replaces a file's contents with the bytes, all or nothing: they are written to a hidden file
    beside it, which is renamed over the file only once every byte is on disk. Deleting the old
    file first, or writing into it, would lose it whenever the write fails.

    False, with the old file as it was and no temporary file left, when the write or the rename
    fails. A short write (a full disk) can leave the stream's status clean, so the written size
    decides.
*/
bool replaceFileContents (const juce::File& file, const void* data, size_t numBytes);
} // namespace zel
