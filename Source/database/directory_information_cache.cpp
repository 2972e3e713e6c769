#include "directory_information_cache.h"

#include "cloud_item.h"

#include <zel/zel_settings_keys.h>

#include <unordered_set>

namespace
{
// Deeper than any real folder tree; ends a walk up a parent chain that loops.
constexpr int maxFolderDepth = 4096;

/** The names from the library root down to a folder, joined as "/ROOT/a/b"; empty when the
    folder's chain of parents does not reach the root.
*/
juce::String namesFromRoot (const CloudItem& folder)
{
    auto* database = folder.getDatabase();

    if (database == nullptr)
        return {};

    juce::StringArray names; // from the folder up
    std::unordered_set<juce::Uuid> visited;
    auto current = folder;

    for (int depth = 0; depth < maxFolderDepth; ++depth)
    {
        // A missing row, or a folder met twice: the parents loop and never reach the root.
        if (!current.isValid() || !visited.insert (current.getUuid()).second)
            return {};

        names.add (current.getName());

        if (current.isRoot())
        {
            juce::String path;

            for (int i = names.size(); --i >= 0;)
                path << "/" << names[i];

            return path;
        }

        current = CloudItem::forUuid (database, current.getParentUuid());
    }

    return {};
}
} // namespace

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
    if (!item.isValid() || item.isRoot())
        return {};

    juce::String location;

    if (auto* options = zel::getAppOptions())
        location = options->getValue (SettingsKeys::libraryLocation).toString();

    if (location.isEmpty() || !juce::File::isAbsolutePath (location))
        return {};

    juce::StringArray names; // from the item up
    auto current = item;

    for (int depth = 0; depth < maxFolderDepth; ++depth)
    {
        const auto parent = current.getParent();

        if (!parent.isValid())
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

juce::String DirectoryInformationCache::getFolderPath (const CloudItem& item, bool withName) const
{
    if (item.isNull() || item.getDatabase() == nullptr)
        return {};

    if (item.isDirectory())
        return namesFromRoot (item);

    const auto folderPath = namesFromRoot (CloudItem::forUuid (item.getDatabase(), item.getParentUuid()));
    return withName ? folderPath + "/" + item.getName() : folderPath;
}

void DirectoryInformationCache::optionsChanged (const juce::Identifier& key)
{
    // Every path below the old library location is wrong now.
    if (key == SettingsKeys::libraryLocation)
        clearAll();
}
