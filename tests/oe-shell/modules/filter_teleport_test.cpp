#include "golden.h"
#include "module_test_kit.h"

#include <engine/edition.h>
#include <engine/random.h>
#include <engine/script_runtime.h>
#include <engine/voice/voice.h>
#include <modules/filter_teleport.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using namespace OndrelEngine;

namespace
{
/** Voices with a teleport each, of note events the test numbers, in one instrument (one engine
    context); the test renders them in the order it wants within a sub-block. */
struct TeleportWorld
{
    struct Player
    {
        std::unique_ptr<FilterTeleport> teleport;
        std::unique_ptr<Voice> voice = std::make_unique<Voice>();
        ScriptEvent event;
        std::vector<uint8_t> arena = std::vector<uint8_t> (256, 0xa5);
        std::unique_ptr<VoiceWorkBuffers> work = std::make_unique<VoiceWorkBuffers>();
        void* slot = nullptr;

        void set (const char* row, double value)
        {
            const int32_t index = Module::findParameter (teleport->parameters, row, -1);
            ASSERT_GE (index, 0) << row;

            if (teleport->parameters[index].type == ParameterType::Integer)
            {
                const auto integer = static_cast<int32_t> (value);
                teleport->setParameter (index, {&integer, 0});
            }
            else
            {
                teleport->setParameter (index, {&value, 0});
            }
        }

        void start()
        {
            voice->event = &event;
            voice->arena = arena.data();
            voice->arenaCapacity = static_cast<int32_t> (arena.size());
            voice->arenaUsed = 0;
            voice->generating = false;
            teleport->startVoice (slot, *voice, 1.0f / 48000.0f);
        }

        /** One sub-block of the channels given (channel-major, 64 frames each); returns what the
            voice holds afterwards, as many channels as the module left it. */
        std::vector<std::vector<float>> render (const std::vector<std::vector<float>>& input)
        {
            int channels = static_cast<int> (input.size());

            for (int c = 0; c < channels; ++c)
                std::copy (input[static_cast<size_t> (c)].begin(), input[static_cast<size_t> (c)].end(),
                           work->channels[c]);

            teleport->processVoice (slot, *work, 64, channels);
            std::vector<std::vector<float>> out;

            for (int c = 0; c < channels; ++c)
                out.emplace_back (work->channels[c], work->channels[c] + 64);

            return out;
        }
    };

    /** A player of event `id`; its teleport is prepared with the world's context. */
    Player& add (int32_t id)
    {
        players.push_back (std::make_unique<Player>());
        auto& player = *players.back();
        player.teleport = std::make_unique<FilterTeleport> (nullptr);
        player.teleport->prepare (context.context, 1, 1, 1);
        player.event.id = id;
        return player;
    }

    void nextBlock() { context.context.sampleClock.fetch_add (64); }

    module_kit::TestContext context{48000.0};
    std::vector<std::unique_ptr<Player>> players;
};

/** 64 frames of a ramp scaled by `gain` (distinct values, so that a wrong channel or sign shows). */
std::vector<float> ramp (float gain)
{
    std::vector<float> out (64);

    for (int i = 0; i < 64; ++i)
        out[static_cast<size_t> (i)] = gain * static_cast<float> (i + 1) / 64.0f;

    return out;
}

std::vector<float> scaled (const std::vector<float>& x, float gain)
{
    auto out = x;

    for (auto& v : out)
        v *= gain;

    return out;
}

std::vector<float> sum (const std::vector<float>& a, const std::vector<float>& b)
{
    auto out = a;

    for (size_t i = 0; i < out.size(); ++i)
        out[i] += b[i];

    return out;
}

void expectSamples (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], 1.0e-6f) << "frame " << i;
}

const std::vector<float> silence (64, 0.0f);

// A sender with the defaults puts its audio on its event's slot and falls silent; a receiver
// ("From Bus" 100 %, kept alive for that) on the same slot gets the sender's block when the
// sender was rendered before it in the same sub-block, and nothing when it comes first or the
// slot was written in an earlier sub-block.
TEST (TeleportTest, ReceiverGetsOnlyWhatWasSentBeforeItInTheSameSubBlock)
{
    TeleportWorld world;
    auto& sender = world.add (7);
    auto& receiver = world.add (20);
    receiver.set ("Event ID", 1); // "Event Param 0"
    receiver.event.userIntegers[0] = 7;
    receiver.set ("From Bus", 1.0);
    sender.start();
    receiver.start();
    EXPECT_FALSE (sender.voice->generating);
    EXPECT_TRUE (receiver.voice->generating);

    const auto a = ramp (0.5f);
    const auto b = ramp (-0.25f);

    // Sender first.
    expectSamples (sender.render ({a}).front(), silence);
    expectSamples (receiver.render ({b}).front(), a);

    // Receiver first: the slot still holds the last sub-block's audio, which no longer counts.
    world.nextBlock();
    expectSamples (receiver.render ({b}).front(), silence);
    sender.render ({a});

    // The next sub-block of the same render block is another sub-block too.
    world.context.context.blockOffset = 32;
    expectSamples (receiver.render ({b}).front(), silence);
    world.context.context.blockOffset = 0;
}

// The bus holds the sent signal negated and the receiver negates it again; "Phase Invert" skips
// the sender's turn ("Send"), the receiver's ("From") or both. A routing's factor on "From Bus"
// scales what arrives in its block only, held to unit gain (NaN: nothing). The play edition has
// no "Phase Invert": the signal arrives as sent.
TEST (TeleportTest, SignRulesAndModulatedGains)
{
    struct Case
    {
        int senderInvert;
        int receiverInvert;
        float fromFactor; // what a routing multiplies the receiver's "From Bus" sum by
        float sign;
    } cases[] = {
        {0, 0, 1.0f, 1.0f},    {1, 0, 1.0f, -1.0f},
        {0, 2, 1.0f, -1.0f},   {1, 2, 1.0f, 1.0f},
        {3, 0, 1.0f, -1.0f},   {3, 3, 1.0f, 1.0f},
        {0, 0, 0.5f, 0.5f},    {9, -4, 1.0f, -1.0f},
        {0, 0, 1.0e30f, 1.0f}, {0, 0, std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };

    const auto a = ramp (0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message()
                      << c.senderInvert << " to " << c.receiverInvert << " x " << c.fromFactor);
        TeleportWorld world;
        auto& sender = world.add (3);
        auto& receiver = world.add (3);
        sender.set ("Phase Invert", c.senderInvert);
        receiver.set ("Phase Invert", c.receiverInvert);
        receiver.set ("From Bus", 1.0);
        sender.start();
        receiver.start();

        float* from = receiver.teleport->getModulationDestination (receiver.slot, FilterTeleport::fromTarget);
        const float start = *from;
        EXPECT_EQ (std::abs (start), 1.0f);
        *from *= c.fromFactor;

        sender.render ({a});
        expectSamples (receiver.render ({silence}).front(), scaled (a, c.sign));
        EXPECT_EQ (*from, start);
    }

    setEdition (Edition::play);
    TeleportWorld world;
    auto& sender = world.add (3);
    auto& receiver = world.add (3);
    setEdition (Edition::drum);
    EXPECT_LT (Module::findParameter (sender.teleport->parameters, "Phase Invert", -1), 0);
    receiver.set ("From Bus", 1.0);
    sender.start();
    receiver.start();
    sender.render ({a});
    expectSamples (receiver.render ({silence}).front(), a);
}

// An event parameter names the slot of another event, reduced into 0..511 as a true modulo: a
// negative parameter reaches a slot from the top, never a place before the buses.
TEST (TeleportTest, EventParametersAddressSlotsModulo512)
{
    struct Case
    {
        int32_t parameter;
        int32_t slot;
    } cases[] = {{-1, 511}, {-512, 0}, {-513, 511}, {1023, 511}, {600, 88}, {INT_MIN, 0}, {INT_MAX, 511}};

    const auto a = ramp (0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        TeleportWorld world;
        auto& sender = world.add (1);
        sender.set ("Event ID", 8); // "Event Param 7"
        sender.event.userIntegers[7] = c.parameter;
        auto& receiver = world.add (c.slot); // "Self"
        receiver.set ("From Bus", 1.0);
        sender.start();
        receiver.start();
        sender.render ({a});
        expectSamples (receiver.render ({silence}).front(), a);
    }
}

// A mono voice meeting a stereo slot becomes stereo (its one input on both sides); a stereo voice
// meeting a mono slot makes the slot stereo, its one channel serving both sides. "Keep On Bus"
// scales what earlier voices left for later ones.
TEST (TeleportTest, ChannelsAndKeepingCombineOnTheSlot)
{
    const auto a = ramp (0.5f);
    const auto b = ramp (-0.3f);
    const auto c = ramp (0.2f);
    const auto x = ramp (0.1f);

    struct Case
    {
        const char* what;
        std::vector<std::vector<float>> first;  // sender, defaults
        std::vector<std::vector<float>> second; // a second sender ("Keep On Bus" keep), or none
        double keep;
        std::vector<std::vector<float>> receiverInput; // "From Bus" and "Thru" 100 %
        std::vector<std::vector<float>> expected;
    } cases[] = {
        {"mono to mono", {a}, {}, 1.0, {x}, {sum (a, x)}},
        {"stereo to mono", {a, b}, {}, 1.0, {x}, {sum (a, x), sum (b, x)}},
        {"mono to stereo", {a}, {}, 1.0, {x, c}, {sum (a, x), sum (a, c)}},
        {"stereo, then mono added", {a, b}, {c}, 1.0, {silence}, {sum (a, c), sum (b, c)}},
        {"two senders kept", {a}, {b}, 1.0, {silence}, {sum (a, b)}},
        {"the first not kept", {a}, {b}, 0.0, {silence}, {b}},
        {"the first halved", {a}, {b}, 0.5, {silence}, {sum (scaled (a, 0.5f), b)}},
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        TeleportWorld world;
        auto& first = world.add (5);
        auto& second = world.add (5);
        auto& receiver = world.add (5);
        second.set ("Keep On Bus", k.keep);
        receiver.set ("From Bus", 1.0);
        receiver.set ("Thru", 1.0);
        first.start();
        second.start();
        receiver.start();

        first.render (k.first);

        if (!k.second.empty())
        {
            // A mono sender meeting a stereo slot goes stereo too, its own output silent.
            const auto out = second.render (k.second);
            EXPECT_EQ (out.size(), k.first.size());
        }

        const auto out = receiver.render (k.receiverInput);
        ASSERT_EQ (out.size(), k.expected.size());

        for (size_t channel = 0; channel < out.size(); ++channel)
            expectSamples (out[channel], k.expected[channel]);
    }
}

// Rows from a state text may hold anything: gains stay finite and every event id or parameter
// addresses one of the 512 slots.
TEST (TeleportTest, ExtremeRowsKeepTheBusesUsable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto a = ramp (0.5f);

    for (const double gain : {nan, inf, -inf, 1.0e300, -1.0e300})
    {
        for (const int32_t integer : {INT_MIN, -1, 9, INT_MAX})
        {
            SCOPED_TRACE (::testing::Message() << gain << " " << integer);
            TeleportWorld world;
            auto& sender = world.add (integer);
            auto& receiver = world.add (integer);

            for (auto* player : {&sender, &receiver})
            {
                for (const char* row : {"Keep On Bus", "Send To Bus", "From Bus", "Thru"})
                    player->set (row, gain);

                player->set ("Event ID", integer);
                player->set ("Phase Invert", integer);
                player->event.userIntegers[7] = integer;
                player->start();
            }

            sender.render ({a, a});
            const auto out = receiver.render ({a});

            for (const auto& channel : out)
                for (const float x : channel)
                    ASSERT_TRUE (std::isfinite (x));
        }
    }
}

// Reference outputs of one voice (no event: slot 0) whose sub-blocks the kit runs at one clock:
// each block finds the last one's audio on the bus, so keep, send, from and thru all take part.
TEST (TeleportTest, OutputsMatchTheirReferences)
{
    module_kit::ScopedModuleTypes types;

    for (const auto& input : module_kit::goldenInputs)
    {
        SCOPED_TRACE (input.name);
        std::unique_ptr<Module> module (Module::create ("FilterTeleport", nullptr));
        std::string error;
        ASSERT_TRUE (module_kit::setRows (*module, {"Thru=100", "From Bus=50", "Keep On Bus=50"}, error))
            << error;
        module_kit::TestContext context (module_kit::goldenRate);
        const auto audio =
            module_kit::makeInput (input.kind, 2, module_kit::goldenFrames, module_kit::goldenRate);
        resetEngineRandom();
        const auto result = module_kit::runFilter (*dynamic_cast<Filter*> (module.get()), context, audio);
        EXPECT_EQ (result.firstNonFinite, -1);
        module_kit::expectGolden (std::string ("FilterTeleport/echo-") + input.name, result.output);
    }
}
} // namespace
