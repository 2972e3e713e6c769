/*
 * Decides what a right-click on a row of the library tree offers and carries out the choice. In
 * the double-pane layout the clicked item's facts are read once, turned into a plain list of
 * entries and then into a popup menu whose items call performFolderMenuAction(). In the other
 * layout the results menu is shown and only expanding and collapsing come back here. Both menus
 * are asynchronous, so nothing that runs after them relies on a raw pointer to the tree or its
 * row. Most commands act on the tree's current selection, while a few use the clicked item alone.
 */
#include "sv_tree_menus.h"

#include "sv_cloud_item_tree.h"
#include "sv_tree_item.h"
#include "sv_tree_menus_selection.h"

#include "sv_rename_user_content_folder_dialog.h"
#include <database/local_sample_database_schema.h>
#include <foundation/sv_log_event.h>
#include <results/results_context_menu.h>
#include <ui/sv_icon_glyphs.h>
#include <usercontent/sv_user_content.h>
#include <zel/zel_app_options.h>

namespace
{
// Masks for single bits of the 64-bit flag word, tested independently: a word of 0x8100 makes an
// item both cloud storage and user content.
constexpr juce::uint64 treeMenuCloudStorageFlag = 0x8000;
constexpr juce::uint64 treeMenuUserContentFlag = 0x100;
constexpr juce::uint64 treeMenuHiddenFlag = 0x20000;
constexpr juce::juce_wchar treeMenuDownloadGlyph = 0xF019;
constexpr juce::uint32 treeMenuIconColour = 0xffd3d3d3;
constexpr int treeMenuItemHeight = 21;

TreeFolderMenuEntry treeMenuEntry (const char* text, TreeFolderMenuAction action,
                                   bool separatorBefore = false, bool inAdvancedMenu = false)
{
    return {text, action, separatorBefore, inAdvancedMenu};
}

// Made at the moment of showing, because withMousePosition() takes the pointer's position right
// away.
juce::PopupMenu::Options treeMenuOptions()
{
    return juce::PopupMenu::Options().withStandardItemHeight (treeMenuItemHeight).withMousePosition();
}
} // namespace

//==============================================================================
TreeFolderMenuFacts TreeFolderMenuFacts::of (const CloudItem& item, int numSelected, bool internalFeatures)
{
    TreeFolderMenuFacts facts;
    const auto flags = item.getSyncFlag();
    facts.cloudStorage = (flags & treeMenuCloudStorageFlag) != 0;
    facts.userContent = (flags & treeMenuUserContentFlag) != 0;
    facts.hidden = (flags & treeMenuHiddenFlag) != 0;
    // The null test comes first, so a null item is never top level and therefore never a storage
    // root.
    facts.topLevel = !item.isNull() && item.getParentUuid() == SpecialUuids::rootItem;
    facts.singleSelection = numSelected == 1;
    // Only the value 1 counts as pinned; with any other value the menu offers "Pin to top".
    facts.pinned = item.getAttributeInt ("pinned") == 1;
    facts.internalFeatures = internalFeatures;
    // -1 stands for "no product" and is what keeps "Show pack" out of the menu; a null item gets
    // it without being asked.
    facts.productId = item.isNull() ? -1 : item.getProductId();

    const auto file = item.getFile();
    // An empty path is ruled out before the disk is queried.
    facts.pathExists = file != juce::File() && file.exists();
    return facts;
}

// The order of the push_back calls is the order on screen. For a single selected top-level user
// content folder that is on disk, unpinned, without product or cloud flag, the list is: Download
// in background, Add to cloud storage..., Re-index folder, Rename in library, Remove from library,
// Show in Explorer, then a separator and Pin to top.
std::vector<TreeFolderMenuEntry> getTreeFolderMenuEntries (const TreeFolderMenuFacts& facts)
{
    using Action = TreeFolderMenuAction;
    std::vector<TreeFolderMenuEntry> entries;
    // A storage root can still get new folders inside it, but loses the entries that would remove,
    // rename, re-index or pin it.
    const auto storageRoot = facts.isStorageRoot();

    entries.push_back (treeMenuEntry ("Download in background", Action::downloadInBackground));

    if (facts.cloudStorage && !storageRoot)
        entries.push_back (treeMenuEntry ("Remove from storage", Action::removeFromStorage));

    if (facts.cloudStorage && facts.singleSelection)
        entries.push_back (treeMenuEntry ("Create folder...", Action::createFolder));

    if (facts.cloudStorage && facts.singleSelection && !storageRoot)
        entries.push_back (treeMenuEntry ("Rename...", Action::renameInStorage));

    if (!facts.cloudStorage)
        entries.push_back (treeMenuEntry ("Add to cloud storage...", Action::addToCloudStorage));

    if (facts.userContent && !storageRoot)
        entries.push_back (treeMenuEntry ("Re-index folder", Action::reindexFolder));

    if (facts.userContent && !storageRoot && facts.topLevel && facts.singleSelection)
        entries.push_back (treeMenuEntry ("Rename in library", Action::renameInLibrary));

    if (facts.userContent && !storageRoot && facts.topLevel)
        entries.push_back (treeMenuEntry ("Remove from library", Action::removeFromLibrary));

    if (facts.pathExists)
        entries.push_back (treeMenuEntry ("Show in Explorer", Action::showInExplorer));

    if (facts.productId != -1)
        entries.push_back (treeMenuEntry ("Show pack", Action::showPack));

    // The separator stands even when nothing follows it.
    auto separatorPending = true;

    // The pin and hide entries form one group, and the separator belongs to whichever comes first.
    // For a storage root that is not user content the pin entry is left out, so the hide entry
    // carries the separator.
    if (!storageRoot)
    {
        entries.push_back (
            treeMenuEntry (facts.pinned ? "Un-pin" : "Pin to top", Action::togglePinned, true));
        separatorPending = false;
    }

    if (!facts.userContent)
    {
        entries.push_back (
            treeMenuEntry (facts.hidden ? "Show folder and contents" : "Hide folder and contents",
                           Action::toggleHidden, separatorPending));
        separatorPending = false;
    }

    if (facts.internalFeatures)
    {
        entries.push_back (treeMenuEntry ("Copy UUID", Action::copyUuid, true, true));
        entries.push_back (treeMenuEntry ("Copy name", Action::copyName, false, true));
    }

    return entries;
}

//==============================================================================
CloudItemTree::TreeSelectionProvider::TreeSelectionProvider (CloudItemTree& treeToUse)
    : CloudItemSelectionProvider (treeToUse.getServices().itemOperations), tree (treeToUse)
{
}

// Collected afresh on each call, so a command sees the selection as it is when it asks. Rows of
// another type are left out, and the flags argument has no effect.
std::vector<CloudItem> CloudItemTree::TreeSelectionProvider::getSelectedItems (int)
{
    std::vector<CloudItem> items;
    juce::Array<FastTreeViewItem*> rows;
    tree.getTreeView().getSelectedItems (rows);

    for (auto* row : rows)
        if (auto* treeItem = dynamic_cast<SvTreeItem*> (row))
            items.push_back (treeItem->getItem());

    return items;
}

double CloudItemTree::TreeSelectionProvider::getSelectedBpm()
{
    return -1.0;
}

bool CloudItemTree::TreeSelectionProvider::selectItem (const juce::Uuid&, int)
{
    return false;
}

//==============================================================================
CloudItemTree::TreeSelectionProvider& CloudItemTree::getTreeSelection()
{
    // Created on first use and then kept, so later callers share one provider.
    if (treeSelection == nullptr)
        treeSelection = std::make_unique<TreeSelectionProvider> (*this);

    return *treeSelection;
}

void CloudItemTree::showItemMenu (SvTreeItem& item, const juce::MouseEvent& e)
{
    if (isDoublePaneView())
        showFolderMenu (&item);
    else
        showResultsMenu (item, e);
}

juce::PopupMenu CloudItemTree::buildFolderMenu (const CloudItem& item)
{
    auto* options = getOptions();
    // Without an options object the internal entries stay off.
    const auto internalFeatures = options != nullptr && (bool)options->getValue ("internal_features");
    const auto numSelected = (int)getTreeSelection().getSelectedItems (0).size();
    const auto facts = TreeFolderMenuFacts::of (item, numSelected, internalFeatures);

    juce::PopupMenu menu, advanced;
    juce::Component::SafePointer<CloudItemTree> safeTree (this);

    for (const auto& entry : getTreeFolderMenuEntries (facts))
    {
        auto& target = entry.inAdvancedMenu ? advanced : menu;

        // The separator flag of an advanced entry is ignored here; the submenu gets its own
        // separator in the main menu further down.
        if (entry.separatorBefore && !entry.inAdvancedMenu)
            menu.addSeparator();

        juce::PopupMenu::Item menuItem (entry.text);
        // The item is captured by value and not through its row, because the row may be gone by
        // the time an entry is chosen. The action is copied too, since the entry list ends with
        // this loop.
        menuItem.action = [safeTree, action = entry.action, item]
        {
            if (auto* tree = safeTree.getComponent())
                tree->performFolderMenuAction (action, item);
        };

        if (entry.action == TreeFolderMenuAction::downloadInBackground)
            menuItem.image =
                createIconGlyphDrawable (treeMenuDownloadGlyph, juce::Colour (treeMenuIconColour));

        target.addItem (std::move (menuItem));
    }

    // The submenu appears only when an entry was put in it, so it is never shown empty.
    if (advanced.getNumItems() > 0)
    {
        menu.addSeparator();
        menu.addSubMenu ("Advanced", advanced);
    }

    return menu;
}

void CloudItemTree::showFolderMenu (SvTreeItem* item)
{
    if (item == nullptr)
        return;

    // Each entry carries its own action, which checks that the tree is still there.
    buildFolderMenu (item->getItem()).showMenuAsync (treeMenuOptions());
}

void CloudItemTree::performFolderMenuAction (TreeFolderMenuAction action, const CloudItem& item)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using Action = TreeFolderMenuAction;
    auto& selection = getTreeSelection();
    auto* userContent = services.userContent;

    // Calling an empty std::function throws, so an unset browser command is turned into no effect
    // here.
    const auto callBrowser = [&selection] (const std::function<void (CloudItemSelectionProvider&)>& command)
    {
        if (command != nullptr)
            command (selection);
    };

    switch (action)
    {
        case Action::downloadInBackground:
            callBrowser (browserActions.downloadInBackground);
            break;
        case Action::createFolder:
            callBrowser (browserActions.createFolderInCloudStorage);
            break;
        case Action::renameInStorage:
            callBrowser (browserActions.renameInCloudStorage);
            break;
        case Action::addToCloudStorage:
            callBrowser (browserActions.addToCloudStorage);
            break;
        case Action::togglePinned:
            callBrowser (browserActions.togglePinned);
            break;

        case Action::toggleHidden:
            // The clicked item's state, read when the entry is chosen, picks the command for the
            // whole selection.
            callBrowser (item.isHidden() ? browserActions.showItems : browserActions.hideItems);
            break;

        case Action::removeFromStorage:
            // The service pointer may be null, in which case this entry and the two library
            // entries below do nothing.
            if (userContent != nullptr)
                userContent->deleteFromCloudStorageWithConfirmation (selection.getSelectedItems (0));
            break;

        case Action::reindexFolder:
            if (userContent != nullptr)
                userContent->rescanRoot (selection.getSelectedItems (0));
            break;

        case Action::removeFromLibrary:
            if (userContent != nullptr)
                userContent->removeRootsWithConfirmation (selection.getSelectedItems (0));
            break;

        case Action::renameInLibrary:
            // One dialog at a time: the earlier one goes before the new one takes the overlay.
            renameDialog.reset();
            renameDialog = std::make_unique<SvRenameUserContentFolderDialog> (services, selection);
            break;

        case Action::showInExplorer:
            // Never juce::File::revealToUser(): it hands the path to a shell, where a folder
            // named with "$(...)" or quotes would run as a command.
            revealInFileManager (item.getFile(), revealHooks);
            break;

        case Action::showPack:
            // Takes a product id and not a selection, so it cannot go through callBrowser() and
            // needs its own check for an unset command.
            if (browserActions.showProduct != nullptr)
                browserActions.showProduct (item.getProductId(), juce::Random::getSystemRandom().nextInt());
            break;

        case Action::copyUuid:
            juce::SystemClipboard::copyTextToClipboard (item.getUuid().toDashedString());
            break;
        case Action::copyName:
            juce::SystemClipboard::copyTextToClipboard (item.getName());
            break;
    }
}

//==============================================================================
void CloudItemTree::showResultsMenu (SvTreeItem& item, const juce::MouseEvent& e)
{
    // The cached selection is brought up to date first, because the results menu is built from it.
    if (!selectionListValid)
        rebuildSelectedItems();

    // The row is remembered by its path, as the row object may be deleted or rebuilt while the
    // menu is open; treeMenuCallback() looks it up again.
    menuItemPath = item.getItemIdentifierString();

    juce::Component::SafePointer<CloudItemTree> safeTree (this);
    showResultsContextMenu (ResultsMenuContext::fromServices (services), selectedItems, e.mods.getRawFlags(),
                            ResultsMenuOrigin::libraryTree, nullptr,
                            [safeTree] (int result) { treeMenuCallback (result, safeTree.getComponent()); });
}

void CloudItemTree::treeMenuCallback (int result, CloudItemTree* tree)
{
    // Null when the tree was destroyed while the menu was open.
    if (tree == nullptr)
        return;

    auto* root = tree->view.getRootItem();

    if (root == nullptr)
        return;

    // A dynamic_cast of null gives null, so the one check below covers both a path that no longer
    // exists and a row of another type.
    auto* item = dynamic_cast<SvTreeItem*> (root->findItemByPath (tree->menuItemPath));

    if (item == nullptr)
        return;

    // Other results, including a dismissed menu, change nothing in the tree.
    if (result == ResultsMenuIds::expandAll)
        item->openAllRecursively();
    else if (result == ResultsMenuIds::collapseAll)
        item->closeAllRecursively();
}
