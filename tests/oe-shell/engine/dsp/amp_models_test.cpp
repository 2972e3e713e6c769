/*
 * Checks the tube transfer tables and the four guitar amplifier models by feeding them generated
 * signals and known knob settings. A model is created, prepared by reset, knobs and snapshot in
 * that order, and then processes its signal in place, block by block. Tests look either at the
 * output or at the smoothed gains and volume. Where one run is compared with a freshly made
 * amplifier the match must be exact, sample by sample, so any state left over from earlier
 * processing shows up.
 */
#include <engine/dsp/amp_models.h>
#include <engine/dsp/tube_tables.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace OndrelEngine;

namespace
{
/** 44.1 kHz oversampled four times, the usual processing rate. */
constexpr double processingRate = 176400.0;
constexpr float processingPeriod = static_cast<float> (1.0 / processingRate);
// With four times oversampling this is 512 samples at the original rate.
constexpr int blockSize = 2048;
constexpr double pi = 3.14159265358979323846;

enum class Model
{
    fender,
    vox,
    marshall,
    hotRod
};

// The tests loop over this list, so a model missing here is left out of them; the allocation test
// also counts on four entries.
constexpr Model allModels[] = {Model::fender, Model::vox, Model::marshall, Model::hotRod};

std::unique_ptr<GuitarAmp> makeModel (Model model)
{
    switch (model)
    {
        case Model::fender:
            return std::make_unique<Fender>();
        case Model::vox:
            return std::make_unique<Vox>();
        case Model::marshall:
            return std::make_unique<Marshall>();
        case Model::hotRod:
            // The last model is made after the switch, so the function returns an amplifier on
            // every path.
            break;
    }

    return std::make_unique<MarshallHotRod>();
}

std::string nameOf (Model model)
{
    // Indexed by the enumerator's value, so the names must stay in the order of Model.
    const char* names[] = {"Fender", "Vox", "Marshall", "MarshallHotRod"};
    return names[static_cast<int> (model)];
}

// The tests fill this by position: gain, bass, mid, treble, volume. Empty braces leave every knob
// in the middle.
struct Knobs
{
    float gain = 0.5f, bass = 0.5f, mid = 0.5f, treble = 0.5f, volume = 0.5f;
};

/** What the owning module does on preparing: reset, every knob, snapshot. */
void prepare (GuitarAmp& amp, const Knobs& knobs, float period = processingPeriod)
{
    // The reset comes first because it sets the sample period and clears the chain. The knobs
    // follow by number, 0 to 4 in the order of values, and the snapshot ends the glide so that
    // processing starts on the new settings.
    amp.reset (period);
    const float values[] = {knobs.gain, knobs.bass, knobs.mid, knobs.treble, knobs.volume};

    for (int number = 0; number < 5; ++number)
        amp.setParameter (number, values[number]);

    amp.snapshot();
}

std::vector<float> sine (double frequency, double amplitude, int length)
{
    std::vector<float> signal (static_cast<size_t> (length));

    // The phase is worked out from the index for each sample, not summed up, so rounding errors
    // don't grow along the signal.
    for (int i = 0; i < length; ++i)
        signal[static_cast<size_t> (i)] =
            static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * i / processingRate));

    return signal;
}

// The last block may be shorter: 20000 samples make nine blocks of 2048 and one of 1568.
void processInBlocks (GuitarAmp& amp, std::vector<float>& signal)
{
    const int length = static_cast<int> (signal.size());

    for (int start = 0; start < length; start += blockSize)
        amp.process (signal.data() + start, std::min (blockSize, length - start));
}

/** The level in dB at which a model passes a steady sine, measured by correlation once the
    filters and bias trackers have settled. */
double responseDb (Model model, const Knobs& knobs, double frequency, double amplitude)
{
    auto amp = makeModel (model);
    prepare (*amp, knobs);
    const int settle = static_cast<int> (processingRate * 0.4);
    // A fifth of a second holds whole cycles of the test frequencies, 16 of them at 80 Hz, so a
    // constant offset and the harmonics cancel out of the sums.
    const int measure = static_cast<int> (processingRate * 0.2);
    auto signal = sine (frequency, amplitude, settle + measure);
    processInBlocks (*amp, signal);

    // Correlating with both cosine and sine finds the level whatever phase shift the amplifier's
    // filters add.
    double re = 0.0, im = 0.0;

    for (int i = settle; i < settle + measure; ++i)
    {
        const double phase = 2.0 * pi * frequency * i / processingRate;
        re += signal[static_cast<size_t> (i)] * std::cos (phase);
        im += signal[static_cast<size_t> (i)] * std::sin (phase);
    }

    // A sine of amplitude A sums to A * measure / 2, so doubling and dividing by measure gives A
    // back. Divided by the input amplitude it is the gain: 0 dB for an unchanged level, about 6 dB
    // for twice the level.
    return 20.0 * std::log10 (2.0 * std::sqrt (re * re + im * im) / measure / amplitude);
}
} // namespace

//==============================================================================
TEST (TubeTables, PassThroughTheTellingValuesAndFallInBetween)
{
    struct Case
    {
        TubeStage stage;
        int curve;
        float values[6]; // at the entries 0, 333, 334, 400, 1000 and 3666
    };

    const int entries[] = {0, 333, 334, 400, 1000, 3666};
    // The two Fender stages are expected to share curve 4, hence their equal rows. In every row
    // the sign changes between entries 333 and 334, which is where the input passes through zero.
    const Case cases[] = {
        {TubeStage::vox, 1, {2.31959f, 0.01f, -0.02001f, -2.32773f, -5.81662f, -7.91657f}},
        {TubeStage::marshallSecond, 2, {2.19726f, 0.00999f, -0.02002f, -2.51347f, -3.57979f, -5.00982f}},
        {TubeStage::marshallFirst, 3, {2.87431f, 0.00999f, -0.02002f, -2.06025f, -20.56842f, -27.94285f}},
        {TubeStage::fenderFirst, 4, {1.90986f, 0.01f, -0.02002f, -1.77669f, -2.57855f, -3.72334f}},
        {TubeStage::fenderSecond, 4, {1.90986f, 0.01f, -0.02002f, -1.77669f, -2.57855f, -3.72334f}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("stage " + std::to_string (static_cast<int> (c.stage)) + ", curve " +
                      std::to_string (c.curve));
        const auto& table = getTubeTable (c.stage);

        // The expected values are written to five decimals, so the tolerance is half a unit of the
        // last one.
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR (table[static_cast<size_t> (entries[k])], c.values[k], 5.0e-6f)
                << "entry " << entries[k];

        // One entry past the end repeats the last, so a linear reading that starts at 3666 stays
        // at the end value.
        EXPECT_EQ (table[3667], table[3666]);

        // Every curve must fall strictly over its whole length, as each stage inverts its signal;
        // two equal neighbours already fail.
        for (size_t i = 0; i + 1 <= 3666; ++i)
            ASSERT_LT (table[i + 1], table[i]) << "entry " << i + 1;

        // a gain of −1 around rest, as a triode stage's small signal sees it
        EXPECT_NEAR ((readTube (table, 0.01) - readTube (table, -0.01)) / 0.02, -1.0, 0.02);
    }
}

TEST (TubeTables, InputsBeyondTheTableReadItsEnds)
{
    const auto& table = getTubeTable (TubeStage::marshallFirst);

    struct Case
    {
        double input;
        float expected;
    };

    // The first and fifth inputs lie just outside the two ends. Infinity and NaN must be caught
    // before an index is made, since converting them to an integer is undefined, and NaN is
    // expected to read the lower end.
    const Case cases[] = {
        {-10.011, table[0]},
        {-1.0e6, table[0]},
        {-std::numeric_limits<double>::infinity(), table[0]},
        {std::numeric_limits<double>::quiet_NaN(), table[0]},
        {100.1, table[3666]},
        {1.0e9, table[3666]},
        {std::numeric_limits<double>::infinity(), table[3666]},
    };

    for (const auto& c : cases)
        EXPECT_EQ (readTube (table, c.input), c.expected) << "input " << c.input;

    // between entries the reading is linear
    const float halfway = readTubeAt (table, 400.5);
    EXPECT_FLOAT_EQ (halfway, table[400] + (table[401] - table[400]) * 0.5f);
}

//==============================================================================
TEST (GuitarAmps, SilenceStaysSilent)
{
    const Knobs settings[] = {
        {},
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {0.05f, 0.0f, 0.0f, 0.0f, 1.0f},
    };

    // the module adds 1e-8 to every input sample; a plain zero must be as quiet
    const float inputs[] = {1.0e-8f, 0.0f};
    // About 1.2 seconds: 211680 samples make 103 whole blocks, long enough to see both the
    // settling and the rest after it.
    const int blocks = static_cast<int> (processingRate * 1.2) / blockSize;

    for (const auto model : allModels)
        for (const auto& knobs : settings)
            for (const auto input : inputs)
            {
                SCOPED_TRACE (nameOf (model) + " gain " + std::to_string (knobs.gain) + " input " +
                              std::to_string (input));
                auto amp = makeModel (model);
                prepare (*amp, knobs);
                std::vector<float> block (blockSize);
                float loudest = 0.0f, lastPeak = 0.0f;

                for (int b = 0; b < blocks; ++b)
                {
                    // Processing overwrites the block, so it is filled again each time; otherwise
                    // the amplifier would be fed its own output.
                    std::fill (block.begin(), block.end(), input);
                    amp->process (block.data(), blockSize);
                    lastPeak = 0.0f;

                    for (const auto sample : block)
                        lastPeak = std::max (lastPeak, std::abs (sample));

                    // loudest covers the whole run with its start, while lastPeak ends up as the
                    // peak of the final block. That is why the first limit is a hundred times
                    // wider than the second.
                    loudest = std::max (loudest, lastPeak);
                }

                EXPECT_LT (loudest, 1.0e-7f) << "no thump while the bias trackers settle";
                EXPECT_LT (lastPeak, 1.0e-9f);
            }
}

TEST (GuitarAmps, LoudSineGivesBoundedFiniteSound)
{
    // each push-pull pair is a difference of two tangents; the British chain's output high-pass
    // can add at most that much again
    struct Case
    {
        Model model;
        float bound;
    };

    const Case cases[] = {
        {Model::fender, 2.0f}, {Model::vox, 2.0f}, {Model::marshall, 4.0f}, {Model::hotRod, 4.0f}};
    const float gains[] = {0.3f, 1.0f};

    for (const auto& c : cases)
        for (const auto gain : gains)
        {
            SCOPED_TRACE (nameOf (c.model) + " gain " + std::to_string (gain));
            auto amp = makeModel (c.model);
            prepare (*amp, {gain, 1.0f, 1.0f, 1.0f, 1.0f});

            // forty times past the ends of the tube tables, with a full-scale impulse burst
            auto signal = sine (110.0, 4000.0, static_cast<int> (processingRate));
            // This value is still a finite float but its square is not, as floats end near 3.4e38.
            // A stage that multiplied it in single precision before limiting would give infinity
            // or NaN.
            std::fill (signal.begin() + 1000, signal.begin() + 1100, 1.0e30f);
            processInBlocks (*amp, signal);

            float loudest = 0.0f;

            for (const auto sample : signal)
            {
                // Checked before the maximum is taken, because std::max keeps its first argument
                // when the second is NaN and would hide it.
                ASSERT_TRUE (std::isfinite (sample));
                loudest = std::max (loudest, std::abs (sample));
            }

            EXPECT_LE (loudest, c.bound);
            // Without a lower limit, an amplifier that fell silent after the burst would pass.
            EXPECT_GT (loudest, 0.1f) << "the amplifier must still make sound";
        }
}

TEST (GuitarAmps, ToneControlsLiftTheirOwnBand)
{
    enum Band
    {
        low,
        middle,
        high
    };

    // Indexed by Band, so the order must match: low, middle, high.
    const double bandFrequencies[] = {80.0, 800.0, 6000.0};

    struct Case
    {
        Model model;
        GuitarAmp::Parameter knob;
        Band lifted;
    };

    // The chains are driven softly (the British ones far more softly: their pre-amp gain is much
    // larger), so that the tone stack, not the distortion, shapes the spectrum. The other knobs sit
    // at the middle, mid at 0 (on the Vox a raised mid cuts into what the bass adds).
    const Case cases[] = {
        {Model::fender, GuitarAmp::bass, low},      {Model::fender, GuitarAmp::mid, middle},
        {Model::fender, GuitarAmp::treble, high},   {Model::vox, GuitarAmp::bass, low},
        {Model::vox, GuitarAmp::mid, middle},       {Model::vox, GuitarAmp::treble, high},
        {Model::marshall, GuitarAmp::bass, low},    {Model::marshall, GuitarAmp::mid, middle},
        {Model::marshall, GuitarAmp::treble, high}, {Model::hotRod, GuitarAmp::bass, low},
        {Model::hotRod, GuitarAmp::treble, high},
    };

    // Each case takes six measurements, three bands with the knob low and high. The hot rod has
    // cases for bass and treble but none for mid.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (nameOf (c.model) + " knob " + std::to_string (c.knob));
        const double amplitude = c.model == Model::fender || c.model == Model::vox ? 0.01 : 1.0e-5;
        double change[3];

        for (int band = 0; band < 3; ++band)
        {
            double levels[2];

            for (int setting = 0; setting < 2; ++setting)
            {
                Knobs knobs{0.2f, 0.5f, 0.0f, 0.5f, 0.5f};
                // Anything other than bass or mid ends up on treble, so a case for gain or volume
                // would turn the wrong knob.
                float* knob = c.knob == GuitarAmp::bass  ? &knobs.bass
                              : c.knob == GuitarAmp::mid ? &knobs.mid
                                                         : &knobs.treble;
                *knob = setting == 0 ? 0.1f : 0.9f;
                levels[setting] = responseDb (c.model, knobs, bandFrequencies[band], amplitude);
            }

            // Taking the difference in dB cancels what is the same for both settings, such as
            // gain, volume and the model's own response. A band going from -30 to -18 dB has
            // changed by 12.
            change[band] = levels[1] - levels[0];
        }

        for (int band = 0; band < 3; ++band)
        {
            if (band != c.lifted)
            {
                // Only the lead over the other bands counts, not their silence: a lift of 12 dB
                // passes beside 9 dB elsewhere but fails beside 10.5 dB.
                EXPECT_GT (change[c.lifted], change[band] + 2.0)
                    << "turning the knob up lifts band " << c.lifted << " by " << change[c.lifted]
                    << " dB, band " << band << " by " << change[band] << " dB";
            }
        }
    }
}

//==============================================================================
TEST (GuitarAmps, KnobLawsGiveTheGainsAndVolume)
{
    // The expected levels follow the square of the volume knob times a factor for each model: 2
    // for the Fender (0.5 gives 0.5), 16 for the Vox (0.25 gives 1) and 1 for both Marshalls (0.5
    // gives 0.25).
    struct Case
    {
        Model model;
        float gain, volume;
        double gain1, gain2, level;
    };

    // each gain law on both sides of its knee
    const Case cases[] = {
        {Model::fender, 0.5f, 0.5f, 0.8875, -0.6325, 0.5},
        {Model::fender, 1.0f, 1.0f, 1.0, 0.0, 2.0},
        {Model::vox, 0.05f, 0.5f, 0.1598, -0.1377965, 4.0},
        {Model::vox, 0.9f, 0.25f, 0.7804, -0.016984, 1.0},
        {Model::marshall, 0.1f, 0.5f, 0.75, -0.705944, 0.25},
        {Model::marshall, 0.5f, 1.0f, 1.0, -0.745, 1.0},
        {Model::hotRod, 0.5f, 0.5f, 0.4605, -0.3483125, 0.25},
        {Model::hotRod, 0.8f, 0.0f, 0.7048, -0.3292476, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (nameOf (c.model) + " gain " + std::to_string (c.gain));
        auto amp = makeModel (c.model);
        prepare (*amp, {c.gain, 0.5f, 0.5f, 0.5f, c.volume});

        // The snapshot in prepare has already put the current values on their targets, so the knob
        // laws can be read without processing a sample.
        EXPECT_NEAR (amp->getSmoothed (GuitarAmp::Smoothed::gain1).current, c.gain1, 1.0e-6);
        EXPECT_NEAR (amp->getSmoothed (GuitarAmp::Smoothed::gain2).current, c.gain2, 1.0e-6);
        EXPECT_NEAR (amp->getSmoothed (GuitarAmp::Smoothed::volume).current, c.level, 1.0e-6);
    }
}

TEST (GuitarAmps, GainAndVolumeGlideUnlessSnapped)
{
    const GuitarAmp::Smoothed smoothed[] = {GuitarAmp::Smoothed::gain1, GuitarAmp::Smoothed::gain2,
                                            GuitarAmp::Smoothed::volume};

    for (const auto model : allModels)
    {
        SCOPED_TRACE (nameOf (model));
        auto amp = makeModel (model);
        prepare (*amp, {0.05f, 0.5f, 0.5f, 0.5f, 0.2f});

        double start[3];

        for (int k = 0; k < 3; ++k)
            start[k] = amp->getSmoothed (smoothed[k]).current;

        // Turning a knob moves the target alone; the current value follows during processing.
        amp->setParameter (GuitarAmp::gain, 0.9f);
        amp->setParameter (GuitarAmp::volume, 0.9f);

        double target[3];

        for (int k = 0; k < 3; ++k)
        {
            target[k] = amp->getSmoothed (smoothed[k]).target;
            // Start and target must lie apart, or the glide checks below would pass without
            // anything moving.
            ASSERT_GT (std::abs (target[k] - start[k]), 0.01) << "value " << k;
            EXPECT_EQ (amp->getSmoothed (smoothed[k]).current, start[k]) << "no jump before processing";
        }

        // every call takes 0.0003 of the distance left per sample
        std::vector<float> block (blockSize, 0.0f);
        // The step is taken once per call, from the distance at its start. For a value going from
        // 0 to 1, 100 samples cover 3 % and reach 0.03.
        amp->process (block.data(), 100);
        double reached[3];

        for (int k = 0; k < 3; ++k)
        {
            reached[k] = amp->getSmoothed (smoothed[k]).current;
            EXPECT_NEAR (reached[k], start[k] + 100 * 0.0003 * (target[k] - start[k]), 1.0e-12)
                << "value " << k;
        }

        // The second call starts from the distance still left: 1000 samples cover 30 % of the
        // remaining 0.97, so the same value reaches 0.321.
        amp->process (block.data(), 1000);

        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR (amp->getSmoothed (smoothed[k]).current,
                         reached[k] + 1000 * 0.0003 * (target[k] - reached[k]), 1.0e-12)
                << "value " << k;

        // a call longer than 3333 samples settles on the target instead of passing it
        std::vector<float> longBlock (20000, 0.0f);
        // Here 20000 * 0.0003 would be six times the distance, so the step has to be limited to
        // the whole of it. The target must then be met exactly.
        amp->process (longBlock.data(), static_cast<int> (longBlock.size()));

        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (amp->getSmoothed (smoothed[k]).current, target[k]) << "value " << k;

        // snapshot makes a new setting apply at once
        amp->setParameter (GuitarAmp::gain, 0.15f);
        amp->setParameter (GuitarAmp::volume, 0.6f);
        amp->snapshot();

        for (int k = 0; k < 3; ++k)
        {
            const auto& value = amp->getSmoothed (smoothed[k]);
            EXPECT_EQ (value.current, value.target) << "value " << k;
            // Shows that the new settings were taken up, since current and target would also agree
            // if the knobs had been ignored.
            EXPECT_NE (value.target, target[k]) << "value " << k;
        }
    }
}

TEST (GuitarAmps, ResetStartsTheChainAfresh)
{
    // what came before a reset (sound, another rate) must leave no trace in what follows
    const Knobs knobs{0.7f, 0.3f, 0.6f, 0.8f, 0.7f};
    const auto input = sine (220.0, 0.5, 20000);
    // The first run is made at the same rate, at a higher one and at a lower one, so coefficients
    // kept from another rate would be noticed too.
    const float otherPeriods[] = {processingPeriod, static_cast<float> (1.0 / 192000.0),
                                  static_cast<float> (1.0 / 88200.0)};

    for (const auto model : allModels)
    {
        auto fresh = makeModel (model);
        prepare (*fresh, knobs);
        auto expected = input;
        processInBlocks (*fresh, expected);

        for (const auto period : otherPeriods)
        {
            SCOPED_TRACE (nameOf (model) + " first run at " + std::to_string (std::lround (1.0 / period)) +
                          " Hz");
            auto amp = makeModel (model);
            // The earlier run differs from the later one in knobs, frequency and level, to leave
            // as much behind in the filters as it can.
            prepare (*amp, {1.0f, 1.0f, 0.0f, 0.0f, 1.0f}, period);
            auto earlier = sine (90.0, 3.0, 15000);
            processInBlocks (*amp, earlier);

            prepare (*amp, knobs);
            EXPECT_EQ (amp->getSamplePeriod(), processingPeriod);
            auto output = input;
            processInBlocks (*amp, output);

            // The same calculations from the same state give the same bits, so no tolerance is
            // allowed; the first sample that differs ends the test.
            for (size_t i = 0; i < output.size(); ++i)
                ASSERT_EQ (output[i], expected[i]) << "sample " << i;
        }
    }
}

TEST (GuitarAmps, ABlockWithANaNOrInfinityLeavesNoTraceInTheNext)
{
    const Knobs knobs{0.7f, 0.3f, 0.6f, 0.8f, 0.7f};
    const auto input = sine (220.0, 0.5, blockSize);
    const float badValues[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};

    for (const auto model : allModels)
    {
        auto fresh = makeModel (model);
        prepare (*fresh, knobs);
        auto expected = input;
        // This is the first block after preparing. The amplifier fed a bad value must match it, so
        // it has to return to its prepared state and not carry on from where it was.
        fresh->process (expected.data(), blockSize);

        for (const auto bad : badValues)
        {
            SCOPED_TRACE (nameOf (model) + " fed " + std::to_string (bad));
            auto amp = makeModel (model);
            prepare (*amp, knobs);
            auto poisoned = sine (90.0, 0.5, blockSize);
            // The bad value sits inside the block, with good samples before and after it. The
            // output of this block is left unchecked; the one after it is compared.
            poisoned[100] = bad;
            amp->process (poisoned.data(), blockSize);

            auto output = input;
            amp->process (output.data(), blockSize);

            for (size_t i = 0; i < output.size(); ++i)
                ASSERT_EQ (output[i], expected[i]) << "sample " << i;
        }
    }
}

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
TEST (GuitarAmps, ProcessingAllocatesNothing)
{
    std::unique_ptr<GuitarAmp> amps[4];

    // Everything that may allocate, the models, their preparation and the signal, is done before
    // the counting starts.
    for (int m = 0; m < 4; ++m)
    {
        amps[m] = makeModel (allModels[m]);
        prepare (*amps[m], {});
    }

    auto signal = sine (330.0, 2.0, blockSize);

    const int allocations = svtest_alloc::countAllocationsDuring (
        [&]
        {
            for (int block = 0; block < 200; ++block)
                for (auto& amp : amps)
                {
                    // Since 5 and 11 share no factor, 55 blocks pair each knob with each of the
                    // values 0 to 1 in steps of a tenth; 200 blocks go through all pairs more than
                    // three times.
                    amp->setParameter (block % 5, static_cast<float> (block % 11) / 10.0f);

                    // Blocks 0, 17 and so on up to 187 jump to the new setting and the others
                    // glide, so both ways of taking a change are counted.
                    if (block % 17 == 0)
                        amp->snapshot();

                    // The signal is processed in place by one amplifier after another, so each
                    // gets the output of the one before. Its content doesn't matter here.
                    amp->process (signal.data(), blockSize);
                }
        });

    EXPECT_EQ (allocations, 0);
}
#endif
