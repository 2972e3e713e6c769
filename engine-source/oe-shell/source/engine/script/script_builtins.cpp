/*
 * Turns names met in a script into functions to run or integer constants to read, and supplies
 * some of those functions and the cell helpers they use. The functions share a ScriptCallContext:
 * they take operands from its cells at the given index, leave a result, if there is one, in the
 * lowest cell used, and move the index down past what they consumed. Both name tables have a drum
 * form and a play form, copied from it on first request with rows dropped or altered. Searches
 * leap ahead by first character, so rows must stay grouped in ascending first-character order and
 * end with a null name.
 */
#include <engine/script/script_builtins.h>

#include <engine/script/builtins_functions.h>

#include <engine/engine_output.h>
#include <engine/engine_text.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace OndrelEngine
{

//==============================================================================
// Instructions that double as functions: a table row may name the instruction or the call.

void scriptShiftLeft (ScriptCallContext& context, int32_t& index) noexcept
{
    // The count sits on top and the value one cell below, so the count must be read before the
    // index moves down. The result then takes the place of the value.
    const int32_t count = context.cells[index].value;
    auto& cell = context.cells[--index];

    // The count is reduced modulo 32 because C++ leaves a shift by 32 or more undefined: a count
    // of 33 turns 3 into 6, and a count of 32 leaves it at 3. Shifting the unsigned value drops
    // the bits pushed out at the top without signed overflow. A zero or negative count keeps the
    // value but still clears the reference, so the result is no longer tied to the variable it was
    // read from.
    if (count > 0)
        cell = {static_cast<int32_t> (static_cast<uint32_t> (cell.value) << (count % 32)), 0, nullptr};
    else
        cell.reference = nullptr;
}

void scriptShiftRight (ScriptCallContext& context, int32_t& index) noexcept
{
    // Same operand order as the left shift: count on top, value below, one cell left at the end.
    const int32_t count = context.cells[index].value;
    auto& cell = context.cells[--index];

    // The shift works on the signed value, so the usual compilers keep the sign: -8 shifted by 1
    // gives -4. The count wraps here too, so 40 acts as 8.
    if (count > 0)
        cell = {cell.value >> (count % 32), 0, nullptr};
    else
        cell.reference = nullptr;
}

// One operand becomes one result in the same cell, so the index stays where it is. It is still
// passed by reference because the functions in the table share one signature.
void scriptAbsolute (ScriptCallContext& context, int32_t& index) noexcept
{
    auto& cell = context.cells[index];
    // The negation is unsigned since negating the smallest integer as a signed value would
    // overflow. For -5 the unsigned value is 4294967291, and 0 minus that wraps to 5. The smallest
    // integer, -2147483648, has no positive counterpart in 32 bits and comes back unchanged.
    const auto magnitude =
        cell.value < 0 ? 0u - static_cast<uint32_t> (cell.value) : static_cast<uint32_t> (cell.value);
    // Replacing the whole cell also clears its reference, so the result is a plain number and
    // nothing can be written through it to the variable it came from.
    cell = {static_cast<int32_t> (magnitude), 0, nullptr};
}

namespace
{
// Common body of increment and decrement. It changes the variable element behind the cell, not the
// number in the cell, and leaves no result, which agrees with the "-v" in their table rows.
void step (ScriptCallContext& context, int32_t& index, uint32_t delta) noexcept
{
    // The operand is consumed here whatever follows, so the index is right even when the checks
    // below turn the cell down. The cell can still be read after the index has moved because it is
    // not cleared.
    const auto& cell = context.cells[index--];
    auto* variable = cell.reference;

    // The call does nothing when the cell refers to no variable, when the variable is of a higher
    // kind (the context's text register has kind 2), when it has no integer storage, or when the
    // element position is out of range. The null test has to come first, and the range test must
    // pass before the element is touched.
    if (variable != nullptr && variable->kind <= 1 && variable->integers != nullptr &&
        variable->holdsIndex (cell.index))
    {
        auto& element = variable->integers[cell.index];
        // Adding as unsigned makes the sum wrap instead of overflowing: 2147483647 plus 1 becomes
        // -2147483648. With the delta 0xffffffff, 5 becomes 4, because the sum is taken modulo 2
        // to the power of 32.
        element = static_cast<int32_t> (static_cast<uint32_t> (element) + delta);

        // The control is told after the new value is stored, so whatever it reads from the
        // variable is already up to date. A variable without a control is simply changed.
        if (variable->control != nullptr)
            variable->control->variableChanged();
    }
}
} // namespace

void scriptIncrement (ScriptCallContext& context, int32_t& index) noexcept
{
    // The top cell has to refer to a variable element; a plain number is consumed without any
    // effect.
    step (context, index, 1u);
}

void scriptDecrement (ScriptCallContext& context, int32_t& index) noexcept
{
    // This delta is -1 in 32-bit wrap-around arithmetic, which lets the same unsigned addition
    // count downwards.
    step (context, index, 0xffffffffu);
}

// Cells hold 32-bit integers, so a real travels as the bit pattern of a float: the integer 1
// becomes 1065353216, the bits of 1.0f. Nothing in the cell marks it as a real; that knowledge
// lies in the "fi" of the table row.
void scriptIntToReal (ScriptCallContext& context, int32_t& index) noexcept
{
    // A float has 24 significant bits, so integers beyond 16777216 may be rounded: 16777217
    // becomes 16777216.
    const auto real = static_cast<float> (context.cells[index].value);
    int32_t bits;
    // Copying the bytes keeps the bits as they are, where a cast would convert the number, and it
    // respects the aliasing rules that reading through a converted pointer would break.
    std::memcpy (&bits, &real, sizeof (bits));
    context.setCellValue (index, bits);
}

// Opposite of scriptIntToReal: the cell must hold the bits of a float. Going from integer to real
// and back returns the same number as long as the float could hold it exactly.
void scriptRealToInt (ScriptCallContext& context, int32_t& index) noexcept
{
    float real;
    // The bits are reinterpreted, not converted. A cell with the plain integer 1 would be read as
    // a real just above zero and end up as 0.
    std::memcpy (&real, &context.cells[index].value, sizeof (real));
    // Zero is what a NaN yields, since it fails both range tests and also real == real. The
    // literal 2147483647.0f is rounded to 2147483648.0f, so the first test catches just the reals
    // that are too large, while 2147483520, the next float below, still goes through the cast.
    // Fractions are dropped towards zero: -2.7 gives -2.
    int32_t value = 0;

    // Truncation, held to the integer range (a plain cast of a larger real is undefined).
    if (real >= 2147483647.0f)
        value = 2147483647;
    else if (real <= -2147483648.0f)
        value = -2147483647 - 1;
    else if (real == real)
        value = static_cast<int32_t> (real);

    context.setCellValue (index, value);
}

namespace
{
//==============================================================================
// Builtin rows, grouped by the first character of the name (the compiler's probes rely on it).
// A new builtin is one row here plus its function.

const ScriptBuiltin drumBuiltins[] = {
    {"BAR_POS_PPQ", "i", ScriptBuiltin::callsFunction, builtinBarPosTicks},
    {"BAR_POS_USEC", "i", ScriptBuiltin::callsFunction, builtinBarPosMicroseconds},
    {"CURRENT_EVENT", "i", ScriptBuiltin::callsFunction, builtinMidiIndex},
    {"DISTANCE_BAR_START", "i", ScriptBuiltin::callsFunction, builtinBarPosMicroseconds},
    {"ENGINE_UPTIME", "i", ScriptBuiltin::callsFunction, builtinUptimeMilliseconds},
    {"KSP_TIMER", "i", ScriptBuiltin::callsFunction, builtinTimerMicroseconds},
    {"NI_SONG_POSITION", "i", ScriptBuiltin::callsFunction, builtinSongPositionTicks},
    {"RECALLING_PARAMETER_STATE", "i", ScriptBuiltin::callsFunction, builtinRecallingState},
    {"RESET_CONDITION", "-i", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"SET_CONDITION", "-i", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"SONG_POS_PPQ", "i", ScriptBuiltin::callsFunction, builtinSongPositionTicks},
    {"TIME_MSEC", "i", ScriptBuiltin::callsFunction, builtinUptimeMilliseconds},
    {"TIME_USEC", "i", ScriptBuiltin::callsFunction, builtinTimerMicroseconds},
    {"abs", "ii", 22, scriptAbsolute},
    {"acos", "ff", ScriptBuiltin::callsFunction, builtinArcCosine},
    {"add_menu_item", "-vsi", ScriptBuiltin::callsFunction, builtinIgnore3},
    {"add_step", "-vs", ScriptBuiltin::callsFunction, builtinAddStep},
    {"add_text_line", "-vs", ScriptBuiltin::callsFunction, builtinAddTextLine},
    {"allow_group", "-i", ScriptBuiltin::callsFunction, builtinAllowGroup},
    {"array_copy", "-aa", ScriptBuiltin::callsFunction, builtinArrayCopy},
    {"array_equal", "iaa", ScriptBuiltin::callsFunction, builtinArrayEqual},
    {"array_fill", "-aai", ScriptBuiltin::callsFunction, builtinArrayFill},
    {"array_find", "iai", ScriptBuiltin::callsFunction, builtinArrayFind},
    {"array_find_difference", "iaa", ScriptBuiltin::callsFunction, builtinArrayFindDifference},
    {"array_find_max", "iai", ScriptBuiltin::callsFunction, builtinArrayFindMax},
    {"array_find_min", "iai", ScriptBuiltin::callsFunction, builtinArrayFindMin},
    {"array_find_range", "iaii", ScriptBuiltin::callsFunction, builtinArrayFindRange},
    {"array_length", "iv", ScriptBuiltin::callsFunction, builtinArrayLength},
    {"array_sort", "-vi", ScriptBuiltin::callsFunction, builtinArraySort},
    {"array_sum", "ivii", ScriptBuiltin::callsFunction, builtinArraySum},
    {"asin", "ff", ScriptBuiltin::callsFunction, builtinArcSine},
    {"atan", "ff", ScriptBuiltin::callsFunction, builtinArcTangent},
    {"attach_level_meter", "-viiii", ScriptBuiltin::callsFunction, builtinAttachLevelMeter},
    {"attach_meter", "-vii", ScriptBuiltin::callsFunction, builtinAttachMeter},
    {"attach_waveform", "-vi", ScriptBuiltin::callsFunction, builtinAttachWaveform},
    {"attach_zone", "-vii", ScriptBuiltin::callsFunction, builtinAttachZone},
    {"auto_release_child_notes", "-i", ScriptBuiltin::callsFunction, builtinAutoReleaseChildNotes},
    {"by_marks", "ii", ScriptBuiltin::callsFunction, builtinByMarks},
    {"ceil", "ff", ScriptBuiltin::callsFunction, builtinCeiling},
    {"change_listener_par", "-ii", ScriptBuiltin::callsFunction, builtinIgnore2},
    {"change_note", "-ii", ScriptBuiltin::callsFunction, builtinChangeNote},
    {"change_pan", "-iii", ScriptBuiltin::callsFunction, builtinChangePan},
    {"change_tune", "-iii", ScriptBuiltin::callsFunction, builtinChangeTune},
    {"change_velo", "-ii", ScriptBuiltin::callsFunction, builtinChangeVelocity},
    {"change_vol", "-iii", ScriptBuiltin::callsFunction, builtinChangeVolume},
    {"character_code", "isi", ScriptBuiltin::callsFunction, builtinCharacterCode},
    {"connect_view", "-i", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"cos", "ff", ScriptBuiltin::callsFunction, builtinCosine},
    {"dec", "-v", 23, scriptDecrement},
    {"delay", "-i", ScriptBuiltin::callsFunction, builtinWait},
    {"delay_msec", "-i", ScriptBuiltin::callsFunction, builtinWaitBlocks},
    {"delay_ppq", "-i", ScriptBuiltin::callsFunction, builtinWaitTicks},
    {"delete_event_mark", "-ii", ScriptBuiltin::callsFunction, builtinDeleteEventMark},
    {"disallow_group", "-i", ScriptBuiltin::callsFunction, builtinDisallowGroup},
    {"dont_use_machine_mode", "-i", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"end_delay", "-ii", ScriptBuiltin::callsFunction, builtinEndDelay},
    {"event_status", "ii", ScriptBuiltin::callsFunction, builtinEventStatus},
    {"exp", "ff", ScriptBuiltin::callsFunction, builtinExponential},
    {"fade_in", "-ii", ScriptBuiltin::callsFunction, builtinFadeIn},
    {"fade_out", "-iii", ScriptBuiltin::callsFunction, builtinFadeOut},
    {"fade_out_after", "-iii", ScriptBuiltin::callsFunction, builtinFadeOutAfter},
    {"find_group", "is", ScriptBuiltin::callsFunction, builtinFindGroup},
    {"find_mapping", "is", ScriptBuiltin::callsFunction, builtinFindMapping},
    {"find_module_param", "iiiis", ScriptBuiltin::callsFunction, builtinFindModuleParameter},
    {"find_zone", "is", ScriptBuiltin::callsFunction, builtinFindZone},
    {"floor", "ff", ScriptBuiltin::callsFunction, builtinFloor},
    {"get_control_arr", "iiii", ScriptBuiltin::callsFunction, builtinZero3},
    {"get_control_par", "iii", ScriptBuiltin::callsFunction, builtinGetControlParameter},
    {"get_control_par_str", "sii", ScriptBuiltin::callsFunction, builtinGetControlParameterText},
    {"get_event_ids", "iv", ScriptBuiltin::callsFunction, builtinGetEventIds},
    {"get_event_par", "iii", ScriptBuiltin::callsFunction, builtinGetEventParameter},
    {"get_event_par_arr", "iiii", ScriptBuiltin::callsFunction, builtinGetEventParameterElement},
    {"get_event_param", "iii", ScriptBuiltin::callsFunction, builtinGetEventParameter},
    {"get_event_tags", "ii", ScriptBuiltin::callsFunction, builtinGetEventMarks},
    {"get_key_color", "ii", ScriptBuiltin::callsFunction, builtinGetKeyColour},
    {"get_key_name", "si", ScriptBuiltin::callsFunction, builtinGetKeyName},
    {"get_key_type", "ii", ScriptBuiltin::callsFunction, builtinGetKeyType},
    {"get_menu_item_str", "iii", ScriptBuiltin::callsFunction, builtinZero2},
    {"get_menu_item_value", "iii", ScriptBuiltin::callsFunction, builtinZero2},
    {"get_menu_item_visibility", "iii", ScriptBuiltin::callsFunction, builtinZero2},
    {"get_module_param", "iiiiiv", ScriptBuiltin::callsFunction, builtinGetModuleParameter},
    {"get_module_params", "iiiia", ScriptBuiltin::callsFunction, builtinGetModuleParameters},
    {"get_num_zones", "ii", ScriptBuiltin::callsFunction, builtinGetNumZones},
    {"get_prop_param", "iii", ScriptBuiltin::callsFunction, builtinGetPropertyParameter},
    {"get_purge_state", "ii", ScriptBuiltin::callsFunction, builtinGetPurgeState},
    {"get_sample_length", "ii", ScriptBuiltin::callsFunction, builtinGetSampleLength},
    {"get_slice_length", "iii", ScriptBuiltin::callsFunction, builtinGetSliceLength},
    {"get_ui_id", "iv", ScriptBuiltin::callsFunction, builtinGetUiId},
    {"get_zone_id", "iiii", ScriptBuiltin::callsFunction, builtinZero3},
    {"group_name", "si", ScriptBuiltin::callsFunction, builtinGroupName},
    {"group_off", "-ii", ScriptBuiltin::callsFunction, builtinGroupOff},
    {"group_on", "-ii", ScriptBuiltin::callsFunction, builtinGroupOn},
    {"hide_part", "-vi", ScriptBuiltin::callsFunction, builtinHidePart},
    {"identify_chord", "ivv", ScriptBuiltin::callsFunction, builtinIdentifyChord},
    {"identify_chord_and_bass", "ivvv", ScriptBuiltin::callsFunction, builtinIdentifyChordAndBass},
    {"identify_interval", "ivv", ScriptBuiltin::callsFunction, builtinIdentifyInterval},
    {"ignore_controller", "-", ScriptBuiltin::callsFunction, builtinIgnoreController},
    {"ignore_event", "-i", ScriptBuiltin::callsFunction, builtinIgnoreEvent},
    {"in_range", "iiii", ScriptBuiltin::callsFunction, builtinInRange},
    {"inc", "-v", 24, scriptIncrement},
    {"int_to_real", "fi", 32, scriptIntToReal},
    {"load_array", "ivi", ScriptBuiltin::callsFunction, builtinLoadArray},
    {"load_array_str", "ivi", ScriptBuiltin::callsFunction, builtinLoadArray},
    {"load_midi_file", "ii", ScriptBuiltin::callsFunction, builtinLoadMidiFile},
    {"log", "ff", ScriptBuiltin::callsFunction, builtinLogarithm},
    {"lsb", "ii", ScriptBuiltin::callsFunction, builtinLowByte},
    {"make_instr_persistent", "-v", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"make_perfview", "-", ScriptBuiltin::callsFunction, builtinMakePerformanceView},
    {"make_persistent", "-v", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"message", "-s", ScriptBuiltin::callsFunction, builtinMessage},
    {"mf_find_event", "iiiii", ScriptBuiltin::callsFunction, builtinMidiFindEvent},
    {"mf_find_event_at", "iiiii", ScriptBuiltin::callsFunction, builtinMidiFindEventAt},
    {"mf_get_bar_ticks", "i", ScriptBuiltin::callsFunction, builtinMidiBarTicks},
    {"mf_get_byte_one", "i", ScriptBuiltin::callsFunction, builtinMidiByteOne},
    {"mf_get_byte_two", "i", ScriptBuiltin::callsFunction, builtinMidiByteTwo},
    {"mf_get_channel", "i", ScriptBuiltin::callsFunction, builtinMidiChannel},
    {"mf_get_command", "i", ScriptBuiltin::callsFunction, builtinMidiCommand},
    {"mf_get_event", "iii", ScriptBuiltin::callsFunction, builtinMidiEvent},
    {"mf_get_first", "ii", ScriptBuiltin::callsFunction, builtinMidiFirst},
    {"mf_get_index", "i", ScriptBuiltin::callsFunction, builtinMidiIndex},
    {"mf_get_last", "ii", ScriptBuiltin::callsFunction, builtinMidiLast},
    {"mf_get_length", "i", ScriptBuiltin::callsFunction, builtinMidiNoteLength},
    {"mf_get_name", "si", ScriptBuiltin::callsFunction, builtinMidiFileName},
    {"mf_get_next", "ii", ScriptBuiltin::callsFunction, builtinMidiNext},
    {"mf_get_next_at", "iii", ScriptBuiltin::callsFunction, builtinMidiNextAt},
    {"mf_get_num_events", "ii", ScriptBuiltin::callsFunction, builtinMidiNumEvents},
    {"mf_get_num_tracks", "i", ScriptBuiltin::callsFunction, builtinMidiNumTracks},
    {"mf_get_pos", "i", ScriptBuiltin::callsFunction, builtinMidiPosition},
    {"mf_get_prev", "ii", ScriptBuiltin::callsFunction, builtinMidiPrevious},
    {"mf_get_prev_at", "iii", ScriptBuiltin::callsFunction, builtinMidiPreviousAt},
    {"mf_get_track_idx", "i", ScriptBuiltin::callsFunction, builtinMidiTrackIndex},
    {"move_control", "-vii", ScriptBuiltin::callsFunction, builtinIgnore3},
    {"move_control_px", "-vii", ScriptBuiltin::callsFunction, builtinIgnore3},
    {"ms_to_ticks", "ii", ScriptBuiltin::callsFunction, builtinMicrosecondsToTicks},
    {"msb", "ii", ScriptBuiltin::callsFunction, builtinHighByte},
    {"new_note", "iiiii", ScriptBuiltin::callsFunction, builtinPlayNote},
    {"note_off", "-i", ScriptBuiltin::callsFunction, builtinNoteOff},
    {"num_elements", "iv", ScriptBuiltin::callsFunction, builtinArrayLength},
    {"num_slices_zone", "ii", ScriptBuiltin::callsFunction, builtinNumSlices},
    {"output_channel_name", "si", ScriptBuiltin::callsFunction, builtinOutputChannelName},
    {"pgs_create_key", "-vi", ScriptBuiltin::callsFunction, builtinCreateKey},
    {"pgs_create_str_key", "-v", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"pgs_get_key_val", "ivi", ScriptBuiltin::callsFunction, builtinGetKeyValue},
    {"pgs_get_str_key_val", "sv", ScriptBuiltin::callsFunction, builtinGetTextKeyValue},
    {"pgs_key_exists", "iv", ScriptBuiltin::callsFunction, builtinKeyExists},
    {"pgs_set_key_val", "-vii", ScriptBuiltin::callsFunction, builtinSetKeyValue},
    {"pgs_set_str_key_val", "-vs", ScriptBuiltin::callsFunction, builtinSetTextKeyValue},
    {"pgs_str_key_exists", "iv", ScriptBuiltin::callsFunction, builtinKeyExists},
    {"play_note", "iiiii", ScriptBuiltin::callsFunction, builtinPlayNote},
    {"pow", "fff", ScriptBuiltin::callsFunction, builtinPower},
    {"ppq_to_usec", "ii", ScriptBuiltin::callsFunction, builtinTicksToMicroseconds},
    {"print", "-s", ScriptBuiltin::callsFunction, builtinMessage},
    {"print_active_events", "-", ScriptBuiltin::callsFunction, builtinPrintActiveEvents},
    {"prop_array", "-viii", ScriptBuiltin::callsFunction, builtinIgnore4},
    {"prop_boolean", "-v", ScriptBuiltin::callsFunction, builtinPropBoolean},
    {"prop_decibels", "-vii", ScriptBuiltin::callsFunction, builtinPropDecibels},
    {"prop_exp", "-viii", ScriptBuiltin::callsFunction, builtinPropExponential},
    {"prop_linear", "-viii", ScriptBuiltin::callsFunction, builtinPropLinear},
    {"prop_meter", "-v", ScriptBuiltin::callsFunction, builtinPropMeter},
    {"prop_squared", "-viiii", ScriptBuiltin::callsFunction, builtinPropSquared},
    {"prop_stepped", "-v", ScriptBuiltin::callsFunction, builtinPropStepped},
    {"prop_text", "-v", ScriptBuiltin::callsFunction, builtinPropText},
    {"prop_waveform", "-vi", ScriptBuiltin::callsFunction, builtinPropWaveform},
    {"purge_group", "-ii", ScriptBuiltin::callsFunction, builtinPurgeGroup},
    {"random", "iii", ScriptBuiltin::callsFunction, builtinRandom},
    {"read_persistent_var", "-v", ScriptBuiltin::callsFunction, builtinReadPersistentVariable},
    {"real_to_int", "if", 33, scriptRealToInt},
    {"real_to_string", "sfi", ScriptBuiltin::callsFunction, builtinRealToString},
    {"release_note", "-i", ScriptBuiltin::callsFunction, builtinNoteOff},
    {"reset_ksp_timer", "-", ScriptBuiltin::callsFunction, builtinResetTimer},
    {"reset_time_usec", "-", ScriptBuiltin::callsFunction, builtinResetTimer},
    {"round", "ff", ScriptBuiltin::callsFunction, builtinRound},
    {"save_array", "-vi", ScriptBuiltin::callsFunction, builtinSaveArray},
    {"search", "iai", ScriptBuiltin::callsFunction, builtinArrayFind},
    {"select_keyswitch", "-i", ScriptBuiltin::callsFunction, builtinSelectKeyswitch},
    {"set_bar_start", "-i", ScriptBuiltin::callsFunction, builtinSetBarStart},
    {"set_control_arr", "-iiii", ScriptBuiltin::callsFunction, builtinIgnore4},
    {"set_control_help", "-vs", ScriptBuiltin::callsFunction, builtinSetControlHelp},
    {"set_control_par", "-iii", ScriptBuiltin::callsFunction, builtinSetControlParameter},
    {"set_control_par_str", "-iis", ScriptBuiltin::callsFunction, builtinSetControlParameterText},
    {"set_controller", "-ii", ScriptBuiltin::callsFunction, builtinSetController},
    {"set_controller_hd", "-iiii", ScriptBuiltin::callsFunction, builtinSetControllerFine},
    {"set_effect_order", "-ia", ScriptBuiltin::callsFunction, builtinSetEffectOrder},
    {"set_event_mark", "-ii", ScriptBuiltin::callsFunction, builtinSetEventMark},
    {"set_event_par", "-iii", ScriptBuiltin::callsFunction, builtinSetEventParameter},
    {"set_event_par_arr", "-iiii", ScriptBuiltin::callsFunction, builtinSetEventParameterElement},
    {"set_event_param", "-iii", ScriptBuiltin::callsFunction, builtinSetEventParameter},
    {"set_fade_in", "-ii", ScriptBuiltin::callsFunction, builtinFadeIn},
    {"set_fade_out", "-iii", ScriptBuiltin::callsFunction, builtinFadeOut},
    {"set_key", "-ii", ScriptBuiltin::callsFunction, builtinChangeNote},
    {"set_key_color", "-ii", ScriptBuiltin::callsFunction, builtinSetKeyColour},
    {"set_key_display", "-iii", ScriptBuiltin::callsFunction, builtinSetKeyDisplay},
    {"set_key_name", "-is", ScriptBuiltin::callsFunction, builtinSetKeyName},
    {"set_key_selected", "-ii", ScriptBuiltin::callsFunction, builtinSetKeySelected},
    {"set_key_type", "-ii", ScriptBuiltin::callsFunction, builtinSetKeyType},
    {"set_knob_defval", "-vi", ScriptBuiltin::callsFunction, builtinSetKnobDefault},
    {"set_knob_label", "-vs", ScriptBuiltin::callsFunction, builtinSetDisplayText},
    {"set_knob_unit", "-vi", ScriptBuiltin::callsFunction, builtinSetKnobUnit},
    {"set_listener", "-ii", ScriptBuiltin::callsFunction, builtinIgnore2},
    {"set_menu_item_str", "-vis", ScriptBuiltin::callsFunction, builtinIgnore3},
    {"set_menu_item_value", "-vii", ScriptBuiltin::callsFunction, builtinIgnore3},
    {"set_menu_item_visibility", "-vii", ScriptBuiltin::callsFunction, builtinIgnore3},
    {"set_mod_dest", "-iiiii", ScriptBuiltin::callsFunction, builtinSetModDestination},
    {"set_mod_sources", "-iiii", ScriptBuiltin::callsFunction, builtinSetModSources},
    {"set_module_param", "-iiiii", 25, scriptSetModuleParameter},
    {"set_module_params", "-iiia", ScriptBuiltin::callsFunction, builtinSetModuleParameters},
    {"set_nrpn", "-ii", ScriptBuiltin::callsFunction, builtinSetNrpn},
    {"set_pan", "-iii", ScriptBuiltin::callsFunction, builtinChangePan},
    {"set_prop_param", "-iii", ScriptBuiltin::callsFunction, builtinSetPropertyParameter},
    {"set_rpn", "-ii", ScriptBuiltin::callsFunction, builtinSetRpn},
    {"set_script_title", "-s", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"set_skin_offset", "-i", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"set_table_steps_shown", "-vi", ScriptBuiltin::callsFunction, builtinIgnore2},
    {"set_text", "-vs", ScriptBuiltin::callsFunction, builtinSetDisplayText},
    {"set_tune", "-iii", ScriptBuiltin::callsFunction, builtinChangeTune},
    {"set_ui_height", "-i", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"set_ui_height_px", "-i", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"set_vel", "-ii", ScriptBuiltin::callsFunction, builtinChangeVelocity},
    {"set_vol", "-iii", ScriptBuiltin::callsFunction, builtinChangeVolume},
    {"set_waveform", "-viii", ScriptBuiltin::callsFunction, builtinSetWaveform},
    {"sh_left", "iii", 9, scriptShiftLeft},
    {"sh_right", "iii", 10, scriptShiftRight},
    {"sin", "ff", ScriptBuiltin::callsFunction, builtinSine},
    {"sort", "-vi", ScriptBuiltin::callsFunction, builtinArraySort},
    {"sqrt", "ff", ScriptBuiltin::callsFunction, builtinSquareRoot},
    {"still_playing", "ii", ScriptBuiltin::callsFunction, builtinEventStatus},
    {"stop_wait", "-ii", ScriptBuiltin::callsFunction, builtinEndDelay},
    {"string_find", "issi", ScriptBuiltin::callsFunction, builtinStringFind},
    {"string_length", "is", ScriptBuiltin::callsFunction, builtinStringLength},
    {"string_range", "ssii", ScriptBuiltin::callsFunction, builtinStringRange},
    {"tag_event", "-ii", ScriptBuiltin::callsFunction, builtinSetEventMark},
    {"tagged_events", "ii", ScriptBuiltin::callsFunction, builtinByMarks},
    {"tan", "ff", ScriptBuiltin::callsFunction, builtinTangent},
    {"ticks_to_ms", "ii", ScriptBuiltin::callsFunction, builtinTicksToMicroseconds},
    {"trigger_new_event", "i", ScriptBuiltin::callsFunction, builtinTriggerNewEvent},
    {"ui_button", "-v", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"ui_display", "-viii", ScriptBuiltin::callsFunction, builtinIgnore4},
    {"ui_file_selector", "-v", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"ui_knob", "-viii", ScriptBuiltin::callsFunction, builtinIgnore4},
    {"ui_label", "-vii", ScriptBuiltin::callsFunction, builtinIgnore3},
    {"ui_level_meter", "-v", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"ui_menu", "-v", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"ui_slider", "-vii", ScriptBuiltin::callsFunction, builtinIgnore3},
    {"ui_switch", "-v", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"ui_table", "-viii", ScriptBuiltin::callsFunction, builtinIgnore4},
    {"ui_text_edit", "-v", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"ui_value_edit", "-viii", ScriptBuiltin::callsFunction, builtinIgnore4},
    {"ui_waveform", "-vii", ScriptBuiltin::callsFunction, builtinIgnore3},
    {"untag_event", "-ii", ScriptBuiltin::callsFunction, builtinDeleteEventMark},
    {"usec_to_ppq", "ii", ScriptBuiltin::callsFunction, builtinMicrosecondsToTicks},
    {"voices_playing", "ii", ScriptBuiltin::callsFunction, builtinEventStatus},
    {"wait", "-i", ScriptBuiltin::callsFunction, builtinWait},
    {"wait_ticks", "-i", ScriptBuiltin::callsFunction, builtinWaitTicks},
    {"will_never_terminate", "-i", ScriptBuiltin::callsFunction, builtinIgnore1},
    {"zone_slice_length", "iii", ScriptBuiltin::callsFunction, builtinSliceLength},
    {"zone_slice_start", "iii", ScriptBuiltin::callsFunction, builtinSliceStart},
    {nullptr, nullptr, 0, nullptr},
};

/** The builtins the play edition lacks; its "set_module_param" is an ordinary call. */
const char* const drumOnlyBuiltins[] = {"acos",
                                        "asin",
                                        "atan",
                                        "ceil",
                                        "cos",
                                        "exp",
                                        "floor",
                                        "int_to_real",
                                        "log",
                                        "pow",
                                        "real_to_int",
                                        "real_to_string",
                                        "round",
                                        "sin",
                                        "sqrt",
                                        "tan",
                                        "array_find_difference",
                                        "array_find_max",
                                        "array_find_min",
                                        "array_find_range",
                                        "get_zone_id"};

// Includes the closing null row, so an array of this size has room for a copy of the table
// together with its terminator. For the play table it is an upper limit, not the number of rows.
constexpr int32_t numDrumBuiltins = static_cast<int32_t> (sizeof (drumBuiltins) / sizeof (drumBuiltins[0]));

/** The play edition's table: the drum edition's without its own rows, made once. */
struct PlayBuiltins
{
    // Rows are copied in their old order, so the grouping by first character that
    // findScriptBuiltin needs survives the filtering. Positions do not survive it, so a row index
    // found in one edition's table must not be used with the other's.
    PlayBuiltins() noexcept
    {
        // Next free place in rows. It falls one behind the source for each dropped row: acos at
        // position 14 is left out, so add_menu_item moves from 15 to 14.
        int32_t count = 0;

        for (const auto& row : drumBuiltins)
        {
            bool drumOnly = false;

            // The closing row has a null name, which strcmp cannot take, hence the test in front
            // of it. That row matches no name in the list and is copied like the kept ones, which
            // gives the new table its terminator.
            for (const char* name : drumOnlyBuiltins)
                drumOnly = drumOnly || (row.name != nullptr && std::strcmp (row.name, name) == 0);

            if (drumOnly)
                continue;

            rows[count] = row;

            // The drum row carries instruction number 25. The copy is switched to callsFunction
            // but keeps its function pointer, so the name still leads to scriptSetModuleParameter.
            // The change has to be made on the copy, because the drum edition goes on using the
            // source row.
            if (row.name != nullptr && std::strcmp (row.name, "set_module_param") == 0)
                rows[count].instruction = ScriptBuiltin::callsFunction;

            // The play edition draws from its own small generator.
            if (row.name != nullptr && std::strcmp (row.name, "random") == 0)
                rows[count].function = builtinRandomSmall;

            // Moving on only after a kept row leaves no gap. A gap would have a null name and end
            // the table early for code that reads up to the first one.
            ++count;
        }
    }

    // The initialiser leaves unused places with null names. They lie behind the copied terminator,
    // one for each dropped row, so the size of this array must not be taken for the number of
    // builtins.
    ScriptBuiltin rows[numDrumBuiltins] = {};
};

//==============================================================================
// Constants, grouped by the first character of the name (the lookup's probes rely on it).

const ScriptConstant drumConstants[] = {
    {"ALL_EVENTS", 0},
    {"ALL_GROUPS", -1},
    {"CC_AFTERTOUCH", 129},
    {"CC_FIRST_CV", 133},
    {"CC_PITCHBEND", 128},
    {"CONTROL_PAR_AUTOMATION_NAME", 1},
    {"CONTROL_PAR_DEFAULT_VALUE", 3},
    {"CONTROL_PAR_GRID_HEIGHT", 4},
    {"CONTROL_PAR_GRID_WIDTH", 5},
    {"CONTROL_PAR_GRID_X", 6},
    {"CONTROL_PAR_GRID_Y", 7},
    {"CONTROL_PAR_HEIGHT", 9},
    {"CONTROL_PAR_HELP", 10},
    {"CONTROL_PAR_HIDE", 11},
    {"CONTROL_PAR_MAX_VALUE", 12},
    {"CONTROL_PAR_MIN_VALUE", 14},
    {"CONTROL_PAR_MOUSE_BEHAVIOUR", 15},
    {"CONTROL_PAR_POS_X", 17},
    {"CONTROL_PAR_POS_Y", 18},
    {"CONTROL_PAR_TEXT", 20},
    {"CONTROL_PAR_UNIT", 22},
    {"CONTROL_PAR_VALUE", 23},
    {"CONTROL_PAR_VERTICAL", 24},
    {"CONTROL_PAR_WIDTH", 25},
    {"CONTROL_PAR_LABEL", 26},
    {"CONTROL_PAR_ALLOW_AUTOMATION", 0},
    {"CONTROL_PAR_BAR_COLOR", 0},
    {"CONTROL_PAR_BASEPATH", 0},
    {"CONTROL_PAR_BG_COLOR", 0},
    {"CONTROL_PAR_COLUMN_WIDTH", 0},
    {"CONTROL_PAR_DND_BEHAVIOUR", 0},
    {"CONTROL_PAR_FILEPATH", 0},
    {"CONTROL_PAR_FILE_TYPE", 0},
    {"CONTROL_PAR_FONT_TYPE", 0},
    {"CONTROL_PAR_KEY_ALT", 0},
    {"CONTROL_PAR_KEY_CONTROL", 0},
    {"CONTROL_PAR_KEY_SHIFT", 0},
    {"CONTROL_PAR_NONE", 0},
    {"CONTROL_PAR_NUM_ITEMS", 0},
    {"CONTROL_PAR_OFF_COLOR", 0},
    {"CONTROL_PAR_ON_COLOR", 0},
    {"CONTROL_PAR_OVERLOAD_COLOR", 0},
    {"CONTROL_PAR_PEAK_COLOR", 0},
    {"CONTROL_PAR_PICTURE", 0},
    {"CONTROL_PAR_PICTURE_STATE", 0},
    {"CONTROL_PAR_SELECTED_ITEM_IDX", 0},
    {"CONTROL_PAR_SHOW_ARROWS", 0},
    {"CONTROL_PAR_TEXTLINE", 0},
    {"CONTROL_PAR_TEXT_ALIGNMENT", 0},
    {"CONTROL_PAR_TEXTPOS_Y", 0},
    {"CONTROL_PAR_ZERO_LINE_COLOR", 0},
    {"EVENT_PAR_0", 1},
    {"EVENT_PARAM_0", 1},
    {"EVENT_PAR_1", 2},
    {"EVENT_PARAM_1", 2},
    {"EVENT_PAR_2", 3},
    {"EVENT_PARAM_2", 3},
    {"EVENT_PAR_3", 4},
    {"EVENT_PARAM_3", 4},
    {"EVENT_PAR_4", 5},
    {"EVENT_PARAM_4", 5},
    {"EVENT_PAR_5", 6},
    {"EVENT_PARAM_5", 6},
    {"EVENT_PAR_6", 7},
    {"EVENT_PARAM_6", 7},
    {"EVENT_PAR_7", 8},
    {"EVENT_PARAM_7", 8},
    {"EVENT_PAR_ALLOW_GROUP", 9},
    {"EVENT_PAR_ZONE_ID", 21},
    {"EVENT_PAR_ALT_MAPPING", 10},
    {"EVENT_PARAM_ALT_MAPPING", 10},
    {"EVENT_PAR_NOTE_LENGTH", 13},
    {"EVENT_PARAM_NOTE_LENGTH", 13},
    {"EVENT_PAR_PAN", 14},
    {"EVENT_PARAM_PAN", 14},
    {"EVENT_PAR_PLAY_POS", 15},
    {"EVENT_PARAM_PLAY_POS", 15},
    {"EVENT_PAR_START_POS", 16},
    {"EVENT_PARAM_START_POS", 16},
    {"EVENT_PAR_SOURCE", 17},
    {"EVENT_PARAM_SOURCE", 17},
    {"EVENT_PAR_TUNE", 18},
    {"EVENT_PARAM_TUNE", 18},
    {"EVENT_PAR_REVERSE", 24},
    {"EVENT_PARAM_REVERSE", 24},
    {"EVENT_PAR_ONE_SHOT", 25},
    {"EVENT_PARAM_ONE_SHOT", 25},
    {"EVENT_PAR_DELAY", 26},
    {"EVENT_PARAM_DELAY", 26},
    {"EVENT_PAR_CHAN", 11},
    {"EVENT_PAR_MIDI_CHANNEL", 11},
    {"EVENT_PAR_NOTE", 12},
    {"EVENT_PARAM_KEY", 12},
    {"EVENT_PAR_VELOCITY", 19},
    {"EVENT_PARAM_VEL", 19},
    {"EVENT_PAR_VOLUME", 20},
    {"EVENT_PARAM_VOL", 20},
    {"EVENT_PAR_REL_VELOCITY", 27},
    {"EVENT_PARAM_RELEASE_VEL", 27},
    {"EVENT_STATUS_INACTIVE", 0},
    {"EVENT_STATUS_NOTE_QUEUE", 1},
    {"FIRST_GROUP_MOD_SOURCE", 18},
    {"GET_FOLDER_FACTORY_DIR", 0},
    {"GET_FOLDER_INSTALL_DIR", 0},
    {"GET_FOLDER_LIBRARY_DIR", 0},
    {"GET_FOLDER_PATCH_DIR", 0},
    {"HIDE_PART_NOTHING", 0},
    {"HIDE_PART_VALUE", 1},
    {"HIDE_PART_TITLE", 2},
    {"HIDE_PART_MOD_LIGHT", 4},
    {"HIDE_PART_BG", 8},
    {"HIDE_WHOLE_CONTROL", 255},
    {"INST_ICON_ID", 0},
    {"INST_WALLPAPER_ID", 0},
    {"KEY_COLOR_RED", 0},
    {"KEY_COLOR_ORANGE", 1},
    {"KEY_COLOR_LIGHT_ORANGE", 2},
    {"KEY_COLOR_WARM_YELLOW", 3},
    {"KEY_COLOR_YELLOW", 4},
    {"KEY_COLOR_LIME", 5},
    {"KEY_COLOR_GREEN", 6},
    {"KEY_COLOR_MINT", 7},
    {"KEY_COLOR_TURQUOISE", 8},
    {"KEY_COLOR_CYAN", 9},
    {"KEY_COLOR_BLUE", 10},
    {"KEY_COLOR_PLUM", 11},
    {"KEY_COLOR_VIOLET", 12},
    {"KEY_COLOR_PURPLE", 13},
    {"KEY_COLOR_MAGENTA", 14},
    {"KEY_COLOR_FUCHSIA", 15},
    {"KEY_COLOR_DEFAULT", 16},
    {"KEY_COLOR_NONE", 16},
    {"KEY_COLOR_WHITE", 16},
    {"KEY_COLOR_BLACK", 17},
    {"KEY_COLOR_INACTIVE", 17},
    {"KEY_IS_CONTROL", 32},
    {"KNOB_UNIT_NONE", 0},
    {"KNOB_UNIT_DB", 1},
    {"KNOB_UNIT_HZ", 2},
    {"KNOB_UNIT_PERCENT", 3},
    {"KNOB_UNIT_MS", 4},
    {"KNOB_UNIT_OCT", 5},
    {"KNOB_UNIT_ST", 6},
    {"MARK_1", 1},
    {"MARK_2", 2},
    {"MARK_3", 4},
    {"MARK_4", 8},
    {"MARK_5", 16},
    {"MARK_6", 32},
    {"MARK_7", 64},
    {"MARK_8", 128},
    {"MARK_9", 256},
    {"MARK_10", 512},
    {"MARK_11", 1024},
    {"MARK_12", 2048},
    {"MARK_13", 4096},
    {"MARK_14", 8192},
    {"MARK_15", 16384},
    {"MARK_16", 32768},
    {"MARK_17", 65536},
    {"MARK_18", 131072},
    {"MARK_19", 262144},
    {"MARK_20", 524288},
    {"MARK_21", 1048576},
    {"MARK_22", 2097152},
    {"MARK_23", 4194304},
    {"MARK_24", 8388608},
    {"MARK_25", 16777216},
    {"MARK_26", 33554432},
    {"MARK_27", 67108864},
    {"MARK_28", 134217728},
    {"M_INST", -1},
    {"M_EFFECT", 0},
    {"M_FILTER", 0},
    {"M_GROUP", 0},
    {"M_MOD", 0},
    {"M_COND", 1024},
    {"M_MOD_SRC", 2048},
    {"M_ZONE", 4096},
    {"M_BUS", 1048576},
    {"M_MAPPING", 2097152},
    {"M_VGROUP", 4194304},
    {"M_MIDI", 16777216},
    {"M_DATA", 33554432},
    {"M_SCRIPT", 67108864},
    {"MOD_TARGET_INVERT_SOURCE", 0},
    {"MIDI_COMMAND_NOTE_OFF", 128},
    {"MIDI_COMMAND_NOTE_ON", 144},
    {"MIDI_COMMAND_POLY_AT", 160},
    {"MIDI_COMMAND_CC", 176},
    {"MIDI_COMMAND_NRPN", 176},
    {"MIDI_COMMAND_RPN", 176},
    {"MIDI_COMMAND_PROGRAM_CHANGE", 192},
    {"MIDI_COMMAND_MONO_AT", 208},
    {"MIDI_COMMAND_PITCH_BEND", 224},
    {"NI_KEY_TYPE_CONTROL", 32},
    {"NI_KEY_TYPE_DEFAULT", 16},
    {"NI_KEY_TYPE_NONE", 16},
    {"NI_CB_TYPE_INIT", 0},
    {"NI_CB_TYPE_NOTE", 1},
    {"NI_CB_TYPE_RELEASE", 2},
    {"NI_CB_TYPE_CONTROLLER", 3},
    {"NI_CB_TYPE_LISTENER", 4},
    {"NI_CB_TYPE_RPN", 5},
    {"NI_CB_TYPE_NRPN", 6},
    {"NI_CB_TYPE_PGS", 8},
    {"NI_CB_TYPE_POLY_AT", 13},
    {"NI_CB_TYPE_PROGRAM_CHANGE", 14},
    {"NI_CB_TYPE_UI_CONTROL", 18},
    {"NI_CB_TYPE_ASYNC_OUT", -1},
    {"NI_CB_TYPE_UI_UPDATE", -1},
    {"NI_CB_TYPE_PERSISTENCE_CHANGED", -1},
    {"NI_ASYNC_EXIT_STATUS", 0},
    {"NI_ASYNC_ID", 0},
    {"NI_BUS_OFFSET", 0},
    {"NI_FILE_TYPE_ARRAY", 0},
    {"NI_FILE_TYPE_AUDIO", 0},
    {"NI_FILE_TYPE_MIDI", 0},
    {"NI_MATH_E", 1076754516},
    {"NI_MATH_PI", 1078530011},
    {"NI_SIGNAL_TRANSP_STOP", 0},
    {"NI_SIGNAL_TRANSP_START", 1},
    {"NI_SIGNAL_TIMER_BEAT", 2},
    {"NI_SIGNAL_TIMER_MS", 3},
    {"NO_SYS_SCRIPT_GROUP_START", 0},
    {"NO_SYS_SCRIPT_PEDAL", 0},
    {"NO_SYS_SCRIPT_RLS_TRIG", 0},
    {"PH_CONDITION", 100000},
    {"PH_MOD_ROUTING", 100000},
    {"PH_MOD_SRC", 100000},
    {"PH_ZONE", 100000},
    {"PERSIST_NONE", 0},
    {"PERSIST_SONG", 1},
    {"PERSIST_PATCH", 2},
    {"PROP_MIDI_CC", 2},
    {"PROP_DEFAULT", 3},
    {"PROP_GROUP", 8},
    {"PROP_MAX", 12},
    {"PROP_METER_HISTORY", 13},
    {"PROP_MIN", 14},
    {"PROP_NON_REALTIME", 16},
    {"PROP_SET_BY", 19},
    {"PROP_NAME", 20},
    {"PROP_REMOTE_ID", 21},
    {"PROP_UNITS", 22},
    {"PROP_VALUE_TEXT", 26},
    {"PROP_SCALING_DB", -1},
    {"REF_GROUP_IDX", 0},
    {"RPN_ADDRESS", 0},
    {"RPN_VALUE", 0},
    {"SET_BY_GUI", 1},
    {"SET_BY_HOST", 2},
    {"SET_BY_PATCH", 4},
    {"SET_BY_SCRIPT", 8},
    {"SET_BY_SONG", 16},
    {"SET_BY_REMOTE_AUTO", 32},
    {"TAG_1", 1},
    {"TAG_2", 2},
    {"TAG_3", 4},
    {"TAG_4", 8},
    {"TAG_5", 16},
    {"TAG_6", 32},
    {"TAG_7", 64},
    {"TAG_8", 128},
    {"TAG_9", 256},
    {"TAG_10", 512},
    {"TAG_11", 1024},
    {"TAG_12", 2048},
    {"TAG_13", 4096},
    {"TAG_14", 8192},
    {"TAG_15", 16384},
    {"TAG_16", 32768},
    {"UI_WAVEFORM_TABLE_IS_BIPOLAR", 0},
    {"UI_WAVEFORM_USE_MIDI_DRAG", 0},
    {"UI_WAVEFORM_USE_SLICES", 0},
    {"UI_WAVEFORM_USE_TABLE", 0},
    {"UI_WF_PROP_FLAGS", 0},
    {"UI_WF_PROP_MIDI_DRAG_START_NOTE", 0},
    {"UI_WF_PROP_PLAY_CURSOR", 0},
    {"UI_WF_PROP_TABLE_IDX_HIGHLIGHT", 0},
    {"UI_WF_PROP_TABLE_VAL", 0},
    {"VCC_MONO_AT", 129},
    {"VCC_PITCH_BEND", 128},
    {"VALUE_EDIT_MODE_NOTE_NAMES", 0},
    {nullptr, 0},
};

// The closing null entry is counted as well, so the play edition's copy has room for it.
constexpr int32_t numDrumConstants =
    static_cast<int32_t> (sizeof (drumConstants) / sizeof (drumConstants[0]));

/** The play edition's constants: the drum edition's without the real constants and the value-text
    property; its controls have no label parameter. Made once. */
struct PlayConstants
{
    // Filters like PlayBuiltins does: the order is kept for the sake of the probes in
    // lookupConstant, and count moves on only after a kept entry.
    PlayConstants() noexcept
    {
        int32_t count = 0;

        for (const auto& constant : drumConstants)
        {
            // Once dropped, these names are unknown in the play edition: NI_MATH_PI, for example,
            // begins with none of the prefixes that lookupConstant accepts, so looking it up gives
            // null. The null test in front shields strcmp from the closing entry, which must pass
            // through and be copied.
            if (constant.name != nullptr && (std::strcmp (constant.name, "NI_MATH_E") == 0 ||
                                             std::strcmp (constant.name, "NI_MATH_PI") == 0 ||
                                             std::strcmp (constant.name, "PROP_VALUE_TEXT") == 0))
                continue;

            rows[count] = constant;

            // The name stays known, so a script that uses it still resolves, but its value goes
            // from 26 to 0, the value that CONTROL_PAR_PICTURE and a number of other control
            // parameters carry in both editions.
            if (constant.name != nullptr && std::strcmp (constant.name, "CONTROL_PAR_LABEL") == 0)
                rows[count].value = 0;

            ++count;
        }
    }

    // Three places remain unused after the terminator, one for each name left out above.
    ScriptConstant rows[numDrumConstants] = {};
};

// Walks up to the null name, so the table must have one, and the result does not include it. The
// length has to be found this way because the lookup gets tables of different lengths through a
// bare pointer.
int32_t countConstants (const ScriptConstant* table) noexcept
{
    int32_t count = 0;

    while (table[count].name != nullptr)
        ++count;

    return count;
}

// The name is a slice of given length and needs no terminator, whereas the prefix must be an
// ordinary zero-terminated string.
bool startsWith (const char* name, int32_t length, const char* prefix) noexcept
{
    const auto prefixLength = static_cast<int32_t> (std::strlen (prefix));
    // The length test has to come first, as it keeps memcmp from reading past the slice: ENV_ with
    // 4 characters is turned down against the 9 of ENV_TYPE_ without a comparison. A name that
    // consists of the prefix alone is accepted.
    return length >= prefixLength && std::memcmp (name, prefix, static_cast<std::size_t> (prefixLength)) == 0;
}

// Tells whether a table name equals a slice of script text in full, with upper and lower case kept
// apart.
bool nameEquals (const char* candidate, const char* name, int32_t length) noexcept
{
    // strncmp alone would also accept a longer table name that starts with the slice. The 13
    // characters of get_event_par also open get_event_param, but candidate[13] is zero in the
    // first and 'a' in the second. That character is read only after the first part has matched,
    // when the candidate is known to reach that far, provided the slice itself holds no zero
    // character.
    return std::strncmp (candidate, name, static_cast<std::size_t> (length)) == 0 && candidate[length] == 0;
}
} // namespace

//==============================================================================
void cellAsText (ScriptCallContext& context, int32_t cellIndex) noexcept
{
    // Gives a number cell a text form in place, so that a following cellText finds a string there.
    // It has to run before cellText wherever an argument may be either a number or a text.
    auto& cell = context.cells[cellIndex];

    // Text is left where it is: the cell goes on referring to its own variable and no slot is
    // written.
    if (cell.reference != nullptr && cell.reference->isText())
        return;

    // The slot has the same number as the cell, so converting one argument does not disturb the
    // text of another. A cell at position 3 with the value 42 is written to textSlots[3] and then
    // refers to element 3 of the text register. The number in the cell stays, but a link to a
    // number variable is replaced.
    formatInt (context.textSlots[cellIndex], cell.value);
    cell.reference = &context.textRegister;
    // From here on the index counts elements of the text register and no longer those of the
    // former variable. Reference and index must change together, or cellText would pick the wrong
    // element.
    cell.index = cellIndex;
}

// Presents the text slots as one text variable with an element per cell. Temporary strings and the
// script's own text variables can then be read through the same path in cellText.
ScriptCallContext::ScriptCallContext() noexcept
{
    textRegister.kind = 2;
    textRegister.count = numCells;
    // This is the first character of the first slot; the others follow it and are reached in steps
    // of textSize. The address lies inside the context itself, so a memberwise copy of a context
    // would still point at the slots of its source.
    textRegister.texts = &textSlots[0][0];
}

// Answers with an empty string, not null, when there is no text to read, so callers can use the
// result without a test. A number cell counts as having no text, even if its value is not zero.
const char* ScriptCallContext::cellText (int32_t cellIndex) const noexcept
{
    const auto& cell = cells[cellIndex];
    const auto* variable = cell.reference;

    // The reference is tested before anything is read through it, and the storage and range tests
    // come before an address is formed from them.
    if (variable == nullptr || !variable->isText() || variable->texts == nullptr ||
        !variable->holdsIndex (cell.index))
        return "";

    // Texts lie in blocks of fixed size, so element 2 begins 2 * textSize characters in. The
    // result points into the variable's storage without a copy, so it holds good only until that
    // text is overwritten or released.
    return variable->texts + static_cast<std::size_t> (cell.index) * ScriptVariable::textSize;
}

// Turns a cell into a text cell, whatever it held before. The cell ends up referring to its own
// slot and not to the caller's buffer.
void ScriptCallContext::setCellText (int32_t cellIndex, const char* text) noexcept
{
    copyText (textSlots[cellIndex], text, ScriptVariable::maxTextLength);
    // The first character is read back from the slot, so the copy has to be made before this line.
    // Its code becomes the number of the cell: the text "Abc" gives 65. The cast fixes the sign
    // whatever plain char is on the platform, so a byte of 200 gives -56.
    cells[cellIndex] = {static_cast<signed char> (textSlots[cellIndex][0]), cellIndex, &textRegister};
}

//==============================================================================
const ScriptBuiltin* getScriptBuiltins (Edition edition) noexcept
{
    // The play edition is the special case; any other edition gets the drum table, which is
    // constant data and needs no building.
    if (edition != Edition::play)
        return drumBuiltins;

    // Built on the first request for the play edition and kept until the program ends, so the
    // returned pointer stays valid and later calls return the same one. C++ lets a single thread
    // run the initialisation while others wait for it.
    static const PlayBuiltins play;
    return play.rows;
}

// The terminator is not counted, so valid positions run from 0 to the result minus 1. Each call
// walks the whole table, so a caller that needs the number often does better to keep it.
int32_t getNumScriptBuiltins (const ScriptBuiltin* table) noexcept
{
    int32_t count = 0;

    while (table[count].name != nullptr)
        ++count;

    return count;
}

// Returns a position in the table that was passed in, or -1 when the name is null, empty or
// unknown. The name may be a slice of script text without a terminator.
int32_t findScriptBuiltin (const ScriptBuiltin* table, const char* name, int32_t length) noexcept
{
    if (name == nullptr || length <= 0)
        return -1;

    const int32_t count = getNumScriptBuiltins (table);
    // Compared as unsigned, because plain char may be signed and a byte from 128 upwards would
    // then sort before the letters.
    const auto first = static_cast<unsigned char> (name[0]);
    int32_t start = 0;

    // A leap is taken only onto a row whose first character is below the wanted one, so the wanted
    // group always lies ahead. For abs in the drum table, the rows at 128, 64, 32 and 16 already
    // begin with 'a' or later, but row 8 begins with 'R', so start becomes 8 and the scan meets
    // abs at 13. The test against count keeps the probe off the terminator, whose name is null.
    for (int32_t probe = 128; probe >= 8; probe /= 2)
        if (start + probe < count && static_cast<unsigned char> (table[start + probe].name[0]) < first)
            start += probe;

    // The scan does not stop at the end of the letter's group, so an unknown name costs a
    // comparison with each remaining row. If a name stood in the table twice, the first row would
    // be found.
    for (int32_t i = start; i < count; ++i)
        if (nameEquals (table[i].name, name, length))
            return i;

    return -1;
}

const ScriptConstant* getScriptConstants (Edition edition) noexcept
{
    if (edition != Edition::play)
        return drumConstants;

    // Created once on first use, like the play table of builtins, so pointers to its entries stay
    // valid for the rest of the run.
    static const PlayConstants play;
    return play.rows;
}

const ScriptConstant* lookupConstant (const char* name, int32_t length) noexcept
{
    // Uses the table of the edition in force at the time of the call. The overload below lets a
    // caller name the table itself, whatever that edition is.
    return lookupConstant (getScriptConstants (getEdition()), name, length);
}

// Returns a pointer into the table, not a copy, or null when the name is unknown.
const ScriptConstant* lookupConstant (const ScriptConstant* table, const char* name, int32_t length) noexcept
{
    if (name == nullptr || length <= 0)
        return nullptr;

    // Names are stored without the leading sign, so one is removed, and pointer and length must
    // change together: $MARK_3 with length 7 becomes MARK_3 with length 6 and yields 4. Both signs
    // are treated alike, a name without a sign works as well, and a second sign would stay and
    // make the lookup fail.
    if (name[0] == '$' || name[0] == '%')
    {
        ++name;
        --length;

        // A sign on its own leaves nothing to look up, and reading name[0] further down would go
        // past the end of the slice.
        if (length <= 0)
            return nullptr;
    }

    const int32_t count = countConstants (table);
    const auto first = static_cast<unsigned char> (name[0]);
    int32_t start = 0;

    // The steps are 142, 71, 35, 17 and 8; the next would be 4, which ends the loop. The rule for
    // leaping is that of findScriptBuiltin, so a new entry must go into the group of its letter. A
    // name with T placed among the C entries could be leapt over and never found.
    for (int32_t probe = 142; probe > 4; probe /= 2)
        if (start + probe < count && static_cast<unsigned char> (table[start + probe].name[0]) < first)
            start += probe;

    // Inside a group the names are not sorted, for instance CONTROL_PAR_LABEL comes after
    // CONTROL_PAR_WIDTH, so the scan cannot stop early at a greater name.
    for (int32_t i = start; i < count; ++i)
        if (nameEquals (table[i].name, name, length))
            return &table[i];

    // Families of names that are accepted without entries of their own. They are tried after the
    // table, so an entry with the exact name would take precedence.
    static const char* const acceptedPrefixes[] = {"EFFECT_TYPE_",   "ENGINE_PAR_",  "ENV_TYPE_",
                                                   "FILTER_TYPE_",   "INTMOD_TYPE_", "LFO_TYPE_",
                                                   "START_CRITERIA_"};

    // All these names share the first entry, which is ALL_EVENTS with the value 0 in both
    // editions, so whatever follows ENV_TYPE_ reads as 0. Callers should therefore use the value
    // of the result and not its name. An entry placed ahead of ALL_EVENTS would change what all
    // these names are worth.
    for (const char* prefix : acceptedPrefixes)
        if (startsWith (name, length, prefix))
            return &table[0];

    // Null means that the name is not a constant. Many known constants have the value 0, so
    // callers must test the pointer and not the value.
    return nullptr;
}
} // namespace OndrelEngine
