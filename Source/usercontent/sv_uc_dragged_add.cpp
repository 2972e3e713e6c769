/*
 * Copies one dropped thing into a user-content folder from a pool thread. runJob() looks up the
 * target and then picks a path: a source known to the library goes through copyItemIntoFolder(),
 * which makes a database record and copies the file, while an unknown path goes through
 * addFileFromDisk(), which touches only the disk. Folders recurse between copyItemIntoFolder() and
 * copyFolderIntoFolder(), which share one visited set per drop. The helpers at the top choose free
 * names and compare resolved paths, so that nothing is overwritten and no folder is copied into
 * itself. Failures are posted as events and are not returned to the caller.
 */
#include "sv_uc_dragged_add.h"

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/sv_regular_file.h>
#include <foundation/z_file_logger.h>

#include <climits>
#include <cstdlib>
#include <functional>

namespace
{
constexpr int draggedAddChangeKind = 2;

/** The real path of an existing file or folder, links resolved; the path itself otherwise. */
juce::String draggedAddRealPath (const juce::File& file)
{
    char buffer[PATH_MAX];

    // realpath() fails for a path that does not exist, so callers that need links resolved must
    // pass something already on disk.
    if (::realpath (file.getFullPathName().toRawUTF8(), buffer) != nullptr)
        return juce::String::fromUTF8 (buffer);

    return file.getFullPathName();
}

/** True when the path is the folder's or lies below it; exact text, as the file system compares. */
bool draggedAddPathIsInside (const juce::String& place, const juce::String& folder)
{
    // An empty path is inside nothing. Without this test an empty folder would give the prefix
    // "/", and every absolute path would count as inside it.
    if (place.isEmpty() || folder.isEmpty())
        return false;

    if (place == folder)
        return true;

    // The closing slash keeps siblings apart: "/a/Drums2" starts with "/a/Drums" but not with
    // "/a/Drums/". The root already ends in a slash, and a second one would match no path.
    const auto prefix = folder.endsWithChar ('/') ? folder : folder + "/";
    return place.startsWith (prefix);
}

/** The first name not taken: the name itself, then "stem(2).ext", "stem(3).ext", ... */
juce::String draggedAddFreeName (const juce::String& name, bool keepsExtension,
                                 const std::function<bool (const juce::String&)>& isTaken)
{
    if (!isTaken (name))
        return name;

    // A dot counts as the start of an extension only after the first character. "kick.wav" has its
    // dot at 4 and splits into "kick" and ".wav"; ".hidden" has it at 0, stays whole and becomes
    // ".hidden(2)". With several dots the last one decides: "a.tar.gz" becomes "a.tar(2).gz".
    const auto dot = keepsExtension ? name.lastIndexOfChar ('.') : -1;
    const auto stem = dot > 0 ? name.substring (0, dot) : name;
    const auto extension = dot > 0 ? name.substring (dot) : juce::String();

    // The loop has no upper bound and ends only when isTaken answers false, so the test handed in
    // must depend on the candidate.
    for (int number = 2;; ++number)
    {
        const auto candidate = stem + "(" + juce::String (number) + ")" + extension;

        if (!isTaken (candidate))
            return candidate;
    }
}

/** The source's name, made free among the folder's entries on disk and the given library children. */
juce::String draggedAddFreeNameIn (const juce::File& folder, const juce::String& name, bool isFile,
                                   const std::vector<CloudItem>& libraryChildren)
{
    return draggedAddFreeName (name, isFile,
                               [&] (const juce::String& candidate)
                               {
                                   // Disk and library are both asked, since either can hold a name
                                   // the other lacks: a file not yet recorded, or a record whose
                                   // file is not there. An empty folder path leaves the library
                                   // children as the only test.
                                   if (folder != juce::File() && folder.getChildFile (candidate).exists())
                                       return true;

                                   for (const auto& child : libraryChildren)
                                       if (child.getName() == candidate)
                                           return true;

                                   return false;
                               });
}

// Copies one level and calls itself for the folders in it. The set holds the resolved paths of the
// folders between the starting folder and this one, not of everything copied so far. A folder met
// again on that path is skipped and counts as success, so a loop alone does not make the whole
// copy fail.
bool draggedAddCopyFolder (const juce::File& source, const juce::File& destination,
                           std::set<juce::String>& foldersOnTheWay)
{
    const auto real = draggedAddRealPath (source);

    // A link back to a folder being copied (or holding the copy) would be copied without end.
    if (!foldersOnTheWay.insert (real).second)
        return true;

    // The folder must exist before the children are handled, because the test below resolves the
    // destination's real path.
    if (!destination.createDirectory().wasOk())
        return false;

    auto ok = true;

    for (const auto& child : source.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                    juce::File::FollowSymlinks::no))
    {
        const auto target = destination.getChildFile (child.getFileName());

        if (isRealFolder (child))
        {
            // A child that holds the destination would bring the growing copy into itself. It is
            // left out without marking the copy as failed.
            if (draggedAddPathIsInside (draggedAddRealPath (destination), draggedAddRealPath (child)))
                continue;

            // The call stands before "&& ok" on purpose: the other way round, one earlier failure
            // would short-circuit the copying of the remaining children. The same order is used
            // for files below.
            ok = draggedAddCopyFolder (child, target, foldersOnTheWay) && ok;
        }
        else if (isRegularFile (child)) // a pipe would hold the copy for ever; sockets are no sound
        {
            ok = child.copyFileTo (target) && ok;
        }
    }

    // Taken out on the way back up, so two separate links to the same folder are both copied and
    // only a true loop is cut.
    foldersOnTheWay.erase (real);
    return ok;
}
} // namespace

//==============================================================================
UCDraggedFileAdd::UCDraggedFileAdd (const juce::Uuid& targetToUse, const juce::Uuid& sourceToUse,
                                    const juce::String& pathToUse, int valueToUse,
                                    LocalSampleDatabase& databaseToUse, SvLogger* logToUse)
    : juce::ThreadPoolJob ("Uc Drag-in add"), targetUuid (targetToUse), sourceUuid (sourceToUse),
      sourcePath (pathToUse), value (valueToUse), database (databaseToUse), log (logToUse)
{
    juce::ignoreUnused (value);
}

UCDraggedFileAdd::~UCDraggedFileAdd() = default;

juce::ThreadPoolJob::JobStatus UCDraggedFileAdd::runJob()
{
    // This thread's connection goes when the job ends, whichever way it ends.
    ConnectionRetirer retirer (database.getDb());

    // The items are looked up here and not in the constructor, so the records are read on the
    // job's own thread, after the retirer for its connection is in place.
    const auto target = CloudItem::forUuid (database, targetUuid);

    if (!target.isValid() || !target.isDirectory())
    {
        postError ("Cannot drag to item that is not a folder. ", target.getName());
        return jobHasFinished;
    }

    // A source uuid takes precedence; the path is then not looked at.
    if (!sourceUuid.isNull())
    {
        const auto source = CloudItem::forUuid (database, sourceUuid);

        if (!isFullyLocal (source))
        {
            SvNotify::getInstance()->notify (0, SvNotify::kindError, downloadTitle, downloadText, 0);
            return jobHasFinished;
        }

        copyItemIntoFolder (target, source);
    }
    else
    {
        // A dropped path may belong to an item the library already knows; it is then copied as
        // that item, with its record. A relative path is not looked up and becomes an empty file,
        // which addFileFromDisk() refuses with an error.
        const auto recorded = juce::File::isAbsolutePath (sourcePath)
                                  ? database.findItemByPath (sourcePath, nullptr)
                                  : juce::Uuid::null();
        const auto item = recorded.isNull() ? CloudItem() : CloudItem::forUuid (database, recorded);

        if (item.isValid())
            copyItemIntoFolder (target, item);
        else
            addFileFromDisk (target, juce::File::isAbsolutePath (sourcePath) ? juce::File (sourcePath)
                                                                             : juce::File());
    }

    // Reached after a failed copy too, since the copy methods return nothing. The target may
    // therefore be announced more than once for one drop.
    notifyChanged (targetUuid);
    return jobHasFinished;
}

//==============================================================================
bool UCDraggedFileAdd::isFullyLocal (const CloudItem& item)
{
    // Each question starts with a fresh set, so an answer never depends on an earlier walk.
    std::set<juce::Uuid> visited;
    return isFullyLocal (item, visited);
}

bool UCDraggedFileAdd::isFullyLocal (const CloudItem& item, std::set<juce::Uuid>& visited)
{
    const auto file = item.getFile();

    // For a file, being on disk is the whole test. A folder missing from disk fails here before
    // its children are read.
    if (file == juce::File() || !file.exists())
        return false;

    if (!item.isDirectory())
        return true;

    // Rows whose parents form a loop are looked at once.
    if (!visited.insert (item.getUuid()).second)
        return true;

    // The first missing item ends the walk. A folder that exists and has no children counts as
    // fully local.
    for (const auto& child : item.getChildren (CloudItem::allChildren))
        if (!isFullyLocal (child, visited))
            return false;

    return true;
}

bool UCDraggedFileAdd::isFullyLocalByUuid (const juce::Uuid& uuid) const
{
    return uuid.isNull() || isFullyLocal (CloudItem::forUuid (database, uuid));
}

juce::File UCDraggedFileAdd::getFreeDestination (const juce::File& folder, const juce::File& source)
{
    // No library children are passed, so only names on disk count as taken. With "kick.wav" and
    // "kick(2).wav" in the folder, a dropped "kick.wav" goes to "kick(3).wav".
    const auto name = draggedAddFreeNameIn (folder, source.getFileName(), !source.isDirectory(), {});
    return folder.getChildFile (name);
}

bool UCDraggedFileAdd::copyFolderWithoutLoops (const juce::File& source, const juce::File& destination)
{
    // Tested before anything is created, so a refused call leaves no empty destination folder
    // behind.
    if (!source.isDirectory() || isInsideOrSame (destination, source))
        return false;

    std::set<juce::String> foldersOnTheWay;
    return draggedAddCopyFolder (source, destination, foldersOnTheWay);
}

bool UCDraggedFileAdd::isInsideOrSame (const juce::File& place, const juce::File& folder)
{
    // False also covers a missing path, so callers must check for empty files themselves where
    // that matters.
    if (place == juce::File() || folder == juce::File())
        return false;

    // The plain text is compared first, which also settles paths that do not exist and so cannot
    // be resolved.
    if (draggedAddPathIsInside (place.getFullPathName(), folder.getFullPathName()))
        return true;

    // The place may not exist yet: its nearest existing folder decides through links.
    auto existing = place;

    // Climbs until something exists; the file system root is its own parent and stops the loop.
    // Example: with "/m/Kits" a link to "/d/Kits", the place "/m/Kits/New/a" climbs to "/m/Kits",
    // resolves to "/d/Kits" and so counts as inside the folder "/d/Kits".
    while (!existing.exists() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    return draggedAddPathIsInside (draggedAddRealPath (existing), draggedAddRealPath (folder));
}

juce::File UCDraggedFileAdd::getFolderOf (const CloudItem& target)
{
    return target.getFile();
}

//==============================================================================
void UCDraggedFileAdd::addFileFromDisk (const CloudItem& target, const juce::File& source)
{
    if (source == juce::File() || !source.exists())
    {
        postError ("Cannot add non-existant file to User Content.", source.getFullPathName());
        return;
    }

    // Copying a named pipe would wait for a writer for ever; a socket or a device is no sound.
    if (const auto regular = checkRegularFile (source); regular.failed() && !isRealFolder (source))
    {
        postError ("Cannot add " + source.getFileName() + " to User Content: " + regular.getErrorMessage(),
                   source.getFullPathName());
        return;
    }

    // A file as target stands for the folder it lies in. runJob() has already refused such
    // targets, so this serves direct callers.
    const auto folder = target.isDirectory() ? getFolderOf (target) : getFolderOf (target.getParent());

    if (folder == juce::File())
    {
        postError ("Cannot drag to item that is not a folder. ", target.getName());
        return;
    }

    // Must come before the copy: the destination lies in this folder, so it would be created
    // inside the source.
    if (source.isDirectory() && isInsideOrSame (folder, source))
    {
        refuseSelfCopy (source.getFullPathName());
        return;
    }

    // copyFileTo() replaces an existing file, so the free name is what protects a file of the same
    // name already there.
    const auto destination = getFreeDestination (folder, source);

    if (source.isDirectory())
    {
        // False can mean a partial copy: what was copied before or after the failing entry stays
        // on disk.
        if (!copyFolderWithoutLoops (source, destination))
            postError ("failed to copy directory " + source.getFullPathName() + " to " +
                           destination.getFullPathName(),
                       source.getFullPathName());
    }
    else if (!source.copyFileTo (destination))
    {
        postError ("failed to copy file " + source.getFullPathName() + " to " + destination.getFullPathName(),
                   source.getFullPathName());
    }

    // Sent after a failed copy as well, because part of a folder may have arrived.
    notifyChanged (target.getUuid());
}

void UCDraggedFileAdd::copyItemIntoFolder (const CloudItem& target, const CloudItem& source)
{
    // One set serves the whole drop and is handed down through both recursive methods; a new set
    // at each level would not notice a loop.
    std::set<juce::Uuid> visited;
    copyItemIntoFolder (target, source, visited);
}

void UCDraggedFileAdd::copyFolderIntoFolder (const CloudItem& target, const CloudItem& source)
{
    std::set<juce::Uuid> visited;
    copyFolderIntoFolder (target, source, visited);
}

void UCDraggedFileAdd::copyItemIntoFolder (const CloudItem& target, const CloudItem& source,
                                           std::set<juce::Uuid>& visited)
{
    if ((source.getSyncFlag() & CloudItemFlags::analysisMask()) != 0)
    {
        // Such an item gets no copied record: its file is copied and indexed later.
        const auto file = source.getFile();

        if (file == juce::File() || !file.exists())
        {
            postError (
                "Tried to drag a file to cloud storage that was pending analysis and where the file does not "
                "exist.",
                file.getFullPathName());
            return;
        }

        addFileFromDisk (target, file);
    }

    if (source.isDirectory())
    {
        copyFolderIntoFolder (target, source, visited);
        return;
    }

    // Read once and used twice, for finding the same file and for choosing a free name.
    const auto children = target.getChildren (CloudItem::allChildren);

    for (const auto& child : children)
    {
        if (child.getName() != source.getName())
            continue;

        // Folders and files without a hash give an empty fingerprint, which never counts as a
        // match; otherwise two files not yet hashed would pass for the same one. A file of the
        // same name with another hash falls through and the copy is numbered, such as
        // "kick(2).wav".
        const auto fingerprint = child.isDirectory() ? juce::String() : child.getHash();

        if (fingerprint.isNotEmpty() && fingerprint == source.getHash())
        {
            // The same file is there already: it only gains the dragged item's tags.
            {
                // The inner block ends the transaction before the change is announced.
                ScopedTransaction transaction (database.getDb());
                const auto tags = source.getTagUuids();
                child.updateTags (std::set<juce::Uuid> (tags.begin(), tags.end()), {});
            }

            notifyChanged (target.getUuid());
            return;
        }
    }

    // The name is made free on disk as well: a file there that the library has not recorded yet
    // must not be overwritten by the copy.
    const auto name = draggedAddFreeNameIn (getFolderOf (target), source.getName(), true, children);

    // The record comes first because it tells where the file goes. Both steps share one
    // transaction, so a file that cannot be copied takes its new record back with it.
    ScopedTransaction transaction (database.getDb());
    const auto copy = CloudItem::createUserContentCopy (database, source, target, name);

    if (copy.isNull() || copy.getUuid().isNull())
    {
        postError ("Could not create CloudItem via direct add.", source.getFile().getFullPathName(), {},
                   target.getUuid());
        transaction.rollback();
        return;
    }

    const auto from = source.getFile();
    const auto to = copy.getFile();

    // Equal paths need no copying. Otherwise the order matters: an empty destination and a source
    // that is no regular file are sorted out before copyFileTo() would open anything.
    if (from != to && (to == juce::File() || !isRegularFile (from) || !from.copyFileTo (to)))
    {
        postError ("Could not copy file via direct add.", from.getFullPathName(), to.getFullPathName());
        transaction.rollback();
        return;
    }

    juce::ignoreUnused (transaction);
    notifyChanged (target.getUuid());
}

void UCDraggedFileAdd::copyFolderIntoFolder (const CloudItem& target, const CloudItem& source,
                                             std::set<juce::Uuid>& visited)
{
    // Three views of the same danger: the same record, a record above the target, and folders that
    // overlap on disk, through links as well. The test runs again for each folder further down,
    // since each becomes a source in turn.
    if (source == target || source.isAncestorOf (target) ||
        isInsideOrSame (getFolderOf (target), source.getFile()))
    {
        refuseSelfCopy (source.getFile().getFullPathName());
        return;
    }

    // Rows whose parents form a loop are copied once.
    if (!visited.insert (source.getUuid()).second)
        return;

    // Ends up as one of three: an existing folder of the same name, a new folder under a numbered
    // name when a file holds the name, or a new folder when nothing does. The children then go
    // into it.
    CloudItem mergeTarget;
    const auto children = target.getChildren (CloudItem::allChildren);

    for (const auto& child : children)
    {
        if (child.getName() != source.getName())
            continue;

        if (child.isDirectory())
        {
            // No new record is made for the folder itself; its contents are merged into the one
            // already there.
            mergeTarget = child;
            break;
        }

        // A file holds the name: the folder goes next to it under a free one.
        {
            ScopedTransaction transaction (database.getDb());
            // With a file "Drums" in the target, the folder "Drums" becomes "Drums(2)". Dropping
            // it again gives "Drums(3)", because a numbered folder counts as taken and is not
            // merged into.
            const auto name = draggedAddFreeNameIn (getFolderOf (target), source.getName(), false, children);
            const auto copy = CloudItem::createUserContentCopy (database, source, target, name);

            if (copy.isNull())
            {
                postError ("Error moving user content folder " + child.getName(),
                           child.getFile().getFullPathName());
                return;
            }

            const auto folder = copy.getFile();

            if (!folder.createDirectory().wasOk())
            {
                postError ("Could not create directory at substitute name. ", folder.getFullPathName());
                return;
            }

            mergeTarget = copy;
        }

        break;
    }

    if (mergeTarget.isNull())
    {
        // This transaction covers only the folder's own record and ends with the block, before the
        // children are copied. Each file below then has its own, so one failing file does not undo
        // the folder or its siblings.
        ScopedTransaction transaction (database.getDb());
        const auto copy = CloudItem::createUserContentCopy (database, source, target, {});

        if (copy.isNull())
        {
            postError ("Could not clone directory CloudItem", source.getFile().getFullPathName(),
                       target.getFile().getFullPathName());
            return;
        }

        const auto folder = copy.getFile();

        // The directory is made now because the children's files are copied into it.
        // createDirectory() also succeeds when the directory is already there.
        if (!folder.createDirectory().wasOk())
        {
            postError ("Could not create directory ", folder.getFullPathName());
            return;
        }

        mergeTarget = copy;
    }

    // A child that fails posts its own error and the loop goes on with the next, so a folder can
    // arrive incomplete.
    for (const auto& child : source.getChildren (CloudItem::allChildren))
        copyItemIntoFolder (mergeTarget, child, visited);
}

//==============================================================================
void UCDraggedFileAdd::postError (const juce::String& message, const juce::String& filename,
                                  const juce::String& additionalData, const juce::Uuid& uuid)
{
    LogEvent event ({}, Criticality::error, message, "sv_uc_direct_file_add", __LINE__);
    event.withFilename (filename);

    if (additionalData.isNotEmpty())
        event.withAdditionalData (additionalData);

    if (!uuid.isNull())
        event.withUuid (uuid);

    // With a log the event goes through logTo(), without one through post(); one call never does
    // both.
    if (log != nullptr)
        event.logTo (*log);
    else
        event.post();
}

void UCDraggedFileAdd::refuseSelfCopy (const juce::String& path)
{
    // The event records the path for the log, while the notice tells the user in fixed words
    // without it.
    postError ("Refused to copy a folder into itself", path);
    SvNotify::getInstance()->notify (0, SvNotify::kindError, selfCopyTitle, selfCopyText, 0);
}

void UCDraggedFileAdd::notifyChanged (const juce::Uuid& uuid)
{
    // Without a notifier the change goes unannounced, which is no error for the copy.
    if (auto* notifier = database.getNotifier())
        notifier->itemChanged (uuid, draggedAddChangeKind);
}
