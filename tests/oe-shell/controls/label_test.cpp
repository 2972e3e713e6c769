// The label: what it shows for its description or options (its text, or its format over a bound
// value), how script changes and bound values reach its component, once per burst, and the
// component's look: stretch, margins, font and click mask.

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>
#include <controls/js_label_control.h>
#include <controls/js_label_model.h>
#include <oe-shell/engine/row_script.h>
#include <ui/js_ui_wrapper.h>
#include <ui/ui_assets.h>
#include <ui/ui_context.h>

#include <common/sv_message_pump.h>
#include <engine/edition.h>
#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using OndrelEngine::Edition;
using OndrelEngine::testing::evaluate;

namespace
{
/** An assets folder with a white square that has a black disc in its middle. */
struct LabelAssets
{
    // The folder already exists when this body runs, since the initialiser of assets made it.
    // Creating it again changes nothing, and the SVG is written afterwards, so the image is there
    // by the time a test asks for it by name.
    LabelAssets()
    {
        folder.createDirectory();
        folder.getChildFile ("disc.svg")
            .replaceWithText (
                "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>"
                "<rect x='0' y='0' width='100' height='100' fill='#ffffff'/>"
                "<circle cx='50' cy='50' r='30' fill='#000000'/></svg>");
    }

    // The destructor body runs before the members are destroyed, so the folder and its SVG are
    // gone before the TemporaryFile tries to delete the same path. That deletion would not remove
    // a folder with files in it.
    ~LabelAssets() { folder.deleteRecursively(); }

    // The three members depend on their order: temporary picks a unique path, folder copies it,
    // and assets is built over it.
    juce::TemporaryFile temporary;
    juce::File folder = temporary.getFile();
    // The comma expression creates the folder first and then passes it on, so UiAssets is
    // constructed with a folder that exists on disk. Member initialisers run before the
    // constructor body, which would be too late for this.
    UiAssets assets{(folder.createDirectory(), folder)};
};

/** The processor's side: the assets above and an engine with "Level" (0 to 1, 0.26 at first) and
    "Mode" (0 to 3 with named steps, 2 at first). */
class LabelOwner : public oeuitest::EngineUiContextOwner
{
public:
    // Builds the engine's state in steps that depend on each other: an instrument with one voice
    // group, the two parameter rows added to it, the published list rebuilt, and one entry for
    // each published parameter. The rows give minimum, first value and maximum, in that order.
    explicit LabelOwner (UiAssets& assetsToUse) : assets (assetsToUse)
    {
        using engine_test::controlRow;
        using PT = OndrelEngine::ParameterType;
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (
            *engine.getInstrument(),
            {controlRow ("Level", PT::Real, 0, 0.26, 1),
             controlRow ("Mode", PT::Integer, 0, 2, 3, 0, nullptr, "Off|On|Latch|Damper")});
        engine.rebuildPublishedParameters();

        // Entries are appended in published order, so the position in the vector serves as the
        // parameter's id: 0 is Level and 1 is Mode. Adding a row before these would shift the ids
        // that the tests use. An entry holds a plain pointer to its parameter, so the published
        // list has to stay as it is while the entries are in use.
        for (const auto& parameter : engine.getPublishedParameters())
        {
            auto& entry = entries.emplace_back (std::make_unique<ParameterEntry>());
            entry->parameter = parameter.get();
        }

        instruments.push_back (&engine);
    }

    ParameterEntry* getParameterEntry (int32_t id) override
    {
        // The test for a negative id comes before the cast to size_t, which would turn it into a
        // huge index. An id outside the entries gives null.
        return id >= 0 && id < (int32_t)entries.size() ? entries[(size_t)id].get() : nullptr;
    }

    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        // Compares the whole key, case included, and returns the first match.
        for (auto& entry : entries)
            if (entry->parameter->key == name)
                return entry.get();

        return nullptr;
    }

    UiAssets* getUiAssets() override { return &assets; }

    OndrelEngine::OEParameter& level() { return *entries[0]->parameter; }

    UiAssets& assets;
    std::vector<std::unique_ptr<ParameterEntry>> entries;
};

/** Runs the code as the given edition, the drum edition again afterwards. */
struct EditionScope
{
    // The edition is one setting for the whole process. Resetting it in the destructor also covers
    // a failed ASSERT, which returns early from the test body and would otherwise leave later
    // tests in the play edition. The reset goes to drum, not to the edition that was set before,
    // so scopes do not nest.
    explicit EditionScope (Edition edition) { OndrelEngine::setEdition (edition); }
    ~EditionScope() { OndrelEngine::setEdition (Edition::drum); }
};

/** Counts what reaches a model's label listener, in place of a component. */
struct CountingLabelListener : JSLabelModel::Listener
{
    void refreshText() override { ++texts; }
    void applyStretchText() override { ++stretches; }

    int texts = 0, stretches = 0;
};

class LabelTest : public ::testing::Test
{
protected:
    // The bindings look.caption and look.half are registered here because the descriptions in the
    // tests refer to them. The trailing 'ready' becomes the script's result only if both calls
    // before it returned without throwing. The context is checked because tests use it without a
    // check of their own.
    void SetUp() override
    {
        OndrelControls::registerBuiltInControls();
        container = oeuitest::startEngineScripts (owner);
        ASSERT_EQ (run ("_registerBinding('look', 'caption', 'hello'); _registerBinding('look', 'half', "
                        "0.5); 'ready'"),
                   "ready");
        ASSERT_NE (owner.context.load(), nullptr);
    }

    void TearDown() override
    {
        // The components go first, while the scripts and the models they were created from are
        // still running.
        controls.clear();
        oeuitest::stopEngineScripts (container, owner);
    }

    std::string run (const std::string& source) { return evaluate (*container, source); }

    /** A label from a YAML control node, kept as the global "box". */
    JSLabelModel* loadLabel (const std::string& yaml)
    {
        // Each call replaces the global, so later scripts that write to "box" reach the newest
        // label only.
        return oeuitest::loadBox<JSLabelModel> (*container, "label", yaml);
    }

    /** The model behind the global "box". */
    JSLabelModel* box() { return oeuitest::box<JSLabelModel> (*container); }

    /** The error the loading left for the script, or the empty text; taken, so none is left. */
    std::string takeLoadError()
    {
        return oeuitest::onScriptThread (*container,
                                         [] (v8::Isolate* isolate)
                                         {
                                             // The wrapper is looked up on the script thread,
                                             // where the isolate is in use. An isolate without a
                                             // wrapper gives the empty text as well, the same as a
                                             // load without an error.
                                             auto* wrapper = JSUiWrapper::forIsolate (isolate);
                                             auto error = wrapper != nullptr ? wrapper->takeScriptError()
                                                                             : std::nullopt;
                                             return error.value_or (std::string());
                                         });
    }

    // Creates the component for a model and keeps it until TearDown. The vector holds pointers, so
    // a returned reference stays valid when further labels are added.
    JSLabelControl& showLabel (JSLabelModel& model)
    {
        controls.emplace_back (dynamic_cast<JSLabelControl*> (model.createControl()));
        return *controls.back();
    }

    static std::string shown (const juce::Label& label) { return label.getText().toStdString(); }

    /** Delivers the message thread's tasks until the label shows the text. */
    static bool shows (const juce::Label& label, const std::string& text)
    {
        return svtest::pumpMessagesUntil ([&] { return shown (label) == text; });
    }

    // The order matters: owner keeps a reference to disc.assets, so disc is constructed before it
    // and destroyed after it, and the components in controls are destroyed before all the others.
    LabelAssets disc;
    LabelOwner owner{disc.assets};
    std::unique_ptr<OndrelEngine::NodeContainer> container;
    std::vector<std::unique_ptr<JSLabelControl>> controls;
};
} // namespace

TEST_F (LabelTest, ADescriptionShowsItsTextOrItsFormatOverTheBoundValue)
{
    // A format counts only once a value or text is bound, which the names ending in & do: row two
    // has a format and still shows "Hi". Among unbound entries value wins over text in either
    // order. A bound label without a format uses $VALUE, hence six decimals for 0.26. A bound text
    // has no number, so $.2VALUE gives -1.00, and a huge decimal count ends at fifteen.
    const struct
    {
        const char* yaml;
        const char* shown;
        bool formatted;
    } cases[] = {
        {"{label: ~, text: Hi}", "Hi", false},
        {"{label: ~, text: Hi, format: 'Level $.2VALUE'}", "Hi", false},
        {"{label: ~, text: first, value: second}", "second", false},
        {"{label: ~, value: second, text: first}", "second", false},
        {"{label: ~, value&: instrument.level}", "0.260000", true},
        {"{label: ~, value&: instrument.level, format: 'Level $.1VALUE'}", "Level 0.3", true},
        {"{label: ~, value&: instrument.level, format: '$.1VALUE / $.3VALUE $.1VALUE$UNIT'}",
         "0.3 / 0.260 0.3", true},
        {"{label: ~, value&: instrument.mode, format: '$TEXT_VALUE ($.0VALUE)'}", "Latch (2)", true},
        {"{label: ~, text: Hi, text&: look.caption, format: '[$VALUE]'}", "[hello]", true},
        {"{label: ~, value&: look.caption, format: '$.2VALUE $VALUE'}", "-1.00 hello", true},
        {"{label: ~, value&: look.half, format: '$.99999999999VALUE'}", "0.500000000000000", true},
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.yaml);
        auto* model = loadLabel (row.yaml);
        ASSERT_NE (model, nullptr);
        EXPECT_EQ (model->shownText(), row.shown);
        EXPECT_EQ (model->isFormatted(), row.formatted);
        // Taking the error in each round also keeps one row's failure from being reported against
        // the next.
        EXPECT_EQ (takeLoadError(), "");
    }
}

TEST_F (LabelTest, ALabelWhoseBindingFailedShowsItsFormatWithoutValue)
{
    auto* model = loadLabel ("{label: ~, id: lost, value&: instrument.nothing, format: '[$.2VALUE|$VALUE]'}");
    ASSERT_NE (model, nullptr);
    // The failed binding is reported to the script, yet the label still loads and still counts as
    // formatted. With no value behind it, the decimal placeholder gives -1.00 and $VALUE gives
    // nothing.
    EXPECT_NE (takeLoadError().find ("instrument property nothing"), std::string::npos);
    EXPECT_TRUE (model->isFormatted());
    EXPECT_EQ (model->shownText(), "[-1.00|]");
}

TEST_F (LabelTest, TheScriptReadsAndWritesTheLabelsOwnProperties)
{
    const struct
    {
        const char* script;
        const char* read; // text|format|stretchText
    } cases[] = {
        {"globalThis.box = OndrelEngine.UI.Label({})", "|$VALUE|false"},
        {"globalThis.box = OndrelEngine.UI.Label({text: 'a', value: 'b', format: 'f', stretchText: 1})",
         "b|f|true"},
        {"globalThis.box = OndrelEngine.UI.Label({text: 12, format: null})", "12|null|false"},
        {"globalThis.box = OndrelEngine.UI.Label({}); box.text = 3.5; box.format = '$UNIT'; box.stretchText "
         "= 'y'",
         "3.5|$UNIT|true"},
        {"globalThis.box = OndrelEngine.UI.Label({stretchText: true}); box.stretchText = 0", "|$VALUE|false"},
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.script);
        run (row.script);
        // JavaScript's join writes a null element as empty text, so the "null" expected for
        // format: null shows that the property holds the four-letter text. In the same way 12 and
        // 3.5 come back as text, while stretchText takes the truth of what is written: 1 and 'y'
        // become true, 0 becomes false.
        EXPECT_EQ (run ("[box.text, box.format, box.stretchText].join('|')"), row.read);
    }

    // Options bind as a description does.
    run ("globalThis.box = OndrelEngine.UI.Label({'value&': 'instrument.level', format: '$.2VALUE'})");
    // The script created this label itself, so the model has to be fetched through the global.
    auto* model = box();
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->shownText(), "0.26");
}

TEST_F (LabelTest, TheComponentFollowsTheScriptAndTheBoundValue)
{
    auto* model = loadLabel ("{label: ~, text: Hi, format: '$.1VALUE'}");
    ASSERT_NE (model, nullptr);
    auto& label = showLabel (*model);
    EXPECT_EQ (shown (label), "Hi");
    EXPECT_FALSE (label.isEditable());

    // The write happens on the script side, so the component changes only once the message
    // thread's tasks are delivered, which shows() does while it waits.
    run ("box.text = 'There'");
    EXPECT_TRUE (shows (label, "There"));

    // A formatted label keeps showing its format over the value, whatever the script writes to
    // its text; a new format shows at once.
    auto* bound = loadLabel ("{label: ~, value&: instrument.level, format: 'Level $.1VALUE'}");
    ASSERT_NE (bound, nullptr);
    auto& boundLabel = showLabel (*bound);
    EXPECT_EQ (shown (boundLabel), "Level 0.3");

    run ("box.text = 'ignored'");
    run ("box.format = 'Now $.2VALUE'");
    EXPECT_TRUE (shows (boundLabel, "Now 0.26"));
    // The text is stored although the format hides it: 0.26 stays on screen while the property
    // reads "ignored".
    EXPECT_EQ (run ("box.text"), "ignored");

    // Id 0 is Level. Changing the parameter through the context, without any script, has to
    // refresh the label too, and it uses the format set last.
    owner.context.load()->setParameterValue (0, 0.75);
    EXPECT_TRUE (shows (boundLabel, "Now 0.75"));
}

TEST_F (LabelTest, ABurstOfChangesReachesTheComponentOnceAndThePlayEditionPostsEachChange)
{
    for (const auto edition : {Edition::drum, Edition::play})
    {
        const EditionScope scope (edition);
        const auto play = edition == Edition::play;
        SCOPED_TRACE (play ? "play edition" : "drum edition");

        auto* model = loadLabel ("{label: ~, text: start}");
        ASSERT_NE (model, nullptr);
        auto& label = showLabel (*model);
        CountingLabelListener counter;
        // The counter takes the component's place as listener, so the component hears nothing of
        // the burst. The counter lives for one round only, while the model may outlive it, so the
        // listener has to be set back before the round ends.
        model->setLabelListener (&counter);

        // The message thread does not run while the script makes its changes.
        run ("for (let i = 1; i <= 10; ++i) box.text = 'text ' + i;");
        // The first write, at i = 1, stores false over the default false. The ten posts expected
        // in the play edition include it, so there each write is posted, whether or not it changes
        // the value.
        run ("for (let i = 1; i <= 10; ++i) box.stretchText = (i % 2) == 0;");
        // The condition is never true, so the pump runs for its full time. Stopping at the first
        // expected count would miss surplus notifications.
        svtest::pumpMessagesUntil ([] { return false; }, 200);
        EXPECT_EQ (counter.texts, play ? 10 : 1);
        EXPECT_EQ (counter.stretches, play ? 10 : 1);

        // On the message thread a change reaches the component at once, except in the play
        // edition, which posts it there too.
        model->setLabelListener (&label);
        // The ten texts went to the counter, and setting the listener does not refresh the
        // component by itself, so the first text is still showing.
        EXPECT_EQ (shown (label), "start");
        model->setText ("direct");
        EXPECT_EQ (shown (label), play ? "start" : "direct");
        EXPECT_TRUE (shows (label, "direct"));
    }
}

TEST_F (LabelTest, StretchingSetsTheMinimumHorizontalScaleAndRebuildsTheText)
{
    auto* model =
        loadLabel ("{label: ~, value&: instrument.level, format: '$.1VALUE', width: 40, height: 20}");
    ASSERT_NE (model, nullptr);
    auto& label = showLabel (*model);
    EXPECT_EQ (label.getMinimumHorizontalScale(), 1.0f);

    // The steps build on each other, as they run on one label. The last one changes the stretch
    // flag alone, so the text must still be that of the step before. A scale of 1 keeps the text
    // at full width, and stretching lowers the minimum to 0.
    const struct
    {
        const char* script;
        float scale;
        const char* shown;
    } steps[] = {
        {"box.stretchText = true; box.format = 'A $.1VALUE'", 0.0f, "A 0.3"},
        {"box.stretchText = false; box.format = 'B $.1VALUE'", 1.0f, "B 0.3"},
        {"box.stretchText = true", 0.0f, "B 0.3"},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.script);
        run (step.script);
        EXPECT_TRUE (
            svtest::pumpMessagesUntil ([&] { return label.getMinimumHorizontalScale() == step.scale; }));
        EXPECT_TRUE (shows (label, step.shown));
    }
}

TEST_F (LabelTest, TheComponentTakesTheMarginsAndTheFont)
{
    auto* model = loadLabel ("{label: ~, text: Hi, margin: {other: 2, left: 7}, text_color: FF112233,"
                             " text_align: left, font_size: 11}");
    ASSERT_NE (model, nullptr);
    auto& label = showLabel (*model);

    // BorderSize takes top, left, bottom, right. The margin's "other" fills the sides that are not
    // named, so left is 7 and the remaining three are 2. The colour's first two digits are its
    // alpha.
    EXPECT_EQ (label.getBorderSize(), juce::BorderSize<int> (2, 7, 2, 2));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xff112233));
    EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::left));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 11.0f);

    run ("box.margin.top = 5; box.textAlign = 'right'");
    // Both changes are awaited in one condition, as they may arrive in separate messages. Setting
    // margin.top leaves the other three sides as they were.
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            return label.getBorderSize() == juce::BorderSize<int> (5, 7, 2, 2) &&
                   label.getJustificationType() == juce::Justification (juce::Justification::right);
        }));
}

TEST_F (LabelTest, AClickMaskDecidesWhichPointsBelongToTheLabelExceptInThePlayEdition)
{
    for (const auto edition : {Edition::drum, Edition::play})
    {
        const EditionScope scope (edition);
        const auto masked = edition != Edition::play;
        SCOPED_TRACE (masked ? "drum edition" : "play edition");

        auto* model = loadLabel ("{label: ~, text: Hi, width: 100, height: 100}");
        ASSERT_NE (model, nullptr);
        auto& label = showLabel (*model);
        label.clickMaskChanged (&owner.assets, "disc.svg");
        // The mask image is loaded in both editions; the play edition differs only in that the hit
        // test does not use it.
        ASSERT_NE (label.maskImage, nullptr);

        // The label is as large as the drawing, so points match one to one. The centre lies inside
        // the disc of radius 30, while (5, 5) is about 64 away from it, on white, and belongs to
        // the label only where no mask applies.
        EXPECT_TRUE (label.hitTest (50, 50)) << "the black disc";
        EXPECT_EQ (label.hitTest (5, 5), !masked) << "the white corner";
    }
}

TEST_F (LabelTest, KeysAndClicksOnTheLabelReachTheScript)
{
    // Registered before the label is loaded, because its key_press_action names this function as
    // label.key. All handlers push to one array, so the test can check their order as well as
    // their number.
    ASSERT_EQ (
        run ("globalThis.heard = [];"
             "_registerTriggerFunction(globalThis, 'label', 'key', k => heard.push('key ' + k)); 'ready'"),
        "ready");
    auto* model = loadLabel ("{label: ~, text: Hi, width: 60, height: 20, key_press_action: label.key,"
                             " consume_event: true}");
    ASSERT_NE (model, nullptr);
    auto& label = showLabel (*model);
    label.setBounds (0, 0, 60, 20);
    run ("box.on('keyPressed', k => heard.push('pressed ' + k)); box.on('click', () => heard.push('click'))");

    // The cast selects the KeyListener version of keyPressed, which also takes the component the
    // key came from. Its result tells whether the key was consumed.
    auto& keys = static_cast<juce::KeyListener&> (label);
    EXPECT_TRUE (keys.keyPressed (juce::KeyPress ('a'), &label)) << "consumed as the description says";

    // A press and release through the window, as the platform layer delivers them.
    label.addToDesktop (0);
    label.setVisible (true);
    auto time = juce::Time::currentTimeMillis();

    // The first pass has the left button down and the second has none, at the same point inside
    // the bounds, which makes a click. The modifiers are global state, so ending with 0 also
    // leaves no button held for later tests.
    for (const int buttons : {(int)juce::ModifierKeys::leftButtonModifier, 0})
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (buttons);
        label.getPeer()->handleMouseEvent (
            juce::MouseInputSource::InputSourceType::mouse, {10.0f, 10.0f}, juce::ModifierKeys (buttons),
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 20);
    }

    // The handlers run on the script's side some time after the events, so the count is polled. It
    // is compared as text because run() returns the script's result as a string. The registered
    // function hears the key before the listener added with on().
    EXPECT_TRUE (OndrelEngine::testing::eventually ([&] { return run ("heard.length") == "3"; }));
    EXPECT_EQ (run ("heard.join(' | ')"), "key A | pressed A | click");

    run ("box.consumeEvent = false");
    EXPECT_FALSE (keys.keyPressed (juce::KeyPress ('b'), &label));
}

TEST_F (LabelTest, ABoundFormatAndStretchFlagFollowTheirBindings)
{
    // These values exist only as script bindings, with no engine parameter behind them, so the
    // test covers updates that come from _updateBinding alone.
    ASSERT_EQ (
        run ("_registerBinding('look', 'format', '<$.1VALUE>'); _registerBinding('look', 'stretch', false);"
             "_registerBinding('look', 'level', 0.26); 'ready'"),
        "ready");
    auto* model =
        loadLabel ("{label: ~, value&: look.level, format&: look.format, stretch_text&: look.stretch}");
    ASSERT_NE (model, nullptr);
    auto& label = showLabel (*model);
    EXPECT_EQ (shown (label), "<0.3>");
    EXPECT_EQ (label.getMinimumHorizontalScale(), 1.0f);

    run ("_updateBinding('look', 'format', '[$.2VALUE]'); _updateBinding('look', 'stretch', true)");
    EXPECT_TRUE (shows (label, "[0.26]"));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return label.getMinimumHorizontalScale() == 0.0f; }));
    // The properties themselves follow their bindings, so a script reads the updated format and
    // flag, not those from loading.
    EXPECT_EQ (run ("[box.format, box.stretchText].join('|')"), "[$.2VALUE]|true");

    // Only the value changes here. The label has to combine it with the format that arrived by the
    // earlier update, so 0.5 shows with two decimals.
    run ("_updateBinding('look', 'level', 0.5)");
    EXPECT_TRUE (shows (label, "[0.50]"));
}
