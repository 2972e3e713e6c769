/*
 * Checks how zel turns names into decisions and paths: which files count as audio, which folder an
 * account or server gets, which names Windows accepts and where assets lie. The tests are mostly
 * tables of cases, with SCOPED_TRACE naming the row that failed. Options are set through
 * ScopedAppOption objects whose scope is one test or one loop pass, because the folder and
 * extension functions read stored options as well as their arguments. Some tests write below the
 * real data and assets folders and delete what they made at the end.
 */
#include "common/sv_test_support.h"
#include <common/sv_scoped_app_option.h>

#include <zel/zel_app_options.h>
#include <zel/zel_asset_drawables.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <set>

namespace
{

using svtest::ScopedAppOption;

//==============================================================================
TEST (DataFolders, AudioExtensionIsTakenAfterTheLastSeparatorOnly)
{
    // Fixes the option for the whole test, so a stored setting cannot influence the calls below,
    // which pass true as the second argument.
    const ScopedAppOption noRex (SettingsKeys::analyse_rex_files, false);

    struct Case
    {
        const char* path;
        bool expected;
    };

    // Both kinds of separator end a folder name, even mixed: in "C:\my.folder/kick" the last
    // separator is the slash, what follows is "kick", and the dot in the folder name must not
    // count. Only the last extension matters, so "kick.wav.zip" is a zip. A bare "wav" has no dot
    // and therefore no extension here.
    const Case cases[] = {
        {"C:\\Samples\\kick.WAV", true},
        {"/home/me/loops/pad.aiff", true},
        {"kick.Flac", true},
        {"C:\\my.folder\\kick", false},
        {"/home/me/my.folder/kick", false},
        {"C:\\my.folder/kick", false},
        {"kick.wav.zip", false},
        {"kick.", false},
        {"wav", false},
        {"", false},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (zel::hasSupportedAudioExtension (c.path, true), c.expected);
    }
}

TEST (DataFolders, RexFilesCountOnlyWhileTheOptionAllowsThem)
{
    struct Case
    {
        const char* description;
        juce::var optionValue;
        bool expected;
    };

    // Text values are what the option reads as after a restart.
    const Case cases[] = {
        {"absent", juce::var(), false}, {"false", false, false}, {"true", true, true},
        {"text 1", "1", true},          {"text 0", "0", false},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Constructed inside the loop, so one case's option value is gone before the next case
        // sets its own.
        const ScopedAppOption rex (SettingsKeys::analyse_rex_files, c.optionValue);

        EXPECT_EQ (zel::hasSupportedAudioExtension ("loop.rx2", true), c.expected);
        EXPECT_EQ (zel::hasSupportedAudioExtension ("/loops/LOOP.REX", true), c.expected);
        EXPECT_EQ (zel::isSupportedAudioFile ("rx2", true), c.expected);

        // With false as the second argument the option is not consulted: REX names count in all
        // five cases, also where the option is absent or false.
        EXPECT_TRUE (zel::hasSupportedAudioExtension ("loop.rx2", false));
        EXPECT_TRUE (zel::isSupportedAudioFile ("rex", false));
        EXPECT_TRUE (zel::hasSupportedAudioExtension ("loop.wav", true));
    }
}

TEST (DataFolders, IsSupportedAudioFileTakesABareWordAsTheExtension)
{
    struct Case
    {
        const char* text;
        bool expected;
    };

    // Unlike hasSupportedAudioExtension(), which refuses a bare "wav", this function accepts
    // "flac" as if it were an extension. The fallback must not reach paths:
    // "/samples/my.folder/kick" has no extension and stays refused.
    const Case cases[] = {
        {"flac", true},
        {"FLAC", true},
        {"/samples/kick.wav", true},
        {"archive.zip", false},
        {"zip", false},
        {"/samples/my.folder/kick", false},
        {"", false},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (zel::isSupportedAudioFile (c.text, false), c.expected);
    }
}

//==============================================================================
TEST (DataFolders, EnvironmentFolderFollowsTheServerSelection)
{
    // An empty user option together with the empty name passed below selects the shared "_global"
    // folder, which the expected paths start from.
    const ScopedAppOption noUser (SettingsKeys::username, juce::var());

    struct Case
    {
        const char* description;
        juce::var selection;
        const char* serverFolder;
    };

    const Case cases[] = {
        {"1", 1, "staging"},       {"2", 2, "dev"}, {"3", 3, "local"},
        {"2 as text", "2", "dev"}, {"0", 0, ""},    {"absent", juce::var(), ""},
    };

    const auto global = zel::getUserAppDataFolder().getChildFile ("_global");

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const ScopedAppOption server (SettingsKeys::server_selection, c.selection);

        // Selection 2 gives "_global/dev/x.db", while 0 or an absent option adds no server level
        // and gives "_global/x.db".
        const auto expected = juce::String (c.serverFolder).isEmpty()
                                  ? global.getChildFile ("x.db")
                                  : global.getChildFile (c.serverFolder).getChildFile ("x.db");

        EXPECT_EQ (zel::getEnvironmentDataFolder ("x.db", "", false), expected);
    }
}

TEST (DataFolders, EnvironmentFolderUsesTheGivenOrElseTheStoredUserName)
{
    // Stored so that the first call, with an empty name, has something to fall back on; "bob" in
    // the second call must win over it.
    const ScopedAppOption storedUser (SettingsKeys::username, "alice");
    const ScopedAppOption server (SettingsKeys::server_selection, 2);
    const auto root = zel::getUserAppDataFolder();

    EXPECT_EQ (zel::getEnvironmentDataFolder ("x.db", "", false), root.getChildFile ("alice/dev/x.db"));
    EXPECT_EQ (zel::getEnvironmentDataFolder ("x.db", "bob", false), root.getChildFile ("bob/dev/x.db"));
    // The expected folder is computed, not spelled out, because '@' makes the name go through the
    // renaming that the account name tests below examine.
    EXPECT_EQ (zel::getEnvironmentDataFolder ("x.db", "ab@c.com", false),
               root.getChildFile (zel::getAccountFolderName ("ab@c.com")).getChildFile ("dev/x.db"));

    // An empty file name gives the folder itself, created on request.
    const auto folder = zel::getEnvironmentDataFolder ({}, "carol", true);
    EXPECT_EQ (folder, root.getChildFile ("carol/dev"));
    EXPECT_TRUE (folder.isDirectory());
    // Deletes "carol" and not just "carol/dev", since the call above created both levels in the
    // real data folder.
    folder.getParentDirectory().deleteRecursively();
}

//==============================================================================
TEST (DataFolders, LegalAccountNamesAreUsedAsTheyAre)
{
    EXPECT_EQ (zel::getAccountFolderName (""), "_global");

    // The non-ASCII name is given as UTF-8 bytes and needs String::fromUTF8(); the plain char
    // pointer constructor of juce::String is meant for ASCII.
    for (auto* name : {"alice", "bob.smith", "Jos\xc3\xa9 M\xc3\xbcller", "user_42"})
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (zel::getAccountFolderName (juce::String::fromUTF8 (name)), juce::String::fromUTF8 (name));
    }
}

TEST (DataFolders, AccountNamesThatLoseCharactersGetDistinctSafeFolders)
{
    // "ab@c.com" and "a@bc.com" both lose their '@' to the same text; "..", "." and "_global"
    // would point outside the account's own folder or into the shared one.
    const juce::StringArray lossyNames{"a/b:c", "ab@c.com", "a@bc.com", "..",   ".",
                                       "...",   "   ",      "_global",  "a\\b", "a#b"};
    const juce::StringArray legalNames{"alice", "bob.smith", "abc.com", "abc", "ab", "a.b"};

    const auto dataFolder = zel::getUserAppDataFolder();
    // Collects the folder names across the loop; insert() reports false in its second member when
    // an earlier name already got the same folder.
    std::set<juce::String> results;

    for (auto& name : lossyNames)
    {
        SCOPED_TRACE (name);
        const auto folderName = zel::getAccountFolderName (name);

        EXPECT_EQ (zel::getAccountFolderName (name), folderName) << "not stable between calls";
        EXPECT_TRUE (folderName.isNotEmpty());
        // createLegalFileName() strips what a file name may not hold, so an unchanged result means
        // there was nothing to strip.
        EXPECT_EQ (juce::File::createLegalFileName (folderName), folderName);
        // A name of only dots and spaces would pass the check above, yet "." and ".." mean other
        // folders.
        EXPECT_FALSE (folderName.removeCharacters (".").trim().isEmpty()) << folderName;
        // Resolves the name as a path: the result has to lie directly in the data folder, neither
        // above it nor deeper.
        EXPECT_EQ (dataFolder.getChildFile (folderName).getParentDirectory(), dataFolder);
        EXPECT_TRUE (results.insert (folderName).second) << folderName << " given to two names";

        EXPECT_NE (folderName, zel::getAccountFolderName ({}));

        for (auto& legal : legalNames)
            EXPECT_NE (folderName, zel::getAccountFolderName (legal));

        // Someone could sign up with the folder name itself; they must not get this folder.
        EXPECT_NE (zel::getAccountFolderName (folderName), folderName) << folderName;
    }
}

//==============================================================================
TEST (DataFolders, WindowsFileNameRules)
{
    struct Case
    {
        juce::String name;
        bool expected;
    };

    // Device names are refused in either case, but only as the whole name: "CON.txt", "COM10" and
    // "console" pass. The control character is joined in separately because in a literal "\x01b"
    // the b would be read as another hex digit. An empty name passes.
    const Case cases[] = {
        {"CON", false},       {"com1", false},
        {"Lpt9", false},      {"nul", false},
        {"name.", false},     {"a|b", false},
        {"a<b", false},       {"a:b", false},
        {"a?b", false},       {"a*b", false},
        {"a\"b", false},      {"a/b", false},
        {"a\\b", false},      {"a" + juce::String::charToString (1) + "b", false},
        {"tab\there", false}, {"CON.txt", true},
        {"COM10", true},      {"console", true},
        {"Loops", true},      {"my loop 01.wav", true},
        {"", true},
    };

    for (auto& c : cases)
    {
        // Spells out the tab and the control character, which would be unreadable in a failure
        // message.
        SCOPED_TRACE (c.name.replace ("\t", "\\t").replace (juce::String::charToString (1), "\\x01"));
        EXPECT_EQ (zel::isValidWindowsFileName (c.name), c.expected);
    }
}

TEST (DataFolders, AssetFilesLiveUnderTheAssetsFolder)
{
    // Without the variable the path is empty and the assertion below ends the test before any path
    // is compared.
    const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));
    ASSERT_TRUE (assets.isDirectory());

    const auto scheme = zel::getAssetFile ("views", "schemes7");

    EXPECT_EQ (scheme, assets.getChildFile ("views").getChildFile ("schemes7"));
    EXPECT_TRUE (scheme.isAChildOf (assets));
}

TEST (DataFolders, AssetDrawablesLoadFromTheAssetsFolder)
{
    const auto icon = zel::getAssetFile ("icons", "square.svg");
    // The folder has to exist before a file can be written into it; getAssetFile() is only relied
    // on for the path.
    ASSERT_TRUE (icon.getParentDirectory().createDirectory());
    ASSERT_TRUE (icon.replaceWithText ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                       "<rect width=\"10\" height=\"10\"/></svg>"));

    auto drawable = zel::loadAssetDrawable ("icons", "square.svg");
    ASSERT_NE (drawable, nullptr);
    EXPECT_EQ (drawable->getDrawableBounds().toNearestInt(), juce::Rectangle<int> (0, 0, 10, 10));

    EXPECT_EQ (zel::loadAssetDrawable ("icons", "missing.svg"), nullptr);

    // Differs from the missing file above: this one exists and can be read, but its text is no
    // drawing, and the loader must again answer with nullptr.
    const auto notAnImage = zel::getAssetFile ("icons", "broken.svg");
    ASSERT_TRUE (notAnImage.replaceWithText ("this is not a drawing"));
    EXPECT_EQ (zel::loadAssetDrawable ("icons", "broken.svg"), nullptr);

    icon.getParentDirectory().deleteRecursively();
}

} // namespace
