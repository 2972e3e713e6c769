#include "sv_duplicate_item_cache.h"

#include <foundation/sv_utilities.h>

SvDuplicateItemCache::SvDuplicateItemCache (LocalSampleDatabase& databaseToUse)
    : juce::Thread ("sv duplicate finder"), database (databaseToUse)
{
    juce::ignoreUnused (database);
}

SvDuplicateItemCache::~SvDuplicateItemCache()
{
    stopThreadOrCrash (*this);
}
