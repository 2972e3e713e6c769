// The device manager's listener calls, as the audition tempo and the other listeners hear them.

#include <audition/sv_audition_player_tempo.h>
#include <common/sv_test_support.h>
#include <elektron/sv_elektron_device_manager.h>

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
        // The tempo member was built before this body runs. It still sees the 120, because copies
        // of a ValueTree share the same data.
        controls.setProperty (AuditionPlayerUiState::userTempo, 120.0, nullptr);
        // Without the port scan, a device plugged into the machine cannot add calls of its own to
        // those the test makes.
        manager.stopTimer (ElektronDeviceManager::portScanTimer);
        manager.addListener (&tempo);
    }

    // The tempo is declared last and so destroyed first; left registered, it would be a dangling
    // pointer in the manager.
    ~ElektronTempoFixture() { manager.removeListener (&tempo); }

    ElektronDeviceManager manager{nullptr};
    juce::ValueTree controls{AuditionPlayerUiState::controls};
    AuditionPlayerTempo tempo{nullptr, controls};
};

/** A listener that counts the connection and tempo calls it hears. */
class CountingElektronListener final : public ElektronDeviceManager::ElektronListener
{
public:
    // Not counted, like the port changes below, so the total is made up of connections,
    // disconnections and tempo calls alone.
    void elektronConnectionStarted() override {}
    void elektronConnected() override { ++numTempoEvents; }
    void elektronDisconnected() override { ++numTempoEvents; }
    void elektronMidiPortsChanged (bool, bool, bool) override {}
    void elektronTempoChanged (bool, double) override { ++numTempoEvents; }

    int numTempoEvents = 0;
};

using Listener = ElektronDeviceManager::ElektronListener;

// This and the next two helpers take the place of a device: they send a listener call through the
// manager as if one had been heard.
void sendConnected (ElektronDeviceManager& m)
{
    m.callListeners ([] (Listener& l) { l.elektronConnected(); });
}

void sendDisconnected (ElektronDeviceManager& m)
{
    m.callListeners ([] (Listener& l) { l.elektronDisconnected(); });
}

void sendTempo (ElektronDeviceManager& m, bool supported, double bpm)
{
    // The values are captured by copy, so the call stays valid even if it is delivered after this
    // function has returned.
    m.callListeners ([=] (Listener& l) { l.elektronTempoChanged (supported, bpm); });
}

//==============================================================================
TEST (ElektronDeviceManagerListeners, TempoEventsReachTheAuditionTempo)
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

    // The connection goes first, because a tempo with no device announced is ignored, as the
    // second case shows.
    const auto connectAt128 = [] (ElektronDeviceManager& m)
    {
        sendConnected (m);
        sendTempo (m, true, 128.0);
    };

    // The device's tempo holds only while a device is connected and says it has one. In the other
    // cases the source is the user again, with the 120 from the fixture.
    const std::vector<Case> cases = {
        {"a device with a tempo", connectAt128, false, AuditionPlayerTempo::elektronSource, 128.0},
        {"a tempo with no device announced", [] (ElektronDeviceManager& m) { sendTempo (m, true, 128.0); },
         false, AuditionPlayerTempo::userSource, 120.0},
        {"the device says it has no tempo",
         [=] (ElektronDeviceManager& m)
         {
             connectAt128 (m);
             sendTempo (m, false, ElektronDeviceManager::noTempo);
         },
         false, AuditionPlayerTempo::userSource, 120.0},
        {"the device goes",
         [=] (ElektronDeviceManager& m)
         {
             connectAt128 (m);
             sendDisconnected (m);
         },
         false, AuditionPlayerTempo::userSource, 120.0},
        {"calls from another thread", connectAt128, true, AuditionPlayerTempo::elektronSource, 128.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new fixture for each case, so no connection or tempo is left over from the one before.
        ElektronTempoFixture f;

        // The thread is joined at once, so its calls have all been made before the messages they
        // may have posted are delivered below.
        if (c.fromAnotherThread)
            std::thread ([&] { c.events (f.manager); }).join();
        else
            c.events (f.manager);

        svtest::deliverPendingMessages();
        EXPECT_EQ (f.tempo.getTempoSource(), c.source);
        EXPECT_DOUBLE_EQ (f.tempo.getTempo(), c.tempo);
    }
}

TEST (ElektronDeviceManagerListeners, ListenersOfAllEventsHearTheTempoEventsAndRemovedOnesNone)
{
    ElektronTempoFixture f;
    CountingElektronListener browser;
    f.manager.addListener (&browser);
    f.manager.addListener (&browser); // a second add changes nothing

    sendConnected (f.manager);
    sendTempo (f.manager, true, 100.0);
    // One connection and one tempo make 2; a listener registered twice would have counted 4. No
    // messages are pumped, so calls from this thread arrive directly.
    EXPECT_EQ (browser.numTempoEvents, 2);

    f.manager.removeListener (&browser);
    // The fixture's destructor removes the tempo a second time, so removing a listener that is no
    // longer there has to do nothing.
    f.manager.removeListener (&f.tempo);
    sendTempo (f.manager, true, 140.0);
    sendDisconnected (f.manager);

    EXPECT_EQ (browser.numTempoEvents, 2);
    // Once removed, the tempo hears neither the 140 nor the disconnection. It keeps the 100 and
    // the device as its source, with no fall back to the user's tempo.
    EXPECT_EQ (f.tempo.getTempoSource(), AuditionPlayerTempo::elektronSource);
    EXPECT_DOUBLE_EQ (f.tempo.getTempo(), 100.0);
}
} // namespace
