/*
 * Drives the script runtime and the parameter change callback directly, without rendering audio,
 * and checks what comes out. The runtime tests prepare a runtime with a context, feed it events or
 * MIDI, then read the event lists, the counters or a recording listener. The last two tests go
 * through a whole OEPub, so the engine's module types are registered before it is made and
 * forgotten after it is gone. Declaration order carries that rule, since locals are destroyed in
 * reverse.
 */
#include "engine_test_modules.h"
#include "engine_test_recorder.h"

#include <engine/engine_context.h>
#include <engine/engine_output.h>
#include <engine/instrument.h>
#include <engine/oe_pub.h>
#include <engine/parameter_change.h>
#include <engine/script_runtime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OndrelEngine;

// An event moves from free to queued to active and back to free. The counts checked here follow
// each event through those states, so a change to one transition shows up as a wrong total.
TEST (EngineScriptRuntime, EventPoolStealsTheOldestQueuedEventThatIsNotHeld)
{
    ScriptRuntime runtime;
    EngineContext context;
    context.sampleClock = 4410;
    runtime.prepare (&context);

    std::vector<ScriptEvent*> taken;

    for (int i = 0; i < ScriptRuntime::eventPoolSize; ++i)
    {
        auto* event = runtime.allocateEvent();
        ASSERT_NE (event, nullptr);
        // The kind doubles as a serial number, so the recorder can later show which events ran and
        // in what order.
        event->kind = i;
        // Only the first two events are held. The steal therefore has to skip them and take index
        // 2, although both are older.
        event->held = i < 2;
        runtime.queueEvent (event);
        taken.push_back (event);
    }

    EXPECT_EQ (taken[0]->time, 4410u);
    EXPECT_NE (taken[0]->id, taken[1]->id);
    EXPECT_EQ (runtime.getNumFreeEvents(), 0);

    testing::internal::CaptureStdout();
    auto* stolen = runtime.allocateEvent();
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "NO FREE EVENTS - STEALING\n");

    EXPECT_EQ (stolen, taken[2]) << "the oldest queued event that is not held";
    EXPECT_EQ (stolen->kind, 0) << "cleared";
    EXPECT_EQ (runtime.getNumQueuedEvents(), ScriptRuntime::eventPoolSize - 1);

    // Indices 0 and 1 are held already and index 2 is out of the queue, so holding the rest leaves
    // nothing to steal.
    for (size_t i = 3; i < taken.size(); ++i)
        taken[i]->held = true;

    testing::internal::CaptureStdout();
    EXPECT_EQ (runtime.allocateEvent(), nullptr) << "every queued event is held";
    testing::internal::GetCapturedStdout();

    engine_test::RuntimeRecorder recorder;
    runtime.setListener (&recorder);
    EXPECT_EQ (runtime.runScheduler (64), 64);
    // The stolen event was never queued again, so one event fewer than the pool size is
    // dispatched.
    EXPECT_EQ (recorder.events.size(), static_cast<size_t> (ScriptRuntime::eventPoolSize - 1));
    EXPECT_EQ (recorder.events[0].kind, 0);
    // Kinds run 0, 1, 3 because the event of kind 2 was stolen, which puts kind 3 at position 2.
    EXPECT_EQ (recorder.events[2].kind, 3) << "queued events run oldest first";
    EXPECT_EQ (runtime.getNumActiveEvents(), 1) << "the note-on (kind 1) stays active until its release";
    // Two events are missing from the free list: the active note-on and the stolen one, which the
    // test took and never gave back.
    EXPECT_EQ (runtime.getNumFreeEvents(), ScriptRuntime::eventPoolSize - 2);
}

// Glide is the previous note minus the new one, divided by 12. From 60 up to 67 it is (60 - 67) /
// 12 = -7/12 octave, so the new note starts below its own pitch.
TEST (EngineScriptRuntime, ANoteGlidesFromTheNoteBeforeAsTheGlideRowAsks)
{
    struct Message
    {
        int status, data1, data2;
    };

    struct Case
    {
        const char* what;
        int32_t mode;
        std::vector<Message> messages;
        float glide; // of the newest note, octaves to the note it glides from
        bool preparedBetween = false;
    };

    // The note 72 arrives on the second channel (status 0x91), to show that the last note is
    // remembered across channels.
    const Message on60{0x90, 60, 100}, off60{0x80, 60, 64}, on67{0x90, 67, 100}, on72{0x91, 72, 90};
    const Case cases[] = {
        {"off: no note glides", ScriptRuntime::glideOff, {on60, on67}, 0.0f},
        {"on: the first note has nothing to glide from", ScriptRuntime::glideOn, {on60}, 0.0f},
        {"on: up a fifth, after the note before ended", ScriptRuntime::glideOn, {on60, off60, on67}, -7.0f / 12.0f},
        {"on: down a fifth, legato", ScriptRuntime::glideOn, {on67, on60}, 7.0f / 12.0f},
        {"on: from the last note, whichever channel", ScriptRuntime::glideOn, {on60, on67, on72}, -5.0f / 12.0f},
        {"on: the same key again", ScriptRuntime::glideOn, {on60, off60, on60}, 0.0f},
        {"auto: a note after the last ended does not glide", ScriptRuntime::glideAuto, {on60, off60, on67}, 0.0f},
        {"auto: a note while another is held glides", ScriptRuntime::glideAuto, {on60, on67}, -7.0f / 12.0f},
        {"on: a prepared instrument forgets the last note", ScriptRuntime::glideOn, {on60, on67}, 0.0f, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScriptRuntime runtime;
        EngineContext context;
        runtime.prepare (&context);
        runtime.glide = c.mode;

        for (size_t i = 0; i < c.messages.size(); ++i)
        {
            // Preparing again just before the last message separates the two notes, so the second
            // must behave like a first note.
            if (c.preparedBetween && i + 1 == c.messages.size())
                runtime.prepare (&context);

            runtime.processMidi (c.messages[i].status, c.messages[i].data1, c.messages[i].data2, 0.0f);
        }

        // Earlier notes may still be active, as in the legato cases. The front of the active list
        // must be the note started last.
        auto* newest = runtime.getFirstActiveEvent();
        ASSERT_NE (newest, nullptr);
        EXPECT_EQ (newest->note, c.messages.back().data1);
        EXPECT_FLOAT_EQ (newest->glide, c.glide);
    }
}

TEST (EngineScriptRuntime, HostVariablesAndDragDataStorage)
{
    ScriptRuntime runtime;
    runtime.setHostChord (1, 2, 3);
    runtime.setHostSection (4, 5, 6);

    const std::pair<const char*, int> expected[] = {{"HOST_CHORD", 1},        {"HOST_CHORD_NEXT", 2},
                                                    {"HOST_CHORD_LENGTH", 3}, {"HOST_SECTION", 4},
                                                    {"HOST_SECTION_NEXT", 5}, {"HOST_SECTION_LENGTH", 6}};

    for (const auto& [name, value] : expected)
    {
        SCOPED_TRACE (name);
        ASSERT_NE (runtime.findHostVariable (name), nullptr);
        EXPECT_EQ (*runtime.findHostVariable (name), value);
    }

    EXPECT_EQ (runtime.findHostVariable ("HOST_TEMPO"), nullptr);
    EXPECT_EQ (runtime.findHostVariable (nullptr), nullptr);

    // The runtime's own one-value storage is remembered here, so the restore can be checked by
    // address and not only by count.
    int32_t* own = runtime.getMidiDragData();
    EXPECT_EQ (runtime.getMidiDragDataCount(), 1);

    // The lent array is used in place, not copied, so it must live until the runtime has been
    // given its own storage back.
    int32_t lent[16] = {};
    runtime.setMidiDragData (lent, 16);
    EXPECT_EQ (runtime.getMidiDragData(), lent);
    EXPECT_EQ (runtime.getMidiDragDataCount(), 16);

    runtime.restoreMidiDragData();
    EXPECT_EQ (runtime.getMidiDragData(), own);
    EXPECT_EQ (runtime.getMidiDragDataCount(), 1);
}

TEST (EngineScriptRuntime, OutputChangesReachTheScriptsAsNumberedOutputs)
{
    engine_test::ScopedEngineTypes types;
    OEPub pub;
    engine_test::RuntimeRecorder recorder;
    pub.getInstrument()->getScriptRuntime().setListener (&recorder);

    // Indices count from 0 while scripts number outputs from 1, so index 15 arrives as output 16.
    for (int index = 0; index < 16; ++index)
        pub.postOutputChanged (index);

    ASSERT_EQ (recorder.events.size(), 16u);
    EXPECT_EQ (recorder.events[0].kind, ScriptEvent::ioChanged);
    EXPECT_EQ (recorder.events[0].first, 1);
    EXPECT_EQ (recorder.events[15].first, 16);
    EXPECT_EQ (recorder.events[15].second, 1);
    // Each event is back in the pool once its post returns, so a burst of posts cannot use the
    // pool up.
    EXPECT_EQ (pub.getInstrument()->getScriptRuntime().getNumFreeEvents(), ScriptRuntime::eventPoolSize);
}

// Rows 0 to 4 of a module are fixed and have no published index. The index is the row minus 5 plus
// the published rows of the modules before it.
TEST (EngineParameterNotification, PublishedIndexCountsTheRowsOfEarlierScripts)
{
    engine_test::ScopedEngineTypes types;
    OEPub pub;
    engine_test::ChildModule first ("Script", nullptr), second ("Script", nullptr),
        unpublished ("Script", nullptr);
    auto& callback = pub.getChangeCallback();
    // The number beside each module is its row count. The first publishes 8 - 5 = 3 rows, so row 5
    // of the second gets index 3 and row 11 gets 3 + 6 = 9.
    callback.setModules ({{&first, 8}, {&second, 12}});

    struct Case
    {
        const Module* module;
        int row;
        int index;
    };

    // The -1 cases cover a fixed row, a row just past the given count and a module that was never
    // handed over.
    const Case cases[] = {
        {&first, 5, 0},  {&first, 7, 2},   {&second, 5, 3}, {&second, 11, 9},
        {&first, 4, -1}, {&second, 0, -1}, {&first, 8, -1}, {&unpublished, 5, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        EXPECT_EQ (callback.findPublishedIndex (c.module, c.row), c.index);
    }

    struct Listener : OEPub::ParameterChangeListener
    {
        void parameterChanged (OEParameter*) override { ++calls; }
        int calls = 0;
    } listener;

    // The first call runs before a listener is set and must simply return.
    callback.parameterChanged (&second, 5);
    pub.setParameterChangeListener (&listener);
    callback.parameterChanged (&second, 5);
    callback.parameterChanged (&first, 2);
    EXPECT_EQ (listener.calls, 0) << "nothing is published yet, and fixed rows never notify";
}
