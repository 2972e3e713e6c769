#include "sv_waveform_preview_data.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** Rounds to the nearest integer, halves to even, independent of the FPU's rounding mode. */
double roundHalfToEven (double value) noexcept
{
    const auto below = std::floor (value);
    const auto fraction = value - below;

    if (fraction > 0.5)
        return below + 1.0;

    if (fraction < 0.5)
        return below;

    return std::fmod (below, 2.0) == 0.0 ? below : below + 1.0;
}

/** Rounds halves to even into lowest..highest. NaN gives lowest, so that broken audio can never
    produce bytes outside the ranges the block format reserves for them.
*/
juce::uint8 roundIntoRange (double value, int lowest, int highest) noexcept
{
    if (!(value >= lowest))
        return (juce::uint8)lowest;

    if (value >= highest)
        return (juce::uint8)highest;

    return (juce::uint8)roundHalfToEven (value);
}

/** The colour byte of a band: the energy in dB (never below -170), halved, moved up by the band's
    offset. Kept to a byte, because it becomes a colour channel.
*/
int bandByte (double energy, double offset) noexcept
{
    const auto dB = std::max (20.0 * std::log10 (energy), -170.0);
    return roundIntoRange (dB * 0.5 + offset, 1, 255);
}

//==============================================================================
/** One side of a crossover. The bilinear design is only stable for 0 < frequency < Nyquist, so
    outside that range the side either passes everything or nothing, as the split itself would.
*/
class CrossoverSide
{
public:
    CrossoverSide (bool isLowSide, double sampleRate, double frequency)
    {
        if (sampleRate > 0.0 && frequency > 0.0 && frequency < sampleRate * 0.5)
        {
            filter.setCoefficients (isLowSide ? juce::IIRCoefficients::makeLowPass (sampleRate, frequency)
                                              : juce::IIRCoefficients::makeHighPass (sampleRate, frequency));
            mode = Mode::filter;
            return;
        }

        // A crossover at or above Nyquist (or any crossover at a sample rate of 0) has all of
        // the audio below it; one at 0 Hz or below has all of it above.
        const bool everythingBelow = !(frequency <= 0.0) || sampleRate <= 0.0;
        mode = (everythingBelow == isLowSide) ? Mode::passAll : Mode::passNone;
    }

    /** The side's output for the next sample, 0 where its magnitude is at most 1e-8: the
        filters' tails would otherwise keep tiny energies alive for the whole file.
    */
    float process (float sample) noexcept
    {
        float out = 0.0f;

        switch (mode)
        {
            case Mode::filter:
                out = filter.processSingleSampleRaw (sample);
                break;
            case Mode::passAll:
                out = sample;
                break;
            case Mode::passNone:
                break;
        }

        return std::abs ((double)out) <= 1.0e-8 ? 0.0f : out;
    }

private:
    enum class Mode
    {
        filter,
        passAll,
        passNone
    };

    juce::IIRFilter filter;
    Mode mode = Mode::passNone;
};

//==============================================================================
/** Follows a band's energy so that a burst fades by half over one column's length. */
struct EnergyFollower
{
    double decay = 0.0, scale = 0.0;
    double state = 0.0;

    /** Feeds one band sample and returns the followed value. */
    double follow (float sample) noexcept
    {
        state = ((double)sample * (double)sample + state) * decay;
        return state * scale;
    }
};

//==============================================================================
/** The 16-bit stored form of a column: bits 15 to 10 level, 9 to 4 hue, 3 to 0 saturation. */
int packColumn (const WaveformPreviewData::Column& column) noexcept
{
    return ((column.level & 0x3f) << 10) | ((column.hue & 0x3f) << 4) | (column.saturation & 0x0f);
}

WaveformPreviewData::Column unpackColumn (int packed) noexcept
{
    WaveformPreviewData::Column column;
    column.level = (juce::uint8) ((packed >> 10) & 0x3f);
    column.hue = (juce::uint8) ((packed >> 4) & 0x3f);
    column.saturation = (juce::uint8) (packed & 0x0f);
    return column;
}
} // namespace

//==============================================================================
bool WaveformPreviewData::Column::operator== (const Column& other) const noexcept
{
    return level == other.level && hue == other.hue && saturation == other.saturation;
}

bool WaveformPreviewData::Column::operator!= (const Column& other) const noexcept
{
    return !operator== (other);
}

//==============================================================================
WaveformPreviewData::WaveformPreviewData (int newState) : state (newState) {}

WaveformPreviewData::WaveformPreviewData (const juce::MemoryBlock& block)
{
    readBlock (block);
}

WaveformPreviewData::WaveformPreviewData (const juce::String& base64Text)
{
    juce::MemoryOutputStream decoded ((size_t)blockSize);

    if (juce::Base64::convertFromBase64 (decoded, base64Text))
        readBlock (decoded.getMemoryBlock());
}

//==============================================================================
void WaveformPreviewData::readBlock (const juce::MemoryBlock& block)
{
    columns = {};
    state = 0;

    if (block.isEmpty())
        return;

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    state = bytes[0] == 0 ? 2 : (int)bytes[0];

    if (state != 1 || block.getSize() < (size_t)blockSize)
        return;

    for (int k = 0; k < numColumns; ++k)
        columns[(size_t)k] = unpackColumn ((bytes[1 + 2 * k] << 8) | bytes[2 + 2 * k]);
}

void WaveformPreviewData::writeBlock (juce::MemoryBlock& block) const
{
    if (state == 0)
    {
        block.reset();
        return;
    }

    if (state != 1)
    {
        const auto stateByte = (juce::uint8)state;
        block.replaceAll (&stateByte, 1);
        return;
    }

    std::array<juce::uint8, (size_t)blockSize> bytes;
    bytes[0] = 1;

    for (int k = 0; k < numColumns; ++k)
    {
        const auto packed = packColumn (columns[(size_t)k]);
        bytes[(size_t)(1 + 2 * k)] = (juce::uint8) (packed >> 8);
        bytes[(size_t)(2 + 2 * k)] = (juce::uint8) (packed & 0xff);
    }

    block.replaceAll (bytes.data(), bytes.size());
}

//==============================================================================
WaveformPreviewData::Column WaveformPreviewData::columnFor (double peak, double lowEnergy,
                                                            double middleEnergy, double highEnergy) noexcept
{
    Column column;

    // Level: half a linear scale (which separates the loud columns) and half a decibel scale
    // (which still shows quiet ones), 2 steps per dB down to 31.5 dB below full scale.
    double logLevel = 0.0;

    if (peak > 0.0)
        logLevel = juce::jlimit (0.0, 63.0, 2.0 * std::max (20.0 * std::log10 (peak), -100.0) + 63.0);

    column.level = roundIntoRange ((std::min (63.0 * peak, 63.0) + logLevel) / 2.0, 0, 63);

    // Most of a mix's energy sits in the low band: it is set 10 dB lower so that colours stay balanced.
    const int red = bandByte (lowEnergy, 60.0);
    const int green = bandByte (middleEnergy, 65.0);
    const int blue = bandByte (highEnergy, 65.0);

    const int largest = std::max ({red, green, blue});
    const int delta = largest - std::min ({red, green, blue});

    if (delta == 0)
        return column; // grey: no hue

    // The hue as a fraction of delta in sixths of a turn, kept in integers until the one division
    // so that exact halves stay exact and round to even.
    int hueSixths = 0;

    if (red == largest)
        hueSixths = green - blue < 0 ? green - blue + 6 * delta : green - blue;
    else if (green == largest)
        hueSixths = 2 * delta + blue - red;
    else
        hueSixths = 4 * delta + red - green;

    column.hue = roundIntoRange (63.0 * hueSixths / (6.0 * delta), 0, 63);
    column.saturation = roundIntoRange (15.0 * delta / largest, 0, 15);
    return column;
}

WaveformPreviewData WaveformPreviewData::compute (const std::array<double, 2>& frequencies,
                                                  juce::AudioBuffer<float>& audio, double sampleRate)
{
    const int numChannels = audio.getNumChannels();
    const int numSamples = numChannels > 0 ? audio.getNumSamples() : 0;

    WaveformPreviewData result (1);

    if (numSamples == 0)
        return result;

    auto* samples = audio.getWritePointer (0);

    if (numChannels > 1)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            double sum = 0.0;

            for (int c = 0; c < numChannels; ++c)
                sum += audio.getReadPointer (c)[i];

            samples[i] = (float)(sum / numChannels);
        }
    }

    CrossoverSide lowLow (true, sampleRate, frequencies[0]);
    CrossoverSide lowHigh (false, sampleRate, frequencies[0]);
    CrossoverSide highLow (true, sampleRate, frequencies[1]);
    CrossoverSide highHigh (false, sampleRate, frequencies[1]);

    // The follower halves over one column: d = 0.5 ^ (1 / (numSamples / 200)).
    EnergyFollower followers[3];
    const double decay = std::pow (0.5, 1.0 / (numSamples * 0.005));

    for (auto& f : followers)
    {
        f.decay = decay;
        f.scale = 1.0 / decay - 1.0;
    }

    // 64-bit positions: (k + 1) * columnLength can pass the int range for the longest buffers.
    const juce::int64 columnLength = ((juce::int64)numSamples + numColumns - 1) / numColumns;

    for (int k = 0; k < numColumns; ++k)
    {
        const auto start = std::min ((juce::int64)numSamples, k * columnLength);
        const auto end = std::min ((juce::int64)numSamples, (k + 1) * columnLength);

        float peak = 0.0f;
        double energies[3] = {};

        for (auto i = start; i < end; ++i)
        {
            const float x = samples[i];
            peak = std::max (peak, std::abs (x));

            const float t = lowHigh.process (x);
            const float bands[3] = {lowLow.process (x), highLow.process (t), highHigh.process (t)};

            for (int b = 0; b < 3; ++b)
                energies[b] = std::max (energies[b], followers[b].follow (bands[b]));
        }

        result.columns[(size_t)k] = columnFor (peak, energies[0], energies[1], energies[2]);
    }

    return result;
}

WaveformPreviewData WaveformPreviewData::computeFromFile (const juce::File& file)
{
    // A manager per call: registering the formats is cheap, and nothing is shared between threads.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels <= 0 ||
        reader->lengthInSamples < 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return WaveformPreviewData (2);

    const auto numSamples = (int)reader->lengthInSamples;
    juce::AudioBuffer<float> audio ((int)reader->numChannels, numSamples);

    if (!reader->read (&audio, 0, numSamples, 0, true, true))
        return WaveformPreviewData (2);

    return compute ({200.0, 3500.0}, audio, reader->sampleRate);
}
