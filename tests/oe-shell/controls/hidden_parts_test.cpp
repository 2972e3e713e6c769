// The parts of a control that the instrument's script hides (hide_part) in a window described in
// YAML: a knob, a toggle and a label bound to the parameters of a script's controls leave out
// what the script hid in "on init" as they are built, and follow what it hides later in a
// callback on the audio thread, once the instance has taken the change up and the UI context's
// poll has come (as the plug-in's timer does both): the whole control, its value, its title and
// its background, each drawn without them; a knob takes the range the script gives it then.

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>
#include <controls/js_knob_control.h>
#include <controls/js_knob_model.h>
#include <controls/js_label_model.h>
#include <controls/js_toggle_model.h>

#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>
#include <ui/ui_assets.h>

#include <common/sv_message_pump.h>
#include <oe-shell/scripting/script_test_support.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hiddenpartstest
{
const auto green = juce::Colour (0xff00ff00);
const auto blue = juce::Colour (0xff0000ff);
const auto red = juce::Colour (0xffff0000);
const auto white = juce::Colour (0xffffffff);

/** An assets folder with a filmstrip of four green frames of 20 x 20. */
struct StripAssets
{
    StripAssets()
    {
        folder.createDirectory();
        juce::Image strip (juce::Image::ARGB, 20, 80, true);
        juce::Graphics (strip).fillAll (green);
        juce::FileOutputStream out (folder.getChildFile ("strip.png"));
        juce::PNGImageFormat().writeImageToStream (strip, out);
    }

    ~StripAssets() { folder.deleteRecursively(); }

    juce::TemporaryFile temporary;
    juce::File folder = temporary.getFile();
    UiAssets assets{(folder.createDirectory(), folder)};
};

/** The processor's side: an engine whose script hides the drive's background in "on init" and,
    when the mode is switched on, hides the whole cutoff, the drive's title and the mode's title
    and doubles the cutoff's range; switched off, only the cutoff's value. */
class ScriptOwner : public oeuitest::EngineUiContextOwner
{
public:
    explicit ScriptOwner (UiAssets& assetsToUse) : assets (assetsToUse)
    {
        engine.loadInstrumentState (
            "{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}], "
            "'Scripts':[{'Module':'Script', "
            "'Script':'on init\n"
            "  declare automatable mode\n  declare automatable cutoff\n  declare automatable drive\n"
            "  ui_switch(mode)\n  ui_knob(cutoff, 0, 100, 1)\n  ui_knob(drive, 0, 10, 1)\n"
            "  hide_part(drive, HIDE_PART_BG)\n"
            "  drive = 4\n"
            "end on\n"
            "on ui_control(mode)\n"
            "  if mode == 1\n"
            "    hide_part(cutoff, HIDE_WHOLE_CONTROL)\n"
            "    set_control_par(get_ui_id(cutoff), CONTROL_PAR_MAX_VALUE, 200)\n"
            "    hide_part(drive, HIDE_PART_TITLE)\n"
            "    hide_part(mode, HIDE_PART_TITLE)\n"
            "  else\n"
            "    hide_part(cutoff, HIDE_PART_VALUE)\n"
            "  end if\n"
            "end on'}] }");

        for (const auto& parameter : engine.getPublishedParameters())
        {
            auto& entry = entries.emplace_back (std::make_unique<ParameterEntry>());
            entry->parameter = parameter.get();
        }

        instruments.push_back (&engine);
        pub().setSampleRate (48000.0f);
        pub().setupOutputBuses (pointers, layout);
        pub().prepareAndReleaseLoadLock();
    }

    ParameterEntry* getParameterEntry (int32_t id) override
    {
        return id >= 0 && id < (int32_t)entries.size() ? entries[(size_t)id].get() : nullptr;
    }

    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        for (auto& entry : entries)
            if (entry->parameter->key == name)
                return entry.get();

        return nullptr;
    }

    UiAssets* getUiAssets() override { return &assets; }

    OndrelEngine::OEPub& pub() { return engine; }

    /** The host switches the mode; the audio thread runs the script's callback in its next block,
        and the plug-in's timer takes the change up and polls the UI context. Message thread. */
    void switchMode (double value)
    {
        engine.findPublishedParameter ("mode")->setNormalizedValue (value);
        engine.render (0, 64);
        engine.advance (64);
        engine.updatePublishedDeclarations();
        context.load()->pollParameterChanges();
    }

    UiAssets& assets;
    std::vector<std::unique_ptr<ParameterEntry>> entries;
    float buffers[2][64] = {};
    float* pointers[2] = {buffers[0], buffers[1]};
    const int layout[2] = {2, 0};
};

class HiddenParts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OndrelControls::registerBuiltInControls();
        container = oeuitest::startEngineScripts (owner);
        ASSERT_EQ (OndrelEngine::testing::evaluate (*container, "'ready'"), "ready");
        ASSERT_NE (owner.context.load(), nullptr);
    }

    void TearDown() override
    {
        controls.clear();
        oeuitest::stopEngineScripts (container, owner);
    }

    /** The control of a YAML control node's model, built as a window's loader builds it. */
    template <typename Model> juce::Component& show (const char* type, const std::string& yaml)
    {
        auto* model = oeuitest::loadBox<Model> (*container, type, yaml);
        EXPECT_NE (model, nullptr);
        controls.emplace_back (model->createControl());
        return *controls.back();
    }

    /** Lets the posted notifications arrive. */
    static void deliverMessages()
    {
        svtest::pumpMessagesUntil ([] { return false; }, 100);
    }

    /** The share of the component's pixels that are near the colour. */
    static double shareOf (juce::Component& control, juce::Colour colour)
    {
        const auto shot = control.createComponentSnapshot (control.getLocalBounds(), false, 1.0f);
        int near = 0;

        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const auto pixel = shot.getPixelAt (x, y);
                near += std::abs (pixel.getRed() - colour.getRed()) <= 8 &&
                                std::abs (pixel.getGreen() - colour.getGreen()) <= 8 &&
                                std::abs (pixel.getBlue() - colour.getBlue()) <= 8 && pixel.getAlpha() > 200
                            ? 1
                            : 0;
            }

        return (double)near / (shot.getWidth() * shot.getHeight());
    }

    StripAssets disc;
    ScriptOwner owner{disc.assets};
    std::unique_ptr<OndrelEngine::NodeContainer> container;
    std::vector<std::unique_ptr<juce::Component>> controls;
};
} // namespace hiddenpartstest

using namespace hiddenpartstest;

TEST_F (HiddenParts, AControlLeavesOutWhatTheScriptOfItsParameterHidAtLoadAndLater)
{
    auto& knob =
        show<JSKnobModel> ("knob", "{knob: ~, width: 20, height: 20, value&: instrument.cutoff, "
                                   "background_color: FF0000FF, filmstrip: {path: strip.png, count: 4}}");
    auto& toggle =
        show<JSToggleModel> ("toggle", "{toggle: ~, width: 80, height: 24, value&: instrument.mode, "
                                       "text: Mode, draw_tick: false, off_color: FF0000FF, "
                                       "text_color_off: FFFFFFFF, font_size: 20}");
    auto& label = show<JSLabelModel> ("label", "{label: ~, width: 120, height: 24, value&: instrument.drive, "
                                               "format: 'Drive $.0VALUE', background_color: FFFF0000, "
                                               "text_color: FFFFFFFF, font_size: 20, text_align: left}");
    auto& driveLabel = *dynamic_cast<juce::Label*> (&label);
    deliverMessages();

    // At load: the drive's background is hidden, everything else shows.
    EXPECT_TRUE (knob.isVisible());
    EXPECT_GT (shareOf (knob, green), 0.9) << "the knob's strip";
    EXPECT_GT (shareOf (toggle, white), 0.02) << "the toggle's title";
    EXPECT_EQ (shareOf (label, red), 0.0) << "no background behind the drive";
    EXPECT_EQ (driveLabel.getText(), "Drive 4");

    // The callback hides the whole cutoff, the drive's and the mode's titles; the drive's
    // background shows again, as each call says which parts are hidden now.
    owner.switchMode (1.0);
    deliverMessages();
    EXPECT_FALSE (knob.isVisible());
    EXPECT_DOUBLE_EQ (dynamic_cast<JSKnobControl&> (knob).getModel().getSettings().max, 200.0)
        << "the knob takes the new range";
    EXPECT_GT (shareOf (toggle, blue), 0.9) << "the toggle's state shows";
    EXPECT_EQ (shareOf (toggle, white), 0.0) << "without its title";
    EXPECT_EQ (driveLabel.getText(), "4") << "the drive's value without its words";
    EXPECT_GT (shareOf (label, red), 0.5);

    // Switched off: the cutoff shows again, its background without the strip.
    owner.switchMode (0.0);
    deliverMessages();
    EXPECT_TRUE (knob.isVisible());
    EXPECT_EQ (shareOf (knob, green), 0.0);
    EXPECT_GT (shareOf (knob, blue), 0.9);
}
