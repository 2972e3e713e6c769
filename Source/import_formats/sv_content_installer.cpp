/*
 * Checks a list of preset files against one install folder and copies them into it or into one
 * sub-folder of it. The checks and the copying are separate calls: checkFiles() reads sizes and
 * digests and may create the folder, while installFiles() tests folder and source again itself,
 * because the disk can change between the two. Paths pass through fileForText(), whose empty File
 * marks an unusable path and is compared with juce::File() before use. The object keeps no state
 * between calls apart from the folder, patterns and free-space query set at construction.
 */
#include "sv_content_installer.h"

#include <juce_cryptography/juce_cryptography.h>

#include <filesystem>

namespace
{
juce::File fileForText (const juce::String& text)
{
    // Text that is not a full path becomes the empty File instead of being resolved against the
    // working directory.
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}

/** The text after the last separator, the whole path when it has none. */
juce::String fileNameOf (const juce::String& path)
{
    // With no separator the index is -1, so the substring starts at 0. A path ending in a
    // separator gives an empty name, which installFiles() refuses.
    return path.substring (path.lastIndexOfChar ('/') + 1);
}

/** From the last dot to the end, when that dot lies in the file name; else empty. */
juce::String extensionOf (const juce::String& path)
{
    const auto dot = path.lastIndexOfChar ('.');
    // In "/packs.v2/lead" the last dot is at 6 and the last separator at 9, so the dot belongs to
    // a folder and the result is empty.
    return dot > path.lastIndexOfChar ('/') ? path.substring (dot) : juce::String();
}

/** A file that cannot be read digests as 32 zero bytes. */
juce::MemoryBlock digestOf (const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (!stream.openedOk())
        return juce::MemoryBlock (32, true);

    return juce::SHA256 (stream).getRawData();
}

const juce::String copyFailed ("Unable to copy File");
} // namespace

//==============================================================================
ContentInstaller::ContentInstaller (const juce::String& folderText) : installFolder (fileForText (folderText))
{
}

juce::String ContentInstaller::getResultText (int code) const
{
    switch (code)
    {
        case noError:
            return "No Error";
        case alreadyExists:
            return "This file already exists";
        case differentFileExists:
            return "There is a different file with this name";
        case folderMissing:
            return "Installation directory does not exist - " + installFolder.getFullPathName();
        case folderReadOnly:
            return "Installation directory is read only - " + installFolder.getFullPathName();
        case volumeFull:
            return "Installation Volume is full";
        case fileMissing:
            return "Unable to find file to install";
        case extensionNotSupported:
            return "File extension not supported";
        default:
            return "Unknown error";
    }
}

//==============================================================================
BasicPresetInstaller::BasicPresetInstaller (const juce::String& folderText, const juce::String& patterns,
                                            FreeSpaceQuery freeSpace)
    : ContentInstaller (folderText), filePatterns (patterns), freeSpaceQuery (std::move (freeSpace))
{
    // Calling an empty std::function throws, so the default is filled in here and checkFiles() can
    // call the query without a test.
    if (freeSpaceQuery == nullptr)
        freeSpaceQuery = [] (const juce::File& folder) { return folder.getBytesFreeOnVolume(); };
}

int BasicPresetInstaller::checkFiles (const juce::StringArray& files)
{
    // The empty File is tested first on both lines, so createDirectory() is only tried on a real
    // path.
    if (installFolder == juce::File() || !installFolder.exists())
        if (installFolder == juce::File() || !installFolder.createDirectory().wasOk())
            return folderMissing;

    if (!installFolder.hasWriteAccess())
        return folderReadOnly;

    double totalBytes = 0.0;

    // This pass only adds up sizes. A missing file counts as nothing here and is reported by the
    // second pass, so a full volume is answered before a missing file.
    for (const auto& path : files)
        if (const auto file = fileForText (path); file.existsAsFile())
            totalBytes += (double)file.getSize();

    // A negative answer is raised to 0. Because the test is "at least", files of exactly the free
    // size are refused, and with 0 bytes free even a total of 0 gives volumeFull.
    if (totalBytes >= (double)juce::jmax ((juce::int64)0, freeSpaceQuery (installFolder)))
        return volumeFull;

    for (const auto& path : files)
        if (const auto result = checkFile (path); result != noError)
            return result;

    return noError;
}

int BasicPresetInstaller::checkFile (const juce::String& path) const
{
    const auto file = fileForText (path);

    if (file == juce::File() || !file.existsAsFile())
        return fileMissing;

    // The patterns are searched case-sensitively for the lower-cased extension, so they have to be
    // written in lower case: "LEAD.FXP" gives ".fxp", which is found in "*.fxp".
    if (const auto extension = extensionOf (path).toLowerCase();
        extension.isNotEmpty() && !filePatterns.contains (extension))
        return extensionNotSupported;

    const auto existing = installFolder.getChildFile (fileNameOf (path));

    // Both files are read in full for their digests, but only when the name is already taken.
    if (existing.existsAsFile())
        return digestOf (existing) == digestOf (file) ? alreadyExists : differentFileExists;

    return noError;
}

//==============================================================================
bool BasicPresetInstaller::isPlainPackName (const juce::String& packName)
{
    // getChildFile() resolves "." and ".." and follows separators, so such a name would select
    // another folder than a direct child.
    return packName != "." && packName != ".." && !packName.containsChar ('/') && !packName.containsChar (0);
}

juce::String BasicPresetInstaller::installFiles (const juce::StringArray& files, const juce::String& packName,
                                                 bool overwrite)
{
    juce::ignoreUnused (overwrite); // every copy replaces its destination only once it is complete

    // The folder tests sit inside the loop, so an empty list succeeds without creating or checking
    // a folder.
    for (const auto& path : files)
    {
        // A catalogue folder's name becomes a folder here: it must not lead outside.
        if (installFolder == juce::File() || !isPlainPackName (packName))
            return "couldn't create pack folder";

        const auto packFolder = packName.isEmpty() ? installFolder : installFolder.getChildFile (packName);

        if (!packFolder.exists() && !packFolder.createDirectory().wasOk())
            return "couldn't create pack folder";

        if (!packFolder.hasWriteAccess())
            return "pack folder is read-only";

        const auto source = fileForText (path);
        const auto name = fileNameOf (path);

        if (source == juce::File() || name.isEmpty() || name == "." || name == "..")
            return copyFailed;

        const auto destination = packFolder.getChildFile (name);

        // A source that is its own destination is skipped and counts as success. Ignoring case
        // also covers paths that differ only in case.
        if (destination.getFullPathName().equalsIgnoreCase (source.getFullPathName()))
            continue;

        // A folder standing at the destination cannot be replaced by renaming a file over it, so
        // it is refused before the copy is made.
        if (!source.existsAsFile() || destination.isDirectory())
            return copyFailed;

        // Written beside the destination under a short hidden name (so that any name that fits
        // the folder also fits the copy), then renamed over it: the user's file stays as it was
        // until a whole copy is there.
        const auto partial = packFolder.getNonexistentChildFile (
            ".svpart-" + juce::String::toHexString (juce::Random().nextInt()), {}, false);

        if (!source.copyFileTo (partial))
        {
            partial.deleteFile();
            return copyFailed;
        }

        // This overload of rename reports failure through the code instead of throwing, so the
        // partial copy can still be removed below. Both names lie in the same folder, so the
        // rename need not move data between volumes.
        std::error_code error;
        std::filesystem::rename (partial.getFullPathName().toStdString(),
                                 destination.getFullPathName().toStdString(), error);

        if (error)
        {
            partial.deleteFile();
            return copyFailed;
        }
    }

    return {};
}
