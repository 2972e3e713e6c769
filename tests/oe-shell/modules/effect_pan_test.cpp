/*
 * Checks how three effects, EffectPan, EffectSurroundPan and EffectWidth, carry input channels to
 * output channels, by feeding them constants or impulses and reading back single samples. A steady
 * input of 1 makes the settled output equal to the gain itself. The surround pan writes into other
 * buses, so it gets a small instrument whose output the test owns, and the used-channel masks are
 * checked along with the samples. The last tests compare the value rows in both editions and the
 * rendered audio with references.
 */
#include "delay_rig.h"

#include <modules/effect_pan.h>

#include <engine/containers/effect_bus.h>
#include <engine/instrument.h>
#include <engine/state_text.h>

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace delay_rig;

namespace
{
/** The pan matrix a fresh EffectPan settles on with the stored values: left to left, left to
    right, right to left, right to left (the first block after idle takes the targets at once). */
std::array<float, 4> panMatrix (const std::vector<std::pair<int32_t, double>>& stored)
{
    std::array<float, 4> matrix{};

    // One input side carries signal per run, so both outputs show that side's coefficients alone:
    // side 0 fills entries 0 and 1, side 1 fills entries 2 and 3.
    for (int side = 0; side < 2; ++side)
    {
        Audio input (2, std::vector<float> (64, 0.0f));
        std::fill (input[static_cast<size_t> (side)].begin(), input[static_cast<size_t> (side)].end(), 1.0f);
        const auto result = run ("EffectPan", stored, input);
        matrix[static_cast<size_t> (2 * side)] = result.output[0][63];
        matrix[static_cast<size_t> (2 * side + 1)] = result.output[1][63];
    }

    return matrix;
}

using PanRow = EffectPan::Row;
} // namespace

TEST (EffectPan, MatrixFollowsWidthPanSwapInvertAndGain)
{
    module_kit::ScopedModuleTypes types;
    // The square root of one half, to five places: two outputs at this gain together carry the
    // power of one at gain 1.
    const float h = 0.70711f;
    const struct
    {
        const char* what;
        // Continuous rows hold 0 to 1 and list rows hold an index. Width spans 0 to 150 %, so 1.0
        // is 150 % and the default 0.6666667 is 100 %. Rows left out keep their defaults.
        std::vector<std::pair<int32_t, double>> rows;
        // The Width 150 % numbers can be checked by hand: inputs of 1 and -1 give 0.99112 +
        // 0.50888 = 1.5 on the left, so the difference between the sides grows to 150 %, while
        // equal inputs shrink to 0.48224.
        std::array<float, 4> matrix;
    } cases[] = {
        {"defaults only scale each channel", {}, {1.0f, 0.0f, 0.0f, 1.0f}},
        {"Width 0 with Pan centred is mono", {{PanRow::widthRow, 0.0}}, {h, h, h, h}},
        {"Width 150 % feeds each side inverted into the other",
         {{PanRow::widthRow, 1.0}},
         {0.99112f, -0.50888f, -0.50888f, 0.99112f}},
        {"Swap at Width 100 % exchanges the channels", {{PanRow::swapRow, 1}}, {0.0f, 1.0f, 1.0f, 0.0f}},
        {"Pan hard right", {{PanRow::panRow, 1.0}}, {0.0f, 1.0f, 0.0f, 1.0f}},
        {"Pan hard left", {{PanRow::panRow, 0.0}}, {1.0f, 0.0f, 1.0f, 0.0f}},
        {"Invert On", {{PanRow::invertRow, 1}}, {-1.0f, 0.0f, 0.0f, -1.0f}},
        {"Invert Left Only negates the left input in both outputs",
         {{PanRow::invertRow, 2}, {PanRow::widthRow, 0.0}},
         {-h, -h, h, h}},
        {"Invert Right Only", {{PanRow::invertRow, 3}}, {1.0f, 0.0f, 0.0f, -1.0f}},
        {"an Invert beyond its list is its last entry",
         {{PanRow::invertRow, INT_MAX}},
         {1.0f, 0.0f, 0.0f, -1.0f}},
        {"Gain at its maximum is 4", {{PanRow::gainRow, 1.0}}, {4.0f, 0.0f, 0.0f, 4.0f}},
        {"Gain 0 silences", {{PanRow::gainRow, 0.0}}, {0.0f, 0.0f, 0.0f, 0.0f}},
    };

    for (const auto& c : cases)
    {
        const auto matrix = panMatrix (c.rows);

        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (matrix[k], c.matrix[k], 1.0e-3) << c.what << ", coefficient " << k;
    }
}

// A change while signal flows ramps the coefficients (a time constant of about 1/60 s) instead of
// jumping.
TEST (EffectPan, ChangesAreSmoothed)
{
    module_kit::ScopedModuleTypes types;
    auto effect = makeEffect ("EffectPan");
    module_kit::TestContext context;
    Audio input (2, std::vector<float> (9600, 0.0f));
    // With the right input silent, the right output is the left-to-right coefficient itself: 0 at
    // the default width, 0.70711 once Width 0 has settled.
    std::fill (input[0].begin(), input[0].end(), 1.0f);
    const auto output = runChanging (*effect, context, input, 640, PanRow::widthRow, 0.0);

    EXPECT_NEAR (output[1][639], 0.0f, 1.0e-3);
    // An immediate switch would already show 0.70711 at this sample, the first one after the
    // change.
    EXPECT_LT (output[1][640], 0.05f) << "no jump at the change";
    // At 48 kHz a time constant of 1/60 s is 800 samples, so the 8960 samples since the change are
    // about eleven of them and the remainder is far below the tolerance.
    EXPECT_NEAR (output[1][9599], 0.70711f, 1.0e-3);
    // A small first sample does not rule out a jump further on, so the steps of the whole ramp are
    // bounded too.
    EXPECT_LT (largestStep (output[1], 1), 0.01f);
}

//==============================================================================
namespace
{
/** An instrument with two FX buses, the first holding an EffectSurroundPan, prepared with one
    six-channel output. */
struct SurroundInstrument
{
    // The rows are pasted straight after the module name, so a non-empty text must begin with a
    // comma.
    explicit SurroundInstrument (const std::string& rows)
    {
        const std::string text = "{'Module':'Instrument', 'FX Busses':[{'Module':'EffectBus', "
                                 "'Effects':[{'Module':'EffectSurroundPan'" +
                                 rows + "}]}, {'Module':'EffectBus'}]}";
        instrument.reset (static_cast<Instrument*> (readModuleTree (text.c_str(), nullptr)));
        output.channels = 6;
        output.allocate (64);
        // The context holds a pointer to the member, so output has to outlive the instrument's use
        // of it.
        context.context.outputBuses = &output;
        context.context.numOutputBuses = 1;

        // A failed read leaves the pointer null for the test to assert on. The accessors below do
        // not check it, so that assertion must come before them.
        if (instrument != nullptr)
            instrument->prepare (&context.context);
    }

    // The instrument goes first because it was prepared with a context pointing at output. Leaving
    // it to member destruction would be too late, since that runs after this body has freed the
    // buffers.
    ~SurroundInstrument()
    {
        instrument.reset();
        output.free();
    }

    EffectBus& bus (int index) const
    {
        return *static_cast<EffectBus*> (instrument->getList (Instrument::List::fxBusses)[index]);
    }

    EffectSurroundPan& surround() const { return *static_cast<EffectSurroundPan*> (bus (0).effects[0]); }

    /** Puts a constant 1 on one channel of the first bus, flagged, and renders one block. */
    void renderFrom (int channel)
    {
        auto& source = bus (0).bus;
        std::fill_n (source.channelPointers[channel], 64, 1.0f);
        source.usedMask |= 1u << channel;
        // The effect is called directly rather than through the instrument, so whatever a test has
        // put into a destination bus is still there when the effect writes.
        surround().process (source, 64);
    }

    // As the first member it is constructed before the instrument is read and destroyed after it
    // is gone.
    module_kit::ScopedModuleTypes types;
    module_kit::TestContext context;
    AudioBus output;
    std::unique_ptr<Instrument> instrument;
};
} // namespace

// Each layout puts the four corners on its own channels; a corner without gain is neither written
// nor flagged. Gains are those of an instrument output (the master gain applies).
TEST (EffectSurroundPan, LayoutsPlaceTheCornersOnTheirChannels)
{
    const float h = 0.70711f;
    const struct
    {
        const char* rows;
        // Gains before the master gain, where 0 means the channel must stay unflagged. Layout 0
        // has Ls at index 4, so Pan 0 with Rear 1 lands there. Rear 0.5 at centre pan gives four
        // corners 0.5 each, whose squares add up to 1. Layout 99 is held to the last entry, 2.
        std::array<float, 6> channels;
    } cases[] = {
        {", 'Output':1", {h, h, 0.0f, 0.0f, 0.0f, 0.0f}},
        {", 'Output':1, 'Pan':0, 'Rear':1", {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}},
        {", 'Output':1, 'Pan':1, 'Rear':1", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}},
        {", 'Output':1, 'Channel Layout':1, 'Pan':1, 'Rear':1", {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}},
        {", 'Output':1, 'Channel Layout':1, 'Pan':0, 'Rear':1", {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
        {", 'Output':1, 'Channel Layout':2, 'Pan':1", {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
        {", 'Output':1, 'Channel Layout':2, 'Rear':0.5", {0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f}},
        {", 'Output':1, 'Channel Layout':99, 'Pan':1", {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
    };

    for (const auto& c : cases)
    {
        SurroundInstrument rig (c.rows);
        ASSERT_NE (rig.instrument, nullptr) << c.rows;
        rig.renderFrom (0);
        const float master = rig.instrument->getGain();

        for (int k = 0; k < 6; ++k)
        {
            const bool flagged = (rig.output.usedMask & (1u << k)) != 0;
            // The exact comparison with zero is sound because it tests the table's literals, not
            // computed samples.
            EXPECT_EQ (flagged, c.channels[static_cast<size_t> (k)] != 0.0f) << c.rows << ", channel " << k;

            if (flagged)
            {
                EXPECT_NEAR (rig.output.channelPointers[k][63], c.channels[static_cast<size_t> (k)] * master,
                             1.0e-4)
                    << c.rows << ", channel " << k;
            }
        }

        EXPECT_FLOAT_EQ (rig.bus (0).bus.channelPointers[0][63], 1.0f) << "its own bus is unchanged";
    }
}

// A destination channel with signal is added to, one without is written over; an FX bus takes no
// master gain.
TEST (EffectSurroundPan, AddsToChannelsWithSignalAndWritesOverOthers)
{
    SurroundInstrument rig (", 'Output':-2");
    ASSERT_NE (rig.instrument, nullptr);
    auto& destination = rig.bus (1).bus;
    std::fill_n (destination.channelPointers[0], 64, 0.25f);
    // Leftover content without its flag: if it were added to, the result would be 9.70711 instead
    // of 0.70711.
    std::fill_n (destination.channelPointers[1], 64, 9.0f);
    destination.usedMask = 1u;
    rig.renderFrom (0);
    EXPECT_NEAR (destination.channelPointers[0][10], 0.25f + 0.70711f, 1.0e-4);
    EXPECT_NEAR (destination.channelPointers[1][10], 0.70711f, 1.0e-4);
    EXPECT_EQ (destination.usedMask, 3u);
}

// "Input Channel" of a state text beyond 0..7 reads the nearest of the bus's eight channels.
TEST (EffectSurroundPan, InputChannelIsHeldToTheBusChannels)
{
    const struct
    {
        int32_t stored;
        int channel;
    } cases[] = {{3, 3}, {1000, 7}, {INT_MAX, 7}, {-1, 0}, {INT_MIN, 0}};

    for (const auto& c : cases)
    {
        SurroundInstrument rig (", 'Output':1");
        ASSERT_NE (rig.instrument, nullptr);
        setStoredInteger (rig.surround(), EffectSurroundPan::inputChannelRow, c.stored);
        // Signal sits on the expected channel alone, so the output is heard just when the stored
        // value was limited to that channel, for example 1000 to 7.
        rig.renderFrom (c.channel);
        EXPECT_EQ (rig.output.usedMask, 3u) << c.stored;
        EXPECT_GT (rig.output.channelPointers[0][63], 0.1f) << c.stored;
    }
}

//==============================================================================
// Channel 1 is delayed by 0.1 × Delay² seconds and trimmed by ±6 dB; channel 0 passes unchanged.
TEST (EffectWidth, DelaysAndTrimsTheSecondChannelOnly)
{
    module_kit::ScopedModuleTypes types;
    const struct
    {
        double delay, trim;
        // In samples at 48 kHz: Delay 0.5 gives 0.1 × 0.25 = 0.025 s, or 1200, and Delay 1 gives
        // 4800. The huge value is held to that same maximum.
        int offset;
        // The trim ends are factors of exactly 2 and 0.5. A strict 6 dB would be 1.9953, which the
        // tolerance of 1e-4 would reject.
        float gain;
    } cases[] = {{0.0, 0.5, 0, 1.0f},    {0.0, 1.0, 0, 2.0f},    {0.0, 0.0, 0, 0.5f},
                 {0.5, 0.5, 1200, 1.0f}, {1.0, 0.5, 4800, 1.0f}, {1.0e300, 0.5, 4800, 1.0f}};

    for (const auto& c : cases)
    {
        const auto result =
            run ("EffectWidth", {{EffectWidth::delayRow, c.delay}, {EffectWidth::trimRow, c.trim}},
                 impulse (6000, 0.5f, 1.0f));
        EXPECT_FLOAT_EQ (result.output[0][0], 0.5f);
        EXPECT_EQ (firstAbove (result.output[0], 0.0f, 1), -1);
        EXPECT_EQ (firstAbove (result.output[1], 1.0e-6f), c.offset) << c.delay << " " << c.trim;
        EXPECT_NEAR (result.output[1][static_cast<size_t> (c.offset)], c.gain, 1.0e-4)
            << c.delay << " " << c.trim;
    }
}

// Once a silent bus has let the meter fall, the drum edition clears the levels; the play edition
// leaves them in place. Both let the bus go idle.
TEST (EffectPan, OnlyTheDrumEditionClearsTheFallenMeter)
{
    struct QuietMeter final : ModuleMeter
    {
        void attach (Module*, double, double) override {}
        void update() override {}
    };

    module_kit::ScopedModuleTypes types;

    for (const auto edition : {Edition::drum, Edition::play})
    {
        SCOPED_TRACE (editionName (edition));
        std::unique_ptr<Effect> effect;
        {
            // The edition is in force just while the effect is made, so the differing results
            // below depend on the effect keeping the edition it was created with.
            EditionScope scope (edition);
            effect = makeEffect ("EffectPan");
        }
        ASSERT_NE (effect, nullptr);
        auto& pan = static_cast<EffectPan&> (*effect);
        QuietMeter meter;
        pan.setMeter (&meter);
        module_kit::TestContext context;
        module_kit::TestBus bus (2);
        pan.prepare (context.context);
        bus.load (Audio (2, std::vector<float> (64, 1.0f)), 0, 64);
        pan.process (bus.bus, 64);
        EXPECT_GT (pan.levels.sum(), 0.5);
        int silentBlocks = 0;

        do
        {
            // Buffer and mask are reset on each pass because the effect may flag the bus again
            // while its tail runs. A mask still 0 after processing means it has gone idle, and the
            // count stops the loop if that does not happen.
            bus.bus.clear (64);
            bus.bus.usedMask = 0;
            pan.process (bus.bus, 64);
        } while (bus.bus.usedMask != 0 && ++silentBlocks < 5000);

        EXPECT_LT (silentBlocks, 5000);
        EXPECT_EQ (pan.tailCounter, -1);
        // One comparison serves both editions: levels must remain for play and be gone for drum.
        EXPECT_EQ (pan.levels.sum() > 0.0, edition == Edition::play);
        // The meter is declared after the effect and so destroyed before it; detaching keeps the
        // effect from holding a dangling pointer.
        pan.setMeter (nullptr);
    }
}

// The three placers list the same rows in both editions, and every row's value path leads to it.
TEST (EffectPanAndWidth, RowsAndValuePathsOfBothEditions)
{
    module_kit::ScopedModuleTypes types;
    // clang-format off
    const std::vector<edition_rows::Row> header = {
        {"Module", nullptr, 0, 0, 0, 3, 2, 0u, nullptr},
        {"Bypass", nullptr, 0, 1, 0, 2, 1, 0u, "Off|On"},
        {"EffectMods", nullptr, 0, 0, 0, 4, 0, 0xc0000000u, nullptr, 0},
    };
    // The Gain default follows from its range: 0.629960525 cubed is 0.25, and times the maximum
    // gain of 4 that is 1, or 0 dB.
    const struct
    {
        const char* type;
        std::vector<edition_rows::Row> rows;
    } modules[] = {
        {"EffectPan",
         {{"Width", "%", 0, 150, 0.6666667, 0, 21},
          {"Pan", nullptr, -100, 100, 0.5, 0, 9},
          {"Swap Channels", nullptr, 0, 1, 0, 2, 1, 0u, "Off|On"},
          {"Invert Phase", nullptr, 0, 3, 0, 2, 0, 0u, "Off|On|Left Only|Right Only"},
          {"Gain", "dB", -100, 12.04, 0.629960525, 0, 6}}},
        {"EffectSurroundPan",
         {{"Input Channel", nullptr, 0, 7, 0, 2, 0, 0u, "1|2|3|4|5|6|7|8"},
          {"Pan", nullptr, -100, 100, 0.5, 0, 9},
          {"Rear", "%", 0, 100, 0, 0, 21},
          {"Gain", "dB", -100, 12.04, 0.629960525, 0, 6},
          {"Output", nullptr, -999, 999, 0, 2, 8},
          {"Channel Layout", nullptr, 0, 2, 0, 2, 0, 0u, "L R C LFE Ls Rs|L R Ls Rs C LFE|L C R Ls Rs LFE"}}},
        {"EffectWidth",
         {{"Delay", "ms", 0, 100, 0.5, 0, 5},
          {"Trim", "dB", -6, 6, 0.5, 0, 22}}},
    };
    // clang-format on

    for (const auto edition : {Edition::drum, Edition::play})
    {
        for (const auto& m : modules)
        {
            SCOPED_TRACE (::testing::Message() << editionName (edition) << " " << m.type);
            EditionScope scope (edition);
            auto effect = makeEffect (m.type);
            ASSERT_NE (effect, nullptr);
            auto rows = header;
            // The Module row carries the type's own name as its items, so the shared header is
            // copied and filled in for each module.
            rows[0].items = m.type;
            rows.insert (rows.end(), m.rows.begin(), m.rows.end());
            edition_rows::expectRows (*effect, rows);
        }
    }
}

// The surround pan leaves its own bus unchanged, so only the stereo placers have references.
TEST (EffectPanAndWidth, ReferenceOutputs)
{
    // The settings combine several rows away from their defaults, such as Width 0.9 (135 %) with
    // Pan 0.7 (40 to the right), so the references also cover how the stages interact.
    expectReferenceOutputs ({
        {"EffectPan", "wide-right", {{PanRow::widthRow, 0.9}, {PanRow::panRow, 0.7}}},
        {"EffectPan",
         "swap-invert-left",
         {{PanRow::swapRow, 1},
          {PanRow::invertRow, EffectPan::invertLeft},
          {PanRow::widthRow, 0.4},
          {PanRow::gainRow, 0.7}}},
        {"EffectWidth", "delay-trim", {{EffectWidth::delayRow, 0.3}, {EffectWidth::trimRow, 0.7}}},
        {"EffectWidth", "short-quiet", {{EffectWidth::delayRow, 0.25}, {EffectWidth::trimRow, 0.2}}},
    });
}
