// The audio device keeper the audition player owns: power saving is on unless the option keeps
// the device open, and the player's start never closes the open device.

#include "audition_player_fixture.h"

#include <audition/audition_test_helpers.h>
#include <audition/sv_audio_device_power_saving_supervisor.h>
#include <auditionplayer/sv_audition_player.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <editor/mix_session_fixture.h>
#include <zel/zel_settings_keys.h>

namespace
{
/** Notes whether the device was ever missing after one of the keeper's updates. */
struct DeviceWatch : AudioDevicePowerSavingSupervisor::Listener
{
    DeviceWatch (AudioDevicePowerSavingSupervisor& keeperToWatch, juce::AudioDeviceManager& managerToCheck)
        : keeper (keeperToWatch), manager (managerToCheck)
    {
        keeper.addListener (this);
    }

    ~DeviceWatch() override { keeper.removeListener (this); }

    void audioDeviceMayHaveChanged() override
    {
        closed = closed || manager.getCurrentAudioDevice() == nullptr;
    }

    AudioDevicePowerSavingSupervisor& keeper;
    juce::AudioDeviceManager& manager;
    bool closed = false;
};

class AuditionPowerSavingTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset(); // the player makes its own
        ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, 48000.0), juce::String());
    }

    void TearDown() override
    {
        deviceManager.closeAudioDevice();
        MixSessionFixture::TearDown();
    }
};
} // namespace

TEST_F (AuditionPowerSavingTest, PowerSavingIsOnUnlessTheDeviceIsToStayOpen)
{
    const struct
    {
        const char* name;
        juce::var option;
        bool enabled;
    } cases[] = {{"not set", {}, true}, {"false", false, true}, {"true", true, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.option.isVoid())
            options.removeValue (SettingsKeys::do_not_close_audio_device);
        else
            options.setValue (SettingsKeys::do_not_close_audio_device, c.option);

        // The keeper applies its changes later, on the message thread: the watch sees them all.
        auto player = std::make_unique<AuditionPlayer> (makePlayerContext(), harness.stack);
        auto& keeper = *player->getPowerSavingSupervisor();
        DeviceWatch watch (keeper, deviceManager);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return keeper.getNumUsers() > 0; }));
        svtest::deliverPendingMessages();

        EXPECT_EQ (keeper.isEnabled(), c.enabled);
        EXPECT_NE (deviceManager.getCurrentAudioDevice(), nullptr);
        EXPECT_FALSE (watch.closed) << "the players are users before power saving starts";
    }

    options.removeValue (SettingsKeys::do_not_close_audio_device);
}
