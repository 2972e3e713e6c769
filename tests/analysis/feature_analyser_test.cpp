/*
 * Synthesises short WAV files whose features can be worked out by hand, runs
 * SvAnalysis::FeatureAnalyser over them and checks the returned attributes, tracks and error
 * texts. The tests write their files into a TempFolder of their own, usually with writeWav and a
 * generator of channel and sample index, and mostly go through analyse, which bundles error,
 * results and tracks of one run. Attribute ids and track numbers appear as bare integers, so
 * renumbering them in the analyser breaks these checks. Frames are 2048 samples long and start
 * 1024 apart from -1024 at 44.1 kHz, which fixes the expected track lengths. The later tests cover
 * reuse, parallel runs, non-finite samples and cancellation.
 */
#include <analysis/sv_feature_analyser.h>

#include <common/sv_test_support.h>
#include <foundation/wav_fixture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace analysertest
{
using Generator = std::function<float (int channel, int64_t sample)>;

/** Writes numSamples frames made by generate as a WAV file: 16-bit, or 32-bit float when asked. */
juce::File writeWav (const juce::File& file, double sampleRate, int channels, int64_t numSamples,
                     const Generator& generate, bool asFloat = false)
{
    // The frame count is narrowed to int here, so callers must stay below 2^31; the longest file
    // in these tests has 3,307,611 frames.
    const auto audio = svtest::makeTestAudio (
        channels, (int)numSamples, [&generate] (int channel, int i) { return generate (channel, i); });
    // A failed write is recorded but does not stop the test, because the ASSERT macros cannot be
    // used in a function that returns a value. The file is returned either way.
    EXPECT_TRUE (svtest::writeTestWav (file, audio, sampleRate, asFloat ? 32 : 16)) << file.getFullPathName();
    return file;
}

Generator tone (double sampleRate, double hz, double amplitude = 0.5)
{
    // Captures by value, as the generator outlives this call. The phase is 0 at sample 0, so the
    // first sample is exactly 0, and the channel is ignored, so all channels are identical.
    return [=] (int, int64_t i) {
        return (float)(amplitude *
                       std::sin (juce::MathConstants<double>::twoPi * hz * (double)i / sampleRate));
    };
}

const Generator silence = [] (int, int64_t) { return 0.0f; };

// Reads an attribute as a double and gives NaN for an id that is absent. NaN fails the equality,
// nearness, less-than and isfinite checks below, so a missing attribute shows up as a failure
// instead of passing as 0.
double attribute (const SvAnalysis::AnalysisResultMap& results, int id)
{
    const auto found = results.find (id);
    return found == results.end() ? std::nan ("") : (double)found->second;
}

/** The id of the pitch class with the largest chroma mean, 159 being A. */
int strongestChroma (const SvAnalysis::AnalysisResultMap& results)
{
    int best = 159;

    // The comparison is strict, so equal means keep the lower id.
    for (int id = 160; id <= 170; ++id)
        if (attribute (results, id) > attribute (results, best))
            best = id;

    return best;
}

// What one run of the analyser gave back. The error is empty when the analysis succeeded.
struct Analysis
{
    juce::String error;
    SvAnalysis::AnalysisResultMap results;
    SvAnalysis::FeatureSeriesMap tracks;
};

Analysis analyse (const juce::File& file)
{
    // A new analyser for each call keeps runs independent, which the reuse test relies on for its
    // reference and the thread test for running calls in parallel.
    SvAnalysis::FeatureAnalyser analyser;
    Analysis analysis;
    analysis.error = analyser.analyseFile (file.getFullPathName(), analysis.results, analysis.tracks);
    return analysis;
}

/** Every track of a full analysis holds one value per frame. */
void expectTracksOfLength (const SvAnalysis::FeatureSeriesMap& tracks, size_t numFrames)
{
    // Tracks 0 to 75 must exist. The ASSERT leaves only this helper when one is missing; the
    // calling test carries on.
    for (int track = 0; track <= 75; ++track)
    {
        const auto found = tracks.find (track);
        ASSERT_NE (found, tracks.end()) << "track " << track;
        EXPECT_EQ (found->second.size(), numFrames) << "track " << track;
    }
}

// Stops at the first non-zero value, so a bad track gives one message instead of one per frame. A
// track that is absent makes at() throw, which also fails the test.
void expectAllZero (const SvAnalysis::FeatureSeriesMap& tracks, int track)
{
    for (auto v : tracks.at (track))
        if (v != 0.0f)
        {
            ADD_FAILURE() << "track " << track << " holds " << v;
            return;
        }
}
} // namespace analysertest

using namespace analysertest;

//==============================================================================
TEST (FeatureAnalyser, DescribesASecondOfAToneAtFileAndAnalysisRates)
{
    struct Case
    {
        double sampleRate;
        int channels;
    };

    svtest::TempFolder folder;
    // 0.0 means not measured yet. The first case, 44.1 kHz stereo, fills it in, and the later
    // cases must come within 5 Hz of that value.
    double centroidAt44k = 0.0;

    for (const auto& c : {Case{44100.0, 2}, Case{48000.0, 2}, Case{44100.0, 1}})
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, channels " + juce::String (c.channels));
        // The frame count equals the sample rate, so each file lasts one second, and the tone is
        // generated at the file's own rate, so it is 440 Hz in each of them.
        const auto file = writeWav (
            folder / ("a440_" + juce::String ((int)c.sampleRate) + "_" + juce::String (c.channels) + ".wav"),
            c.sampleRate, c.channels, (int64_t)c.sampleRate, tone (c.sampleRate, 440.0));
        const auto analysis = analyse (file);
        ASSERT_EQ (analysis.error, "");

        // Frames start at -1024, 0, ... 44032: 45 of them, whatever the file's own rate.
        expectTracksOfLength (analysis.tracks, 45);

        const auto& r = analysis.results;
        EXPECT_EQ (r.at (0).toString(), file.getFileName());
        EXPECT_EQ (r.at (1).toString(), "WAV file");
        EXPECT_EQ (attribute (r, 2), c.sampleRate);
        // The type is checked as well as the value, since the cast on the next line would also
        // accept a channel count stored as a double.
        EXPECT_TRUE (r.at (3).isInt());
        EXPECT_EQ ((int)r.at (3), c.channels);
        // The expected value goes through float on purpose: 0.21f widened to double is not the
        // double 0.21, and this comparison is exact.
        EXPECT_EQ (attribute (r, 4), (double)0.21f);
        EXPECT_DOUBLE_EQ (attribute (r, 6), 1.0);

        EXPECT_EQ (strongestChroma (r), 159) << "A";
        EXPECT_NEAR (attribute (r, 21), 0.5, 0.01) << "peak level";
        EXPECT_NEAR (attribute (r, 8), 0.0, 1.0e-3) << "start";
        EXPECT_NEAR (attribute (r, 9), 1.0, 1.0e-3) << "end";

        // The energy sits at the tone, whatever the file rate was.
        const auto centroid = attribute (r, 33);
        EXPECT_NEAR (centroid, 440.0, 60.0);

        if (centroidAt44k == 0.0)
        {
            centroidAt44k = centroid;
        }
        else
        {
            EXPECT_NEAR (centroid, centroidAt44k, 5.0);
        }

        // Every attribute the summaries know is present and a number. (60 and 61 come from the long-term
        // spectrum's users, 223 and 224 from the tempo analysis.)
        for (int id = 2; id <= 222; ++id)
        {
            if (id != 60 && id != 61)
            {
                EXPECT_TRUE (std::isfinite (attribute (r, id))) << "attribute " << id;
            }
        }

        // With one channel, track 1 and attributes 26 to 28 are still present but hold zeros; they
        // are not left out.
        if (c.channels == 1)
        {
            expectAllZero (analysis.tracks, 1);

            for (int id : {26, 27, 28})
                EXPECT_EQ (attribute (r, id), 0.0) << "attribute " << id;
        }
    }
}

TEST (FeatureAnalyser, SilenceHasNoSpectrumAndNoTiming)
{
    svtest::TempFolder folder;
    const auto analysis = analyse (writeWav (folder / "silence.wav", 44100.0, 2, 44100, silence));
    ASSERT_EQ (analysis.error, "");
    expectTracksOfLength (analysis.tracks, 45);

    // Exact zeros are expected, which also rules out NaN from dividing by a zero total. Tracks 2
    // to 4 and 68 to 75 get just the length check above.
    for (int track : {0, 1})
        expectAllZero (analysis.tracks, track);

    for (int track = 5; track <= 67; ++track)
        expectAllZero (analysis.tracks, track);

    for (int id = 7; id <= 11; ++id)
        EXPECT_EQ (attribute (analysis.results, id), 0.0) << "attribute " << id;

    for (int id : {23, 24, 33, 34, 35, 107, 120, 133, 159, 171, 183})
        EXPECT_EQ (attribute (analysis.results, id), 0.0) << "attribute " << id;
}

TEST (FeatureAnalyser, FindsWhereASoundStartsAndEndsToTheSample)
{
    // Half a second of silence, half a second of tone, half a second of silence.
    const auto generate = [] (int, int64_t i)
    {
        return i >= 22050 && i < 44100 ? (float)(0.5 * std::sin (juce::MathConstants<double>::twoPi * 440.0 *
                                                                 (double)(i - 22050) / 44100.0))
                                       : 0.0f;
    };

    svtest::TempFolder folder;
    const auto analysis = analyse (writeWav (folder / "burst.wav", 44100.0, 2, 66150, generate));
    ASSERT_EQ (analysis.error, "");
    const auto& r = analysis.results;

    // The first sample of the tone is 0; the next one is the first above the presence level.
    EXPECT_NEAR (attribute (r, 8), 22051.0 / 44100.0, 1.0e-9);
    // The burst ends at sample 44100, which is 1.0 s; the tolerance of 1 ms is about 44 samples.
    EXPECT_NEAR (attribute (r, 9), 1.0, 1.0e-3);
    EXPECT_NEAR (attribute (r, 7), 0.5, 1.0e-3);
    EXPECT_LT (attribute (r, 10), 0.002) << "attack";
    EXPECT_LT (attribute (r, 11), 0.003) << "decay";
    // The tone's level is steady, so its centre of weight in time is the middle of the burst: (0.5
    // + 1.0) / 2 = 0.75 s.
    EXPECT_NEAR (attribute (r, 12), 0.75, 0.03) << "temporal centroid";
    EXPECT_NEAR (attribute (r, 13), 0.5, 0.02);
}

TEST (FeatureAnalyser, FramesReachingPastTheEndHoldSilenceThere)
{
    struct Case
    {
        const char* name;
        int channels;
        // Positions in samples: tone before toneEnd, quiet samples from there up to quietEnd, then
        // zeros up to length. Equal values leave a section empty, as in the last case.
        int64_t length, quietEnd, toneEnd;
    };

    // A tone, then samples below the silence floor up to quietEnd, then zeros. The last frames start at
    // 43008 and 44032; with 44100 samples the last read is 68 samples, with 45000 it is 968.
    const Case cases[] = {
        {"68 samples last, after quiet frames", 1, 44100, 44032, 22050},
        {"968 samples last, after quiet frames", 2, 45000, 44032, 22050},
        {"quiet up to the last read, stereo", 2, 44100, 43500, 22050},
        {"tone to the end", 1, 44100, 44100, 44100},
    };
    svtest::TempFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto generate = [&c] (int channel, int64_t i)
        {
            if (i < c.toneEnd)
                return (float)(0.5 *
                               std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double)i / 44100.0));

            // The quiet samples show up leftovers in the frame buffer. In the first case the last
            // frame starts at 44032 and covers nothing but zeros, while the frame before it holds
            // quiet samples; any that stayed behind would raise the last peak to 1.0e-4. The two
            // channels differ in sign and size, so the peak has to come from absolute values over
            // both.
            return i < c.quietEnd ? (channel == 0 ? 1.0e-4f : -0.9e-4f) : 0.0f;
        };

        // Written as 32-bit float so that the samples survive the file exactly and the peaks can
        // be compared without a tolerance. In 16 bits, 1.0e-4 is only about 3.3 steps and would be
        // rounded.
        const auto analysis =
            analyse (writeWav (folder / "ending.wav", 44100.0, c.channels, c.length, generate, true));
        ASSERT_EQ (analysis.error, "");
        const auto& peaks = analysis.tracks.at (2);

        // Each frame's peak is the peak of the file samples it covers: nothing else may be in the frame.
        for (size_t k = 0; k < peaks.size(); ++k)
        {
            // Frame 0 starts at -1024, so the loop below clips it to samples 0 to 1023. Frame 44
            // starts at 44032 and is clipped at the file's length.
            const auto start = (int64_t)k * 1024 - 1024;
            // For float, min() is the smallest positive normal value, not the most negative one.
            // The peak track holds it, not 0, for a frame of zeros.
            auto expected = std::numeric_limits<float>::min();

            for (int channel = 0; channel < c.channels; ++channel)
                for (auto i = std::max<int64_t> (start, 0); i < std::min (start + 2048, c.length); ++i)
                    expected = std::max (expected, std::abs (generate (channel, i)));

            EXPECT_EQ (peaks[k], expected) << "frame " << k;
        }
    }
}

TEST (FeatureAnalyser, ScoresLengthsThatAreWholeBarsAtACommonTempo)
{
    struct Case
    {
        int64_t samples;
        double score;
    };

    // Two seconds is one bar at 120 BPM; 7.2 s is three bars at 100 BPM, an unusual count; 88410 samples are
    // 4.76 ms too long for one bar; one second fits no bar from 100 to 199 BPM.
    const Case cases[] = {
        {88200, 1.0}, {317520, 0.8}, {88410, 1.0 - (88410.0 / 44100.0 - 2.0) * 100.0}, {44100, 0.0}};
    svtest::TempFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.samples);
        // The audio is silent, so the score has to come from the length alone. 88410 samples last
        // 2.00476 s, 0.00476 s over one bar, which gives 1 - 0.476 = 0.524.
        const auto analysis = analyse (writeWav (folder / "loop.wav", 44100.0, 1, c.samples, silence));
        ASSERT_EQ (analysis.error, "");
        EXPECT_NEAR (attribute (analysis.results, 5), c.score, 1.0e-9);
    }
}

TEST (FeatureAnalyser, RefusesFilesLongerThanFiveMinutes)
{
    struct Case
    {
        int64_t samples;
        bool refused;
    };

    // At 11025 Hz: exactly 300 s, one sample more, and 300.01 s.
    const Case cases[] = {{3307500, false}, {3307501, true}, {3307611, true}};
    svtest::TempFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.samples);
        const auto file = writeWav (folder / "long.wav", 11025.0, 1, c.samples, silence);
        const auto analysis = analyse (file);

        if (c.refused)
        {
            EXPECT_EQ (analysis.error, "file too long to analyse " + file.getFullPathName());
            // The refusal comes before anything is written. Cancelled and broken-audio runs
            // differ: they keep attributes 0 to 6.
            EXPECT_TRUE (analysis.results.empty());
        }
        else
        {
            // Frame k starts at k * 1024 - 1024, and the last start must lie before sample
            // 13,230,000, so k runs from 0 to 12,920.
            EXPECT_EQ (analysis.error, "");
            // 13,230,000 samples at 44.1 kHz: the frames run to the end, none cut off.
            expectTracksOfLength (analysis.tracks, 12921);
        }
    }
}

TEST (FeatureAnalyser, ReportsFilesItCannotOpen)
{
    svtest::TempFolder folder;
    const auto text = folder / "notes.txt";
    text.replaceWithText ("not audio");
    (folder / "drums").createDirectory();

    struct Case
    {
        juce::String path, error;
    };

    // A folder counts as not found, while an existing file that no reader accepts has its own
    // text. These messages carry the bare file name, unlike the too-long error with its full path,
    // so an empty path leaves just the leading space.
    const Case cases[] = {{(folder / "missing.wav").getFullPathName(), "missing.wav not found"},
                          {(folder / "drums").getFullPathName(), "drums not found"},
                          {text.getFullPathName(), "couldn't open file notes.txt"},
                          {{}, " not found"}};

    // One analyser takes all the paths in turn, so a failed call must leave it able to report the
    // next one correctly. The tracks argument is left out here, which analyseFile allows.
    SvAnalysis::FeatureAnalyser analyser;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        SvAnalysis::AnalysisResultMap results;
        EXPECT_EQ (analyser.analyseFile (c.path, results), c.error);
        EXPECT_TRUE (results.empty());
    }
}

TEST (FeatureAnalyser, StartsAfreshForEveryFile)
{
    svtest::TempFolder folder;
    // The fixed seed makes the noise the same on each run. Its values lie from -0.8 up to 0.8 and
    // depend on the order of calls, not on the sample index. The length also differs from the
    // sine's, so leftovers tied to length would show.
    const auto noise = writeWav (folder / "noise.wav", 44100.0, 2, 30000,
                                 [random = juce::Random (5)] (int, int64_t) mutable
                                 { return random.nextFloat() * 1.6f - 0.8f; });
    const auto sine = writeWav (folder / "sine.wav", 44100.0, 2, 44100, tone (44100.0, 440.0));

    SvAnalysis::FeatureAnalyser reused;
    SvAnalysis::AnalysisResultMap first, second;
    ASSERT_EQ (reused.analyseFile (noise.getFullPathName(), first), "");
    ASSERT_EQ (reused.analyseFile (sine.getFullPathName(), second), "");

    const auto fresh = analyse (sine);
    // Equal sizes, together with each fresh id being found in second, mean that both maps hold the
    // same ids. The values are compared exactly, with no tolerance.
    ASSERT_EQ (fresh.results.size(), second.size());

    for (const auto& [id, value] : fresh.results)
        EXPECT_TRUE (second.at (id) == value)
            << "attribute " << id << ": " << value.toString() << " against " << second.at (id).toString();
}

TEST (FeatureAnalyser, AnalysersOnSeveralThreadsShareNothing)
{
    svtest::TempFolder folder;
    const auto file = writeWav (folder / "tone.wav", 48000.0, 2, 48000, tone (48000.0, 330.0));
    const auto expected = analyse (file);
    ASSERT_EQ (expected.error, "");

    // Sized before the threads start, because they keep references to the elements; growing the
    // vector later would leave those dangling.
    std::vector<Analysis> analyses (4);
    std::vector<std::thread> threads;

    for (auto& analysis : analyses)
        threads.emplace_back ([&analysis, &file] { analysis = analyse (file); });

    // Joining must come before the results are read, and a std::thread destroyed while still
    // joinable ends the program.
    for (auto& thread : threads)
        thread.join();

    for (const auto& analysis : analyses)
    {
        ASSERT_EQ (analysis.error, "");
        ASSERT_EQ (analysis.results.size(), expected.results.size());

        for (const auto& [id, value] : expected.results)
            EXPECT_TRUE (analysis.results.at (id) == value) << "attribute " << id;
    }
}

TEST (FeatureAnalyser, NonFiniteAudioEndsTheAnalysisWithAnError)
{
    struct Case
    {
        const char* name;
        float brokenValue;
        const char* error;
    };

    // Samples that are not numbers make the level-weighted flux of their frames unusable; infinite
    // ones leave a stereo frame without a single finite level.
    const Case cases[] = {{"not a number", std::numeric_limits<float>::quiet_NaN(), "bad value"},
                          {"infinite", std::numeric_limits<float>::infinity(), "bad audio data"}};
    svtest::TempFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Samples 10000 to 10999 are broken, which touches the frames starting at 8192, 9216 and
        // 10240; the frames before them are sound.
        const auto generate = [&c] (int, int64_t i)
        { return i >= 10000 && i < 11000 ? c.brokenValue : (float)(0.5 * std::sin (0.06 * (double)i)); };
        // The file must be 32-bit float, since 16-bit samples cannot hold NaN or infinity.
        const auto file = writeWav (folder / "broken.wav", 44100.0, 2, 44100, generate, true);

        SvAnalysis::FeatureAnalyser analyser;
        SvAnalysis::AnalysisResultMap results;

        // Broken audio leaves analyseFile as an exception, not as a returned error string like the
        // refusals above.
        try
        {
            analyser.analyseFile (file.getFullPathName(), results);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::exception& e)
        {
            EXPECT_EQ (std::string (e.what()), c.error);
        }

        // These attributes were written before the frames were read, so they are still in the map
        // after the throw.
        for (int id = 0; id <= 6; ++id)
            EXPECT_EQ (results.count (id), 1u) << "attribute " << id;
    }
}

//==============================================================================
namespace analysertest
{
/** Runs one analysis on a juce::Thread once that thread has been asked to exit. */
class StoppedAnalysisThread : public juce::Thread
{
public:
    explicit StoppedAnalysisThread (juce::File fileToAnalyse)
        : juce::Thread ("analysis test"), file (std::move (fileToAnalyse))
    {
    }

    void run() override
    {
        // wait (-1) sleeps until notify. The loop goes back to sleep on a wake-up without an exit
        // request, so the analysis always starts with the request already made.
        while (!threadShouldExit())
            wait (-1);

        SvAnalysis::FeatureAnalyser analyser;
        analysis.error = analyser.analyseFile (file.getFullPathName(), analysis.results, analysis.tracks);
    }

    juce::File file;
    Analysis analysis;
};

/** Runs one analysis as a pool job once the job has been asked to stop. */
class StoppedAnalysisJob : public juce::ThreadPoolJob
{
public:
    explicit StoppedAnalysisJob (juce::File fileToAnalyse)
        : juce::ThreadPoolJob ("analysis test"), file (std::move (fileToAnalyse))
    {
    }

    JobStatus runJob() override
    {
        // started tells the test that the job is running, and go holds it back until the stop
        // request is made. The wait is limited to 20 s so that a failed test cannot block the pool
        // for ever.
        started.signal();
        go.wait (20000);

        SvAnalysis::FeatureAnalyser analyser;
        analysis.error = analyser.analyseFile (file.getFullPathName(), analysis.results, analysis.tracks);
        // A cancelled analysis still counts as a finished job; the outcome is read from the
        // analysis member.
        return jobHasFinished;
    }

    juce::File file;
    Analysis analysis;
    juce::WaitableEvent started, go;
};
} // namespace analysertest

TEST (FeatureAnalyser, StopsWhenItsThreadOrJobIsAskedTo)
{
    svtest::TempFolder folder;
    const auto file = writeWav (folder / "tone.wav", 44100.0, 2, 44100, tone (44100.0, 440.0));

    auto expectCancelled = [] (const Analysis& analysis)
    {
        EXPECT_EQ (analysis.error, "cancelled");

        // The file facts come before the frames and stay; nothing after them is written.
        for (int id = 0; id <= 6; ++id)
            EXPECT_EQ (analysis.results.count (id), 1u) << "attribute " << id;

        // Exactly ids 0 to 6: the loop shows that they are there, and the size shows that nothing
        // else is.
        EXPECT_EQ (analysis.results.size(), 7u);
    };

    {
        SCOPED_TRACE ("thread");
        StoppedAnalysisThread thread (file);
        ASSERT_TRUE (thread.startThread());
        // The exit flag has to be set before notify. The other way round, run could wake, find no
        // request and go back to sleep with nothing left to wake it.
        thread.signalThreadShouldExit();
        thread.notify();
        ASSERT_TRUE (thread.waitForThreadToExit (20000));
        expectCancelled (thread.analysis);
    }

    {
        SCOPED_TRACE ("pool job");
        juce::ThreadPool pool (1);
        StoppedAnalysisJob job (file);
        // false keeps ownership here: the job lives on the stack and the pool must not delete it.
        // It is also destroyed before the pool, so the wait below has to see it finished first.
        pool.addJob (&job, false);
        ASSERT_TRUE (job.started.wait (20000));
        // The stop request goes before go, so the job cannot start its analysis without seeing it.
        job.signalJobShouldExit();
        job.go.signal();
        ASSERT_TRUE (pool.waitForJobToFinish (&job, 20000));
        expectCancelled (job.analysis);
    }
}
