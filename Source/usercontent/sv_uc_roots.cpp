/*
 * Decides which folders may become user-content roots, tells how a path overlaps with the recorded
 * roots, and starts the re-indexing and removal of roots. Paths are resolved on disk before they
 * are compared, so the clash tests see real folders rather than links. The scans and removals
 * themselves are not done here: they are handed to the queue, and the folder watches are changed
 * alongside. Folders handed in from outside and watches to renew wait in locked lists, with a
 * timer started for each list, until addQueuedRoots() and rewatchFolders() empty them on the
 * message thread.
 */
#include "sv_uc_roots.h"
#include "sv_user_content.h"

#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_notify.h>
#include <zel/zel_settings_keys.h>

#include <climits>
#include <cstdlib>

//==============================================================================
juce::File UcRootPaths::resolve (const juce::String& path)
{
    // Only a path that starts at "/" says which folder it means; "~" or a relative path would
    // depend on the environment of whichever thread reads it.
    if (!path.startsWithChar ('/'))
        return {};

    // With a null buffer realpath() allocates the result itself, so it has to be given back with
    // free(). It fails when a part of the path does not exist, which makes a missing folder a null
    // File.
    char* resolved = ::realpath (path.toRawUTF8(), nullptr);

    if (resolved == nullptr)
        return {};

    // Copied into a String first, because the buffer is gone after the next line.
    const auto result = juce::String::fromUTF8 (resolved);
    ::free (resolved);
    return juce::File (result);
}

juce::File UcRootPaths::resolveOrKeep (const juce::File& file)
{
    const auto resolved = resolve (file.getFullPathName());
    return resolved == juce::File() ? file : resolved;
}

// The test only reads the text of the path, so it needs a resolved one: a link that leads into
// /proc is not recognised by its own name.
bool UcRootPaths::isSystemFolder (const juce::File& resolved)
{
    const auto path = resolved.getFullPathName();

    // A null File has an empty path and so counts as a system folder, which keeps it from being
    // accepted.
    if (path.isEmpty() || path == "/")
        return true;

    // The added "/" makes only whole names match: /dev and /dev/shm are caught, /devices is not.
    for (const auto* tree : {"/proc", "/sys", "/dev"})
        if (path == tree || path.startsWith (juce::String (tree) + "/"))
            return true;

    return false;
}

juce::File UcRootPaths::resolveAcceptableFolder (const juce::String& path)
{
    const auto resolved = resolve (path);

    // The system test looks at where the path leads, so a link /home/kits that points to
    // /sys/kernel is refused.
    if (resolved == juce::File() || !resolved.isDirectory() || isSystemFolder (resolved))
        return {};

    return resolved;
}

//==============================================================================
namespace
{
using ShowRootInLibraryMessage = SimpleMessageManager::Message<20, juce::Uuid>;
using AdviceDialogMessage = SimpleMessageManager::Message<40, int>;
using AddedFolderEventMessage = SimpleMessageManager::Message<45, juce::String>;

constexpr int rootOperationTimerMs = 500;
constexpr int rootAddDelayMs = 100;

/** The same folder, one inside the other, either way round: the clashes a new root may not have
    with the library folder or with a root.
*/
enum class FolderClash
{
    none,
    same,
    newInsideExisting,
    existingInsideNew
};

// The order of the arguments decides the answer: /a/kick against an existing /a gives
// newInsideExisting, /a against an existing /a/kick gives existingInsideNew. /a/kick and /a/kick2
// do not clash, as whole folder names are compared.
FolderClash findUcFolderClash (const juce::File& newFolder, const juce::File& existing)
{
    if (newFolder == existing)
        return FolderClash::same;

    if (newFolder.isAChildOf (existing))
        return FolderClash::newInsideExisting;

    if (existing.isAChildOf (newFolder))
        return FolderClash::existingInsideNew;

    return FolderClash::none;
}
} // namespace

void UserContent::selectSampleFolderToAdd()
{
    JUCE_ASSERT_MESSAGE_THREAD
    log.log ("AddRoot creating FileChooser in UserContent::selectSampleFolderToAdd");

    if (folderChooser == nullptr)
        return;

    // The answer may come long after this method has returned, so the callback holds a weak
    // reference and does the adding itself.
    folderChooser (
        [weakThis = juce::WeakReference<UserContent> (this)] (const juce::File& chosen)
        {
            auto* self = weakThis.get();

            // Cancelled, or the manager went while the chooser was open.
            if (self == nullptr || chosen == juce::File())
                return;

            self->log.log (
                "AddRoot FileChooser returned, starting add in UserContent::selectSampleFolderToAdd");

            if (chosen.exists())
                self->addNewUserContentRoot (chosen);

            self->log.log ("AddRoot completed in UserContent::selectSampleFolderToAdd");
            // Posted after every choice that was not cancelled, even when the folder was refused,
            // so it is no proof that a root was added.
            self->messageBus.post<AddedFolderEventMessage> ("event_added_folder");
        });
}

// The checks run in order and the first that fails ends the call, so at most one refusal is given.
// Only a folder that passes them all is queued and watched. The root is not recorded here; that is
// left to the queued first scan.
void UserContent::addNewUserContentRoot (const juce::File& folderToAdd, bool tellUser)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A folder the program adds by itself is refused quietly: the user asked for something else.
    const auto refuse = [this, tellUser] (int id, int kind, const juce::String& title, const juce::String& text)
    {
        if (tellUser)
            SvNotify::getInstance()->notify (id, kind, title, text, 0);
        else
            log.log ("AddRoot refused (" + title + "): " + text);
    };

    log.log ("AddRoot checking for clashes wih library folder in UserContent::addNewUserContentRoot");

    // Compared in their real form: a link to the library folder is the library folder.
    const auto folder = UcRootPaths::resolveOrKeep (folderToAdd);
    const auto libraryPath = options.getValue (SettingsKeys::libraryLocation).toString();

    // A clash in either direction refuses the folder: with the library at /data/lib, both
    // /data/lib/kits and /data are turned down. The test is skipped while the setting holds no
    // absolute path.
    if (juce::File::isAbsolutePath (libraryPath) &&
        findUcFolderClash (folder, UcRootPaths::resolveOrKeep (juce::File (libraryPath))) !=
            FolderClash::none)
    {
        refuse (5, SvNotify::kindError, "Unsuitable folder",
                "You cannot add the Sonivault sample folder as user content.");
        return;
    }

    // "/" holds every other root and the whole system; it never passes the library test when
    // the library folder is set, and is refused here for a store without one.
    if (UcRootPaths::isSystemFolder (folder))
    {
        refuse (5, SvNotify::kindError, "Unsuitable folder", "You cannot add a system folder as user content.");
        return;
    }

    // A missing folder gets this far because resolveOrKeep() hands it back as written.
    if (!folder.exists())
    {
        refuse (1, SvNotify::kindError, "Cannot add user content",
                "Folder does not exist: " + folderToAdd.getFullPathName());
        return;
    }

    if (!folder.isDirectory())
    {
        refuse (2, SvNotify::kindError, "Cannot add user content", "Only directories can be added directly.");
        return;
    }

    // The advice to add one's own samples stays on offer while only the program added folders.
    if (tellUser)
        messageBus.post<AdviceDialogMessage> (1);

    log.log ("AddRoot checking with existing roots UserContent::addNewUserContentRoot");

    // The first clashing root ends the search. A folder that holds two roots is therefore refused
    // for one of them, and for the other on the next try.
    for (const auto& rootUuid : database.getUserContentRoots())
    {
        const auto recorded = getRootFolder (CloudItem::forUuid (database, rootUuid));

        if (recorded == juce::File())
            continue;

        juce::String text;

        switch (findUcFolderClash (folder, UcRootPaths::resolveOrKeep (recorded)))
        {
            case FolderClash::existingInsideNew:
                text = "To add this folder, you must first remove \n" + recorded.getFullPathName();
                break;
            case FolderClash::newInsideExisting:
                text = "This folder is already in Sonivault as part of \n" + recorded.getFullPathName();
                break;
            case FolderClash::same:
                text = "This folder has already been added as user content. To check for changes, right "
                       "click and re-index.";
                break;
            case FolderClash::none:
                // This goes on with the next root. A break would leave only the switch and run
                // into the refusal below with an empty text.
                continue;
        }

        refuse (4, SvNotify::kindError, "Cannot add folder twice", text);

        if (tellUser)
            messageBus.post<ShowRootInLibraryMessage> (rootUuid);

        return;
    }

    // Queue and watcher get the same resolved path: a folder chosen through the link /home/loops
    // to /mnt/loops is scanned and watched as /mnt/loops.
    queue->addRoot (folder.getFullPathName());
    log.log ("AddRoot adding directoryWatcher in UserContent::addNewUserContentRoot");

    // A watch that fails now is tried again when the drives change; the scan goes ahead anyway.
    watchedFolders->addFolder (folder.getFullPathName());
    log.log ("AddRoot watcher added, completed UserContent::addNewUserContentRoot");
}

// True means only that the folder was accepted for a later try. The tests against the library and
// the recorded roots come in addQueuedRoots() and may still refuse it.
bool UserContent::addRootLater (const juce::String& folderPath)
{
    // The path comes from another process: nothing is looked up, watched or queued for it until
    // it is known to be a real folder that may be a root.
    const auto folder = UcRootPaths::resolveAcceptableFolder (folderPath);

    if (folder == juce::File())
    {
        log.log ("AddRoot refused a folder handed in from outside: " + folderPath);
        return false;
    }

    {
        const juce::ScopedLock sl (rootAddLock);
        rootsToAdd.add (folder);
    }

    // Started after the folder is in the list, so that the timer cannot fire for good before there
    // is something to find.
    startTimer (rootAddTimer, rootAddDelayMs);
    return true;
}

// The timer has to be stopped before the list is taken. The other way round, a folder added
// between the two steps would have its timer stopped and stay in the list until another one is
// handed in.
void UserContent::addQueuedRoots()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer (rootAddTimer);

    juce::Array<juce::File> folders;
    {
        const juce::ScopedLock sl (rootAddLock);
        folders.swapWith (rootsToAdd);
    }

    // Outside the lock: the checks tell the user things, and other threads keep adding.
    for (const auto& folder : folders)
        addNewUserContentRoot (folder);
}

int UserContent::classifyPath (const juce::String& folderPath)
{
    const auto folder = UcRootPaths::resolveAcceptableFolder (folderPath);

    if (folder == juce::File())
        return pathRefused;

    return classifyAgainstRoots (folder);
}

// Unlike classifyPath(), this also answers for a folder that is no longer on disk, which is
// compared as written, and it refuses nothing: a relative path simply counts as unrelated.
int UserContent::findRootOverlap (const juce::String& folderPath)
{
    if (!juce::File::isAbsolutePath (folderPath))
        return pathUnrelated;

    return classifyAgainstRoots (UcRootPaths::resolveOrKeep (juce::File (folderPath)));
}

// Expects the folder in resolved form and returns at the first overlap. As addNewUserContentRoot()
// refuses roots that lie inside one another, the order of the roots should not matter to the
// answer.
int UserContent::classifyAgainstRoots (const juce::File& folder)
{
    for (const auto& rootUuid : database.getUserContentRoots())
    {
        const auto recorded = getRootFolder (CloudItem::forUuid (database, rootUuid));

        if (recorded == juce::File())
            continue;

        switch (findUcFolderClash (folder, UcRootPaths::resolveOrKeep (recorded)))
        {
            case FolderClash::same:
                return pathIsRoot;
            case FolderClash::newInsideExisting:
                return pathInsideRoot;
            case FolderClash::existingInsideNew:
                return pathContainsRoot;
            case FolderClash::none:
                // Leaves the switch only; the loop goes on with the next root.
                break;
        }
    }

    return pathUnrelated;
}

//==============================================================================
void UserContent::rescanRoot (const std::vector<CloudItem>& selection)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!started.load())
    {
        SvNotify::getInstance()->notify (
            8, SvNotify::kindInformation, "Please wait",
            "Cannot start a manual scan, the user content system is still starting.", 0);
        return;
    }

    for (const auto& item : selection)
    {
        if (!item.isUserContent())
            continue;

        const auto file = item.getFile();

        if (file.getFullPathName().isEmpty() || !file.exists())
        {
            const auto name = item.getDisplayName();
            SvNotify::getInstance()->notify (
                6, SvNotify::kindError, "Folder missing",
                file.getFullPathName() + " [" + name +
                    "] cannot be found. \n\nIf the folder was on an external drive, reconnect it, ensure the "
                    "drive is on the SAME drive letter and select re-index.",
                0);

            const auto rootUuid = database.getUserContentTopFolderUuid (item);

            if (!rootUuid.isNull())
                database.setUserContentRootAvailable (rootUuid, false);

            // Ends the whole request, so one call shows at most one missing-folder message. Items
            // earlier in the selection have already been handled.
            return;
        }

        rescanRootItem (item);
    }
}

// An item that is not shown has its root queued for attachment and gets no scan here. For a shown
// one the root's watch is renewed and a scan is queued.
void UserContent::rescanRootItem (const CloudItem& item)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!item.isShown())
    {
        const auto rootUuid = database.getUserContentTopFolderUuid (item);

        if (!rootUuid.isNull())
            queueRootForAttachment (rootUuid);

        return;
    }

    // The watch renewed is the root's: a watch of its own on a folder inside the root would
    // report every change there twice, and would outlive the root's removal.
    const auto root = CloudItem::forUuid (database, database.getUserContentTopFolderUuid (item));
    const auto rootFolder = root.isValid() ? getRootFolder (root) : juce::File();

    if (rootFolder != juce::File())
    {
        {
            const juce::ScopedLock sl (rewatchLock);
            // Several selected items of one root leave a single entry, so its watch is renewed
            // once.
            rewatchPaths.addIfNotAlreadyThere (rootFolder.getFullPathName());
        }

        startTimer (rootRewatchTimer, rootOperationTimerMs);
    }

    const auto file = item.getFile();
    // A file is re-indexed through its folder: /a/kits/kick.wav scans /a/kits. The 1 forces the
    // scan even when the folder's listing hash is unchanged.
    queue->addScanInstruction ((item.isDirectory() ? file : file.getParentDirectory()).getFullPathName(), 1);
}

// Stops the timer before taking the list, for the same reason as addQueuedRoots().
void UserContent::rewatchFolders()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer (rootRewatchTimer);

    juce::StringArray paths;
    {
        const juce::ScopedLock sl (rewatchLock);
        paths.swapWith (rewatchPaths);
    }

    for (const auto& path : paths)
    {
        // Removing comes first; in the reverse order the folder would end up without a watch.
        watchedFolders->removeFolder (juce::File (path));
        watchedFolders->addFolder (path);
    }
}

//==============================================================================
void UserContent::removeRootsWithConfirmation (const std::vector<CloudItem>& selection)
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::vector<juce::Uuid> roots;

    // Only items directly below the root item count. Selected files and subfolders are passed
    // over, and without any root no question is asked.
    for (const auto& item : selection)
        if (item.getParentUuid() == SpecialUuids::rootItem && item.isUserContent())
            roots.push_back (item.getUuid());

    if (roots.empty())
        return;

    const juce::String rest (" from Sonivault?\nSamples will not be removed from disk. Tags and bpm data "
                             "will be saved and will be "
                             "restored if the items are added to library again.");
    const auto text = roots.size() == 1 ? "Would you like to remove this folder" + rest
                                        : "Would you like to remove " + juce::String ((int)roots.size()) +
                                              " folders" + rest;

    // The callback keeps uuids rather than items, so that each root is looked up afresh once the
    // user has answered.
    SvNotify::getInstance()->askOkCancel (
        0, "Remove user content from Sonivault?", text,
        [weakThis = juce::WeakReference<UserContent> (this), roots] (SvNotify::ButtonResult result)
        {
            auto* self = weakThis.get();

            if (self == nullptr || result != SvNotify::firstButton)
                return;

            // The question was open for a while: a root may have gone meanwhile.
            for (const auto& uuid : roots)
            {
                const auto root = CloudItem::forUuid (self->database, uuid);

                if (root.isValid() && root.getParentUuid() == SpecialUuids::rootItem && root.isUserContent())
                    self->removeRoot (root);
            }
        });
}

// The watch is ended before the removal is queued, so the folder is no longer watched when the
// worker gets to it. A root that is not shown skips that step but is still queued for removal.
void UserContent::removeRoot (const CloudItem& root)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto folder = getRootFolder (root);

    if (root.isShown())
        watchedFolders->removeFolder (folder);
    else
        log.log ("tried to remove watch for offline folder: " + folder.getFullPathName());

    queue->removeRoot (root.getUuid());
}
