// sonivault-classifier-features: measures sounds with the application's feature analyser and prints
// one CSV row per sound, for fitting the instrument classifier. The sounds are either synthesised
// here (short sounds of a few instrument kinds with random variations) or read from the files of a
// list.
//
//   sonivault-classifier-features [--per-class <n>] [--seed <n>]
//   sonivault-classifier-features --list <file>
//
// A list has one sound per line: "<LABEL>\t<source>\t<path>". Output: a header
// "label,source,<feature display name>..." and then "<LABEL>,<source>,<value>..." rows, with every
// numeric feature the analyser computes (a group of the classifier's vocabulary, "MFCCs" or
// "Energy bands", is printed as its single features). Synthesised sounds have the source
// "synthesised". Sounds the analyser refuses are reported on standard error and left out. Exit
// status 0 on success, 1 when no sound could be measured, 2 for bad arguments.

#include <analysis/sv_feature_analyser.h>
#include <analysis/sv_feature_names.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace
{
// Turns sounds into labelled CSV rows on standard output. main fixes the feature ids once and uses
// them for the header and each row, so the columns line up. In synthesis mode it walks the table
// of generators; one shared random source feeds each of them, and every sound goes through the
// same temporary WAV file, which printRow measures before the next overwrites it. In list mode
// readList supplies existing files, and printRow handles them the same way. Generators need not
// match levels, because writeWav rescales each sound to a random peak.
constexpr double sampleRate = 44100.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

//==============================================================================
/** Every numeric feature: all ids but the file name and format texts. */
std::vector<int> measuredIds()
{
    // The order here is the column order of the CSV: main prints the header from this vector and
    // printRow the values.
    std::vector<int> ids;

    for (int id = 0; id < SvAnalysis::numAnalysisFeatures; ++id)
        if (id != 0 && id != 1)
            ids.push_back (id);

    return ids;
}

//==============================================================================
/** Small signal helpers; every sound is mono and built sample by sample. */
struct Synth
{
    // Only a reference is kept, so the random source must outlive the Synth. Each draw advances
    // it, so adding or removing one in a generator changes all sounds made afterwards.
    explicit Synth (juce::Random& r) : random (r) {}

    double uniform (double low, double high) { return low + (high - low) * random.nextDouble(); }
    double noise() { return 2.0 * random.nextDouble() - 1.0; }

    // The length is cut to whole samples: 0.45 s gives about 19845.
    std::vector<float> make (double seconds) { return std::vector<float> ((size_t)(seconds * sampleRate), 0.0f); }

    juce::Random& random;
};

/** A one-pole low-pass whose cut-off may change per sample. */
struct OnePole
{
    double state = 0.0;

    // Advances the filter by one sample, so call it exactly once per sample. Subtracting the
    // result from the input gives the matching high-pass, which several generators use. A new
    // sound needs a new object, since the state carries over.
    double lowPass (double x, double hz)
    {
        // For a positive cut-off this lies between 0 and 1, so the state moves towards the input
        // without overshooting. At 300 Hz it is about 0.042, at 7000 Hz about 0.63.
        const auto a = 1.0 - std::exp (-twoPi * hz / sampleRate);
        state += a * (x - state);
        return state;
    }
};

// Linear rise to 1 at t = attack, then an exponential fall from 1, so the two parts join without a
// step. decay is a time constant, not a length: after five of them the level is about 0.007, which
// is why many generators allocate decay * 5.
double envelope (double t, double attack, double decay)
{
    if (t < attack)
        return t / attack;

    return std::exp (-(t - attack) / decay);
}

// Takes a phase in cycles, not radians, and returns -1 up to just below 1; a phase of 0.25 gives
// -0.5.
double saw (double phase) { return 2.0 * (phase - std::floor (phase)) - 1.0; }

std::vector<float> kick (Synth& s)
{
    const auto decay = s.uniform (0.08, 0.35), start = s.uniform (100.0, 220.0), end = s.uniform (40.0, 65.0);
    const auto sweep = s.uniform (0.02, 0.08), click = s.uniform (0.0, 0.4);
    auto out = s.make (decay * 5.0 + 0.05);
    double phase = 0.0;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double)i / sampleRate;
        // The frequency changes with time, so the phase is summed step by step, in cycles. Taking
        // sin of frequency times t instead would bend the pitch wrongly during the sweep.
        phase += (end + (start - end) * std::exp (-t / sweep)) / sampleRate;
        const auto body = std::sin (twoPi * phase) * envelope (t, 0.001, decay);
        out[i] = (float)(body + click * s.noise() * std::exp (-t / 0.004));
    }

    return out;
}

std::vector<float> snare (Synth& s)
{
    const auto toneHz = s.uniform (160.0, 260.0), toneDecay = s.uniform (0.03, 0.08);
    const auto noiseDecay = s.uniform (0.08, 0.25), brightness = s.uniform (2000.0, 7000.0), mix = s.uniform (0.4, 0.8);
    auto out = s.make (noiseDecay * 5.0 + 0.02);
    // Two filters in series need separate states: lp limits the noise from above, hp removes what
    // lies below about 300 Hz.
    OnePole lp, hp;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double)i / sampleRate;
        const auto n = lp.lowPass (s.noise(), brightness);
        const auto bright = n - hp.lowPass (n, 300.0);
        out[i] = (float)((1.0 - mix) * std::sin (twoPi * toneHz * t) * std::exp (-t / toneDecay)
                         + mix * 2.0 * bright * envelope (t, 0.001, noiseDecay));
    }

    return out;
}

std::vector<float> clap (Synth& s)
{
    // The end of a juce::Range is exclusive, so this gives 3, 4 or 5 bursts. The note ranges below
    // work the same way.
    const int bursts = s.random.nextInt ({3, 6});
    const auto gap = s.uniform (0.007, 0.015), tail = s.uniform (0.08, 0.3), centre = s.uniform (900.0, 2000.0);
    auto out = s.make (bursts * gap + tail * 5.0);
    OnePole lp, hp;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double)i / sampleRate;
        const auto n = lp.lowPass (s.noise(), centre * 2.5);
        const auto band = n - hp.lowPass (n, centre * 0.5);
        const auto burstIndex = (int)(t / gap);
        // Each burst restarts at 1 and dies with a 3 ms time constant; the tail starts at 1 when
        // the last gap ends. With a 10 ms gap and 3 bursts, t = 23 ms is burst 2, 3 ms in, so the
        // level is about 0.37; from 30 ms the tail takes over.
        const auto level = burstIndex < bursts ? std::exp (-(t - burstIndex * gap) / 0.003)
                                               : std::exp (-(t - bursts * gap) / tail);
        out[i] = (float)(3.0 * band * level);
    }

    return out;
}

std::vector<float> hiHat (Synth& s, bool open)
{
    // Closed and open hats: a short or a long decay of bright metallic noise.
    const auto decay = open ? s.uniform (0.15, 0.5) : s.uniform (0.02, 0.07);
    const auto cutoff = s.uniform (5000.0, 9000.0);
    double partials[6];

    for (auto& p : partials)
        p = s.uniform (3000.0, 9000.0);

    auto out = s.make (decay * 5.0 + 0.02);
    OnePole hp;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double)i / sampleRate;
        double metal = 0.0;

        // The sign of each sine makes a square wave of ±0.15, so the six together stay within
        // ±0.9.
        for (auto p : partials)
            metal += std::sin (twoPi * p * t) > 0.0 ? 0.15 : -0.15;

        const auto x = 0.6 * s.noise() + metal;
        out[i] = (float)((x - hp.lowPass (x, cutoff)) * envelope (t, 0.0005, decay));
    }

    return out;
}

// Equal temperament with note 69 at 440 Hz; note 28 is about 41.2 Hz. Dividing by 12.0 rather than
// 12 keeps the semitones, which integer division would drop.
double noteHz (int midiNote) { return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0); }

std::vector<float> bass (Synth& s)
{
    const auto hz = noteHz (s.random.nextInt ({28, 48})), length = s.uniform (0.4, 2.0);
    const auto cutoff = s.uniform (200.0, 900.0), release = s.uniform (0.05, 0.3);
    const auto square = s.random.nextBool();
    auto out = s.make (length + release * 4.0);
    OnePole lp1, lp2;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double)i / sampleRate;
        const auto phase = hz * t;
        const auto wave = square ? (saw (phase) > 0.0 ? 1.0 : -1.0) : saw (phase);
        // length is at least 0.4 s, far beyond the 5 ms attack, so the level has reached 1 before
        // the release starts and does not jump.
        const auto level = t < length ? std::min (1.0, t / 0.005) : std::exp (-(t - length) / release);
        // Two equal low-passes in a row give a steeper slope than one. The sine at the note's
        // pitch is added after them, so the cut-off leaves it alone.
        out[i] = (float)(lp2.lowPass (lp1.lowPass (wave, cutoff), cutoff) * level + 0.5 * std::sin (twoPi * phase) * level);
    }

    return out;
}

std::vector<float> pad (Synth& s)
{
    const auto root = s.random.nextInt ({48, 64});
    // Semitones above the root: a minor or major third, the fifth, and either the octave or the
    // minor seventh.
    const int chord[] = {0, s.random.nextBool() ? 3 : 4, 7, s.random.nextBool() ? 12 : 10};
    const auto attack = s.uniform (0.3, 1.2), length = s.uniform (2.0, 5.0), release = s.uniform (0.3, 1.0);
    const auto cutoff = s.uniform (600.0, 2500.0), detune = s.uniform (0.002, 0.008);
    auto out = s.make (length + release * 4.0);
    OnePole lp;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double)i / sampleRate;
        double x = 0.0;

        for (auto interval : chord)
        {
            const auto hz = noteHz (root + interval);
            // Two saws per note, tuned slightly up and down, beat against each other; the 0.3
            // cycle offset keeps them from starting in step. At 261.6 Hz and a detune of 0.005 the
            // beat is about 2.6 Hz.
            x += saw (hz * (1.0 + detune) * t) + saw (hz * (1.0 - detune) * t + 0.3);
        }

        // The longest attack, 1.2 s, is shorter than the shortest length, 2 s, so full level is
        // always reached before the release.
        const auto level = t < attack ? t / attack : t < length ? 1.0 : std::exp (-(t - length) / release);
        // Four notes of two saws make eight, so 0.125 keeps the sum within ±1.
        out[i] = (float)(lp.lowPass (x * 0.125, cutoff) * level);
    }

    return out;
}

std::vector<float> piano (Synth& s)
{
    const auto hz = noteHz (s.random.nextInt ({45, 84})), decay = s.uniform (0.6, 2.5);
    const auto inharmonicity = s.uniform (0.0001, 0.0006), hardness = s.uniform (0.6, 1.4);
    // Three decays are enough because the fundamental fades twice, here by its own factor and by
    // the envelope: exp(-1.7 * 3) is about 0.006.
    auto out = s.make (decay * 3.0);

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double)i / sampleRate;
        double x = 0.0;

        for (int k = 1; k <= 10; ++k)
        {
            // Partials are stretched above whole multiples, more so the higher they are: with
            // 0.0006 the tenth lies at about 10.3 times the fundamental.
            const auto partialHz = hz * k * std::sqrt (1.0 + inharmonicity * k * k);

            // Higher partials start weaker and fade faster. A larger hardness weakens them more:
            // the second partial starts at 0.54 for 0.6 and at 0.23 for 1.4.
            if (partialHz < 16000.0)
                x += std::sin (twoPi * partialHz * t) * std::pow ((double)k, -hardness * 1.5)
                     * std::exp (-t * k / decay * 0.7);
        }

        // The last factor starts at 3 and settles to 1 with a 10 ms time constant, which stresses
        // the strike.
        out[i] = (float)(x * envelope (t, 0.002, decay) * (1.0 + 2.0 * std::exp (-t / 0.01)));
    }

    return out;
}

std::vector<float> lead (Synth& s)
{
    const auto hz = noteHz (s.random.nextInt ({60, 86})), length = s.uniform (0.5, 2.5);
    const auto vibratoRate = s.uniform (4.0, 7.0), vibratoDepth = s.uniform (0.0, 0.01);
    const auto cutoff = s.uniform (2500.0, 8000.0);
    const auto square = s.random.nextBool();
    // The extra 0.15 s holds five time constants of the 30 ms release.
    auto out = s.make (length + 0.15);
    OnePole lp;
    double phase = 0.0;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double)i / sampleRate;
        // Vibrato varies the pitch, so the phase is accumulated as in kick. The greatest depth,
        // 0.01, is about 17 cents either way.
        phase += hz * (1.0 + vibratoDepth * std::sin (twoPi * vibratoRate * t)) / sampleRate;
        const auto wave = square ? (saw (phase) > 0.0 ? 1.0 : -1.0) : saw (phase);
        const auto level = t < length ? std::min (1.0, t / 0.01) : std::exp (-(t - length) / 0.03);
        out[i] = (float)(lp.lowPass (wave, cutoff) * level);
    }

    return out;
}

std::vector<float> pluck (Synth& s)
{
    // Karplus-Strong: a noise burst circulating through a damped delay line.
    const auto hz = noteHz (s.random.nextInt ({48, 80})), damping = s.uniform (0.985, 0.997);
    auto out = s.make (s.uniform (0.4, 1.2));
    // The line's length sets the pitch: one trip round it is one period, for example 337 samples
    // at 130.8 Hz. The minimum of 2 keeps a neighbour to average with.
    std::vector<double> line ((size_t)std::max (2.0, sampleRate / hz));

    for (auto& v : line)
        v = s.noise();

    size_t position = 0;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto next = (position + 1) % line.size();
        const auto value = line[position];
        // Averaging with the next sample dulls the tone on every trip, and damping below 1 makes
        // it fade. The undamped value is what goes out, so the first period is the raw noise.
        line[position] = damping * 0.5 * (value + line[next]);
        position = next;
        out[i] = (float)value;
    }

    return out;
}

struct InstrumentClass
{
    // Printed unquoted as the first CSV column, so it must not contain a comma.
    const char* label;
    std::function<std::vector<float> (Synth&)> make;
};

const InstrumentClass classes[] = {
    {"KICK", kick}, {"SNARE", snare}, {"CLAP", clap}, {"CLOSED HAT", [] (Synth& s) { return hiHat (s, false); }},
    {"OPEN HAT", [] (Synth& s) { return hiHat (s, true); }}, {"BASS", bass},
    {"PAD", pad},   {"PIANO", piano}, {"LEAD", lead}, {"PLUCK", pluck},
};

//==============================================================================
bool writeWav (const juce::File& file, std::vector<float> samples, float peak)
{
    // The tiny floor avoids a division by zero for silent or empty input.
    float maxValue = 1.0e-9f;

    for (auto v : samples)
        maxValue = std::max (maxValue, std::abs (v));

    for (auto& v : samples)
        v *= peak / maxValue;

    // juce::FileOutputStream continues at the end of an existing file, so without this the new
    // sound would land behind the previous one.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (!stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0));

    if (writer == nullptr)
        return false;

    // The writer owns the stream once it has been created; until then the unique_ptr must keep it,
    // so that the failure path above still frees it.
    stream.release();
    const float* channels[] = {samples.data()};
    return writer->writeFromFloatArrays (channels, 1, (int)samples.size());
}

int parseCount (const char* text, int low, int high)
{
    const auto value = juce::String (text).getIntValue();
    // -1 marks a value out of range. It cannot be mistaken for a valid count as long as low is not
    // negative.
    return value >= low && value <= high ? value : -1;
}

/** Measures one file and prints its row; a missing feature is printed as "nan". */
bool printRow (SvAnalysis::FeatureAnalyser& analyser, const juce::String& label, const juce::String& source,
               const juce::File& file, const std::vector<int>& ids)
{
    SvAnalysis::AnalysisResultMap results;
    juce::String error;

    // The analyser can fail by returning a message or by throwing; both end up in error, so one
    // bad sound does not stop the run.
    try
    {
        error = analyser.analyseFile (file.getFullPathName(), results);
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }

    if (error.isNotEmpty())
    {
        std::cerr << file.getFullPathName() << ": " << error << '\n';
        return false;
    }

    // The row is built completely before it is printed, and a missing value still takes its
    // column, so the output holds no partial rows.
    juce::String row;
    row << label << ',' << source;

    for (auto id : ids)
    {
        const auto found = results.find (id);
        row << ','
            << (found == results.end() ? juce::String ("nan")
                                       : juce::String ((double)found->second, 7, true));
    }

    std::cout << row << '\n';
    return true;
}

struct ListedSound
{
    juce::String label, source;
    juce::File file;
};

/** The sounds of a list file; an empty result when a line is malformed. */
std::vector<ListedSound> readList (const juce::File& list)
{
    std::vector<ListedSound> sounds;
    juce::StringArray lines;
    list.readLines (lines);

    for (auto& line : lines)
    {
        if (line.trim().isEmpty())
            continue;

        const auto parts = juce::StringArray::fromTokens (line, "\t", {});

        // One bad line discards the whole list, so main then measures nothing and returns 1. A
        // comma in the source would shift the columns of its row.
        if (parts.size() != 3 || parts[1].containsChar (','))
        {
            std::cerr << "malformed list line: " << line << '\n';
            return {};
        }

        // The path is used as written, and juce::File expects an absolute one; only the list's own
        // path is resolved against the working directory.
        sounds.push_back ({parts[0], parts[1], juce::File (parts[2])});
    }

    return sounds;
}
} // namespace

int main (int argc, char* argv[])
{
    int perClass = 200, seed = 1;
    juce::String listPath;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--per-class" && i + 1 < argc)
            perClass = parseCount (argv[++i], 0, 100000);
        else if (arg == "--seed" && i + 1 < argc)
            seed = parseCount (argv[++i], 0, 1 << 30);
        else if (arg == "--list" && i + 1 < argc)
            listPath = argv[++i];
        else
            perClass = -1;

        // Checked after every argument, because a later valid --per-class would overwrite the -1
        // that marks an unknown option or a missing value.
        if (perClass < 0 || seed < 0)
        {
            std::cerr
                << "usage: sonivault-classifier-features [--per-class <n>] [--seed <n>] | --list <file>\n";
            return 2;
        }
    }

    const auto ids = measuredIds();
    std::cout << "label,source";

    for (auto id : ids)
        std::cout << ',' << SvAnalysis::getFeatureName (id);

    std::cout << '\n';

    SvAnalysis::FeatureAnalyser analyser;
    int rows = 0;

    // A list takes precedence: nothing is synthesised, and the count and seed have no effect.
    if (listPath.isNotEmpty())
    {
        for (auto& sound : readList (juce::File::getCurrentWorkingDirectory().getChildFile (listPath)))
            rows += printRow (analyser, sound.label, sound.source, sound.file, ids) ? 1 : 0;

        return rows > 0 ? 0 : 1;
    }

    // createTempFile only picks an unused name, so the folder still has to be created.
    const auto folder = juce::File::createTempFile ("classifier-sounds");
    folder.createDirectory();
    const auto wavFile = folder.getChildFile ("sound.wav");
    juce::Random random (seed);
    Synth synth (random);

    // Each round makes one sound of every class, which keeps the classes balanced: the default 200
    // rounds of 10 classes give up to 2000 rows.
    for (int n = 0; n < perClass; ++n)
    {
        for (auto& instrument : classes)
        {
            if (!writeWav (wavFile, instrument.make (synth), (float)synth.uniform (0.3, 0.95)))
            {
                std::cerr << "cannot write " << wavFile.getFullPathName() << '\n';
                continue;
            }

            rows += printRow (analyser, instrument.label, "synthesised", wavFile, ids) ? 1 : 0;
        }
    }

    folder.deleteRecursively();
    // Single failures do not change the status; with --per-class 0 only the header is printed and
    // the result is 1.
    return rows > 0 ? 0 : 1;
}
