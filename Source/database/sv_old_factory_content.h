#pragma once

#include <juce_core/juce_core.h>

class SqliteDB;

//==============================================================================
/**
    Removes, once per account, the factory content that an older version stored in the library
    (thread "sv delete rofc"); the marker file "sv5_del_rofc_done" records that it has run.

    For now the thread ends at once without touching the library or writing the marker, so that
    the removal still happens once it is built.
*/
class DeleteOldFactoryContent : public juce::Thread
{
public:
    explicit DeleteOldFactoryContent (SqliteDB& database);

    /** Stops the thread within the program's limit for stopping threads. */
    ~DeleteOldFactoryContent() override;

    /** The marker of the account folder. */
    static juce::File getMarkerFile();

    void run() override;

private:
    SqliteDB& database;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeleteOldFactoryContent)
};
