/*
 * Fills a tree of library folders lazily and runs the dialog that hands the selected one to a
 * callback. When a row opens, itemOpennessChanged() reads its child folders and adds a row for
 * each of them. The dialog's buttons end in handleResult(), which closes the dialog unless the
 * callback refuses the folder. Dialog and host are tied through the overlay slot, which close()
 * gives up only if this dialog still holds it.
 */
#include "sv_select_folder_dialog.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <ui/sv_layout_holder.h>

//==============================================================================
FolderSelectionTreeItem::FolderSelectionTreeItem (const CloudItem& folderToShow) : folder (folderToShow) {}

FolderSelectionTreeItem::~FolderSelectionTreeItem() = default;

bool FolderSelectionTreeItem::mightContainSubItems()
{
    // Once read, the rows themselves are the answer, so a folder that turned out empty loses its
    // chevron even if the cached hasSubFolders said true.
    if (subFoldersLoaded)
        return getNumSubItems() > 0;

    // Asked on every layout and paint: the library is read once.
    if (!hasSubFolders.has_value())
        hasSubFolders = folder.isValid() && !folder.getChildUuids (CloudItem::foldersOnly, true).empty();

    return *hasSubFolders;
}

juce::String FolderSelectionTreeItem::getUniqueName() const
{
    return folder.getUuid().toDashedString();
}

void FolderSelectionTreeItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen && !subFoldersLoaded)
        loadSubFolders();
}

void FolderSelectionTreeItem::loadSubFolders()
{
    // Set before the validity check, so that an invalid or empty folder counts as read too and
    // reopening cannot add the rows twice.
    subFoldersLoaded = true;

    if (!folder.isValid())
        return;

    for (const auto& child : folder.getChildren (CloudItem::foldersOnly))
        addSubItem (new FolderSelectionTreeItem (child));

    treeHasChanged();
}

void FolderSelectionTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setColour (SvColours::dialogTextBody);
    g.setFont (juce::Font (15.0f));
    g.drawText (folder.getName(), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

juce::Rectangle<float> FolderSelectionTreeItem::getChevronArea (const juce::Rectangle<float>& area)
{
    // An area of 20 by 24 gives a side of 20; the centred square then grows by 2 on each edge to
    // 24 by 24.
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    return area.withSizeKeepingCentre (side, side).expanded (2.0f);
}

void FolderSelectionTreeItem::paintOpenCloseButton (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                    juce::Colour, bool)
{
    g.setColour (SvColours::dialogTextBody);
    drawIconGlyph (g, isOpen() ? chevronDown : chevronRight, getChevronArea (area), 0);
}

//==============================================================================
SelectFolderAndApplyFullScreenDialog::SelectFolderAndApplyFullScreenDialog (const CloudItem& root,
                                                                            FolderChosenFunction function,
                                                                            LayoutHolder& hostToUse)
    : FullScreenDialogWithButtons ("Choose cloud storage folder", 1),
      rootFolder (root),
      onFolderChosen (std::move (function)),
      host (hostToUse),
      tree (nullptr, "folderTree"),
      rootItem (std::make_unique<FolderSelectionTreeItem> (root))
{
    // The cast picks the overload that takes alpha as a byte: 51 of 255 is 20 percent. The float
    // overload expects 0 to 1.
    tree.setColour (FastTreeView::selectedItemBackgroundColourId, SvColours::dialogTextBody.withAlpha ((juce::uint8)51));
    tree.setColour (FastTreeView::linesColourId, SvColours::dialogTextBody);
    tree.setColour (FastTreeView::backgroundColourId, juce::Colours::transparentBlack);
    tree.setSize (treeSize, treeSize);
    tree.setRootItem (rootItem.get());
    tree.setRootItemVisible (true);
    rootItem->setOpen (true);

    setContent (&tree, false);
    onResult = [this] (int result) { handleResult (result); };
}

SelectFolderAndApplyFullScreenDialog::~SelectFolderAndApplyFullScreenDialog()
{
    // Members are destroyed in reverse order of declaration, so rootItem goes before tree. Both
    // the host and the tree must drop their pointers here, while the objects still exist.
    close();
    tree.setRootItem (nullptr); // before the items go
}

void SelectFolderAndApplyFullScreenDialog::show()
{
    host.showOverlay (this);
}

void SelectFolderAndApplyFullScreenDialog::close()
{
    if (host.getOverlay() == this)
        host.removeOverlay();
}

FolderSelectionTreeItem* SelectFolderAndApplyFullScreenDialog::getSelectedFolderItem() const
{
    return dynamic_cast<FolderSelectionTreeItem*> (tree.getSelectedItem (0));
}

void SelectFolderAndApplyFullScreenDialog::handleResult (int result)
{
    if (result == cancelResult)
    {
        close();
        return;
    }

    auto* chosen = getSelectedFolderItem();

    if (chosen == nullptr)
    {
        close();
        return;
    }

    // A copy: the function may change the tree's items or the selection.
    const auto folder = chosen->getFolder();

    // An empty function counts as acceptance, and testing it first matters because calling an
    // empty std::function throws.
    if (onFolderChosen == nullptr || onFolderChosen (folder))
        close();
}
