#pragma once

// Drum sounds, click tracks and beat patterns synthesised for the tempo tests, written as WAV files.

#include <foundation/wav_fixture.h>
#include <foundation/z_file_logger.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tempotest
{
enum class Drum
{
    click,
    kick,
    snare,
    hat
};

/** One hit: a drum at a time in beats from the start. */
struct Hit
{
    double beat;
    Drum drum;
};

/** Adds one drum hit to every channel of the buffer, starting at a frame. */
inline void addDrum (juce::AudioBuffer<float>& buffer, Drum drum, juce::int64 start, double rate,
                     juce::Random& random)
{
    const auto twoPi = juce::MathConstants<double>::twoPi;
    const auto seconds = drum == Drum::click ? 0.02 : (drum == Drum::hat ? 0.06 : 0.25);
    const auto numFrames = (juce::int64) (seconds * rate);
    double previousNoise = 0.0;

    for (juce::int64 i = 0; i < numFrames && start + i < buffer.getNumSamples(); ++i)
    {
        if (start + i < 0)
            continue;

        const auto t = (double)i / rate;
        const auto noise = random.nextDouble() * 2.0 - 1.0;
        double value = 0.0;

        switch (drum)
        {
            case Drum::click:
                value = 0.8 * std::exp (-t * 400.0) * std::sin (twoPi * 2000.0 * t);
                break;
            case Drum::kick:
            {
                // Falls from 150 Hz to 50 Hz as it decays.
                const auto phase = 50.0 * t + 100.0 / 30.0 * (1.0 - std::exp (-t * 30.0));
                value = 0.8 * std::exp (-t * 14.0) * std::sin (twoPi * phase);
                break;
            }
            case Drum::snare:
                value = std::exp (-t * 22.0) * (0.3 * std::sin (twoPi * 190.0 * t) + 0.35 * noise);
                break;
            case Drum::hat:
                // Differenced noise: the energy lies in the top octaves.
                value = 0.25 * std::exp (-t * 70.0) * (noise - previousNoise);
                break;
        }

        previousNoise = noise;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.addSample (c, (int)(start + i), (float)value);
    }
}

/** Renders hits at a tempo into a buffer of the given length in seconds. */
inline juce::AudioBuffer<float> renderHits (const std::vector<Hit>& hits, double bpm, double seconds,
                                            double rate, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, (int)std::llround (seconds * rate));
    buffer.clear();
    juce::Random random (17);

    for (const auto& hit : hits)
        addDrum (buffer, hit.drum, (juce::int64)std::llround (hit.beat * 60.0 / bpm * rate), rate, random);

    return buffer;
}

/** A click on every beat. */
inline std::vector<Hit> clickTrack (double beats)
{
    std::vector<Hit> hits;

    for (int b = 0; b < beats; ++b)
        hits.push_back ({(double)b, Drum::click});

    return hits;
}

/**
    A rock beat: kick on beats 1 and 3, snare on 2 and 4, hats on every eighth (subdivision 2) or
    sixteenth (4). Swing (0 to 1) delays the off-beats towards the triplet position, as the 1/8
    and 1/16 grids of the analysis model it.
*/
inline std::vector<Hit> drumPattern (double beats, int subdivision, double swing)
{
    std::vector<Hit> hits;

    for (int b = 0; b < beats; ++b)
    {
        hits.push_back ({(double)b, b % 2 == 0 ? Drum::kick : Drum::snare});

        for (int s = 0; s < subdivision; ++s)
        {
            auto position = (double)s / subdivision;

            if (subdivision == 2 && s == 1)
                position += swing / 6.0;
            else if (subdivision == 4 && s % 2 == 1)
                position += swing / 12.0;

            hits.push_back ({b + position, Drum::hat});
        }
    }

    return hits;
}

/**
    A fresh temporary folder whose path holds no digits, deleted with the object: the analysis reads
    tempos from every number in a path, so a process id in the folder name would be a candidate.
*/
class DigitFreeFolder
{
public:
    DigitFreeFolder()
    {
        juce::Random random;
        juce::String name ("sonivault-tempo-");

        for (int i = 0; i < 12; ++i)
            name += juce::String::charToString ((juce::juce_wchar) ('a' + random.nextInt (26)));

        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        folder.createDirectory();
    }

    ~DigitFreeFolder() { folder.deleteRecursively(); }

    bool hasNoDigits() const { return !folder.getFullPathName().containsAnyOf ("0123456789"); }
    juce::File operator/ (const juce::String& child) const { return folder.getChildFile (child); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (DigitFreeFolder)
};

/** Keeps every line written to it. */
class LogRecorder : public SvLogger
{
public:
    void log (const juce::String& text) override { add (text); }
    void logWarning (const juce::String& text) override { add (text); }
    void logError (const juce::String& text) override { add (text); }
    void logEvent (const LogEvent& event) override { add (event.message); }

    juce::StringArray lines;

private:
    void add (const juce::String& text) { lines.add (text); }
};
} // namespace tempotest
