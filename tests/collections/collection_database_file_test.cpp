// Where a collection's own database lives: "<dashed uuid>.db" in "collectionDbs" of the stored
// user's account folder; the account folder is made on the way, nothing below it.

#include <collections/sv_collection_database_file.h>
#include <common/sv_scoped_app_option.h>

#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

TEST (CollectionDatabaseFile, NamesTheDashedUuidInTheAccountsCollectionFolderAndCreatesOnlyTheAccountFolder)
{
    // A new random name on each run, so no folder from an earlier run can be in the way.
    const auto user = "collections-" + juce::Uuid().toDashedString();
    const svtest::ScopedAppOption storedUser (SettingsKeys::username, user);
    const svtest::ScopedAppOption server (SettingsKeys::server_selection, 0);

    const auto account = zel::getUserAppDataFolder().getChildFile (user);
    ASSERT_FALSE (account.exists()) << "a fresh account";

    // Sixteen different bytes, so a swapped order would show in the name: the first four give
    // "a1b2c3d4".
    const juce::uint8 bytes[] = {0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0xa7, 0xb8,
                                 0xc9, 0xd0, 0xe1, 0xf2, 0xa3, 0xb4, 0xc5, 0xd6};
    const auto file = getCollectionDatabaseFile (juce::Uuid (bytes));

    EXPECT_EQ (file.getFileName(), "a1b2c3d4-e5f6-a7b8-c9d0-e1f2a3b4c5d6.db");
    // 36 characters for the dashed uuid and 3 for ".db".
    EXPECT_EQ (file.getFileName().length(), 39);
    EXPECT_EQ (file.getParentDirectory(), account.getChildFile ("collectionDbs"));
    EXPECT_TRUE (account.isDirectory());
    EXPECT_FALSE (file.getParentDirectory().exists());
    EXPECT_FALSE (file.exists());

    // The null uuid gets a path like any other id; refusing it is left to the caller.
    EXPECT_EQ (getCollectionDatabaseFile (juce::Uuid::null()).getFileName(),
               "00000000-0000-0000-0000-000000000000.db");

    // The call above left the account folder on disk, so the test removes it.
    account.deleteRecursively();
}
