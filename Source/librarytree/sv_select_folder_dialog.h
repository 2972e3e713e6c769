#pragma once

#include <ui/fast_tree_view.h>
#include <ui/sv_full_screen_dialog.h>

#include <database/cloud_item.h>

#include <functional>
#include <optional>

class LayoutHolder;

//==============================================================================
/**
    One folder of the folder chooser's tree. Its sub-items are the folder's child folders (files
    are never listed), read from the library the first time the item opens, in the library's
    order; closing the folder keeps them.
    Message thread only.
*/
class FolderSelectionTreeItem : public FastTreeViewItem
{
public:
    explicit FolderSelectionTreeItem (const CloudItem& folder);
    ~FolderSelectionTreeItem() override;

    /** The library folder the row stands for. */
    const CloudItem& getFolder() const noexcept { return folder; }

    /** True when the folder has child folders; asked of the library once. */
    bool mightContainSubItems() override;

    /** The folder's uuid, which stays the same when folders share a name. */
    juce::String getUniqueName() const override;

    /** Reads the child folders on the first opening. */
    void itemOpennessChanged (bool isNowOpen) override;

    int getItemHeight() const override { return rowHeight; }

    /** The folder's name in the dialog's text colour. */
    void paintItem (juce::Graphics& g, int width, int height) override;

    /** The chevron of the icon face in the dialog's text colour: pointing down while open,
        right while closed, a little larger than the area's square.
    */
    void paintOpenCloseButton (juce::Graphics& g, const juce::Rectangle<float>& area,
                               juce::Colour backgroundColour, bool isMouseOver) override;

    /** The square the chevron is drawn in: the area's centred square, 2 pixels wider each way. */
    static juce::Rectangle<float> getChevronArea (const juce::Rectangle<float>& area);

    static constexpr juce::juce_wchar chevronDown = 0xf107;
    static constexpr juce::juce_wchar chevronRight = 0xf105;

    /** True once the child folders have been read. */
    bool areSubFoldersLoaded() const noexcept { return subFoldersLoaded; }

    static constexpr int rowHeight = 24;

private:
    void loadSubFolders();

    CloudItem folder;
    std::optional<bool> hasSubFolders;
    bool subFoldersLoaded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderSelectionTreeItem)
};

//==============================================================================
/**
    The in-window dialog "Choose cloud storage folder": a 400 by 400 tree of the folders at and
    below a root folder, over "CANCEL" and "OK".

    "CANCEL" closes the dialog. "OK" hands the selected folder to the opener's function: when it
    answers true the dialog closes, when it answers false the dialog stays open with its
    selection. "OK" with nothing selected closes the dialog and calls nothing.

    Closing takes the dialog out of the host's overlay slot; the opener owns the dialog and
    deletes it when it likes, never from inside its function. Message thread only.
*/
class SelectFolderAndApplyFullScreenDialog : public FullScreenDialogWithButtons
{
public:
    /** Answers true when the chosen folder was taken and the dialog may close. */
    using FolderChosenFunction = std::function<bool (const CloudItem& folder)>;

    /**
        @param rootFolder      the top of the tree, shown as its first row and open
        @param onFolderChosen  called with the folder when "OK" is pressed
        @param host            the overlay slot the dialog shows in; it must outlive the dialog
    */
    SelectFolderAndApplyFullScreenDialog (const CloudItem& rootFolder, FolderChosenFunction onFolderChosen,
                                          LayoutHolder& host);
    ~SelectFolderAndApplyFullScreenDialog() override;

    /** Shows the dialog as the host's overlay. */
    void show();

    /** Takes the dialog out of the host's overlay slot, if it is shown there. */
    void close();

    /** The folder tree and its root row. */
    FastTreeView& getTree() noexcept { return tree; }
    FolderSelectionTreeItem& getRootItem() noexcept { return *rootItem; }

    /** The first selected folder row; null when none is selected. */
    FolderSelectionTreeItem* getSelectedFolderItem() const;

    /** The root the dialog was opened on. */
    const CloudItem& getRootFolder() const noexcept { return rootFolder; }

    static constexpr int treeSize = 400;

private:
    void handleResult (int result);

    CloudItem rootFolder;
    FolderChosenFunction onFolderChosen;
    LayoutHolder& host;
    FastTreeView tree;
    std::unique_ptr<FolderSelectionTreeItem> rootItem; // the tree only points to it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectFolderAndApplyFullScreenDialog)
};
