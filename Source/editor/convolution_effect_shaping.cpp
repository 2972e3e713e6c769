#include "convolution_effect_shaping.h"

#include <foundation/sv_regular_file.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace ToneBoxShaping
{
namespace
{
double toneBoxPower16 (double a) noexcept
{
    a *= a;
    a *= a;
    a *= a;
    return a * a;
}
} // namespace

float shapeSample (int mode, float x, float drive) noexcept
{
    const auto d = (double)drive;
    const auto sample = (double)x;
    const auto w = juce::jlimit (1.0, 4.0, d);

    switch (mode)
    {
        case wavefolder:
            return (float)(std::sin (std::pow (10.0, 2.0 * d) * sample) / w);

        case hardClip:
        {
            const auto t = std::pow (1.0 - 0.999 * d, 4.0);
            return (float)(juce::jlimit (-t, t, sample) / t);
        }

        case halfWaveRect:
            return (float)(juce::jmax (sample, std::pow (d - 1.0, 9.0)) * (17.0 * d + 1.0));

        case fullWaveRect:
            return (float)((sample >= 0.0 ? sample : (2.0 * d - 1.0) * std::abs (sample)) * (11.0 * d + 1.0));

        case squareRoot:
            return (float)((sample * (1.0 - d) + d * std::sqrt (std::abs (sample * d))) * (11.0 * d + 1.0));

        case saturation:
        default:
        {
            const auto m = juce::jlimit (-60.0, 60.0, (sample + 0.001) * std::pow (10.0, 2.0 * d));
            const auto a = toneBoxPower16 (m + 16.0);
            const auto b = toneBoxPower16 (m - 16.0);
            return (float)((a - b) / ((a + b) * w));
        }
    }
}

//==============================================================================
ImpulseLocation locateImpulse (const juce::String& storedName, const juce::File& impulsesFolder)
{
    if (storedName.isEmpty())
        return {};

    const auto name = storedName.replaceCharacter ('\\', '/');
    const auto refused = ImpulseLocation{{}, true};

    if (!name.containsChar (':') && !name.startsWithChar ('/'))
    {
        // getChildFile follows ".." and takes "~" as the home folder, so the result has to be
        // checked, not the text.
        const auto file = impulsesFolder.getChildFile (name);

        if (!file.isAChildOf (impulsesFolder) || (file.exists() && !isRegularFile (file)))
            return refused;

        return {file, false};
    }

    // A drive-letter path from another system would otherwise be read relative to the current
    // folder.
    if (!juce::File::isAbsolutePath (name))
        return refused;

    const juce::File file (name);

    if (!isRegularFile (file))
        return refused;

    return {file, false};
}

bool readImpulseFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate,
                      double maxSeconds)
{
    // Read as WAV whatever its name, through the checks every user's file goes through: a
    // damaged size would otherwise give the impulse a silent tail as long as the longest one.
    juce::WavAudioFormat wav;
    const auto reader = createRegularFileReader (wav, file);

    if (reader == nullptr || reader->lengthInSamples < 1 || reader->sampleRate <= 0.0 ||
        reader->numChannels < 1)
        return false;

    const auto longest = (juce::int64)std::floor (juce::jmax (0.0, maxSeconds) * reader->sampleRate);
    const auto length = (int)juce::jmin (reader->lengthInSamples, juce::jmax ((juce::int64)1, longest),
                                         (juce::int64)std::numeric_limits<int>::max());

    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != length)
        buffer.setSize (2, length, false, false, true);

    if (!reader->read (&buffer, 0, length, 0, true, true))
        return false;

    sampleRate = reader->sampleRate;
    return true;
}
} // namespace ToneBoxShaping
