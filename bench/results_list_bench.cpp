// The results list over the 100,000 files of the generated library: what one scroll step costs
// the message thread, from moving the list to a painted 1200 x 800 view, against the 16.7 ms of
// one frame at 60 Hz.
//
// list/step/<kind>/<mode>: kind row (one row down), page (one screen down) or jump (a random
//                          position); mode normal, or fast (fast-scroll mode on, as while the
//                          user flings the list). Each step moves the viewport, lets the list
//                          make its cells and paints the whole view into an image.
//                          Counters: cell components alive after the step, and the SQL
//                          statements the message thread's connection ran for the step.
// list/install_sorted:     a sorted order of the 100,000 files arrives while 1000 rows are
//                          selected: the time the view's update takes to install it and put the
//                          selection back on the same files, silently. The sort itself runs on
//                          the sorter's thread beforehand and is not timed. Counters: rows
//                          selected after the install, statements run for it.
//
// Every row reports per_frame (the mean against a frame) and its slowest step, longest_ms and
// longest_per_frame; a scroll row also its slowest step after the first (the first makes the
// fonts, images and cells), longest_after_first_ms, and over_8ms, how many steps took longer.
// Between steps, untimed, the message loop delivers what is pending, as it turns between two
// frames of the real list; SONIVAULT_BENCH_STATEMENTS=1 prints the statements by SQL text.

#include "bench_lazy_fixture.h"
#include "bench_private_folder.h"
#include "generated_library.h"
#include "statement_counter.h"

#include <benchmark/benchmark.h>

#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_child_info_cache.h>
#include <foundation/sv_message_manager.h>
#include <results/sv_filter_results_view.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>

#include <random>

namespace
{

constexpr double listBenchFrameMs = 1000.0 / 60.0;
constexpr int listBenchSelectedRows = 1000;

struct ListBenchOfflineTags : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

/** The generated library as the main library and a results view that lists all of its files. */
struct ListBenchFixture
{
    explicit ListBenchFixture (const juce::File& folderToUse)
        : folder (folderToUse), generated (folder.getChildFile ("uc"))
    {
        const auto file = folder.getChildFile ("library.db");

        if (auto written = generated.writeCurrent (file); written.failed())
        {
            failure = written.getErrorMessage();
            return;
        }

        for (const auto& tag : generated.tags)
        {
            svsdk::SvTag record;
            record.uuid = tag.uuid;
            record.name = tag.name;
            record.parentId = tag.parent >= 0 ? generated.tags[(size_t)tag.parent].uuid : SpecialUuids::tagTreeRoot;
            tags.addTag (record, false);
        }

        tags.computeSortOrders();
        database = std::make_unique<LocalSampleDatabase> (file, folder.getChildFile ("child_info"), nullptr, true,
                                                          nullptr, &notifier);

        while (!database->isReady() || !database->getChildInfo().isReady())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        services.tagManager = &tags;
        services.localDatabase = database.get();
        services.messageManager = &bus;

        query.setProperty (svsdk::Ids::searchDatabase, true);
        query.setProperty (svsdk::Ids::searchStore, false);
        query.setProperty (svsdk::Ids::string, "sound");
        context.database = database.get();
        context.query = &query;

        view = std::make_unique<SvFilterResultsView> (services, context, 800, SvFilterResultsView::Options{});
        view->setSize (1200, 800);
        view->runSearch (true, false, false);

        while (view->isSearchRunning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        if (view->getResults().size() != (size_t)svbench::GeneratedLibrary::numFiles)
            failure = "the view shows " + juce::String ((int)view->getResults().size()) + " items";
    }

    ~ListBenchFixture()
    {
        view.reset();
        database.reset();
    }

    const juce::File folder;
    const svbench::GeneratedLibrary generated;
    ListBenchOfflineTags tagService;
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    CloudItemNotifier notifier;
    SimpleMessageManager bus;
    std::unique_ptr<LocalSampleDatabase> database;
    svsdk::SearchQuery query{nullptr, &tags};
    PageSearchContext context;
    SystemContext services;
    std::unique_ptr<SvFilterResultsView> view;
    juce::String failure;
};

juce::File listBenchFolder;
std::unique_ptr<ListBenchFixture> listFixture;

ListBenchFixture* getListFixture (benchmark::State& state)
{
    return svbench::getLazyFixture (listFixture, listBenchFolder, state);
}

/** Runs the message loop until everything posted so far has been delivered. */
void deliverPendingMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });

    while (!*delivered)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

int countCellComponents (juce::Component& component)
{
    int count = 0;

    for (auto* child : component.getChildren())
        count += 1 + countCellComponents (*child);

    return count;
}

enum StepKind
{
    rowStep,
    pageStep,
    randomJump
};

void scrollStep (benchmark::State& state)
{
    auto* f = getListFixture (state);

    if (f == nullptr)
        return;

    auto& view = *f->view;
    auto& table = view.getTable();
    auto* viewport = table.getViewport();
    const auto kind = (StepKind)state.range (0);
    const auto fast = state.range (1) != 0;
    const auto range = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
    std::mt19937 random (17);
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    double longestMs = 0.0, longestAfterFirstMs = 0.0, totalMs = 0.0, componentsTotal = 0.0;
    int y = 0, overEightMs = 0;
    bool first = true;

    viewport->setViewPosition (0, 0);
    view.endFastScroll();
    deliverPendingMessages();

    svbench::StatementCounter statements (*f->database);

    for (auto _ : state)
    {
        const auto before = std::chrono::steady_clock::now();

        switch (kind)
        {
            case rowStep: y += table.getRowHeight(); break;
            case pageStep: y += viewport->getViewHeight(); break;
            case randomJump: y = (int)(random() % (unsigned)std::max (1, range)); break;
        }

        if (y > range)
            y = 0;

        viewport->setViewPosition (0, y);

        if (!fast)
            view.endFastScroll();

        {
            juce::Graphics g (image);
            view.paintEntireComponent (g, true);
        }

        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - before).count();
        longestMs = std::max (longestMs, ms);
        totalMs += ms;

        if (!first)
        {
            longestAfterFirstMs = std::max (longestAfterFirstMs, ms);
            overEightMs += ms > 8.0 ? 1 : 0;
        }

        first = false;

        state.PauseTiming();
        componentsTotal += countCellComponents (*viewport->getViewedComponent());
        deliverPendingMessages();
        state.ResumeTiming();
    }

    const auto steps = (double)std::max<juce::int64> (1, state.iterations());
    state.counters["fast_scroll"] = view.isFastScrolling() ? 1.0 : 0.0;
    state.counters["components"] = componentsTotal / steps;
    state.counters["statements"] = (double)statements.count / steps;
    state.counters["per_frame"] = totalMs / steps / listBenchFrameMs;
    state.counters["longest_ms"] = longestMs;
    state.counters["longest_per_frame"] = longestMs / listBenchFrameMs;
    state.counters["longest_after_first_ms"] = longestAfterFirstMs;
    state.counters["over_8ms"] = overEightMs;
    statements.printBreakdown (
        "list/step kind " + juce::String ((int)kind) + " fast " + juce::String ((int)fast), steps);
    view.endFastScroll();
    deliverPendingMessages();
}

void installSortedList (benchmark::State& state)
{
    auto* f = getListFixture (state);

    if (f == nullptr)
        return;

    auto& view = *f->view;
    auto& table = view.getTable();
    const auto rows = (int)view.getResults().size();

    view.endFastScroll();
    table.getViewport()->setViewPosition (0, 0);

    // Spread over the whole list, so that the restored selection is scattered over the new order.
    juce::SparseSet<int> selection;

    for (int i = 0; i < listBenchSelectedRows; ++i)
    {
        const auto row = (int)((juce::int64)i * rows / listBenchSelectedRows);
        selection.addRange ({row, row + 1});
    }

    table.setSelectedRows (selection, juce::dontSendNotification);

    double totalMs = 0.0, longestMs = 0.0, selectedTotal = 0.0;
    juce::int64 statementsTotal = 0;
    int installsDone = 0;
    deliverPendingMessages();
    bool forwards = false;

    for (auto _ : state)
    {
        // Alternate the direction, so that every install brings a different order.
        forwards = !forwards;
        view.sortOrderChanged (SvFilterResultsView::nameColumnId, forwards);

        auto* sorter = view.getCurrentSorter();

        if (sorter == nullptr)
        {
            state.SkipWithError ("the sort did not start");
            break;
        }

        // No messages are delivered while waiting: the sorter's update stays pending, and is
        // handled here at once, as the message thread would when it arrives.
        while (!sorter->hasFinished())
            juce::Thread::sleep (1);

        svbench::StatementCounter statements (*f->database);
        const auto before = std::chrono::steady_clock::now();
        view.handleUpdateNowIfNeeded();
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - before).count();

        state.SetIterationTime (ms / 1000.0);
        totalMs += ms;
        longestMs = std::max (longestMs, ms);
        statementsTotal += statements.count;
        selectedTotal += table.getNumSelectedRows();

        if (installsDone++ == 0)
            statements.printBreakdown ("list/install_sorted, the first install", 1.0);

        // The turn of the loop after the install, as between frames of the real list.
        deliverPendingMessages();

        if (view.getCurrentSorter() != nullptr)
        {
            state.SkipWithError ("the sorted list was not installed");
            break;
        }
    }

    const auto installs = (double)std::max<juce::int64> (1, state.iterations());
    state.counters["selected"] = selectedTotal / installs;
    state.counters["statements"] = (double)statementsTotal / installs;
    state.counters["per_frame"] = totalMs / installs / listBenchFrameMs;
    state.counters["longest_ms"] = longestMs;
    state.counters["longest_per_frame"] = longestMs / listBenchFrameMs;
    table.setSelectedRows ({}, juce::dontSendNotification);
}

} // namespace

BENCHMARK (scrollStep)
    ->ArgNames ({"kind", "fast"})
    ->Args ({rowStep, 0})
    ->Args ({pageStep, 0})
    ->Args ({randomJump, 0})
    ->Args ({rowStep, 1})
    ->Args ({pageStep, 1})
    ->Args ({randomJump, 1})
    ->Iterations (200)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK (installSortedList)
    ->Name ("list/install_sorted")
    ->Iterations (20)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_results_list_bench", listBenchFolder,
                                            [] { listFixture.reset(); });
}
