// The scratch pool a voice gets for its group's per-voice modules: the sum of what they ask for,
// made room for when a module joins a group that plays.

#include "../engine_test_modules.h"

#include <engine/containers/group.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/filter.h>
#include <engine/instrument.h>
#include <engine/state_text.h>
#include <engine/voice/voice_pool.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace OndrelEngine;

namespace
{
/** A per-voice module that asks for as much extra per-voice memory as it was made with. */
class StateFilter : public Filter
{
public:
    StateFilter (void* owner, int32_t bytes) : Filter (owner), stateBytes (bytes)
    {
        void* storage[] = {nullptr, &bypass, nullptr};
        setupParameters (rows, storage, true);
    }

    ~StateFilter() override { freeTexts(); }

    int32_t getVoiceStateBytes() const noexcept override { return stateBytes; }

    // Sounds of its own, so that its voice plays on, and touches all of its state every block.
    void startVoice (void*& slotState, Voice& voice, float) noexcept override
    {
        voice.getControlBlock (1);
        slotState = stateBytes > 0 ? voice.allocate (stateBytes) : nullptr;

        if (slotState != nullptr)
            std::memset (slotState, 0, static_cast<size_t> (stateBytes));
    }

    void processVoice (void* slotState, VoiceWorkBuffers&, int, int&) noexcept override
    {
        auto* bytes = static_cast<uint8_t*> (slotState);

        for (int32_t i = 0; bytes != nullptr && i < stateBytes; ++i)
            ++bytes[i];
    }

    int32_t stateBytes;
    int32_t bypass = 0;

    static constexpr Param rows[] = {
        moduleTypeRow ("FilterTestState"),
        {"Bypass", nullptr, 0, 0, 1, 0u, 1, ParameterType::Integer, 1, "Off|On", nullptr},
        {"ModRoutings", nullptr, 0, 0, 0, ParameterFlags::RebuildsRendering, 0, ParameterType::ModuleRef, 0,
         nullptr, nullptr},
        endOfParams,
    };
};

Module* createStateFilter (const char*, void* parent)
{
    return new StateFilter (parent, 0);
}

struct PreparedGroup
{
    PreparedGroup()
    {
        registerModuleType ("FilterTestState", &createStateFilter);
        instrument.reset (static_cast<Instrument*> (readModuleTree (
            "{'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup', 'Max Voices':4}],"
            " 'Groups':[{'Module':'Group', 'Zones':[{'Module':'Zone'}]}]}",
            nullptr)));

        if (instrument == nullptr)
            return;

        // A long tone without data to wait for: the voices live while their modules sound.
        sample.frames = 441000;
        sample.sampleRate = 44100.0f;
        auto& zone = *static_cast<Zone*> (group().zones[0]);
        zone.sample = &sample;
        zone.end = sample.frames;
        instrument->prepare (&context);
    }

    ~PreparedGroup()
    {
        instrument.reset();
        unregisterModuleType ("FilterTestState");
    }

    Group& group() const { return *static_cast<Group*> (instrument->getList (Instrument::List::groups)[0]); }

    bool insert (int32_t bytes, int32_t slot)
    {
        Module* filter = new StateFilter (&group(), bytes);
        const bool done = group().setParameter (Group::filtersRow, {&filter, slot});

        if (!done)
            delete filter;

        return done;
    }

    engine_test::ScopedEngineTypes types;
    StreamedSample sample{"tone.wav", nullptr};
    EngineContext context;
    std::unique_ptr<Instrument> instrument;
};
} // namespace

TEST (GroupVoiceState, ModulesSumTheirStateWithEightBytesBetweenThoseThatTakeSome)
{
    struct Case
    {
        std::vector<int32_t> sizes;
        int32_t sum;
    };

    const Case cases[] = {
        {{}, 0}, {{0, 0}, 0}, {{100}, 100}, {{100, 0, 200}, 308}, {{0, 100, 200, 0, 300}, 616},
    };

    for (const auto& c : cases)
    {
        PreparedGroup setup;
        ASSERT_NE (setup.instrument, nullptr);

        for (size_t i = 0; i < c.sizes.size(); ++i)
            ASSERT_TRUE (setup.insert (c.sizes[i], static_cast<int32_t> (i)));

        EXPECT_EQ (setup.group().getVoiceStateBytes(), c.sum) << c.sizes.size() << " modules";
    }
}

TEST (GroupVoiceState, AModuleNeedingMoreThanTheVoicesHoldGrowsEveryVoicesScratchPool)
{
    PreparedGroup setup;
    ASSERT_NE (setup.instrument, nullptr);
    auto& pool = setup.instrument->getVoicePool();
    const int before = pool.getArenaBytes();
    ASSERT_GT (before, 0);
    ASSERT_GT (pool.getSize(), 0);

    // What the voices hold already is enough.
    ASSERT_TRUE (setup.insert (before / 2, 0));
    EXPECT_EQ (pool.getArenaBytes(), before);

    // A voice that plays while its scratch pool is replaced would keep reading the old one.
    setup.instrument->handleMidi (0x90, 60, 100, 0.0f);
    setup.instrument->render (0, 64);
    setup.instrument->advance (64);
    ASSERT_EQ (pool.getNumActive(), 1);

    ASSERT_TRUE (setup.insert (before, 1));
    const int grown = before / 2 + 8 + before;
    EXPECT_EQ (pool.getArenaBytes(), grown);
    EXPECT_EQ (pool.getNumActive(), 0) << "the voice playing on the old pool ended";

    // Every voice has room for both modules, and the voices play on.
    setup.instrument->handleMidi (0x90, 62, 100, 0.0f);
    setup.instrument->render (0, 64);
    setup.instrument->advance (64);
    ASSERT_EQ (pool.getNumActive(), 1);
    EXPECT_GE (pool.getFirstActive()->arenaCapacity, grown);

    // Preparing again keeps the room.
    setup.instrument->prepare (&setup.context);
    EXPECT_EQ (pool.getArenaBytes(), grown);
}
