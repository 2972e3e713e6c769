// Drops onto the device views, driven against the simulated sampler: files and device items onto
// RAM slots and tracks, and files, RAM slots and drive items onto the drive tree's folders.

#include "elektron_drops_fixture.h"

#include <elektron_views/sv_elektron_list_rows.h>

namespace
{
/** A drive tree item standing for one entry, as the drive tree's items do for a drag. */
struct DraggedDriveEntry : juce::TreeViewItem, ElektronDragInfo
{
    explicit DraggedDriveEntry (ElektronDriveEntry e) : entry (std::move (e)) {}
    bool mightContainSubItems() override { return false; }
    ElektronDriveEntry getDriveEntry() const override { return entry; }
    ElektronDriveEntry entry;
};

using ElektronDropsTest = elektron_views::ElektronDropsFixture;

TEST_F (ElektronDropsTest, AFileOnATrackIsUploadedLoadedAndAssignedThenTheListIsReadAgain)
{
    ASSERT_NO_FATAL_FAILURE (connectWithLists());
    const auto first = writeWav ("first.wav", 4800);
    const auto second = writeWav ("second.wav", 2400);

    // The last track plays the demo's bass; the file takes its place.
    ASSERT_EQ (tracks->getUsage().tracks.size(), 4u);
    ElektronDeviceListTrackRow row (*tracks, context, tracks->getUsage().tracks[3]);
    row.filesDropped ({first.getFullPathName(), second.getFullPathName()}, 0, 0);
    EXPECT_EQ (spinner, std::vector<bool>{true});

    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [this] { return tracks->getUsage().tracks[3].size == deviceSizeOf (4800); }, 90000))
        << "only the first file is loaded";
    waitForDevice();
    EXPECT_EQ (spinner, (std::vector<bool>{true, false, true, false})) << "the drop's, then the refresh's";
    const auto track = sampler->getTracks()[3];
    EXPECT_NE (track.ramSlot, 0);
    EXPECT_EQ (track.size, deviceSizeOf (4800));
    EXPECT_EQ (tracks->getUsage().tracks[3].slot, (int)track.ramSlot);
    EXPECT_TRUE (tracks->getUsage().tracks[3].sample.getPath().contains ("first"));
}

TEST_F (ElektronDropsTest, ADriveFileOnARamSlotIsLoadedFromTheDriveWithoutUpload)
{
    ASSERT_NO_FATAL_FAILURE (connectWithLists());
    const auto pluck = driveFile ("/Demo/Synth/Pluck");
    const auto pluckSize = (std::uint32_t)pluck.getSize();
    juce::TreeView source;
    source.setRootItem (new DraggedDriveEntry (ElektronDriveEntry (false, "/Demo/Synth/Pluck", &device())));
    source.getRootItem()->setSelected (true, true);

    ElektronDeviceListRamRow row (*ram, context, ram->getUsage().ram[5]);
    row.itemDropped ({ElektronDragDescriptions::driveItem, &source, {}});
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return ram->getUsage().ram[5].size != 0; }, 90000));
    EXPECT_EQ (sampler->getRamSlots()[5].size, pluckSize);
    EXPECT_EQ (ram->getUsage().ram[5].sample.getPath(), "/Demo/Synth/Pluck");
    EXPECT_EQ (juce::File (pluck).getSize(), (juce::int64)pluckSize);
    source.deleteRootItem();
}

TEST_F (ElektronDropsTest, FilesOnAFolderStopAtTheFirstFailureAndFilesOnTheTopLevelAreListed)
{
    ASSERT_NO_FATAL_FAILURE (connectWithTree());
    const auto one = writeWav ("one.wav", 480);
    const auto missing = localFolder / "missing.wav";
    const auto three = writeWav ("three.wav", 480);
    const auto before = driveFile ("/Demo/Synth").getNumberOfChildFiles (juce::File::findFiles);

    find ("/Demo/Synth")
        ->filesDropped ({one.getFullPathName(), missing.getFullPathName(), three.getFullPathName()}, 0);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !notify.shown.empty(); }, 90000));
    EXPECT_EQ (notify.shown[0].title, "Copy Failed: File does not exist: " + missing.getFullPathName());
    EXPECT_EQ (notify.shown[0].message, "File does not exist: " + missing.getFullPathName());
    ASSERT_NO_FATAL_FAILURE (waitForListing());
    EXPECT_EQ (driveFile ("/Demo/Synth").getNumberOfChildFiles (juce::File::findFiles), before + 1)
        << "the first is written, the third not tried";
    ASSERT_NE (find ("/Demo/Synth"), nullptr);
    EXPECT_EQ (find ("/Demo/Synth")->getNumSubItems(), before + 1) << "the folder is listed again";

    // Dropped below the last row: into "/", and the top level is listed again.
    const auto topLevel = tree->getRootItem()->getNumSubItems();
    dynamic_cast<TreeItem*> (tree->getRootItem())->filesDropped ({three.getFullPathName()}, 0);
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return tree->getRootItem()->getNumSubItems() == topLevel + 1; }, 90000));

    // A sample takes files into its own folder.
    ASSERT_NO_FATAL_FAILURE (waitForListing());
    ASSERT_NE (find ("/Demo/Drums/Kick"), nullptr);
    find ("/Demo/Drums/Kick")->filesDropped ({one.getFullPathName()}, 0);
    const auto drums = driveFile ("/Demo/Drums").getNumberOfChildFiles (juce::File::findFiles);
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return driveFile ("/Demo/Drums").getNumberOfChildFiles (juce::File::findFiles) == drums + 1; },
        90000));
}

TEST_F (ElektronDropsTest, RamSlotsAndDriveItemsMoveIntoFoldersAndImpossibleMovesAreRefusedFirst)
{
    ASSERT_NO_FATAL_FAILURE (connectWithTree());

    // Only folders take drags, and only the device views' and the library's.
    auto* synth = find ("/Demo/Synth");
    EXPECT_TRUE (synth->isInterestedInDragSource ({ElektronDragDescriptions::ramItem, nullptr, {}}));
    EXPECT_TRUE (
        synth->isInterestedInDragSource ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}}));
    EXPECT_FALSE (synth->isInterestedInDragSource ({"other", nullptr, {}}));
    EXPECT_FALSE (find ("/Demo/Drums/Kick")
                      ->isInterestedInDragSource ({ElektronDragDescriptions::ramItem, nullptr, {}}));

    // RAM slot 1 holds the kick: its file moves into the folder, both folders are listed again.
    ElektronDeviceListRamRow kick (*ram, context, ram->getUsage().ram[0]);
    ASSERT_EQ (kick.getDriveEntry().getPath(), "/Demo/Drums/Kick");
    synth->itemDropped ({ElektronDragDescriptions::ramItem, &kick, {}}, 0);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return find ("/Demo/Synth/Kick") != nullptr; }, 90000));
    ASSERT_NO_FATAL_FAILURE (waitForListing());
    EXPECT_TRUE (driveFile ("/Demo/Synth/Kick").existsAsFile());
    EXPECT_EQ (find ("/Demo/Drums/Kick"), nullptr);

    // A folder into itself or below itself, or onto a name the folder holds: refused, nothing sent.
    struct Case
    {
        const char* dragged;
        bool isFolder;
        const char* target;
    };

    for (const auto& c : {Case{"/Demo", true, "/Demo/Drums"}, Case{"/Demo/Drums", true, "/Demo/Drums"},
                          Case{"/Demo/Synth/Kick", false, "/Demo/Synth"}})
    {
        SCOPED_TRACE (c.dragged);
        ASSERT_NE (find (c.target), nullptr);
        notify.shown.clear();
        juce::TreeView source;
        source.setRootItem (new DraggedDriveEntry (ElektronDriveEntry (c.isFolder, c.dragged, &device())));
        source.getRootItem()->setSelected (true, true);
        find (c.target)->itemDropped ({ElektronDragDescriptions::driveItem, &source, {}}, 0);
        ASSERT_EQ (notify.shown.size(), 1u);
        EXPECT_EQ (notify.shown[0].title, "Could not move file(s)");
        source.deleteRootItem();
    }

    ASSERT_NO_FATAL_FAILURE (waitForListing());
    EXPECT_TRUE (driveFile ("/Demo/Drums").isDirectory());
    EXPECT_FALSE (driveFile ("/Demo/Drums/Demo").exists());

    // A drive file moves into another folder under its own name; the folder it left is listed
    // again too. (The simulated sampler moves files only, not folders.)
    juce::TreeView source;
    source.setRootItem (new DraggedDriveEntry (ElektronDriveEntry (false, "/Demo/Drums/Snare", &device())));
    source.getRootItem()->setSelected (true, true);
    ASSERT_NE (find ("/Demo/Synth"), nullptr);
    find ("/Demo/Synth")->itemDropped ({ElektronDragDescriptions::driveItem, &source, {}}, 0);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return find ("/Demo/Synth/Snare") != nullptr; }, 90000));
    ASSERT_NO_FATAL_FAILURE (waitForListing());
    EXPECT_EQ (find ("/Demo/Drums/Snare"), nullptr);
    EXPECT_TRUE (driveFile ("/Demo/Synth/Snare").existsAsFile());
    source.deleteRootItem();
}
} // namespace
