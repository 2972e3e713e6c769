// The device manager stand-in's tempo events, as the audition tempo hears them.

#include <audition/sv_audition_player_tempo.h>
#include <common/sv_test_support.h>
#include <shell/standins/sv_standin_services.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{
/** The audition tempo with the controls the audition player makes ("userTempo" 120). */
struct ElektronTempoFixture
{
    ElektronTempoFixture()
    {
        controls.setProperty (AuditionPlayerUiState::userTempo, 120.0, nullptr);
        manager.addListener (&tempo);
    }

    ~ElektronTempoFixture() { manager.removeListener (&tempo); }

    juce::AudioDeviceManager audioDevices;
    ElektronDeviceManager manager{audioDevices};
    juce::ValueTree controls{AuditionPlayerUiState::controls};
    AuditionPlayerTempo tempo{nullptr, controls};
};

/** A listener of every event that counts the tempo events it hears. */
class CountingElektronListener : public ElektronDeviceManager::ElektronListener
{
public:
    void deviceConnected() override {}
    void deviceIdentified() override {}
    void deviceDisconnected() override {}
    void deviceCapabilitiesChanged (bool, bool, bool) override {}
    void transferFinished() override {}

    void elektronTempoAvailable() override { ++numTempoEvents; }
    void elektronTempoGone() override { ++numTempoEvents; }
    void elektronTempoMessage (bool, double) override { ++numTempoEvents; }

    int numTempoEvents = 0;
};

//==============================================================================
TEST (ElektronDeviceManagerStandIn, TempoEventsReachTheAuditionTempo)
{
    using Events = std::function<void (ElektronDeviceManager&)>;

    struct Case
    {
        const char* name;
        Events events;
        bool fromAnotherThread;
        int source;
        double tempo;
    };

    const auto connectAt128 = [] (ElektronDeviceManager& m)
    {
        m.sendTempoAvailable();
        m.sendTempoMessage (true, 128.0);
    };

    const std::vector<Case> cases = {
        {"a device with a tempo", connectAt128, false, AuditionPlayerTempo::elektronSource, 128.0},
        {"a tempo with no device announced", [] (ElektronDeviceManager& m) { m.sendTempoMessage (true, 128.0); },
         false, AuditionPlayerTempo::userSource, 120.0},
        {"the device says it has no tempo",
         [=] (ElektronDeviceManager& m)
         {
             connectAt128 (m);
             m.sendTempoMessage (false, 0.0);
         },
         false, AuditionPlayerTempo::userSource, 120.0},
        {"the device goes",
         [=] (ElektronDeviceManager& m)
         {
             connectAt128 (m);
             m.sendTempoGone();
         },
         false, AuditionPlayerTempo::userSource, 120.0},
        {"events from the device input's thread", connectAt128, true, AuditionPlayerTempo::elektronSource, 128.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ElektronTempoFixture f;

        if (c.fromAnotherThread)
            std::thread ([&] { c.events (f.manager); }).join();
        else
            c.events (f.manager);

        svtest::deliverPendingMessages();
        EXPECT_EQ (f.tempo.getTempoSource(), c.source);
        EXPECT_DOUBLE_EQ (f.tempo.getTempo(), c.tempo);
    }
}

TEST (ElektronDeviceManagerStandIn, ListenersOfAllEventsHearTheTempoEventsAndRemovedOnesNone)
{
    ElektronTempoFixture f;
    CountingElektronListener browser;
    f.manager.addListener (&browser);
    f.manager.addListener (&browser); // a second add changes nothing

    f.manager.sendTempoAvailable();
    f.manager.sendTempoMessage (true, 100.0);
    EXPECT_EQ (browser.numTempoEvents, 2);

    f.manager.removeListener (&browser);
    f.manager.removeListener (&f.tempo);
    f.manager.sendTempoMessage (true, 140.0);
    f.manager.sendTempoGone();

    EXPECT_EQ (browser.numTempoEvents, 2);
    EXPECT_EQ (f.tempo.getTempoSource(), AuditionPlayerTempo::elektronSource);
    EXPECT_DOUBLE_EQ (f.tempo.getTempo(), 100.0);
}
} // namespace
