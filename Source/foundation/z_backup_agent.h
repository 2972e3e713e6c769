#pragma once

#include "z_file_logger.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <functional>
#include <mutex>

class BackupManager;

//==============================================================================
/**
    One backup registered with a BackupManager: a file to keep copies of, and what to do before
    each copy is taken (the library database writes its dump file then).

    Making an item registers it with its manager; deleting it removes it again, waiting until a
    backup that is running the item's pre-backup function has returned, so that the function is
    never called once the item is gone. The manager must outlive its items.
*/
class BackupItem
{
public:
    /** Asked by a long pre-backup function between steps: true when it should give up at once
        (the backup thread is stopping, or the item is being removed). Any answer may be false
        again later; once true, the backup is abandoned anyway.
    */
    using ShouldStop = std::function<bool()>;

    struct Description
    {
        /** Runs on the backup thread before each copy; false aborts that backup. May be empty.
            It receives a stop check that it should ask often enough to return within a few
            tenths of a second of a request: removing the item and stopping the manager wait for
            it.
        */
        std::function<bool (const ShouldStop& shouldStop)> preBackupFunction;

        /** The file to keep copies of. */
        juce::File source;

        /** Deletes the source once it is compressed (a dump made for the backup only). */
        bool deleteSourceAfterBackup = false;

        /** Names the backup files (name + "_backup") and the log lines. */
        juce::String name;
    };

    /** Registers the item with the manager. Message thread. */
    BackupItem (const Description& description, BackupManager& manager);

    /** Unregisters the item; may wait for a running pre-backup function (see the class). */
    ~BackupItem();

    const Description& getDescription() const noexcept { return description; }

private:
    const Description description;
    BackupManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackupItem)
};

//==============================================================================
/**
    Keeps a short numbered history of ZIP copies of each registered item in a backups folder:
    name_backup is the newest, name_backup.1 to name_backup.4 the older ones, higher numbers
    older. Each archive holds the source file alone, under its own name and time, deflated at
    level 9.

    A timer on the message thread checks every 31 minutes (every minute in test mode) and starts
    the low-priority thread "sv backup thread", which backs up every item whose newest copy is
    older than 2 days (55 seconds in test mode). Progress and problems go to the "BackupManager"
    channel.

    A new archive is written beside the history under a name the rotation leaves alone, and the
    history is shifted only once the archive is complete and its place is known to be free, so a
    backup that cannot be written (a full disk) leaves every existing copy as it was.
*/
class BackupManager : private juce::Timer, private juce::Thread
{
public:
    /** How a manager runs besides its folder; the defaults are the application's. */
    struct Options
    {
        /** Checks every minute and backs up copies older than 55 seconds ("--backup-test"). */
        bool testMode = false;

        /** The current time, against which the age of the newest copy is measured; empty means
            the system clock. Called on the backup thread.
        */
        std::function<juce::Time()> clock;

        /** Renames a file, answering whether it worked; empty means juce::File::moveFileTo.
            Called on the backup thread. Tests make a rename fail on purpose with it.
        */
        std::function<bool (const juce::File& from, const juce::File& to)> moveFile;
    };

    /** Prepares the folder (a file in its place is moved aside, a missing folder is created)
        and, unless the option perform_backups is off or the folder cannot be made, starts the
        periodic checks. Message thread.
    */
    BackupManager (const juce::File& backupFolder, Options options);

    /** The same with the application's options. */
    explicit BackupManager (const juce::File& backupFolder);

    /** Stops the backup thread (a run in progress abandons its archive), ending the process if
        it will not stop within 20 s. Every item must have been deleted first.
    */
    ~BackupManager() override;

    //==============================================================================
    /** One periodic check: starts a run on the backup thread unless one is still going.
        Message thread.
    */
    void timerCallback() override;

    /** Stops the checks and the backup thread for good, as the destructor does first: a run in
        progress abandons the archive it is writing and ends after the current item. The
        process ends if the thread does not stop within 20 s. Message thread.
    */
    void stopBackups();

    /** Waits up to timeoutMs for a run to end; true when none is running. */
    bool waitForRunToEnd (int timeoutMs);

    /** The period of the checks in ms, or 0 when no checks happen (backups switched off, or
        no folder).
    */
    int getCheckIntervalMs() const;

    /** The newest copy of an item: name + "_backup" in the folder. */
    juce::File getBackupFile (const juce::String& itemName) const;

    /** True when the item's newest copy is missing or old enough to be replaced. */
    bool needsBackup (const BackupItem& item) const;

    const juce::File& getBackupFolder() const noexcept { return backupFolder; }

    //==============================================================================
    /** Registers an item unless it is registered already. Used by BackupItem. */
    void addItem (BackupItem* item);

    /** Unregisters an item; when the backup thread is inside its pre-backup function, asks that
        to stop and waits until it has returned (the process ends if that takes over 20 s).
        Used by BackupItem.
    */
    void removeItem (BackupItem* item);

    /** The registered items, in registration order. */
    juce::Array<BackupItem*> getItems() const;

private:
    //==============================================================================
    void run() override;

    bool needsBackup (const juce::String& itemName) const;

    /** Backs up one item; returns the failure text, empty on success. Backup thread. */
    juce::String backUp (BackupItem* item);

    /** Calls the item's pre-backup function unless the item has been removed meanwhile. */
    bool callPreBackupFunction (BackupItem* item, const BackupItem::Description& description);

    /** Writes the ZIP archive of the source; false when it failed or was stopped. */
    bool writeArchive (const juce::File& source, const juce::File& archive);

    /** Puts the new archive in dest's place, keeping the copy that was there as the hidden
        previous file; on failure every existing copy stays as it was.
        @returns false when the archive could not be put in place
    */
    bool placeArchive (const juce::File& incoming, const juce::File& dest, const juce::File& previous);

    /** Shifts the numbered copies of dest up by one, deleting the oldest, and moves the
        previous newest copy to .1.
    */
    void rotateHistory (const juce::File& dest, const juce::File& previous);

    /** Finishes a placement that a crash interrupted, so no copy is lost or left hidden. */
    void recoverInterruptedPlacement (const juce::File& dest, const juce::File& previous);

    bool moveFile (const juce::File& from, const juce::File& to) const;

    juce::Time now() const;
    juce::int64 getThresholdSeconds() const;

    int daysBetweenBackups = 2;
    int numberOfBackups = 4;
    int checkIntervalMinutes = 31;
    bool testMode = false;
    bool stopped = false; // message thread
    std::function<juce::Time()> clock;
    std::function<bool (const juce::File&, const juce::File&)> fileMover;
    std::unique_ptr<SvDebugLogger> logger;
    const juce::File backupFolder;

    // The list changes on the message thread and is read by the backup thread; itemInUse is
    // the item whose pre-backup function the backup thread is running. Both under itemsMutex.
    mutable std::mutex itemsMutex;
    std::condition_variable itemReleased;
    juce::Array<BackupItem*> items;
    BackupItem* itemInUse = nullptr;
    std::atomic<bool> itemRemovalRequested{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackupManager)
};
