/*
 * Runs short script snippets in the note callback and compares what they leave behind: the fields
 * of note events, the values of script variables, the event queue and the keyboard display. A test
 * wraps its snippet with eventScript, makes events with activeNote, hands their ids to the script
 * through setIds, runs the callback and then reads the results. That order matters, since an id
 * exists only once its event has been made. The table-driven tests build a fresh script for each
 * row, so rows don't see each other's events or variables.
 */
#include "builtins_test_script.h"

#include <engine/voice/voice.h>

#include <cmath>
#include <vector>

using namespace builtins_test;

namespace
{
/** A script whose "on init" runs `body` with the event ids in e1, e2, e3 (0 when unused). */
std::string eventScript (const std::string& body)
{
    // The body goes into the note callback; the init callback only declares the variables. A body
    // may span several lines, as it is pasted in with a line break after it. `ids` has four
    // elements so that a list of three events still leaves room for a closing 0, and `m` has
    // twelve, one for each pitch class of a chord mask.
    return "on init\n"
           "    declare e1\n"
           "    declare e2\n"
           "    declare e3\n"
           "    declare x\n"
           "    declare ids[4]\n"
           "    declare m[12]\n"
           "    declare root\n"
           "    declare bass\n"
           "end on\n"
           "on note\n" +
           body + "\nend on\n";
}

// Writes the ids in list order to e1, e2 and e3. Variables beyond the end of the list are not
// touched, and a fourth id would overwrite e3, because k stays above 1 from the third id on.
void setIds (TestScript& script, std::initializer_list<int32_t> ids)
{
    int k = 0;

    // The comma keeps `++k` inside the single statement of the loop, after the name has been
    // chosen from the old k.
    for (const int32_t id : ids)
        script.variable (k == 0 ? "e1" : k == 1 ? "e2" : "e3").integers[0] = id, ++k;
}
} // namespace

//==============================================================================
TEST (BuiltinsEvents, NoteChangesClampIntoTheirRanges)
{
    // A row lists the whole expected state, so it also shows that a call leaves the other fields
    // at key 60, tune 0, velocity 100, volume 1 and pan 0. A third argument of 1 makes a change
    // relative: -6000 twice gives 0.5011872 squared, about 0.2511886. For pan, 1000 - 400 = 600
    // and 600 / 2000 = 0.3.
    const struct
    {
        const char* statement;
        int32_t note;
        // In octaves. change_note keeps what the key clamp cuts off: 130 stops at key 127 and the
        // 3 semitones left become 3 / 12 = 0.25. In change_tune 1200000 is one octave, so 600000
        // gives 0.5, while 12000000 would be 10 and stops at 8.
        float tune;
        // Velocity clamps to 1..127, so 0 becomes 1 and not a silent note.
        int32_t velocity;
        float volume;
        float pan;
    } cases[] = {
        {"change_note(e1, 130)", 127, 0.25f, 100, 1.0f, 0.0f},
        {"change_note(e1, -5)", 0, -5.0f / 12.0f, 100, 1.0f, 0.0f},
        {"set_key(e1, 64)", 64, 0.0f, 100, 1.0f, 0.0f},
        {"change_velo(e1, 0)", 60, 0.0f, 1, 1.0f, 0.0f},
        {"set_vel(e1, 300)", 60, 0.0f, 127, 1.0f, 0.0f},
        {"change_vol(e1, -6000, 0)", 60, 0.0f, 100, 0.5011872f, 0.0f},
        {"change_vol(e1, -6000, 0)\nchange_vol(e1, -6000, 1)", 60, 0.0f, 100, 0.25118864f, 0.0f},
        {"change_tune(e1, 600000, 0)", 60, 0.5f, 100, 1.0f, 0.0f},
        {"change_tune(e1, 12000000, 0)\nchange_tune(e1, 1, 1)", 60, 8.0f, 100, 1.0f, 0.0f},
        {"change_pan(e1, 1000, 0)\nchange_pan(e1, -400, 1)", 60, 0.0f, 100, 1.0f, 0.3f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statement);
        TestScript script (eventScript (c.statement));
        ASSERT_NE (script.program, nullptr);
        auto& event = script.activeNote (60);
        // The script can't know the id in advance, so it is passed through e1 after the event is
        // made and before the callback runs.
        setIds (script, {event.id});
        script.run (ScriptCallback::note);

        EXPECT_EQ (event.note, c.note);
        EXPECT_FLOAT_EQ (event.tune, c.tune);
        EXPECT_EQ (event.value, c.velocity);
        EXPECT_NEAR (event.volume, c.volume, 1e-6f);
        EXPECT_NEAR (event.pan, c.pan, 1e-6f);
    }
}

TEST (BuiltinsEvents, SelectorsNameOneEventAllOrThoseByMarks)
{
    // An empty active list and a stale id change nothing.
    {
        // With no active event, the selector 0 has nothing to act on and e1 holds an id that no
        // longer names an event. get_event_ids must then return 0 and put a 0 into the first
        // element.
        TestScript script (eventScript ("change_velo(0, 5)\nchange_velo(e1, 5)\nx = get_event_ids(ids)"));
        ASSERT_NE (script.program, nullptr);
        auto& gone = script.activeNote (60);
        // Copied before the event is released, because the id has to outlive the event for this
        // case.
        const int32_t staleId = gone.id;
        gone.active = false;
        script.runtime.prepare (&script.engine); // every event back in the pool
        setIds (script, {staleId});
        script.run (ScriptCallback::note);
        EXPECT_EQ (script.integer ("x"), 0);
        EXPECT_EQ (script.integer ("ids"), 0);
    }

    // Marks are set, added and removed first, so the later selectors see the final state. The
    // first event keeps MARK_2; the second gets MARK_2 and MARK_3 and loses MARK_2 again.
    // by_marks(MARK_2) therefore reaches only the first and tagged_events(MARK_3) only the second.
    TestScript script (eventScript ("set_event_mark(e1, MARK_2)\n"
                                    "tag_event(e2, MARK_2 + MARK_3)\n"
                                    "delete_event_mark(e2, MARK_2)\n"
                                    "change_velo(by_marks(MARK_2), 11)\n"
                                    "change_velo(tagged_events(MARK_3), 22)\n"
                                    "change_note(0, 70)\n"
                                    "x = get_event_ids(ids)"));
    ASSERT_NE (script.program, nullptr);
    auto& first = script.activeNote (60);
    auto& second = script.activeNote (61);
    auto& third = script.activeNote (62);
    // The third event's id is not passed on, so the script can reach it only through the selector
    // 0.
    setIds (script, {first.id, second.id});
    script.run (ScriptCallback::note);

    EXPECT_EQ (first.value, 11);
    EXPECT_EQ (second.value, 22);
    EXPECT_EQ (third.value, 100) << "no shared mark";
    // Marks are one bit each: MARK_2 is the value 2 and MARK_3 the value 4.
    EXPECT_EQ (first.marks, 2u);
    EXPECT_EQ (second.marks, 4u);

    for (const auto* event : {&first, &second, &third})
        EXPECT_EQ (event->note, 70) << "0 selects every active event";

    EXPECT_EQ (script.integer ("x"), 3);
    EXPECT_EQ (script.integer ("ids", 0), third.id) << "newest first";
    EXPECT_EQ (script.integer ("ids", 2), first.id);
    EXPECT_EQ (script.integer ("ids", 3), 0) << "a 0 after the last when there is room";
}

TEST (BuiltinsEvents, GroupAllowance)
{
    // An event starts in mode 0, where all groups are allowed and the bits are unused. Mode 1
    // allows none, and mode 2 allows those whose bit is set. Leaving mode 0 by group_off starts
    // from all bits set, so taking out group 2 gives 0xfb; leaving mode 1 by group_on starts from
    // none, so adding group 1 gives 0x02. Group -1 means all groups and goes back to mode 0 or 1.
    // Calls that change nothing, such as group_on in mode 0, keep the mode.
    const struct
    {
        const char* statements;
        int32_t mode;
        uint8_t bits; // groups 0..7
    } cases[] = {
        {"group_off(e1, 2)", 2, 0xfb},
        {"group_off(e1, 2)\ngroup_on(e1, 2)", 2, 0xff},
        {"group_off(e1, -1)", 1, 0x00},
        {"group_off(e1, -1)\ngroup_on(e1, 1)", 2, 0x02},
        {"group_off(e1, 2)\ngroup_on(e1, -1)", 0, 0x00},
        {"group_on(e1, 1)", 0, 0x00},
        {"group_off(e1, 4)", 0, 0x00}, // beyond the group count
        {"group_off(e1, -1)\ngroup_off(e1, 1)", 1, 0x00},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statements);
        TestScript script (eventScript (c.statements));
        ASSERT_NE (script.program, nullptr);
        // Set before the run, as it decides which group numbers are valid: with four groups, 4 is
        // the first one out of range and the call is dropped.
        script.runtime.groupCount = 4;
        auto& event = script.activeNote (60);
        setIds (script, {event.id});
        script.run (ScriptCallback::note);
        EXPECT_EQ (event.groupMode, c.mode);

        if (c.mode == 2)
        {
            // Only groups 0 to 3 exist here, so the upper four bits are left out of the
            // comparison: 0xfb is compared as 0x0b.
            EXPECT_EQ (event.groupBits[0] & 0x0f, c.bits & 0x0f);
        }
        else
        {
            EXPECT_EQ (event.groupBits[0], c.bits);
        }
    }
}

TEST (BuiltinsEvents, FadesOfAnEventWithoutVoices)
{
    // The step is the change per block. At 64000 Hz a block of 64 frames lasts 1000 microseconds,
    // and the expected steps follow 1000 / (time + 1): 1999 gives 0.5, and 3999 gives 0.25,
    // negative for a fade out. A negative time counts as 0, which gives 1000 and finishes the fade
    // within one block.
    const struct
    {
        const char* statement;
        float step;
        // Set by a last argument of 1 in fade_out; with 0 the event fades but is not marked as
        // dying.
        bool dying;
        float duration;
        // Seconds, like the duration, with -1 for no fade set. fade_out_after takes microseconds,
        // so 2000000 and 500000 become 2 and 0.5. It needs an event id: the selector 0 leaves both
        // fields as they were.
        float endFade;
    } cases[] = {
        {"fade_in(e1, 1999)", 0.5f, false, 0.0f, -1.0f},
        {"fade_in(e1, -5)", 1000.0f, false, 0.0f, -1.0f},
        {"fade_out(e1, 999, 0)", -1.0f, false, 0.0f, -1.0f},
        {"fade_out(e1, 3999, 1)", -0.25f, true, 0.0f, -1.0f},
        {"fade_out_after(e1, 2000000, 500000)", 0.0f, false, 2.0f, 0.5f},
        {"fade_out_after(0, 2000000, 500000)", 0.0f, false, 0.0f, -1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statement);
        TestScript script (eventScript (c.statement));
        ASSERT_NE (script.program, nullptr);
        script.engine.sampleRate = 64000.0f;
        script.engine.blockSize = 64;
        auto& event = script.activeNote (60);
        setIds (script, {event.id});
        script.run (ScriptCallback::note);

        EXPECT_FLOAT_EQ (event.fadeInStep, c.step);
        EXPECT_EQ (event.dying, c.dying);
        EXPECT_FLOAT_EQ (event.duration, c.duration);
        EXPECT_FLOAT_EQ (event.endFade, c.endFade);
    }
}

TEST (BuiltinsEvents, ModulationSourcesFollowAnotherNotesVoice)
{
    // Made-up addresses that serve only to tell two zones apart. No Zone lives there, so nothing
    // on this path may dereference them.
    Zone* const zoneA = reinterpret_cast<Zone*> (0x10);
    Zone* const zoneB = reinterpret_cast<Zone*> (0x20);
    const struct
    {
        const char* statement;
        Zone* otherZone;
        // The third argument is a mask with one bit per slot. 2 + 4 picks slots 1 and 2, which
        // take the other voice's 0.7 and 0, while slots 0 and 3 keep 0.1 and 0.4. With no matching
        // voice, or with 0 as the source, the chosen slots are cleared. If the first id names no
        // event, nothing changes.
        float expected[4];
    } cases[] = {
        {"set_mod_sources(e1, e2, 2 + 4, 0)", zoneA, {0.1f, 0.7f, 0.0f, 0.4f}},
        {"set_mod_sources(e1, e2, 2, 0)", zoneB, {0.1f, 0.0f, 0.3f, 0.4f}}, // no voice on that zone: cleared
        {"set_mod_sources(e1, 0, 1, 1)", zoneA, {0.0f, 0.2f, 0.3f, 0.4f}},
        {"set_mod_sources(e3, e2, 15, 0)", zoneA, {0.1f, 0.2f, 0.3f, 0.4f}}, // not a note event
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statement);
        TestScript script (eventScript (c.statement));
        ASSERT_NE (script.program, nullptr);
        auto& note = script.activeNote (60);
        auto& other = script.activeNote (62);
        Voice voice, otherVoice;
        voice.zone = zoneA;
        otherVoice.zone = c.otherZone;
        note.voices = &voice;
        other.voices = &otherVoice;

        for (int i = 0; i < 4; ++i)
            voice.modSlots[i].value = 0.1f * static_cast<float> (i + 1);

        otherVoice.modSlots[1].value = 0.7f;
        // 12345 goes to e3 as an id that belongs to neither event.
        setIds (script, {note.id, other.id, 12345});
        script.run (ScriptCallback::note);

        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ (voice.modSlots[i].value, c.expected[i]) << i;

        // The voices are destroyed before the script, which was declared earlier, so the events
        // must let go of them here or they would hold dangling pointers while the script is torn
        // down.
        note.voices = nullptr;
        other.voices = nullptr;
    }
}

//==============================================================================
TEST (BuiltinsEvents, WaitsSuspendForTheirTime)
{
    // 65536 Hz: a frame is exactly 1000000 / 65536 microseconds.
    const double frame = 1000000.0 / 65536.0;
    // delay_msec works in whole blocks of 64 frames. 10 ms is 655.36 frames, so ten blocks or 640
    // frames, plus what is left of the current block: 64 - 10 = 54 frames at offset 10, one frame
    // at offset 63. The result is cut to whole microseconds. wait_ticks(960) is one quarter, half
    // a second at two beats per second.
    const struct
    {
        const char* statement;
        int32_t blockOffset;
        int32_t waitMicroseconds; // 0: no suspension
    } cases[] = {
        {"wait(0)", 0, 0},
        {"delay(-3)", 0, 0},
        {"wait(1500)", 0, 1500},
        {"wait_ticks(960)", 0, 500000},
        {"delay_ppq(0)", 0, 0},
        // To the end of the block when shorter than its rest, else whole blocks plus the rest.
        {"delay_msec(0)", 10, static_cast<int32_t> (54 * frame)},
        {"delay_msec(1)", 0, static_cast<int32_t> ((64 + 64) * frame)},
        {"delay_msec(10)", 10, static_cast<int32_t> ((640 + 54) * frame)},
        {"delay_msec(10)", 63, static_cast<int32_t> ((640 + 1) * frame)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statement);
        // The statement after the wait shows whether the script went on: x is 1 if it did and
        // stays 0 if it was suspended.
        TestScript script (eventScript (std::string (c.statement) + "\nx = 1"));
        ASSERT_NE (script.program, nullptr);
        script.engine.sampleRate = 65536.0f;
        // Rate and period are separate fields, so both have to be set and stay reciprocal. 1 /
        // 65536 is a power of two and exact in a float.
        script.engine.samplePeriod = 1.0f / 65536.0f;
        script.engine.blockSize = 64;
        script.engine.blockOffset = c.blockOffset;
        script.runtime.beatsPerSecond = 2.0;

        const auto outcome = script.run (ScriptCallback::note);

        if (c.waitMicroseconds == 0)
        {
            EXPECT_EQ (outcome.status, ScriptRunResult::finished);
            EXPECT_EQ (script.integer ("x"), 1);
        }
        else
        {
            EXPECT_EQ (outcome.status, ScriptRunResult::suspended);
            EXPECT_EQ (outcome.waitMicroseconds, c.waitMicroseconds);
            EXPECT_EQ (script.integer ("x"), 0);
        }
    }
}

TEST (BuiltinsEvents, ControllersQueueOutsideDirectCallbacks)
{
    // In the drum edition a direct callback queues nothing, while the play edition queues there
    // too. set_controller_hd accepts controller 128 but not 130, and the row whose last two values
    // are reversed (1, 0) queues nothing.
    const struct
    {
        const char* statement;
        Edition edition;
        bool direct;
        int queued;
    } cases[] = {
        {"set_rpn(1, 2)", Edition::drum, false, 1},
        {"set_nrpn(1, 2)", Edition::drum, true, 0},
        {"set_nrpn(1, 2)", Edition::play, true, 1},
        {"set_controller_hd(0, 128, -8192, 8191)", Edition::drum, false, 1},
        {"set_controller_hd(0, 130, 1, 1)", Edition::drum, false, 0},
        {"set_controller_hd(0, 7, 1, 0)", Edition::drum, false, 0},
        {"set_controller(7, 100)", Edition::drum, false, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.statement) + (c.direct ? " direct" : "") +
                      (c.edition == Edition::play ? " play" : ""));
        // The edition is global state, so it is saved here and put back at the end of the row for
        // the tests that follow.
        const auto previous = getEdition();
        setEdition (c.edition);
        TestScript script (eventScript (c.statement), c.edition);
        ASSERT_NE (script.program, nullptr);
        // Compared as a difference, so events that were queued before the callback don't count.
        const int before = script.runtime.getNumQueuedEvents();
        script.run (ScriptCallback::note, c.direct);
        EXPECT_EQ (script.runtime.getNumQueuedEvents() - before, c.queued);
        setEdition (previous);
    }
}

//==============================================================================
TEST (BuiltinsEvents, KeysColourTypeNameAndSelection)
{
    // Of the eight setters, five take effect: the colour of 60, the range 10 to 12, the type of
    // 61, the name of 60 and the selection of 62. Keys 128 and -1 and the reversed range are
    // dropped. Multiplying by 1000 packs two results into one element, as `ids` has only four.
    TestScript script (eventScript ("set_key_color(60, KEY_COLOR_BLUE)\n"
                                    "set_key_color(128, KEY_COLOR_RED)\n"
                                    "set_key_display(10, 12, KEY_COLOR_MINT)\n"
                                    "set_key_display(12, 10, KEY_COLOR_RED)\n"
                                    "set_key_type(61, NI_KEY_TYPE_CONTROL)\n"
                                    "set_key_name(60, \"a name far too long\")\n"
                                    "set_key_selected(62, 1)\n"
                                    "set_key_selected(-1, 1)\n"
                                    "ids[0] = get_key_color(60)\n"
                                    "ids[1] = get_key_type(61) + get_key_type(60) * 1000\n"
                                    "ids[2] = get_key_color(11) + get_key_type(200) * 1000\n"
                                    "ids[3] = get_key_color(-1) + get_key_color(100) * 1000"));
    ASSERT_NE (script.program, nullptr);
    script.runtime.getKeyboardDisplay().colours[60] = 16;
    const auto countBefore = script.runtime.getKeyboardDisplay().changeCount;
    script.run (ScriptCallback::note);

    EXPECT_EQ (script.integer ("ids", 0), 10);
    // Key 61 has the type just set, 32, and key 60 the default 16. The next line shows that key
    // 200, which is out of range, reports the same default.
    EXPECT_EQ (script.integer ("ids", 1), 32 + 16 * 1000);
    EXPECT_EQ (script.integer ("ids", 2), 7 + 16 * 1000);
    EXPECT_EQ (script.integer ("ids", 3), 16 * 1000) << "a key no script coloured has no colour of its own, not red";
    // Names are cut to 12 characters.
    EXPECT_STREQ (script.runtime.getKeyboardDisplay().names[60], "a name far t");
    EXPECT_EQ (script.runtime.getKeyboardDisplay().colours[12] & 31u, 7u) << "a reversed range does nothing";
    // One bit per key, eight keys to a byte: key 62 is bit 6 of byte 7. Comparing the whole byte
    // also shows that keys 56 to 61 and 63 stay unselected.
    EXPECT_EQ (script.runtime.selectedKeys[62 / 8], 1u << (62 % 8));
    // The range 10 to 12 counts as one change, and dropped calls don't count.
    EXPECT_EQ (script.runtime.getKeyboardDisplay().changeCount - countBefore, 5u);
    EXPECT_EQ (script.runtime.keySelectionChangeCount, 5u);

    TestScript name (eventScript ("set_key_name(5, \"pad\")\nset_key_color(5, 3)\n"
                                  "ids[0] = string_length(get_key_name(5)) + get_key_color(5) * 10"));
    name.run (ScriptCallback::note);
    EXPECT_EQ (name.integer ("ids", 0), 3 + 30) << "the name keeps its colour and the colour its name";
}

//==============================================================================
TEST (BuiltinsEvents, ChordsAndIntervals)
{
    // Masks: a bit per octave, a lower octave setting a higher bit.
    const struct
    {
        // The index is the pitch class. In the row with m[0] = 2 and m[9] = 4, the 9 lies an
        // octave lower, so it is the bass and the interval up to 0 is 12 - 9 = 3. m[0] = 8 with
        // m[7] = 1 spans 36 + 7 = 43 semitones, which is reported as 19: an octave plus 7. An
        // empty mask, or an array without twelve elements, gives -1.
        const char* masks;
        const char* call;
        int32_t result;
        // Root and bass are compared only if the call names them, so the -1 in other rows is a
        // filler.
        int32_t root;
        int32_t bass;
    } cases[] = {
        {"m[0] = 2\nm[4] = 2\nm[7] = 2", "identify_chord(root, m)", 1, 0, -1},
        {"m[0] = 2\nm[3] = 2\nm[6] = 2\nm[10] = 2", "identify_chord(root, m)", 11, 0, -1},
        {"m[9] = 2\nm[0] = 2\nm[4] = 2", "identify_chord(root, m)", 7, 9, -1},
        {"m[0] = 4\nm[4] = 2\nm[7] = 2\nm[11] = 2", "identify_chord(root, m)", 4, 0, -1},
        {"m[2] = 2\nm[5] = 2\nm[9] = 2\nm[0] = 1", "identify_chord(root, m)", 9, 2, -1},
        {"x = 0", "identify_chord(root, m)", -1, -1, -1},
        {"x = 0", "identify_chord(root, ids)", -1, -1, -1},
        {"m[0] = 2\nm[9] = 4", "identify_interval(bass, m)", 3, -1, 9},
        {"m[0] = 2\nm[4] = 2", "identify_interval(bass, m)", 4, -1, 0},
        {"m[0] = 6", "identify_interval(bass, m)", 12, -1, 0},
        {"m[0] = 2", "identify_interval(bass, m)", 0, -1, 0},
        {"m[0] = 2\nm[4] = 2\nm[7] = 2", "identify_interval(bass, m)", -1, -1, 0},
        {"x = 0", "identify_interval(bass, m)", -1, -1, -1},
        {"m[0] = 8\nm[7] = 1", "identify_interval(bass, m)", 19, -1, 0},
        // A bass an octave and more below the rest leaves the chord: E under C and G.
        {"m[4] = 8\nm[0] = 2\nm[7] = 2", "identify_chord_and_bass(root, bass, m)", 0, 0, 4},
        {"m[0] = 2\nm[4] = 2\nm[7] = 2", "identify_chord_and_bass(root, bass, m)", 1, 0, 0},
        // A packed chord word in a plain variable: root 2, bass 7, major third and minor seventh.
        {"x = 2 + 7 * 256 + sh_left(1, 19) + sh_left(1, 25)", "identify_chord_and_bass(root, bass, x)", 3, 2,
         7},
        {"x = 0 - 5", "identify_chord_and_bass(root, bass, x)", -1, -1, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.masks) + " / " + c.call);
        // Starting root and bass at 99, a value no row expects, proves that the call itself wrote
        // them, even when it fails and writes -1.
        TestScript script (eventScript (std::string (c.masks) + "\nroot = 99\nbass = 99\ne1 = " + c.call));
        ASSERT_NE (script.program, nullptr);
        script.run (ScriptCallback::note);
        EXPECT_EQ (script.integer ("e1"), c.result);

        if (std::strstr (c.call, "root") != nullptr)
        {
            EXPECT_EQ (script.integer ("root"), c.root);
        }

        if (std::strstr (c.call, "bass") != nullptr)
        {
            EXPECT_EQ (script.integer ("bass"), c.bass);
        }
    }
}

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#include <engine/engine_output.h>

TEST (BuiltinsEvents, RunningBuiltinsNeverAllocates)
{
    // Mixes event, text, random, array, chord, keyboard and message calls, and ends in a wait, so
    // that suspending is measured as well.
    TestScript script (eventScript ("change_note(e1, x mod 140)\n"
                                    "change_tune(0, 1000, 1)\n"
                                    "set_event_mark(e1, MARK_1)\n"
                                    "group_off(by_marks(MARK_1), 1)\n"
                                    "x = get_event_ids(ids) + random(0, 10) + string_length(\"abc\" & x)\n"
                                    "m[x mod 12] = 2\n"
                                    "x = x + identify_chord(root, m) + identify_interval(bass, m)\n"
                                    "set_key_color(x mod 128, 3)\n"
                                    "sort(m, 1)\n"
                                    "message(string_range(\"counted \" & x, 0, 20))\n"
                                    "wait(10)"));
    ASSERT_NE (script.program, nullptr);
    auto& event = script.activeNote (60);
    setIds (script, {event.id});
    // Starts at -1 so that a count that was never stored can't pass for 0.
    int allocations = -1;

    {
        // Lives only as long as the measured runs, so the flush below happens outside the audio
        // thread scope.
        EngineOutput::AudioThreadScope audioThread;
        allocations = svtest_alloc::countAllocationsDuring (
            [&]
            {
                for (int i = 0; i < 10000; ++i)
                    script.run (ScriptCallback::note);
            });
    }

    // The runs leave their messages in a queue. Flushing after the count keeps its allocations out
    // of the result, and capturing the output keeps thousands of lines out of the test log.
    testing::internal::CaptureStdout();
    EngineOutput::flushQueued();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ (allocations, 0);
}
#endif
