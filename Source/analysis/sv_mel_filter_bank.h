#pragma once

#include "sv_spectrum_frame.h"

#include <array>
#include <vector>

namespace SvAnalysis
{
/** One triangular filter of the mel bank, stored only over the blocks of four values it touches so
    that applying it is a short four-lane dot product.
*/
struct MelFilter
{
    /** Index of the first block of four frame values the filter touches (block k holds values
        4k .. 4k + 3). */
    int startBlock = 0;

    /** The filter's weights for consecutive blocks from startBlock on; the last block is padded
        with zeros. */
    std::vector<std::array<float, 4>> weights;
};

/** The 40 filters of the analysis frame, in increasing frequency. */
using MelFilterBank = std::vector<MelFilter>;

/** Builds the 40 triangular mel filters for the analysis frame: a 2048-point transform at 44100 Hz
    read without its 0 Hz bin (1024 values), from 0 Hz up to 20000 Hz. Each filter rises to 1 at
    its centre and overlaps its neighbours' slopes; there is no area normalisation. Build it once
    and share it across frames.
*/
MelFilterBank createMelFilterBank();

/** The 40 band values of a frame: for each filter, the sum of its weights times the frame values
    they cover. The frame is read as the bank expects (value b stands for (b + 1) x 44100 / 2048 Hz);
    values the frame does not have count as 0. Allocates only the result and a blocked copy of the
    frame.
*/
std::vector<float> applyMelFilterBank (const MelFilterBank& bank, const SpectrumFrame& frame);

/** The 13 cepstral coefficients 1 .. 13 of the band values: the cosine sums of their natural
    logarithms, with values at or below exp (-50) floored to -50 so that silent bands stay finite.
    There is no zeroth coefficient and no scaling.
*/
std::vector<float> computeMfcc (const std::vector<float>& bandValues);
} // namespace SvAnalysis
