// MIDI learn in a processor as the learn menu drives it: a learned controller moves its parameter
// through the host's blocks, "Remove Assignment" ends it, and the plug-in state carries it.

#include "processor_test_access.h"

#include <shell/varnholt_audio_processor.h>
#include <ui/can_midi_learn.h>

#include <engine/instrument.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Used for both prepareToPlay and the buffer, so a rendered block is exactly as long as the
// prepared one.
constexpr int hostBlock = 256;

// The tests address the knobs by declaration order: cutoff is parameter 0 and drive is parameter
// 1.
const char* const instrumentWithKnobs =
    "{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}], 'Scripts':[{'Module':'Script', "
    "'Script':'on init\\n  declare cutoff\\n  declare drive\\n  ui_knob(cutoff, 0, 1000, 1)\\n"
    "  ui_knob(drive, 0, 10, 1)\\nend on'}] }";

class MidiLearnProcessorTest : public ::testing::Test
{
protected:
    MidiLearnProcessorTest() { load (processor); }

    // Static and given its target, so that the state test can set up a second processor with the
    // same instrument, where the same paths and indexes hold.
    static void load (VarnholtAudioProcessor& target)
    {
        auto& engine = target.getEngine();
        engine.loadInstrument (instrumentWithKnobs);

        for (const auto& parameter : engine.getPublishedParameters())
        {
            // Both fields are set before the entries are remade below, as the remade entries are
            // built from the published parameters.
            parameter->persistence = 3;
            parameter->automatable = true;
        }

        VarnholtAudioProcessorTestAccess::remakeParameterEntries (target);
        target.prepareToPlay (48000.0, hostBlock);
    }

    // Sends one controller event at the first sample and renders one block. The buffer is cleared
    // first, so that an event from an earlier call is not played again. Channels count from 1, as
    // in JUCE.
    void renderWithController (int channel, int controller, int value)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), 0);
        processor.processBlock (buffer, midi);
    }

    double cutoff() { return processor.getEngine().getPublishedParameters()[0]->getValue(); }

    /** The menu's items as "id text" lines. */
    std::string menuOf (int parameter)
    {
        // Each item ends with a bar, so an unlearned cutoff reads "1 cutoff|2 Learn MIDI CC...|"
        // and a missing or extra item changes the text.
        std::string lines;
        const auto menu = MidiLearnMenu::build (processor.getEngine(), parameter);

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            lines += std::to_string (it.getItem().itemID) + " " + it.getItem().text.toStdString() + "|";

        return lines;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    VarnholtAudioProcessor processor;
    juce::AudioBuffer<float> buffer{2, hostBlock};
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (MidiLearnProcessorTest, ALearnedControllerMovesItsParameterUntilRemoved)
{
    EXPECT_EQ (menuOf (0), "1 cutoff|2 Learn MIDI CC...|");
    MidiLearnMenu::apply (processor.getEngine(), 0, MidiLearnMenu::learnOrShowController);

    // Controller 120 does not complete the learn; 74 on channel 5 does and sets the value at once.
    renderWithController (5, 120, 127);
    // Zero is the answer for a parameter without a controller; the learn is still waiting for the
    // next event.
    EXPECT_EQ (processor.getEngine().getMidiControllerOfParameter (0), 0);
    renderWithController (5, 74, 127);
    EXPECT_EQ (processor.getEngine().getMidiControllerOfParameter (0), 74);
    EXPECT_NEAR (cutoff(), 1000.0, 1e-6);

    // Learned on channel 5 but sent on channel 1: the assignment follows the controller number
    // here, not the channel. Value 0 maps to the bottom of the range, as 127 mapped to 1000.
    renderWithController (1, 74, 0);
    EXPECT_NEAR (cutoff(), 0.0, 1e-6);
    EXPECT_EQ (menuOf (0), "1 cutoff|2 MIDI CC 74|3 Assign new CC... |4 Remove Assignment|");

    MidiLearnMenu::apply (processor.getEngine(), 1, MidiLearnMenu::removeAssignment);
    // With the assignment still in place, 127 would take cutoff to 1000; it stays at 0.
    renderWithController (1, 74, 127);
    EXPECT_NEAR (cutoff(), 0.0, 1e-6);
    EXPECT_EQ (menuOf (0), "1 cutoff|2 Learn MIDI CC...|");
}

TEST_F (MidiLearnProcessorTest, TheStateCarriesTheLearnedControllerAndReplacesTheOthers)
{
    MidiLearnMenu::apply (processor.getEngine(), 1, MidiLearnMenu::learnOrShowController);
    // This event completes the learn, so the state saved next holds a finished assignment.
    renderWithController (1, 74, 64);
    ASSERT_EQ (processor.getEngine().getMidiControllerOfParameter (1), 74);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // The state names the parameter by its path, script slot and name, rather than by its index.
    EXPECT_NE (block.toString().toStdString().find (R"("midiAssignments":[{"path":"Scripts/0/drive","cc":74}])"),
               std::string::npos)
        << block.toString();

    VarnholtAudioProcessor restored;
    load (restored);
    // Gives the second processor a finished assignment and a pending learn of its own, both on
    // cutoff. Restoring must drop both, not merely add drive's controller to them.
    restored.getEngine().assignMidiControllerAtPath (20, "Scripts/0/cutoff");
    restored.getEngine().learnMidiController (0);
    restored.setStateInformation (block.getData(), (int)block.getSize());

    EXPECT_EQ (restored.getEngine().getMidiControllerOfParameter (1), 74);
    EXPECT_EQ (restored.getEngine().getMidiControllerOfParameter (0), 0);
    EXPECT_EQ (restored.getEngine().getInstrument()->getController (0).module, nullptr) << "the pending learn goes";
}
