// What drawing the waveforms of a screenful of result rows costs.
//
// Each run renders the images of 50 waveform components of 400 x 40 pixels, each from a preview
// of its own, the way a component renders itself after a resize or a colour-scheme change
// (a new cleared ARGB image, then one bar per pixel column). The three rows are the three ways
// a bar takes its colour:
//
// lightRows: the default light scheme, every bar in the one light waveform colour;
// gradientColours: dark rows, mode 0, each bar coloured from the bass-to-high gradient;
// hsbColours: dark rows, mode 1, each bar coloured from its point's bytes.
//
// "frame_%" is the share of a 60 Hz frame (16.7 ms) that the 50 rows take.

#include "bench_private_folder.h"

#include "../tests/api/fake_generic_api.h"
#include "../tests/common/sv_recording_status.h"

#include <browser/sv_waveform_component.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <sync/sv_waveform_preview_cache.h>
#include <ui/sv_colour_scheme.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int numRows = 50;
constexpr int rowWidth = 400;
constexpr int rowHeight = 40;
constexpr double frameMs = 1000.0 / 60.0;

juce::File benchFolder;

/** A preview that looks like a sound: a quick attack, a decay, some noise and drifting colour. */
WaveformPreviewData soundLikePreview (int seed)
{
    juce::Random random (seed);
    WaveformPreviewData preview (1);

    for (int k = 0; k < WaveformPreviewData::numColumns; ++k)
    {
        const float envelope = k < 4 ? (float)k / 4.0f : std::exp (-(float)(k - 4) / 60.0f);
        const int level = juce::jlimit (0, 63, (int)(63.0f * envelope * (0.7f + 0.3f * random.nextFloat())));
        preview.columns[(size_t)k] = {(juce::uint8)level, (juce::uint8)random.nextInt (64),
                                      (juce::uint8)random.nextInt (16)};
    }

    return preview;
}

void renderRows (benchmark::State& state, int mode, bool darkRows)
{
    svtest::RecordingStatus status;
    FakeGenericApi api (status, nullptr);
    CloudItemNotifier notifier;
    LocalSampleDatabase library (juce::File(), juce::File(), nullptr, false, nullptr, &notifier);

    // Disabled: nothing runs beside the benchmark; the components never ask it for anything,
    // since their previews are present from the start.
    WaveformPreviewCache::Setup setup;
    setup.commandLine = {"--no-waveforms"};
    WaveformPreviewCache cache (api, library, benchFolder.getChildFile ("waveforms.db"), setup);

    auto* options = zel::getAppOptions();
    options->setValue (SettingsKeys::spectrum_waveforms_2, mode);
    const auto lightBackground = SvColours::searchRowBg;

    if (darkRows)
        SvColours::searchRowBg = juce::Colour (0xff262626);

    std::vector<std::unique_ptr<WaveformComponent>> rows;

    for (int i = 0; i < numRows; ++i)
    {
        rows.push_back (std::make_unique<WaveformComponent> (soundLikePreview (i + 1), cache,
                                                             juce::MemoryBlock (32, true), CloudItem()));
        rows.back()->setSize (rowWidth, rowHeight);
    }

    const auto start = juce::Time::getHighResolutionTicks();

    for (auto _ : state)
    {
        for (auto& row : rows)
        {
            row->renderImage();
            benchmark::DoNotOptimize (row->getImage().getPixelAt (rowWidth / 2, rowHeight / 2));
        }
    }

    const double totalMs =
        juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1000.0;
    state.counters["frame_%"] = 100.0 * totalMs / (double)state.iterations() / frameMs;

    for (auto& row : rows)
        if (row->getImage().getWidth() != rowWidth || row->getImage().getHeight() != rowHeight)
            state.SkipWithError ("a row was not rendered at its size");

    rows.clear();
    SvColours::searchRowBg = lightBackground;
    options->setValue (SettingsKeys::spectrum_waveforms_2, 0);
}

void lightRows (benchmark::State& state)
{
    renderRows (state, 0, false);
}
void gradientColours (benchmark::State& state)
{
    renderRows (state, 0, true);
}
void hsbColours (benchmark::State& state)
{
    renderRows (state, 1, true);
}
} // namespace

BENCHMARK (lightRows)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (gradientColours)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (hsbColours)->Unit (benchmark::kMicrosecond)->UseRealTime();

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sv_waveform_rows_bench", benchFolder, [] {}) == 0
               ? 0
               : 1;
}
