// The audition player over a real library of generated click loops, its render thread playing on
// the "Null Audio" device: a selection reaches the device as sound.

#include "audition_player_fixture.h"

#include <auditionplayer/sv_audition_commands.h>
#include <auditionplayer/sv_audition_player.h>

#include <audition/audition_test_helpers.h>
#include <audition/z_local_audition_player.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/view_stack_harness.h>
#include <database/cloud_item.h>
#include <editor/mix_session_fixture.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>

namespace
{
/** Plays the local player into the device, keeping channel 0 while recording is on. */
class AuditionOutputRecorder : public juce::AudioIODeviceCallback
{
public:
    AuditionOutputRecorder (LocalAuditionPlayer& p, int capacity) : player (p), recorded ((size_t)capacity, 0.0f) {}

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);

        if (!recording || numOutputs < 1)
            return;

        const int start = written.load();
        const int count = juce::jmin (numSamples, (int)recorded.size() - start);

        if (count > 0)
        {
            std::copy (outputs[0], outputs[0] + count, recorded.begin() + start);
            written = start + count;
        }
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { player.audioDeviceAboutToStart (device); }
    void audioDeviceStopped() override { player.audioDeviceStopped(); }

    bool isFull() const { return written.load() >= (int)recorded.size(); }

    LocalAuditionPlayer& player;
    std::vector<float> recorded;
    std::atomic<int> written{0};
    std::atomic<bool> recording{false};
};

class AuditionPlayerTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    static constexpr double deviceRate = 48000.0;

    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset(); // the player makes its own
        ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, deviceRate), juce::String());
        ASSERT_NO_FATAL_FAILURE (SetUpPlayerOnly());
        harness.stack.getSelectionManager().setSelectionProvider (&provider);
    }

    /** A player of its own with the recorder in front of its local player; with a command
        manager it also has its transport and commands.
    */
    void SetUpPlayerOnly (juce::ApplicationCommandManager* commandManager = nullptr)
    {
        auto context = makePlayerContext();
        context.commandManager = commandManager;
        player = std::make_unique<AuditionPlayer> (context, harness.stack);

        auto* local = dynamic_cast<LocalAuditionPlayer*> (&player->getRenderThread().getLocalPlayer());
        ASSERT_NE (local, nullptr);
        recorder = std::make_unique<AuditionOutputRecorder> (*local, (int)(deviceRate * 2.5));
        deviceManager.removeAudioCallback (local);
        deviceManager.addAudioCallback (recorder.get());
    }

    void TearDown() override
    {
        harness.commandManager.setFirstCommandTarget (nullptr);
        harness.stack.getSelectionManager().setSelectionProvider (nullptr);

        if (recorder != nullptr)
            deviceManager.removeAudioCallback (recorder.get());

        player.reset();
        recorder.reset();
        deviceManager.closeAudioDevice();
        MixSessionFixture::TearDown();
    }

    ItemReference referenceOf (const CloudItemLite& record)
    {
        return ItemReference::forItem (CloudItem::forUuid (library, record.uuid));
    }

    /** Clicks the item as the results list does: through the selection model. */
    void click (const ItemReference& item, std::vector<ItemReference> neighbours = {})
    {
        provider.callItemListeners (item, neighbours);
    }

    bool waitUntilPlaying()
    {
        return svtest::pumpMessagesUntil (
            [&]
            {
                auto& thread = player->getRenderThread();
                return thread.getPlayState() == EditorRenderThread::playing && !thread.hasPendingWork()
                       && recorder->player.getAudio() != nullptr;
            });
    }

    /** Records the device's output and answers the distances between its clicks in seconds. */
    std::vector<double> recordClickDistances()
    {
        recorder->written = 0;
        recorder->recording = true;
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder->isFull(); }));
        recorder->recording = false;

        const auto onsets = mixtest::findClickOnsets (recorder->recorded.data(), (int)recorder->recorded.size(),
                                                      0.15f, (int)(deviceRate * 0.1));
        std::vector<double> distances;

        for (size_t i = 1; i < onsets.size(); ++i)
            distances.push_back ((onsets[i] - onsets[i - 1]) / deviceRate);

        return distances;
    }

    std::unique_ptr<AuditionOutputRecorder> recorder;
    std::unique_ptr<AuditionPlayer> player;
};

//==============================================================================
TEST_F (AuditionPlayerTest, AClickedItemBecomesTheCurrentTrackAndSoundsAtItsTempo)
{
    const auto beats = addClickLoop ("Beats.wav");
    click (referenceOf (beats));

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getCurrentItem().uuid == beats.uuid; }));
    EXPECT_EQ (player->getCurrentItem().name, "Beats.wav");
    ASSERT_TRUE (waitUntilPlaying());

    // The file's tempo is the audition tempo: the clicks come every beat at 120 BPM.
    EXPECT_EQ (player->getTempo().getTempoSource(), AuditionPlayerTempo::fileSource);
    EXPECT_EQ (player->getTempo().getTempo(), 120.0);

    const auto distances = recordClickDistances();
    ASSERT_GE (distances.size(), 3u);

    for (auto d : distances)
        EXPECT_NEAR (d, 0.5, 0.005);
}

TEST_F (AuditionPlayerTest, SelectionRulesKeepTheLoadedItemPlaying)
{
    const auto first = addClickLoop ("First.wav");
    const auto second = addClickLoop ("Second.wav");
    click (referenceOf (first));
    ASSERT_TRUE (waitUntilPlaying());
    ASSERT_EQ (player->getNumItemsLoaded(), 1);

    struct Case
    {
        const char* what;
        std::function<void()> act;
    };

    const Case cases[] = {
        { "the same item again", [&] { click (referenceOf (first)); } },
        { "two items selected",
          [&]
          {
              provider.selected = { CloudItem::forUuid (library, first.uuid), CloudItem::forUuid (library, second.uuid) };
              provider.callListeners (false);
          } },
        { "the selection cleared",
          [&]
          {
              provider.selected.clear();
              provider.callListeners (true);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.act();
        svtest::pumpMessagesFor (50);
        EXPECT_EQ (player->getNumItemsLoaded(), 1);
        EXPECT_EQ (player->getCurrentItem().uuid, first.uuid);
        EXPECT_EQ (player->getRenderThread().getPlayState(), EditorRenderThread::playing);
    }

    click (referenceOf (second));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getCurrentItem().uuid == second.uuid; }));
    EXPECT_EQ (player->getNumItemsLoaded(), 2);
}

TEST_F (AuditionPlayerTest, TheTrackMultiplierFollowsTheTempoSource)
{
    struct Case
    {
        const char* what;
        std::function<void (AuditionPlayerTempo&)> setUp;
        double expectedMultiplier;
    };

    // The items click at 120 BPM.
    const Case cases[] = {
        { "the user's locked tempo far above: a single track keeps its multiplier",
          [] (AuditionPlayerTempo& t)
          {
              t.setUserTempo (250.0);
              t.setLockToUserTempo (true);
          },
          1.0 },
        { "a device at 60: double speed",
          [] (AuditionPlayerTempo& t)
          {
              t.setElektronActive (true);
              t.setElektronTempo (60.0);
          },
          2.0 },
        { "a device at 200: half speed",
          [] (AuditionPlayerTempo& t)
          {
              t.setElektronActive (true);
              t.setElektronTempo (200.0);
          },
          0.5 },
        { "a device at 190: unchanged", [] (AuditionPlayerTempo& t)
          {
              t.setElektronActive (true);
              t.setElektronTempo (190.0);
          },
          1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        deviceManager.removeAudioCallback (recorder.get());
        player.reset();
        recorder.reset();
        ASSERT_NO_FATAL_FAILURE (SetUpPlayerOnly());

        c.setUp (player->getTempo());
        svtest::deliverPendingMessages();

        const auto record = addClickLoop ("Loop.wav");
        click (referenceOf (record));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getCurrentItem().uuid == record.uuid; }));
        auto* track = player->getCurrentTrack();
        ASSERT_NE (track, nullptr);
        EXPECT_EQ (track->getTempoMultiplier(), c.expectedMultiplier);
        EXPECT_EQ (player->getEditorSession()->getTimebase().tempo, player->getTempo().getTempo());
    }
}

TEST_F (AuditionPlayerTest, ASoloGoesWithTheShownTrackAndOnlyThatTrackSounds)
{
    // With the transport and its commands: the solo is switched on as its button does.
    deviceManager.removeAudioCallback (recorder.get());
    player.reset();
    recorder.reset();
    ASSERT_NO_FATAL_FAILURE (SetUpPlayerOnly (&harness.commandManager));
    harness.commandManager.setFirstCommandTarget (player.get());

    // Track 0 clicks loud on every beat, track 1 quietly half a beat later (120 BPM: 0.5 s).
    click (referenceOf (addClickLoop ("Loud.wav", 4.0, 0.0, 0.9f)));
    ASSERT_TRUE (waitUntilPlaying());
    auto& session = *player->getEditorSession();
    auto& editor = player->getLoopEditor();
    session.setTrackSource (session.getTrack (1), addClickLoop ("Quiet.wav", 4.0, 0.5, 0.3f));

    auto* soloButton = dynamic_cast<juce::Button*> (player->getTransport()->findChildWithID ("solo_button"));
    ASSERT_NE (soloButton, nullptr);

    // What the device plays, by the clicks' spacing and loudness: the loud track's clicks are
    // three times the quiet one's, and the loudest of both tracks together is the loud one's.
    float loudPeak = 0.0f;

    const auto listen = [&]() -> std::string
    {
        svtest::pumpMessagesFor (100); // the session's loading watch sees the change
        EXPECT_TRUE (svtest::pumpMessagesUntil (
            [&] { return !session.isLoading() && !player->getRenderThread().hasPendingWork(); }));
        svtest::pumpMessagesFor (100);
        const auto distances = recordClickDistances();
        const auto peak =
            std::abs (*std::max_element (recorder->recorded.begin(), recorder->recorded.end(),
                                         [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        const auto every = [&] (double seconds)
        {
            return distances.size() >= 3 &&
                   std::all_of (distances.begin(), distances.end(),
                                [&] (double d) { return std::abs (d - seconds) < 0.01; });
        };

        if (every (0.25))
        {
            loudPeak = peak;
            return "both tracks";
        }

        if (every (0.5) && peak > loudPeak * 0.8f)
            return "the loud track";

        if (every (0.5) && peak < loudPeak * 0.5f)
            return "the quiet track";

        ADD_FAILURE() << distances.size() << " clicks heard, peak " << peak;
        return "both tracks";
    };

    ASSERT_EQ (listen(), "both tracks");

    ASSERT_TRUE (harness.commandManager.invokeDirectly (AuditionPlayerCommands::solo, false));
    ASSERT_EQ (session.getSoloedIndices(), std::vector<int> ({0}));
    EXPECT_EQ (listen(), "the loud track");

    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::vector<int> soloed;
        std::string heard;
    };

    const Step steps[] = {
        {"to the quiet track: its solo",
         [&] { editor.setTrack (session.getTrack (1)); },
         {1},
         "the quiet track"},
        {"back: the solo comes along",
         [&] { editor.setTrack (session.getTrack (0)); },
         {0},
         "the loud track"},
        {"solo off, then to the quiet track: both sound",
         [&]
         {
             ASSERT_TRUE (harness.commandManager.invokeDirectly (AuditionPlayerCommands::solo, false));
             editor.setTrack (session.getTrack (1));
         },
         {},
         "both tracks"},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        EXPECT_EQ (session.getSoloedIndices(), step.soloed);
        EXPECT_EQ (soloButton->getToggleState(), !step.soloed.empty());
        EXPECT_EQ (listen(), step.heard);
    }
}

TEST_F (AuditionPlayerTest, ATemporaryFilePlaysAloneUntilTheNextSample)
{
    const auto beats = addClickLoop ("Beats.wav");
    click (referenceOf (beats));
    ASSERT_TRUE (waitUntilPlaying());

    svtest::TempFolder folder;
    const auto file = folder / "temporary.wav";
    ASSERT_TRUE (mixtest::writeClickLoopWav (file, 48000.0, 48000, { 0 }));
    player->playTemporaryFile (file);

    ASSERT_NE (player->getLightweightPlayer(), nullptr);
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return player->getRenderThread().getPlayState() == EditorRenderThread::paused; }))
        << "the editor's playback makes way";

    // A folder does not remove it; another sample does, and plays.
    ItemReference folderItem;
    folderItem.uuid = juce::Uuid();
    folderItem.name = "Drums";
    folderItem.directory = true;
    click (folderItem);
    svtest::pumpMessagesFor (20);
    EXPECT_NE (player->getLightweightPlayer(), nullptr);

    const auto next = addClickLoop ("Next.wav");
    click (referenceOf (next));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getLightweightPlayer() == nullptr; }));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getCurrentItem().uuid == next.uuid; }));
    EXPECT_TRUE (waitUntilPlaying()) << "a paused editor plays the next item at once";
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !file.exists(); })) << "the temporary file goes";
}

TEST_F (AuditionPlayerTest, ATrackShownWithItsItemTakesTheLightweightPreviewsPlace)
{
    click (referenceOf (addClickLoop ("Beats.wav")));
    ASSERT_TRUE (waitUntilPlaying());
    auto& session = *player->getEditorSession();
    session.setTrackSource (session.getTrack (2), addClickLoop ("Other.wav"));

    svtest::TempFolder folder;
    const auto file = folder / "temporary.wav";
    ASSERT_TRUE (mixtest::writeClickLoopWav (file, 48000.0, 48000, {0}));
    player->playTemporaryFile (file);
    ASSERT_NE (player->getLightweightPlayer(), nullptr);

    // A track without an item has nothing to play instead; one with an item has.
    player->getLoopEditor().setTrack (session.getTrack (1));
    EXPECT_NE (player->getLightweightPlayer(), nullptr);
    player->getLoopEditor().setTrack (session.getTrack (2));
    EXPECT_EQ (player->getLightweightPlayer(), nullptr);
    EXPECT_EQ (player->getLightweightPlayerView(), nullptr);
}

TEST_F (AuditionPlayerTest, TheVolumeReachesThePlayers)
{
    const auto beats = addClickLoop ("Beats.wav");
    click (referenceOf (beats));
    ASSERT_TRUE (waitUntilPlaying());

    const auto recordPeak = [&]
    {
        recorder->written = 0;
        recorder->recording = true;
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder->isFull(); }));
        recorder->recording = false;

        float peak = 0.0f;
        for (auto s : recorder->recorded)
            peak = std::max (peak, std::abs (s));

        return peak;
    };

    const auto fullPeak = recordPeak();
    ASSERT_GT (fullPeak, 0.1f);

    player->getVolumeKnob().setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (player->getVolume(), 0.25f);
    EXPECT_DOUBLE_EQ ((double)player->getUiState()[AuditionPlayerUiState::volume], 0.25);

    // The local player ramps to the new gain (441 samples): after that the clicks are a quarter
    // as loud as before.
    svtest::pumpMessagesFor (50);
    EXPECT_NEAR (recordPeak() / fullPeak, 0.25f, 0.01f);
}
} // namespace

namespace
{
/** Counts the fronts of stretches the render thread started and the mixes that carried on. */
struct ProvisionalCounter : public EditorRenderThread::RenderThreadListener
{
    void playerChanged() override {}
    void playStateChanged (int) override {}
    void provisionalMixStarted() override { ++starts; }
    void renderContinuesProvisionalMix() override { ++continuations; }

    std::atomic<int> starts{0}, continuations{0};
};
} // namespace

TEST_F (AuditionPlayerTest, AStretchedItemSoundsFromItsFirstClickWhileStretchedAndPlaysOnWithoutARestart)
{
    // Recorded from the front's start on, for as long as it takes the stretch to end and a while.
    deviceManager.removeAudioCallback (recorder.get());
    recorder = std::make_unique<AuditionOutputRecorder> (recorder->player, (int) (deviceRate * 60.0));
    deviceManager.addAudioCallback (recorder.get());

    auto state = player->getUiState();
    state.setProperty (AuditionPlayerUiState::userTempo, 100.0, nullptr);
    state.setProperty (AuditionPlayerUiState::lockToUserTempo, true, nullptr);
    ProvisionalCounter counter;
    player->getRenderThread().addListener (&counter);

    // An item before, so that a mix is loaded when the next one comes, as in a browsing session.
    // Its clicks stay under the onset threshold: under load its last blocks may still reach the
    // recording, and only the next item's clicks may be measured.
    click (referenceOf (addClickLoop ("Before.wav", 16.0, 0.0, 0.05f)));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return counter.continuations.load() > 0; }, 60000));
    ASSERT_TRUE (waitUntilPlaying());
    counter.starts = 0;
    counter.continuations = 0;

    // Its first click half a beat in: the front starts 10 ms before it, as a mix would, and the
    // mix that follows must not move the player again.
    const auto item = addClickLoop ("Late Beats.wav", 16.0, 0.5);
    click (referenceOf (item));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return counter.starts.load() > 0; }));
    recorder->written = 0;
    recorder->recording = true;

    int writtenAtHandOver = -1;
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            if (writtenAtHandOver < 0 && counter.continuations.load() > 0)
                writtenAtHandOver = recorder->written.load();

            return recorder->isFull()
                || (writtenAtHandOver >= 0 && recorder->written.load() >= writtenAtHandOver + (int) (deviceRate * 1.5));
        },
        70000));
    recorder->recording = false;
    player->getRenderThread().removeListener (&counter);

    EXPECT_EQ (counter.starts.load(), 1) << "the front played while the item was stretched";
    ASSERT_EQ (counter.continuations.load(), 1);

    const auto onsets = mixtest::findClickOnsets (recorder->recorded.data(), recorder->written.load(), 0.15f,
                                                  (int) (deviceRate * 0.1));
    ASSERT_GE (onsets.size(), 3u);

    // At 100 BPM the clicks come every 0.6 s. A jump back to the start when the mix arrived would
    // make one distance shorter; a wait for the stretch could only make one longer.
    for (size_t i = 1; i < onsets.size(); ++i)
        EXPECT_GE ((onsets[i] - onsets[i - 1]) / deviceRate, 0.595) << "click " << i;

}
