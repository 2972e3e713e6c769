#pragma once

#include <array>
#include <cstddef>

namespace OndrelEngine
{
/** A triode stage's transfer curve, sampled for inputs from about −10 to 100: entry i belongs to
    the input (i − 333.333) / 33.3. Every curve falls (the stage inverts): from a positive ceiling
    where the grid is driven far negative (cut-off), through about 0.01 at rest with a small-signal
    gain of −1, to a negative floor where the grid draws current. The last entry repeats the one
    before it, so that an index clamped to the end can still be interpolated.
*/
using TubeTable = std::array<float, 3668>;

/** The triode stages of the amplifier models, each with a table of its own. There are four
    curves among them, differing in ceiling, floor and in how early they saturate: curve 1 (the
    Vox), curve 3 (the Marshalls' first stage, nearly linear up to an input of 20), curve 2 (their
    second stage) and curve 4 (both Fender stages), the last two bending hard past an input of 2.
    Each table's output at rest (input 0) is what its stage's bias tracker starts from, so a silent
    input leaves the chains silent from the first sample; the Fender's two tables therefore differ
    in the two entries around rest, by less than the curve's given precision.
*/
enum class TubeStage
{
    vox,
    marshallFirst,
    marshallSecond,
    fenderFirst,
    fenderSecond
};

/** A stage's table. The tables are built on first use and live for the whole process. The first
    call may allocate and takes a lock, so make it off the audio thread (the models fetch theirs
    when constructed). */
const TubeTable& getTubeTable (TubeStage stage);

/** Reads a curve at a table position (the input scaled by 33.3 and offset by 333.333): the
    position is clamped to [0, 3666] (a NaN reads entry 0), and the value is interpolated linearly
    between the two entries around it, in single precision. */
inline float readTubeAt (const TubeTable& table, double position) noexcept
{
    const double u = position > 0.0 ? (position < 3666.0 ? position : 3666.0) : 0.0;
    const int i = static_cast<int> (u);
    const float fraction = static_cast<float> (u) - static_cast<float> (i);
    const auto index = static_cast<std::size_t> (i);
    return table[index] + (table[index + 1] - table[index]) * fraction;
}

/** The table position of a stage input. */
inline double tubeTablePosition (double input) noexcept
{
    return input * 33.29999923706055 + 333.3330078125;
}

/** Reads a curve at a stage input (see readTubeAt). */
inline float readTube (const TubeTable& table, double input) noexcept
{
    return readTubeAt (table, tubeTablePosition (input));
}
} // namespace OndrelEngine
