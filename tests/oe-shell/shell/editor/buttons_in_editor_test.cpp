// The demo window's push buttons and its kits combo box in the editor of a processor that plays
// the demo kit: a pad's press starts its note at the next block and lights the pad through the
// processor's note state, its release ends the note, two pads share the one UI note slot; the
// Reset button's action reaches the window's script and puts the instrument's values back (the
// sound, the host and the controls follow); the combo box's choice sets the kit, which changes
// what the pads play and comes back with the plug-in's state.

#include "../processor/host_parameter_log.h"

#include <common/sv_message_pump.h>
#include <controls/js_combo_box_control.h>
#include <controls/js_pad_control.h>
#include <controls/js_trigger_control.h>
#include <engine/oe_parameter.h>
#include <oe-shell/scripting/script_test_support.h>
#include <shell/audio_processor_parameter_exposed.h>
#include <shell/varnholt_audio_processor.h>
#include <shell/varnholt_plugin_editor.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

    /** What a note played alone on the processor sounds like over its first 0.3 s: each
        channel's loudest sample and how often the channels' sum changes sign (a kick's low tone
        seldom, a snare's noise often). The note is released and rung out afterwards, so that
        the next one starts from silence. */
    struct Hit
    {
        float left = 0.0f, right = 0.0f;
        int crossings = 0;
    };

    Hit hit (int note) { return hitOn (processor, note); }

    Hit hitOn (VarnholtAudioProcessor& playing, int note)
    {
        Hit heard;
        float previous = 0.0f;

        for (int i = 0; i < 28; ++i)
        {
            midi.clear();

            if (i == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);

            playing.processBlock (buffer, midi);
            heard.left = std::max (heard.left, buffer.getMagnitude (0, 0, buffer.getNumSamples()));
            heard.right = std::max (heard.right, buffer.getMagnitude (1, 0, buffer.getNumSamples()));

            for (int k = 0; k < buffer.getNumSamples(); ++k)
            {
                const auto sample = buffer.getSample (0, k) + buffer.getSample (1, k);

                if (std::abs (sample) > 1.0e-4f)
                {
                    heard.crossings += sample * previous < 0.0f ? 1 : 0;
                    previous = sample;
                }
            }
        }

        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

        for (int i = 0; i < 400; ++i)
        {
            playing.processBlock (buffer, midi);
            midi.clear();

            if (buffer.getMagnitude (0, buffer.getNumSamples()) == 0.0f)
                break;
        }

        return heard;
    }

    /** The instrument's value of that key, in its own units. */
    static double valueOf (VarnholtAudioProcessor& playing, const std::string& key)
    {
        auto* entry = playing.findParameterEntry (key);
        return entry != nullptr && entry->parameter != nullptr ? entry->parameter->getValue() : -1.0;
    }

    static JSComboBoxControl* comboOf (juce::Component& window)
    {
        for (auto* child : window.getChildren())
            if (auto* box = dynamic_cast<JSComboBoxControl*> (child))
                return box;

        return nullptr;
    }

    std::string run (const std::string& source)
    {
        return OndrelEngine::testing::evaluate (*processor.getScriptHost(), source);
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

TEST_F (ButtonsInEditorTest, TheResetButtonPutsTheInstrumentsValuesBackForTheSoundTheHostAndTheControls)
{
    auto* reset = button<JSTriggerControl> ("Reset");
    auto* box = comboOf (*editor);
    ASSERT_NE (reset, nullptr);
    ASSERT_NE (box, nullptr);
    const auto own = hit (36);
    ASSERT_GT (own.left, 0.01f) << "the kick does not sound";

    // The host's automation turns the kit down, to the right, up and hard; the combo box picks
    // the snare kit.
    struct Value
    {
        const char* key;
        float changed;   // what the host sets, 0 to 1
        double reset;    // the instrument's own value, which the reset gives back
        float resetNorm; // the same as the host sees it
    };

    const Value values[] = {{"volume", 0.1f, 0.0, 0.8f}, {"pan", 1.0f, 0.0, 0.5f}, {"tune", 0.75f, 0.0, 0.5f},
                            {"dynamics", 1.0f, 1.0, 0.5f}};

    for (const auto& value : values)
    {
        auto* entry = processor.findParameterEntry (value.key);
        ASSERT_TRUE (entry != nullptr && entry->hostParameter != nullptr) << value.key;
        entry->hostParameter->setValue (value.changed);
    }

    box->setSelectedId (5, juce::sendNotificationSync);
    ASSERT_EQ (valueOf (processor, "kit"), 4.0);

    const auto changed = hit (36);
    EXPECT_LT (changed.left, 0.1f * own.left) << "turned down and to the right, the left channel is nearly silent";
    EXPECT_GT (changed.crossings, 4 * own.crossings) << "the kick's pad plays the snare";

    oeprocessortest::HostLog host;

    for (auto* parameter : processor.getParameters())
        parameter->addListener (&host);

    touch (*reset, true);
    touch (*reset, false);

    // The instrument's values are its own again, and the host hears each inside a gesture.
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            return valueOf (processor, "volume") == 0.0 && valueOf (processor, "pan") == 0.0 &&
                   valueOf (processor, "tune") == 0.0 && valueOf (processor, "dynamics") == 1.0 &&
                   valueOf (processor, "kit") == 1.0 && valueOf (processor, "mute") == 0.0;
        }));

    std::vector<std::string> heard;
    const auto hostHeardAll = [&]
    {
        for (auto& line : host.take())
            heard.push_back (line);

        for (const auto& value : values)
        {
            const auto index = std::to_string (processor.findParameterEntry (value.key)->hostParameter->getParameterIndex());
            const std::vector<std::string> told{index + " begin", index + " value " + juce::String (value.resetNorm, 3).toStdString(),
                                                index + " end"};

            if (std::search (heard.begin(), heard.end(), told.begin(), told.end()) == heard.end())
                return false;
        }

        return true;
    };

    EXPECT_TRUE (svtest::pumpMessagesUntil (hostHeardAll)) << ::testing::PrintToString (heard);

    for (auto* parameter : processor.getParameters())
        parameter->removeListener (&host);

    // The controls bound to the values show them (the knobs as the parameter's single precision
    // gives them): the knobs, the dynamics' radio toggles, the mute switch and the combo box.
    std::string shown;
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            shown = run ("['volume_knob', 'pan_knob', 'tune_knob', 'dynamics_medium_toggle', 'mute_toggle']"
                         ".map((id) => OndrelEngine.UI.getControlById(id).value)"
                         ".map((v) => typeof v === 'number' ? Math.round(v) : v).join()") +
                    " " + box->getDisplayLabel()->getText().toStdString();
            return shown == "0,0,0,true,false Demo Kit";
        }))
        << shown;

    // And the kick sounds as it did.
    const auto after = hit (36);
    EXPECT_NEAR (after.left, own.left, 0.01f * own.left);
    EXPECT_NEAR (after.right, own.right, 0.01f * own.right);
    EXPECT_EQ (after.crossings, own.crossings);
}

TEST_F (ButtonsInEditorTest, TheKitsComboBoxChoosesWhatThePadsPlayAndThePluginStateKeepsTheKit)
{
    auto* box = comboOf (*editor);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getDisplayLabel()->getText(), "Demo Kit");
    const auto kick = hit (36);
    ASSERT_GT (kick.left, 0.01f) << "the kick does not sound";
    const auto rim = hit (37);
    EXPECT_GT (rim.left, 0.01f) << "the demo kit's rim does not sound on the pad of 37";

    // The user picks "Drums/Snare", the fifth entry of the menu: every pad plays the snare.
    box->setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (valueOf (processor, "kit"), 4.0);
    EXPECT_EQ (box->getDisplayLabel()->getText(), "Snare");
    const auto snare = hit (36);
    EXPECT_GT (snare.left, 0.01f);
    EXPECT_GT (snare.crossings, 4 * kick.crossings) << "the kick's pad does not play the snare's noise";
    const auto snareOn37 = hit (37);
    EXPECT_GT (snareOn37.left, 0.01f) << "the pad of 37 does not play the snare";
    EXPECT_NE (snareOn37.crossings, rim.crossings) << "the pad of 37 plays the demo kit's rim";

    // The menu's header is an entry but no kit: a kit set to it plays the demo kit, and the box
    // shows no kit.
    auto* kit = processor.findParameterEntry ("kit");
    ASSERT_NE (kit, nullptr);
    kit->parameter->setValue (0.0);
    ++kit->changeCount;
    EXPECT_EQ (hit (37).crossings, rim.crossings);
    EXPECT_NEAR (hit (36).left, kick.left, 0.01f * kick.left);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return box->getDisplayLabel()->getText().isEmpty(); }))
        << "the box shows " << box->getDisplayLabel()->getText();

    // Chosen again, the kit comes back with the plug-in's state: in the sound and in the box.
    box->setSelectedId (5, juce::sendNotificationSync);
    ASSERT_EQ (valueOf (processor, "kit"), 4.0);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    VarnholtAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int)state.getSize());
    EXPECT_EQ (valueOf (restored, "kit"), 4.0);
    restored.prepareToPlay (48000.0, 512);
    const auto restoredSnare = hitOn (restored, 36);
    EXPECT_NEAR (restoredSnare.left, snare.left, 0.01f * snare.left);
    EXPECT_EQ (restoredSnare.crossings, snare.crossings);

    std::unique_ptr<juce::AudioProcessorEditor> restoredEditor (restored.createEditor());
    ASSERT_NE (restoredEditor, nullptr);
    restoredEditor->setVisible (true);
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            auto* restoredBox = comboOf (*restoredEditor);
            return restoredBox != nullptr && restoredBox->getDisplayLabel()->getText() == "Snare";
        }));

    restoredEditor = nullptr;
    restored.releaseResources();
    svtest::pumpMessagesFor (20);
}
