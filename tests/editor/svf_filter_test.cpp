#include <editor/z_filter_svf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace svffiltertest
{
constexpr double pi = juce::MathConstants<double>::pi;

std::unique_ptr<ZFilter_SVF_TwoPole_TanDrive> makeFilter (float rate, float lp, float bp, float hp)
{
    auto filter = std::make_unique<ZFilter_SVF_TwoPole_TanDrive> ("Filter_SVF_TwoPole (LPF)");
    filter->sampleRate = rate;
    filter->inverseSampleRate = 1.0f / rate;
    filter->lowPassGain = lp;
    filter->bandPassGain = bp;
    filter->highPassGain = hp;
    return filter;
}

/** The peak output over the last half of a sine of the amplitude run through the filter. */
float steadyPeak (ZFilter_SVF_TwoPole_TanDrive& filter, double frequency, float amplitude, int numSamples)
{
    float peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto y = filter.processSample (amplitude * (float) std::sin (2.0 * pi * frequency * i / filter.sampleRate));

        if (i >= numSamples / 2)
            peak = std::max (peak, std::abs (y));
    }

    return peak;
}
} // namespace svffiltertest

using namespace svffiltertest;

TEST (StateVariableFilter, ANewFilterIsASilentLowPassWithUnityDriveAndCeilingTwo)
{
    auto filter = makeFilter (48000.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ (filter->getName(), "Filter_SVF_TwoPole (LPF)");
    EXPECT_EQ (filter->g, 1.0f);
    EXPECT_EQ (filter->k, 0.0f);
    EXPECT_EQ (filter->normaliser, 1.0f);
    EXPECT_EQ (filter->drive, 1.0f);
    EXPECT_EQ (filter->ceiling, 2.0f);
    EXPECT_EQ (filter->s1, 0.0f);
    EXPECT_EQ (filter->s2, 0.0f);
}

TEST (StateVariableFilter, DampingComesFromTheConstantJustBelowOneFifth)
{
    auto filter = makeFilter (48000.0f, 1.0f, 0.0f, 0.0f);

    // 2 / 0.2f would round to exactly 10; the constant below 0.2 gives the next float up.
    filter->setCutoffAndResonance (1000.0f, 0.0f);
    EXPECT_EQ (filter->k, 10.000001f);
    EXPECT_FLOAT_EQ (filter->g, std::tan (1000.0f * 3.1415927f / 48000.0f));
    EXPECT_FLOAT_EQ (filter->normaliser, 1.0f / ((filter->k + filter->g) * filter->g + 1.0f));

    filter->setCutoffAndResonance (1000.0f, 1.0f);
    EXPECT_NEAR (filter->k, 2.0 / 20.2, 1.0e-6); // Q about 10.1
}

TEST (StateVariableFilter, SteadyResponsesOfTheThreeOutputs)
{
    const struct
    {
        const char* name;
        float lp, bp, hp;
        float input;
        float expected;
    } dcCases[] = {
        // The shaper stays in the path: DC 1 through the low-pass settles at 2 tanh (0.5).
        {"low-pass DC", 1.0f, 0.0f, 0.0f, 1.0f, 2.0f * std::tanh (0.5f)},
        {"high-pass removes DC", 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
        {"band-pass removes DC", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    };

    for (const auto& c : dcCases)
    {
        SCOPED_TRACE (c.name);
        auto filter = makeFilter (48000.0f, c.lp, c.bp, c.hp);
        filter->setCutoffAndResonance (2000.0f, 0.3f);
        float y = 0.0f;

        for (int i = 0; i < 48000; ++i)
            y = filter->processSample (c.input);

        EXPECT_NEAR (y, c.expected, 1.0e-4f);
    }

    // Resonance 0 is a Q of 0.1: small signals at the cutoff come out of the low-pass 20 dB down.
    for (float cutoff : {200.0f, 1000.0f, 5000.0f})
    {
        SCOPED_TRACE (cutoff);
        auto filter = makeFilter (48000.0f, 1.0f, 0.0f, 0.0f);
        filter->setCutoffAndResonance (cutoff, 0.0f);
        EXPECT_NEAR (steadyPeak (*filter, cutoff, 0.01f, 48000) / 0.01f, 0.1f, 0.01f);
    }
}

TEST (StateVariableFilter, DriveAndCeilingShapeTheOutput)
{
    const struct
    {
        float drive, ceiling, input;
    } cases[] = {
        {1.0f, 2.0f, 10.0f}, {1.0f, 1.0f, 10.0f}, {7.943282f, 1.0f, 0.2f}, {1.0f, 2.0f, -10.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.drive) + " " + juce::String (c.ceiling) + " " + juce::String (c.input));
        auto filter = makeFilter (48000.0f, 1.0f, 0.0f, 0.0f);
        filter->setCutoffAndResonance (16000.0f, 0.0f);
        filter->drive = c.drive;
        filter->ceiling = c.ceiling;
        float y = 0.0f;

        for (int i = 0; i < 4800; ++i)
            y = filter->processSample (c.input);

        // The low-pass settles at the input, which the shaper then bends.
        EXPECT_NEAR (y, c.ceiling * std::tanh (c.input * c.drive / c.ceiling), 1.0e-4f);
    }
}

TEST (StateVariableFilter, CoefficientUpdatesKeepTheState)
{
    auto moved = makeFilter (44100.0f, 1.0f, 0.0f, 0.0f);
    auto fixed = makeFilter (44100.0f, 1.0f, 0.0f, 0.0f);
    moved->setCutoffAndResonance (500.0f, 0.5f);
    fixed->setCutoffAndResonance (500.0f, 0.5f);

    for (int i = 0; i < 100; ++i)
    {
        moved->processSample (1.0f);
        fixed->processSample (1.0f);
    }

    const auto s1 = moved->s1;
    const auto s2 = moved->s2;
    moved->setCutoffAndResonance (8000.0f, 0.1f);
    EXPECT_EQ (moved->s1, s1);
    EXPECT_EQ (moved->s2, s2);

    // The next sample starts from the kept state with the new response: it differs from the
    // old response's and from a silent filter's at the new cutoff.
    auto fresh = makeFilter (44100.0f, 1.0f, 0.0f, 0.0f);
    fresh->setCutoffAndResonance (8000.0f, 0.1f);
    const auto next = moved->processSample (1.0f);
    EXPECT_NE (next, fixed->processSample (1.0f));
    EXPECT_NE (next, fresh->processSample (1.0f));
}

TEST (StateVariableFilter, CutoffsAtOrAboveHalfTheRateAndBadRatesStayFinite)
{
    const struct
    {
        float rate, cutoff;
    } cases[] = {
        {32000.0f, 16000.0f}, // the effects' highest cutoff at a 32 kHz session
        {48000.0f, 24000.0f}, {44100.0f, 30000.0f}, {8000.0f, 16000.0f}, {48000.0f, -50.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, cutoff " + juce::String (c.cutoff));
        for (int mode = 0; mode < 3; ++mode)
        {
            auto filter = makeFilter (c.rate, mode == 0 ? 1.0f : 0.0f, mode == 1 ? 1.0f : 0.0f, mode == 2 ? 1.0f : 0.0f);
            filter->setCutoffAndResonance (c.cutoff, 1.0f);
            EXPECT_TRUE (std::isfinite (filter->g));
            EXPECT_GE (filter->g, 0.0f);
            juce::Random random (7);

            for (int i = 0; i < 20000; ++i)
                ASSERT_TRUE (std::isfinite (filter->processSample (random.nextFloat() * 2.0f - 1.0f))) << i;

            EXPECT_LE (std::abs (filter->processSample (0.0f)), 2.0f);
        }
    }

    // At no sample rate the filter lets the samples through as they are.
    for (float rate : {0.0f, -44100.0f})
    {
        auto filter = makeFilter (rate, 1.0f, 0.0f, 0.0f);
        filter->inverseSampleRate = 0.0f;
        filter->setCutoffAndResonance (1000.0f, 0.5f);

        for (float x : {0.5f, -3.0f, 0.0f})
            EXPECT_EQ (filter->processSample (x), x);
    }
}
