// The slice editor's model through the real script host: the defaults of a new editor, the
// sub-objects that stay the same, the conversions and refusals of the script's writes, the YAML
// and options readers (and the grid position they refuse), and which writes ask for a repaint.

#include "slice_editor_test_support.h"

#include <controls/slice_editor_rules.h>

#include <engine/edition.h>

namespace sliceeditortest
{
namespace
{
using SliceEditorModelTest = SliceEditorScriptTest;

// Reads the global e, so a test assigns e first. join() makes one text of all the values, in which
// an empty string shows as two commas in a row.
const char* const readDefaults =
    "[e.audioLengthInSamples, e.audioLengthInBeats, e.zoom.start, e.zoom.end, e.zoom.dragToZoomFactor, "
    "e.zoom.dragToZoomEnabled, e.grid.position, e.grid.height, e.grid.enabled, e.grid.minTickSpacing, "
    "e.grid.minLabelSpacing, e.grid.backgroundColor, e.grid.backgroundImage, e.sliceStyles.normal.width, "
    "e.sliceStyles.normal.height, e.sliceStyles.normal.y, e.sliceStyles.normal.xOffset, "
    "e.sliceStyles.normal.color, e.sliceStyles.hover.color, e.sliceStyles.selected.color, "
    "e.selectionAreaStyle.enabled, e.selectionAreaStyle.backgroundColor, e.selectionAreaStyle.border.width, "
    "e.selectionAreaStyle.border.radius, e.selectionAreaStyle.border.color, e.minSliceSpacing, "
    "e.minMarkerSpacing, e.canChangeSlices, e.canAddSlices, e.canRemoveSlices, e.snapSlicesToGrid, "
    "e.slices.length, e.markers.length, e.modulations.length, e.grid.measures.length].join()";

// Value by value in the order of readDefaults; the two must be changed together. The gap after the
// first darkgrey is the grid's empty background image.
const char* const defaults = "0,1,0,1,0.05,false,bottom,10,false,24,48,darkgrey,,1,100,0,0,grey,darkgrey,black,"
                             "true,66FF0000,0,0,red,1,1,true,true,true,false,0,0,0,0";

TEST_F (SliceEditorModelTest, EveryWayOfMakingAnEditorStartsFromTheDefaults)
{
    ASSERT_EQ (run ("globalThis.e = ui.SliceEditor({}); 0"), "0");
    EXPECT_EQ (run (readDefaults), defaults);

    ASSERT_NE (load ("{}"), nullptr);
    EXPECT_EQ (run (std::string ("globalThis.e = box; ") + readDefaults), defaults);

    // The constructor alone reads only the type and the id.
    ASSERT_EQ (run ("globalThis.e = new (ui.SliceEditor({}).constructor)({id: 'bare', audioLengthInSamples: 9}); "
                    "e.id"),
               "bare");
    // audioLengthInSamples is still 0 here although the constructor was given 9: its options were
    // not read beyond the type and the id.
    EXPECT_EQ (run (readDefaults), defaults);
    EXPECT_EQ (run ("e.constructor.name"), "SliceEditor");

    // Its background is transparent.
    auto* model = make();
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->getBackgroundValues().backgroundColour, "00FFFFFF");
}

TEST_F (SliceEditorModelTest, SubObjectsAreTheSameOnEveryReadAndTheListsNewArrays)
{
    ASSERT_EQ (run ("globalThis.e = ui.SliceEditor({audioLengthInSamples: 100}); e.addSlice(5); 0"), "0");

    for (const auto* path : {"zoom", "grid", "sliceStyles", "sliceStyles.normal", "sliceStyles.hover",
                             "sliceStyles.selected", "selectionAreaStyle", "selectionAreaStyle.border"})
    {
        SCOPED_TRACE (path);
        EXPECT_EQ (run (std::string ("e.") + path + " === e." + path), "true");
    }

    // The selection area's style and its border share an address, but are two objects.
    EXPECT_EQ (run ("[e.selectionAreaStyle !== e.selectionAreaStyle.border, e.sliceStyles !== e.sliceStyles.normal, "
                    "'width' in e.selectionAreaStyle.border, 'enabled' in e.selectionAreaStyle].join()"),
               "true,true,true,true");

    // The arrays are built anew on each read, but the slices in them are the same objects, so a
    // script can compare a slice it kept with one it reads later.
    EXPECT_EQ (run ("[e.slices !== e.slices, e.slices[0] === e.slices[0], e.markers !== e.markers, "
                    "e.modulations !== e.modulations].join()"),
               "true,true,true,true");

    // Writing the lists or the sub-objects changes nothing.
    EXPECT_EQ (run ("e.slices = []; e.zoom = 5; e.grid = null; [e.slices.length, typeof e.zoom, e.grid.height].join()"),
               "1,object,10");
}

TEST_F (SliceEditorModelTest, ScriptWritesAreConvertedAndLengthsAndSpacingsKeptAtLeastOne)
{
    ASSERT_EQ (run ("globalThis.e = ui.SliceEditor({}); 0"), "0");

    struct Case
    {
        const char* target;
        const char* written;
        const char* readBack;
    };

    // Integers are cut, not rounded: 96000.9 gives 96000. As a signed 32-bit integer 4294967295 is
    // -1, so it ends at 1 like -5. The drag-to-zoom factor is kept within 0 to 1, and text that is
    // no number becomes 0. Booleans follow the script's truthiness: 'yes' is true, '' is false.
    // minTickSpacing has no lower limit at 1, and zoom.start may be negative as long as it is
    // below the end.
    const Case cases[] = {
        {"e.audioLengthInSamples", "0", "1"},
        {"e.audioLengthInSamples", "-5", "1"},
        {"e.audioLengthInSamples", "96000.9", "96000"},
        {"e.audioLengthInSamples", "4294967295", "1"},
        {"e.audioLengthInBeats", "0", "1"},
        {"e.audioLengthInBeats", "8", "8"},
        {"e.minSliceSpacing", "0", "1"},
        {"e.minSliceSpacing", "250", "250"},
        {"e.minMarkerSpacing", "-3", "1"},
        {"e.canAddSlices", "0", "false"},
        {"e.snapSlicesToGrid", "'yes'", "true"},
        {"e.zoom.dragToZoomFactor", "2", "1"},
        {"e.zoom.dragToZoomFactor", "-1", "0"},
        {"e.zoom.dragToZoomFactor", "'much'", "0"},
        {"e.zoom.dragToZoomFactor", "0.25", "0.25"},
        {"e.zoom.dragToZoomEnabled", "1", "true"},
        {"e.zoom.start", "-0.5", "-0.5"},
        {"e.grid.height", "12.7", "12"},
        {"e.grid.minTickSpacing", "-4", "-4"},
        {"e.grid.backgroundColor", "255", "255"},
        {"e.sliceStyles.normal.width", "3", "3"},
        {"e.selectionAreaStyle.border.width", "2", "2"},
        {"e.selectionAreaStyle.enabled", "''", "false"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.target) + " = " + c.written);
        // The value is read back through String(), so numbers, booleans and names can all be
        // compared as text. The cases share one editor and write to it in turn.
        EXPECT_EQ (run (std::string (c.target) + " = " + c.written + "; String(" + c.target + ")"), c.readBack);
    }

    // Unknown names are plain properties of the script's own and reach no record.
    EXPECT_EQ (run ("e.zoom.middle = 3; e.grid.position"), "bottom");
}

TEST_F (SliceEditorModelTest, RefusedWritesThrowTheirTextAndChangeNothing)
{
    ASSERT_EQ (run ("globalThis.e = ui.SliceEditor({}); 0"), "0");

    // The texts start with the type of what was thrown: the script gets a plain string, not an
    // Error object.
    const std::string startError = "string: Zoom start can't be greater than or equal to zoom end.";
    const std::string endError = "string: Zoom end can't be less then or equal to zoom start.";
    const std::string positionError = "string: Grid position can only be set to 'top' or 'bottom'.";

    struct Case
    {
        const char* statement;
        std::string answer;
    };

    // Start and end may not be equal: 1.0 is refused against the default end of 1. NaN, and 'far',
    // which turns into NaN, are refused too, though a plain greater-or-equal test would let them
    // through. The position is compared with its case, so 'TOP' fails.
    const Case cases[] = {
        {"e.zoom.start = 1.0", startError},
        {"e.zoom.start = 2", startError},
        {"e.zoom.start = NaN", startError},
        {"e.zoom.end = 0.0", endError},
        {"e.zoom.end = -1", endError},
        {"e.zoom.end = 'far'", endError},
        {"e.grid.position = 'TOP'", positionError},
        {"e.grid.position = 'middle'", positionError},
        {"e.grid.position = ''", positionError},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statement);
        EXPECT_EQ (thrown (c.statement), c.answer);
    }

    EXPECT_EQ (run ("[e.zoom.start, e.zoom.end, e.grid.position].join()"), "0,1,bottom");

    EXPECT_EQ (thrown ("e.grid.position = 'top'"), "ok");
    EXPECT_EQ (run ("e.grid.position"), "top");
    // Each write is checked against the other end as it stands: 0.5 against a start of 0, then
    // 0.25 against the new end of 0.5.
    EXPECT_EQ (thrown ("e.zoom.end = 0.5; e.zoom.start = 0.25"), "ok");
    EXPECT_EQ (run ("[e.zoom.start, e.zoom.end].join()"), "0.25,0.5");
}

TEST_F (SliceEditorModelTest, TheYamlReaderStoresWhatItReadsUncheckedButTheGridPosition)
{
    // These values break the rules of the script's setters: a length and a spacing of 0, a zoom
    // that starts after its end and a factor of 3. The reader takes them as they are.
    auto* model = load ("audio_length_in_samples: 0\n"
                        "audio_length_in_beats: 16\n"
                        "min_slice_spacing: 0\n"
                        "can_add_slices: no\n"
                        "snap_slices_to_grid: yes\n"
                        "zoom_section: {start: 0.8, end: 0.2, drag_to_zoom_factor: 3, drag_to_zoom_enabled: true}\n"
                        "grid: {position: top, height: 14, enabled: true, minTickSpacing: 30, min_label_spacing: 5,"
                        " background_color: black}\n"
                        "slice_styles: {hover: {width: 4, x_offset: 2, color: blue, image: line.png}}\n"
                        "selection_area_style: {background_color: '11223344', enabled: false,"
                        " border: {width: 2, radius: 3, color: green}}\n"
                        "x: 5\n"
                        "width: 300\n");
    ASSERT_NE (model, nullptr);

    // minTickSpacing is read in this spelling, while min_label_spacing has no effect and leaves
    // the default of 48. A style that is not named keeps its defaults: the node gives hover alone,
    // so normal.width stays 1.
    EXPECT_EQ (run ("globalThis.e = box; [e.audioLengthInSamples, e.audioLengthInBeats, e.minSliceSpacing, "
                    "e.canAddSlices, e.snapSlicesToGrid, e.zoom.start, e.zoom.end, e.zoom.dragToZoomFactor, "
                    "e.zoom.dragToZoomEnabled, e.grid.position, e.grid.height, e.grid.enabled, "
                    "e.grid.minTickSpacing, e.grid.minLabelSpacing, e.grid.backgroundColor, "
                    "e.sliceStyles.hover.width, e.sliceStyles.hover.xOffset, e.sliceStyles.hover.color, "
                    "e.sliceStyles.hover.image, e.sliceStyles.normal.width, e.selectionAreaStyle.backgroundColor, "
                    "e.selectionAreaStyle.enabled, e.selectionAreaStyle.border.width, "
                    "e.selectionAreaStyle.border.radius, e.selectionAreaStyle.border.color, e.x, e.width].join()"),
               "0,16,0,false,true,0.8,0.2,3,true,top,14,true,30,48,black,4,2,blue,line.png,1,11223344,false,2,3,"
               "green,5,300");

    // A position other than top or bottom is refused; the rest of the node is still read.
    ASSERT_EQ (run ("try { ui.loadUIfromYAML(" +
                    oeuitest::quoted ("window:\n  children:\n    - slice_editor: ~\n      id: s\n"
                                      "      grid: {position: middle, height: 20}\n      audio_length_in_samples: 7\n") +
                    "); 'loaded' } catch (e) { typeof e + ': ' + e }"),
               "string: Grid position can only be set to 'top' or 'bottom'.");
    // The error comes out of the load, yet the control exists and can be found: the refused
    // position stays at bottom, while the height after it and the length outside the grid are
    // read.
    EXPECT_EQ (run ("const s = ui.getControlById('s'); [s.grid.position, s.grid.height, s.audioLengthInSamples].join()"),
               "bottom,20,7");
}

TEST_F (SliceEditorModelTest, TheOptionsReaderTakesOwnPropertiesAndRefusesAnOtherGridPosition)
{
    // As in the YAML reader, values the setters would correct or refuse are stored as given: a
    // spacing of 0, a factor of 7, a start of 0.9 above an end of 0.1. A number in place of a
    // style, as for normal, is passed over and leaves its colour grey.
    ASSERT_EQ (run ("globalThis.e = ui.SliceEditor({audioLengthInSamples: 4800, minMarkerSpacing: 0, "
                    "zoom: {start: 0.9, end: 0.1, dragToZoomFactor: 7}, grid: {position: 'top', height: 3, "
                    "minLabelSpacing: 60, backgroundImage: 'band.png'}, sliceStyles: {selected: {height: 40, "
                    "color: 'red'}, normal: 5}, selectionAreaStyle: {border: {color: 'white'}}, "
                    "width: 250}); 0"),
              "0");
    EXPECT_EQ (run ("[e.audioLengthInSamples, e.minMarkerSpacing, e.zoom.start, e.zoom.end, e.zoom.dragToZoomFactor, "
                    "e.grid.position, e.grid.height, e.grid.minLabelSpacing, e.grid.backgroundImage, "
                    "e.sliceStyles.selected.height, e.sliceStyles.selected.color, e.sliceStyles.normal.color, "
                    "e.selectionAreaStyle.border.color, e.width].join()"),
               "4800,0,0.9,0.1,7,top,3,60,band.png,40,red,grey,white,250");

    // Inherited options are not read.
    EXPECT_EQ (run ("const o = Object.create({audioLengthInSamples: 9}); ui.SliceEditor(o).audioLengthInSamples"), "0");

    // This refusal carries the prefix SliceEditor#, which the setter and the YAML reader do not
    // use.
    EXPECT_EQ (thrown ("ui.SliceEditor({grid: {position: 'left'}})"),
               "string: SliceEditor#Grid position can only be set to 'top' or 'bottom'.");
    EXPECT_EQ (run ("'still running'"), "still running");
}

TEST_F (SliceEditorModelTest, WritesOfWhatIsDrawnAskForARepaintAndTheOthersDoNot)
{
    auto* model = make ("ui.SliceEditor({audioLengthInSamples: 1000})");
    ASSERT_NE (model, nullptr);
    CountingListener listener;
    listenTo (*model, listener);

    struct Case
    {
        const char* statement;
        bool repaints;
    };

    // The cases build on each other: zoom.end is at 0.5 when the last one writes 0.9 to
    // zoom.start, so that write is refused and asks for no repaint. The spacing, the permission
    // and the drag-to-zoom settings steer later edits and are not drawn.
    const Case cases[] = {
        {"box.audioLengthInSamples = 2000", true},
        {"box.audioLengthInBeats = 8", true},
        {"box.zoom.end = 0.5", true},
        {"box.grid.height = 4", true},
        {"box.grid.position = 'top'", true},
        {"box.sliceStyles.hover.color = 'red'", true},
        {"box.selectionAreaStyle.border.width = 2", true},
        {"box.addSlice(10)", true},
        {"box.minSliceSpacing = 5", false},
        {"box.canRemoveSlices = false", false},
        {"box.zoom.dragToZoomFactor = 0.5", false},
        {"box.zoom.dragToZoomEnabled = true", false},
        {"try { box.zoom.start = 0.9 } catch (e) {}", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statement);
        listener.repaints = 0;
        ASSERT_EQ (run (std::string (c.statement) + "; 0"), "0");
        // Delivered before the count is read, so that requests still waiting in the message queue
        // are counted.
        deliverMessages();
        EXPECT_EQ (listener.repaints > 0, c.repaints);
    }
}

TEST_F (SliceEditorModelTest, ALengthOrZoomChangeBringsTheCachedPositionsUpToDate)
{
    auto* model = make ("ui.SliceEditor({audioLengthInSamples: 400, width: 400})");
    ASSERT_NE (model, nullptr);
    // Added as 300, 100, 200 and read back sorted, which the lengths depend on: a slice runs to
    // the next one.
    ASSERT_EQ (run ("[300, 100, 200].forEach(v => box.addSlice(v)); box.slices.map(s => s.value).join()"),
               "100,200,300");

    // Gives length@pixel for each slice, read from the records under their lock. The cast cuts off
    // the fraction, so 57.14 shows as 57.
    const auto positions = [model]
    {
        auto& records = model->getRecords();
        const std::lock_guard<std::mutex> lock (records.modelLock);
        std::string text;

        for (const auto& slice : records.slices)
            text += std::to_string (slice->length) + "@" + std::to_string ((int)slice->pixelX) + " ";

        return text;
    };

    EXPECT_EQ (positions(), "100@100 100@200 100@300 ");

    ASSERT_EQ (run ("box.audioLengthInSamples = 800; 0"), "0");
    // 800 samples over 400 pixels make half a pixel a sample. The last slice now runs from 300 to
    // 800, hence 500, while the others keep 100.
    EXPECT_EQ (positions(), "100@50 100@100 500@150 ");

    ASSERT_EQ (run ("box.zoom.start = 0.125; 0"), "0");
    // The window now runs from sample 100 to 800, so 700 samples share 400 pixels: 200 lands at
    // 100 * 400 / 700 = 57.1 and 300 at 114.3. Lengths do not depend on the zoom.
    EXPECT_EQ (positions(), "100@0 100@57 500@114 ");
}

TEST_F (SliceEditorModelTest, ThePlayEditionsEditorHasNoMarkerSpacingAndReadsNoClickKeys)
{
    struct Case
    {
        OndrelEngine::Edition edition;
        const char* hasProperty;
        // The value held in the records, which have this field in both editions: 40 where the key
        // is read, otherwise the default of 1.
        uint32_t markerSpacing;
        const char* clickAction;
    };

    const Case cases[] = {{OndrelEngine::Edition::drum, "true", 40, "demo.twice"},
                          {OndrelEngine::Edition::play, "false", 1, ""}};

    // The editions are switched for whole script hosts: the class is built when one starts.
    struct BackToDrum
    {
        // Runs also when an ASSERT leaves the test early; otherwise the play edition would stay
        // set for the tests that follow in this process.
        ~BackToDrum() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
    } const backToDrum;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hasProperty);
        // The fixture has already started a host. It is closed before the edition changes and a
        // new one is started after, and the fixture's own TearDown closes the last.
        TearDown();
        OndrelEngine::setEdition (c.edition);
        SetUp();

        for (auto* model : {load ("{min_marker_spacing: 40, min_slice_spacing: 30, double_click_action: demo.twice}"),
                            make ("ui.SliceEditor({minMarkerSpacing: 40, minSliceSpacing: 30, "
                                  "doubleClickAction: 'demo.twice'})")})
        {
            ASSERT_NE (model, nullptr);
            EXPECT_EQ (run ("['minMarkerSpacing' in box, box.minSliceSpacing].join()"),
                       std::string (c.hasProperty) + ",30");
            EXPECT_EQ (model->getDoubleClickAction(), c.clickAction);
            // Taken after the script has run and given up at the end of the pass, so the lock is
            // not held while script code runs.
            const std::lock_guard<std::mutex> lock (model->getRecords().modelLock);
            EXPECT_EQ (model->getRecords().minMarkerSpacing, c.markerSpacing);
        }
    }
}
} // namespace
} // namespace sliceeditortest
