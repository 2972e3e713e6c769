/*
 * Plays through a null audio device that calls the player from its own thread, so blocks arrive in
 * their own time and the tests wait for results instead of counting frames. The fixture opens the
 * device, and a player made in a test takes its sample rate from it. The supervisor is off until a
 * test enables it; from then on it closes and reopens the device according to who is registered as
 * a user. Notifications, user changes and device changes take effect through messages, so waiting
 * is done by pumping them.
 */
#include "audition_test_helpers.h"

#include <audition/z_local_audition_player.h>
#include <common/sv_test_support.h>

using namespace auditiontest;

namespace
{
/** The application's device manager on the "Null Audio" device, as on a machine without a sound
    card: the player's blocks really come from the device's own thread.
*/
class NullAudioPlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty string means success. The rate of 48000 is the one the player is later expected
        // to report.
        ASSERT_EQ (auditiontest::openNullAudioOutput (manager, 48000.0), juce::String());
        ASSERT_TRUE (isDeviceRunning());
    }

    // Players are locals of the test bodies, so they are gone before the device is closed here.
    void TearDown() override { manager.closeAudioDevice(); }

    // Two cases count as not running: no device at all, as after the supervisor has closed it, and
    // a device that exists but is stopped.
    bool isDeviceRunning()
    {
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr && device->isPlaying();
    }

    /** Waits until the device has delivered a few more blocks. */
    void waitForBlocks (LocalAuditionPlayer& player, int numBlocks)
    {
        for (int i = 0; i < numBlocks; ++i)
        {
            // A block is recognised by a change in the current voice's rendered position, so the
            // player has to be playing. A wait that gives up is not reported here; it shows in
            // what the caller expects next.
            const int before = player.getVoice (player.getCurrentVoiceIndex()).getRenderedPosition();
            svtest::pumpMessagesUntil (
                [&]
                { return player.getVoice (player.getCurrentVoiceIndex()).getRenderedPosition() != before; },
                2000);
        }
    }

    juce::AudioDeviceManager manager;
    AudioDevicePowerSavingSupervisor supervisor{manager};
};

struct DeviceChangeCounter : public AudioDevicePowerSavingSupervisor::Listener
{
    void audioDeviceMayHaveChanged() override { ++count; }
    int count = 0;
};
} // namespace

//==============================================================================
TEST_F (NullAudioPlaybackTest, ThePlayersSamplesReachTheDevice)
{
    LocalAuditionPlayer player (manager, supervisor);
    RecordingListener listener;
    player.addListener (&listener);

    EXPECT_EQ (player.getSampleRate(), 48000.0) << "taken from the device when it started";

    // Half a second at 0.5: the device manager measures what the callbacks hand to the device.
    player.setAudio (makeSound (2, 24000, [] (int, int) { return 0.5f; }), 60, false);
    player.playFromStart();

    // JUCE measures the output level just while somebody holds this getter, so it is kept for the
    // whole test.
    auto level = manager.getOutputLevelGetter();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return level->getCurrentLevel() > 0.1; }));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return listener.positions.size() >= 2; }));
    EXPECT_GT (player.takeLevel(), 0.4f);

    // The sound plays to its end, and the listeners hear of it.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !listener.playStates.empty(); }));
    EXPECT_EQ (listener.playStates, std::vector<int>{1});
    EXPECT_EQ (listener.positions.back(), 24000);
    // The manager's meter falls gradually after the last loud sample, hence a wait for a small
    // value and not a check for zero.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return level->getCurrentLevel() < 0.01; }));

    // The listener was declared after the player and is destroyed before it, so it has to leave
    // the list here.
    player.removeListener (&listener);
}

TEST_F (NullAudioPlaybackTest, StopSilencesThePlayerAndPlayStartsItAgain)
{
    LocalAuditionPlayer player (manager, supervisor);
    // 4800 frames last a tenth of a second; without looping the sound could end before the waits
    // are over.
    player.setLooping (true);
    player.setAudio (makeSound (2, 4800, [] (int, int) { return 0.5f; }), 60, false);
    player.playFromStart();
    waitForBlocks (player, 4);
    EXPECT_GT (player.takeLevel(), 0.4f);

    player.stop();
    // The reference stays in use after play(), which goes on with this same voice.
    const auto& voice = player.getVoice (player.getCurrentVoiceIndex());
    // stop() takes effect in later blocks, so the position is noted only once the voice has
    // stopped; before that it could still move.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !voice.isPlaying(); }));
    const int stoppedAt = voice.getRenderedPosition();
    // Throws away the peak of the blocks up to the stop, so the reading below covers the stopped
    // time alone.
    player.takeLevel();
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (voice.getRenderedPosition(), stoppedAt) << "nothing moves while stopped";
    EXPECT_EQ (player.takeLevel(), 0.0f) << "the device gets silence";

    player.play();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return voice.getRenderedPosition() != stoppedAt; }));
    EXPECT_TRUE (voice.isPlaying());
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return player.takeLevel() > 0.4f; }));
}

TEST_F (NullAudioPlaybackTest, TheSupervisorClosesTheDeviceWhenNobodyNeedsItAndReopensItOnPlay)
{
    DeviceChangeCounter changes;
    supervisor.addListener (&changes);
    supervisor.setEnabled (true);

    // The release delay of 150 ms is longer than the sound, whose 2400 frames last 50 ms.
    LocalAuditionPlayer player (manager, supervisor, 150);
    player.setAudio (makeSound (2, 2400, [] (int, int) { return 0.5f; }), 60, false);
    player.playFromStart();

    // The short sound ends, the player's check finds every voice silent, and the device closes.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return manager.getCurrentAudioDevice() == nullptr; }));
    EXPECT_GT (changes.count, 0);

    // Another user keeps it open while the player comes and goes.
    int otherUser = 0;
    // Users are told apart by their address, so a local int will do.
    supervisor.addUser (&otherUser);
    player.playFromStart();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return isDeviceRunning(); }));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !supervisor.isUser (&player); }));
    // Twice the release delay, time enough for a wrong close to happen.
    svtest::pumpMessagesFor (300);
    EXPECT_TRUE (isDeviceRunning());

    supervisor.removeUser (&otherUser);
    // With the player already gone from the list, this was the last user, so the device may close
    // now.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return manager.getCurrentAudioDevice() == nullptr; }));

    // The counter is a local and the supervisor belongs to the fixture, which outlives it.
    supervisor.removeListener (&changes);
}

TEST_F (NullAudioPlaybackTest, ADisabledSupervisorLeavesTheDeviceAlone)
{
    int user = 0;
    supervisor.addUser (&user);
    supervisor.removeUser (&user);
    svtest::deliverPendingMessages();

    EXPECT_EQ (supervisor.getNumUsers(), 0);
    EXPECT_TRUE (isDeviceRunning());

    // Changes apply in the order they were made, whatever thread made them.
    supervisor.setEnabled (true);
    // Removing an unregistered user and then adding it leaves it registered. Applied the other way
    // round, the two calls would leave nobody, and the enabled supervisor would close the device.
    supervisor.removeUser (&user);
    supervisor.addUser (&user);
    svtest::deliverPendingMessages();
    EXPECT_TRUE (supervisor.isUser (&user));
    EXPECT_TRUE (isDeviceRunning());
}

TEST_F (NullAudioPlaybackTest, ADeviceThatStoppedAfterAChangeIsRestartedOnce)
{
    LocalAuditionPlayer player (manager, supervisor);
    // Works off the messages left from opening the device and making the player, so the restart
    // below can be put down to the change sent here.
    svtest::deliverPendingMessages();

    // Stopped directly on the device, past the manager, so the change message is sent by hand.
    manager.getCurrentAudioDevice()->stop();
    ASSERT_FALSE (isDeviceRunning());
    manager.sendChangeMessage();

    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return isDeviceRunning(); }));
    // The restart must keep the null device's type and not switch to another one.
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), juce::String (SvNullAudioDeviceType::nullTypeName));
}
