#include "directory_information_cache.h"

#include "cloud_item.h"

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

juce::File DirectoryInformationCache::getFile (const CloudItem& item) const
{
    // Deeper than any real folder tree; ends the walk up a parent chain that loops.
    constexpr int maxDepth = 4096;

    if (! item.isValid() || item.isRoot())
        return {};

    juce::String location;

    if (auto* options = zel::getAppOptions())
        location = options->getValue (SettingsKeys::libraryLocation).toString();

    if (location.isEmpty() || ! juce::File::isAbsolutePath (location))
        return {};

    juce::StringArray names;   // from the item up
    auto current = item;

    for (int depth = 0; depth < maxDepth; ++depth)
    {
        const auto parent = current.getParent();

        if (! parent.isValid())
            return {};

        if (parent.isRoot())
        {
            names.add (current.getFolderName());

            auto file = juce::File (location);

            for (int i = names.size(); --i >= 0;)
                file = file.getChildFile (names[i]);

            return file;
        }

        names.add (current.getName());
        current = parent;
    }

    return {};
}

void DirectoryInformationCache::optionsChanged (const juce::Identifier& key)
{
    // Every path below the old library location is wrong now.
    if (key == SettingsKeys::libraryLocation)
        clearAll();
}
