// The on-screen MIDI keyboard with the plug-in's own processor: what a press and a drag on its
// keys give the engine at the next audio blocks, and the keys that light while the host's MIDI
// holds their notes.

#include <common/sv_message_pump.h>
#include <controls/js_midi_keyboard_control.h>
#include <controls/js_midi_keyboard_model.h>
#include <oe-shell/scripting/script_test_support.h>
#include <oe-shell/ui/ui_test_models.h>
#include <shell/varnholt_audio_processor.h>

#include <engine/instrument.h>
#include <engine/script_runtime.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
/** The MIDI the instrument's script runtime receives. */
struct MidiRecorder : OndrelEngine::ScriptRuntime::Listener
{
    struct Midi
    {
        int status, note, velocity;

        bool operator== (const Midi& other) const
        {
            return status == other.status && note == other.note && velocity == other.velocity;
        }
    };

    MidiRecorder() { midi.reserve (256); }

    void eventDispatched (const OndrelEngine::ScriptEvent&) override {}

    void midiProcessed (int status, int data1, int data2, float) override
    {
        if (midi.size() < midi.capacity())
            midi.push_back ({status, data1, data2});
    }

    /** What arrived since the last call. */
    std::vector<Midi> take()
    {
        auto taken = midi;
        midi.clear();
        return taken;
    }

    std::vector<Midi> midi;
};

std::ostream& operator<< (std::ostream& out, const MidiRecorder::Midi& m)
{
    return out << std::hex << m.status << std::dec << " " << m.note << " " << m.velocity;
}

MidiRecorder::Midi noteOn (int note, int velocity)
{
    return {0x90, note, velocity};
}

class MidiKeyboardWithProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, blockSize);
        runtime().setListener (&recorder);
        ASSERT_NE (processor.getUiContext(), nullptr);

        // The keyboard's own colours only: the held keys show its pressed colour.
        auto& scripts = *processor.getScriptHost();
        ASSERT_EQ (OndrelEngine::testing::evaluate (
                       scripts,
                       "globalThis.box = OndrelEngine.UI.MidiKeyboard({width: 160, height: 100, lowKey: 60,"
                       " highKey: 72, disableNKSColors: true,"
                       " keys: {whiteHeight: 100, blackHeight: 60, whitePressedColor: 'FF00FF00'}}); 'made'"),
                   "made");
        auto* model = oeuitest::box<JSMIDIKeyboardModel> (scripts);
        ASSERT_NE (model, nullptr);

        control.reset (static_cast<JSMIDIKeyboardControl*> (model->createControl()));
    }

    void TearDown() override
    {
        control = nullptr;
        runtime().setListener (nullptr);
    }

    OndrelEngine::ScriptRuntime& runtime()
    {
        return processor.getEngine().getInstrument()->getScriptRuntime();
    }

    /** A press (the first while no button is down), a drag or, without the button, the release,
        as the toolkit hands them to the keyboard. */
    void mouse (int x, int y, bool buttonDown)
    {
        const auto modifiers =
            buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        const juce::Point<float> position ((float)x, (float)y);

        if (buttonDown && !pressed)
            pressedAt = position;

        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                                      juce::MouseInputSource::defaultPressure,
                                      juce::MouseInputSource::defaultOrientation, 0.0f, 0.0f, 0.0f,
                                      control.get(), control.get(), juce::Time::getCurrentTime(), pressedAt,
                                      juce::Time::getCurrentTime(), 1, false);

        if (!buttonDown)
            control->mouseUp (event);
        else if (pressed)
            control->mouseDrag (event);
        else
            control->mouseDown (event);

        pressed = buttonDown;
    }

    /** One audio block with the host's MIDI; what the engine received in it. */
    std::vector<MidiRecorder::Midi> block (juce::MidiBuffer midi = {})
    {
        processor.processBlock (buffer, midi);
        return recorder.take();
    }

    /** Whether the keyboard shows E4 in the pressed colour, once the message thread delivered
        what it had to. */
    bool showsE4Pressed()
    {
        const auto shown = control->createComponentSnapshot (control->getLocalBounds(), false);
        return shown.getPixelAt (55, 80) == juce::Colours::lime;
    }

    static constexpr int blockSize = 512;
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    VarnholtAudioProcessor processor;
    MidiRecorder recorder;
    juce::AudioBuffer<float> buffer{2, blockSize};
    std::unique_ptr<JSMIDIKeyboardControl> control;
    bool pressed = false;
    juce::Point<float> pressedAt;
};
} // namespace

TEST_F (MidiKeyboardWithProcessor, ADragFromC4ToE4PlaysEachNoteAtTheNextBlock)
{
    using Notes = std::vector<MidiRecorder::Midi>;

    // Along the white keys' lower parts at y 80: velocity 127 - 80 * 126 / 100 = 27.
    EXPECT_EQ (block(), Notes{});
    mouse (5, 80, true);
    EXPECT_EQ (block(), (Notes{noteOn (60, 27)}));
    EXPECT_EQ (block(), Notes{}) << "each note once";

    mouse (30, 80, true);
    EXPECT_EQ (block(), (Notes{noteOn (60, 0), noteOn (62, 27)}));

    mouse (50, 80, true);
    EXPECT_EQ (block(), (Notes{noteOn (62, 0), noteOn (64, 27)}));

    mouse (50, 80, false);
    EXPECT_EQ (block(), (Notes{noteOn (64, 0)}));
    EXPECT_EQ (block(), Notes{});

    // A press at a key's top plays it at full velocity.
    mouse (18, 0, true);
    mouse (18, 0, false);
    mouse (18, 0, true);
    EXPECT_EQ (block(), (Notes{noteOn (61, 127)})) << "only the latest word counts";
    mouse (18, 0, false);
    EXPECT_EQ (block(), (Notes{noteOn (61, 0)}));
}

TEST_F (MidiKeyboardWithProcessor, KeysLightWhileTheHostsMidiHoldsTheirNotes)
{
    block();
    ASSERT_FALSE (showsE4Pressed());

    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8)100), 10);
    block (on);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return showsE4Pressed(); }, 5000)) << "E4 is not lit";

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 64), 10);
    block (off);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return !showsE4Pressed(); }, 5000)) << "E4 stays lit";

    // The keyboard's own notes light it the same way.
    mouse (55, 80, true);
    block();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return showsE4Pressed(); }, 5000));
    mouse (55, 80, false);
    block();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return !showsE4Pressed(); }, 5000));
}

TEST_F (MidiKeyboardWithProcessor, KeysShowTheColoursTheInstrumentsScriptGivesThem)
{
    ASSERT_EQ (
        OndrelEngine::testing::evaluate (*processor.getScriptHost(), "box.disableNKSColors = false; 'on'"),
        "on");

    // What the instrument's script does with its keyboard display, then a block.
    const auto e4 = [this]
    { return control->createComponentSnapshot (control->getLocalBounds(), false).getPixelAt (55, 80); };
    runtime().setKeyColour (64, 4);
    block();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return e4() == juce::Colour (0xffdada81); }, 5000))
        << "E4 shows " << e4().toDisplayString (true);

    // A selected key shows its colour marked active: this yellow darker.
    runtime().setKeySelected (64, true);
    block();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return e4() == juce::Colour (198, 198, 117); }, 5000))
        << "E4 shows " << e4().toDisplayString (true);
}
