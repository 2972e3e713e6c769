// Waveform previews per second computed from short WAV files: decoding plus the preview itself, as
// the waveform preview cache does it for every new sample in the library.

#include <foundation/sv_waveform_preview_data.h>

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
constexpr int numFiles = 1000;
constexpr double sampleRate = 44100.0;

/** A temporary folder of one-second mono 16-bit WAV files, deleted with the object. */
class WavFolder
{
public:
    WavFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("sv_waveform_preview_bench", {}, false))
    {
        folder.createDirectory();

        juce::WavAudioFormat wav;
        juce::Random random (1234);
        juce::AudioBuffer<float> audio (1, (int)sampleRate);

        for (int n = 0; n < numFiles; ++n)
        {
            // A decaying tone over noise, a different pitch per file, like a short one-shot.
            const double frequency = 50.0 + 20.0 * n;

            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const double t = i / sampleRate;
                const double phase = juce::MathConstants<double>::twoPi * frequency * t;
                const double tone = std::exp (-4.0 * t) * std::sin (phase);
                audio.setSample (0, i, (float)(0.6 * tone + 0.1 * (2.0 * random.nextDouble() - 1.0)));
            }

            const auto file = folder.getChildFile ("sample_" + juce::String (n) + ".wav");
            auto stream = file.createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0));

            // The WAV writer takes the stream only when it accepts it.
            if (writer != nullptr)
                stream.release();

            if (writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
                files.add (file);
        }
    }

    ~WavFolder() { folder.deleteRecursively(); }

    juce::Array<juce::File> files;

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (WavFolder)
};

void computePreviewsFromWavFiles (benchmark::State& state)
{
    const WavFolder wavFolder;

    if (wavFolder.files.size() != numFiles)
    {
        state.SkipWithError ("could not write the WAV files");
        return;
    }

    for (auto _ : state)
    {
        for (auto& file : wavFolder.files)
        {
            auto data = WaveformPreviewData::computeFromFile (file);

            if (data.state != 1)
            {
                state.SkipWithError ("a WAV file could not be read");
                break;
            }

            benchmark::DoNotOptimize (data);
        }
    }

    state.SetItemsProcessed (state.iterations() * numFiles);
}
} // namespace

BENCHMARK (computePreviewsFromWavFiles)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
