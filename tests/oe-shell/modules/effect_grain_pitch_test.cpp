#include "amp_effects_rig.h"

#include <engine/edition.h>
#include <engine/random.h>
#include <modules/effect_grain_pitch.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace OndrelEngine;
using namespace amp_rig;

namespace
{
using Grain = EffectGrainPitch::Grain;

/** One grain effect made from row texts, prepared at a rate and tempo and run block by block with
    the song position moving on, so that its grains can be looked at between blocks. */
struct GrainRig
{
    GrainRig (const std::vector<std::string>& rows, double rate = 48000.0, double tempo = 120.0)
        : context (rate), effect (makeEffect ("EffectGrainPitch", rows)),
          grain (static_cast<EffectGrainPitch&> (*effect))
    {
        context.context.setTempo (tempo);
        resetEngineRandom();
        grain.prepare (context.context);
    }

    /** Runs `input` in blocks of `blockSize` frames; `afterBlock` (last sample's index, block
        length) runs after each. Returns the output. */
    template <typename AfterBlock> Audio run (const Audio& input, int blockSize, AfterBlock afterBlock)
    {
        auto output = input;
        const int frames = static_cast<int> (input.front().size());

        for (int offset = 0; offset < frames; offset += blockSize)
        {
            const int count = std::min (blockSize, frames - offset);
            bus.load (input, offset, count);
            grain.process (bus.bus, count);

            for (size_t c = 0; c < 2; ++c)
                std::copy_n (bus.bus.channelPointers[c], count, output[c].data() + offset);

            context.context.beatPosition += count * context.context.beatsPerSample;
            afterBlock (clock + count - 1, count);
            clock += count;
        }

        return output;
    }

    Audio run (const Audio& input, int blockSize = 64)
    {
        return run (input, blockSize, [] (int64_t, int) {});
    }

    module_kit::TestContext context;
    std::unique_ptr<Effect> effect;
    EffectGrainPitch& grain;
    module_kit::TestBus bus{2};
    int64_t clock = 0;
};

/** A grain seen after a block: its state, and either the delay it had after the previous block
    (a grain already known) or the sample it started in (a new one). */
struct SeenGrain
{
    Grain state;
    double delay = 0.0;
    bool isNew = false;
    double previousDelay = 0.0;
    int64_t startSample = 0;
};

/** Follows the grains from block to block: a grain is the same one when its step, gains and
    window increment agree and its phase has moved on by the block's increments (slots are reused
    as grains end, so slot numbers tell nothing). */
class GrainTracker
{
public:
    std::vector<SeenGrain> update (const EffectGrainPitch& effect, int64_t lastSample, int frames)
    {
        std::vector<SeenGrain> seen;
        std::vector<bool> used (previous.size(), false);

        for (int32_t k = 0; k < effect.grainCount; ++k)
        {
            SeenGrain s;
            s.state = effect.grains[k];
            s.delay = effect.grainDelay (s.state);
            s.isNew = true;

            for (size_t p = 0; p < previous.size(); ++p)
            {
                const auto& old = previous[p].state;

                if (used[p] || old.step != s.state.step || old.increment != s.state.increment ||
                    old.leftGain != s.state.leftGain || old.rightGain != s.state.rightGain ||
                    std::abs (old.phase + frames * old.increment - s.state.phase) > 1.0e-9)
                    continue;

                used[p] = true;
                s.isNew = false;
                s.previousDelay = previous[p].delay;
                break;
            }

            if (s.isNew)
            {
                // After r renders the phase is (r + 1) increments above -1.
                const auto renders = std::lround ((s.state.phase + 1.0) / s.state.increment - 1.0);
                s.startSample = lastSample - (renders - 1);
            }

            seen.push_back (s);
        }

        previous = seen;
        return seen;
    }

private:
    std::vector<SeenGrain> previous;
};

/** The new grains of a run, in the order they started. */
std::vector<SeenGrain> startedGrains (GrainRig& rig, const Audio& input, int blockSize)
{
    GrainTracker tracker;
    std::vector<SeenGrain> started;
    rig.run (input, blockSize,
             [&] (int64_t last, int frames)
             {
                 for (const auto& s : tracker.update (rig.grain, last, frames))
                     if (s.isNew)
                         started.push_back (s);
             });
    std::stable_sort (started.begin(), started.end(),
                      [] (const SeenGrain& a, const SeenGrain& b) { return a.startSample < b.startSample; });
    return started;
}

Audio noise (int frames, double rate, float gain = 0.5f)
{
    auto audio = module_kit::makeInput (module_kit::InputKind::noise, 2, frames, rate);

    for (auto& channel : audio)
        for (auto& sample : channel)
            sample *= gain;

    return audio;
}

/** The lag (samples) and amplitude of the tone `frequency` in output[from, from + length), taken
    against a sine that started at sample 0 of the input. */
struct ToneFit
{
    double lag, level;
};

ToneFit fitTone (const std::vector<float>& output, double frequency, double rate, size_t from, size_t length)
{
    const double w = 2.0 * M_PI * frequency / rate;
    std::complex<double> z = 0.0;

    for (size_t i = from; i < from + length; ++i)
        z += static_cast<double> (output[i]) *
             std::exp (std::complex<double> (0.0, -w * static_cast<double> (i)));

    // a sin (w (i - lag)) correlates to (a / 2j) e^(-j w lag) per sample.
    const auto unit = z / (static_cast<double> (length) * std::complex<double> (0.0, -0.5));
    return {-std::arg (unit) / w, std::abs (unit)};
}
} // namespace

// Pitch 0.5, "Forward", nothing random: the grains read at the delay, and two grains a half
// grain apart overlap windows that sum to one, so the wet signal is the input delayed by the
// Delay time at its own level; the windows' ripple, the low cut, the output filter and the
// limiter's curve (a quiet tone keeps it near unity) stay within 1 %. "beats" takes the delay from the tempo:
// 4 beats at 20 bpm (12 s) halve to 3 s, within the four seconds the line is meant for.
TEST (EffectGrainPitch, ForwardAtUnityPitchReproducesTheDelayedInput)
{
    const struct
    {
        double rate, tempo;
        const char* delay;
        const char* sync;
        double delaySamples;
    } cases[] = {
        {48000.0, 120.0, "0.25", "sec", 12000.0},
        {44100.0, 120.0, "1", "sec", 44100.0},
        {96000.0, 120.0, "0.5", "beats", 24000.0},
        {48000.0, 20.0, "4", "beats", 144000.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.delay) + " " + c.sync + " at " + std::to_string (c.rate));
        GrainRig rig ({std::string ("Delay=") + c.delay, std::string ("Sync=") + c.sync, "Dry=-100"}, c.rate,
                      c.tempo);
        const int frames = static_cast<int> (c.delaySamples + 0.5 * c.rate);
        const auto output = rig.run (sine (1000.0, frames, c.rate, 0.05f));
        EXPECT_NEAR (rig.grain.delaySamples, c.delaySamples, 1.0e-6);

        // Ten periods at a time, from 50 ms after the delayed tone arrives (the low cut's onset).
        const auto window = static_cast<size_t> (c.rate / 100.0);

        for (auto from = static_cast<size_t> (c.delaySamples + c.rate / 20.0);
             from + window <= output[0].size(); from += window)
        {
            for (size_t ch = 0; ch < 2; ++ch)
            {
                const auto fit = fitTone (output[ch], 1000.0, c.rate, from, window);
                ASSERT_NEAR (fit.level, 0.05, 0.0005) << "at " << from;
                ASSERT_NEAR (std::remainder (fit.lag - c.delaySamples, c.rate / 1000.0), 0.0, 1.0)
                    << "at " << from;
            }
        }

        // Nothing comes out before the delayed tone (which tells the whole periods of the lag).
        const auto arrival = static_cast<size_t> (c.delaySamples);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            EXPECT_LT (*std::max_element (output[ch].begin(), output[ch].begin() + arrival - 2,
                                          [] (float a, float b) { return std::abs (a) < std::abs (b); }),
                       1.0e-4f);
            EXPECT_GT (std::abs (output[ch][arrival + 12]), 0.01f);
        }
    }
}

// A delay in beats follows the host's tempo: after a change from 120 to 60 bpm a click comes out
// one beat, now a second, later.
TEST (EffectGrainPitch, ATempoSyncedDelayFollowsTheTempo)
{
    constexpr double rate = 48000.0;
    GrainRig rig ({"Sync=beats", "Delay=1", "Dry=-100"}, rate, 120.0);
    rig.run (constant (0.0f, 4800));
    rig.context.context.setTempo (60.0);
    auto click = constant (0.0f, 72000);

    for (auto& channel : click)
        std::fill (channel.begin(), channel.begin() + 48, 0.5f);

    const auto output = rig.run (click);
    const auto loud =
        std::find_if (output[0].begin(), output[0].end(), [] (float x) { return std::abs (x) > 0.1f; });
    ASSERT_NE (loud, output[0].end());
    EXPECT_NEAR (static_cast<double> (loud - output[0].begin()), rate, 2.0);
}

// A grain's delay changes by D + 1 frames a sample, D being its signed step. Followed sample by
// sample it never jumps by a line's length, which is what a read passing the write position (or
// the oldest frame) looks like in a ring: an upward grain starts far enough back, and grains whose
// travel would not fit the six seconds are shortened and held inside. Settings from an octave up
// at Delay 0 to four octaves' travel, random sizes, pitches, delays, De-Glitch and a 20 bpm
// tempo-tracked size.
TEST (EffectGrainPitch, ReadsStayBetweenTheWritePositionAndTheOldestFrame)
{
    const struct
    {
        std::vector<std::string> rows;
        double tempo;
    } cases[] = {
        {{"Pitch=12"}, 120.0},
        {{"Pitch=24", "Grain Size=800"}, 120.0},
        {{"Pitch=24", "Alt. Pitch=12", "Direction=Alt.", "Grain Size=800", "Delay=4"}, 120.0},
        {{"Pitch=24", "Random Pitch=12", "Random Size=100", "Grain Size=800", "Density=4", "Direction=Random",
          "Random Delay=100", "Delay=2"},
         120.0},
        {{"Pitch=-24", "Direction=Reverse", "Delay=4", "Grain Size=800", "Random Size=100", "Density=1"},
         120.0},
        {{"Pitch=7", "De-Glitch=On", "Density=2"}, 120.0},
        {{"Pitch=24", "Tempo Track=On", "Grain Size=800"}, 20.0},
    };
    constexpr double rate = 8000.0;

    for (const auto& c : cases)
    {
        std::string name;

        for (const auto& row : c.rows)
            name += row + " ";

        SCOPED_TRACE (name);
        GrainRig rig (c.rows, rate, c.tempo);
        const double lineFrames = 0.5 * rig.grain.line.getSize();
        GrainTracker tracker;
        int followed = 0, jumps = 0, beyond = 0;
        double worstJump = 0.0;
        const auto output = rig.run (noise (static_cast<int> (10.0 * rate), rate), 1,
                                     [&] (int64_t, int frames)
                                     {
                                         for (const auto& s : tracker.update (rig.grain, 0, frames))
                                         {
                                             if (s.delay > lineFrames - 2.0)
                                                 ++beyond;

                                             if (s.isNew)
                                                 continue;

                                             ++followed;
                                             const double jump = std::abs (s.delay - s.previousDelay -
                                                                           (2.0 * s.state.step + 1.0));

                                             if (jump > 0.01)
                                                 ++jumps;

                                             worstJump = std::max (worstJump, jump);
                                         }
                                     });
        EXPECT_GT (followed, 10000);
        EXPECT_EQ (jumps, 0) << "largest jump " << worstJump;
        EXPECT_EQ (beyond, 0);

        for (const auto& channel : output)
            for (float sample : channel)
                ASSERT_TRUE (std::isfinite (sample));
    }
}

// The search over the smoothed, decimated history finds a whole number of the tone's periods
// (within a decimated step), for tones inside its 27.5 Hz to 165 Hz range and above it (a
// multiple of the period), at every decimation factor; silence shows no period.
TEST (EffectGrainPitch, DeGlitchFindsAWholeNumberOfPeriods)
{
    const struct
    {
        double rate, frequency;
    } cases[] = {
        {48000.0, 55.0},   {48000.0, 82.40689}, {44100.0, 110.0}, {96000.0, 164.81378},
        {192000.0, 220.0}, {48000.0, 440.0},    {64000.0, 110.0}, {32000.0, 36.708096},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.frequency) + " Hz at " + std::to_string (c.rate));
        GrainRig rig ({"De-Glitch=On"}, c.rate);
        rig.run (sine (c.frequency, static_cast<int> (0.5 * c.rate), c.rate));
        const double period = c.rate / c.frequency;
        const double found = rig.grain.detectPeriod();
        const double periods = std::round (found / period);
        EXPECT_GE (periods, 1.0) << found;
        EXPECT_LE (periods, 4.0) << found;
        EXPECT_NEAR (found, periods * period, rig.grain.decimation) << found;
    }

    GrainRig quiet ({"De-Glitch=On"});
    quiet.run (amp_rig::constant (0.0f, 48000));
    EXPECT_EQ (quiet.grain.detectPeriod(), 0.0);
}

// On a steady tone each new grain starts a whole number of periods away from the last grain with
// its step, so the two read the same point of the waveform and cross-fade without cancelling.
// Without De-Glitch the starts fall anywhere in the period.
TEST (EffectGrainPitch, DeGlitchAlignsEachGrainWithTheLastOneOfItsStep)
{
    constexpr double rate = 48000.0, frequency = 220.0;
    const double period = rate / frequency;

    for (const bool aligned : {true, false})
    {
        SCOPED_TRACE (aligned ? "De-Glitch On" : "De-Glitch Off");
        GrainRig rig (
            {"Pitch=7", "Delay=0.1", "Random Delay=50", aligned ? "De-Glitch=On" : "De-Glitch=Off"});
        GrainTracker tracker;
        double worst = 1.0;
        int compared = 0;
        rig.run (sine (frequency, 96000, rate), 1,
                 [&] (int64_t last, int frames)
                 {
                     const auto seen = tracker.update (rig.grain, last, frames);

                     for (const auto& fresh : seen)
                     {
                         if (!fresh.isNew || last < 12000)
                             continue;

                         // The newest older grain with the same step: the one that started last.
                         const SeenGrain* older = nullptr;

                         for (const auto& s : seen)
                             if (!s.isNew && s.state.step == fresh.state.step &&
                                 (older == nullptr || s.state.phase < older->state.phase))
                                 older = &s;

                         if (older == nullptr)
                             continue;

                         ++compared;
                         worst =
                             std::min (worst, std::cos (2.0 * M_PI * (fresh.delay - older->delay) / period));
                     }
                 });
        EXPECT_GT (compared, 20);

        if (aligned)
            EXPECT_GT (worst, 0.95);
        else
            EXPECT_LT (worst, 0.5);
    }
}

// With a grid each grain after the first starts so that a fifth of it has passed at a grid line
// of the song position, counted from the anchor when one is set, else from the last bar start —
// to the sample, also for grains that start inside an engine block.
TEST (EffectGrainPitch, GridStartsGrainsOnTheSongPosition)
{
    const struct
    {
        const char* grid;
        double beats, anchor, barStart, start;
    } cases[] = {
        {"16", 0.25, -1.0, 0.0, 0.0},
        {"8T", 1.0 / 3.0, 0.1, 0.0, 0.0},
        {"32", 0.125, -1.0, 3.0, 5.3},
        {"16T", 1.0 / 6.0, 2.05, 0.0, 1.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.grid);
        GrainRig rig ({std::string ("Snap To Grid=") + c.grid});
        rig.context.context.scriptBarStart = c.anchor;
        rig.context.context.barStart = c.barStart;
        rig.context.context.beatPosition = c.start;
        const double reference = c.anchor >= 0.0 ? c.anchor : c.barStart;
        const double beatsPerSample = rig.context.context.beatsPerSample;
        const auto started = startedGrains (rig, sine (300.0, 96000, 48000.0), 64);
        ASSERT_GT (started.size(), 10u);
        size_t checked = 0;

        for (size_t i = 1; i < started.size(); ++i)
        {
            // A grain's start is set when the one before it starts; up to the reference the grid
            // counts from there instead.
            if (c.start + static_cast<double> (started[i - 1].startSample) * beatsPerSample <= reference)
                continue;

            const double length = 2.0 / started[i].state.increment;
            const double beat =
                c.start + (static_cast<double> (started[i].startSample) + 0.2 * length) * beatsPerSample;
            const double offGrid = std::fmod (beat - reference, c.beats);
            const double samplesPast = std::min (offGrid, c.beats - offGrid) / beatsPerSample;
            EXPECT_LE (samplesPast, 2.0) << "grain " << i << " at " << started[i].startSample;
            ++checked;
        }

        EXPECT_GT (checked, 8u);
    }
}

// The grid's arithmetic at the ends of the tempo range: a grid step shorter than half a sample
// still moves the wait on (the grains keep coming, one a sample, and the block returns), a
// tempo-tracked grain at a crawl is held to the line, and 20 bpm keeps a steady flow.
TEST (EffectGrainPitch, ExtremeTemposAndRatesKeepRunning)
{
    const struct
    {
        double rate, tempo;
        std::vector<std::string> rows;
    } cases[] = {
        {48000.0, 1.0e7, {"Snap To Grid=32", "Tempo Track=On", "Density=4", "Grain Size=8"}},
        {48000.0, 1.0e7, {"Snap To Grid=4", "Sync=beats", "Delay=4"}},
        {48000.0, 1.0e-3, {"Snap To Grid=4", "Tempo Track=On", "Sync=beats", "Delay=4", "Pitch=12"}},
        {48000.0, 20.0, {"Snap To Grid=16", "Tempo Track=On", "Sync=beats", "Delay=1", "Density=2"}},
        {4000.0, 120.0, {"Low Cut=2000", "Feedback=100", "Density=4"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.tempo) + " bpm at " + std::to_string (c.rate));
        GrainRig rig (c.rows, c.rate, c.tempo);
        const auto started = startedGrains (rig, noise (static_cast<int> (2.0 * c.rate), c.rate), 64);
        const auto output = rig.run (noise (static_cast<int> (c.rate), c.rate));
        float peak = 0.0f;

        for (const auto& channel : output)
            for (float sample : channel)
            {
                ASSERT_TRUE (std::isfinite (sample));
                peak = std::max (peak, std::abs (sample));
            }

        EXPECT_LT (peak, 3.0f);
        EXPECT_GE (rig.grain.samplesToNextGrain, 0);
        EXPECT_LE (rig.grain.samplesToNextGrain, static_cast<int64_t> (c.rate));

        for (const auto& s : started)
            EXPECT_LE (2.0 / s.state.increment, 0.5 * rig.grain.line.getSize() + 1.0);
    }
}

// Density 0 starts no grain after the one that is due, with a grid as without one; raising the
// Density again brings the grains back within a quarter second.
TEST (EffectGrainPitch, DensityZeroStopsNewGrainsWithOrWithoutAGrid)
{
    for (const char* grid : {"Off", "16", "32"})
    {
        SCOPED_TRACE (grid);
        GrainRig rig ({"Density=0", std::string ("Snap To Grid=") + grid});
        const auto started = startedGrains (rig, sine (300.0, 48000, 48000.0), 64);
        ASSERT_EQ (started.size(), 1u);
        EXPECT_EQ (started[0].startSample, 0);
        EXPECT_EQ (rig.grain.grainCount, 0);

        setNumber (rig.grain, "Density", 0.5);
        const auto again = startedGrains (rig, sine (300.0, 24000, 48000.0), 64);
        ASSERT_FALSE (again.empty());
        EXPECT_LE (again[0].startSample, 48000 + 12000 + 64);
    }
}

// The alternation sign turns direction, pan side and octave together: "Alt." with a full Alt. Pan
// and Alt. Pitch gives forward grains an octave down on the right, then reverse grains an octave
// up on the left. Forward and Reverse keep their way; Random takes both, not in turn.
TEST (EffectGrainPitch, DirectionsAndTheAlternation)
{
    {
        GrainRig rig ({"Direction=Alt.", "Alt. Pan=100", "Alt. Pitch=12"});
        const auto started = startedGrains (rig, sine (300.0, 48000, 48000.0), 64);
        ASSERT_GT (started.size(), 10u);

        for (size_t i = 0; i < started.size(); ++i)
        {
            SCOPED_TRACE (i);
            const bool first = i % 2 == 0;
            EXPECT_NEAR (2.0f * started[i].state.step, first ? -0.5f : 2.0f, 1.0e-4f);
            EXPECT_FLOAT_EQ (first ? started[i].state.rightGain : started[i].state.leftGain, 0.5f * 2.2929f);
            EXPECT_FLOAT_EQ (first ? started[i].state.leftGain : started[i].state.rightGain, 0.5f * 0.2929f);
        }
    }

    const struct
    {
        const char* direction;
        bool forwardSeen, reverseSeen;
    } cases[] = {{"Forward", true, false}, {"Reverse", false, true}, {"Random", true, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.direction);
        GrainRig rig ({std::string ("Direction=") + c.direction, "Pitch=5"});
        const auto started = startedGrains (rig, sine (300.0, 96000, 48000.0), 64);
        ASSERT_GT (started.size(), 20u);
        int forward = 0, reverse = 0, turns = 0;

        for (size_t i = 0; i < started.size(); ++i)
        {
            EXPECT_NEAR (std::abs (2.0 * started[i].state.step), std::pow (2.0, 5.0 / 12.0), 1.0e-3);
            (started[i].state.step < 0.0f ? forward : reverse) += 1;

            if (i > 0 && (started[i].state.step < 0.0f) != (started[i - 1].state.step < 0.0f))
                ++turns;
        }

        EXPECT_EQ (forward > 0, c.forwardSeen);
        EXPECT_EQ (reverse > 0, c.reverseSeen);
        EXPECT_LT (turns, static_cast<int> (started.size()) - 1);
    }
}

// With eight grains sounding the next one is skipped, but its draw, spacing and sign flip still
// happen: random sizes at the largest density fill every slot now and then, and "Alt." then gives
// two grains of one direction in a row.
TEST (EffectGrainPitch, AFullSetOfGrainsSkipsOneButKeepsAlternating)
{
    GrainRig rig ({"Density=4", "Random Size=100", "Direction=Alt."});
    GrainTracker tracker;
    std::vector<SeenGrain> started;
    int fullest = 0;
    rig.run (sine (300.0, 96000, 48000.0), 1,
             [&] (int64_t last, int frames)
             {
                 fullest = std::max (fullest, rig.grain.grainCount);

                 for (const auto& s : tracker.update (rig.grain, last, frames))
                     if (s.isNew)
                         started.push_back (s);
             });
    EXPECT_EQ (fullest, EffectGrainPitch::maxGrains);
    int repeats = 0;

    for (size_t i = 1; i < started.size(); ++i)
        if ((started[i].state.step < 0.0f) == (started[i - 1].state.step < 0.0f))
            ++repeats;

    EXPECT_GT (repeats, 0);
    EXPECT_LT (repeats, static_cast<int> (started.size()) / 2);
}

// Each grain's base gain: 0.5 up to an overlap of 1, then 0.575 - 0.075 m (0.275 at Density 1,
// an overlap of 4); a random pan stays within its range and is held to the sides.
TEST (EffectGrainPitch, GrainGainsFollowDensityAndPan)
{
    const struct
    {
        const char* density;
        float gain;
    } cases[] = {{"0.25", 0.5f}, {"1", 0.5f}, {"2", 0.425f}, {"4", 0.275f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.density);
        GrainRig rig ({std::string ("Density=") + c.density});
        const auto started = startedGrains (rig, sine (300.0, 9600, 48000.0), 64);
        ASSERT_FALSE (started.empty());

        for (const auto& s : started)
        {
            EXPECT_FLOAT_EQ (s.state.leftGain, c.gain);
            EXPECT_FLOAT_EQ (s.state.rightGain, c.gain);
        }
    }

    GrainRig rig ({"Random Pan=50", "Density=2"});
    const auto started = startedGrains (rig, sine (300.0, 96000, 48000.0), 64);
    ASSERT_GT (started.size(), 20u);
    bool left = false, right = false;

    for (const auto& s : started)
    {
        // v = (l - r) / 2 base, |v| at most 4 t² = 0.25 for t = 0.5.
        const double v = (s.state.leftGain - s.state.rightGain) / (2.0 * 0.425);
        EXPECT_LE (std::abs (v), 0.25 + 1.0e-5);
        left = left || v > 0.05;
        right = right || v < -0.05;
    }

    EXPECT_TRUE (left && right);
}

// The limiter's curve peaks at 1.0 (an envelope of 1.5 times its gain of 1/1.5), so a steady loud
// tone, even fed back fully, leaves it at or below 1.0; after a loud passage Limiter 1 recovers over
// about a second, the shortest setting within milliseconds.
TEST (EffectGrainPitch, LimiterHoldsSteadyTonesToUnityAndReleasesOverItsTime)
{
    constexpr double rate = 48000.0;

    for (const char* feedback : {"0", "100"})
    {
        SCOPED_TRACE (feedback);
        GrainRig rig ({"Dry=-100", std::string ("Feedback=") + feedback});
        const auto output = rig.run (sine (200.0, 96000, rate, 3.0f));
        float peak = 0.0f;

        for (const auto& channel : output)
            for (size_t i = 24000; i < channel.size(); ++i)
                peak = std::max (peak, std::abs (channel[i]));

        EXPECT_LE (peak, 1.01f);
        EXPECT_GT (peak, 0.9f);
    }

    const struct
    {
        const char* limiter;
        double lowest, highest;
    } cases[] = {{"1", 0.0, 0.7}, {"0.01", 0.97, 1.03}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.limiter);
        GrainRig rig ({"Dry=-100", std::string ("Limiter=") + c.limiter});
        auto input = sine (200.0, static_cast<int> (5.0 * rate), rate, 0.1f);

        for (auto& channel : input)
            for (size_t i = 0; i < 24000; ++i)
                channel[i] *= 40.0f;

        const auto output = rig.run (input);
        const double soon = toneLevel (output[0], 200.0, rate, 38400, 38400 + 4800);
        const double later = toneLevel (output[0], 200.0, rate, 216000, 216000 + 4800);
        EXPECT_NEAR (later, 0.1, 0.003);
        EXPECT_GE (soon / later, c.lowest);
        EXPECT_LE (soon / later, c.highest);
    }
}

// Switching Bypass from On to Off clears the drum edition's line, so grains read silence where the
// tone was; merely setting it Off again keeps the recording. The play edition keeps its line.
TEST (EffectGrainPitch, SwitchingBypassOffClearsTheLine)
{
    constexpr double rate = 48000.0;
    const auto tone = sine (300.0, 24000, rate);
    const auto silence = constant (0.0f, 72000);
    const struct
    {
        const char* what;
        Edition edition;
        bool toggle;
        bool cleared;
    } cases[] = {
        {"Off again", Edition::drum, false, false},
        {"On then Off", Edition::drum, true, true},
        {"On then Off, play edition", Edition::play, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setEdition (c.edition);
        GrainRig rig ({"Delay=1", "Dry=-100"});
        setEdition (Edition::drum);
        rig.run (tone);

        if (c.toggle)
            setNumber (rig.grain, "Bypass", 1);

        setNumber (rig.grain, "Bypass", 0);
        const auto output = rig.run (silence);
        // The tone comes back one second after it started, 0.5 s into the silence.
        const double level = toneLevel (output[0], 300.0, rate, 26400, 45600);

        if (c.cleared)
            EXPECT_LT (level, 1.0e-4);
        else
            EXPECT_GT (level, 0.4);
    }
}

// The tail runs six seconds after the last block with input or output: a delayed echo that comes
// out after the input stopped restarts it.
TEST (EffectGrainPitch, TheTailFollowsTheDelayedOutput)
{
    constexpr double rate = 8000.0;
    const struct
    {
        const char* delay;
        double seconds;
    } cases[] = {{"0", 0.0}, {"2", 2.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.delay);
        auto effect = makeEffect ("EffectGrainPitch", {std::string ("Delay=") + c.delay});
        const int touched = silentBlocksProcessed (*effect, rate, sine (300.0, 640, rate));
        const double seconds = touched * 64.0 / rate;
        EXPECT_GE (seconds, c.seconds + 6.0);
        EXPECT_LE (seconds, c.seconds + 6.5);
    }
}

TEST (EffectGrainPitch, ReferenceOutputs)
{
    expectGoldenSettings ({
        {"EffectGrainPitch", "default", {}},
        {"EffectGrainPitch",
         "short_up_deglitch",
         {"Grain Size=20", "Pitch=7", "Density=1", "Feedback=40", "Alt. Pan=60", "De-Glitch=On",
          "Low Cut=100"}},
        {"EffectGrainPitch",
         "random_grid",
         {"Grain Size=15", "Direction=Random", "Random Pitch=5", "Random Pan=80", "Random Size=60",
          "Random Delay=50", "Delay=0.02", "Snap To Grid=32", "Mix=70", "Limiter=0.2"}},
        {"EffectGrainPitch",
         "alternate_tempo",
         {"Direction=Alt.", "Alt. Pitch=12", "Tempo Track=On", "Grain Size=30", "Sync=beats", "Delay=0.05",
          "Dry=-6", "Wet=3"}},
    });

    // The play edition draws every random choice from the 15-bit generator.
    setEdition (Edition::play);
    expectGoldenSettings ({
        {"EffectGrainPitch",
         "play_random_grid",
         {"Grain Size=15", "Direction=Random", "Random Pitch=5", "Random Pan=80", "Random Size=60",
          "Random Delay=50", "Delay=0.02", "Snap To Grid=32", "Mix=70", "Limiter=0.2"}},
    });
    setEdition (Edition::drum);
}

// Each random control swings to both sides of where it is centred, in both editions (the play
// edition's 15-bit draws cover the span of the engine generator's 31-bit ones): Random Pan sends
// grains left and right, Random Pitch up and down by up to an octave, Random Size makes them
// shorter and longer than the nominal length, and Random Delay starts them anywhere from the delay
// down to none. The random direction still takes both ways, and the play edition leaves the
// engine's generator alone.
TEST (EffectGrainPitch, RandomControlsSwingBothWaysInBothEditions)
{
    constexpr double rate = 48000.0;
    // Grain Size 0.6 (the default): 8 ms × e^(4.60517 × 0.6).
    const double nominal = 0.008 * std::exp (4.60517 * 0.6) * rate;

    for (const auto edition : {Edition::drum, Edition::play})
    {
        SCOPED_TRACE (edition == Edition::play ? "play" : "drum");
        resetEngineRandom();
        const uint32_t firstEngineDraw = drawEngineRandom();
        setEdition (edition);
        GrainRig rig ({"Random Pan=200", "Random Pitch=12", "Random Size=100", "Random Delay=100", "Delay=1",
                       "Direction=Random", "Density=2"},
                      rate);
        setEdition (Edition::drum);
        const double delay = rig.grain.delaySamples;
        ASSERT_NEAR (delay, rate, 1.0);
        const auto started = startedGrains (rig, sine (300.0, 192000, rate), 64);
        ASSERT_GT (started.size(), 30u);
        int left = 0, right = 0, up = 0, down = 0, shorter = 0, longer = 0, nearer = 0, farther = 0;
        int forward = 0, reverse = 0;

        for (const auto& s : started)
        {
            // Density 2, an overlap of 2: base gain 0.425, v = (l - r) / (2 × base), held to ±1.
            const double v = (s.state.leftGain - s.state.rightGain) / (2.0 * 0.425);
            const double octaves = std::log2 (std::abs (2.0 * s.state.step));
            const double length = 2.0 / s.state.increment;
            EXPECT_LE (std::abs (v), 1.0 + 1.0e-5);
            EXPECT_LE (std::abs (octaves), 1.0 + 1.0e-3);
            EXPECT_LE (length, 4.0 * nominal + 1.0);
            EXPECT_GE (length, 0.25 * nominal - 1.0);
            left += v > 0.1 ? 1 : 0;
            right += v < -0.1 ? 1 : 0;
            up += octaves > 0.1 ? 1 : 0;
            down += octaves < -0.1 ? 1 : 0;
            shorter += length < 0.8 * nominal ? 1 : 0;
            longer += length > 1.25 * nominal ? 1 : 0;
            nearer += s.delay < 0.5 * delay ? 1 : 0;
            farther += s.delay > 0.5 * delay ? 1 : 0;
            (s.state.step < 0.0f ? forward : reverse) += 1;
        }

        EXPECT_GT (left, 0);
        EXPECT_GT (right, 0);
        EXPECT_GT (up, 0);
        EXPECT_GT (down, 0);
        EXPECT_GT (shorter, 0);
        EXPECT_GT (longer, 0);
        EXPECT_GT (nearer, 0);
        EXPECT_GT (farther, 0);
        EXPECT_GT (forward, 0);
        EXPECT_GT (reverse, 0);

        // The rig started the generators afresh; a play edition's run took nothing from the engine's.
        if (edition == Edition::play)
            EXPECT_EQ (drawEngineRandom(), firstEngineDraw);
    }
}
