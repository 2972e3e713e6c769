// The device list model against the simulated sampler: refreshes through the device's queue,
// rows made and recycled, and the RAM row's "Clear Sample".

#include "elektron_views_fixture.h"

#include <elektron_views/sv_elektron_list_model.h>
#include <elektron_views/sv_elektron_list_rows.h>

namespace
{
class ElektronListModelTest : public elektron_views::ElektronViewsFixture
{
protected:
    void SetUp() override
    {
        ElektronViewsFixture::SetUp();
        options.demo = true;
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        ElektronViewsFixture::TearDown();
    }

    std::unique_ptr<ElektronDeviceListModel> makeModel (bool isRamList)
    {
        return std::make_unique<ElektronDeviceListModel> (
            context, isRamList, [this] { ++updates; }, [this] (bool on) { spinnerCalls.push_back (on); });
    }

    /** Refreshes and waits for the completion. */
    void refresh (ElektronDeviceListModel& model)
    {
        model.refreshAllData();
        waitForDevice();
    }

    /** The "Clear Sample" item of the model's last menu, run as a click on it would. */
    bool clickClearSample (ElektronDeviceListModel& model)
    {
        for (juce::PopupMenu::MenuItemIterator it (model.getPopupMenu()); it.next();)
            if (it.getItem().text == "Clear Sample" && it.getItem().action)
            {
                it.getItem().action();
                return true;
            }

        return false;
    }

    int updates = 0;
    std::vector<bool> spinnerCalls;
};

TEST_F (ElektronListModelTest, ARefreshReadsTheDeviceAndShowsTheSpinnerUntilItCompletes)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    auto ram = makeModel (true);
    auto tracks = makeModel (false);

    // Nothing is known before the first refresh.
    EXPECT_EQ (ram->getNumRows(), 0);
    EXPECT_EQ (ram->getUsage().storageFirst, -1);
    EXPECT_EQ (ram->getUsage().storageSecond, -1);

    ram->refreshAllData();
    EXPECT_EQ (spinnerCalls, std::vector<bool>{true});
    EXPECT_EQ (updates, 0);
    waitForDevice();
    EXPECT_EQ (spinnerCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ (updates, 1);

    // Each list shows its own part of the one scan, in the device's order.
    refresh (*tracks);
    ASSERT_EQ (ram->getNumRows(), 8);
    ASSERT_EQ (tracks->getNumRows(), 4);
    EXPECT_TRUE (ram->getUsage().valid);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (ram->getUsage().ram[(size_t)i].slot, i + 1);

    EXPECT_EQ (ram->getUsage().ram[0].sample.getPath(), "/Demo/Drums/Kick");
    EXPECT_EQ (tracks->getUsage().tracks[3].sample.getPath(), "/Demo/Synth/Bass");
    EXPECT_EQ (tracks->getUsage().tracks[3].slot, 4);
}

TEST_F (ElektronListModelTest, RowsAreMadeRecycledAndEmptiedPastTheLastEntry)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    auto ram = makeModel (true);
    auto tracks = makeModel (false);
    refresh (*ram);
    refresh (*tracks);

    std::unique_ptr<juce::Component> made (ram->refreshComponentForRow (0, false, nullptr));
    auto* ramRow = dynamic_cast<ElektronDeviceListRamRow*> (made.get());
    ASSERT_NE (ramRow, nullptr);
    ASSERT_TRUE (ramRow->getEntry().has_value());
    EXPECT_EQ (ramRow->getEntry()->slot, 1);

    // Recycled for another slot, then for an index past the last one.
    EXPECT_EQ (ram->refreshComponentForRow (2, true, ramRow), ramRow);
    EXPECT_EQ (ramRow->getEntry()->slot, 3);
    EXPECT_EQ (ram->refreshComponentForRow (8, false, ramRow), ramRow);
    EXPECT_FALSE (ramRow->getEntry().has_value());

    // A row of the other kind is replaced by one of the list's own.
    auto* trackRow = tracks->refreshComponentForRow (1, false, made.release());
    made.reset (trackRow);
    ASSERT_NE (dynamic_cast<ElektronDeviceListTrackRow*> (trackRow), nullptr);
    EXPECT_EQ (dynamic_cast<ElektronDeviceListTrackRow*> (trackRow)->getEntry()->track, 1);
}

TEST_F (ElektronListModelTest, ClearSampleIsOfferedOnFilledSlotsAndAsksFirstWhenTheSampleIsInUse)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    auto slot1 = sampler->getRamSlots()[0];
    auto slot2 = sampler->getRamSlots()[1];
    slot1.used = false;
    slot2.used = true;
    ASSERT_TRUE (sampler->setRamSlot (1, slot1));
    ASSERT_TRUE (sampler->setRamSlot (2, slot2));

    auto ram = makeModel (true);
    refresh (*ram);
    ElektronDeviceListRamRow row (*ram, context, std::nullopt);
    row.setSize (200, 25);

    // No menu for a row past the end or an empty slot.
    ram->createAndShowPopupMenu (row, std::nullopt);
    EXPECT_EQ (ram->getPopupMenu().getNumItems(), 0);
    ram->createAndShowPopupMenu (row, ram->getUsage().ram[6]);
    EXPECT_EQ (ram->getPopupMenu().getNumItems(), 0);

    // A slot in use: "No" keeps it.
    notify.nextAnswer = false;
    ram->createAndShowPopupMenu (row, ram->getUsage().ram[1]);
    ASSERT_EQ (ram->getPopupMenu().getNumItems(), 1);
    ASSERT_TRUE (clickClearSample (*ram));
    ASSERT_EQ (notify.shown.size(), 1u);
    EXPECT_EQ (notify.shown[0].title, "Sample In Use");
    EXPECT_EQ (notify.shown[0].message, "Sample in use. Are you sure?");
    waitForDevice();
    EXPECT_NE (sampler->getRamSlots()[1].size, 0u);

    // "Yes" clears it, and the list is read again afterwards.
    notify.nextAnswer = true;
    ASSERT_TRUE (clickClearSample (*ram));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return ram->getUsage().ram[1].size == 0; }));
    EXPECT_EQ (sampler->getRamSlots()[1].size, 0u);

    // A slot not in use is cleared without a question.
    ram->createAndShowPopupMenu (row, ram->getUsage().ram[0]);
    ASSERT_TRUE (clickClearSample (*ram));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return ram->getUsage().ram[0].size == 0; }));
    EXPECT_EQ (notify.shown.size(), 2u);
}

TEST_F (ElektronListModelTest, ACompletionAfterTheModelHasGoneTouchesNothing)
{
    ASSERT_NO_FATAL_FAILURE (connectDevice());
    auto ram = makeModel (true);
    ram->refreshAllData();
    ram.reset();
    waitForDevice();
    EXPECT_EQ (spinnerCalls, std::vector<bool>{true});
    EXPECT_EQ (updates, 0);
}
} // namespace
