// The level meter through the real script host: its readers and accessors with the direction
// check, the range taken from an instrument parameter, and its component polled by hand (the
// poll is the timer's step) over a bound script value.

#include "../ui/ui_test_models.h"

#include <oe-shell/engine/row_script.h>

#include <controls/builtin_controls.h>
#include <controls/js_levelmeter_control.h>
#include <controls/js_levelmeter_model.h>

#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using OndrelEngine::NodeContainer;

namespace
{
// The adjacent literals join into one script. Its last expression, 'ready', is the value start()
// waits for. thrown runs a function and gives 'nothing', or the type and text of what was thrown,
// cut before " for control" so that expected texts need not name the control.
const std::string meterHelpers = "globalThis.ui = OndrelEngine.UI;"
                                 "globalThis.thrown = f => { try { f(); return 'nothing'; }"
                                 "  catch (e) { return typeof e + ': ' + String(e).split(' for control')[0]; } };"
                                 "'ready'";

// A script expression and the text it must evaluate to; numbers and booleans are compared in their
// joined text form.
struct Expectation
{
    const char* expression;
    const char* expected;
};

class LevelmeterTest : public ::testing::Test
{
protected:
    // Runs once, before the first test's container is made, so the scripts find the built-in
    // controls.
    static void SetUpTestSuite() { OndrelControls::installInScriptHost(); }

    void SetUp() override { start (std::make_unique<NodeContainer>()); }

    // The components go before the container, because their models were obtained from its script
    // environment.
    void TearDown() override
    {
        controls.clear();
        container.reset();
    }

    // Both fixtures come through here, so the helpers exist whichever way the container was made.
    // A failed assertion here leaves only this function, but gtest then skips the test body
    // because SetUp failed fatally.
    void start (std::unique_ptr<NodeContainer> made)
    {
        container = std::move (made);
        ASSERT_EQ (run (meterHelpers), "ready");
    }

    std::string run (const std::string& source) { return oeuitest::evaluateDelivering (*container, source); }

    // Wraps one YAML flow map as the sole child of a window. The result is "true" on success, or
    // the thrown value's type and text, shortened as in thrown, so a test can compare either
    // outcome as a string.
    std::string load (const std::string& node)
    {
        const auto yaml = "window:\n  children:\n    - " + node + "\n";
        return run ("try { String(ui.loadUIfromYAML(" + oeuitest::quoted (yaml) +
                    ")) } catch (e) { typeof e + ': ' + String(e).split(' for control')[0] }");
    }

    // Leaves the control it finds in the script's global "m", which later statements such as
    // "m.enabled = false" rely on; each further lookup makes "m" another control. The pointer is
    // borrowed, and is null if the lookup gives no object or another kind of model.
    JSLevelmeterModel* modelWithId (const std::string& id)
    {
        if (run ("globalThis.m = ui.getControlById('" + id + "'); typeof m") != "object")
            return nullptr;

        // The V8 handles are touched only inside this callback, on the script thread; just the
        // plain pointer comes back to the test.
        return oeuitest::onScriptThread (
            *container,
            [] (v8::Isolate* isolate)
            {
                auto context = isolate->GetCurrentContext();
                auto value = context->Global()
                                 ->Get (context, v8::String::NewFromUtf8Literal (isolate, "m"))
                                 .ToLocalChecked();
                return dynamic_cast<JSLevelmeterModel*> (UiModelBase::fromJs (value));
            });
    }

    // The fixture takes ownership of the component, so the returned pointer is good until the
    // controls are cleared in TearDown.
    JSLevelmeterControl* show (JSLevelmeterModel& model)
    {
        auto* made = dynamic_cast<JSLevelmeterControl*> (model.createControl());
        controls.emplace_back (made);
        return made;
    }

    std::unique_ptr<NodeContainer> container;
    // Declared after the container, so that even plain member destruction, which runs in reverse
    // order, removes the components first.
    std::vector<std::unique_ptr<JSLevelmeterControl>> controls;
};

/** A processor side with one instrument parameter, "level" (-60 to 6, -20 at first). */
class MeterOwner : public oeuitest::EngineUiContextOwner
{
public:
    // The order matters: the state creates the instrument that the row is added to, and the
    // rebuild publishes the parameter that front() then reads. The entry holds a raw pointer into
    // the published list, so the list must not be rebuilt while the entry is in use.
    MeterOwner()
    {
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (
            *engine.getInstrument(),
            {engine_test::controlRow ("Level", OndrelEngine::ParameterType::Real, -60, -20, 6)});
        engine.rebuildPublishedParameters();
        entry.parameter = engine.getPublishedParameters().front().get();
        entry.processor = this;
        instruments.push_back (&engine);
    }

    // An index other than the one parameter's gives null; the lookup by key below does the same.
    ParameterEntry* getParameterEntry (int32_t id) override
    {
        return id == entry.parameter->index ? &entry : nullptr;
    }
    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        return name == entry.parameter->key ? &entry : nullptr;
    }

    ParameterEntry entry;
};

class LevelmeterParameterTest : public LevelmeterTest
{
protected:
    // The owner is a member, so its engine and parameter are complete before the scripts start.
    void SetUp() override { start (oeuitest::startEngineScripts (owner)); }

    // Replaces the base version instead of calling it, since the container has to be stopped
    // together with its owner.
    void TearDown() override
    {
        controls.clear();
        oeuitest::stopEngineScripts (container, owner);
    }

    MeterOwner owner;
};
} // namespace

//==============================================================================
TEST_F (LevelmeterTest, AccessorsReadAndWriteAndCheckTheDirection)
{
    ASSERT_EQ (run ("globalThis.l = ui.LevelMeter({min: -1, max: 2, filmstrip: {count: 4}}); 'ok'"), "ok");

    // The cases share the one meter "l" and run in order, so the defaults are read before anything
    // is written. The refused 'Vertical' leaves 'horizontal' because the case before it set that.
    const Expectation cases[] = {
        {"[l.peakHold, l.logScale, l.fillArea, l.inverted, l.stereo, l.positionIndicator].join()",
         "true,true,true,false,false,false"},
        {"[l.rampUpFactor, l.rampDownFactor, l.maxRampDownSpeed].join()", "0.989,0.21714,0.1"},
        {"[l.minValue, l.maxValue, l.visibleSectionStart, l.visibleSectionEnd].join()", "-1,2,0,1"},
        {"[l.direction, l.levelColor, l.peakColor, l.indicatorThickness].join()", "vertical,ff008000,ffff0000,1"},
        {"const f = l.filmstrip; [f === l.filmstrip, f.path, f.direction, f.width, f.height, f.count].join()",
         "true,,vertical,-1,-1,4"},
        {"l.direction = 'horizontal'; l.direction", "horizontal"},
        {"thrown(() => { l.direction = 'Vertical'; }) + ' ' + l.direction",
         "string: Error: Direction must either be 'vertical' or 'horizontal' horizontal"},
        {"thrown(() => { l.filmstrip.direction = 'up'; }) + ' ' + l.filmstrip.direction",
         "string: Error: Direction must either be 'vertical' or 'horizontal' vertical"},
        {"l.filmstrip.direction = 'horizontal'; l.filmstrip.width = 12.9; [l.filmstrip.direction, "
         "l.filmstrip.width].join()",
         "horizontal,12"},
        {"l.indicatorThickness = '3'; l.minValue = 0.5; l.peakHold = 0; [l.indicatorThickness, l.minValue, "
         "l.peakHold].join()",
         "3,0.5,false"},
        {"thrown(() => ui.LevelMeter({direction: 'sideways'}))",
         "string: Error: Direction must either be 'vertical' or 'horizontal'"},
    };

    for (const auto& c : cases)
    {
        // All cases fail at the same source line, so the trace tells which expression it was.
        SCOPED_TRACE (c.expression);
        EXPECT_EQ (run (c.expression), c.expected);
    }
}

TEST_F (LevelmeterTest, YamlKeysWithNestedOrFlatFilmstripAndTheDirectionError)
{
    // The nested filmstrip map and the dotted flat keys of the next load must reach the same model
    // values.
    ASSERT_EQ (load ("{levelmeter: ~, id: a, min: -60, max: 6, stereo: true, is_log_scale: false, "
                     "direction: horizontal, level_color: FF00FF00, indicator_thickness: 2, "
                     "filmstrip: {path: strip.png, count: 5, direction: horizontal}}"),
               "true");
    auto* a = modelWithId ("a");
    ASSERT_NE (a, nullptr);
    const auto v = a->getValues();
    EXPECT_EQ (v.minValue, -60.0);
    EXPECT_EQ (v.maxValue, 6.0);
    EXPECT_TRUE (v.stereo);
    EXPECT_FALSE (v.logScale);
    EXPECT_FALSE (v.vertical);
    EXPECT_EQ (v.levelColor, "FF00FF00");
    EXPECT_EQ (v.indicatorThickness, 2);
    EXPECT_EQ (v.filmstripPath, "strip.png");
    EXPECT_EQ (v.filmstripCount, 5);
    EXPECT_FALSE (v.filmstripVertical);

    ASSERT_EQ (load ("{levelmeter: ~, id: b, filmstrip.path: flat.png, filmstrip.height: 40}"), "true");
    auto* b = modelWithId ("b");
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->getValues().filmstripPath, "flat.png");
    EXPECT_EQ (b->getValues().filmstripHeight, 40);

    // A capital letter names no direction: reported, the previous one kept, the rest read.
    EXPECT_EQ (load ("{levelmeter: ~, id: c, direction: Vertical, peak_color: FF0000FF}"),
               "string: Error: Direction must either be 'vertical' or 'horizontal'");
    auto* c = modelWithId ("c");
    ASSERT_NE (c, nullptr);
    EXPECT_TRUE (c->getValues().vertical);
    EXPECT_EQ (c->getValues().peakColor, "FF0000FF");
}

TEST_F (LevelmeterTest, PollsTheBoundValueWhileVisibleAndEnabled)
{
    ASSERT_EQ (run ("_registerBinding('meter', 'level', 0.25); 'ok'"), "ok");
    // On a linear 0 to 1 scale the shown level equals the bound number, and at 100 pixels high
    // 0.01 is one pixel.
    ASSERT_EQ (load ("{levelmeter: ~, id: m1, min: 0, max: 1, is_log_scale: false, value&: meter.level, width: 10, height: 100}"), "true");
    auto* model = modelWithId ("m1");
    ASSERT_NE (model, nullptr);
    auto* control = show (*model);
    ASSERT_NE (control, nullptr);

    control->tick();
    EXPECT_DOUBLE_EQ (control->getBallistics().getChannel (0).shown, 0.25);

    // A list: two channels, the numbers past them unread.
    ASSERT_EQ (run ("_updateBinding('meter', 'level', [0.5, 0.75, 0.9]); 'ok'"), "ok");
    control->tick();
    EXPECT_DOUBLE_EQ (control->getBallistics().getChannel (0).shown, 0.5);
    EXPECT_DOUBLE_EQ (control->getBallistics().getChannel (1).shown, 0.75);

    // A disabled meter is not polled (a hidden one has no control to poll).
    ASSERT_EQ (run ("m.enabled = false; _updateBinding('meter', 'level', 0.1); 'ok'"), "ok");
    control->tick();
    EXPECT_DOUBLE_EQ (control->getBallistics().getChannel (0).shown, 0.5);
    ASSERT_EQ (run ("m.enabled = true; 'ok'"), "ok");
    // The value changed while the meter was disabled, and no new update follows, so this tick must
    // read the current binding. The fall from 0.5 to 0.1 arrives in one step.
    control->tick();
    EXPECT_DOUBLE_EQ (control->getBallistics().getChannel (0).shown, 0.1);

    // Painting draws the level, and a meter without "value&" polls nothing and shows nothing.
    const auto picture = control->createComponentSnapshot (control->getLocalBounds(), false, 1.0f);
    // 0.1 of 100 pixels: the fill from the marker down, the marker above it still at the level.
    EXPECT_EQ (picture.getPixelAt (5, 95).getARGB(), 0xff008000u);
    // The level's edge lies at 100 - 0.1 * 100 = 90, counted from the top; the marker there has
    // the default peak colour.
    EXPECT_EQ (picture.getPixelAt (5, 90).getARGB(), 0xffff0000u);
    // Row 50 is where the earlier 0.5 stood, so a transparent pixel also shows that no marker
    // stayed behind.
    EXPECT_EQ (picture.getPixelAt (5, 50).getAlpha(), 0);

    ASSERT_EQ (load ("{levelmeter: ~, id: unbound, min: 0, max: 1, width: 10, height: 100}"), "true");
    auto* unboundModel = modelWithId ("unbound");
    ASSERT_NE (unboundModel, nullptr);
    auto* unbound = show (*unboundModel);
    ASSERT_NE (unbound, nullptr);
    unbound->tick();
    const auto empty = unbound->createComponentSnapshot (unbound->getLocalBounds(), false, 1.0f);

    for (const auto y : {0, 50, 99})
        EXPECT_EQ (empty.getPixelAt (5, y).getAlpha(), 0) << y;
}

TEST_F (LevelmeterParameterTest, AParameterGivesItsRangeUnlessABoundRangeOverrides)
{
    // The description's own 0 to 1 must give way to the parameter's -60 to 6.
    ASSERT_EQ (load ("{levelmeter: ~, id: p, min: 0, max: 1, value&: instrument.level}"), "true");
    auto* p = modelWithId ("p");
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getValues().minValue, -60.0);
    EXPECT_EQ (p->getValues().maxValue, 6.0);
    const auto levels = p->readLevels();
    ASSERT_EQ (levels.size(), 1u);
    // Levels are in the parameter's own units: -20, not its place in the range, which would be 40
    // / 66, about 0.61.
    EXPECT_NEAR (levels[0], -20.0, 1.0e-4);

    ASSERT_EQ (run ("_registerBinding('range', 'top', 0); 'ok'"), "ok");
    // Each end is settled separately: the bound top replaces 6 with 0, while the unbound minimum
    // still comes from the parameter.
    ASSERT_EQ (load ("{levelmeter: ~, id: q, value&: instrument.level, max&: range.top}"), "true");
    auto* q = modelWithId ("q");
    ASSERT_NE (q, nullptr);
    EXPECT_EQ (q->getValues().minValue, -60.0);
    EXPECT_EQ (q->getValues().maxValue, 0.0);
}
