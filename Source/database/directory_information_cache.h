#pragma once

#include <zel/zel_app_options.h>

#include <atomic>

class CloudItem;

//==============================================================================
/**
    The folder paths of library items, remembered so that an item's file can be found without
    walking up its folders each time. It follows the library location option.

    For now it only offers the emptying that renames and moves need; the paths themselves come
    with the item files.
*/
class DirectoryInformationCache  : private zel::AppOptions::Listener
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

    /** How often the cache has been emptied. */
    int getNumClears() const noexcept       { return numClears.load(); }

private:
    std::atomic<int> numClears { 0 };

    void optionsChanged (const juce::Identifier& key) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectoryInformationCache)
};
