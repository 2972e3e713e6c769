/*
 * Drives the instrument runtime by hand: an instrument is read from a state text, raw MIDI bytes
 * are sent to it, blocks are run, and the dispatched messages, events, gains, buffers or saved
 * bytes are compared with known values. Most tests use a silent fixture whose recorder hears what
 * reaches the scripts, while those about voices use one that adds zones, tone filters and an
 * output bus. An instrument has to be prepared before it plays, and a block is a render followed
 * by an advance. The sample clock stays where a test puts it, so tests that depend on time write
 * it themselves. The random generator is shared by the whole process, so tests that need known
 * draws reset it first.
 */
#include "engine_test_modules.h"
#include "engine_test_recorder.h"
#include "voice/voice_test_support.h"

#include <engine/audio_bus.h>
#include <engine/containers/condition.h>
#include <engine/containers/data_file.h>
#include <engine/containers/effect_bus.h>
#include <engine/containers/group.h>
#include <engine/containers/voice_group.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/random.h>
#include <engine/sample_pool.h>
#include <engine/script_runtime.h>
#include <engine/state_text.h>
#include <engine/stream_server.h>
#include <engine/streamed_sample.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace OndrelEngine;

namespace
{
/** An instrument read from a state text and prepared with its own engine context. */
struct PlayingInstrument
{
    // The root of the text must be an Instrument, because the cast is not checked. Fatal gtest
    // assertions can't be used in a constructor, so a text that fails to read leaves a null
    // pointer, which the tests assert on before they touch anything else.
    explicit PlayingInstrument (const std::string& text)
    {
        instrument.reset (static_cast<Instrument*> (readModuleTree (text.c_str(), nullptr)));

        if (instrument != nullptr)
        {
            instrument->getScriptRuntime().setListener (&scripts);
            instrument->prepare (&context);
        }
    }

    /** One engine block: render and advance, as the engine instance runs it. */
    void block (int frames = 64)
    {
        // The context's sample clock is not moved here. A test that looks at note ages or start
        // times sets context.sampleClock itself.
        instrument->render (0, frames);
        instrument->advance (frames);
    }

    // The index is not checked and must be below the number of groups in the state text.
    Group& group (int index) const
    {
        return *static_cast<Group*> (instrument->getList (Instrument::List::groups)[index]);
    }

    // Raw integer state as the conditions compare it. Entries below 128 are indexed by controller
    // number, and the Condition::...Source constants name the others used here.
    int32_t condition (int32_t entry) const { return instrument->getConditionState()[entry]; }

    // Members are destroyed in reverse order, so the instrument goes first, while the module types
    // it was read with and the context and recorder it was given pointers to still exist. Keep it
    // declared last.
    engine_test::ScopedEngineTypes types;
    EngineContext context;
    engine_test::RuntimeRecorder scripts;
    std::unique_ptr<Instrument> instrument;
};

// The second argument is pasted straight after the groups' closing bracket, so it has to begin
// with a comma: ", 'Simultaneous Max':2" with no groups gives 'Groups':[], 'Simultaneous Max':2.
// One voice group is put into each text.
std::string withGroups (const std::string& groups, const std::string& more = {})
{
    return "{'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}], 'Groups':[" + groups + "]" + more +
           "}";
}

/** An instrument read from a state text whose every group plays one zone of a long mono tone
    through a tone filter, prepared to render 64 frames into a stereo output. */
struct ToneInstrument
{
    explicit ToneInstrument (const std::string& text)
    {
        // 441000 frames at 44100 Hz last ten seconds. The tests hold a note for roughly a hundred
        // blocks of 64 frames, about 6500 frames, so voices end because they are released and not
        // because the sample runs out.
        sample.frames = 441000;
        sample.sampleRate = 44100.0f;
        sample.channels = 1;
        sample.state = StreamedSample::notFound; // no data to wait for: the tone filters sound
        instrument.reset (static_cast<Instrument*> (readModuleTree (text.c_str(), nullptr)));

        // As in PlayingInstrument, the null pointer is left for the test to assert on.
        if (instrument == nullptr)
            return;

        // Zones and filters are added before prepare is called below, so the instrument is
        // prepared with its tree complete.
        for (auto* module : instrument->getList (Instrument::List::groups))
        {
            auto& group = *static_cast<Group*> (module);
            auto* zone = new Zone (&group);
            EXPECT_TRUE (containers_test::insertChild (group, "Zones", zone, 0));
            // The zone keeps a plain pointer to this fixture's sample member, which therefore has
            // to outlive the instrument.
            zone->sample = &sample;
            zone->end = sample.frames;
            // Rebuilding comes after the zone has its sample and end, so the group works from the
            // finished zone.
            group.rebuild();
            EXPECT_TRUE (
                containers_test::insertChild (group, "Filters", new voice_test::ToneFilter (&group), 0));
        }

        output.channels = 2;
        output.allocate (64);
        // The context points at the fixture's own bus, counted as an array of one output.
        context.outputBuses = &output;
        context.numOutputBuses = 1;
        instrument->prepare (&context);
    }

    // The instrument is dropped before the buffers are freed, because its context still points at
    // them. A bus filled by allocate is given back with an explicit free.
    ~ToneInstrument()
    {
        instrument.reset();
        output.free();
    }

    // The order matters here too: sample, output and context are declared before the instrument
    // that refers to them, so they are destroyed after it.
    engine_test::ScopedEngineTypes types;
    StreamedSample sample{"tone.wav", nullptr};
    AudioBus output;
    EngineContext context;
    std::unique_ptr<Instrument> instrument;
};

/** Records the note records the runtime dispatches, with the fields the recorder leaves out. */
struct NoteRecorder : ScriptRuntime::Listener
{
    struct Seen
    {
        int32_t kind, id, related, note, value, channel;
    };

    // Copies the fields instead of keeping the event's address, since a record goes back to the
    // pool and is used again once its note has ended.
    void eventDispatched (const ScriptEvent& event) override
    {
        // Events beyond the reserved capacity are dropped, so recording never makes the vector
        // grow. A test expecting more than 256 events needs a larger reserve.
        if (seen.size() < seen.capacity())
            seen.push_back ({event.kind, event.id, event.related, event.note, event.value, event.channel});
    }

    void midiProcessed (int, int, int, float) override {}

    // The reserve also sets the limit that eventDispatched checks. With a new vector's usual
    // capacity of 0, nothing would be recorded.
    NoteRecorder() { seen.reserve (256); }

    std::vector<Seen> seen;
};
} // namespace

//==============================================================================
TEST (InstrumentRuntime, SimultaneousMaxHoldsNotesBackAndLetsThemOutAtBlockStarts)
{
    PlayingInstrument playing (withGroups ("", ", 'Simultaneous Max':2"));
    ASSERT_NE (playing.instrument, nullptr);
    auto& instrument = *playing.instrument;
    auto& midi = playing.scripts.midi;

    // Keys 60 and 61 use up this block's allowance of two; 62, 63 and 64 go into the queue.
    for (int key = 60; key < 65; ++key)
        instrument.handleMidi (0x90, key, 100, 0.0f);

    ASSERT_EQ (midi.size(), 2u) << "two at once, three wait";
    // The program change overtakes the three waiting notes, so the count goes from 2 to 3 at once.
    instrument.handleMidi (0xc0, 5, 0, 0.0f);
    EXPECT_EQ (midi.size(), 3u) << "a program change is never held back";

    playing.block();
    EXPECT_EQ (midi.size(), 3u) << "this block already dispatched its two";

    // The allowance starts afresh with the block, and waiting messages draw on it before anything
    // new arrives: 3 + 2 = 5.
    playing.block();
    ASSERT_EQ (midi.size(), 5u) << "two more where the next block starts";
    EXPECT_EQ (midi[3].data1, 62) << "in the order they came";
    EXPECT_EQ (midi[4].data1, 63);

    playing.block();
    ASSERT_EQ (midi.size(), 6u);
    EXPECT_EQ (midi[5].data1, 64);

    // An idle block with nothing queued gives a full allowance again. Note-offs and controllers
    // count against it just as note-ons do, so the second note-off is the one that waits.
    playing.block();
    instrument.handleMidi (0x80, 60, 0, 0.0f);
    instrument.handleMidi (0xb0, 1, 0, 0.0f);
    instrument.handleMidi (0x80, 61, 0, 0.0f);
    EXPECT_EQ (midi.size(), 8u) << "a new block takes two at once again";

    const int32_t off = 0;
    // Two more note-offs join the one already waiting, so three messages are queued when the limit
    // is switched off: 8 + 3 = 11. They leave with the next block, not at the moment the parameter
    // is set.
    instrument.handleMidi (0x80, 62, 0, 0.0f);
    instrument.handleMidi (0x80, 63, 0, 0.0f);
    ASSERT_TRUE (instrument.setParameter (Instrument::rowSimultaneousMax, {&off, 0}));
    playing.block();
    EXPECT_EQ (midi.size(), 11u) << "switched off, whatever waits goes out at once";

    const int32_t two = 2;
    ASSERT_TRUE (instrument.setParameter (Instrument::rowSimultaneousMax, {&two, 0}));
    playing.block();

    // Two notes pass, 11 + 2 = 13, and the third waits. Had it survived prepare, the first of the
    // two blocks below would have sent it and the count would be 14.
    for (int key = 0; key < 3; ++key)
        instrument.handleMidi (0x90, key, 100, 0.0f);

    instrument.prepare (nullptr);
    playing.block();
    playing.block();
    EXPECT_EQ (midi.size(), 13u) << "preparing empties the queue";
}

// A full ring makes room by sending its oldest entry, even when the block's allowance is already
// used up, so messages are neither dropped nor reordered.
TEST (InstrumentRuntime, AFullQueueSendsItsOldestMessageWhenTheNextArrives)
{
    PlayingInstrument playing (withGroups ("", ", 'Simultaneous Max':1"));
    ASSERT_NE (playing.instrument, nullptr);
    auto& midi = playing.scripts.midi;

    // This message uses the block's allowance of one, so the messages that follow are queued.
    playing.instrument->handleMidi (0xb0, 20, 0, 0.0f);

    // 127 messages fill the ring of 128 (one slot stays free to tell full from empty).
    for (int i = 0; i < 127; ++i)
        playing.instrument->handleMidi (0xb0, 21, i, 0.0f);

    ASSERT_EQ (midi.size(), 1u);

    // Sending controller 21 with value 0 frees a slot for this message. 126 older messages and
    // this one then wait, 127 in all.
    playing.instrument->handleMidi (0xb0, 22, 0, 0.0f);
    ASSERT_EQ (midi.size(), 2u) << "the 128th queued message pushes the first one out";
    EXPECT_EQ (midi[1].data1, 21);
    EXPECT_EQ (midi[1].data2, 0);

    // 200 blocks are more than the 127 waiting messages need at one per block: 2 + 127 = 129. The
    // surplus blocks show that nothing is sent twice.
    for (int i = 0; i < 200; ++i)
        playing.block();

    ASSERT_EQ (midi.size(), 129u) << "the rest one per block, nothing lost";
    EXPECT_EQ (midi.back().data1, 22);
}

//==============================================================================
TEST (InstrumentRuntime, ControllersAndPitchBendKeepGlobalAndChannelValues)
{
    PlayingInstrument playing (withGroups (""));
    ASSERT_NE (playing.instrument, nullptr);
    auto& instrument = *playing.instrument;

    struct Bend
    {
        int lsb, msb;
        int32_t value;
        float normalized;
    };

    // A bend is msb × 128 + lsb − 8192: 127 and 127 give 16383 − 8192 = 8191, while 1 and 64 give
    // 8193 − 8192 = 1. Upward bends are divided by 8191, and −8192 gives −1, so both ends reach
    // full scale exactly.
    const Bend bends[] = {
        {0, 0, -8192, -1.0f}, {127, 127, 8191, 1.0f}, {0, 64, 0, 0.0f}, {1, 64, 1, 1.0f / 8191.0f}};

    for (const auto& bend : bends)
    {
        // The low half of the status byte is the channel, so 0xe3 bends channel 3. The getters
        // called without a channel return the global value, which follows the latest message.
        instrument.handleMidi (0xe3, bend.lsb, bend.msb, 0.0f);
        EXPECT_EQ (instrument.getControllerValue (Instrument::pitchBendController), bend.value);
        EXPECT_EQ (instrument.getNormalizedController (Instrument::pitchBendController), bend.normalized)
            << "exactly, for bend " << bend.value;
        EXPECT_EQ (instrument.getNormalizedController (Instrument::pitchBendController, 3), bend.normalized);
        // Index −1 asks for the global table, where the pitch bend sits at entry 128, just after
        // the 128 MIDI controllers.
        EXPECT_EQ (instrument.getControllerValues (-1)[128], bend.normalized);
    }

    // The last bend of the table left channel 3 at 1 / 8191, so a zero here shows that the
    // channels are stored apart.
    EXPECT_EQ (instrument.getNormalizedController (Instrument::pitchBendController, 0), 0.0f)
        << "another channel keeps its own";

    // One message fills two stores: the condition state keeps the raw 127, and the normalised
    // table keeps 1.0 for channel 2.
    instrument.handleMidi (0xb2, 11, 127, 0.0f);
    EXPECT_EQ (instrument.getConditionState()[11], 127);
    EXPECT_EQ (instrument.getNormalizedController (11, 2), 1.0f);

    // The integer is clamped to its controller's range, −8192 for the bend and 127 for the others.
    // A normalised value passed along with it is stored as given, so the two forms need not agree:
    // 127 and 0.25 below.
    instrument.setControllerValue (Instrument::pitchBendController, -20000, 0, 0.0f);
    EXPECT_EQ (instrument.getControllerValue (Instrument::pitchBendController), -8192) << "clamped";
    instrument.setControllerValue (7, 300, 0, 0.25f);
    EXPECT_EQ (instrument.getControllerValue (7), 127);
    EXPECT_EQ (instrument.getNormalizedController (7), 0.25f) << "a given normalised form is kept";
    // 0.5 × 127.999 is 63.9995, cut to 63. A factor just under 128 lets 1.0 become 127 without
    // reaching 128.
    instrument.setControllerValue (7, 0.5f);
    EXPECT_EQ (instrument.getControllerValue (7), 63) << "trunc (0.5 × 127.999)";
}

//==============================================================================
TEST (InstrumentRuntime, ArmedLearnMovesToControllerOneAndScalesByTheRowsType)
{
    PlayingInstrument playing (withGroups ("{'Module':'Group'}"));
    ASSERT_NE (playing.instrument, nullptr);
    auto& instrument = *playing.instrument;
    auto& group = playing.group (0);

    struct Case
    {
        const char* name;
        Module* module;
        int32_t row;
        int value;
        double expected;
    };

    // Normalised rows take value / 127; real and integer rows their range, integers rounded half
    // away from zero ("Pitch Bend Range" 0..96: 96 × 33 / 127 = 24.94 → 25).
    const Case cases[] = {
        {"normalised", &instrument, Instrument::rowVolume, 127, 1.0},
        {"real", &instrument, Instrument::rowTune, 0, -36.0},
        {"integer", &instrument, Instrument::rowPitchBendRange, 33, 25.0},
        {"a group's row", &group, Group::tuneRow, 127, 36.0},
    };

    for (const auto& c : cases)
    {
        // Assigning a row to slot 0 arms it for learning: the next controller that can learn takes
        // the row over and leaves slot 0 empty.
        ASSERT_TRUE (instrument.assignController (0, c.module, c.row)) << c.name;
        const auto heard = playing.scripts.midi.size();

        // Both messages arrive while the row is armed. It has to stay in slot 0, and the messages
        // still go on to the scripts, which gives heard + 2.
        instrument.handleMidi (0xb0, 120, 64, 0.0f);
        instrument.handleMidi (0xb0, 127, 64, 0.0f);
        EXPECT_EQ (instrument.getController (0).module, c.module) << c.name << ": 120 and above never learn";
        EXPECT_EQ (playing.scripts.midi.size(), heard + 2) << c.name << ": they reach the scripts";

        // The message that completes the learning also sets the row. From the second case on,
        // controller 1 still holds the row of the case before, so this also checks that a new
        // assignment replaces the old one.
        instrument.handleMidi (0xb0, 1, c.value, 0.0f);
        EXPECT_EQ (instrument.getController (0).module, nullptr) << c.name;
        EXPECT_EQ (instrument.getController (1).module, c.module) << c.name;
        // "Tune" runs from −36 to 36 for the instrument and the group alike: value 0 gives −36 and
        // value 127 gives 36.
        EXPECT_DOUBLE_EQ (c.module->getNumber (c.row), c.expected) << c.name;
        EXPECT_EQ (playing.scripts.midi.size(), heard + 2) << c.name << ": a learned controller stops there";
    }
}

//==============================================================================
TEST (InstrumentRuntime, RandomConditionsNeverRepeatAPosition)
{
    // A fixed start makes the draws repeatable, so the check that all positions turn up within 60
    // notes gives the same result on each run.
    resetEngineRandom();

    for (int count = 1; count <= 4; ++count)
    {
        std::string conditions;

        for (int i = 0; i < count; ++i)
            conditions += std::string (i > 0 ? "," : "") + "{'Module':'ConditionRandom'}";

        PlayingInstrument playing (withGroups ("{'Module':'Group', 'Conditions':[" + conditions + "]}"));
        ASSERT_NE (playing.instrument, nullptr);
        ASSERT_EQ (playing.instrument->getRandomCount(), count);

        const auto& list = playing.group (0).conditions;

        for (int i = 0; i < count; ++i)
        {
            // Each random condition covers a single position, its place in the order of reading,
            // so "From" and "To" are equal and count from 1.
            auto& condition = *static_cast<Condition*> (list[i]);
            EXPECT_EQ (condition.from, i + 1) << "numbered in order";
            EXPECT_EQ (condition.to, i + 1);
        }

        std::set<int32_t> seen;
        // −1 lies outside the valid positions 1 to count, so the first note has nothing to repeat.
        int32_t previous = -1;

        for (int note = 0; note < 60; ++note)
        {
            // The position is drawn at the note-on. The note-off keeps held notes from piling up
            // over the 60 rounds.
            playing.instrument->handleMidi (0x90, 60, 100, 0.0f);
            playing.instrument->handleMidi (0x80, 60, 0, 0.0f);

            const auto position = playing.condition (Condition::randomSource);
            ASSERT_GE (position, 1) << count << " conditions";
            ASSERT_LE (position, count);

            // With a single condition a repeat can't be avoided, and two are not held to the rule
            // either, so it is checked from three conditions on.
            if (count >= 3)
            {
                EXPECT_NE (position, previous) << "note " << note << " of " << count << " conditions";
            }

            seen.insert (position);
            previous = position;
        }

        EXPECT_EQ (seen.size(), static_cast<size_t> (count)) << "every condition gets its turn";
    }
}

TEST (InstrumentRuntime, KeyswitchAndAlternateFollowTheNotes)
{
    PlayingInstrument playing (withGroups (
        "{'Module':'Group', 'Conditions':[{'Module':'ConditionKeyswitch', 'From':24, 'To':26}]},"
        "{'Module':'Group', 'Conditions':[{'Module':'ConditionKeyswitch', 'From':28, 'To':28},"
        "                                 {'Module':'ConditionAlternate', 'Position':3}]},"
        "{'Module':'Group', 'Conditions':[{'Module':'ConditionAlternate', 'Position':2}]}",
        ", 'Default Keyswitch':40"));
    ASSERT_NE (playing.instrument, nullptr);
    auto& instrument = *playing.instrument;

    // The ranges 24 to 26 and 28 to 28 are merged into one span, 24 to 28, with the gap at 27
    // included. The highest alternate is the larger of the positions 3 and 2.
    EXPECT_EQ (instrument.getKeyswitchLow(), 24);
    EXPECT_EQ (instrument.getKeyswitchHigh(), 28);
    EXPECT_EQ (instrument.getHighestAlternate(), 3);
    EXPECT_EQ (playing.condition (Condition::keyswitchSource), 40) << "\"Default Keyswitch\" until one is played";

    struct Step
    {
        int note;
        int32_t keyswitch, alternate;
    };

    // The alternate counts note-ons 1, 2, 3, 1 and so on, keyswitch notes included. The keyswitch
    // follows notes inside 24 to 28: 27 counts although no condition names it, while 60, 61, 30
    // and 62 leave the last one in place.
    const Step steps[] = {{60, 40, 1}, {25, 25, 2}, {61, 25, 3}, {27, 27, 1}, {30, 27, 2}, {24, 24, 3}, {62, 24, 1}};

    for (const auto& step : steps)
    {
        instrument.handleMidi (0x90, step.note, 90, 0.0f);
        EXPECT_EQ (playing.condition (Condition::keyswitchSource), step.keyswitch) << "note " << step.note;
        EXPECT_EQ (playing.condition (Condition::alternateSource), step.alternate) << "note " << step.note;
    }

    const int32_t alternateBefore = playing.condition (Condition::alternateSource);
    instrument.handleMidi (0x80, 62, 0, 0.0f);
    instrument.handleMidi (0xb0, 1, 5, 0.0f);
    EXPECT_EQ (playing.condition (Condition::alternateSource), alternateBefore)
        << "only note-ons move the positions";

    // The second group's keyswitch had "To" 28. Lowered to 20, it leaves the first group's 26 as
    // the largest "To", without another prepare.
    auto& keyswitch = *static_cast<Condition*> (playing.group (1).conditions[0]);
    const int32_t to = 20;
    ASSERT_TRUE (keyswitch.setParameter (Module::findParameter (keyswitch.parameters, "To", -1), {&to, 0}));
    EXPECT_EQ (instrument.getKeyswitchHigh(), 26) << "a changed condition recomputes the ranges";
}

//==============================================================================
TEST (InstrumentRuntime, NoteEventsStayActiveUntilReleasedAndReleasesNameTheirNote)
{
    PlayingInstrument playing (withGroups ("{'Module':'Group'}"));
    ASSERT_NE (playing.instrument, nullptr);
    auto& runtime = playing.instrument->getScriptRuntime();
    NoteRecorder notes;
    // Takes the place of the fixture's own recorder, so playing.scripts hears nothing more in this
    // test.
    runtime.setListener (&notes);
    const int freeBefore = runtime.getNumFreeEvents();

    // Any recognisable value would do; it comes back below as the note's start time.
    playing.context.sampleClock = 1000;
    // The same key is played twice without a release, and the second note-on doesn't end the
    // first. Both stay held, which the release order below relies on.
    playing.instrument->handleMidi (0x92, 64, 99, 0.0f);
    playing.instrument->handleMidi (0x92, 64, 70, 0.0f);
    playing.instrument->handleMidi (0xe2, 0, 0, 0.0f);

    ASSERT_EQ (notes.seen.size(), 3u);
    const auto first = notes.seen[0];
    EXPECT_EQ (first.kind, ScriptEvent::noteOn);
    EXPECT_EQ (first.note, 64);
    EXPECT_EQ (first.value, 99);
    EXPECT_EQ (first.channel, 2);
    EXPECT_EQ (notes.seen[2].kind, ScriptEvent::controller);
    EXPECT_EQ (notes.seen[2].related, 128) << "pitch bend is controller 128";
    EXPECT_EQ (notes.seen[2].value, -8192);

    auto* held = runtime.findEvent (first.id);
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (held->noteOnClock, 1000u);
    EXPECT_EQ (runtime.getNumActiveEvents(), 2);
    // Three events were taken from the pool, and the two notes still have theirs. A controller's
    // event is returned as soon as it has been dispatched.
    EXPECT_EQ (runtime.getNumFreeEvents(), freeBefore - 2) << "the controller event went back";

    // The release is an event of its own that names its note in the related field. The group has
    // no zones, so no voice keeps the note alive and it is retired at once.
    playing.instrument->handleMidi (0x82, 64, 33, 0.0f);
    ASSERT_EQ (notes.seen.size(), 4u);
    EXPECT_EQ (notes.seen[3].kind, ScriptEvent::release);
    EXPECT_EQ (notes.seen[3].related, first.id) << "the oldest held note of the key is released first";
    EXPECT_EQ (notes.seen[3].value, 33);
    EXPECT_EQ (runtime.findEvent (first.id), nullptr) << "released without voices: back in the pool";
    EXPECT_EQ (runtime.getNumActiveEvents(), 1);

    // The first note-off releases the second note, the fifth event. The next finds nothing held
    // and is dropped. The free count is back where it began, so the release events were returned
    // as well.
    playing.instrument->handleMidi (0x82, 64, 0, 0.0f);
    playing.instrument->handleMidi (0x82, 64, 0, 0.0f);
    EXPECT_EQ (notes.seen.size(), 5u) << "a note-off without a held note makes no event";
    EXPECT_EQ (runtime.getNumFreeEvents(), freeBefore);

    for (int key = 0; key < 10; ++key)
        playing.instrument->handleMidi (0x90, key, 1, 0.0f);

    // Controller 123 has to reach notes on ten different keys, and both counts show that none of
    // them stays behind.
    playing.instrument->handleMidi (0xb0, 123, 0, 0.0f);
    EXPECT_EQ (runtime.getNumActiveEvents(), 0) << "All Notes Off releases every held note";
    EXPECT_EQ (runtime.getNumFreeEvents(), freeBefore);
}

//==============================================================================
TEST (InstrumentRuntime, NotesSoundInTheGroupsTheyReachUntilTheirVoicesEnd)
{
    ToneInstrument playing (withGroups ("{'Module':'Group'}, {'Module':'Group'}, {'Module':'Group'}"));
    ASSERT_NE (playing.instrument, nullptr);
    auto& instrument = playing.instrument;
    auto& output = playing.output;
    auto& context = playing.context;
    const auto& groups = instrument->getList (Instrument::List::groups);
    // Reads the group's current count of voices at each call, so the same lambda serves before and
    // after a release.
    const auto voicesOf = [&groups] (int index) { return static_cast<Group*> (groups[index])->voices; };

    auto& runtime = instrument->getScriptRuntime();
    NoteRecorder notes;
    runtime.setListener (&notes);

    // No "Simultaneous Max" is set, so the note starts its voices inside this call: one zone in
    // each of three groups gives 3.
    instrument->handleMidi (0x90, 60, 100, 0.0f);
    ASSERT_EQ (notes.seen.size(), 1u);
    const auto played = notes.seen[0].id;
    EXPECT_EQ (voicesOf (0) + voicesOf (1) + voicesOf (2), 3) << "every group, without a mask";

    instrument->render (0, 64);
    EXPECT_NE (output.usedMask, 0u);
    EXPECT_GT (output.peak (64), 0.1f) << "the groups rendered into the output";
    // Parameter 15 gives −1 for a note without voices, so a value of 0 or more shows that a voice
    // is linked to the event.
    EXPECT_GE (runtime.getEventParameter (played, 15, 0), 0) << "a sounding note has a play position";
    instrument->advance (64);

    // A note whose mask leaves group 1 out.
    auto* masked = runtime.allocateEvent();
    ASSERT_NE (masked, nullptr);
    masked->kind = ScriptEvent::noteOn;
    masked->note = 62;
    masked->value = 90;
    setGroupAllowed (*masked, 3, 1, false);
    // A queued event waits until the next render starts it. Built by hand, it can carry a group
    // mask, which a MIDI note-on can't express.
    runtime.queueEvent (masked);
    output.clear (64);
    instrument->render (0, 64);
    // Groups 0 and 2 now play both notes. Group 1 was masked out of the second and keeps the first
    // alone.
    EXPECT_EQ (voicesOf (0), 2);
    EXPECT_EQ (voicesOf (1), 1);
    EXPECT_EQ (voicesOf (2), 2);

    // Unlike the zoneless notes of the test above, this one has voices that fade after the
    // release, so its event must stay valid, now with the release velocity stored in it.
    instrument->handleMidi (0x80, 60, 33, 0.0f);
    auto* releasing = runtime.findEvent (played);
    ASSERT_NE (releasing, nullptr) << "its voices are still fading";
    EXPECT_EQ (releasing->releaseVelocity, 33);

    // The limit of 100 blocks turns a note that never retires into a failed check instead of an
    // endless loop.
    for (int block = 0; block < 100 && runtime.findEvent (played) != nullptr; ++block)
    {
        output.clear (64);
        instrument->render (0, 64);
        instrument->advance (64);
        context.sampleClock += 64;
    }

    EXPECT_EQ (runtime.findEvent (played), nullptr) << "the released note retired with its last voice";
    // Group 1 had the released note alone and is empty now, while group 0 still plays note 62.
    EXPECT_EQ (voicesOf (1), 0);
    EXPECT_EQ (voicesOf (0), 1) << "the held note plays on";
    EXPECT_EQ (runtime.getNumActiveEvents(), 1);

}

// The sanitizer builds replace the allocator themselves, so only the normal build counts.
#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
TEST (InstrumentRuntime, PlayingThroughTheRingRampsAndFxBusesAllocatesNothing)
{
    // The group's "Output" of −1 leads into the first FX bus, and the bus's "Output" of 1 leads to
    // the first instrument output, so what arrives there has passed through both stages.
    ToneInstrument playing (
        withGroups ("{'Module':'Group', 'Output':-1}",
                    ", 'Simultaneous Max':3, 'FX Busses':[{'Module':'EffectBus', 'Output':1}]"));
    ASSERT_NE (playing.instrument, nullptr);
    auto& instrument = playing.instrument;
    auto& output = playing.output;
    auto& context = playing.context;
    auto& bus = *static_cast<EffectBus*> (instrument->getList (Instrument::List::fxBusses)[0]);

    int blocksHeard = 0;

    // The instrument is built and prepared before counting starts. The lambda gathers its results
    // in blocksHeard and leaves the expectations until afterwards, so the count covers the playing
    // itself.
    const auto allocations = svtest_alloc::countAllocationsDuring (
        [&]
        {
            for (int block = 0; block < 3000; ++block)
            {
                // Clearing the mask in each block lets it tell below whether this block put any
                // sound into the output.
                output.usedMask = 0;

                // Bursts of five notes, more than "Simultaneous Max" lets through at once.
                if (block % 40 == 0)
                    for (int key = 0; key < 5; ++key)
                        instrument->handleMidi (0x90, 48 + (block / 40 + key) % 24, 100, 0.0f);

                // Twenty blocks after each burst all notes are released. The last burst comes at
                // block 2960 and its release at 2980, which leaves the voices about 20 blocks to
                // fade before the count of active events has to be 0.
                if (block % 40 == 20)
                    instrument->handleMidi (0xb0, 123, 0, 0.0f);

                if (block % 7 == 0)
                    instrument->handleMidi (0xe0, block % 128, 64, 0.0f);

                // The target switches between 0.3 and 0.6 every 50 blocks, so ramps keep starting
                // and ending while notes sound.
                if (block % 50 == 0)
                    instrument->rampParameter (bus, EffectBus::volumeRow, block % 100 == 0 ? 0.3 : 0.6);

                // The block is rendered in two halves but advanced once, with its full length.
                instrument->render (0, 32);
                instrument->render (32, 32);
                instrument->advance (64);
                context.sampleClock += 64;
                blocksHeard += output.usedMask != 0 ? 1 : 0;
            }
        });

    EXPECT_EQ (allocations, 0);
    // 75 bursts held for about 20 blocks each make some 1500 sounding blocks, so 1000 leaves a
    // margin. Without this check a silent instrument would pass the allocation test.
    EXPECT_GT (blocksHeard, 1000) << "the group sounded through the FX bus";
    EXPECT_EQ (instrument->getScriptRuntime().getNumActiveEvents(), 0) << "every note was released and retired";

}
#endif

TEST (InstrumentRuntime, EventParametersReadAndWriteTheNoteRecord)
{
    PlayingInstrument playing (withGroups ("{'Module':'Group'},{'Module':'Group'},{'Module':'Group'}"));
    ASSERT_NE (playing.instrument, nullptr);
    auto& runtime = playing.instrument->getScriptRuntime();
    NoteRecorder notes;
    runtime.setListener (&notes);

    // The note starts at clock 0 and the clock is then moved by hand to 44100. At 44100 Hz its age
    // is one second, which parameter 13 reports below as 1000000 microseconds.
    playing.context.sampleClock = 0;
    playing.instrument->handleMidi (0x90, 50, 80, 0.0f);
    const auto id = notes.seen.at (0).id;
    playing.context.sampleClock = 44100;

    // Three parameters come back changed. The channel, 11, turns 19 into 3, which is 19 modulo 16;
    // the note, 12, limits 200 to 127; and parameter 19 raises 0 to 1.
    struct Case
    {
        int32_t parameter, written, read;
    };

    // Written then read back (through the record's own units).
    const Case cases[] = {
        {1, 2500000, 2500000}, {8, -7, -7},    {10, 2, 2},      {11, 19, 3},   {12, 200, 127}, {14, -500, -500},
        {16, 250000, 250000},  {18, 1200, 1200}, {19, 0, 1},    {20, -6000, -6000}, {24, 1, 1}, {27, 90, 90}};

    for (const auto& c : cases)
    {
        runtime.setEventParameter (id, c.parameter, c.written, 0);
        EXPECT_EQ (runtime.getEventParameter (id, c.parameter, 0), c.read) << "parameter " << c.parameter;
    }

    EXPECT_EQ (runtime.getEventParameter (id, 13, 0), 1000000) << "one second old";
    EXPECT_EQ (runtime.getEventParameter (id, 15, 0), -1) << "no voice";
    // Parameter 1 was written as 2500000 and is kept as a float divided by a million, hence 2.5.
    EXPECT_FLOAT_EQ (runtime.findEvent (id)->userValues[0], 2.5f);

    // For parameter 9 the last argument is a group index. Clearing group 1 leaves the answers for
    // 0 and 2 as they were.
    EXPECT_EQ (runtime.getEventParameter (id, 9, 1), 1) << "every group";
    runtime.setEventParameter (id, 9, 0, 1);
    EXPECT_EQ (runtime.getEventParameter (id, 9, 0), 1);
    EXPECT_EQ (runtime.getEventParameter (id, 9, 1), 0) << "group 1 disallowed";
    EXPECT_EQ (runtime.getEventParameter (id, 9, 2), 1);

    // Number 21 can't be read and 99 can't be written. Neither call fails hard: the read returns 0
    // and each prints one line, compared here word for word.
    testing::internal::CaptureStdout();
    EXPECT_EQ (runtime.getEventParameter (id, 21, 0), 0);
    runtime.setEventParameter (id, 99, 5, 0);
    EXPECT_EQ (testing::internal::GetCapturedStdout(),
               "Invalid argument to get_event_param() - Did you mean EVENT_PAR_...?\n"
               "Invalid argument to set_event_param() - Did you mean EVENT_PAR_...?\n");

    // "fade_out" of 9999 µs passes the time code -10000: 64 × 1000000 / (-10000 × 44100) per block.
    auto& held = *runtime.findEvent (id);
    runtime.fadeOutEvent (held, -10000, true);
    EXPECT_FLOAT_EQ (held.fadeInStep, -0.14512472f) << "without voices the event keeps the fade";
    EXPECT_FALSE (held.fadeInApplied);
    EXPECT_TRUE (held.dying) << "and stops after it";

    // Its note (127) and channel (3) were changed above.
    playing.instrument->handleMidi (0x83, 127, 0, 0.0f);
    // The note-off above retired the event, as it has no voices. Parameter 12 was 127 a moment
    // ago, so a 0 shows that the old record is no longer reached through its id.
    EXPECT_EQ (runtime.getEventParameter (id, 12, 0), 0) << "a stale id reads nothing";
}

//==============================================================================
TEST (InstrumentRuntime, RampsGlideToTheirTargetsAndEndWithinAThousandth)
{
    std::string buses;

    // One bus more than there are ramp slots, so the last request finds them all taken.
    for (int i = 0; i < Instrument::maxRamps + 1; ++i)
        buses += std::string (i > 0 ? "," : "") + "{'Module':'EffectBus', 'Volume':0.2}";

    PlayingInstrument playing (withGroups ("", ", 'FX Busses':[" + buses + "]"));
    ASSERT_NE (playing.instrument, nullptr);
    auto& instrument = *playing.instrument;
    const auto& list = instrument.getList (Instrument::List::fxBusses);
    const auto bus = [&list] (int i) -> EffectBus& { return *static_cast<EffectBus*> (list[i]); };

    for (int i = 0; i < Instrument::maxRamps + 1; ++i)
        instrument.rampParameter (bus (i), EffectBus::volumeRow, 0.8);

    EXPECT_EQ (instrument.getNumRamps(), Instrument::maxRamps);
    EXPECT_EQ (bus (Instrument::maxRamps).volume, 0.8) << "with 8 ramps running the ninth value is set at once";
    EXPECT_EQ (bus (0).volume, 0.2) << "ramps move in advance";

    // The running ramp is found by its module and row and given a new target. If it took a new
    // slot instead, this call would find none free.
    instrument.rampParameter (bus (1), EffectBus::volumeRow, 0.4);
    EXPECT_EQ (instrument.getNumRamps(), Instrument::maxRamps) << "a ramp of the same row takes the new target";

    instrument.advance (64);
    // Each advance covers a fixed share of the distance left, 3000 / 44100 or about 0.068. Bus 0
    // goes from 0.2 to about 0.2408 in the first block, and bus 1, aiming at 0.4, to about 0.2136.
    const double coefficient = 3000.0 * static_cast<double> (playing.context.samplePeriod);
    EXPECT_NEAR (bus (0).volume, 0.2 + 0.6 * coefficient, 1e-12);
    EXPECT_LT (bus (1).volume, 0.2 + 0.6 * coefficient);

    int blocks = 1;

    // A distance of 0.6 shrinks below 0.001 after about 91 blocks, well under the 200 allowed. The
    // bound of 10000 stops the loop if a ramp never ends.
    for (; instrument.getNumRamps() > 0 && blocks < 10000; ++blocks)
    {
        // Bus 1 was given the lower target 0.4, so it has its own limit.
        for (int i = 0; i < Instrument::maxRamps; ++i)
            ASSERT_LE (bus (i).volume, i == 1 ? 0.4 : 0.8) << "a ramp never overshoots";

        instrument.advance (64);
    }

    EXPECT_EQ (instrument.getNumRamps(), 0);
    EXPECT_LT (blocks, 200);
    EXPECT_EQ (bus (0).volume, 0.8) << "an ending ramp lands exactly on its target";
    EXPECT_EQ (bus (1).volume, 0.4);
    // Eight ramps ended over some ninety blocks, and the counter reads eight: the small steps on
    // the way are not counted as changes.
    EXPECT_EQ (instrument.parameterChangeCount, static_cast<uint32_t> (Instrument::maxRamps));

    instrument.rampParameter (bus (2), EffectBus::volumeRow, 0.1);
    // No frames are needed for this: a render of length zero still completes the block's events,
    // and the ramp jumps to its target without an advance.
    instrument.render (0, 0);
    EXPECT_EQ (instrument.getNumRamps(), 0) << "the end of a block's events finishes every ramp";
    EXPECT_EQ (bus (2).volume, 0.1);

    instrument.rampParameter (bus (3), EffectBus::volumeRow, 0.3);
    // Preparing ends the ramp at its target; the value doesn't stay where the ramp had got to.
    instrument.prepare (nullptr);
    EXPECT_EQ (instrument.getNumRamps(), 0) << "and so does preparing";
    EXPECT_EQ (bus (3).volume, 0.3);

    instrument.rampParameter (bus (3), EffectBus::muteRow, 1.0);
    EXPECT_EQ (instrument.getNumRamps(), 0) << "only normalised rows ramp";
}

//==============================================================================
TEST (InstrumentRuntime, SoloDecidesWhichGroupsAndBusesSound)
{
    // A solo value of 0 means none, 1 soloed and 2 ignoring the solo of others. A soloed entry
    // sounds even when muted, but one that ignores solo is still silenced by its own mute, as the
    // third entry of "ignore keeps sounding" shows.
    struct Case
    {
        const char* name;
        int32_t solo[3], mute[3];
        bool force;
        float groupGain[3];
    };

    // Volume 0.5 is unity for a group.
    const Case cases[] = {
        {"nothing soloed", {0, 0, 0}, {0, 1, 0}, false, {1.0f, 0.0f, 1.0f}},
        {"one soloed", {1, 0, 0}, {0, 0, 0}, false, {1.0f, 0.0f, 0.0f}},
        {"solo beats mute", {1, 0, 0}, {1, 0, 0}, false, {1.0f, 0.0f, 0.0f}},
        {"ignore keeps sounding", {1, 2, 2}, {0, 0, 1}, false, {1.0f, 1.0f, 0.0f}},
        {"forced without a soloed group", {0, 2, 0}, {0, 0, 0}, true, {0.0f, 1.0f, 0.0f}},
    };

    for (const auto& c : cases)
    {
        std::string groups, buses;

        for (int i = 0; i < 3; ++i)
        {
            // Groups and buses are given the same rows, so one table of expected gains checks both
            // solo rules.
            const auto rows = "'Solo':" + std::to_string (c.solo[i]) + ", 'Mute':" + std::to_string (c.mute[i]);
            groups += std::string (i > 0 ? "," : "") + "{'Module':'Group', " + rows + "}";
            buses += std::string (i > 0 ? "," : "") + "{'Module':'EffectBus', " + rows + "}";
        }

        PlayingInstrument playing (withGroups (groups, ", 'FX Busses':[" + buses + "]"));
        ASSERT_NE (playing.instrument, nullptr) << c.name;
        auto& instrument = *playing.instrument;

        instrument.updateGroupSolo (c.force);
        instrument.updateBusSolo (c.force);
        // In this table only the first entry ever has solo 1, so testing solo[0] is enough. A new
        // case that solos another entry has to extend this condition.
        EXPECT_EQ (instrument.isGroupSoloActive(), c.force || c.solo[0] == 1) << c.name;

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (playing.group (i).gain, c.groupGain[i]) << c.name << ", group " << i;
            // Bus volume 0.629960525 is within 0.001 of 0.63: unity.
            const auto& bus = *static_cast<EffectBus*> (instrument.getList (Instrument::List::fxBusses)[i]);
            EXPECT_EQ (bus.targetGain, c.groupGain[i]) << c.name << ", bus " << i;
        }
    }

    PlayingInstrument louder (withGroups ("{'Module':'Group', 'Volume':0.75}"));
    ASSERT_NE (louder.instrument, nullptr);
    louder.instrument->updateGroupSolo (false);
    // A group's gain is 8 × volume³: 0.5 gives 1, and 0.75 gives 3.375.
    EXPECT_FLOAT_EQ (louder.group (0).gain, 8.0f * 0.75f * 0.75f * 0.75f);
}

//==============================================================================
TEST (InstrumentRuntime, FxBusesPassTheirAudioToTheirOutputs)
{
    PlayingInstrument playing (withGroups ("", ", 'Volume':0.5, 'FX Busses':[{'Module':'EffectBus', 'Output':-2},"
                                               " {'Module':'EffectBus', 'Output':2}, {'Module':'EffectBus', 'Mute':1}]"));
    ASSERT_NE (playing.instrument, nullptr);
    auto& instrument = *playing.instrument;

    AudioBus outputs[2];

    // These are plain local buses, so they need their own allocate here and the matching free at
    // the end.
    for (auto& output : outputs)
    {
        output.channels = 2;
        output.allocate (64);
    }

    // The outputs are attached after the instrument was prepared. findOutputBus returns their
    // addresses below, so the context is consulted when a bus is looked up.
    playing.context.outputBuses = outputs;
    playing.context.numOutputBuses = 2;

    bool toFxBus = false;
    const auto& buses = instrument.getList (Instrument::List::fxBusses);
    auto& first = *static_cast<EffectBus*> (buses[0]);
    auto& second = *static_cast<EffectBus*> (buses[1]);
    auto& muted = *static_cast<EffectBus*> (buses[2]);

    // Both directions count from 1: −2 is the second FX bus and 2 the second instrument output.
    // With three buses and two outputs, −4 and 7 match nothing and fall back to the first output.
    // The flag is written on each call, so the earlier true doesn't linger.
    EXPECT_EQ (instrument.findOutputBus (-2, toFxBus), &second.bus);
    EXPECT_TRUE (toFxBus);
    EXPECT_EQ (instrument.findOutputBus (2, toFxBus), &outputs[1]);
    EXPECT_FALSE (toFxBus);
    EXPECT_EQ (instrument.findOutputBus (-4, toFxBus), &outputs[0]) << "no such bus: the instrument's output";
    EXPECT_EQ (instrument.findOutputBus (7, toFxBus), &outputs[0]);

    // Fills channel 0 alone and sets its bit in usedMask, which marks the channels that carry
    // audio. Channel 1 stays unmarked, so the mask expected in the output is 1.
    const auto feed = [] (EffectBus& bus)
    {
        for (int i = 0; i < 64; ++i)
            bus.bus.channelPointers[0][i] = 0.5f;

        bus.bus.usedMask |= 1u;
    };

    feed (first);
    feed (muted);
    // FX buses are mixed in advance, not in render. They are handled in list order, so what the
    // first adds to the second still leaves with the second in the same call.
    instrument.advance (64);

    const float masterGain = instrument.getGain();
    // The instrument's gain is 4 × volume³, so 0.5 gives 0.5, whereas the same volume gives a
    // group a gain of 1.
    EXPECT_FLOAT_EQ (masterGain, 4.0f * 0.125f);
    EXPECT_EQ (first.bus.usedMask, 0u) << "a bus clears itself once mixed";
    EXPECT_EQ (outputs[1].usedMask, 1u) << "the first bus feeds the second, heard in the same block";
    EXPECT_EQ (second.bus.usedMask, 0u);
    // 0.5 × 0.5 = 0.25 in the last frame: both buses pass the signal at unity, and the master gain
    // is applied once although two buses were crossed.
    EXPECT_FLOAT_EQ (outputs[1].channelPointers[0][63], 0.5f * masterGain)
        << "into an instrument output with the master gain";
    EXPECT_EQ (outputs[0].usedMask, 0u) << "the muted bus adds nothing";

    for (auto& output : outputs)
        output.free();

    // The local buses are destroyed before the instrument, which was declared first, so the
    // context must not keep pointing at them.
    playing.context.outputBuses = nullptr;
    playing.context.numOutputBuses = 0;
}

//==============================================================================
TEST (InstrumentRuntime, VoicePoolIsSizedFromTheFirstVoiceGroupsMaxVoices)
{
    struct Case
    {
        const char* maxVoices;
        int poolSize;
    };

    // M + M / 10 + 10, with M limited to the row's range 1..999.
    const Case cases[] = {{"32", 45}, {"5", 15}, {"999", 1108}, {"100000", 1108}, {"-3", 11}};

    // The division is whole-numbered: 32 + 3 + 10 = 45, 5 + 0 + 10 = 15 and 999 + 99 + 10 = 1108.
    // 100000 is treated as 999, and −3 as 1, giving 1 + 0 + 10 = 11.
    for (const auto& c : cases)
    {
        PlayingInstrument playing ("{'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup', 'Max Voices':" +
                                   std::string (c.maxVoices) + "}]}");
        ASSERT_NE (playing.instrument, nullptr) << c.maxVoices;
        auto& first = *static_cast<VoiceGroup*> (playing.instrument->getList (Instrument::List::voiceGroups)[0]);
        // Writing the field directly bypasses any limiting done while the text is read, so the
        // second prepare has to apply the range 1 to 999 itself.
        first.maxVoices = std::atoi (c.maxVoices);
        playing.instrument->prepare (&playing.context);

        EXPECT_EQ (playing.instrument->getVoicePool().getSize(), c.poolSize) << "Max Voices " << c.maxVoices;
        // The arena has a lower bound of its own, which holds even for the pool of 11 voices.
        EXPECT_GE (playing.instrument->getVoicePool().getArenaBytes(), Instrument::minimumVoiceArenaBytes);
    }
}

//==============================================================================
namespace
{
// Writes each word with its lowest byte first whatever the host's byte order, so 0x64617461
// becomes 61 74 61 64.
std::vector<uint8_t> words (std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes;

    for (auto value : values)
        for (int i = 0; i < 4; ++i)
            bytes.push_back (static_cast<uint8_t> (value >> (8 * i)));

    return bytes;
}

// Shared by the two state tests, whose expected bytes depend on the order here. The data files
// cover a saved one with a name, one that is not saved and a saved one without a name; the zones
// cover two groups and a mapping.
const char* const stateWithDataAndZones =
    "{'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}],"
    " 'Groups':[{'Module':'Group', 'Zones':[{'Module':'Zone'}, {'Module':'Zone'}]},"
    "           {'Module':'Group', 'Zones':[{'Module':'Zone'}]}],"
    " 'Mappings':[{'Module':'Mapping', 'Zones':[{'Module':'Zone'}]}],"
    " 'Data Files':[{'Module':'DataFile', 'Name':'Steps', 'Data':[1, -2, 3], 'Save Changes':'Session'},"
    "               {'Module':'DataFile', 'Name':'Kept', 'Data':[4], 'Save Changes':'Off'},"
    "               {'Module':'DataFile', 'Data':[9, 8], 'Save Changes':'Patch'}]}";
} // namespace

TEST (InstrumentRuntime, AdditionalStateCarriesDataFilesAndPreloadedZones)
{
    engine_test::ScopedEngineTypes types;
    SamplePool pool{std::make_unique<StreamServer> (nullptr, nullptr, false)};
    std::unique_ptr<Instrument> saved (static_cast<Instrument*> (readModuleTree (stateWithDataAndZones, nullptr)));
    ASSERT_NE (saved, nullptr);
    saved->attachToPool (&pool);

    // Groups and mappings are both reached through Mapping, whose zones list they share. The
    // indices must exist in the state text.
    const auto zoneOf = [] (Instrument& instrument, Instrument::List list, int owner, int index) -> Zone&
    { return *static_cast<Zone*> (static_cast<Mapping*> (instrument.getList (list)[owner])->zones[index]); };

    // "Force Preload" "On": group 0's second zone and the mapping's zone.
    zoneOf (*saved, Instrument::List::groups, 0, 1).forcePreload = 1;
    zoneOf (*saved, Instrument::List::mappings, 0, 0).forcePreload = 1;

    // The pool is not marked as purged yet, so the preload marks set above are left out and the
    // result holds data files alone.
    const auto dataOnly = saved->getAdditionalState (0);
    const auto steps = words ({0x64617461u});
    // The name follows the tag, ends with a zero byte and is padded to a whole word: the five
    // letters of "Steps" take eight bytes.
    const auto expectedStart = std::vector<uint8_t> {0x61, 0x74, 0x61, 0x64, 'S', 't', 'e', 'p', 's', 0, 0, 0};
    ASSERT_GE (dataOnly.size(), expectedStart.size());
    EXPECT_TRUE (std::equal (expectedStart.begin(), expectedStart.end(), dataOnly.begin()));

    auto expected = expectedStart;
    // Read as words: count 3 with 1, −2 and 3; then the tag again, an empty name filling one word,
    // count 2 with 9 and 8; and a final 0 that ends the state.
    const auto rest = words ({3, 1, 0xfffffffeu, 3, 0x64617461u, 0, 2, 9, 8, 0});
    expected.insert (expected.end(), rest.begin(), rest.end());
    EXPECT_EQ (dataOnly, expected) << "\"Off\" files are not saved; a nameless file saves four zero bytes";

    pool.purged = true;
    const auto withZones = saved->getAdditionalState (0);

    auto zones = expected;
    // The end word is taken off, because the zone section goes before it and brings its own.
    zones.resize (zones.size() - 4);
    // After the section's tag, each owner's word is followed by its marked zones, counted from 1:
    // 2 is the second zone of group 0, and 1 is the mapping's single zone. Group 1 has no marked
    // zone and so no word.
    const auto zoneWords = words ({0x70757267u, 0x1000000u, 2, 0x2000000u, 1, 0});
    zones.insert (zones.end(), zoneWords.begin(), zoneWords.end());
    EXPECT_EQ (withZones, zones) << "owners only before their first zone; groups, then mappings";

    // Into a fresh copy of the same instrument, with its data changed and its zones not preloaded.
    SamplePool otherPool{std::make_unique<StreamServer> (nullptr, nullptr, false)};
    std::unique_ptr<Instrument> restored (static_cast<Instrument*> (readModuleTree (stateWithDataAndZones, nullptr)));
    ASSERT_NE (restored, nullptr);
    restored->attachToPool (&otherPool);

    const auto& files = restored->getList (Instrument::List::dataFiles);
    auto& stepsFile = *static_cast<DataFile*> (files[0]);
    // A value that differs from the saved 1 shows that the restore really writes the array.
    stepsFile.data.data[0] = 100;
    auto& zone = zoneOf (*restored, Instrument::List::groups, 0, 1);
    // Taken just before the restore, so the two steps counted below belong to it.
    const auto generation = otherPool.requestedGeneration.load();

    EXPECT_TRUE (restored->setAdditionalState (withZones.data(), withZones.size()));
    EXPECT_EQ (stepsFile.data.data[0], 1);
    EXPECT_EQ (stepsFile.data.data[1], -2);
    EXPECT_EQ (zone.forcePreload, 1);
    EXPECT_TRUE (otherPool.purged);
    EXPECT_EQ (otherPool.requestedGeneration.load(), generation + 2) << "once for purging, once for the marks";
    // Saving again gives the same bytes, which also needs the restored purged flag, since the zone
    // section is left out without it.
    EXPECT_EQ (restored->getAdditionalState (0), withZones);
}

// Reading stops at the first fault and reports false, but chunks already read stay applied: there
// is no rollback.
TEST (InstrumentRuntime, MalformedAdditionalStateStopsReading)
{
    engine_test::ScopedEngineTypes types;
    std::unique_ptr<Instrument> instrument (static_cast<Instrument*> (readModuleTree (stateWithDataAndZones, nullptr)));
    ASSERT_NE (instrument, nullptr);
    auto& steps = *static_cast<DataFile*> (instrument->getList (Instrument::List::dataFiles)[0]);

    // Builds one data chunk from the tag, the padded name and the given words. The end word is not
    // added, so a case can leave it out.
    const auto chunk = [] (const char* name, std::initializer_list<uint32_t> tail)
    {
        auto bytes = words ({0x64617461u});
        const auto length = std::strlen (name);
        bytes.insert (bytes.end(), name, name + length);
        // 4 − length % 4 lies between 1 and 4, so there is at least one zero byte after the name:
        // five letters get three, and four letters would get a whole word.
        bytes.resize (bytes.size() + 4 - length % 4, 0);
        const auto more = words (tail);
        bytes.insert (bytes.end(), more.begin(), more.end());
        return bytes;
    };

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool result;
        int32_t firstValue;
    };

    const auto noZero = std::vector<uint8_t> {0x61, 0x74, 0x61, 0x64, 'S', 't', 'e', 'p'};
    // The count promises three values but two follow, so reading them would run past the end. The
    // next chunk has all three, and then loses half of the last word.
    auto pastTheEnd = chunk ("STEPS", {3, 7, 7});
    auto shortData = chunk ("steps", {3, 7, 7, 7});
    shortData.resize (shortData.size() - 2);

    // Two of the accepted inputs leave the data alone: a lone end word is a valid empty state, and
    // an array of 4 for a file of 3 is skipped while reading goes on. The huge count times four
    // bytes doesn't fit in 32 bits, so the length check has to withstand that. "no end word"
    // returns false, yet its 8 has been stored.
    const Case cases[] = {
        {"zero word only", words ({0}), true, 1},
        {"a name matches ignoring case", chunk ("STEPS", {3, 5, 5, 5, 0}), true, 5},
        {"a longer array than the file holds is ignored", chunk ("Steps", {4, 6, 6, 6, 6, 0}), true, 1},
        {"a short \"Data\"", shortData, false, 1},
        {"a name without its zero", noZero, false, 1},
        {"a count past the end", pastTheEnd, false, 1},
        {"a huge count", chunk ("Steps", {0xffffffffu, 1, 0}), false, 1},
        {"an unknown tag", words ({0x12345678u, 0}), false, 1},
        {"no end word", chunk ("Steps", {1, 8}), false, 8},
        {"half a word", {0, 0}, false, 1},
    };

    for (const auto& c : cases)
    {
        // The instrument is reused for all cases, so the value is put back first; otherwise one
        // case's result could pass for the next one's.
        steps.data.data[0] = 1;
        EXPECT_EQ (instrument->setAdditionalState (c.bytes.data(), c.bytes.size()), c.result) << c.name;
        EXPECT_EQ (steps.data.data[0], c.firstValue) << c.name << ": what was read before stays applied";
    }
}

//==============================================================================
TEST (EngineRandom, OneSequenceFrom22222WithNoDrawLostAcrossThreads)
{
    resetEngineRandom();
    // 22222 × 196314165 + 907633515 modulo 2^32, and on.
    EXPECT_EQ (drawEngineRandom(), 4009202705u);
    EXPECT_EQ (drawEngineRandom(), 2593574640u);

    constexpr int drawsPerThread = 20000;
    // Goes back to the start, so the single-threaded list and the two threads below draw the same
    // 40000 numbers.
    resetEngineRandom();
    std::vector<uint32_t> alone (2 * drawsPerThread);

    for (auto& value : alone)
        value = drawEngineRandom();

    resetEngineRandom();
    // Each thread fills a vector of its own, which leaves the generator as the one thing they
    // share.
    std::vector<uint32_t> a (drawsPerThread), b (drawsPerThread);
    std::thread first ([&a] { for (auto& value : a) value = drawEngineRandom(); });
    std::thread second ([&b] { for (auto& value : b) value = drawEngineRandom(); });
    first.join();
    second.join();

    std::vector<uint32_t> together (a);
    together.insert (together.end(), b.begin(), b.end());
    // Which thread gets which draw depends on scheduling, so both lists are sorted before they are
    // compared. The generator's constants give it a full period of 2^32, so 40000 draws in a row
    // are all different, and a lost update would show up as a duplicate.
    std::sort (together.begin(), together.end());
    std::sort (alone.begin(), alone.end());
    EXPECT_EQ (together, alone) << "the two threads shared out the same draws, none lost or repeated";

    resetEngineRandom();

    // Checks the 15-bit range, 0 to 32767, on a fixed run of draws, since the generator has just
    // been reset.
    for (int i = 0; i < 1000; ++i)
    {
        const auto value = drawRandom15();
        ASSERT_GE (value, 0);
        ASSERT_LE (value, 32767);
    }
}

//==============================================================================
TEST (EngineContextDefaults, TimingStartsAt120BeatsPerMinuteAnd44100Hz)
{
    EngineContext context;

    EXPECT_EQ (context.scratchBuses[0].channels, AudioBus::maxChannels);
    // The distance between two channel pointers is the room per channel: 128 samples in the first
    // scratch bus and 64 in the second.
    EXPECT_EQ (context.scratchBuses[0].channelPointers[1] - context.scratchBuses[0].channelPointers[0], 128);
    EXPECT_EQ (context.scratchBuses[1].channelPointers[1] - context.scratchBuses[1].channelPointers[0], 64);
    EXPECT_EQ (context.sampleRate, 44100.0f);
    EXPECT_EQ (context.samplePeriod, 1.0f / 44100.0f);
    EXPECT_EQ (context.beatsPerBar, 4);
    EXPECT_EQ (context.beatUnit, 4);
    EXPECT_EQ (context.blockSize, 64);
    // 44100 × 60 / 120 = 22050 samples per beat; beatsPerSample is its reciprocal.
    EXPECT_EQ (context.samplesPerBeat, 22050.0);
    EXPECT_DOUBLE_EQ (context.beatsPerSample, 120.0 / 60.0 / 44100.0);
    EXPECT_EQ (context.scriptBarStart, -1.0) << "unset";
    EXPECT_EQ (context.changeCount, 1);

    // Writing the rate alone doesn't update the beat lengths. setTempo works them out from the
    // rate it finds, 48000 × 60 / 90 = 32000, so the rate has to be set first. The change count
    // rises by one for the two steps together.
    context.sampleRate = 48000.0f;
    context.setTempo (90.0);
    EXPECT_EQ (context.changeCount, 2);
    EXPECT_DOUBLE_EQ (context.samplesPerBeat, 32000.0);
    EXPECT_DOUBLE_EQ (context.beatsPerSample, 1.0 / 32000.0);
}
