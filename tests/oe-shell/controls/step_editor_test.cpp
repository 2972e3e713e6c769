// The step editor and the bar step editor: the arithmetic of steps and bars, then both controls
// through the real script host over an instrument whose script holds an integer array of 16
// steps (range 0 to 100), published as the parameter "steps": loads, the path's error, clicks,
// drags and bar heights written back into the instrument, the paint of bars with a huge range.

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>
#include <controls/js_bar_step_control.h>
#include <controls/js_bar_step_model.h>
#include <controls/js_step_editor_control.h>
#include <controls/js_step_editor_model.h>

#include <common/sv_message_pump.h>
#include <engine/edition.h>
#include <engine/module.h>
#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>
#include <engine/value_path.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using oeuitest::evaluateDelivering;
using OndrelEngine::NodeContainer;

namespace
{
//==============================================================================
TEST (StepEditorGeometry, LayoutGroupsEveryFourthStepAndHitsBothEdges)
{
    struct Case
    {
        int count, gap, width, divSize;
        std::vector<int> positions;
    };

    const Case cases[] = {
        {9, 2, 20, 10, {0, 22, 44, 66, 96, 118, 140, 162, 192}},
        {5, 2, 20, 0, {0, 22, 44, 66, 88}},
        // A division narrower than the gap narrows the group's gap.
        {6, 4, 10, 1, {0, 14, 28, 42, 53, 67}},
        {0, 2, 20, 10, {}},
        {-3, 2, 20, 10, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.count);
        EXPECT_EQ (StepEditorGeometry::layoutSteps (c.count, c.gap, c.width, c.divSize), c.positions);
    }

    // A row that would run past the int range ends there instead of wrapping.
    const auto far = StepEditorGeometry::layoutSteps (4096, 0, std::numeric_limits<int>::max() / 2, 0);
    EXPECT_EQ (far.size(), 3u);

    const std::vector<int> row = {0, 22, 44};
    const std::pair<int, int> hits[] = {{0, 0}, {20, 0}, {21, -1}, {22, 1}, {64, 2}, {65, -1}, {-1, -1}};

    for (const auto& [x, step] : hits)
        EXPECT_EQ (StepEditorGeometry::stepAtPosition (row, 20, x), step) << "x " << x;

    // A step without width holds no point.
    for (const int stepWidth : {0, -5})
        EXPECT_EQ (StepEditorGeometry::stepAtPosition (row, stepWidth, 0), -1) << stepWidth;
}

TEST (BarStepGeometry, HeightsAndValuesOfTheBars)
{
    struct Case
    {
        double y, s, e;
        int barHeight, increment;
        double value;
    };

    const Case cases[] = {
        {25, 0, 100, 100, 0, 75},
        {0, 0, 100, 100, 0, 100},
        {-7, 0, 100, 100, 0, 100},
        {100, 0, 100, 100, 0, 0},
        {140, 0, 100, 100, 0, 0},
        {40, 0, 8, 80, 10, 5},
        // At or below min: the smaller of min and max.
        {90, 20, 10, 80, 10, 10},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.y);
        const auto value = BarStepGeometry::yToValue (c.y, c.s, c.e, c.barHeight, c.increment);
        ASSERT_TRUE (value.has_value());
        EXPECT_DOUBLE_EQ (*value, c.value);
    }

    // A bar of height 0 has no heights to set (no division by zero).
    EXPECT_FALSE (BarStepGeometry::yToValue (10, 0, 100, 0, 0).has_value());

    const std::pair<double, float> tops[] = {{3, 60.0f}, {2, 70.0f},  {1, 80.0f},
                                             {8, 10.0f}, {20, 10.0f}, {-4, 90.0f}};

    for (const auto& [value, top] : tops)
        EXPECT_FLOAT_EQ (BarStepGeometry::valueToY (value, 0, 8, 80, 10), top) << value;

    // A range that is not in order puts every value half way.
    EXPECT_FLOAT_EQ (BarStepGeometry::valueToY (3, 5, 5, 80, 10), 50.0f);

    EXPECT_EQ (BarStepGeometry::drawnValue (100.6), 101);
    EXPECT_EQ (BarStepGeometry::drawnValue (std::nan ("")), 0);
    EXPECT_EQ (BarStepGeometry::drawnValue (1.0e300), 9007199254740992LL);
}

TEST (BarStepGeometry, SegmentsAreOnePerUnitAndOnlyThoseThatFit)
{
    using Values = std::vector<int64_t>;
    EXPECT_EQ (BarStepGeometry::segmentValues (3, 0, 8, 80, 1000), (Values{3, 2, 1}));
    EXPECT_EQ (BarStepGeometry::segmentValues (0, 0, 8, 80, 1000), Values{});
    EXPECT_EQ (BarStepGeometry::segmentValues (-2, 0, 8, 80, 1000), Values{});
    // Above the range every unit lies at its top: one of them stands for all.
    EXPECT_EQ (BarStepGeometry::segmentValues (12, 0, 8, 80, 1000), (Values{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ (BarStepGeometry::segmentValues (5, 3, 3, 80, 1000), Values{5});

    struct Huge
    {
        int64_t value;
        double minimum, maximum;
        int barHeight;
    };

    const Huge cases[] = {{1000000000, 0.0, 2.0e9, 80},
                          {9007199254740992LL, 0.0, 1.0e300, 80},
                          {2000000000, 0.0, 2.0e9, 0},
                          // Every unit below min lies at the bottom: one stands for all of them.
                          {1000000000, 1.0e9 - 10.0, 1.0e9, 80}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maximum);
        const auto drawn = BarStepGeometry::segmentValues (c.value, c.minimum, c.maximum, c.barHeight, 102);
        ASSERT_FALSE (drawn.empty());
        EXPECT_LE (drawn.size(), 102u);
        EXPECT_LE (drawn.front(), c.value);
        EXPECT_GE (drawn.back(), 1);

        // Where a unit is less than a pixel high, the drawn segments lie a pixel apart or more.
        for (size_t i = 1; i < drawn.size() && c.maximum < 1.0e10 && c.barHeight > 0; ++i)
        {
            const auto lower =
                BarStepGeometry::valueToY ((double)drawn[i], c.minimum, c.maximum, c.barHeight, 10);
            const auto upper =
                BarStepGeometry::valueToY ((double)drawn[i - 1], c.minimum, c.maximum, c.barHeight, 10);
            EXPECT_GE (lower - upper, 0.99f) << i;
        }
    }

    EXPECT_EQ (BarStepGeometry::segmentValues (1000000000, 1.0e9 - 10.0, 1.0e9, 80, 102).size(), 11u);
}

//==============================================================================
/** A processor's side of the UI context whose engine holds an instrument with a script that
    declares the integer array "steps" of 16 elements (0 to 100), its parameter the only one. */
class StepsOwner : public oeuitest::EngineUiContextOwner
{
public:
    StepsOwner()
    {
        engine.loadInstrumentState (
            "{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}],"
            " 'Scripts':[{'Module':'Script', 'Script':'on init\\n  declare steps[16]\\n"
            "  ui_table(steps, 16, 1, 100)\\nend on'}] }");
        engine.rebuildPublishedParameters();

        for (const auto& parameter : engine.getPublishedParameters())
            if (parameter->key == "steps")
                entry.parameter = parameter.get();

        entry.processor = this;
        instruments.push_back (&engine);
    }

    ParameterEntry* getParameterEntry (int32_t id) override
    {
        return entry.parameter != nullptr && id == entry.parameter->index ? &entry : nullptr;
    }

    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        return entry.parameter != nullptr && name == entry.parameter->key ? &entry : nullptr;
    }

    /** The instrument's array as it is now. */
    std::vector<int> steps()
    {
        OndrelEngine::PathValue value;

        if (!engine.resolveValueAtPath (path, value) || value.pointer == nullptr)
            return {};

        const auto* first = static_cast<const int32_t*> (value.pointer);
        return {first, first + value.count};
    }

    void setSteps (std::vector<int32_t> values)
    {
        OndrelEngine::PathValue value;
        value.kind = OndrelEngine::ParameterType::Integer;
        value.count = (int)values.size();
        value.pointer = values.data();
        engine.writeValueAtPath (path, value);
    }

    static constexpr const char* path = "Scripts/0/steps";
    ParameterEntry entry;
};

const std::string stepHelpers =
    "globalThis.ui = OndrelEngine.UI;"
    "globalThis.heard = [];"
    "OndrelEngine.registerUncaughtUIExceptionCallback(t => heard.push('reported ' + "
    "t.split('\\n')[0]));"
    "'ready'";

class StepEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OndrelControls::registerBuiltInControls();
        ASSERT_NE (owner.entry.parameter, nullptr) << "the instrument's script publishes its array";
        container = oeuitest::startEngineScripts (owner);
        ASSERT_EQ (run (stepHelpers), "ready");
        ASSERT_NE (owner.context.load(), nullptr);
    }

    void TearDown() override
    {
        controls.clear();
        oeuitest::stopEngineScripts (container, owner);
    }

    std::string run (const std::string& script) { return evaluateDelivering (*container, script); }

    /** Loads a window holding the one node (a flow map), keeps the control as "box" and gives
        what the load gave or threw. */
    std::string load (const std::string& node)
    {
        const auto yaml = "window:\n  id: window\n  children:\n    - " + node + "\n";
        return run ("{ let loaded; try { loaded = String(ui.loadUIfromYAML(" + oeuitest::quoted (yaml) +
                    ")); } catch (e) { loaded = typeof e + ': ' + e; }"
                    " globalThis.box = ui.getControlById('window').children[0]; loaded }");
    }

    template <typename Model> Model* model() { return oeuitest::box<Model> (*container); }

    /** The control of the model, on the desktop so that mouse events reach it. */
    template <typename Control, typename Model> Control& show (Model& shown)
    {
        controls.emplace_back (shown.createControl());
        auto& control = *controls.back();
        control.addToDesktop (0);
        control.setVisible (true);
        return static_cast<Control&> (control);
    }

    /** Pumps until the condition holds (or five seconds went by). */
    template <typename Condition> bool until (Condition condition)
    {
        return svtest::pumpMessagesUntil ([&] { return condition(); }, 5000);
    }

    /** The messages and the script thread both done: a script round trip after pumping. */
    void settle()
    {
        svtest::pumpMessagesUntil ([] { return false; }, 50);
        run ("0");
        svtest::pumpMessagesUntil ([] { return false; }, 50);
    }

    /** One mouse event through the control's window, as the platform layer delivers it. */
    void mouse (juce::Component& control, juce::Point<float> position, bool buttonDown)
    {
        const auto modifiers =
            buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        juce::ModifierKeys::currentModifiers = modifiers;
        time += 20;
        control.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                             modifiers, juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time);
    }

    /** Presses at the first point, drags through the others, releases at the last. */
    void gesture (juce::Component& control, std::vector<juce::Point<float>> points)
    {
        for (const auto& point : points)
            mouse (control, point, true);

        mouse (control, points.back(), false);
    }

    StepsOwner owner;
    std::unique_ptr<NodeContainer> container;
    std::vector<std::unique_ptr<juce::Component>> controls;
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};

/** A row of 16 steps 20 wide, 2 apart, over the whole array. */
const std::string rowNode = "{step_editor: ~, id: row, width: 400, height: 40, param_path: Scripts/0/steps,"
                            " step: {x: 2, width: 20, height: 30}}";
} // namespace

//==============================================================================
TEST_F (StepEditorTest, LoadsItsWindowOfTheInstrumentArrayWithTheParameterRange)
{
    owner.setSteps ({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});

    struct Case
    {
        const char* node;
        const char* expected;
    };

    const Case cases[] = {
        // end_index -1 becomes start + the array's length; elements past the array load as 0.
        {"{step_editor: ~, param_path: Scripts/0/steps, start_index: 4}",
         "4,20,0,100|9,10,11,12,13,14,15,16,17,18,19,20,0,0,0,0"},
        {"{step_editor: ~, param_path: Scripts/0/steps}",
         "0,16,0,100|5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"},
        {"{step_editor: ~, param_path: Scripts/0/steps, start_index: -2, end_index: 3}",
         "-2,3,0,100|0,0,5,6,7"},
        {"{step_editor: ~, param_path: Scripts/0/steps, end_index: 0}", "0,0,0,100|"},
        // A far end loads no more steps than a row shows.
        {"{step_editor: ~, param_path: Scripts/0/steps, end_index: 2000000000}", "0,2000000000,0,100|4096"},
        // Without a path the description's values and range stay; min and max are whole numbers.
        {"{step_editor: ~, value: [1, 2.5], min: 1, max: 9.5}", "0,-1,1,127|1,2.5"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.node);
        ASSERT_EQ (load (c.node), "true");
        EXPECT_EQ (run ("[box.startIndex, box.endIndex, box.min, box.max].join() + '|' +"
                        " (box.value.length > 100 ? box.value.length : box.value.join())"),
                   c.expected);
    }
}

TEST_F (StepEditorTest, AMissingParameterIsAnErrorRaisedOnTheScriptThread)
{
    const auto suffix = std::string (" for control with id: row of type: step_editor");

    EXPECT_EQ (load ("{step_editor: ~, id: row, param_path: Scripts/0/Nothing}"),
               "string: Error: path with parameter nothingdoesn't exist." + suffix);
    EXPECT_EQ (run ("try { box.paramPath = 'Scripts/0/Other'; 'nothing' } catch (e) { e }"),
               "Error: path with parameter otherdoesn't exist." + suffix);

    // A path whose parameter exists but that leads nowhere in the instrument loads nothing, silently.
    ASSERT_EQ (load ("{step_editor: ~, id: row, param_path: Groups/9/steps, value: [3]}"), "true");
    EXPECT_EQ (run ("box.value.join()"), "3");

    // A refresh asked for on the message thread loads on the script thread, and its error goes to
    // the script's error callback instead of being thrown from the message thread.
    ASSERT_EQ (load ("{step_editor: ~, id: row}"), "true");
    auto* shown = model<JSStepEditorModel>();
    ASSERT_NE (shown, nullptr);
    run ("try { box.paramPath = 'Scripts/0/Gone'; } catch (e) {} heard.length = 0");
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    shown->notifyStepsChanged();
    EXPECT_TRUE (until ([&] { return run ("heard.join()") != ""; }));
    EXPECT_EQ (run ("heard.join()"), "reported Error: path with parameter gonedoesn't exist." + suffix);
}

TEST_F (StepEditorTest, ClicksSwitchStepsAndDragsPaintOneModeIntoTheInstrument)
{
    owner.setSteps ({0, 100, 0, 0, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ (load (rowNode), "true");
    ASSERT_EQ (run ("box.on('click', m => heard.push('click ' + m.join('+'))); 'on'"), "on");
    auto* shown = model<JSStepEditorModel>();
    ASSERT_NE (shown, nullptr);
    auto& control = show<JSStepEditorControl> (*shown);
    ASSERT_EQ (control.getNumSteps(), 16);

    const auto at = [&] (int step, float dx = 10.0f)
    { return juce::Point<float> ((float)control.getStepPositions()[(size_t)step] + dx, 15.0f); };

    struct Case
    {
        const char* what;
        std::vector<juce::Point<float>> points;
        std::vector<int> steps;
    };

    const Case cases[] = {
        {"an off step goes on at max", {at (0)}, {100, 100, 0, 0, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"an on step goes off at min", {at (1)}, {100, 0, 0, 0, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Switching on, the drag switches on every step it enters, over the group's gap too.
        {"a drag paints on",
         {at (2), at (3), at (4)},
         {100, 0, 100, 100, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Switching off: back and forth within one step acts once, entering the next acts.
        {"a drag paints off",
         {at (4), at (4, 2.0f), at (4, 18.0f), at (5), at (6)},
         {100, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // A press between steps switches nothing; the drag that follows switches on.
        {"a press in a gap",
         {at (8, 21.0f), at (9), at (10)},
         {100, 0, 100, 100, 0, 0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 0}},
    };

    int presses = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        gesture (control, c.points);
        ++presses;
        EXPECT_TRUE (until ([&] { return owner.steps() == c.steps; }));
        EXPECT_EQ (owner.steps(), c.steps);
    }

    // Each press sent one "click", no drag sent any.
    EXPECT_TRUE (until ([&] { return run ("heard.length") == std::to_string (presses); }));
    settle();
    EXPECT_EQ (run ("heard.length"), std::to_string (presses));
    EXPECT_EQ (run ("heard[0]"), "click left");
}

TEST_F (StepEditorTest, WritesRoundToTheNearestTiesToEven)
{
    ASSERT_EQ (load (rowNode), "true");
    auto* shown = model<JSStepEditorModel>();
    ASSERT_NE (shown, nullptr);

    const std::pair<double, int> cases[] = {{63.5, 64},
                                            {64.5, 64},
                                            {2.5, 2},
                                            {-1.5, -2},
                                            {99.4, 99},
                                            {1.0e12, std::numeric_limits<int>::max()},
                                            {-1.0e12, std::numeric_limits<int>::min()},
                                            {std::nan (""), 0}};

    for (int i = 0; i < (int)std::size (cases); ++i)
        shown->setStepValue (i, cases[i].first);

    ASSERT_TRUE (until (
        [&] { return owner.steps().size() == 16 && owner.steps()[7] == 0 && owner.steps()[0] == 64; }));
    settle();
    const auto written = owner.steps();

    for (int i = 0; i < (int)std::size (cases); ++i)
        EXPECT_EQ (written[(size_t)i], cases[i].second) << cases[i].first;
}

TEST_F (StepEditorTest, StepsPastTheValuesAndStepsWithoutWidthAreSafe)
{
    // Twenty steps shown over two values: the rest show off, take clicks and are never read or written.
    ASSERT_EQ (load ("{step_editor: ~, width: 500, height: 40, value: [0, 50], end_index: 20,"
                     " step: {x: 2, width: 20, height: 30}}"),
               "true");
    auto* shown = model<JSStepEditorModel>();
    ASSERT_NE (shown, nullptr);
    auto& control = show<JSStepEditorControl> (*shown);
    ASSERT_EQ (control.getNumSteps(), 20);
    EXPECT_FALSE (control.isStepOn (0));
    EXPECT_TRUE (control.isStepOn (1));
    EXPECT_FALSE (control.isStepOn (15));

    gesture (control, {{15.0f * 22.0f + 5.0f, 10.0f}, {16.0f * 22.0f + 5.0f, 10.0f}});
    EXPECT_TRUE (control.isStepOn (15));
    EXPECT_TRUE (control.isStepOn (16));
    settle();
    EXPECT_EQ (run ("box.value.join()"), "0,50");

    // A width of 0 or less draws no step and hits none.
    for (const char* width : {"0", "-4"})
    {
        SCOPED_TRACE (width);
        ASSERT_EQ (
            load (std::string (
                      "{step_editor: ~, width: 100, height: 40, value: [0, 0], background_color: FF000000,"
                      " step: {x: 2, height: 30, on_color: FFFFFFFF, off_color: FFFF0000, width: ") +
                  width + "}}"),
            "true");
        auto& narrow = show<JSStepEditorControl> (*model<JSStepEditorModel>());
        EXPECT_EQ (narrow.stepAtPosition (0), -1);
        gesture (narrow, {{0.0f, 10.0f}, {3.0f, 10.0f}});
        EXPECT_FALSE (narrow.isStepOn (0));

        const auto image = narrow.createComponentSnapshot (narrow.getLocalBounds(), false, 1.0f);
        EXPECT_EQ (image.getPixelAt (0, 10).getARGB(), 0xFF000000u);
    }
}

TEST_F (StepEditorTest, ScriptAndBindingsLayTheRowOutAgain)
{
    ASSERT_EQ (
        load ("{step_editor: ~, width: 400, height: 40, value: [0, 0, 0, 0, 0, 0],"
              " step.x: 2, step.width: 20, step.height: 30, step.corner_radius: 3, step.border_size_x: 1,"
              " step.border_size_y: 2, step.increment_height: 4, step.mark_default: true,"
              " step.on_color: red, step.off_color: 00FF00, step.background_color: 123456,"
              " step.active_color: blue, step.y: 5}"),
        "true");

    // All thirteen flat keys are read when there is no "step" map.
    EXPECT_EQ (
        run ("const s = box.step; [s.x, s.y, s.width, s.height, s.cornerRadius, s.borderSizeX, s.borderSizeY,"
             " s.incrementHeight, s.markDefault, s.onColor, s.offColor, s.backgroundColor, "
             "s.activeColor].join()"),
        "2,5,20,30,3,1,2,4,true,red,00FF00,123456,blue");

    auto* shown = model<JSStepEditorModel>();
    auto& control = show<JSStepEditorControl> (*shown);
    EXPECT_EQ (control.getStepPositions(), (std::vector<int>{0, 22, 44, 66, 88, 110}));

    // A new width on the step object only repaints; the next layout (divSize) takes it.
    run ("box.step.width = 30");
    settle();
    EXPECT_EQ (control.getStepPositions(), (std::vector<int>{0, 22, 44, 66, 88, 110}));
    run ("box.divSize = 10");
    EXPECT_TRUE (until ([&] { return control.getStepPositions()[1] == 32; }));
    EXPECT_EQ (control.getStepPositions(), (std::vector<int>{0, 32, 64, 96, 136, 168}));

    // The values a script assigns show while no path works; a non-array leaves them. The row
    // keeps the six steps its first layout settled on; those past the values show off.
    run ("box.value = [0, 127, 5]; box.value = 'x'; box.min = 4.9");
    EXPECT_TRUE (until ([&] { return control.getShown().values.size() == 3; }));
    EXPECT_EQ (run ("[box.value.join(), box.min, box.endIndex].join('|')"), "0,127,5|4|6");
    EXPECT_EQ (control.getNumSteps(), 6);
    EXPECT_FALSE (control.isStepOn (0));
    EXPECT_TRUE (control.isStepOn (1));
    EXPECT_TRUE (control.isStepOn (2));
    EXPECT_FALSE (control.isStepOn (4));
}

TEST_F (StepEditorTest, ABoundValueOfAParameterGivesItsRange)
{
    struct Case
    {
        const char* node;
        const char* range;
    };

    const Case cases[] = {
        {"{step_editor: ~, value&: instrument.steps}", "0,100"},
        // A plain "max" of the description gives way to the bound parameter's range.
        {"{step_editor: ~, value&: instrument.steps, max: 8}", "0,100"},
        // Unbound, the range is the description's.
        {"{step_editor: ~, min: 2, max: 9}", "2,9"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.node);
        ASSERT_EQ (load (c.node), "true");
        settle();
        EXPECT_EQ (run ("[box.min, box.max].join()"), c.range);
    }
}

TEST_F (StepEditorTest, NotificationsArePostedAndReachNobodyOnceTheControlIsGone)
{
    ASSERT_EQ (
        load ("{step_editor: ~, width: 100, height: 40, value: [0, 1], step: {x: 2, width: 20, height: 30},"
              " play_head_pos: 1}"),
        "true");
    auto* shown = model<JSStepEditorModel>();
    auto& control = show<JSStepEditorControl> (*shown);
    EXPECT_EQ (control.getShown().playHeadPosition, 1);

    // Even on the message thread the control hears of a change only once the call it posts runs.
    run ("box.step.onColor = 'FF123456'");
    settle();
    EXPECT_EQ (control.getShown().step.onColour, "FF123456");
    shown->change ([] (JSStepEditorModel::Settings& fields) { fields.step.onColour = "FF654321"; });
    shown->notifyColoursChanged();
    EXPECT_EQ (control.getShown().step.onColour, "FF123456");
    settle();
    EXPECT_EQ (control.getShown().step.onColour, "FF654321");

    // Queued notifications of a control that is gone run and do nothing.
    shown->notifyStepsChanged();
    shown->notifyPlayHeadChanged();
    controls.clear();
    settle();
    EXPECT_EQ (shown->getStepListener(), nullptr);
}

//==============================================================================
TEST_F (StepEditorTest, BarsTakeTheirValueFromThePointerHeight)
{
    owner.setSteps (std::vector<int32_t> (16, 0));
    ASSERT_EQ (load ("{bar_step_editor: ~, width: 400, height: 100, param_path: Scripts/0/steps,"
                     " step: {x: 2, width: 20, height: 100}}"),
               "true");
    EXPECT_EQ (run ("[box.constructor.name, typeof box.step, box.max].join()"), "BarStepEditor,object,100");
    auto* shown = model<JSBarStepModel>();
    ASSERT_NE (shown, nullptr);
    auto& control = show<JSBarStepControl> (*shown);

    // A press sets the bar under it; a drag sets each bar along its path.
    gesture (control, {{10.0f, 25.0f}});
    gesture (control, {{32.0f, 0.0f}, {54.0f, 60.0f}, {76.0f, 150.0f}});
    std::vector<int> expected (16, 0);
    expected[0] = 75;
    expected[1] = 100;
    expected[2] = 40;
    EXPECT_TRUE (until ([&] { return owner.steps() == expected; }));
    EXPECT_EQ (owner.steps(), expected);
}

TEST_F (StepEditorTest, ClickOnOffSwitchesBarsBetweenMinAndTheDefault)
{
    owner.setSteps (std::vector<int32_t> (16, 0));

    struct Case
    {
        const char* node;
        std::vector<int> afterOneClick, afterTwo;
    };

    const auto withFirst = [] (int a, int b)
    {
        std::vector<int> steps (16, 0);
        steps[0] = a;
        steps[1] = b;
        return steps;
    };

    const Case cases[] = {
        {"click_on_off: true", withFirst (60, 0), withFirst (0, 0)},
        // The default is not held to the range.
        {"click_on_off: true, default_value: 300", withFirst (300, 0), withFirst (0, 0)},
        // A wrong kind keeps the defaults: no click switching, the press sets the height.
        {"click_on_off: maybe, default_value: 2.5", withFirst (50, 0), withFirst (50, 0)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.node);
        owner.setSteps (std::vector<int32_t> (16, 0));
        ASSERT_EQ (load (std::string (
                             "{bar_step_editor: ~, width: 400, height: 100, param_path: Scripts/0/steps, ") +
                         c.node + ", step: {x: 2, width: 20, height: 100}}"),
                   "true");
        auto& control = show<JSBarStepControl> (*model<JSBarStepModel>());

        gesture (control, {{10.0f, 50.0f}});
        EXPECT_TRUE (until ([&] { return owner.steps() == c.afterOneClick; }));
        settle();
        gesture (control, {{10.0f, 50.0f}});
        EXPECT_TRUE (until ([&] { return owner.steps() == c.afterTwo; }));

        // With movement between press and release a drag sets heights instead.
        gesture (control, {{32.0f, 50.0f}, {32.0f, 20.0f}});
        EXPECT_TRUE (until ([&] { return owner.steps()[1] == 80; }));
    }
}

TEST_F (StepEditorTest, BarsWithAHugeRangeOrNoHeightPaintAndChangeNothingWrong)
{
    struct Case
    {
        const char* node;
        float topOfBar;
    };

    // The segments are a pixel or more apart: a huge max draws only those that fit.
    const Case cases[] = {
        {"min: 0, max: 2000000000, value: [1000000000], step: {width: 20, height: 80, increment_height: 10, "
         "on_color: FFFFFFFF, off_color: FF0000FF}",
         50.0f},
        {"min: 0, max: 8, value: [3], step: {width: 20, height: 80, increment_height: 10, on_color: "
         "FFFFFFFF, off_color: FF0000FF}",
         60.0f},
        // Without an increment height the bar is one block from its top down.
        {"min: 0, max: 8, value: [3], step: {width: 20, height: 80, on_color: FFFFFFFF, off_color: FF0000FF}",
         50.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.node);
        ASSERT_EQ (
            load (std::string ("{bar_step_editor: ~, width: 40, height: 100, background_color: FF000000, ") +
                  c.node + "}"),
            "true");
        auto& control = show<JSBarStepControl> (*model<JSBarStepModel>());
        const auto image = control.createComponentSnapshot (control.getLocalBounds(), false, 1.0f);

        EXPECT_EQ (image.getPixelAt (10, (int)c.topOfBar - 2).getARGB(), 0xFF0000FFu) << "the track above";
        EXPECT_EQ (image.getPixelAt (10, (int)c.topOfBar + 2).getARGB(), 0xFFFFFFFFu) << "the bar";
        EXPECT_EQ (image.getPixelAt (10, 85).getARGB(), 0xFFFFFFFFu) << "the bar's foot";
    }

    // A bar height of 0 sets no value.
    ASSERT_EQ (
        load ("{bar_step_editor: ~, width: 40, height: 100, value: [7], step: {width: 20, height: 0}}"),
        "true");
    auto& flat = show<JSBarStepControl> (*model<JSBarStepModel>());
    gesture (flat, {{10.0f, 30.0f}, {10.0f, 60.0f}});
    settle();
    EXPECT_EQ (run ("box.value.join()"), "7");
}

TEST_F (StepEditorTest, ThePlayEditionShowsScriptChangesAtTheNextRefreshAndAlwaysDrawsSegments)
{
    struct DrumEditionAfterwards
    {
        ~DrumEditionAfterwards() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
    } restore;

    OndrelEngine::setEdition (OndrelEngine::Edition::play);

    ASSERT_EQ (load ("{step_editor: ~, width: 400, height: 40, value: [0, 0, 0, 0, 0, 0],"
                     " step: {x: 2, width: 20, height: 30}}"),
               "true");
    auto* shown = model<JSStepEditorModel>();
    auto& control = show<JSStepEditorControl> (*shown);

    // Stored, not shown: the script's change waits for a refresh that something else asks for.
    run ("box.divSize = 10; box.step.onColor = 'FF00FF00'");
    settle();
    EXPECT_EQ (run ("[box.divSize, box.step.onColor].join()"), "10,FF00FF00");
    EXPECT_EQ (control.getStepPositions()[4], 88);
    shown->notifyStepsChanged();
    EXPECT_TRUE (until ([&] { return control.getStepPositions()[4] == 96; }));

    // Without an increment height the play edition draws the track and no bar.
    ASSERT_EQ (
        load ("{bar_step_editor: ~, width: 40, height: 100, background_color: FF000000, min: 0, max: 8,"
              " value: [3], step: {width: 20, height: 80, on_color: FFFFFFFF, off_color: FF0000FF}}"),
        "true");
    auto& bars = show<JSBarStepControl> (*model<JSBarStepModel>());
    const auto image = bars.createComponentSnapshot (bars.getLocalBounds(), false, 1.0f);
    EXPECT_EQ (image.getPixelAt (10, 70).getARGB(), 0xFF0000FFu);
}

TEST_F (StepEditorTest, OptionsObjectsAndAccessorsConvertTheirValues)
{
    struct Case
    {
        const char* expression;
        const char* expected;
    };

    const Case cases[] = {
        {"const b = ui.StepEditor({}); [b.divSize, b.min, b.max, b.startIndex, b.endIndex, b.paramPath === "
         "'',"
         " b.value.length, b.step.onColor, b.step.offColor, b.step.markDefault].join()",
         "0,0,127,0,-1,true,0,FFFFFF,000000,false"},
        {"const b = ui.StepEditor({divSize: 3.7, min: 1.9, max: '12', startIndex: 2, endIndex: 9, value: [1, "
         "'2'],"
         " step: {x: 4, width: 9.5, markDefault: 1, incrementHeight: 3, activeColor: 'red'}});"
         " [b.divSize, b.min, b.max, b.startIndex, b.endIndex, b.value.join('/'), b.step.x, b.step.width,"
         " b.step.markDefault, b.step.incrementHeight, b.step.activeColor].join()",
         "3,1,12,2,9,1/2,4,9,true,3,red"},
        // Only own properties count; the step object is the model's own and stays the same object.
        {"const b = ui.StepEditor(Object.create({divSize: 4})); const s = b.step; b.step = {x: 1};"
         " [b.divSize, b.step === s, b.step.x].join()",
         "0,true,0"},
        {"const b = ui.BarStepEditor({max: 8, step: {height: 80}}); [b.max, b.step.height, typeof "
         "b.divSize].join()",
         "8,80,number"},
        {"try { ui.StepEditor({id: 'lost', type: 'step_editor', paramPath: 'Scripts/0/Lost'}); 'nothing' }"
         " catch (e) { e }",
         "Error: path with parameter lostdoesn't exist. for control with id: lost of type: step_editor"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expression);
        EXPECT_EQ (run (std::string ("{ ") + c.expression + " }"), c.expected);
    }
}
