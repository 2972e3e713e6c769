#include "sv_old_factory_content.h"

#include <foundation/sv_utilities.h>
#include <zel/zel_data_folders.h>

DeleteOldFactoryContent::DeleteOldFactoryContent (SqliteDB& databaseToUse)
    : juce::Thread ("sv delete rofc"), database (databaseToUse)
{
}

DeleteOldFactoryContent::~DeleteOldFactoryContent()
{
    stopThreadOrCrash (*this);
}

juce::File DeleteOldFactoryContent::getMarkerFile()
{
    return zel::getEnvironmentDataFolder ("sv5_del_rofc_done", {}, true);
}

void DeleteOldFactoryContent::run()
{
    juce::ignoreUnused (database);
}
