#pragma once

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/**
    Copies downloaded support files (synthesizer presets, banks, LFO shapes) into the folder where
    another maker's synthesizer looks for them.

    An installer is made for one target folder. The caller first asks checkFiles() about the files
    and calls installFiles() only when it answered noError. Installers are short-lived and used by
    one thread at a time; they share nothing.
*/
class ContentInstaller
{
public:
    /** The answers of checkFiles(); getResultText() gives their texts. */
    enum Result : int
    {
        noError = 0,
        alreadyExists = 1,
        differentFileExists = 2,
        folderMissing = 3,
        folderReadOnly = 4,
        volumeFull = 5,
        fileMissing = 6,
        extensionNotSupported = 7
    };

    virtual ~ContentInstaller() = default;

    /** Checks the files (full paths) against the install folder and answers the first failing
        Result, or noError. Creates the install folder, with its parents, when it is missing, even
        when a later check fails.
    */
    virtual int checkFiles (const juce::StringArray& files) = 0;

    /** Copies every file into the sub-folder packName of the install folder (the folder itself
        for an empty name), stopping at the first failure; files copied before it stay.
        @returns the empty text on success, else "couldn't create pack folder", "pack folder is
                 read-only" or "Unable to copy File"
    */
    virtual juce::String installFiles (const juce::StringArray& files, const juce::String& packName,
                                       bool overwrite) = 0;

    /** The text of a checkFiles() answer; the two folder answers end with the folder's path, and
        any code that is not a Result gives "Unknown error".
    */
    juce::String getResultText (int code) const;

    /** The folder files are installed into; a relative or empty folder text gives no folder. */
    const juce::File& getInstallFolder() const noexcept { return installFolder; }

protected:
    explicit ContentInstaller (const juce::String& folderText);

    const juce::File installFolder;
};

//==============================================================================
/**
    The installer of preset files: the folder and the file patterns of one row of the preset
    registry ("*.fxp", "*.nmsv;*.ksd").

    A file's extension passes when, lower-cased and with its dot, it occurs anywhere in the
    patterns: a plain substring test, not wildcard matching, so ".ksd" passes "*.nmsv;*.ksd". A file
    without an extension passes too. Whether a file is installed already is judged by a file of
    the same name directly in the install folder, not in a pack sub-folder.
*/
class BasicPresetInstaller : public ContentInstaller
{
public:
    /** How many bytes the volume holding a folder has free; 0 when unknown. */
    using FreeSpaceQuery = std::function<juce::int64 (const juce::File& folder)>;

    /** @param folderText    the install folder's full path
        @param patterns      the accepted patterns of the row
        @param freeSpace     empty: juce::File::getBytesFreeOnVolume()
    */
    BasicPresetInstaller (const juce::String& folderText, const juce::String& patterns,
                          FreeSpaceQuery freeSpace = {});

    /** In this order: the folder can be made (else folderMissing), written (folderReadOnly), the
        files' total size is below the free space (volumeFull; unknown free space counts as none),
        then each file's checkFile() in list order.
    */
    int checkFiles (const juce::StringArray& files) override;

    /** A pack name that is not one plain folder name ("." or "..", or holding a path separator or
        a NUL character) is refused before anything is written, as a pack folder that cannot be
        made. Every copy is written beside its destination first and then put in its place, so
        a copy that fails leaves an existing file as it was; overwriting is therefore the same
        with or without the flag.
    */
    juce::String installFiles (const juce::StringArray& files, const juce::String& packName,
                               bool overwrite) override;

    /** One file's part of checkFiles(): fileMissing, extensionNotSupported, alreadyExists,
        differentFileExists (compared by SHA-256 digest) or noError.
    */
    int checkFile (const juce::String& path) const;

    /** True for a name that makes exactly one folder below the install folder (or none, when empty). */
    static bool isPlainPackName (const juce::String& packName);

private:
    const juce::String filePatterns;
    FreeSpaceQuery freeSpaceQuery;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicPresetInstaller)
};
