#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

//==============================================================================
/**
    One kind of preset file as a numbered pop-up menu.

    A scan lists the factory folder (presets installed with the application) and then the user
    folder (presets the user saved) into a juce::PopupMenu, giving every preset an item id of its
    own, and keeps the id → path map so that a chosen id can be turned back into a file. Ids are
    handed out by one counter per scan starting at firstItemId, in the order the presets appear in
    the menu (factory first, depth first into sub-folders, which become sub-menus), so the
    presets before and after a given one are the ids next to its own.

    In each folder the children are sorted by name in natural order ignoring case ("Preset 2"
    before "Preset 10"); a file "_default.<extension>" comes first as "Default", followed by a
    separator. Files of other extensions are left out.

    Nothing is scanned at construction: the first getMenu() that finds no active item, the first
    getAdjacentPresetFile() that finds no preset, an asynchronous update (triggerAsyncUpdate())
    or a direct rescan() does it. Presets added or removed on disk are seen at the next scan.

    Message thread only.
*/
class PresetFolder : public juce::AsyncUpdater
{
public:
    /** The id of the first preset of every scan; lower ids are free for the owner's own items. */
    static constexpr int firstItemId = 42131;

    /**
        @param userFolder          the user's presets
        @param factoryFolder       the installed presets; a default-constructed File for none
        @param extension           the preset file extension, without the dot
        @param withSectionHeaders  put "Factory presets" and "User presets" headers above the parts
        @param topItemName         an item put before all presets (without an id); empty for none
        @param topItemAction       what choosing the top item does
    */
    PresetFolder (const juce::File& userFolder,
                  const juce::File& factoryFolder,
                  const juce::String& extension,
                  bool withSectionHeaders,
                  const juce::String& topItemName = {},
                  std::function<void()> topItemAction = {});

    ~PresetFolder() override;

    //==============================================================================
    /** Rebuilds the menu and the id map from the folders as they are now. */
    void rescan();

    /** A copy of the menu; scans first when the menu holds no active item (as before the first scan). */
    juce::PopupMenu getMenu();

    /** The path stored for an item id, or an empty string when the id is no preset of the last
        scan or nothing exists at its path any more.
    */
    juce::String getPresetFile (int itemId) const;

    /**
        The path of the preset delta places away from the given one in menu order, held within the
        first and the last preset (so previous from the first gives the first again). A path that
        is no preset of this folder counts as the first preset. Scans first when no preset is
        known. Empty when there are no presets at all; the result is not checked on disk.
    */
    juce::String getAdjacentPresetFile (const juce::String& path, int delta);

    /** getAdjacentPresetFile (path, 1). */
    juce::String getNextPresetFile (const juce::String& path);

    //==============================================================================
    const juce::File& getUserFolder() const noexcept { return userFolder; }
    const juce::File& getFactoryFolder() const noexcept { return factoryFolder; }
    const juce::String& getExtension() const noexcept { return extension; }

    /** The id → path map of the last scan. */
    const std::map<int, juce::String>& getPresetFiles() const noexcept { return presetFiles; }

    /** The id the next preset of the running scan would get; one past the last id after a scan. */
    int getNextId() const noexcept { return nextId; }

    /** Runs rescan(): an owner triggers the update to get a scan later on the message thread. */
    void handleAsyncUpdate() override;

    /** Sub-folders deeper than this below a scanned folder are not entered (a folder link that
        points back up would otherwise be followed for ever).
    */
    static constexpr int maxFolderDepth = 16;

private:
    void scanFolder (const juce::File& folder, juce::PopupMenu& target, const juce::String& header, int depth);

    juce::String extension;
    juce::File userFolder;
    juce::File factoryFolder;
    juce::PopupMenu menu;
    std::map<int, juce::String> presetFiles;
    int nextId = firstItemId;
    bool withSectionHeaders = true;
    juce::String topItemName;
    std::function<void()> topItemAction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetFolder)
};

//==============================================================================
/** The extension of track pattern (sequence) presets, without the dot: "editorpreset". */
extern const char* const patternPresetExtension;

/** The installed pattern presets: the asset folder "loop_editor54", sub-folder "sequences". */
juce::File getFactoryPatternPresetFolder();

/** The user's pattern presets: "loop_editor_sequences" in the user data folder. Nothing is created. */
juce::File getUserPatternPresetFolder();

/** The pattern preset folder of a session: the two folders above, extension "editorpreset",
    with section headers and no top item.
*/
std::unique_ptr<PresetFolder> createPatternPresetFolder();
