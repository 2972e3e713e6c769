// sonivault-demo-audio: writes the previews of the stand-in service's demo store catalogue.
//
//   sonivault-demo-audio OUTPUT_FOLDER
//
// For every catalogue item it writes <sha>.ogg, a short Ogg Vorbis preview (44.1 kHz stereo)
// synthesised from the item's description (its instrument, key, tempo, loop or one-shot and
// peak level), and <sha>.noised.ogg, the same audio with noise mixed in, which is what a store
// item that is not yet bought sounds like; and for every pack demo-song-NN.ogg, its instruments
// playing together, which the stand-in's products name as their demo songs. The output is the
// same, byte for byte, on every run:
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
            case Instrument::guitar:
                addGuitar (startSample, step, stepSeconds);
                break;
            case Instrument::vocal:
                addVocal (startSample, step, stepSeconds);
                break;
            case Instrument::keys:
                addKeys (startSample, stepSeconds);
                break;
            case Instrument::riser:
                addRiser (startSample, stepSeconds);
                break;
            case Instrument::strings:
                addStrings (startSample, stepSeconds);
                break;
            case Instrument::brass:
                addBrass (startSample, step, stepSeconds);
                break;
            case Instrument::mallet:
                addMallet (startSample, step, stepSeconds);
                break;
            case Instrument::mixed:
                // The band: a kick on every beat, a snare on two and four, a bass line under them.
                addKick (startSample);

                if (step % 2 == 1)
                    addSnare (startSample);

                addBass (startSample, step * 2, stepSeconds * 0.5);
                addBass (startSample + (int)(stepSeconds * 0.5 * previewRate), step * 2 + 1, stepSeconds * 0.5);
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

    /** A plucked string (a delay line that averages itself), one note of a chord a step. */
    void addGuitar (int start, int step, double stepSeconds)
    {
        static const int arpeggio[] = {0, 7, 12, 16, 19, 16, 12, 7};
        const double frequency = noteFrequency (item, arpeggio[step % (int)std::size (arpeggio)], 1);
        const int period = juce::jmax (2, (int)std::lround (previewRate / frequency));
        const int length = (int)(std::max (stepSeconds * 2.0, 0.6) * previewRate);
        std::vector<double> line ((size_t)period);

        for (auto& sample : line)
            sample = random.nextDouble() * 2.0 - 1.0;

        for (int i = 0; i < length; ++i)
        {
            const auto at = (size_t)(i % period), next = (size_t)((i + 1) % period);
            const double value = line[at];
            line[at] = 0.498 * (line[at] + line[next]);
            const double fade = std::min (1.0, (length - i) / 400.0) * 0.6;
            add (start + i, value * fade * 0.9, value * fade);
        }
    }

    /** A sung "ah": a saw with a little vibrato through the vowel's three formants. */
    void addVocal (int start, int step, double stepSeconds)
    {
        static const int melody[] = {0, 2, 4, 7, 4, 2, 0, -3};
        const double frequency = noteFrequency (item, melody[step % (int)std::size (melody)], 2);
        const int length = (int)(std::max (stepSeconds * 0.95, 0.5) * previewRate);
        static const double formants[] = {800.0, 1150.0, 2900.0}, gains[] = {1.0, 0.5, 0.25};
        double low[3] = {}, band[3] = {}, phase = 0;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / previewRate;
            phase += frequency * (1.0 + 0.006 * std::sin (twoPi * 5.5 * t)) / previewRate;
            const double source = sawAt (phase);
            double value = 0;

            for (int f = 0; f < 3; ++f)
            {
                const double g = 2.0 * std::sin (juce::MathConstants<double>::pi * formants[f] / previewRate);
                const double high = source - low[f] - 0.12 * band[f];
                band[f] += g * high;
                low[f] += g * band[f];
                value += gains[f] * band[f];
            }

            const double envelope = std::min ({1.0, t / 0.05, (length - i) / 2000.0}) * 0.12;
            add (start + i, value * envelope, value * envelope);
        }
    }

    /** An electric piano chord: sines with a bell-like second partial, each fading. */
    void addKeys (int start, double chordSeconds)
    {
        static const int chord[] = {0, 4, 7, 11};
        const int length = (int)(std::max (chordSeconds, 0.8) * previewRate);

        for (int i = 0; i < length; ++i)
        {
            const double t = i / previewRate;
            const double envelope = std::min (1.0, t / 0.003) * std::exp (-t / 0.6) * std::min (1.0, (length - i) / 300.0);
            double value = 0;

            for (auto note : chord)
            {
                const double frequency = noteFrequency (item, note, 2);
                value += std::sin (twoPi * frequency * t) + 0.3 * std::exp (-t / 0.08) * std::sin (twoPi * frequency * 7.0 * t);
            }

            add (start + i, value * envelope * 0.25, value * envelope * 0.22);
        }
    }

    /** Noise through a band-pass swept up, over a tone gliding an octave up: a build-up. */
    void addRiser (int start, double seconds)
    {
        const int length = (int)(std::max (seconds, 1.0) * previewRate);
        double low = 0, band = 0, phase = 0;

        for (int i = 0; i < length; ++i)
        {
            const double progress = (double)i / length;
            const double cutoff = 300.0 * std::pow (20.0, progress);
            const double g = 2.0 * std::sin (juce::MathConstants<double>::pi * cutoff / previewRate);
            const double high = (random.nextDouble() * 2.0 - 1.0) - low - 0.3 * band;
            band += g * high;
            low += g * band;
            phase += noteFrequency (item, 0, 2) * (1.0 + progress) / previewRate;
            const double envelope = progress * progress * std::min (1.0, (length - i) / 300.0);
            add (start + i, (0.5 * band + 0.3 * std::sin (twoPi * phase)) * envelope,
                 (0.5 * band + 0.3 * std::sin (twoPi * phase * 1.003)) * envelope);
        }
    }

    /** A bowed section: detuned saws with vibrato, softened, swelling in and out. */
    void addStrings (int start, double chordSeconds)
    {
        static const int chord[] = {0, 7, 12, 16};
        const int length = (int)(std::max (chordSeconds, 1.0) * previewRate);
        const double attack = std::min (0.3, chordSeconds / 3), release = std::min (0.4, chordSeconds / 3);
        double smoothLeft = 0, smoothRight = 0;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / previewRate;
            const double vibrato = 1.0 + 0.004 * std::sin (twoPi * 5.0 * t);
            double left = 0, right = 0;

            for (auto note : chord)
            {
                const double frequency = noteFrequency (item, note, 1) * vibrato;
                left += sawAt (frequency * 0.997 * t);
                right += sawAt (frequency * 1.003 * t);
            }

            smoothLeft += 0.08 * (left - smoothLeft);
            smoothRight += 0.08 * (right - smoothRight);
            const double envelope = std::min ({1.0, t / attack, (length - i) / (release * previewRate)}) * 0.2;
            add (start + i, smoothLeft * envelope, smoothRight * envelope);
        }
    }

    /** A horn stab: a saw whose filter opens with the note, as a player's breath does. */
    void addBrass (int start, int step, double stepSeconds)
    {
        static const int line[] = {7, 7, 12, 10, 7, 5, 3, 5};
        const double frequency = noteFrequency (item, line[step % (int)std::size (line)], 2);
        const int length = (int)(std::max (stepSeconds * 0.7, 0.3) * previewRate);
        double low = 0, band = 0;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / previewRate;
            const double cutoff = 400.0 + 3000.0 * std::min (1.0, t / 0.06) * std::exp (-t / 0.3);
            const double g = 2.0 * std::sin (juce::MathConstants<double>::pi * cutoff / previewRate);
            const double high = sawAt (frequency * t) - low - 0.7 * band;
            band += g * high;
            low += g * band;
            const double envelope = std::min ({1.0, t / 0.02, (length - i) / 400.0}) * 0.5;
            add (start + i, low * envelope, low * envelope);
        }
    }

    /** A struck bar: its fundamental and the partial near four times it, dying fast. */
    void addMallet (int start, int step, double stepSeconds)
    {
        static const int line[] = {0, 4, 7, 12, 7, 4, 9, 7};
        const double frequency = noteFrequency (item, line[step % (int)std::size (line)], 2);
        const int length = (int)(std::max (stepSeconds, 0.5) * previewRate);

        for (int i = 0; i < length; ++i)
        {
            const double t = i / previewRate;
            const double value = std::sin (twoPi * frequency * t) * std::exp (-t / 0.25) +
                                 0.4 * std::sin (twoPi * frequency * 3.93 * t) * std::exp (-t / 0.05);
            const double envelope = std::min (1.0, t / 0.001) * std::min (1.0, (length - i) / 200.0) * 0.6;
            add (start + i, value * envelope, value * envelope);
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
juce::AudioBuffer<float> synthesise (const Item& item, double shortestSeconds = shortestLoopSeconds)
{
    const bool loop = item.loop && item.bpm > 0;
    const double beatSeconds = loop ? 60.0 / item.bpm : 0.5;
    const double barSeconds = 4 * beatSeconds;
    const int bars = loop ? (int)std::ceil (shortestSeconds / barSeconds) : 1;
    const double seconds = loop ? bars * barSeconds : oneShotSeconds;

    juce::AudioBuffer<float> buffer (previewChannels, (int)std::lround (seconds * previewRate));
    buffer.clear();
    DemoVoiceWriter voice (item, buffer);

    const auto sampleAt = [] (double time) { return (int)std::lround (time * previewRate); };

    if (!loop)
    {
        const bool sustained = item.instrument == Instrument::pad || item.instrument == Instrument::riser ||
                               item.instrument == Instrument::strings || item.instrument == Instrument::keys;
        voice.play (0, 0, sustained ? 1.6 : 0.8);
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
                case Instrument::strings:
                case Instrument::riser:
                    voice.play (bar, sampleAt (barStart), barSeconds);
                    break;

                case Instrument::keys:
                    for (int half = 0; half < 2; ++half)
                        voice.play (half, sampleAt (barStart + half * 2 * beatSeconds), 2 * beatSeconds);
                    break;

                case Instrument::vocal:
                case Instrument::brass:
                case Instrument::mixed:
                    for (int beat = 0; beat < 4; ++beat)
                        voice.play (bar * 4 + beat, sampleAt (barStart + beat * beatSeconds), beatSeconds);
                    break;

                case Instrument::bass:
                case Instrument::synthBass:
                case Instrument::guitar:
                case Instrument::mallet:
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

/** A pack's demo song: each of its instruments playing its loop together at the pack's tempo,
    in its key, for some eight seconds, peaking at -1 dB.
*/
juce::AudioBuffer<float> synthesiseDemoSong (const DemoCatalogue::Pack& pack, int packIndex)
{
    constexpr double songSeconds = 8.0;
    juce::AudioBuffer<float> song;

    for (size_t i = 0; i < pack.instruments.size(); ++i)
    {
        Item part;
        part.index = 1000 + packIndex * 16 + (int)i; // noise seeds of their own
        part.instrument = pack.instruments[i];
        part.keySemitone = pack.keySemitone;
        part.loop = true;
        part.bpm = pack.bpm;
        part.audio["peak_level"] = -6.0;
        const auto sound = synthesise (part, songSeconds);

        if (song.getNumSamples() == 0)
        {
            song.setSize (sound.getNumChannels(), sound.getNumSamples());
            song.clear();
        }

        for (int channel = 0; channel < song.getNumChannels(); ++channel)
            song.addFrom (channel, 0, sound, channel, 0, juce::jmin (song.getNumSamples(), sound.getNumSamples()));
    }

    const auto peak = song.getMagnitude (0, song.getNumSamples());

    if (peak > 0)
        song.applyGain ((float)(juce::Decibels::decibelsToGain (-1.0) / peak));

    return song;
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

    const auto& packs = DemoCatalogue::packs();

    for (int p = 0; p < (int)packs.size(); ++p)
        if (!writeOgg (folder.getChildFile (DemoCatalogue::demoSongFileName (p)),
                       synthesiseDemoSong (packs[(size_t)p], p), 0x5e7d0000u + (juce::uint32)p))
        {
            std::cerr << "sonivault-demo-audio: cannot write the demo song of " << packs[(size_t)p].name << "\n";
            failed = true;
        }

    return failed ? 1 : 0;
}
