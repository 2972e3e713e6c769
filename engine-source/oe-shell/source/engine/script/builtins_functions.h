/*
 * Fixes how a builtin reads its arguments from a stack of cells and hands back its result, and
 * declares the builtins themselves. A builtin receives the call context and, by reference, the
 * index of the top cell; its n arguments are the top n cells, the last one uppermost. The reading
 * helpers take the index by value, while result, realResult and textResult move it to the first
 * argument's cell and write there. Arguments therefore have to be read before the result call, and
 * a builtin without a result must lower the index itself. No helper checks n, so the same count
 * has to be used throughout one builtin.
 */
#pragma once

#include <engine/script/script_builtins.h>

#include <cstdint>
#include <cstring>

namespace OndrelEngine
{
class ScriptRuntime;
struct ScriptEvent;

/** Helpers shared by the builtin functions: argument k (1-based) of n sits at stackIndex + k - n. */
namespace BuiltinArgs
{
// With the index at 10 and n = 3, arguments 1, 2 and 3 are cells 8, 9 and 10. The reference stays
// bound to that cell when the caller later changes its own index, so a builtin may pop first and
// go on using it.
inline ScriptCell& cell (ScriptCallContext& context, int32_t index, int32_t k, int32_t n) noexcept
{
    return context.cells[index + k - n];
}

// Returns the raw value field without looking at the cell's reference or type. For a real argument
// this gives its bit pattern, not a converted number.
inline int32_t integer (ScriptCallContext& context, int32_t index, int32_t k, int32_t n) noexcept
{
    return context.cells[index + k - n].value;
}

// Reals share the 32-bit value field with integers, so they are reinterpreted and not converted:
// the bits 0x3f800000 become 1.0.
inline float bitsToReal (int32_t bits) noexcept
{
    float value;
    // memcpy is the defined way to reread the bits; casting the pointer would break the aliasing
    // rules.
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// Inverse of bitsToReal, needed because setCellValue is handed an integer. A plain cast would
// store 1 for 1.5 and lose the fraction.
inline int32_t realToBits (float value) noexcept
{
    int32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

// The argument must already hold real bits. An integer 1 read this way would come out as a tiny
// subnormal number, not as 1.0.
inline float real (ScriptCallContext& context, int32_t index, int32_t k, int32_t n) noexcept
{
    return bitsToReal (context.cells[index + k - n].value);
}

/** Leaves an integer (or real bits) result in the first argument's cell. */
inline void result (ScriptCallContext& context, int32_t& index, int32_t n, int32_t value) noexcept
{
    // Pops n cells and keeps one for the result: index 10 with n = 3 becomes 8. With n = 0 nothing
    // is popped and the index grows to 11, which pushes a new cell.
    index = index - n + 1;
    // The value was passed by copy, so it may have been computed from the very cell overwritten
    // here.
    context.setCellValue (index, value);
}

// Stores the bits and leaves no mark that they are real; whoever reads the cell must know the
// signature.
inline void realResult (ScriptCallContext& context, int32_t& index, int32_t n, float value) noexcept
{
    result (context, index, n, realToBits (value));
}

/** Leaves a text result in the first argument's cell (the text may be one of the argument cells'). */
void textResult (ScriptCallContext& context, int32_t& index, int32_t n, const char* text) noexcept;

/** The text of argument k after cellAsText. */
const char* text (ScriptCallContext& context, int32_t index, int32_t k, int32_t n) noexcept;

/** The variable of an argument cell when it holds integers, else null. */
inline ScriptVariable* integerVariable (const ScriptCell& argument) noexcept
{
    // The reference is null when the argument is a plain value and not a variable.
    auto* variable = argument.reference;
    // Callers take a non-null return as leave to use the integers pointer without testing it
    // again. Kind 2 is the one the text key functions use, so text variables give null here.
    return variable != nullptr && variable->kind <= 1 && variable->integers != nullptr ? variable : nullptr;
}

// To be called after the variable's integers have been changed, so that the control is told when
// the new values are in place.
inline void tellControl (ScriptVariable* variable) noexcept
{
    // Both tests are needed: a variable need not have a control attached.
    if (variable != nullptr && variable->control != nullptr)
        variable->control->variableChanged();
}

/** True while a directly started callback runs. */
inline bool isDirect (const ScriptCallContext& context) noexcept
{
    // The persistence code passes this flag on to the runtime with each change it reports.
    return context.direct;
}
} // namespace BuiltinArgs

/** Drops the arguments of a row with no effect; a result is 0 or the empty text by its signature.
    The variants differ only in the argument count. */
void builtinIgnore0 (ScriptCallContext&, int32_t&) noexcept;
// Lowers the index by one and writes no cell, so it suits a row whose signature has no result.
void builtinIgnore1 (ScriptCallContext&, int32_t&) noexcept;
void builtinIgnore2 (ScriptCallContext&, int32_t&) noexcept;
void builtinIgnore3 (ScriptCallContext&, int32_t&) noexcept;
void builtinIgnore4 (ScriptCallContext&, int32_t&) noexcept;
void builtinIgnore5 (ScriptCallContext&, int32_t&) noexcept;
// The zero variants leave one integer cell behind, so the stack changes by 1 - n: this one grows
// it by a cell, and builtinZero1 keeps the height.
void builtinZero0 (ScriptCallContext&, int32_t&) noexcept;
void builtinZero1 (ScriptCallContext&, int32_t&) noexcept;
void builtinZero2 (ScriptCallContext&, int32_t&) noexcept;
void builtinZero3 (ScriptCallContext&, int32_t&) noexcept;
void builtinZero4 (ScriptCallContext&, int32_t&) noexcept;
void builtinZero5 (ScriptCallContext&, int32_t&) noexcept;
// Leaves a text cell instead of an integer one, for rows whose signature promises a text.
void builtinEmptyText1 (ScriptCallContext&, int32_t&) noexcept;
void builtinEmptyText2 (ScriptCallContext&, int32_t&) noexcept;

// One shared signature lets the builtins be called through the same function pointer type. The
// macro brings its own semicolon, so the rows below have none, and it is undefined after the last
// row to keep the name from reaching files that include this header.
#define OE_BUILTIN(name) void name (ScriptCallContext& context, int32_t& index) noexcept;

// General: timing, maths, arrays, texts, persistence, messages.
OE_BUILTIN (builtinBarPosTicks)
OE_BUILTIN (builtinBarPosMicroseconds)
OE_BUILTIN (builtinUptimeMilliseconds)
OE_BUILTIN (builtinTimerMicroseconds)
OE_BUILTIN (builtinSongPositionTicks)
OE_BUILTIN (builtinRecallingState)
OE_BUILTIN (builtinResetTimer)
OE_BUILTIN (builtinSetBarStart)
OE_BUILTIN (builtinMicrosecondsToTicks)
OE_BUILTIN (builtinTicksToMicroseconds)
OE_BUILTIN (builtinArcCosine)
OE_BUILTIN (builtinArcSine)
OE_BUILTIN (builtinArcTangent)
OE_BUILTIN (builtinCosine)
OE_BUILTIN (builtinSine)
OE_BUILTIN (builtinTangent)
OE_BUILTIN (builtinExponential)
OE_BUILTIN (builtinLogarithm)
OE_BUILTIN (builtinSquareRoot)
OE_BUILTIN (builtinRound)
OE_BUILTIN (builtinCeiling)
OE_BUILTIN (builtinFloor)
OE_BUILTIN (builtinPower)
OE_BUILTIN (builtinLowByte)
OE_BUILTIN (builtinHighByte)
OE_BUILTIN (builtinInRange)
OE_BUILTIN (builtinRandom)
OE_BUILTIN (builtinRandomSmall)
OE_BUILTIN (builtinArrayCopy)
OE_BUILTIN (builtinArrayFill)
OE_BUILTIN (builtinArrayEqual)
OE_BUILTIN (builtinArrayFind)
OE_BUILTIN (builtinArrayFindRange)
OE_BUILTIN (builtinArrayFindMax)
OE_BUILTIN (builtinArrayFindMin)
OE_BUILTIN (builtinArrayFindDifference)
OE_BUILTIN (builtinArrayLength)
OE_BUILTIN (builtinArraySort)
OE_BUILTIN (builtinArraySum)
OE_BUILTIN (builtinCharacterCode)
OE_BUILTIN (builtinStringLength)
OE_BUILTIN (builtinStringFind)
OE_BUILTIN (builtinStringRange)
OE_BUILTIN (builtinRealToString)
OE_BUILTIN (builtinMessage)
OE_BUILTIN (builtinOutputChannelName)
OE_BUILTIN (builtinCreateKey)
OE_BUILTIN (builtinKeyExists)
OE_BUILTIN (builtinGetKeyValue)
OE_BUILTIN (builtinSetKeyValue)
OE_BUILTIN (builtinGetTextKeyValue)
OE_BUILTIN (builtinSetTextKeyValue)
OE_BUILTIN (builtinReadPersistentVariable)
OE_BUILTIN (builtinMakePerformanceView)

// Events, waits, keys and chords.
OE_BUILTIN (builtinByMarks)
OE_BUILTIN (builtinChangeNote)
OE_BUILTIN (builtinChangeVelocity)
OE_BUILTIN (builtinChangeVolume)
OE_BUILTIN (builtinChangeTune)
OE_BUILTIN (builtinChangePan)
OE_BUILTIN (builtinFadeIn)
OE_BUILTIN (builtinFadeOut)
OE_BUILTIN (builtinFadeOutAfter)
OE_BUILTIN (builtinNoteOff)
OE_BUILTIN (builtinPlayNote)
OE_BUILTIN (builtinTriggerNewEvent)
OE_BUILTIN (builtinIgnoreEvent)
OE_BUILTIN (builtinIgnoreController)
OE_BUILTIN (builtinEventStatus)
OE_BUILTIN (builtinGetEventIds)
OE_BUILTIN (builtinGetEventParameter)
OE_BUILTIN (builtinGetEventParameterElement)
OE_BUILTIN (builtinSetEventParameter)
OE_BUILTIN (builtinSetEventParameterElement)
OE_BUILTIN (builtinGetEventMarks)
OE_BUILTIN (builtinSetEventMark)
OE_BUILTIN (builtinDeleteEventMark)
OE_BUILTIN (builtinAllowGroup)
OE_BUILTIN (builtinDisallowGroup)
OE_BUILTIN (builtinGroupOn)
OE_BUILTIN (builtinGroupOff)
OE_BUILTIN (builtinAutoReleaseChildNotes)
OE_BUILTIN (builtinSetController)
OE_BUILTIN (builtinSetControllerFine)
OE_BUILTIN (builtinSetRpn)
OE_BUILTIN (builtinSetNrpn)
OE_BUILTIN (builtinWait)
OE_BUILTIN (builtinWaitTicks)
OE_BUILTIN (builtinWaitBlocks)
OE_BUILTIN (builtinEndDelay)
OE_BUILTIN (builtinPrintActiveEvents)
OE_BUILTIN (builtinGetKeyColour)
OE_BUILTIN (builtinGetKeyType)
OE_BUILTIN (builtinGetKeyName)
OE_BUILTIN (builtinSetKeyColour)
OE_BUILTIN (builtinSetKeyDisplay)
OE_BUILTIN (builtinSetKeyName)
OE_BUILTIN (builtinSetKeySelected)
OE_BUILTIN (builtinSetKeyType)
OE_BUILTIN (builtinSelectKeyswitch)
OE_BUILTIN (builtinIdentifyChord)
OE_BUILTIN (builtinIdentifyChordAndBass)
OE_BUILTIN (builtinIdentifyInterval)

// User-interface controls at run time.
OE_BUILTIN (builtinPropDecibels)
OE_BUILTIN (builtinPropExponential)
OE_BUILTIN (builtinPropLinear)
OE_BUILTIN (builtinSetKnobUnit)
OE_BUILTIN (builtinSetKnobDefault)
OE_BUILTIN (builtinSetDisplayText)
OE_BUILTIN (builtinGetUiId)
OE_BUILTIN (builtinSetControlParameter)
OE_BUILTIN (builtinSetControlParameterText)
OE_BUILTIN (builtinGetControlParameter)
OE_BUILTIN (builtinGetControlParameterText)
OE_BUILTIN (builtinSetPropertyParameter)
OE_BUILTIN (builtinGetPropertyParameter)
OE_BUILTIN (builtinHidePart)
OE_BUILTIN (builtinSetControlHelp)
OE_BUILTIN (builtinAddTextLine)
OE_BUILTIN (builtinAddStep)
OE_BUILTIN (builtinPropBoolean)
OE_BUILTIN (builtinPropStepped)
OE_BUILTIN (builtinPropText)
OE_BUILTIN (builtinPropMeter)
OE_BUILTIN (builtinPropWaveform)
OE_BUILTIN (builtinPropSquared)

// Instrument structure, MIDI files and data files.
OE_BUILTIN (builtinFindGroup)
OE_BUILTIN (builtinFindMapping)
OE_BUILTIN (builtinFindZone)
OE_BUILTIN (builtinFindModuleParameter)
OE_BUILTIN (builtinGetModuleParameter)

OE_BUILTIN (builtinGetModuleParameters)
OE_BUILTIN (builtinSetModuleParameters)
OE_BUILTIN (builtinSetModDestination)
OE_BUILTIN (builtinSetModSources)
OE_BUILTIN (builtinGetNumZones)
OE_BUILTIN (builtinGetSliceLength)
OE_BUILTIN (builtinGetSampleLength)
OE_BUILTIN (builtinNumSlices)
OE_BUILTIN (builtinSliceStart)
OE_BUILTIN (builtinSliceLength)
OE_BUILTIN (builtinGetPurgeState)
OE_BUILTIN (builtinPurgeGroup)
OE_BUILTIN (builtinGroupName)
OE_BUILTIN (builtinSetEffectOrder)
OE_BUILTIN (builtinAttachLevelMeter)
OE_BUILTIN (builtinAttachMeter)
OE_BUILTIN (builtinAttachWaveform)
OE_BUILTIN (builtinAttachZone)
OE_BUILTIN (builtinSetWaveform)
OE_BUILTIN (builtinLoadMidiFile)
OE_BUILTIN (builtinMidiFileName)
OE_BUILTIN (builtinMidiNumTracks)
OE_BUILTIN (builtinMidiNumEvents)
OE_BUILTIN (builtinMidiBarTicks)
OE_BUILTIN (builtinMidiFirst)
OE_BUILTIN (builtinMidiLast)
OE_BUILTIN (builtinMidiNext)
OE_BUILTIN (builtinMidiPrevious)
OE_BUILTIN (builtinMidiNextAt)
OE_BUILTIN (builtinMidiPreviousAt)
OE_BUILTIN (builtinMidiEvent)
OE_BUILTIN (builtinMidiFindEvent)
OE_BUILTIN (builtinMidiFindEventAt)
OE_BUILTIN (builtinMidiPosition)
OE_BUILTIN (builtinMidiByteOne)
OE_BUILTIN (builtinMidiByteTwo)
OE_BUILTIN (builtinMidiChannel)
OE_BUILTIN (builtinMidiCommand)
OE_BUILTIN (builtinMidiTrackIndex)
OE_BUILTIN (builtinMidiIndex)
OE_BUILTIN (builtinMidiNoteLength)
OE_BUILTIN (builtinLoadArray)
OE_BUILTIN (builtinSaveArray)

#undef OE_BUILTIN

/** Chord classification of a 24-bit pitch-class word (class k sets bits k and k + 12) with a
    preferred bass class: the chord type (0..14, -1 when no root was examined) and its root. */
int32_t classifyChord (uint32_t classes, int32_t preferredBass, int32_t& root) noexcept;
} // namespace OndrelEngine
