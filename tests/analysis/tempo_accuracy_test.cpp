// How often the tempo analysis finds the tempo of synthesised click tracks and drum patterns whose
// file names give nothing away. Click tracks must be right; patterns are reported.

#include "tempo_test_signals.h"

#include <analysis/sv_tempo_analyser.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
enum class TempoVerdict
{
    right,
    octave,
    wrong
};

TempoVerdict judgeTempo (double expected, const TempoEvaluation& found)
{
    if (found.valid == 0)
        return TempoVerdict::wrong;

    for (const auto factor : {1.0, 0.5, 2.0})
        if (std::abs (found.tempo - expected * factor) <= 1.0)
            return factor == 1.0 ? TempoVerdict::right : TempoVerdict::octave;

    return TempoVerdict::wrong;
}

const char* getVerdictName (TempoVerdict verdict)
{
    return verdict == TempoVerdict::right ? "right" : (verdict == TempoVerdict::octave ? "octave" : "WRONG");
}

struct AccuracyCase
{
    const char* material;
    bool isAsserted;
    double bpm;
    double beats;       // a whole number of bars, or not
    double tailSeconds; // silence after the last bar, as an export with the decay left on has
    std::vector<tempotest::Hit> hits;
};

std::vector<AccuracyCase> makeAccuracyCases()
{
    std::vector<AccuracyCase> cases;
    const double tempos[] = {60, 75, 90, 100, 110, 120, 128, 140, 150, 174, 180};

    for (const auto bpm : tempos)
    {
        // Four and eight bars, four bars with a tail, and a cut after five and a half bars.
        for (const auto beats : {16.0, 32.0})
            cases.push_back ({"clicks", true, bpm, beats, 0.0, tempotest::clickTrack (beats)});

        cases.push_back ({"clicks + tail", true, bpm, 16.0, 0.3, tempotest::clickTrack (16.0)});

        // Whole bars count for so much in the scoring that a tempo with 4 or 8 bars near this
        // length wins, often one whose 1/16 or triplet grid holds the clicks (90 for 120): reported.
        cases.push_back ({"clicks, cut", false, bpm, 22.5, 0.0, tempotest::clickTrack (22.5)});

        for (const auto beats : {16.0, 30.0})
        {
            cases.push_back (
                {"8ths straight", false, bpm, beats, 0.0, tempotest::drumPattern (beats, 2, 0.0)});
            cases.push_back ({"8ths swung", false, bpm, beats, 0.0, tempotest::drumPattern (beats, 2, 0.6)});
            cases.push_back (
                {"16ths straight", false, bpm, beats, 0.0, tempotest::drumPattern (beats, 4, 0.0)});
            cases.push_back ({"16ths swung", false, bpm, beats, 0.0, tempotest::drumPattern (beats, 4, 0.5)});
        }
    }

    return cases;
}
} // namespace

TEST (TempoAccuracy, ClickTracksAreFoundAndPatternsAreReported)
{
    tempotest::DigitFreeFolder folder;
    ASSERT_TRUE (folder.hasNoDigits());
    TempoAnalyser analyser;
    constexpr double rate = 44100.0;

    int counts[3][3] = {}; // click tracks asserted, click tracks cut, patterns
    std::printf ("%-16s %8s %6s %9s %7s  %s\n", "material", "expected", "bars", "found", "certain",
                 "verdict");

    for (const auto& c : makeAccuracyCases())
    {
        const auto seconds = c.beats * 60.0 / c.bpm + c.tailSeconds;
        const auto file = folder / "take.wav";
        ASSERT_TRUE (
            svtest::writeTestWav (file, tempotest::renderHits (c.hits, c.bpm, seconds, rate), rate, 24));

        ASSERT_EQ (analyser.open (file.getFullPathName()), "");
        ASSERT_EQ (analyser.analyse (0), "");
        const auto& found = analyser.getResult();
        const auto verdict = judgeTempo (c.bpm, found);
        const auto kind = c.isAsserted ? 0 : (c.hits.front().drum == tempotest::Drum::click ? 1 : 2);
        ++counts[kind][(int)verdict];

        std::printf ("%-16s %8.1f %6.2f %9.2f %6.0f%%  %s\n", c.material, c.bpm, seconds * c.bpm / 240.0,
                     found.valid != 0 ? found.tempo : 0.0f, found.correlation * 100.0f,
                     getVerdictName (verdict));

        // Clicks fit half and double their tempo as perfectly as the tempo itself (a 1/8 or a
        // 1/4 grid), so the tempo weighting, centred on 120 BPM in log tempo, decides: 60 and 75
        // are found doubled, 174 and 180 halved. An octave is right only where it weighs more.
        if (c.isAsserted)
        {
            const auto octaveWeighsMore = found.valid != 0 && analyser.getTempoWeight (found.tempo) >
                                                                  analyser.getTempoWeight ((float)c.bpm);
            EXPECT_TRUE (verdict == TempoVerdict::right ||
                         (octaveWeighsMore && verdict == TempoVerdict::octave))
                << c.material << " at " << c.bpm << " BPM, " << c.beats << " beats: found " << found.tempo;
        }
    }

    const char* kindNames[] = {"click tracks", "click tracks cut mid-bar", "drum patterns"};

    for (int kind = 0; kind < 3; ++kind)
        std::printf ("%s: %d right, %d octave errors, %d wrong\n", kindNames[kind], counts[kind][0],
                     counts[kind][1], counts[kind][2]);
}
