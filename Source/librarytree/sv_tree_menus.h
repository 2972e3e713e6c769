#pragma once

#include <browser/sv_cloud_item_selection_provider.h>
#include <database/cloud_item.h>
#include <foundation/sv_safe_open.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class CloudItemTree;

//==============================================================================
/** What an entry of the library tree's folder menu does when chosen. */
enum class TreeFolderMenuAction
{
    downloadInBackground,
    removeFromStorage,
    createFolder,
    renameInStorage,
    addToCloudStorage,
    reindexFolder,
    renameInLibrary,
    removeFromLibrary,
    showInExplorer,
    showPack,
    togglePinned,
    toggleHidden,
    copyUuid,
    copyName
};

/** The facts about the clicked item (and the tree's selection) that decide the folder menu's
    entries. Read once when the menu is built.
*/
struct TreeFolderMenuFacts
{
    bool cloudStorage = false;     // syncFlag 0x8000
    bool userContent = false;      // syncFlag 0x100
    bool hidden = false;           // syncFlag 0x20000
    bool topLevel = false;         // the parent is the library root
    bool singleSelection = false;  // the tree's own selection holds exactly one item
    bool pinned = false;           // integer attribute "pinned" is 1
    bool pathExists = false;       // the item's file or folder is on disk
    bool internalFeatures = false; // option "internal_features"
    int productId = -1;

    /** A cloud-storage item whose parent is the library root. */
    bool isStorageRoot() const noexcept { return cloudStorage && topLevel; }

    /** Reads the item's flags, attribute, product and file. */
    static TreeFolderMenuFacts of (const CloudItem& item, int numSelected, bool internalFeatures);
};

/** One entry of the folder menu: its text, its action, whether a separator comes before it, and
    whether it sits in the "Advanced" submenu.
*/
struct TreeFolderMenuEntry
{
    juce::String text;
    TreeFolderMenuAction action = TreeFolderMenuAction::downloadInBackground;
    bool separatorBefore = false;
    bool inAdvancedMenu = false;
};

/** The folder menu's entries for an item, in menu order; the conditions of each entry live here
    and nowhere else.
*/
std::vector<TreeFolderMenuEntry> getTreeFolderMenuEntries (const TreeFolderMenuFacts& facts);

//==============================================================================
/**
    The sample browser's commands that the folder menu hands the tree's selection to. The browser
    sets them when it builds the library page; an unset one leaves its entry without effect.

    Each is called on the message thread with the tree's own selection (the folders selected in
    the tree, never the results pane's files), so that it acts on what the menu was opened for.
*/
struct TreeBrowserActions
{
    std::function<void (CloudItemSelectionProvider&)> downloadInBackground;
    std::function<void (CloudItemSelectionProvider&)> createFolderInCloudStorage;
    std::function<void (CloudItemSelectionProvider&)> renameInCloudStorage;
    std::function<void (CloudItemSelectionProvider&)> addToCloudStorage;
    std::function<void (CloudItemSelectionProvider&)> togglePinned;
    std::function<void (CloudItemSelectionProvider&)> hideItems;
    std::function<void (CloudItemSelectionProvider&)> showItems;

    /** Opens (or brings forward) the product page of a product id, with a random integer. */
    std::function<void (int productId, int randomValue)> showProduct;
};
