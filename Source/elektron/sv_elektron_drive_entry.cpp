#include "sv_elektron_drive_entry.h"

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
