#pragma once

// The real program beside a simulated Digitakt in the test process, on loopback MIDI ports in the
// test's folder, which a program started afterwards finds through its environment.

#include "app_window_driver.h"

#include <common/sv_scoped_environment.h>
#include <simsampler/sv_simulated_sampler.h>

#include <optional>

namespace svtest
{
class SimulatedSamplerAppTest : public SignedOutAppTest
{
protected:
    /** Starts the sampler, with its demo tracks, slots and folders when asked, its drive stored
        in the test's folder.
    */
    ::testing::AssertionResult startSampler (bool demo)
    {
        if (!loopback.createDirectory())
            return ::testing::AssertionFailure() << "no loopback folder " << loopback.getFullPathName();

        loopbackVariable.emplace ("SONIVAULT_MIDI_LOOPBACK_DIR", loopback.getFullPathName());

        sv::SimulatedSampler::Options options;
        options.portName = portName;
        options.storageFolder = folder / "sampler";
        options.loopbackFolder = loopback;
        options.demo = demo;
        juce::String error;

        if (!sampler.start (options, error))
            return ::testing::AssertionFailure() << error;

        return ::testing::AssertionSuccess();
    }

    const juce::String portName{"Elektron Digitakt"};
    juce::File loopback{folder / "midi"};
    std::optional<ScopedEnvironmentVariable> loopbackVariable;
    sv::SimulatedSampler sampler;
};
} // namespace svtest
