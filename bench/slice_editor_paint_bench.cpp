// The slice editor's paint against the 16.7 ms of one frame at 60 Hz: an editor 1200 x 170
// pixels (a grid band of 10 at the bottom) over a 10-minute sample at 44.1 kHz (1200 beats at
// 120 bpm) holding 2,000 slices, 4 visible modulation lanes with a value in every slice, 3
// measures (bars, beats and sixteenths, with labels) and 4 markers, two with overlays.
//
// paint/window:W: the grid band and the slice area painted into an image, as the control's two
// paints do (under the records' lock), with the zoom window W per mille of the sample around its
// middle (1000: the whole sample, every slice visible and most of them narrower than a pixel).
// drag/...: the same while a lane's values are dragged (its tooltip shown) and while an area is
// selected. A row's time is one frame's paint.

#include <controls/slice_editor_painting.h>
#include <controls/slice_editor_records.h>

#include <ui/ui_assets.h>

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <mutex>
#include <string>

namespace
{
constexpr int benchWidth = 1200;
constexpr int benchHeight = 170;
constexpr int bandHeight = 10;
constexpr uint32_t sampleLength = 44100u * 600u;
constexpr uint32_t beats = 1200;
constexpr int sliceCount = 2000;

/** The editor of the header, with its pixel positions cached for the zoom window. */
class BenchEditor
{
public:
    explicit BenchEditor (double window)
    {
        records.audioLengthInSamples = sampleLength;
        records.audioLengthInBeats = beats;
        records.zoom.start = 0.5 - window / 2.0;
        records.zoom.end = 0.5 + window / 2.0;
        records.grid.enabled = true;
        records.grid.height = bandHeight;
        records.sliceStyles.normal.height = benchHeight - bandHeight;

        const char* colours[] = {"55FF0000", "5500FF00", "550000FF", "55FFFF00"};

        for (int i = 0; i < 4; ++i)
        {
            records.modulations.push_back (records.makeModulation());
            auto& lane = *records.modulations.back();
            lane.visible = lane.active = true;
            lane.colour = colours[i];
            lane.legacyCompatibility = i % 2 == 1;
            lane.tooltip.enabled = true;
            lane.tooltip.text = "value";
        }

        for (int i = 0; i < sliceCount; ++i)
        {
            records.slices.push_back (records.makeSlice ((uint32_t)((uint64_t)sampleLength * i / sliceCount)));
            int lane = 0;

            for (auto& entry : records.slices.back()->modulationValues)
                entry.second = std::fmod (0.37 * i + 0.21 * lane++, 1.0);
        }

        addMeasures();

        for (const auto value : {sampleLength / 5, sampleLength / 3, sampleLength / 2, sampleLength / 5 * 4})
        {
            records.markers.push_back (records.makeMarker());
            records.markers.back()->value = value;
            records.markers.back()->styles.normal.width = 3;
        }

        records.markers[0]->overlayColourLeft = "80000000";
        records.markers[3]->overlayColourRight = "80000000";
        cachePixelPositions();
    }

    /** Both paints of the control into the image, each under the lock as on screen. */
    void paint (juce::Image& image)
    {
        juce::Graphics g (image);
        {
            const std::lock_guard<std::mutex> hold (records.modelLock);
            SliceEditorPainting::paintGridBand (g, records, benchWidth, benchHeight, look);
        }
        {
            const std::lock_guard<std::mutex> hold (records.modelLock);
            SliceEditorPainting::paintSliceArea (g, records, benchWidth, benchHeight - bandHeight, look);
        }
    }

    SliceEditor::Records records;

private:
    /** Bars, beats and sixteenths, labelled as the tick rule labels them ("3", "3.2", "3.2.4"). */
    void addMeasures()
    {
        const auto samplesPerBar = (double)(sampleLength / beats) * 4.0;

        for (const auto fraction : {1.0, 0.25, 0.0625})
        {
            auto measure = records.makeMeasure();
            measure->fractionOfBar = fraction;
            const auto step = samplesPerBar * fraction;

            for (uint64_t n = 0; (double)n * step <= sampleLength; ++n)
            {
                const auto position = (double)n * step;
                auto label = std::to_string ((int)(position / samplesPerBar) + 1);

                if (fraction < 1.0)
                    label += "." + std::to_string ((int)std::fmod (position / (samplesPerBar * 0.25) + 0.1, 4.0) + 1);

                if (fraction < 0.25)
                    label += "." + std::to_string ((int)std::fmod (position / (samplesPerBar * 0.0625) + 0.1, 4.0) + 1);

                measure->ticks.push_back ({(uint32_t)position, 0.0, label});
            }

            records.grid.measures.push_back (std::move (measure));
        }
    }

    /** What the rules cache after a zoom change. */
    void cachePixelPositions()
    {
        const auto first = (double)sampleLength * records.zoom.start;
        const auto scale = benchWidth / ((double)sampleLength * records.zoom.end - first);
        auto next = records.slices.begin();

        for (auto& slice : records.slices)
        {
            ++next;
            slice->length = (next == records.slices.end() ? sampleLength : (*next)->value) - slice->value;
            slice->pixelX = scale * (slice->value - first);
            slice->pixelWidth = scale * slice->length;
        }

        for (auto& measure : records.grid.measures)
            for (auto& tick : measure->ticks)
                tick.pixelX = scale * (tick.position - first);

        for (auto& marker : records.markers)
            marker->pixelX = scale * (marker->value - first);
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("slice-editor-bench", "", false);
    UiAssets assets{folder};
    SliceEditorPainting::Look look{&assets};
};

void paintEditor (benchmark::State& state, bool dragging, bool selecting)
{
    BenchEditor editor (state.range (0) / 1000.0);
    editor.records.modulationDragActive = dragging;
    editor.records.areaSelectionActive = selecting;
    editor.records.areaStartX = 300;
    editor.records.areaStartY = 20;
    editor.records.lastDragX = 700;
    editor.records.lastDragY = 120;
    juce::Image image (juce::Image::ARGB, benchWidth, benchHeight, true);

    for (auto _ : state)
    {
        image.clear (image.getBounds());
        editor.paint (image);
        benchmark::ClobberMemory();
    }
}

void BM_Paint (benchmark::State& state)
{
    paintEditor (state, false, false);
}

void BM_PaintWhileDraggingValues (benchmark::State& state)
{
    paintEditor (state, true, false);
}

void BM_PaintWhileSelecting (benchmark::State& state)
{
    paintEditor (state, false, true);
}
} // namespace

BENCHMARK (BM_Paint)->ArgName ("window")->Arg (1000)->Arg (100)->Arg (10)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintWhileDraggingValues)->ArgName ("window")->Arg (1000)->Arg (100)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintWhileSelecting)->ArgName ("window")->Arg (1000)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
