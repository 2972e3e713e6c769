// The loop editor's time stretch on a generated 30-second stereo 44.1 kHz loop, lengthened by 1.2
// and shortened by 0.857, at the original pitch and three semitones up, reported in multiples of
// real time, beside the `rubberband` command (package rubberband-cli) run as a whole process on
// the same WAV file with the same ratio, pitch and engine. At the end the program prints, for each
// case, how many times faster the in-process stretch is than the command.

#include <editor/time_stretch.h>

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace
{
constexpr double stretchBenchSeconds = 30.0;
constexpr double stretchBenchRate = 44100.0;
constexpr double stretchBenchFactors[] = { 1.2, 0.857 };

/** A 120 BPM loop: a falling kick on every beat, a snare on two and four, a noise hat on every
    eighth and a held two-note chord, the hat and the chord's upper note panned apart.
*/
juce::AudioBuffer<float> makeStretchBenchLoop()
{
    const auto numSamples = (int) (stretchBenchSeconds * stretchBenchRate);
    juce::AudioBuffer<float> loop (2, numSamples);
    juce::Random random (7);
    const auto twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) i / stretchBenchRate;
        const auto beat = std::fmod (t, 0.5);
        const auto eighth = std::fmod (t, 0.25);
        const auto bar = std::fmod (t, 2.0);

        const auto kickPhase = 50.0 * beat + 100.0 / 30.0 * (1.0 - std::exp (-beat * 30.0));
        const auto kick = std::exp (-beat * 18.0) * std::sin (twoPi * kickPhase);
        const auto noise = random.nextDouble() * 2.0 - 1.0;
        const auto hat = std::exp (-eighth * 60.0) * noise;
        const auto snare = bar >= 0.5 ? std::exp (-std::fmod (bar + 1.5, 1.0) * 22.0) * noise : 0.0;
        const auto low = std::sin (twoPi * 220.0 * t);
        const auto high = std::sin (twoPi * 277.18 * t);

        loop.setSample (0, i, (float) (0.4 * kick + 0.25 * snare + 0.08 * hat + 0.1 * low + 0.03 * high));
        loop.setSample (1, i, (float) (0.4 * kick + 0.25 * snare + 0.25 * hat + 0.1 * low + 0.1 * high));
    }

    return loop;
}

const juce::AudioBuffer<float>& getStretchBenchLoop()
{
    static const auto loop = makeStretchBenchLoop();
    return loop;
}

/** The loop as a WAV file for the command, written once and deleted when the program ends. */
class StretchBenchFiles
{
public:
    ~StretchBenchFiles() { folder.deleteRecursively(); }

    juce::File getLoop()
    {
        if (! loop.existsAsFile())
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("sv_stretch_bench", {}, false);
            folder.createDirectory();
            loop = folder.getChildFile ("loop.wav");

            juce::WavAudioFormat wav;
            auto stream = loop.createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), stretchBenchRate, 2, 24, {}, 0));

            if (writer != nullptr)
            {
                stream.release(); // the writer owns it now
                writer->writeFromAudioSampleBuffer (getStretchBenchLoop(), 0, getStretchBenchLoop().getNumSamples());
            }
        }

        return loop;
    }

    juce::File getOutput() const { return folder.getChildFile ("stretched.wav"); }

private:
    juce::File folder, loop;
};

StretchBenchFiles stretchBenchFiles;

/** Multiples of real time per case, (factor index, semitones) -> (in process, command). */
std::map<std::pair<int, int>, std::pair<double, double>> stretchBenchResults;

double reportStretchRealTime (benchmark::State& state, double busySeconds)
{
    const auto multiple = busySeconds > 0.0 ? stretchBenchSeconds * (double) state.iterations() / busySeconds : 0.0;
    state.counters["x_realtime"] = multiple;
    return multiple;
}

void stretchInProcess (benchmark::State& state)
{
    const auto factorIndex = (int) state.range (0);
    const auto semitones = (int) state.range (1);
    const auto factor = stretchBenchFactors[factorIndex];
    const auto& loop = getStretchBenchLoop();
    double busySeconds = 0.0;

    for (auto _ : state)
    {
        juce::AudioBuffer<float> result;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // The tempi give the length factor: 120 * factor bpm down to 120.
        const auto error = stretchAudio (&loop, 120.0 * factor, result, 120.0, stretchBenchRate, semitones);
        busySeconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        if (error.isNotEmpty())
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        benchmark::DoNotOptimize (result.getReadPointer (0));
    }

    state.SetLabel ("x" + juce::String (factor).toStdString() + ", " + std::to_string (semitones) + " semitones");
    stretchBenchResults[{ factorIndex, semitones }].first = reportStretchRealTime (state, busySeconds);
}

juce::String findRubberBandCommand()
{
    for (const auto& folder : juce::StringArray::fromTokens (
             juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin"), ":", {}))
    {
        const auto candidate = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile ("rubberband")
                                                                   : juce::File();

        if (candidate.existsAsFile())
            return candidate.getFullPathName();
    }

    return {};
}

void stretchCommand (benchmark::State& state)
{
    const auto command = findRubberBandCommand();

    if (command.isEmpty())
    {
        state.SkipWithError ("the rubberband command is not installed (package rubberband-cli)");
        return;
    }

    const auto factorIndex = (int) state.range (0);
    const auto semitones = (int) state.range (1);
    const auto factor = stretchBenchFactors[factorIndex];
    const auto input = stretchBenchFiles.getLoop();
    const auto output = stretchBenchFiles.getOutput();
    double busySeconds = 0.0;

    // The finer engine with the channels together, as the editor runs it; clipping is left to
    // the caller, as the editor's own peak scaling does, so the command never runs twice.
    const juce::StringArray arguments { command, "-q", "-3", "--centre-focus", "--ignore-clipping",
                                        "-t", juce::String (factor), "-p", juce::String (semitones),
                                        input.getFullPathName(), output.getFullPathName() };

    for (auto _ : state)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        juce::ChildProcess process;

        if (! process.start (arguments))
        {
            state.SkipWithError ("rubberband did not start");
            return;
        }

        const auto text = process.readAllProcessOutput();
        busySeconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        if (process.getExitCode() != 0)
        {
            state.SkipWithError (("rubberband failed: " + text).toRawUTF8());
            return;
        }
    }

    state.SetLabel ("x" + juce::String (factor).toStdString() + ", " + std::to_string (semitones) + " semitones");
    stretchBenchResults[{ factorIndex, semitones }].second = reportStretchRealTime (state, busySeconds);
}

void stretchBenchCases (benchmark::internal::Benchmark* benchmark)
{
    for (int factorIndex = 0; factorIndex < 2; ++factorIndex)
        for (int semitones : { 0, 3 })
            benchmark->Args ({ factorIndex, semitones });
}
} // namespace

BENCHMARK (stretchInProcess)
    ->Name ("stretch/stretchAudio_loop_30s_44k")
    ->Apply (stretchBenchCases)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (stretchCommand)
    ->Name ("stretch/rubberband_command_loop_30s_44k")
    ->Apply (stretchBenchCases)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    int result = 0;

    {
        const juce::ScopedJuceInitialiser_GUI juceRuntime;
        benchmark::Initialize (&argc, argv);

        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            return 1;

        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        for (const auto& [key, multiples] : stretchBenchResults)
            if (multiples.first > 0.0 && multiples.second > 0.0)
                std::printf ("x%g, %d semitones: stretchAudio %.1fx real time, rubberband command %.1fx, ratio %.2f\n",
                             stretchBenchFactors[key.first], key.second, multiples.first, multiples.second,
                             multiples.first / multiples.second);
    }

    return result;
}
