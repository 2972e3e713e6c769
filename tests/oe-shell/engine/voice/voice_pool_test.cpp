/*
 * Checks which voice gives way when a voice group's limit, a per-key limit, an exclusive group or
 * the pool itself runs out, and what freeing a voice undoes. The tests that play notes add their
 * voice groups and a zone before prepare(), then start voices at explicit sample clocks so that
 * age is exact. A stolen voice is only marked as dying and stays active in the pool, which is why
 * its state can still be read afterwards. Voice group 0 is the default one and also counts the
 * voices of the other groups.
 */
#include "voice_test_support.h"

#include <string>

namespace voice_test
{
namespace
{
using VoicePoolTest = PlayFixture;

// A voice that was merely released must not pass for a stolen one: in the row that releases 62
// without prefer, 62 has to return false here.
bool isKilled (const Voice& voice)
{
    return voice.state == Voice::dying && voice.isDying;
}

/** Holds a voice at its envelope's sustain, as an amplitude envelope does: its release then does
    not fade it out, so it stays a candidate for stealing. */
void giveEnvelope (Voice& voice)
{
    // Points at the voice's own slot, so nothing has to be freed.
    voice.ampEnvelope = &voice.modSlots[0];
}

struct StealCase
{
    const char* name;
    int32_t stealing;
    int32_t preferReleased;
    /** Voices released (in this order, with envelopes) before the fourth note. */
    std::vector<int32_t> releasedKeys;
    int32_t expectedVictimKey;
};

TEST_F (VoicePoolTest, FullVoiceGroupStealsByItsOrderAndPrefersReleasedVoices)
{
    // The order gives the numbers passed as the stealing mode, so quietest is 4, which the fade-in
    // test below passes as a literal.
    enum
    {
        oldest,
        newest,
        highest,
        lowest,
        quietest
    };

    // With prefer set, the order applies among released voices only, and age is then the time of
    // release. In "released latest", 64 started after 60 but was released before it (2000 against
    // 2100), so newest picks 60. In "quietest released", 60 at gain 0.5 goes although the held 64
    // is quieter at 0.2.
    const StealCase cases[] = {
        {"oldest", oldest, 0, {}, 60},
        {"newest", newest, 0, {}, 62},
        {"highest", highest, 0, {}, 64},
        {"lowest", lowest, 0, {}, 60},
        {"quietest", quietest, 0, {}, 64},
        {"released ignored without prefer", oldest, 0, {62}, 60},
        {"oldest released first", oldest, 1, {62}, 62},
        {"released earliest", oldest, 1, {64, 62}, 64},
        {"released latest", newest, 1, {64, 60}, 60},
        {"highest released", highest, 1, {60, 62}, 62},
        {"lowest released", lowest, 1, {64, 62}, 62},
        {"quietest released", quietest, 1, {60, 62}, 60},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Voices point to their voice group, so they are freed before the groups are cleared. The
        // zone is made in the first round and reused after that.
        pool.freeAll();
        voiceGroups.clear();
        addVoiceGroup (3, 0, c.stealing, c.preferReleased);
        auto& zone = group.zones.size() > 0 ? *static_cast<Zone*> (group.zones[0]) : addZone (group, 0, 127);
        prepare();

        // Keys in start order 60, 64, 62 with gains 0.5, 0.2, 0.9.
        const int32_t keys[] = {60, 64, 62};
        const float gains[] = {0.5f, 0.2f, 0.9f};
        Voice* voices[3] = {};

        for (int i = 0; i < 3; ++i)
        {
            voices[i] = &startVoice (zone, keys[i], 1000u + 100u * static_cast<uint32_t> (i));
            voices[i]->controls.gain = gains[i];
            giveEnvelope (*voices[i]);
        }

        uint32_t clock = 2000;

        for (auto key : c.releasedKeys)
        {
            // The release takes its time from the context, so the clock moves on by 100 per key to
            // keep the release times distinct.
            context.sampleClock = clock;
            clock += 100;

            for (auto* voice : voices)
                if (voice->key == key)
                    voice->release();
        }

        startVoice (zone, 70, clock);

        // Comparing each of the three voices also catches a second victim, not just a wrong one.
        for (auto* voice : voices)
            EXPECT_EQ (isKilled (*voice), voice->key == c.expectedVictimKey) << "key " << voice->key;
    }
}

TEST_F (VoicePoolTest, QuietestCountsAVoiceFadingInAsLouderByWhatItHasNotReached)
{
    addVoiceGroup (2, 0, 4);
    auto& zone = addZone (group, 0, 127);
    prepare();

    auto& fadingIn = startVoice (zone, 60, 100);
    // By gain alone this voice would be the quieter one, 0.1 against 0.3. It is still rising with
    // 0.8 of its fade to go, so the steady voice must be taken instead.
    fadingIn.controls.gain = 0.1f;
    fadingIn.fadeLevel = 0.2f;
    fadingIn.fadeRate = 0.05f;
    auto& steady = startVoice (zone, 61, 200);
    steady.controls.gain = 0.3f;

    startVoice (zone, 62, 300);

    EXPECT_FALSE (isKilled (fadingIn));
    EXPECT_TRUE (isKilled (steady));
}

TEST_F (VoicePoolTest, DyingVoicesDoNotFillAVoiceGroup)
{
    addVoiceGroup (2);
    auto& zone = addZone (group, 0, 127);
    prepare();

    auto& first = startVoice (zone, 60, 100);
    // The killed voice still counts as active but leaves room under the limit of 2: the third note
    // is only the second living voice, so nothing is stolen.
    first.kill();
    auto& second = startVoice (zone, 61, 200);
    auto& third = startVoice (zone, 62, 300);

    EXPECT_FALSE (isKilled (second));
    EXPECT_FALSE (isKilled (third));
    EXPECT_EQ (pool.getNumActive(), 3);
}

TEST_F (VoicePoolTest, PerKeyLimitFadesAVoiceOfTheSameKeyAndSkipsTheVoiceLimit)
{
    auto& budget = addVoiceGroup (2, 1, 0, 1);
    auto& zone = addZone (group, 0, 127);
    prepare();

    auto& a60 = startVoice (zone, 60, 100);
    auto& a61 = startVoice (zone, 61, 200);
    auto& b60 = startVoice (zone, 60, 300);

    // The per-key rule took the old 60; the full voice group stole nothing else.
    EXPECT_TRUE (isKilled (a60));
    EXPECT_FALSE (isKilled (a61));
    EXPECT_FALSE (isKilled (b60));

    // With two voices allowed per key the released one goes first, even though it is newer.
    pool.freeAll();
    budget.perKeyVoices = 2;
    // Raised to 8 so that only the per-key limit can act on the third note of key 64.
    budget.maxVoices = 8;
    auto& older = startVoice (zone, 64, 400);
    auto& newer = startVoice (zone, 64, 500);
    giveEnvelope (newer);
    newer.release();
    startVoice (zone, 64, 600);

    EXPECT_FALSE (isKilled (older));
    EXPECT_TRUE (isKilled (newer));
}

TEST_F (VoicePoolTest, ExclusiveGroupsSilenceOtherVoiceGroupsOfTheSameNumber)
{
    addVoiceGroup (32);
    addVoiceGroup (32, 0, 0, 0, 5); // 1: open hi-hat
    addVoiceGroup (32, 0, 0, 0, 5); // 2: closed hi-hat
    addVoiceGroup (32, 0, 0, 0, 0); // 3: no exclusive group
    auto& zone = addZone (group, 0, 127);
    prepare();

    auto& open = startVoice (zone, 46, 100, 1);
    auto& openAgain = startVoice (zone, 46, 150, 1);
    auto& other = startVoice (zone, 50, 200, 3);
    auto& closed = startVoice (zone, 42, 300, 2);

    EXPECT_TRUE (isKilled (open));
    EXPECT_TRUE (isKilled (openAgain));
    EXPECT_FALSE (isKilled (other));
    EXPECT_FALSE (isKilled (closed));
    EXPECT_EQ (closed.voiceGroup, pool.getVoiceGroup (2));
    EXPECT_EQ (pool.getVoiceGroup (2)->voices, 1);
    // Silenced voices stay in their group's count until they are freed.
    EXPECT_EQ (pool.getVoiceGroup (1)->voices, 2);
    EXPECT_EQ (pool.getVoiceGroup (0)->voices, 4);
}

TEST_F (VoicePoolTest, AnEmptyPoolFreesAFadingVoiceFirstAndNeverFailsWhileItHoldsVoices)
{
    addVoiceGroup (99);
    auto& zone = addZone (group, 0, 127);
    // Three voices under a group limit of 99, so the pool runs out long before the group does.
    prepare (3);

    auto& loud = startVoice (zone, 60, 100);
    loud.controls.gain = 0.8f;
    auto& fadedLoud = startVoice (zone, 61, 200);
    fadedLoud.controls.gain = 0.5f;
    fadedLoud.kill();
    auto& fadedQuiet = startVoice (zone, 62, 300);
    fadedQuiet.controls.gain = 0.2f;
    fadedQuiet.kill();

    // Both fading voices are audible: the quieter is taken.
    auto& fourth = startVoice (zone, 63, 400);
    // The same object is handed out again, so from here on fadedQuiet refers to the fourth voice.
    EXPECT_EQ (&fourth, &fadedQuiet);
    EXPECT_EQ (fourth.key, 63);
    EXPECT_EQ (pool.getNumActive(), 3);

    // No fading voice left but one with a stream request in flight: the other is reused.
    fadedLoud.controls.gain = 0.0f; // now inaudible, but busy with the streaming thread
    fadedLoud.reader.descriptors[0].state = StreamChunk::wholeSampleRequest;
    auto& fifth = startVoice (zone, 64, 500);
    // Either of the two other voices may be taken; the test only demands that the busy one is left
    // alone.
    EXPECT_NE (&fifth, &fadedLoud);
    EXPECT_EQ (pool.getNumActive(), 3);
    EXPECT_EQ (pool.getSize(), 3);
}

TEST_F (VoicePoolTest, FreeingUnlinksEverywhereAndReportsTheEventsLastVoice)
{
    addVoiceGroup (32);
    addVoiceGroup (32);
    auto& zone = addZone (group, 0, 127);
    auto* tone = new ToneFilter (&group);
    ASSERT_TRUE (containers_test::insertChild (group, "Filters", tone, 0));
    prepare();

    auto& note = makeNote (60);
    // Allocated directly so that both voices can belong to one note; the newer one becomes the
    // head of the note's list.
    auto* first = pool.allocate (group, 1, 60, 100);
    first->start (note, zone);
    auto* second = pool.allocate (group, 1, 60, 100);
    second->start (note, zone);
    ASSERT_EQ (note.voices, second);
    EXPECT_EQ (group.voices, 2);
    EXPECT_EQ (pool.getVoiceGroup (1)->voices, 2);

    pool.free (*second);
    EXPECT_EQ (note.voices, first);
    // The note still has a voice, so its end is not reported yet, though the filter has already
    // been told of the freed one.
    EXPECT_TRUE (host.endedEvents.empty());
    EXPECT_EQ (tone->ended, 1);

    // Killed before it is freed, so the event is reported as having ended while dying.
    first->kill();
    pool.free (*first);
    ASSERT_EQ (host.endedEvents.size(), 1u);
    EXPECT_EQ (host.endedEvents[0], &note);
    EXPECT_TRUE (host.endedDying[0]);
    EXPECT_EQ (note.voices, nullptr);
    EXPECT_EQ (group.voices, 0);
    EXPECT_EQ (group.firstVoice, nullptr);
    EXPECT_EQ (pool.getVoiceGroup (1)->voices, 0);
    EXPECT_EQ (pool.getVoiceGroup (0)->voices, 0);
    EXPECT_EQ (pool.getNumActive(), 0);
}

TEST_F (VoicePoolTest, FreeingAbandonsRequestsAndDropsChunkReferences)
{
    addVoiceGroup (32);
    auto& zone = addZone (group, 0, 127);
    prepare();

    StreamChunk chunk (&sample, 0, 1024);
    StreamChunk loopChunk (&sample, 1024, 2048);
    auto& voice = startVoice (zone, 60, 100);
    // Set by hand to stand for the one reference the reader holds on each chunk; freeing must
    // bring both to exactly 0.
    chunk.refCount = 1;
    loopChunk.refCount = 1;
    voice.reader.chunk = &chunk;
    voice.reader.loopChunk = &loopChunk;
    voice.reader.descriptors[1].state = StreamChunk::requested;

    pool.free (voice);

    EXPECT_EQ (chunk.refCount.load(), 0);
    EXPECT_EQ (loopChunk.refCount.load(), 0);
    // A request in flight is marked abandoned rather than reset to empty, while the unused
    // descriptor stays empty.
    EXPECT_EQ (voice.reader.descriptors[1].state.load(), StreamChunk::abandoned);
    EXPECT_EQ (voice.reader.descriptors[0].state.load(), StreamChunk::empty);
}

TEST_F (VoicePoolTest, VoicesCountOnlyAgainstTheDefaultBudgetWithoutAVoiceGroupOfTheirOwn)
{
    auto& budget = addVoiceGroup (2, 0, 0, 0, 0, 25);
    auto& zone = addZone (group, 0, 127);
    prepare();

    // A number beyond the list is the default voice group.
    auto& voice = startVoice (zone, 60, 100, 7);
    EXPECT_EQ (voice.voiceGroup, nullptr);
    EXPECT_EQ (voice.fadeTimeMs, 25);
    EXPECT_EQ (budget.voices, 1);

    startVoice (zone, 61, 200, 7);
    // The two voices under number 7 already fill the default limit of 2, so this third one steals
    // the oldest, started at 100.
    startVoice (zone, 62, 300, 0);
    EXPECT_TRUE (isKilled (voice));
}

TEST_F (VoicePoolTest, GrowingKeepsVoicesAndGivesLargerArenas)
{
    pool.grow (4, 64);
    pool.grow (6, 128);
    // A smaller request must shrink neither the number of voices nor the arenas.
    pool.grow (2, 32);

    EXPECT_EQ (pool.getSize(), 6);
    EXPECT_EQ (pool.getArenaBytes(), 128);
}
} // namespace
} // namespace voice_test
