// sonivault-demo-audio: writes the previews of the stand-in service's demo store catalogue.
//
//   sonivault-demo-audio OUTPUT_FOLDER
//
// For every catalogue item it writes <sha>.ogg, a short Ogg Vorbis preview (44.1 kHz stereo)
// synthesised from the item's description (its instrument, key, tempo, loop or one-shot and
// peak level), and <sha>.noised.ogg, the same audio with noise mixed in, which is what a store
// item that is not yet bought sounds like. The output is the same, byte for byte, on every run:
// every noise source is seeded from the item's place in the catalogue.

#include "devserver/demo_catalogue.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <thread>

namespace
{
using DemoCatalogue::Instrument;
using DemoCatalogue::Item;

constexpr double previewRate = 44100.0;
constexpr int previewChannels = 2;
constexpr double oneShotSeconds = 2.0;
constexpr double shortestLoopSeconds = 2.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** The frequency of a note given in semitones above the key's root, from C2. */
double noteFrequency (const Item& item, int semitonesAboveRoot, int octave = 0)
{
    return 65.406 * std::pow (2.0, (item.keySemitone + semitonesAboveRoot) / 12.0 + octave);
}

/** A naive saw from a phase in cycles; the low notes it plays keep the aliasing inaudible. */
double sawAt (double cycles)
{
    return 2.0 * (cycles - std::floor (cycles)) - 1.0;
}

//==============================================================================
/** Adds one sounding of the instrument, starting at a sample, into both channels. */
class DemoVoiceWriter
{
public:
    DemoVoiceWriter (const Item& itemToPlay, juce::AudioBuffer<float>& target)
        : item (itemToPlay), buffer (target), random ((juce::int64)itemToPlay.index * 7919 + 17)
    {
    }

    /** Plays the instrument's hit or note number `step` of its pattern at a sample. */
    void play (int step, int startSample, double stepSeconds)
    {
        switch (item.instrument)
        {
            case Instrument::kick:
                addKick (startSample);
                break;
            case Instrument::snare:
                addSnare (startSample);
                break;
            case Instrument::bass:
                addBass (startSample, step, stepSeconds);
                break;
            case Instrument::pad:
                addPad (startSample, stepSeconds);
                break;
            case Instrument::synthBass:
                addSynthBass (startSample, step, stepSeconds);
                break;
        }
    }

private:
    void add (int sample, double left, double right)
    {
        if (sample >= 0 && sample < buffer.getNumSamples())
        {
            buffer.addSample (0, sample, (float)left);
            buffer.addSample (1, sample, (float)right);
        }
    }

    /** A sine swept down from 150 Hz to 45 Hz, decaying fast. */
    void addKick (int start)
    {
        const int length = (int)(0.45 * previewRate);
        double phase = 0;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / previewRate;
            const double frequency = 45.0 + 105.0 * std::exp (-t / 0.03);
            phase += frequency / previewRate;
            const double value = std::sin (twoPi * phase) * std::exp (-t / 0.12);
            add (start + i, value, value);
        }
    }

    /** A burst of noise over a short tone. */
    void addSnare (int start)
    {
        const int length = (int)(0.3 * previewRate);

        for (int i = 0; i < length; ++i)
        {
            const double t = i / previewRate;
            const double tone = std::sin (twoPi * 190.0 * t) * std::exp (-t / 0.05);
            const double noiseEnvelope = std::exp (-t / 0.09) * 0.7;
            add (start + i, tone + noiseEnvelope * (random.nextDouble() * 2.0 - 1.0),
                 tone + noiseEnvelope * (random.nextDouble() * 2.0 - 1.0));
        }
    }

    /** A low sine with a little saw, on a line of the key's root, fifth and octave. */
    void addBass (int start, int step, double stepSeconds)
    {
        static const int line[] = {0, 0, 7, 12, 0, 0, 10, 7};
        const double frequency = noteFrequency (item, line[step % (int)std::size (line)]);
        const int length = (int)(std::min (stepSeconds * 0.9, 0.8) * previewRate);

        for (int i = 0; i < length; ++i)
        {
            const double t = i / previewRate;
            const double envelope =
                std::min (1.0, t / 0.005) * std::exp (-t / 0.4) * std::min (1.0, (length - i) / 200.0);
            const double value =
                (0.8 * std::sin (twoPi * frequency * t) + 0.2 * sawAt (frequency * t)) * envelope;
            add (start + i, value, value);
        }
    }

    /** A soft triad with its octave, slightly detuned apart in the two channels. */
    void addPad (int start, double chordSeconds)
    {
        static const int chord[] = {0, 4, 7, 12};
        const int length = (int)(chordSeconds * previewRate);
        const double attack = std::min (0.4, chordSeconds / 3), release = std::min (0.6, chordSeconds / 3);

        for (int i = 0; i < length; ++i)
        {
            const double t = i / previewRate;
            const double envelope = std::min ({1.0, t / attack, (chordSeconds - t) / release}) * 0.3;
            double left = 0, right = 0;

            for (auto note : chord)
            {
                const double frequency = noteFrequency (item, note, 2);
                left += std::sin (twoPi * frequency * 0.998 * t);
                right += std::sin (twoPi * frequency * 1.002 * t);
            }

            add (start + i, left * envelope, right * envelope);
        }
    }

    /** A saw through a low-pass filter that closes after each note's start. */
    void addSynthBass (int start, int step, double stepSeconds)
    {
        static const int line[] = {0, 12, 0, 7, 0, 12, 3, 5};
        const double frequency = noteFrequency (item, line[step % (int)std::size (line)]);
        const int length = (int)(std::min (stepSeconds * 0.85, 0.6) * previewRate);
        double low = 0, band = 0;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / previewRate;
            const double cutoff = 200.0 + 2200.0 * std::exp (-t / 0.08);
            const double f = 2.0 * std::sin (juce::MathConstants<double>::pi * cutoff / previewRate);

            // A state-variable filter, damped enough to stay stable at these cut-offs.
            const double high = sawAt (frequency * t) - low - 0.5 * band;
            band += f * high;
            low += f * band;

            const double envelope = std::min (1.0, t / 0.004) * std::min (1.0, (length - i) / 200.0) * 0.8;
            add (start + i, low * envelope, low * envelope);
        }
    }

    const Item& item;
    juce::AudioBuffer<float>& buffer;
    juce::Random random;
};

//==============================================================================
/** The item's preview: its pattern repeated at its tempo for whole bars (at least two seconds),
    or its sound once, scaled to the item's peak level.
*/
juce::AudioBuffer<float> synthesise (const Item& item)
{
    const bool loop = item.loop && item.bpm > 0;
    const double beatSeconds = loop ? 60.0 / item.bpm : 0.5;
    const double barSeconds = 4 * beatSeconds;
    const int bars = loop ? (int)std::ceil (shortestLoopSeconds / barSeconds) : 1;
    const double seconds = loop ? bars * barSeconds : oneShotSeconds;

    juce::AudioBuffer<float> buffer (previewChannels, (int)std::lround (seconds * previewRate));
    buffer.clear();
    DemoVoiceWriter voice (item, buffer);

    const auto sampleAt = [] (double time) { return (int)std::lround (time * previewRate); };

    if (!loop)
    {
        voice.play (0, 0, item.instrument == Instrument::pad ? 1.6 : 0.8);
    }
    else
    {
        for (int bar = 0; bar < bars; ++bar)
        {
            const double barStart = bar * barSeconds;

            switch (item.instrument)
            {
                case Instrument::kick:
                    for (int beat = 0; beat < 4; ++beat)
                        voice.play (beat, sampleAt (barStart + beat * beatSeconds), beatSeconds);
                    break;

                case Instrument::snare:
                    for (int beat : {1, 3})
                        voice.play (beat, sampleAt (barStart + beat * beatSeconds), beatSeconds);
                    break;

                case Instrument::pad:
                    voice.play (bar, sampleAt (barStart), barSeconds);
                    break;

                case Instrument::bass:
                case Instrument::synthBass:
                    for (int eighth = 0; eighth < 8; ++eighth)
                        voice.play (eighth, sampleAt (barStart + eighth * beatSeconds / 2), beatSeconds / 2);
                    break;
            }
        }
    }

    const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());
    const auto found = item.audio.find ("peak_level");
    const double wantedPeak =
        juce::Decibels::decibelsToGain (found != item.audio.end() ? found->second : -1.0);

    if (peak > 0)
        buffer.applyGain ((float)(wantedPeak / peak));

    return buffer;
}

/** The same audio with a steady hiss over it, loud enough to hear under any of the sounds. */
juce::AudioBuffer<float> noised (const Item& item, const juce::AudioBuffer<float>& plain)
{
    juce::AudioBuffer<float> copy (plain);
    juce::Random random ((juce::int64)item.index * 104729 + 3);

    for (int channel = 0; channel < copy.getNumChannels(); ++channel)
        for (int i = 0; i < copy.getNumSamples(); ++i)
            copy.addSample (channel, i, (float)(0.08 * (random.nextDouble() * 2.0 - 1.0)));

    // A peak level of -1 dB plus the hiss could reach full scale.
    const auto peak = copy.getMagnitude (0, copy.getNumSamples());

    if (peak > 0.98f)
        copy.applyGain (0.98f / peak);

    return copy;
}

//==============================================================================
/** The CRC of an Ogg page: polynomial 0x04c11db7, not reflected, starting from zero. */
juce::uint32 oggPageChecksum (const juce::uint8* bytes, size_t size)
{
    juce::uint32 crc = 0;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (juce::uint32)bytes[i] << 24;

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }

    return crc;
}

/** Gives every page of an Ogg stream this serial number (the encoder picks a random one) and
    its checksum again. False when the bytes are not whole Ogg pages.
*/
bool setOggSerialNumber (juce::MemoryBlock& ogg, juce::uint32 serial)
{
    auto* bytes = static_cast<juce::uint8*> (ogg.getData());
    const auto size = ogg.getSize();
    size_t page = 0;

    while (page < size)
    {
        constexpr size_t headerSize = 27;

        if (page + headerSize > size || std::memcmp (bytes + page, "OggS", 4) != 0)
            return false;

        const size_t segments = bytes[page + 26];

        if (page + headerSize + segments > size)
            return false;

        size_t bodySize = 0;

        for (size_t i = 0; i < segments; ++i)
            bodySize += bytes[page + headerSize + i];

        const auto pageSize = headerSize + segments + bodySize;

        if (page + pageSize > size)
            return false;

        for (int i = 0; i < 4; ++i)
        {
            bytes[page + 14 + (size_t)i] = (juce::uint8) (serial >> (8 * i));
            bytes[page + 22 + (size_t)i] = 0;
        }

        const auto crc = oggPageChecksum (bytes + page, pageSize);

        for (int i = 0; i < 4; ++i)
            bytes[page + 22 + (size_t)i] = (juce::uint8) (crc >> (8 * i));

        page += pageSize;
    }

    return true;
}

bool writeOgg (const juce::File& file, const juce::AudioBuffer<float>& audio, juce::uint32 serial)
{
    juce::MemoryBlock encoded;

    {
        juce::OggVorbisAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            new juce::MemoryOutputStream (encoded, false), previewRate, (unsigned int)previewChannels, 16, {},
            0 /* the lowest quality: previews are small */));

        if (writer == nullptr || !writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return false;
    } // the writer finishes the stream when it goes

    return setOggSerialNumber (encoded, serial) &&
           file.replaceWithData (encoded.getData(), encoded.getSize());
}

bool writePreviews (const Item& item, const juce::File& folder)
{
    const auto plain = synthesise (item);
    const auto serial = 0x5e7c0000u + (juce::uint32)item.index * 2;
    return writeOgg (folder.getChildFile (DemoCatalogue::previewFileName (item)), plain, serial) &&
           writeOgg (folder.getChildFile (DemoCatalogue::noisedPreviewFileName (item)), noised (item, plain),
                     serial + 1);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: sonivault-demo-audio OUTPUT_FOLDER\n";
        return 2;
    }

    const auto folder =
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    if (!folder.createDirectory())
    {
        std::cerr << "sonivault-demo-audio: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // A few threads: the build runs other jobs beside this one.
    const auto& items = DemoCatalogue::items();
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;

    for (unsigned int w = 0; w < std::min (4u, std::max (1u, std::thread::hardware_concurrency())); ++w)
        workers.emplace_back (
            [&]
            {
                for (auto i = next++; i < items.size(); i = next++)
                    if (!writePreviews (items[i], folder))
                    {
                        std::cerr << "sonivault-demo-audio: cannot write the previews of " << items[i].name
                                  << "\n";
                        failed = true;
                    }
            });

    for (auto& worker : workers)
        worker.join();

    return failed ? 1 : 0;
}
