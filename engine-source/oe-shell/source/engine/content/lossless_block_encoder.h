#pragma once

#include <cstdint>
#include <vector>

namespace OndrelEngine
{
/** Makes the engine's lossless sample blocks from integer frames, the form LosslessBlockDecoder
    reads: each block takes whichever predictor (plain, first or second order) packs its residuals
    into the fewest words, at the narrowest width that holds them. Decoding gives back the same
    integers exactly, for any 32-bit input (the predictors wrap alike on both sides).
*/
namespace LosslessBlockEncoder
{
/** Frames per block unless the caller asks otherwise; at most 32767 fit a header. */
constexpr int defaultBlockFrames = 4096;
constexpr int maxBlockFrames = 32767;

/** Encodes frames interleaved frames of channels (1 or 2) into little-endian words. Empty when
    channels or blockFrames (1 to maxBlockFrames) is out of range or frames is not positive. */
std::vector<uint32_t> encode (const int32_t* interleaved, int channels, int frames,
                              int blockFrames = defaultBlockFrames);
} // namespace LosslessBlockEncoder
} // namespace OndrelEngine
