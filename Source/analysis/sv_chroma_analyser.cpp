#include "sv_chroma_analyser.h"

#include "sv_feature_series.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace SvAnalysis
{
namespace
{
constexpr double chromaHighestRate = 5512.5;
constexpr int chromaWarmUp = 1024;
constexpr int chromaLowNote = 0, chromaHighNote = 100;
constexpr int chromaBinsPerSemitone = 3;
constexpr float chromaSilentPower = 1.0e-6f;

// The semitone scale the folding works on: 75 semitones from A0, which is log bin 63.
constexpr int chromaFirstBin = 63;
constexpr int chromaBinLimit = 288;
constexpr int chromaNumSemitones = 75;

constexpr int chromaFloorLength = 36;
constexpr int chromaFloorLead = 18; // bins fed before the first median: the window is bins i - 17 .. i + 18

struct ChromaHarmonic
{
    int semitoneOffset;
    float weight;
    bool isOdd;
};

// The overtones 2 .. 9 of a note, by their distance in whole semitones (12 log2 a, rounded) and by how
// much of the note's own strength (1 / a) they may take back into its pitch class.
constexpr std::array<ChromaHarmonic, 8> chromaHarmonics{{{12, 1.0f / 2.0f, false},
                                                         {19, 1.0f / 3.0f, true},
                                                         {24, 1.0f / 4.0f, false},
                                                         {28, 1.0f / 5.0f, true},
                                                         {31, 1.0f / 6.0f, false},
                                                         {34, 1.0f / 7.0f, true},
                                                         {36, 1.0f / 8.0f, false},
                                                         {38, 1.0f / 9.0f, true}}};

int chromaHalvingsFor (double sampleRate) noexcept
{
    int halvings = 0;

    for (auto rate = sampleRate; rate > chromaHighestRate; rate /= 2.0)
        ++halvings;

    return halvings;
}

size_t chromaSeriesLength (const FeatureSeriesMap& series, int id) noexcept
{
    const auto it = series.find (id);
    return it != series.end() ? it->second.size() : 0;
}

void appendSilentChromaFrame (FeatureSeriesMap& series)
{
    appendChromaFrame (series, {}, 0.0f, 0.0f, 0.0f);
}
} // namespace

//==============================================================================
ChromaAnalyser::ChromaAnalyser()
    : ring ((size_t)frameSize, 0.0f), stft (frameSize, hopSize, WindowType::blackmanHarris, 2),
      peaks ((size_t)((chromaHighNote - chromaLowNote) * chromaBinsPerSemitone), 0.0f),
      floorMedian (chromaFloorLength)
{
}

ChromaAnalyser::~ChromaAnalyser() = default;

int ChromaAnalyser::getDecimationFactor() const noexcept
{
    return decimator != nullptr ? (int)decimator->getFactor() : 1;
}

void ChromaAnalyser::prepare (double sampleRate, int maxBlockSize, int numChannels)
{
    inputRate = sampleRate;
    const auto halvings = chromaHalvingsFor (sampleRate);

    if (halvings > 0)
    {
        // A chain of the right factor is kept from the last file: sizing it again also clears its state.
        if (decimator == nullptr || decimator->getFactor() != ((std::uint64_t)1 << halvings))
            decimator = std::make_unique<Downsampling<float>> (1, (std::uint64_t)halvings,
                                                               Downsampling<float>::halfBandPolyphaseIIR);

        decimator->initProcessing ((size_t)std::max (0, maxBlockSize));
    }
    else
    {
        decimator.reset();
    }

    effectiveRate = inputRate / getDecimationFactor();

    if (numChannels >= 2)
        mixBuffer.setSize (1, maxBlockSize, false, false, true);
    else
        mixBuffer.setSize (0, 0);

    // The mapping depends only on the frame's shape and rate, so it is built now, not in the first frame.
    const auto numNoteBins = (chromaHighNote - chromaLowNote) * chromaBinsPerSemitone;
    mapping.prepare (chromaLowNote, chromaHighNote,
                     SpectrumFrame{nullptr, frameSize, stft.getNumBins (2), 2, effectiveRate});
    noteSpectrum.values.reserve ((size_t)numNoteBins);
    smoothedSpectrum.values.reserve ((size_t)numNoteBins);

    restart();
}

void ChromaAnalyser::restart() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    mixBuffer.clear();

    if (decimator != nullptr)
        decimator->reset();

    writePosition = chromaWarmUp;
    silentSamples = chromaWarmUp;
}

//==============================================================================
void ChromaAnalyser::process (const juce::dsp::AudioBlock<const float>& block, FeatureSeriesMap& series)
{
    jassert (effectiveRate > 0.0); // prepare() first
    const auto numChannels = (int)block.getNumChannels();
    const auto numSamples = (int)block.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    auto mono = block.getSingleChannelBlock (0);

    if (numChannels >= 2)
    {
        jassert (mixBuffer.getNumChannels() == 1 && numSamples <= mixBuffer.getNumSamples());
        const auto n = std::min (numSamples, mixBuffer.getNumSamples());
        auto* mix = mixBuffer.getWritePointer (0);

        std::copy_n (block.getChannelPointer (0), n, mix);

        for (int c = 1; c < numChannels; ++c)
            juce::FloatVectorOperations::add (mix, block.getChannelPointer ((size_t)c), n);

        mono = juce::dsp::AudioBlock<const float> (mixBuffer).getSubBlock (0, (size_t)n);
    }

    if (decimator != nullptr)
    {
        const auto reduced = decimator->process (mono);
        write (reduced.getChannelPointer (0), (int)reduced.getNumSamples(), series);
    }
    else
    {
        write (mono.getChannelPointer (0), (int)mono.getNumSamples(), series);
    }
}

void ChromaAnalyser::flush (FeatureSeriesMap& series)
{
    while (chromaSeriesLength (series, 56) < chromaSeriesLength (series, 5))
        advanceBySilence (series);

    restart();
}

void ChromaAnalyser::advanceBySilence (FeatureSeriesMap& series)
{
    write (nullptr, hopSize, series);
}

//==============================================================================
void ChromaAnalyser::write (const float* samples, int numSamples, FeatureSeriesMap& series)
{
    int done = 0;

    while (done < numSamples)
    {
        const auto n = std::min (numSamples - done, frameSize - writePosition);

        // The ring is 0 from the write position on, so silence only moves the position.
        if (samples != nullptr)
        {
            std::copy_n (samples + done, n, ring.data() + writePosition);
            silentSamples = 0;
        }
        else
        {
            silentSamples += n;
        }

        writePosition += n;
        done += n;

        if (writePosition == frameSize)
        {
            if (silentSamples >= frameSize)
            {
                appendSilentChromaFrame (series);
                advanceRing();
            }
            else
            {
                analyseFrame (series);
            }
        }
    }
}

void ChromaAnalyser::advanceRing() noexcept
{
    std::memmove (ring.data(), ring.data() + hopSize, sizeof (float) * (size_t)(frameSize - hopSize));
    std::fill (ring.end() - hopSize, ring.end(), 0.0f);
    writePosition -= hopSize;
}

void ChromaAnalyser::analyseFrame (FeatureSeriesMap& series)
{
    const float* channel = ring.data();
    const auto power = stft.powerSpectrum (
        juce::dsp::AudioBlock<const float> (&channel, 1, (size_t)frameSize), 2, effectiveRate);
    advanceRing();

    if (getTotal (power) <= chromaSilentPower)
    {
        appendSilentChromaFrame (series);
        return;
    }

    // Note spectrum, with the spectral balance evened out so that every register can hold a peak.
    computeSemitoneSpectrum (mapping, power, chromaLowNote, chromaHighNote, noteSpectrum);
    noteSpectrum.normalise();

    const auto& notes = noteSpectrum.values;
    const auto numNoteBins = (int)notes.size();

    // Harmonicity: how far the spectrum stands above its own running median, a floor that follows
    // broadband noise but passes over narrow peaks.
    const auto total = getSum (notes);

    floorMedian.reset();
    float floor = 0.0f;

    for (int i = 0; i < chromaFloorLead; ++i)
        floorMedian.feed (notes[(size_t)i]);

    for (int i = 0; i < numNoteBins; ++i)
    {
        const auto next = i + chromaFloorLead;
        floorMedian.feed (next < numNoteBins ? notes[(size_t)next] : 0.0f);
        floor += floorMedian.getMedian();
    }

    const auto harmonicity = total > 0.0f ? juce::jlimit (0.0f, 1.0f, (total - floor) / total) : 0.0f;

    // Peaks of the smoothed spectrum; everything between them, and both ends, counts as nothing.
    smoothSemitoneSpectrum (noteSpectrum, smoothedSpectrum);
    const auto& smooth = smoothedSpectrum.values;
    std::fill (peaks.begin(), peaks.end(), 0.0f);

    for (int i = 1; i < numNoteBins - 1; ++i)
        if (smooth[(size_t)i] > smooth[(size_t)i - 1] && smooth[(size_t)i] > smooth[(size_t)i + 1])
            peaks[(size_t)i] = smooth[(size_t)i];

    // Tuning: the one of the three bins per semitone that collects the most peak strength is taken
    // as the semitone centre.
    int alignment = 0;
    float bestSum = -1.0f;

    for (int k = 0; k < chromaBinsPerSemitone; ++k)
    {
        float sum = 0.0f;

        for (int b = chromaFirstBin + k; b < chromaBinLimit + k; b += chromaBinsPerSemitone)
            sum += peaks[(size_t)b];

        if (sum > bestSum)
        {
            bestSum = sum;
            alignment = k;
        }
    }

    static constexpr int alignmentShift[] = {0, -2, -1};
    std::array<float, chromaNumSemitones> semitones{};

    for (int b = chromaFirstBin; b < chromaBinLimit; ++b)
    {
        const auto s = (int)std::lround ((double)(b - chromaFirstBin + alignmentShift[alignment]) / 3.0);

        if (s >= 0 && s < chromaNumSemitones)
            semitones[(size_t)s] += peaks[(size_t)b];
    }

    // Fold each note's overtones back into its pitch class, lowest note first, so that a harmonic
    // already claimed by a lower note is not counted again.
    std::array<float, 12> chroma{};
    float oddEnergy = 0.0f, evenEnergy = 0.0f;

    for (int s = 0; s < chromaNumSemitones; ++s)
    {
        const auto v = semitones[(size_t)s];

        if (v < 1.0e-7f)
            continue;

        auto& pitchClass = chroma[(size_t)(s % 12)];
        pitchClass += v;

        for (const auto& harmonic : chromaHarmonics)
        {
            const auto target = s + harmonic.semitoneOffset;

            if (target >= chromaNumSemitones)
                break;

            const auto moved = std::min (harmonic.weight * v, semitones[(size_t)target]);
            semitones[(size_t)target] -= moved;
            pitchClass += moved;
            (harmonic.isOdd ? oddEnergy : evenEnergy) += moved;
        }
    }

    float remaining = 0.0f;

    for (const auto v : semitones)
        remaining += v;

    if (remaining != 0.0f)
    {
        oddEnergy /= remaining;
        evenEnergy /= remaining;
    }
    else
    {
        oddEnergy = evenEnergy = 0.0f;
    }

    const auto strongest = std::max (0.0f, *std::max_element (chroma.begin(), chroma.end()));

    for (auto& c : chroma)
        c = strongest >= 1.0e-6f ? c / strongest * harmonicity : 0.0f;

    appendChromaFrame (series, chroma, harmonicity, oddEnergy, evenEnergy);
}
} // namespace SvAnalysis
