#include "filter_test_rig.h"
#include "golden.h"

#include <engine/edition.h>
#include <engine/random.h>
#include <modules/filter_crossfade.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

using namespace OndrelEngine;
using namespace filter_rig;

namespace
{
using CrossfadeTest = FilterTest;

/** Channel c of every frame holds levels[c], so that an output frame shows the layer weights. */
void fillLayers (FilterRig& rig, const std::vector<float>& levels, int frames)
{
    for (size_t c = 0; c < levels.size(); ++c)
        std::fill (rig.work.channels[c], rig.work.channels[c] + frames, levels[c]);
}

// The position runs from the first layer (0) to just short of the last (1), so that a next layer
// always exists: 50 % over three mono layers is 0.99995, layer 0 weighted 0.00005 and layer 1
// 0.99995. "Equal Power" lifts the middle of a fade by (w − w²) × 0.828427 (both weights 0.7071
// halfway), and stereo layers are pairs of channels.
TEST_F (CrossfadeTest, FirstBlockWeighsTheTwoLayersAroundThePosition)
{
    struct Case
    {
        const char* what;
        double crossfade;
        double equalPower;
        int output;
        std::vector<float> levels;
        std::vector<float> expected;
    } cases[] = {
        {"50 % of three", 0.5, 0.0, 0, {1.0f, 10.0f, 100.0f}, {0.00005f * 1.0f + 0.99995f * 10.0f}},
        {"0 % of three", 0.0, 0.0, 0, {1.0f, 10.0f, 100.0f}, {1.0f}},
        {"100 % of three", 1.0, 0.0, 0, {1.0f, 10.0f, 100.0f}, {0.0001f * 10.0f + 0.9999f * 100.0f}},
        {"halfway between two, equal power", 0.5 / 0.9999, 1.0, 0, {1.0f, 1.0f}, {1.0f + 0.5f * 0.828427f}},
        {"two stereo pairs", 0.25 / 0.9999, 0.0, 1, {1.0f, 2.0f, 10.0f, 20.0f}, {0.75f + 2.5f, 1.5f + 5.0f}},
        {"NaN: the first layer", std::numeric_limits<double>::quiet_NaN(), 0.0, 0, {1.0f, 10.0f}, {1.0f}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilterRig rig ("FilterCrossfade");
        rig.set ("Crossfade", c.crossfade);
        rig.set ("Equal Power", c.equalPower);
        rig.set ("Output", c.output);
        rig.start();
        fillLayers (rig, c.levels, 64);
        rig.processBlock (64, static_cast<int> (c.levels.size()));

        ASSERT_EQ (rig.lastChannelCount, static_cast<int> (c.expected.size()));

        for (size_t channel = 0; channel < c.expected.size(); ++channel)
            for (int i = 0; i < 64; ++i)
                ASSERT_NEAR (rig.work.channels[channel][i], c.expected[channel],
                             2.0e-4f * c.expected[channel])
                    << "channel " << channel << " frame " << i;
    }
}

// After the first block the position glides towards a new target at a rate set by "Smooth",
// crossing from layer to layer without a jump; "Smooth" at its top freezes the position where
// the first block put it.
TEST_F (CrossfadeTest, PositionGlidesAcrossLayersAndSmoothFreezesIt)
{
    const std::vector<float> levels = {1.0f, 2.0f, 3.0f, 4.0f};

    for (const double smooth : {0.0, 0.3, 1.0})
    {
        SCOPED_TRACE (smooth);
        FilterRig rig ("FilterCrossfade");
        rig.set ("Smooth", smooth);
        rig.start();

        std::vector<float> out;

        for (int block = 0; block < 400; ++block)
        {
            if (block == 1)
                rig.set ("Crossfade", 1.0);

            fillLayers (rig, levels, 64);
            rig.processBlock (64, 4);
            out.insert (out.end(), rig.work.channels[0], rig.work.channels[0] + 64);
        }

        if (smooth >= 1.0)
        {
            EXPECT_EQ (out.back(), 1.0f);
            continue;
        }

        // Never falling back, never stepping by more than a fraction of the next layer's level.
        for (size_t i = 1; i < out.size(); ++i)
        {
            ASSERT_GE (out[i], out[i - 1] - 1.0e-3f) << i;
            ASSERT_LT (out[i] - out[i - 1], 0.05f * out[i]) << i;
        }

        // A slower glide is still on its way where the faster one has arrived.
        const float arrived = 0.0001f * 3.0f + 0.9999f * 4.0f;
        EXPECT_NEAR (out.back(), arrived, 0.01f);

        if (smooth > 0.0)
            EXPECT_LT (out[100 * 64], 0.9f * arrived);
        else
            EXPECT_NEAR (out[100 * 64], arrived, 0.001f);
    }
}

// Voices with fewer channels than two layers need, and bypassed modules, pass unchanged; the
// sums go back to 0 in every case. The play edition has no crossfade module.
TEST_F (CrossfadeTest, LeavesVoicesWithoutTwoLayersAlone)
{
    struct Case
    {
        int output;
        int channels;
        int bypass;
    } cases[] = {{0, 1, 0}, {1, 3, 0}, {0, 4, 1}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.output << " " << c.channels << " " << c.bypass);
        FilterRig rig ("FilterCrossfade");
        rig.set ("Output", c.output);
        rig.set ("Bypass", c.bypass);
        rig.set ("Crossfade", 0.5);
        rig.start();
        const std::vector<float> levels = {1.0f, 2.0f, 3.0f, 4.0f};
        fillLayers (rig, levels, 64);
        *rig.sum (FilterCrossfade::crossfadeTarget) = 0.3f;
        rig.processBlock (64, c.channels);
        EXPECT_EQ (rig.lastChannelCount, c.channels);

        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ (rig.work.channels[channel][10], levels[static_cast<size_t> (channel)]);

        EXPECT_EQ (*rig.sum (FilterCrossfade::crossfadeTarget), 0.0f);
    }

    setEdition (Edition::play);
    std::unique_ptr<Module> module (Module::create ("FilterCrossfade", nullptr));
    setEdition (Edition::drum);
    EXPECT_EQ (module, nullptr);
}

// Rows from a state text may hold anything: the position, lift and smoothing stay usable and
// the layers read stay inside the voice's channels.
TEST_F (CrossfadeTest, ExtremeRowsStayInsideTheLayers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<float> levels = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};

    for (const double value : {nan, inf, -inf, 1.0e300, -1.0e300})
    {
        for (const int output : {0, 1, INT_MIN, INT_MAX})
        {
            SCOPED_TRACE (::testing::Message() << value << " output " << output);
            FilterRig rig ("FilterCrossfade");
            rig.set ("Crossfade", value);
            rig.set ("Equal Power", value);
            rig.set ("Smooth", value);
            rig.set ("Output", output);
            rig.start();

            for (int block = 0; block < 20; ++block)
            {
                *rig.sum (block % 3) = static_cast<float> (value);
                fillLayers (rig, levels, 64);
                rig.processBlock (64, 8);
                ASSERT_TRUE (std::isfinite (rig.work.channels[0][63])) << block;
                ASSERT_LE (std::abs (rig.work.channels[0][63]), 8.0f * 1.5f) << block;
            }
        }
    }
}

// Reference outputs: three layers made from the input (full, inverted half, quarter), the
// position and the equal-power lift as set.
TEST_F (CrossfadeTest, OutputsMatchTheirReferences)
{
    struct Setting
    {
        const char* name;
        std::vector<std::string> rows;
    } settings[] = {{"mono60-ep100", {"Crossfade=60", "Equal Power=100"}}, {"default", {}}};

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (::testing::Message() << setting.name << " " << input.name);
            std::unique_ptr<Module> module (Module::create ("FilterCrossfade", nullptr));
            std::string error;
            ASSERT_TRUE (module_kit::setRows (*module, setting.rows, error)) << error;
            module_kit::TestContext context (module_kit::goldenRate);
            auto audio =
                module_kit::makeInput (input.kind, 1, module_kit::goldenFrames, module_kit::goldenRate);
            audio.push_back (audio.front());
            audio.push_back (audio.front());

            for (size_t i = 0; i < audio[0].size(); ++i)
            {
                audio[1][i] *= -0.5f;
                audio[2][i] *= 0.25f;
            }

            resetEngineRandom();
            const auto result = module_kit::runFilter (*dynamic_cast<Filter*> (module.get()), context, audio);
            EXPECT_EQ (result.firstNonFinite, -1);
            module_kit::expectGolden (std::string ("FilterCrossfade/") + setting.name + "-" + input.name,
                                      result.output);
        }
    }
}
} // namespace
