#include "sv_collection_database_file.h"

#include <zel/zel_data_folders.h>

juce::File getCollectionDatabaseFile (const juce::Uuid& collection)
{
    const auto folder = zel::getEnvironmentDataFolder ("collectionDbs", {}, true);
    return folder.getChildFile (collection.toDashedString() + ".db");
}
