/*
 * Runs short scripts against an instrument filled by hand and checks what the builtins for groups,
 * zones, MIDI files, data files, module parameters and effect order return and change. Structure
 * fills the lists in a fixed order, and a module's place in its list is the index a script uses,
 * so the expected numbers depend on that order. structureScript puts a test's statements into the
 * init callback. Each test sets the instrument on the runtime before it runs the script, then
 * reads the script's variables or the modules themselves. Some results share one element of r,
 * told apart by decimal weights.
 */
#include "builtins_test_script.h"

#include <engine/containers/data_file.h>
#include <engine/containers/effect_bus.h>
#include <engine/containers/group.h>
#include <engine/containers/midi_file.h>
#include <engine/containers/zone.h>
#include <engine/engine_text.h>
#include <engine/instrument.h>

#include <vector>

using namespace builtins_test;

namespace
{
// Positions are in ticks, 960 to a quarter note. The status holds the command in its upper four
// bits and the channel in its lower four, so 0x91 is a note-on for channel 1, counted from 0.
struct MidiEvent
{
    int32_t position;
    // Each of these gets one byte of the packed event word: a value above 255 would spill into its
    // neighbour, and a track above 127 would reach the sign bit.
    int status, byteOne, byteTwo, track;
};

/** A MIDI file as the instrument stores one: a header word with the time signature and the track
    count, then events of a position and a word of byte two, byte one, status and track. */
MidiFile* makeMidiFile (const char* name, int numerator, int denominator, int tracks,
                        const std::vector<MidiEvent>& events)
{
    auto* file = new MidiFile (nullptr);
    file->name = copyPadded (name, static_cast<int32_t> (std::strlen (name)));
    // Two header words and two words an event: the five events of "song" give 12, the single one
    // of "sparse" gives 4.
    const auto length = static_cast<int32_t> (2 + events.size() * 2);
    // EXPECT rather than ASSERT, because googletest's fatal assertions return without a value and
    // so need a void function.
    EXPECT_TRUE (file->data.reserve (length));
    EXPECT_TRUE (file->data.setLength (length));
    file->data.data[0] = 0;
    // For "sparse" this is 1 << 24 = 16777216, a number ModuleParametersAsScaledIntegers relies
    // on.
    file->data.data[1] = numerator | denominator << 8 | tracks << 24;

    for (std::size_t i = 0; i < events.size(); ++i)
    {
        const auto& e = events[i];
        file->data.data[2 + i * 2] = e.position;
        // The first event of "song" becomes 100 | 60 << 8 | 0x90 << 16, which is 0x00903C64.
        file->data.data[3 + i * 2] = e.byteTwo | e.byteOne << 8 | e.status << 16 | e.track << 24;
    }

    // Both steps come after the events are written, since the track index is made from them.
    file->data.publish (file->getValueEntries()[MidiFile::dataRow]);
    EXPECT_TRUE (file->indexTracks());
    return file;
}

/** An instrument holding modules in its lists, for the builtins that look them up. */
struct Structure
{
    Structure()
    {
        // The tracks are mixed in order of position, so event 1 over all tracks is the note-on of
        // track 1. Note 64 gets a note-off at 960 on track 0 and another at 1440 on track 1, which
        // shows whether a search heeds the track.
        add (Instrument::List::midiFiles, makeMidiFile ("song", 6, 8, 2,
                                                        {{0, 0x90, 60, 100, 0},
                                                         {0, 0x91, 64, 90, 1},
                                                         {480, 0x80, 60, 0, 0},
                                                         {960, 0x81, 64, 0, 0},
                                                         {1440, 0x81, 64, 0, 1}}));
        // The zeros leave out the time signature, and the only event lies on track 5 although the
        // header counts one track. Track 0 is therefore valid but empty.
        add (Instrument::List::midiFiles, makeMidiFile ("sparse", 0, 0, 1, {{0, 0xb0, 7, 100, 5}}));

        auto* numbers = new DataFile (nullptr);
        numbers->name = copyPadded ("numbers", 7);
        EXPECT_TRUE (numbers->data.reserve (3));
        EXPECT_TRUE (numbers->data.setLength (3));
        numbers->data.data[0] = 11;
        numbers->data.data[1] = 22;
        numbers->data.data[2] = 33;
        add (Instrument::List::dataFiles, numbers);

        auto* lines = new DataFile (nullptr);
        lines->name = copyPadded ("lines", 5);
        // Both kinds of line end appear; "first" must come back without its carriage return.
        const char* text = "first\r\nsecond\nthird";
        lines->text = copyPadded (text, static_cast<int32_t> (std::strlen (text)));
        add (Instrument::List::dataFiles, lines);

        // Kick becomes group 0 and Snare group 1. Neither has zones until a test adds some.
        for (const char* name : {"Kick", "Snare"})
        {
            auto* group = new Group (nullptr);
            group->name = copyPadded (name, static_cast<int32_t> (std::strlen (name)));
            add (Instrument::List::groups, group);
        }
    }

    // Appends, so a module's index is the number of modules added to that list before it.
    void add (Instrument::List list, Module* module)
    {
        auto& modules = const_cast<ModuleList&> (instrument.getList (list));
        EXPECT_TRUE (modules.insert (modules.size(), module));
    }

    Instrument instrument{nullptr};
};

// A body can use these variables without declaring more: r takes up to 16 results, n is an array
// of five integers and t holds two texts. The newline before "end on" means the last statement of
// a body needs none.
std::string structureScript (const std::string& body)
{
    return "on init\n"
           "    declare x\n"
           "    declare r[16]\n"
           "    declare n[5]\n"
           "    declare text t[2]\n"
           "    declare text name\n" +
           body + "\nend on\n";
}
} // namespace

//==============================================================================
TEST (BuiltinsStructure, GroupsByName)
{
    Structure structure;
    // group_name(2) and group_name(-1) lie just outside the two groups; the bars in the joined
    // text show that each gives an empty string.
    TestScript script (
        structureScript ("r[0] = find_group(\"Kick\")\n"
                         "r[1] = find_group(\"Snare\")\n"
                         "r[2] = find_group(\"kick\")\n"
                         "r[3] = find_mapping(\"Kick\")\n"
                         "name = group_name(1) & \"|\" & group_name(2) & \"|\" & group_name(-1)"));
    // Has to precede run(), as the names are looked up while the init callback executes.
    script.runtime.setInstrument (&structure.instrument);
    // The runtime has a group count of its own, set here to match the two groups in the list.
    script.runtime.groupCount = 2;
    script.run();

    EXPECT_EQ (script.integer ("r", 0), 0);
    EXPECT_EQ (script.integer ("r", 1), 1);
    EXPECT_EQ (script.integer ("r", 2), -1) << "names compare exactly";
    EXPECT_EQ (script.integer ("r", 3), -1);
    EXPECT_EQ (script.text ("name"), "Snare||");
}

// The calls share one cursor, so a result depends on the calls before it, and a line cannot be
// moved or dropped alone. Track -1 means the events of all tracks.
TEST (BuiltinsStructure, MidiFileCursor)
{
    Structure structure;
    TestScript script (structureScript (
        "r[0] = mf_get_first(-1)\n" // no file yet
        "r[1] = load_midi_file(\"song\")\n"
        "r[2] = mf_get_num_tracks + mf_get_num_events(-1) * 10 + mf_get_num_events(1) * 100\n"
        "r[3] = mf_get_bar_ticks\n"
        "r[4] = mf_get_last(0)\n"
        "r[5] = mf_get_next(0)\n" // after the last
        "r[6] = mf_get_index\n"
        "r[7] = mf_get_next(0)\n" // starts again
        "r[8] = mf_get_byte_one + mf_get_byte_two * 1000\n"
        "r[9] = mf_get_length\n"
        "r[10] = mf_get_next_at(-1, 5000)\n" // past the end: the first
        "r[11] = mf_get_prev_at(-1, 960)\n"
        "r[12] = mf_get_channel + mf_get_command * 10 + mf_get_track_idx * 10000\n"
        "r[13] = mf_find_event(-1, 1, 0, MIDI_COMMAND_NOTE_OFF)\n"
        "r[14] = mf_find_event_at(-1, -1, 1000, MIDI_COMMAND_NOTE_ON)\n"
        "r[15] = mf_get_num_events(2) + mf_get_first(7) * 10\n"));
    script.runtime.setInstrument (&structure.instrument);
    script.run();

    EXPECT_EQ (script.integer ("r", 0), -1);
    EXPECT_EQ (script.integer ("r", 1), 0);
    EXPECT_EQ (script.integer ("r", 2), 2 + 5 * 10 + 2 * 100);
    EXPECT_EQ (script.integer ("r", 3), 2880) << "6/8";
    EXPECT_EQ (script.integer ("r", 4), 960);
    EXPECT_EQ (script.integer ("r", 5), 0);
    // Moving past the last event cleared the cursor. The 0 in r[5] is therefore no position; the
    // index of -1 tells it from an event at tick 0.
    EXPECT_EQ (script.integer ("r", 6), -1);
    EXPECT_EQ (script.integer ("r", 7), 0);
    EXPECT_EQ (script.integer ("r", 8), 60 + 100 * 1000);
    // The cursor stands on the note-on of note 60 at 0, and its note-off comes at 480.
    EXPECT_EQ (script.integer ("r", 9), 480);
    EXPECT_EQ (script.integer ("r", 10), 0);
    // The search backwards leaves out the given position: the event at 960 does not count, so the
    // one at 480 is found.
    EXPECT_EQ (script.integer ("r", 11), 480);
    EXPECT_EQ (script.integer ("r", 12), 0 + 0x80 * 10);
    EXPECT_EQ (script.integer ("r", 13), 960);
    EXPECT_EQ (script.integer ("r", 14), -1);
    EXPECT_EQ (script.integer ("r", 15), 0) << "invalid tracks";
}

TEST (BuiltinsStructure, MidiNoteLengthStaysInItsTrack)
{
    Structure structure;
    // On all events the note-on of track 1 finds no note-off of its own track: the one at 960 is
    // track 0's; on its own track the next note-off (1440) is its end.
    TestScript script (structureScript ("x = load_midi_file(0)\n"
                                        "r[0] = mf_get_event(-1, 1)\n"
                                        "r[1] = mf_get_length\n"
                                        "r[2] = mf_get_first(1)\n"
                                        "r[3] = mf_get_length\n"
                                        "r[4] = mf_get_event(1, 9)\n"
                                        "r[5] = mf_get_pos + mf_get_command\n"
                                        "r[6] = load_midi_file(\"nothing\")\n"
                                        "r[7] = load_midi_file(1)\n"
                                        "r[8] = mf_get_bar_ticks + mf_get_first(0) * 10\n"
                                        "r[9] = mf_get_prev(0) + mf_get_index * 10"));
    script.runtime.setInstrument (&structure.instrument);
    script.run();

    EXPECT_EQ (script.integer ("r", 0), 0);
    // The note-off at 960 has the same channel and note but lies on track 0, so it is passed over;
    // taking it would give 960.
    EXPECT_EQ (script.integer ("r", 1), 1440);
    EXPECT_EQ (script.integer ("r", 2), 0);
    EXPECT_EQ (script.integer ("r", 3), 1440);
    EXPECT_EQ (script.integer ("r", 4), 0);
    EXPECT_EQ (script.integer ("r", 5), 0) << "an index outside the track clears the event";
    EXPECT_EQ (script.integer ("r", 6), -1);
    // load_midi_file accepts an index as well as a name and returns the index of the file, here
    // "sparse".
    EXPECT_EQ (script.integer ("r", 7), 1);
    // The bar falls back to the length of 4/4, 4 * 960 ticks. The event on track 5 does not show
    // on track 0, so mf_get_first(0) adds nothing.
    EXPECT_EQ (script.integer ("r", 8), 3840) << "no time signature, an empty track";
    EXPECT_EQ (script.integer ("r", 9), -10) << "an empty track leaves no cursor";
}

// load_array returns how many elements it filled, limited by both the file and the array: three
// values into five elements give 3. An index without a file gives 0.
TEST (BuiltinsStructure, DataFilesFillArrays)
{
    Structure structure;
    TestScript script (structureScript ("r[0] = load_array(n, \"numbers\")\n"
                                        "r[1] = load_array(t, \"lines\")\n"
                                        "r[2] = load_array(n, 7)\n"
                                        "r[3] = load_array(x, 0)\n"
                                        "n[0] = 5\n"
                                        "save_array(n, 0)\n"
                                        "r[4] = load_array(name, 0) + load_array(n, \"lines\") * 10"));
    script.runtime.setInstrument (&structure.instrument);
    script.run();

    EXPECT_EQ (script.integer ("r", 0), 3);
    EXPECT_EQ (script.integer ("n", 1), 22);
    EXPECT_EQ (script.integer ("n", 3), 0);
    EXPECT_EQ (script.integer ("r", 1), 2) << "three lines into two elements";
    EXPECT_EQ (script.text ("t", 0), "first");
    EXPECT_EQ (script.text ("t", 1), "second");
    EXPECT_EQ (script.integer ("r", 2), 0);
    EXPECT_EQ (script.integer ("r", 3), 1);
    // A plain variable counts as an array of one element and takes the first value alone.
    EXPECT_EQ (script.integer ("x"), 11);
    // Read from the module itself: the script set n[0] to 5 after loading, so the 5 got here
    // through save_array.
    EXPECT_EQ (
        static_cast<DataFile*> (structure.instrument.getList (Instrument::List::dataFiles)[0])->data.data[0],
        5);
    // "numbers" has no text for name, and "lines" has no integers for n.
    EXPECT_EQ (script.integer ("r", 4), 0) << "a file gives only what it holds";
}

// Scripts pass values in millionths: 250000 is 0.25 and -1500000 is -1.5. find_module_param turns
// a name into a row, which the other calls take. A row found on group 0 also serves group 1, as
// both are of the same type.
TEST (BuiltinsStructure, ModuleParametersAsScaledIntegers)
{
    Structure structure;
    TestScript script (
        structureScript ("x = find_module_param(0, -1, -1, \"Volume\")\n"
                         "r[0] = x\n"
                         "r[1] = get_module_param(1, -1, -1, x, n)\n"
                         "set_module_param(1, -1, -1, x, 250000)\n"
                         "r[2] = get_module_param(1, -1, -1, x, n)\n"
                         "set_module_param(1, -1, -1, find_module_param(1, -1, -1, \"Tune\"), -1500000)\n"
                         "set_module_param(1, -1, -1, find_module_param(1, -1, -1, \"Output\"), 2400000)\n"
                         "r[3] = find_module_param(0, -1, -1, \"volume\")\n"
                         "r[4] = get_module_param(7, -1, -1, x, n)\n"
                         "r[5] = get_module_param(0, M_ZONE + 3, -1, x, n)\n"
                         "r[6] = get_module_param(0, -1, -1, find_module_param(0, -1, -1, \"Name\"), n)\n"
                         "r[7] = find_module_param(M_MIDI + 1, -1, -1, \"Data\")\n"
                         "r[8] = get_module_params(M_MIDI + 1, -1, r[7], r[12])\n"));
    script.runtime.setInstrument (&structure.instrument);
    script.run();

    // Index 1 is the second group added, Snare, which the script's calls with a first index of 1
    // write to.
    auto* kick = static_cast<Group*> (structure.instrument.getList (Instrument::List::groups)[1]);
    EXPECT_EQ (script.integer ("r", 0), Group::volumeRow);
    EXPECT_EQ (script.integer ("r", 1), 500000);
    // Read before the first write, so this is the volume a new group starts with, 0.5.
    EXPECT_EQ (script.integer ("r", 2), 250000);
    EXPECT_DOUBLE_EQ (kick->volume, 0.25);
    EXPECT_DOUBLE_EQ (kick->tune, -1.5);
    EXPECT_EQ (kick->output, 2) << "an integer row takes the rounded value";
    EXPECT_EQ (script.integer ("r", 3), -1) << "names compare exactly";
    EXPECT_EQ (script.integer ("r", 4), 0) << "no such group";
    EXPECT_EQ (script.integer ("r", 5), 0) << "no such zone";
    EXPECT_EQ (script.integer ("r", 6), 0) << "a text row has no number";
    // "sparse" has two header words and two for its event. They fill r[12] to r[15], the end of r,
    // so a longer file would not fit there.
    EXPECT_EQ (script.integer ("r", 8), 4) << "the MIDI file's data, element by element";
    EXPECT_EQ (script.integer ("r", 12), 0);
    // The second header word, 16777216, times 1000000 is far beyond 32 bits and stops at the
    // largest integer instead of wrapping.
    EXPECT_EQ (script.integer ("r", 13), 2147483647) << "held to the integer range";
}

// n names slots in the wanted order, up to the first entry that is negative, repeated or no slot
// at all. The effects not named follow: 3, 1, -1 gives 3, 1 and then 0, 2.
TEST (BuiltinsStructure, EffectOrderOfABus)
{
    const struct
    {
        const char* order;
        int32_t expected[4];
    } cases[] = {
        {"n[0] = 2\nn[1] = 0\nn[2] = 1\nn[3] = 3", {2, 0, 1, 3}},
        {"n[0] = 3\nn[1] = 1\nn[2] = -1", {3, 1, 0, 2}}, // the rest keep their order
        {"n[0] = 1\nn[1] = 1\nn[2] = 0", {1, 0, 2, 3}},  // a repeated slot ends the list
        {"n[0] = 9", {0, 1, 2, 3}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        Structure structure;
        auto* bus = new EffectBus (nullptr);
        Module* effects[4];

        // Stand-ins: the order is all that is looked at.
        for (int i = 0; i < 4; ++i)
        {
            effects[i] = new DataFile (nullptr);
            ASSERT_TRUE (bus->effects.insert (i, effects[i]));
        }

        structure.add (Instrument::List::fxBusses, bus);
        // The second call does not name this bus and must leave it alone. Reordering it twice
        // would turn the first case into 1, 2, 0, 3.
        TestScript script (
            structureScript (std::string (c.order) + "\nset_effect_order(M_BUS, n)\nset_effect_order(5, n)"));
        script.runtime.setInstrument (&structure.instrument);
        script.run();

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (bus->effects[i], effects[c.expected[i]]) << i;
    }
}

TEST (BuiltinsStructure, ZonesByNameAndIdentifier)
{
    Structure structure;
    // Only group 1 gets zones, so the counts can tell an empty group (0) from a missing one (-1).
    auto* snare = static_cast<Group*> (structure.instrument.getList (Instrument::List::groups)[1]);

    for (const char* name : {"snare soft", "snare hard"})
    {
        auto* zone = new Zone (nullptr);
        zone->sampleName = copyPadded (name, static_cast<int32_t> (std::strlen (name)));
        zone->sliceLength = 2.0;
        ASSERT_TRUE (snare->zones.insert (snare->zones.size(), zone));
    }

    TestScript script (structureScript (
        "r[0] = find_zone(\"snare hard\")\n"
        "r[1] = find_zone(\"missing\")\n"
        "r[2] = get_num_zones(1) + get_num_zones(0) * 10\n"
        "r[3] = get_num_zones(2) + get_num_zones(-1) * 10\n"
        "r[4] = get_slice_length(1, 0)\n"
        "r[5] = get_slice_length(1, 2)\n"
        "r[6] = get_slice_length(1, 3)\n"
        "r[7] = get_sample_length(r[0]) + num_slices_zone(r[0]) + zone_slice_start(r[0], 0)\n"
        "r[8] = get_sample_length(1000003) + get_zone_id(1, 2, 3)"));
    script.runtime.setInstrument (&structure.instrument);
    // Needed before run(), because slice lengths are held in beats and reported in microseconds.
    script.runtime.beatsPerSecond = 2.0;
    script.run();

    // The zone at index 1 of group 1: the group times 1000000 plus the zone's number counted from
    // 1. That leaves 0 free to mean that no zone was found.
    EXPECT_EQ (script.integer ("r", 0), 1000000 + 2);
    EXPECT_EQ (script.integer ("r", 1), 0);
    EXPECT_EQ (script.integer ("r", 2), 2);
    EXPECT_EQ (script.integer ("r", 3), -1 - 10) << "no such group, no mapping";
    EXPECT_EQ (script.integer ("r", 4), 2) << "below 1: the number of zones";
    EXPECT_EQ (script.integer ("r", 5), 1000000) << "two beats at two beats a second";
    // Slices count from 1, so 2 is the last zone here and 3 gives -1.
    EXPECT_EQ (script.integer ("r", 6), -1);
    EXPECT_EQ (script.integer ("r", 7), 0) << "no sample, no slices";
    // 1000003 would be a third zone of group 1, which has two.
    EXPECT_EQ (script.integer ("r", 8), 0);
}

TEST (BuiltinsStructure, SetModuleParameterInlineAndAsACall)
{
    // The drum edition compiles the row to an instruction, the play edition to a call.
    for (const auto edition : {Edition::drum, Edition::play})
    {
        SCOPED_TRACE (edition == Edition::drum ? "drum" : "play");
        Structure structure;
        TestScript script (
            structureScript ("set_module_param(0, -1, -1, find_module_param(0, -1, -1, \"Pan\"), 750000)\n"
                             "x = 5"),
            edition);
        // Without a compiled program there is nothing to run, so the test stops here.
        ASSERT_NE (script.program, nullptr);
        script.runtime.setInstrument (&structure.instrument);
        script.run();
        // Checked on the group itself, so both forms must scale 750000 to 0.75 alike.
        EXPECT_DOUBLE_EQ (
            static_cast<Group*> (structure.instrument.getList (Instrument::List::groups)[0])->pan, 0.75);
        EXPECT_EQ (script.integer ("x"), 5) << "the stack is left as it was";
    }
}
