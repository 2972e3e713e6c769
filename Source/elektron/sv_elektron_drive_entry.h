#pragma once

#include <juce_core/juce_core.h>

#include <string>

class ElektronDevice;
struct SampleUsage;

/** The device's text of a name or path: each character that the device's character map holds as
    a name byte passes, any other becomes "?". Everything sent to the instrument as a path or a
    name goes through it.
*/
std::string toDeviceString (const juce::String& text);

/** The text of a name or path in the device's text. */
juce::String fromDeviceString (const std::string& deviceText);

//==============================================================================
/**
    One file or folder on an instrument's sample drive: whether it is a folder, its absolute path
    ("/" is the root, components separated by "/") and the device it lives on (not owned).

    The default entry (not a folder, empty path, no device) is the invalid entry. The path
    operations use no device and may run on any thread; listChildren(), rename(), remove() and
    getUsage() talk to the device, block until it answers, and belong on its worker thread.
*/
class ElektronDriveEntry
{
public:
    ElektronDriveEntry() = default;
    ElektronDriveEntry (bool isFolder, const juce::String& path, ElektronDevice* device);

    bool isFolder() const noexcept { return folder; }
    const juce::String& getPath() const noexcept { return path; }
    ElektronDevice* getDevice() const noexcept { return device; }

    /** False for the default entry only. */
    bool isValid() const noexcept { return folder || path.isNotEmpty() || device != nullptr; }

    //==============================================================================
    /** "/" for the root; otherwise what follows the last "/" (the whole path without one). */
    juce::String getName() const;

    /** The path up to its last "/"; "/" when that is empty and the path is not; a path without
        "/" is its own parent.
    */
    juce::String getParentPath() const;

    /** The folder holding this entry on the same device; the invalid entry for the root and for a
        path without "/", which have no parent.
    */
    ElektronDriveEntry getParent() const;

    /** The path of a child of this folder: "/name" below an empty path, no second "/" below a
        path that ends in one.
    */
    juce::String getChildPath (const juce::String& name) const;

    /** The same for a name in the device's text, as a directory listing gives it. */
    juce::String getChildPathOfDeviceName (const std::string& deviceName) const;

    /** A file entry (not a folder) below this one, on the same device. */
    ElektronDriveEntry getChildFile (const juce::String& name) const;

    /** True when this entry lies somewhere below the folder, judged by the paths alone: never for
        a folder without a path.
    */
    bool isInside (const ElektronDriveEntry& folderEntry) const;

    //==============================================================================
    /** The folder's entries in the device's order; empty without a device, without a link or when
        the listing fails.
    */
    juce::Array<ElektronDriveEntry> listChildren() const;

    /** Renames within the same folder. False, with nothing sent, for a name holding "/". */
    bool rename (const juce::String& newName) const;

    /** Deletes a file, or a folder that is empty. A folder with entries is refused with the
        "Not empty" notification; false without a link.
    */
    bool remove() const;

    /** The RAM slots and tracks that hold this sample (a full scan of the device). */
    SampleUsage getUsage() const;

    bool operator== (const ElektronDriveEntry& other) const noexcept
    {
        return folder == other.folder && path == other.path && device == other.device;
    }

    bool operator!= (const ElektronDriveEntry& other) const noexcept { return !(*this == other); }

private:
    bool folder = false;
    juce::String path;
    ElektronDevice* device = nullptr;
};
