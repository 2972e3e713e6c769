/*
 * Decides which drags a tree row accepts and turns a drop into CloudItemDropEntry records for the
 * tree's handleDrop(). A drag from inside the program is known by its description text and brings
 * library items, given by uuid with an empty path. A desktop drag brings paths, with a uuid looked
 * up in the item's database when it has one. Both kinds land in the folder getDropTarget() picks.
 * The drop methods make their own checks, so a row may show interest in a drag and still take
 * nothing from it.
 */
#include "sv_tree_item.h"

#include <browser/sv_cloud_item_selection_provider.h>
#include <database/local_sample_database.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_scoped_log_timer.h>

namespace
{
constexpr juce::uint64 treeDragUserContentFlag = 0x100;
constexpr juce::uint64 treeDragCloudStorageFlag = 0x8000;

/** The dragging component, when it is a tree view or lies inside one. */
FastTreeView* treeDragSourceView (const juce::DragAndDropTarget::SourceDetails& details)
{
    // The details hold the component weakly, so this is null once the component has been deleted
    // during the drag.
    auto* component = details.sourceComponent.get();

    if (component == nullptr)
        return nullptr;

    // The parent search below starts above the component, so the view itself has to be tested
    // first.
    if (auto* view = dynamic_cast<FastTreeView*> (component))
        return view;

    return component->findParentComponentOfClass<FastTreeView>();
}

/** A dropped path as a file: the desktop hands paths over (text/uri-list, decoded by the
    toolkit), but a "file://" address that slips through is read as the path it names. No file
    for anything else that is not an absolute path.
*/
juce::File treeDragFileOf (const juce::String& path)
{
    if (path.startsWithIgnoreCase ("file://"))
        return juce::URL (path).getLocalFile();

    // juce::File expects an absolute path. A bare "kick.wav" gives an empty File, which is no
    // directory and which filesDropped() skips.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

/** The selected items of a tree view from its root down, depth first. */
std::vector<CloudItemDropEntry> treeDragSelectionOf (FastTreeView& view)
{
    std::vector<CloudItemDropEntry> entries;
    juce::Array<FastTreeViewItem*> selected;

    if (auto* root = view.getRootItem())
        root->collectSelectedItems (selected);

    for (auto* row : selected)
        if (auto* treeItem = dynamic_cast<SvTreeItem*> (row))
            entries.push_back ({treeItem->getItem().getUuid(), {}, treeItem->getItem().isDirectory()});

    return entries;
}
} // namespace

//==============================================================================
bool SvTreeItem::isWritable (const CloudItem& entry)
{
    // Either bit is enough: 0x8001 & 0x8100 leaves 0x8000, so the entry counts as writable, while
    // 0x0001 leaves 0.
    return (entry.getSyncFlag() & (treeDragUserContentFlag | treeDragCloudStorageFlag)) != 0;
}

CloudItem SvTreeItem::getDropTarget() const
{
    // A folder takes the drop itself and a file passes it to its parent; a null item is returned
    // as it is.
    if (item.isNull() || item.isDirectory())
        return item;

    return CloudItem::forUuid (item.getDatabase(), item.getParentUuid());
}

juce::var SvTreeItem::getDragSourceDescription()
{
    return juce::String (dragDescription);
}

bool SvTreeItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    if (isWritable (item) && details.description.toString() == dragDescription)
        return true;

    // A drag that starts at a tree view itself also interests rows that are not writable;
    // itemDropped() then ignores it if the description differs.
    return dynamic_cast<FastTreeView*> (details.sourceComponent.get()) != nullptr;
}

void SvTreeItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int)
{
    if (details.description.toString() != dragDescription)
        return;

    std::vector<CloudItemDropEntry> entries;

    if (isWritable (item) && tree.browserSelection != nullptr)
    {
        entries = getDraggedSelection();
    }
    else
    {
        // Without the browser's selection the dragging view's own selection is what moves.
        auto* sourceView = treeDragSourceView (details);

        if (sourceView == nullptr)
            return;

        entries = treeDragSelectionOf (*sourceView);
    }

    tree.handleDrop (getDropTarget(), std::move (entries));
}

bool SvTreeItem::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Folders alone are accepted whatever the item's flags; a single plain file among them makes
    // the flags below decide. An empty list counts as all folders.
    const auto allFolders =
        std::all_of (files.begin(), files.end(),
                     [] (const juce::String& path) { return treeDragFileOf (path).isDirectory(); });

    if (allFolders)
        return true;

    const auto flags = item.getSyncFlag();

    if ((flags & treeDragCloudStorageFlag) != 0)
        return true;

    return (flags & treeDragUserContentFlag) != 0 && item.isDirectory() && item.isShown();
}

void SvTreeItem::filesDropped (const juce::StringArray& files, int)
{
    const auto target = getDropTarget();
    std::vector<CloudItemDropEntry> entries;

    {
        // The timer's block ends before handleDrop(), so only the look-ups are measured.
        ScopedLogTimer timer ("finding CloudItems for files dragged from O/S", 250);
        auto* database = item.getDatabase();

        for (const auto& path : files)
        {
            // Relative paths would be read against the program's working folder.
            const auto file = treeDragFileOf (path);

            if (file == juce::File() || !file.exists())
                continue;

            // Without a database the uuid is null, and the entry is still passed on with its path.
            const auto uuid = database != nullptr ? database->findItemByPath (file.getFullPathName(), nullptr)
                                                  : juce::Uuid::null();
            entries.push_back ({uuid, file.getFullPathName(), file.isDirectory()});
        }
    }

    if (!entries.empty())
        tree.handleDrop (target, std::move (entries));
}

std::vector<CloudItemDropEntry> SvTreeItem::getDraggedSelection() const
{
    std::vector<CloudItemDropEntry> entries;
    auto* provider = tree.browserSelection != nullptr ? tree.browserSelection() : nullptr;

    if (provider == nullptr)
        return entries;

    auto* library = tree.getServices().localDatabase;
    int leftOut = 0;

    for (const auto& chosen : provider->getSelectedItems (0))
    {
        // With no local database every chosen item resolves to a null CloudItem and is counted as
        // left out.
        const auto resolved = library != nullptr ? chosen.resolve (*library) : CloudItem();

        if (resolved.isValid() && resolved.isInMainDatabase())
            entries.push_back ({resolved.getUuid(), {}, resolved.isDirectory()});
        else
            ++leftOut;
    }

    // One message covers the whole drag: of five chosen items with two unresolved, three are
    // returned and "2 samples ignored" is logged.
    if (leftOut > 0)
        LogEvent ({}, Criticality::error,
                  "You can only upload owned items, " + juce::String (leftOut) + " samples ignored",
                  "sv_tree_item", 1066)
            .post();

    return entries;
}
