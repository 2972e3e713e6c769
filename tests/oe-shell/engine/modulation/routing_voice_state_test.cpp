/*
 * Checks how a modulation routing, once bound to a voice, turns its source into a change of one
 * destination float. The fixture gives RoutingVoiceState a view of pointers into its own members,
 * so a test can change a member and evaluate again to see whether the routing follows it. start()
 * binds a routing, a destination and the block time, and apply() adds to or multiplies whatever
 * the destination then holds. start() also writes back through the view: the flag for freezing at
 * release and the slot that serves as amplitude envelope. The tests go through source lookup,
 * depth, curve, smoothing, freezing and the choice of that envelope.
 */
#include "../containers_test_types.h"
#include "modulation_test_sources.h"

#include <engine/containers/mod_routing.h>
#include <engine/containers/zone.h>
#include <engine/modulation/routing_voice_state.h>
#include <engine/random.h>
#include <engine/script_runtime.h>
#include <engine/voice/voice.h>

#include <cmath>
#include <memory>

using namespace modulation_test;
using containers_test::setNumber;

namespace
{
/** An instrument stand-in that keeps controller values: one block for all channels and one for
    channel 2. */
class ControllerHost : public containers_test::TestInstrument
{
public:
    const float* getControllerValues (int32_t channel) const noexcept override
    {
        // The fixture's note is on channel 2, so a routing that uses the note's channel reads
        // other numbers than one that reads all channels.
        return channel == 2 ? channelTwo : allChannels;
    }

    float allChannels[ContainerHost::numControllerValues] = {};
    float channelTwo[ContainerHost::numControllerValues] = {};
};

/** A voice as routings see it: its group inside the host, its note, its zone and four slots. */
struct RoutingFixture : ::testing::Test
{
    RoutingFixture()
    {
        // The group is handed to the host's list and the fixture keeps a plain pointer that it
        // does not delete.
        group = new Group (&host);
        containers_test::insertChild (host, "Groups", group, 0);

        // The note's raw velocity of 100 is deliberately unrelated to controls.velocityValue of
        // 0.5: "velocity" must read the control, "velocity in zone" the event and the zone's
        // limits.
        event.value = 100;
        event.channel = 2;
        zone.lowVel = 64;
        zone.highVel = 127;
        zone.zoneParameter1 = -0.5f;
        zone.zoneParameter2 = 0.75f;

        controls.keyValue = 0.25f;
        controls.velocityValue = 0.5f;
        controls.pitch = 1.5f;

        envelope.describeEnvelope();
        loop.describeTriangle();

        // Slot 1 runs the looping triangle, the others the envelope. All four are started, but the
        // view counts three, so a read of slot 3 has to be refused by the count and not by an idle
        // slot.
        for (int i = 0; i < 4; ++i)
            slots[i].start (i == 1 ? loop : envelope, context);

        view.group = group;
        view.event = &event;
        view.zone = &zone;
        view.controls = &controls;
        view.slots = slots;
        view.slotCount = 3; // the group started three sources
        view.ampEnvelope = &ampEnvelope;
        view.freezeOnRelease = &freezeOnRelease;
    }

    /** A group routing with Depth 100 % onto Dest (Volume multiplies, the others add). */
    ModRouting& makeRouting (int32_t source, int32_t dest, double depth = 1.0)
    {
        // Each routing has its own heap block because a bound state and the returned reference
        // must stay valid when the vector grows.
        routings.push_back (std::make_unique<ModRouting> (group));
        auto& routing = *routings.back();
        setNumber (routing, "Source", source);
        setNumber (routing, "Dest", dest);
        setNumber (routing, "Depth", depth);
        return routing;
    }

    /** Binds routing and evaluates it once onto a destination starting at start. */
    float evaluateOnce (const ModRouting& routing, float start)
    {
        // The start value matters as much as the source: an adding routing shows its contribution
        // from 0, a multiplying one needs a start other than 0 to show anything.
        destination = start;
        state.start (routing, view, &destination, 64.0f / 48000.0f);
        state.apply();
        return destination;
    }

    ControllerHost host;
    Group* group = nullptr;
    TestContext context;
    ScriptEvent event;
    Zone zone{nullptr};
    VoiceControls controls;
    TestShape envelope, loop;
    ModSourceVoiceState slots[4];
    // start() fills this in through the view's pointer; null means that no routing has claimed the
    // amplitude yet.
    ModSourceVoiceState* ampEnvelope = nullptr;
    bool freezeOnRelease = false;
    RoutingVoiceView view;
    std::vector<std::unique_ptr<ModRouting>> routings;
    RoutingVoiceState state;
    float destination = 0.0f;
};

TEST_F (RoutingFixture, ReadsEachSourceFromItsPlace)
{
    // Every place a source can read from holds a different number, so a routing that reads the
    // wrong place fails instead of matching by chance.
    host.allChannels[7] = 0.3f;
    host.allChannels[ContainerHost::pitchBendValue] = -0.75f;
    host.allChannels[ContainerHost::aftertouchValue] = 0.6f;
    host.channelTwo[ContainerHost::pitchBendValue] = 0.125f;
    event.userValues[2] = -0.4f;
    controls.releaseTimerValue = 0.8f;
    controls.releaseVelocityValue = -0.25f;
    controls.glideValue = -0.625f;
    slots[1].value = 0.375f;

    // The generator is reset, two draws are taken to predict the values, and it is reset again so
    // that the routings get the same two draws. The low 31 bits divided by 2^31 give a fraction
    // from 0 upward; the bipolar source stretches it by u * 2 - 1, so 0.25 becomes -0.5.
    resetEngineRandom();
    const float u = static_cast<float> ((drawEngineRandom() & 0x7fffffffu) / 2147483648.0);
    const float v = static_cast<float> ((drawEngineRandom() & 0x7fffffffu) / 2147483648.0);
    resetEngineRandom();

    struct Case
    {
        const char* what;
        int32_t source;
        float value;
        bool useChannel = false;
    };

    // The order of the first rows counts: "random" has to take the first predicted draw and
    // "random +" the second, so no row that draws may be put before them. For velocity in zone,
    // 100 in a range of 64 to 127 gives -27 / 63, about -0.43. The last rows show that numbers
    // outside the known sources read 0 rather than index past the slots.
    const Case cases[] = {
        {"constant", ModRouting::constantSource, 1.0f},
        {"random", ModRouting::randomSource, u * 2.0f - 1.0f},
        {"random +", ModRouting::randomPositiveSource, v},
        {"pitch bend", ModRouting::pitchBendSource, -0.75f},
        {"pitch bend of the note's channel", ModRouting::pitchBendSource, 0.125f, true},
        {"aftertouch", ModRouting::aftertouchSource, 0.6f},
        {"controller 7", ModRouting::controllerSource, 0.3f},
        {"key", ModRouting::keySource, 0.25f},
        {"velocity", ModRouting::velocitySource, 0.5f},
        {"release timer", ModRouting::releaseTimerSource, 0.8f},
        {"glide", ModRouting::glideSource, -0.625f},
        {"event parameter 2", ModRouting::eventParameterSource + 2, -0.4f},
        {"release velocity", ModRouting::releaseVelocitySource, -0.25f},
        {"velocity in zone", ModRouting::velocityInZoneSource, (100.0f - 127.0f) / 63.0f},
        {"zone parameter 1", ModRouting::zoneParameter1Source, -0.5f},
        {"zone parameter 2", ModRouting::zoneParameter2Source, 0.75f},
        {"Mod 2", ModRouting::firstModSource + 1, 0.375f},
        {"a source the group did not start", ModRouting::firstModSource + 3, 0.0f},
        {"Mod 17", ModRouting::firstModSource + 16, 0.0f},
        {"Mod 18", ModRouting::firstModSource + 17, 0.0f},
        {"a number past the list", 99, 0.0f},
        {"a negative number", -3, 0.0f},
    };

    for (const auto& c : cases)
    {
        auto& routing = makeRouting (c.source, ModRouting::panDest);
        // Both settings are made for every source, which also shows that sources other than the
        // controller are not disturbed by a controller number.
        setNumber (routing, "CC", 7);
        setNumber (routing, "Use MIDI Channel", c.useChannel ? 1 : 0);
        EXPECT_FLOAT_EQ (evaluateOnce (routing, 0.0f), c.value) << c.what;
    }

    // Sources read at every evaluation follow their value; those fixed at the start do not.
    auto& bend = makeRouting (ModRouting::pitchBendSource, ModRouting::panDest);
    // The first evaluation leaves -0.75 in the destination. Pan adds, so without the reset to 0
    // the second one would give -0.25 instead of the new bend of 0.5.
    evaluateOnce (bend, 0.0f);
    host.allChannels[ContainerHost::pitchBendValue] = 0.5f;
    destination = 0.0f;
    state.apply();
    EXPECT_FLOAT_EQ (destination, 0.5f);

    // An empty velocity range reads 0.
    zone.lowVel = zone.highVel = 90;
    // With both limits at 90 the span is 0 and cannot be divided by, so the source has to give a
    // plain 0.
    EXPECT_FLOAT_EQ (evaluateOnce (makeRouting (ModRouting::velocityInZoneSource, ModRouting::panDest), 0.0f),
                     0.0f);

    // Without an instrument the controllers read 0.
    view.group = nullptr;
    // The routing still has its group as owner; just the view lacks one. Starting from 0.5 shows
    // that 0 was added and the destination was otherwise left alone.
    EXPECT_FLOAT_EQ (evaluateOnce (makeRouting (ModRouting::aftertouchSource, ModRouting::panDest), 0.5f),
                     0.5f);
}

TEST_F (RoutingFixture, KeyFollowsTheVoicesPitchForVoiceModules)
{
    containers_test::TestVoiceFilter filter (group);
    ModRouting routing (&filter);
    // The flag comes from the owner passed to the constructor, as no parameter has been set at
    // this point.
    ASSERT_TRUE (routing.keyFollowsPitch);
    setNumber (routing, "Source", ModRouting::keySource);
    setNumber (routing, "Depth", 1.0);

    // The key control holds 0.25 and the pitch 1.5, so the result tells which of the two was read.
    // The second evaluation shows that the pitch is read anew each time, as it must be for a voice
    // whose pitch moves.
    EXPECT_FLOAT_EQ (evaluateOnce (routing, 0.0f), 1.5f);
    controls.pitch = -0.5f;
    destination = 0.0f;
    state.apply();
    EXPECT_FLOAT_EQ (destination, -0.5f);
}

TEST_F (RoutingFixture, AddsOrMultipliesByDepth)
{
    struct Case
    {
        const char* what;
        int32_t dest;
        double depth;
        bool invert;
        // The amount is the square of the depth. Adding gives start + source * amount, or minus
        // when inverted; multiplying gives start * (1 - amount + amount * source), with 1 - source
        // in place of source when inverted. For a depth of sqrt (0.5) the amount is 0.5, and a
        // source of 0.5 turns 1 into 1 * (0.5 + 0.25) = 0.75.
        float source, start, result;
    };

    // Velocity is the source; Volume multiplies, Pan adds.
    const Case cases[] = {
        {"adds at full depth", ModRouting::panDest, 1.0, false, 0.5f, 0.25f, 0.75f},
        {"the default depth is a quarter", ModRouting::panDest, 0.5, false, 1.0f, 0.25f, 0.5f},
        {"inverted subtracts", ModRouting::panDest, 0.5, true, 1.0f, 0.5f, 0.25f},
        {"multiplies at full depth", ModRouting::volumeDest, 1.0, false, 0.0f, 0.8f, 0.0f},
        {"depth 0 leaves it", ModRouting::volumeDest, 0.0, false, 0.0f, 0.8f, 0.8f},
        {"half depth", ModRouting::volumeDest, std::sqrt (0.5), false, 0.5f, 1.0f, 0.75f},
        {"inverted gives 1 - value", ModRouting::volumeDest, 1.0, true, 0.25f, 1.0f, 0.75f},
    };

    for (const auto& c : cases)
    {
        controls.velocityValue = c.source;
        auto& routing = makeRouting (ModRouting::velocitySource, c.dest, c.depth);
        setNumber (routing, "Invert", c.invert ? 1 : 0);
        EXPECT_NEAR (evaluateOnce (routing, c.start), c.result, 1e-6) << c.what;
    }

    // Depth edits reach a bound routing.
    controls.velocityValue = 1.0f;
    auto& routing = makeRouting (ModRouting::velocitySource, ModRouting::panDest);
    evaluateOnce (routing, 0.0f);
    // There is no second start(): the state has to take the amount from the routing at each
    // evaluation, here 1 * 0.5 * 0.5 = 0.25.
    setNumber (routing, "Depth", 0.5);
    destination = 0.0f;
    state.apply();
    EXPECT_FLOAT_EQ (destination, 0.25f);
}

TEST_F (RoutingFixture, LooksValuesUpInTheCurve)
{
    struct Case
    {
        const char* what;
        int32_t source;
        float value;
        // The fraction is dropped: velocity 0.5 gives 0.5 * 127 = 63.5 and so entry 63, as does a
        // bipolar 0. Values out of range end at entry 0 or 127. The bound has to be applied before
        // the conversion to an integer, because converting a float such as -1e30 to int32_t is
        // undefined in C++.
        int32_t entry;
    };

    // Unipolar sources spread 0..1 over the entries, bipolar ones -1..1, the key one entry a
    // semitone from note 60 at entry 60.
    const Case cases[] = {
        {"constant", ModRouting::constantSource, 1.0f, 127},
        {"event parameter at -1", ModRouting::eventParameterSource, -1.0f, 0},
        {"event parameter at 0", ModRouting::eventParameterSource, 0.0f, 63},
        {"event parameter at 1", ModRouting::eventParameterSource, 1.0f, 127},
        {"event parameter beyond 1", ModRouting::eventParameterSource, 7.0f, 127},
        {"event parameter far below", ModRouting::eventParameterSource, -1.0e30f, 0},
        {"velocity 0.5", ModRouting::velocitySource, 0.5f, 63},
        {"key of note 72", ModRouting::keySource, 1.0f, 72},
        {"key of note 59", ModRouting::keySource, -1.0f / 12.0f, 59},
    };

    for (const auto& c : cases)
    {
        auto& routing = makeRouting (c.source, ModRouting::panDest);
        setNumber (routing, "Curve Active", 1);

        // Each entry holds its own index in thousandths, so at full depth the destination names
        // the entry that was read: 0.072 is entry 72.
        for (int32_t i = 0; i < ModRouting::curvePoints; ++i)
            setNumber (routing, "Curve", i / 1000.0, i);

        // All three inputs get the value, and the case's source picks the one that counts.
        event.userValues[0] = c.value;
        controls.velocityValue = c.value;
        controls.keyValue = c.value;
        EXPECT_NEAR (evaluateOnce (routing, 0.0f), c.entry / 1000.0f, 1e-6) << c.what;
        // The evaluation leaves the index it used in the routing, even though the routing is
        // passed as const.
        EXPECT_EQ (routing.lastCurveIndex, c.entry) << c.what;
    }

    // A changed source value is looked up again.
    auto& routing = makeRouting (ModRouting::eventParameterSource, ModRouting::panDest);
    setNumber (routing, "Curve Active", 1);
    setNumber (routing, "Curve", 0.5, 127);
    event.userValues[0] = 0.0f;
    EXPECT_FLOAT_EQ (evaluateOnce (routing, 0.0f), 0.0f);
    event.userValues[0] = 1.0f;
    destination = 0.0f;
    state.apply();
    EXPECT_FLOAT_EQ (destination, 0.5f);
}

TEST_F (RoutingFixture, SmoothsTowardTheSourceByItsSmoothTime)
{
    const float blockTime = 64.0f / 48000.0f;

    struct Case
    {
        const char* what;
        double smooth;
        float afterOneBlock; // of the way from the start value to the new one
    };

    // A fraction below 0 marks the case whose expected value is worked out from the routing's own
    // smoothing time in the loop.
    const Case cases[] = {
        {"none follows within a block", 0.0, 1.0f},
        {"the longest holds the start value", 1.0, 0.0f},
        {"in between", 0.3, -1.0f}, // block time / half the smoothing time
    };

    for (const auto& c : cases)
    {
        controls.velocityValue = 0.2f;
        auto& routing = makeRouting (ModRouting::velocitySource, ModRouting::panDest);
        setNumber (routing, "Smooth", c.smooth);
        EXPECT_NEAR (evaluateOnce (routing, 0.0f), 0.2f, 1e-6) << c.what << ": no ramp at the start";

        // This has to come after "Smooth" is set, since the routing derives halfSmoothingTime from
        // it.
        const float fraction =
            c.afterOneBlock >= 0.0f ? c.afterOneBlock : blockTime / routing.halfSmoothingTime;
        ASSERT_GT (fraction, -0.01f);
        ASSERT_LT (fraction, 1.01f);

        controls.velocityValue = 0.9f;
        destination = 0.0f;
        state.apply();
        // The step is a fraction of the distance from 0.2 to 0.9. With a fraction of 0.1 the value
        // would be 0.2 + 0.07 = 0.27.
        EXPECT_NEAR (destination, 0.2f + 0.7f * fraction, 1e-5) << c.what;

        // It keeps moving toward the source (unless held).
        destination = 0.0f;
        // The second block covers the same fraction of what is left, not of the whole distance, so
        // (1 - fraction) squared remains: with 0.1 that is 0.9 - 0.7 * 0.81 = 0.333.
        state.apply();
        if (c.afterOneBlock == 0.0f)
            EXPECT_NEAR (destination, 0.2f, 1e-6) << c.what;
        else
            EXPECT_NEAR (destination, 0.9f - 0.7f * (1.0f - fraction) * (1.0f - fraction), 1e-5) << c.what;
    }
}

TEST_F (RoutingFixture, FreezesInReleaseOnlyWhereTheRoutingAsksFor)
{
    host.allChannels[ContainerHost::aftertouchValue] = 0.4f;

    auto& frozen = makeRouting (ModRouting::aftertouchSource, ModRouting::panDest);
    setNumber (frozen, "Freeze In Release", 1);
    auto& following = makeRouting (ModRouting::aftertouchSource, ModRouting::panDest);

    RoutingVoiceState frozenState, followingState;
    float frozenDestination = 0.0f, followingDestination = 0.0f;
    // The routing that does not freeze is started first because both share the voice's flag; after
    // the other one has raised it, the check for false would prove nothing.
    followingState.start (following, view, &followingDestination, 0.001f);
    EXPECT_FALSE (freezeOnRelease);
    frozenState.start (frozen, view, &frozenDestination, 0.001f);
    EXPECT_TRUE (freezeOnRelease) << "the voice is marked for freezing at its release";

    // Both states are told to freeze, as a voice would tell its routings without asking which of
    // them want it. No apply() has run yet, so the frozen one must have its 0.4 by the end of
    // freeze().
    frozenState.freeze();
    followingState.freeze();
    host.allChannels[ContainerHost::aftertouchValue] = 0.9f;
    frozenState.apply();
    followingState.apply();
    EXPECT_FLOAT_EQ (frozenDestination, 0.4f);
    EXPECT_FLOAT_EQ (followingDestination, 0.9f);
}

TEST_F (RoutingFixture, AHoldingSourceThatMultipliesTheVolumeBecomesTheAmplitudeEnvelope)
{
    // A looping source onto the volume, then an envelope onto the pan: neither qualifies.
    evaluateOnce (makeRouting (ModRouting::firstModSource + 1, ModRouting::volumeDest), 1.0f);
    evaluateOnce (makeRouting (ModRouting::firstModSource, ModRouting::panDest), 0.0f);
    EXPECT_EQ (ampEnvelope, nullptr);

    // The envelope of the third slot onto the volume does; a later one does not replace it.
    evaluateOnce (makeRouting (ModRouting::firstModSource + 2, ModRouting::volumeDest), 1.0f);
    // Being an envelope and multiplying the volume are both required; the two routings before had
    // one of these each.
    EXPECT_EQ (ampEnvelope, &slots[2]);
    evaluateOnce (makeRouting (ModRouting::firstModSource, ModRouting::volumeDest), 1.0f);
    EXPECT_EQ (ampEnvelope, &slots[2]);

    // A routing owned by another source multiplies its intensity: not the voice's amplitude.
    ampEnvelope = nullptr;
    // The slot is cleared above because the first claim stays, which would hide a wrong one here.
    // This routing has an envelope as source and multiplies, so its owner is the one thing that
    // rules it out.
    ModRouting intensity (&envelope);
    setNumber (intensity, "Source", ModRouting::firstModSource);
    setNumber (intensity, "Dest", 0);
    ASSERT_TRUE (intensity.multiplies);
    evaluateOnce (intensity, 1.0f);
    EXPECT_EQ (ampEnvelope, nullptr);
}
} // namespace
