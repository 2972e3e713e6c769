#pragma once

#include <zel/zel_app_options.h>

#include <atomic>

class CloudItem;

//==============================================================================
/**
    The folder paths of library items: where an item's file lies on disk, and the path of names
    that leads to it inside the library. It follows the library location option.

    Each database holds one (LocalSampleDatabase::getFolderPaths()). Both paths are read afresh
    from the item's own database on every call, on the calling thread's connection; callers that
    ask about many items of one folder keep their own answers for as long as they may.
*/
class DirectoryInformationCache : private zel::AppOptions::Listener
{
public:
    /** Listens to the application options for as long as it lives. */
    DirectoryInformationCache();
    ~DirectoryInformationCache() override;

    /** Forgets every remembered path. Any thread. */
    void clearAll();

    /** The file of a library item where the catalogue keeps it: the library location, the
        folder directly below the root under its folder name (CloudItem::getFolderName()), then
        the names of the folders below it and the item's name. No file when the library location
        is not set or the item's parent chain does not reach the root. Any thread.
    */
    juce::File getFile (const CloudItem& item) const;

    /** The path of names of an item inside the library: "/" followed by the names of the
        folders from the library root down to the item's folder, joined with "/" (for instance
        "/ROOT/Drums Pack/Kicks"). The item's folder is the item itself when it is a folder, else
        its parent.

        @param item         the item; the null item and an item without database give the empty text
        @param withName     for a file, appends "/" and the file's name; a folder's own name is
                            already the last part of its path, so a folder ignores it

        When the folder's chain of parents does not reach the library root (a parent row is
        missing, or the parents loop), the folder's part is empty: a file then answers "/" and its
        name with withName, else the empty text. Any thread.
    */
    juce::String getFolderPath (const CloudItem& item, bool withName) const;

    /** How often the cache has been emptied. */
    int getNumClears() const noexcept { return numClears.load(); }

private:
    std::atomic<int> numClears{0};

    void optionsChanged (const juce::Identifier& key) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectoryInformationCache)
};
