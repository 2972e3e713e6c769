/*
 * Scans up to two folders of preset files into a pop-up menu and keeps a map from item id to path
 * beside it. The menu, the map and the id counter are rebuilt together by a scan and belong
 * together: an id has meaning for the latest scan alone. Callers show the menu, then turn the
 * chosen id into a path, or step from one path to its neighbour by moving along the ids. Scans run
 * on demand, when a lookup finds nothing to work with, or through the asynchronous update.
 */
#include "preset_folder.h"

#include <zel/zel_data_folders.h>

#include <algorithm>

const char* const patternPresetExtension = "editorpreset";

PresetFolder::PresetFolder (const juce::File& userFolderToUse,
                            const juce::File& factoryFolderToUse,
                            const juce::String& extensionToUse,
                            bool withHeaders,
                            const juce::String& topItemNameToUse,
                            std::function<void()> topItemActionToUse)
    : extension (extensionToUse),
      userFolder (userFolderToUse),
      factoryFolder (factoryFolderToUse),
      withSectionHeaders (withHeaders),
      topItemName (topItemNameToUse),
      topItemAction (std::move (topItemActionToUse))
{
}

PresetFolder::~PresetFolder()
{
    // Drops a rescan that was triggered but not yet delivered, so that it cannot reach an object
    // being destroyed.
    cancelPendingUpdate();
}

//==============================================================================
void PresetFolder::rescan()
{
    // Ids start over with each scan, so after files came or went the same id can stand for another
    // preset. An id taken from an older menu should not be looked up after a rescan.
    nextId = firstItemId;
    presetFiles.clear();
    menu = juce::PopupMenu();

    if (topItemName.isNotEmpty())
    {
        menu.addItem (topItemName, topItemAction);
        menu.addSeparator();
    }

    if (factoryFolder != juce::File())
        scanFolder (factoryFolder, menu, withSectionHeaders ? "Factory presets" : "", 0);

    // addSeparator() itself adds nothing into an empty menu or after another separator.
    menu.addSeparator();

    scanFolder (userFolder, menu, withSectionHeaders ? "User presets" : "", 0);
}

void PresetFolder::scanFolder (const juce::File& folder, juce::PopupMenu& target, const juce::String& header, int depth)
{
    // A user folder that does not exist yet ends here and simply adds nothing to the menu.
    if (folder == juce::File() || ! folder.isDirectory())
        return;

    auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                           juce::File::FollowSymlinks::yes);

    // Leaving before the header is added keeps an empty folder from showing a heading with nothing
    // below it.
    if (children.isEmpty())
        return;

    if (header.isNotEmpty())
        target.addSectionHeader (header);

    // Files and sub-folders are sorted together, so they appear mixed by name. Names that differ
    // only in case compare equal and keep the order the disk gave them.
    std::stable_sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
                      { return a.getFileName().compareNatural (b.getFileName(), false) < 0; });

    const auto defaultFile = folder.getChildFile ("_default." + extension);
    const bool hasDefault = defaultFile.existsAsFile();

    if (hasDefault)
    {
        // The map entry is written before addItem() advances the counter, so both use the same id.
        // In the first folder scanned the default gets 42131 and the next preset 42132.
        presetFiles[nextId] = defaultFile.getFullPathName();
        target.addItem (nextId++, "Default");
        target.addSeparator();
    }

    for (const auto& child : children)
    {
        if (child.isDirectory())
        {
            if (depth >= maxFolderDepth)
                continue;

            juce::PopupMenu subMenu;
            // The sub-menu draws on the same counter and map, so its ids carry on from the
            // parent's without a gap. It has to be filled before addSubMenu(), which takes a copy.
            scanFolder (child, subMenu, {}, depth + 1);
            target.addSubMenu (child.getFileName(), subMenu);
        }
        else if (child.getFileExtension().substring (1).equalsIgnoreCase (extension)
                 && ! (hasDefault && child == defaultFile))
        {
            presetFiles[nextId] = child.getFullPathName();
            target.addItem (nextId++, child.getFileNameWithoutExtension());
        }
    }
}

juce::PopupMenu PresetFolder::getMenu()
{
    // This looks at the menu, not at the map: with a top item the menu has an active item after
    // the first scan, so later calls do not scan again even if no preset was found.
    if (! menu.containsAnyActiveItems())
        rescan();

    return menu;
}

juce::String PresetFolder::getPresetFile (int itemId) const
{
    const auto found = presetFiles.find (itemId);

    if (found == presetFiles.end() || found->second.isEmpty())
        return {};

    return juce::File (found->second).exists() ? found->second : juce::String();
}

juce::String PresetFolder::getAdjacentPresetFile (const juce::String& path, int delta)
{
    if (presetFiles.empty())
        rescan();

    if (presetFiles.empty())
        return {};

    // Stays in force when the path is not found, so an unknown path with a delta of 1 gives the
    // second preset, if there is one.
    int id = firstItemId;

    for (const auto& [entryId, entryPath] : presetFiles)
    {
        if (entryPath == path)
        {
            id = entryId;
            break;
        }
    }

    // The sum is made in 64 bits so that a large delta cannot overflow. With three presets, ids
    // 42131 to 42133, a step of 1 from the last gives 42134, which is held at 42133.
    const auto target = (int) juce::jlimit ((juce::int64) firstItemId, (juce::int64) nextId - 1, (juce::int64) id + delta);
    const auto found = presetFiles.find (target);
    return found != presetFiles.end() ? found->second : juce::String();
}

juce::String PresetFolder::getNextPresetFile (const juce::String& path)
{
    return getAdjacentPresetFile (path, 1);
}

void PresetFolder::handleAsyncUpdate()
{
    rescan();
}

//==============================================================================
juce::File getFactoryPatternPresetFolder()
{
    return zel::getAssetFile ("loop_editor54", "sequences");
}

juce::File getUserPatternPresetFolder()
{
    return zel::getUserAppDataFolder().getChildFile ("loop_editor_sequences");
}

std::unique_ptr<PresetFolder> createPatternPresetFolder()
{
    // The user folder is the first argument although the menu lists the factory folder first. Both
    // are juce::File, so swapping them would still compile.
    return std::make_unique<PresetFolder> (getUserPatternPresetFolder(), getFactoryPatternPresetFolder(),
                                           patternPresetExtension, true);
}
