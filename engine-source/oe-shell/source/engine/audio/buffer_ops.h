#pragma once

namespace OndrelEngine
{
/** The inner loops of rendering over runs of float samples: copying or mixing with a gain that may
    ramp, crossfading two buffers block by block, and peak measures. None of them allocates, so
    all are safe on the audio thread. Counts of 0 or less do nothing.
*/

/** destination[i] = gain × source[i], the gain growing by gainStep after each sample.
    With a zero step a gain of exactly 1 copies the source bit for bit and a gain of exactly 0
    writes zeros whatever the source holds (even non-finite values). Destination and source may
    be the same buffer. Returns the gain after the last sample (startGain + count × gainStep). */
float copyWithGain (float* destination, const float* source, int count, float startGain,
                    float gainStep) noexcept;

/** As copyWithGain, but destination[i] += gain × source[i]; with a zero step a gain of exactly 1
    adds the source and a gain of exactly 0 leaves the destination untouched. */
float mixWithGain (float* destination, const float* source, int count, float startGain,
                   float gainStep) noexcept;

/** Crossfades blockCount blocks of valuesPerBlock samples: with the block's position x every
    value becomes wDst × destination + wSrc × source, where wSrc = x + b and wDst = 1 − x + b
    with the bump b = (x − x²) × curve × 0.828427 (curve 0: a linear fade; curve 1: equal power,
    0.7071 each at x = 0.5). The position grows by positionStep after each block; the result is
    the position after the last block. */
float crossfadeBlocks (float* destination, const float* source, int blockCount, int valuesPerBlock,
                       float startPosition, float positionStep, float curve) noexcept;

/** The largest magnitude among count values; 0 for an empty run. */
float peak (const float* values, int count) noexcept;

/** The largest magnitude among the values at index 0 and at the powers of two below count: a
    cheap per-block level for meters, where peak reads every value. */
float sparsePeak (const float* values, int count) noexcept;
} // namespace OndrelEngine
