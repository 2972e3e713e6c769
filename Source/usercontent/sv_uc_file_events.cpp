#include "sv_user_content.h"

#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_notify.h>
#include <zel/zel_settings_keys.h>

namespace
{
// The actions the watcher reports (zel::SvFileWatcherCallback::ChangeKind).
enum UcFileEventAction
{
    ucFileAdded = 1,
    ucFileDeleted = 2,
    ucFileModified = 3,
    ucFileRenamed = 4,
    ucFileUnspecified = 5
};

const juce::String ucIgnoredByListText ("Ignored due to ignore list");

bool isUcOptionSet (zel::AppOptions& options, const juce::Identifier& key)
{
    return (bool)options.getValue (key);
}
} // namespace

//==============================================================================
void UserContent::rebuildIgnoreFilter()
{
    const juce::ScopedLock sl (changeLock);
    ignoreFilter = std::make_unique<juce::WildcardFileFilter> (
        options.getValue (SettingsKeys::ignoredFiles).toString(), "*", juce::String());
}

bool UserContent::isIgnoredPath (const juce::File& file)
{
    // A name on the list is ignored unless it is a folder or the library already knows it: an
    // item that is recorded must follow its file whatever the file is called.
    return !file.isDirectory() && ignoreFilter->isFileSuitable (file) &&
           database.findItemByPath (file.getFullPathName(), nullptr).isNull();
}

void UserContent::queueForcedScan (const juce::File& folder)
{
    queue->addScanInstruction (folder.getFullPathName(), 1);
}

void UserContent::fileChanged (int action, const juce::String& firstPath, const juce::String& secondPath)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (changeLock);

    // juce::File asserts on a relative path; the watcher never gives one, but an empty side
    // of an event must not become the current folder.
    const auto toFile = [] (const juce::String& path)
    { return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File(); };
    const auto oldFile = toFile (firstPath);
    const auto newFile = toFile (secondPath);

    switch (action)
    {
        case ucFileAdded:
            log.log ("Add: " + secondPath);

            if (ignoreFilter->isFileSuitable (newFile))
                log.log (ucIgnoredByListText);
            else if (newFile.isDirectory())
                queueForcedScan (newFile);
            else
                queueForcedScan (newFile.getParentDirectory());

            break;

        case ucFileDeleted:
            log.log ("Delete: " + firstPath);

            if (isIgnoredPath (oldFile))
                log.log (ucIgnoredByListText);
            else
                handleDeletedPath (firstPath);

            break;

        case ucFileModified:
            log.log ("Modified file detected: " + firstPath);

            if (!isUcOptionSet (options, SettingsKeys::reindexUcOnModify))
                log.log ("Ignored by options.");
            else if (isIgnoredPath (oldFile))
                log.log (ucIgnoredByListText);
            else if (!oldFile.isDirectory() && !database.findItemByPath (firstPath, nullptr).isNull())
                queueForcedScan (oldFile.getParentDirectory());

            break;

        case ucFileRenamed:
            log.log ("Rename from: " + firstPath + " To: " + secondPath);

            if (isIgnoredPath (oldFile))
            {
                log.log (ucIgnoredByListText);

                // Programs save to a scratch name (x.tmp) and rename it when done (x.wav): the
                // old name is of no interest, but the new one is a file the library has never
                // seen, which only a scan of its folder brings in.
                if (newFile != juce::File() && !isIgnoredPath (newFile))
                    queueForcedScan (newFile.isDirectory() ? newFile : newFile.getParentDirectory());
            }
            else
            {
                queue->addMove (firstPath, secondPath);
            }

            break;

        case ucFileUnspecified:
            if (isUcOptionSet (options, SettingsKeys::reindexUcOnUnspecifiedFilesystemEvent))
            {
                log.log ("Unspecified file change event. oldPath: " + firstPath + " NewPath: " + secondPath);
                queueForcedScan (oldFile);
            }
            else
            {
                log.log ("Unspecified file change event Ignored. oldPath: " + firstPath +
                         " NewPath: " + secondPath);
            }

            break;

        default:
            break;
    }
}

void UserContent::handleDeletedPath (const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto item = database.findItemByPath (path, nullptr);
    const auto parent = item.isNull() ? juce::Uuid::null() : database.getParentUuid (item);

    if (parent != SpecialUuids::rootItem)
    {
        if (juce::File::isAbsolutePath (path))
            queueForcedScan (juce::File (path).getParentDirectory());

        return;
    }

    // A root folder itself went. The question waits until the watcher's delivery is over (the
    // delivery runs inside a timer that a modal loop would enter again), and one question per
    // root is enough however many events its disappearance brings.
    if (rootsBeingAsked.count (item) != 0)
        return;

    rootsBeingAsked.insert (item);

    juce::MessageManager::callAsync (
        [weakThis = juce::WeakReference<UserContent> (this), item, path]
        {
            if (auto* self = weakThis.get())
                self->askAboutVanishedRoot (item, path);
        });
}

void UserContent::askAboutVanishedRoot (const juce::Uuid& root, const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Back on disk (moved back, drive re-plugged): nothing to ask; its watch is set up afresh.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).exists())
    {
        rootsBeingAsked.erase (root);
        queueRootForAttachment (root);
        return;
    }

    SvNotify::getInstance()->askWithButtons (
        0, "User content root removed or renamed",
        "A user content folder has been deleted from (or moved on) your disk. Press Remove to remove the "
        "folder from sonivault (we will save any tags in case you add the folder again), or reinstate the "
        "folder on disk and press Retry.",
        "Remove", "Retry", {}, SvNotify::defaultWidth,
        [weakThis = juce::WeakReference<UserContent> (this), root, path] (SvNotify::ButtonResult result)
        {
            if (auto* self = weakThis.get())
                self->answerAboutVanishedRoot (root, path, result);
        },
        0);
}

void UserContent::answerAboutVanishedRoot (const juce::Uuid& root, const juce::String& path, int button)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (button == SvNotify::secondButton)
    {
        // Retry: look again, and ask again while the folder is still gone.
        askAboutVanishedRoot (root, path);
        return;
    }

    rootsBeingAsked.erase (root);

    // A window closed without a choice removes nothing: a vanished root is only ever dropped
    // because the user said so. The next change that notices it asks again.
    if (button != SvNotify::firstButton)
        return;

    if (juce::File::isAbsolutePath (path))
        watchedFolders->removeFolder (juce::File (path));

    queue->removeRoot (root);
}
