/*
 * Shows the device's drive as a tree and carries out the user's file work on it. An item on the
 * message thread copies what a request needs into a background operation, which talks to the
 * device and posts its outcome back; there a weak reference tells whether the item still exists.
 * Changes are not patched into the tree: the folder concerned is listed again, which replaces its
 * items. Rows and items can be deleted independently, so each checks its reference to the other
 * before use. All items share the view's count of listed entries.
 */
#include "sv_elektron_drive_tree.h"

#include "sv_elektron_library_drop.h"

#include <auditionplayer/sv_audition_player.h>
#include <elektron/sv_elektron_device.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <ui/sv_icon_glyphs.h>

namespace
{
constexpr int editorDelayTimer = 1;
constexpr int busyTimer = 2;
constexpr int busyIntervalMs = 33;

// Asked again inside the operations, because the connection may have changed while an operation
// waited for its turn.
bool isConnected (const ElektronDevice& device)
{
    return device.getState() == ElektronDevice::kConnected;
}

} // namespace

// Decides which reported entries become items. An entry named "." or ".." would stand for the
// folder itself or its parent, and the recursive listing would go through the same folders again.
bool ElektronDriveTreeView::isListableChild (const ElektronDriveEntry& parent,
                                             const ElektronDriveEntry& child)
{
    const auto name = child.getName();

    if (name.isEmpty() || name == "." || name == ".." || name == "/")
        return false;

    // A name holding "/" would make the child's path point somewhere else than below the parent.
    return child.getPath() == parent.getChildPath (name);
}

//==============================================================================
ElektronDriveTreeView::ElektronDriveTreeView (const SystemContext& contextToUse, ElektronDevice& deviceToUse)
    : context (contextToUse), device (deviceToUse)
{
}

ElektronDriveTreeView::~ElektronDriveTreeView()
{
    // The items go while the view's members still exist, because each item below the root lowers
    // numListed in its destructor.
    deleteRootItem();

    // Holds every file handed to playPreview. Those already deleted there are simply not found any
    // more.
    for (auto& file : previews)
        file.deleteFile();
}

// Brings the tree in line with the connection: without one it is emptied, with a root in place the
// root is listed again, and otherwise a new root is made.
void ElektronDriveTreeView::refresh()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!isConnected (device))
    {
        deleteRootItem();
        return;
    }

    const ElektronDriveEntry root (true, "/", &device);

    if (getRootItem() != nullptr)
    {
        // The root item itself stays; only what is below it is replaced.
        refreshEntry (root);
        return;
    }

    // A hidden root is opened at once, and opening a folder without children lists it.
    setRootItem (new ElektronDriveTreeItem (*this, root, 0));

    // Covers a root that is open but has no listing under way. If opening it has already started
    // one, isRefreshing is true and nothing more is requested.
    if (auto* item = dynamic_cast<ElektronDriveTreeItem*> (getRootItem());
        item != nullptr && item->isOpen() && item->getNumSubItems() == 0 && !item->isRefreshing())
        item->refreshInternal();
}

// The search starts at the root. Without a root, or when the tree has no item for the entry,
// nothing is listed.
void ElektronDriveTreeView::refreshEntry (const ElektronDriveEntry& entry)
{
    if (auto* root = dynamic_cast<ElektronDriveTreeItem*> (getRootItem()))
        root->refreshEntry (entry);
}

void ElektronDriveTreeView::playPreview (const juce::File& file)
{
    // The file played before is deleted as soon as another takes its place, so that previews do
    // not pile up in the temporary folder.
    if (lastPreview != juce::File() && lastPreview != file)
        lastPreview.deleteFile();

    lastPreview = file;
    // Remembered even though lastPreview is replaced later: a file that could not be deleted
    // above, for instance because it was still open, gets another try in the view's destructor.
    previews.addIfNotAlreadyThere (file);

    if (auto* player = context.getAuditionPlayer())
        player->playTemporaryFile (file);
}

//==============================================================================
ElektronDriveTreeView::ElektronDriveTreeItem::ElektronDriveTreeItem (ElektronDriveTreeView& owner,
                                                                     const ElektronDriveEntry& entryToShow,
                                                                     int itemDepth)
    : view (owner), entry (entryToShow), depth (itemDepth)
{
}

ElektronDriveTreeView::ElektronDriveTreeItem::~ElektronDriveTreeItem()
{
    // Gives the place under the entry limit back. The root has depth 0 and was never counted, so
    // it is not subtracted.
    if (depth > 0)
        --view.numListed;
}

// Can be null, since an item exists without a row until the tree asks for one; callers have to
// check.
ElektronDriveTreeViewItemComponent* ElektronDriveTreeView::ElektronDriveTreeItem::getRowComponent() const
{
    return dynamic_cast<ElektronDriveTreeViewItemComponent*> (rowComponent.getComponent());
}

void ElektronDriveTreeView::ElektronDriveTreeItem::itemOpennessChanged (bool isNowOpen)
{
    // A folder without items is listed whenever it is opened. That fills folders below the
    // automatic listing depth, and it also means that an empty folder is asked for its content at
    // each opening.
    if (isNowOpen && getNumSubItems() == 0)
        refreshInternal();
}

std::unique_ptr<juce::Component> ElektronDriveTreeView::ElektronDriveTreeItem::createItemComponent()
{
    auto row = std::make_unique<ElektronDriveTreeViewItemComponent> (*this);
    // Only a reference for later lookups; the row itself belongs to the tree that receives it.
    rowComponent = row.get();
    return row;
}

// An item that was neither opened nor closed explicitly has the default openness and follows the
// tree's own setting. The arrow and the folder icon both ask here, so they agree.
bool ElektronDriveTreeView::ElektronDriveTreeItem::isShownOpen() const
{
    return getOpenness() == Openness::opennessOpen ||
           (getOpenness() == Openness::opennessDefault && getOwnerView() != nullptr &&
            getOwnerView()->areItemsOpenByDefault());
}

void ElektronDriveTreeView::ElektronDriveTreeItem::paintOpenCloseButton (juce::Graphics& g,
                                                                         const juce::Rectangle<float>& area,
                                                                         juce::Colour, bool)
{
    g.setColour (SvColours::sidebarElektronListIconFg);
    // Leaves a margin of 6 pixels on each side: a button of 20 by 20 gets a glyph of 8 by 8, and
    // one narrower than 12 a width of 0.
    const auto glyphArea = juce::Rectangle<float> (area.getX() + 6.0f, area.getY() + 6.0f,
                                                   juce::jmax (0.0f, area.getWidth() - 12.0f),
                                                   juce::jmax (0.0f, area.getHeight() - 12.0f));
    drawIconFontGlyph (g, isShownOpen() ? 0xF078 : 0xF054, glyphArea);
}

// Lists the folder in two halves: here the old items go and the request is queued, and
// addListedChildren fills in the answer later. In between the folder is empty.
void ElektronDriveTreeView::ElektronDriveTreeItem::refreshInternal()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (refreshing)
        return;

    // Stays set until addListedChildren runs. A second listing started in the meantime would add
    // every child twice.
    refreshing = true;
    const auto hadChildren = getNumSubItems() > 0;
    // Deletes the whole branch, and the destructors lower numListed accordingly. Listings still
    // under way for deleted folders find a null weak reference when they return.
    clearSubItems();

    if (hadChildren && getOwnerView() != nullptr)
        treeHasChanged();

    // Only the posted step may look into this reference. Items are deleted on the message thread,
    // so the operation itself works on its own copy of the entry.
    juce::WeakReference<ElektronDriveTreeItem> weak (this);
    view.device.addBackgroundOperation (
        [weak, folder = entry] (ElektronDevice& device, SvDebugLogger& log)
        {
            LogEvent ({}, Criticality::info,
                      "ElektronDriveTreeItem::refreshInternal() Refreshing " + folder.getPath(), __FILE__,
                      __LINE__)
                .logTo (log);

            // Not connected: a step is still posted, so that the item takes requests again.
            juce::Array<ElektronDriveEntry> listed;

            if (isConnected (device))
                listed = folder.listChildren();

            juce::MessageManager::callAsync (
                [weak, listed]
                {
                    if (auto* item = weak.get())
                        item->addListedChildren (listed);
                });
        });
}

// The second half of refreshInternal, on the message thread. An empty list, as sent without a
// connection, just ends the refresh.
void ElektronDriveTreeView::ElektronDriveTreeItem::addListedChildren (
    const juce::Array<ElektronDriveEntry>& listed)
{
    refreshing = false;

    for (const auto& child : listed)
    {
        if (!isListableChild (entry, child))
            continue;

        // The limit applies to the whole tree, not to this folder. Once it is reached the rest of
        // the list is left out, and the count cannot fall again within this loop.
        if (view.numListed >= view.entryLimit)
            break;

        // Raised together with the creation of the item, whose destructor lowers it again.
        ++view.numListed;
        auto* added = new ElektronDriveTreeItem (view, child, depth + 1);
        addSubItem (added); // the item takes ownership

        // Lists subfolders ahead of their opening, down to a fixed depth. If maxListingDepth were
        // 3, items at depth 1 and 2 would list themselves at once, while those at depth 3 would
        // wait until they are opened.
        if (child.isFolder() && depth + 1 < maxListingDepth)
            added->refreshInternal();
    }
}

// Walks down to the item that shows the target and lists it again. For /a/b the root passes the
// request to /a, which contains the target, and /a passes it to /a/b. When no child matches or
// contains the target, the walk ends without a listing.
void ElektronDriveTreeView::ElektronDriveTreeItem::refreshEntry (const ElektronDriveEntry& target)
{
    if (entry.getPath() == target.getPath() && entry.getDevice() == target.getDevice())
    {
        // The match comes before the look at the children, so a folder that holds a placeholder
        // can still be listed again, which is what removes the placeholder.
        refreshInternal();
        return;
    }

    for (int i = 0; i < getNumSubItems(); ++i)
    {
        auto* child = dynamic_cast<ElektronDriveTreeItem*> (getSubItem (i));

        if (child == nullptr)
            return; // a placeholder, always first in its folder, ends the search

        const auto& childEntry = child->getEntry();

        if ((childEntry.getPath() == target.getPath() && childEntry.getDevice() == target.getDevice()) ||
            target.isInside (childEntry))
        {
            child->refreshEntry (target);
            return;
        }
    }
}

// Puts a placeholder row into this folder or, for a file, into the folder around it. The device is
// not asked for anything until the name typed there is accepted.
void ElektronDriveTreeView::ElektronDriveTreeItem::newFolder()
{
    juce::TreeViewItem* targetItem = nullptr;
    ElektronDriveEntry targetFolder;

    if (entry.isFolder())
    {
        // Has to come before the placeholder is added: opening a folder without items starts a
        // listing, and that clears the folder first. The listed children then follow behind the
        // placeholder.
        setOpen (true);
        targetItem = this;
        targetFolder = entry;
    }
    else
    {
        targetItem = getParentItem();
        targetFolder = entry.getParent();
    }

    if (targetItem == nullptr || getOwnerView() == nullptr)
        return;

    getOwnerView()->clearSelectedItems();
    // Index 0 puts it first in the folder, the place where refreshEntry expects a placeholder.
    targetItem->addSubItem (new FakeNewFolderDriveTreeItem (view, targetFolder), 0);
    targetItem->treeHasChanged();
}

// The item's own entry is never changed. After a successful rename the parent is listed again,
// which replaces this item by one with the new name; after a failure the old name simply stays.
void ElektronDriveTreeView::ElektronDriveTreeItem::renameItem (const juce::String& newName)
{
    juce::WeakReference<ElektronDriveTreeItem> weak (this);
    view.device.addBackgroundOperation (
        [weak, renamed = entry, newName] (ElektronDevice& device, SvDebugLogger& log)
        {
            log.log ("ElektronDriveTreeView::ElektronDriveTreeItem::renameItem() - file: " +
                     renamed.getPath() + ", newName: " + newName);

            if (!isConnected (device))
                return;

            const auto parent = renamed.getParent();

            if (renamed.rename (newName))
                juce::MessageManager::callAsync (
                    [weak, parent]
                    {
                        // The item serves only as the way to the view. If another listing has
                        // deleted it meanwhile, this one is skipped.
                        if (auto* item = weak.get())
                            item->view.refreshEntry (parent);
                    });
        });
}

// Can take two rounds. With checkUsage set, a file that is loaded or used by a track is not
// removed but leads to a question, and a confirmed question calls this again with checkUsage
// false.
void ElektronDriveTreeView::ElektronDriveTreeItem::deleteItem (bool checkUsage)
{
    juce::WeakReference<ElektronDriveTreeItem> weak (this);
    view.device.addBackgroundOperation (
        [weak, deleted = entry, checkUsage] (ElektronDevice& device, SvDebugLogger& log)
        {
            log.log ("ElektronDriveTreeView::ElektronDriveTreeItem::deleteItem() - file: " +
                     deleted.getPath());

            if (!isConnected (device))
                return;

            const auto usage = device.findSampleUsage (deleted.getPath());

            if (!checkUsage || (usage.ramSlots.empty() && usage.tracks.empty()))
            {
                const auto parent = deleted.getParent();

                // The tree changes only after the device has removed the entry; after a failure
                // the item stays.
                if (deleted.remove())
                    juce::MessageManager::callAsync (
                        [weak, parent]
                        {
                            if (auto* item = weak.get())
                                item->view.refreshEntry (parent);
                        });

                return;
            }

            // The question needs the message thread, so the operation ends here without deleting
            // and hands over a copy of the usage.
            juce::MessageManager::callAsync (
                [weak, usage]
                {
                    if (auto* item = weak.get())
                        item->askDeleteInUse (usage);
                });
        });
}

juce::String ElektronDriveTreeView::ElektronDriveTreeItem::describeUsage (const SampleUsage& usage)
{
    juce::String text;

    if (usage.tracks.size() == 1)
    {
        // Tracks count from 0 in the usage and from 1 in the text: tracks 0 and 3 read "Used by
        // tracks: 1, 4".
        text << "Used by track: " << (usage.tracks[0] + 1) << "\n";
    }
    else if (usage.tracks.size() > 1)
    {
        juce::StringArray numbers;

        for (auto track : usage.tracks)
            numbers.add (juce::String (track + 1));

        text << "Used by tracks: " << numbers.joinIntoString (", ") << "\n";
    }

    if (usage.ramSlots.size() == 1)
        text << "Loaded to Ram slot: " << usage.ramSlots[0];

    return text;
}

void ElektronDriveTreeView::ElektronDriveTreeItem::askDeleteInUse (const SampleUsage& usage)
{
    // The item may be deleted while the question is open, and the answer then has no effect.
    juce::WeakReference<ElektronDriveTreeItem> weak (this);

    if (auto* notify = SvNotify::getInstance())
        notify->askYesNo (0, "File in use", describeUsage (usage),
                          [weak] (SvNotify::ButtonResult answer)
                          {
                              // Answer 0 alone deletes. The call skips the usage check, or the
                              // same question would come up again.
                              if (answer == 0)
                                  if (auto* item = weak.get())
                                      item->deleteItem (false);
                          });
}

// Downloads the file into a temporary WAV file and plays it. The row's dot runs from here until
// the posted step stops it, or until a double click on another row does.
void ElektronDriveTreeView::ElektronDriveTreeItem::itemDoubleClicked (const juce::MouseEvent&)
{
    auto* row = getRowComponent();

    if (row == nullptr)
        return;

    // Only the newest preview plays: the older one is cancelled, and its dot stops here, since a
    // preview skipped before it starts posts nothing.
    if (auto* previous = view.pendingPreview.get(); previous != nullptr && previous != row)
        previous->setBusy (false);

    view.pendingPreview = row;
    row->setBusy (true);

    juce::WeakReference<ElektronDriveTreeViewItemComponent> weakRow (row);
    juce::Component::SafePointer<ElektronDriveTreeView> weakView (&view);
    view.device.addBackgroundOperation (
        "PreviewDownload",
        [weakRow, weakView, previewed = entry] (ElektronDevice& device, SvDebugLogger& log,
                                                const ElektronDevice::ShouldExit& shouldExit)
        {
            log.log ("ElektronDriveTreeView::ElektronDriveTreeItem::itemDoubleClicked() - file: " +
                     previewed.getPath());

            juce::File file;

            // Asked once more before the transfer, so that a preview cancelled while waiting
            // downloads nothing. The file then stays unset, which the posted step recognises.
            if (isConnected (device) && !shouldExit())
            {
                // Picks a name that is not taken yet, so an earlier preview that is still playing
                // is not overwritten.
                file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getNonexistentChildFile ("Elektron", ".wav", false);
                device.downloadSampleToWavFile (previewed.getPath(), file, shouldExit);
            }

            // Posted in every case, so that the dot stops also for a cancelled preview.
            juce::MessageManager::callAsync (
                [weakRow, weakView, file]
                {
                    auto* rowNow = weakRow.get();

                    if (rowNow != nullptr)
                        rowNow->setBusy (false);

                    // An unset file means that no download was tried; a set one that does not
                    // exist means that the download left nothing to play.
                    const auto playable = file != juce::File() && file.existsAsFile();

                    // From playPreview on, the view takes care of deleting the file. If the row or
                    // the view has gone, nobody would, so it is deleted here.
                    if (rowNow != nullptr && playable && weakView != nullptr)
                        weakView->playPreview (file);
                    else if (file != juce::File())
                        file.deleteFile();
                });
        });
}

/** Shows a message on the message thread: the device's worker never waits for a window. */
static void postMessageBox (const juce::String& title, const juce::String& text)
{
    juce::MessageManager::callAsync (
        [title, text]
        {
            if (auto* notify = SvNotify::getInstance())
                notify->notify (0, SvNotify::kindError, title, text, 0);
        });
}

// Copies files from the computer into this folder or, when dropped on a file, into the folder
// around it. The work is done in one background operation, in the order of the list.
void ElektronDriveTreeView::ElektronDriveTreeItem::filesDropped (const juce::StringArray& files, int)
{
    juce::WeakReference<ElektronDriveTreeItem> weak (this);
    view.device.addBackgroundOperation (
        [weak, files, receiver = entry] (ElektronDevice& device, SvDebugLogger& log)
        {
            log.log ("ElektronDriveTreeView::ElektronDriveTreeItem::filesDropped() - files: " +
                     files.joinIntoString (", "));
            auto* rpc = device.getRpcDevice();

            // A missing RPC device is reported in the same way as one that lacks any of the three
            // requests.
            if (rpc == nullptr || !rpc->supportsRequest (64) || !rpc->supportsRequest (65) ||
                !rpc->supportsRequest (70))
            {
                postMessageBox ("Not supported", "The attached device does not support writing files");
                return;
            }

            const auto folder = receiver.isFolder() ? receiver : receiver.getParent();

            if (!folder.isFolder())
            {
                postMessageBox ("Error", "Nested file issue on Elektron");
                return;
            }

            for (const auto& path : files)
            {
                const auto result =
                    device.writeSampleToDevice (juce::File (path), folder.getPath(), {}, 1, 0.0, 0.0);

                if (!result.ok)
                {
                    postMessageBox ("Copy Failed: " + result.error, result.error);
                    // The first failure ends the copying, but the listing below still takes place,
                    // because files before it have been written.
                    break;
                }
            }

            // The folder's parent is re-listed, which lists the folder with it; "/" has no parent
            // and is re-listed itself, or its new files would never show.
            const auto parent = folder.getParent();
            const auto toRelist = parent.isValid() ? parent : folder;
            juce::MessageManager::callAsync (
                [weak, toRelist]
                {
                    if (auto* item = weak.get())
                        item->view.refreshEntry (toRelist);
                });
        });
}

bool ElektronDriveTreeView::ElektronDriveTreeItem::isInterestedInDragSource (
    const juce::DragAndDropTarget::SourceDetails& details)
{
    // Only folders take dragged items. The four descriptions below are the ones that itemDropped
    // can handle.
    if (!entry.isFolder())
        return false;

    const auto description = details.description.toString();
    return description == ElektronDragDescriptions::cloudItemSelection ||
           description == ElektronDragDescriptions::driveItem ||
           description == ElektronDragDescriptions::ramItem ||
           description == ElektronDragDescriptions::trackItem;
}

void ElektronDriveTreeView::ElektronDriveTreeItem::itemDropped (
    const juce::DragAndDropTarget::SourceDetails& details, int)
{
    const auto description = details.description.toString();

    if (description == ElektronDragDescriptions::cloudItemSelection)
    {
        writeLibraryItemsHere();
    }
    else if (description == ElektronDragDescriptions::ramItem ||
             description == ElektronDragDescriptions::trackItem)
    {
        // A source that has been deleted or is of another type gives null here, and the drop does
        // nothing.
        if (auto* info = dynamic_cast<ElektronDragInfo*> (details.sourceComponent.get()))
            moveHere (info->getDriveEntry(), false);
    }
    else if (description == ElektronDragDescriptions::driveItem)
    {
        auto* tree = dynamic_cast<juce::TreeView*> (details.sourceComponent.get());

        if (auto* info =
                tree != nullptr ? dynamic_cast<ElektronDragInfo*> (tree->getSelectedItem (0)) : nullptr)
            moveHere (info->getDriveEntry(), true);
    }
}

// Returns the reason why a move is refused, or an empty text when it may go ahead. It judges by
// paths and by the items listed in this folder, so it needs no call to the device and can answer
// on the message thread.
juce::String
ElektronDriveTreeView::ElektronDriveTreeItem::findMoveRefusal (const ElektronDriveEntry& dragged) const
{
    if (dragged.getPath().isEmpty())
        return "There is no file to move.";

    // With /a dragged onto /a/b, the entry is inside the dragged folder, and the move would put /a
    // below itself.
    if (dragged.isFolder() && (dragged.getPath() == entry.getPath() || entry.isInside (dragged)))
        return "A folder cannot be moved into itself or into one of its own folders.";

    // Also catches a drop on the folder the entry is already in: /a/x.wav dropped on /a gives
    // /a/x.wav again, which is listed there.
    const auto targetPath = entry.getChildPath (dragged.getName());

    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<ElektronDriveTreeItem*> (getSubItem (i)))
            if (child->getEntry().getPath() == targetPath)
                return "\"" + dragged.getName() + "\" is already in " + entry.getName() + ".";

    return {};
}

// Checks on the message thread, moves in a background operation and then lists both folders again.
// fromTree only chooses the wording of the log line.
void ElektronDriveTreeView::ElektronDriveTreeItem::moveHere (const ElektronDriveEntry& dragged, bool fromTree)
{
    if (const auto refusal = findMoveRefusal (dragged); refusal.isNotEmpty())
    {
        if (auto* notify = SvNotify::getInstance())
            notify->notify (0, SvNotify::kindError, "Could not move file(s)", refusal, 0);

        return;
    }

    // The full destination including the name, not just the folder: x.wav dropped on /a goes to
    // /a/x.wav.
    const auto target = entry.getChildFile (dragged.getName());
    juce::WeakReference<ElektronDriveTreeItem> weak (this);
    view.device.addBackgroundOperation (
        [weak, dragged, target, fromTree] (ElektronDevice& device, SvDebugLogger& log)
        {
            const juce::String prefix = "ElektronDriveTreeView::ElektronDriveTreeItem::itemDropped() - ";
            log.log (prefix +
                     (!fromTree ? "ElektronRamItem, file: "
                                : (dragged.isFolder() ? "ElektronDriveItem directory: "
                                                      : "ElektronDriveItem, file: ")) +
                     dragged.getPath());

            if (!device.moveDriveEntry (dragged, target))
                return;

            juce::MessageManager::callAsync (
                [weak, target, dragged]
                {
                    if (auto* item = weak.get())
                    {
                        // Taken from the item first, because listing a folder above the item
                        // deletes it: moving /x.wav into /a lists / again, and the item of /a goes
                        // with it.
                        auto& owner = item->view;
                        owner.refreshEntry (target.getParent());

                        // The folder the file left is re-listed too (also for a RAM slot's or a
                        // track's file), or it would still show the file.
                        if (dragged.getParent().getPath() != target.getParent().getPath())
                            owner.refreshEntry (dragged.getParent());
                    }
                });
        });
}

// Works in three stages: the selection is read and filtered here on the message thread, the
// downloads and writes run in a background operation, and the summary and the new listing are
// posted from there.
void ElektronDriveTreeView::ElektronDriveTreeItem::writeLibraryItemsHere()
{
    if (!entry.isFolder())
        return;

    const auto selection = ElektronLibraryDrop::getSelectedItems (view.context);

    if (selection.empty())
        return;

    std::vector<CloudItem> owned;

    // Ownership is judged on the resolved item, not on the one from the selection, and the
    // resolved one is what gets written.
    for (const auto& item : selection)
        if (auto resolved = ElektronLibraryDrop::resolveInLibrary (view.context, item);
            ElektronLibraryDrop::isOwned (resolved))
            owned.push_back (std::move (resolved));

    // Each selected item adds at most one owned item, so this unsigned subtraction cannot wrap
    // below 0.
    if (const auto ignored = selection.size() - owned.size(); ignored > 0)
        LogEvent ({}, Criticality::error,
                  "You can only upload owned items, " + juce::String ((int)ignored) + " samples ignored",
                  "sv_elektron_drive_tree", 437)
            .post();

    if (owned.empty())
        return;

    // Read before the operation is queued, so that all files of this drop are written with the
    // same target tempo, even if it changes during the copying.
    const auto targetTempo = ElektronLibraryDrop::getAuditionTempo (view.context);
    juce::WeakReference<ElektronDriveTreeItem> weak (this);
    view.device.addBackgroundOperation (
        [services = view.context, weak, owned, folder = entry, targetTempo] (ElektronDevice& device,
                                                                             SvDebugLogger& log)
        {
            log.log ("ElektronDriveTreeView::ElektronDriveTreeItem::itemDropped() - CloudItemSelection");
            int failedDownloads = 0, failedWrites = 0;

            for (const auto& item : owned)
            {
                // A local copy is preferred. A missing one is downloaded within this operation, so
                // the files are handled one after another.
                auto file = ElektronLibraryDrop::findLocalFile (item);

                if (!file.has_value())
                {
                    file = ElektronLibraryDrop::downloadLocalFile (services, item);

                    if (!file.has_value())
                    {
                        log.log ("Failed to download " + item.getName());
                        logAnalyticsEvent ("sv_elektron_drive_tree", 467, Criticality::error,
                                           "Could not download item");
                        ++failedDownloads;
                        // A failure skips only this item, unlike with dropped files, where the
                        // first one ends the copying. The counts are reported together at the end.
                        continue;
                    }
                }

                const auto result = device.writeSampleToDevice (
                    *file, folder.getPath(), {}, 2, ElektronLibraryDrop::getSourceTempo (item), targetTempo);

                if (!result.ok)
                    ++failedWrites;
            }

            if (failedDownloads > 0 || failedWrites > 0)
            {
                // Joins both counts into one message: 2 failed downloads and 3 failed writes give
                // "2 items failed to download also, 3 items failed to write to the Elektron".
                juce::String summary;

                if (failedDownloads > 0)
                    summary << failedDownloads << " items failed to download";

                if (failedDownloads > 0 && failedWrites > 0)
                    summary << " also, ";

                if (failedWrites > 0)
                    summary << failedWrites << " items failed to write to the Elektron";

                postMessageBox ("Copy Failed", summary);
            }

            // Posted even after failures, since some of the items may have been written.
            juce::MessageManager::callAsync (
                [weak, folder]
                {
                    if (auto* item = weak.get())
                        item->view.refreshEntry (folder);
                });
        });
}

//==============================================================================
ElektronDriveTreeView::FakeNewFolderDriveTreeItem::FakeNewFolderDriveTreeItem (
    ElektronDriveTreeView& owner, const ElektronDriveEntry& folder)
    : view (owner), targetFolder (folder)
{
}

ElektronDriveTreeView::FakeNewFolderDriveTreeItem::~FakeNewFolderDriveTreeItem() = default;

juce::String
ElektronDriveTreeView::FakeNewFolderDriveTreeItem::getNewFolderPath (const juce::String& name) const
{
    return targetFolder.getChildPath (name);
}

ElektronDriveTreeViewItemComponent* ElektronDriveTreeView::FakeNewFolderDriveTreeItem::getRowComponent() const
{
    return dynamic_cast<ElektronDriveTreeViewItemComponent*> (rowComponent.getComponent());
}

std::unique_ptr<juce::Component> ElektronDriveTreeView::FakeNewFolderDriveTreeItem::createItemComponent()
{
    auto row = std::make_unique<ElektronDriveTreeViewItemComponent> (*this);
    rowComponent = row.get();
    // The row is not in the tree yet and could not take the keyboard focus, so the editor is only
    // prepared here and gets the focus after a delay.
    row->startEditing ("New Folder", false);
    return row;
}

// On success the folder is listed again, which removes the placeholder and shows the entry that
// the device reports in its place.
void ElektronDriveTreeView::FakeNewFolderDriveTreeItem::createFolder (const juce::String& name)
{
    juce::WeakReference<FakeNewFolderDriveTreeItem> weak (this);
    view.device.addBackgroundOperation (
        [weak, path = getNewFolderPath (name), name, folder = targetFolder] (ElektronDevice& device,
                                                                             SvDebugLogger& log)
        {
            log.log ("Creating new folder: " + name);

            if (isConnected (device) && device.createFolder (path))
                juce::MessageManager::callAsync (
                    [weak, folder]
                    {
                        if (auto* placeholder = weak.get())
                            placeholder->view.refreshEntry (folder);
                    });
        });
}

//==============================================================================
ElektronDriveTreeViewItemComponent::ElektronDriveTreeViewItemComponent (
    ElektronDriveTreeView::ElektronDriveTreeItem& itemToShow)
    : item (&itemToShow), isPlaceholderRow (false)
{
}

// The flag is kept besides the weak reference, so that the row still knows its kind when the
// placeholder has been deleted before it.
ElektronDriveTreeViewItemComponent::ElektronDriveTreeViewItemComponent (
    ElektronDriveTreeView::FakeNewFolderDriveTreeItem& placeholderToShow)
    : placeholder (&placeholderToShow), isPlaceholderRow (true)
{
}

ElektronDriveTreeViewItemComponent::~ElektronDriveTreeViewItemComponent()
{
    stopTimer (editorDelayTimer);
    stopTimer (busyTimer);
}

void ElektronDriveTreeViewItemComponent::setBusy (bool shouldBeBusy)
{
    busy = shouldBeBusy;

    if (busy)
    {
        // Phase 0 puts the dot at the right end of its strip, so each start begins there.
        busyPhase = 0.0f;
        startTimer (busyTimer, busyIntervalMs);
    }
    else
    {
        stopTimer (busyTimer);
    }

    repaint();
}

void ElektronDriveTreeViewItemComponent::mouseDown (const juce::MouseEvent& e)
{
    // A placeholder row has no item and therefore no menu.
    if (item.get() != nullptr && e.mods.isRightButtonDown())
        showMenu();
}

void ElektronDriveTreeViewItemComponent::showMenu()
{
    if (item.get() == nullptr)
        return;

    // The menu stays open while other work goes on, and a new listing may delete the row or its
    // item. Each action therefore checks both before it uses them.
    juce::WeakReference<ElektronDriveTreeViewItemComponent> weak (this);
    // Starts from an empty menu, or the entries of earlier showings would still be in it.
    menu = juce::PopupMenu();
    menu.addItem ("Rename",
                  [weak]
                  {
                      if (auto* row = weak.get(); row != nullptr && row->item.get() != nullptr)
                          row->startEditing (row->item->getEntry().getName(), true);
                  });

    juce::PopupMenu::Item newFolder ("New folder");
    newFolder.image = createIconGlyphDrawable (0xF067, juce::Colours::white);
    newFolder.action = [weak]
    {
        if (auto* row = weak.get(); row != nullptr && row->item.get() != nullptr)
            row->item->newFolder();
    };
    menu.addItem (std::move (newFolder));

    juce::PopupMenu::Item remove ("Delete");
    remove.image = createIconGlyphDrawable (0xF00D, juce::Colours::white);
    remove.action = [weak]
    {
        if (auto* row = weak.get(); row != nullptr && row->item.get() != nullptr)
            row->item->deleteItem (true);
    };
    menu.addItem (std::move (remove));

    // Returns at once. The deletion check takes the menu down if this row is deleted while it is
    // open.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withStandardItemHeight (21)
                            .withTargetComponent (this)
                            .withTargetScreenArea (getScreenBounds())
                            .withDeletionCheck (*this));
}

void ElektronDriveTreeViewItemComponent::startEditing (const juce::String& text, bool enableNow)
{
    // Kept so that a loss of focus can tell changed text from untouched text.
    startText = text;
    editor = std::make_unique<juce::TextEditor>();
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setText (text, true);
    addAndMakeVisible (*editor);
    // Called directly because the row's size has not changed, and the new editor would otherwise
    // have no bounds.
    resized();
    editor->selectAll();

    // Focus can be taken only when the editor is on screen. A row being renamed is already there;
    // a new placeholder row is not, so its editor waits for the timer.
    if (enableNow)
        enableEditor();
    else
        startTimer (editorDelayTimer, editorDelayMs);
}

// Reached directly when renaming and through the delay timer for a new folder. Until it has run,
// Return, Escape and a loss of focus are not connected to anything.
void ElektronDriveTreeViewItemComponent::enableEditor()
{
    if (editor == nullptr)
        return;

    editor->grabKeyboardFocus();
    editor->moveCaretToEnd();

    juce::WeakReference<ElektronDriveTreeViewItemComponent> weak (this);
    editor->onReturnKey = [weak]
    {
        if (auto* row = weak.get())
            row->finishEditing (true);
    };
    editor->onEscapeKey = [weak]
    {
        if (auto* row = weak.get())
            row->finishEditing (false);
    };
    editor->onFocusLost = [weak]
    {
        // The editor test is needed: finishEditing releases the editor before it is destroyed, and
        // losing the focus at that moment would otherwise read the text through a null pointer.
        // With unchanged text the editor stays open.
        if (auto* row = weak.get(); row != nullptr && row->editor != nullptr)
            if (row->editor->getText() != row->startText)
                row->finishEditing (true);
    };
}

// Ends the editing once: the editor is released here, so a further call finds none and returns.
void ElektronDriveTreeViewItemComponent::finishEditing (bool commit)
{
    if (editor == nullptr)
        return;

    const auto text = editor->getText();

    // The editor may be the one calling: it goes after this call has returned.
    juce::MessageManager::callAsync ([gone = std::shared_ptr<juce::TextEditor> (editor.release())] {});
    stopTimer (editorDelayTimer);
    repaint();

    // Empty text counts as giving up, whichever way the editing ended.
    const auto accepted = commit && text.isNotEmpty();

    // Either path may re-list the folder and so delete this row: nothing is touched after it.
    if (auto* fake = placeholder.get())
    {
        // Without a name the placeholder has no further use, and listing its folder again removes
        // it.
        if (accepted)
            fake->createFolder (text);
        else
            fake->getView().refreshEntry (fake->getTargetFolder());
    }
    else if (item.get() != nullptr)
    {
        if (accepted)
            item->renameItem (text);
        else
            item->getView().refreshEntry (item->getEntry().getParent());
    }
}

void ElektronDriveTreeViewItemComponent::resized()
{
    // A row of 200 by 22 gives w = 198, h = 20 and s = 20, with b = 80 and r = 88. The icon is
    // then 14 by 14, the editor runs from 18 to 108 and the dot's strip from 117 to 181.
    const auto w = (float)juce::jmax (getWidth() - 2, 0);
    const auto h = (float)juce::jmax (getHeight() - 2, 0);
    const auto s = juce::jmin (w, h);
    areas.content = {1.0f, 1.0f, w, h};
    areas.icon = {4.0f, 4.0f, juce::jmax (s - 6.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f)};
    areas.name = {s + 1.0f, 1.0f, w - s, h};
    // The gap and the dot's strip are served before the editor, which gets the rest: with w - s =
    // 50, g is 10, b is 40 and r is 0.
    const auto g = juce::jmin (w - s, 10.0f);
    const auto b = juce::jmin (w - s - g, 80.0f);
    const auto r = w - s - g - b;
    areas.busy = {s + 9.0f + r, 3.0f, juce::jmax (b - 16.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f)};
    areas.editor = {s - 2.0f, 1.0f, juce::jmax (r + 2.0f, 0.0f), h};

    // There is an editor only during editing; startEditing calls this method to place a new one.
    if (editor != nullptr)
        editor->setBounds (areas.editor.toNearestInt());
}

void ElektronDriveTreeViewItemComponent::paint (juce::Graphics& g)
{
    g.setColour (SvColours::sidebarElektronListIconFg);

    if (isPlaceholderRow)
    {
        drawIconFontGlyph (g, 0xF115, areas.icon);
        // The name of a placeholder is shown by its editor, so the icon is all there is to draw.
        return;
    }

    // The item can be deleted before its row, and the row may still be asked to paint.
    if (item.get() == nullptr)
        return;

    const auto& entry = item->getEntry();
    drawIconFontGlyph (g, !entry.isFolder() ? 0xF016 : (item->isShownOpen() ? 0xF115 : 0xF114), areas.icon);

    // The editor's background is transparent, so a name painted beneath it would show through the
    // text being typed.
    if (editor == nullptr)
    {
        g.setColour (SvColours::sidebarElektronListFg);
        g.setFont (juce::Font (13.0f));
        g.drawText (entry.getName(), areas.name, juce::Justification::centredLeft, true);
    }

    if (busy)
    {
        // The cosine moves the dot between the right end (1) and the left end (-1), slowing down
        // at both. In a strip 16 high the radius is 4 at the ends and 2 in the middle.
        const auto k = std::cos (busyPhase);
        const auto centre = juce::Point<float> (areas.busy.getX() + areas.busy.getWidth() * (k + 1.0f) / 2.0f,
                                                areas.busy.getY() + areas.busy.getHeight() / 2.0f);
        const auto radius = areas.busy.getHeight() * (std::abs (k) + 1.0f) / 8.0f;
        g.setColour (juce::Colour (SvColours::sidebarElektronListFg).withAlpha ((juce::uint8)102));
        g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
    }
}

void ElektronDriveTreeViewItemComponent::timerCallback (int timerId)
{
    if (timerId == busyTimer)
    {
        // 66 ticks of 33 ms take the dot to the other end and back in about 2.2 seconds.
        busyPhase += juce::MathConstants<float>::twoPi / 66.0f;

        // Keeps the phase within one turn, so that the float step does not lose precision during a
        // long download.
        if (busyPhase > juce::MathConstants<float>::twoPi)
            busyPhase -= juce::MathConstants<float>::twoPi;

        repaint();
    }
    else if (timerId == editorDelayTimer)
    {
        // The timer would repeat, but the editor is to be enabled only once.
        stopTimer (editorDelayTimer);
        enableEditor();
    }
}
