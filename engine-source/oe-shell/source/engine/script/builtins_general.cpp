/*
 * Carries out the builtins for timing, maths, arrays, texts, messages and persistent keys on the
 * cells of a call context. A typical one reads its arguments, computes, and ends in a result
 * helper that moves the index; those without a result read or bind their cells and then pop.
 * Engine time and tempo come through the runtime, and a missing runtime or engine gives a neutral
 * value. Array functions write straight into the variable's integers and then tell its control,
 * while the persistent key setters report to the runtime instead. Work shared by several builtins
 * sits in small helpers in unnamed namespaces.
 */
#include <engine/script/builtins_functions.h>

#include <engine/engine_context.h>
#include <engine/engine_output.h>
#include <engine/engine_text.h>
#include <engine/random.h>
#include <engine/script_runtime.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace OndrelEngine
{
using namespace BuiltinArgs;

//==============================================================================
// Shared helpers.

void BuiltinArgs::textResult (ScriptCallContext& context, int32_t& index, int32_t n,
                              const char* text) noexcept
{
    // The text is copied out before the index moves or a cell is written, because it may live in
    // the cell that setCellText is about to overwrite. Null counts as the empty text.
    char copy[ScriptVariable::textSize];
    copyText (copy, text != nullptr ? text : "", ScriptVariable::maxTextLength);
    index = index - n + 1;
    context.setCellText (index, copy);
}

const char* BuiltinArgs::text (ScriptCallContext& context, int32_t index, int32_t k, int32_t n) noexcept
{
    // The cell is turned into text in place first, so a number passed as an argument works too.
    // The pointer refers to storage in the context and must be used up before that cell is written
    // again.
    cellAsText (context, index + k - n);
    return context.cellText (index + k - n);
}

namespace
{
// The count is a template argument, so one body serves all the builtinIgnore functions.
template <int N> void ignore (ScriptCallContext&, int32_t& index) noexcept
{
    index -= N;
}

// For N = 0 this raises the index by one, because a result cell is owed although nothing was
// passed.
template <int N> void zero (ScriptCallContext& context, int32_t& index) noexcept
{
    result (context, index, N, 0);
}

template <int N> void emptyText (ScriptCallContext& context, int32_t& index) noexcept
{
    textResult (context, index, N, "");
}

// A non-null return also proves that context.runtime is not null. Callers below rely on this and
// use the runtime without a second test.
EngineContext* engineOf (const ScriptCallContext& context) noexcept
{
    return context.runtime != nullptr ? context.runtime->getEngineContext() : nullptr;
}

/** The position inside the bar in beats, 0 without an engine context. */
double barPosition (const ScriptCallContext& context) noexcept
{
    const auto* engine = engineOf (context);

    if (engine == nullptr)
        return 0.0;

    // The bar length is in beats, the same unit as the position it divides below.
    const double length = context.runtime->barLengthBeats;

    // Written as a negated comparison so that a NaN length is caught along with zero and negative
    // ones; fmod by zero would give NaN.
    if (!(length > 0.0))
        return 0.0;

    // The position at the start of the block is advanced by blockOffset frames, which makes the
    // result exact within the block. With a length of 4 and 9.5 beats since the bar start this
    // gives 1.5.
    double p = std::fmod (
        engine->blockOffset * engine->beatsPerSample + engine->beatPosition - engine->barStart, length);

    // fmod keeps the sign of its first operand, so a position before the bar start comes out
    // negative: -1 in a bar of 4 becomes 3. After this step the position is not below zero.
    if (p < 0.0)
        p += length;

    return p;
}

/** Seconds per frame in double precision: the float period is a little off for most rates, enough
    to truncate whole milliseconds one short. */
double secondsPerFrame (const EngineContext& engine) noexcept
{
    // The stored float period is the fallback when no sample rate is set, which also avoids a
    // division by zero.
    return engine.sampleRate > 0.0f ? 1.0 / static_cast<double> (engine.sampleRate)
                                    : static_cast<double> (engine.samplePeriod);
}

// Frames since the clock's zero, including the offset inside the current block. The sum is
// unsigned and wraps at 2^32, so differences between two readings must be taken unsigned as well.
// The relaxed load yields the counter alone and puts no order on other engine data.
uint32_t clockNow (const EngineContext& engine) noexcept
{
    return engine.sampleClock.load (std::memory_order_relaxed) + static_cast<uint32_t> (engine.blockOffset);
}

template <typename Function>
void realFunction (ScriptCallContext& context, int32_t& index, Function&& function) noexcept
{
    // The argument is read before realResult writes. With one argument the index does not move, so
    // the answer replaces the argument in its own cell.
    realResult (context, index, 1, function (real (context, index, 1, 1)));
}

/** Rounds with `function` unless the value lies outside the integer range. */
template <typename Function>
void rounding (ScriptCallContext& context, int32_t& index, Function&& function) noexcept
{
    realFunction (context, index,
                  [&] (float x) {
                      // Values of 2^31 and above in size, and NaN, pass through unchanged. Floats
                      // that large have no fraction, so nothing is lost for them.
                      return std::fabs (x) >= 2147483648.0f || x != x ? x : static_cast<float> (function (x));
                  });
}

// The bound that the loops, copies and sorts below use for a variable's integers.
int32_t elementsOf (const ScriptVariable& variable) noexcept
{
    return variable.getNumElements();
}

// Needs low <= high; otherwise the span could be zero and the remainder undefined. Both ends can
// be returned: low 1, high 6 and r = 10 give a span of 6, a remainder of 4 and the result 5.
int32_t randomBetween (int32_t low, int32_t high, uint32_t r) noexcept
{
    // Worked out in 64 bits, since the full integer range has a span of 4294967296, which 32 bits
    // cannot hold.
    const int64_t span = static_cast<int64_t> (high) - low + 1;
    return static_cast<int32_t> (low + static_cast<int64_t> (r) % span);
}
} // namespace

// Ordinary named functions around the templates, so that other files can use them through the
// header without seeing the templates.
void builtinIgnore0 (ScriptCallContext& c, int32_t& i) noexcept
{
    ignore<0> (c, i);
}
void builtinIgnore1 (ScriptCallContext& c, int32_t& i) noexcept
{
    ignore<1> (c, i);
}
void builtinIgnore2 (ScriptCallContext& c, int32_t& i) noexcept
{
    ignore<2> (c, i);
}
void builtinIgnore3 (ScriptCallContext& c, int32_t& i) noexcept
{
    ignore<3> (c, i);
}
void builtinIgnore4 (ScriptCallContext& c, int32_t& i) noexcept
{
    ignore<4> (c, i);
}
void builtinIgnore5 (ScriptCallContext& c, int32_t& i) noexcept
{
    ignore<5> (c, i);
}
void builtinZero0 (ScriptCallContext& c, int32_t& i) noexcept
{
    zero<0> (c, i);
}
void builtinZero1 (ScriptCallContext& c, int32_t& i) noexcept
{
    zero<1> (c, i);
}
void builtinZero2 (ScriptCallContext& c, int32_t& i) noexcept
{
    zero<2> (c, i);
}
void builtinZero3 (ScriptCallContext& c, int32_t& i) noexcept
{
    zero<3> (c, i);
}
void builtinZero4 (ScriptCallContext& c, int32_t& i) noexcept
{
    zero<4> (c, i);
}
void builtinZero5 (ScriptCallContext& c, int32_t& i) noexcept
{
    zero<5> (c, i);
}
void builtinEmptyText1 (ScriptCallContext& c, int32_t& i) noexcept
{
    emptyText<1> (c, i);
}
void builtinEmptyText2 (ScriptCallContext& c, int32_t& i) noexcept
{
    emptyText<2> (c, i);
}

//==============================================================================
// Timing.

void builtinBarPosTicks (ScriptCallContext& context, int32_t& index) noexcept
{
    // One beat is 960 ticks, so 1.5 beats into the bar give 1440. With n = 0 the result is pushed
    // as a new cell.
    result (context, index, 0, truncateToInt (barPosition (context) * 960.0));
}

void builtinBarPosMicroseconds (ScriptCallContext& context, int32_t& index) noexcept
{
    // Microseconds per beat: with 500000 here, 1.5 beats into the bar give 750000.
    const double quarter = context.runtime != nullptr ? context.runtime->quarterMicroseconds : 0.0;
    result (context, index, 0, truncateToInt (barPosition (context) * quarter));
}

void builtinUptimeMilliseconds (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* engine = engineOf (context);
    // The frame count is multiplied by a double, so it cannot overflow on the way: 96000 frames at
    // 48000 per second give 2000.
    const double ms = engine != nullptr ? clockNow (*engine) * secondsPerFrame (*engine) * 1000.0 : 0.0;
    result (context, index, 0, truncateToInt (ms));
}

void builtinTimerMicroseconds (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* engine = engineOf (context);
    double us = 0.0;

    // The cast keeps the difference modulo 2^32, so it stays right when the clock has wrapped
    // since the reset: a base of 4294967290 and a clock of 10 give 16 frames. The base is the one
    // stored by builtinResetTimer.
    if (engine != nullptr)
        us = static_cast<uint32_t> (clockNow (*engine) - context.runtime->timerBase) *
             secondsPerFrame (*engine) * 1000000.0;

    result (context, index, 0, truncateToInt (us));
}

void builtinSongPositionTicks (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* engine = engineOf (context);
    // The same sum as in barPosition, but without the bar start and without wrapping at the bar
    // length, so it keeps growing through the song.
    const double beats =
        engine != nullptr ? engine->blockOffset * engine->beatsPerSample + engine->beatPosition : 0.0;
    result (context, index, 0, truncateToInt (beats * 960.0));
}

void builtinRecallingState (ScriptCallContext& context, int32_t& index) noexcept
{
    result (context, index, 0, context.runtime != nullptr && context.runtime->recallingState ? 1 : 0);
}

// Stores the present clock as the zero point for builtinTimerMicroseconds. It has neither
// arguments nor result, so the index is left alone.
void builtinResetTimer (ScriptCallContext& context, int32_t&) noexcept
{
    if (const auto* engine = engineOf (context))
        context.runtime->timerBase = clockNow (*engine);
}

void builtinSetBarStart (ScriptCallContext& context, int32_t& index) noexcept
{
    // Read before the pop, because the position of argument 1 is worked out from the index.
    const int32_t ticks = integer (context, index, 1, 1);
    --index;

    // Division by 960.0 keeps the fraction: 1440 ticks become 1.5 beats. The value goes to
    // scriptBarStart, a different field from the barStart that barPosition reads.
    if (auto* engine = engineOf (context))
        engine->scriptBarStart = ticks / 960.0;
}

void builtinMicrosecondsToTicks (ScriptCallContext& context, int32_t& index) noexcept
{
    const double bps = context.runtime != nullptr ? context.runtime->beatsPerSecond : 0.0;
    // 0.00096 is 960 ticks per beat divided by a million microseconds per second. At 2 beats per
    // second, 500000 microseconds come to about 960 ticks.
    result (context, index, 1, truncateToInt (integer (context, index, 1, 1) * 0.00096 * bps));
}

void builtinTicksToMicroseconds (ScriptCallContext& context, int32_t& index) noexcept
{
    const double bps = context.runtime != nullptr ? context.runtime->beatsPerSecond : 0.0;
    // 1041.67 is a million divided by 960, the inverse of the factor above: 960 ticks at 2 beats
    // per second come to about 500000 microseconds. A tempo of zero gives 0 instead of a division
    // by zero.
    const double us = bps > 0.0 ? integer (context, index, 1, 1) * 1041.6666666666667 / bps : 0.0;
    result (context, index, 1, truncateToInt (us));
}

//==============================================================================
// Maths.

void builtinArcCosine (ScriptCallContext& context, int32_t& index) noexcept
{
    // Rounding in a script can push a value just past 1, where acos would return NaN. The clamp
    // treats 1.0001 as 1 and gives 0.
    realFunction (context, index, [] (float x) { return std::acos (std::clamp (x, -1.0f, 1.0f)); });
}

void builtinArcSine (ScriptCallContext& context, int32_t& index) noexcept
{
    // Clamped for the same reason as the arc cosine: asin is defined from -1 to 1.
    realFunction (context, index, [] (float x) { return std::asin (std::clamp (x, -1.0f, 1.0f)); });
}

void builtinArcTangent (ScriptCallContext& context, int32_t& index) noexcept
{
    realFunction (context, index, [] (float x) { return std::atan (x); });
}

void builtinCosine (ScriptCallContext& context, int32_t& index) noexcept
{
    realFunction (context, index, [] (float x) { return std::cos (x); });
}

void builtinSine (ScriptCallContext& context, int32_t& index) noexcept
{
    realFunction (context, index, [] (float x) { return std::sin (x); });
}

void builtinTangent (ScriptCallContext& context, int32_t& index) noexcept
{
    realFunction (context, index, [] (float x) { return std::tan (x); });
}

void builtinExponential (ScriptCallContext& context, int32_t& index) noexcept
{
    // The cap is about e^76, so the curve flattens at that point without a jump. Without it the
    // float result would reach infinity a little below x = 89.
    realFunction (context, index, [] (float x) { return x >= 76.0f ? 1.0148e33f : std::exp (x); });
}

void builtinLogarithm (ScriptCallContext& context, int32_t& index) noexcept
{
    // Zero, negative numbers and NaN give -100 in place of the minus infinity or NaN of std::log.
    realFunction (context, index, [] (float x) { return x > 0.0f ? std::log (x) : -100.0f; });
}

void builtinSquareRoot (ScriptCallContext& context, int32_t& index) noexcept
{
    // The sign is dropped first, so -9 gives 3 and not NaN.
    realFunction (context, index, [] (float x) { return std::sqrt (std::fabs (x)); });
}

void builtinRound (ScriptCallContext& context, int32_t& index) noexcept
{
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The result is still a real, not an
    // integer.
    rounding (context, index, [] (float x) { return std::round (x); });
}

void builtinCeiling (ScriptCallContext& context, int32_t& index) noexcept
{
    rounding (context, index, [] (float x) { return std::ceil (x); });
}

void builtinFloor (ScriptCallContext& context, int32_t& index) noexcept
{
    rounding (context, index, [] (float x) { return std::floor (x); });
}

void builtinPower (ScriptCallContext& context, int32_t& index) noexcept
{
    const float value = std::pow (real (context, index, 1, 2), real (context, index, 2, 2));
    // Infinity, NaN and subnormal results are replaced by 0. A base of -8 with the exponent 0.5,
    // for instance, is NaN in std::pow and gives 0 here.
    realResult (context, index, 2, std::fpclassify (value) == FP_NORMAL ? value : 0.0f);
}

void builtinLowByte (ScriptCallContext& context, int32_t& index) noexcept
{
    // Keeps the lower seven bits: 300 gives 44. Together with builtinHighByte the value can be
    // rebuilt, as 2 * 128 + 44 = 300.
    result (context, index, 1, integer (context, index, 1, 1) & 127);
}

void builtinHighByte (ScriptCallContext& context, int32_t& index) noexcept
{
    // Not limited to seven bits, so values from 16384 up give results above 127.
    result (context, index, 1, integer (context, index, 1, 1) >> 7);
}

void builtinInRange (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t x = integer (context, index, 1, 3);
    // Both bounds belong to the range. If the lower bound is greater than the upper one, the
    // answer is 0 for each x.
    result (context, index, 3,
            integer (context, index, 2, 3) <= x && x <= integer (context, index, 3, 3) ? 1 : 0);
}

void builtinRandom (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t low = integer (context, index, 1, 2);
    const int32_t high = integer (context, index, 2, 2);

    // An empty or reversed range gives the lower bound and draws no random number, so the
    // generator's state stays as it was.
    if (high <= low)
        return result (context, index, 2, low);

    // Masked to 31 bits. The shift below then mixes the upper half into the lower bits, on which a
    // remainder by a small span depends heavily.
    const uint32_t v = drawEngineRandom() & 0x7fffffffu;
    result (context, index, 2, randomBetween (low, high, v ^ (v >> 16)));
}

void builtinRandomSmall (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t low = integer (context, index, 1, 2);
    const int32_t high = integer (context, index, 2, 2);

    if (high <= low)
        return result (context, index, 2, low);

    // The two draws are separate statements so that their order is fixed; inside one expression
    // the compiler could swap them and change the sequence. They are joined as second * 32768 +
    // first, so 5 followed by 2 gives 65541.
    const auto first = static_cast<uint32_t> (drawRandom15());
    const auto second = static_cast<uint32_t> (drawRandom15());
    result (context, index, 2, randomBetween (low, high, second * 32768u + first));
}

//==============================================================================
// Arrays. Every index is checked: reads outside give the neutral result, writes are dropped.

void builtinArrayCopy (ScriptCallContext& context, int32_t& index) noexcept
{
    // Bound as references before the index is lowered. The pop only moves the index, so the cells
    // can still be read below.
    const auto& source = cell (context, index, 1, 2);
    auto* target = integerVariable (cell (context, index, 2, 2));
    index -= 2;

    if (target == nullptr)
        return;

    // Between two arrays the shorter one sets the length, and the rest of a longer target keeps
    // its values. Copying an array onto itself moves nothing, but its control is still told.
    if (auto* from = integerVariable (source))
    {
        if (from != target)
            std::copy_n (from->integers, std::min (elementsOf (*from), elementsOf (*target)),
                         target->integers);
    }
    else
    {
        // A plain value is spread over the whole target. A source that is a variable without
        // integers, such as a text, fills it with 0.
        std::fill_n (target->integers, elementsOf (*target), source.reference == nullptr ? source.value : 0);
    }

    tellControl (target);
}

void builtinArrayFill (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto& source = cell (context, index, 1, 3);
    const auto& targetCell = cell (context, index, 2, 3);
    const int32_t wanted = integer (context, index, 3, 3);
    auto* target = integerVariable (targetCell);
    index -= 3;

    // A negative element index on either side drops the whole call, before it can be used as an
    // offset.
    if (target == nullptr || source.index < 0 || targetCell.index < 0)
        return;

    // Limited by the room left in the target: 10 elements, start 6 and 8 wanted leave 4. A start
    // past the end makes this zero or negative.
    int32_t n = std::min (wanted, elementsOf (*target) - targetCell.index);
    auto* from = integerVariable (source);

    // Limited by the source as well: 5 elements read from index 3 bring the 4 above down to 2.
    if (from != nullptr)
        n = std::min (n, elementsOf (*from) - source.index);

    // Also covers a wanted count of zero or less. Without this return, a negative count would turn
    // into a huge size in the memmove.
    if (n <= 0)
        return;

    // memmove and not memcpy, since both cells may name the same array and the two stretches may
    // overlap.
    if (from != nullptr)
        std::memmove (target->integers + targetCell.index, from->integers + source.index,
                      static_cast<std::size_t> (n) * sizeof (int32_t));
    else
        std::fill_n (target->integers + targetCell.index, n, source.reference == nullptr ? source.value : 0);

    tellControl (target);
}

void builtinArrayEqual (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* a = integerVariable (cell (context, index, 1, 2));
    const auto* b = integerVariable (cell (context, index, 2, 2));
    // std::equal takes its length from the first array alone, so the counts have to be compared
    // before it runs. Two arguments that are not integer variables count as unequal.
    const bool equal = a != nullptr && b != nullptr && a->count == b->count &&
                       std::equal (a->integers, a->integers + elementsOf (*a), b->integers);
    result (context, index, 2, equal ? 1 : 0);
}

void builtinArrayFind (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* a = integerVariable (cell (context, index, 1, 2));
    const int32_t wanted = integer (context, index, 2, 2);
    int32_t found = -1;

    if (a != nullptr)
    {
        const int32_t* begin = a->integers;
        const int32_t* end = begin + elementsOf (*a);
        const int32_t* at = std::find (begin, end, wanted);
        // std::find stops at the first match, so duplicates give the lowest index. No match gives
        // -1, as does an argument without integers.
        found = at != end ? static_cast<int32_t> (at - a->integers) : -1;
    }

    result (context, index, 2, found);
}

void builtinArrayFindRange (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto& arrayCell = cell (context, index, 1, 3);
    const auto* a = integerVariable (arrayCell);
    const int32_t wanted = integer (context, index, 2, 3);
    // Held in 64 bits so that adding it to the start index below cannot overflow for a very large
    // length.
    const int64_t length = integer (context, index, 3, 3);
    int32_t found = -1;

    if (a != nullptr)
    {
        // A negative start is raised to 0, but the end is still counted from the original one:
        // start -2 and length 5 search elements 0 to 2.
        const int32_t start = std::max (arrayCell.index, 0);
        const auto end = static_cast<int32_t> (std::min<int64_t> (arrayCell.index + length, elementsOf (*a)));

        // The index found counts from the beginning of the array, not of the searched stretch.
        for (int32_t i = start; i < end && found < 0; ++i)
            if (a->integers[i] == wanted)
                found = i;
    }

    result (context, index, 3, found);
}

namespace
{
// Shared search for the largest or smallest element: it starts at the element named by the array
// cell and covers at most `length` elements. `better` says whether a new element replaces the best
// so far.
template <typename Better>
void findExtreme (ScriptCallContext& context, int32_t& index, Better&& better) noexcept
{
    const auto& arrayCell = cell (context, index, 1, 2);
    const auto* a = integerVariable (arrayCell);
    const int64_t length = integer (context, index, 2, 2);
    // Also the answer when nothing can be examined: no integer array, a negative start, or an
    // empty stretch.
    int32_t value = 0;

    if (a != nullptr && arrayCell.index >= 0)
    {
        const auto end = static_cast<int32_t> (std::min<int64_t> (arrayCell.index + length, elementsOf (*a)));

        // The first element is taken without a comparison. Were it measured against the initial 0,
        // the maximum of -5 and -3 would come out as 0 instead of -3.
        for (int32_t i = arrayCell.index; i < end; ++i)
            if (i == arrayCell.index || better (a->integers[i], value))
                value = a->integers[i];
    }

    result (context, index, 2, value);
}
} // namespace

void builtinArrayFindMax (ScriptCallContext& context, int32_t& index) noexcept
{
    findExtreme (context, index, [] (int32_t x, int32_t best) { return x > best; });
}

void builtinArrayFindMin (ScriptCallContext& context, int32_t& index) noexcept
{
    findExtreme (context, index, [] (int32_t x, int32_t best) { return x < best; });
}

void builtinArrayFindDifference (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto& aCell = cell (context, index, 1, 2);
    const auto& bCell = cell (context, index, 2, 2);
    const auto* a = integerVariable (aCell);
    const auto* b = integerVariable (bCell);
    int32_t found = -1;

    if (a != nullptr && b != nullptr && aCell.index >= 0 && bCell.index >= 0)
    {
        // The comparison ends where the shorter remainder ends. Extra elements on one side do not
        // count as a difference.
        const int32_t n = std::min (elementsOf (*a) - aCell.index, elementsOf (*b) - bCell.index);

        // The answer is an index into the first array: starts of 2 and 0 with the first difference
        // at k = 1 give 3.
        for (int32_t k = 0; k < n && found < 0; ++k)
            if (a->integers[aCell.index + k] != b->integers[bCell.index + k])
                found = aCell.index + k;
    }

    result (context, index, 2, found);
}

void builtinArrayLength (ScriptCallContext& context, int32_t& index) noexcept
{
    // Takes the reference directly and not through integerVariable, so a text variable reports its
    // count too. A plain value has no variable and gives 0.
    const auto* variable = cell (context, index, 1, 1).reference;
    result (context, index, 1, variable != nullptr ? variable->count : 0);
}

void builtinArraySort (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* a = integerVariable (cell (context, index, 1, 2));
    // 1 sorts downwards. A negative mode sorts only that many leading elements upwards: -4 on ten
    // elements leaves the last six in place. Any other mode, or a negative one that reaches the
    // full count, sorts the whole array upwards.
    const int32_t mode = integer (context, index, 2, 2);
    index -= 2;

    if (a == nullptr)
        return;

    auto* begin = a->integers;
    const int32_t count = elementsOf (*a);

    // The order of equal integers cannot be told apart, so any in-place sort gives the same
    // result; std::sort never degrades to a deep recursion on sorted input.
    if (mode == 1)
        std::sort (begin, begin + count, std::greater<int32_t>());
    else if (mode < 0 && -static_cast<int64_t> (mode) < count)
        std::sort (begin, begin - mode);
    else
        std::sort (begin, begin + count);

    tellControl (a);
}

void builtinArraySum (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* a = integerVariable (cell (context, index, 1, 3));
    // Only the first element to read is raised to 0. The end below uses the argument as given, so
    // a start of -2 with length 5 adds elements 0 to 2.
    const int32_t from = std::max (integer (context, index, 2, 3), 0);
    const int64_t length = integer (context, index, 3, 3);
    // Unsigned so that a large sum wraps around; overflow of a signed sum would be undefined.
    uint32_t sum = 0;

    if (a != nullptr)
    {
        // Added in 64 bits before the limit is applied, so start plus length cannot overflow.
        const auto end = static_cast<int32_t> (std::min<int64_t> (
            elementsOf (*a), static_cast<int64_t> (integer (context, index, 2, 3)) + length));

        for (int32_t i = from; i < end; ++i)
            sum += static_cast<uint32_t> (a->integers[i]);
    }

    result (context, index, 3, static_cast<int32_t> (sum));
}

//==============================================================================
// Texts.

void builtinCharacterCode (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto& textCell = cell (context, index, 1, 2);
    const int32_t position = integer (context, index, 2, 2);
    int32_t code = 0;
    const auto* variable = textCell.reference;

    // The texts lie in one block of textSize bytes per element, so position 5 of element 2 is at 2
    // * textSize + 5. holdsIndex guards the element and the last two tests guard the position. The
    // signed char cast makes bytes above 127 negative: 0xE9 gives -23.
    if (variable != nullptr && variable->isText() && variable->texts != nullptr &&
        variable->holdsIndex (textCell.index) && position >= 0 && position < 128)
        code = static_cast<signed char> (
            variable->texts[static_cast<std::size_t> (textCell.index) * ScriptVariable::textSize + position]);

    result (context, index, 2, code);
}

void builtinStringLength (ScriptCallContext& context, int32_t& index) noexcept
{
    // Counts bytes up to the terminator, so a character stored in several bytes counts more than
    // once.
    result (context, index, 1, static_cast<int32_t> (std::strlen (text (context, index, 1, 1))));
}

void builtinStringFind (ScriptCallContext& context, int32_t& index) noexcept
{
    // Both pointers are held together, which works because the two texts belong to different cells
    // and neither is written during the search.
    const char* haystack = text (context, index, 1, 3);
    const char* needle = text (context, index, 2, 3);
    const int32_t start = integer (context, index, 3, 3);
    const auto length = static_cast<int32_t> (std::strlen (haystack));
    const auto needleLength = static_cast<int32_t> (std::strlen (needle));
    int32_t found = -1;

    const auto matches = [&] (int32_t at)
    {
        // The length test comes first, so a needle that would run past the end is turned down
        // without comparing. An empty needle matches at the first position tried.
        return at + needleLength <= length &&
               std::strncmp (haystack + at, needle, static_cast<std::size_t> (needleLength)) == 0;
    };

    // Searches forwards from the start. A start at or past the end matches neither branch and
    // leaves -1, which includes the empty text with start 0.
    if (start >= 0 && start < length)
    {
        for (int32_t at = start; at < length && found < 0; ++at)
            if (matches (at))
                found = at;
    }
    else if (start < 0)
    {
        // A negative start counts from the end and searches backwards. In "abcabc", looking for
        // "abc" from -1 begins at 5, where the needle does not fit, and finds 3.
        for (int32_t at = length + start; at >= 0 && found < 0; --at)
            if (matches (at))
                found = at;
    }

    result (context, index, 3, found);
}

void builtinStringRange (ScriptCallContext& context, int32_t& index) noexcept
{
    const char* source = text (context, index, 1, 3);
    int32_t start = integer (context, index, 2, 3);
    int32_t count = integer (context, index, 3, 3);
    const auto length = static_cast<int32_t> (std::strlen (source));
    // Filled with zeros, so an out-of-range start or a count of 0 gives the empty text.
    char out[ScriptVariable::textSize] = {};

    // Counts from the end: in "abcdef", start -3 becomes 3, and a count of 2 then gives "de". A
    // start still negative after this gives the empty text.
    if (start < 0)
        start += length;

    if (start >= 0 && start < length && count != 0)
    {
        // A negative count means the rest of the text. It is set to the maximum here, and the
        // limit below cuts it to what is there.
        if (count < 0 || count > ScriptVariable::maxTextLength)
            count = ScriptVariable::maxTextLength;

        const int32_t n = std::min (count, length - start);
        std::memcpy (out, source + start, static_cast<std::size_t> (n));
        out[n] = 0;
    }

    textResult (context, index, 3, out);
}

void builtinRealToString (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t digits = integer (context, index, 2, 2);
    // Pops the digit count after it has been read, so that the real is on top, where formatReal is
    // told to find it.
    --index;
    ScriptRuntime::formatReal (context, index, digits);
}

void builtinMessage (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t line = context.cells[index].value;
    // Worked out before the pop. The cell is read after the index has dropped below it, so nothing
    // may be pushed in between.
    const int32_t textCell = index - 1;
    index -= 2;

    const auto combined = static_cast<uint32_t> (line) + (static_cast<uint32_t> (context.scriptSlot) << 24);
    cellAsText (context, textCell);
    // Stored before the test for an empty text, so an empty message clears the stored one and
    // prints nothing.
    copyText (context.message, context.cellText (textCell), ScriptVariable::maxTextLength);

    if (context.message[0] == 0)
        return;

    // The extra 32 bytes hold the prefix and line break, at most 14 characters: up to
    // "256:16777215", a space and the newline.
    char out[ScriptVariable::textSize + 32];

    if (combined != 0)
        std::snprintf (out, sizeof (out), "%d:%d %s\n", static_cast<int> (combined >> 24) + 1,
                       static_cast<int> (combined & 0xffffffu), context.message);
    else
        std::snprintf (out, sizeof (out), "%s\n", context.message);

    EngineOutput::print (out);
}

void builtinOutputChannelName (ScriptCallContext& context, int32_t& index) noexcept
{
    // Room for the longest 32-bit integer, 11 characters with its sign, and the terminator.
    char out[12];
    // Channels count from 0 in the argument and from 1 in the text, so 0 gives "1". The addition
    // is unsigned, so it wraps at the largest integer without undefined behaviour.
    formatInt (out, static_cast<int32_t> (static_cast<uint32_t> (integer (context, index, 1, 1)) + 1u));
    textResult (context, index, 1, out);
}

//==============================================================================
// Persistent keys.

namespace
{
// Called by both key setters after the new value is stored, and told whether a directly started
// callback made the change.
void persistenceChanged (ScriptCallContext& context) noexcept
{
    if (context.runtime != nullptr)
        context.runtime->notePersistenceChange (isDirect (context));
}
} // namespace

void builtinCreateKey (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* variable = cell (context, index, 1, 2).reference;
    index -= 2;

    // Marks a variable of kind 1 as a key, which is what builtinKeyExists looks up. The second
    // argument is popped unread, and no stored value changes.
    if (variable != nullptr && variable->kind == 1)
        variable->keyFlag = true;
}

void builtinKeyExists (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* variable = cell (context, index, 1, 1).reference;
    result (context, index, 1, variable != nullptr && variable->keyFlag ? 1 : 0);
}

void builtinGetKeyValue (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* variable = integerVariable (cell (context, index, 1, 2));
    const int32_t element = integer (context, index, 2, 2);
    // Element 0 is the first and count is already outside. Reading outside gives 0, the same
    // answer as a stored zero.
    const bool inside = variable != nullptr && element >= 0 && element < variable->count;
    result (context, index, 2, inside ? variable->integers[element] : 0);
}

void builtinSetKeyValue (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* variable = cell (context, index, 1, 3).reference;
    const int32_t element = integer (context, index, 2, 3);
    const int32_t value = integer (context, index, 3, 3);
    index -= 3;

    // Stricter than integerVariable: the kind must be exactly 1. A refused write reports no
    // persistence change.
    if (variable == nullptr || variable->kind != 1 || variable->integers == nullptr || element < 0 ||
        element >= variable->count)
        return;

    variable->integers[element] = value;
    persistenceChanged (context);
}

void builtinGetTextKeyValue (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* variable = cell (context, index, 1, 1).reference;

    // Returns the first text of the variable. Anything that is not a text variable gets the
    // integer 0 below, not an empty text.
    if (variable != nullptr && variable->kind == 2 && variable->texts != nullptr)
        return textResult (context, index, 1, variable->texts);

    result (context, index, 1, 0);
}

void builtinSetTextKeyValue (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* variable = cell (context, index, 1, 2).reference;
    // The pointer into the cell stays good after the pop, because no cell is written before the
    // text is copied.
    const char* value = text (context, index, 2, 2);
    index -= 2;

    // Only a variable with text storage can take a text.
    if (variable == nullptr || variable->texts == nullptr)
        return;

    // The kind is set together with the text, since builtinGetTextKeyValue returns the text only
    // for kind 2.
    variable->kind = 2;
    copyText (variable->texts, value, ScriptVariable::maxTextLength);
    persistenceChanged (context);
}

void builtinReadPersistentVariable (ScriptCallContext& context, int32_t& index) noexcept
{
    // Reads the top cell and pops it in one step. There is no result to leave.
    auto* variable = context.cells[index--].reference;

    // A knob's value lives in its row apart from the variable: the variable takes it back.
    int32_t value = 0;

    // The tests run from left to right, so readValue is reached only when there is a control to
    // ask and an integer to store into. If it returns false, the variable keeps its value.
    if (variable != nullptr && !variable->isText() && variable->integers != nullptr &&
        variable->control != nullptr && variable->control->readValue (value))
    {
        // Written before the control is told, so the control finds the new value if it looks.
        variable->integers[0] = value;
        variable->control->variableChanged();
    }
}

// Only raises a flag on the runtime; the index stays put, because there are no arguments and no
// result.
void builtinMakePerformanceView (ScriptCallContext& context, int32_t&) noexcept
{
    if (context.runtime != nullptr)
        context.runtime->performanceView = true;
}
} // namespace OndrelEngine
