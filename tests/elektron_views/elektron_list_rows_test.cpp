// The RAM and track rows: their columns, what they paint, the drag a press starts and the drags
// they take.

#include "common/sv_test_support.h"

#include <elektron_views/sv_elektron_list_model.h>
#include <elektron_views/sv_elektron_list_rows.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<float>;

// Slots count from 1, as in the device's list. The null device means the entry has no sampler
// behind it, which is enough for layout, painting and drag decisions.
RamEntry ramEntry (int slot, const juce::String& path, std::uint32_t size, bool used)
{
    RamEntry entry;
    entry.slot = slot;
    entry.sample = ElektronDriveEntry (false, path, nullptr);
    entry.size = size;
    entry.used = used;
    return entry;
}

// Tracks count from 0 while `slot` counts from 1. An empty path with slot 0 makes a track without
// a sample, which the drag tests rely on.
TrackEntry trackEntry (int track, const juce::String& path, int slot)
{
    TrackEntry entry;
    entry.track = track;
    entry.sample = ElektronDriveEntry (false, path, nullptr);
    entry.slot = slot;
    return entry;
}

/** A parent that can run drags, as the sidebar's window is. */
struct DragParent : juce::Component, juce::DragAndDropContainer
{
};

/** A drive tree item standing for a file or a folder. */
struct DriveItem : juce::TreeViewItem, ElektronDragInfo
{
    explicit DriveItem (ElektronDriveEntry e) : entry (std::move (e)) {}
    bool mightContainSubItems() override { return false; }
    ElektronDriveEntry getDriveEntry() const override { return entry; }
    ElektronDriveEntry entry;
};

// A tree item that does not implement ElektronDragInfo, so a target has no drive entry to ask it
// for.
struct PlainItem : juce::TreeViewItem
{
    bool mightContainSubItems() override { return false; }
};

// The rows need a model to be built with, but nothing here refreshes one, so the models stay
// without data and their callbacks do nothing. The context comes first because both models take it
// when they are built.
class ElektronListRowsTest : public ::testing::Test
{
protected:
    SystemContext context;
    ElektronDeviceListModel ramModel{context, true, [] {}, [] (bool) {}};
    ElektronDeviceListModel trackModel{context, false, [] {}, [] (bool) {}};
};

// The tick column comes, goes and comes back as the row widens. It shows from 101, but at 111 the
// number appears and takes 30, leaving 81; at 131 there are 101 left again and the tick returns.
// The size joins at 215. Both sides of each step are tested.
TEST (RamRowColumns, TheColumnsAppearAtTheirWidths)
{
    struct Case
    {
        int width;
        bool number, inUse, size;
    };

    // The RAM page's header uses the same split: these are its documented steps.
    for (const auto& c :
         {Case{100, false, false, false}, Case{101, false, true, false}, Case{110, false, true, false},
          Case{111, true, false, false}, Case{130, true, false, false}, Case{131, true, true, false},
          Case{214, true, true, false}, Case{215, true, true, true}})
    {
        SCOPED_TRACE (c.width);
        const auto columns = layoutRamRowColumns ({0, 0, c.width, 28});
        EXPECT_EQ (!columns.number.isEmpty(), c.number);
        EXPECT_EQ (!columns.inUse.isEmpty(), c.inUse);
        EXPECT_EQ (!columns.size.isEmpty(), c.size);

        // The columns never overlap and the name keeps what is left.
        const auto nameStart = c.number ? 30 : 0;
        // Each column costs its width plus a gap of 2: 30 for the number, 34 for the tick, 62 for
        // the size. At 215 the name runs from 30 to 215 - 34 - 62 = 119 and is 89 wide.
        const auto nameEnd = c.width - (c.inUse ? 34 : 0) - (c.size ? 62 : 0);
        EXPECT_EQ (columns.name, juce::Rectangle<int> (nameStart, 0, nameEnd - nameStart, 28));

        if (c.number)
        {
            EXPECT_EQ (columns.number, juce::Rectangle<int> (0, 0, 28, 28));
        }
        if (c.inUse)
        {
            EXPECT_EQ (columns.inUse, juce::Rectangle<int> (c.width - 32, 0, 32, 28));
        }
        if (c.size)
        {
            // Counted from the right edge: 32 for the tick, 2 for the gap and 60 for the column
            // itself. The fixed offset holds because the size is not shown without the tick.
            EXPECT_EQ (columns.size, juce::Rectangle<int> (c.width - 94, 0, 60, 28));
        }
    }
}

// Checks the step from columns to painted areas: the border takes 1 pixel on each side, then the
// number and size are inset by 2, the tick by 5, and the name by 2 at top and bottom only.
TEST_F (ElektronListRowsTest, RamRowAreasFollowTheColumnsInsideTheBorder)
{
    struct Case
    {
        int outerWidth;
        Rect number, tick, size, name;
    };

    // Outer height 27: inside 25 from y = 1.
    for (const auto& c : {
             // The tick column starts at 110 - 32 = 78 inside, so at 79 in the row; inset by 5 it
             // becomes x 84 and width 32 - 10 = 22. The name keeps 110 - 34 = 76.
             Case{112, {}, {84, 6, 22, 15}, {}, {1, 3, 76, 21}}, // 110 inside: no number yet
             Case{113, {3, 3, 24, 21}, {}, {}, {31, 3, 81, 21}}, // 111 inside: number, no tick
             Case{133, {3, 3, 24, 21}, {105, 6, 22, 15}, {}, {31, 3, 67, 21}},
             Case{217, {3, 3, 24, 21}, {189, 6, 22, 15}, {124, 3, 56, 21}, {31, 3, 89, 21}},
             Case{1, {}, {}, {}, {1, 3, 0, 21}},
         })
    {
        SCOPED_TRACE (c.outerWidth);
        ElektronDeviceListRamRow row (ramModel, context, ramEntry (1, "/a", 10, true));
        row.setSize (c.outerWidth, 27);
        const auto& areas = row.getAreas();
        // An outer width of 1 would give -1 inside the border, so the width is held at 0 and no
        // area turns negative.
        EXPECT_EQ (areas.background, Rect (1, 1, (float)juce::jmax (0, c.outerWidth - 2), 25));
        EXPECT_EQ (areas.number, c.number);
        EXPECT_EQ (areas.tick, c.tick);
        EXPECT_EQ (areas.size, c.size);
        EXPECT_EQ (areas.name, c.name);
    }
}

// The track row has its own steps: at 100 inside only the name fits, at 105 the RAM slot joins it,
// at 111 the number takes the slot's place, and at 200 all three show.
TEST_F (ElektronListRowsTest, TrackRowAreasFollowItsOwnSplit)
{
    struct Case
    {
        int outerWidth;
        Rect number, ramSlot, name;
    };

    // Outer height 27: columns from y = 3, 21 high.
    for (const auto& c : {
             // In the 107 case the name ends at 68, a gap of 2 follows, and the slot covers 70 to
             // 102, which leaves 4 before the inner edge at 106.
             Case{102, {}, {}, {1, 3, 100, 21}},
             Case{107, {}, {70, 3, 32, 21}, {1, 3, 67, 21}},
             Case{113, {3, 5, 21, 17}, {}, {28, 3, 84, 21}},
             Case{202, {3, 5, 21, 17}, {165, 3, 32, 21}, {28, 3, 135, 21}},
         })
    {
        SCOPED_TRACE (c.outerWidth);
        ElektronDeviceListTrackRow row (trackModel, context, trackEntry (0, "/a", 1));
        row.setSize (c.outerWidth, 27);
        const auto& areas = row.getAreas();
        EXPECT_EQ (areas.number, c.number);
        EXPECT_EQ (areas.ramSlot, c.ramSlot);
        EXPECT_EQ (areas.name, c.name);
    }
}

/** The colour at a point of what the row paints. */
juce::Colour pixelAt (juce::Component& row, int x, int y)
{
    // The row is painted into an image at scale 1, so image pixels and row coordinates agree and
    // no window is needed.
    const auto image = row.createComponentSnapshot (row.getLocalBounds(), true, 1.0f);
    return image.getPixelAt (x, y);
}

/** Whether any pixel of the area has exactly the colour. */
bool areaHolds (juce::Component& row, Rect area, juce::Colour colour)
{
    const auto image = row.createComponentSnapshot (row.getLocalBounds(), true, 1.0f);

    // The right and bottom edges are excluded, and an empty area gives false. A check for false
    // therefore means something only if the row is wide enough to have the area.
    for (int y = (int)area.getY(); y < (int)area.getBottom(); ++y)
        for (int x = (int)area.getX(); x < (int)area.getRight(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;

    return false;
}

/** Whether anything but the background is painted in the area (text is anti-aliased). */
bool areaHasInk (juce::Component& row, Rect area)
{
    // The comparison uses the normal background, so the row must not be highlighted: then its
    // background alone would count as ink.
    const auto image = row.createComponentSnapshot (row.getLocalBounds(), true, 1.0f);

    for (int y = (int)area.getY(); y < (int)area.getBottom(); ++y)
        for (int x = (int)area.getX(); x < (int)area.getRight(); ++x)
            if (image.getPixelAt (x, y) != SvColours::sidebarElektronListBg)
                return true;

    return false;
}

TEST_F (ElektronListRowsTest, RowsPaintTheHighlightAndTheTickOnlyWhereTheyBelong)
{
    ElektronDeviceListRamRow used (ramModel, context, ramEntry (3, "/Demo/Drums/Kick", 2048, true));
    ElektronDeviceListRamRow unused (ramModel, context, ramEntry (4, "/Demo/Drums/Hat", 0, false));
    ElektronDeviceListRamRow none (ramModel, context, std::nullopt);

    // With 258 inside the border the rows are past the last step at 215, so number, tick and size
    // all have an area and the checks for absent paint are real ones.
    for (auto* row : {&used, &unused, &none})
        row->setSize (260, 27);

    // The first pixel inside the border, clear of the text and the tick, so it shows the plain
    // background colour.
    EXPECT_EQ (pixelAt (used, 1, 1), SvColours::sidebarElektronListBg);
    EXPECT_TRUE (areaHolds (used, used.getAreas().tick, SvColours::sidebarElektronRamUsedTickFg));
    EXPECT_FALSE (areaHolds (unused, unused.getAreas().tick, SvColours::sidebarElektronRamUsedTickFg));

    // A row without an entry paints only its background.
    EXPECT_FALSE (areaHasInk (none, none.getAreas().number));
    EXPECT_FALSE (areaHasInk (none, none.getAreas().name));
    EXPECT_TRUE (areaHasInk (used, used.getAreas().number));
    EXPECT_TRUE (areaHasInk (used, used.getAreas().name));
    // An empty slot still shows its size, "0".
    EXPECT_TRUE (areaHasInk (unused, unused.getAreas().size));

    // A drag over the row darkens it, and leaving it restores the colour.
    used.itemDragEnter ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}});
    EXPECT_TRUE (used.isHighlighted());
    EXPECT_TRUE (used.getZoomer().isTimerRunning());
    EXPECT_EQ (pixelAt (used, 1, 1), SvColours::sidebarElektronListBgHover);

    // The picture is written at double scale for a person to look at; no check compares it.
    const auto picture = used.createComponentSnapshot (used.getLocalBounds(), true, 2.0f);
    const auto file = svtest::getTestOutputFolder().getChildFile ("elektron-ram-row-highlighted.png");
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    // A FileOutputStream opens an existing file at its end. Without going back to the start and
    // truncating, a second run would append its PNG to the old one.
    ASSERT_TRUE (out.openedOk() && out.setPosition (0) && out.truncate().wasOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));

    used.itemDragExit ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}});
    EXPECT_EQ (pixelAt (used, 1, 1), SvColours::sidebarElektronListBg);

    // A track row also clears its highlight when the mouse leaves it, and on any drop.
    ElektronDeviceListTrackRow track (trackModel, context, trackEntry (0, "", 0));
    track.setSize (200, 25);
    track.fileDragEnter ({"/tmp/a.wav"}, 1, 1);
    EXPECT_TRUE (track.isHighlighted());
    track.mouseExit (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0,
                                       0, &track, &track, juce::Time(), {}, juce::Time(), 0, false));
    EXPECT_FALSE (track.isHighlighted());
    track.itemDragEnter ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}});
    // The fixture sets nothing on the context, so this drop has no selection to load; the
    // highlight must go all the same.
    track.itemDropped ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}});
    EXPECT_FALSE (track.isHighlighted());
}

// A drag is accepted when its description and its source fit together. The table therefore
// includes a known description from the wrong kind of component, and an unknown description from a
// source that would otherwise do.
TEST_F (ElektronListRowsTest, RowsTakeLibraryItemsDriveFilesAndDeviceRows)
{
    ElektronDeviceListRamRow ramSource (ramModel, context, ramEntry (1, "/a", 10, false));
    ElektronDeviceListTrackRow trackWithSample (trackModel, context, trackEntry (0, "/b", 1));
    ElektronDeviceListTrackRow trackWithoutSample (trackModel, context, trackEntry (1, "", 0));
    juce::Component plain;

    // For a drive drag the source component is the whole tree view, and the dragged entry is found
    // through its selected item. That is why each root item is selected before the table runs.
    juce::TreeView fileTree, folderTree, plainTree;
    fileTree.setRootItem (new DriveItem (ElektronDriveEntry (false, "/Demo/Kick", nullptr)));
    folderTree.setRootItem (new DriveItem (ElektronDriveEntry (true, "/Demo", nullptr)));
    plainTree.setRootItem (new PlainItem());

    for (auto* tree : {&fileTree, &folderTree, &plainTree})
        tree->getRootItem()->setSelected (true, true);

    struct Case
    {
        const char* what;
        juce::String description;
        juce::Component* source;
        bool ram, track;
    };

    // Library items are taken with a null source, as they come from the browser's selection and
    // not from a component. A track without a sample is the one row where the targets differ: RAM
    // slots take it, tracks do not.
    const Case cases[] = {
        {"library items", ElektronDragDescriptions::cloudItemSelection, nullptr, true, true},
        {"drive file", ElektronDragDescriptions::driveItem, &fileTree, true, true},
        {"drive folder", ElektronDragDescriptions::driveItem, &folderTree, false, false},
        {"tree item that is no drive item", ElektronDragDescriptions::driveItem, &plainTree, false, false},
        {"drive description from a row", ElektronDragDescriptions::driveItem, &ramSource, false, false},
        {"RAM row", ElektronDragDescriptions::ramItem, &ramSource, true, true},
        {"track row", ElektronDragDescriptions::trackItem, &trackWithSample, true, true},
        {"track without sample", ElektronDragDescriptions::trackItem, &trackWithoutSample, true, false},
        {"RAM description from a plain component", ElektronDragDescriptions::ramItem, &plain, false, false},
        {"another description", "someOtherDrag", &ramSource, false, false},
    };

    ElektronDeviceListRamRow ramTarget (ramModel, context, ramEntry (2, "/c", 10, false));
    ElektronDeviceListRamRow ramPastTheEnd (ramModel, context, std::nullopt);
    ElektronDeviceListTrackRow trackTarget (trackModel, context, trackEntry (2, "/d", 2));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::DragAndDropTarget::SourceDetails details (c.description, c.source, {});
        EXPECT_EQ (ramTarget.isInterestedInDragSource (details), c.ram);
        EXPECT_EQ (trackTarget.isInterestedInDragSource (details), c.track);
        // A row past the last slot still highlights: its own entry is not looked at.
        EXPECT_EQ (ramPastTheEnd.isInterestedInDragSource (details), c.ram);
    }

    // Files are judged by the list alone: one path is enough, even though no such file has been
    // created, and an empty list is refused.
    EXPECT_TRUE (ramTarget.isInterestedInFileDrag ({"/x.wav"}));
    EXPECT_FALSE (ramTarget.isInterestedInFileDrag ({}));

    // A TreeView does not own its root item, so the items made with new above are deleted here,
    // while their trees still exist.
    for (auto* tree : {&fileTree, &folderTree, &plainTree})
        tree->deleteRootItem();
}

// Builds a mouse event by hand. `from` is where the button went down and `to` is where the mouse
// is now, so the distance dragged follows from the two. `moved` is passed separately, so a test
// can put the mouse far away and still say it has not moved since the press.
juce::MouseEvent dragEvent (juce::Component& row, juce::Point<float> from, juce::Point<float> to,
                            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                            bool moved = true)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to, mods, 1.0f, 0, 0, 0, 0,
                             &row, &row, juce::Time::getCurrentTime(), from, juce::Time::getCurrentTime(), 1,
                             moved);
}

TEST_F (ElektronListRowsTest, APressStartsOneDragOnceTheMouseHasMovedFivePixels)
{
    // Declared before the row, so the row is destroyed first and leaves a parent that still
    // exists. Rows look for their drag container among their parents.
    DragParent parent;
    parent.setSize (300, 100);
    ElektronDeviceListRamRow row (ramModel, context, ramEntry (1, "/a", 10, false));
    parent.addAndMakeVisible (row);
    row.setBounds (0, 0, 260, 27);

    struct Case
    {
        const char* what;
        juce::Point<float> to;
        juce::ModifierKeys mods;
        bool moved, starts;
    };

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    // The distance is rounded before it is compared with 5. The diagonal case goes from (10, 10)
    // to (13, 14), which is 3 across and 4 down, exactly 5. The last two cases move 20 pixels, so
    // distance is not what stops them.
    for (const auto& c : {Case{"4 px", {14, 10}, left, true, false},
                          Case{"4.4 px rounds to 4", {14.4f, 10}, left, true, false},
                          Case{"4.6 px rounds to 5", {14.6f, 10}, left, true, true},
                          Case{"5 px diagonally", {13, 14}, left, true, true},
                          Case{"right button", {30, 10}, right, true, false},
                          Case{"not moved since the press", {30, 10}, left, false, false}})
    {
        SCOPED_TRACE (c.what);
        // Each press resets the row's drag state. The cases share one row, so without it the drags
        // started by the third and fourth cases would still show in the last two.
        row.mouseDown (dragEvent (row, {10, 10}, {10, 10}, c.mods, false));
        row.mouseDrag (dragEvent (row, {10, 10}, c.to, c.mods, c.moved));
        EXPECT_EQ (row.hasStartedDrag(), c.starts);
    }

    // The next press may start a drag again; a row without an entry, or without a drag container
    // above it, never does.
    row.mouseDown (dragEvent (row, {10, 10}, {10, 10}));
    // The entry is taken away between press and drag. At 30 pixels the distance is ample, so the
    // lack of an entry is what keeps the drag from starting.
    row.setEntry (std::nullopt);
    row.mouseDrag (dragEvent (row, {10, 10}, {40, 10}));
    EXPECT_FALSE (row.hasStartedDrag());

    // This row has an entry and moves far enough but was never added to a parent, so there is no
    // container to run the drag and the flag must stay false.
    ElektronDeviceListTrackRow alone (trackModel, context, trackEntry (0, "/a", 1));
    alone.setSize (200, 25);
    alone.mouseDown (dragEvent (alone, {10, 10}, {10, 10}));
    alone.mouseDrag (dragEvent (alone, {10, 10}, {40, 10}));
    EXPECT_FALSE (alone.hasStartedDrag());
}
} // namespace
