/*
 * Turns one spectrum frame into mel band values and those into cepstral coefficients.
 * createMelFilterBank() works out the triangle weights once, applyMelFilterBank() takes that bank
 * and a frame to one value per filter, and computeMfcc() takes those values on. Weights and frame
 * are both cut into blocks of four counted from value 0, so a filter's block can be multiplied
 * lane by lane with the frame block of the same index.
 */
#include "sv_mel_filter_bank.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace SvAnalysis
{
namespace
{
constexpr int melNumValues = 1024;
constexpr int melNumFilters = 40;
constexpr int melNumCoefficients = 13;
constexpr float melValueSpacing = 44100.0f / 2048.0f; // 21.533203125 Hz, exact in binary

// Equal steps on the mel scale, which widen in hertz: step 0 is 0 Hz, step 1 about 60 Hz, step 2
// about 126 Hz and step 41 is 20000 Hz.
float melEdgeFrequency (int step, float melStep)
{
    return 700.0f * (std::pow (10.0f, (float)step * melStep) - 1.0f);
}
} // namespace

MelFilterBank createMelFilterBank()
{
    const float melStep = std::log10 (1.0f + 20000.0f / 700.0f) / (float)(melNumFilters + 1);

    MelFilterBank bank;
    bank.reserve (melNumFilters);

    for (int i = 0; i < melNumFilters; ++i)
    {
        const float fLo = melEdgeFrequency (i, melStep);
        const float fCentre = melEdgeFrequency (i + 1, melStep);
        const float fHi = melEdgeFrequency (i + 2, melStep);

        // The first value at or above the lower edge, then rounded down to a multiple of 4 so the
        // filter starts on a block boundary. The lowest filter gives -1 here, which is raised to
        // 0. Values taken in by the rounding get weight 0 below.
        const int first = (int)std::ceil (fLo * 2048.0f / 44100.0f - 1.0f);
        const int firstValue = std::max (0, first) / 4 * 4;

        MelFilter filter;
        filter.startBlock = firstValue / 4;

        for (int b = firstValue; b < melNumValues; ++b)
        {
            const float r = (float)(b + 1) * melValueSpacing;
            if (!(r < fHi))
                break;

            float weight = 0.0f;
            if (fCentre < r)
                weight = (fHi - r) / (fHi - fCentre);
            else if (fLo < r)
                weight = (r - fLo) / (fCentre - fLo);

            const int offset = b - firstValue;
            if (offset % 4 == 0)
                filter.weights.push_back ({});

            filter.weights.back()[(size_t)(offset % 4)] = weight;
        }

        bank.push_back (std::move (filter));
    }

    return bank;
}

std::vector<float> applyMelFilterBank (const MelFilterBank& bank, const SpectrumFrame& frame)
{
    const int numBlocks = (std::max (frame.numBins, 0) + 3) / 4;
    std::vector<std::array<float, 4>> blocks ((size_t)numBlocks, std::array<float, 4>{});

    for (int b = 0; b < frame.numBins; ++b)
        blocks[(size_t)(b / 4)][(size_t)(b % 4)] = frame.values[b];

    std::vector<float> bands;
    bands.reserve (bank.size());

    for (const auto& filter : bank)
    {
        float lanes[4] = {};
        // Zero or negative when the frame ends before the filter starts; the loop is then skipped
        // and the band is 0.
        const int available = std::min ((int)filter.weights.size(), numBlocks - filter.startBlock);

        for (int k = 0; k < available; ++k)
        {
            const auto& w = filter.weights[(size_t)k];
            const auto& x = blocks[(size_t)(filter.startBlock + k)];

            for (size_t lane = 0; lane < 4; ++lane)
                lanes[lane] += w[lane] * x[lane];
        }

        bands.push_back ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3]));
    }

    return bands;
}

std::vector<float> computeMfcc (const std::vector<float>& bandValues)
{
    // Silent bands would give -inf; -50 is far below any band that holds sound, and the floor is
    // the same for every band so it adds nothing to the coefficients of a silent frame.
    const float floorValue = std::exp (-50.0f);

    std::vector<float> logs (bandValues.size());
    for (size_t i = 0; i < bandValues.size(); ++i)
        logs[i] = bandValues[i] > floorValue ? std::log (bandValues[i]) : -50.0f;

    // With no bands this is 0, but the inner loop then does not run, so nothing is divided by it
    // and all coefficients stay 0.
    const float n = (float)logs.size();
    std::vector<float> coefficients ((size_t)melNumCoefficients, 0.0f);

    for (int k = 1; k <= melNumCoefficients; ++k)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < logs.size(); ++i)
            sum += std::cos (juce::MathConstants<float>::pi * (float)k * ((float)i + 0.5f) / n) * logs[i];

        coefficients[(size_t)(k - 1)] = sum;
    }

    return coefficients;
}
} // namespace SvAnalysis
