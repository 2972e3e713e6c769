// The plug-in state through the host's calls on the processor: what one instance hands the host
// restores into another, the host's parameters and the UI's bindings follow what it moved, and a
// block the state reader refuses leaves the instance as it was.

#include "processor_test_access.h"

#include <shell/varnholt_audio_processor.h>

#include <engine/instrument.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string stateOf (VarnholtAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block.toString().toStdString();
}

const OndrelEngine::Module* controllerModule (VarnholtAudioProcessor& processor, int controller)
{
    return processor.getEngine().getInstrument()->getController (controller).module;
}

/** One script with a knob and a menu, both shown in the host and saved with the plug-in state. */
const char* const instrumentWithControls =
    "{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}], 'Scripts':[{'Module':'Script', "
    "'Script':'on init\\n  declare cutoff\\n  declare mode\\n  ui_knob(cutoff, 0, 1000, 1)\\n  "
    "ui_menu(mode)\\n"
    "  add_menu_item(mode, \"Soft\", 0)\\n  add_menu_item(mode, \"Hard\", 1)\\nend on'}] }";

void loadInstrumentWithControls (VarnholtAudioProcessor& processor)
{
    auto& engine = processor.getEngine();
    ASSERT_TRUE (engine.loadInstrument (instrumentWithControls));

    for (const auto& parameter : engine.getPublishedParameters())
    {
        parameter->persistence = 3;
        parameter->automatable = true;
    }

    VarnholtAudioProcessorTestAccess::remakeParameterEntries (processor);
    processor.prepareToPlay (48000.0, 512);
}

/** What the host hears of its parameters, in order. */
struct HostLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int index, float value) override
    {
        lines.push_back (std::to_string (index) + " value " + juce::String (value, 3).toStdString());
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        lines.push_back (std::to_string (index) + (starting ? " begin" : " end"));
    }

    std::vector<std::string> lines;
};
} // namespace

TEST (VarnholtAudioProcessorState, TheHostsBlockRestoresIntoAnotherInstanceOrIsRefusedWhole)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    VarnholtAudioProcessor saved;
    saved.getEngine().assignMidiControllerAtPath (7, "Volume");
    saved.getEngine().assignMidiControllerAtPath (10, "Tune");
    ASSERT_NE (controllerModule (saved, 7), nullptr);
    ASSERT_NE (controllerModule (saved, 10), nullptr);

    juce::MemoryBlock block;
    saved.getStateInformation (block);

    VarnholtAudioProcessor restored;
    restored.getEngine().assignMidiControllerAtPath (1, "Volume");
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_EQ (controllerModule (restored, 7), restored.getEngine().getInstrument());
    EXPECT_EQ (controllerModule (restored, 10), restored.getEngine().getInstrument());
    EXPECT_EQ (controllerModule (restored, 1), nullptr) << "loading replaces every assignment";
    EXPECT_EQ (stateOf (restored), block.toString().toStdString());

    // What the host hands back may be anything; a refused block changes nothing and says why.
    const auto before = stateOf (restored);
    const std::string truncated = block.toString().toStdString().substr (0, block.getSize() / 2);

    for (const auto& data : {truncated, std::string ("not a state")})
    {
        SCOPED_TRACE (data);
        testing::internal::CaptureStderr();
        restored.setStateInformation (data.data(), static_cast<int> (data.size()));
        const auto errors = testing::internal::GetCapturedStderr();

        EXPECT_EQ (stateOf (restored), before);
        EXPECT_NE (errors.find ("plug-in state refused"), std::string::npos) << errors;
    }

    restored.setStateInformation (nullptr, -4);
    EXPECT_EQ (stateOf (restored), before);
}

TEST (VarnholtAudioProcessorState, TheHostsParametersAndTheBindingsFollowTheValuesARestoredStateMoved)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    VarnholtAudioProcessor saved;
    loadInstrumentWithControls (saved);
    ASSERT_EQ (saved.getParameters()[0]->getName (64), "cutoff");
    saved.getParameters()[0]->setValueNotifyingHost (0.25f);

    juce::MemoryBlock block;
    saved.getStateInformation (block);

    VarnholtAudioProcessor restored;
    loadInstrumentWithControls (restored);
    ASSERT_EQ (restored.getParameters()[1]->getName (64), "mode");

    auto* cutoff = restored.findParameterEntry ("cutoff");
    auto* mode = restored.findParameterEntry ("mode");
    ASSERT_NE (cutoff, nullptr);
    ASSERT_NE (mode, nullptr);
    const auto cutoffCount = cutoff->changeCount.load();
    const auto modeCount = mode->changeCount.load();

    HostLog host;

    for (auto* parameter : restored.getParameters())
        parameter->addListener (&host);

    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    for (auto* parameter : restored.getParameters())
        parameter->removeListener (&host);

    // Only the knob moved: its value without a gesture (a restored state is no edit), and one
    // change for its bindings; the menu kept its value and is not reported.
    EXPECT_EQ (host.lines, (std::vector<std::string>{"0 value 0.250"}));
    EXPECT_FLOAT_EQ (restored.getParameters()[0]->getValue(), 0.25f);
    EXPECT_EQ (cutoff->changeCount.load(), cutoffCount + 1);
    EXPECT_EQ (mode->changeCount.load(), modeCount);
    EXPECT_EQ (stateOf (restored), block.toString().toStdString());
}
