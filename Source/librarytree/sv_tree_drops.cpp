/*
 * Turns a drop on the library tree into a question for the user and, once agreed, into calls on
 * the user-content service. handleDrop() is the entry: summariseDrop() counts the entries by kind
 * and by copy or move, then the target's flags and those counts choose between three questions,
 * worded by TreeDropTexts. A folder dropped into itself is turned down before anything is asked.
 * The answers arrive in callbacks that hold their own copies of the data and check that the tree
 * still exists before they act.
 */
#include "sv_tree_drops.h"

#include "sv_cloud_item_tree.h"

#include <foundation/sv_notify.h>
#include <usercontent/sv_uc_dragged_add.h>
#include <usercontent/sv_user_content.h>

#include <algorithm>

namespace
{
constexpr juce::uint64 treeDropCloudStorageFlag = 0x8000;
constexpr juce::uint64 treeDropUserContentFlag = 0x100;

bool treeDropIsCloudStorage (const CloudItem& item)
{
    return (item.getSyncFlag() & treeDropCloudStorageFlag) != 0;
}

bool treeDropIsUserContent (const CloudItem& item)
{
    return (item.getSyncFlag() & treeDropUserContentFlag) != 0;
}

/** "Copy ", "Move " or "Copy / Move ": a cloud-storage target moves what lies in cloud storage
    already.
*/
juce::String treeDropVerb (bool targetIsCloudStorage, const DropSummary& summary)
{
    // A target outside cloud storage gets "Copy " even when the summary counts moves. For a cloud
    // storage target, 2 moves and no copies give "Move ", and 2 moves with 1 copy give "Copy /
    // Move ".
    if (!targetIsCloudStorage || summary.moves == 0)
        return "Copy ";

    return summary.copies == 0 ? "Move " : "Copy / Move ";
}

/** True when the folder lies at the place or inside it, compared as the file system does. */
bool treeDropFolderHolds (const juce::File& folder, const juce::File& place)
{
    // Two empty files compare equal, so without this test an item that has no file would seem to
    // hold a target that has none either.
    if (folder == juce::File() || place == juce::File())
        return false;

    // The test runs one way: a folder /a holds the places /a and /a/b, but a folder /a/b does not
    // hold /a.
    return place == folder || place.isAChildOf (folder);
}
} // namespace

//==============================================================================
bool DropSummary::operator== (const DropSummary& other) const
{
    return newFolders == other.newFolders && libraryFolders == other.libraryFolders &&
           folders == other.folders && newFiles == other.newFiles && libraryFiles == other.libraryFiles &&
           files == other.files && libraryItems == other.libraryItems && newItems == other.newItems &&
           moves == other.moves && copies == other.copies;
}

// Builds the title from pieces that each bring their own trailing space. Two files from disk and
// one folder already in cloud storage, dropped on a cloud storage target, count as 2 copies and 1
// move and give "Copy / Move 2 files and 1 folder to cloud storage".
DropQuestion TreeDropTexts::copyOrMove (bool targetIsCloudStorage, const juce::String& targetName,
                                        const DropSummary& summary)
{
    const auto verb = treeDropVerb (targetIsCloudStorage, summary);
    auto title = verb;

    if (summary.files == 1)
        title << "1 file ";
    else if (summary.files > 1)
        title << juce::String (summary.files) << " files ";

    if (summary.files > 0 && summary.folders > 0)
        title << "and ";

    if (summary.folders == 1)
        title << "1 folder ";
    else if (summary.folders > 1)
        title << juce::String (summary.folders) << " folders ";

    // A pure move names no destination in the title; the text below names the target in either
    // case.
    if (summary.copies > 0)
        title << (targetIsCloudStorage ? "to cloud storage" : "to user content");

    auto text = verb + "these items to " + targetName + "?";

    // Library items do not count here, just what comes from disk: three new files bring no
    // warning, while four files or a single folder do.
    if (targetIsCloudStorage && (summary.newFiles > 3 || summary.newFolders > 0))
        text << "\r\nDo not close Sonivault. This will take some time to complete (see status bar).";

    // The button texts stay empty because confirmCopyOrMove() hands just the title and text to
    // askOkCancel().
    return {title, text, {}, {}, {}};
}

DropQuestion TreeDropTexts::droppedFolderAction (bool targetIsCloudStorage, const juce::String& targetName,
                                                 const DropSummary& summary)
{
    const auto several = summary.folders > 1;
    DropQuestion question;
    question.title = juce::String ("Dropped item") + (several ? "s" : "");
    question.text =
        juce::String ("What would you like to do with the dropped folder") + (several ? "s?" : "?");

    // The first button follows the counts: moves alone give "Move to ", moves with copies give
    // "Copy / move to ", and everything else, including any target outside cloud storage, gives
    // "Copy to ".
    if (targetIsCloudStorage && summary.moves > 0)
        question.firstButton = (summary.copies == 0 ? "Move to " : "Copy / move to ") + targetName;
    else
        question.firstButton = "Copy to " + targetName;

    question.secondButton = "Add as new user content root";
    question.thirdButton = "Cancel";
    return question;
}

DropQuestion TreeDropTexts::addFoldersAsUserContent()
{
    return {"Add folders to user content?",
            "Add these folders so they appear in the Sonivault library",
            {},
            {},
            {}};
}

DropQuestion TreeDropTexts::folderIntoItself()
{
    return {UCDraggedFileAdd::selfCopyTitle, UCDraggedFileAdd::selfCopyText, {}, {}, {}};
}

// Looks for a dropped folder that is the target or one of its ancestors. Folders from disk are
// compared by path; library folders are compared by uuid along the target's chain and then by path
// as well. One such entry is enough to refuse the whole drop.
bool dropPutsFolderInsideItself (const CloudItem& target, const std::vector<CloudItemDropEntry>& entries)
{
    if (target.isNull())
        return false;

    const auto targetFolder = target.getFile();
    const auto chain = target.getFolderPathParts (true);
    auto* database = target.getDatabase();

    for (const auto& entry : entries)
    {
        if (!entry.isFolder)
            continue;

        if (entry.uuid.isNull())
        {
            // juce::File expects an absolute path, so an entry with any other path is passed over
            // instead of being resolved against some working directory.
            if (juce::File::isAbsolutePath (entry.path) &&
                treeDropFolderHolds (juce::File (entry.path), targetFolder))
                return true;

            // Without a uuid there is no library item to look up, so the tests below do not apply.
            continue;
        }

        if (entry.uuid == target.getUuid() ||
            std::find (chain.begin(), chain.end(), entry.uuid) != chain.end())
            return true;

        // The uuid chain follows the library's tree, which can differ from the disk. An item for
        // /Samples still holds a target at /Samples/Drums when the target's chain does not contain
        // that item.
        if (treeDropFolderHolds (CloudItem::forUuid (database, entry.uuid).getFile(), targetFolder))
            return true;
    }

    return false;
}

//==============================================================================
UserContentInterface* CloudItemTree::getDropService() const
{
    // A service set on the tree itself goes before the shared one. The result can be null, which
    // the callbacks below test for.
    if (dropService != nullptr)
        return dropService;

    return services.userContent;
}

DropSummary CloudItemTree::summariseDrop (const CloudItem& target,
                                          const std::vector<CloudItemDropEntry>& entries) const
{
    DropSummary summary;
    const auto targetCloud = treeDropIsCloudStorage (target);
    const auto targetUser = treeDropIsUserContent (target);
    // A null target has no database to offer, so the tree's own is used for looking up the
    // entries.
    auto* database = target.isNull() ? getDatabase() : target.getDatabase();

    for (const auto& entry : entries)
    {
        const auto fromDisk = entry.uuid.isNull();

        // The conditional yields the member itself, not a copy, so the increment lands in the
        // chosen counter.
        if (entry.isFolder)
            ++(fromDisk ? summary.newFolders : summary.libraryFolders);
        else
            ++(fromDisk ? summary.newFiles : summary.libraryFiles);

        if (fromDisk)
        {
            // What comes from disk has no library item whose flags could match the target's, so it
            // is a copy without any lookup.
            ++summary.copies;
            continue;
        }

        const auto item = CloudItem::forUuid (database, entry.uuid);

        // A move needs both flags to agree. A user content item outside cloud storage, dropped on
        // a cloud storage folder, differs in the first flag and counts as a copy.
        if (treeDropIsCloudStorage (item) == targetCloud && treeDropIsUserContent (item) == targetUser)
            ++summary.moves;
        else
            ++summary.copies;
    }

    // Totals are derived once the loop is done. One folder from disk and two library files give
    // folders 1, files 2, libraryItems 2 and newItems 1.
    summary.folders = summary.newFolders + summary.libraryFolders;
    summary.files = summary.newFiles + summary.libraryFiles;
    summary.libraryItems = summary.libraryFolders + summary.libraryFiles;
    summary.newItems = summary.newFolders + summary.newFiles;
    return summary;
}

void CloudItemTree::handleDrop (const CloudItem& target, std::vector<CloudItemDropEntry> entries)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto summary = summariseDrop (target, entries);

    if (summary.folders + summary.files == 0)
        return;

    if (target.isValid() && (treeDropIsCloudStorage (target) || treeDropIsUserContent (target)))
    {
        // A folder copied into itself would copy its own copy again, without end.
        if (dropPutsFolderInsideItself (target, entries))
        {
            const auto notice = TreeDropTexts::folderIntoItself();
            SvNotify::getInstance()->notify (0, SvNotify::kindError, notice.title, notice.text, 0);
            return;
        }

        // Adding a root makes sense for folders from disk, so the three-button question needs at
        // least one of them and no files. A single file beside the folder leads to the plain copy
        // or move question instead.
        if (summary.files == 0 && summary.newFolders > 0)
        {
            askDroppedFolderAction (target, std::move (entries), summary);
            return;
        }

        // This can leave the list empty, and then there is nothing to ask about.
        target.removeNoOpDrops (entries);

        if (!entries.empty())
            confirmCopyOrMove (target, std::move (entries), summary);

        return;
    }

    // On any other target, folders from disk can still become roots. A drop of files or library
    // folders alone ends here without a question.
    if (summary.newFolders > 0)
        askAddFoldersAsUserContent (std::move (entries));
}

void CloudItemTree::confirmCopyOrMove (const CloudItem& target, std::vector<CloudItemDropEntry> entries,
                                       const DropSummary& summary)
{
    const auto question =
        TreeDropTexts::copyOrMove (treeDropIsCloudStorage (target), target.getName(), summary);
    // The callback may run after the tree has been deleted; the safe pointer then reads null. The
    // target and the entries are captured by value for the same reason.
    juce::Component::SafePointer<CloudItemTree> safeTree (this);

    // Only the first button copies: a window closed without an answer is no consent.
    SvNotify::getInstance()->askOkCancel (0, question.title, question.text,
                                          [safeTree, target, entries] (SvNotify::ButtonResult result) mutable
                                          {
                                              auto* tree = safeTree.getComponent();

                                              if (tree == nullptr || result != SvNotify::firstButton)
                                                  return;

                                              // The service is looked up when the answer comes,
                                              // not when the question is asked; without one the
                                              // answer has no effect.
                                              if (auto* service = tree->getDropService())
                                                  target.dropItems (entries, *service);
                                          });
}

void CloudItemTree::askDroppedFolderAction (const CloudItem& target, std::vector<CloudItemDropEntry> entries,
                                            const DropSummary& summary)
{
    const auto question =
        TreeDropTexts::droppedFolderAction (treeDropIsCloudStorage (target), target.getName(), summary);
    juce::Component::SafePointer<CloudItemTree> safeTree (this);

    SvNotify::getInstance()->askWithButtons (
        0, question.title, question.text, question.firstButton, question.secondButton, question.thirdButton,
        TreeDropTexts::droppedFolderWidth,
        [safeTree, target, entries] (SvNotify::ButtonResult result) mutable
        {
            auto* tree = safeTree.getComponent();
            // Null stands for both cases, the tree gone or no service present, so one test covers
            // them.
            auto* service = tree != nullptr ? tree->getDropService() : nullptr;

            if (service == nullptr)
                return;

            // The first button passes on every entry, library folders included. Any result other
            // than the first two, such as Cancel, falls through and changes nothing.
            if (result == SvNotify::firstButton)
            {
                target.dropItems (entries, *service);
            }
            else if (result == SvNotify::secondButton)
            {
                // Each folder from disk becomes a root of its own. Library folders dropped along
                // with them have a uuid and are skipped, since a root is added by its path on
                // disk.
                for (const auto& entry : entries)
                    if (entry.isFolder && entry.uuid.isNull() && juce::File::isAbsolutePath (entry.path))
                        service->addNewUserContentRoot (juce::File (entry.path));
            }
        },
        0);
}

void CloudItemTree::askAddFoldersAsUserContent (std::vector<CloudItemDropEntry> entries)
{
    const auto question = TreeDropTexts::addFoldersAsUserContent();
    juce::Component::SafePointer<CloudItemTree> safeTree (this);

    SvNotify::getInstance()->askOkCancel (
        0, question.title, question.text,
        [safeTree, entries] (SvNotify::ButtonResult result)
        {
            auto* tree = safeTree.getComponent();
            // A tree that has gone gives no service either, so the test below stops in both cases.
            auto* service = tree != nullptr ? tree->getDropService() : nullptr;

            if (service == nullptr || result != SvNotify::firstButton)
                return;

            // The drop may have held files or library items beside the folders; they are left out
            // here, as the question spoke of folders alone.
            for (const auto& entry : entries)
                if (entry.isFolder && entry.uuid.isNull() && juce::File::isAbsolutePath (entry.path))
                    service->addNewUserContentRoot (juce::File (entry.path));
        });
}
