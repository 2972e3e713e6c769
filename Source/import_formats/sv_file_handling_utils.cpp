/*
 * Takes library items to their place on disk: it installs preset files by the rows of a registry,
 * tells whether an item is installed, and hands documents to an opener. An install fetches a
 * missing file, finds the row, then lets a BasicPresetInstaller check and copy. Each failure is
 * recorded twice, in the list returned to the caller and in the shared list. The lock is held only
 * for the shared list and the stop flag, not during downloads or copies, so overlapping installs
 * do not wait for each other's file work. The installed test and the opening are static and touch
 * none of that state.
 */
#include "sv_file_handling_utils.h"

#include "sv_content_install_registry.h"
#include "sv_content_installer.h"

#include <database/cloud_item.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <zel/zel_data_folders.h>

namespace
{
const char* const fileHandlingLogSource = "sv_file_handling_utils";

bool isMissing (const juce::File& file)
{
    // exists() is also true for a folder, so only an empty path or one with nothing at it counts
    // as missing.
    return file == juce::File() || !file.exists();
}

/** The name of the folder item that holds the item: the pack its file is installed as. */
juce::String packNameOf (const CloudItem& item)
{
    auto* database = item.getDatabase();

    // An item without a database or a positive row id has no parent to look up. The empty name
    // then makes installFiles() use the install folder itself.
    if (database == nullptr || item.getRowId() <= 0)
        return {};

    const auto parent = CloudItem::forUuid (*database, item.getParentUuid());
    return parent.isValid() ? parent.getName() : juce::String();
}

bool isPermittedDocumentExtension (const juce::String& extension)
{
    // The comparison takes extensions without their dot, which is why openItemWithShell() strips
    // it from the local file's extension.
    for (const auto& permitted : zel::getOpenableDocumentExtensions())
        if (extension.equalsIgnoreCase (permitted))
            return true;

    return false;
}
} // namespace

const char* const FileHandlingUtils::unknownTypeError =
    "Can not install this type of file.  If this is a support file type please apply the correct format tag "
    "and "
    "try again. (2)";

const char* const FileHandlingUtils::openFailedError =
    "Error opening document - maybe your OS doesn't know how to handle this file";

//==============================================================================
FileHandlingUtils::FileHandlingUtils (const ContentInstallRegistry* registryToUse, Downloader downloader)
    : registry (registryToUse), download (std::move (downloader))
{
}

void FileHandlingUtils::startInstalling()
{
    // Both are reset under one hold of the lock, so no other thread can find the old texts
    // together with the cleared flag.
    const juce::ScopedLock sl (lock);
    installErrors.clear();
    stopInstalling = false;
}

juce::StringArray FileHandlingUtils::getInstallErrors() const
{
    const juce::ScopedLock sl (lock);
    return installErrors;
}

bool FileHandlingUtils::isInstallingStopped() const
{
    const juce::ScopedLock sl (lock);
    return stopInstalling;
}

void FileHandlingUtils::addError (const juce::String& text, juce::StringArray& added, bool stop)
{
    const juce::ScopedLock sl (lock);
    installErrors.add (text);
    // Once set, the flag survives later errors that do not ask for a stop; only startInstalling()
    // clears it.
    stopInstalling = stopInstalling || stop;
    added.add (text);
}

//==============================================================================
juce::StringArray FileHandlingUtils::installContentFile (const CloudItem& item)
{
    juce::StringArray added;

    // The flag is read once, on entry. An install already past this line finishes even when
    // another thread's item sets the flag meanwhile.
    if (item.isNull() || isInstallingStopped())
        return added;

    // A failed download shows up below, as a file the check cannot find.
    if (isMissing (item.getFile()) && download != nullptr)
        download (item);

    // Without a registry the empty row is used, so the item ends in the unknown-type branch below.
    const auto row = registry != nullptr ? registry->findInstallItem (item) : ContentInstallItem::getEmpty();

    if (!row.isValid())
    {
        // This is the one error that stops later installs. The failures further down pass false,
        // so the next item is still tried.
        addError (unknownTypeError, added, true);
        return added;
    }

    BasicPresetInstaller installer (row.currentFolder, row.filePatterns);
    // The path is asked for again after the download rather than kept from before it.
    const juce::StringArray files{item.getFile().getFullPathName()};
    const auto result = installer.checkFiles (files);

    // A different file under this name may be the user's own edited preset, so it gets its own
    // hint and nothing is copied over it.
    if (result == ContentInstaller::differentFileExists)
    {
        addError ("Unable to install content - " + installer.getResultText (result) +
                      ", have you saved changes to this preset?",
                  added, false);
    }
    else if (result != ContentInstaller::noError)
    {
        // A file that is already there also lands here and is recorded as an error, for example
        // "lead.fxp: This file already exists".
        addError (item.getName() + ": " + installer.getResultText (result), added, false);
    }
    else if (const auto failure = installer.installFiles (files, packNameOf (item), true);
             failure.isNotEmpty())
    {
        addError ("Unable to install content - " + failure, added, false);
    }

    return added;
}

bool FileHandlingUtils::isInstalledIn (const ContentInstallRegistry* registry, const CloudItem& item)
{
    if (registry == nullptr || item.isNull())
        return false;

    // Rows are painted with this: most items are sounds, which no row takes, and they are told
    // apart by name before the item's tags are read.
    const auto extension = item.getFileExtension();
    // A cheap substring test over the rows: "wav" does not occur in "*.nmsv;*.ksd", so such a row
    // is passed over. It only rules items out; findInstallItem() still decides for the rest. An
    // item without an extension ends here as not installed.
    auto anyRowTakesIt = false;

    for (int i = 0; i < registry->getNumItems() && !anyRowTakesIt; ++i)
        anyRowTakesIt =
            extension.isNotEmpty() && registry->getItem (i).filePatterns.containsIgnoreCase (extension);

    if (!anyRowTakesIt)
        return false;

    const auto row = registry->findInstallItem (item);

    if (!row.isValid() || !juce::File::isAbsolutePath (row.currentFolder))
        return false;

    const juce::File folder (row.currentFolder);
    const auto name = item.getName();
    const auto pack = packNameOf (item);

    // The name must be a single file name, or getChildFile() would look somewhere other than
    // directly in the folder.
    if (name.isEmpty() || name.containsChar ('/') || name == "." || name == "..")
        return false;

    // Only existence is tested, not content, so an edited preset still counts as installed. The
    // pack must also be non-empty, because isPlainPackName() accepts the empty name.
    return folder.getChildFile (name).existsAsFile() ||
           (BasicPresetInstaller::isPlainPackName (pack) && pack.isNotEmpty() &&
            folder.getChildFile (pack).getChildFile (name).existsAsFile());
}

//==============================================================================
void FileHandlingUtils::openItemWithShell (const CloudItem& item, const OpenHooks& hooks)
{
    const auto report = [&hooks] (const juce::String& text)
    {
        if (hooks.reportError != nullptr)
            hooks.reportError (text);
        else
            logAnalyticsEvent (fileHandlingLogSource, __LINE__, Criticality::error, text);
    };

    if (item.isNull())
        return;

    // The hook's answer decides here: a false result ends the call with an error, without another
    // look at the disk.
    if (isMissing (item.getFile()) && (hooks.download == nullptr || !hooks.download (item)))
    {
        report ("Could not download item");
        return;
    }

    // Read only after the download, so that the path tested below is the very one handed to the
    // opener.
    const auto file = item.getFile();

    // The stored path may name any file, whatever the item's name says: both must be documents.
    if (!isPermittedDocumentExtension (item.getFileExtension()) ||
        !isPermittedDocumentExtension (file.getFileExtension().fromFirstOccurrenceOf (".", false, false)))
    {
        report ("The file extension does not match the list of permitted file extensions to execute.  Note: "
                "users "
                "should not be able to see this error as we shouldn't offer to execute things we don't "
                "support the "
                "execution of!");
        return;
    }

    // Without an open hook the call ends silently, although the file has been fetched and has
    // passed the tests.
    if (hooks.open != nullptr)
        hooks.open (file);
}
