#pragma once

#include "sv_spectrum_frame.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <vector>

namespace SvAnalysis
{
/** A power spectrum on a musical scale: bin s stands for the MIDI note lowNote + s / binsPerSemitone. */
struct SemitoneSpectrum
{
    int lowNote = 0;
    int highNote = 0; ///< end of the range, exclusive
    int binsPerSemitone = 3;
    std::vector<float> values; ///< (highNote - lowNote) * binsPerSemitone values

    /** The MIDI note that a (fractional) bin position stands for: bin / binsPerSemitone + lowNote. */
    float getNoteOfBin (float bin) const noexcept;

    /** The frequency in Hz of a (fractional) bin position, with A4 (note 69) at 440 Hz. */
    float getFrequencyOfBin (float bin) const noexcept;

    /** The (fractional) bin position of a frequency in Hz; the inverse of getFrequencyOfBin(). */
    float getBinOfFrequency (float frequency) const noexcept;

    /** Evens out the overall spectral balance in place: every value is divided by the mean of the 72
        unchanged values around it (at least 0.1); the 36 values at either end use the first window's
        mean. Needs at least 72 values; a shorter spectrum is left as it is.
    */
    void normalise();
};

//==============================================================================
/** The tables that map one frame shape onto the semitone scale, kept between frames so that a file's
    frames, which all share one shape, build them once.
*/
struct SemitoneMapping
{
    int lowNote = 0, highNote = 0;
    int binsPerSemitone = 3;
    double sampleRate = 0.0;
    int fftSize = 0, numBins = 0, binLayout = 0;
    std::vector<float> binPitches;   ///< for every input bin: its position on the semitone scale
    std::vector<float> binPositions; ///< for every semitone bin: its position among the input bins

    /** Rebuilds both tables unless they were built for this range and for the frame's transform length,
        bin layout, bin count and sample rate. The frame's values are not read.
    */
    void prepare (int lowNoteToUse, int highNoteToUse, const SpectrumFrame& frame);
};

/** Maps a power frame onto three bins per semitone from lowNote up to highNote (exclusive).

    Below the frequency where the semitone bins become as wide as the input bins, each semitone bin
    interpolates the input (four-point cubic, negative results become 0); above it, every input bin's
    power is shared between the two semitone bins around its pitch. Input bins outside the frame count
    as 0, so frames whose lowest notes fall below the first bin are safe. Prepares `mapping` first.
*/
SemitoneSpectrum computeSemitoneSpectrum (SemitoneMapping& mapping, const SpectrumFrame& frame, int lowNote,
                                          int highNote);

/** The same mapping written into `result`, whose storage is reused: once it has held a spectrum of this
    range, and once `mapping` is prepared for the frame's shape, the call allocates nothing.
*/
void computeSemitoneSpectrum (SemitoneMapping& mapping, const SpectrumFrame& frame, int lowNote, int highNote,
                              SemitoneSpectrum& result);

/** Smooths across neighbouring bins with a 36-weight Gaussian kernel centred on each bin (17 bins
    below, 18 above); the spectrum counts as zero beyond its ends. Returns a spectrum of the same range.
*/
SemitoneSpectrum smoothSemitoneSpectrum (const SemitoneSpectrum& spectrum);

/** The same smoothing written into `result` (which must not be `spectrum`), whose storage is reused, so
    a result that has held a spectrum of this size allocates nothing.
*/
void smoothSemitoneSpectrum (const SemitoneSpectrum& spectrum, SemitoneSpectrum& result);

//==============================================================================
/** Per-frame series of a file, by series id; operator[] creates a missing series empty. */
using FeatureSeriesMap = std::map<int, std::vector<float>>;

/** Records one frame of the chroma analysis: the twelve chroma values go to series 56 .. 67, the
    share of the strongest chroma in their sum to series 72 (0 when the sum is not above 0), and x, y
    and z to series 73, 74 and 75. A frame without energy is recorded with all fifteen values 0.
*/
void appendChromaFrame (FeatureSeriesMap& series, const std::array<float, 12>& chroma, float x, float y,
                        float z);
} // namespace SvAnalysis
