#pragma once

#include <foundation/wav_fixture.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

/** Synthesised material for the key and pitch tests: harmonic tones, chords, scales, noise and
    drum hits (written to files with svtest::writeTestWav). */
namespace keysignals
{
inline double midiToHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

/** Adds a tone of a few harmonics (amplitudes 1/h) with an exponential decay to the buffer. */
inline void addHarmonicTone (juce::AudioBuffer<float>& buffer, double sampleRate, double midiNote, int start,
                             int length, float gain, double decayPerSecond = 0.6)
{
    const auto f0 = midiToHz (midiNote);
    const auto end = std::min (buffer.getNumSamples(), start + length);

    for (int i = std::max (0, start); i < end; ++i)
    {
        const auto t = (i - start) / sampleRate;
        const auto envelope = std::exp (-decayPerSecond * t) * std::min (1.0, t * 200.0); // 5 ms attack
        double v = 0.0;

        for (int h = 1; h <= 4; ++h)
            if (f0 * h < sampleRate / 2.0)
                v += std::sin (juce::MathConstants<double>::twoPi * f0 * h * t) / h;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.addSample (c, i, (float)(gain * envelope * v));
    }
}

/** All notes at once for the whole length. */
inline juce::AudioBuffer<float> makeChord (const std::vector<int>& notes, double sampleRate, double seconds,
                                           int channels = 1)
{
    juce::AudioBuffer<float> buffer (channels, (int)(seconds * sampleRate));
    buffer.clear();

    for (auto note : notes)
        addHarmonicTone (buffer, sampleRate, note, 0, buffer.getNumSamples(),
                         0.25f / (float)notes.size() * 3.0f);

    return buffer;
}

/** The notes one after another, each noteSeconds long and ringing on a little into the next. */
inline juce::AudioBuffer<float> makeSequence (const std::vector<int>& notes, double sampleRate,
                                              double noteSeconds, int channels = 1)
{
    const auto step = (int)(noteSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (channels, step * (int)notes.size() + step);
    buffer.clear();

    for (size_t n = 0; n < notes.size(); ++n)
        addHarmonicTone (buffer, sampleRate, notes[n], (int)n * step, 2 * step, 0.3f, 2.0);

    return buffer;
}

/** Seeded white noise. */
inline juce::AudioBuffer<float> makeNoise (double sampleRate, double seconds, float gain, int seed = 7)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (1, (int)(seconds * sampleRate));

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, gain * (random.nextFloat() * 2.0f - 1.0f));

    return buffer;
}

/** A snare-like hit every `interval` seconds: a short noise burst over a quick 180 Hz body. */
inline juce::AudioBuffer<float> makeSnareHits (double sampleRate, double seconds, double interval,
                                               int seed = 3)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (1, (int)(seconds * sampleRate));
    buffer.clear();
    const auto step = std::max (1, (int)(interval * sampleRate));

    for (int start = 0; start < buffer.getNumSamples(); start += step)
        for (int i = start; i < std::min (buffer.getNumSamples(), start + (int)(0.25 * sampleRate)); ++i)
        {
            const auto t = (i - start) / sampleRate;
            const auto noise = (random.nextFloat() * 2.0f - 1.0f) * std::exp (-25.0 * t);
            const auto body =
                std::sin (juce::MathConstants<double>::twoPi * 180.0 * t) * std::exp (-40.0 * t);
            buffer.setSample (0, i, (float)(0.6 * noise + 0.4 * body));
        }

    return buffer;
}

/** A kick, snare and hat pattern at 120 BPM. */
inline juce::AudioBuffer<float> makeDrumLoop (double sampleRate, double seconds, int seed = 5)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (1, (int)(seconds * sampleRate));
    buffer.clear();
    const auto eighth = (int)(0.25 * sampleRate);

    for (int step = 0; step * eighth < buffer.getNumSamples(); ++step)
    {
        const auto start = step * eighth;

        for (int i = start; i < std::min (buffer.getNumSamples(), start + eighth); ++i)
        {
            const auto t = (i - start) / sampleRate;
            double v = 0.05 * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-60.0 * t); // hat

            if (step % 4 == 0) // kick: a falling sine
                v += 0.7 *
                     std::sin (juce::MathConstants<double>::twoPi *
                               (50.0 * t + 60.0 * (1.0 - std::exp (-30.0 * t)) / 30.0)) *
                     std::exp (-8.0 * t);
            if (step % 4 == 2) // snare
                v += 0.4 * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-20.0 * t);

            buffer.setSample (0, i, (float)v);
        }
    }

    return buffer;
}

/** Major and minor scales and chords from a MIDI tonic. */
inline std::vector<int> triad (int tonic, bool minor)
{
    return {tonic, tonic + (minor ? 3 : 4), tonic + 7};
}
inline std::vector<int> seventh (int tonic, bool minor)
{
    return {tonic, tonic + (minor ? 3 : 4), tonic + 7, tonic + (minor ? 10 : 11)};
}
inline std::vector<int> scale (int tonic, bool minor)
{
    static const int majorSteps[] = {0, 2, 4, 5, 7, 9, 11, 12};
    static const int minorSteps[] = {0, 2, 3, 5, 7, 8, 10, 12}; // natural minor
    std::vector<int> notes;

    for (auto s : minor ? minorSteps : majorSteps)
        notes.push_back (tonic + s);

    return notes;
}
} // namespace keysignals
