#pragma once

// What the link, worker and device tests share: the simulated sampler on loopback ports in a
// temporary folder, a log that collects what juce::Logger is given, and the device built as the
// application builds it (link, worker over the link, device over the worker).

#include "common/sv_message_pump.h"
#include "common/sv_scoped_environment.h"
#include "common/sv_test_support.h"

#include <elektron/sv_rpc_device.h>
#include <simsampler/sv_simulated_sampler.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace sampler_connection
{
/** Collects what juce::Logger is given, from any thread, while it lives. */
class CapturedLog : private juce::Logger
{
public:
    CapturedLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (previous); }

    juce::StringArray lines() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return written;
    }

    int count (const juce::String& line) const
    {
        const auto all = lines();
        int found = 0;

        for (const auto& each : all)
            found += each == line ? 1 : 0;

        return found;
    }

    bool contains (const juce::String& line) const { return count (line) > 0; }

    /** The lines that begin with the text, in the order they were written. */
    juce::StringArray startingWith (const juce::String& start) const
    {
        juce::StringArray found;

        for (const auto& line : lines())
            if (line.startsWith (start))
                found.add (line);

        return found;
    }

private:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        written.add (message);
    }

    juce::Logger* previous;
    mutable std::mutex lock;
    juce::StringArray written;
};

inline juce::MidiDeviceInfo inputOf (const juce::String& portName)
{
    return {portName, portName + ".in"};
}

inline juce::MidiDeviceInfo outputOf (const juce::String& portName)
{
    return {portName, portName + ".out"};
}

/** Waits until the loopback port with this identifier (".in" or ".out") refuses connections.
    A device's port switched to refusing may still take a connection or two until its own thread
    has looked again.
*/
inline bool waitUntilRefused (const juce::String& identifier)
{
    struct NoCallback : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
    } callback;

    return svtest::pumpMessagesUntil (
        [&]
        {
            return identifier.endsWith (".in") ? sv::MidiPorts::openInput (identifier, &callback) == nullptr
                                               : sv::MidiPorts::openOutput (identifier) == nullptr;
        });
}

/** Periods short enough that a silent sampler's request is given up in a fraction of a second. */
constexpr elektron::midi_rpc::RpcWorkerTiming quickTiming{1, 40};

/**
    A simulated sampler named "Sim" on loopback ports in a temporary folder, with the log captured.
    Tests change options before startSampler() or switch faults on the running sampler.
*/
class SamplerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        options.portName = "Sim";
        options.storageFolder = folder / "storage";
        options.loopbackFolder = folder / "midi";
    }

    void TearDown() override
    {
        device.reset();
        sampler.reset();
    }

    void startSampler()
    {
        juce::String error;
        sampler = std::make_unique<sv::SimulatedSampler>();
        ASSERT_TRUE (sampler->start (options, error)) << error;
    }

    /** The application's chain over the sampler's ports; the worker's stops are counted. */
    std::unique_ptr<elektron::midi_rpc::RpcDevice>
    makeDevice (elektron::midi_rpc::RpcWorkerTiming timing = {})
    {
        auto link =
            std::make_unique<elektron::midi_rpc::MidiCommunicator> (inputOf ("Sim"), outputOf ("Sim"));
        auto worker = std::make_unique<elektron::midi_rpc::RpcWorker> (
            std::move (link), [this] { ++workerStops; }, "Elektron API Worker Thread", timing);
        return std::make_unique<elektron::midi_rpc::RpcDevice> (std::move (worker));
    }

    /** Makes the device and waits for its connection check to end. */
    void connect (elektron::midi_rpc::RpcWorkerTiming timing = {})
    {
        device = makeDevice (timing);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !device->isConnectionCheckRunning(); }));
    }

    svtest::TempFolder folder;
    svtest::ScopedEnvironmentVariable loopbackDir{"SONIVAULT_MIDI_LOOPBACK_DIR",
                                                  (folder / "midi").getFullPathName()};
    CapturedLog log;
    sv::SimulatedSampler::Options options;
    std::unique_ptr<sv::SimulatedSampler> sampler;
    std::atomic<int> workerStops{0};
    std::unique_ptr<elektron::midi_rpc::RpcDevice> device;
};
} // namespace sampler_connection
