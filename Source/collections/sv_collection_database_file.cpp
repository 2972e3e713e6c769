/*
 * Derives each collection's database path from one shared folder.
 */
#include "sv_collection_database_file.h"

#include <zel/zel_data_folders.h>

juce::File getCollectionDatabaseFolder()
{
    return zel::getEnvironmentDataFolder ("collectionDbs", {}, true);
}

juce::File getCollectionDatabaseFile (const juce::Uuid& collection)
{
    // Start-up clean-up parses this name back into the uuid; change both together.
    return getCollectionDatabaseFolder().getChildFile (collection.toDashedString() + ".db");
}
