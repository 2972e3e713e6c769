#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    A list of recently used files as full paths, most recent first, at most a given number (10
    unless set). The views turn it into their menus; nothing here knows of them.
*/
class RecentFilesList
{
public:
    /** The most files the list keeps; at least 1. */
    int getMaxNumberOfItems() const noexcept { return maxNumberOfItems; }

    /** Sets the most files kept (at least 1) and drops the oldest beyond it. */
    void setMaxNumberOfItems (int newMaximum);

    int getNumFiles() const noexcept { return files.size(); }

    /** The file at an index, 0 being the most recent; an empty file outside the list. */
    juce::File getFile (int index) const { return juce::File (files[index]); }

    /** Puts the file at the front, taking it out of its earlier place, and drops the oldest
        beyond the maximum.
    */
    void addFile (const juce::File& file);

    /** Takes every entry with the file's full path out of the list. */
    void removeFile (const juce::File& file);

    void clear() { files.clear(); }

private:
    juce::StringArray files;
    int maxNumberOfItems = 10;
};
