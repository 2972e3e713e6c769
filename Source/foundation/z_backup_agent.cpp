#include "z_backup_agent.h"

#include "sv_log_event.h"
#include "sv_utilities.h"
#include "z_scoped_log_timer.h"

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <chrono>

namespace
{
constexpr int archiveBufferBytes = 32768;
constexpr int compressionLevel = 9;
constexpr int removalWaitMs = 20000;

const juce::String foldersNotFixedText = "Backups will not happen until this is resolved.";

/** Reads a file and fails the read (returns -1) as soon as the stop check answers true, which
    makes the ZIP writer give up between two of its 4096-byte blocks.
*/
class StoppableFileInputStream : public juce::InputStream
{
public:
    StoppableFileInputStream (std::unique_ptr<juce::FileInputStream> in, std::function<bool()> stopCheck)
        : input (std::move (in)), shouldStop (std::move (stopCheck))
    {
    }

    juce::int64 getTotalLength() override { return input->getTotalLength(); }
    bool isExhausted() override { return input->isExhausted(); }
    juce::int64 getPosition() override { return input->getPosition(); }
    bool setPosition (juce::int64 position) override { return input->setPosition (position); }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        if (shouldStop())
            return -1;

        return input->read (destBuffer, maxBytesToRead);
    }

private:
    std::unique_ptr<juce::FileInputStream> input;
    std::function<bool()> shouldStop;
};

/** Deletes a file that another program (a virus scanner) may hold open for a moment. */
void deleteWithRetries (const juce::File& file)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (!file.exists() || file.deleteFile())
            return;

        juce::Thread::sleep (50);
    }
}

/** The trailing number of a history file's name, or -1 when the text after the last "." is not
    all digits. A name without "." is read whole.
*/
int trailingNumberOf (const juce::String& fileName, bool& isNumbered)
{
    const auto tail =
        fileName.containsChar ('.') ? fileName.fromLastOccurrenceOf (".", false, false) : fileName;
    isNumbered = tail.containsOnly ("0123456789");
    return isNumbered ? tail.getIntValue() : -1;
}
} // namespace

//==============================================================================
BackupItem::BackupItem (const Description& descriptionToUse, BackupManager& managerToUse)
    : description (descriptionToUse), manager (managerToUse)
{
    manager.addItem (this);
}

BackupItem::~BackupItem()
{
    manager.removeItem (this);
}

//==============================================================================
BackupManager::BackupManager (const juce::File& folder, Options options)
    : juce::Thread ("sv backup thread"), clock (std::move (options.clock)),
      fileMover (std::move (options.moveFile)), logger (std::make_unique<SvDebugLogger> ("BackupManager")),
      backupFolder (folder)
{
    if (options.testMode)
    {
        logger->log ("backup test mode");
        daysBetweenBackups = 0;
        numberOfBackups = 4;
        checkIntervalMinutes = 1;
        testMode = true;
    }

    if (!backupFolder.isDirectory())
    {
        const auto path = backupFolder.getFullPathName();

        if (path.isNotEmpty() && backupFolder.existsAsFile())
        {
            SV_LOG_EVENT ({}, Criticality::warning,
                          "A file already exists in place of the backup folder, moving: " + path)
                .post();

            if (!backupFolder.moveFileTo (backupFolder.getNonexistentSibling()))
                SV_LOG_EVENT ({}, Criticality::error,
                              "Moving unexpected backup file failed: " + path + "\n" + foldersNotFixedText)
                    .post();
        }

        if (backupFolder.createDirectory().failed())
        {
            SV_LOG_EVENT ({}, Criticality::error,
                          "Could not create backup folder at " + path + "\n" + foldersNotFixedText)
                .post();
            return;
        }
    }

    // Read once: switching the option takes effect at the next start.
    if (!static_cast<bool> (zel::getAppOptions()->getValue (SettingsKeys::perform_backups)))
    {
        logger->log ("backups disabled by user");
        return;
    }

    startTimer (juce::jmax (1, checkIntervalMinutes * 60000));
}

BackupManager::BackupManager (const juce::File& folder) : BackupManager (folder, Options()) {}

BackupManager::~BackupManager()
{
    stopBackups();

    // Items unregister themselves; one still here would point at a deleted manager.
    jassert (getItems().isEmpty());
}

//==============================================================================
void BackupManager::stopBackups()
{
    stopped = true;
    stopTimer();
    stopThreadOrCrash (*this);
}

void BackupManager::timerCallback()
{
    if (!stopped && !isThreadRunning())
        startThread (juce::Thread::Priority::low);
}

bool BackupManager::waitForRunToEnd (int timeoutMs)
{
    return waitForThreadToExit (timeoutMs);
}

int BackupManager::getCheckIntervalMs() const
{
    return isTimerRunning() ? getTimerInterval() : 0;
}

juce::File BackupManager::getBackupFile (const juce::String& itemName) const
{
    return backupFolder.getChildFile (itemName + "_backup");
}

juce::Time BackupManager::now() const
{
    return clock != nullptr ? clock() : juce::Time::getCurrentTime();
}

juce::int64 BackupManager::getThresholdSeconds() const
{
    return testMode ? 55 : (juce::int64)daysBetweenBackups * 86400;
}

bool BackupManager::needsBackup (const BackupItem& item) const
{
    return needsBackup (item.getDescription().name);
}

bool BackupManager::needsBackup (const juce::String& itemName) const
{
    const auto latest = getBackupFile (itemName);

    if (!latest.exists())
        return true;

    const auto ageSeconds = (now() - latest.getLastModificationTime()).inSeconds();
    return ageSeconds >= (double)getThresholdSeconds();
}

//==============================================================================
void BackupManager::addItem (BackupItem* item)
{
    const std::lock_guard<std::mutex> lock (itemsMutex);
    items.addIfNotAlreadyThere (item);
}

void BackupManager::removeItem (BackupItem* item)
{
    std::unique_lock<std::mutex> lock (itemsMutex);
    items.removeFirstMatchingValue (item);

    if (itemInUse != item)
        return;

    // The backup thread is inside this item's pre-backup function, which refers to the owner
    // that is going away: ask it to stop and wait until it has returned.
    itemRemovalRequested = true;

    if (!itemReleased.wait_for (lock, std::chrono::milliseconds (removalWaitMs),
                                [this, item] { return itemInUse != item; }))
        endProcessBecauseWorkWillNotStop ("Serious problem: failed to stop thread. Please restart sonivault.",
                                          "the backup of " + item->getDescription().name +
                                              " did not stop while its owner was deleted");
}

juce::Array<BackupItem*> BackupManager::getItems() const
{
    const std::lock_guard<std::mutex> lock (itemsMutex);
    return items;
}

//==============================================================================
void BackupManager::run()
{
    // Items added during the run wait for the next one; removed ones are skipped.
    for (auto* item : getItems())
    {
        juce::String name;

        {
            const std::lock_guard<std::mutex> lock (itemsMutex);

            if (!items.contains (item))
                continue;

            name = item->getDescription().name;
        }

        if (threadShouldExit())
        {
            logger->log ("Backup aborted due to shutdown.");
            return;
        }

        if (!needsBackup (name))
        {
            logger->log (name + " did not require a backup");
            continue;
        }

        logger->log ("backup starting: " + name);
        const auto error = backUp (item);

        if (threadShouldExit())
        {
            logger->log ("Backup aborted due to shutdown.");
            return;
        }

        if (error.isNotEmpty())
            logger->logWarning ("backup failed: " + error + " when backing up " + name);
        else
            logger->log ("backup succeeded: " + name);
    }
}

bool BackupManager::callPreBackupFunction (BackupItem* item, const BackupItem::Description& description)
{
    {
        const std::lock_guard<std::mutex> lock (itemsMutex);

        if (!items.contains (item))
            return false;

        itemInUse = item;
        itemRemovalRequested = false;
    }

    bool ok = false;

    {
        ScopedLogTimer timer ("preBackupFunction", 4000, logger.get());
        ok = description.preBackupFunction ([this]
                                            { return threadShouldExit() || itemRemovalRequested.load(); });
    }

    {
        const std::lock_guard<std::mutex> lock (itemsMutex);
        itemInUse = nullptr;
    }

    itemReleased.notify_all();
    return ok;
}

juce::String BackupManager::backUp (BackupItem* item)
{
    // A copy, so nothing below touches the item once its pre-backup function has returned.
    BackupItem::Description description;

    {
        const std::lock_guard<std::mutex> lock (itemsMutex);

        if (!items.contains (item))
            return "backup aborted by preBackupFunction";

        description = item->getDescription();
    }

    if (description.preBackupFunction != nullptr && !callPreBackupFunction (item, description))
        return "backup aborted by preBackupFunction";

    const auto& source = description.source;

    if (source.getFullPathName().isEmpty() || !source.exists() || source.isDirectory())
        return "source does not exist: " + source.getFullPathName();

    const auto dest = getBackupFile (description.name);

    // Checked before anything is written or moved, so that a backup that cannot succeed leaves
    // the history alone.
    if (dest.isDirectory())
        return "destination was a directory " + dest.getFullPathName();

    if (!backupFolder.isDirectory())
        return "backups folder no longer exists";

    // Written beside the history, so that the final move is a rename that needs no space; the
    // leading "." keeps it out of the rotation's "name_backup*" listing.
    const auto incoming = backupFolder.getChildFile ("." + dest.getFileName() + ".incoming");
    deleteWithRetries (incoming);

    logger->log ("compressing backup");

    if (!writeArchive (source, incoming))
    {
        deleteWithRetries (incoming);
        return "compression failed";
    }

    logger->log ("compression complete");

    if (description.deleteSourceAfterBackup)
        source.deleteFile();

    const auto previous = backupFolder.getChildFile ("." + dest.getFileName() + ".previous");
    recoverInterruptedPlacement (dest, previous);

    if (!placeArchive (incoming, dest, previous))
    {
        deleteWithRetries (incoming);
        return "move failed";
    }

    rotateHistory (dest, previous);
    return {};
}

bool BackupManager::placeArchive (const juce::File& incoming, const juce::File& dest,
                                  const juce::File& previous)
{
    // The history is shifted only once the new archive is in place: shifting first would drop
    // the oldest copy on every run that then fails to place its archive (a full disk), and
    // empty the history within a few runs.
    const bool hadNewest = dest.existsAsFile();

    if (hadNewest && !moveFile (dest, previous))
        return false;

    if (moveFile (incoming, dest))
        return true;

    if (hadNewest && !moveFile (previous, dest))
        logger->logWarning ("could not rename backup file " + previous.getFullPathName() + " to " +
                            dest.getFullPathName());

    return false;
}

void BackupManager::recoverInterruptedPlacement (const juce::File& dest, const juce::File& previous)
{
    if (!previous.existsAsFile())
        return;

    // Either the new archive never arrived (the hidden copy is still the newest) or the history
    // was not shifted yet (the hidden copy is the one before the newest).
    if (!dest.exists())
        moveFile (previous, dest);
    else
        rotateHistory (dest, previous);
}

bool BackupManager::moveFile (const juce::File& from, const juce::File& to) const
{
    return fileMover != nullptr ? fileMover (from, to) : from.moveFileTo (to);
}

bool BackupManager::writeArchive (const juce::File& source, const juce::File& archive)
{
    auto input = std::make_unique<juce::FileInputStream> (source);

    if (input->failedToOpen())
        return false;

    // ZIP keeps the seconds of a time halved, but JUCE's writer stores them whole (spilling 32
    // to 59 into the minutes) while its reader doubles them: it is handed the seconds halved.
    const auto modified = source.getLastModificationTime();
    const auto forZipWriter =
        modified - juce::RelativeTime::seconds (modified.getSeconds() - modified.getSeconds() / 2);

    // The builder takes ownership of the stream.
    juce::ZipFile::Builder builder;
    builder.addEntry (new StoppableFileInputStream (std::move (input), [this] { return threadShouldExit(); }),
                      compressionLevel, source.getFileName(), forZipWriter);

    juce::FileOutputStream out (archive, archiveBufferBytes);

    if (out.failedToOpen())
        return false;

    if (!builder.writeToStream (out, nullptr))
        return false;

    out.flush();
    return out.getStatus().wasOk();
}

void BackupManager::rotateHistory (const juce::File& dest, const juce::File& previous)
{
    const auto folder = dest.getParentDirectory();

    if (!folder.isDirectory())
        return;

    juce::Array<juce::File> kept;

    for (auto& file : folder.findChildFiles (juce::File::findFiles, false, dest.getFileName() + "*"))
    {
        if (file == dest)
            continue;

        bool isNumbered = false;
        const auto number = trailingNumberOf (file.getFileName(), isNumbered);

        if (!isNumbered)
            logger->logWarning ("unexpected file in backup folder " + file.getFullPathName());
        else if (number == 0)
            logger->logWarning ("found a backup file with a zero number");
        else if (number < numberOfBackups)
            kept.add (file);
        else if (file.deleteFile())
            logger->log ("removed file " + file.getFullPathName());
        else
            logger->logWarning ("could not remove backup file " + file.getFullPathName());
    }

    // By number, so that .10 comes after .9 and the renaming from the end never overtakes itself.
    std::sort (kept.begin(), kept.end(),
               [] (const juce::File& a, const juce::File& b)
               {
                   bool unused = false;
                   return trailingNumberOf (a.getFileName(), unused) <
                          trailingNumberOf (b.getFileName(), unused);
               });

    juce::StringArray names;

    for (auto& file : kept)
        names.add (file.getFileName());

    logger->log ("renaming " + juce::String (kept.size()) + " files " + names.joinIntoString ("\n"));

    if (kept.size() > 50)
    {
        logger->logError ("unexpected number of backups");
    }
    else
    {
        for (int i = kept.size(); --i >= 0;)
        {
            bool unused = false;
            const auto& file = kept.getReference (i);
            const auto target = folder.getChildFile (
                dest.getFileName() + "." + juce::String (trailingNumberOf (file.getFileName(), unused) + 1));

            if (target.exists())
                logger->logWarning ("a backup problem occurred: " + target.getFullPathName() +
                                    " already existed when we were trying to rename your backup history");
            else if (!moveFile (file, target))
                logger->logWarning ("could not rename backup file " + file.getFullPathName() + " to " +
                                    target.getFullPathName());
        }
    }

    if (!moveFile (previous, folder.getChildFile (dest.getFileName() + ".1")))
        logger->logWarning ("could not rename backup file " + dest.getFullPathName());
}
