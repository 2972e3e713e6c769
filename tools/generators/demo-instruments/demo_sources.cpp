// sonivault-demo-instruments <sources> <output>: turns a product's demo sources (state texts,
// scripts and a list of sounds to synthesise, assets/instruments/<product>/) into the folder that
// `sonivault-content make` takes: the state texts copied, each script a state text names in a
// 'Script Path' row written into it as its "Script" row, each listed sound written as a 16-bit
// WAVE file. The sounds come from seeded noise and sines, the same bytes on every run.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr double rate = 44100.0;
constexpr double pi = 3.14159265358979323846;
/** Two minutes: enough for a sample long enough to stream through a whole bounce, and a bound
    that a slip of the keyboard in a sounds list does not pass. */
constexpr double maxMilliseconds = 120000.0;

void append16 (std::string& out, uint32_t v)
{
    out += static_cast<char> (v & 0xff);
    out += static_cast<char> ((v >> 8) & 0xff);
}

void append32 (std::string& out, uint32_t v)
{
    append16 (out, v & 0xffff);
    append16 (out, v >> 16);
}

/** One sound: kick (falling sine), tom (a sine falling a little, with a stick's click), snare
    (tone and noise), clap (three quick bursts of noise and their tail), rim (a short high tone
    and click), hat (high noise; the frequency sets how fast it dies away, so a slow one is a
    cymbal), tone (a few harmonics), pad (detuned sines); each with its own decay. A loop is one
    bar of eight steps
    over the sound's length: a kick at the frequency on steps 1 and 5 (and 6), a snare on 3 and
    7 and a hat on every step, so that its onsets fall on the beats and between them. */
std::vector<float> synthesise (const std::string& kind, double frequency, int frames, int channels,
                               uint32_t seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> out (size_t (frames) * size_t (channels));
    double phase = 0.0;
    float previous = 0.0f;

    for (int f = 0; f < frames; ++f)
    {
        const double t = f / rate;
        const double fadeOut = std::min (1.0, (frames - f) / (0.01 * rate));
        double v = 0.0;

        if (kind == "kick")
        {
            phase += 2.0 * pi * frequency * (1.0 + 3.0 * std::exp (-t * 30.0)) / rate;
            v = std::sin (phase) * std::exp (-t * 6.0);
        }
        else if (kind == "tom")
        {
            phase += 2.0 * pi * frequency * (1.0 + 0.6 * std::exp (-t * 25.0)) / rate;
            v = 0.9 * std::sin (phase) * std::exp (-t * 7.0) +
                0.3 * noise (generator) * std::exp (-t * 300.0);
        }
        else if (kind == "clap")
        {
            // The hands meet three times 11 ms apart, then the room answers.
            for (const double at : {0.0, 0.011, 0.022})
                if (t >= at)
                    v += 0.6 * noise (generator) * std::exp (-(t - at) * 220.0);

            if (t >= 0.022)
                v += 0.5 * noise (generator) * std::exp (-(t - 0.022) * 16.0);

            const float white = static_cast<float> (v);
            v = 0.8 * (white - previous);
            previous = white;
        }
        else if (kind == "rim")
        {
            phase += 2.0 * pi * frequency / rate;
            v = 0.7 * std::sin (phase) * std::exp (-t * 45.0) +
                0.5 * noise (generator) * std::exp (-t * 250.0);
        }
        else if (kind == "snare")
        {
            phase += 2.0 * pi * frequency / rate;
            v = 0.5 * std::sin (phase) * std::exp (-t * 20.0) +
                0.5 * noise (generator) * std::exp (-t * 12.0);
        }
        else if (kind == "hat")
        {
            const float white = noise (generator);
            v = (white - previous) * 0.5 * std::exp (-t * (frequency / 1000.0));
            previous = white;
        }
        else if (kind == "loop")
        {
            const int stepFrames = std::max (1, frames / 8);
            const int step = f / stepFrames;
            const double u = (f - step * stepFrames) / rate;

            if (step == 0 || step == 4 || step == 5)
                v += std::sin (2.0 * pi * frequency * (u + 0.1 * (1.0 - std::exp (-u * 30.0)))) * std::exp (-u * 8.0);

            if (step == 2 || step == 6)
                v += 0.6 * noise (generator) * std::exp (-u * 14.0);

            const float white = noise (generator);
            v += 0.25 * (white - previous) * std::exp (-u * 40.0);
            previous = white;
            v *= 0.5;
        }
        else if (kind == "pad")
        {
            for (int k = 0; k < 3; ++k)
                v += std::sin (2.0 * pi * frequency * (1.0 + 0.004 * (k - 1)) * t) / 3.0;
            v *= std::min (1.0, t / 0.3);
        }
        else
        {
            for (int k = 1; k <= 4; ++k)
                v += std::sin (2.0 * pi * frequency * k * t) / (k * 2.0);
            v *= std::exp (-t * 1.5);
        }

        for (int c = 0; c < channels; ++c)
            out[size_t (f) * size_t (channels) + size_t (c)] =
                static_cast<float> (0.7 * v * fadeOut * (channels == 2 ? (c == 0 ? 1.0 : 0.9) : 1.0));
    }

    return out;
}

/** The text as a double-quoted state text string. */
std::string quoted (const std::string& text)
{
    std::string out = "\"";

    for (const char c : text)
    {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '"' || c == '\\')
            out += std::string ("\\") + c;
        else
            out += c;
    }

    return out + "\"";
}

/** The state text with each 'Script Path':'<file>' row followed by a "Script" row holding that
    file's source, read beside the state text: the engine compiles the "Script" row, and the
    content carries no loose files. False, with the reason, when a named script cannot be read. */
bool fillScripts (const fs::path& folder, std::string& text, std::string& error)
{
    static const std::string key = "'Script Path':'";

    for (auto at = text.find (key); at != std::string::npos; at = text.find (key, at))
    {
        const auto nameStart = at + key.size();
        const auto nameEnd = text.find ('\'', nameStart);

        if (nameEnd == std::string::npos)
        {
            error = "a 'Script Path' row without its end";
            return false;
        }

        const auto name = text.substr (nameStart, nameEnd - nameStart);
        const auto relative = fs::path (name).lexically_normal();
        std::ifstream file (folder / relative, std::ios::binary);

        if (relative.is_absolute() || relative.empty() || *relative.begin() == ".." || !file)
        {
            error = "cannot read the script " + name;
            return false;
        }

        std::ostringstream source;
        source << file.rdbuf();
        const auto row = ", 'Script':" + quoted (source.str());
        text.insert (nameEnd + 1, row);
        at = nameEnd + 1 + row.size();
    }

    return true;
}

bool writeWave (const fs::path& path, const std::vector<float>& values, int channels)
{
    std::string audio;

    for (const float v : values)
        append16 (audio, static_cast<uint16_t> (static_cast<int16_t> (
                             std::lround (std::max (-1.0f, std::min (1.0f, v)) * 32767.0f))));

    std::string file = "RIFF";
    append32 (file, static_cast<uint32_t> (36 + audio.size()));
    file += "WAVEfmt ";
    append32 (file, 16);
    append16 (file, 1);
    append16 (file, static_cast<uint32_t> (channels));
    append32 (file, static_cast<uint32_t> (rate));
    append32 (file, static_cast<uint32_t> (rate) * static_cast<uint32_t> (channels) * 2);
    append16 (file, static_cast<uint32_t> (channels) * 2);
    append16 (file, 16);
    file += "data";
    append32 (file, static_cast<uint32_t> (audio.size()));
    file += audio;

    fs::create_directories (path.parent_path());
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << file;
    return static_cast<bool> (out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: sonivault-demo-instruments <sources> <output>\n";
        return 2;
    }

    const fs::path sources = argv[1];
    const fs::path output = argv[2];
    std::error_code error;
    fs::remove_all (output, error);
    fs::create_directories (output);

    for (const auto& item : fs::directory_iterator (sources))
    {
        if (!item.is_regular_file() || item.path().extension() != ".instrument")
            continue;

        std::ifstream in (item.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        auto instrument = text.str();
        std::string problem;

        if (!in || !fillScripts (sources, instrument, problem))
        {
            std::cerr << item.path().string() << ": " << (problem.empty() ? "cannot be read" : problem) << "\n";
            return 1;
        }

        std::ofstream out (output / item.path().filename(), std::ios::binary | std::ios::trunc);
        out << instrument;

        if (!out)
        {
            std::cerr << "cannot write " << (output / item.path().filename()).string() << "\n";
            return 1;
        }
    }

    std::ifstream list (sources / "sounds.txt");
    std::string line;
    uint32_t seed = 1;
    int written = 0;

    while (std::getline (list, line))
    {
        if (line.empty() || line[0] == '#')
            continue;

        // The path may hold blanks: the last four fields are the sound's settings.
        std::istringstream fields (line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back (word);

        if (words.size() < 5)
        {
            std::cerr << "not a sound: " << line << "\n";
            return 1;
        }

        const auto channels = std::stoi (words[words.size() - 1]);
        const auto milliseconds = std::stod (words[words.size() - 2]);
        const auto frequency = std::stod (words[words.size() - 3]);
        const auto kind = words[words.size() - 4];
        std::string path = words[0];
        for (size_t i = 1; i + 4 < words.size(); ++i)
            path += " " + words[i];

        const auto relative = fs::path (path).lexically_normal();

        if (channels < 1 || channels > 2 || milliseconds <= 0 || milliseconds > maxMilliseconds ||
            relative.is_absolute() || relative.empty() || *relative.begin() == "..")
        {
            std::cerr << "not a sound: " << line << "\n";
            return 1;
        }

        const int frames = static_cast<int> (rate * milliseconds / 1000.0);

        if (!writeWave (output / relative, synthesise (kind, frequency, frames, channels, seed++), channels))
        {
            std::cerr << "cannot write " << (output / relative).string() << "\n";
            return 1;
        }

        ++written;
    }

    std::cout << "wrote " << written << " sounds into " << output.string() << "\n";
    return written > 0 ? 0 : 1;
}
