#pragma once

#include "sv_elektron_drag_info.h"

#include <browser/sv_system_context.h>
#include <elektron/sv_elektron_sample_records.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ElektronDevice;
class ElektronDriveTreeViewItemComponent;

//==============================================================================
/**
    The folders and samples of the sampler's drive, as a tree whose items name drive paths by
    value. Every piece of device work (listing, renaming, deleting, making a folder, downloading a
    preview) is queued on the device; its result comes back to the message thread, where the tree
    is changed. Message thread only.

    The listing spreads through the drive: each folder found queues the listing of its own content.
    It takes the device's names as outside input: empty names, "." and "..", and names holding "/"
    are skipped, and it stops at maxListingDepth levels and maxListedEntries entries in all, so no
    device can make it list for ever.
*/
class ElektronDriveTreeView : public juce::TreeView
{
public:
    /** @param context  copied; its audition player plays previews
        @param device   the manager's device; must outlive the view
    */
    ElektronDriveTreeView (const SystemContext& context, ElektronDevice& device);

    /** Deletes the preview files it wrote. */
    ~ElektronDriveTreeView() override;

    static constexpr int maxListingDepth = 32;
    static constexpr int maxListedEntries = 10000;

    //==============================================================================
    /** Empties the tree while the device is not connected; otherwise re-lists it from the root,
        making the root first when there is none.
    */
    void refresh();

    /** Re-lists the folder that the entry names (or, for a file, that holds it), searching down
        from the root; nothing when there is no root.
    */
    void refreshEntry (const ElektronDriveEntry& entry);

    SystemContext& getContext() noexcept { return context; }
    ElektronDevice& getDevice() noexcept { return device; }

    /** Whether a listed child can be shown and descended into: not an empty name, ".", ".." or
        a name holding "/" (whose path would leave the folder).
    */
    static bool isListableChild (const ElektronDriveEntry& folder, const ElektronDriveEntry& child);

    /** Lowers the bound on the entries the tree holds (maxListedEntries unless set). */
    void setEntryLimit (int limit) noexcept { entryLimit = limit; }

    /** Entries the tree holds below its root (at most the entry limit). */
    int getNumListedEntries() const noexcept { return numListed; }

    //==============================================================================
    /** The preview file last played; the one before it is deleted when a new one plays. */
    const juce::File& getLastPreviewFile() const noexcept { return lastPreview; }

    /** Keeps the file as the newest preview, deleting the previous one, and plays it. */
    void playPreview (const juce::File& file);

    class ElektronDriveTreeItem;
    class FakeNewFolderDriveTreeItem;

private:
    friend class ElektronDriveTreeItem;

    SystemContext context;
    ElektronDevice& device;
    int numListed = 0;
    int entryLimit = maxListedEntries;
    juce::WeakReference<ElektronDriveTreeViewItemComponent> pendingPreview;
    juce::File lastPreview;
    juce::Array<juce::File> previews;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronDriveTreeView)
};

//==============================================================================
/** One folder or sample of the drive. */
class ElektronDriveTreeView::ElektronDriveTreeItem : public juce::TreeViewItem, public ElektronDragInfo
{
public:
    ElektronDriveTreeItem (ElektronDriveTreeView& view, const ElektronDriveEntry& entry, int depth);
    ~ElektronDriveTreeItem() override;

    const ElektronDriveEntry& getEntry() const noexcept { return entry; }
    ElektronDriveTreeView& getView() const noexcept { return view; }
    ElektronDriveEntry getDriveEntry() const override { return entry; }

    /** True while a listing of this folder is queued or running; further requests are ignored. */
    bool isRefreshing() const noexcept { return refreshing; }

    /** The row component last made for the item, if it still exists. */
    ElektronDriveTreeViewItemComponent* getRowComponent() const;

    //==============================================================================
    /** Deletes the children and queues a listing of the folder. */
    void refreshInternal();

    /** Re-lists the item showing the target, or the child leading to it; stops at a placeholder. */
    void refreshEntry (const ElektronDriveEntry& target);

    /** Shows a placeholder row, first in this folder (or in the sample's folder), in which the
        new folder's name is typed.
    */
    void newFolder();

    /** Queues the rename; the parent folder is listed again when it succeeded. */
    void renameItem (const juce::String& newName);

    /** Queues the deletion; with the check, a sample in use is deleted only after "Yes". */
    void deleteItem (bool checkUsage);

    /** Asks whether a sample that tracks or a RAM slot use should be deleted. */
    void askDeleteInUse (const SampleUsage& usage);

    /** The question's text for the usage: the tracks (counted from 1), then one RAM slot. */
    static juce::String describeUsage (const SampleUsage& usage);

    //==============================================================================
    bool mightContainSubItems() override { return entry.isFolder(); }
    void itemOpennessChanged (bool isNowOpen) override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics&, int, int) override {}
    void paintOpenCloseButton (juce::Graphics& g, const juce::Rectangle<float>& area,
                               juce::Colour backgroundColour, bool isMouseOver) override;
    bool customComponentUsesTreeViewMouseHandler() const override { return true; }
    /** Previews the sample: only the last one double-clicked plays. */
    void itemDoubleClicked (const juce::MouseEvent&) override;
    juce::var getDragSourceDescription() override { return ElektronDragDescriptions::driveItem; }
    /** Every item takes files; a sample writes them into its folder. */
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    /** Writes the files into the folder in order, stopping at the first that fails. */
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    /** Only folders take drags: library items, drive items, RAM slots and tracks. */
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;
    /** Moves drive, RAM and track items into this folder, and writes the library's selected items
        that are in the user's library into it.
    */
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;

    /** Why moving the entry into this folder is refused before anything is sent (a folder into
        itself or below itself, or a name the folder already shows); empty when it may go.
    */
    juce::String findMoveRefusal (const ElektronDriveEntry& dragged) const;

    /** True when the item counts as open (also by the tree's default openness). */
    bool isShownOpen() const;

private:
    void addListedChildren (const juce::Array<ElektronDriveEntry>& listed);
    void moveHere (const ElektronDriveEntry& dragged, bool fromTree);
    void writeLibraryItemsHere();

    ElektronDriveTreeView& view;
    const ElektronDriveEntry entry;
    const int depth;
    juce::Component::SafePointer<juce::Component> rowComponent;
    bool refreshing = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ElektronDriveTreeItem)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronDriveTreeItem)
};

//==============================================================================
/** The row in which a new folder's name is typed; it lives until its folder is listed again. */
class ElektronDriveTreeView::FakeNewFolderDriveTreeItem : public juce::TreeViewItem
{
public:
    FakeNewFolderDriveTreeItem (ElektronDriveTreeView& view, const ElektronDriveEntry& targetFolder);
    ~FakeNewFolderDriveTreeItem() override;

    const ElektronDriveEntry& getTargetFolder() const noexcept { return targetFolder; }
    ElektronDriveTreeView& getView() const noexcept { return view; }

    /** The path the folder gets: the name joined below the target folder ("/name" at the top). */
    juce::String getNewFolderPath (const juce::String& name) const;

    /** Queues the creation; the folder is listed again when it succeeded. */
    void createFolder (const juce::String& name);

    /** The row component last made, if it still exists. */
    ElektronDriveTreeViewItemComponent* getRowComponent() const;

    bool mightContainSubItems() override { return false; }
    std::unique_ptr<juce::Component> createItemComponent() override;

private:
    ElektronDriveTreeView& view;
    const ElektronDriveEntry targetFolder;
    juce::Component::SafePointer<juce::Component> rowComponent;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FakeNewFolderDriveTreeItem)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FakeNewFolderDriveTreeItem)
};

//==============================================================================
/** The row of a drive item or of the placeholder: icon, name, busy dot, name editor and menu. */
class ElektronDriveTreeViewItemComponent : public juce::Component, private juce::MultiTimer
{
public:
    ElektronDriveTreeViewItemComponent (ElektronDriveTreeView::ElektronDriveTreeItem& item);
    ElektronDriveTreeViewItemComponent (ElektronDriveTreeView::FakeNewFolderDriveTreeItem& placeholder);
    ~ElektronDriveTreeViewItemComponent() override;

    /** Starts editing the text, in an editor over the name; with enableNow false the editor takes
        the focus and its keys only after editorDelayMs.
    */
    void startEditing (const juce::String& text, bool enableNow);
    void enableEditor();
    /** Ends editing; a committed, non-empty text renames the item or creates the folder,
        anything else re-lists the folder.
    */
    void finishEditing (bool commit);
    void showMenu();

    juce::TextEditor* getEditor() const noexcept { return editor.get(); }

    /** The busy dot of a pending preview. */
    void setBusy (bool shouldBeBusy);
    bool isBusy() const noexcept { return busy; }

    /** The areas of the last layout. */
    struct Areas
    {
        juce::Rectangle<float> icon, name, busy, content, editor;
    };
    const Areas& getAreas() const noexcept { return areas; }

    /** The menu last shown. */
    const juce::PopupMenu& getMenu() const noexcept { return menu; }

    static constexpr int editorDelayMs = 250;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback (int timerId) override;

    bool busy = false;
    float busyPhase = 0.0f;
    Areas areas;
    // The tree may delete the item before it deletes the row: the row checks.
    juce::WeakReference<ElektronDriveTreeView::ElektronDriveTreeItem> item;
    juce::WeakReference<ElektronDriveTreeView::FakeNewFolderDriveTreeItem> placeholder;
    const bool isPlaceholderRow;
    std::unique_ptr<juce::TextEditor> editor;
    juce::String startText;
    juce::PopupMenu menu;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ElektronDriveTreeViewItemComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronDriveTreeViewItemComponent)
};
