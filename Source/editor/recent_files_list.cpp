/*
 * Keeps the paths unique, newest first and within the maximum by editing one string array.
 */
#include "recent_files_list.h"

void RecentFilesList::setMaxNumberOfItems (int newMaximum)
{
    maxNumberOfItems = juce::jmax (1, newMaximum);
    files.removeRange (maxNumberOfItems, files.size());
}

void RecentFilesList::addFile (const juce::File& file)
{
    removeFile (file);
    files.insert (0, file.getFullPathName());
    // Re-applying the unchanged maximum trims the entry pushed past it.
    setMaxNumberOfItems (maxNumberOfItems);
}

void RecentFilesList::removeFile (const juce::File& file)
{
    files.removeString (file.getFullPathName());
}
