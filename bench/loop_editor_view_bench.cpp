// The loop editor's view: the beat ruler's grid lines and a region lane's layout and painting,
// each against the 16.7 ms of one frame at 60 Hz.
//
// ruler/...: getSnapLocations over 1920 pixels for visible spans from 0.02 s to 600 s at 10, 120
// and 999 bpm, with the automatic grid and with a fixed 1/64 grid. "markers" is the number of
// lines per call; a row's time is one call, to be read against a frame's 16 700 us.
//
// lane/...: one zoom step of a lane 1920 x 200 pixels holding 8, 64 or 512 audio regions of a
// 1-bar loop laid end to end: the view changes (the lane places its components), then the lane's
// parent is painted into an image, so that the lane and its regions draw through their cached
// images as on screen. The steps cycle through the whole content and spans of 1/4, 1/16 and
// 1/64 of it around its middle; each step's picture differs from the last, so every cache is
// redrawn.

#include <editor/audio_region.h>
#include <editor/region_sequence.h>
#include <editor_views/editor_region_sequence_editor.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int benchWidth = 1920;
constexpr int benchHeight = 200;
constexpr double benchTempo = 120.0;

//==============================================================================
void rulerMarkers (benchmark::State& state, double tempo, bool fixedSixtyFourth)
{
    const auto span = state.range (0) / 100.0;
    BeatBarRulerModel model;
    model.setTempo (tempo);

    if (fixedSixtyFourth)
        model.selectDivision (0);

    int markers = 0;

    for (auto _ : state)
    {
        auto lines = model.getSnapLocations (benchWidth, 1.0, span);
        markers = lines.locations.size();
        benchmark::DoNotOptimize (lines);
    }

    state.counters["markers"] = markers;
}

//==============================================================================
/** Answers every request with the one loop. */
class BenchRegionSession : public AudioRegionSession
{
public:
    juce::UndoManager* getUndoManager() override { return &undoManager; }
    CloudItemLite getItem (const juce::Uuid& uuid) override
    {
        CloudItemLite record;
        record.uuid = uuid;
        return record;
    }
    bool hasLocalAudio (const juce::Uuid&) override { return false; }
    void requestAudio (EditorAudioLoader::Client* client, const CloudItemLite& item, const AudioProcessingSpec&,
                       EditorAudioRange range) override
    {
        client->audioAvailable ({}, 0, item.uuid, audio, audio, {0.0, audio->getLengthInBeats()}, range);
    }
    void flush (const juce::Uuid&) override {}
    void removeClient (EditorAudioLoader::Client*) override {}

    juce::UndoManager undoManager;
    EditorAudio::Ptr audio;
};

class BenchLaneOwner : public RegionSequenceEditor::Owner
{
public:
    double getTempo() const override { return benchTempo; }
    EditorTrack* getShownTrack() const override { return nullptr; }
    bool isCompact() const override { return false; }
    BeatBarRulerModel& getRulerModel() override { return model; }
    juce::UndoManager* getUndoManager() override { return nullptr; }
    juce::ApplicationCommandManager* getCommandManager() override { return nullptr; }
    double snapBeat (double beats, int) override { return beats; }
    void playFrom (double) override {}
    void updateResetToAuto() override {}

    BeatBarRulerModel model;
};

EditorAudio::Ptr makeBenchLoop()
{
    AudioProcessingSpec spec;
    spec.timebase = {48000.0, benchTempo};
    auto audio = EditorAudio::create (2, 4 * 24000, spec, AudioSourceKind::localFile);
    juce::Random random (7);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio->getNumSamples(); ++i)
            audio->getSamplesForWriting().setSample (
                channel, i, (float)(std::exp (-(i % 24000) / 3000.0) * (random.nextFloat() - 0.5f)));

    return audio;
}

void laneZoomStep (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto numRegions = (int)state.range (0);

    BenchRegionSession session;
    session.audio = makeBenchLoop();
    const juce::Uuid item;

    BenchLaneOwner owner;
    owner.model.setTempo (benchTempo);
    zel::DataViewController view;
    view.useFineMinimumLength();
    zel::DataViewCursors cursors (view);
    zel::DataViewRuler ruler (view, owner.model);
    view.setRuler (&ruler);

    RegionSequence sequence (nullptr, nullptr);

    for (int i = 0; i < numRegions; ++i)
    {
        juce::ValueTree tree (RegionIds::region);
        tree.setProperty (RegionIds::playbackPosition, 4.0 * i, nullptr);
        tree.setProperty (RegionIds::length, 4.0, nullptr);
        tree.setProperty (AudioRegionIds::sourceUuid, item.toDashedString(), nullptr);
        auto region = std::make_unique<AudioRegion> (tree, &session, SessionTimebase{48000.0, benchTempo});
        region->setFadeIn (0.5);
        region->setFadeOut (0.5);
        sequence.addRegion (std::move (region), true);
    }

    const auto total = 4.0 * numRegions * 60.0 / benchTempo;
    view.setRangeEnd (total);
    view.setVisibleRange (0.0, total);

    juce::Component parent;
    parent.setBounds (0, 0, benchWidth, benchHeight);
    ruler.setBounds (0, 0, benchWidth, 20);
    RegionSequenceEditor lane (owner, view, cursors);
    parent.addAndMakeVisible (lane);
    lane.setBounds (parent.getLocalBounds());
    lane.setRegionSequence (&sequence);

    const double fractions[] = {1.0, 0.25, 1.0 / 16.0, 1.0 / 64.0};
    juce::Image image (juce::Image::ARGB, benchWidth, benchHeight, true);
    size_t step = 0;

    for (auto _ : state)
    {
        const auto span = total * fractions[step % 4];
        const auto start = total / 2.0 - span / 2.0 + (double)(step % 7) * span * 0.01;
        view.setVisibleRange (start, start + span);
        ++step;

        juce::Graphics g (image);
        parent.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (benchWidth / 2, benchHeight / 2));
    }

    lane.setRegionSequence (nullptr);
    view.setRuler (nullptr);
}
} // namespace

int main (int argc, char** argv)
{
    for (auto tempo : {10.0, 120.0, 999.0})
    {
        for (auto fixed : {false, true})
        {
            const auto name = std::string ("ruler/") + (fixed ? "fixed_1_64" : "auto") + "/bpm_" +
                              std::to_string ((int)tempo) + "/span_centiseconds";
            auto* b = benchmark::RegisterBenchmark (name.c_str(), rulerMarkers, tempo, fixed);

            for (auto centiseconds : {2, 20, 200, 2000, 6000, 60000})
                b->Arg (centiseconds);

            b->Unit (benchmark::kMicrosecond);
        }
    }

    benchmark::RegisterBenchmark ("lane/zoom_step/regions", laneZoomStep)
        ->Arg (8)
        ->Arg (64)
        ->Arg (512)
        ->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
