#pragma once

#include <array>
#include <vector>

namespace SvAnalysis
{
/** A view of one frame of spectral bin values (magnitudes or powers; the descriptors do not care
    which). It does not own the values, which must outlive it.
*/
struct SpectrumFrame
{
    /** numBins values, none negative. */
    const float* values = nullptr;

    /** Length N of the transform that produced the frame. */
    int fftSize = 0;

    /** Number of values. */
    int numBins = 0;

    /** 1: bins 0 .. N/2; 2: bins 1 .. N/2 (the 0 Hz bin left out); anything else: N values from bin
        0. Decides which frequency each value stands for.
    */
    int binLayout = 1;

    /** Rate of the signal that was transformed. */
    double sampleRate = 44100.0;

    /** Frequency in Hz that value index b stands for. */
    float getFrequency (int b) const noexcept;

    /** Value index nearest to frequency f (halves to even); may lie outside 0 .. numBins - 1. */
    int getIndex (float f) const noexcept;
};

/** The fourteen per-frame shape values, in the order the feature extraction stores them. */
struct SpectralShape
{
    float total = 0, centroid = 0, spread = 0, skewness = 0, kurtosis = 0, slope = 0, bandFlatness = 0,
          irregularity = 0, entropy = 0, logCentroid = 0, logSpread = 0, logSkewness = 0, logKurtosis = 0,
          repeatedSlope = 0;

    /** The values in their stored order; the slope appears a second time at the end. */
    std::array<float, 14> toArray() const noexcept;
};

//==============================================================================
/** Sum of all values of the frame. */
float getTotal (const SpectrumFrame& frame) noexcept;

/** Sum of the values of the band [fLo, fHi]: indices from max (0, idx (fLo)) up to but not
    including min (idx (fHi), numBins).
*/
float getBandSum (const SpectrumFrame& frame, float fLo, float fHi) noexcept;

/** Entropy of the band's values taken as a distribution, divided by the log of the band's width,
    so 1 for a flat band and 0 for a single peak. A band whose sum is not above 0, and a band of a
    single value (which is trivially as flat as it can be), give 1.
*/
float getBandEntropy (const SpectrumFrame& frame, float fLo, float fHi) noexcept;

/** Frequency at which the running sum of the values, from the bottom or (fromTop) from the top,
    reaches amount, interpolated inside the bin where it does. An amount not above 0 gives the
    frequency of the first (or last) value; an amount the frame never reaches gives 0.
*/
float getRollOffFrequency (const SpectrumFrame& frame, float amount, bool fromTop) noexcept;

/** Energy-weighted flatness (geometric over arithmetic mean) of the bands between consecutive
    edge frequencies. A band holding an exact 0 has flatness 0; bands without values are left out.
    Gives 1 for fewer than two edges or when the bands hold no energy.
*/
float getBandFlatness (const SpectrumFrame& frame, const std::vector<float>& edges) noexcept;

/** Sum of squared differences between neighbouring values over the sum of squares, both over
    indices 0 .. numBins - 2; 0 when that sum of squares is not above 0.
*/
float getIrregularity (const SpectrumFrame& frame) noexcept;

/** Squared distance of the frame, scaled to a unit total, from a flat frame; 0 for a silent frame. */
float getDistanceFromFlat (const SpectrumFrame& frame) noexcept;

/** Squared distance between the two frames, each scaled to a unit total. When only one frame is
    silent the result is the other frame's distance from flat; two silent frames give 0.
    @throws std::runtime_error "trying to compare mismatched FFT frames!" when the frames differ
            in numBins or binLayout.
*/
float getFlux (const SpectrumFrame& a, const SpectrumFrame& b);

//==============================================================================
/** Weighted mean of the axis; 0 for empty lists or a zero weight sum.
    @throws std::runtime_error "container size mismatch" when the lists differ in length.
*/
float getCentroid (const std::vector<float>& axis, const std::vector<float>& weights);

/** Weighted mean squared distance of the axis from centre; 0 for empty lists or a weight sum not
    above 0.
    @throws std::runtime_error "vector size mismatch" when the lists differ in length.
*/
float getSpreadSquared (const std::vector<float>& axis, const std::vector<float>& weights, float centre);

/** Weighted mean of ((axis - centre) / spread) cubed; 0 for empty lists, a zero spread or a zero
    weight sum.
    @throws std::runtime_error "vector size mismatch" when the lists differ in length.
*/
float getSkewness (const std::vector<float>& axis, const std::vector<float>& weights, float centre,
                   float spread);

/** Weighted mean of ((axis - centre) / spread) to the fourth, with no 3 subtracted; 0 for empty
    lists, a zero spread or a zero weight sum.
    @throws std::runtime_error "container size mismatch" when the lists differ in length.
*/
float getKurtosis (const std::vector<float>& axis, const std::vector<float>& weights, float centre,
                   float spread);

/** Tilt of the values against their index: (n XV - S X) / (S (XX - X^2)) with S the sum of the
    values, X and XX the sums of the indices and of their squares and XV the index-weighted sum.
    XX is not multiplied by n, so the figure compares only frames of equal length, which is all the
    feature extraction does. 0 when S or XX - X^2 is 0 (a flat list gives 0 too).
*/
float getSlope (const std::vector<float>& values) noexcept;

/** The fourteen shape values of the frame. The axis lists give each value's frequency (linear)
    and its log; they must have numBins entries. A frame whose total is not above 0 gives fourteen
    zeros.
    @throws std::runtime_error when an axis list does not match the frame's length.
*/
SpectralShape getSpectralShape (const SpectrumFrame& frame, const std::vector<float>& linearAxis,
                                const std::vector<float>& logAxis);
} // namespace SvAnalysis
