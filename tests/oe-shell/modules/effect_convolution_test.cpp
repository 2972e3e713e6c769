/*
 * Drives the convolution reverb without the sample loader or an audio device: a rig builds
 * impulses in memory, publishes them to a sample pool and pushes stereo buffers through the effect
 * block by block. Each test sets parameter rows first and then calls prepare, which loads the
 * impulse; rows changed after that are picked up by later process calls. Loading at run time goes
 * in steps tied to the rig's sample clock, so tests that wait for a load must keep rendering and
 * advancing that clock. The Mode text reports the loader state, and a counter of impulse reads
 * shows whether and when a step ran. The last test compares whole renders with stored results.
 */
#include "golden.h"
#include "kit/module_test_kit.h"

#include <engine/containers/effect_bus.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/random.h>
#include <engine/sample_pool.h>
#include <engine/stream_chunk.h>
#include <engine/stream_server.h>
#include <modules/effect_convolution.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace OndrelEngine;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = EngineContext::engineBlockSize;

/** The convolution reverb that counts the impulse reads of its loading steps. */
class CountingConvolution : public EffectConvolution
{
public:
    using EffectConvolution::EffectConvolution;

    // Grows for the life of the effect, including the reads made in prepare, so a test takes the
    // value beforehand and compares against that, not against 0.
    int reads = 0;

protected:
    int readImpulseFrames (float* destination, int maxFrames, bool& moreRemain) noexcept override
    {
        // Counted before forwarding, so a read that delivers no frames counts as well.
        ++reads;
        return EffectConvolution::readImpulseFrames (destination, maxFrames, moreRemain);
    }
};

/** An instrument with a sample pool whose impulses lie in memory as the pool's loader leaves
    them, an FX bus, and convolution reverbs on it; the bus audio is the rig's own. */
class ConvolutionRig
{
public:
    // The rig owns the memory that the pool's sample points into: `chunk` refers to `frames`, and
    // `sample->preloads` refers to `chunk`. Neither may move or be resized while an effect can
    // still read from them.
    struct Impulse
    {
        StreamedSample* sample = nullptr;
        std::vector<float> frames; // interleaved
        StreamChunk chunk;
    };

    ConvolutionRig() : context (rate)
    {
        instrument.attachToPool (&pool);
        bus = std::make_unique<EffectBus> (&instrument);
        audio.channels = 2;
        // Room for 128 frames is the upper limit for one render call; the largest explicit call
        // size used below is 100.
        audio.allocate (128);
    }

    ~ConvolutionRig()
    {
        // The effects go first, since they may still refer to the samples released below.
        effects.clear();

        for (auto& impulse : impulses)
        {
            // The chunk lies in the rig's own memory, so it is detached before the sample is given
            // back; otherwise the pool would be left with a pointer to memory that dies with the
            // rig.
            impulse->sample->preloads = nullptr;
            pool.releaseSample (impulse->sample);
        }

        audio.free();
    }

    /** A sample of the pool holding `frames` interleaved values; resident unless told otherwise. */
    Impulse& addImpulse (const std::string& name, int channels, double sampleRate, std::vector<float> frames,
                         bool resident = true)
    {
        auto impulse = std::make_unique<Impulse>();
        impulse->sample = pool.findOrCreateSample (name.c_str(), false);
        impulse->frames = std::move (frames);
        auto& sample = *impulse->sample;
        sample.channels = static_cast<uint16_t> (channels);
        // Frames, not values: 2000 frames of 4 channels arrive as 8000 floats, and 8000 / 4 =
        // 2000. The vector's size has to be a multiple of the channel count, or the division drops
        // the rest.
        sample.frames = static_cast<int32_t> (impulse->frames.size() / static_cast<size_t> (channels));
        sample.sampleRate = static_cast<float> (sampleRate);
        sample.encoding = 2;
        sample.format = 32;

        auto& chunk = impulse->chunk;
        chunk.sample = &sample;
        chunk.start = 0;
        chunk.end = sample.frames;
        // Taken after the vector was moved into the impulse, so the pointer is to the buffer that
        // stays; adding to `frames` later could reallocate it and leave the chunk dangling.
        chunk.data = reinterpret_cast<uint8_t*> (impulse->frames.data());
        chunk.bytes = static_cast<int32_t> (impulse->frames.size() * sizeof (float));
        chunk.isFloat = true;
        chunk.borrowed = true;
        chunk.state.store (StreamChunk::loaded);

        // Without this link the sample is known by name, with its format filled in, but its audio
        // cannot be reached. A test can set `preloads` itself later to play the arrival of the
        // data.
        if (resident)
            sample.preloads = &chunk;

        // Moving the unique_ptr leaves the Impulse where it is, so the chunk address stored in the
        // sample and the returned reference stay valid when the vector grows.
        impulses.push_back (std::move (impulse));
        return *impulses.back();
    }

    CountingConvolution& addEffect()
    {
        // Held by pointer so that references from earlier calls survive the next addEffect, as the
        // test with two reverbs needs.
        effects.push_back (std::make_unique<CountingConvolution> (bus.get()));
        return *effects.back();
    }

    /** One block of `frames` through the effect (the clock moves as the engine's does). */
    void render (EffectConvolution& effect, float* left, float* right, int frames)
    {
        // The mask tells the effect whether the bus carries signal. It starts at 0 and gets both
        // stereo bits as soon as one sample on either side is not zero, so an all-zero buffer
        // reaches the effect as a silent bus.
        audio.usedMask = 0;
        std::copy_n (left, frames, audio.channelPointers[0]);
        std::copy_n (right, frames, audio.channelPointers[1]);

        if (std::any_of (left, left + frames, [] (float x) { return x != 0.0f; }) ||
            std::any_of (right, right + frames, [] (float x) { return x != 0.0f; }))
            audio.usedMask = 3u;

        effect.process (audio, frames);

        // The audio is copied back whatever the mask says, so the caller's buffers are overwritten
        // in place and have to be refilled before the next call. `lastMask` keeps what the effect
        // left behind, which is how tests see whether it still runs or has gone idle.
        const bool written = (audio.usedMask & 3u) != 0;
        std::copy_n (audio.channelPointers[0], frames, left);
        std::copy_n (audio.channelPointers[1], frames, right);
        lastMask = audio.usedMask;

        if (written)
            std::fill_n (audio.channelPointers[0], frames, 0.0f),
                std::fill_n (audio.channelPointers[1], frames, 0.0f);
    }

    // Kept apart from render so that several effects can process the same engine block at one
    // clock value; the clock moves once all of them are done.
    void advanceClock (int frames) { context.context.sampleClock += static_cast<uint32_t> (frames); }

    /** Renders channel-major stereo through the effect in calls of callSize frames. */
    std::vector<std::vector<float>> run (EffectConvolution& effect, std::vector<std::vector<float>> input,
                                         int callSize = block)
    {
        const int frames = static_cast<int> (input[0].size());

        // The input was taken by value, so it is processed in place and the caller's copy stays
        // intact. The last call may be shorter: 9000 frames in calls of 17 give 529 full calls and
        // one of 7. The clock advances by the frames really rendered.
        for (int start = 0; start < frames; start += callSize)
        {
            const int n = std::min (callSize, frames - start);
            render (effect, input[0].data() + start, input[1].data() + start, n);
            advanceClock (n);
        }

        return input;
    }

    // The order of the members matters for teardown, which runs in reverse: effects point to the
    // bus, the bus to the instrument, and the instrument to the pool, so the pool has to be
    // declared first.
    SamplePool pool{std::make_unique<StreamServer> (nullptr, nullptr, false)};
    Instrument instrument{nullptr};
    module_kit::TestContext context;
    std::unique_ptr<EffectBus> bus;
    AudioBus audio;
    uint32_t lastMask = 0;
    std::vector<std::unique_ptr<Impulse>> impulses;
    std::vector<std::unique_ptr<CountingConvolution>> effects;
};

// The reference points at the local parameter, so it is good only during the call, and the C++
// type must match the row: double here, int32_t in setInteger. A failed ASSERT leaves only this
// helper; the calling test records the failure and goes on.
void setNumber (Module& module, int row, double value)
{
    ASSERT_TRUE (module.setParameter (row, ValueRef{&value, 0}));
}

void setInteger (Module& module, int row, int32_t value)
{
    ASSERT_TRUE (module.setParameter (row, ValueRef{&value, 0}));
}

void setText (Module& module, int row, const char* text)
{
    // Passes the address of the pointer, not the text itself: a text row is read as a `const
    // char*` stored at that place.
    ASSERT_TRUE (module.setParameter (row, ValueRef{&text, 0}));
}

/** Decaying seeded noise, interleaved. */
std::vector<float> decayingNoise (int frames, int channels, unsigned seed, double seconds = 0.1)
{
    // A fixed seed makes repeated calls return the same impulse, which lets separate rigs be
    // compared. All channels of a frame share one envelope with time constant `seconds`: at the
    // default 0.1 it has fallen to about 0.37 after 4800 frames.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> values (static_cast<size_t> (frames * channels));

    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            values[static_cast<size_t> (f * channels + c)] =
                distribution (generator) * static_cast<float> (std::exp (-f / (seconds * rate)));

    return values;
}

std::vector<std::vector<float>> stereoNoise (int frames, unsigned seed)
{
    // One generator fills the whole left channel and then the right, so the two sides differ.
    // Samples stay within ±0.5, and the same length and seed give the same audio again.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
    std::vector<std::vector<float>> audio (2, std::vector<float> (static_cast<size_t> (frames)));

    for (auto& channel : audio)
        for (auto& v : channel)
            v = distribution (generator);

    return audio;
}

std::string modeText (const EffectConvolution& effect)
{
    const char* text = nullptr;
    int32_t length = 0;

    // Looks the loader state up in the effect's own table for the Mode row, so the tests compare
    // the text of the row and not the state's number. "?" stands for a state without a text and
    // matches none of the expected modes.
    if (!Param::itemText (EffectConvolution::table[EffectConvolution::modeRow], effect.getLoaderState(), text,
                          length))
        return "?";

    return std::string (text, static_cast<size_t> (length));
}

double energy (const std::vector<float>& x)
{
    // Summed in double so that thousands of small squares are not lost to float rounding.
    double sum = 0.0;

    for (const float v : x)
        sum += static_cast<double> (v) * v;

    return sum;
}
} // namespace

//==============================================================================
TEST (EffectConvolution, ModeShowsTheLayoutOfTheSelectedImpulse)
{
    struct Case
    {
        int channels;
        const char* mode;
    };

    // Channel counts between the layouts fall back to the next smaller one: 3 loads as Stereo and
    // 6 as True Stereo.
    const Case cases[] = {{1, "Mono"}, {2, "Stereo"}, {3, "Stereo"}, {4, "True Stereo"}, {6, "True Stereo"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channels);
        ConvolutionRig rig;
        rig.addImpulse ("room", c.channels, 44100.0, decayingNoise (2000, c.channels, 1));
        auto& effect = rig.addEffect();
        setText (effect, EffectConvolution::impulseRow, "room");
        effect.prepare (rig.context.context);
        EXPECT_EQ (modeText (effect), c.mode) << "the load is complete when prepare returns";
        EXPECT_FALSE (effect.isRequestPending());
    }
}

TEST (EffectConvolution, ImpulseListTakesOneNamePerLine)
{
    // The entries have different layouts, so that Mode tells which one loaded.
    struct Case
    {
        const char* text;
        int count;
        int select;
        const char* mode;
    };

    // Selections count from 1, over the names that remain after trimming and after dropping blank
    // lines. In the second case the first line holds only spaces, then come mono, an empty line,
    // stereo and quad: three entries, of which number 2 is stereo. A list of nothing but white
    // space has 0 entries.
    const Case cases[] = {
        {"mono\nstereo\nquad", 3, 1, "Mono"},
        {"  \r\n mono  \r\n\r\n  stereo \t quad", 3, 2, "Stereo"}, // a tab breaks the line as well
        {"\n\nquad  \n", 1, 1, "True Stereo"},
        {"mono\nstereo\nquad", 3, 3, "True Stereo"},
        {"", 0, 1, ""},
        {"  \n\n  ", 0, 1, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ConvolutionRig rig;
        rig.addImpulse ("mono", 1, rate, decayingNoise (500, 1, 1));
        rig.addImpulse ("stereo", 2, rate, decayingNoise (500, 2, 2));
        rig.addImpulse ("quad", 4, rate, decayingNoise (500, 4, 3));
        auto& effect = rig.addEffect();
        setText (effect, EffectConvolution::impulseRow, c.text);
        setInteger (effect, EffectConvolution::selectImpulseRow, c.select);
        // Checked ahead of prepare: the list can be counted as soon as the row is set, without
        // loading anything.
        EXPECT_EQ (effect.getNumImpulses(), c.count);
        effect.prepare (rig.context.context);
        EXPECT_EQ (modeText (effect), c.mode);
    }
}

TEST (EffectConvolution, SelectionOutsideTheListKeepsTheCurrentImpulse)
{
    // The list has two entries, so 0 lies just below and 3 just above the valid range. The
    // smallest int32_t is written as a subtraction because 2147483648 does not fit an int literal.
    const int32_t selections[] = {0, -1, -2147483647 - 1, 3, 999, 2147483647};

    for (const int32_t select : selections)
    {
        SCOPED_TRACE (select);
        ConvolutionRig rig;
        rig.addImpulse ("a", 1, rate, decayingNoise (500, 1, 1));
        rig.addImpulse ("b", 2, rate, decayingNoise (500, 2, 2));
        auto& effect = rig.addEffect();
        setText (effect, EffectConvolution::impulseRow, "a\nb");
        // Starts on the second entry, so falling back to the first would show up as Mono.
        setInteger (effect, EffectConvolution::selectImpulseRow, 2);
        effect.prepare (rig.context.context);
        ASSERT_EQ (modeText (effect), "Stereo");
        const int readsBefore = effect.reads;

        setInteger (effect, EffectConvolution::selectImpulseRow, select);
        EXPECT_TRUE (effect.isRequestPending());
        auto input = stereoNoise (4 * block, 5);
        rig.run (effect, input);

        EXPECT_FALSE (effect.isRequestPending()) << "the request is consumed";
        // -1 says that no list entry is in use, although the engine goes on with the impulse it
        // had loaded.
        EXPECT_EQ (effect.getImpulseInUse(), -1);
        EXPECT_EQ (effect.reads, readsBefore) << "nothing loads";
        EXPECT_EQ (modeText (effect), "Stereo") << "the engine keeps its impulse";
    }
}

TEST (EffectConvolution, ShapeRowsReloadAndTheOthersActAtOnce)
{
    struct Case
    {
        int row;
        double value;
        bool reloads;
    };

    // A decay of 0.501 is expected not to reload while 0.8 is, so a small move of a shape row can
    // count as no change. NaN in the size row still has to be accepted and leads to a reload.
    const Case cases[] = {
        {EffectConvolution::decayRow, 0.8, true},       {EffectConvolution::sizeRow, 0.6, true},
        {EffectConvolution::decayRow, 0.501, false},    {EffectConvolution::qualityRow, 0.3, false},
        {EffectConvolution::inputWidthRow, 0.2, false}, {EffectConvolution::preDelayRow, 0.5, false},
        {EffectConvolution::dryRow, 0.3, false},        {EffectConvolution::wetRow, 0.9, false},
        {EffectConvolution::mixRow, 0.7, false},        {EffectConvolution::sizeRow, std::nan (""), true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "row " << c.row << " value " << c.value);
        ConvolutionRig rig;
        rig.addImpulse ("a", 2, rate, decayingNoise (500, 2, 1));
        auto& effect = rig.addEffect();
        setText (effect, EffectConvolution::impulseRow, "a");
        effect.prepare (rig.context.context);
        ASSERT_FALSE (effect.isRequestPending());

        setNumber (effect, c.row, c.value);
        // The request is raised, or not, by setting the row alone; no block has been processed
        // yet.
        EXPECT_EQ (effect.isRequestPending(), c.reloads);

        // a second change of another row does not load the same shape again
        setNumber (effect, EffectConvolution::qualityRow, 1.0);
        // the clock moves on after the first block: the load starts in the second
        rig.run (effect, stereoNoise (2 * block, 3));
        EXPECT_FALSE (effect.isRequestPending());
        // Two blocks are enough to start a load but not to finish it, so a reload still shows as
        // calculating here, and the other rows never leave the loaded state.
        EXPECT_EQ (effect.getLoaderState() == Convolution::loaderCalculating, c.reloads);
    }
}

// Back from idle the gains stand at their targets, however the tail's count ran out: a Dry and a
// Wet of 0 set while idle silence the very first block of new input.
TEST (EffectConvolution, BackFromIdleTheGainsStandAtTheirTargets)
{
    ConvolutionRig rig;
    rig.addImpulse ("a", 2, rate, decayingNoise (500, 2, 1));
    auto& effect = rig.addEffect();
    setText (effect, EffectConvolution::impulseRow, "a");
    effect.prepare (rig.context.context);
    rig.run (effect, stereoNoise (4 * block, 3));

    const std::vector<std::vector<float>> silence (2, std::vector<float> (block, 0.0f));

    // Feeds silence until the effect reports no output. The bound of 10000 blocks turns an endless
    // tail into a failure instead of a hang.
    for (int blocks = 0; rig.lastMask != 0 && blocks < 10000; ++blocks)
        rig.run (effect, silence);

    ASSERT_EQ (rig.lastMask, 0u) << "the tail never ended";
    // The count steps past -1 rather than landing on it.
    ASSERT_NE ((effect.getTailLength() + 1) % block, 0);

    setNumber (effect, EffectConvolution::dryRow, 0.0);
    setNumber (effect, EffectConvolution::wetRow, 0.0);
    // A gain ramp from the old values would leak into the first frames, so every sample of this
    // block has to be exactly zero, with no tolerance.
    const auto output = rig.run (effect, stereoNoise (block, 5));

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < output[c].size(); ++i)
            ASSERT_EQ (output[c][i], 0.0f) << "channel " << c << " frame " << i;
}

TEST (EffectConvolution, OutputDoesNotDependOnTheBlockLengths)
{
    // One frame is the smallest call, and 17, 63 and 100 put the cuts at uneven places, so the
    // effect has to carry its partly filled blocks from one call to the next.
    const int callSizes[] = {1, 17, 63, 100};
    const auto input = stereoNoise (9000, 11);

    for (const int channels : {1, 2, 4})
    {
        const auto run = [&] (int callSize)
        {
            ConvolutionRig rig;
            // longer than the head stage, so that the tail stage takes part too
            rig.addImpulse ("hall", channels, 44100.0, decayingNoise (6000, channels, 4));
            auto& effect = rig.addEffect();
            setText (effect, EffectConvolution::impulseRow, "hall");
            setNumber (effect, EffectConvolution::preDelayRow, 0.2);
            effect.prepare (rig.context.context);
            return rig.run (effect, input, callSize);
        };

        const auto reference = run (block);
        // Guards the comparison: if the load had failed and everything were silent, all call sizes
        // would agree and prove nothing.
        ASSERT_GT (energy (reference[0]) + energy (reference[1]), 1.0);

        for (const int callSize : callSizes)
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, calls of " << callSize);
            const auto cut = run (callSize);
            float worst = 0.0f;

            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < input[0].size(); ++i)
                    worst = std::max (worst, std::abs (cut[c][i] - reference[c][i]));

            EXPECT_LT (worst, 1.0e-5f);
        }
    }
}

TEST (EffectConvolution, FourChannelImpulseMovesTheLeftInputToTheRight)
{
    ConvolutionRig rig;
    // only channel 1 (left to right) set: a single echo 100 frames late
    std::vector<float> impulse (1000 * 4, 0.0f);
    // The data is interleaved, so index 100 · 4 + 1 = 401 is frame 100 of channel 1.
    impulse[100 * 4 + 1] = 1.0f;
    rig.addImpulse ("cross", 4, rate, impulse);
    auto& effect = rig.addEffect();
    setText (effect, EffectConvolution::impulseRow, "cross");
    // Without dry signal the click at frame 500 cannot appear on the left, where silence is
    // expected.
    setNumber (effect, EffectConvolution::dryRow, 0.0);
    effect.prepare (rig.context.context);
    ASSERT_EQ (modeText (effect), "True Stereo");

    std::vector<std::vector<float>> input (2, std::vector<float> (4096, 0.0f));
    input[0][500] = 0.5f;
    const auto output = rig.run (effect, input);

    EXPECT_LT (energy (output[0]), 1.0e-8) << "nothing reaches the left side";
    ASSERT_GT (energy (output[1]), 0.01);
    const auto peak = std::max_element (output[1].begin(), output[1].end(),
                                        [] (float a, float b) { return std::abs (a) < std::abs (b); });
    // The click enters at frame 500 and the echo lies 100 frames later, hence 600, give or take
    // one frame.
    EXPECT_NEAR (static_cast<double> (peak - output[1].begin()), 600.0, 1.0);

    // the right input alone gives nothing: its paths (channels 2 and 3) are silent
    std::vector<std::vector<float>> rightOnly (2, std::vector<float> (4096, 0.0f));
    // The same effect is used again without a reset. That works because the impulse is 1000 frames
    // long, so the response to the first click at 500 ended well before that run's 4096 frames
    // were over.
    rightOnly[1][500] = 0.5f;
    const auto silent = rig.run (effect, rightOnly);
    EXPECT_LT (energy (silent[0]) + energy (silent[1]), 1.0e-8);
}

TEST (EffectConvolution, PrepareStopsWaitingForDataThatDoesNotArriveAndProcessLoadsItLater)
{
    ConvolutionRig rig;
    auto& impulse = rig.addImpulse ("late", 2, rate, decayingNoise (3000, 2, 6), false);
    auto& effect = rig.addEffect();
    setText (effect, EffectConvolution::impulseRow, "late");
    effect.prepare (rig.context.context);

    EXPECT_EQ (modeText (effect), "Calculating...") << "prepare returned without the data";

    // While it waits, a silent bus keeps running the effect.
    std::vector<float> left (block), right (block);
    // Both buffers are zero, yet the effect has to mark its output as used: a load advances only
    // in process, so a bus that went idle here would never finish it.
    rig.render (effect, left.data(), right.data(), block);
    rig.advanceClock (block);
    EXPECT_EQ (rig.lastMask & 3u, 3u);
    EXPECT_EQ (modeText (effect), "Calculating...");

    // The data arrives: from here on the sample leads to its chunk, and the next blocks can go on
    // with the load.
    impulse.sample->preloads = &impulse.chunk;
    int blocks = 0;

    while (effect.getLoaderState() == Convolution::loaderCalculating && blocks < 1000)
    {
        // Render writes its output into these buffers, so they are cleared each time to keep the
        // input silent.
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        rig.render (effect, left.data(), right.data(), block);
        rig.advanceClock (block);
        ++blocks;
    }

    EXPECT_EQ (modeText (effect), "Stereo");
    EXPECT_GT (blocks, 1) << "one step per block";
}

TEST (EffectConvolution, TwoReverbsTakeTurnsAtLoading)
{
    ConvolutionRig rig;
    rig.addImpulse ("a", 1, rate, decayingNoise (6000, 1, 1));
    rig.addImpulse ("b", 1, rate, decayingNoise (6000, 1, 2));
    auto& first = rig.addEffect();
    auto& second = rig.addEffect();
    setText (first, EffectConvolution::impulseRow, "a");
    setText (second, EffectConvolution::impulseRow, "b");
    first.prepare (rig.context.context);
    second.prepare (rig.context.context);

    // both change their impulse at run time
    setNumber (first, EffectConvolution::decayRow, 0.6);
    setNumber (second, EffectConvolution::decayRow, 0.7);

    std::string order;
    std::vector<float> left (block), right (block);

    for (int b = 0; b < 400; ++b)
    {
        // A change in the read count across one block shows that the effect took a loading step in
        // it.
        const int before[2] = {first.reads, second.reads};
        const bool loading[2] = {
            first.isRequestPending() || first.getLoaderState() == Convolution::loaderCalculating,
            second.isRequestPending() || second.getLoaderState() == Convolution::loaderCalculating};

        for (auto* effect : {&first, &second})
        {
            std::fill (left.begin(), left.end(), 0.1f);
            std::fill (right.begin(), right.end(), 0.1f);
            // Uses render rather than run, because run would advance the clock between the two
            // effects and each would then see a block of its own.
            rig.render (*effect, left.data(), right.data(), block);
        }

        rig.advanceClock (block);
        const bool stepped[2] = {first.reads != before[0], second.reads != before[1]};
        EXPECT_FALSE (stepped[0] && stepped[1]) << "block " << b;

        // Only blocks in which both were loading at the start are recorded; once one has finished,
        // the other may step as often as it likes. Strict turns give a text such as "ababab".
        if (loading[0] && loading[1] && (stepped[0] || stepped[1]))
            order += stepped[0] ? 'a' : 'b';
    }

    EXPECT_EQ (modeText (first), "Mono");
    EXPECT_EQ (modeText (second), "Mono");
    // With fewer turns the check for alternation below would say little, and with none it would
    // pass without testing anything.
    ASSERT_GE (order.size(), 6u);

    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_NE (order[i], order[i - 1]) << "turns " << order;
}

TEST (EffectConvolution, RunTimeLoadStartsUnderTheOutputLimit)
{
    // A loud input through an impulse loaded at prepare, and through the same one loaded by
    // process: only the latter is held down at first.
    const auto peakAfterLoad = [] (bool atRunTime)
    {
        ConvolutionRig rig;
        // At a time constant of 0.002 s the impulse fades within 96 frames to about 0.37, so its
        // energy arrives early, while a start-up limit would still be in force.
        rig.addImpulse ("a", 2, rate, decayingNoise (500, 2, 1, 0.002));
        auto& effect = rig.addEffect();
        setText (effect, EffectConvolution::impulseRow, "a");
        setNumber (effect, EffectConvolution::dryRow, 0.0);
        setNumber (effect, EffectConvolution::wetRow, 1.0);
        effect.prepare (rig.context.context);

        if (atRunTime)
        {
            setNumber (effect, EffectConvolution::decayRow, 0.5);

            // Both conditions are needed: a request is pending before the loader starts
            // calculating, so watching the loader state alone would end the loop before the load
            // began.
            for (int b = 0; b < 100 && (effect.isRequestPending() ||
                                        effect.getLoaderState() == Convolution::loaderCalculating);
                 ++b)
                rig.run (effect, stereoNoise (block, 9));
        }

        // Scaled by 8, the noise reaches ±4. Its 2048 frames last about 43 ms at 48 kHz, and the
        // limit has to hold through all of them.
        auto input = stereoNoise (2048, 2);

        for (auto& channel : input)
            for (auto& v : channel)
                v *= 8.0f;

        const auto output = rig.run (effect, input);
        float peak = 0.0f;

        for (const auto& channel : output)
            for (const float v : channel)
                peak = std::max (peak, std::abs (v));

        return peak;
    };

    const float prepared = peakAfterLoad (false);
    const float runTime = peakAfterLoad (true);
    EXPECT_GT (prepared, 1.0f);
    EXPECT_LT (runTime, 0.3f);
}

TEST (EffectConvolution, ImpulseReplacedHalfwayIsReadFromItsOwnSample)
{
    // A stereo impulse is loading at run time when another selection or a new list replaces it
    // with a mono one. The new load must read the new sample, not go on in the memory the old one
    // was read from (which may be released with the old list): the result equals the mono impulse
    // loaded on its own.
    enum class Change
    {
        selection,
        list
    };

    const auto addImpulses = [] (ConvolutionRig& rig)
    {
        // The stereo impulse is long, so that its load spans many steps and can be interrupted,
        // and the differing channel counts let Mode tell which of the two is loaded.
        rig.addImpulse ("a", 2, rate, decayingNoise (20000, 2, 1));
        rig.addImpulse ("b", 1, rate, decayingNoise (3000, 1, 2));
    };

    const auto render = [] (ConvolutionRig& rig, CountingConvolution& effect)
    {
        // a fresh prepare at the same rate clears the signal and the start-up limit, keeping the impulse
        effect.prepare (rig.context.context);
        return rig.run (effect, stereoNoise (4096, 8));
    };

    for (const auto change : {Change::selection, Change::list})
    {
        SCOPED_TRACE (change == Change::selection ? "Select Impulse" : "Impulse list");

        ConvolutionRig replacedRig;
        addImpulses (replacedRig);
        auto& replaced = replacedRig.addEffect();
        setText (replaced, EffectConvolution::impulseRow, "a\nb");
        replaced.prepare (replacedRig.context.context);
        ASSERT_EQ (modeText (replaced), "Stereo");

        setNumber (replaced, EffectConvolution::decayRow, 0.6);
        const int readsBefore = replaced.reads;

        // Four further reads put the load well under way; the check after the loop makes sure that
        // it has not finished already.
        for (int b = 0; b < 100 && replaced.reads < readsBefore + 4; ++b)
            replacedRig.run (replaced, stereoNoise (block, 3));

        ASSERT_EQ (modeText (replaced), "Calculating...") << "the stereo impulse is half loaded";

        if (change == Change::selection)
            setInteger (replaced, EffectConvolution::selectImpulseRow, 2);
        else
            setText (replaced, EffectConvolution::impulseRow, "b");

        for (int b = 0; b < 2000 && (replaced.isRequestPending() ||
                                     replaced.getLoaderState() == Convolution::loaderCalculating);
             ++b)
            replacedRig.run (replaced, stereoNoise (block, 4));

        ASSERT_EQ (modeText (replaced), "Mono");

        ConvolutionRig aloneRig;
        addImpulses (aloneRig);
        auto& alone = aloneRig.addEffect();
        // The comparison rig gets the same final rows as the replaced one, but before prepare, so
        // its mono impulse is loaded in one go with no other load before it.
        setText (alone, EffectConvolution::impulseRow, change == Change::selection ? "a\nb" : "b");
        setInteger (alone, EffectConvolution::selectImpulseRow, change == Change::selection ? 2 : 1);
        setNumber (alone, EffectConvolution::decayRow, 0.6);
        alone.prepare (aloneRig.context.context);
        ASSERT_EQ (modeText (alone), "Mono");

        // Both effects are prepared again and fed the same noise, so what can still differ is the
        // loaded impulse itself.
        const auto expected = render (aloneRig, alone);
        const auto output = render (replacedRig, replaced);
        ASSERT_GT (energy (expected[0]), 1.0);
        float worst = 0.0f;

        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < expected[c].size(); ++i)
                worst = std::max (worst, std::abs (output[c][i] - expected[c][i]));

        EXPECT_LT (worst, 1.0e-5f);
    }
}

TEST (EffectConvolution, GoldenOutputs)
{
    struct Setting
    {
        const char* name;
        int channels;
        std::vector<std::pair<int, double>> rows;
    };

    const Setting settings[] = {
        {"stereo_default", 2, {}},
        {"mono_predelay_wide",
         1,
         {{EffectConvolution::preDelayRow, 0.3}, {EffectConvolution::inputWidthRow, 0.4}}},
        {"stereo_size_decay",
         2,
         {{EffectConvolution::sizeRow, 0.6},
          {EffectConvolution::decayRow, 0.3},
          {EffectConvolution::mixRow, 0.8}}},
        {"true_stereo_low_quality", 4, {{EffectConvolution::qualityRow, 0.2}}},
    };

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (std::string (setting.name) + "_" + input.name);
            ConvolutionRig rig;
            // Seed, length, decay and sample rate are part of the stored results: a change to one
            // of them changes the output of every setting.
            rig.addImpulse ("ir", setting.channels, 44100.0,
                            decayingNoise (9000, setting.channels, 21, 0.05));
            auto& effect = rig.addEffect();
            setText (effect, EffectConvolution::impulseRow, "ir");

            for (const auto& [row, value] : setting.rows)
                setNumber (effect, row, value);

            effect.prepare (rig.context.context);
            // An impulse still loading would make the render depend on when the load ends, so
            // prepare must have completed it first.
            ASSERT_NE (effect.getLoaderState(), Convolution::loaderCalculating);

            const auto audio =
                module_kit::makeInput (input.kind, 2, module_kit::goldenFrames, module_kit::goldenRate);
            const auto output = rig.run (effect, audio);

            // Checked ahead of the comparison, so that NaN or infinity is reported as such and
            // never reaches the golden data.
            for (const auto& channel : output)
                for (const float v : channel)
                    ASSERT_TRUE (std::isfinite (v));

            // Setting and input form the key, for example "EffectConvolution/stereo_default_"
            // followed by the input's name; renaming a setting therefore detaches it from its
            // stored result.
            module_kit::expectGolden (std::string ("EffectConvolution/") + setting.name + "_" + input.name,
                                      output);
        }
    }
}
