#pragma once

#include <juce_core/juce_core.h>

class CloudItem;
class CloudItemNotifier;
class LocalSampleDatabase;

//==============================================================================
/**
    The number of files and the tag counts below every folder of a library database, kept in
    memory and saved to a file of its own, so that the library tree can show them without
    counting.

    For now it holds no figures and is ready at once; the counting comes with the library tree.
*/
class SqlChildInfoCache
{
public:
    SqlChildInfoCache (const juce::File& childInfoFile, CloudItemNotifier* notifier,
                       LocalSampleDatabase& database);
    ~SqlChildInfoCache();

    /** Starts keeping the figures. */
    void start();

    /** True when start() found the figures saved in the file. */
    bool hasRestoredFromFile() const noexcept { return restoredFromFile; }

    /** Asks for the figures below a folder to be counted again. */
    void requestUpdate (const CloudItem& folder);

    /** True once the figures can be read. */
    bool isReady() const noexcept { return started; }

    const juce::File& getFile() const noexcept { return file; }

private:
    const juce::File file;
    bool started = false, restoredFromFile = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SqlChildInfoCache)
};
