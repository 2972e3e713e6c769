#include "z_backup_agent.h"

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
BackupManager::BackupManager (const juce::File& folder) : backupFolder (folder)
{
    backupFolder.createDirectory();
}

BackupManager::~BackupManager()
{
    // Items unregister themselves; one still here would point at a deleted manager.
    jassert (getItems().isEmpty());
}

void BackupManager::addItem (BackupItem* item)
{
    const juce::ScopedLock sl (itemsLock);
    items.addIfNotAlreadyThere (item);
}

void BackupManager::removeItem (BackupItem* item)
{
    const juce::ScopedLock sl (itemsLock);
    items.removeFirstMatchingValue (item);
}

juce::Array<BackupItem*> BackupManager::getItems() const
{
    const juce::ScopedLock sl (itemsLock);
    return items;
}
