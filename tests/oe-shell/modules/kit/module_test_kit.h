#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <engine/engine_context.h>
#include <engine/filter.h>
#include <engine/module.h>
#include <engine/voice/voice.h>

#include <cstdint>
#include <string>
#include <vector>

namespace module_kit
{
/** The generated signals every module is run on. */
enum class InputKind
{
    impulse, ///< 1 at frame 0, silence after
    sine,    ///< a sine at the given frequency, amplitude 0.5
    noise    ///< the engine's shared generator from its initial state, -1..1
};

/** A generated input: `frames` frames of `channels` channels, channel-major. Noise puts the
    shared generator back to its initial state first, so every run draws the same samples. */
std::vector<std::vector<float>> makeInput (InputKind kind, int channels, int frames, double sampleRate,
                                           double frequency = 440.0);

/** An engine context at a given rate with a main bus, as a prepared instrument would give. */
struct TestContext
{
    explicit TestContext (double sampleRate = 48000.0);

    OndrelEngine::EngineContext context;
};

/** A bus that owns its channels, for effects. */
struct TestBus
{
    explicit TestBus (int channels);
    ~TestBus();

    TestBus (const TestBus&) = delete;
    TestBus& operator= (const TestBus&) = delete;

    /** Copies frames from `input` at `offset` into the bus and flags the channels that hold any
        non-zero sample, as a bus that received voices would. */
    void load (const std::vector<std::vector<float>>& input, int offset, int frames) noexcept;

    OndrelEngine::AudioBus bus;
};

/** What a run of a module produced. */
struct RunResult
{
    std::vector<std::vector<float>> output; ///< channel-major, as many channels as the input
    float peak = 0.0f;
    double rms = 0.0;
    int64_t firstNonFinite = -1; ///< frame of the first NaN or infinity (any channel), -1 when none
};

/** Sets the numeric scalars named by "Row=value" texts through the row's own text reading;
    false (and the offending text in `error`) for an unknown row or a row that is not a scalar. */
bool setRows (OndrelEngine::Module& module, const std::vector<std::string>& assignments, std::string& error);

/** The module's rows as "Name = text" lines, one a row, in table order. */
std::string describeRows (OndrelEngine::Module& module);

/** Runs an effect over the input on a test bus in blocks of the context's block size. */
RunResult runEffect (OndrelEngine::Effect& effect, TestContext& context,
                     const std::vector<std::vector<float>>& input);

/** Runs a per-voice module in a test voice: the input is put into the voice's work buffers
    block by block, then the module processes them. The voice belongs to a group prepared with the
    context and plays `key` (0..127) at that key's pitch; its arena holds the module's voice state. */
RunResult runFilter (OndrelEngine::Filter& filter, TestContext& context,
                     const std::vector<std::vector<float>>& input, int key = 60);

/** Fills peak, RMS and the first non-finite frame from the output. */
void measure (RunResult& result);

/** Writes 32-bit float WAV (channel-major input); false when the file cannot be written. */
bool writeWav (const std::string& path, const std::vector<std::vector<float>>& audio, double sampleRate);

/** Reads a WAV of 16-, 24- or 32-bit integer or 32-bit float samples into channel-major audio;
    false (and why, in `error`) for anything else. */
bool readWav (const std::string& path, std::vector<std::vector<float>>& audio, double& sampleRate,
              std::string& error);

/** The golden-output check: compares `output` with the reference file `path` (a float WAV) sample
    by sample within `tolerance`. Empty when they agree, else what differs (a missing file, a
    channel or length mismatch, the first frame out of tolerance). */
std::string compareWithReference (const std::string& path, const std::vector<std::vector<float>>& output,
                                  double tolerance = 1.0e-5);

/** Type names of every module type the engine and the modules layer make: the table the
    robustness tests walk. Later module types join it where they are registered. */
const std::vector<const char*>& allModuleTypes();

/** Registers every type of allModuleTypes() for the life of the object. */
struct ScopedModuleTypes
{
    ScopedModuleTypes();
    ~ScopedModuleTypes();

    ScopedModuleTypes (const ScopedModuleTypes&) = delete;
    ScopedModuleTypes& operator= (const ScopedModuleTypes&) = delete;
};
} // namespace module_kit
