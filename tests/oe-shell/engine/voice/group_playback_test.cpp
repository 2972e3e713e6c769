#include "voice_test_support.h"

#include "../engine_test_modules.h"

#include <engine/containers/condition.h>
#include <engine/instrument.h>
#include <engine/sample_pool.h>
#include <engine/state_text.h>
#include <engine/stream_server.h>

#include <algorithm>
#include <limits>
#include <set>

namespace voice_test
{
namespace
{
struct GroupPlaybackTest : PlayFixture
{
    void SetUp() override
    {
        PlayFixture::SetUp();
        addVoiceGroup (64);
        ASSERT_TRUE (containers_test::setNumber (group, "Quality", 1));
    }

    /** The zones that voices of note are playing. */
    std::set<const Zone*> zonesOf (const ScriptEvent& note) const
    {
        std::set<const Zone*> zones;

        for (auto* voice = note.voices; voice != nullptr; voice = voice->nextOfEvent)
            zones.insert (voice->zone);

        return zones;
    }

    ScriptEvent& noteOn (int32_t key, int32_t velocity = 100)
    {
        auto& note = makeNote (key, velocity);
        group.handleNote (note, false);
        return note;
    }
};

TEST_F (GroupPlaybackTest, EveryZoneHoldingTheNoteStartsAVoice)
{
    auto& highVelocity = addZone (group, 60, 60, 64, 127);
    auto& wide = addZone (group, 60, 72);
    auto& layer = addZone (group, 60, 72);
    auto& below = addZone (group, 48, 48);
    prepare();

    struct Case
    {
        int32_t key, velocity;
        std::set<const Zone*> zones;
    };

    const Case cases[] = {
        {60, 100, {&highVelocity, &wide, &layer}},
        {60, 63, {&wide, &layer}},
        {61, 100, {&wide, &layer}},
        {48, 1, {&below}},
        {73, 100, {}},
        {0, 127, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.key << "/" << c.velocity);
        auto& note = noteOn (c.key, c.velocity);
        EXPECT_EQ (zonesOf (note), c.zones);

        for (auto* voice = note.voices; voice != nullptr; voice = voice->nextOfEvent)
            EXPECT_EQ (voice->group, &group);
    }

    // The last start of a zone is in its play word, above it the number of its plays.
    EXPECT_EQ (highVelocity.lastPlayed, 1u << 16 | 60u << 8 | 100u);
    EXPECT_EQ (wide.lastPlayed, 3u << 16 | 61u << 8 | 100u);
    EXPECT_EQ (group.zoneStarts, 8u);
    EXPECT_EQ (group.voices, 8);
}

TEST_F (GroupPlaybackTest, MappingShiftMovesTheKeyAndKeepsItInRange)
{
    auto& low = addZone (group, 0, 0);
    auto& middle = addZone (group, 48, 48);
    prepare();
    ASSERT_TRUE (containers_test::setNumber (group, "Mapping Shift", 12));

    EXPECT_EQ (zonesOf (noteOn (60)), std::set<const Zone*>{&middle});
    EXPECT_EQ (zonesOf (noteOn (5)), std::set<const Zone*>{&low});
    EXPECT_EQ (zonesOf (noteOn (48)), std::set<const Zone*>{});

    // A state text's shift beyond the row's range still ends at the keyboard's ends.
    auto& high = addZone (group, 127, 127);
    group.mappingShift = std::numeric_limits<int32_t>::min();
    EXPECT_EQ (zonesOf (noteOn (60)), std::set<const Zone*>{&high});
    group.mappingShift = std::numeric_limits<int32_t>::max();
    EXPECT_EQ (zonesOf (noteOn (60)), std::set<const Zone*>{&low});
}

TEST_F (GroupPlaybackTest, APerKeyLimitHoldsForAShiftedGroup)
{
    static_cast<VoiceGroup*> (voiceGroups[0])->perKeyVoices = 1;
    addZone (group, 0, 127);
    prepare();
    ASSERT_TRUE (containers_test::setNumber (group, "Mapping Shift", 12));

    auto& first = noteOn (60);
    auto& second = noteOn (60);
    ASSERT_NE (first.voices, nullptr);
    EXPECT_EQ (first.voices->state, Voice::dying);
    EXPECT_EQ (second.voices->state, Voice::playing);
}

TEST_F (GroupPlaybackTest, NoteOffReleasesTheGroupsVoicesOfTheNote)
{
    addZone (group, 0, 127);
    addZone (group, 0, 127);
    prepare();

    auto& held = noteOn (60);
    auto& other = noteOn (62);
    group.handleNote (held, true);

    for (auto* voice = held.voices; voice != nullptr; voice = voice->nextOfEvent)
        EXPECT_EQ (voice->state, Voice::released);

    for (auto* voice = other.voices; voice != nullptr; voice = voice->nextOfEvent)
        EXPECT_EQ (voice->state, Voice::playing);

    // No new voice on a note-off.
    EXPECT_EQ (group.voices, 4);
}

TEST_F (GroupPlaybackTest, AReleaseTriggerGroupPlaysOnlyOnNoteOff)
{
    addZone (group, 0, 127);
    prepare();
    ASSERT_TRUE (containers_test::setNumber (group, "Release Trigger", 1));
    ASSERT_TRUE (containers_test::setNumber (group, "Release Timer", 2.0));

    context.sampleClock = 1000;
    auto& note = noteOn (60);
    EXPECT_EQ (note.voices, nullptr);

    context.sampleClock = 1000 + 44100;
    group.handleNote (note, true);
    ASSERT_NE (note.voices, nullptr);
    EXPECT_EQ (note.voices->state, Voice::playing);
    EXPECT_NEAR (note.voices->controls.releaseTimerValue, 0.5f, 1e-6f);

    auto& silent = noteOn (61);
    silent.releaseStartsNothing = true;
    group.handleNote (silent, true);
    EXPECT_EQ (silent.voices, nullptr);
}

TEST_F (GroupPlaybackTest, AnInactiveGroupStartsNothing)
{
    addZone (group, 0, 127);
    prepare();
    ASSERT_TRUE (containers_test::setNumber (group, "Active", 0));

    EXPECT_EQ (noteOn (60).voices, nullptr);
}

TEST_F (GroupPlaybackTest, ConditionsPlayWhenOneConjunctionHolds)
{
    addZone (group, 0, 127);
    prepare();

    // Controller conditions on CC 1, 2 and 3, each holding for values 64..127.
    auto addCondition = [this] (int32_t controller, int32_t next)
    {
        auto* condition = new Condition (&group, Condition::Form::controller);
        condition->source = controller;
        condition->from = 64;
        condition->to = 127;
        condition->next = next;
        EXPECT_TRUE (containers_test::insertChild (group, "Conditions", condition, group.conditions.size()));
    };

    struct Case
    {
        const char* name;
        std::vector<int32_t> nexts; // one per condition, on CC 1, 2, 3 in turn
        bool x, y, z;
        bool plays;
    };

    using N = Condition::Next;
    const Case cases[] = {
        {"X and Y or Z: X and Y", {N::nextAnd, N::nextOr, N::nextAnd}, true, true, false, true},
        {"X and Y or Z: Z", {N::nextAnd, N::nextOr, N::nextAnd}, false, false, true, true},
        {"X and Y or Z: X alone", {N::nextAnd, N::nextOr, N::nextAnd}, true, false, false, false},
        {"X and Y or Z: Y alone", {N::nextAnd, N::nextOr, N::nextAnd}, false, true, false, false},
        {"X and not Y: X", {N::nextAndNot, N::nextAnd}, true, false, false, true},
        {"X and not Y: X and Y", {N::nextAndNot, N::nextAnd}, true, true, false, false},
        {"X and not Y: neither", {N::nextAndNot, N::nextAnd}, false, false, false, false},
        {"X or: fails", {N::nextOr}, false, false, false, false},
        {"X alone", {N::nextAnd}, true, false, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        while (group.conditions.size() > 0)
        {
            Module* none = nullptr;
            ASSERT_TRUE (group.setParameter (Group::conditionsRow, {&none, 0}));
        }

        for (size_t i = 0; i < c.nexts.size(); ++i)
            addCondition (static_cast<int32_t> (i) + 1, c.nexts[i]);

        host.conditionState[1] = c.x ? 100 : 10;
        host.conditionState[2] = c.y ? 100 : 10;
        host.conditionState[3] = c.z ? 100 : 10;
        EXPECT_EQ (noteOn (60).voices != nullptr, c.plays);
        pool.freeAll();
    }
}

TEST_F (GroupPlaybackTest, AnAlternateMappingPlaysInsteadOfTheGroupsZones)
{
    addZone (group, 0, 127);
    Mapping first (nullptr);
    Mapping second (nullptr);
    auto& firstZone = addZone (first, 0, 127);
    auto& secondZone = addZone (second, 0, 127);
    host.mappings = {&first, &second};
    prepare();

    ASSERT_TRUE (containers_test::setNumber (group, "Alternate Mapping", 1));
    EXPECT_EQ (zonesOf (noteOn (60)), std::set<const Zone*>{&firstZone});
    EXPECT_EQ (first.zoneStarts, 1u);

    // The event's mapping offset adds to it; a number beyond the mappings plays nothing.
    auto& shifted = makeNote (60);
    shifted.mappingOffset = 1;
    group.handleNote (shifted, false);
    EXPECT_EQ (zonesOf (shifted), std::set<const Zone*>{&secondZone});

    ASSERT_TRUE (containers_test::setNumber (group, "Alternate Mapping", 3));
    EXPECT_EQ (noteOn (60).voices, nullptr);

    // Numbers from a state text and a script that overflow together still name no mapping, and a
    // sum below 1 plays the group's own zones.
    group.alternateMapping = std::numeric_limits<int32_t>::max();
    auto& huge = makeNote (60);
    huge.mappingOffset = std::numeric_limits<int32_t>::max();
    group.handleNote (huge, false);
    EXPECT_EQ (huge.voices, nullptr);

    group.alternateMapping = 1;
    auto& below = makeNote (60);
    below.mappingOffset = -3;
    group.handleNote (below, false);
    EXPECT_EQ (zonesOf (below), std::set<const Zone*>{static_cast<const Zone*> (group.zones[0])});
    pool.freeAll();
}

TEST_F (GroupPlaybackTest, AModuleJoiningAPlayingGroupIsPreparedAtOnce)
{
    auto* first = new ToneFilter (&group);
    ASSERT_TRUE (containers_test::insertChild (group, "Filters", first, 0));
    auto* unprepared = new ToneFilter (&group);
    ASSERT_TRUE (containers_test::insertChild (group, "Filters", unprepared, 1));
    EXPECT_EQ (unprepared->preparedOrdinal, 0) << "nothing to prepare for before the group plays";

    prepare (12);

    // Inserted in front of two of its type, it is their third instance.
    auto* joining = new ToneFilter (&group);
    ASSERT_TRUE (containers_test::insertChild (group, "Filters", joining, 0));
    EXPECT_EQ (joining->preparedPoolSize, 12);
    EXPECT_EQ (joining->preparedVoices, 64);
    EXPECT_EQ (joining->preparedOrdinal, 3);
}

TEST_F (GroupPlaybackTest, RenderMixesLivingVoicesIntoTheOutputAndReturnsEndedOnes)
{
    addZone (group, 0, 127);
    auto* tone = new ToneFilter (&group);
    auto* second = new ToneFilter (&group);
    second->level = 0.0f;
    ASSERT_TRUE (containers_test::insertChild (group, "Filters", tone, 0));
    ASSERT_TRUE (containers_test::insertChild (group, "Filters", second, 1));
    prepare (20);

    EXPECT_EQ (tone->preparedPoolSize, 20);
    EXPECT_EQ (tone->preparedVoices, 64);
    EXPECT_EQ (tone->preparedOrdinal, 1);
    EXPECT_EQ (second->preparedOrdinal, 2);

    // The filters run in order: the second one's level is what reaches the bus.
    second->level = 0.5f;
    auto& note = noteOn (60);
    ASSERT_NE (note.voices, nullptr);
    group.render (0, 64);

    // Centred mono: each side gets 0.70710677 × gain (gain 0.70710677), group and master gain 1.
    auto& out = host.output;
    EXPECT_NEAR (out.channelPointers[0][63], 0.5f * 0.5f, 1e-5f);
    EXPECT_NEAR (out.channelPointers[1][63], 0.5f * 0.5f, 1e-5f);
    EXPECT_EQ (context.scratchBuses[0].usedMask, 0u);
    EXPECT_EQ (group.outputGain, 1.0f);

    // The gain glides 5 % of the way per call toward 8 × Volume³.
    ASSERT_TRUE (containers_test::setNumber (group, "Volume", 1.0));
    group.render (0, 64);
    EXPECT_NEAR (group.outputGain, 1.0f + 7.0f * 0.05f, 1e-6f);

    // A voice that ends goes back to the pool and its event is told.
    pool.freeAll();
    host.endedEvents.clear();
    group.filters.clear();
    auto& silent = noteOn (64);
    ASSERT_EQ (group.voices, 1);
    group.render (0, 64);
    EXPECT_EQ (group.voices, 0);
    EXPECT_EQ (pool.getNumActive(), 0);
    ASSERT_EQ (host.endedEvents.size(), 1u);
    EXPECT_EQ (host.endedEvents[0], &silent);

    // Without voices the output gain is unset again, to start afresh with the next voice.
    group.render (0, 64);
    EXPECT_EQ (group.outputGain, -1.0f);
    out.clear (128);
}

TEST_F (GroupPlaybackTest, ZonesBindTheirSampleInThePoolByName)
{
    SamplePool samplePool{std::make_unique<StreamServer> (nullptr, nullptr, false)};

    {
        Mapping mapping (nullptr);
        auto& a = addZone (mapping, 0, 127);
        auto& b = addZone (mapping, 0, 127);
        auto& unnamed = addZone (mapping, 0, 127);
        const char* name = "drums/kick.wav";
        const char* sameName = "DRUMS\\Kick.wav";
        ASSERT_TRUE (a.setParameter (Zone::sampleRow, {&name, 0}));
        ASSERT_TRUE (b.setParameter (Zone::sampleRow, {&sameName, 0}));
        mapping.bindSamples (samplePool);

        ASSERT_NE (a.sample, nullptr);
        EXPECT_EQ (a.sample, b.sample);
        EXPECT_EQ (unnamed.sample, nullptr);
        EXPECT_EQ (samplePool.getNumSamples(), 1);
        EXPECT_EQ (a.status, 0); // "Not Found": the pool knows nothing of it yet
        EXPECT_EQ (a.sampleHas, 0x20) << "\"Sample Has\": a sample is bound, without slices";
        EXPECT_EQ (unnamed.sampleHas, 0);

        // Binding again keeps one user record per zone; unbinding leaves the other user.
        a.bindSample (&samplePool);
        a.bindSample (nullptr);
        EXPECT_EQ (a.sample, nullptr);
        EXPECT_EQ (a.sampleHas, 0);
        EXPECT_EQ (samplePool.getNumSamples(), 1);
    }

    // The zones released their sample when they went.
    EXPECT_EQ (samplePool.getNumSamples(), 0);
}
TEST (ZoneSampleBinding, ZonesOfALoadedInstrumentFindTheirSamplesInItsPool)
{
    engine_test::ScopedEngineTypes types;
    SamplePool samplePool{std::make_unique<StreamServer> (nullptr, nullptr, false)};
    const char* text = "{'Module':'Instrument', 'Groups':[{'Module':'Group', 'Zones':[{'Module':'Zone', "
                       "'Sample':'Kick/Kick 1.wav'}]}], 'Mappings':[{'Module':'Mapping', 'Zones':["
                       "{'Module':'Zone', 'Sample':'Kick\\\\Kick 1.wav'}]}]}";

    auto zoneOf = [] (Instrument& instrument, Instrument::List list)
    { return static_cast<Zone*> (static_cast<Mapping*> (instrument.getList (list)[0])->zones[0]); };

    // Read for the pool (the engine instance's way): bound while the text is read, so the pool
    // can describe the sample before anything plays.
    {
        std::unique_ptr<Instrument> loaded (static_cast<Instrument*> (readModuleTree (text, &samplePool)));
        ASSERT_NE (loaded, nullptr);
        auto* sample = zoneOf (*loaded, Instrument::List::groups)->sample;
        ASSERT_NE (sample, nullptr);
        EXPECT_EQ (zoneOf (*loaded, Instrument::List::mappings)->sample, sample);
        EXPECT_EQ (samplePool.getNumSamples(), 1);

        // Joining the pool keeps the binding and what the pool learnt of the sample meanwhile,
        // which the zone takes up: its status, its length and an end it did not have.
        sample->state = StreamedSample::known;
        sample->frames = 1000;
        zoneOf (*loaded, Instrument::List::mappings)->end = 600;
        loaded->attachToPool (&samplePool);
        auto& zone = *zoneOf (*loaded, Instrument::List::groups);
        EXPECT_EQ (zone.sample, sample);
        EXPECT_EQ (sample->frames, 1000);
        EXPECT_EQ (zone.status, 2);
        EXPECT_EQ (zone.length, 1000);
        EXPECT_EQ (zone.end, 1000);
        EXPECT_EQ (zoneOf (*loaded, Instrument::List::mappings)->end, 600);
    }

    EXPECT_EQ (samplePool.getNumSamples(), 0);

    // Read without a pool: the zones bind when the instrument joins one.
    std::unique_ptr<Instrument> loose (static_cast<Instrument*> (readModuleTree (text, nullptr)));
    ASSERT_NE (loose, nullptr);
    EXPECT_EQ (zoneOf (*loose, Instrument::List::groups)->sample, nullptr);
    loose->attachToPool (&samplePool);
    EXPECT_NE (zoneOf (*loose, Instrument::List::groups)->sample, nullptr);
    EXPECT_EQ (samplePool.getNumSamples(), 1);
    loose.reset();
    EXPECT_EQ (samplePool.getNumSamples(), 0);
}

} // namespace
} // namespace voice_test
