/*
 * Drives the engine's containers the way a state text would: modules are created under a parent,
 * put into one of its lists, given rows by name, and then read back through the working values
 * those rows derive. Creation, insertion and preparation are separate steps, and many checks
 * depend on which have happened: a child reports to its instrument once it is in a list, and a
 * prepared container reacts to changes that an unprepared one ignores. The test instrument counts
 * these reports and records the modules it is told to forget. Extreme, NaN and out-of-range values
 * are stored as well, since the derived values must stay usable whatever a row holds.
 */
#include "containers_test_types.h"

#include <engine/containers/condition.h>
#include <engine/containers/data_file.h>
#include <engine/containers/effect_mod.h>
#include <engine/containers/midi_file.h>
#include <engine/containers/mod_routing.h>
#include <engine/containers/voice_group.h>
#include <engine/containers/wavetable.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace containers_test;

namespace
{
// Creates the module under its parent but puts it in no list; the caller still has to pass it to
// insertChild. The dynamic_cast gives null both for an unknown type name and for a module of
// another class, and the expectation records either without ending the test.
template <typename T> T* makeChild (const char* typeName, Module& parent)
{
    auto* module = dynamic_cast<T*> (Module::create (typeName, &parent));
    EXPECT_NE (module, nullptr) << typeName;
    return module;
}

/** An instrument holding one group, as a state text builds it. */
struct InstrumentWithGroup
{
    InstrumentWithGroup()
    {
        group = makeChild<Group> ("Group", instrument);
        insertChild (instrument, "Groups", group, 0);
    }

    // Declared before the group pointer, and fully constructed before the constructor body uses it
    // as the group's parent. The pointer beside it is a plain reference to a module that sits in
    // the instrument's "Groups" list.
    TestInstrument instrument;
    Group* group = nullptr;
};

/** One setting of a group's or a bus's "Volume", "Mute" and "Solo", with another of its kind
    soloed or not, and the gain it must give. */
struct GainCase
{
    double volume;
    // Mute is a switch, while Solo has two strengths, as the cases show: with another soloed, Solo
    // 1 plays even when muted, whereas Solo 2 plays only while Mute is 0.
    int mute, solo;
    // Written straight into the instrument's flag, so a case can have a soloed neighbour without
    // building a second container.
    bool anySolo;
    float gain;
};

/** Each case on a fresh container of the type in its own instrument, whose solo flag of that kind
    (soloFlag) is the case's; the rows are set as a state text gives them. */
template <typename Container>
void expectGains (std::initializer_list<GainCase> cases, const char* typeName, const char* listRow,
                  bool TestInstrument::*soloFlag, float Container::*gain)
{
    // A fresh instrument and container for each case keep one case's solo flag and rows from
    // reaching the next.
    for (const auto& gainCase : cases)
    {
        SCOPED_TRACE (testing::Message() << typeName << " " << gainCase.volume << " mute " << gainCase.mute
                                         << " solo " << gainCase.solo << (gainCase.anySolo ? " soloed" : ""));
        TestInstrument instrument;
        auto* container = makeChild<Container> (typeName, instrument);
        ASSERT_TRUE (insertChild (instrument, listRow, container, 0));
        // A plain member write recomputes nothing, so it has to come before the rows: it is the
        // row writes below that derive the gain and pick the flag up.
        instrument.*soloFlag = gainCase.anySolo;
        setNumber (*container, "Solo", gainCase.solo);
        setNumber (*container, "Mute", gainCase.mute);
        setNumber (*container, "Volume", gainCase.volume);
        EXPECT_FLOAT_EQ (container->*gain, gainCase.gain);
    }
}

// Sets the ranges while the zone is still outside the mapping, so its insertion is the first the
// mapping hears of them, then appends it. The position in the list matters to the tests, because
// it decides between zones of equal range.
Zone* addZone (Mapping& mapping, int lowKey, int highKey, int lowVel, int highVel)
{
    auto* zone = makeChild<Zone> ("Zone", mapping);
    setNumber (*zone, "Low Key", lowKey);
    setNumber (*zone, "High Key", highKey);
    setNumber (*zone, "Low Vel", lowVel);
    setNumber (*zone, "High Vel", highVel);
    EXPECT_TRUE (insertChild (mapping, "Zones", zone, mapping.zones.size()));
    return zone;
}

// Building a std::string from a null pointer is undefined, so null becomes a visible text that
// also fails a comparison readably.
std::string textOf (const char* text)
{
    return text != nullptr ? text : "(null)";
}
} // namespace

//==============================================================================
TEST_F (ContainersTest, ZoneRowsDeriveItsWorkingValues)
{
    // Without a parent the zone has nobody to report to, yet its rows must still derive their
    // values.
    Zone zone (nullptr);
    EXPECT_FLOAT_EQ (zone.gain, 1.0f) << "0 dB from the start";
    EXPECT_FLOAT_EQ (zone.zoneParameter1, 0.0f);

    setNumber (zone, "Volume", -20.0);
    setNumber (zone, "Pan", 0.75);
    setNumber (zone, "Tune", -6.0);
    setNumber (zone, "Fade Curve", 100.0);
    setNumber (zone, "Zone Param 1", 0.0);
    setNumber (zone, "Zone Param 2", 1.0);

    // The laws with their numbers: 10^(-20/20) = 0.1 for the gain, 0.75 - 0.5 = 0.25 for the pan,
    // -6 / 12 = -0.5 octaves for the tune. The fade curve turns its sign, 100 giving -1, and a
    // zone parameter maps 0..1 to -1..1.
    EXPECT_FLOAT_EQ (zone.gain, 0.1f);
    EXPECT_FLOAT_EQ (zone.panOffset, 0.25f);
    EXPECT_FLOAT_EQ (zone.tuneOctaves, -0.5f);
    EXPECT_FLOAT_EQ (zone.fadeCurveFactor, -1.0f);
    EXPECT_FLOAT_EQ (zone.zoneParameter1, -1.0f);
    EXPECT_FLOAT_EQ (zone.zoneParameter2, 1.0f);
}

TEST_F (ContainersTest, ZoneWorkingValuesStayInRangeWhateverTheRowsHold)
{
    // A stored row beyond its range or NaN (a state text is outside input) still gives the
    // voices a finite gain, pan, tune and fade curve: the row's end, or its default for NaN.
    struct Case
    {
        double stored;
        float gain, panOffset, tuneOctaves, fadeCurveFactor, zoneParameter;
    };

    const double nan = std::nan ("");
    // The limits behind the numbers: volume is held to ±36 dB, 10^(36/20) = 63.095734 and
    // 10^(-36/20) = 0.015848933, and tune to ±36 semitones, which is ±3 octaves. The fade curve's
    // signs are opposite to the row's. NaN gives the neutral values, where a plain clamp by
    // comparisons could let it through.
    const Case cases[] = {
        {nan, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {1.0e300, 63.095734f, 0.5f, 3.0f, -1.0f, 1.0f},
        {-1.0e300, 0.015848933f, -0.5f, -3.0f, 1.0f, -1.0f},
        {std::numeric_limits<double>::infinity(), 63.095734f, 0.5f, 3.0f, -1.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        Zone zone (nullptr);

        for (const char* row : {"Volume", "Pan", "Tune", "Fade Curve", "Zone Param 1", "Zone Param 2"})
            ASSERT_TRUE (setNumber (zone, row, c.stored));

        EXPECT_FLOAT_EQ (zone.gain, c.gain);
        EXPECT_FLOAT_EQ (zone.panOffset, c.panOffset);
        EXPECT_FLOAT_EQ (zone.tuneOctaves, c.tuneOctaves);
        EXPECT_FLOAT_EQ (zone.fadeCurveFactor, c.fadeCurveFactor);
        EXPECT_FLOAT_EQ (zone.zoneParameter1, c.zoneParameter);
        EXPECT_FLOAT_EQ (zone.zoneParameter2, c.zoneParameter);
        // The holding applies to the derived values alone; the row itself stays as written. NaN is
        // unequal to itself, so that case needs isnan instead of a comparison.
        EXPECT_TRUE (std::isnan (c.stored) ? std::isnan (zone.volume) : zone.volume == c.stored)
            << "the row keeps what was stored";
    }
}

TEST_F (ContainersTest, ZoneSlicesGrowWhenASlotPastTheirEndIsSet)
{
    struct GrowthCase
    {
        int32_t slot;
        int32_t length;
    };

    // Growth from an empty list: up to slot 24 the list gets its smallest length, 32; beyond that
    // it gets slot * 3 / 2 in whole numbers, so 25 gives 37 and 40 gives 60. The last slot allowed
    // would ask for more than the maximum and is cut to it.
    const GrowthCase cases[] = {{0, 32},
                                {24, 32},
                                {25, 37},
                                {40, 60},
                                {IntegerList::maximumLength / 2, IntegerList::maximumLength / 2 * 3 / 2},
                                {IntegerList::maximumLength - 1, IntegerList::maximumLength}};

    for (const auto& growth : cases)
    {
        SCOPED_TRACE (growth.slot);
        // A new zone for each slot, since the length reached depends on what the list already
        // holds.
        Zone zone (nullptr);
        ASSERT_TRUE (setNumber (zone, "Slices", 7, growth.slot));
        const auto& entry = zone.getValueEntries()[Zone::slicesRow];
        ASSERT_EQ (entry.count, growth.length);

        for (int32_t i = 0; i < entry.count; ++i)
            EXPECT_EQ (static_cast<int32_t*> (entry.values)[i], i == growth.slot ? 7 : 0) << i;
    }

    Zone zone (nullptr);
    // The maximum length itself is the first slot refused. The largest int32_t is tried too
    // because slot * 3 would overflow for it, so the bound must be checked before any size is
    // worked out. A refused write leaves the list empty, as the count below shows.
    EXPECT_FALSE (setNumber (zone, "Slices", 1, IntegerList::maximumLength)) << "a state text is bounded";
    EXPECT_FALSE (setNumber (zone, "Slices", 1, -1));
    EXPECT_FALSE (setNumber (zone, "Slices", 1, std::numeric_limits<int32_t>::max()));
    EXPECT_EQ (zone.getValueEntries()[Zone::slicesRow].count, 0);

    // A growth keeps the values held before it.
    ASSERT_TRUE (setNumber (zone, "Slices", 3, 1));
    // Slot 1 made a list of 32 values, so slot 100 forces a new block of 100 * 3 / 2 = 150, into
    // which the value at slot 1 has to be copied.
    ASSERT_TRUE (setNumber (zone, "Slices", 4, 100));
    EXPECT_EQ (zone.getValueEntries()[Zone::slicesRow].count, 150);
    EXPECT_EQ (static_cast<int32_t*> (zone.getValueEntries()[Zone::slicesRow].values)[1], 3);
}

TEST_F (ContainersTest, ZoneSlicesHandEveryReplacedBlockToTheRetiredList)
{
    // Two growths between two audio blocks: the block the audio thread took at the first must
    // stay readable, so neither replaced block may be freed by the list itself.
    struct RetiredBlocks
    {
        // The hook is a plain function with an untyped owner pointer, so the owner has to be cast
        // back to the object given along with it. Taking the block also takes its ownership: the
        // list no longer frees it.
        static void retire (void* owner, int32_t* block) noexcept
        {
            static_cast<RetiredBlocks*> (owner)->blocks.push_back (block);
        }

        // The blocks are int32_t arrays, so they need delete[]. Freeing them here, at the end of
        // the test, is what lets the old block be read after both growths.
        ~RetiredBlocks()
        {
            for (auto* block : blocks)
                delete[] block;
        }

        std::vector<int32_t*> blocks;
    } retired;

    // Declared after the object that collects the blocks and therefore destroyed before it, so the
    // hook's owner stays valid for as long as the zone lives. The first write replaces nothing,
    // which is why the hook can be set after it.
    Zone zone (nullptr);
    ASSERT_TRUE (setNumber (zone, "Slices", 5, 1));
    const auto* readByAudio = static_cast<const int32_t*> (zone.getValueEntries()[Zone::slicesRow].values);

    zone.slices.setRetiredBlockHook ({&RetiredBlocks::retire, &retired});
    // The list goes from 32 to 60 values here and from 60 to 150 at slot 100. Each step replaces
    // one block, which makes the two blocks expected below, in the order they were replaced.
    ASSERT_TRUE (setNumber (zone, "Slices", 6, 40));
    ASSERT_TRUE (setNumber (zone, "Slices", 7, 100));

    ASSERT_EQ (retired.blocks.size(), 2u);
    // The hook must receive the very block the reader holds, not a copy, so addresses are
    // compared.
    EXPECT_EQ (retired.blocks[0], readByAudio);
    EXPECT_EQ (readByAudio[1], 5) << "still readable after two growths";

    const auto& entry = zone.getValueEntries()[Zone::slicesRow];
    ASSERT_EQ (entry.count, 150);
    const auto* values = static_cast<const int32_t*> (entry.values);
    EXPECT_EQ (values[1], 5);
    EXPECT_EQ (values[40], 6);
    EXPECT_EQ (values[100], 7);
}

TEST_F (ContainersTest, SetFromSampleTakesWhatTheSampleKnows)
{
    struct Case
    {
        int32_t bits, startBefore;
        // The rows after the bits were applied. A case traced: with 0x400 the end becomes the
        // sample's 8000 frames, so a start of 5000 stays while 8000 and 9000 fall back to 0. With
        // 0x100 the root becomes the middle of the keys, (60 + 70) / 2 = 65.
        int32_t start, end, startModRange, rootKey, lowKey, highKey;
    };

    // The zone before: the given "Start", End 0, Start Mod Range 20000, Root Key 62, keys 60..70; the
    // sample has 8000 frames.
    const Case cases[] = {
        {0x20, 5000, 0, 8000, 8000, 62, 60, 70},  // the sample's own start, 0
        {0x400, 9000, 0, 8000, 8000, 62, 60, 70}, // "Start" not below the new "End" becomes 0
        {0x400, 5000, 5000, 8000, 8000, 62, 60, 70},
        {0x400, 8000, 0, 8000, 8000, 62, 60, 70},
        {0x40, 5000, 5000, 0, 8000, 62, 60, 70},
        {0x80, 5000, 5000, 0, 8000, 62, 62, 62},
        {0x100, 5000, 5000, 0, 8000, 65, 60, 70},
        {0x80 | 0x100, 5000, 5000, 0, 8000, 62, 62, 62}, // the one-key zone first, then its middle
        {0, 5000, 5000, 0, 8000, 62, 60, 70},            // "Start Mod Range" always ends within the sample
    };

    StreamedSample sample ("loop.wav", nullptr);
    sample.frames = 8000;
    sample.state = StreamedSample::known;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bits);
        Zone zone (nullptr);
        zone.sample = &sample;
        // These fields are written directly, past the row handling, so that a value such as the
        // 20000 beyond the sample's end stands until the bits are applied.
        zone.start = c.startBefore;
        zone.startModRange = 20000;
        zone.rootKey = 62;
        zone.lowKey = 60;
        zone.highKey = 70;
        ASSERT_TRUE (setNumber (zone, "Set From Sample", c.bits));

        EXPECT_EQ (zone.start, c.start);
        EXPECT_EQ (zone.end, c.end);
        EXPECT_EQ (zone.startModRange, c.startModRange);
        EXPECT_EQ (zone.rootKey, c.rootKey);
        EXPECT_EQ (zone.lowKey, c.lowKey);
        EXPECT_EQ (zone.highKey, c.highKey);
        EXPECT_EQ (zone.getNumber (Zone::setFromSampleRow), 0) << "applied, not stored";
        // The sample is a local object the zone merely borrows, so it is unbound before the zone's
        // destructor runs.
        zone.sample = nullptr;
    }

    // Without a known sample there is nothing to take.
    Zone zone (nullptr);
    zone.startModRange = 20000;
    ASSERT_TRUE (setNumber (zone, "Set From Sample", 0x40 | 0x80));
    // With the sample above bound, either bit would have cut this to 8000; unbound, the write is
    // accepted and changes nothing.
    EXPECT_EQ (zone.startModRange, 20000);
    EXPECT_EQ (zone.highKey, 127);
}

TEST_F (ContainersTest, ZoneKeepsItsSampleForTheSameNameWrittenAnotherWay)
{
    Zone zone (nullptr);
    const char* name = "Kits/Snare 01.wav";
    ASSERT_TRUE (zone.setParameter (Zone::sampleRow, {&name, 0}));
    // Keeps the address, not the text: the check below compares pointers, so it passes only if the
    // stored string was not replaced. Case and the kind of slash do not count when names are
    // compared.
    const char* stored = zone.sampleName;

    const char* sameName = "kits\\SNARE 01.WAV";
    ASSERT_TRUE (zone.setParameter (Zone::sampleRow, {&sameName, 0}));
    EXPECT_EQ (zone.sampleName, stored);

    const char* otherName = "Kits/Snare 02.wav";
    ASSERT_TRUE (zone.setParameter (Zone::sampleRow, {&otherName, 0}));
    EXPECT_EQ (textOf (zone.sampleName), otherName);

    // A text row is given the address of a pointer, so clearing the name means pointing at a null
    // pointer, not passing null as the address.
    const char* none = nullptr;
    ASSERT_TRUE (zone.setParameter (Zone::sampleRow, {&none, 0}));
    EXPECT_EQ (zone.sampleName, nullptr);
}

//==============================================================================
TEST_F (ContainersTest, MappingFindsTheFirstZoneInKeyAndVelocityOrder)
{
    EngineContext context;

    // Both states must answer alike, although an unprepared mapping works its order out on every
    // lookup and a prepared one relies on the order built earlier.
    for (const bool prepared : {false, true})
    {
        SCOPED_TRACE (prepared ? "prepared" : "not prepared");
        Mapping mapping (nullptr);

        if (prepared)
            mapping.prepare (context);

        auto* low = addZone (mapping, 0, 10, 1, 127);
        auto* equal1 = addZone (mapping, 60, 64, 1, 127);
        auto* equal2 = addZone (mapping, 60, 64, 1, 127);
        auto* narrow = addZone (mapping, 70, 70, 64, 127);
        auto* soft = addZone (mapping, 70, 72, 1, 20);

        struct Lookup
        {
            int key, velocity;
            Zone* expected;
        };

        // Besides plain hits, the lookups probe the edges: both ends of a range, a velocity gap on
        // a key that two zones share, and the keys 128 and -1 just outside the keyboard, which
        // must give null. At key 71 the soft zone covers the key but ends at velocity 20, so 100
        // finds nothing.
        const Lookup lookups[] = {
            {5, 100, low},
            {62, 100, equal2}, // equal ranges: the later zone in the list
            {64, 1, equal2},
            {65, 100, nullptr},
            {70, 63, nullptr}, // between the narrow zone's and the
                               // soft zone's velocities
            {70, 64, narrow},
            {70, 20, soft},
            {71, 100, nullptr},
            {128, 100, nullptr},
            {-1, 100, nullptr},
            {5, 0, nullptr}, // velocity 0 is below every zone's range
        };

        for (const auto& lookup : lookups)
            EXPECT_EQ (mapping.findZone (lookup.key, lookup.velocity), lookup.expected)
                << lookup.key << "/" << lookup.velocity;

        // No lookup above can return this zone, since the later one with equal ranges hides it;
        // its existence is all that can be checked.
        EXPECT_NE (equal1, nullptr);
        EXPECT_EQ (mapping.isPrepared(), prepared);
    }
}

TEST_F (ContainersTest, ARangeChangeMarksAPreparedMappingStale)
{
    TestInstrument instrument;
    auto* mapping = makeChild<Mapping> ("Mapping", instrument);
    ASSERT_TRUE (insertChild (instrument, "Mappings", mapping, 0));
    auto* zone = addZone (*mapping, 60, 60, 64, 127);

    EXPECT_EQ (mapping->findZone (61, 100), nullptr);
    setNumber (*zone, "High Key", 61);
    EXPECT_EQ (instrument.dirtyMappings, 0) << "an unprepared mapping rebuilds on every lookup";
    EXPECT_EQ (mapping->findZone (61, 100), zone);

    EngineContext context;
    mapping->prepare (context);
    ASSERT_FALSE (mapping->isDirty());
    // Once prepared, a range change marks the mapping and reports it to the instrument instead of
    // rebuilding at once. The new lower velocity counts after rebuild(), which is why 99 and 100
    // are looked up after that call.
    setNumber (*zone, "Low Vel", 100);
    EXPECT_TRUE (mapping->isDirty());
    EXPECT_EQ (instrument.dirtyMappings, 1);
    mapping->rebuild();
    EXPECT_EQ (mapping->findZone (61, 99), nullptr);
    EXPECT_EQ (mapping->findZone (61, 100), zone);

    // Switching the mapping off and on counts two changes; storing the same value counts none.
    setNumber (*mapping, "Active", 0);
    setNumber (*mapping, "Active", 0);
    setNumber (*mapping, "Active", 1);
    // Three writes, but the second stores the 0 already there. The total of 2 also shows that
    // inserting the mapping, preparing it and changing the zone's ranges add nothing to this
    // counter.
    EXPECT_EQ (instrument.changes, 2);
}

TEST_F (ContainersTest, ARemovedZoneIsForgottenByTheInstrumentAndDestroyed)
{
    // Both kinds of zone owner tell the instrument before the zone goes (it may hold a controller
    // assignment to it).
    for (const char* ownerType : {"Mapping", "Group"})
    {
        SCOPED_TRACE (ownerType);
        TestInstrument instrument;
        auto* owner = Module::create (ownerType, &instrument);
        // Wrapping one side in std::string makes this a comparison of text; two character pointers
        // would be compared by address.
        ASSERT_TRUE (
            insertChild (instrument, ownerType == std::string ("Group") ? "Groups" : "Mappings", owner, 0));
        // Both owners are handled through Mapping, so the cast relies on a Group being a Mapping
        // as well.
        auto* zone = addZone (static_cast<Mapping&> (*owner), 0, 127, 1, 127);

        // A null child removes whatever sits in that slot and destroys it. The zone pointer is
        // afterwards good for comparing with the recorded one, not for reading.
        ASSERT_TRUE (insertChild (*owner, "Zones", nullptr, 0));
        ASSERT_EQ (instrument.forgotten.size(), 1u);
        EXPECT_EQ (instrument.forgotten[0], zone);
    }
}

TEST_F (ContainersTest, ARemovedZoneIsNoLongerFound)
{
    Mapping mapping (nullptr);
    auto* wide = addZone (mapping, 0, 127, 1, 127);
    auto* top = addZone (mapping, 100, 127, 1, 127);
    EXPECT_EQ (mapping.findZone (110, 90), wide) << "the zone first in key order wins";
    // The zone points at the mapping's own switch, so it sees "Active" change without being told.
    EXPECT_EQ (top->parentActive, &mapping.active);

    // Removal closes the gap: the zone from slot 1 is now the single entry. It starts at key 100,
    // so key 110 finds it and key 50, which the removed zone covered, finds nothing.
    ASSERT_TRUE (insertChild (mapping, "Zones", nullptr, 0));
    EXPECT_EQ (mapping.zones.size(), 1);
    EXPECT_EQ (mapping.findZone (110, 90), top);
    EXPECT_EQ (mapping.findZone (50, 90), nullptr);
}

//==============================================================================
TEST_F (ContainersTest, GroupGainFollowsVolumeMuteAndSolo)
{
    // The law is 8 * volume³: 0.5 gives 1 and 0.25 gives 0.125. At 0.5004 it would give about
    // 1.0024, but a volume this close to unity is held to exactly 1.
    expectGains<Group> ({{0.5, 0, 0, false, 1.0f},
                         {0.5004, 0, 0, false, 1.0f},
                         {1.0, 0, 0, false, 8.0f},
                         {0.25, 0, 0, false, 0.125f},
                         {0.5, 1, 0, false, 0.0f},
                         {0.5, 0, 0, true, 0.0f},
                         {0.5, 0, 2, true, 1.0f},
                         {0.5, 1, 1, true, 1.0f},
                         {0.5, 1, 2, true, 0.0f},
                         // A state text's far ends: the law holds the volume to 0..1.
                         {std::nan (""), 0, 0, false, 0.0f},
                         {1.0e300, 0, 0, false, 8.0f},
                         {-1.0e300, 0, 0, false, 0.0f}},
                        "Group", "Groups", &TestInstrument::groupSolo, &Group::gain);
}

TEST_F (ContainersTest, GroupDerivesTuneAndReleaseTimerAndReportsSoloOnceItPlays)
{
    InstrumentWithGroup setup;
    auto& group = *setup.group;

    setNumber (group, "Tune", -18.0);
    setNumber (group, "Release Timer", 4.0);
    EXPECT_DOUBLE_EQ (group.tuneOctaves, -1.5);
    EXPECT_DOUBLE_EQ (group.releaseTimerReciprocal, 0.25);
    // Zero has no reciprocal; the derived value becomes 0 rather than infinity.
    setNumber (group, "Release Timer", 0.0);
    EXPECT_DOUBLE_EQ (group.releaseTimerReciprocal, 0.0);

    setNumber (group, "Solo", 1);
    EXPECT_EQ (setup.instrument.groupSoloChanges, 0) << "an unprepared group is read, not played";

    EngineContext context;
    group.prepare (context);
    // The volume law gives 0..8, so -1 cannot be confused with a gain that was worked out.
    EXPECT_FLOAT_EQ (group.outputGain, -1.0f);
    // The report needs a real change: Solo was set to 1 before the group was prepared, so it is
    // going back to 0 that counts.
    setNumber (group, "Solo", 0);
    EXPECT_EQ (setup.instrument.groupSoloChanges, 1);
}

TEST_F (ContainersTest, GroupCountsTheModulationTargetsOfItsVoiceModules)
{
    InstrumentWithGroup setup;
    auto& group = *setup.group;
    auto* first = Module::create ("FilterTestLadder", &group);
    auto* second = Module::create ("FilterTestLadder", &group);

    // Cutoff and Level are Normalized, Tune is flagged; Mode is neither.
    ASSERT_TRUE (insertChild (group, "Filters", first, 0));
    EXPECT_EQ (group.modulationTargets[0], 3);
    EXPECT_EQ (group.modulationTargets[1], 0);

    // Slot 0 again, so the new filter goes in front and the first one moves to slot 1. The target
    // counts follow the list order, and removing slot 0 below therefore destroys the second filter
    // and brings the first back to the front.
    ASSERT_TRUE (insertChild (group, "Filters", second, 0));
    EXPECT_EQ (group.modulationTargets[1], 3);

    ASSERT_TRUE (insertChild (group, "Filters", nullptr, 0));
    EXPECT_EQ (group.modulationTargets[0], 3);
    EXPECT_EQ (group.modulationTargets[1], 0);
    ASSERT_EQ (setup.instrument.forgotten.size(), 1u);
    EXPECT_EQ (setup.instrument.forgotten[0], second) << "told before it is destroyed";
}

//==============================================================================
TEST_F (ContainersTest, ConditionsKeepTheirRangeAndTellTheirInstrument)
{
    InstrumentWithGroup setup;
    auto& group = *setup.group;
    auto* alternate = makeChild<Condition> ("ConditionAlternate", group);
    auto* keyswitch = makeChild<Condition> ("ConditionKeyswitch", group);
    auto* controller = makeChild<Condition> ("ConditionController", group);
    auto* random = makeChild<Condition> ("ConditionRandom", group);

    EXPECT_EQ (alternate->source, Condition::alternateSource);
    EXPECT_EQ (alternate->to, 1) << "To follows the default position";
    EXPECT_EQ (keyswitch->source, Condition::keyswitchSource);
    EXPECT_EQ (controller->source, 1);
    EXPECT_EQ (random->source, Condition::randomSource);

    // Before the group takes it, a condition tells no one.
    setNumber (*alternate, "Position", 3);
    EXPECT_EQ (alternate->from, 3);
    EXPECT_EQ (alternate->to, 3);
    EXPECT_EQ (setup.instrument.conditionChanges, 0);

    // Each insertion reports once, the controller condition's included, which makes 4. Only its
    // later row changes go unreported.
    for (auto* condition : {alternate, keyswitch, controller, random})
        ASSERT_TRUE (insertChild (group, "Conditions", condition, group.conditions.size()));

    EXPECT_EQ (setup.instrument.conditionChanges, 4);
    EXPECT_EQ (alternate->host, &setup.instrument);

    setNumber (*keyswitch, "From", 30);
    EXPECT_EQ (keyswitch->to, 36) << "a keyswitch keeps its own To";
    EXPECT_EQ (setup.instrument.conditionChanges, 5);

    setNumber (*controller, "CC", 7);
    setNumber (*controller, "From", 10);
    EXPECT_EQ (controller->source, 7);
    EXPECT_EQ (controller->to, 127);
    EXPECT_EQ (setup.instrument.conditionChanges, 5) << "controller conditions need no ranges";

    setNumber (*alternate, "Next Condition", Condition::nextAndNot);
    EXPECT_EQ (alternate->next, Condition::nextAndNot);

    // The change of "Next Condition" and this removal together take the count from 5 to 7.
    ASSERT_TRUE (insertChild (group, "Conditions", nullptr, 0));
    EXPECT_EQ (setup.instrument.conditionChanges, 7);
    EXPECT_EQ (group.conditions.size(), 3);
}

//==============================================================================
TEST_F (ContainersTest, BusGainFollowsVolumeMuteAndSolo)
{
    // The bus law is 4 * volume³, so unity lies at the cube root of 1/4, about 0.63. At 0.6305 the
    // law alone would give about 1.0026, which is held to exactly 1.
    expectGains<EffectBus> ({{0.629960525, 0, 0, false, 1.0f},
                             {0.6305, 0, 0, false, 1.0f},
                             {1.0, 0, 0, false, 4.0f},
                             {0.5, 0, 0, false, 0.5f},
                             {0.63, 1, 0, false, 0.0f},
                             {0.63, 0, 0, true, 0.0f},
                             {0.63, 0, 2, true, 1.0f},
                             {0.63, 1, 1, true, 1.0f},
                             {0.63, 1, 2, true, 0.0f},
                             {std::nan (""), 0, 0, false, 0.0f},
                             {1.0e300, 0, 0, false, 4.0f},
                             {-1.0e300, 0, 0, false, 0.0f}},
                            "EffectBus", "FX Busses", &TestInstrument::busSolo, &EffectBus::targetGain);
}

TEST_F (ContainersTest, APreparedBusPreparesTheEffectsItTakes)
{
    TestInstrument instrument;
    auto* bus = makeChild<EffectBus> ("EffectBus", instrument);
    ASSERT_TRUE (insertChild (instrument, "FX Busses", bus, 0));

    auto* early = makeChild<TestDelayEffect> ("EffectTestDelay", *bus);
    setNumber (*early, "Bypass", 1);
    ASSERT_TRUE (insertChild (*bus, "Effects", early, 0));
    EXPECT_EQ (early->prepareCount, 0);

    EngineContext context;
    // Must be set before prepare(), which derives the fade rate from it: 30 / 48000 = 0.000625.
    context.samplePeriod = 1.0f / 48000.0f;
    bus->prepare (context);
    EXPECT_EQ (early->prepareCount, 1);
    EXPECT_FLOAT_EQ (early->effectScale, 0.0f) << "a bypassed effect starts faded out";
    EXPECT_FLOAT_EQ (bus->fadeRate, 30.0f / 48000.0f);

    auto* late = makeChild<TestDelayEffect> ("EffectTestDelay", *bus);
    // The bus is prepared already, so insertion has to prepare the effect itself, with the context
    // the bus was given. Without this step an effect added later would never get one.
    ASSERT_TRUE (insertChild (*bus, "Effects", late, 1));
    EXPECT_EQ (late->prepareCount, 1);
    EXPECT_FLOAT_EQ (late->effectScale, 1.0f);
    EXPECT_EQ (late->context, &context);

    setNumber (*bus, "Solo", 1);
    EXPECT_EQ (instrument.busSoloChanges, 1);

    ASSERT_TRUE (insertChild (*bus, "Effects", nullptr, 0));
    ASSERT_EQ (instrument.forgotten.size(), 1u);
    EXPECT_EQ (instrument.forgotten[0], early);
    EXPECT_EQ (bus->effects.size(), 1);
}

//==============================================================================
TEST_F (ContainersTest, EffectModulatorOffersTheEffectsNormalizedRowsAndAttachesToOne)
{
    TestDelayEffect effect (nullptr);
    auto* mod = makeChild<EffectMod> ("EffectMod", effect);
    const auto& dest = mod->getRows()[EffectMod::destRow];
    EXPECT_EQ (textOf (dest.items), "Mix|Feedback");
    // The number of destinations less one, as "Dest" is an index into the list of names.
    EXPECT_DOUBLE_EQ (dest.maximum, 1.0);

    setNumber (*mod, "Dest", 1);
    EXPECT_EQ (mod->getAttachedRow(), 0) << "attached only once in the effect's list";
    ASSERT_TRUE (insertChild (effect, "EffectMods", mod, 0));
    // The attached row is an index into the effect's whole parameter table, not into the "Dest"
    // list, so it is checked by the row's name. The choice made before the insertion takes effect
    // with it.
    EXPECT_EQ (std::string (effect.parameters[mod->getAttachedRow()].name), "Feedback");
    setNumber (*mod, "Dest", 0);
    EXPECT_EQ (std::string (effect.parameters[mod->getAttachedRow()].name), "Mix");

    // Without Normalized rows there is nothing to drive.
    VoiceGroup notAnEffect (nullptr);
    EffectMod lonely (&notAnEffect);
    EXPECT_EQ (textOf (lonely.getRows()[EffectMod::destRow].items), "-");
    lonely.bindToEffect();
    EXPECT_EQ (lonely.getAttachedRow(), 0);
}

TEST_F (ContainersTest, EffectModulatorStartsWithASineCycleOfStepsAndHoldsAtMost128)
{
    EffectMod mod (nullptr);
    // A reference to the live entry: it follows each growth below, while its values pointer may
    // change and is read afresh every time.
    const auto& steps = mod.getValueEntries()[EffectMod::stepsRow];
    ASSERT_EQ (steps.count, 16);
    const double expected[] = {0.0, 0.3827, 0.7071, 0.9239, 1.0};

    // The steps are sin(2πk / 16): step 1 gives sin 22.5° = 0.3827, step 4 the peak of 1, and step
    // 15 the mirror of step 1.
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR (static_cast<double*> (steps.values)[k], expected[k], 1e-4);

    EXPECT_NEAR (static_cast<double*> (steps.values)[15], -0.3827, 1e-4);

    // The steps grow to just the slot written, 20 + 1 = 21, without the spare length the slices
    // get; the slots skipped in between are zero.
    ASSERT_TRUE (setNumber (mod, "Steps", 0.5, 20));
    EXPECT_EQ (steps.count, 21);
    EXPECT_DOUBLE_EQ (static_cast<double*> (steps.values)[20], 0.5);
    EXPECT_DOUBLE_EQ (static_cast<double*> (steps.values)[17], 0.0);

    ASSERT_TRUE (setNumber (mod, "Steps", 1.0, 127));
    EXPECT_EQ (steps.count, 128);
    EXPECT_FALSE (setNumber (mod, "Steps", 1.0, 128));
    EXPECT_FALSE (setNumber (mod, "Steps", 1.0, 5000));
    EXPECT_EQ (steps.count, 128) << "steps past 128 are refused";
}

TEST_F (ContainersTest, EffectModulatorDerivesItsFactors)
{
    EffectMod mod (nullptr);
    EXPECT_FLOAT_EQ (mod.depthFactor, 0.25f);
    EXPECT_FLOAT_EQ (mod.depthModFactor, 0.0f);
    EXPECT_FLOAT_EQ (mod.rateModExponent, 0.0f);

    setNumber (mod, "Invert", 1);
    EXPECT_FLOAT_EQ (mod.depthFactor, -0.25f);

    struct DepthModCase
    {
        double value;
        float factor;
    };

    // The three points fit 1.5x - 0.5x³ with x = 2 * value - 1. For 0.25, x is -0.5 and the factor
    // is -0.75 + 0.0625 = -0.6875.
    for (const auto& depthMod :
         {DepthModCase{0.0, -1.0f}, DepthModCase{1.0, 1.0f}, DepthModCase{0.25, -0.6875f}})
    {
        setNumber (mod, "Depth Mod", depthMod.value);
        EXPECT_FLOAT_EQ (mod.depthModFactor, depthMod.factor) << depthMod.value;
    }

    setNumber (mod, "Rate Mod", 1.0);
    // 4.60517 is ln 100, so the full row stands for a factor of 100 once raised by exp. A value as
    // near the middle as 0.5004 counts as the middle and gives exactly 0.
    EXPECT_FLOAT_EQ (mod.rateModExponent, 4.60517f);
    setNumber (mod, "Rate Mod", 0.5004);
    EXPECT_FLOAT_EQ (mod.rateModExponent, 0.0f);
}

//==============================================================================
TEST_F (ContainersTest, RoutingDestinationsComeFromItsOwner)
{
    struct OwnerCase
    {
        const char* owner;
        const char* destinations;
        double maximum;
        // One bit for each destination by its index: 0x1 marks the first name, Volume or
        // Intensity, and 0x4 the third, Level.
        uint32_t multiplyBits;
    };

    const OwnerCase cases[] = {
        {"Group", "Volume|Pan|Tune|Sample Start|Custom", 4, 0x1u},
        {"FilterTestLadder", "Cutoff|Tune|Level", 2, 0x4u},
        {"ModSourceADSR", "Intensity|Rate|Attack", 2, 0x1u},
    };

    for (const auto& ownerCase : cases)
    {
        SCOPED_TRACE (ownerCase.owner);
        // Created without a parent, so the test owns it. The routing is declared later and
        // destroyed first, so it never outlives the owner it was built on.
        std::unique_ptr<Module> owner (Module::create (ownerCase.owner, nullptr));
        ModRouting routing (owner.get());
        const auto& dest = routing.getRows()[ModRouting::destRow];
        EXPECT_EQ (textOf (dest.items), ownerCase.destinations);
        EXPECT_DOUBLE_EQ (dest.maximum, ownerCase.maximum);
        EXPECT_EQ (routing.multiplyBits, ownerCase.multiplyBits);

        // The shared table is untouched.
        EXPECT_EQ (textOf (ModRouting::table[ModRouting::destRow].items),
                   "Volume|Pan|Tune|Sample Start|Custom");
    }
}

TEST_F (ContainersTest, RoutingDepthShowsPitchUnitsForAPitchLikeDestination)
{
    TestVoiceFilter filter (nullptr);
    ModRouting routing (&filter);
    const auto& depth = routing.getRows()[ModRouting::depthRow];
    EXPECT_TRUE (routing.keyFollowsPitch);

    setNumber (routing, "Dest", 0); // Cutoff up to 25000 Hz
    EXPECT_EQ (textOf (depth.unit), "oct");
    // The depth covers the whole span in octaves: log2(25000 / 20) = log2(1250) = 10.2877.
    EXPECT_NEAR (depth.maximum, 10.2877, 1e-4);
    EXPECT_FALSE (routing.multiplies);

    setNumber (routing, "Dest", 2); // Level multiplies
    EXPECT_EQ (textOf (depth.unit), "%");
    EXPECT_DOUBLE_EQ (depth.maximum, 100.0);
    EXPECT_TRUE (routing.multiplies);
    EXPECT_EQ (textOf (ModRouting::table[ModRouting::depthRow].unit), "%");
}

TEST_F (ContainersTest, RoutingDepthFactorAndSmoothing)
{
    ModRouting routing (nullptr);
    EXPECT_FLOAT_EQ (routing.depthFactor, 0.25f);
    // The offset keeps the top at 1: with a source s of 0..1, offset + depth * s runs from 0.75 to
    // 1. Inverted, it starts at 1 and falls to 0.75, hence the offset of 1 below.
    EXPECT_FLOAT_EQ (routing.offsetTerm, 0.75f);

    setNumber (routing, "Invert", 1);
    EXPECT_FLOAT_EQ (routing.depthFactor, -0.25f);
    EXPECT_FLOAT_EQ (routing.offsetTerm, 1.0f);

    setNumber (routing, "Active", 0);
    EXPECT_FLOAT_EQ (routing.depthFactor, 0.0f);

    // Both ends are special cases. At 0 the formula used below would divide by zero, and at 1 it
    // would give about 0.0001, not the 0 that holds the value still. In between, 0.5 gives 0.001 /
    // (0.5 * 0.3165), about 0.0063.
    EXPECT_FLOAT_EQ (routing.smoothingCoefficient, 1.0f) << "Smooth 0 follows within a block";
    setNumber (routing, "Smooth", 1.0);
    EXPECT_FLOAT_EQ (routing.smoothingCoefficient, 0.0f) << "the longest smoothing holds the start value";
    setNumber (routing, "Smooth", 0.5);
    EXPECT_NEAR (routing.smoothingCoefficient, 0.001 / (0.5 * std::exp (6.909 * 0.5 - 4.605)), 1e-6);
}

TEST_F (ContainersTest, GroupRoutingScalesTuneByTheInstrumentsPitchRanges)
{
    struct RangeCase
    {
        Edition edition;
        int source;
        float factor;
    };

    // Depth 1 to the group's Tune: pitch bend by its range (24 semitones), other sources by the
    // pitch mod range (6 semitones), which the play edition does not have.
    const RangeCase cases[] = {
        {Edition::drum, ModRouting::pitchBendSource, 2.0f},
        {Edition::drum, ModRouting::firstModSource, 0.5f},
        {Edition::play, ModRouting::pitchBendSource, 2.0f},
        {Edition::play, ModRouting::firstModSource, 1.0f},
    };

    for (const auto& rangeCase : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << (rangeCase.edition == Edition::play ? "play " : "drum ") << rangeCase.source);
        // The edition is global, so it is set before the instrument and its routing are built.
        setEdition (rangeCase.edition);
        InstrumentWithGroup setup;
        setNumber (setup.instrument, "Pitch Bend Range", 24);
        auto* routing = makeChild<ModRouting> ("ModRouting", *setup.group);
        ASSERT_TRUE (insertChild (*setup.group, "ModRoutings", routing, 0));
        EXPECT_TRUE (routing->isGroupRouting());

        setNumber (*routing, "Source", rangeCase.source);
        setNumber (*routing, "Depth", 1.0);
        setNumber (*routing, "Dest", ModRouting::tuneDest);
        // The factor is the range in octaves: 24 / 12 = 2 for pitch bend and 6 / 12 = 0.5 for
        // other sources in the drum edition. Without a pitch mod range the depth of 1 stays as it
        // is.
        EXPECT_FLOAT_EQ (routing->depthFactor, rangeCase.factor);
        EXPECT_FALSE (routing->multiplies);
        EXPECT_GT (setup.instrument.changes, 0);
    }
}

TEST_F (ContainersTest, ACustomDestinationShowsAsCustomUntilAGroupDestinationIsChosen)
{
    InstrumentWithGroup setup;
    auto* routing = makeChild<ModRouting> ("ModRouting", *setup.group);
    ASSERT_TRUE (insertChild (*setup.group, "ModRoutings", routing, 0));

    // Writing a custom code moves "Dest" to the custom entry by itself. The reverse holds below:
    // choosing one of the group's own destinations clears the code to 0, so the two rows cannot
    // contradict each other.
    setNumber (*routing, "Custom Dest", 0x80000 | 0x200 | 1);
    EXPECT_EQ (routing->dest, ModRouting::customDest);
    EXPECT_FALSE (routing->keyFollowsPitch) << "a modulation source target";
    setNumber (*routing, "Custom Dest", 0x300 | 2);
    EXPECT_TRUE (routing->keyFollowsPitch) << "a filter target";

    setNumber (*routing, "Dest", ModRouting::volumeDest);
    EXPECT_EQ (routing->customDestCode, 0);
    EXPECT_TRUE (routing->multiplies);
}

//==============================================================================
TEST_F (ContainersTest, DataRowsGrowByHalfTheirStorageFrom128)
{
    MidiFile midi (nullptr);
    ASSERT_TRUE (setNumber (midi, "Data", 5, 0));
    EXPECT_EQ (midi.getValueEntries()[MidiFile::dataRow].count, 1);
    EXPECT_EQ (midi.data.capacity, 128);
    // The count is the highest slot written plus one, while the storage grows by half: slot 128
    // needs a 129th value, so 128 becomes 192.
    ASSERT_TRUE (setNumber (midi, "Data", 6, 128));
    EXPECT_EQ (midi.getValueEntries()[MidiFile::dataRow].count, 129);
    EXPECT_EQ (midi.data.capacity, 192);
    EXPECT_EQ (midi.data.data[0], 5);
    EXPECT_FALSE (setNumber (midi, "Data", 1, IntegerList::maximumLength));

    // A data file leaves borrowed data alone when it grows, and owns the new block.
    int32_t borrowed[3] = {1, 2, 3};
    DataFile dataFile (nullptr);
    dataFile.borrowData (borrowed, 3);
    EXPECT_TRUE (dataFile.isDataBorrowed());
    EXPECT_EQ (getNumber (dataFile, "Data", 2), 3);
    // Slot 3 lies one past the borrowed array, so the values are copied into a block of the file's
    // own before the write. The caller's array is neither extended nor changed.
    ASSERT_TRUE (setNumber (dataFile, "Data", 9, 3));
    EXPECT_FALSE (dataFile.isDataBorrowed());
    EXPECT_EQ (dataFile.getValueEntries()[DataFile::dataRow].count, 4);
    EXPECT_EQ (getNumber (dataFile, "Data", 0), 1);
    EXPECT_EQ (borrowed[2], 3);
}

TEST_F (ContainersTest, MidiFileIndexesItsEventsByTrack)
{
    MidiFile midi (nullptr);
    // An event word holds its track in the top byte and its status in the next. The shifts are
    // done unsigned, so a high track number cannot overflow a signed integer.
    auto event = [] (int32_t track, int32_t status)
    { return static_cast<int32_t> ((uint32_t)track << 24 | (uint32_t)status << 16); };
    // Header: two tracks, header values 3 and 4; then events on tracks 1, 0, 1 and 5 (no such track).
    const int32_t data[] = {0,  2 << 24 | 4 << 8 | 3, 10, event (1, 0x90), 20, event (0, 0x80),
                            30, event (1, 0x91),      40, event (5, 0x92)};

    for (int32_t i = 0; i < 10; ++i)
        ASSERT_TRUE (setNumber (midi, "Data", data[i], i));

    ASSERT_TRUE (midi.indexTracks());
    EXPECT_EQ (midi.tracks, 2);
    EXPECT_EQ (midi.headerValues[0], 3);
    EXPECT_EQ (midi.headerValues[1], 4);
    ASSERT_EQ (midi.getNumTracks(), 2);

    const auto* index = midi.getTrackIndex();
    // Entry 0 counts every event, the one on the missing track 5 included; track t is found at
    // entry t + 1. Counts are in events, but each event takes two values, so the second event of
    // track 1 starts at events[2].
    EXPECT_EQ (index[0].count, 4);
    ASSERT_EQ (index[1].count, 1);
    EXPECT_EQ (index[1].events[0], 20);
    ASSERT_EQ (index[2].count, 2);
    EXPECT_EQ (index[2].events[0], 10);
    EXPECT_EQ (index[2].events[2], 30);
    EXPECT_EQ (index[2].events[3], event (1, 0x91));

    MidiFile tooShort (nullptr);
    setNumber (tooShort, "Tracks", 7);
    // Writing slot 2 makes three values, one short of the four an index needs. That is accepted as
    // success, without an index.
    setNumber (tooShort, "Data", 1, 2);
    EXPECT_TRUE (tooShort.indexTracks());
    EXPECT_EQ (tooShort.tracks, 7) << "fewer than 4 values keep the stored track count";
    EXPECT_EQ (tooShort.getTrackIndex(), nullptr);
}

TEST_F (ContainersTest, AnEmptyWavetableIsSetUpWithFourWaves)
{
    Wavetable wavetable (nullptr);
    ASSERT_TRUE (wavetable.setUp());
    ASSERT_EQ (wavetable.getValueEntries()[Wavetable::wavesRow].count, 130);
    EXPECT_EQ (wavetable.getNumHarmonics(), 32);
    EXPECT_EQ (wavetable.getNumWaves(), 4);

    // A harmonic is packed into one word, real part in the low 16 bits and imaginary part in the
    // high 16. The cast to int16_t restores the sign, without which -1479 would read as 64057.
    auto harmonic = [&] (int wave, int k)
    { return static_cast<int16_t> (wavetable.waves.data[2 + wave * 32 + k - 1] & 0xffff); };
    auto imaginary = [&] (int wave, int k)
    { return static_cast<int16_t> (wavetable.waves.data[2 + wave * 32 + k - 1] >> 16); };

    // Fractions are cut, not rounded: 10457 / 2 gives 5228, and the triangle's 13317 / 9 and 13317
    // / 25 give 1479 and 532.
    EXPECT_EQ (harmonic (0, 1), 10457); // saw
    EXPECT_EQ (harmonic (0, 2), 5228);
    EXPECT_EQ (harmonic (1, 3), 6955); // square: odd harmonics only
    EXPECT_EQ (harmonic (1, 2), 0);
    EXPECT_EQ (harmonic (2, 1), 13317); // triangle: alternating odd harmonics
    EXPECT_EQ (harmonic (2, 3), -1479);
    EXPECT_EQ (harmonic (2, 5), 532);
    EXPECT_EQ (harmonic (3, 1), 13317); // sine
    EXPECT_EQ (harmonic (3, 2), 0);
    EXPECT_EQ (imaginary (0, 1), 0);

    // Wave data a state text brought is kept.
    Wavetable filled (nullptr);
    setNumber (filled, "Waves", 8, 0);
    setNumber (filled, "Waves", 3, 1);
    EXPECT_EQ (filled.getValueEntries()[Wavetable::wavesRow].count, 26) << "2 + 8 harmonics × 3 waves";
    ASSERT_TRUE (filled.setUp());
    EXPECT_EQ (filled.getNumWaves(), 3);
}

TEST_F (ContainersTest, WavetableRefusesAWaveCountBeyondTheBound)
{
    Wavetable wavetable (nullptr);
    ASSERT_TRUE (setNumber (wavetable, "Waves", 100000, 0));
    // The harmonic count alone was accepted while there were no waves. Together the two ask for
    // 10^10 values, far beyond 32 bits, so the write is refused and the list keeps its two counts.
    EXPECT_FALSE (setNumber (wavetable, "Waves", 100000, 1));
    EXPECT_EQ (wavetable.getValueEntries()[Wavetable::wavesRow].count, 2) << "the counts are always there";

    // A harmonic's magnitude is kept within 16 bits.
    Wavetable loud (nullptr);
    setNumber (loud, "Waves", 2, 0);
    setNumber (loud, "Waves", 1, 1);
    // Real and imaginary part are both 32767 here, a magnitude of about 46340, which does not fit
    // a signed 16-bit half and is held to 32767. The next word tries the negative end, -32768 in
    // both halves.
    setNumber (loud, "Waves", static_cast<int32_t> (0x7fff7fff), 2);
    setNumber (loud, "Waves", static_cast<int32_t> (0x80008000u), 3);
    loud.makeWave (0, Wavetable::WaveKind::magnitudes);
    EXPECT_EQ (loud.waves.data[2], 32767);
    EXPECT_EQ (loud.waves.data[3], 0x7fff7fff);
}
