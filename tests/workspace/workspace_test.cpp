// The workspace's files over a view stack and an audition player: which file a save replaces and
// how many old saves stay, a file standing where the folder should be, and the slow-save record.
// What the browser's pages write into the record, and the start-up's choice, are the browser's
// tests (tests/shell/workspace_test.cpp).

#include <auditionplayer/audition_player_fixture.h>

#include <audition/audition_test_helpers.h>
#include <browser/sv_workspace_data.h>
#include <common/sv_test_support.h>
#include <foundation/z_crash_submitter.h>
#include <workspace/sv_workspace.h>

namespace
{
class WorkspaceFilesTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset(); // the player makes its own
        ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, 48000.0), juce::String());
        player = std::make_unique<AuditionPlayer> (makePlayerContext(), harness.stack);
        workspace = std::make_unique<Workspace> (harness.stack, *player);
        folder().deleteRecursively();
    }

    void TearDown() override
    {
        workspace.reset();
        player.reset();
        deviceManager.closeAudioDevice();
        folder().deleteRecursively();
        MixSessionFixture::TearDown();
    }

    static juce::File folder() { return Workspace::getFolder(); }
    static juce::File fileNamed (const juce::String& name) { return folder().getChildFile (name); }

    /** A workspace file holding one address tab, "sonivault://page/" + the page path. */
    static void writeWorkspaceWithPage (const juce::File& file, const juce::String& pagePath)
    {
        WorkspaceData record;
        record.addUrl ("sonivault://page/" + pagePath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (record.writeToFile (file));
    }

    svtest::TempFolder logFolder;
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    std::unique_ptr<AuditionPlayer> player;
    std::unique_ptr<Workspace> workspace;
};

//==============================================================================
TEST_F (WorkspaceFilesTest, ReplacedFilesBecomeOldSavesOfWhichTenRemain)
{
    const auto now = juce::Time::currentTimeMillis();

    const struct
    {
        const char* what;
        int kind;
        bool targetExists;
        const char* newOldSave; // the name the replaced file moves to; empty when none
        const char* deleted;    // the old save pruned; empty when none
    } cases[] = {
        {"the autosave replaced: the eleventh old save drops the oldest", Workspace::autoSave, true,
         "oldSave11.svstate", "oldSave4.svstate"},
        {"a first user layout: ten old saves stay as they are", Workspace::user, false, "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder().deleteRecursively();

        // Ten old saves, oldSave4 the oldest though not the first by name.
        for (int i = 1; i <= 10; ++i)
        {
            const auto file = fileNamed ("oldSave" + (i == 1 ? juce::String() : juce::String (i)) + ".svstate");
            writeWorkspaceWithPage (file, "old" + juce::String (i));
            ASSERT_TRUE (file.setLastModificationTime (juce::Time (now - (i == 4 ? 900000 : 100000 - i * 1000))));
        }

        writeWorkspaceWithPage (fileNamed ("onClose.svstate"), "onClose");
        writeWorkspaceWithPage (fileNamed ("autoSave.svstate"), c.targetExists ? "previous" : "autoSave");

        ASSERT_TRUE (workspace->save (c.kind));

        const auto oldSaves = folder().findChildFiles (juce::File::findFiles, false, "oldSave*.svstate");
        EXPECT_EQ (oldSaves.size(), 10);

        if (*c.newOldSave != 0)
        {
            const auto moved = fileNamed (c.newOldSave);
            ASSERT_TRUE (moved.existsAsFile());
            WorkspaceData record;
            ASSERT_TRUE (record.readFromFile (moved));
            EXPECT_EQ (record.getUrls(), juce::StringArray ("sonivault://page/previous"));
        }

        if (*c.deleted != 0)
        {
            EXPECT_FALSE (fileNamed (c.deleted).exists());
        }

        EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles), c.targetExists ? 12 : 13);
    }
}

TEST_F (WorkspaceFilesTest, AFileWhereTheFolderShouldBeIsMovedAside)
{
    ASSERT_TRUE (folder().replaceWithText ("not a folder"));

    ASSERT_TRUE (workspace->save (Workspace::onClose));
    EXPECT_TRUE (fileNamed ("onClose.svstate").existsAsFile());

    const auto aside = folder().getParentDirectory().findChildFiles (juce::File::findFiles, false, "workspaceState*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (aside[0].loadFileAsString(), "not a folder");
    aside[0].deleteFile();
}

TEST_F (WorkspaceFilesTest, ASaveSlowerThanTheThresholdIsLoggedWithItsDuration)
{
    const juce::String record ("Workspace::save() completed");

    workspace->setSlowSaveThreshold (1000000);
    ASSERT_TRUE (workspace->save (Workspace::autoSave));
    EXPECT_TRUE (svtest::usageLogLinesWith (logFolder.get(), record).isEmpty());

    // Every save takes longer than -1 ms.
    workspace->setSlowSaveThreshold (-1);
    ASSERT_TRUE (workspace->save (Workspace::autoSave));
    const auto lines = svtest::usageLogLinesWith (logFolder.get(), record);
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains ("duration_ms")) << lines[0];
}

TEST_F (WorkspaceFilesTest, NothingIsWrittenOnCloseBeforeTheStartUpChoice)
{
    // A quit during the start-up must not replace the last workspace with the first pages alone.
    writeWorkspaceWithPage (fileNamed ("onClose.svstate"), "last");
    workspace->saveOnClose();

    WorkspaceData record;
    ASSERT_TRUE (record.readFromFile (fileNamed ("onClose.svstate")));
    EXPECT_EQ (record.getUrls(), juce::StringArray ("sonivault://page/last"));
    EXPECT_FALSE (workspace->isAutosaveRunning());

    // Once the choice is made, the closing save writes and the autosave stops.
    workspace->restore (fileNamed ("missing.svstate"), false);
    EXPECT_TRUE (workspace->isAutosaveRunning());
    workspace->saveOnClose();
    EXPECT_FALSE (workspace->isAutosaveRunning());
    WorkspaceData written;
    ASSERT_TRUE (written.readFromFile (fileNamed ("onClose.svstate")));
    EXPECT_TRUE (written.getUrls().isEmpty());
}
} // namespace
