#include "sv_elektron_drive_entry.h"

#include "sv_elektron_device.h"

#include <foundation/sv_notify.h>

ElektronDriveEntry::ElektronDriveEntry (bool isFolder, const juce::String& entryPath, ElektronDevice* owner)
    : folder (isFolder), path (entryPath), device (owner)
{
}

juce::String ElektronDriveEntry::getName() const
{
    if (path == "/")
        return path;

    return path.fromLastOccurrenceOf ("/", false, false);
}

juce::String ElektronDriveEntry::getParentPath() const
{
    if (!path.containsChar ('/'))
        return path;

    const auto parent = path.upToLastOccurrenceOf ("/", false, false);
    return parent.isEmpty() ? juce::String ("/") : parent;
}

ElektronDriveEntry ElektronDriveEntry::getParent() const
{
    const auto parent = getParentPath();

    if (parent == path)
        return {};

    return {true, parent, device};
}

juce::String ElektronDriveEntry::getChildPath (const juce::String& name) const
{
    if (path.isEmpty())
        return "/" + name;

    if (path.endsWithChar ('/'))
        return path + name;

    return path + "/" + name;
}

juce::String ElektronDriveEntry::getChildPathOfDeviceName (const std::string& deviceName) const
{
    return getChildPath (fromDeviceString (deviceName));
}

ElektronDriveEntry ElektronDriveEntry::getChildFile (const juce::String& name) const
{
    return {false, getChildPath (name), device};
}

bool ElektronDriveEntry::isInside (const ElektronDriveEntry& folderEntry) const
{
    const auto& folderPath = folderEntry.getPath();

    if (folderPath.isEmpty())
        return false;

    const auto parent = getParentPath();

    if (folderPath == parent)
        return true;

    // Every step up shortens the parent path, so the walk ends at the root at the latest.
    if (folderPath.length() >= parent.length())
        return false;

    return getParent().isInside (folderEntry);
}

//==============================================================================
juce::Array<ElektronDriveEntry> ElektronDriveEntry::listChildren() const
{
    juce::Array<ElektronDriveEntry> children;
    auto* rpc = device != nullptr ? device->getRpcDevice() : nullptr;

    if (rpc == nullptr)
        return children;

    std::vector<elektron::MidiRpcFsSampleReadDirResponse::Entry> listing;

    if (!rpc->fsSampleReadDir (toDeviceString (path), listing).success)
        return children;

    for (const auto& entry : listing)
        children.add ({entry.isDirectory(), getChildPathOfDeviceName (entry.name), device});

    return children;
}

bool ElektronDriveEntry::rename (const juce::String& newName) const
{
    if (newName.containsChar ('/') || device == nullptr)
        return false;

    const auto folderPath = path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", false, false) : path;
    return device->renameSample (path, folderPath + "/" + newName);
}

bool ElektronDriveEntry::remove() const
{
    auto* rpc = device != nullptr ? device->getRpcDevice() : nullptr;

    if (rpc == nullptr)
        return false;

    bool ok = false;

    if (folder)
    {
        // The device refuses a folder with entries; the user is told why instead, from the
        // message thread like every other result of the worker.
        if (!listChildren().isEmpty())
        {
            juce::MessageManager::callAsync (
                []
                {
                    SvNotify::getInstance()->notify (0, SvNotify::kindInformation, "Not empty",
                                                     "Folder must be empty before it can be deleted", 0);
                });
            return false;
        }

        return rpc->fsSampleDeleteDir (toDeviceString (path), ok).success && ok;
    }

    return rpc->fsSampleDeleteFile (toDeviceString (path), ok).success && ok;
}

SampleUsage ElektronDriveEntry::getUsage() const
{
    return device != nullptr ? device->findSampleUsage (path) : SampleUsage{};
}
