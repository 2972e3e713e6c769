#include "directory_information_cache.h"

#include <zel/zel_settings_keys.h>

DirectoryInformationCache::DirectoryInformationCache()
{
    zel::getAppOptions()->addListener (this);
}

DirectoryInformationCache::~DirectoryInformationCache()
{
    zel::getAppOptions()->removeListener (this);
}

void DirectoryInformationCache::clearAll()
{
    ++numClears;
}

void DirectoryInformationCache::optionsChanged (const juce::Identifier& key)
{
    // Every path below the old library location is wrong now.
    if (key == SettingsKeys::libraryLocation)
        clearAll();
}
