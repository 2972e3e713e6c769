#pragma once

// The device manager over the simulated sampler in this process: the manager's listener calls as
// a list of texts, the device's channel "Elektron" read line by line, and the ERROR records the
// user would see.

#include "sampler_connection_helpers.h"

#include "common/sv_scoped_app_option.h"

#include <elektron/sv_elektron_device_manager.h>
#include <zel/zel_settings_keys.h>

namespace sampler_connection
{
/** Records the listener calls as texts: "started", "connected", "disconnected",
    "ports present=1 connected=0 preferred=1", "tempo supported=1 bpm=120.0".
*/
class RecordingListener final : public ElektronDeviceManager::ElektronListener
{
public:
    void elektronConnectionStarted() override { calls.add ("started"); }
    void elektronConnected() override { calls.add ("connected"); }
    void elektronDisconnected() override { calls.add ("disconnected"); }

    void elektronMidiPortsChanged (bool present, bool connected, bool preferred) override
    {
        calls.add ("ports present=" + juce::String ((int)present) + " connected=" +
                   juce::String ((int)connected) + " preferred=" + juce::String ((int)preferred));
    }

    void elektronTempoChanged (bool supported, double bpm) override
    {
        calls.add ("tempo supported=" + juce::String ((int)supported) + " bpm=" + juce::String (bpm, 1));
    }

    juce::StringArray calls;
};

class DeviceFixture : public SamplerFixture
{
protected:
    void SetUp() override
    {
        SamplerFixture::SetUp();
        logStart = channelFile().getSize();
    }

    void TearDown() override
    {
        if (manager != nullptr)
            manager->removeListener (&listener);

        manager.reset();
        SamplerFixture::TearDown();
    }

    /** The manager, without its periodic port scan (tests scan when they mean to). */
    void makeManager()
    {
        manager = std::make_unique<ElektronDeviceManager> (nullptr);
        manager->stopTimer (ElektronDeviceManager::portScanTimer);
        manager->addListener (&listener);
    }

    ElektronDevice& elektron() { return manager->getDevice(); }

    bool waitForState (ElektronDevice::State wanted)
    {
        return svtest::pumpMessagesUntil ([&] { return elektron().getState() == wanted; });
    }

    /** Until the listeners have heard of the connection (the state comes a little earlier). */
    bool waitUntilConnectedAgain (int connectedCallsBefore)
    {
        return svtest::pumpMessagesUntil ([&] { return countCalls ("connected") > connectedCallsBefore; });
    }

    int countCalls (const juce::String& call) const
    {
        int found = 0;

        for (const auto& each : listener.calls)
            found += each == call ? 1 : 0;

        return found;
    }

    void connectToSim()
    {
        const auto before = countCalls ("connected");
        manager->connectToPorts (inputOf ("Sim"), outputOf ("Sim"));
        ASSERT_TRUE (waitUntilConnectedAgain (before));
        ASSERT_EQ (elektron().getState(), ElektronDevice::kConnected);
    }

    static juce::File channelFile() { return SvDebugLogger::getChannelFile ("Elektron"); }

    /** What the channel "Elektron" received in this test. */
    juce::StringArray logLines() const
    {
        juce::StringArray lines;
        const auto text = channelFile().loadFileAsString();
        lines.addLines (text.substring ((int)juce::jmin ((juce::int64)text.length(), logStart)));
        lines.removeEmptyStrings();
        return lines;
    }

    /** Whether the lines appear in the log in this order (others may come between). */
    bool logHasInOrder (const juce::StringArray& wanted) const
    {
        int next = 0;

        for (const auto& line : logLines())
            if (next < wanted.size() && line.contains (wanted[next]))
                ++next;

        return next == wanted.size();
    }

    int logCount (const juce::String& text) const
    {
        int found = 0;

        for (const auto& line : logLines())
            found += line.contains (text) ? 1 : 0;

        return found;
    }

    bool errorShown (const juce::String& text)
    {
        return svtest::pumpMessagesUntil (
            [&]
            {
                for (const auto& shown : notify.shown)
                    if (shown.message.contains (text))
                        return true;

                return false;
            });
    }

    // The channel is written only while debug logging is on when the device is made.
    const svtest::ScopedAppOption logging{SettingsKeys::debug_logging, true};
    const svtest::ScopedAppOption noPreferredInput{SettingsKeys::elektron_preferred_input, ""};
    const svtest::ScopedAppOption noPreferredOutput{SettingsKeys::elektron_preferred_output, ""};
    svtest::RecordingNotify notify;
    RecordingListener listener;
    std::unique_ptr<ElektronDeviceManager> manager;
    juce::int64 logStart = 0;
};
} // namespace sampler_connection
