// The engine's module classes rendering one voice or one FX bus for a second of 48 kHz audio,
// beside JUCE's own processors where JUCE has a counterpart. Each module family keeps its
// benchmarks in one block below; figures are in bench/README.md.

#include <benchmark/benchmark.h>

#include <engine/engine_context.h>
#include <modules/module_types.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int benchSeconds = 1;
} // namespace

BENCHMARK_MAIN();
