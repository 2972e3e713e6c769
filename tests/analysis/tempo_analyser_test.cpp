#include "tempo_test_signals.h"

#include <analysis/sv_tempo_analyser.h>
#include <foundation/sv_rex_audio_format.h>
#include <rex/sv_rex_fixture.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tempotest::Drum;

class TempoAnalyserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.hasNoDigits());
        analyser.setLogger (&logger);
        analyser.verbose = true;
    }

    juce::String write (const juce::String& relativePath, const juce::AudioBuffer<float>& buffer,
                        double rate = 44100.0)
    {
        const auto file = folder / relativePath;
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (svtest::writeTestWav (file, buffer, rate, 24));
        return file.getFullPathName();
    }

    /** Opens and analyses a file, clearing the log first. */
    juce::String run (const juce::String& path, int hint = 0)
    {
        logger.lines.clear();
        const auto error = analyser.open (path);
        return error.isNotEmpty() ? error : analyser.analyse (hint);
    }

    bool logged (const juce::String& line) const { return logger.lines.contains (line); }

    bool loggedStart (const juce::String& start) const
    {
        for (auto& line : logger.lines)
            if (line.startsWith (start))
                return true;

        return false;
    }

    static juce::AudioBuffer<float> silence (double seconds, double rate = 44100.0, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, (int)std::llround (seconds * rate));
        buffer.clear();
        return buffer;
    }

    /** The score line the analysis logs for a tested tempo of the selected loop. */
    juce::String scoreLine (float tempo, float filenameFactor) const
    {
        const auto& r = analyser.getResult();
        const auto score = analyser.getDurationFit (tempo) * analyser.getTempoWeight (tempo) * r.correlation *
                           1.0f * filenameFactor;
        return "Tested candidate " + juce::String (tempo) +
               " bpm, correlation=" + juce::String ((int)std::nearbyint (r.correlation * 100.0f)) +
               "%, groove: " + TempoAnalyser::getGridName (r.grid) + ", swing=" + juce::String (r.swing) +
               ", score =" + juce::String (score);
    }

    tempotest::DigitFreeFolder folder;
    tempotest::LogRecorder logger;
    TempoAnalyser analyser;
};

juce::File writeRexLoop (const juce::File& file, int tempoThousandths, int sampleRate, int beats)
{
    const auto loop = sv_rex::makeEvenlySlicedLoop (1, (uint32_t)sampleRate, (uint32_t)tempoThousandths,
                                                    (uint32_t)beats * kREXTicksPerQuarter, 1,
                                                    [] (int, int, int) { return 0.0f; });
    const auto bytes = sv_rex::writeFixture (loop);
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

/** Makes REX loop readers of a fixed tempo for any file with its extension, as a REX library
    reporting a damaged tempo would. */
class FixedTempoLoopFormat : public juce::AudioFormat
{
public:
    explicit FixedTempoLoopFormat (double tempoToReport)
        : juce::AudioFormat ("Fixed tempo loop", ".fixedloop"), tempo (tempoToReport)
    {
    }

    juce::Array<int> getPossibleSampleRates() override { return {44100}; }
    juce::Array<int> getPossibleBitDepths() override { return {32}; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool) override
    {
        juce::AudioBuffer<float> loop (1, 88200); // two seconds of silence
        loop.clear();
        return new RexLoopReader (stream, std::move (loop), 44100.0, tempo);
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;

private:
    double tempo;
};
} // namespace

//==============================================================================
TEST (TempoEvaluation, ConclusiveOnlyForAFullCorrelationOrANearOneWithoutMissesAtAPlausibleTempo)
{
    struct Case
    {
        float correlation, tempo;
        int misses;
        bool conclusive;
    };

    const Case cases[] = {
        {1.0f, 20.0f, 3, true},     {1.0f, 400.0f, 0, true},    {0.99f, 120.0f, 0, true},
        {0.99f, 120.0f, 1, false},  {0.99f, 250.0f, 0, false},  {0.98f, 120.0f, 0, false},
        {0.9875f, 40.0f, 0, true},  {0.9875f, 240.0f, 0, true}, {0.9875f, 39.9f, 0, false},
        {0.987f, 120.0f, 0, false},
    };

    for (auto& c : cases)
    {
        TempoEvaluation e;
        e.valid = 1;
        e.correlation = c.correlation;
        e.tempo = c.tempo;
        e.misses = c.misses;
        EXPECT_EQ (e.isConclusive(), c.conclusive)
            << "correlation " << c.correlation << " tempo " << c.tempo << " misses " << c.misses;
    }
}

TEST (TempoAnalyserGrid, NamesAndSwungPositionsOfTheGrooveGrids)
{
    struct Case
    {
        int grid, swing;
        const char* name;
        std::vector<float> positions;
    };

    const Case cases[] = {
        {1, 0, "1/4", {0.0f}},
        {2, 0, "1/8", {0.0f, 0.5f}},
        {2, 100, "1/8", {0.0f, 0.5f + 1.0f / 6.0f}},
        {3, 50, "1/16", {0.0f, 0.5f, 0.25f + 0.5f / 12.0f, 0.75f + 0.5f / 12.0f}},
        {4, 0, "1/8 triplet", {0.0f, 1.0f / 3.0f, 2.0f / 3.0f}},
        {5, 0, "1/16 triplet", {0.0f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 5.0f / 6.0f}},
        {0, 0, "None", {0.0f}},
        {6, 0, "None", {0.0f}},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.grid);
        EXPECT_EQ (TempoAnalyser::getGridName (c.grid), c.name);
        const auto positions = TempoAnalyser::getGridPositions (c.grid, c.swing);
        ASSERT_EQ (positions.size(), c.positions.size());

        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_FLOAT_EQ (positions[i], c.positions[i]);
    }
}

TEST (TempoAnalyserCorrelation, WeighsOnsetsByTheirDistanceFromTheBestPhaseOfTheGrid)
{
    // At 120 BPM a beat is 0.5 s.
    const std::vector<float> beats{0.0f, 0.5f, 1.0f, 1.5f};
    const std::vector<float> eighths{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f};
    const std::vector<float> late{0.05f, 0.55f, 1.05f, 1.55f}; // a tenth of a beat after each beat
    const std::vector<float> triplets{0.0f, 1.0f / 6, 1.0f / 3, 0.5f, 2.0f / 3, 5.0f / 6};
    const std::vector<float> preRoll{-0.5f, 0.0f, 0.5f, 1.0f}; // the first one before the file starts
    std::vector<float> firstFourOnBeats = beats;

    for (int i = 0; i < 16; ++i)
        firstFourOnBeats.push_back (2.0f + 0.13f * (float)i);

    const auto quarter = TempoAnalyser::getGridPositions (1, 0);
    const auto eighth = TempoAnalyser::getGridPositions (2, 0);
    const auto sixteenth = TempoAnalyser::getGridPositions (3, 0);
    const auto triplet = TempoAnalyser::getGridPositions (4, 0);
    // Shifted by a hundredth of a beat the on-beats still weigh 1 and the off-beats move to kernel
    // entry 31, which beats entry 32 of the unshifted grid.
    const auto offBeatWeight = std::exp (-128.0f * (31.0f / 128.0f) * (31.0f / 128.0f));
    const auto tenthBeatWeight = std::exp (-128.0f * (6.0f / 128.0f) * (6.0f / 128.0f)); // entry 6

    struct Case
    {
        const char* what;
        const std::vector<float>& onsets;
        std::vector<float> grid;
        int phaseSteps, limit;
        float weight;
        int misses;
    };

    const Case cases[] = {
        {"beats on a 1/4 grid", beats, quarter, 100, 48, 1.0f, 0},
        {"eighths on a 1/4 grid: the off-beats miss", eighths, quarter, 100, 48, (1.0f + offBeatWeight) / 2,
         4},
        {"eighths on a 1/8 grid", eighths, eighth, 100, 48, 1.0f, 0},
        {"late beats found by shifting the phase", late, quarter, 100, 48, 1.0f, 0},
        {"late beats without phase steps", late, quarter, 1, 48, tenthBeatWeight, 4},
        {"triplets on a triplet grid", triplets, triplet, 100, 48, 1.0f, 0},
        {"an onset before the start", preRoll, quarter, 16, 16, 1.0f, 0},
        {"only the first onsets count", firstFourOnBeats, quarter, 100, 4, 1.0f, 0},
        {"no grid: every used onset misses", eighths, {}, 100, 3, 0.0f, 3},
        {"no onsets", {}, quarter, 100, 48, 0.0f, 0},
    };

    for (auto& c : cases)
    {
        const auto found = TempoAnalyser::correlate (c.onsets, 120.0f, c.grid, c.phaseSteps, c.limit);
        EXPECT_NEAR (found.weight, c.weight, 1.0e-4f) << c.what;
        EXPECT_EQ (found.misses, c.misses) << c.what;
    }

    // Triplets do not fit the straight 1/16 grid at any phase.
    const auto straight = TempoAnalyser::correlate (triplets, 120.0f, sixteenth, 100, 48);
    EXPECT_LT (straight.weight, 0.95f);
    EXPECT_GT (straight.misses, 0);
}

TEST_F (TempoAnalyserTest, WeightingFallsToAHalfAtAThirdAndThreeTimesTheCentre)
{
    logger.lines.clear();
    analyser.setWeighting (120.0f, 1.0f);
    EXPECT_TRUE (logged ("Tempo analysis weighting set: bpm centre = 120 tolerance = 100%"));

    EXPECT_NEAR (analyser.getTempoWeight (40.0f), 0.5f, 1.0e-5f);
    EXPECT_NEAR (analyser.getTempoWeight (360.0f), 0.5f, 1.0e-5f);
    EXPECT_NEAR (analyser.getTempoWeight (60.0f), 0.921f, 1.0e-3f);
    EXPECT_NEAR (analyser.getTempoWeight (240.0f), 0.921f, 1.0e-3f);
    EXPECT_EQ (analyser.getTempoWeight (120.0f), 1.0f);
    EXPECT_EQ (analyser.getTempoWeight (20.0f), 0.0f) << "never below 0";

    // The tolerance is held to 0..1: 2 weighs as 1, and 0 sharpens the weighting.
    analyser.setWeighting (120.0f, 2.0f);
    EXPECT_NEAR (analyser.getTempoWeight (40.0f), 0.5f, 1.0e-5f);
    analyser.setWeighting (120.0f, 0.0f);
    EXPECT_LT (analyser.getTempoWeight (60.0f), 0.921f);

    // A new logger turns the detailed messages off.
    tempotest::LogRecorder other;
    analyser.setLogger (&other);
    EXPECT_FALSE (analyser.verbose);
    analyser.setWeighting (120.0f, 1.0f);
    EXPECT_TRUE (other.lines.isEmpty());
}

TEST_F (TempoAnalyserTest, DurationFitRewardsWholeBarsOfTheUsualLoopLengths)
{
    // Eight seconds, nothing sounding: the sounding length is 0, which fits any tempo.
    ASSERT_EQ (run (write ("quiet.wav", silence (8.0))), "");
    EXPECT_EQ (analyser.getSoundingLength(), 0.0f);

    struct Case
    {
        float tempo, fit;
    };

    const Case cases[] = {
        {120.0f, 1.15f},    // exactly 4 bars
        {60.0f, 1.15f},     // exactly 2 bars
        {90.0f, 1.075f},    // exactly 3 bars, not a loop length
        {100.0f, 1.075f},   // 3.33 bars
        {125.0f, 1.14595f}, // 4.17 bars: the bar count's Gaussian of two beats still counts
    };

    for (auto& c : cases)
        EXPECT_NEAR (analyser.getDurationFit (c.tempo), c.fit, 1.0e-4f) << c.tempo;
}

TEST_F (TempoAnalyserTest, OnsetsAreOnePerHitAndCountFromTheFileStart)
{
    // A click right at the start: the 4096 silent frames fed first are taken off again.
    const auto clicks =
        write ("clicks.wav", tempotest::renderHits (tempotest::clickTrack (16), 120.0, 8.0, 44100.0));
    ASSERT_EQ (run (clicks), "");
    const auto onsets = analyser.getOnsets();
    ASSERT_EQ (onsets.size(), 16u) << ::testing::PrintToString (onsets);

    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR (onsets[i], 0.5f * (float)i, 0.006f) << i;

    // Every kick, snare and hat hit counts once: hats on the eighths, on the beats with a drum.
    const auto beat =
        write ("beat.wav", tempotest::renderHits (tempotest::drumPattern (16, 2, 0.0), 120.0, 8.0, 44100.0));
    ASSERT_EQ (run (beat), "");
    EXPECT_EQ (analyser.getOnsets().size(), 32u);

    // The tracker made for one rate and channel count must not be reused for another.
    const auto monoSlow = write (
        "mono.wav", tempotest::renderHits (tempotest::clickTrack (8), 120.0, 4.0, 22050.0, 1), 22050.0);
    ASSERT_EQ (run (monoSlow), "");
    TempoAnalyser fresh;
    ASSERT_EQ (fresh.open (monoSlow), "");
    ASSERT_EQ (fresh.analyse (0), "");
    EXPECT_EQ (analyser.getOnsets(), fresh.getOnsets());
    EXPECT_EQ (analyser.getOnsets().size(), 8u);

    ASSERT_EQ (run (clicks), "");
    EXPECT_EQ (analyser.getOnsets(), onsets) << "the same file gives the same onsets after a rebuild";
}

TEST_F (TempoAnalyserTest, SoundingLengthRunsFromTheFirstSoundToTheFinalSilence)
{
    juce::AudioBuffer<float> buffer (1, 44100 * 4);
    buffer.clear();
    buffer.applyGain (0, 22050, 88200, 0.0f);

    for (int i = 22050; i < 22050 + 88200; ++i)
        buffer.setSample (0, i, 0.5f);

    ASSERT_EQ (run (write ("held.wav", buffer)), "");
    EXPECT_NEAR (analyser.getSoundingLength(), 2.0f, 1.0e-6f);
}

TEST_F (TempoAnalyserTest, BpmInTheFileNameAndALengthOfWholeBarsGiveTheTempoWithoutOnsets)
{
    // Two clicks are too few onsets to test anything.
    const std::vector<tempotest::Hit> twoClicks{{0.0, Drum::click}, {8.0, Drum::click}};
    ASSERT_EQ (run (write ("Funk Loop 120bpm.wav", tempotest::renderHits (twoClicks, 120.0, 8.0, 44100.0))),
               "");

    EXPECT_TRUE (logged ("Shortlisted candidate from filename: 120bpm, hasBpmSuffix= 1"))
        << logger.lines.joinIntoString ("\n");

    for (const auto tempo : {"60", "120", "240"})
        EXPECT_TRUE (logged ("Shortlisted candidate from file duration: " + juce::String (tempo) + "bpm"))
            << tempo;

    EXPECT_TRUE (logged ("Found candidate from filename+length: 120 bpm"));
    EXPECT_TRUE (logged ("No onset match, assuming 120bpm based on filename+length match"));
    EXPECT_TRUE (logged ("Loop selected, with a certainty of 100%"));
    EXPECT_TRUE (logged ("tempo=120bpm, groove=1/4, swing=0"));
    EXPECT_TRUE (analyser.isDone());
    EXPECT_EQ (analyser.getResult().valid, 1);
    EXPECT_EQ (analyser.getResult().tempo, 120.0f);
    EXPECT_EQ (analyser.getResult().correlation, 1.0f);
}

TEST_F (TempoAnalyserTest, ATempoNamedInTheFileNameWeighsMoreWithABpmSuffix)
{
    // With a groove that fits, the matched tempo is tested, its score carrying the file name factor.
    ASSERT_EQ (run (write ("Funk Loop 120bpm.wav",
                           tempotest::renderHits (tempotest::drumPattern (16, 2, 0.0), 120.0, 8.0, 44100.0))),
               "");
    EXPECT_EQ (analyser.getResult().tempo, 120.0f);
    EXPECT_TRUE (logged (scoreLine (120.0f, 1.15f))) << logger.lines.joinIntoString ("\n");

    // "_Am." after 128 is no bpm suffix.
    ASSERT_EQ (run (write ("Kit_128_Am.wav",
                           tempotest::renderHits (tempotest::drumPattern (16, 2, 0.0), 128.0, 7.5, 44100.0))),
               "");
    EXPECT_TRUE (logged ("Shortlisted candidate from filename: 128bpm, hasBpmSuffix= 0"));
    EXPECT_EQ (analyser.getResult().tempo, 128.0f);
    EXPECT_TRUE (logged (scoreLine (128.0f, 1.1f))) << logger.lines.joinIntoString ("\n");
}

TEST_F (TempoAnalyserTest, EveryNumberOfTheWholePathFrom40To240IsAFileNameCandidate)
{
    struct Case
    {
        const char* path;
        const char* candidate; // null: none
    };

    const Case cases[] = {
        {"Drums 2019/loop.wav", nullptr},
        {"Beats 90/loop.wav", "90bpm, hasBpmSuffix= 0"},
        {"Loop 95-BPM.wav", "95bpm, hasBpmSuffix= 1"},
        {"Loop_240_bpm.wav", "240bpm, hasBpmSuffix= 1"},
        {"Loop 100.wav", "100bpm, hasBpmSuffix= 0"},
        {"Loop 241bpm.wav", nullptr},
        {"Take 39 bpm.wav", nullptr},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        ASSERT_EQ (run (write (c.path, silence (2.0))), "");

        if (c.candidate == nullptr)
            EXPECT_FALSE (loggedStart ("Shortlisted candidate from filename: "));
        else
            EXPECT_TRUE (logged ("Shortlisted candidate from filename: " + juce::String (c.candidate)));
    }
}

TEST_F (TempoAnalyserTest, ShortFilesAreOneShotsAndLongOnesAreNotAnalysed)
{
    ASSERT_EQ (run (write ("hit.wav", tempotest::renderHits ({{0.0, Drum::kick}}, 120.0, 0.8, 44100.0))), "");
    EXPECT_TRUE (logged ("Sound duration below minimum loop length, assumed one-shot"));
    EXPECT_FALSE (logged ("Analysing onsets..."));
    EXPECT_TRUE (analyser.isDone());
    EXPECT_EQ (analyser.getResult().valid, 0);

    // Seven hundred seconds of silence, cheaply at 8 kHz in mono.
    const auto file = folder / "long.wav";
    {
        juce::WavAudioFormat format;
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), 8000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        const auto block = silence (100.0, 8000.0, 1);

        for (int i = 0; i < 7; ++i)
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples()));
    }

    const juce::String tooLong ("Sound duration above maximum loop length, skipping tempo analysis");
    EXPECT_EQ (run (file.getFullPathName()), tooLong);
    EXPECT_TRUE (logged (tooLong));
    EXPECT_FALSE (analyser.isDone());
    EXPECT_EQ (analyser.getResult().valid, 0);
}

TEST_F (TempoAnalyserTest, ARexLoopKeepsItsOwnTempoEvenWhenTestingFindsNothing)
{
    const auto loop = writeRexLoop (folder / "Loop 120bpm.rx2", 97500, 22050, 4);
    ASSERT_EQ (run (loop.getFullPathName()), "");
    EXPECT_EQ (analyser.getFormatName(), "REX");

    EXPECT_TRUE (logged ("Attempting to extract BPM from metadata"));
    EXPECT_FALSE (loggedStart ("Shortlisted candidate from filename"))
        << "the REX tempo comes before the name";
    EXPECT_TRUE (logged ("Loop selected, with a certainty of 0%"));
    EXPECT_TRUE (logged ("tempo=97bpm, groove=1/4, swing=0"));
    EXPECT_EQ (analyser.getResult().valid, 1);
    EXPECT_EQ (analyser.getResult().correlation, 1.0f);
    // The library's thousandths times the float 0.001: 97.5 to within a float's last place.
    EXPECT_FLOAT_EQ (analyser.getResult().tempo, 97.5f);
}

TEST_F (TempoAnalyserTest, ALoopWithoutAPositiveTempoIsAnalysedLikeAnyFile)
{
    // Two seconds named 120 bpm: one bar, matched by the name, rather than a tempo of 0 or less.
    const auto file = folder / "Loop 120bpm.fixedloop";
    ASSERT_TRUE (file.replaceWithText ("loop"));

    for (const auto tempo : {0.0, -90.0, std::nan ("")})
    {
        SCOPED_TRACE (tempo);
        TempoAnalyser loopAnalyser;
        loopAnalyser.setLogger (&logger);
        loopAnalyser.getFormatManager().registerFormat (new FixedTempoLoopFormat (tempo), false);
        logger.lines.clear();

        ASSERT_EQ (loopAnalyser.open (file.getFullPathName()), "");
        ASSERT_EQ (loopAnalyser.getFormatName(), "REX") << "the loop reader is made";
        ASSERT_EQ (loopAnalyser.analyse (0), "");

        EXPECT_TRUE (logged ("No onset match, assuming 120bpm based on filename+length match"));
        EXPECT_EQ (loopAnalyser.getResult().valid, 1);
        EXPECT_EQ (loopAnalyser.getResult().tempo, 120.0f);
    }
}

TEST_F (TempoAnalyserTest, ATempoWithAnAliasInTheFileNameBecomesThatAlias)
{
    // Weighted towards 60, 140 itself scores nothing; the clicks at 70 are found from their onsets.
    analyser.setWeighting (60.0f, 0.0f);
    ASSERT_EQ (run (write ("Beat 140.wav", tempotest::renderHits (tempotest::clickTrack (18), 70.0,
                                                                  18 * 60.0 / 70.0, 44100.0))),
               "");
    EXPECT_TRUE (logged ("Selected tempo was 70BPM, but alias of 140BPM found in file name."))
        << logger.lines.joinIntoString ("\n");
    EXPECT_EQ (analyser.getResult().tempo, 140.0f);
    EXPECT_EQ (analyser.getResult().valid, 1);
}

TEST_F (TempoAnalyserTest, AHintThatFitsSkipsTheOtherSources)
{
    const auto groove =
        write ("Groove 120bpm.wav",
               tempotest::renderHits (tempotest::drumPattern (16, 2, 0.0), 95.0, 16 * 60.0 / 95.0, 44100.0));
    ASSERT_EQ (run (groove, 95), "");
    EXPECT_EQ (analyser.getResult().tempo, 95.0f);
    EXPECT_FALSE (logged ("Attempting to extract BPM from metadata"));
    EXPECT_FALSE (logged ("Attempting to extract BPM from note onsets"));

    // A hint with nothing to test against leaves the search to the other sources.
    ASSERT_EQ (run (write ("quiet.wav", silence (2.0)), 95), "");
    EXPECT_TRUE (logged ("Attempting to extract BPM from metadata"));
    EXPECT_TRUE (logged ("Didn't find loop, selecting one-shot"));
    EXPECT_EQ (analyser.getResult().valid, 0);
}

TEST_F (TempoAnalyserTest, FilesThatCannotBeOpenedLeaveNothingToAnalyse)
{
    const auto good = write ("good.wav", silence (2.0));
    const auto text = folder / "notes.wav";
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    struct Case
    {
        juce::String path, error;
    };

    const Case cases[] = {
        {"", "cannot find file "},
        {(folder / "missing.wav").getFullPathName(),
         "cannot find file " + (folder / "missing.wav").getFullPathName()},
        {(folder / "good.wav").getParentDirectory().getFullPathName(),
         "cannot find file " + (folder / "good.wav").getParentDirectory().getFullPathName()},
        {text.getFullPathName(), "cannot read " + text.getFullPathName()},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        ASSERT_EQ (analyser.open (good), "");
        logger.lines.clear();
        EXPECT_EQ (analyser.open (c.path), c.error);
        EXPECT_TRUE (logged ("processing: " + c.path));
        EXPECT_TRUE (logged (c.error));
        EXPECT_EQ (analyser.getFormatName(), "");

        // The file opened before is gone: nothing is analysed under the new path.
        EXPECT_EQ (analyser.analyse (0), "Trying to start tempo analysis without opening a file first!");
        EXPECT_FALSE (analyser.isDone());
    }
}
