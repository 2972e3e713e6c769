/*
 * Checks two kinds of send: EffectSend, run by hand on the first FX bus of an instrument read from
 * state text, and FilterSend, run for a single voice. Inputs are a constant per channel, so one
 * sample of a result shows both the gain and the channel it came from, while a bus's usedMask
 * shows which channels were written. An EffectSend test feeds the bus, calls process and reads the
 * destination. A FilterSend test starts a voice, sets its sums or controls, then processes,
 * because the first block settles where the voice sends. Buses and gain ramps keep their content
 * between blocks, so tests running several blocks clear what they compare.
 */
#include "per_voice_rig.h"

#include <modules/sends.h>

#include <engine/containers/effect_bus.h>
#include <engine/edition.h>
#include <engine/instrument.h>
#include <engine/state_text.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

using namespace OndrelEngine;
using namespace per_voice_rig;

namespace
{
/** A meter that shows nothing: attached, it makes the send keep its levels. */
struct SilentMeter final : ModuleMeter
{
    // Empty bodies are enough: the tests read the levels from the send itself, not from the meter.
    void attach (Module*, double, double) override {}
    void update() override {}
};

/** An instrument read from a state text with three FX buses, the first holding an EffectSend,
    prepared with one stereo output. */
struct SendInstrument
{
    // Both arguments are spliced into an open object of the state text, sendRows into the send and
    // more into the instrument, so a non-empty one has to begin with a comma.
    explicit SendInstrument (const std::string& sendRows, const std::string& more = {})
    {
        const std::string text = "{'Module':'Instrument'" + more +
                                 ", 'FX Busses':[{'Module':'EffectBus', 'Effects':[{'Module':'EffectSend'" +
                                 sendRows + "}]}, {'Module':'EffectBus'}, {'Module':'EffectBus'}]}";
        instrument.reset (static_cast<Instrument*> (readModuleTree (text.c_str(), nullptr)));
        output.channels = 2;
        output.allocate (64);
        // The context points at the output member, so the output is allocated and entered here
        // before prepare receives the context.
        context.context.outputBuses = &output;
        context.context.numOutputBuses = 1;

        // A text that cannot be read leaves the pointer null. The constructor then skips prepare,
        // and each test asserts on the pointer before it touches a bus.
        if (instrument != nullptr)
            instrument->prepare (&context.context);
    }

    ~SendInstrument()
    {
        // The instrument was prepared with a context that names the output, so it goes first. Left
        // to member destruction it would outlive the free call below.
        instrument.reset();
        output.free();
    }

    // The index counts from 0 while the Output row counts FX buses from -1 downwards: Output -2 is
    // bus (1) and Output -3 is bus (2).
    EffectBus& bus (int index) const
    {
        return *static_cast<EffectBus*> (instrument->getList (Instrument::List::fxBusses)[index]);
    }

    EffectSend& send() const { return *static_cast<EffectSend*> (bus (0).effects[0]); }

    /** Fills channel c of the first bus with value c (those given non-zero) and flags them. */
    void feed (std::initializer_list<float> values)
    {
        auto& source = bus (0).bus;
        int c = 0;

        for (float value : values)
        {
            std::fill_n (source.channelPointers[c], 64, value);

            // Bits are only added. A zero value writes silence but leaves a flag from an earlier
            // feed standing, so a test that wants an unflagged channel resets usedMask first.
            if (value != 0.0f)
                source.usedMask |= 1u << c;

            ++c;
        }
    }

    // Declared first, so it exists before the constructor body reads the module tree and is
    // destroyed after the instrument.
    module_kit::ScopedModuleTypes types;
    module_kit::TestContext context;
    AudioBus output;
    std::unique_ptr<Instrument> instrument;
};

TEST (EffectSend, SendsTwoChannelsOfItsBusToTheNamedBus)
{
    SendInstrument rig (", 'Output':-2");
    ASSERT_NE (rig.instrument, nullptr);
    // The third channel is there to be left out: the source mask is 7 (channels 0 to 2), yet the
    // destination must end with 3, since the default source channels are the first two.
    rig.feed ({0.5f, 0.25f, 0.125f});
    rig.send().process (rig.bus (0).bus, 64);

    const auto& destination = rig.bus (1).bus;
    EXPECT_EQ (destination.usedMask, 3u);
    EXPECT_FLOAT_EQ (destination.channelPointers[0][63], 0.5f) << "the default level is unity";
    EXPECT_FLOAT_EQ (destination.channelPointers[1][63], 0.25f);
    EXPECT_EQ (rig.bus (0).bus.usedMask, 7u) << "the bus keeps its own signal";
    EXPECT_FLOAT_EQ (rig.bus (0).bus.channelPointers[0][63], 0.5f);
    EXPECT_EQ (rig.bus (2).bus.usedMask, 0u);

    // A second block adds to what the destination holds.
    rig.send().process (rig.bus (0).bus, 64);
    EXPECT_FLOAT_EQ (destination.channelPointers[0][0], 1.0f);
}

TEST (EffectSend, InstrumentOutputsTakeTheMasterGain)
{
    SendInstrument rig (", 'Output':1, 'Send Level':1", ", 'Volume':0.5");
    ASSERT_NE (rig.instrument, nullptr);
    rig.feed ({0.5f, 0.5f});
    rig.send().process (rig.bus (0).bus, 64);
    // Send Level 1 is a gain of 4, following 4 × level³. The instrument's gain is read back rather
    // than written as a number, so the test does not depend on how Volume 0.5 maps to it.
    EXPECT_FLOAT_EQ (rig.output.channelPointers[0][10], 0.5f * 4.0f * rig.instrument->getGain());
}

// Source channels of a state text beyond 1..8 would read a channel pointer past the bus's eight.
TEST (EffectSend, SourceChannelsAreHeldToTheBusChannels)
{
    // Source channels count from 1. Values below 1 are held to 1 and values above 8 to 8, each
    // side on its own: {0, 9} reads channels 1 and 8. Equal or swapped sides are allowed.
    const struct Case
    {
        int32_t left, right;
        float expected0, expected1;
    } cases[] = {
        {1, 2, 1.0f, 2.0f},
        {2, 2, 2.0f, 2.0f},
        {3, 1, 3.0f, 1.0f},
        {0, 9, 1.0f, 8.0f},
        {INT_MIN, INT_MAX, 1.0f, 8.0f},
        {-1, 1000000, 1.0f, 8.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.left << ", " << c.right);
        SendInstrument rig (", 'Output':-3");
        ASSERT_NE (rig.instrument, nullptr);
        rig.send().setParameter (EffectSend::sourceLeftRow, {&c.left, 0});
        rig.send().setParameter (EffectSend::sourceRightRow, {&c.right, 0});
        // Each channel holds its own number, so the value that arrives names the channel that was
        // read.
        rig.feed ({1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f});
        rig.send().process (rig.bus (0).bus, 64);
        EXPECT_FLOAT_EQ (rig.bus (2).bus.channelPointers[0][5], c.expected0);
        EXPECT_FLOAT_EQ (rig.bus (2).bus.channelPointers[1][5], c.expected1);
    }
}

TEST (EffectSend, MuteSourceTakesTheSentChannelsOffTheBus)
{
    SendInstrument rig (", 'Output':-2, 'Source Chan L':2, 'Source Chan R':3, 'Mute Source':1");
    ASSERT_NE (rig.instrument, nullptr);
    rig.feed ({1.0f, 2.0f, 3.0f, 4.0f});
    rig.send().process (rig.bus (0).bus, 64);
    // Source channels 2 and 3 are bits 1 and 2, so 0b1111 becomes 0b1001. The samples are zeroed
    // as well as unflagged, and the sent pair still arrives on the destination's channels 0 and 1.
    EXPECT_EQ (rig.bus (0).bus.usedMask, 0b1001u);
    EXPECT_EQ (rig.bus (0).bus.channelPointers[1][20], 0.0f);
    EXPECT_EQ (rig.bus (0).bus.channelPointers[0][20], 1.0f);
    EXPECT_FLOAT_EQ (rig.bus (1).bus.channelPointers[0][20], 2.0f);
    EXPECT_FLOAT_EQ (rig.bus (1).bus.channelPointers[1][20], 3.0f);
}

TEST (EffectSend, LevelChangesRampAndSilenceUnsetsTheGain)
{
    SendInstrument rig (", 'Output':-2");
    ASSERT_NE (rig.instrument, nullptr);
    auto& destination = rig.bus (1).bus;
    // Clearing the destination makes each block's result stand alone instead of adding up. For
    // input 0 the source is not refilled, so silence is expressed by the empty mask alone.
    auto block = [&] (float input)
    {
        destination.clear (64);
        rig.bus (0).bus.usedMask = 0;

        if (input != 0.0f)
            rig.feed ({input});

        rig.send().process (rig.bus (0).bus, 64);
    };

    // Establishes a gain of 1 for the ramp to start from. Without a block before the level change,
    // the send would have no earlier gain.
    block (1.0f);
    const double half = 0.5;
    rig.send().setParameter (EffectSend::sendLevelRow, {&half, 0});
    block (1.0f);
    // 4 × 0.5³ = 0.5, the gain for a Send Level of 0.5.
    const float target = 4.0f * 0.125f;
    EXPECT_FLOAT_EQ (destination.channelPointers[0][0], 1.0f) << "the ramp starts where the gain was";
    // The ramp lasts 640 frames, ten of these blocks, so the last frame has covered only 63/640 of
    // the way: 1 - 63 × 0.5 / 640 = 0.951.
    EXPECT_NEAR (destination.channelPointers[0][63], 1.0f + 63.0f * (target - 1.0f) / 640.0f, 1e-5f);

    // Without a meter one silent block unsets the gain: the next block starts at the target.
    block (0.0f);
    block (1.0f);
    EXPECT_FLOAT_EQ (destination.channelPointers[0][0], target);

    // With a meter the silent bus keeps flags on its first two channels while the meter falls.
    SilentMeter meter;
    rig.send().setMeter (&meter);
    // One sounding block at gain 0.5 gives the levels a value to fall from.
    block (1.0f);
    int flaggedBlocks = 0;

    // The levels fall by 0.2 × 30 / rate × 64 a block: from 0.5 to 0.0001 in about 1.4 s.
    for (int i = 0; i < 3000; ++i)
    {
        block (0.0f);

        // The block helper has just set the mask to 0, so a 3 here was put there by process. The
        // limit of 3000 only ends the loop if the flags stay on.
        if (rig.bus (0).bus.usedMask == 3u)
            ++flaggedBlocks;
        else
            break;
    }

    // At 48 kHz the fall is 0.2 × 30 / 48000 × 64 = 0.008 a block, and ln (0.5 / 0.0001) = 8.52,
    // which gives about 1065 blocks.
    EXPECT_NEAR (flaggedBlocks, std::log (0.5 / 0.0001) / 0.008, 30);
    EXPECT_LT (rig.send().levels.sum(), 0.0001 + 1e-9);
    // The meter is declared after the rig and so is destroyed before it. Detaching it keeps the
    // send from holding a pointer to a dead object.
    rig.send().setMeter (nullptr);
}

// Once the meter has fallen, the drum edition clears its levels; the play edition keeps them.
TEST (EffectSend, OnlyTheDrumEditionClearsTheFallenMeter)
{
    for (const auto edition : {Edition::drum, Edition::play})
    {
        SCOPED_TRACE (edition == Edition::play ? "play" : "drum");
        SendInstrument rig (", 'Output':-2");
        ASSERT_NE (rig.instrument, nullptr);
        SilentMeter meter;
        rig.send().setMeter (&meter);
        rig.feed ({1.0f});
        rig.send().process (rig.bus (0).bus, 64);
        // The edition is set outside the rig and outlasts it. The switch comes after the last
        // ASSERT of the pass, so an early return cannot leave the play edition on for other tests.
        setEdition (edition);

        // The condition looks at the mask the previous process call left, so the loop ends with
        // the first silent block that the send no longer flags.
        for (int i = 0; i < 3000 && rig.bus (0).bus.usedMask != 0; ++i)
        {
            rig.bus (0).bus.usedMask = 0;
            rig.send().process (rig.bus (0).bus, 64);
        }

        // One more silent block after the fall gives the clearing a chance to happen before the
        // levels are read. The play edition keeps a remainder that is tiny but above 0.
        rig.bus (0).bus.usedMask = 0;
        rig.send().process (rig.bus (0).bus, 64);
        setEdition (Edition::drum);
        EXPECT_EQ (rig.send().levels.sum() > 0.0, edition == Edition::play);
        rig.send().setMeter (nullptr);
    }
}

//==============================================================================
struct FilterSendTest : ::testing::Test
{
    module_kit::ScopedModuleTypes types;
    Rig rig{48000.0, 4, 1, 3};

    /** One block of a mono 1.0 through the send on a fresh voice with `setUp` applied first. */
    template <typename SetUp>
    RigVoice& sendOnce (Filter& send, RigVoice& voice, SetUp setUp, int channels = 1)
    {
        // The setup runs between start and the first block. A sum written there is what picks the
        // destination, and controls written there apply to the whole block.
        voice.start (send);
        setUp (voice);
        std::vector<float> ones (static_cast<size_t> (channels), 1.0f);
        voice.process (send, constant (ones, 64), 0, 64);
        return voice;
    }
};

TEST_F (FilterSendTest, OutputModChoosesAFurtherBusAtTheVoiceStart)
{
    // The sum is multiplied by 10, cut to a whole number and counted on from the Output bus:
    // Output -2 with 0.1 gives bus 3. Results that name no FX bus, and sums that fit no integer
    // such as NaN or -1e30, go to the default output.
    const struct Case
    {
        int32_t output;
        float sum;
        int fxBus; ///< 1-based; 0 the default output
    } cases[] = {
        {-1, 0.35f, 4}, // 10 × 0.35 = 3.5: three buses further
        {-1, 0.0f, 1},
        {-2, 0.1f, 3},
        {-1, -0.1f, 0}, // -1 + 1 = 0: the default output
        {-1, 0.5f, 0},  // bus 6 does not exist
        {-1, std::numeric_limits<float>::infinity(), 0},
        {-1, -1.0e30f, 0},
        {-1, std::numeric_limits<float>::quiet_NaN(), 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "Output " << c.output << ", sum " << c.sum);
        // All cases share one rig, so flags and samples of the case before would otherwise satisfy
        // the checks.
        rig.host.clearBuses();
        auto send = makeFilter ("FilterSend", {"Scaling=None"});
        // Row 3 is Output and row 6, set further down, is Output Mod. Both are integer rows and
        // take the address of an int32_t.
        send->setParameter (3, {&c.output, 0});
        RigVoice voice (rig);
        sendOnce (*send, voice, [&] (RigVoice& v) { *v.sum (*send, 1) = c.sum; });
        auto& bus =
            c.fxBus > 0 ? rig.host.fxBuses[static_cast<size_t> (c.fxBus - 1)]->bus : rig.host.outputs[0]->bus;
        EXPECT_EQ (bus.usedMask, 3u);
        EXPECT_FLOAT_EQ (bus.channelPointers[0][10], 0.5f) << "the default Send Level is -6 dB";

        // The destination stays for the voice's life.
        rig.host.clearBuses();
        *voice.sum (*send, 1) = 0.0f;
        // Choosing again with a sum of 0 would send the first case to FX bus 1 and leave bus 4,
        // cleared just above, without flags.
        voice.process (*send, constant ({1.0f}, 64), 0, 64);
        EXPECT_EQ (bus.usedMask, 3u);
    }

    // Huge rows of a state text are held before they become an offset and a code: the send lands on
    // the default output instead of overflowing.
    const struct Extreme
    {
        int32_t output, outputMod;
        float sum;
    } extremes[] = {
        {-1, INT_MAX, 1.0f}, {INT_MAX, INT_MIN, 1.0f}, {INT_MIN, INT_MAX, -1.0f}, {-1, INT_MIN, 1.0e30f}};

    for (const auto& c : extremes)
    {
        SCOPED_TRACE (testing::Message()
                      << "Output " << c.output << ", Output Mod " << c.outputMod << ", sum " << c.sum);
        rig.host.clearBuses();
        auto send = makeFilter ("FilterSend", {"Scaling=None"});
        send->setParameter (3, {&c.output, 0});
        send->setParameter (6, {&c.outputMod, 0});
        RigVoice voice (rig);
        sendOnce (*send, voice, [&] (RigVoice& v) { *v.sum (*send, 1) = c.sum; });
        EXPECT_FLOAT_EQ (rig.host.outputs[0]->bus.channelPointers[0][10], 0.5f);
    }
}

TEST_F (FilterSendTest, ScalingFollowsTheVoiceVolumeAndPan)
{
    // Voice volume 0.5, pan 1 (right), group gain 8 × 0.75³; b = 0.5 for the default level.
    const float group = 8.0f * 0.421875f, volume = 0.5f * 1.414f;
    // "None" leaves out both volumes but still follows the pan, hence its 0 on the left. The two
    // "Pre" scalings leave out the group gain of 3.375: "Volume" gives 0.5 × 0.707 × 3.375 = 1.193
    // on both sides, "Pre-Fade Vol" 0.354.
    const struct Case
    {
        const char* scaling;
        float left, right;
    } cases[] = {
        {"None", 0.0f, 0.5f * 1.4142135f},
        {"Volume", 0.5f * volume * group, 0.5f * volume * group},
        {"Volume+Pan", 0.0f, 0.5f * volume * group * 1.4142135f},
        {"Pre-Fade Vol", 0.5f * volume, 0.5f * volume},
        {"Pre Vol+Pan", 0.0f, 0.5f * volume * 1.4142135f},
    };
    const double groupVolume = 0.75;
    rig.group->setParameter (Module::findParameter (rig.group->parameters, "Volume", -1), {&groupVolume, 0});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scaling);
        rig.host.clearBuses();
        auto send = makeFilter ("FilterSend", {"Output=-1", std::string ("Scaling=") + c.scaling});
        RigVoice voice (rig);
        sendOnce (*send, voice,
                  [] (RigVoice& v)
                  {
                      v.voice->controls.gain = 0.5f;
                      v.voice->controls.pan = 1.0f;
                  });
        const auto& bus = rig.host.fxBuses[0]->bus;
        EXPECT_NEAR (bus.channelPointers[0][10], c.left, 1e-6f);
        EXPECT_NEAR (bus.channelPointers[1][10], c.right, 1e-5f);
        EXPECT_EQ (voice.work->channels[0][10], 1.0f) << "the voice's audio is unchanged";
    }
}

TEST_F (FilterSendTest, ChannelsMapByNumberAtTheBlockOffset)
{
    auto send = makeFilter ("FilterSend", {"Output=-2", "Scaling=Volume+Pan"});
    RigVoice voice (rig);
    // The offset moves only the place in the bus: the voice's 32 frames start at 0 in its own
    // buffers and land at frames 32 to 63 of the bus.
    rig.context.context.blockOffset = 32;
    voice.start (*send);
    voice.voice->controls.pan = 0.25f;
    const auto input = constant ({1.0f, 2.0f, 3.0f}, 32);
    EXPECT_EQ (voice.process (*send, input, 0, 32), 3);
    rig.context.context.blockOffset = 0;

    const float b = 0.5f * 1.414f;
    // The pan curve at 0.25: q = 0.1875 × 1.1716 = 0.220, so the left gain is 1.280 and the right
    // 0.573. The same formulas give 1 on both sides at 0.5, and 0 and √2 at 1.
    const float q = (0.25f - 0.0625f) * 1.1715711f;
    const auto& bus = rig.host.fxBuses[1]->bus;
    EXPECT_EQ (bus.usedMask, 7u);
    // The last frame before the offset has to stay silent, and the next check reads the first one
    // written.
    EXPECT_EQ (bus.channelPointers[0][31], 0.0f);
    EXPECT_NEAR (bus.channelPointers[0][32], 1.0f * (q - 1.4142135f * 0.25f + 1.4142135f) * b, 1e-5f);
    EXPECT_NEAR (bus.channelPointers[1][63], 2.0f * (q + 1.4142135f * 0.25f) * b, 1e-5f);
    EXPECT_NEAR (bus.channelPointers[2][40], 3.0f * b, 1e-5f) << "higher channels are not panned";
}

TEST_F (FilterSendTest, BypassedSendsNothingThenFadesBackIn)
{
    auto send = makeFilter ("FilterSend", {"Output=-1", "Scaling=None"});
    const int32_t on = 1, off = 0;
    RigVoice voice (rig);
    voice.start (*send);
    const auto& bus = rig.host.fxBuses[0]->bus;
    // The same voice runs through every block, since the gain being ramped belongs to it. Clearing
    // the buses first makes the mask tell what this block alone sent.
    auto block = [&]
    {
        rig.host.clearBuses();
        voice.process (*send, constant ({1.0f}, 64), 0, 64);
    };

    block();
    EXPECT_FLOAT_EQ (bus.channelPointers[0][0], 0.5f) << "no ramp in the first block";
    send->setParameter (1, {&on, 0});
    block();
    EXPECT_EQ (bus.usedMask, 0u);
    send->setParameter (1, {&off, 0});
    block();
    EXPECT_EQ (bus.usedMask, 0u) << "the first block after bypass sends nothing";
    block();
    EXPECT_EQ (bus.channelPointers[0][0], 0.0f);
    // The gain climbs from 0 to 0.5 over 64 frames, so frame 32 stands at 0.5 × 32 / 64 = 0.25.
    EXPECT_NEAR (bus.channelPointers[0][32], 0.25f, 1e-6f) << "then it fades in over a block";
}

// The bus a voice's send names is the instrument's own FX bus.
TEST (FilterSendInInstrument, AVoiceSendArrivesAtTheNamedBus)
{
    module_kit::ScopedModuleTypes types;
    module_kit::TestContext context;
    std::unique_ptr<Instrument> instrument (static_cast<Instrument*> (readModuleTree (
        "{'Module':'Instrument', 'Groups':[{'Module':'Group', 'Filters':[{'Module':'FilterSend', 'Output':-2,"
        " 'Scaling':0}]}], 'FX Busses':[{'Module':'EffectBus'}, {'Module':'EffectBus'}]}",
        nullptr)));
    ASSERT_NE (instrument, nullptr);
    instrument->prepare (&context.context);
    auto& group = *static_cast<Group*> (instrument->getList (Instrument::List::groups)[0]);
    auto& send = *static_cast<Filter*> (group.filters[0]);

    Voice voice;
    ScriptEvent event;
    // The voice's state is placed in this memory, so the stated capacity has to match its size and
    // it has to live until endVoice.
    std::vector<uint8_t> arena (4096);
    voice.group = &group;
    voice.event = &event;
    voice.arena = arena.data();
    voice.arenaCapacity = 4096;
    voice.controls.pan = 0.5f;
    VoiceWorkBuffers work;
    std::fill_n (work.channels[0], 64, 0.5f);
    void* state = nullptr;
    send.startVoice (state, voice, context.context.samplePeriod);
    int channels = 1;
    send.processVoice (state, work, 64, channels);

    auto& second = *static_cast<EffectBus*> (instrument->getList (Instrument::List::fxBusses)[1]);
    auto& first = *static_cast<EffectBus*> (instrument->getList (Instrument::List::fxBusses)[0]);
    EXPECT_EQ (second.bus.usedMask, 3u);
    // Input 0.5 at the default send level of 0.5 gives 0.25, on both channels because the pan is
    // central.
    EXPECT_FLOAT_EQ (second.bus.channelPointers[0][63], 0.25f);
    EXPECT_FLOAT_EQ (second.bus.channelPointers[1][63], 0.25f);
    EXPECT_EQ (first.bus.usedMask, 0u);
    send.endVoice (state);
}
} // namespace
