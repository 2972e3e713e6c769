#pragma once

#include <juce_core/juce_core.h>

/**
    The file of one collection's own database: "<uuid in dashed lower-case form>.db" in the
    sub-folder "collectionDbs" of the stored user's account data folder.

    The account folder is created when it is missing; "collectionDbs" itself is not, nor is the
    file created, opened or looked at: whoever opens the database there makes what it needs. A
    null uuid names the file of 32 zeros in the same grouping. Any thread.
*/
juce::File getCollectionDatabaseFile (const juce::Uuid& collection);

/** The folder of every collection's own database (see getCollectionDatabaseFile()); as there,
    only the account folder above it is created. Any thread.
*/
juce::File getCollectionDatabaseFolder();
