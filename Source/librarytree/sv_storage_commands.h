#pragma once

#include <browser/sv_system_context.h>
#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class CloudItemSelectionProvider;
class SelectFolderAndApplyFullScreenDialog;

//==============================================================================
/**
    The browser's commands over the user's folders and cloud storage: removing roots (117),
    deleting from cloud storage (124), rescanning a root (5205), adding a sample folder (5203),
    "Add to Cloud Storage..." (118), the quick add (119), the moves (121, 122), and adding the
    selection to the last or a new collection (7024, 7025).

    The sample browser makes one and adds its commands to its own table. Each command works on
    the browser's current selection and services as they are when it runs, and shows the folder
    chooser in the browser's overlay slot; the record must outlive this object. Message thread.
*/
class StorageCommands
{
public:
    explicit StorageCommands (const SystemContext& services);
    ~StorageCommands();

    /** Adds the commands, each calling into this object. */
    void addTo (CommandCallbacks& table);

    /** "Add to Cloud Storage...": the selection goes into a folder of the user's cloud storage;
        without a cloud storage root an error is logged.
    */
    void addToCloudStorage (CloudItemSelectionProvider* selection);

    /** The chosen folder's step of "Add to Cloud Storage...": hands one entry per item to the
        user-content service and takes the overlay away.
    */
    void addItemsToFolder (const std::vector<CloudItem>& items, const CloudItem& folder);

    /** "Move to...": asks for a cloud storage folder; the chosen one becomes the last folder and
        the first selected item moves there.
    */
    void moveToChosenFolder();

    /** "Move (last folder)": moves the first selected item into the last chosen folder. */
    void moveToLastFolder();

    /** "Quick add to cloud storage": adds the selection to the last chosen folder, no dialog. */
    void quickAddToCloudStorage();

    /** The open cloud storage folder chooser; null before the first one. It stays until the next
        one replaces it or this object goes.
    */
    SelectFolderAndApplyFullScreenDialog* getFolderChooser() const noexcept { return folderChooser.get(); }

private:
    bool showFolderChooser (std::function<bool (const CloudItem&)> onFolderChosen);
    void moveSelectionTo (const CloudItem& folder);
    void removeOverlay();
    CloudItemSelectionProvider* getSelectionProvider() const;

    const SystemContext& services;

    std::unique_ptr<SelectFolderAndApplyFullScreenDialog> folderChooser; // shown in the overlay slot

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StorageCommands)
};
