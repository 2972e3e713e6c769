/*
 * Generates test signals, drives effects and per-voice modules over them block by block, and
 * stores or compares results as WAV files. A run prepares the module once, then copies each block
 * in, processes it in place and copies it out, so module state carries over between blocks;
 * measure() closes the run. The runners need an input with at least one channel and channels of
 * equal length. ScopedModuleTypes keeps the types registered that modules are created from, and
 * setRows() sets their parameters before a run. compareWithReference() builds on readWav().
 */
#include "module_test_kit.h"

#include <engine/containers/container_types.h>
#include <engine/containers/group.h>
#include <engine/instrument.h>
#include <engine/module_factory.h>
#include <engine/random.h>
#include <modules/module_types.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace OndrelEngine;

namespace module_kit
{
std::vector<std::vector<float>> makeInput (InputKind kind, int channels, int frames, double sampleRate,
                                           double frequency)
{
    std::vector<std::vector<float>> input (static_cast<size_t> (std::max (channels, 1)),
                                           std::vector<float> (static_cast<size_t> (std::max (frames, 0)), 0.0f));

    if (kind == InputKind::noise)
        resetEngineRandom();

    for (int i = 0; i < frames; ++i)
    {
        // Channels are the inner loop, so noise draws a new value for each channel of a frame: in
        // stereo, frame 0 takes draws 1 and 2, frame 1 takes 3 and 4. What channel 0 holds
        // therefore depends on the channel count.
        for (auto& channel : input)
        {
            float sample = 0.0f;

            switch (kind)
            {
                case InputKind::impulse:
                    sample = i == 0 ? 1.0f : 0.0f;
                    break;
                case InputKind::sine:
                    sample = static_cast<float> (0.5 * std::sin (2.0 * M_PI * frequency * i / sampleRate));
                    break;
                // The shift leaves 0..16777215; dividing by 2^23 and subtracting 1 maps that to -1
                // up to just below 1, so 8388608 becomes 0.
                case InputKind::noise:
                    // The top 24 bits, so every value is exact in a float.
                    sample = static_cast<float> (drawEngineRandom() >> 8) / 8388608.0f - 1.0f;
                    break;
            }

            channel[static_cast<size_t> (i)] = sample;
        }
    }

    return input;
}

TestContext::TestContext (double sampleRate)
{
    context.sampleRate = static_cast<float> (sampleRate);
    context.samplePeriod = static_cast<float> (1.0 / sampleRate);
    context.setTempo (120.0);
}

TestBus::TestBus (int channels)
{
    // The buffers hold one engine block, so load() takes at most that many frames at a time.
    bus.channels = std::clamp (channels, 1, AudioBus::maxChannels);
    bus.allocate (EngineContext::engineBlockSize);
}

TestBus::~TestBus()
{
    bus.free();
}

void TestBus::load (const std::vector<std::vector<float>>& input, int offset, int frames) noexcept
{
    // The mask is rebuilt for each block, so a channel that falls silent loses its bit; with sound
    // in channel 1 only, the mask is 2.
    bus.usedMask = 0;

    for (int c = 0; c < bus.channels; ++c)
    {
        // Input channels repeat when the bus has more of them: a single one feeds both sides of a
        // two-channel bus.
        const auto& source = input[static_cast<size_t> (c) % input.size()];
        bool any = false;

        for (int i = 0; i < frames; ++i)
        {
            const float sample = source[static_cast<size_t> (offset + i)];
            bus.channelPointers[c][i] = sample;
            any = any || sample != 0.0f;
        }

        if (any)
            bus.usedMask |= 1u << c;
    }
}

// Non-finite samples are left out of peak and RMS, so one NaN does not hide the level of the rest.
// The RMS covers the finite samples of all channels together and is 0 when there are none.
void measure (RunResult& result)
{
    result.peak = 0.0f;
    result.firstNonFinite = -1;
    double sum = 0.0;
    size_t count = 0;

    for (const auto& channel : result.output)
    {
        for (size_t i = 0; i < channel.size(); ++i)
        {
            const float sample = channel[i];

            if (!std::isfinite (sample))
            {
                // Channels are walked one after another, so a later channel can still hold an
                // earlier frame: NaNs at frame 10 of channel 0 and frame 3 of channel 1 give 3.
                if (result.firstNonFinite < 0 || static_cast<int64_t> (i) < result.firstNonFinite)
                    result.firstNonFinite = static_cast<int64_t> (i);
                continue;
            }

            result.peak = std::max (result.peak, std::abs (sample));
            sum += static_cast<double> (sample) * sample;
            ++count;
        }
    }

    result.rms = count > 0 ? std::sqrt (sum / static_cast<double> (count)) : 0.0;
}

RunResult runEffect (Effect& effect, TestContext& context, const std::vector<std::vector<float>>& input)
{
    const int channels = static_cast<int> (input.size());
    const int frames = static_cast<int> (input.front().size());
    TestBus testBus (channels);
    RunResult result;
    result.output.assign (input.size(), std::vector<float> (static_cast<size_t> (frames), 0.0f));
    effect.prepare (context.context);

    for (int offset = 0; offset < frames; offset += context.context.blockSize)
    {
        const int block = std::min (context.context.blockSize, frames - offset);
        testBus.load (input, offset, block);
        effect.process (testBus.bus, block);

        for (int c = 0; c < channels; ++c)
            std::memcpy (result.output[static_cast<size_t> (c)].data() + offset, testBus.bus.channelPointers[c],
                         sizeof (float) * static_cast<size_t> (block));
    }

    measure (result);
    return result;
}

RunResult runFilter (Filter& filter, TestContext& context, const std::vector<std::vector<float>>& input, int key)
{
    const int inputChannels = static_cast<int> (input.size());
    const int frames = static_cast<int> (input.front().size());
    RunResult result;
    result.output.assign (input.size(), std::vector<float> (static_cast<size_t> (frames), 0.0f));

    // The voice belongs to a prepared group, so that it reports the context, and plays `key`.
    auto group = std::make_unique<Group> (nullptr);
    group->prepare (context.context);
    auto voice = std::make_unique<Voice>();
    voice->group = group.get();
    voice->key = std::clamp (key, 0, 127);
    // The arena a pool's voice has, so that modules taking their state from it are not dry.
    std::vector<uint8_t> arena (static_cast<size_t> (std::max (4096, filter.getVoiceStateBytes())));
    // The voice keeps a raw pointer into the vector, which must not be resized and has to live
    // until endVoice() is done.
    voice->arena = arena.data();
    voice->arenaCapacity = static_cast<int32_t> (arena.size());
    // What a started voice's control update gives its modules (without tunings or bends).
    voice->controls.keyValue = static_cast<float> (voice->key - 60) / 12.0f;
    // Both values are in octaves from key 60: key 72 gives 1, key 54 gives -0.5.
    voice->controls.pitch = voice->controls.keyValue;
    auto work = std::make_unique<VoiceWorkBuffers>();
    void* slotState = nullptr;
    filter.prepare (context.context, 1, 1, 1);
    filter.startVoice (slotState, *voice, context.context.samplePeriod);
    // The work buffers have a fixed length, so a larger context block is split to fit them.
    const int blockSize = std::min (context.context.blockSize, VoiceWorkBuffers::maxFrames);

    for (int offset = 0; offset < frames; offset += blockSize)
    {
        const int block = std::min (blockSize, frames - offset);
        int channels = std::min (inputChannels, VoiceWorkBuffers::maxChannels);

        for (int c = 0; c < channels; ++c)
            std::memcpy (work->channels[c], input[static_cast<size_t> (c)].data() + offset,
                         sizeof (float) * static_cast<size_t> (block));

        filter.processVoice (slotState, *work, block, channels);
        channels = std::clamp (channels, 0, VoiceWorkBuffers::maxChannels);

        for (int c = 0; c < inputChannels; ++c)
        {
            // Output channels beyond the module's last repeat that last one: with two inputs and a
            // mono result, both outputs get channel 0. With no channels left, the block keeps the
            // zeros assigned at the start.
            const int from = channels > 0 ? std::min (c, channels - 1) : -1;

            if (from >= 0)
                std::memcpy (result.output[static_cast<size_t> (c)].data() + offset, work->channels[from],
                             sizeof (float) * static_cast<size_t> (block));
        }
    }

    filter.endVoice (slotState);
    measure (result);
    return result;
}

// Assignments are applied in order, so when one is refused, those before it remain set.
bool setRows (Module& module, const std::vector<std::string>& assignments, std::string& error)
{
    for (const auto& assignment : assignments)
    {
        // The first '=' splits the text; without one the row becomes -1 and the assignment is
        // refused.
        const auto equals = assignment.find ('=');
        const std::string name = assignment.substr (0, equals);
        const int32_t row = equals == std::string::npos
                                ? -1
                                : Module::findParameter (module.parameters, name.c_str(), -1);

        // The row is tested first, so -1 never indexes the table. Types from 0 up to Integer are
        // taken as numeric, which ties this check to the order of the ParameterType values.
        if (row < 0 || module.parameters[row].count != 1 || module.parameters[row].type < 0
            || module.parameters[row].type > ParameterType::Integer)
        {
            error = assignment;
            return false;
        }

        const auto& param = module.parameters[row];
        const double value = Param::parseValue (param, assignment.c_str() + equals + 1);

        if (param.type == ParameterType::Integer)
        {
            // The module is handed a pointer, so the type behind it must fit the row: int32_t for
            // Integer rows, double for the others. The cast drops the fraction, 2.9 becoming 2.
            const auto integer = static_cast<int32_t> (value);
            module.setParameter (row, {&integer, 0});
        }
        else
        {
            module.setParameter (row, {&value, 0});
        }
    }

    return true;
}

std::string describeRows (Module& module)
{
    std::string text;
    char buffer[256];

    for (int32_t row = 0; row < module.parameterCount; ++row)
    {
        const auto& param = module.parameters[row];
        const auto& entry = module.getValueEntries()[row];
        text += param.name;
        text += " = ";

        // Rows of a type that no branch handles, and numeric rows without values, still get their
        // line, with nothing after the "=".
        if (param.type == ParameterType::Text)
        {
            const char* value = module.getText (row);
            text += value != nullptr ? value : "";
        }
        else if (param.type == ParameterType::ModuleRef)
        {
            text += std::to_string (entry.count) + " modules";
        }
        else if (param.type >= 0 && param.type <= ParameterType::Integer && entry.count > 0)
        {
            Param::formatValue (param, buffer, module.getNumber (row));
            text += buffer;

            if (param.count != 1)
                text += " (" + std::to_string (entry.count) + " values)";
        }

        text += "\n";
    }

    return text;
}

const std::vector<const char*>& allModuleTypes()
{
    // Built on the first call and shared afterwards. The container names are listed by hand while
    // the rest comes from the module table, so a type added to registerContainerTypes() needs its
    // name added here too.
    static const std::vector<const char*> types = [] {
        std::vector<const char*> names = {
            "Zone",       "ModRouting", "Group",    "Mapping",  "EffectBus",          "EffectMod",
            "ConditionAlternate", "ConditionController", "ConditionKeyswitch", "ConditionRandom",
            "VoiceGroup", "Script",     "MidiFile", "DataFile", "Wavetable",          "Instrument",
        };

        for (auto* entry = getModuleTypes(); entry->name != nullptr; ++entry)
            names.push_back (entry->name);

        return names;
    }();
    return types;
}

ScopedModuleTypes::ScopedModuleTypes()
{
    registerContainerTypes();
    Instrument::registerType();
    registerModuleTypes();
}

// Declare the object ahead of the modules it serves, as expectGoldenSettings() does, so that they
// are destroyed while their types are still registered.
ScopedModuleTypes::~ScopedModuleTypes()
{
    unregisterModuleTypes();
    unregisterContainerTypes();
    unregisterModuleType ("Instrument");
}
} // namespace module_kit

namespace module_kit
{
namespace
{
// Appends the lowest `bytes` bytes, least significant first, whatever the host's byte order: 44100
// in 4 bytes is 44 AC 00 00.
void putWord (std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xffu));
}

// The caller makes sure that `bytes` bytes, at most 4, exist from `at`. The step through uint8_t
// stops a char such as 0x80 from spreading its sign into the higher bytes.
uint32_t getWord (const std::string& in, size_t at, int bytes)
{
    uint32_t value = 0;

    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t> (static_cast<uint8_t> (in[at + static_cast<size_t> (i)])) << (8 * i);

    return value;
}
} // namespace

// The length is taken from the first channel, so the others must be at least as long. The rate is
// stored as a whole number.
bool writeWav (const std::string& path, const std::vector<std::vector<float>>& audio, double sampleRate)
{
    const auto channels = static_cast<uint32_t> (audio.size());
    const auto frames = static_cast<uint32_t> (audio.empty() ? 0 : audio.front().size());
    const uint32_t dataBytes = channels * frames * 4u;
    std::string out;
    out += "RIFF";
    // The RIFF size counts what follows its own field: 4096 stereo frames are 32768 data bytes,
    // giving 32804 here and a file of 32812.
    putWord (out, 36u + dataBytes, 4);
    out += "WAVEfmt ";
    putWord (out, 16, 4);
    putWord (out, 3, 2); // IEEE float
    putWord (out, channels, 2);
    putWord (out, static_cast<uint32_t> (sampleRate), 4);
    putWord (out, static_cast<uint32_t> (sampleRate) * channels * 4u, 4);
    putWord (out, channels * 4u, 2);
    putWord (out, 32, 2);
    out += "data";
    putWord (out, dataBytes, 4);

    for (uint32_t i = 0; i < frames; ++i)
    {
        for (uint32_t c = 0; c < channels; ++c)
        {
            uint32_t bits = 0;
            std::memcpy (&bits, &audio[c][i], 4);
            putWord (out, bits, 4);
        }
    }

    auto* file = std::fopen (path.c_str(), "wb");

    if (file == nullptr)
        return false;

    const bool written = std::fwrite (out.data(), 1, out.size(), file) == out.size();
    // fclose() stands first so that the file is closed after a short write too, and an error while
    // flushing the last bytes is reported.
    return std::fclose (file) == 0 && written;
}

// Walks the chunks in file order and returns at the first data chunk, so the format chunk has to
// come before it. `audio` changes only on success, while `sampleRate` may already be set when a
// later step fails.
bool readWav (const std::string& path, std::vector<std::vector<float>>& audio, double& sampleRate,
              std::string& error)
{
    std::string in;

    if (auto* file = std::fopen (path.c_str(), "rb"))
    {
        char buffer[65536];
        size_t got = 0;

        while ((got = std::fread (buffer, 1, sizeof (buffer), file)) > 0)
            in.append (buffer, got);

        std::fclose (file);
    }
    else
    {
        error = "cannot open " + path;
        return false;
    }

    if (in.size() < 12 || in.compare (0, 4, "RIFF") != 0 || in.compare (8, 4, "WAVE") != 0)
    {
        error = path + " is not a WAV file";
        return false;
    }

    uint32_t format = 0, channels = 0, bits = 0;
    size_t at = 12;

    while (at + 8 <= in.size())
    {
        const uint32_t size = getWord (in, at + 4, 4);
        const size_t body = at + 8;
        // A chunk size larger than the file is cut to what is there, so a truncated file gives the
        // frames it still holds.
        const size_t available = std::min<size_t> (size, in.size() - body);

        if (in.compare (at, 4, "fmt ") == 0 && available >= 16)
        {
            format = getWord (in, body, 2);
            channels = getWord (in, body + 2, 2);
            sampleRate = getWord (in, body + 4, 4);
            bits = getWord (in, body + 14, 2);

            // 0xfffe marks the extensible format, whose actual sample format is in the first two
            // bytes of the subformat field at offset 24.
            if (format == 0xfffe && available >= 26)
                format = getWord (in, body + 24, 2);
        }
        else if (in.compare (at, 4, "data") == 0)
        {
            const bool isFloat = format == 3 && bits == 32;
            const bool isInteger = format == 1 && (bits == 16 || bits == 24 || bits == 32);

            if (channels == 0 || channels > 8 || (!isFloat && !isInteger))
            {
                error = path + ": only 1 to 8 channels of 16-, 24-, 32-bit or float samples are read";
                return false;
            }

            const size_t frameBytes = channels * (bits / 8);
            // The division drops an incomplete last frame: 10 bytes of 16-bit stereo are 2 frames.
            const size_t frames = available / frameBytes;
            audio.assign (channels, std::vector<float> (frames, 0.0f));

            for (size_t i = 0; i < frames; ++i)
            {
                for (uint32_t c = 0; c < channels; ++c)
                {
                    const size_t offset = body + i * frameBytes + c * (bits / 8);
                    const uint32_t word = getWord (in, offset, static_cast<int> (bits / 8));
                    float sample = 0.0f;

                    if (isFloat)
                        std::memcpy (&sample, &word, 4);
                    else
                    {
                        // Shifting the sample to the top of the word and back extends its sign:
                        // 24-bit FFFFFF becomes -1. The division by 2^(bits - 1) then maps 16-bit
                        // -32768 to exactly -1.
                        const int shift = 32 - static_cast<int> (bits);
                        const auto value = static_cast<int32_t> (word << shift) >> shift;
                        sample = static_cast<float> (static_cast<double> (value) / std::ldexp (1.0, static_cast<int> (bits) - 1));
                    }

                    audio[c][i] = sample;
                }
            }

            return true;
        }

        // Chunks are padded to an even length, so a chunk of 5 bytes is followed by one byte to
        // skip.
        at = body + size + (size & 1u);
    }

    error = path + " has no audio";
    return false;
}

std::string compareWithReference (const std::string& path, const std::vector<std::vector<float>>& output,
                                  double tolerance)
{
    std::vector<std::vector<float>> reference;
    double rate = 0.0;
    std::string error;

    if (!readWav (path, reference, rate, error))
        return error;

    if (reference.size() != output.size())
        return path + ": " + std::to_string (reference.size()) + " channels, the output has "
               + std::to_string (output.size());

    for (size_t c = 0; c < output.size(); ++c)
    {
        if (reference[c].size() != output[c].size())
            return path + ": " + std::to_string (reference[c].size()) + " frames, the output has "
                   + std::to_string (output[c].size());

        for (size_t i = 0; i < output[c].size(); ++i)
        {
            const double a = reference[c][i];
            const double b = output[c][i];
            const bool bothNaN = std::isnan (a) && std::isnan (b);

            // The negated comparison also catches a NaN on one side, since `<=` with a NaN is
            // false. `a != b` lets equal infinities pass, whose difference is NaN.
            if (!bothNaN && !(std::abs (a - b) <= tolerance) && a != b)
                return path + ": channel " + std::to_string (c) + " frame " + std::to_string (i) + " is "
                       + std::to_string (b) + ", the reference " + std::to_string (a);
        }
    }

    return {};
}
} // namespace module_kit
