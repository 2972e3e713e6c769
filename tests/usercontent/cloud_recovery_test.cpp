// The cloud storage folder's flag, repaired once per run when the first sync finds it missing.

#include "uc_test_library.h"

#include <common/sv_test_support.h>
#include <database/sv_archive_database.h>
#include <foundation/sv_message_manager.h>
#include <usercontent/sv_user_content.h>
#include <zel/zel_app_options.h>

namespace
{
// The tests store this mask to mark an item and flagged() tests against the same mask, so both
// sides agree on which bits count.
constexpr juce::uint64 cloudFlag = CloudItemFlags::mask (CloudItemFlags::CLOUD_STORAGE);

// The manager is built on the bus, so a message posted there is how the tests start the check.
// Each test gets a new manager, which makes it a run of its own.
class CloudRecoveryTest : public ::testing::Test
{
protected:
    CloudRecoveryTest()
    {
        manager = std::make_unique<UserContent> (library.database, archive, *zel::getAppOptions(), nullptr, bus,
                                                 nullptr, nullptr);
    }

    ~CloudRecoveryTest() override
    {
        // The manager ends first, while the bus, the archive and the library it was given still
        // exist. Messages still queued are then delivered before those members go too.
        manager.reset();
        svtest::deliverPendingMessages();
    }

    /** Posts "the sync queue has run empty" and lets the repair, if any, finish. */
    void syncRunsEmpty()
    {
        bus.post<SimpleMessageManager::MessageNoContent<33>>();
        // Delivery comes before the wait: a job started by the message is not in the pool until
        // the message is handled, and an empty pool would end the wait at once.
        svtest::deliverPendingMessages();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return manager->getJobPool().getNumJobs() == 0; }));
    }

    bool flagged (const juce::Uuid& uuid) { return (library.item (uuid).getSyncFlag() & cloudFlag) != 0; }

    svtest::TempFolder folder;
    svtest::RecordingNotify notices;
    uctest::TestLibrary library;
    ArchiveDatabase archive{folder / "archive.db"};
    SimpleMessageManager bus;
    std::unique_ptr<UserContent> manager;
};

TEST_F (CloudRecoveryTest, AFolderThatLostItsFlagIsRepairedOncePerRun)
{
    // The folder is recognised although its name is written in another case. Of the four items in
    // this tree, kept already has the flag, so storage, inner and lost make up the 3 items in the
    // log record.
    const auto storage = library.addFolder (SpecialUuids::rootItem, "cloud STORAGE", 0);
    const auto inner = library.addFolder (storage, "drums", 0);
    const auto kept = library.addFile (inner, "kick.wav", cloudFlag);
    const auto lost = library.addFile (inner, "snare.wav", 0);
    library.addFolder (SpecialUuids::rootItem, "Other", 0);

    uctest::UsageLogCapture capture;
    syncRunsEmpty();

    for (const auto& uuid : {storage, inner, kept, lost})
        EXPECT_TRUE (flagged (uuid));

    // The flag is lost again, but the check is made only once per run.
    library.item (storage).setSyncFlag (0);
    syncRunsEmpty();
    EXPECT_FALSE (flagged (storage));

    const auto repairs = capture.finishAndFind ("Recovered missing Cloud Storage as per QRX-818.");
    ASSERT_EQ (repairs.size(), 1);
    EXPECT_TRUE (repairs[0].contains ("Operation updated flags for 3 items."));
    EXPECT_TRUE (repairs[0].contains ("WARNING"));
}

TEST_F (CloudRecoveryTest, AFlaggedFolderNeedsNoRepair)
{
    const auto storage = library.addFolder (SpecialUuids::rootItem, "Cloud Storage", cloudFlag);
    // The check goes by the folder's own flag: as that is in place, this file stays unflagged.
    const auto unflagged = library.addFile (storage, "kick.wav", 0);

    uctest::UsageLogCapture capture;
    syncRunsEmpty();

    EXPECT_FALSE (flagged (unflagged));
    EXPECT_TRUE (capture.finishAndFind ("Cloud Storage Root").isEmpty());
}

TEST_F (CloudRecoveryTest, WithoutAnyCloudStorageFolderTheUserIsToldOnce)
{
    // The name merely begins with the one looked for, which does not make this the storage folder.
    library.addFolder (SpecialUuids::rootItem, "Cloud Storage backup", 0);

    uctest::UsageLogCapture capture;
    syncRunsEmpty();
    syncRunsEmpty();

    const auto lines = capture.finishAndFind ("Cloud Storage Root not present after sync and recover.");
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains ("ERROR"));
    EXPECT_TRUE (capture.finishAndFind ("QRX-818").isEmpty());
}
} // namespace
