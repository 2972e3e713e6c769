#include "sv_file_cleanup.h"

bool deleteFilesOlderThan45Days (const juce::File& folder, const juce::String& wildcard, juce::Time now)
{
    const auto oldest = now - juce::RelativeTime::seconds ((double)maxCachedFileAgeSeconds);
    bool allDeleted = true;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, wildcard, juce::File::findFiles))
    {
        const auto written = entry.getModificationTime();

        // An unreadable time comes back as the epoch, which is older than any cut-off.
        if (written < oldest)
            allDeleted = entry.getFile().deleteFile() && allDeleted;
    }

    return allDeleted;
}
