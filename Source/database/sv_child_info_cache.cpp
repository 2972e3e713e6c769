#include "sv_child_info_cache.h"

SqlChildInfoCache::SqlChildInfoCache (const juce::File& childInfoFile, CloudItemNotifier*,
                                      LocalSampleDatabase&)
    : file (childInfoFile)
{
}

SqlChildInfoCache::~SqlChildInfoCache() = default;

void SqlChildInfoCache::start()
{
    started = true;
}

void SqlChildInfoCache::requestUpdate (const CloudItem&) {}
