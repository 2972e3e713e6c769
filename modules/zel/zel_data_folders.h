#pragma once

#include <juce_core/juce_core.h>

namespace zel
{

//==============================================================================
/**
    The per-user data folder: settings, logs, caches and the plug-in port files.

    $SONIVAULT_DATA_DIR when set, else $XDG_DATA_HOME/Sonivault, else ~/.local/share/Sonivault.
    Created when missing (the result is not checked: later writes fail on their own).
*/
juce::File getUserAppDataFolder();

/** The shared data folder that holds the installed "assets" folder. Nothing is created. */
juce::File getSharedDataFolder();

/**
    The installed asset folder.

    $SONIVAULT_ASSETS_DIR when set; else an "assets" folder beside the executable (the build puts
    one there); else share/sonivault/assets under the installation prefix.
*/
juce::File getAssetsFolder();

/** An installed asset: the asset folder / folderName / fileName. The file need not exist. */
juce::File getAssetFile (const juce::String& folderName, const juce::String& fileName);

//==============================================================================
/**
    The account and server folder's child of the given name (an empty name gives the folder).

    The account part is the given user name, else the stored user name, made safe as a folder
    name (see getAccountFolderName()); "_global" when both are empty. Below it comes the server
    part from the stored server selection: "staging", "dev" or "local"; none for the live service.

    When create is true and the folder is missing it is created; a failure is reported through
    ProblemReporter and the path is returned regardless.
*/
juce::File getEnvironmentDataFolder (const juce::String& fileName, const juce::String& userName, bool create);

/**
    The folder name used for an account.

    A name that is already a legal folder name is used as it is. Otherwise the illegal characters
    are removed and "_" and a 12-digit hash of the whole name are appended, so that two different
    user names (say "ab@c.com" and "a@bc.com") never share one folder. Names that would leave
    nothing but dots, "_global", and names that already end like such a hash are treated the same
    way, so no name can point outside the data folder or into another account's folder.
    An empty name gives "_global".
*/
juce::String getAccountFolderName (const juce::String& userName);

/** The server sub-folder for a server selection: 1 "staging", 2 "dev", 3 "local", else empty. */
juce::String getServerFolderName (int serverSelection);

//==============================================================================
/**
    The audio file extensions the library handles, lower case.

    @param honourOption  when true, REX files ("rex", "rx2") are included only while the
                         application option analyse_rex_files reads true; when false they always are
*/
const juce::StringArray& getSupportedAudioExtensions (bool honourOption);

/**
    True when a path ends in a supported audio extension, ignoring case.

    The extension is the text after the last dot, provided that dot comes after the last path
    separator ('/' or '\'); a dot inside a folder name does not count.
*/
bool hasSupportedAudioExtension (const juce::String& path, bool honourOption);

/** Like hasSupportedAudioExtension(), but a text without a dot is taken whole as the extension,
    so a bare "wav" counts.
*/
bool isSupportedAudioFile (const juce::String& text, bool honourOption);

/** The document extensions that may be handed to the system to open: pdf, alp, html, txt.
    Any other extension is refused.
*/
const juce::StringArray& getOpenableDocumentExtensions();

/**
    True when a name is a valid Windows file name: none of < > : " / \ | ? * nor a control
    character, not a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case), and not
    ending in a dot. Library items are checked with it so that files stay portable. An empty name
    counts as valid.
*/
bool isValidWindowsFileName (const juce::String& name);

} // namespace zel
