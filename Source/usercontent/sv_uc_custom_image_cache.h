#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

class CloudItem;
class LocalSampleDatabase;

//==============================================================================
/**
    The cover pictures of the user's own folders.

    A folder's cover is "sonivault.png" inside it, else "sonivault.jpg", else the first other
    picture (*.jpg, *.png) the file system lists there; a folder without any shows the cover of
    the folder above it, and a root without any the default picture named by the options. A
    file shows its folder's cover.

    Answers are remembered per folder until clear(): a folder is searched on disk once. An entry
    is never replaced, so when two threads search the same folder the first answer stays.

    Any thread: the lock is held only to read or insert an entry, never while the disk is read.
*/
class CustomImageCache
{
public:
    /** @param defaultImage  the file named by the option for roots without a picture; read on
                             each use, since the option may change
    */
    CustomImageCache (LocalSampleDatabase& database, std::function<juce::File()> defaultImage);

    /** The cover for the item; an empty file when there is none. */
    juce::File getCustomImage (const CloudItem& item);

    /** Remembers a folder's cover unless the folder has one already. */
    void setCustomImage (const juce::Uuid& folder, const juce::File& file);

    /** Forgets every cover; the next request searches the disk again. */
    void clear();

    /** The cover remembered for a folder, if any; for tests. */
    bool findStored (const juce::Uuid& folder, juce::File& result) const;

private:
    juce::File searchFolder (const CloudItem& folder);
    static void postDataQualityWarning (const CloudItem& item);

    LocalSampleDatabase& database;
    std::function<juce::File()> defaultImage;

    mutable juce::CriticalSection lock;
    std::map<juce::Uuid, juce::File> images;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomImageCache)
};
