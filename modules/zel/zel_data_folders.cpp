/*
 * Works out where the program keeps its per-user data and finds its shipped assets, and which file
 * names and extensions it accepts. Environment variables are consulted before built-in locations.
 * Per-account data goes through one chain: the data root, then a folder derived from the user
 * name, then an optional server subfolder, so data of different accounts and servers stays apart.
 * The stored options supply the user, the server and whether REX files count; apart from the fixed
 * extension lists, nothing is cached here.
 */
#include "zel_data_folders.h"

#include "zel_app_options.h"
#include "zel_problem_reporter.h"
#include "zel_settings_keys.h"

#include <juce_cryptography/juce_cryptography.h>

namespace zel
{

namespace
{
const juce::String productFolderName{"Sonivault"};

juce::String getEnvironmentVariable (const char* name)
{
    return juce::SystemStats::getEnvironmentVariable (name, {});
}

juce::File getExecutableFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
}

// A dot counts only after the last separator of either kind: in "kits.v2/kick" the dot is at 4 and
// the slash at 7, so the result is empty, whatever wholeTextWithoutDot says.
juce::String extensionAfterLastDot (const juce::String& path, bool wholeTextWithoutDot)
{
    const int dot = path.lastIndexOfChar ('.');

    if (dot < 0)
        return wholeTextWithoutDot ? path : juce::String();

    const int separator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return dot > separator ? path.substring (dot + 1) : juce::String();
}
} // namespace

//==============================================================================
juce::File getUserAppDataFolder()
{
    juce::File folder;

    // The override is the data folder itself, with no product folder added below it. A relative
    // XDG_DATA_HOME is ignored, as the XDG convention asks.
    if (auto fromEnvironment = getEnvironmentVariable ("SONIVAULT_DATA_DIR"); fromEnvironment.isNotEmpty())
        folder = juce::File (fromEnvironment);
    else if (auto xdg = getEnvironmentVariable ("XDG_DATA_HOME"); juce::File::isAbsolutePath (xdg))
        folder = juce::File (xdg).getChildFile (productFolderName);
    else
        folder = juce::File ("~/.local/share").getChildFile (productFolderName);

    // The outcome is not checked, so the returned folder may still be missing.
    if (!folder.exists())
        folder.createDirectory();

    return folder;
}

juce::File getAssetsFolder()
{
    if (auto fromEnvironment = getEnvironmentVariable ("SONIVAULT_ASSETS_DIR"); fromEnvironment.isNotEmpty())
        return juce::File (fromEnvironment);

    auto besideExecutable = getExecutableFolder().getChildFile ("assets");

    if (besideExecutable.isDirectory())
        return besideExecutable;

    // For an executable in /usr/bin this gives /usr/share/sonivault/assets. It is returned without
    // testing that it exists.
    return getExecutableFolder().getSiblingFile ("share").getChildFile ("sonivault").getChildFile ("assets");
}

juce::File getSharedDataFolder()
{
    return getAssetsFolder().getParentDirectory();
}

juce::File getAssetFile (const juce::String& folderName, const juce::String& fileName)
{
    return getAssetsFolder().getChildFile (folderName).getChildFile (fileName);
}

//==============================================================================
juce::String getAccountFolderName (const juce::String& userName)
{
    // A user really called "_global" is hashed below, so this folder stays reserved for having no
    // user.
    if (userName.isEmpty())
        return "_global";

    constexpr int hashLength = 12;
    const auto legal = juce::File::createLegalFileName (userName);
    // Also true when nothing but spaces is left. Names such as ".." would otherwise lead out of
    // the data folder.
    const bool onlyDots = legal.removeCharacters (".").trim().isEmpty();

    // A name shaped like one of the hashed results below is hashed too: used as it is, it would
    // open the folder of the user whose name produced it.
    const int hashStart = userName.length() - hashLength;
    // "ab_0123456789ab" has 15 characters, so hashStart is 3 and the underscore at 2 matches.
    // Requiring hashStart > 0 keeps that index from going negative.
    const bool looksHashed = hashStart > 0 && userName[hashStart - 1] == '_' &&
                             userName.substring (hashStart).containsOnly ("0123456789abcdef");

    if (legal == userName && !onlyDots && !looksHashed && userName != "_global")
        return legal;

    // The hash keeps names apart that lose different characters to the same result.
    const auto hash = juce::SHA256 (userName.toUTF8()).toHexString().substring (0, hashLength);
    // The hash is taken from the untouched name: "a/b" becomes "ab_" plus 12 hex digits, while
    // "ab" stays "ab". The cut at 100 bounds the result to 113 characters.
    return (onlyDots ? juce::String ("account") : legal.substring (0, 100)) + "_" + hash;
}

juce::String getServerFolderName (int serverSelection)
{
    switch (serverSelection)
    {
        case 1:
            return "staging";
        case 2:
            return "dev";
        case 3:
            return "local";
        // Empty means no subfolder: the data sits directly in the account's folder.
        default:
            return {};
    }
}

// User "ann" with server selection 2 and file "x.db" gives ann/dev/x.db under the data root. The
// options must already exist, as they are read even when userName is given. With create false the
// data root may still be created.
juce::File getEnvironmentDataFolder (const juce::String& fileName, const juce::String& userName, bool create)
{
    auto* options = getAppOptions();
    auto user = userName.isNotEmpty() ? userName : options->getValue (SettingsKeys::username).toString();

    auto folder = getUserAppDataFolder().getChildFile (getAccountFolderName (user));

    if (auto server = getServerFolderName (options->getValue (SettingsKeys::server_selection));
        server.isNotEmpty())
        folder = folder.getChildFile (server);

    if (create && !folder.isDirectory())
    {
        // Only the folder is made, never the file. After a failure the path is still returned, so
        // callers must cope with a missing folder.
        auto result = folder.createDirectory();

        if (result.failed())
            ProblemReporter::report ("Error", "Sonivault failed to create folder " +
                                                  folder.getFullPathName() + ": " + result.getErrorMessage());
    }

    return fileName.isEmpty() ? folder : folder.getChildFile (fileName);
}

//==============================================================================
const juce::StringArray& getSupportedAudioExtensions (bool honourOption)
{
    static const juce::StringArray withRex{"wav", "aif",  "aiff", "mp3", "ogg",
                                           "m4a", "flac", "caf",  "rex", "rx2"};
    static const juce::StringArray withoutRex{"wav", "aif", "aiff", "mp3", "ogg", "m4a", "flac", "caf"};

    // Returning here leaves the options untouched, so this path works without them.
    if (!honourOption)
        return withRex;

    return static_cast<bool> (getAppOptions()->getValue (SettingsKeys::analyse_rex_files)) ? withRex
                                                                                           : withoutRex;
}

bool hasSupportedAudioExtension (const juce::String& path, bool honourOption)
{
    auto extension = extensionAfterLastDot (path, false);
    return extension.isNotEmpty() && getSupportedAudioExtensions (honourOption).contains (extension, true);
}

// Unlike hasSupportedAudioExtension(), takes a bare extension too: "wav" passes here and fails
// there. Both ignore case.
bool isSupportedAudioFile (const juce::String& text, bool honourOption)
{
    auto extension = extensionAfterLastDot (text, true);
    return extension.isNotEmpty() && getSupportedAudioExtensions (honourOption).contains (extension, true);
}

const juce::StringArray& getOpenableDocumentExtensions()
{
    static const juce::StringArray extensions{"pdf", "alp", "html", "txt"};
    return extensions;
}

bool isValidWindowsFileName (const juce::String& name)
{
    for (auto c : name)
        if (c < 32 || juce::String ("<>:\"/\\|?*").containsChar (c))
            return false;

    static const juce::StringArray reserved{"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                            "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                            "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

    // Upper-casing the name makes "nul" match as well as "NUL".
    if (reserved.contains (name.toUpperCase()))
        return false;

    // Windows drops a trailing dot, so "take." would end up naming "take".
    return !name.endsWithChar ('.');
}

} // namespace zel
