/*
 * Gives the playing tests a host, a filter and a fixture that together start real voices. FakeHost
 * answers the engine from public fields and records what it is told, so a test sets the fields
 * first and reads the records afterwards. In PlayFixture, voice groups and zones are added first,
 * prepare() then connects the group to the pool, and startVoice() turns a new note into a running
 * voice. The fixture owns the notes, because voices go on using them after the start.
 */
#pragma once

// A small playing world for the voice, pool and group tests: an instrument stand-in (PlayHost)
// with an output bus, an engine context at 44.1 kHz, a voice pool with voice groups, one group
// and a sample that has frames but that the pool has not found, so voices start and run their
// control path without reading or waiting for anything.

#include "../containers_test_types.h"

#include <engine/audio_bus.h>
#include <engine/containers/group.h>
#include <engine/containers/voice_group.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/filter.h>
#include <engine/script_runtime.h>
#include <engine/streamed_sample.h>
#include <engine/voice/play_host.h>
#include <engine/voice/voice_pool.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace voice_test
{
using namespace OndrelEngine;

class FakeHost : public PlayHost
{
public:
    FakeHost()
    {
        // The channel count has to come first, because allocate() is told only the frames.
        output.channels = 2;
        output.allocate (128);
    }

    ~FakeHost() override { output.free(); }

    const int32_t* getConditionState() const noexcept override { return conditionState; }

    // Mappings are numbered from 1: number 1 gives mappings[0], while 0, negative numbers and
    // numbers past the end give null.
    Mapping* getMapping (int32_t number) noexcept override
    {
        return number >= 1 && number <= static_cast<int32_t> (mappings.size())
                   ? mappings[static_cast<size_t> (number - 1)]
                   : nullptr;
    }

    // The number is ignored: any request leads to the one stereo bus, which is not an effect bus.
    AudioBus* findOutputBus (int32_t, bool& isFxBus) noexcept override
    {
        isFxBus = false;
        return &output;
    }

    float getMasterGain() const noexcept override { return masterGain; }
    float getTuneOctaves() const noexcept override { return tuneOctaves; }
    int32_t getInstrumentVersion() const noexcept override { return version; }

    // Adds one entry to each list per call, so endedEvents[i] and endedDying[i] belong together.
    // The events are not owned.
    void eventVoicesEnded (ScriptEvent& event, bool dying) noexcept override
    {
        endedEvents.push_back (&event);
        endedDying.push_back (dying);
    }

    void setControllerValue (int32_t controller, float value) noexcept override
    {
        lastController = controller;
        lastControllerValue = value;
    }

    int32_t conditionState[conditionStateSize] = {};
    std::vector<Mapping*> mappings;
    AudioBus output;
    float masterGain = 1.0f;
    float tuneOctaves = 0.0f;
    // Packed as major << 24 | minor << 16 | patch, here 2.0.4, so versions can be compared as
    // plain integers.
    int32_t version = 2 << 24 | 0 << 16 | 4;
    std::vector<ScriptEvent*> endedEvents;
    std::vector<bool> endedDying;
    // Not a controller number, so a test can tell that nothing was set yet.
    int32_t lastController = -1;
    float lastControllerValue = 0.0f;
};

/** A voice-level oscillator: a constant on every channel it was given, keeping its voice alive. */
class ToneFilter : public Filter
{
public:
    explicit ToneFilter (void* owner) : Filter (owner)
    {
        // One slot for the one row ahead of the end mark; it is null because the type row has no
        // field here.
        void* storage[] = {nullptr};
        setupParameters (rows, storage, true);
    }

    void prepare (EngineContext&, int poolSize, int voiceCount, int ordinal) noexcept override
    {
        preparedPoolSize = poolSize;
        preparedVoices = voiceCount;
        preparedOrdinal = ordinal;
    }

    // Taking a control block makes the voice count as generating, so it plays on even when its
    // sample gives nothing.
    void startVoice (void*&, Voice& voice, float) noexcept override { voice.getControlBlock (1); }

    void processVoice (void*, VoiceWorkBuffers& work, int frames, int& channels) noexcept override
    {
        // Reports one channel, to match the loop, which fills channel 0 only.
        channels = 1;

        for (int i = 0; i < frames; ++i)
            work.channels[0][i] = level;
    }

    void endVoice (void*) noexcept override { ++ended; }

    float level = 1.0f;
    int preparedPoolSize = 0, preparedVoices = 0, preparedOrdinal = 0;
    int ended = 0;

    static constexpr Param rows[] = {moduleTypeRow ("FilterTestTone"), endOfParams};
};

// Members are destroyed in reverse order: the notes go first, then pool and group, and the sample,
// context and host they point to go last. A new member has to fit into that order.
struct PlayFixture : public containers_test::ContainersTest
{
    FakeHost host;
    EngineContext context;
    StreamedSample sample{"tone.wav", nullptr};
    ModuleList voiceGroups;
    Group group{nullptr};
    VoicePool pool;
    std::vector<std::unique_ptr<ScriptEvent>> events;

    void SetUp() override
    {
        ContainersTest::SetUp();
        // Ten seconds at 44.1 kHz, well beyond the start and loop positions the tests use.
        sample.frames = 441000;
        sample.sampleRate = 44100.0f;
        sample.channels = 1;
        sample.state = StreamedSample::notFound;
    }

    void TearDown() override
    {
        // Voices are freed while notes, group and sample are still there.
        pool.freeAll();
        ContainersTest::TearDown();
    }

    VoiceGroup& addVoiceGroup (int32_t maxVoices, int32_t perKey = 0, int32_t stealing = 0,
                               int32_t preferReleased = 0, int32_t exclusive = 0, int32_t fadeTime = 10)
    {
        auto* voiceGroup = new VoiceGroup (nullptr);
        voiceGroup->maxVoices = maxVoices;
        voiceGroup->perKeyVoices = perKey;
        voiceGroup->voiceStealing = stealing;
        voiceGroup->preferReleased = preferReleased;
        voiceGroup->exclusiveGroup = exclusive;
        voiceGroup->fadeTime = fadeTime;
        Module* removed = nullptr;
        Module* inserted = voiceGroup;
        // An index equal to the size appends. The pool is then given the list, so it works with
        // the new voice group included.
        EXPECT_TRUE (voiceGroups.applyChange ({&inserted, voiceGroups.size()}, removed));
        pool.setVoiceGroups (&voiceGroups);
        return *voiceGroup;
    }

    /** A zone of group (or of mapping) over the keys and velocities, playing the fixture's sample. */
    Zone& addZone (Mapping& owner, int32_t lowKey, int32_t highKey, int32_t lowVel = 1, int32_t highVel = 127)
    {
        auto* zone = new Zone (&owner);
        EXPECT_TRUE (containers_test::insertChild (owner, "Zones", zone, owner.zones.size()));
        EXPECT_TRUE (containers_test::setNumber (*zone, "Low Key", lowKey));
        EXPECT_TRUE (containers_test::setNumber (*zone, "High Key", highKey));
        EXPECT_TRUE (containers_test::setNumber (*zone, "Low Vel", lowVel));
        EXPECT_TRUE (containers_test::setNumber (*zone, "High Vel", highVel));
        zone->sample = &sample;
        zone->end = sample.frames;
        // Runs after the ranges are set, so that what the owner derives from its zones fits them.
        owner.rebuild();
        return *zone;
    }

    void prepare (int voices = 16)
    {
        // The pool gets its voices before the group is prepared with it.
        pool.grow (voices, 256);
        group.prepare (context, &host, &pool);
    }

    ScriptEvent& makeNote (int32_t key, int32_t velocity = 100)
    {
        // Held by pointer, so references handed out earlier stay valid when the vector grows.
        events.push_back (std::make_unique<ScriptEvent>());
        auto& note = *events.back();
        note.kind = ScriptEvent::noteOn;
        note.note = key;
        note.value = velocity;
        note.noteOnClock = context.sampleClock.load();
        return note;
    }

    /** A voice of the group started on zone for a new note at the given clock. */
    Voice& startVoice (Zone& zone, int32_t key, uint32_t clock, int32_t voiceGroupNumber = 0,
                       int32_t velocity = 100)
    {
        // Set before makeNote(), which stamps this clock into the note as its note-on time.
        context.sampleClock = clock;
        auto& note = makeNote (key, velocity);
        auto* voice = pool.allocate (group, voiceGroupNumber, key, clock);
        EXPECT_NE (voice, nullptr);
        voice->start (note, zone);
        return *voice;
    }

    void advanceClock (uint32_t frames) { context.sampleClock += frames; }
};
} // namespace voice_test
