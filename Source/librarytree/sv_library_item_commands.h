#pragma once

#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class CloudItemSelectionProvider;
class FullScreenDialogWithButtons;

//==============================================================================
/**
    The browser's commands over single library items: "Add folder..." (120) and "Rename..." (123)
    in cloud storage, "Hide Item" (137), "Show Item" (138) and "Pin to top" (5207). The library
    tree's folder menu calls the same functions with its own selection.

    The sample browser makes one and adds its commands to its own table. The commands walk the
    selection with the browser's background operations, whose edits join one undo step, and ask
    for names in a dialog in the browser's overlay slot; they read the services record as it is
    when they run, so the record must outlive this object. Message thread, but for the steps
    the operations run on their worker.
*/
class LibraryItemCommands
{
public:
    explicit LibraryItemCommands (const SystemContext& services);
    ~LibraryItemCommands();

    /** Adds the commands, each on the browser's current selection. */
    void addTo (CommandCallbacks& table);

    /** "Add folder...": asks for the name of a new folder inside the one selected folder. */
    void createFolderInCloudStorage (CloudItemSelectionProvider* selection);

    /** "Rename...": asks for a new name of the one selected item; root folders are refused. */
    void renameCloudStorageItem (CloudItemSelectionProvider* selection);

    /** "Hide Item" / "Show Item": hide or show the selected items (folders with what is below). */
    void hideItems (CloudItemSelectionProvider* selection);
    void showItems (CloudItemSelectionProvider* selection);

    /** "Pin to top": pins the first selected item, or unpins it when it is pinned. */
    void togglePinned (CloudItemSelectionProvider* selection);

    /** The open "Add folder" or "Rename to" dialog and its text editor; null when none shows. */
    FullScreenDialogWithButtons* getItemDialog() const noexcept { return itemDialog.get(); }
    juce::TextEditor* getItemDialogEditor() const noexcept { return itemDialogEditor; }

    /** True once these commands have told the user where hidden items went. */
    bool wasHiddenItemsNoticeShown() const noexcept { return hiddenItemsNoticeShown.load(); }

    /** The most hidden items for which hiding still explains itself once. */
    static constexpr int hiddenItemsNoticeLimit = 100;

    /** Why a typed name cannot become a file or folder name, or an empty text when it can: ".",
        "..", a "/" or a control character would make a path other than one new name.
    */
    static juce::String checkNewItemName (const juce::String& name);

private:
    void showItemDialog (const juce::String& title, const juce::String& editorName, const juce::String& text,
                         std::function<void (int)> onAnswer);
    void closeItemDialog();
    void createFolderNamed (int answer, const CloudItem& folder);
    /** The name typed into the item dialog when the answer was OK and the name can be used;
        empty otherwise: the dialog closed on any other answer, or the user told under the
        title why the name is refused.
    */
    juce::String takeItemDialogName (int answer, const juce::String& refusalTitle);
    void renameItemTo (int answer, const CloudItem& item);
    void revealCreatedFolder (const CloudItem& folder, const juce::String& name);
    void showHiddenItemsNotice();
    void hideItem (const CloudItem& item);
    bool hideOneItem (const CloudItem& item);
    void showItem (const CloudItem& item);
    void refreshParentsOf (const std::vector<CloudItem>& items);
    bool performItemEdit (std::unique_ptr<juce::UndoableAction> edit);
    CloudItemSelectionProvider* getSelectionProvider() const;

    const SystemContext& services;
    std::unique_ptr<FullScreenDialogWithButtons> itemDialog; // shown in the overlay slot
    juce::TextEditor* itemDialogEditor = nullptr;             // owned by itemDialog
    std::atomic<bool> hiddenItemsNoticeShown{false};           // read and set on the worker

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryItemCommands)
};
