/*
 * Writes in an inner scope, so that the stream is closed before the size is read and the rename
 * runs.
 */
#include "zel_file_replacement.h"

namespace zel
{
bool replaceFileContents (const juce::File& file, const void* data, size_t numBytes)
{
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    bool written = false;

    {
        juce::FileOutputStream out (temporary.getFile(), 32768);

        if (out.openedOk())
        {
            // Zero bytes skip the write, so data may be null then, and the file ends up empty.
            written = numBytes == 0 || out.write (data, numBytes);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    written = written && temporary.getFile().getSize() == (juce::int64)numBytes;

    // On failure the temporary file goes with temporary.
    return written && temporary.overwriteTargetFileWithTemporary();
}
} // namespace zel
