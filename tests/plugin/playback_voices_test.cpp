/*
 * Plays short linear ramps through a juce::Synthesiser whose voices are SimpleSampleVoice objects
 * and checks the rendered samples and the number of busy voices. The fixture wires voices, sound
 * and one audio buffer together; tests fill that buffer, send notes as MIDI events and render
 * blocks back to back, so the voices keep their state from one call to the next. Because a ramp's
 * value gives away its index, a wrong read position or pitch shows up directly as a wrong output
 * level.
 */
#include <playback/sample_voices.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double voiceRate = 44100.0;
constexpr int releaseSamples = 441; // 10 ms at 44.1 kHz

// A sampler as the plug-in configures it: 16 voices, one sound, one-sample sub-blocks.
struct SamplerFixture : public ::testing::Test
{
    SamplerFixture()
    {
        for (int i = 0; i < 16; ++i)
            synth.addVoice (new SimpleSampleVoice()); // the synthesiser takes ownership

        sound = new SimpleSampleSound();
        synth.addSound (sound);
        synth.setMinimumRenderingSubdivisionSize (1, false);
        synth.setCurrentPlaybackSampleRate (voiceRate);
    }

    // Sample i of channel ch becomes (ch + 1) * 0.01 * i, so index 10 reads 0.1 on the left and
    // 0.2 on the right. Values pass 1.0 beyond index 100, which is harmless in floating point.
    void load (int numChannels, int numSamples)
    {
        audio.setSize (numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (ch, i, (float)(ch + 1) * 0.01f * (float)i);

        // The sound gets the address of the fixture's buffer; the release test rewrites the
        // samples afterwards and expects to hear the new ones. Note 60 becomes the root, the pitch
        // at which the sample plays unchanged.
        sound->setSource (&audio, 60);
    }

    juce::AudioBuffer<float> play (const juce::MidiBuffer& midi, int numSamples)
    {
        juce::AudioBuffer<float> out (2, numSamples);
        out.clear();
        synth.renderNextBlock (out, midi, 0, numSamples);
        return out;
    }

    juce::AudioBuffer<float> play (int numSamples) { return play (juce::MidiBuffer(), numSamples); }

    // The note starts at sample 0 of the block, so index i of the result is exactly i samples into
    // the note.
    juce::AudioBuffer<float> noteOn (int note, float velocity, int numSamples)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);
        return play (midi, numSamples);
    }

    // A voice that is fading out still counts as active; it drops out only once it has given up
    // its note.
    int countActiveVoices() const
    {
        int n = 0;

        for (int i = 0; i < synth.getNumVoices(); ++i)
            n += synth.getVoice (i)->isVoiceActive() ? 1 : 0;

        return n;
    }

    SimpleSampleVoice* voiceFor (int note) const
    {
        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (synth.getVoice (i)->getCurrentlyPlayingNote() == note)
                return dynamic_cast<SimpleSampleVoice*> (synth.getVoice (i));

        return nullptr;
    }

    juce::Synthesiser synth;
    // The synthesiser holds the counted reference that keeps this object alive; the raw pointer is
    // only for calling setSource.
    SimpleSampleSound* sound = nullptr;
    juce::AudioBuffer<float> audio;
};
} // namespace

//==============================================================================
TEST_F (SamplerFixture, PitchFollowsTheDistanceFromTheRootNote)
{
    struct Case
    {
        int note;
        double ratio;
    };

    load (2, 1000);

    for (const auto& c : {Case{60, 1.0}, Case{72, 2.0}, Case{48, 0.5}, Case{67, std::pow (2.0, 7.0 / 12.0)}})
    {
        SCOPED_TRACE (c.note);
        // Cuts the previous note on all channels without a tail, otherwise its voice would add to
        // the next case's output.
        synth.allNotesOff (0, false);
        const auto out = noteOn (c.note, 1.0f, 16);
        ASSERT_NE (voiceFor (c.note), nullptr);
        EXPECT_DOUBLE_EQ (voiceFor (c.note)->getPitchRatio(), c.ratio);

        for (int i = 0; i < 16; ++i)
        {
            // Linear interpolation of a linear ramp gives the ramp at the fractional position.
            const auto pos = (float)(i * c.ratio);
            ASSERT_NEAR (out.getSample (0, i), 0.01f * pos, 1.0e-4f);
            ASSERT_NEAR (out.getSample (1, i), 0.02f * pos, 1.0e-4f);
        }
    }
}

TEST_F (SamplerFixture, VelocityIsAppliedSquaredAndMonoIsNotAttenuated)
{
    load (1, 1000);
    const auto out = noteOn (60, 0.5f, 8);

    // MIDI carries 0.5 as 64 / 127: the level is about a quarter.
    const auto velocity = juce::MidiMessage::noteOn (1, 60, 0.5f).getFloatVelocity();
    // 64 / 127 squared is about 0.254, which is why the tolerance is 0.005 and not tighter.
    EXPECT_NEAR (velocity * velocity, 0.25f, 0.005f);

    for (int i = 0; i < 8; ++i)
    {
        ASSERT_FLOAT_EQ (out.getSample (0, i), velocity * velocity * audio.getSample (0, i));
        ASSERT_FLOAT_EQ (out.getSample (1, i), velocity * velocity * audio.getSample (0, i));
    }
}

TEST_F (SamplerFixture, ANoteHeldPastTheEndIsSilentButKeepsItsVoice)
{
    load (2, 100);
    noteOn (60, 1.0f, 150);
    const auto out = play (50);

    EXPECT_EQ (out.getMagnitude (0, 50), 0.0f);
    ASSERT_NE (voiceFor (60), nullptr);
    EXPECT_DOUBLE_EQ (voiceFor (60)->getPosition(), 99.0); // stops where i + 1 reaches the end

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    // The release must still count down while the read position is parked at the end, or the voice
    // would never be freed.
    play (off, releaseSamples + 1);
    EXPECT_EQ (countActiveVoices(), 0);
}

TEST_F (SamplerFixture, ReleaseFadesOverTenMillisecondsThenFreesTheVoice)
{
    load (1, 4000);
    sound->setSource (&audio, 60);
    // With every sample at 1.0 the output equals the release gain itself.
    juce::FloatVectorOperations::fill (audio.getWritePointer (0), 1.0f, 4000);

    noteOn (60, 1.0f, 10);
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    const auto out = play (off, releaseSamples + 10);

    // The first released sample is already one step down, 1 - 1 / 441, and sample 440 reaches
    // zero.
    for (int i = 0; i < releaseSamples; ++i)
        ASSERT_NEAR (out.getSample (0, i), 1.0f - (float)(i + 1) / releaseSamples, 1.0e-4f);

    EXPECT_EQ (out.getMagnitude (0, releaseSamples, 10), 0.0f);
    EXPECT_EQ (countActiveVoices(), 0);
}

TEST_F (SamplerFixture, StopWithoutTailOffIsImmediate)
{
    load (2, 1000);
    noteOn (60, 1.0f, 10);
    synth.allNotesOff (0, false);
    EXPECT_EQ (countActiveVoices(), 0);
    EXPECT_EQ (play (10).getMagnitude (0, 10), 0.0f);
}

TEST_F (SamplerFixture, SeventeenNotesStealOneVoice)
{
    load (2, 10000);
    juce::MidiBuffer midi;

    // Notes 40 to 56 start one sample apart, which gives the voices a definite age order. The
    // seventeenth arrives at sample 16, when all sixteen voices are held.
    for (int i = 0; i < 17; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 1.0f), i);

    play (midi, 64);

    EXPECT_EQ (countActiveVoices(), 16);
    EXPECT_NE (voiceFor (56), nullptr);
    // The framework protects the lowest and highest notes and takes the oldest of the rest.
    EXPECT_NE (voiceFor (40), nullptr);
    EXPECT_EQ (voiceFor (41), nullptr);
}

TEST_F (SamplerFixture, WithoutAudioNotesStartNoVoice)
{
    noteOn (60, 1.0f, 10);
    EXPECT_EQ (countActiveVoices(), 0);

    // Empty audio: a voice starts but has nothing to play.
    audio.setSize (0, 0);
    sound->setSource (&audio, 60);
    const auto out = noteOn (61, 1.0f, 10);
    EXPECT_EQ (out.getMagnitude (0, 10), 0.0f);
}
