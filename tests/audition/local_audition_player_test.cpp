/*
 * Drives a LocalAuditionPlayer by calling its audio callback from the test body, so a test decides
 * exactly how many frames pass between two calls on the player. Rendered samples and voice
 * positions can be checked at once, while what goes to listeners, to the supervisor or back from a
 * finished voice is waited for by pumping messages. Replaced global allocation operators feed a
 * per-thread counter that one test switches on around its callback calls. The last two tests
 * render nothing: one follows the order in which notifications are delivered, the other checks the
 * names of the render tasks.
 */
#include "audition_test_helpers.h"

#include <audition/editor_render_task.h>
#include <audition/z_local_audition_player.h>
#include <common/sv_test_support.h>

#include <cstdlib>
#include <new>

using namespace auditiontest;

//==============================================================================
// Counts the allocations made on one thread while a flag is set, to prove that the audio
// callback allocates nothing. Replacing the global operators affects the whole test program,
// so they stay as thin as the library's own. (GCC cannot see that new and delete here pair up
// as malloc and free, and says so wherever it inlines them.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
// Per thread, so what other threads allocate meanwhile is not counted and neither variable needs a
// lock.
thread_local bool countingAllocations = false;
thread_local int numAllocations = 0;
} // namespace

// The library's default array form forwards to this operator, so memory taken with new[] is
// counted too.
void* operator new (std::size_t size)
{
    // Counted before the attempt, so a request that then fails counts as well.
    if (countingAllocations)
        ++numAllocations;

    // malloc may answer a request for zero bytes with null, which would look like a failure here;
    // operator new has to return a usable pointer even then, hence the one byte.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

// Must stay paired with the malloc above, because a plain delete anywhere in the test program ends
// here. free accepts null, as delete has to.
void operator delete (void* p) noexcept
{
    std::free (p);
}
// The compiler may choose this form where it knows the object's size; free does not need it.
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

//==============================================================================
namespace
{
constexpr float playerTolerance = 1.0e-5f;

/** A player whose audio callback the test calls itself, on the message thread: the device
    manager has no device, so nothing else calls it.
*/
class LocalPlayerTest : public ::testing::Test
{
protected:
    // The device is opened first, then the player is built and told of the device by hand, the
    // call a device manager would make before the first block.
    void SetUp() override
    {
        device = makeNullDevice();
        // An empty string means success. No inputs are asked for; the mask 3 is binary 11, so
        // output channels 0 and 1 are opened.
        ASSERT_EQ (device->open ({}, juce::BigInteger (3), 44100.0, 512), juce::String());
        player = std::make_unique<LocalAuditionPlayer> (manager, supervisor, releaseDelayMs);
        player->audioDeviceAboutToStart (device.get());
        player->addListener (&listener);
    }

    // The listener comes off while the player still exists, and the player goes before the manager
    // and supervisor it was built with.
    void TearDown() override
    {
        player->removeListener (&listener);
        player.reset();
    }

    // renderInto supplies two output channels; the callback gets no inputs and an empty context.
    // The tests ask for up to 2500 frames at a time, more than the 512 the device was opened with.
    Rendered render (int numSamples)
    {
        return renderInto (2, numSamples,
                           [this] (float* const* out, int numOut, int n)
                           { player->audioDeviceIOCallbackWithContext (nullptr, 0, out, numOut, n, {}); });
    }

    /** Renders in device-sized blocks. */
    void renderBlocks (int numSamples)
    {
        // The last block is cut to what is left: 1300 frames become 512, 512 and 276.
        for (int done = 0; done < numSamples; done += 512)
            render (juce::jmin (512, numSamples - done));
    }

    // Handed to the player in SetUp. Kept short because the test about giving the device up waits
    // for four times this span.
    const int releaseDelayMs = 100;
    // Members are destroyed in reverse order, so the supervisor, which is built on the manager,
    // goes before it.
    juce::AudioDeviceManager manager;
    AudioDevicePowerSavingSupervisor supervisor{manager}; // disabled: never touches a device
    std::unique_ptr<juce::AudioIODevice> device;
    std::unique_ptr<LocalAuditionPlayer> player;
    RecordingListener listener;
};
} // namespace

//==============================================================================
TEST_F (LocalPlayerTest, ANewSoundTakesAFreeVoiceAtThePlaceTheOldOneHadReached)
{
    const auto first = makeRampSound (4000);
    // The negative of the first sound, so the share of each voice in the mix can be told by its
    // sign.
    const auto second = makeSound (2, 3000, [] (int, int i) { return -rampValue (i); });

    // With true the sound starts at frame 0 and plays without a call to play(), as the position
    // after the render shows.
    player->setAudio (first, 60, true);
    render (1000);
    ASSERT_EQ (player->getVoice (0).getCurrentHeadPosition(), 1000);

    // With false the new sound carries on at frame 1000, where the old one had got to, instead of
    // starting at 0.
    player->setAudio (second, 60, false);
    EXPECT_EQ (player->getCurrentVoiceIndex(), 1);
    EXPECT_EQ (player->getVoice (1).getCurrentHeadPosition(), 1000);
    EXPECT_EQ (player->getAudio(), second);

    // The old sound fades out on voice 0 while the new one fades in on voice 1.
    player->play();
    const auto out = render (500);

    for (int k : {0, 220, 439, 499})
    {
        // Both voices read the same frame, 1000 + k, with opposite signs, so the mix is that ramp
        // value times the difference of the two gains. Where the gains are equal the sum is zero.
        const float expected = fadeOutGain (k) * rampValue (1000 + k) - fadeInGain (k) * rampValue (1000 + k);
        EXPECT_NEAR (out.at (0, k), expected, playerTolerance) << k;
    }

    // A faded voice gives its sound back some time after the callback, so messages are pumped
    // until it has. The current voice must keep its own.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return !player->getVoice (0).hasSound(); }));
    EXPECT_TRUE (player->getVoice (1).hasSound());
}

TEST_F (LocalPlayerTest, TheContinuedPlaceWrapsIntoAShorterSound)
{
    player->setAudio (makeRampSound (4000), 60, true);
    render (2500);

    player->setAudio (makeRampSound (1000), 60, false);
    // 2500 lies beyond the new sound's 1000 frames and is wrapped rather than held at the end:
    // 2500 modulo 1000 is 500.
    EXPECT_EQ (player->getVoice (player->getCurrentVoiceIndex()).getCurrentHeadPosition(), 500);
}

TEST_F (LocalPlayerTest, WithAllVoicesPlayingANewSoundReplacesVoiceZero)
{
    // Nothing is rendered in this loop, so no earlier voice can finish its fade and become free:
    // each call has to take the next one.
    for (int i = 0; i < LocalAuditionPlayer::numVoices; ++i)
    {
        player->setAudio (makeRampSound (4000), 60, true);
        ASSERT_EQ (player->getCurrentVoiceIndex(), i);
    }

    const auto last = makeRampSound (2000);
    player->setAudio (last, 60, true);

    EXPECT_EQ (player->getCurrentVoiceIndex(), 0);
    EXPECT_EQ (player->getAudio(), last);
    EXPECT_EQ (player->getVoice (0).getCurrentHeadPosition(), 0);
}

TEST_F (LocalPlayerTest, TheEndOfASoundIsReportedOnceAndPositionsAlongTheWay)
{
    player->setAudio (makeRampSound (3000), 60, true);
    renderBlocks (1024);
    // How many positions are reported on the way depends on when messages are delivered, so the
    // wait looks at the last one alone.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [this] { return !listener.positions.empty() && listener.positions.back() == 1024; }));

    // The sound ends inside the fourth of these blocks, which covers frames 2560 to 3072.
    renderBlocks (4096);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !listener.playStates.empty(); }));
    // More blocks and five notification intervals give a second report the time to turn up;
    // without them a single entry would prove little.
    renderBlocks (2048);
    svtest::pumpMessagesFor (5 * LocalAuditionPlayer::notificationIntervalMs);

    EXPECT_EQ (listener.playStates, std::vector<int>{1});
    // The final position is the sound's length, not the 7168 frames rendered in all.
    EXPECT_EQ (listener.positions.back(), 3000);
}

TEST_F (LocalPlayerTest, AnEmptySoundFadesOutEveryVoiceAndClearsTheSound)
{
    player->setAudio (makeRampSound (4000), 60, true);
    // A second sound with no render in between leaves voices 0 and 1 both busy, so clearing has
    // more than the current voice to fade.
    player->setAudio (makeRampSound (4000), 60, true);
    render (100);

    // Both forms of "no sound" count, a null pointer and a sound of zero frames; after either one
    // getAudio() is null. The second call meets a player that is already cleared.
    for (const auto& empty :
         {std::shared_ptr<const PlayerAudio>(), makeSound (2, 0, [] (int, int) { return 0.0f; })})
    {
        player->setAudio (empty, 60, false);
        EXPECT_EQ (player->getAudio(), nullptr);
    }

    const auto out = render (512);
    EXPECT_GT (std::abs (out.at (0, 0)), 0.0f) << "fades, not cuts";
    EXPECT_EQ (out.at (0, 511), 0.0f);

    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [this]
        {
            for (int i = 0; i < LocalAuditionPlayer::numVoices; ++i)
                if (player->getVoice (i).hasSound())
                    return false;

            return true;
        }));
}

TEST_F (LocalPlayerTest, OutputGainRampsAndTheLevelIsTakenOnce)
{
    // One second of a constant value, far longer than the 1664 frames rendered here, so the sound
    // cannot end and the drop to 0.25 comes from the gain.
    player->setAudio (makeSound (2, 44100, [] (int, int) { return 0.5f; }), 60, true);
    render (64);
    EXPECT_FLOAT_EQ (player->takeLevel(), 0.5f);
    // Taking the level resets it: with no block in between, the second reading is zero.
    EXPECT_EQ (player->takeLevel(), 0.0f);

    player->setGain (0.5f);
    const auto during = render (512);
    EXPECT_GT (during.at (0, 511), 0.25f) << "the gain moves over 0.02 s, not at once";

    // 0.02 s is 882 frames at 44100 Hz. The 512 frames above stop inside the ramp, while 512 +
    // 1024 = 1536 are past its end, so the next block has the steady 0.5 * 0.5 = 0.25.
    render (1024);
    const auto after = render (64);
    EXPECT_FLOAT_EQ (after.at (0, 0), 0.25f);
    EXPECT_FLOAT_EQ (after.at (1, 63), 0.25f);
}

// The steps build on one another: each starts from the sound, position and looping state that the
// one before left behind, so their order matters.
TEST_F (LocalPlayerTest, TheAudioCallbackNeverAllocates)
{
    player->setLooping (false);
    player->setAudio (makeRampSound (3000), 60, true);
    player->setGain (0.7f);

    // Runs the step uncounted, then counts over four callback blocks, 2048 frames. The buffer and
    // the step come before the flag is set because calls made outside the callback may allocate;
    // nothing but the callback belongs between the two changes of the flag.
    const auto countIn = [this] (const std::function<void()>& step)
    {
        juce::AudioBuffer<float> outputs (2, 512);
        step();
        countingAllocations = true;
        numAllocations = 0;

        for (int block = 0; block < 4; ++block)
            player->audioDeviceIOCallbackWithContext (nullptr, 0, outputs.getArrayOfWritePointers(), 2, 512,
                                                      {});

        countingAllocations = false;
        return numAllocations;
    };

    EXPECT_EQ (countIn ([] {}), 0) << "playing";
    // From frame 2800 of 3000 just 200 frames are left, so the four blocks hold the jump and the
    // end as well.
    EXPECT_EQ (countIn ([this] { player->setPosition (2800, false); }), 0) << "crossfade and end of sound";
    EXPECT_EQ (countIn (
                   [this]
                   {
                       player->setAudio (makeRampSound (1000), 60, false);
                       player->play();
                   }),
               0)
        << "voice change";
    EXPECT_EQ (countIn (
                   [this]
                   {
                       player->setLooping (true);
                       player->playFromStart();
                   }),
               0)
        << "looping";
    EXPECT_EQ (countIn ([this] { player->stop(); }), 0) << "fade out";

    // A sound still being made: the heads wait before its unmade frames, then it is taken over
    // in place by its finished, quieter copy.
    struct PartlyMade : public PlayerAudio
    {
        // Fewer than the 3000 frames in the buffer: the 2048 frames rendered run into this limit.
        int getNumReadableFrames() const noexcept override { return 1200; }
    };

    auto growing = std::make_shared<PartlyMade>();
    growing->buffer.makeCopyOf (makeRampSound (3000)->buffer);
    EXPECT_EQ (countIn (
                   [this, growing]
                   {
                       player->setAudio (growing, 60, true);
                       player->play();
                   }),
               0)
        << "waiting for frames not made yet";
    // Follows directly on the step above, so the player is still held back by the unmade frames
    // when the finished sound arrives.
    EXPECT_EQ (countIn ([this] { player->continueWithAudio (makeRampSound (3000), 60, 1.5f); }), 0)
        << "taken over in place";
}

TEST_F (LocalPlayerTest, ThePlayerGivesTheDeviceUpOnlyOnceNoVoicePlays)
{
    // The player from SetUp becomes a user without a call to play(); this too is waited for with
    // messages.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return supervisor.isUser (player.get()); }));

    // Nothing plays: the first check lets the device go.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !supervisor.isUser (player.get()); }));

    // A voice that plays (no block is rendered, so it keeps playing) keeps it through later checks.
    player->setAudio (makeRampSound (4000), 60, false);
    player->play();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return supervisor.isUser (player.get()); }));
    // Four release delays leave room for several checks, so one that overlooked the playing voice
    // would show.
    svtest::pumpMessagesFor (4 * releaseDelayMs);
    EXPECT_TRUE (supervisor.isUser (player.get()));

    player->stop();
    // stop() begins a fade that moves on with the rendered blocks; without these the voice would
    // go on counting as playing and the device would be kept.
    renderBlocks (1024);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return !supervisor.isUser (player.get()); }));
}

//==============================================================================
namespace
{
/** A player that does nothing but notify, to watch the delivery of notifications. */
struct NotifyingPlayer : public Player
{
    void stop() override {}
    void play() override {}
    void playFromStart() override {}
    void setLooping (bool) override {}
    bool isAvailable() override { return true; }
    void setAudio (std::shared_ptr<const PlayerAudio>, int, bool) override {}
    void setPosition (int, bool) override {}

    using Player::postPlayStateChanged;
};

// Several listeners write their numbers into one shared log, which shows the order of calls across
// them. The log belongs to the test and has to outlive them.
struct OrderListener : public Player::Listener
{
    OrderListener (std::vector<int>& calls, int id) : log (calls), number (id) {}

    void playPositionChanged (int) override {}
    void playerStateChanged() override {}

    void playStateChanged (int) override
    {
        log.push_back (number);

        // Runs in the middle of a delivery, so a test can change the list of listeners while it is
        // being worked through.
        if (onCall)
            onCall();
    }

    std::vector<int>& log;
    int number;
    std::function<void()> onCall;
};
} // namespace

TEST (PlayerNotifications, GoToListenersFromTheLastAddedAndSkipOnesRemovedMeanwhile)
{
    NotifyingPlayer player;
    std::vector<int> calls;
    OrderListener first (calls, 1), second (calls, 2), third (calls, 3);

    player.addListener (&first);
    player.addListener (&second);
    player.addListener (&second); // once only
    player.addListener (&third);
    // The third listener is called first, being added last, and takes out the second, whose turn
    // would come next.
    third.onCall = [&] { player.removeListener (&second); };

    player.postPlayStateChanged (1);
    EXPECT_TRUE (calls.empty()) << "delivered later, on the message thread";

    svtest::deliverPendingMessages();
    // Without the removal the order would be 3, 2, 1.
    EXPECT_EQ (calls, (std::vector<int>{3, 1}));
}

TEST (RenderTaskNames, NameEveryTaskTypeAndNothingElse)
{
    // The numbers are written out, so a task type whose value changes fails here. 9 and -1 lie
    // just outside the named range of 0 to 8.
    const std::pair<int, const char*> cases[] = {
        {0, "kLoad"},      {1, "kClear"},          {2, "kPlayFromStart"}, {3, "kStop"},   {4, "kReload"},
        {5, "kUseRemote"}, {6, "kJumpToPosition"}, {7, "kSetLooping"},    {8, "kProvisional"},
        {9, "UNKNOWN"},    {-1, "UNKNOWN"},
    };

    for (const auto& [type, name] : cases)
        EXPECT_EQ (getRenderTaskName (type), juce::String (name)) << type;
}
