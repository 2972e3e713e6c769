#pragma once

namespace SvAnalysis
{
/** The shapes a short-time transform can multiply its frames by. The numeric values are fixed, so a
    type can travel as a plain int. */
enum class WindowType : int
{
    blackmanHarris = 0,
    blackman = 1,
    blackmanNuttall = 2,
    nuttall = 3,
    hamming = 4,
    hann = 5,
    sine = 6,
    triangular = 7,
    chebyshev = 8,
    rectangular = 9
};

/** How a window is scaled after it is shaped: 0 leaves it as it is, 2 multiplies every sample by
    sqrt (n / sum), and any other value multiplies by n / sum so that the mean becomes 1. */
using WindowNormalisation = int;

/** Overwrites the n samples of window with the given shape, then applies the normalisation.

    The cosine shapes are symmetric over n - 1 intervals (first and last samples equal); the
    triangle is computed over n. A window shorter than two samples has no shape to speak of and is
    filled with 1. All arithmetic is single precision; call this once when a transform is set up,
    not per frame.
*/
void fillWindow (float* window, int n, WindowType type, WindowNormalisation normalisation);

/** Writes a Dolph-Chebyshev window with side lobes 40 dB below the main lobe into the n samples of
    window, scaled so that its largest sample is 1. A window shorter than two samples is filled
    with 1.
*/
void fillChebyshevWindow (float* window, int n);
} // namespace SvAnalysis
