// Preset installers in temporary folders: the order and texts of the checks, the extension and
// digest comparisons, and where installFiles puts a file (never outside the install folder, and
// never losing the file it replaces).
#include <common/sv_test_support.h>
#include <import_formats/sv_content_installer.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// Downloads and install folder sit in one temporary folder. Only the downloads folder is made
// beforehand; the install folder is left for the tests or the installer to create.
class PresetFolders : public ::testing::Test
{
protected:
    svtest::TempFolder temp;
    juce::File downloads = temp / "downloads";
    juce::File target = temp / "Serum Presets/Presets/Sonivault";
    // What the installers are told is free, by default far more than these few bytes of presets.
    // It is read at the time of a check, so a test may change it after building its installer.
    juce::int64 freeBytes = 1 << 20;

    void SetUp() override { ASSERT_TRUE (downloads.createDirectory().wasOk()); }

    juce::File download (const juce::String& name, const juce::String& contents = "preset")
    {
        const auto file = downloads.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (contents));
        return file;
    }

    // An empty folder stands for the usual target here, so a test that wants an installer with an
    // empty folder has to build it directly. The installer calls back into the fixture and must
    // not outlive it.
    BasicPresetInstaller installer (const juce::String& patterns = "*.fxp", const juce::String& folder = {})
    {
        return BasicPresetInstaller (folder.isEmpty() ? target.getFullPathName() : folder, patterns,
                                     [this] (const juce::File&) { return freeBytes; });
    }

    // Root may read and write regardless of the permission bits, so checks that rely on a refusal
    // can't work there.
    static bool runningAsRoot() { return geteuid() == 0; }
};
} // namespace

//==============================================================================
TEST_F (PresetFolders, CheckFilesAnswersTheFirstFailingStepInOrder)
{
    const auto preset = download ("Lead.fxp");
    const auto other = download ("Other.fxp", "another preset");
    const auto noDot = download ("README");
    const auto upper = download ("Loud.FXP");
    const auto bank = download ("Bank.ksd");
    const auto wav = download ("Kick.wav");
    const auto missing = downloads.getChildFile ("gone.fxp");
    ASSERT_TRUE (target.getChildFile ("Pack").createDirectory().wasOk());
    // The same name with other contents, one level down: the check compares only with files
    // directly in the install folder.
    ASSERT_TRUE (target.getChildFile ("Pack/Other.fxp").replaceWithText ("only in a pack folder"));
    ASSERT_TRUE (target.getChildFile ("Same.fxp").replaceWithText ("same"));
    // "old" and the "new" of the download have the same length, so a comparison of sizes alone
    // would take them for the same file.
    ASSERT_TRUE (target.getChildFile ("Differs.fxp").replaceWithText ("old"));
    const auto same = download ("Same.fxp", "same");
    const auto differs = download ("Differs.fxp", "new");

    // Several cases fail in two ways, to fix the order. The missing file with no free space gives
    // 5, not 6, so the volume is judged first. The last list gives 7 for its second file and never
    // gets to the missing third. Free space has to exceed the total: the 6 bytes of "preset" don't
    // fit into exactly 6.
    const struct
    {
        const char* what;
        const char* patterns;
        juce::StringArray files;
        juce::int64 free;
        int expected;
    } cases[] = {
        {"a new preset", "*.fxp", {preset.getFullPathName()}, 1 << 20, 0},
        {"an empty list", "*.fxp", {}, 1 << 20, 0},
        {"upper-case extension against lower-case patterns", "*.fxp", {upper.getFullPathName()}, 1 << 20, 0},
        {"no extension at all", "*.fxp", {noDot.getFullPathName()}, 1 << 20, 0},
        {"substring of the patterns", "*.nmsv;*.ksd", {bank.getFullPathName()}, 1 << 20, 0},
        {"a name only in a pack sub-folder is not seen", "*.fxp", {other.getFullPathName()}, 1 << 20, 0},
        {"identical file in the folder", "*.fxp", {same.getFullPathName()}, 1 << 20, 1},
        {"different file in the folder", "*.fxp", {differs.getFullPathName()}, 1 << 20, 2},
        {"total size equal to the free space", "*.fxp", {preset.getFullPathName()}, preset.getSize(), 5},
        {"free space unknown", "*.fxp", {preset.getFullPathName()}, 0, 5},
        {"the volume check comes before the files", "*.fxp", {missing.getFullPathName()}, 0, 5},
        {"missing file", "*.fxp", {missing.getFullPathName()}, 1 << 20, 6},
        {"a folder is not a file", "*.fxp", {downloads.getFullPathName()}, 1 << 20, 6},
        {"empty path", "*.fxp", {""}, 1 << 20, 6},
        {"extension not among the patterns", "*.fxp", {wav.getFullPathName()}, 1 << 20, 7},
        {"first failing file in list order",
         "*.fxp",
         {preset.getFullPathName(), wav.getFullPathName(), missing.getFullPathName()},
         1 << 20,
         7},
    };

    for (const auto& c : cases)
    {
        // Must be set before the check runs, as the installer asks for it then.
        freeBytes = c.free;
        EXPECT_EQ (installer (c.patterns).checkFiles (c.files), c.expected) << c.what;
    }
}

TEST_F (PresetFolders, MissingFoldersAreCreatedAndUnusableOnesReported)
{
    const auto preset = download ("Lead.fxp");
    auto deep = installer();
    ASSERT_FALSE (target.exists());

    // Reaches the installer built above through its callback, and makes the volume step fail after
    // the folder step.
    freeBytes = 0;
    EXPECT_EQ (deep.checkFiles ({preset.getFullPathName()}), 5);
    EXPECT_TRUE (target.isDirectory()) << "made even though a later step failed";

    // An ordinary file where a folder would be needed, so nothing can be created below it.
    const auto blocker = temp / "a file";
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    for (auto folder :
         {juce::String(), juce::String ("relative/folder"), blocker.getChildFile ("below").getFullPathName()})
    {
        // Built directly because installer() would replace the empty folder with the target. The
        // free space is ample, so only the folder can cause the 3.
        BasicPresetInstaller direct (folder, "*.fxp",
                                     [] (const juce::File&) { return (juce::int64)1 << 20; });
        EXPECT_EQ (direct.checkFiles ({preset.getFullPathName()}), 3) << folder;
    }

    BasicPresetInstaller empty ({}, "*.fxp");
    EXPECT_EQ (empty.getResultText (3), "Installation directory does not exist - ");

    // Everything from here on depends on refused write access; the checks above have already run.
    if (runningAsRoot())
        GTEST_SKIP() << "write access is not refused to root";

    const auto locked = temp / "locked";
    ASSERT_TRUE (locked.createDirectory().wasOk());
    ASSERT_TRUE (locked.setReadOnly (true));
    EXPECT_EQ (installer ("*.fxp", locked.getFullPathName()).checkFiles ({preset.getFullPathName()}), 4);
    // installFiles() reports its own text for the folder it can't make, not the one that belongs
    // to code 4.
    EXPECT_EQ (
        installer ("*.fxp", locked.getFullPathName()).installFiles ({preset.getFullPathName()}, "Pack", true),
        "couldn't create pack folder");
    // Opened again just to make the pack folder, which is then locked itself. This tells a pack
    // folder that can't be created from one that exists but can't be written.
    ASSERT_TRUE (locked.setReadOnly (false));
    ASSERT_TRUE (locked.getChildFile ("Pack").createDirectory().wasOk());
    ASSERT_TRUE (locked.getChildFile ("Pack").setReadOnly (true));
    EXPECT_EQ (
        installer ("*.fxp", locked.getFullPathName()).installFiles ({preset.getFullPathName()}, "Pack", true),
        "pack folder is read-only");
    locked.getChildFile ("Pack").setReadOnly (false);
}

TEST_F (PresetFolders, ResultTextsNameTheFolderWhereItMatters)
{
    const auto checker = installer();
    const auto path = target.getFullPathName();

    // Only 3 and 4 add the folder. Codes on either side of the range, -1 and 8, share one text.
    const struct
    {
        int code;
        juce::String text;
    } cases[] = {
        {0, "No Error"},
        {1, "This file already exists"},
        {2, "There is a different file with this name"},
        {3, "Installation directory does not exist - " + path},
        {4, "Installation directory is read only - " + path},
        {5, "Installation Volume is full"},
        {6, "Unable to find file to install"},
        {7, "File extension not supported"},
        {8, "Unknown error"},
        {-1, "Unknown error"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (checker.getResultText (c.code), c.text) << c.code;
}

//==============================================================================
TEST_F (PresetFolders, InstallFilesCopiesIntoThePackFolderOrTheFolderItself)
{
    const auto preset = download ("Lead.fxp", "v1");
    auto copier = installer();

    // An empty text means success, here and below. With no files the install folder isn't even
    // created.
    EXPECT_EQ (copier.installFiles ({}, "Pack", true), "");
    EXPECT_FALSE (target.exists()) << "an empty list writes nothing";

    // The target doesn't exist yet, so this one call has to make the whole path down to the pack
    // folder.
    EXPECT_EQ (copier.installFiles ({preset.getFullPathName()}, "Bass Pack", true), "");
    EXPECT_EQ (target.getChildFile ("Bass Pack/Lead.fxp").loadFileAsString(), "v1");

    // Without a pack name the file goes straight into the install folder.
    EXPECT_EQ (copier.installFiles ({preset.getFullPathName()}, "", true), "");
    EXPECT_EQ (target.getChildFile ("Lead.fxp").loadFileAsString(), "v1");

    // A second install replaces the copy; no partial file is left beside it.
    ASSERT_TRUE (preset.replaceWithText ("v2"));
    EXPECT_EQ (copier.installFiles ({preset.getFullPathName()}, "Bass Pack", false), "");
    EXPECT_EQ (target.getChildFile ("Bass Pack/Lead.fxp").loadFileAsString(), "v2");
    EXPECT_EQ (target.getChildFile ("Bass Pack").getNumberOfChildFiles (juce::File::findFiles), 1);

    // Source and destination the same file, by case only: nothing to copy.
    auto inPlace = installer ("*.fxp", downloads.getFullPathName());
    // Upper-cases the whole path and then puts the real folder back, which leaves "LEAD.FXP" in
    // the downloads folder. Where case matters there is no such file, so an attempted copy would
    // fail; the empty answer shows that none was made.
    EXPECT_EQ (
        inPlace.installFiles ({preset.getFullPathName().toUpperCase().replace (
                                  downloads.getFullPathName().toUpperCase(), downloads.getFullPathName())},
                              "", true),
        "");
    EXPECT_EQ (preset.loadFileAsString(), "v2");

    // The pack folder is made before the source is opened, so it is there even though the copy
    // fails.
    EXPECT_EQ (copier.installFiles ({downloads.getChildFile ("gone.fxp").getFullPathName()}, "Pack", true),
               "Unable to copy File");
    EXPECT_TRUE (target.getChildFile ("Pack").isDirectory()) << "a made pack folder stays";
}

TEST_F (PresetFolders, PackNamesThatLeaveTheFolderAreRefusedBeforeAnythingIsWritten)
{
    const auto preset = download ("Lead.fxp");
    auto copier = installer();
    // Made in advance, so a refusal can only be due to the pack name.
    ASSERT_TRUE (target.createDirectory().wasOk());

    // "." and "a/b" would not leave the install folder but are refused as well: a pack name has to
    // name one folder directly inside it.
    for (auto packName : {"..", ".", "../../outside", "a/b", "/tmp"})
    {
        EXPECT_EQ (copier.installFiles ({preset.getFullPathName()}, packName, true),
                   "couldn't create pack folder")
            << packName;
    }

    juce::Array<juce::File> written;
    // Searches the whole temporary folder and its sub-folders, so a copy at any place in it would
    // show up beside the source.
    temp.get().findChildFiles (written, juce::File::findFiles, true, "Lead.fxp");
    EXPECT_EQ (written, juce::Array<juce::File> ({preset}));
    EXPECT_FALSE (temp.get().getChildFile ("outside").exists());

    // Names that merely look odd stay inside.
    for (auto packName : {"...", "Pack .. Two", "\\back"})
        EXPECT_EQ (copier.installFiles ({preset.getFullPathName()}, packName, true), "") << packName;

    EXPECT_TRUE (target.getChildFile ("Pack .. Two/Lead.fxp").existsAsFile());
}

TEST_F (PresetFolders, AFailedCopyKeepsTheFileItWouldHaveReplaced)
{
    const auto preset = download ("Lead.fxp", "new");
    const auto destination = target.getChildFile ("Pack/Lead.fxp");
    ASSERT_TRUE (destination.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (destination.replaceWithText ("the user's edited preset"));

    // Skipped for root, whose copy would succeed and replace the preset.
    if (runningAsRoot())
        GTEST_SKIP() << "an unreadable source is readable to root";

    ASSERT_TRUE (preset.setReadOnly (true));
    // Takes away read access: the source still exists, but opening it fails once the destination
    // is already there.
    ASSERT_EQ (chmod (preset.getFullPathName().toRawUTF8(), 0), 0);

    EXPECT_EQ (installer().installFiles ({preset.getFullPathName()}, "Pack", true), "Unable to copy File");
    EXPECT_EQ (destination.loadFileAsString(), "the user's edited preset");
    // One file means that the failed attempt left no partial copy beside the preset.
    EXPECT_EQ (destination.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);

    chmod (preset.getFullPathName().toRawUTF8(), 0644);
}
