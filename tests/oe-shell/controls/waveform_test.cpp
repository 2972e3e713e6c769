// The waveform control through the real script host: its script class, options, YAML and
// bindings, the columns it derives, the positions its drags report to the script, and its
// component's paint (small golden pictures) and drags, through a window as the platform delivers
// mouse events.

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>
#include <controls/js_waveform_control.h>
#include <controls/js_waveform_model.h>

#include <common/sv_message_pump.h>
#include <engine/edition.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using oeuitest::evaluateDelivering;
using oeuitest::onScriptThread;
using OndrelEngine::NodeContainer;

namespace
{
/** The script's helpers: the UI object, a log of callbacks, what a statement threw, and an
    overview of n columns whose column i is (low i mod 256, high 255 - i mod 256). */
const std::string helpers =
    "globalThis.ui = OndrelEngine.UI;"
    "globalThis.heard = [];"
    "globalThis.thrown = f => { try { f(); return 'nothing'; } catch (e) { return typeof e + ': ' + e; } };"
    "globalThis.overview = (bytes) => { const a = new Uint8Array(bytes); a[0] = 1;"
    "  for (let i = 3; i < bytes; ++i) { const c = (i - 3) >> 1; a[i] = (i - 3) % 2 ? 255 - c % 256 : c % "
    "256; }"
    "  return a; };"
    "'ready'";

struct ScriptCase
{
    const char* expression;
    const char* expected;
};

class WaveformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OndrelControls::installInScriptHost();
        container = std::make_unique<NodeContainer>();
        ASSERT_EQ (run (helpers), "ready");
    }

    void TearDown() override
    {
        controls.clear();
        container.reset();
    }

    std::string run (const std::string& script) { return evaluateDelivering (*container, script); }

    /** Runs each case's statements as one block and compares its completion value. */
    void expectAll (std::initializer_list<ScriptCase> cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.expression);
            EXPECT_EQ (run ("{ " + std::string (c.expression) + " }"), c.expected);
        }
    }

    /** Loads a window holding the one waveform node (a flow map) and keeps the waveform as
        "box"; gives what the load gave or threw. */
    std::string load (const std::string& node)
    {
        const auto yaml = "window:\n  id: window\n  children:\n    - " + node + "\n";
        return run ("{ let loaded; try { loaded = String(ui.loadUIfromYAML(" + oeuitest::quoted (yaml) +
                    ")); } catch (e) { loaded = typeof e + ': ' + e; }"
                    " globalThis.box = ui.getControlById('window').children[0]; loaded }");
    }

    /** The model behind the global "box". */
    JSWaveformModel* model() { return oeuitest::box<JSWaveformModel> (*container); }

    /** The control of the model, on the desktop so that mouse events reach it. */
    JSWaveformControl& show (JSWaveformModel& shown)
    {
        controls.emplace_back (static_cast<JSWaveformControl*> (shown.createControl()));
        auto& control = *controls.back();
        control.addToDesktop (0);
        control.setVisible (true);
        return control;
    }

    /** Waits until the script heard that many callbacks, then gives them joined by " | " and
        forgets them. */
    std::string heardAfter (int count)
    {
        const auto counted =
            svtest::pumpMessagesUntil ([&] { return run ("heard.length") == std::to_string (count); }, 5000);
        const auto text = run ("heard.join(' | ')");
        run ("heard.length = 0");
        return counted ? text : "only: " + text;
    }

    /** One mouse event through the control's window, as the platform layer delivers it. */
    void mouse (JSWaveformControl& control, juce::Point<float> position, bool buttonDown)
    {
        const auto modifiers =
            buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        juce::ModifierKeys::currentModifiers = modifiers;
        time += 20;
        control.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                             modifiers, juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time);
    }

    std::unique_ptr<NodeContainer> container;
    std::vector<std::unique_ptr<JSWaveformControl>> controls;
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};

} // namespace

//==============================================================================
TEST_F (WaveformTest, DefaultsAndAccessorConversions)
{
    ASSERT_EQ (run ("globalThis.box = ui.Waveform({}); 'made'"), "made");

    const ScriptCase cases[] = {
        {"[box.waveformColor, box.gradientCenterColor, box.gradientEndColor, box.horizontalAxisColor].join()",
         "FF90A4AE,,,FF90A4AE"},
        {"JSON.stringify([box.waveformUnavailableText, box.waveWidth, box.wavesHorizontalSpacing, "
         "box.verticalPadding])",
         "[\"\",1,0,0]"},
        {"[box.fitHeight, box.paintCenterLine, box.drawUsingLegacy].join()", "false,false,true"},
        {"const d = box.dragzone; [d.enabled, d.x, d.y, d.x2, d.y2, d.leftHandleWidth, d.rightHandleHeight,"
         " d.canResize, d.canPan, d.leftHandleImage === '', d.backgroundColor, d.overlayColor].join()",
         "false,0,0,0,0,0,0,false,false,true,00FFFFFF,00FFFFFF"},
        // The markers resize unless told, and have neither pan nor overlay.
        {"const m = box.markers; [m.enabled, m.canResize, m.backgroundColor, m.canPan, "
         "m.overlayColor].join()",
         "false,true,00FFFFFF,,"},
        {"box.value instanceof Uint8Array && box.value.length === 0", "true"},
        // The script's wave width is whole; the spacing and padding are 32-bit integers.
        {"box.waveWidth = 2.7; box.wavesHorizontalSpacing = 3.9; box.verticalPadding = '4';"
         " [box.waveWidth, box.wavesHorizontalSpacing, box.verticalPadding].join()",
         "2,3,4"},
        {"box.fitHeight = 1; box.drawUsingLegacy = ''; box.waveformColor = 123; [box.fitHeight, "
         "box.drawUsingLegacy,"
         " box.waveformColor].join()",
         "true,false,123"},
        // The region objects are the model's own: assigning them changes nothing.
        {"const before = box.dragzone; box.dragzone = {x: 9}; box.markers = 5; box.dragzone === before && "
         "box.dragzone.x",
         "0"},
        {"box.dragzone.x = 7.8; box.dragzone.canPan = 'yes'; box.markers.canResize = 0;"
         " [box.dragzone.x, box.dragzone.canPan, box.markers.canResize].join()",
         "7,true,false"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expression);
        EXPECT_EQ (run ("{ " + std::string (c.expression) + " }"), c.expected);
    }
}

TEST_F (WaveformTest, OptionsNameTheSpacingWithoutTheS)
{
    const ScriptCase cases[] = {
        {"ui.Waveform({waveHorizontalSpacing: 4}).wavesHorizontalSpacing", "4"},
        {"ui.Waveform({wavesHorizontalSpacing: 4}).wavesHorizontalSpacing", "0"},
        // Options take the wave width as a number; a whole one only through the accessor.
        {"ui.Waveform({waveWidth: 2.5}).waveWidth", "2.5"},
        {"const w = ui.Waveform({fitHeight: true, drawUsingLegacy: false, waveformUnavailableText: 'none',"
         " gradientCenterColor: 'red', verticalPadding: 3.7});"
         " [w.fitHeight, w.drawUsingLegacy, w.waveformUnavailableText, w.gradientCenterColor, "
         "w.verticalPadding].join()",
         "true,false,none,red,3"},
        {"const w = ui.Waveform({dragzone: {enabled: true, x: 10, x2: 50, canPan: true, overlayColor: "
         "'80FF0000',"
         " leftHandleWidth: 6}, markers: {enabled: 1, canResize: false, canPan: true, overlayColor: 'red'}});"
         " [w.dragzone.enabled, w.dragzone.x, w.dragzone.x2, w.dragzone.canPan, w.dragzone.overlayColor,"
         " w.dragzone.leftHandleWidth, w.markers.enabled, w.markers.canResize].join()",
         "true,10,50,true,80FF0000,6,true,false"},
        // Only own properties count.
        {"ui.Waveform(Object.create({waveHorizontalSpacing: 4, fitHeight: true})).fitHeight", "false"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expression);
        EXPECT_EQ (run ("{ " + std::string (c.expression) + " }"), c.expected);
    }
}

TEST_F (WaveformTest, TheValueIsAUint8ArrayWhoseColumnsFollowTheWidth)
{
    ASSERT_EQ (run ("globalThis.box = ui.Waveform({width: 200, value: overview(403)}); 'made'"), "made");
    auto* waveform = model();
    ASSERT_NE (waveform, nullptr);

    // An options value is stored as it is; columns come with the next setting.
    EXPECT_EQ (waveform->getOverview().bytes.size(), 403u);
    EXPECT_TRUE (waveform->getOverview().columns.high.empty());

    struct Case
    {
        const char* value;
        size_t bytes, columns;
    };

    const Case cases[] = {
        {"overview(403)", 403, 200},
        {"overview(251)", 251, 124},
        {"overview(199)", 199, 0},
        {"[1, 2, 3, 4, 5, 6, 7]", 0, 0},
        {"overview(403).buffer", 0, 0},
        {"new Uint16Array(403)", 0, 0},
        {"overview(403).subarray(2, 202)", 200, 98},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        ASSERT_EQ (run (std::string ("box.value = ") + c.value + "; box.value.length"),
                   std::to_string (c.bytes));
        const auto shown = waveform->getOverview();
        EXPECT_EQ (shown.bytes.size(), c.bytes);
        EXPECT_EQ (shown.columns.high.size(), c.columns);
        EXPECT_EQ (shown.columns.low.size(), c.columns);
    }

    // The getter gives a copy: changing it leaves the model's bytes alone.
    EXPECT_EQ (run ("box.value = overview(403); const copy = box.value; copy[3] = 99; box.value[3]"), "0");
    EXPECT_EQ (waveform->getOverview().columns.low.front(), 0);
}

TEST_F (WaveformTest, YamlReadsEveryGroupFromItsOwnMaps)
{
    ASSERT_EQ (
        load ("{waveform: ~, width: 30, waveform_color: FF112233, wave_width: 2.5,"
              " waves_horizontal_spacing: 3, vertical_padding: 2, fit_height: true, draw_using_legacy: false,"
              " paint_center_line: yes, waveform_unavailable_text: No sample, value: [a, '7', ' '],"
              " dragzone: {enabled: true, x: 4, x2: 20, can_pan: true, overlay_color: 40FFFFFF,"
              " left_handle_width: 3},"
              " markers: {enabled: true, x: 1, can_resize: false, can_pan: true, overlay_color: red}}"),
        "true");

    expectAll ({
        {"[box.waveformColor, box.waveWidth, box.wavesHorizontalSpacing, box.verticalPadding].join()",
         "FF112233,2.5,3,2"},
        {"[box.fitHeight, box.drawUsingLegacy, box.paintCenterLine, box.waveformUnavailableText].join()",
         "true,false,true,No sample"},
        // Each item's character gives its byte.
        {"Array.from(box.value).join()", "97,55,32"},
        {"const d = box.dragzone; [d.enabled, d.x, d.x2, d.canPan, d.overlayColor, d.leftHandleWidth].join()",
         "true,4,20,true,40FFFFFF,3"},
        // The markers read neither pan nor overlay.
        {"const m = box.markers; [m.enabled, m.x, m.canResize, m.canPan].join()", "true,1,false,"},
    });

    // Keys that do not convert keep the defaults; flat region keys are no region keys.
    ASSERT_EQ (load ("{waveform: ~, wave_width: wide, waves_horizontal_spacing: [1], fit_height: maybe,"
                     " waveform_color: [red], value: 7, dragzone.x: 5}"),
               "true");
    EXPECT_EQ (run ("[box.waveWidth, box.wavesHorizontalSpacing, box.fitHeight, box.waveformColor,"
                    " box.value.length, box.dragzone.x].join()"),
               "1,0,false,FF90A4AE,0,0");
}

TEST_F (WaveformTest, AValueItemOfMoreThanOneCharacterIsReportedAndTheValueKept)
{
    // The library's conversion error reaches the loader's caller; the rest of the node is read
    // and the control is made, with the value it had.
    const auto loaded =
        load ("{waveform: ~, value: [a, 128, b], waveform_color: FF010203, dragzone: {x: 9}, x: 11}");
    EXPECT_NE (loaded.find ("bad conversion"), std::string::npos) << loaded;
    EXPECT_NE (loaded.find ("of type: waveform"), std::string::npos) << loaded;
    EXPECT_EQ (run ("[box.value.length, box.waveformColor, box.dragzone.x, box.x].join()"),
               "0,FF010203,9,11");

    for (const auto* items : {"[a, '']", "[[1], a]", "[{a: 1}]", "[ab]"})
    {
        SCOPED_TRACE (items);
        const auto again = load (std::string ("{waveform: ~, value: ") + items + "}");
        EXPECT_NE (again.find ("bad conversion"), std::string::npos) << again;
        EXPECT_EQ (run ("box.value.length"), "0");
    }
}

TEST_F (WaveformTest, BoundGroupsReadTheirWholeGroupAgain)
{
    ASSERT_EQ (run ("_registerBinding('wave', 'colour', 'FF00FF00'); _registerBinding('wave', 'left', 12);"
                    "_registerBinding('wave', 'pan', 1); _registerBinding('wave', 'bytes', [0, 0, 0, 10, 20, "
                    "30, 40]);"
                    "'ok'"),
               "ok");
    ASSERT_EQ (load ("{waveform: ~, width: 2, waveform_color&: wave.colour, wave_width: 3,"
                     " value&: wave.bytes, dragzone: {x&: wave.left, x2: 40, can_pan: true},"
                     " markers: {x: 5, can_pan&: wave.pan, can_resize: false, left_handle_width: 4}}"),
               "true");

    auto* waveform = model();
    ASSERT_NE (waveform, nullptr);

    // The first delivery runs at once: the bound values win, the group's other values stay.
    EXPECT_EQ (run ("[box.waveformColor, box.waveWidth, box.dragzone.x, box.dragzone.x2, "
                    "box.dragzone.canPan].join()"),
               "FF00FF00,3,12,40,true");
    const auto columns = waveform->getOverview().columns;
    EXPECT_EQ (columns.low, (std::vector<uint8_t>{10, 30}));
    EXPECT_EQ (columns.high, (std::vector<uint8_t>{20, 40}));

    // A delivery re-reads its group from the table: unbound members keep what they have.
    EXPECT_EQ (
        run ("box.waveWidth = 5; box.dragzone.x2 = 60; _updateBinding('wave', 'colour', 'FF0000FF');"
             "_updateBinding('wave', 'left', -3); _updateBinding('wave', 'bytes', [0, 0, 0, 1, 2]);"
             "[box.waveformColor, box.waveWidth, box.dragzone.x, box.dragzone.x2, box.value.length].join()"),
        "FF0000FF,5,-3,60,5");
    EXPECT_EQ (waveform->getOverview().columns.high, (std::vector<uint8_t>{2}));

    // The markers' pan binding registers the markers' reader, which reads no pan at all.
    EXPECT_EQ (
        run (
            "box.markers.leftHandleWidth = 9; _updateBinding('wave', 'pan', 0);"
            "[box.markers.x, box.markers.canResize, box.markers.leftHandleWidth, box.markers.canPan].join()"),
        "5,false,9,");
}

TEST_F (WaveformTest, DraggedPositionsReachTheScriptAndScriptPositionsDoNot)
{
    ASSERT_EQ (load ("{waveform: ~, width: 100}"), "true");
    ASSERT_EQ (run ("box.on('dragzonePosition', p => heard.push('zone ' + JSON.stringify(p)));"
                    "box.on('markers', p => heard.push('markers ' + JSON.stringify(p)));"
                    "box.dragzone.x = 5; box.dragzone.x2 = 50; box.markers.x2 = 30; 'ok'"),
               "ok");

    auto* waveform = model();
    ASSERT_NE (waveform, nullptr);
    waveform->setDragzonePosition ({1, 2, 3, 4});
    waveform->setMarkersPosition ({5, 6, 7, 8});

    // Only the drags' stores are reported, each with the edges it stored.
    EXPECT_EQ (heardAfter (2),
               "zone {\"x\":1,\"y\":2,\"x2\":3,\"y2\":4} | markers {\"x\":5,\"y\":6,\"x2\":7,\"y2\":8}");
    EXPECT_EQ (run ("[box.dragzone.x, box.dragzone.x2, box.markers.y2].join()"), "1,3,8");
}

//==============================================================================
namespace
{
/** The picture of a control, one character a pixel: '.' for the background, and the letter of
    each colour in the legend; '?' for any other colour. */
std::vector<std::string> pictureOf (juce::Component& control,
                                    const std::vector<std::pair<char, juce::Colour>>& legend)
{
    const auto image = control.createComponentSnapshot (control.getLocalBounds(), false, 1.0f);
    std::vector<std::string> rows;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        std::string row;

        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            auto letter = pixel.getAlpha() == 0 ? '.' : '?';

            for (const auto& [name, colour] : legend)
                if (pixel.getARGB() == colour.getARGB())
                    letter = name;

            row += letter;
        }

        rows.push_back (row);
    }

    return rows;
}

std::string joined (const std::vector<std::string>& rows)
{
    std::string text;

    for (const auto& row : rows)
        text += row + "\n";

    return text;
}
} // namespace

TEST_F (WaveformTest, RectanglesCentreLineAndDragzoneColours)
{
    // Six columns in a control of 6 x 10: half height 5, centre line at 5. Levels around 128:
    // column 0 spans 126..131 (3 up, 2 down), column 1 is above the centre, column 2 below it,
    // column 3 flat, column 4 the whole height, column 5 inverted (high below low).
    ASSERT_EQ (
        load (
            "{waveform: ~, width: 6, height: 10, waveform_color: FFFF0000,"
            " horizontal_axis_color: FF0000FF, paint_center_line: true,"
            " dragzone: {enabled: true, x: 0, x2: 3, background_color: FF00FF00, overlay_color: 00000000}}"),
        "true");
    ASSERT_EQ (
        run (
            "box.value = new Uint8Array([1, 0, 0, 126, 131, 130, 132, 125, 127, 128, 128, 0, 255, 130, 126]);"
            "box.value.length"),
        "15");

    auto* waveform = model();
    ASSERT_NE (waveform, nullptr);
    auto& control = show (*waveform);
    const std::vector<std::pair<char, juce::Colour>> legend = {
        {'r', juce::Colour (0xFFFF0000)}, {'g', juce::Colour (0xFF00FF00)}, {'b', juce::Colour (0xFF0000FF)}};

    // Columns 1 and 2 lie strictly inside the dragzone (by index) and take its colour; the
    // centre line is drawn over the columns; a flat column draws nothing; an inverted one spans
    // the distance of its levels downwards from its high level.
    EXPECT_EQ (joined (pictureOf (control, legend)), "....r.\n"
                                                     ".g..r.\n"
                                                     "rg..r.\n"
                                                     "r...r.\n"
                                                     "r...r.\n"
                                                     "bbbbbb\n"
                                                     "r.g.r.\n"
                                                     "..g.rr\n"
                                                     "....rr\n"
                                                     "....rr\n");

    // The default spacing was raised to the wave width in the model by the paint.
    EXPECT_EQ (run ("box.wavesHorizontalSpacing"), "1");
}

TEST_F (WaveformTest, SpacingFitHeightAndPaddingPlaceTheColumns)
{
    // Wave width 2 at spacing 3: two pixels a column, a gap of one. Fitted into a half height of
    // 4 (height 12, padding 2, centre line at 6): 127 steps up and 128 down reach 4 pixels each,
    // 64 steps 2; the padding rows stay clear.
    ASSERT_EQ (load ("{waveform: ~, width: 8, height: 12, vertical_padding: 2, wave_width: 2,"
                     " waves_horizontal_spacing: 3, fit_height: true, waveform_color: FFFF0000}"),
               "true");
    ASSERT_EQ (run ("box.value = new Uint8Array([1, 0, 0, 0, 255, 128, 192, 64, 128]); 'ok'"), "ok");

    auto* waveform = model();
    ASSERT_NE (waveform, nullptr);
    auto& control = show (*waveform);

    EXPECT_EQ (joined (pictureOf (control, {{'r', juce::Colour (0xFFFF0000)}})), "........\n"
                                                                                 "........\n"
                                                                                 "rr......\n"
                                                                                 "rr......\n"
                                                                                 "rr.rr...\n"
                                                                                 "rr.rr...\n"
                                                                                 "rr....rr\n"
                                                                                 "rr....rr\n"
                                                                                 "rr......\n"
                                                                                 "rr......\n"
                                                                                 "........\n"
                                                                                 "........\n");
}

TEST_F (WaveformTest, GradientsRunFromTheCentreLineOutwardsAndThePathFollowsTheLevels)
{
    // One column 8 steps up and 8 down around a centre line at 10: the gradient goes from the
    // end colour at the column's far ends to the centre colour at the line.
    ASSERT_EQ (load ("{waveform: ~, width: 4, height: 20, gradient_center_color: FF0000FF,"
                     " gradient_end_color: FFFF0000}"),
               "true");
    ASSERT_EQ (run ("box.value = new Uint8Array([1, 0, 0, 120, 136, 120, 136]); 'ok'"), "ok");

    auto* waveform = model();
    ASSERT_NE (waveform, nullptr);
    const auto picture = show (*waveform).createComponentSnapshot ({0, 0, 4, 20}, false, 1.0f);

    const auto redOverBlue = [&picture] (int y)
    {
        const auto pixel = picture.getPixelAt (0, y);
        return (int)pixel.getRed() - (int)pixel.getBlue();
    };

    EXPECT_GT (redOverBlue (2), 0) << "the top of the column is not in the end colour";
    EXPECT_LT (redOverBlue (9), 0) << "the column is not in the centre colour at the line";
    EXPECT_LT (redOverBlue (10), 0);
    EXPECT_GT (redOverBlue (17), 0) << "the bottom of the column is not in the end colour";
    EXPECT_EQ (picture.getPixelAt (0, 1).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (0, 18).getAlpha(), 0);

    // Path mode: constant columns 5 steps up make a line 5 pixels above the centre.
    ASSERT_EQ (run ("box.drawUsingLegacy = false; box.waveformColor = 'FF00FF00'; box.waveWidth = 2;"
                    "box.value = new Uint8Array([1, 0, 0, 133, 133, 133, 133, 133, 133, 133, 133]); 'ok'"),
               "ok");
    svtest::pumpMessagesFor (20);
    const auto path = controls.back()->createComponentSnapshot ({0, 0, 4, 20}, false, 1.0f);
    EXPECT_GT (path.getPixelAt (2, 5).getGreen(), 200);
    EXPECT_EQ (path.getPixelAt (2, 15).getAlpha(), 0);
}

TEST_F (WaveformTest, TheUnavailableTextShowsOnlyWhileThereIsNoValue)
{
    ASSERT_EQ (load ("{waveform: ~, width: 40, height: 20, waveform_unavailable_text: No sample,"
                     " dragzone: {enabled: true, x: 0, x2: 40, overlay_color: FFFF0000}}"),
               "true");

    auto* waveform = model();
    ASSERT_NE (waveform, nullptr);
    auto& control = show (*waveform);
    EXPECT_EQ (control.getText(), "No sample");

    // While the text shows, the regions are not drawn.
    const auto empty = control.createComponentSnapshot (control.getLocalBounds(), false, 1.0f);
    EXPECT_NE (empty.getPixelAt (1, 1).getARGB(), 0xFFFF0000u);

    run ("box.value = new Uint8Array([1, 0, 0, 128, 128]);");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return control.getText().isEmpty(); }, 5000))
        << "the text stays over the waveform";
    const auto shown = control.createComponentSnapshot (control.getLocalBounds(), false, 1.0f);
    EXPECT_EQ (shown.getPixelAt (1, 1).getARGB(), 0xFFFF0000u);

    run ("box.value = null;");
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return control.getText() == "No sample"; }, 5000));
}

TEST_F (WaveformTest, DraggingAHandleReportsOnePositionPerEvent)
{
    // A dragzone 20..60 with handles of 10 x 20 in a control 100 wide.
    ASSERT_EQ (
        load (
            "{waveform: ~, width: 100, height: 20, dragzone: {enabled: true, x: 20, x2: 60,"
            " left_handle_width: 10, left_handle_height: 20, right_handle_width: 10, right_handle_height: 20,"
            " can_resize: true, can_pan: true}}"),
        "true");
    ASSERT_EQ (run ("for (const name of ['dragzonePosition', 'markers', 'mouseUp', 'click'])"
                    "  box.on(name, p => heard.push(name + ' ' + JSON.stringify(p))); 'ok'"),
               "ok");

    auto* waveform = model();
    ASSERT_NE (waveform, nullptr);
    auto& control = show (*waveform);

    // The first drag event catches the right handle; each later one stores once, held to the
    // control's width. The release posts neither "mouseUp" nor "click".
    mouse (control, {55.0f, 5.0f}, true);
    mouse (control, {56.0f, 5.0f}, true);
    EXPECT_EQ (control.getDragzoneDrag().mode, WaveformGeometry::DragState::Mode::rightHandle);
    mouse (control, {70.0f, 5.0f}, true);
    mouse (control, {250.0f, 5.0f}, true);
    mouse (control, {250.0f, 5.0f}, false);
    EXPECT_EQ (control.getDragzoneDrag().mode, WaveformGeometry::DragState::Mode::idle);
    EXPECT_EQ (heardAfter (2), "dragzonePosition {\"x\":20,\"y\":0,\"x2\":70,\"y2\":0} | "
                               "dragzonePosition {\"x\":20,\"y\":0,\"x2\":100,\"y2\":0}");

    // A press and release on a handle without moving starts no drag.
    time += 1000;
    mouse (control, {25.0f, 5.0f}, true);
    mouse (control, {25.0f, 5.0f}, false);
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (run ("heard.length"), "0");

    // The body pans by the distance from the press; the region keeps its width at the edge.
    time += 1000;
    mouse (control, {50.0f, 5.0f}, true);
    mouse (control, {51.0f, 5.0f}, true);
    mouse (control, {30.0f, 5.0f}, true);
    mouse (control, {-40.0f, 5.0f}, true);
    mouse (control, {-40.0f, 5.0f}, false);
    EXPECT_EQ (heardAfter (2), "dragzonePosition {\"x\":0,\"y\":0,\"x2\":80,\"y2\":0} | "
                               "dragzonePosition {\"x\":0,\"y\":0,\"x2\":80,\"y2\":0}");
}

TEST_F (WaveformTest, OnlyTheDrumEditionsWaveformTakesClicks)
{
    struct Case
    {
        OndrelEngine::Edition edition;
        const char* cursor;
        const char* heard;
    };

    // A press on the dragzone's body and a drag: both editions pan it; only the drum edition
    // reads the click keys and posts the press.
    const Case cases[] = {
        {OndrelEngine::Edition::drum, "IBeam",
         "mouseDown [\"left\"] | dragzonePosition {\"x\":30,\"y\":0,\"x2\":70,\"y2\":0}"},
        {OndrelEngine::Edition::play, "normal", "dragzonePosition {\"x\":30,\"y\":0,\"x2\":70,\"y2\":0}"},
    };

    struct DrumEditionAfterwards
    {
        ~DrumEditionAfterwards() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
    } restore;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cursor);
        OndrelEngine::setEdition (c.edition);
        ASSERT_EQ (load ("{waveform: ~, width: 100, height: 20, mouse_cursor_type: IBeam,"
                         " dragzone: {enabled: true, x: 20, x2: 60, left_handle_height: 20, can_pan: true}}"),
                   "true");
        ASSERT_EQ (
            run ("for (const name of ['mouseDown', 'dragzonePosition'])"
                 "  box.on(name, p => heard.push(name + ' ' + JSON.stringify(p))); box.mouseCursorType"),
            c.cursor);

        auto* waveform = model();
        ASSERT_NE (waveform, nullptr);
        auto& control = show (*waveform);
        time += 1000;
        mouse (control, {40.0f, 5.0f}, true);
        mouse (control, {41.0f, 5.0f}, true);
        mouse (control, {50.0f, 5.0f}, true);
        mouse (control, {50.0f, 5.0f}, false);
        EXPECT_EQ (heardAfter (c.edition == OndrelEngine::Edition::drum ? 2 : 1), c.heard);
    }
}

TEST_F (WaveformTest, TheMarkersResizeByTheirOwnFlagAndNeverPan)
{
    // Markers 20..60 with handles of 10 x 20 beside a disabled dragzone: their handles follow
    // the mouse, their body stays where it is.
    ASSERT_EQ (load ("{waveform: ~, width: 100, height: 20, markers: {enabled: true, x: 20, x2: 60,"
                     " left_handle_width: 10, left_handle_height: 20, right_handle_width: 10,"
                     " right_handle_height: 20}}"),
               "true");
    ASSERT_EQ (run ("for (const name of ['dragzonePosition', 'markers'])"
                    "  box.on(name, p => heard.push(name + ' ' + JSON.stringify(p))); 'ok'"),
               "ok");

    auto* waveform = model();
    ASSERT_NE (waveform, nullptr);
    auto& control = show (*waveform);

    const auto drag = [&] (float from, float to)
    {
        time += 1000;
        mouse (control, {from, 5.0f}, true);
        mouse (control, {from + 1.0f, 5.0f}, true);
        mouse (control, {to, 5.0f}, true);
        mouse (control, {to, 5.0f}, false);
    };

    drag (25.0f, 5.0f);
    EXPECT_EQ (heardAfter (1), "markers {\"x\":5,\"y\":0,\"x2\":60,\"y2\":0}");

    drag (40.0f, 80.0f);
    drag (55.0f, 90.0f);
    EXPECT_EQ (heardAfter (1), "markers {\"x\":5,\"y\":0,\"x2\":90,\"y2\":0}");

    // Without their own resize flag the handles stay too.
    run ("box.markers.canResize = false;");
    drag (85.0f, 95.0f);
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (run ("heard.length + ' ' + box.markers.x2"), "0 90");
}
