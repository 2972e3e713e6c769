#include "sv_waveform_preview_data.h"

#include "sv_audio_file_extent.h"
#include "sv_user_audio_formats.h"
#include "sv_regular_file.h"
#include "sv_rounding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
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
bool isSilentBlock (const juce::AudioBuffer<float>& block, int numSamples)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        if (block.getMagnitude (c, 0, numSamples) != 0.0f)
            return false;

    return true;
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

//==============================================================================
struct WaveformPreviewData::Builder::State
{
    State (const std::array<double, 2>& frequencies, juce::int64 total, double sampleRate)
        : totalSamples (std::max ((juce::int64)0, total)),
          // 64-bit positions: (k + 1) * columnLength can pass the int range for the longest audio.
          columnLength ((totalSamples + numColumns - 1) / numColumns),
          lowLow (true, sampleRate, frequencies[0]), lowHigh (false, sampleRate, frequencies[0]),
          highLow (true, sampleRate, frequencies[1]), highHigh (false, sampleRate, frequencies[1])
    {
        // The follower halves over one column: d = 0.5 ^ (1 / (numSamples / 200)).
        const double decay = std::pow (0.5, 1.0 / ((double)totalSamples * 0.005));

        for (auto& f : followers)
        {
            f.decay = decay;
            f.scale = 1.0 / decay - 1.0;
        }
    }

    void add (float x) noexcept
    {
        // Positions advance one by one, so a column ends exactly at each multiple of its length;
        // comparing saves a 64-bit division per sample.
        if (position == nextColumnStart)
        {
            closeColumn();
            ++currentColumn;
            nextColumnStart += columnLength;
        }

        peak = std::max (peak, std::abs (x));

        const float t = lowHigh.process (x);
        const float bands[3] = {lowLow.process (x), highLow.process (t), highHigh.process (t)};

        for (int b = 0; b < 3; ++b)
            energies[b] = std::max (energies[b], followers[b].follow (bands[b]));

        ++position;
        columnOpen = true;
    }

    /** Columns are measured from their samples' peak and largest energies, so a column is only
        turned into bytes once its last sample is in, or at the end.
    */
    void closeColumn() noexcept
    {
        if (!columnOpen)
            return;

        result.columns[(size_t)currentColumn] = columnFor (peak, energies[0], energies[1], energies[2]);
        peak = 0.0f;
        energies[0] = energies[1] = energies[2] = 0.0;
        columnOpen = false;
    }

    const juce::int64 totalSamples, columnLength;
    juce::int64 position = 0, currentColumn = 0, nextColumnStart = columnLength;
    bool columnOpen = false;

    CrossoverSide lowLow, lowHigh, highLow, highHigh;
    EnergyFollower followers[3];

    float peak = 0.0f;
    double energies[3] = {};
    WaveformPreviewData result{1};
};

WaveformPreviewData::Builder::Builder (const std::array<double, 2>& frequencies, juce::int64 totalSamples,
                                       double sampleRate)
    : state (std::make_unique<State> (frequencies, totalSamples, sampleRate))
{
}

WaveformPreviewData::Builder::~Builder() = default;

void WaveformPreviewData::Builder::addBlock (juce::AudioBuffer<float>& audio, int numSamples)
{
    const int numChannels = audio.getNumChannels();
    auto& s = *state;
    const auto room = s.totalSamples - s.position;
    const int count = (int)std::min ((juce::int64)std::min (numSamples, audio.getNumSamples()), room);

    if (numChannels <= 0 || count <= 0)
        return;

    auto* samples = audio.getWritePointer (0);

    if (numChannels > 1)
    {
        for (int i = 0; i < count; ++i)
        {
            double sum = 0.0;

            for (int c = 0; c < numChannels; ++c)
                sum += audio.getReadPointer (c)[i];

            samples[i] = (float)(sum / numChannels);
        }
    }

    for (int i = 0; i < count; ++i)
        s.add (samples[i]);
}

WaveformPreviewData WaveformPreviewData::Builder::getResult() const
{
    auto result = state->result;

    if (state->columnOpen)
    {
        const auto& s = *state;
        result.columns[(size_t)s.currentColumn] =
            columnFor (s.peak, s.energies[0], s.energies[1], s.energies[2]);
    }

    return result;
}

//==============================================================================
WaveformPreviewData WaveformPreviewData::compute (const std::array<double, 2>& frequencies,
                                                  juce::AudioBuffer<float>& audio, double sampleRate)
{
    const int numSamples = audio.getNumChannels() > 0 ? audio.getNumSamples() : 0;

    Builder builder (frequencies, numSamples, sampleRate);
    builder.addBlock (audio, numSamples);
    return builder.getResult();
}

juce::int64 WaveformPreviewData::getUsableLength (const juce::AudioFormatReader& reader, juce::int64 fileSize)
{
    if (!(reader.sampleRate > 0.0 && std::isfinite (reader.sampleRate)) || reader.numChannels <= 0 ||
        reader.lengthInSamples < 0 || reader.lengthInSamples > std::numeric_limits<int>::max())
        return -1;

    const auto format = reader.getFormatName();
    const bool uncompressed = format == "WAV file" || format == "AIFF file";
    const auto bytesPerFrame = (juce::int64)reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);

    // Past the stored data these readers hand out silence, so a header that promises more than the
    // file holds would otherwise be read to its end, however far that is.
    if (uncompressed && fileSize >= 0 && bytesPerFrame > 0)
        return std::min (reader.lengthInSamples, fileSize / bytesPerFrame);

    return reader.lengthInSamples;
}

WaveformPreviewData WaveformPreviewData::computeFromReader (const std::array<double, 2>& frequencies,
                                                            juce::AudioFormatReader& reader,
                                                            juce::int64 numSamples, int blockFrames,
                                                            const std::function<bool()>& shouldStop)
{
    Builder builder (frequencies, numSamples, reader.sampleRate);

    if (numSamples <= 0)
        return builder.getResult();

    const auto frames = (int)std::min ((juce::int64)std::max (1, blockFrames), numSamples);
    juce::AudioBuffer<float> block ((int)reader.numChannels, frames);

    for (juce::int64 position = 0; position < numSamples; position += frames)
    {
        if (shouldStop && shouldStop())
            return WaveformPreviewData (0);

        const auto count = (int)std::min ((juce::int64)frames, numSamples - position);

        if (!reader.read (&block, 0, count, position, true, true))
            return WaveformPreviewData (2);

        // Asked before the builder, which mixes the channels down in place.
        const auto silent = isSilentBlock (block, count);
        builder.addBlock (block, count);

        // Where the file has run out the rest would be silence, which leaves its columns at 0.
        if (silent && hasHandedOutAllItsAudio (reader, position + count))
            break;
    }

    return builder.getResult();
}

WaveformPreviewData WaveformPreviewData::computeFromFile (const juce::File& file)
{
    // A manager per call: registering the formats is cheap, and nothing is shared between threads.
    juce::AudioFormatManager formats;
    registerUserAudioFormats (formats);

    // A pipe, a socket or a device gives no reader, so nothing waits on one.
    const auto reader = createRegularFileReader (formats, file);

    if (reader == nullptr)
        return WaveformPreviewData (2);

    const auto length = getUsableLength (*reader, file.getSize());

    if (length < 0)
        return WaveformPreviewData (2);

    return computeFromReader (defaultCrossoverFrequencies, *reader, length);
}
