// Where an item's file lies on disk, and the local-file state read back from it.

#include "library_test_rows.h"

#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>

#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace cloudfiletest
{
// Builds a small library of rows and checks the path an item derives from them, then the state it
// stores after looking at that path on disk. SetUp writes the rows, and both tests read them back
// through item(), which calls forUuid anew each time, so a change made through one item is
// expected to be seen by the next. The rows create nothing on disk; a test that needs a file makes
// it itself.
class CloudItemFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        svtest::insertLibraryRow (db.getDb(), pack, SpecialUuids::rootItem, "Pack", true);
        svtest::insertLibraryRow (db.getDb(), kicks, pack, "Kicks", true);
        svtest::insertLibraryRow (db.getDb(), kick, kicks, "kick.wav", false);
        // Two nested rows named ".." turn the path of escape.wav into Pack/../../escape.wav, where
        // the second step up would leave the library folder.
        svtest::insertLibraryRow (db.getDb(), up1, pack, "..", true);
        svtest::insertLibraryRow (db.getDb(), up2, up1, "..", true);
        svtest::insertLibraryRow (db.getDb(), escaping, up2, "escape.wav", false);
    }

    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (db, uuid); }

    // Asks the item for its folder name instead of assuming "Pack", so the expected paths hold
    // whatever getFolderName() gives.
    juce::File packFolder() { return libraryFolder.get().getChildFile (item (pack).getFolderName()); }

    svtest::TempFolder libraryFolder, elsewhere;
    // Needs libraryFolder declared above it, since members are initialised in declaration order
    // and the option takes its path.
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    const juce::Uuid pack, kicks, kick, up1, up2, escaping;
};

TEST_F (CloudItemFileTest, TheDonorFileOrThePlaceInsideTheLibrary)
{
    EXPECT_EQ (item (kick).getFile(), packFolder().getChildFile ("Kicks").getChildFile ("kick.wav"));
    EXPECT_EQ (item (escaping).getFile(), juce::File()) << "names from the service must not lead out";
    EXPECT_EQ (CloudItem().getFile(), juce::File());
    EXPECT_EQ (item (juce::Uuid()).getFile(), juce::File()) << "no row";

    // An absolute donor path wins wherever it is; a relative one is ignored.
    const auto donor = elsewhere.get().getChildFile ("my kick.wav");
    // The donor file is not created on disk and its path still comes back, so getFile() does not
    // depend on the file existing.
    item (escaping).setAttribute (DatabaseIds::donorFile, donor.getFullPathName());
    EXPECT_EQ (item (escaping).getFile(), donor);
    item (kick).setAttribute (DatabaseIds::donorFile, "relative/kick.wav");
    EXPECT_EQ (item (kick).getFile(), packFolder().getChildFile ("Kicks").getChildFile ("kick.wav"));

    {
        const svtest::ScopedAppOption noLocation (SettingsKeys::libraryLocation, juce::String());
        // The options announce the change once it has been saved, on the message thread.
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return item (kick).getFile() == juce::File(); }));
    }
}

TEST_F (CloudItemFileTest, TheLocalFileStateFollowsTheDisk)
{
    const auto file = item (kick).getFile();
    item (kick).setLocalFileState (2); // downloading
    EXPECT_EQ (item (kick).getLocalFileState(), 2);

    // No kick.wav exists yet, so the check returns false and replaces state 2 with 0.
    EXPECT_FALSE (item (kick).updateLocalFileFlag());
    EXPECT_EQ (item (kick).getLocalFileState(), 0);

    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    EXPECT_TRUE (item (kick).updateLocalFileFlag());
    EXPECT_EQ (item (kick).getLocalFileState(), 1);

    // A folder where the file should be is no file.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory());
    EXPECT_FALSE (item (kick).updateLocalFileFlag());
    EXPECT_EQ (item (kick).getLocalFileState(), 0);

    // Only the state's bits change.
    item (kick).setFlagBit (CloudItemFlags::HIDDEN, true);
    // 7 is binary 111 and 1 is 001, so the second call has to clear two bits; merely OR-ing the
    // new state in would leave 7. HIDDEN, set beforehand, must come through both calls.
    item (kick).setLocalFileState (7);
    item (kick).setLocalFileState (1);
    EXPECT_EQ (item (kick).getSyncFlag(), CloudItemFlags::mask (CloudItemFlags::HIDDEN) |
                                              CloudItemFlags::mask (CloudItemFlags::LOCAL_FILE_STATE_0));
}
} // namespace cloudfiletest
