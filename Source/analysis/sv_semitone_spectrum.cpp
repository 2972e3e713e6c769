/*
 * Converts a linear-frequency spectrum frame to a pitch scale with three bins per semitone, and
 * offers normalising and smoothing of the result. SemitoneMapping holds the tables that translate
 * between input bins and semitone bins; each conversion has it prepared first, which rebuilds them
 * if the frame's shape or the note range changed. Low bins are then interpolated from the frame,
 * while higher input bins are spread over the semitone bins around them. Since a conversion may
 * write to its mapping, two threads must not share one at the same time.
 */
#include "sv_semitone_spectrum.h"

#include <algorithm>
#include <cmath>

namespace SvAnalysis
{
namespace
{
constexpr int semitoneBins = 3;
constexpr int semitoneNormaliseWindow = 72;
constexpr int semitoneNormaliseHalf = semitoneNormaliseWindow / 2;
// Limits the gain of normalising to ten, and keeps silence at zero instead of dividing by zero.
constexpr double semitoneNormaliseFloor = 0.1;
constexpr int semitoneSmoothingLength = 36;
constexpr int semitoneSmoothingCentre = 18;

float semitoneInputValue (const SpectrumFrame& frame, int bin)
{
    // Neighbours the interpolation needs beyond either end of the frame count as silence.
    return bin >= 0 && bin < frame.numBins ? frame.values[bin] : 0.0f;
}

const std::array<float, semitoneSmoothingLength>& getSemitoneSmoothingKernel()
{
    static const auto kernel = []
    {
        std::array<float, semitoneSmoothingLength> w{};

        for (int k = 0; k < semitoneSmoothingLength; ++k)
        {
            // Offsets run from -18 to 17. The weights add up to about 0.5, not 1, so smoothing
            // halves a constant spectrum.
            const auto d = (float)(k - semitoneSmoothingCentre);
            w[(size_t)k] = 0.11785113f * std::exp (-0.17453292f * d * d);
        }

        return w;
    }();

    return kernel;
}
} // namespace

//==============================================================================
float SemitoneSpectrum::getNoteOfBin (float bin) const noexcept
{
    return bin / (float)binsPerSemitone + (float)lowNote;
}

float SemitoneSpectrum::getFrequencyOfBin (float bin) const noexcept
{
    return 440.0f * std::exp2 ((getNoteOfBin (bin) - 69.0f) / 12.0f);
}

float SemitoneSpectrum::getBinOfFrequency (float frequency) const noexcept
{
    // Inverse of getFrequencyOfBin(): with lowNote 24, 440 Hz gives (69 - 24) * 3 = bin 135. A
    // frequency of 0 gives minus infinity, so check before converting to an integer.
    return (12.0f * std::log2 (frequency / 440.0f) + 69.0f - (float)lowNote) * (float)binsPerSemitone;
}

void SemitoneSpectrum::normalise()
{
    const auto n = (int)values.size();
    jassert (n >= semitoneNormaliseWindow);

    if (n < semitoneNormaliseWindow)
        return;

    auto* x = values.data();

    // The window must slide over the values as they were, but the values behind it have already been
    // divided: a ring keeps the unchanged values of the current window.
    std::array<float, semitoneNormaliseWindow> unchanged{};
    double sum = 0.0;

    for (int i = 0; i < semitoneNormaliseWindow; ++i)
    {
        unchanged[(size_t)i] = x[i];
        sum += x[i];
    }

    // Mean of the lowest 72 bins. The first 36 bins share it because a window centred on them
    // would start below bin 0.
    const auto firstDivisor = std::max (sum / semitoneNormaliseWindow, semitoneNormaliseFloor);

    for (int i = 0; i < semitoneNormaliseHalf; ++i)
        x[i] = (float)(x[i] / firstDivisor);

    for (int k = semitoneNormaliseHalf; k <= n - semitoneNormaliseHalf - 1; ++k)
    {
        const auto leaving = k - semitoneNormaliseHalf;
        const auto entering = k + semitoneNormaliseHalf;

        // The leaving and entering bins are 72 apart and so share a ring slot: the old value must
        // be subtracted before it is overwritten. For k = 36, bin 0 leaves and bin 72 enters,
        // making the window 1 to 72.
        sum -= unchanged[(size_t)(leaving % semitoneNormaliseWindow)];
        unchanged[(size_t)(entering % semitoneNormaliseWindow)] = x[entering];
        sum += x[entering];

        x[k] = (float)(x[k] / std::max (sum / semitoneNormaliseWindow, semitoneNormaliseFloor));
    }

    // The top end deliberately reuses the first window's divisor.
    for (int i = n - semitoneNormaliseHalf; i < n; ++i)
        x[i] = (float)(x[i] / firstDivisor);
}

//==============================================================================
void SemitoneMapping::prepare (int lowNoteToUse, int highNoteToUse, const SpectrumFrame& frame)
{
    // The tables depend on the frame's shape, not its values, so successive frames of one shape
    // reuse them.
    if (lowNote == lowNoteToUse && highNote == highNoteToUse && binsPerSemitone == semitoneBins &&
        sampleRate == frame.sampleRate && fftSize == frame.fftSize && numBins == frame.numBins &&
        binLayout == frame.binLayout && (int)binPitches.size() == frame.numBins)
        return;

    lowNote = lowNoteToUse;
    highNote = highNoteToUse;
    binsPerSemitone = semitoneBins;
    sampleRate = frame.sampleRate;
    fftSize = frame.fftSize;
    numBins = frame.numBins;
    binLayout = frame.binLayout;

    binPitches.resize ((size_t)std::max (0, numBins));

    for (int i = 0; i < numBins; ++i)
    {
        const auto f = frame.getFrequency (i);
        binPitches[(size_t)i] =
            (12.0f * std::log2 (f / 440.0f) + 69.0f - (float)lowNote) * (float)semitoneBins;
    }

    // highNote itself is excluded: notes 24 to 96 give 216 bins, the last at note 95 2/3.
    const auto numSemitoneBins = std::max (0, (highNote - lowNote) * semitoneBins);
    binPositions.resize ((size_t)numSemitoneBins);

    for (int s = 0; s < numSemitoneBins; ++s)
    {
        const auto note = (float)lowNote + (float)s / (float)semitoneBins;
        auto position = (float)fftSize * 440.0f * std::exp2 ((note - 69.0f) / 12.0f) / (float)sampleRate;
        // In layout 2 indices are one lower: what would be at position 10 is read at 9.
        binPositions[(size_t)s] = binLayout == 2 ? position - 1.0f : position;
    }
}

SemitoneSpectrum computeSemitoneSpectrum (SemitoneMapping& mapping, const SpectrumFrame& frame, int lowNote,
                                          int highNote)
{
    SemitoneSpectrum result;
    computeSemitoneSpectrum (mapping, frame, lowNote, highNote, result);
    return result;
}

void computeSemitoneSpectrum (SemitoneMapping& mapping, const SpectrumFrame& frame, int lowNote, int highNote,
                              SemitoneSpectrum& result)
{
    mapping.prepare (lowNote, highNote, frame);

    result.lowNote = lowNote;
    result.highNote = highNote;
    result.binsPerSemitone = semitoneBins;

    const auto n = (int)mapping.binPositions.size();
    result.values.assign ((size_t)n, 0.0f);

    if (n == 0 || frame.numBins <= 0 || frame.fftSize <= 0)
        return;

    // Where the semitone bins are as far apart as the input bins.
    const auto ratio = std::pow (2.0, 1.0 / 36.0);
    // Semitone bins are f * (ratio - 1) Hz apart, input bins sampleRate / fftSize. At 44100 Hz and
    // 4096 points these meet near 554 Hz, which is bin 146 when lowNote is 24.
    const auto crossover = frame.sampleRate / ((ratio - 1.0) * frame.fftSize);
    const auto crossoverBin =
        std::floor ((12.0 * std::log2 (crossover / 440.0) + 69.0 - lowNote) * semitoneBins);

    // At most n - 1 low bins, so the first high bin's position is always in the table.
    const auto numLowBins = (int)juce::jlimit (0.0, (double)(n - 1), crossoverBin);

    for (int s = 0; s < numLowBins; ++s)
    {
        const auto t = mapping.binPositions[(size_t)s];
        const auto k = (int)std::floor (t);
        const auto u = t - (float)k;
        const auto yPrev = semitoneInputValue (frame, k - 1);
        const auto y0 = semitoneInputValue (frame, k);
        const auto y1 = semitoneInputValue (frame, k + 1);
        const auto y2 = semitoneInputValue (frame, k + 2);
        // Cubic through the two input bins around t, shaped by their outer neighbours: u = 0 gives
        // y0 and u = 1 would give y1.
        const auto a = y2 - y1 - yPrev + y0;
        const auto value = a * u * u * u + (yPrev - y0 - a) * u * u + (y1 - yPrev) * u + y0;
        // The cubic can undershoot: neighbours 1, 0, 0, 1 give -0.25 halfway, which becomes 0.
        result.values[(size_t)s] = std::max (0.0f, value);
    }

    if (numLowBins + 1 >= n)
        return; // every input bin above the last low bin lies beyond the range

    const auto firstHighPosition = std::floor (mapping.binPositions[(size_t)numLowBins + 1]);

    for (auto i = (int)std::max (0.0f, firstHighPosition); i < frame.numBins; ++i)
    {
        const auto p = mapping.binPitches[(size_t)i];

        // Also stops at the 0 Hz bin, whose pitch is minus infinity.
        if (!(p >= 0.0f) || p >= (float)(n - 1))
            break;

        const auto d = (int)p;
        const auto fraction = p - (float)d;
        // Splits the value by distance and adds, as several input bins can fall on one semitone
        // bin. A value of 4 at pitch 150.25 puts 3 in bin 150 and 1 in bin 151; the check above
        // keeps d + 1 inside the array.
        result.values[(size_t)d] += (1.0f - fraction) * frame.values[i];
        result.values[(size_t)d + 1] += fraction * frame.values[i];
    }
}

SemitoneSpectrum smoothSemitoneSpectrum (const SemitoneSpectrum& spectrum)
{
    SemitoneSpectrum result;
    smoothSemitoneSpectrum (spectrum, result);
    return result;
}

void smoothSemitoneSpectrum (const SemitoneSpectrum& spectrum, SemitoneSpectrum& result)
{
    // The assign() below clears the result before the input is read, so smoothing in place would
    // yield only zeros.
    jassert (&spectrum != &result);
    const auto& w = getSemitoneSmoothingKernel();

    result.lowNote = spectrum.lowNote;
    result.highNote = spectrum.highNote;
    result.binsPerSemitone = spectrum.binsPerSemitone;

    const auto n = (int)spectrum.values.size();
    result.values.assign ((size_t)n, 0.0f);

    for (int m = 0; m < n; ++m)
    {
        // Near the ends the kernel is cut off without rescaling, so a constant spectrum of 1 gives
        // about 0.31 at bin 0 against 0.5 in the middle.
        const auto first = std::max (0, m - semitoneSmoothingCentre);
        const auto last = std::min (n - 1, m + semitoneSmoothingLength - semitoneSmoothingCentre - 1);
        float sum = 0.0f;

        for (int t = first; t <= last; ++t)
            sum += w[(size_t)(t - m + semitoneSmoothingCentre)] * spectrum.values[(size_t)t];

        result.values[(size_t)m] = sum;
    }
}

//==============================================================================
void appendChromaFrame (FeatureSeriesMap& series, const std::array<float, 12>& chroma, float x, float y,
                        float z)
{
    float peak = 0.0f, total = 0.0f;

    for (size_t i = 0; i < chroma.size(); ++i)
    {
        series[56 + (int)i].push_back (chroma[i]);
        peak = std::max (peak, chroma[i]);
        total += chroma[i];
    }

    // Share of the strongest chroma value: 1 when a single one is non-zero, about 0.083 when all
    // twelve are equal. A silent frame still appends 0, so this series stays in step with the
    // others.
    series[72].push_back (total > 0.0f ? peak / total : 0.0f);
    series[73].push_back (x);
    series[74].push_back (y);
    series[75].push_back (z);
}
} // namespace SvAnalysis
