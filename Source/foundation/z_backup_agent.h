#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class BackupManager;

//==============================================================================
/**
    One backup registered with a BackupManager: a file to keep copies of, and what to do before
    each copy is taken (the library database writes its dump file then).

    Making an item registers it with its manager; deleting it removes it again, so the manager
    must outlive its items.
*/
class BackupItem
{
public:
    struct Description
    {
        std::function<bool()> preBackupFunction; // may be empty; false aborts that backup
        juce::File source;
        bool deleteSourceAfterBackup = false;
        juce::String name; // names the backup files
    };

    BackupItem (const Description& description, BackupManager& manager);
    ~BackupItem();

    const Description& getDescription() const noexcept { return description; }

private:
    const Description description;
    BackupManager& manager;

    JUCE_DECLARE_NON_COPYABLE (BackupItem)
};

//==============================================================================
/**
    Keeps numbered copies of the library database in the account's "backups" folder.

    For now it makes its folder and keeps the list of registered items; taking the copies on its
    own thread comes with the backup history itself.
*/
class BackupManager
{
public:
    /** Creates the folder when it is missing. Message thread. */
    explicit BackupManager (const juce::File& backupFolder);
    ~BackupManager();

    /** Registers an item unless it is registered already; removes one. Any thread. */
    void addItem (BackupItem* item);
    void removeItem (BackupItem* item);

    /** The registered items, in registration order. */
    juce::Array<BackupItem*> getItems() const;

    const juce::File& getBackupFolder() const noexcept { return backupFolder; }

private:
    const juce::File backupFolder;
    mutable juce::CriticalSection itemsLock;
    juce::Array<BackupItem*> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackupManager)
};
