// The plug-in state through the host's calls on the processor: what one instance hands the host
// restores into another, and a block the state reader refuses leaves the instance as it was.

#include <shell/varnholt_audio_processor.h>

#include <engine/instrument.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <string>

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
