/*
 * Tests how script callbacks, waits, created notes and controllers move through the runtime of a
 * playing instrument. A test adds scripts to a ScriptedInstrument, feeds it MIDI and calls
 * block(), which renders and then moves the sample clock on. Results are read from script
 * variables, from the log of dispatched events and from the frame counts of voices. Times in
 * scripts are microseconds, and at 48 kHz 1000 of them make 48 frames, so most expectations are
 * exact frame numbers.
 */
#include "script_fixture.h"

#include <engine/engine_output.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <cmath>
#include <fstream>
#include <sstream>

using namespace script_test;

namespace
{
// Gives null both for an id the runtime no longer knows and for an event without voices.
const Voice* firstVoiceOf (ScriptRuntime& runtime, int32_t id)
{
    auto* event = runtime.findEvent (id);
    return event != nullptr ? event->voices : nullptr;
}
} // namespace

TEST (ScriptEvents, WaitsResumeAfterTheirFramesWhileTheInstrumentRendersInSlices)
{
    struct Case
    {
        // Waits are in microseconds, clocks in frames since the instrument started.
        int32_t firstWait, secondWait;
        uint32_t firstClock, secondClock;
    };

    // 48 kHz: 1000 us are 48 frames; 64-frame blocks.
    const Case cases[] = {
        {2500, 1000, 120, 168},
        {1000, 1000, 48, 96},
        {100000, 20, 4800, 4801},
        {1333, 64000, 64, 3136},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.firstWait << " " << c.secondWait);
        ScriptedInstrument playing;
        testing::internal::CaptureStdout();
        playing.addScript ("on note\n    wait(" + std::to_string (c.firstWait) +
                           ")\n    play_note(EVENT_NOTE + 12, EVENT_VELOCITY, 0, 0)\n    wait(" +
                           std::to_string (c.secondWait) +
                           ")\n    play_note(EVENT_NOTE + 24, EVENT_VELOCITY, 0, 0)\nend on\n");
        testing::internal::GetCapturedStdout();

        playing.instrument->handleMidi (0x90, 48, 100, 0.0f);

        // Stopping right after the block that holds the third note matters, because the frame
        // counts below are measured at that block's end. The limit of 100 blocks keeps a lost wait
        // from looping forever.
        for (int i = 0; i < 100 && playing.log.notesOn().size() < 3; ++i)
            playing.block();

        const auto notes = playing.log.notesOn();
        // The played note and two created ones; created notes don't run the script that made them,
        // or the count would keep growing.
        ASSERT_EQ (notes.size(), 3u);
        EXPECT_EQ (notes[0].clock, 0u);
        EXPECT_EQ (notes[1].clock, c.firstClock);
        EXPECT_EQ (notes[2].clock, c.secondClock);
        EXPECT_EQ (notes[1].note, 60) << "the waiting callback still sees its own event";
        EXPECT_EQ (notes[2].note, 72);
        EXPECT_EQ (playing.runtime().getNumWaitingCallbacks(), 0);

        // The groups rendered the answer from its frame in the block: a voice that started at
        // frame f of a 64-frame block has rendered 64 - f frames by the block's end.
        const auto* answer = firstVoiceOf (playing.runtime(), notes[2].id);
        ASSERT_NE (answer, nullptr);
        // For a second clock of 168 the block ends at (2 + 1) * 64 = 192, so the answer has
        // rendered 24 frames and the first note 192.
        const auto blockEnd = (c.secondClock / 64 + 1) * 64;
        EXPECT_EQ (playing.frameCounter->framesOf (answer), static_cast<int64_t> (blockEnd - c.secondClock));
        EXPECT_EQ (playing.frameCounter->framesOf (firstVoiceOf (playing.runtime(), notes[0].id)),
                   static_cast<int64_t> (blockEnd)) << "the first note rendered every frame";
    }
}

TEST (ScriptEvents, WaitingCallbacksOfSeveralEventsResumeEachAtItsTime)
{
    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    playing.addScript (R"(on note
    wait(EVENT_VELOCITY * 1000)
    play_note(EVENT_NOTE + 1, 100, 0, 0)
end on
)");
    testing::internal::GetCapturedStdout();

    // Velocity 10 (480 frames) arrives first, velocity 2 (96 frames) in the next block.
    playing.instrument->handleMidi (0x90, 40, 10, 0.0f);
    playing.block();
    playing.instrument->handleMidi (0x90, 50, 2, 0.0f);
    // Both callbacks wait at once, each with its own event, so EVENT_NOTE must differ between them
    // when they resume.
    EXPECT_EQ (playing.runtime().getNumWaitingCallbacks(), 2);

    for (int i = 0; i < 12; ++i)
        playing.block();

    const auto notes = playing.log.notesOn();
    ASSERT_EQ (notes.size(), 4u);
    // The log is in dispatch order, so the shorter wait comes first although its note arrived
    // later: the second note begins at clock 64 and resumes 96 frames on, at 160, well before 480.
    EXPECT_EQ (notes[2].note, 51);
    EXPECT_EQ (notes[2].clock, 64u + 96u);
    EXPECT_EQ (notes[3].note, 41);
    EXPECT_EQ (notes[3].clock, 480u);
}

TEST (ScriptEvents, CreatedNotesClampTheirKeyAndFollowTheirLength)
{
    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    // The last argument of play_note is a length in microseconds, with two special values: -1 ties
    // the note to the one that made it, and -2 makes a one-shot.
    auto& script = playing.addScript (R"(on init
    declare tied
    declare oneShot
    declare timed
end on
on note
    tied = play_note(EVENT_NOTE + 70, 100, 0, 0 - 1)
    oneShot = play_note(EVENT_NOTE - 65, 100, 0, 0 - 2)
    timed = play_note(EVENT_NOTE, 300, 250000, 10000)
end on
)");
    testing::internal::GetCapturedStdout();
    auto& runtime = playing.runtime();

    playing.instrument->handleMidi (0x90, 60, 100, 0.0f);
    // The callback has already run inside handleMidi, so the ids are in the variables before any
    // block is rendered.
    auto* tied = runtime.findEvent (ScriptedInstrument::valueOf (script, "tied"));
    auto* oneShot = runtime.findEvent (ScriptedInstrument::valueOf (script, "oneShot"));
    auto* timed = runtime.findEvent (ScriptedInstrument::valueOf (script, "timed"));
    ASSERT_NE (tied, nullptr);
    ASSERT_NE (oneShot, nullptr);
    ASSERT_NE (timed, nullptr);

    struct Case
    {
        const ScriptEvent* event;
        int32_t note, velocity;
        float tune, startOffset;
        bool noSustain;
    };

    // Key 60 + 70 = 130 is clamped to 127 and the 3 keys lost return as tune 3/12; 60 - 65 = -5 is
    // clamped to 0 with tune -5/12. Velocity 300 is clamped to 127, and the offset of 250000 us
    // becomes 0.25 seconds.
    const Case cases[] = {
        {tied, 127, 100, 3.0f / 12.0f, 0.0f, false},
        {oneShot, 0, 100, -5.0f / 12.0f, 0.0f, true},
        {timed, 60, 127, 0.0f, 0.25f, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        EXPECT_EQ (c.event->note, c.note);
        EXPECT_EQ (c.event->value, c.velocity);
        EXPECT_FLOAT_EQ (c.event->tune, c.tune) << "the excess in twelfths of an octave";
        EXPECT_FLOAT_EQ (c.event->startOffset, c.startOffset);
        EXPECT_EQ (c.event->noSustain, c.noSustain);
        EXPECT_TRUE (c.event->active) << "dispatched to the groups";
    }

    // 10 ms are 480 frames: the timed note's release falls due inside the eighth block.
    for (int i = 0; i < 7; ++i)
        playing.block();

    EXPECT_FALSE (timed->released);
    playing.block();
    // An event that has finished may already be recycled, and its id then reads 0, so either state
    // counts as ended.
    EXPECT_TRUE (timed->released || timed->id == 0);
    EXPECT_FALSE (tied->released);

    // The tied note goes with the note that made it; the one-shot is left alone.
    playing.instrument->handleMidi (0x80, 60, 0, 0.0f);
    EXPECT_TRUE (tied->released || tied->id == 0);
    EXPECT_FALSE (oneShot->released);
}

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
// Runs scripts, waits, ignored notes and timed releases under the allocation counter. The
// fixture's log and frame counter stop recording at their reserved capacity, so they add no
// allocations of their own.
TEST (ScriptEvents, TenThousandNotesThroughAScriptAllocateNothing)
{
    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    auto& script = playing.addScript (R"(on init
    declare count
    declare answer
end on
on note
    count = count + 1
    if count mod 3 == 0
        ignore_event(EVENT_ID)
    end if
    wait(2000)
    answer = play_note(EVENT_NOTE + 12, EVENT_VELOCITY, 0, 1000)
end on
on release
    count = count + 0
end on
)");
    testing::internal::GetCapturedStdout();
    // One block is rendered before counting starts, which keeps first-block work out of the
    // measurement.
    playing.block();

    int allocations = -1;

    {
        // The scope covers only the measured loop, and output queued in it is flushed afterwards,
        // outside the count.
        EngineOutput::AudioThreadScope audioThread;

        allocations = svtest_alloc::countAllocationsDuring (
            [&]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    playing.instrument->handleMidi (0x90, 36 + i % 24, 100, 0.0f);
                    // The key released is the one played 12 rounds earlier: at i = 12 this is 36 +
                    // 24 % 24 = 36, the key of round 0. Notes therefore overlap, and the first 12
                    // releases find no held note.
                    playing.instrument->handleMidi (0x80, 36 + (i + 12) % 24, 0, 0.0f);
                    playing.block();
                }
            });
    }

    testing::internal::CaptureStdout();
    EngineOutput::flushQueued();
    testing::internal::GetCapturedStdout();

    EXPECT_EQ (allocations, 0);
    // One count per played note: the created notes don't come back to "on note", and the release
    // handler adds 0.
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "count"), 10000);
    EXPECT_NE (ScriptedInstrument::valueOf (script, "answer"), 0);
}
#endif

TEST (ScriptEvents, MidiDragRunsTheFirstScriptWithTheHandlerOnTheLentStorage)
{
    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    // A script without the handler comes first, to show that the runtime passes over it.
    playing.addScript ("on note\nend on\n");
    playing.addScript (R"(on midi_drag
    MIDI_DRAG_DATA[0] = 480
    MIDI_DRAG_DATA[1] = 9456740
    MIDI_DRAG_DATA[5] = 7
end on
)");
    testing::internal::GetCapturedStdout();

    int32_t storage[4] = {};
    // Index 5 lies beyond the four lent elements, yet the call still succeeds and the earlier
    // writes stand.
    EXPECT_TRUE (playing.runtime().runMidiDrag (storage, 4));
    EXPECT_EQ (storage[0], 480);
    // 9456740 is 0x904C64: status 0x90, key 0x4C and velocity 0x64 packed into one integer.
    EXPECT_EQ (storage[1], 0x90 << 16 | 0x4c << 8 | 0x64);
    EXPECT_EQ (playing.runtime().getMidiDragDataCount(), 1) << "the runtime's own storage is back";

    ScriptedInstrument silent;
    // With no script to handle the drag, the call reports false.
    EXPECT_FALSE (silent.runtime().runMidiDrag (storage, 4));
}

TEST (ScriptEvents, PersistenceChangesAndControllersReachTheirCallbacks)
{
    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    auto& script = playing.addScript (R"(on init
    declare saved
    declare controllers
    declare last
end on
on pgs_changed
    saved = saved + 1
end on
on controller
    controllers = controllers + 1
    last = EVENT_VELOCITY
end on
)");
    testing::internal::GetCapturedStdout();
    auto& runtime = playing.runtime();

    // Queued changes run one callback; counted ones one at the next state check.
    runtime.notePersistenceChange (false);
    runtime.notePersistenceChange (false);
    playing.block();
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "saved"), 1);

    runtime.notePersistenceChange (true);
    runtime.notePersistenceChange (true);
    // With true a change only raises this flag. The first state check runs the callback and clears
    // it, so the second check has nothing to do and the total is 2.
    EXPECT_TRUE (runtime.persistenceChanged);
    runtime.checkStateChanges (0);
    runtime.checkStateChanges (0);
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "saved"), 2);

    // Direct controllers set the instrument's state at once; the others run "on controller".
    runtime.sendController (0, 7, 99, true);
    EXPECT_EQ (playing.instrument->getControllerValue (7), 99);
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "controllers"), 0);

    runtime.sendController (0, 11, 42, false);
    // Number 140 is above the limit, so only controller 11 counts, and "last" keeps its value of
    // 42.
    runtime.sendController (0, 140, 5, false);
    playing.block();
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "controllers"), 1) << "numbers past 129 reach nothing";
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "last"), 42);
    EXPECT_EQ (playing.instrument->getControllerValue (11), 42);
}

TEST (ScriptEvents, PrintedEventsListTheActiveNotesAndTheWaits)
{
    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    playing.addScript ("on note\n    wait(1000)\nend on\n");
    testing::internal::GetCapturedStdout();

    playing.instrument->handleMidi (0x90, 60, 100, 0.0f);
    const auto id = playing.runtime().getFirstActiveEvent()->id;
    // 16 of the wait's 48 frames pass here, which leaves the 32 printed as "del".
    playing.block (16);

    testing::internal::CaptureStdout();
    playing.runtime().printEvents();
    // The printed text is queued, so it has to be flushed before the capture is read.
    EngineOutput::flushQueued();
    const auto printed = testing::internal::GetCapturedStdout();

    const auto idText = std::to_string (id);
    EXPECT_EQ (printed, "### Note Events ###\non note " + idText + " key=60 vel=100\n### Delayed Events ###\non note " +
                            idText + " del=32\n");
}

TEST (ScriptEvents, RemovingAScriptDropsItsWaitingCallbacks)
{
    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    playing.addScript ("on note\n    wait(1000)\n    play_note(EVENT_NOTE + 1, 100, 0, 0)\nend on\n");
    testing::internal::GetCapturedStdout();

    playing.instrument->handleMidi (0x90, 60, 100, 0.0f);
    ASSERT_EQ (playing.runtime().getNumWaitingCallbacks(), 1);

    Module* none = nullptr;
    const auto row = Module::findParameter (playing.instrument->parameters, "Scripts", -1);
    // Writing a null module to element 0 of the Scripts row removes the script there.
    ASSERT_TRUE (playing.instrument->setParameter (row, {&none, 0}));
    EXPECT_EQ (playing.runtime().getNumWaitingCallbacks(), 0);

    // Four blocks are 256 frames, well past the 48-frame wait, so a callback that survived would
    // have logged a second note.
    for (int i = 0; i < 4; ++i)
        playing.block();

    EXPECT_EQ (playing.log.notesOn().size(), 1u);
}

TEST (ScriptEvents, ARecompileDropsWaitsButNotTheReleasesOfCreatedNotes)
{
    ScriptedInstrument playing;
    const std::string source = R"(on init
    declare answer
end on
on note
    answer = play_note(EVENT_NOTE + 1, 100, 0, 2000)
    wait(1000)
    play_note(EVENT_NOTE + 2, 100, 0, 0)
end on
)";
    testing::internal::CaptureStdout();
    auto& script = playing.addScript (source);
    playing.instrument->handleMidi (0x90, 60, 100, 0.0f);
    auto* answer = playing.runtime().findEvent (ScriptedInstrument::valueOf (script, "answer"));
    ASSERT_NE (answer, nullptr);

    // The text is the same, but setting it compiles a new program, and the waiting callback
    // belongs to the old one.
    ScriptedInstrument::setSource (script, source);
    testing::internal::GetCapturedStdout();

    // Two blocks are 128 frames, past both the 48-frame wait and the 96-frame length of the
    // created note.
    for (int i = 0; i < 2; ++i)
        playing.block();

    EXPECT_TRUE (answer->released || answer->id == 0) << "96 frames later, across the recompile";
    EXPECT_EQ (playing.log.notesOn().size(), 2u) << "the wait of the old program never resumed";
}

// Scripts form a chain in list order, and an event made by one enters the chain just behind its
// maker. The created note is tied to the played one, so a single key release produces two release
// events.
TEST (ScriptEvents, NotesAndReleasesAScriptMakesReachOnlyTheScriptsAfterIt)
{
    ScriptedInstrument playing;
    const std::string counting = R"(on init
    declare notes
    declare releases
end on
on note
    notes = notes + 1
end on
on release
    releases = releases + 1
end on
)";
    testing::internal::CaptureStdout();
    auto& before = playing.addScript (counting);
    auto& maker = playing.addScript (R"(on init
    declare releases
end on
on note
    play_note(EVENT_NOTE + 12, 100, 0, 0 - 1)
end on
on release
    releases = releases + 1
end on
)");
    auto& after = playing.addScript (counting);
    testing::internal::GetCapturedStdout();

    playing.instrument->handleMidi (0x90, 60, 100, 0.0f);
    playing.instrument->handleMidi (0x80, 60, 0, 0.0f);
    playing.block();

    struct Case
    {
        Script* script;
        int32_t notes, releases;
    };

    // The first script sees only the played note and its release, and the maker sees no release of
    // its own note, while the last script sees both pairs. The maker declares no "notes", so it
    // carries the negative value that valueOf gives for an unknown name, and the loop skips that
    // check.
    const Case cases[] = {{&before, 1, 1}, {&maker, -999999, 1}, {&after, 2, 2}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.notes);

        if (c.notes >= 0)
        {
            EXPECT_EQ (ScriptedInstrument::valueOf (*c.script, "notes"), c.notes);
        }

        EXPECT_EQ (ScriptedInstrument::valueOf (*c.script, "releases"), c.releases);
    }
}
