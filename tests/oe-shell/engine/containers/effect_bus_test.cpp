/*
 * Drives one effect bus block by block with a test effect whose output can be worked out by hand,
 * and checks when the bus sleeps, how bypass fades and what effect modulators write. BusFixture
 * builds the tree, feeds a constant into channel 0 and moves the clock, while TailEffect scales
 * sounding input, plays a tail of known length and counts its calls. Tests that add modulators
 * prepare the bus again before they render. Results are read from the output, from the effect's
 * fields, which hold the modulated values, or from its value entries, which hold what the user
 * set.
 */
#include "../containers_test_types.h"

#include <engine/containers/effect_mod.h>
#include <engine/engine_context.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <algorithm>
#include <cmath>
#include <string>

using namespace containers_test;

namespace
{
/** Multiplies what it processes by "Gain" - 1 (so -0.5 at the default) and, once its input
    stops, keeps writing a tail of 0.25 into the first channel for tailBlocks blocks. */
class TailEffect : public Effect
{
public:
    explicit TailEffect (void* parentObject) : Effect (parentObject)
    {
        // One address per entry of rows, in the same order. The first three rows have no storage
        // in this class and stay null.
        void* storage[] = {nullptr, nullptr, nullptr, &gain, &mix};
        bindParameters (rows, storage);
    }

    ~TailEffect() override { freeTexts(); }

    // The bus's usedMask decides the path: with a bit set, the marked channels are scaled and the
    // tail is armed again; with none set, one tail block is played if any is left.
    void process (AudioBus& bus, int32_t frames) override
    {
        ++processCount;

        if (bus.usedMask != 0)
        {
            for (int c = 0; c < bus.channels; ++c)
                if ((bus.usedMask & (1u << c)) != 0)
                    for (int k = 0; k < frames; ++k)
                        bus.channelPointers[c][k] *= static_cast<float> (gain - 1.0);

            tailLeft = tailBlocks;
            return;
        }

        if (tailLeft > 0)
        {
            --tailLeft;
            // Marks channel 0 as holding sound. Samples in an unmarked channel count as silence,
            // as out() below shows.
            bus.usedMask |= 1u;

            for (int k = 0; k < frames; ++k)
                bus.channelPointers[0][k] = 0.25f;
        }
    }

    bool setParameter (int32_t row, const ValueRef& ref) override
    {
        const bool done = Effect::setParameter (row, ref);

        // Row 4 is Mix. The copy is taken after the base class has stored the value, so derivedMix
        // differs from mix if something writes the field without going through setParameter.
        if (done && row == 4)
            derivedMix = mix;

        return done;
    }

    double gain = 0.5, mix = 0.2, derivedMix = 0.2;
    int processCount = 0, tailBlocks = 0, tailLeft = 0;

    // The order fixes the row numbers: Gain is 3 and Mix is 4. A modulator's Dest counts from the
    // first row after the three common ones, so 0 means Gain and 1 means Mix. The default 0.2 of
    // Mix is on a scale of 0 to 1, although its limits read 0 to 100 %.
    static constexpr Param rows[] = {
        moduleTypeRow ("EffectTestTail"),
        effectBypassParam,
        effectModsParam,
        {"Gain", nullptr, 0, 0.5, 1, 0u, 1, ParameterType::Normalized, 0, nullptr, nullptr},
        {"Mix", "%", 0, 0.2, 100, 0u, 1, ParameterType::Normalized, 0, nullptr, nullptr},
        endOfParams,
    };
};

/** A prepared bus at 48 kHz in a test instrument, with one TailEffect, rendering into a stereo
    output. */
struct BusFixture
{
    BusFixture()
    {
        context.sampleRate = 48000.0f;
        context.samplePeriod = 1.0f / 48000.0f;
        bus = static_cast<EffectBus*> (Module::create ("EffectBus", &instrument));
        insertChild (instrument, "FX Busses", bus, 0);
        effect = new TailEffect (bus);
        insertChild (*bus, "Effects", effect, 0);
        // Comes after the effect is in place, so that the effect is prepared with the bus.
        bus->prepare (context);
        output.channels = 2;
        output.allocate (EngineContext::engineBlockSize);
    }

    ~BusFixture() { output.free(); }

    /** One block: constant input (or none) into channel 0, the bus rendered, its output read. */
    void render (float input)
    {
        output.clear (EngineContext::engineBlockSize);

        // Without input the mask bit stays clear: the bus gets true silence, not a marked channel
        // full of zeros, and can fall idle.
        if (input != 0.0f)
        {
            for (int k = 0; k < EngineContext::engineBlockSize; ++k)
                bus->bus.channelPointers[0][k] = input;

            bus->bus.usedMask |= 1u;
        }

        bus->advance (EngineContext::engineBlockSize, &output, 1.0f);
        // The clock is moved here, so a test that calls the bus's advance itself leaves it
        // standing.
        context.sampleClock += EngineContext::engineBlockSize;
    }

    float out (int k) const { return (output.usedMask & 1u) != 0 ? output.channelPointers[0][k] : 0.0f; }

    TestInstrument instrument;
    EngineContext context;
    EffectBus* bus = nullptr;
    TailEffect* effect = nullptr;
    AudioBus output;
};

// The slot sets the place in the chain. The bus is not prepared here; callers do that once their
// modulators are in.
EffectMod* addModulator (TailEffect& effect, int slot, int dest)
{
    auto* mod = new EffectMod (&effect);
    setNumber (*mod, "Dest", dest);
    EXPECT_TRUE (insertChild (effect, "EffectMods", mod, slot));
    return mod;
}

// Reads through the value entry instead of the field. While a row is modulated the entry leads to
// the user's value and the field holds the result. For rows stored as double.
double shownValue (Module& module, int row)
{
    return *static_cast<double*> (module.getValueEntries()[row].values);
}
} // namespace

//==============================================================================
TEST_F (ContainersTest, BusKeepsRenderingUntilItsEffectsTailDiesThenGoesIdle)
{
    BusFixture f;
    f.effect->tailBlocks = 3;

    f.render (0.0f);
    EXPECT_EQ (f.effect->processCount, 0) << "a prepared bus starts idle";

    f.render (1.0f);
    EXPECT_FLOAT_EQ (f.out (10), -0.5f);
    EXPECT_FALSE (f.bus->idle);

    // The tail blocks still reach the output; the first silent one makes the bus idle.
    for (int block = 0; block < 3; ++block)
    {
        f.render (0.0f);
        EXPECT_FLOAT_EQ (f.out (0), 0.25f) << "tail block " << block;
    }

    f.render (0.0f);
    EXPECT_TRUE (f.bus->idle);
    const int processed = f.effect->processCount;

    for (int block = 0; block < 5; ++block)
        f.render (0.0f);

    EXPECT_EQ (f.effect->processCount, processed) << "an idle bus runs nothing";

    f.bus->wake();
    f.render (0.0f);
    EXPECT_EQ (f.effect->processCount, processed + 1) << "woken, it runs its effects once more";
}

TEST_F (ContainersTest, BypassCrossfadesOverAThirtiethOfASecondAndKeepsTheTailRunning)
{
    BusFixture f;
    f.render (1.0f);
    ASSERT_FLOAT_EQ (f.out (0), -0.5f);

    // Bypassed, each sample is (1 - g²) × dry + g × (the effect on g × dry) for a level g falling
    // 30 per second.
    setNumber (*f.effect, "Bypass", 1);
    // 30 / 48000 = 0.000625 per sample, so a full fade takes 1600 samples, or 25 blocks of 64.
    const float rate = 30.0f / 48000.0f;
    int blocks = 0;

    // The limit of 100 blocks ends the loop if the level fails to reach 0.
    while (f.effect->effectScale > 0.0f && blocks < 100)
    {
        const float from = f.effect->effectScale;
        f.render (1.0f);
        ++blocks;
        const float step = (f.effect->effectScale - from) / 64.0f;

        // With g = 0.5 the expected sample is 0.75 × 1 + 0.5 × (-0.25) = 0.625.
        for (int k : {0, 1, 31, 63})
        {
            const float g = from + static_cast<float> (k) * step;
            EXPECT_NEAR (f.out (k), (1.0f - g * g) + g * (-0.5f * g), 1e-5f) << "block " << blocks << " sample " << k;
        }

        // The block that reaches 0 may stop partway, which makes its average step smaller, so one
        // more rate of tolerance is allowed there.
        EXPECT_NEAR (step, -rate, rate * 1e-3f + (f.effect->effectScale == 0.0f ? rate : 0.0f));
    }

    EXPECT_NEAR (blocks, 25, 1) << "1600 samples of fade, give or take the rounding of the rate";
    f.render (1.0f);
    EXPECT_FLOAT_EQ (f.out (5), 1.0f) << "fully bypassed: dry only";

    // Back on, it fades in again and then processes in place.
    setNumber (*f.effect, "Bypass", 0);

    for (int block = 0; block < 26; ++block)
        f.render (1.0f);

    EXPECT_FLOAT_EQ (f.effect->effectScale, 1.0f);
    f.render (1.0f);
    EXPECT_FLOAT_EQ (f.out (7), -0.5f);
}

TEST_F (ContainersTest, ABypassedEffectWhoseTailSoundsKeepsAVanishingLevel)
{
    BusFixture f;
    f.effect->tailBlocks = 2;
    f.render (1.0f);
    setNumber (*f.effect, "Bypass", 1);

    for (int block = 0; block < 26; ++block)
        f.render (1.0f);

    // Input stops: the effect still runs on the silent scratch bus while its tail sounds.
    f.render (0.0f);
    // The comparison is relative, so a level of exactly 0 would fail.
    EXPECT_FLOAT_EQ (f.effect->effectScale, 1e-6f);
    EXPECT_FALSE (f.bus->idle);
}

TEST_F (ContainersTest, ASilentBusWithSideInputListenersRunsWhileItsNextBusSounds)
{
    BusFixture f;
    AudioBus next;
    next.channels = 2;
    next.allocate (EngineContext::engineBlockSize);
    // The mask bit alone makes this bus count as sounding; no samples are written.
    next.usedMask = 1u;

    f.bus->advance (EngineContext::engineBlockSize, &f.output, 1.0f, &next);
    EXPECT_EQ (f.effect->processCount, 0) << "no listener: the silent bus stays idle";

    f.bus->sidechainListeners = 1;
    f.bus->advance (EngineContext::engineBlockSize, &f.output, 1.0f, &next);
    EXPECT_EQ (f.effect->processCount, 1);

    // Two blocks let the bus notice the silence and settle; the third must not run the effect.
    next.usedMask = 0;
    f.bus->advance (EngineContext::engineBlockSize, &f.output, 1.0f, &next);
    f.bus->advance (EngineContext::engineBlockSize, &f.output, 1.0f, &next);
    const int processed = f.effect->processCount;
    f.bus->advance (EngineContext::engineBlockSize, &f.output, 1.0f, &next);
    EXPECT_EQ (f.effect->processCount, processed) << "idle again once the next bus is silent";
    next.free();
}

//==============================================================================
TEST_F (ContainersTest, TwoEffectModulatorsOnOneRowAddUpAndDetachingRestoresTheUserValue)
{
    BusFixture f;
    constexpr int mixRow = 4;
    auto* first = addModulator (*f.effect, 0, 1);
    auto* second = addModulator (*f.effect, 1, 1);
    f.bus->prepare (f.context);

    EXPECT_FALSE (first->isLastInChain());
    EXPECT_TRUE (second->isLastInChain());
    EXPECT_DOUBLE_EQ (shownValue (*f.effect, mixRow), 0.2) << "the row shows the user value";

    // Constant source 1 at depth 0.5 adds 0.25 per modulator.
    f.render (1.0f);
    EXPECT_NEAR (second->getBase(), 0.45, 1e-6);
    EXPECT_NEAR (f.effect->mix, 0.7, 1e-6);
    EXPECT_NEAR (f.effect->derivedMix, 0.7, 1e-6) << "the effect re-derives what it writes";

    // The user changes the row while it is modulated: the chain starts from the new value.
    setNumber (*f.effect, "Mix", 0.9);
    // 0.9 + 0.25 + 0.25 = 1.4, which is limited to 1.
    f.render (1.0f);
    EXPECT_DOUBLE_EQ (f.effect->mix, 1.0) << "the last of the chain limits to 0..1";

    setNumber (*f.effect, "Mix", 0.1);
    // A null child removes the one in that slot, and the second modulator moves up to slot 0. That
    // is why the next removal names slot 0 again.
    ASSERT_TRUE (insertChild (*f.effect, "EffectMods", nullptr, 0));
    EXPECT_DOUBLE_EQ (second->getBase(), 0.1) << "removing the first gives the second the user value";
    EXPECT_DOUBLE_EQ (shownValue (*f.effect, mixRow), 0.1);
    f.render (1.0f);
    EXPECT_NEAR (f.effect->mix, 0.35, 1e-6);

    ASSERT_TRUE (insertChild (*f.effect, "EffectMods", nullptr, 0));
    EXPECT_DOUBLE_EQ (f.effect->mix, 0.1);
    EXPECT_DOUBLE_EQ (f.effect->derivedMix, 0.1);
    EXPECT_EQ (f.effect->getValueEntries()[mixRow].values, &f.effect->mix);
}

TEST_F (ContainersTest, EffectModulatorRetargetedToAnotherRowGivesTheOldOneBack)
{
    BusFixture f;
    auto* mod = addModulator (*f.effect, 0, 1);
    f.bus->prepare (f.context);
    f.render (1.0f);
    EXPECT_NEAR (f.effect->mix, 0.45, 1e-6);

    // The old row must be restored at once, before another block is rendered.
    setNumber (*mod, "Dest", 0);
    EXPECT_DOUBLE_EQ (f.effect->mix, 0.2);
    f.render (1.0f);
    EXPECT_NEAR (f.effect->gain, 0.75, 1e-6);
    EXPECT_DOUBLE_EQ (f.effect->mix, 0.2);
}

TEST_F (ContainersTest, EffectModulatorRowsAtTheirEdgesKeepTheStepsInRange)
{
    struct Case
    {
        const char* what;
        int active, lfo, start, length;
        double depth;
        // The expected result: 0.2 plus depth times the step's value, limited to 1. Start 3 gives
        // 0.2 + 3 / 128; depth 0 leaves 0.2, so that case is about reading the steps within
        // bounds.
        double mix;
    };

    // Step i holds i / 128; a Start or Length outside its range stays within Steps.
    const Case cases[] = {
        {"inactive writes the base back", 0, 1, 0, 16, 1.0, 0.2},
        {"length 0 counts as 1", 1, 1, 3, 0, 1.0, 0.2 + 3.0 / 128.0},
        {"start 128 reads the last step", 1, 1, 128, 16, 1.0, 1.0},
        {"start beyond the type's range", 1, 1, 100000, 1, 1.0, 1.0},
        {"negative start reads the first", 1, 1, -5, 1, 1.0, 0.2},
        {"huge length", 1, 1, 120, 100000, 0.0, 0.2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BusFixture f;
        auto* mod = addModulator (*f.effect, 0, 1);

        for (int i = 0; i < EffectMod::maxSteps; ++i)
            setNumber (*mod, "Steps", i / 128.0, i);

        setNumber (*mod, "Active", c.active);
        setNumber (*mod, "LFO", c.lfo);
        setNumber (*mod, "Ramp", 0.0);
        setNumber (*mod, "Depth", c.depth);
        mod->start = c.start; // as a state text stores them, unchecked
        mod->length = c.length;
        f.bus->prepare (f.context);

        for (int block = 0; block < 4; ++block)
            f.render (1.0f);

        EXPECT_NEAR (f.effect->mix, c.mix, 1e-5);
    }
}

TEST_F (ContainersTest, StepModulatorRestartsOnATransportJumpOtherThanABarOrAfterASecondOfSilence)
{
    struct Case
    {
        const char* what;
        // In beats, added to the context's barStart; 4 is one bar here.
        double barJump;
        int silentBlocks;
        int step; ///< the step playing afterwards
    };

    // One step a second; 1.5 s in, the second step (1) plays. A restart goes back to step 0.
    const Case cases[] = {
        {"nothing happens", 0.0, 0, 1},
        {"a jump of three beats", 3.0, 0, 0},
        {"a jump of one bar", 4.0, 0, 1},
        {"1.5 s of silence", 0.0, 1125, 0},
        {"0.3 s of silence", 0.0, 225, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BusFixture f;
        auto* mod = addModulator (*f.effect, 0, 1);

        for (int i = 0; i < 16; ++i)
            setNumber (*mod, "Steps", (i + 1) / 128.0, i);

        setNumber (*mod, "LFO", 1);
        setNumber (*mod, "Ramp", 0.0);
        setNumber (*mod, "Depth", 1.0);
        f.bus->prepare (f.context);

        // 1125 blocks of 64 samples are 72000 samples, or 1.5 s; the 225 blocks of the last case
        // are 0.3 s.
        for (int block = 0; block < 1125; ++block)
            f.render (1.0f);

        f.context.barStart += c.barJump;

        for (int block = 0; block < c.silentBlocks; ++block)
            f.render (0.0f);

        f.render (1.0f);
        EXPECT_NEAR (f.effect->mix, 0.2 + (c.step + 1) / 128.0, 1e-6);
    }
}

// The sanitizer builds replace the allocator themselves, so only the normal build counts.
#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
TEST_F (ContainersTest, BusRenderingWithAFadeAndModulatorsAllocatesNothing)
{
    BusFixture f;
    f.effect->tailBlocks = 4;
    auto* first = addModulator (*f.effect, 0, 1);
    addModulator (*f.effect, 1, 1);
    setNumber (*first, "LFO", 1);
    setNumber (*first, "Randomize", 0.5);
    setNumber (*first, "Curve Active", 1);
    f.bus->prepare (f.context);
    // One block is rendered before counting, so work done once at the first block stays out of the
    // count.
    f.render (1.0f);

    // The counted stretch covers the fade out, which ends within the 30 sounding blocks, then ten
    // blocks without input, then the fade in. The Bypass changes are inside it, so setting a row
    // must not allocate either.
    const auto blocks = [&f]
    {
        setNumber (*f.effect, "Bypass", 1);

        for (int block = 0; block < 40; ++block)
            f.render (block < 30 ? 1.0f : 0.0f);

        setNumber (*f.effect, "Bypass", 0);

        for (int block = 0; block < 40; ++block)
            f.render (1.0f);
    };

    EXPECT_EQ (svtest_alloc::countAllocationsDuring (blocks), 0);
}
#endif
