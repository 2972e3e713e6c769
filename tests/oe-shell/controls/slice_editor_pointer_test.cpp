// The slice editor's gestures as the user makes them: pointer events through the control's
// window, as the platform layer delivers them, with the grid band above the slice area, and what
// the script hears of each gesture.

#include "controls_test_support.h"

#include <controls/js_slice_editor_control.h>
#include <controls/js_slice_editor_model.h>

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace
{
/** An editor 1000 pixels wide over 10000 samples (10 samples a pixel) in a window of its own: a
    grid band 10 pixels high at the top, then a slice area 100 pixels high. Lines are 6 pixels
    wide, so the 5 pixels around one hit it. */
class SliceEditorPointer : public oecontrolstest::ButtonScriptTest
{
protected:
    void SetUp() override
    {
        ButtonScriptTest::SetUp();
        ASSERT_EQ (run ("globalThis.box = ui.SliceEditor({width: 1000, height: 110, audioLengthInSamples: 10000,"
                        "    minSliceSpacing: 100, grid: {enabled: true, position: 'top', height: 10},"
                        "    sliceStyles: {normal: {width: 6}, hover: {width: 6}, selected: {width: 6}}});"
                        "globalThis.lane = box.addModulation({visible: true, active: true});"
                        "box.addSlice(2000); box.addSlice(5000);"
                        "box.addMarker({value: 7000, styles: {normal: {width: 6}, hover: {width: 6}, selected: {width: 6}}});"
                        "box.on('sliceChanged', () => note('slice'));"
                        "box.on('markerChanged', () => note('marker'));"
                        "box.on('modulationChanged', (l, s, v) => note(['lane', l === lane, s.value, v].join(' ')));"
                        "box.on('sliceAdded', (s) => note('added ' + s.value + ' ' + box.slices.includes(s)));"
                        "box.on('slicesRemoved', (values) => note('removed ' + values.join(' ')));"
                        "box.on('scroll', (e) => note(['scroll', e.dx, e.dy, e.mouseX, e.mouseY].join(' ')));"
                        "box.on('pinch', (e) => note(['pinch', e.scaleFactor, e.mouseX, e.mouseY].join(' ')));"
                        "'made'"),
                   "made");

        auto* model = box<JSSliceEditorModel>();
        ASSERT_NE (model, nullptr);
        control = show<JSSliceEditorControl> (*model);
        ASSERT_NE (control, nullptr);
        ASSERT_EQ (control->getSliceArea().getBounds(), juce::Rectangle<int> (0, 10, 1000, 100));
    }

    /** The repaints the edits posted run before the control goes. */
    void TearDown() override
    {
        deliver();
        ButtonScriptTest::TearDown();
        deliver();
    }

    static void deliver() { svtest::pumpMessagesUntil ([] { return false; }, 50); }

    /** The pointer comes to the first point, presses there, moves with the button held through
        the others and releases at the last, then leaves the window (so that the next press is no
        double click). Window coordinates. */
    void gesture (const std::vector<juce::Point<float>>& path)
    {
        mouse (*control, path.front(), {});
        mouse (*control, path.front(), juce::ModifierKeys::leftButtonModifier);

        for (size_t i = 1; i < path.size(); ++i)
            mouse (*control, path[i], juce::ModifierKeys::leftButtonModifier);

        mouse (*control, path.back(), {});
        leave (*control);
    }

    std::string slices() { return run ("box.slices.map((s) => s.value).join()"); }

    JSSliceEditorControl* control = nullptr;
};

TEST_F (SliceEditorPointer, DragsMoveLinesAndDrawValuesOncePastTheThreshold)
{
    // A slice line: the step 1 pixel from the press grabs nothing, the next grabs without moving,
    // then every step and the release move it and are reported. (The script reads the values
    // when it hears of them, by then the last ones.)
    gesture ({{200, 60}, {201, 60}, {203, 60}, {300, 60}, {400, 60}});
    EXPECT_EQ (heardAfter (3), "slice | slice | slice");
    EXPECT_EQ (slices(), "4000,5000");

    gesture ({{700, 60}, {703, 60}, {650, 60}, {600, 60}});
    EXPECT_EQ (heardAfter (3), "marker | marker | marker");
    EXPECT_EQ (run ("box.markers[0].value"), "6000");

    // The body of the slice at 4000, 20 pixels below the slice area's top (0.8), then one move
    // into the next slice's body 80 pixels down (0.2), which sets both; the release there sets
    // the second once more.
    gesture ({{450, 30}, {453, 30}, {550, 90}});
    EXPECT_EQ (heardAfter (4), "lane true 4000 0.8 | lane true 4000 0.2 | lane true 5000 0.2 | lane true 5000 0.2");
    EXPECT_EQ (slices(), "4000,5000");
}

TEST_F (SliceEditorPointer, AreaSelectionThenDeleteAndADoubleClick)
{
    // From empty space at 150 out to 520 and back to 450: only the line at 200 stays selected.
    gesture ({{148, 60}, {150, 60}, {520, 60}, {450, 60}});
    EXPECT_TRUE (control->getSliceArea().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (heardAfter (1), "removed 2000");
    EXPECT_EQ (slices(), "5000");

    // The added slice's object is in the editor's list by the time the script hears of it.
    mouse (*control, {800, 60}, {});

    for (int click = 0; click < 2; ++click)
    {
        mouse (*control, {800, 60}, juce::ModifierKeys::leftButtonModifier);
        mouse (*control, {800, 60}, {});
    }

    leave (*control);
    EXPECT_EQ (heardAfter (1), "added 8000 true");
    EXPECT_EQ (slices(), "5000,8000");
}

TEST_F (SliceEditorPointer, DragToZoomReportsScrollsAndPinchesAtThePointer)
{
    ASSERT_EQ (run ("box.selectionAreaStyle.enabled = false; box.zoom.dragToZoomEnabled = true; 'on'"), "on");

    // Begun at (103, 50) of the slice area; right, left, then mostly down. The positions
    // reported are the slice area's.
    gesture ({{100, 60}, {103, 60}, {110, 61}, {105, 61}, {105, 90}});
    EXPECT_EQ (heardAfter (3), "scroll 0.05 0 110 51 | scroll -0.05 0 105 51 | pinch 0.95 105 80");
    EXPECT_EQ (run ("[box.zoom.start, box.zoom.end].join()"), "0,1");
    EXPECT_EQ (slices(), "2000,5000");
}
} // namespace
