// The loop editor's audio object: copies, resampling, the processing chain and its failures,
// lengths, WAV files, and the reversed copy asked for from several threads.

#include <common/sv_test_support.h>
#include <editor/editor_audio.h>
#include <foundation/z_crash_submitter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace editoraudiotest
{
// The inner pair is sample rate and tempo, then come the pitch shift and the reversed flag. At
// 44100 Hz and 120 bpm one beat is 22050 samples.
const AudioProcessingSpec spec44k120 { { 44100.0, 120.0 }, 0.0, false };

/** Audio whose sample i of channel c is (c + 1) * (i + 1) / 1000: every value tells where it
    came from.
*/
EditorAudio::Ptr makeRamp (int channels, int numSamples, const AudioProcessingSpec& spec = spec44k120,
                           AudioSourceKind kind = AudioSourceKind::preview)
{
    // The values start at 0.001, not at zero, so a sample that was never copied differs from one
    // that was. Long ramps go far beyond full scale: with 20000 samples channel 1 ends at 40.
    auto audio = EditorAudio::create (channels, numSamples, spec, kind);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio->getSamplesForWriting().setSample (c, i, (float) ((c + 1) * (i + 1)) / 1000.0f);

    return audio;
}

// Makes one channel at half amplitude. The rate for the phase is passed apart from the spec, so
// callers have to give the same value twice, or the measured frequency will not match the one
// asked for.
EditorAudio::Ptr makeSine (double frequency, double sampleRate, int numSamples, const AudioProcessingSpec& spec)
{
    auto audio = EditorAudio::create (1, numSamples, spec, AudioSourceKind::localFile);

    for (int i = 0; i < numSamples; ++i)
        audio->getSamplesForWriting().setSample (
            0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    return audio;
}

// Measures the pitch of channel 0 by counting whole periods between the first and the last rising
// zero crossing. At 44100 Hz a 441 Hz tone crosses every 100 samples, so 219 periods span 21900
// samples and give 219 * 44100 / 21900 = 441. The rate comes from the audio's own spec, so a wrong
// rate there shows up as a wrong frequency.
double frequencyOf (const EditorAudio& audio)
{
    const auto& samples = audio.getSamples();
    int first = -1, last = -1, crossings = 0;

    // Only the middle half counts, which keeps the edges of a resampled or stretched result out of
    // the measurement. The loop also reads sample i - 1, so the buffer needs at least four samples
    // for a start above zero.
    for (int i = samples.getNumSamples() / 4; i < 3 * samples.getNumSamples() / 4; ++i)
    {
        if (samples.getSample (0, i - 1) < 0.0f && samples.getSample (0, i) >= 0.0f)
        {
            // The first crossing only opens the span. Counting it as well would give one period
            // too many.
            if (first < 0)
                first = i;
            else
                ++crossings;

            last = i;
        }
    }

    // With fewer than two crossings last equals first, and the division would be by zero; 0.0 then
    // says that no pitch was found.
    return crossings > 0 ? crossings * audio.getSpec().timebase.sampleRate / (last - first) : 0.0;
}

// Takes absolute values over all channels, so a negative peak counts as much as a positive one.
float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));

    return peak;
}

//==============================================================================
TEST (EditorAudio, CopiesKeepSpecAndKind)
{
    const auto source = makeRamp (2, 100);
    // The ramp itself reaches only 0.2 (channel 1, index 99), so this sample decides the
    // normalising gain. Being negative, it also catches a peak search that forgets the sign.
    source->getSamplesForWriting().setSample (1, 40, -0.8f); // the peak

    const auto empty = source->makeEmptyCopy();
    const auto gain = source->makeGainCopy (0.5f);
    const auto normalised = source->makeNormalisedCopy();

    for (const auto& copy : { empty, gain, normalised })
    {
        // Compares the pointers: even a copy with the same content has to be a new object.
        EXPECT_NE (copy, source);
        EXPECT_EQ (copy->getSpec(), source->getSpec());
        EXPECT_EQ (copy->getSourceKind(), AudioSourceKind::preview);
        EXPECT_EQ (copy->getNumChannels(), 2);
        EXPECT_EQ (copy->getNumSamples(), 100);
    }

    EXPECT_EQ (peakOf (empty->getSamples()), 0.0f);
    // The ramp holds 2 * 10 / 1000 = 0.02 here, and half of that is 0.01.
    EXPECT_FLOAT_EQ (gain->getSamples().getSample (1, 9), 0.01f);
    EXPECT_FLOAT_EQ (normalised->getSamples().getSample (1, 40), -1.0f);
    // One gain, 1 / 0.8 = 1.25, applies to both channels and keeps their balance. Normalising
    // channel 0 by its own peak of 0.1 would give 0.08 here instead of 0.01.
    EXPECT_FLOAT_EQ (normalised->getSamples().getSample (0, 7), 0.008f / 0.8f);
    EXPECT_FLOAT_EQ (source->getSamples().getSample (1, 40), -0.8f) << "the source is not touched";
}

TEST (EditorAudio, NormalisingSilenceLeavesItSilent)
{
    const auto silent = EditorAudio::create (2, 64, spec44k120, AudioSourceKind::localFile);
    // A plain division by the peak would be 0 / 0. Not-a-number compares unequal to everything, so
    // the exact comparison below would catch it.
    const auto copy = silent->makeNormalisedCopy();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (copy->getSamples().getSample (c, i), 0.0f) << "no not-a-number in channel " << c;
}

TEST (EditorAudio, CopyRangeTakesThePartInsideTheBuffer)
{
    const struct
    {
        int start, count;
        // The index in the source that the first copied sample comes from; -1 marks the empty
        // ranges, where no sample is checked. A start of -5 with a count of 10 covers -5 to 4, so
        // five samples remain and the range is not shifted to keep its length.
        int expectedLength, expectedFirstIndex;
    } cases[] = {
        { 0, 100, 100, 0 },
        { 10, 5, 5, 10 },
        { 95, 10, 5, 95 },  // runs past the end
        { -5, 10, 5, 0 },   // starts before the beginning
        { 100, 10, 0, -1 },
        { 20, 0, 0, -1 },
        { 20, -3, 0, -1 },
    };

    const auto source = makeRamp (2, 100);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " + " + juce::String (c.count));
        const auto range = source->copyRange (c.start, c.count);
        // Has to stop the test on a mismatch, because the checks below index samples by the
        // expected length. An empty range is still an object with two channels and the source's
        // spec.
        ASSERT_EQ (range->getNumSamples(), c.expectedLength);
        EXPECT_EQ (range->getNumChannels(), 2);
        EXPECT_EQ (range->getSpec(), source->getSpec());

        if (c.expectedLength > 0)
        {
            // Checks the first sample on channel 1 and the last on channel 0. For 95 + 10 these
            // are 2 * 96 / 1000 = 0.192 and 100 / 1000 = 0.1.
            EXPECT_FLOAT_EQ (range->getSamples().getSample (1, 0), 2.0f * (c.expectedFirstIndex + 1) / 1000.0f);
            EXPECT_FLOAT_EQ (range->getSamples().getSample (0, c.expectedLength - 1),
                             (float) (c.expectedFirstIndex + c.expectedLength) / 1000.0f);
        }
    }
}

//==============================================================================
TEST (EditorAudio, ReversedCopiesRunBackwardsAndFlipTheFlag)
{
    const auto forwards = makeRamp (2, 10);
    const auto backwards = forwards->makeReversedCopy();

    EXPECT_TRUE (backwards->getSpec().reversed);
    // The ten samples of channel 0 end at 0.010, which now comes first; channel 1 starts at 0.002,
    // which now comes last.
    EXPECT_FLOAT_EQ (backwards->getSamples().getSample (0, 0), 0.010f);
    EXPECT_FLOAT_EQ (backwards->getSamples().getSample (1, 9), 0.002f);

    // Reversing audio that already runs backwards brings it forwards again, and says so.
    const auto again = backwards->makeReversedCopy();
    EXPECT_FALSE (again->getSpec().reversed);
    EXPECT_FLOAT_EQ (again->getSamples().getSample (0, 0), 0.001f);

    // Unlike makeReversedCopy, getReversed hands out the same object on every call, so the
    // pointers can be compared.
    const auto first = forwards->getReversed();
    EXPECT_EQ (forwards->getReversed(), first) << "made once, then kept";
    EXPECT_TRUE (first->getSpec().reversed);
    EXPECT_TRUE (forwards->makeReversedCopy()->getSpec().reversed)
        << "a copy made after the cached one still flips the flag";
}

TEST (EditorAudio, TheReversedCopyIsMadeOnceWhenThreadsAskTogether)
{
    // Whether the threads really collide depends on timing, hence the repeated rounds. Each needs
    // fresh audio, since after the first answer the reversed copy is already there and nothing is
    // left to race for.
    for (int round = 0; round < 20; ++round)
    {
        const auto audio = makeRamp (2, 20000);
        // Holds the threads back until all six exist; otherwise the first could be done before the
        // last is started.
        std::atomic<bool> go { false };
        // Sized before the threads start and never resized, so each thread writes its own element
        // without a lock.
        std::vector<EditorAudio::Ptr> answers (6);
        std::vector<std::thread> threads;

        for (size_t i = 0; i < answers.size(); ++i)
            threads.emplace_back ([&, i]
                                  {
                                      while (! go.load())
                                          std::this_thread::yield();

                                      answers[i] = audio->getReversed();
                                  });

        go = true;

        // Joining makes the answers visible to this thread, and has to happen before the locals
        // captured by reference go out of scope.
        for (auto& thread : threads)
            thread.join();

        for (const auto& answer : answers)
            ASSERT_EQ (answer, answers.front()) << "round " << round;
    }
}

//==============================================================================
TEST (EditorAudio, ResamplingLengthsAndRates)
{
    const struct
    {
        double oldRate, newRate;
        // The expected length is numSamples * newRate / oldRate, rounded down: 1001 * 44100 /
        // 48000 = 919.66 becomes 919.
        int numSamples, expectedLength;
    } cases[] = {
        { 44100.0, 22050.0, 44100, 22050 },
        { 44100.0, 48000.0, 44100, 48000 },
        { 48000.0, 44100.0, 1001, 919 }, // 919.66 rounded down
        { 44100.0, 96000.0, 3, 6 },      // 6.53
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.oldRate) + " -> " + juce::String (c.newRate));
        // The pitch shift of 1.0 and the reversed flag differ from the plain spec on purpose:
        // resampling may change only the sample rate, and a spec built anew would lose them.
        const auto source = makeSine (441.0, c.oldRate, c.numSamples, { { c.oldRate, 120.0 }, 1.0, true });
        const auto result = EditorAudio::resample (source, c.newRate);

        ASSERT_NE (result, nullptr);
        EXPECT_EQ (result->getNumSamples(), c.expectedLength);
        EXPECT_EQ (result->getSpec().timebase.sampleRate, c.newRate);
        EXPECT_EQ (result->getSpec().timebase.tempo, 120.0);
        EXPECT_EQ (result->getSpec().pitchshift, 1.0);
        EXPECT_TRUE (result->getSpec().reversed);
        EXPECT_EQ (result->getSourceKind(), AudioSourceKind::localFile);

        // The three-sample source is far shorter than one period of the tone, so there is no
        // frequency to measure.
        if (c.numSamples > 1000)
        {
            EXPECT_NEAR (frequencyOf (*result), 441.0, 1.0) << "the tone keeps its pitch at the new rate";
        }
    }
}

TEST (EditorAudio, ResamplingFollowsCatmullRom)
{
    const auto source = makeRamp (1, 64, { { 32000.0, 0.0 }, 0.0, false });
    const auto result = EditorAudio::resample (source, 48000.0);

    std::vector<float> expected ((size_t) result->getNumSamples());
    juce::CatmullRomInterpolator reference;
    // The ratio is input samples per output sample, here 2/3, so 64 samples become 96. The last
    // two arguments limit reading to the 64 samples and switch wrapping off, so the interpolator
    // does not run on into the start of the buffer.
    reference.process (32000.0 / 48000.0, source->getSamples().getReadPointer (0), expected.data(),
                       (int) expected.size(), 64, 0);

    ASSERT_EQ (result->getNumSamples(), 96);

    for (int i = 0; i < result->getNumSamples(); ++i)
        ASSERT_FLOAT_EQ (result->getSamples().getSample (0, i), expected[(size_t) i]) << i;
}

TEST (EditorAudio, NothingToChangeGivesTheSameObject)
{
    const auto audio = makeRamp (1, 1000);

    // These compare pointers, so an equal copy would fail: when nothing has to change, the caller
    // gets the very object it passed in.
    EXPECT_EQ (EditorAudio::process (audio, spec44k120), audio);
    EXPECT_EQ (EditorAudio::resample (audio, 44100.0), audio);
    EXPECT_EQ (EditorAudio::stretch (audio, spec44k120, 0.0), audio);

    // Without a tempo on one side a stretch with the same pitch has nothing to do.
    EXPECT_EQ (EditorAudio::stretch (audio, { { 44100.0, 0.0 }, 0.0, false }, 0.0), audio);

    const EditorAudio::Ptr none;
    // Null in gives null out, so the steps can be chained without a check between them.
    EXPECT_EQ (EditorAudio::process (none, spec44k120), nullptr);
    EXPECT_EQ (EditorAudio::resample (none, 48000.0), nullptr);
    EXPECT_EQ (EditorAudio::stretch (none, spec44k120, 2.0), nullptr);
}

TEST (EditorAudio, StretchingChangesTempoAndPitch)
{
    const struct
    {
        double sourceTempo, targetTempo, pitch;
        // With both tempos set the length grows by source / target, 120 / 60 = 2. The frequency
        // factor is 2 to the power of pitch / 12, so 12 semitones double it and -12 halve it.
        double lengthFactor, frequencyFactor;
    } cases[] = {
        { 120.0, 60.0, 0.0, 2.0, 1.0 },
        { 0.0, 0.0, 12.0, 1.0, 2.0 },   // no tempo: only the pitch changes
        { 120.0, 0.0, -12.0, 1.0, 0.5 }, // tempo on one side only: likewise
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sourceTempo) + " -> " + juce::String (c.targetTempo) + ", "
                      + juce::String (c.pitch));
        const auto source = makeSine (441.0, 44100.0, 44100, { { 44100.0, c.sourceTempo }, 0.0, true });
        // The pitch shift of 5.0 and the direction in this target are decoys. The result must
        // carry the pitch given as the third argument and the direction of the source.
        const AudioProcessingSpec target { { 44100.0, c.targetTempo }, 5.0, false };
        const auto result = EditorAudio::stretch (source, target, c.pitch);

        ASSERT_NE (result, nullptr);
        EXPECT_EQ (result->getNumSamples(), (int) (44100 * c.lengthFactor));
        EXPECT_EQ (result->getSpec().timebase, target.timebase);
        EXPECT_EQ (result->getSpec().pitchshift, c.pitch);
        EXPECT_TRUE (result->getSpec().reversed) << "the direction is not the stretch's business";
        EXPECT_NEAR (frequencyOf (*result) / 441.0, c.frequencyFactor, 0.01);
    }
}

TEST (EditorAudio, ProcessingResamplesStretchesAndReverses)
{
    // A tone that fades in, so that the reversed result is loud at its start.
    auto source = makeSine (441.0, 44100.0, 44100, spec44k120);
    source->getSamplesForWriting().applyGainRamp (0, 44100, 0.0f, 1.0f);

    const AudioProcessingSpec target { { 48000.0, 60.0 }, 0.0, true };
    const auto result = EditorAudio::process (source, target);

    ASSERT_NE (result, nullptr);
    EXPECT_EQ (result->getSpec(), target);
    // One second becomes 48000 samples at the new rate, and halving the tempo doubles that to
    // 96000.
    EXPECT_EQ (result->getNumSamples(), 96000);

    const auto& samples = result->getSamples();
    // Compares the first and the last twentieth. The fade has a gain above 0.95 in one and below
    // 0.05 in the other, a ratio near 20, so the factor of 4 leaves ample room for changes made by
    // the stretch.
    EXPECT_GT (samples.getMagnitude (0, 0, 4800), 4.0f * samples.getMagnitude (0, 96000 - 4800, 4800));
    EXPECT_NEAR (frequencyOf (*result), 441.0, 1.0);
}

TEST (EditorAudio, AFailedStretchGivesNoAudioAndIsLoggedOnce)
{
    // Declared before the analytics object, so the folder is removed only after that object is
    // gone.
    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics { logFolder.get(), "Sonivault" };

    const struct
    {
        const char* label;
        double sourceTempo, targetTempo;
        const char* logged;
    } cases[] = {
        { "a tempo beyond the limit", 6000.0, 120.0, "bpm too extreme" },
        { "an output too long", 4000.0, 7.0, "stretched audio too long" }, // 2 s x 571
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto source = makeSine (441.0, 44100.0, 88200, { { 44100.0, c.sourceTempo }, 0.0, false });
        const AudioProcessingSpec target { { 44100.0, c.targetTempo }, 0.0, false };

        EXPECT_EQ (EditorAudio::process (source, target), nullptr);
        // Counted before the direct stretch below, so only the call to process can have added the
        // line. Each case looks for its own text, which keeps the cases apart in the shared log.
        EXPECT_EQ (svtest::usageLogLinesWith (logFolder.get(), c.logged).size(), 1);

        EXPECT_EQ (EditorAudio::stretch (source, target, 0.0), nullptr);
        EXPECT_EQ (source->getNumSamples(), 88200) << "the raw audio stays usable for other targets";
        // The tempo is the same on both sides here, so only resampling and reversing remain, and
        // even 6000 bpm is no obstacle.
        EXPECT_NE (EditorAudio::process (source, { { 22050.0, c.sourceTempo }, 0.0, true }), nullptr);
    }
}

//==============================================================================
TEST (EditorAudio, Lengths)
{
    const struct
    {
        int channels, numSamples;
        double sampleRate, tempo;
        // Beats are seconds * tempo / 60: one second at 90 bpm is 1.5. A sample rate of zero must
        // give zero for both lengths instead of a division by it.
        double beats, seconds;
    } cases[] = {
        { 2, 88200, 44100.0, 120.0, 4.0, 2.0 },
        { 2, 88200, 44100.0, 0.0, 2.0, 2.0 }, // without a tempo beats are seconds
        { 1, 48000, 48000.0, 90.0, 1.5, 1.0 },
        { 0, 0, 44100.0, 120.0, 0.0, 0.0 },
        { 2, 0, 44100.0, 120.0, 0.0, 0.0 },
        { 2, 88200, 0.0, 120.0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " x " + juce::String (c.numSamples) + " at "
                      + juce::String (c.sampleRate) + ", " + juce::String (c.tempo));
        const auto audio = EditorAudio::create (c.channels, c.numSamples, { { c.sampleRate, c.tempo }, 0.0, false },
                                                AudioSourceKind::localFile);
        EXPECT_DOUBLE_EQ (audio->getLengthInBeats(), c.beats);
        EXPECT_DOUBLE_EQ (audio->getLengthInSeconds(), c.seconds);
    }
}

//==============================================================================
class EditorAudioWavTest : public ::testing::Test
{
protected:
    // Reads a file back through JUCE's own WAV reader. On failure it returns an empty buffer and
    // leaves the two output values as they were, so callers set them beforehand.
    juce::AudioBuffer<float> readBack (const juce::File& file, double& sampleRate, unsigned int& bits)
    {
        juce::WavAudioFormat wav;
        // The reader takes over the released stream; the flag has the stream deleted if no reader
        // can be made from it.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> buffer;

        if (reader == nullptr)
        {
            // ADD_FAILURE is used because gtest's ASSERT macros return without a value and do not
            // compile in a function that returns one.
            ADD_FAILURE() << "no WAV file at " << file.getFullPathName();
            return buffer;
        }

        sampleRate = reader->sampleRate;
        bits = reader->bitsPerSample;
        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    svtest::TempFolder folder;
};

TEST_F (EditorAudioWavTest, WritesTwentyFourBitsScaledOnlyAbovePeakOne)
{
    const struct
    {
        // Above one the scale is 1 / peak, so 2.0 gives 0.5; up to and including one the samples
        // are written as they are.
        float peak, expectedScale;
    } cases[] = {
        { 2.0f, 0.5f },
        { 0.5f, 1.0f },
        { 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        const auto audio = makeRamp (2, 300, { { 48000.0, 120.0 }, 0.0, false });
        // The ramp alone reaches 0.6, so in the 0.5 case the loudest sample is the ramp's last,
        // which is still below one and needs no scaling.
        audio->getSamplesForWriting().setSample (1, 150, -c.peak);
        // Each peak gets its own file, because the write below is told not to overwrite.
        const auto file = folder / ("peak " + juce::String (c.peak) + ".wav");

        ASSERT_TRUE (audio->writeToWavFile (file, false).wasOk());
        EXPECT_EQ (audio->getFile(), file);

        double sampleRate = 0.0;
        unsigned int bits = 0;
        const auto written = readBack (file, sampleRate, bits);
        EXPECT_EQ (sampleRate, 48000.0);
        EXPECT_EQ (bits, 24u);
        ASSERT_EQ (written.getNumChannels(), 2);
        ASSERT_EQ (written.getNumSamples(), 300);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 300; ++i)
                ASSERT_NEAR (written.getSample (ch, i), audio->getSamples().getSample (ch, i) * c.expectedScale, 2.0e-7)
                    << "channel " << ch << ", sample " << i;

        EXPECT_EQ (audio->getSamples().getSample (1, 150), -c.peak) << "the object's own samples stay";
    }
}

TEST_F (EditorAudioWavTest, FailuresAndTheirTexts)
{
    const auto existing = folder / "existing.wav";
    ASSERT_TRUE (existing.replaceWithText ("not audio"));

    const auto audio = makeRamp (1, 100);
    const auto empty = EditorAudio::create (2, 0, spec44k120, AudioSourceKind::localFile);
    const auto noChannels = EditorAudio::create (0, 100, spec44k120, AudioSourceKind::localFile);
    // The parent folder does not exist, and writing is not expected to create it.
    const auto unreachable = folder.get().getChildFile ("missing folder/out.wav");
    const auto newFile = folder / "new.wav";

    const struct
    {
        const char* label;
        EditorAudio::Ptr audio;
        juce::File file;
        bool overwrite;
        const char* ending;
    } cases[] = {
        { "an existing file, not to overwrite", audio, existing, false, ", already exists." },
        { "no samples", empty, newFile, true, ", nothing tro write." },
        { "no channels", noChannels, newFile, true, ", nothing tro write." },
        { "a folder that is not there", audio, unreachable, true, ", can't create output stream." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto result = c.audio->writeToWavFile (c.file, c.overwrite);
        EXPECT_EQ (result.getErrorMessage(), "Error writing " + c.file.getFullPathName() + c.ending);
        // A failed write must not set the file. The successful write to this same audio therefore
        // has to come after the loop.
        EXPECT_EQ (c.audio->getFile(), juce::File());
    }

    // Neither the refused overwrite nor the empty sources may leave a trace on disk.
    EXPECT_EQ (existing.loadFileAsString(), "not audio");
    EXPECT_FALSE (newFile.exists());

    ASSERT_TRUE (audio->writeToWavFile (existing, true).wasOk()) << "overwriting when asked";
    EXPECT_NE (existing.loadFileAsString(), "not audio");
}

TEST_F (EditorAudioWavTest, AWriteThatCannotReplaceTheTargetLeavesItIntact)
{
    // A folder in the way: the samples are written, but cannot take its place.
    const auto target = folder / "taken.wav";
    ASSERT_TRUE (target.createDirectory());
    // Keeps the folder from being empty, and its text shows afterwards that nothing inside was
    // replaced.
    ASSERT_TRUE (target.getChildFile ("inside.txt").replaceWithText ("kept"));

    const auto audio = makeRamp (2, 100);
    const auto result = audio->writeToWavFile (target, true);

    EXPECT_EQ (result.getErrorMessage(), "Error writing " + target.getFullPathName() + ", error writing to file.");
    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (target.getChildFile ("inside.txt").loadFileAsString(), "kept");
    // Counts the direct children of the test folder, and the one allowed is the blocking folder
    // itself. The next check counts files only but includes hidden ones, so a hidden leftover is
    // found too.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1)
        << "no half-written file beside it";
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}
} // namespace editoraudiotest
