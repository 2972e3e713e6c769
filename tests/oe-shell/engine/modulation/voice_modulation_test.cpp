#include "../voice/voice_test_support.h"
#include "modulation_test_sources.h"

#include <engine/containers/container_host.h>
#include <engine/containers/mod_routing.h>

#include <cmath>

namespace voice_test
{
namespace
{
using containers_test::insertChild;
using containers_test::setNumber;

/** An instrument above the group: its pitch-bend range (semitones), a pitch-mod range of half an
    octave, and the controller values of all channels. */
class ControllerInstrument : public containers_test::TestInstrument
{
public:
    const float* getControllerValues (int32_t) const noexcept override { return values; }

    float values[ContainerHost::numControllerValues] = {};
};

/** Voices of a group inside an instrument, with sources and routings added per test. */
struct VoiceModulationTest : PlayFixture
{
    ControllerInstrument instrument;
    Zone* zone = nullptr;

    void SetUp() override
    {
        PlayFixture::SetUp();
        group.parent = &instrument;
        addVoiceGroup (64);
        zone = &addZone (group, 0, 127);
        ASSERT_TRUE (setNumber (group, "Quality", 1));
    }

    void TearDown() override
    {
        PlayFixture::TearDown();
        group.parent = nullptr;
    }

    /** A source at the end of the group's list; level 1 held for ten seconds unless described. */
    modulation_test::TestShape& addSource()
    {
        auto* shape = new modulation_test::TestShape (&group);
        shape->describe ({{1.0, 10.0, 0.0}, {1.0, 0.0, 0.0}}, 0, 5, false);
        EXPECT_TRUE (insertChild (group, "ModSources", shape, group.modSources.size()));
        return *shape;
    }

    /** A routing at the end of owner's list. */
    ModRouting& addRouting (Module& owner, int32_t source, int32_t dest, double depth)
    {
        auto* routing = new ModRouting (&owner);
        const int32_t row = Module::findParameter (owner.parameters, "ModRoutings", -1);
        EXPECT_TRUE (insertChild (owner, "ModRoutings", routing, owner.getValueEntries()[row].count));
        setNumber (*routing, "Source", source);
        setNumber (*routing, "Depth", depth);
        setNumber (*routing, "Dest", dest);
        return *routing;
    }

    Voice& play (int32_t velocity = 100)
    {
        prepare();
        return startVoice (*zone, 60, context.sampleClock.load(), 0, velocity);
    }
};

TEST_F (VoiceModulationTest, PitchBendOntoTuneBendsByTheInstrumentsRange)
{
    struct Case
    {
        const char* what;
        int32_t source;
        float bend;
        double depth;
        float octaves;
    };

    // A range of 7 semitones; the other sources move by the pitch-mod range, half an octave.
    const Case cases[] = {
        {"bent up at full depth", ModRouting::pitchBendSource, 1.0f, 1.0, 7.0f / 12.0f},
        {"bent down at full depth", ModRouting::pitchBendSource, -1.0f, 1.0, -7.0f / 12.0f},
        {"half bent at the default depth", ModRouting::pitchBendSource, 0.5f, 0.5, 0.125f * 7.0f / 12.0f},
        {"a constant at full depth", ModRouting::constantSource, 0.0f, 1.0, 0.5f},
    };

    instrument.bendRange = 7;

    for (const auto& c : cases)
    {
        group.modRoutings.clear();
        instrument.values[ContainerHost::pitchBendValue] = c.bend;
        addRouting (group, c.source, ModRouting::tuneDest, c.depth);
        auto& voice = play();
        EXPECT_NEAR (voice.controls.pitch - voice.controls.keyValue, c.octaves, 1e-6f) << c.what;
        pool.freeAll();
    }
}

TEST_F (VoiceModulationTest, GlideCarriesThePitchOverFromTheNoteBeforeAtTheRoutingsSmoothTime)
{
    // "Glide" onto Tune at full depth moves by the pitch-mod range (half an octave) per octave of
    // glide. Smooth 0.3 is a time of about 80 ms: ten blocks take it a little under a third of the
    // way, a few hundred all the way.
    struct Case
    {
        const char* what;
        float glide;
        int blocks;
        float leftAtLeast, leftAtMost; // of the offset the note starts with
    };

    const Case cases[] = {
        {"no glide: the note's own pitch", 0.0f, 0, 0.0f, 0.0f},
        {"no glide stays there", 0.0f, 10, 0.0f, 0.0f},
        {"a glide starts at the note before", -7.0f / 12.0f, 0, 1.0f, 1.0f},
        {"a glide down in progress", -7.0f / 12.0f, 10, 0.6f, 0.8f},
        {"a glide up in progress", 5.0f / 12.0f, 10, 0.6f, 0.8f},
        {"a glide finished", -7.0f / 12.0f, 400, 0.0f, 1.0e-5f},
    };

    auto& routing = addRouting (group, ModRouting::glideSource, ModRouting::tuneDest, 1.0);
    ASSERT_TRUE (setNumber (routing, "Smooth", 0.3));
    // A generating module keeps the voice playing past its sample.
    ASSERT_TRUE (insertChild (group, "Filters", new ToneFilter (&group), 0));
    auto& bus = context.scratchBuses[0];

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        prepare();
        auto& note = makeNote (60);
        note.glide = c.glide;
        auto* voice = pool.allocate (group, 0, 60, context.sampleClock.load());
        ASSERT_NE (voice, nullptr);
        voice->start (note, *zone);

        float previous = voice->controls.pitch - voice->controls.keyValue;

        for (int block = 0; block < c.blocks; ++block)
        {
            ASSERT_TRUE (voice->render (group.work, bus, 64));
            const float offset = voice->controls.pitch - voice->controls.keyValue;
            ASSERT_LE (std::abs (offset), std::abs (previous)) << "never away from the note, block " << block;
            previous = offset;
        }

        const float offset = voice->controls.pitch - voice->controls.keyValue;
        const float start = 0.5f * c.glide;

        if (start == 0.0f)
            EXPECT_EQ (offset, 0.0f);
        else
        {
            EXPECT_GE (offset / start, c.leftAtLeast);
            EXPECT_LE (offset / start, c.leftAtMost);
        }

        bus.clear (64);
        pool.freeAll();
    }
}

TEST_F (VoiceModulationTest, ASourceOnAnotherSourcesRateCountsFromTheFirstBlock)
{
    // A triangle of one cycle a second, its rate raised ten times by the other source (level 1),
    // listed before or after it.
    for (bool triangleFirst : {true, false})
    {
        group.modSources.clear();
        auto& first = addSource();
        auto& second = addSource();
        auto& triangle = triangleFirst ? first : second;
        triangle.describeTriangle();
        const int32_t other = ModRouting::firstModSource + (triangleFirst ? 1 : 0);
        addRouting (triangle, other, 1, 1.0);

        auto& voice = play();
        voice.updateModulation (64);
        const float cycles = 10.0f * 64.0f / 44100.0f;
        EXPECT_NEAR (voice.modSlots[triangleFirst ? 0 : 1].value, 4.0f * cycles, 1e-4f) << triangleFirst;
        pool.freeAll();
    }
}

TEST_F (VoiceModulationTest, IntensityScalesASourceBeforeTheVoiceReadsIt)
{
    // The velocity (0.5 at 64) multiplies the source's output; the group adds a quarter of it
    // to the pan.
    auto& source = addSource();
    addRouting (source, ModRouting::velocitySource, 0, 1.0);
    addRouting (group, ModRouting::firstModSource, ModRouting::panDest, 0.5);

    auto& voice = play (64);
    EXPECT_FLOAT_EQ (voice.modSlots[0].value, 0.5f);
    EXPECT_FLOAT_EQ (voice.controls.pan, 0.625f);
    voice.updateModulation (64);
    EXPECT_FLOAT_EQ (voice.modSlots[0].value, 0.5f);
    EXPECT_FLOAT_EQ (voice.controls.pan, 0.625f);
}

TEST_F (VoiceModulationTest, CustomDestinationCodesAreCheckedBeforeUse)
{
    struct Case
    {
        const char* what;
        int32_t code;
        bool used;
    };

    // Two sources and one module without targets.
    const Case cases[] = {
        {"the first source's output, multiplied", 0x80000 | 0x40000 | 0x100, true},
        {"the second source's last input", 0x80000 | 0x200 | 8, true},
        {"a source past the started ones", 0x80000 | 0x300 | 1, false},
        {"an entry past a source's nine", 0x80000 | 0x100 | 9, false},
        {"a module's target it does not have", 0x100, false},
        {"a module past the list", 0x500 | 1, false},
        {"the voice's tune", 3, true},
        {"no voice value: where nothing reads", 7, true},
        {"a negative code", -1, false},
    };

    addSource();
    addSource();
    ASSERT_TRUE (insertChild (group, "Filters", new ToneFilter (&group), 0));

    for (const auto& c : cases)
    {
        group.modRoutings.clear();
        auto& routing = addRouting (group, ModRouting::constantSource, ModRouting::volumeDest, 1.0);
        setNumber (routing, "Custom Dest", c.code);
        auto& voice = play();
        EXPECT_EQ (voice.routingCount, c.used ? 1 : 0) << c.what;
        pool.freeAll();
    }

    // The tune code adds to the pitch by the depth (no pitch range: the Dest is not "Tune"); a
    // routing whose Dest was "Custom" does not multiply, one that came from "Volume" keeps
    // multiplying until its code asks.
    struct TuneCase
    {
        int32_t dest, code;
        float octaves;
    };

    const TuneCase tuneCases[] = {
        {ModRouting::customDest, 3, 0.25f},
        {ModRouting::volumeDest, 3, 0.0f},
        {ModRouting::volumeDest, 3 | 0x40000, 0.0f},
    };

    for (const auto& c : tuneCases)
    {
        group.modRoutings.clear();
        setNumber (addRouting (group, ModRouting::constantSource, c.dest, 0.5), "Custom Dest", c.code);
        auto& voice = play();
        EXPECT_NEAR (voice.controls.pitch - voice.controls.keyValue, c.octaves, 1e-6f)
            << c.dest << " " << c.code;
        pool.freeAll();
    }
}

TEST_F (VoiceModulationTest, AnEnvelopeWithASilentSustainEndsTheVoiceWithoutANoteOff)
{
    // Attack, hold and decay take 0.35 s to a sustain of 0.
    auto& envelope = addSource();
    envelope.describeEnvelope (0.0);
    envelope.stopsAtSustain = true;
    addRouting (group, ModRouting::firstModSource, ModRouting::volumeDest, 1.0);
    ASSERT_TRUE (insertChild (group, "Filters", new ToneFilter (&group), 0));

    auto& voice = play();
    ASSERT_EQ (voice.ampEnvelope, &voice.modSlots[0]);
    auto& bus = context.scratchBuses[0];
    int calls = 1;

    while (voice.render (group.work, bus, 64) && calls < 2000)
        ++calls;

    EXPECT_NEAR (calls * 64.0 / 44100.0, 0.35, 0.01);
    EXPECT_EQ (voice.state, Voice::playing) << "never released";
    bus.clear (64);
}

TEST_F (VoiceModulationTest, AModulatedReleaseTimeHoldsFromTheReleasesFirstBlock)
{
    // An envelope (release 0.3 s) as the amplitude envelope; its own routing doubles the release
    // time through input 2 (a time input of ln 2 / 7.45228).
    for (bool modulated : {false, true})
    {
        group.modSources.clear();
        group.modRoutings.clear();
        group.filters.clear();
        auto& envelope = addSource();
        envelope.describeEnvelope();
        envelope.timeInputs[4] = 2;

        if (modulated)
            addRouting (envelope, ModRouting::constantSource, 3, std::sqrt (std::log (2.0) / 7.45228));

        addRouting (group, ModRouting::firstModSource, ModRouting::volumeDest, 1.0);
        ASSERT_TRUE (insertChild (group, "Filters", new ToneFilter (&group), 0));

        auto& voice = play();
        ASSERT_EQ (voice.ampEnvelope, &voice.modSlots[0]);
        auto& bus = context.scratchBuses[0];

        for (int call = 0; call < 400; ++call)
            ASSERT_TRUE (voice.render (group.work, bus, 64));

        voice.release();
        int calls = 1;

        while (voice.render (group.work, bus, 64) && calls < 2000)
            ++calls;

        const double seconds = calls * 64.0 / 44100.0;
        const double expected = modulated ? 0.6 : 0.3;
        EXPECT_GT (seconds, expected - 0.05) << modulated;
        EXPECT_LT (seconds, expected + 0.05) << modulated;
        bus.clear (64);
        pool.freeAll();
    }
}
} // namespace
} // namespace voice_test
