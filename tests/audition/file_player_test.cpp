// The lightweight player and the file player on WAV files written by the test, played through
// the "Null Audio" device: playing to the end, stopping and rewinding, seeking, starting only
// once the sound is ready, deleting itself only once its background work has ended, and what an
// unreadable or empty file does.

#include "audition_test_helpers.h"

#include <audition/lightweight_file_player.h>
#include <common/sv_test_support.h>
#include <foundation/z_crash_submitter.h>

#include <gtest/gtest.h>

#include <vector>

namespace fileplayertest
{
/** Writes a 16-bit stereo file of constant samples in the format. */
void writeSound (juce::AudioFormat&& format, const juce::File& file, double sampleRate, int numFrames,
                 float value)
{
    // An existing file would be opened for appending, and the new header would land behind the old
    // content, so the file goes first.
    file.deleteFile();
    // The writer takes over the released stream. Both end with this function, and the writer puts
    // the final length into the header at that moment, so the file can be read only after the
    // return.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (file.createOutputStream().release(), sampleRate, 2, 16, {}, 0));
    ASSERT_NE (writer, nullptr);

    // With numFrames 0 the buffer still holds one frame, so there is valid memory to fill, while
    // the write below takes 0 frames and leaves a header without samples.
    juce::AudioBuffer<float> samples (2, juce::jmax (1, numFrames));
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (samples.getWritePointer (channel), value, samples.getNumSamples());

    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, numFrames));
}

/** Writes a 16-bit stereo WAV file of constant samples. */
void writeWav (const juce::File& file, double sampleRate, int numFrames, float value = 0.5f)
{
    writeSound (juce::WavAudioFormat(), file, sampleRate, numFrames, value);
}

// Answers null when the stream holds no WAV. The flag passed as true has the stream deleted in
// that case; otherwise the reader owns it.
std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (file.createInputStream().release(), true));
}

/** Records what the listeners hear: the playing state of every change, and the position then. */
struct ChangeRecorder : public LightweightPlayer::Listener
{
    // Both vectors grow together, so positions[i] is where the player stood when it reported
    // states[i]. The position has to be read inside the call, as reading it later would give a
    // newer one.
    void lightweightPlayerChanged (LightweightPlayer& player, bool playing) override
    {
        states.push_back (playing);
        positions.push_back (player.getNextReadPosition());
    }

    std::vector<bool> states;
    std::vector<juce::int64> positions;
};

/** Records what a display is given. */
struct RecordingDisplay : public LightweightPlayer::Display
{
    // The null check comes before the move, since a moved-from unique_ptr is null and would be
    // recorded as false. Keeping the source makes the display its owner until playerReleased().
    void soundArrived (std::unique_ptr<juce::InputSource> source) override
    {
        sources.push_back (source != nullptr);
        thumbnailSource = std::move (source);
    }

    void playerReleased() override
    {
        ++released;
        thumbnailSource.reset();
    }

    std::vector<bool> sources;
    std::unique_ptr<juce::InputSource> thumbnailSource;
    int released = 0;
};

/** A player whose readiness and background work the test controls. */
class GatedPlayer : public LightweightPlayer
{
public:
    // The flag belongs to the test and must outlive the player, because the destructor writes it;
    // after that the player itself can no longer be asked.
    GatedPlayer (juce::AudioDeviceManager& audioDevices, AudioDevicePowerSavingSupervisor& powerSupervisor,
                 bool& deletedFlag)
        : LightweightPlayer (audioDevices, powerSupervisor), deleted (deletedFlag)
    {
    }

    ~GatedPlayer() override { deleted = true; }

    void install (const juce::File& file)
    {
        setReader (readerFor (file), std::make_unique<juce::FileInputSource> (file));
    }

    bool isReadyToPlay() override { return ready; }
    // Only counts the request. The work "ends" when the test sets workEnded, and until then
    // canBeDeleted() keeps the player alive, so a test must set it before it waits for the
    // deletion.
    void stopBackgroundWork() override { ++stopRequests; }
    bool canBeDeleted() override { return workEnded; }

    bool ready = false, workEnded = false;
    int stopRequests = 0;

private:
    bool& deleted;
};

//==============================================================================
class FilePlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty error text means that the device was opened. 48000 Hz is the rate in which the
        // tests count their expected lengths and positions.
        ASSERT_EQ (auditiontest::openNullAudioOutput (manager, 48000.0), juce::String());
    }

    void TearDown() override
    {
        svtest::deliverPendingMessages();
        manager.closeAudioDevice();
    }

    juce::File wavFile (const juce::String& name, double rate, int frames, float value = 0.5f)
    {
        auto file = folder / name;
        writeWav (file, rate, frames, value);
        return file;
    }

    /** Deletes a player through stopAndDelete() and waits until it has gone. */
    static bool stopAndDeleteAndWait (LightweightPlayer* player)
    {
        // The weak reference is taken before the call, because the player may be gone at any time
        // after it. It turns null when the player is destroyed; false means the wait ran out
        // first.
        juce::WeakReference<LightweightPlayer> alive (player);
        player->stopAndDelete();
        return svtest::pumpMessagesUntil ([&] { return alive == nullptr; });
    }

    svtest::TempFolder folder;
    juce::AudioDeviceManager manager;
    AudioDevicePowerSavingSupervisor supervisor{manager};
};

//==============================================================================
TEST_F (FilePlayerTest, PlaysToTheEndThenRewindsAndTellsTheListeners)
{
    // The player is made with new and never deleted by the test: stopAndDelete() ends it. The last
    // argument says whether its file goes too.
    auto* player = new FilePlayer (manager, supervisor, wavFile ("short.wav", 48000.0, 4800), false);
    ChangeRecorder recorder;
    player->addListener (&recorder);
    // The manager measures its output only while somebody holds this getter, so it is fetched
    // before playing. The file's constant 0.5 lies well above the 0.1 waited for below.
    auto level = manager.getOutputLevelGetter();

    ASSERT_TRUE (player->hasSound());
    EXPECT_FALSE (player->isUnreadable());
    EXPECT_EQ (player->getTotalLength(), 4800);
    EXPECT_EQ (player->getLengthInSeconds(), 0.1);

    player->play();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return level->getCurrentLevel() > 0.1; }))
        << "the file's samples reach the device";
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.states.size() >= 2; }));

    EXPECT_EQ (recorder.states, (std::vector<bool>{true, false})) << "started, then stopped at the end";
    EXPECT_FALSE (player->isPlaying());
    EXPECT_EQ (player->getNextReadPosition(), 0) << "ready to play again from the start";

    // Playing again starts from the beginning and ends the same way.
    player->play();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.states.size() >= 4; }));
    EXPECT_EQ (recorder.states, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ (player->getNextReadPosition(), 0);

    // The recorder is a local object, so it leaves the player's list before it goes out of scope.
    player->removeListener (&recorder);
    EXPECT_TRUE (stopAndDeleteAndWait (player));
}

TEST_F (FilePlayerTest, StopKeepsThePositionWhilePlayingAndRewindsWhenStopped)
{
    auto* player = new FilePlayer (manager, supervisor, wavFile ("long.wav", 48000.0, 96000), false);

    player->play();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getNextReadPosition() > 2048; }));

    player->stop();
    EXPECT_FALSE (player->isPlaying());
    const auto stoppedAt = player->getNextReadPosition();
    EXPECT_GT (stoppedAt, 2048) << "a stop while playing stays where it was";

    player->play();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getNextReadPosition() > stoppedAt; }))
        << "play resumes from there";

    player->stop();
    player->stop();
    EXPECT_EQ (player->getNextReadPosition(), 0) << "a stop while stopped rewinds";

    EXPECT_TRUE (stopAndDeleteAndWait (player));
}

TEST_F (FilePlayerTest, SeekAndPlayStartsAtThePositionLimitedToTheSound)
{
    // At 44.1 kHz on a 48 kHz device the positions are the device's: 44100 frames are 48000.
    auto* player = new FilePlayer (manager, supervisor, wavFile ("seek.wav", 44100.0, 88200), false);
    ASSERT_EQ (player->getTotalLength(), 96000);
    // Two lengths in two rates: this one counts the file's own 88200 frames, while
    // getTotalLength() gives 88200 / 44100 * 48000 = 96000 device frames.
    EXPECT_EQ (player->getLengthInSamples(), 88200.0);

    const struct
    {
        juce::int64 position, expected;
    } cases[] = {{72000, 72000}, {-5, 0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        player->seekAndPlay (c.position);
        EXPECT_TRUE (player->isPlaying());
        EXPECT_NEAR ((double)player->getNextReadPosition(), (double)c.expected, 2.0);
        player->stop();
    }

    // Past the end: limited to the end, so the sound ends at once and only then rewinds.
    ChangeRecorder recorder;
    player->addListener (&recorder);
    player->seekAndPlay (1000000);
    // The emptiness test comes first because back() must not be called on an empty vector. The
    // wait ends when the latest change says "not playing".
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return !recorder.states.empty() && !recorder.states.back(); }));
    EXPECT_EQ (player->getNextReadPosition(), 0);

    // Looks at every change but the last, which is the stop after the rewind to 0. The end is at
    // 96000, so 95000 leaves some room. Writing i + 1 < size() keeps an empty list from wrapping
    // below zero.
    for (size_t i = 0; i + 1 < recorder.states.size(); ++i)
        EXPECT_GE (recorder.positions[i], 95000) << "still at the end while it plays, not back at the start";
    player->removeListener (&recorder);
    EXPECT_TRUE (stopAndDeleteAndWait (player));
}

TEST_F (FilePlayerTest, PlayWaitsUntilTheSoundIsReady)
{
    bool deleted = false;
    auto* player = new GatedPlayer (manager, supervisor, deleted);
    player->install (wavFile ("gated.wav", 48000.0, 48000));

    // While the sound is not ready, play() starts only a timer, whose callback asks
    // isReadyToPlay() again.
    player->play();
    EXPECT_TRUE (player->isTimerRunning (LightweightPlayer::startWhenReadyTimer));
    // Calling the callback by hand makes one check happen now, whatever the timer's interval, and
    // no message runs between the steps.
    player->timerCallback (LightweightPlayer::startWhenReadyTimer);
    EXPECT_FALSE (player->isPlaying()) << "not ready yet";

    player->ready = true;
    player->timerCallback (LightweightPlayer::startWhenReadyTimer);
    EXPECT_TRUE (player->isPlaying());
    EXPECT_FALSE (player->isTimerRunning (LightweightPlayer::startWhenReadyTimer));

    // A stop cancels a play that is still waiting.
    player->stop();
    // The player is stopped now, so withdrawing readiness makes the next play() wait again, and
    // the stop after it meets a waiting player.
    player->ready = false;
    player->play();
    player->stop();
    EXPECT_FALSE (player->isTimerRunning (LightweightPlayer::startWhenReadyTimer));

    player->workEnded = true;
    EXPECT_TRUE (stopAndDeleteAndWait (player));
}

TEST_F (FilePlayerTest, StopAndDeleteReleasesEverythingAndDeletesOnlyOnceTheBackgroundWorkHasEnded)
{
    bool deleted = false;
    auto* player = new GatedPlayer (manager, supervisor, deleted);
    juce::WeakReference<LightweightPlayer> alive (player);
    ChangeRecorder recorder;
    RecordingDisplay display;
    player->addListener (&recorder);

    // The display is set before the sound comes, so setReader() has to pass the source on.
    player->setDisplay (&display);
    player->install (wavFile ("work.wav", 48000.0, 48000));
    EXPECT_EQ (display.sources, std::vector<bool>{true}) << "the display gets the sound to draw";

    player->seekAndPlay (0);
    // The change from the start is delivered and dropped here. If the list is empty at the end,
    // the listener has heard nothing since, neither the stop nor the deletion.
    svtest::deliverPendingMessages();
    recorder.states.clear();
    svtest::deliverPendingMessages();
    ASSERT_TRUE (supervisor.isUser (player));

    // Stopping, the request to the background work and the display's release happen within this
    // call; only the deletion is left to the timer.
    player->stopAndDelete();
    EXPECT_FALSE (player->isPlaying());
    EXPECT_EQ (player->stopRequests, 1);
    EXPECT_EQ (display.released, 1);
    EXPECT_TRUE (player->isTimerRunning (LightweightPlayer::deleteWhenDoneTimer));

    // Nothing restarts it, and the listeners hear nothing more.
    player->play();
    player->seekAndPlay (100);
    player->stopAndDelete();
    EXPECT_FALSE (player->isPlaying());
    EXPECT_EQ (player->stopRequests, 1);

    player->timerCallback (LightweightPlayer::deleteWhenDoneTimer);
    EXPECT_FALSE (deleted) << "its work is still running";

    player->workEnded = true;
    // From here on the timer's own checks do the deleting, and player is a dangling pointer once
    // the wait succeeds.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return deleted; }));
    EXPECT_EQ (alive, nullptr);
    EXPECT_TRUE (recorder.states.empty());

    svtest::deliverPendingMessages();
    // Only the old address is passed, to look it up; nothing may be read through it.
    EXPECT_FALSE (supervisor.isUser (player)) << "the device is given up";
}

TEST_F (FilePlayerTest, AFileToDeleteWhenDoneGoesWithThePlayer)
{
    for (bool deleteWhenDone : {true, false})
    {
        SCOPED_TRACE (deleteWhenDone);
        const auto file = wavFile ("temporary.wav", 48000.0, 480);
        auto* player = new FilePlayer (manager, supervisor, file, deleteWhenDone);
        ASSERT_TRUE (stopAndDeleteAndWait (player));
        EXPECT_EQ (file.existsAsFile(), !deleteWhenDone);
    }
}

TEST_F (FilePlayerTest, AFileThatCannotBeDeletedIsLoggedAsAWarning)
{
    svtest::TempFolder logFolder;
    // The log goes to a folder of this test's own, so the search below meets no other test's
    // lines. The manager must exist before the player tries to delete the file, as the warning is
    // logged then.
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    svtest::RecordingNotify notify;

    // A folder with something in it is no sound and cannot be deleted as a file.
    const auto notAFile = folder / "folder.wav";
    ASSERT_TRUE (notAFile.getChildFile ("inside").create().wasOk());

    ASSERT_TRUE (stopAndDeleteAndWait (new FilePlayer (manager, supervisor, notAFile, true)));
    EXPECT_TRUE (notAFile.isDirectory());

    const auto lines = svtest::usageLogLinesWith (
        logFolder.get(), "FilePlayer could not delete audio playback file " + notAFile.getFullPathName());
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains ("WARNING"));
}

TEST_F (FilePlayerTest, AnUnreadableFileStaysSilentAndSaysSo)
{
    (folder / "noise.wav").replaceWithText ("RIFF this is not a sound at all");
    (folder / "empty.wav").create();

    for (const auto* name : {"missing.wav", "noise.wav", "empty.wav"})
    {
        SCOPED_TRACE (name);
        auto* player = new FilePlayer (manager, supervisor, folder / name, false);
        RecordingDisplay display;
        player->setDisplay (&display);

        EXPECT_TRUE (player->isUnreadable());
        EXPECT_FALSE (player->hasSound());
        EXPECT_TRUE (display.sources.empty());

        player->play();
        player->timerCallback (LightweightPlayer::startWhenReadyTimer);
        player->seekAndPlay (10);
        EXPECT_FALSE (player->isPlaying());
        EXPECT_EQ (player->getTotalLength(), 0);

        player->stop();
        ASSERT_TRUE (stopAndDeleteAndWait (player));
        EXPECT_EQ (display.released, 1);
    }
}

// Real libraries hold AIFF files called ".wav" and WAV files called ".aif": each plays as the sound
// it holds and shows its waveform; one cut off before its first chunk stays silent.
TEST_F (FilePlayerTest, AFileNamedForAnotherFormatPlaysWhatItHolds)
{
    writeSound (juce::AiffAudioFormat(), folder / "aiff.wav", 48000.0, 4800, 0.5f);
    writeWav (folder / "wav.aif", 48000.0, 4800);

    for (const auto* name : {"aiff.wav", "wav.aif"})
    {
        SCOPED_TRACE (name);
        auto* player = new FilePlayer (manager, supervisor, folder / name, false);
        RecordingDisplay display;
        // The constructor has already opened the file, so here setDisplay() itself has to hand
        // over the source of a sound that is there.
        player->setDisplay (&display);
        ChangeRecorder recorder;
        player->addListener (&recorder);
        auto level = manager.getOutputLevelGetter();

        ASSERT_TRUE (player->hasSound());
        EXPECT_FALSE (player->isUnreadable());
        EXPECT_EQ (player->getTotalLength(), 4800);
        EXPECT_EQ (display.sources, (std::vector<bool>{true})) << "the waveform has its source";

        player->play();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return level->getCurrentLevel() > 0.1; }))
            << "the file's samples reach the device";
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.states.size() >= 2; }));
        EXPECT_EQ (recorder.states, (std::vector<bool>{true, false})) << "started, then stopped at the end";

        player->removeListener (&recorder);
        ASSERT_TRUE (stopAndDeleteAndWait (player));
    }

    // "FORM", its size and "AIFF": a header with nothing after it.
    juce::MemoryBlock aiff;
    // The AIFF file from the loop still exists, because its player was told not to delete it.
    ASSERT_TRUE ((folder / "aiff.wav").loadFileAsData (aiff));
    ASSERT_TRUE ((folder / "cut.wav").replaceWithData (aiff.getData(), 12));
    auto* cut = new FilePlayer (manager, supervisor, folder / "cut.wav", false);
    EXPECT_TRUE (cut->isUnreadable());
    EXPECT_FALSE (cut->hasSound());
    ASSERT_TRUE (stopAndDeleteAndWait (cut));
}

TEST_F (FilePlayerTest, ASoundWithoutSamplesIsSafeToPlayAndSeek)
{
    // Zero frames still give a valid header, so this file is readable and has a sound of length 0,
    // unlike a file without any bytes, which has none.
    auto* player = new FilePlayer (manager, supervisor, wavFile ("nothing.wav", 48000.0, 0), false);
    ChangeRecorder recorder;
    player->addListener (&recorder);

    EXPECT_TRUE (player->hasSound());
    EXPECT_FALSE (player->isUnreadable());
    EXPECT_EQ (player->getTotalLength(), 0);
    EXPECT_EQ (player->getLengthInSeconds(), 0.0);

    // 100 is limited to the end, which is also 0. The sound therefore starts and ends at once, and
    // the wait is for the stop.
    player->seekAndPlay (100);
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return !recorder.states.empty() && !recorder.states.back(); }));
    EXPECT_FALSE (player->isPlaying());
    EXPECT_EQ (player->getNextReadPosition(), 0);

    player->removeListener (&recorder);
    EXPECT_TRUE (stopAndDeleteAndWait (player));
}

} // namespace fileplayertest
