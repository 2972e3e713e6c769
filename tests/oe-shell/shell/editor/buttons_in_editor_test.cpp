// The demo window's push buttons in the editor of a processor that plays the demo kit: a pad's
// press starts its note at the next block and lights the pad through the processor's note state,
// its release ends the note, two pads share the one UI note slot, and the Reset button's action
// reaches the window's script.

#include <common/sv_message_pump.h>
#include <controls/js_pad_control.h>
#include <controls/js_trigger_control.h>
#include <oe-shell/scripting/script_test_support.h>
#include <shell/varnholt_audio_processor.h>
#include <shell/varnholt_plugin_editor.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
/** Points the resource folder at the demo content while it lives. */
struct DemoContent
{
    DemoContent()
    {
        if (const char* old = std::getenv ("SONIVAULT_INSTRUMENTS_DIR"))
            previous = old;

        ::setenv ("SONIVAULT_INSTRUMENTS_DIR", OE_SHELL_DEMO_INSTRUMENTS_DIR, 1);
    }

    ~DemoContent()
    {
        if (previous.empty())
            ::unsetenv ("SONIVAULT_INSTRUMENTS_DIR");
        else
            ::setenv ("SONIVAULT_INSTRUMENTS_DIR", previous.c_str(), 1);
    }

    std::string previous;
};

class ButtonsInEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<VarnholtPluginEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return button<JSPadControl> ("Kick 1") != nullptr; }))
            << "the demo window shows no pads";
    }

    void TearDown() override
    {
        editor = nullptr;
        processor.releaseResources();
        svtest::pumpMessagesFor (20);
    }

    template <typename Control> Control* button (const juce::String& text) const
    {
        for (auto* child : editor->getChildren())
            if (auto* control = dynamic_cast<Control*> (child); control != nullptr && control->getButtonText() == text)
                return control;

        return nullptr;
    }

    /** A press or a release at the centre of the control, handed to it as the toolkit hands
        it a mouse event (the editor is not on a desktop here). */
    void touch (juce::Component& control, bool down)
    {
        time += 20;
        const auto centre = control.getLocalBounds().getCentre().toFloat();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                      down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                           : juce::ModifierKeys(),
                                      1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &control, &control,
                                      juce::Time (time), centre, juce::Time (time), 1, false);

        if (down)
            control.mouseDown (event);
        else
            control.mouseUp (event);
    }

    /** One block of the host: the loudest sample it made. */
    float block()
    {
        midi.clear();
        processor.processBlock (buffer, midi);
        return buffer.getMagnitude (0, buffer.getNumSamples());
    }

    /** Whether the pad of that text is drawn pressed (looked up anew: the editor may rebuild its
        controls while the demo window settles). */
    bool lit (const juce::String& text) const
    {
        auto* pad = button<JSPadControl> (text);
        return pad != nullptr && pad->getState() == juce::Button::buttonDown;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    DemoContent content;
    VarnholtAudioProcessor processor;
    std::unique_ptr<VarnholtPluginEditor> editor;
    juce::AudioBuffer<float> buffer{2, 512};
    juce::MidiBuffer midi;
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (ButtonsInEditorTest, APadPlaysItsNoteFromTheNextBlockAndLightsWhileItSounds)
{
    auto* kick = button<JSPadControl> ("Kick 1");
    ASSERT_NE (kick, nullptr);
    block();
    EXPECT_FALSE (lit ("Kick 1"));

    touch (*button<JSPadControl> ("Kick 1"), true);
    EXPECT_FALSE (processor.isNoteHeld (36)) << "the audio thread plays it at its next block";
    block();
    EXPECT_TRUE (processor.isNoteHeld (36));

    float loudest = 0.0f;

    for (int i = 0; i < 8; ++i)
        loudest = std::max (loudest, block());

    EXPECT_GT (loudest, 0.01f) << "the kit's kick sounds";

    touch (*button<JSPadControl> ("Kick 1"), false);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return lit ("Kick 1"); }))
        << "released, it stays lit while the engine holds its note";
    block();
    EXPECT_FALSE (processor.isNoteHeld (36));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !lit ("Kick 1"); })) << "dark once the note ended";
}

TEST_F (ButtonsInEditorTest, TwoPadsShareTheOneNoteSlot)
{
    auto* kick = button<JSPadControl> ("Kick 1");
    auto* snare = button<JSPadControl> ("Snare");
    ASSERT_NE (kick, nullptr);
    ASSERT_NE (snare, nullptr);

    touch (*button<JSPadControl> ("Kick 1"), true);
    block();
    EXPECT_TRUE (processor.isNoteHeld (36));

    // The second finger's press ends the first pad's note.
    touch (*button<JSPadControl> ("Snare"), true);
    block();
    EXPECT_FALSE (processor.isNoteHeld (36));
    EXPECT_TRUE (processor.isNoteHeld (38));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return lit ("Snare") && !lit ("Kick 1"); }));

    // Releasing either pad ends the note that sounds.
    touch (*button<JSPadControl> ("Kick 1"), false);
    block();
    EXPECT_FALSE (processor.isNoteHeld (36));
    EXPECT_FALSE (processor.isNoteHeld (38));
    touch (*button<JSPadControl> ("Snare"), false);
    block();
    EXPECT_FALSE (processor.isNoteHeld (38));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !lit ("Snare") && !lit ("Kick 1"); }));
}

TEST_F (ButtonsInEditorTest, TheResetButtonsActionSetsTheListedControlsBack)
{
    auto* reset = button<JSTriggerControl> ("Reset");
    ASSERT_NE (reset, nullptr);
    ASSERT_EQ (OndrelEngine::testing::evaluate (*processor.getScriptHost(),
                                                "globalThis.demoDefaults = [{id: 'window', value: 5}]; 'set'"),
               "set");

    touch (*reset, true);
    touch (*reset, false);
    EXPECT_TRUE (OndrelEngine::testing::eventually (
        [&]
        {
            return OndrelEngine::testing::evaluate (*processor.getScriptHost(),
                                                    "String(OndrelEngine.UI.getControlById('window').value)") == "5";
        }));
}
