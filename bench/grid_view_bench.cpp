// The grid view's update as the user scrolls: every step to a new view area deletes the tiles
// and asks the model for the visible range again, so this is the work a scroll costs per frame.

#include <ui/sv_grid_view.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
/** Tiles of the results page's size; each is a plain component, so the figures are the grid's
    own cost (a real tile adds its own construction on top).
*/
class BenchGridModel : public SvGridViewModel
{
public:
    explicit BenchGridModel (int numItemsToShow) : numItems (numItemsToShow) {}

    int getNumItems() override { return numItems; }
    int getItemWidth() override { return 238; }
    int getItemHeight() override { return 285; }
    int getItemSpacing() override { return 15; }
    juce::Component* getHeaderComponent() override { return nullptr; }
    int getHeaderHeight() override { return 0; }
    int getNumExtraRows() override { return 1; }

    std::unique_ptr<juce::Component> createItemComponent (int, bool) override
    {
        ++tilesMade;
        return std::make_unique<juce::Component>();
    }

    int numItems;
    juce::int64 tilesMade = 0;
};

/** Keeps the grid's "Missing Asset" line (the benchmark has no asset folder) out of the table. */
class SilentBenchLogger : public juce::Logger
{
public:
    SilentBenchLogger() : previous (juce::Logger::getCurrentLogger())
    {
        juce::Logger::setCurrentLogger (this);
    }
    ~SilentBenchLogger() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String&) override {}

private:
    juce::Logger* previous;
};

constexpr int benchViewWidth = 1920;
constexpr int benchViewHeight = 1080;
constexpr int benchScrollStep = 100;

/** One scroll step of 100 pixels per iteration, from the top to the bottom and round again. */
void scrollStep (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const SilentBenchLogger quiet;
    BenchGridModel model ((int)state.range (0));
    SvGridView view ("grid", state.range (1) != 0, &model);
    view.setSize (benchViewWidth, benchViewHeight);

    const auto maxY = view.getContent().getHeight() - view.getViewHeight();
    int y = 0;
    model.tilesMade = 0;

    for (auto _ : state)
    {
        y = y + benchScrollStep > maxY ? 0 : y + benchScrollStep;
        view.setViewPosition (0, y);
    }

    state.counters["tiles_per_step"] = (double)model.tilesMade / (double)state.iterations();
    state.counters["columns"] = view.getNumColumns();
}

/** updateContent() at a fixed view area, as an owner calls it when its data changed. */
void updateInPlace (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const SilentBenchLogger quiet;
    BenchGridModel model ((int)state.range (0));
    SvGridView view ("grid", false, &model);
    view.setSize (benchViewWidth, benchViewHeight);
    view.setViewPosition (0, view.getContent().getHeight() / 2);
    model.tilesMade = 0;

    for (auto _ : state)
        view.updateContent();

    state.counters["tiles_per_step"] = (double)model.tilesMade / (double)state.iterations();
}
} // namespace

BENCHMARK (scrollStep)
    ->ArgNames ({"items", "large_first"})
    ->Args ({2000, 0})
    ->Args ({2000, 1})
    ->Args ({20000, 0})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (updateInPlace)->ArgNames ({"items"})->Args ({2000})->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
