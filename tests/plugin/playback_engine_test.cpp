/*
 * Drives PreviewEngine block by block and compares the rendered samples with values worked out by
 * hand. Test audio is mostly a constant, which exposes gains and fades, or a ramp, which exposes
 * the source position. Calls such as setAudio and setClientState queue commands that the next
 * process call carries out, so a test makes a change, renders a block, then reads the output and
 * its report. Replaced playbacks fade out and are later handed to collectGarbage. The last test
 * renders on a second thread while commands keep coming.
 */
#include <playback/preview_engine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
// At 1000 Hz every 20 ms ramp is 20 samples.
constexpr double engineRate = 1000.0;
constexpr int rampLength = 20;

juce::AudioBuffer<float> constantAudio (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (audio.getWritePointer (ch), value, numSamples);

    return audio;
}

// Sample i holds 0.0001 * i on both channels, so an output value at full gain gives away its
// source index: 0.05 is index 500. At 5000 samples the peak is 0.4999, far below the level treated
// as corrupt.
juce::AudioBuffer<float> rampAudio (int numSamples)
{
    juce::AudioBuffer<float> audio (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        audio.setSample (0, i, 0.0001f * (float)i);
        audio.setSample (1, i, 0.0001f * (float)i);
    }

    return audio;
}

struct EngineFixture : public ::testing::Test
{
    EngineFixture() { engine.prepare (engineRate, 512); }

    juce::AudioBuffer<float> process (int numSamples, const HostTransport& host = {},
                                      const juce::MidiBuffer& midi = {})
    {
        juce::AudioBuffer<float> out (2, numSamples);
        out.clear();
        report = engine.process (out, midi, host);
        return out;
    }

    // Nothing sounds until the next process call. The assertions return from this helper alone, so
    // after a refusal the calling test still runs on.
    void loadAndPlay (juce::AudioBuffer<float> audio, bool looping = true)
    {
        ASSERT_TRUE (engine.setAudio (std::move (audio), 44100.0, 60, false));
        ASSERT_TRUE (engine.setClientState (true, looping, 1.0f));
    }

    PreviewEngine engine;
    PreviewEngine::BlockReport report;
};

HostTransport hostPlayingAt (double ppq, double bpm = 120.0)
{
    HostTransport t;
    t.isPlaying = true;
    t.ppqPosition = ppq;
    t.bpm = bpm;
    return t;
}
} // namespace

//==============================================================================
TEST_F (EngineFixture, NothingLoadedIsSilentAndReportsNoPlayback)
{
    const auto out = process (64);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (report.transportState, PreviewEngine::noPlayback);
    EXPECT_FALSE (report.hasPosition);
}

TEST_F (EngineFixture, ClientStartsAndStopsThePreview)
{
    ASSERT_TRUE (engine.setAudio (constantAudio (2, 5000, 0.5f), 44100.0, 60, false));
    EXPECT_EQ (process (64).getMagnitude (0, 64), 0.0f); // loaded but not asked to play
    EXPECT_EQ (report.transportState, PreviewEngine::noPlayback);

    engine.setClientState (true, true, 1.0f);
    auto out = process (64);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.5f); // the host is stopped: full gain at once
    EXPECT_EQ (report.transportState, PreviewEngine::previewPlayingFree);
    EXPECT_TRUE (report.hasPosition);
    EXPECT_EQ (report.position, 64);
    EXPECT_EQ (engine.getTransportState(), PreviewEngine::previewPlayingFree);

    engine.setClientState (false, true, 1.0f);
    out = process (64);
    // The fade starts at the block's first sample: 0.5 * (1 - 1/20) = 0.475, reaching 0 within the
    // ramp. The report already says noPlayback for the block that holds the fade.
    EXPECT_NEAR (out.getSample (0, 0), 0.5f * (1.0f - 1.0f / rampLength), 1.0e-5f);
    EXPECT_EQ (out.getSample (0, rampLength), 0.0f);
    EXPECT_EQ (report.transportState, PreviewEngine::noPlayback);
    EXPECT_FALSE (report.hasPosition);
}

TEST_F (EngineFixture, TransportStatesFollowThePlaybackAndTheHost)
{
    loadAndPlay (constantAudio (2, 300, 0.5f), false);

    process (64, hostPlayingAt (0.0));
    EXPECT_EQ (report.transportState, PreviewEngine::previewPlayingSynced);

    process (64); // host stops: the preview waits for it
    EXPECT_EQ (report.transportState, PreviewEngine::previewPaused);

    process (64, hostPlayingAt (0.5));
    EXPECT_EQ (report.transportState, PreviewEngine::previewPlayingSynced);

    process (64);
    engine.restart();
    process (400); // not looping and the host stopped: plays once, then pauses
    EXPECT_EQ (report.transportState, PreviewEngine::previewPaused);
}

TEST_F (EngineFixture, HostSyncedPreviewFollowsTheHostPositionAtSeveralTempos)
{
    struct Case
    {
        double bpm, ppq;
        int expectedIndex;
    };

    // 1500 samples: one bar at 120 bpm (2000 samples), 60 bpm (4000) and 150 bpm (1600).
    const Case cases[] = {{120.0, 1.0, 500}, {60.0, 1.0, 1000}, {150.0, 2.5, 1000}, {120.0, 4.5, 250}};

    // A beat lasts 60000 / bpm samples at 1000 Hz, and the index is ppq times that, wrapped at the
    // bar. The last case gives 4.5 * 500 = 2250, less 2000 = 250; wrapping at the audio's own 1500
    // samples would give 750.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        PreviewEngine e;
        e.prepare (engineRate, 512);
        e.setAudio (rampAudio (1500), 44100.0, 60, false);
        e.setClientState (true, true, 1.0f);

        juce::AudioBuffer<float> out (2, 32);
        out.clear();
        const auto r = e.process (out, {}, hostPlayingAt (c.ppq, c.bpm));
        // The first sample already has its full value, so a synced start is not faded in; a ramp
        // would give a twentieth of it.
        EXPECT_NEAR (out.getSample (0, 0), 0.0001f * (float)c.expectedIndex, 1.0e-6f);
        EXPECT_EQ (r.position, c.expectedIndex + 32);
        EXPECT_EQ (r.transportState, PreviewEngine::previewPlayingSynced);
    }
}

//==============================================================================
TEST_F (EngineFixture, ReplacingTheSoundWhilePlayingCrossfadesAtTheSamePosition)
{
    loadAndPlay (constantAudio (2, 5000, 1.0f));
    process (100);
    EXPECT_EQ (report.position, 100);

    ASSERT_TRUE (engine.setAudio (constantAudio (2, 5000, 0.5f), 44100.0, 60, false));
    const auto out = process (40);

    for (int i = 0; i < rampLength; ++i)
    {
        // Share of the new sound. Sample 0 is 0.95 * 1.0 + 0.05 * 0.5 = 0.975 and sample 19 is
        // 0.5, so the old sound is gone when the ramp ends.
        const auto in = (float)(i + 1) / rampLength;
        ASSERT_NEAR (out.getSample (0, i), (1.0f - in) * 1.0f + in * 0.5f, 1.0e-5f);
    }

    EXPECT_FLOAT_EQ (out.getSample (1, 30), 0.5f);
    EXPECT_EQ (report.position, 140);

    // The old playback has finished fading; it is retired to the message thread.
    process (8);
    EXPECT_EQ (engine.getNumFadingPlaybacks(), 0);
    EXPECT_GE (engine.collectGarbage(), 2); // the old playback and the old sampler audio
}

TEST_F (EngineFixture, RestartSampleStartsNewAudioFromTheStartAtFullGain)
{
    loadAndPlay (constantAudio (2, 5000, 1.0f));
    process (100);
    engine.setClientState (false, true, 1.0f);
    process (100);

    juce::AudioBuffer<float> fresh = rampAudio (5000);
    ASSERT_TRUE (engine.setAudio (std::move (fresh), 44100.0, 60, true));
    const auto out = process (16);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.0f);
    // Sample 0 of the ramp is zero at whatever gain, so sample 5 is the one that shows full gain:
    // a fade-in would give 0.0005 * 6/20 = 0.00015.
    EXPECT_NEAR (out.getSample (0, 5), 0.0005f, 1.0e-7f);
    EXPECT_EQ (report.position, 16);
    EXPECT_EQ (report.transportState, PreviewEngine::previewPlayingFree);
}

TEST_F (EngineFixture, AudioWithoutPlayableContentLeavesNoPreview)
{
    struct Case
    {
        int channels, samples;
        double rate;
    };

    // A zero rate, no channels, and channels without samples each end the preview. The first case
    // still has samples, so it is the one whose note is heard at the end.
    for (const auto& c : {Case{2, 1000, 0.0}, Case{0, 0, 44100.0}, Case{2, 0, 44100.0}})
    {
        SCOPED_TRACE (juce::String (c.channels) + " x " + juce::String (c.samples) + " @ " +
                      juce::String (c.rate));
        PreviewEngine e;
        e.prepare (engineRate, 512);
        e.setAudio (constantAudio (2, 1000, 1.0f), 44100.0, 60, false);
        e.setClientState (true, true, 1.0f);

        juce::AudioBuffer<float> out (2, 64);
        out.clear();
        e.process (out, {}, {});
        ASSERT_EQ (e.getTransportState(), PreviewEngine::previewPlayingFree);

        e.setAudio (constantAudio (c.channels, c.samples, 1.0f), c.rate, 60, false);
        out.clear();
        e.process (out, {}, {});
        // The block before may hold the old sound fading out, so the silence check needs a cleared
        // buffer and a second block.
        out.clear();
        e.process (out, {}, {});
        EXPECT_EQ (e.getTransportState(), PreviewEngine::noPlayback);
        EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);

        // The sampler still holds the audio: a note plays it when there is any.
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        out.clear();
        e.process (out, midi, {});
        EXPECT_EQ (out.getMagnitude (0, 64) > 0.0f, c.samples > 0);
    }
}

//==============================================================================
TEST_F (EngineFixture, JumpsCrossfadeExceptToTheStart)
{
    juce::AudioBuffer<float> audio = rampAudio (5000);
    loadAndPlay (std::move (audio));
    process (100);

    engine.setPosition (3000, false);
    auto out = process (rampLength);

    // The old copy keeps moving while it fades, so both sides advance with i. Sample 0 is 0.95 *
    // 0.01 + 0.05 * 0.3 = 0.0245.
    for (int i = 0; i < rampLength; ++i)
    {
        const auto in = (float)(i + 1) / rampLength;
        ASSERT_NEAR (out.getSample (0, i),
                     (1.0f - in) * 0.0001f * (float)(100 + i) + in * 0.0001f * (float)(3000 + i), 1.0e-5f);
    }

    EXPECT_EQ (report.position, 3000 + rampLength);

    engine.setPosition (0, false);
    out = process (4);
    // A jump to 0 cuts over at once. With a crossfade, 0.9 of the old copy at index 3021 would
    // still be heard here, about 0.27.
    EXPECT_FLOAT_EQ (out.getSample (0, 1), 0.0001f);
    EXPECT_EQ (engine.getNumFadingPlaybacks(), 0); // the earlier copy is done, none was added
}

TEST_F (EngineFixture, HostSyncedJumpMovesTheBeatOffset)
{
    // 8 beats at 120 bpm; a two-bar loop.
    loadAndPlay (rampAudio (4000));
    process (16, hostPlayingAt (1.0));
    EXPECT_EQ (report.position, 516);

    // The target picks a four-beat group and the preview stays on the host's beat: 2600 / 2000 is
    // group 1, which adds 2000 samples. Beat 1.032 is sample 516, so the block runs from 2516 to
    // 2556, not from 2600.
    engine.setPosition (2600, false); // group 1: four beats later
    const auto out = process (40, hostPlayingAt (1.032));
    EXPECT_NEAR (out.getSample (0, 30), 0.0001f * (float)(2516 + 30), 1.0e-6f);
    EXPECT_EQ (report.position, 2556);

    engine.setPosition (2600, true); // reset: back in step with the host
    // The reset drops the added beats: 1.112 * 500 = 556, and the 8 samples rendered make 564.
    process (8, hostPlayingAt (1.112));
    EXPECT_EQ (report.position, 564);
}

//==============================================================================
TEST_F (EngineFixture, ClientGainRampsIsClampedAndRejectsNonFiniteValues)
{
    loadAndPlay (constantAudio (2, 100000, 0.5f));
    process (8);

    struct Case
    {
        float requested, expected;
    };

    float previous = 1.0f;

    for (const auto& c : {Case{0.5f, 0.5f}, Case{10.0f, PreviewEngine::maxClientGain}, Case{-1.0f, 0.0f},
                          Case{std::nanf (""), 0.0f}, Case{INFINITY, 0.0f}, Case{1.0f, 1.0f}})
    {
        SCOPED_TRACE (c.requested);
        engine.setClientState (true, true, c.requested);
        const auto out = process (30);

        // The NaN and infinity cases go from 0 to 0, so they have no ramp and the check after the
        // loop covers them. From 1.0 to 0.5 the first sample is 0.5 * (1 - 0.5/20) = 0.4875.
        if (previous != c.expected)
        {
            for (int i = 0; i < rampLength; ++i)
            {
                ASSERT_NEAR (out.getSample (0, i),
                             0.5f * (previous + (c.expected - previous) * (float)(i + 1) / rampLength),
                             1.0e-5f);
            }
        }

        EXPECT_FLOAT_EQ (out.getSample (1, 29), 0.5f * c.expected);
        previous = c.expected;
    }
}

//==============================================================================
TEST_F (EngineFixture, CorruptOutputMutesForFiveSecondsOfSamples)
{
    struct Case
    {
        float badValue;
        bool corrupt;
    };

    for (const auto& c : {Case{std::nanf (""), true}, Case{INFINITY, true}, Case{1000.0f, true},
                          Case{-1000.0f, true}, Case{999.0f, false}})
    {
        SCOPED_TRACE (c.badValue);
        PreviewEngine e;
        e.prepare (engineRate, 1000);

        // The audio outlasts the 222 blocks of 1000 rendered below, so the bad sample at index 100
        // is not met again and there is still sound when the mute ends.
        auto audio = constantAudio (2, 300000, 0.25f);
        audio.setSample (0, 100, c.badValue);
        e.setAudio (std::move (audio), 44100.0, 60, true);

        juce::AudioBuffer<float> out (2, 1000);
        out.clear();
        e.process (out, {}, {});
        // One bad sample on the left silences the whole block on both channels. A magnitude of 999
        // still passes, while 1000 does not.
        EXPECT_EQ (out.getMagnitude (0, 1000) == 0.0f, c.corrupt);
        EXPECT_EQ (e.getCorruptSamplesLeft(), c.corrupt ? PreviewEngine::corruptMuteSamples : 0);

        if (!c.corrupt)
            continue;

        // 220500 samples: blocks 1 ... 220 stay muted, block 221 plays.
        for (int block = 1; block <= 220; ++block)
        {
            out.clear();
            e.process (out, {}, {});
            ASSERT_EQ (out.getMagnitude (0, 1000), 0.0f) << "block " << block;
        }

        // The mute is counted in samples, not time: 220 blocks take 220000 of the 220500. The
        // block that uses up the last 500 is heard from its first sample, not from its 500th.
        EXPECT_EQ (e.getCorruptSamplesLeft(), 500);
        out.clear();
        e.process (out, {}, {});
        EXPECT_EQ (e.getCorruptSamplesLeft(), 0);
        EXPECT_FLOAT_EQ (out.getSample (1, 0), 0.25f);
    }
}

//==============================================================================
TEST_F (EngineFixture, TheFirstNoteOnWithVelocityHandsOverToTheSampler)
{
    loadAndPlay (constantAudio (2, 5000, 0.5f));
    process (16);

    juce::MidiBuffer silentNote;
    // A note-on with velocity 0 means note-off in MIDI, so the preview must keep playing. The cast
    // selects the overload that takes a byte velocity instead of a float.
    silentNote.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)0), 0);
    process (16, {}, silentNote);
    EXPECT_EQ (report.transportState, PreviewEngine::previewPlayingFree);

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 72, 1.0f), 4);
    // By sample 40 the preview has faded and the voice alone gives 0.5, since a constant keeps its
    // level at any pitch; both together would give 1.0. The position is 16 + 16 + 64 = 96.
    const auto out = process (64, {}, note);
    EXPECT_EQ (report.transportState, PreviewEngine::previewPaused);

    // The preview fades out over the ramp while the voice plays the audio an octave up.
    EXPECT_NEAR (out.getSample (0, 40), 0.5f, 1.0e-5f);
    EXPECT_EQ (report.position, 96); // a paused preview keeps counting through its fade and reports it

    // A client start gives the sound back to the preview and releases channel-1 notes.
    engine.setClientState (true, true, 1.0f);
    process (8);
    EXPECT_EQ (report.transportState, PreviewEngine::previewPlayingFree);
    // The long block gives the released voice time to die away; one still sounding would lift the
    // last sample above 0.5.
    const auto after = process (500);
    EXPECT_NEAR (after.getSample (0, 499), 0.5f, 1.0e-5f);
}

TEST_F (EngineFixture, AFullCommandQueueRefusesInsteadOfGrowing)
{
    int accepted = 0;

    for (int i = 0; i < PreviewEngine::commandCapacity + 10; ++i)
        accepted += engine.setClientState (true, true, 1.0f) ? 1 : 0;

    // Some requests must be refused, but how many the queue holds is left open. The pending count
    // equals the accepted one, so a refused command leaves nothing behind.
    EXPECT_LT (accepted, PreviewEngine::commandCapacity + 10);
    EXPECT_EQ (engine.getNumPendingCommands(), accepted);
    EXPECT_FALSE (engine.setAudio (constantAudio (2, 100, 1.0f), 44100.0, 60, false));

    process (8);
    EXPECT_EQ (engine.getNumPendingCommands(), 0);
    EXPECT_TRUE (engine.setAudio (constantAudio (2, 100, 1.0f), 44100.0, 60, false));
}

TEST_F (EngineFixture, StopFadesOutAndManyReplacementsStayBounded)
{
    loadAndPlay (constantAudio (2, 5000, 1.0f));
    process (8);

    // More replacements in one block than there are fading slots: the oldest are cut.
    for (int i = 0; i < PreviewEngine::maxFadingPlaybacks + 5; ++i)
        engine.setAudio (constantAudio (2, 5000, 1.0f), 44100.0, 60, false);

    // Four samples are fewer than the 20 of a fade, so no old playback can finish before they are
    // counted.
    process (4);
    EXPECT_EQ (engine.getNumFadingPlaybacks(), PreviewEngine::maxFadingPlaybacks);

    engine.stop();
    process (rampLength * 2);
    process (8);
    EXPECT_EQ (report.transportState, PreviewEngine::noPlayback);
    EXPECT_EQ (engine.getNumFadingPlaybacks(), 0);
    EXPECT_EQ (engine.collectGarbage(),
               PreviewEngine::maxFadingPlaybacks); // the rest went at the stop command
}

//==============================================================================
TEST (PreviewEngineThreads, CommandsFromTheMessageThreadWhileTheAudioThreadRenders)
{
    PreviewEngine engine;
    engine.prepare (48000.0, 256);
    std::atomic<bool> audioDone{false};
    std::atomic<bool> allFinite{true};

    std::thread audioThread (
        [&]
        {
            juce::AudioBuffer<float> out (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (64);

            for (int block = 0; block < 3000; ++block)
            {
                out.clear();
                midi.clear();

                if (block % 7 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, 0.8f), block % 256);

                // Where both rhythms meet, this ends the note begun seven blocks earlier: block 77
                // releases 48 + 70 % 24 = 70, which block 70 started. At other blocks the note may
                // not be sounding.
                if (block % 11 == 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block - 7) % 24), 0);

                HostTransport host;
                host.isPlaying = (block / 200) % 2 == 1;
                host.ppqPosition = block * 0.01;
                engine.process (out, midi, host);

                for (int ch = 0; ch < 2; ++ch)
                    if (!std::isfinite (out.getMagnitude (ch, 0, 256)))
                        allFinite = false;
            }

            audioDone = true;
        });

    // The seed fixes the order of the choices, but how many are made depends on how long the audio
    // thread runs.
    juce::Random random (42);

    while (!audioDone)
    {
        switch (random.nextInt (5))
        {
            case 0:
                engine.setAudio (constantAudio (1 + random.nextInt (2), 100 + random.nextInt (5000), 0.3f),
                                 44100.0, 48 + random.nextInt (24), random.nextBool());
                break;
            case 1:
                engine.setClientState (random.nextBool(), random.nextBool(), random.nextFloat());
                break;
            case 2:
                engine.setPosition (random.nextInt (6000), random.nextBool());
                break;
            case 3:
                engine.restart();
                break;
            default:
                engine.collectGarbage();
                break;
        }

        std::this_thread::yield();
    }

    // The join must come before the engine is destroyed, so that nothing is still rendering with
    // it. Destroying a std::thread that is still joinable would end the program.
    audioThread.join();
    engine.collectGarbage();
    EXPECT_TRUE (allFinite.load());
}
