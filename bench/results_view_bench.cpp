// The results view over the 100,000 files of the generated library: how long the message thread
// works to take a search of every file into the view, what painting one screen of rows costs, and
// the results sorter by NAME, BPM, KEY, STATE, PATH and a date attribute, each against std::sort
// over keys computed up front (one key per item, read with the same calls) -- the least any sort
// by those keys can cost.
//
// view/take_search:     an SvFilterResultsView searching for every file, from runSearch to the
//                       search's completion, the message loop turned one dispatch at a time.
// view/paint_screen:    40 consecutive rows at a random position, every column the single-row
//                       header shows by default, asked and painted as the table does.
// sorter/<column>:      a ResultsSorter from construction to the delivered list.
// precomputed/<column>: every key read once into a vector, then std::sort of the positions.

#include "bench_lazy_fixture.h"
#include "bench_private_folder.h"
#include "generated_library.h"

#include <benchmark/benchmark.h>

#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_child_info_cache.h>
#include <foundation/sv_message_manager.h>
#include <results/results_cell_renderer.h>
#include <results/results_column_model.h>
#include <results/results_sort_orders.h>
#include <results/results_sorter.h>
#include <results/results_table_header.h>
#include <results/sv_filter_results_view.h>
#include <search/similarity_distance_cache.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <iostream>
#include <numeric>
#include <random>

namespace
{

namespace Orders = ResultsSortOrders;

const juce::Identifier releaseDate ("release_date");

struct OfflineTags : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

struct DateColumn : public ResultsColumnModel
{
    juce::Uuid getTagGroupForColumn (int) const override { return juce::Uuid::null(); }
    juce::Identifier getAttributeForColumn (int) const override { return releaseDate; }
};

struct Waiter : public juce::AsyncUpdater
{
    ~Waiter() override { cancelPendingUpdate(); }
    void handleAsyncUpdate() override {}
};

/** The generated library opened as the main library, its files loaded, and its tag tree with the
    first category placed below the KEY group, so that KEY orders by real tags.
*/
struct Fixture
{
    explicit Fixture (const juce::File& folderToUse) : folder (folderToUse), generated (folder.getChildFile ("uc"))
    {
        const auto file = folder.getChildFile ("library.db");

        if (auto written = generated.writeCurrent (file); written.failed())
        {
            failure = written.getErrorMessage();
            return;
        }

        if (!addReleaseDates (file))
            return;

        svsdk::SvTag keyGroup;
        keyGroup.uuid = Orders::getKeyTagGroup();
        keyGroup.parentId = SpecialUuids::tagTreeRoot;
        keyGroup.name = "KEY";
        tags.addTag (keyGroup, false);

        bool firstCategory = true;

        for (const auto& tag : generated.tags)
        {
            svsdk::SvTag record;
            record.uuid = tag.uuid;
            record.name = tag.name;
            record.parentId = tag.parent >= 0 ? generated.tags[(size_t)tag.parent].uuid
                                              : (firstCategory ? Orders::getKeyTagGroup() : SpecialUuids::tagTreeRoot);
            firstCategory = firstCategory && tag.parent >= 0;
            tags.addTag (record, false);
        }

        tags.computeSortOrders();

        database = std::make_unique<LocalSampleDatabase> (file, folder.getChildFile ("child_info"), nullptr, true,
                                                          nullptr, &notifier);

        while (!database->isReady() || !database->getChildInfo().isReady())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        for (int f = 0; f < svbench::GeneratedLibrary::numFiles; ++f)
            files.push_back (CloudItem::forUuid (*database, generated.getFile (f).uuid));

        services.tagManager = &tags;
        services.localDatabase = database.get();
        services.messageManager = &bus;
    }

    ~Fixture() { database.reset(); }

    bool addReleaseDates (const juce::File& file)
    {
        svbench::RawDatabase raw (file);
        const auto dateId = svbench::GeneratedLibrary::numAttributeNames + 2;
        auto ok = raw.exec ("BEGIN") &&
                  raw.exec ("INSERT INTO AttributeIdMap (attributeId, attributeName) VALUES (" + juce::String (dateId) +
                            ", 'release_date')") &&
                  raw.exec ("INSERT INTO AssignedAttributes (itemrowId, attributeId, value) SELECT rowid, " +
                            juce::String (dateId) +
                            ", 1600000000000 + ((rowid * 7919) % 100000) * 1000 FROM CLOUDITEMS WHERE isDirectory = 0") &&
                  raw.exec ("COMMIT");

        if (!ok)
            failure = raw.lastError;

        return ok;
    }

    const juce::File folder;
    const svbench::GeneratedLibrary generated;
    OfflineTags tagService;
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    CloudItemNotifier notifier;
    SimpleMessageManager bus;
    std::unique_ptr<LocalSampleDatabase> database;
    std::vector<CloudItem> files;
    SystemContext services;
    juce::String failure;
};

juce::File benchFolder;
std::unique_ptr<Fixture> fixture;

Fixture* getFixture (benchmark::State& state)
{
    return svbench::getLazyFixture (fixture, benchFolder, state);
}

enum Column : int
{
    name = 1,
    bpm = 2,
    stateWord = 6,
    path = 8,
    key = 15,
    date = 2000
};

const char* columnLabel (int column)
{
    switch (column)
    {
        case name: return "NAME";
        case bpm: return "BPM";
        case stateWord: return "STATE";
        case path: return "PATH";
        case key: return "KEY";
        default: return "date";
    }
}

void sorter (benchmark::State& state)
{
    auto* f = getFixture (state);

    if (f == nullptr)
        return;

    const auto column = (int)state.range (0);
    state.SetLabel (columnLabel (column));
    const DateColumn columns;
    Waiter view;
    auto scores = std::make_shared<SimilarityDistanceCache>();

    for (auto _ : state)
    {
        ResultsSorter sorter (f->services, view, f->files, {}, column, true, -1, scores, &columns, false);
        sorter.waitForThreadToExit (-1);
        auto sorted = sorter.takeResults();

        if (sorted.size() != f->files.size())
            state.SkipWithError ("items went missing");

        benchmark::DoNotOptimize (sorted.data());
    }
}

template <typename Key, typename KeyOf, typename Less> void sortPrecomputed (Fixture& f, KeyOf keyOf, Less less)
{
    std::vector<Key> keys;
    keys.reserve (f.files.size());

    for (const auto& item : f.files)
        keys.push_back (keyOf (item));

    std::vector<size_t> order (keys.size());
    std::iota (order.begin(), order.end(), (size_t)0);
    std::sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return less (keys[a], keys[b]); });

    std::vector<CloudItem> sorted;
    sorted.reserve (order.size());

    for (auto position : order)
        sorted.push_back (f.files[position]);

    benchmark::DoNotOptimize (sorted.data());
}

void precomputed (benchmark::State& state)
{
    auto* f = getFixture (state);

    if (f == nullptr)
        return;

    const auto column = (int)state.range (0);
    state.SetLabel (columnLabel (column));

    for (auto _ : state)
    {
        switch (column)
        {
            case name:
                sortPrecomputed<juce::String> (*f, [] (const CloudItem& item) { return item.getName(); }, Orders::naturalLess);
                break;
            case bpm:
                sortPrecomputed<double> (*f, [] (const CloudItem& item) { return item.getAttribute ("bpm").getDoubleValue(); },
                                         Orders::numberLess<double>);
                break;
            case stateWord:
                sortPrecomputed<int> (*f, [f] (const CloudItem& item) { return Orders::getStateWord (item, f->database.get()); },
                                      Orders::numberLess<int>);
                break;
            case path:
                sortPrecomputed<juce::String> (*f, [] (const CloudItem& item) { return item.getFolderPath(); }, Orders::naturalLess);
                break;
            case key:
                sortPrecomputed<std::vector<int>> (
                    *f, [f] (const CloudItem& item) { return item.getTagSortOrders (Orders::getKeyTagGroup(), f->tags); },
                    Orders::listLess);
                break;
            default:
                sortPrecomputed<juce::int64> (
                    *f, [] (const CloudItem& item) { return Orders::readLeadingInteger (item.getAttribute (releaseDate)); },
                    Orders::numberLess<juce::int64>);
                break;
        }
    }
}

//==============================================================================
// Statements are counted on every connection (each new one gets the trace through SQLite's
// automatic extension hook), but only those the message thread starts: a painted row costs the
// message thread, whatever other threads read meanwhile.
std::atomic<bool> countingStatements{false};
std::atomic<juce::int64> messageThreadStatements{0};

int countMessageThreadStatement (unsigned, void*, void*, void* text)
{
    // Statements run by triggers come as "-- ..." comments: they belong to the one that fired them.
    const auto* sql = static_cast<const char*> (text);

    if (countingStatements.load() && (sql == nullptr || sql[0] != '-' || sql[1] != '-') &&
        juce::MessageManager::getInstance()->isThisTheMessageThread())
        ++messageThreadStatements;

    return 0;
}

int traceNewViewConnection (sqlite3* handle, char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2 (handle, SQLITE_TRACE_STMT, &countMessageThreadStatement, nullptr);
    return SQLITE_OK;
}

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1.0e6;
}

constexpr double frameMilliseconds = 1000.0 / 60.0;

/** Counts the view's result-count notices: one per batch taken, and the ones of the start and the
    completion.
*/
struct NoticeCounter : public ResultCountSource::Listener
{
    void resultCountChanged (ResultCountSource&) override { ++notices; }
    int notices = 0;
};

/** Takes a search for every generated file into the view and pumps the message loop one dispatch
    at a time until it completes. A dispatch in which the list grew or the search completed is one
    delivered batch: its whole time is message-thread work for the view (a dispatch that finds
    nothing to do sleeps a millisecond, but then the list does not change, so it is not counted).
*/
void takeSearch (benchmark::State& state)
{
    auto* f = getFixture (state);

    if (f == nullptr)
        return;

    using Clock = std::chrono::steady_clock;
    auto* messages = juce::MessageManager::getInstance();
    double totalBatchMs = 0.0, longestBatchMs = 0.0, longestDispatchMs = 0.0, startMs = 0.0,
           completionMs = 0.0, cpuMs = 0.0;
    juce::int64 batches = 0, notices = 0, statements = 0;
    size_t found = 0, largestBatch = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        svsdk::SearchQuery query (nullptr, &f->tags);
        query.setProperty (svsdk::Ids::searchDatabase, true);
        query.setProperty (svsdk::Ids::searchStore, false);
        query.setProperty (svsdk::Ids::string, "sound");
        PageSearchContext context;
        context.database = f->database.get();
        context.query = &query;
        auto view =
            std::make_unique<SvFilterResultsView> (f->services, context, 800, SvFilterResultsView::Options{});
        view->setSize (1200, 800);
        NoticeCounter counter;
        view->addResultCountListener (&counter);

        messages->runDispatchLoopUntil (20); // what the construction posted
        counter.notices = 0;
        state.ResumeTiming();

        messageThreadStatements = 0;
        countingStatements = true;
        const auto cpuBefore = threadCpuMilliseconds();
        auto before = Clock::now();
        view->runSearch (true, false, false);
        startMs += std::chrono::duration<double, std::milli> (Clock::now() - before).count();

        while (view->isSearchRunning())
        {
            const auto shown = view->getResults().size();
            before = Clock::now();
            messages->runDispatchLoopUntil (0);
            const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - before).count();

            // Any dispatch counts here, also one that merged items without showing them yet.
            longestDispatchMs = std::max (longestDispatchMs, ms);

            if (view->getResults().size() != shown)
            {
                totalBatchMs += ms;
                longestBatchMs = std::max (longestBatchMs, ms);
                largestBatch = std::max (largestBatch, view->getResults().size() - shown);
                ++batches;
            }
            else if (!view->isSearchRunning())
            {
                completionMs += ms;
            }
        }

        cpuMs += threadCpuMilliseconds() - cpuBefore;
        countingStatements = false;
        statements += messageThreadStatements.load();
        found = view->getResults().size();
        notices += counter.notices;

        state.PauseTiming();
        view->removeResultCountListener (&counter);
        view.reset();
        state.ResumeTiming();
    }

    if (found != (size_t)svbench::GeneratedLibrary::numFiles)
        state.SkipWithError (("the view shows " + juce::String ((int)found) + " items").toRawUTF8());

    const auto runs = (double)state.iterations();
    state.counters["results"] = (double)found;
    state.counters["batches"] = (double)batches / runs;
    state.counters["notices"] = (double)notices / runs;
    state.counters["start_ms"] = startMs / runs;
    state.counters["batches_ms"] = totalBatchMs / runs;
    state.counters["longest_batch_ms"] = longestBatchMs;
    state.counters["longest_dispatch_ms"] = longestDispatchMs;
    state.counters["largest_batch"] = (double)largestBatch;
    state.counters["statements"] = (double)statements / runs;
    state.counters["longest_per_frame"] = longestBatchMs / frameMilliseconds;
    state.counters["completion_ms"] = completionMs / runs;
    state.counters["message_cpu_ms"] = cpuMs / runs;
}

/** Paints one screen of 40 rows at a random position with the visible columns of a single-row
    results header, as the table does it: each cell is first offered to refreshComponentForCell,
    and painted when it is not a component. The message loop turns between screens (untimed), so
    the renderer's per-row cache starts each screen empty, as on a real repaint.
*/
void paintScreen (benchmark::State& state)
{
    auto* f = getFixture (state);

    if (f == nullptr)
        return;

    constexpr int rowsPerScreen = 40, rowHeight = 26;
    ResultsCellRenderer renderer (f->services, nullptr, nullptr);
    renderer.largeRows = false;

    for (const auto& tag : f->generated.tags)
        if (tag.parent < 0)
            renderer.tagGroups.push_back (tag.uuid);

    ResultsCellRenderer::HeaderComponent header (renderer, false, true, false, nullptr);
    std::vector<std::pair<int, int>> columns; // id, width
    juce::StringArray titles;

    for (int i = 0; i < header.getNumColumns (true); ++i)
    {
        const auto id = header.getColumnIdOfIndex (i, true);
        columns.emplace_back (id, header.getColumnWidth (id));
        titles.add (header.getColumnName (id));
    }

    int width = 0;

    for (const auto& column : columns)
        width += column.second;

    state.SetLabel (titles.joinIntoString (", ").toStdString());
    juce::Image image (juce::Image::ARGB, std::max (1, width), rowsPerScreen * rowHeight, true);
    std::mt19937 random (1234);
    std::uniform_int_distribution<size_t> firstRow (0, f->files.size() - rowsPerScreen);
    auto* messages = juce::MessageManager::getInstance();
    juce::int64 statements = 0, rows = 0, components = 0;

    // Untimed, once: which columns the statements come from, over one screen.
    {
        messages->runDispatchLoopUntil (0);
        juce::Graphics g (image);
        std::vector<juce::int64> perColumn (columns.size(), 0), refreshing (columns.size(), 0);
        countingStatements = true;

        for (int row = 0; row < rowsPerScreen; ++row)
        {
            const auto& item = f->files[(size_t)row * 97];

            for (size_t c = 0; c < columns.size(); ++c)
            {
                messageThreadStatements = 0;
                const juce::Rectangle<int> area (0, row * rowHeight, columns[c].second, rowHeight);

                auto* component =
                    renderer.refreshComponentForCell (item, columns[c].first, nullptr, false, nullptr, {});
                refreshing[c] += messageThreadStatements.load();

                if (component != nullptr)
                    delete component;
                else
                    renderer.paintCell (g, area, item, columns[c].first, false);

                perColumn[c] += messageThreadStatements.load();
            }
        }

        countingStatements = false;

        juce::int64 inRefresh = 0;

        for (size_t c = 0; c < columns.size(); ++c)
        {
            state.counters["row_statements_" + titles[(int)c].toStdString()] =
                (double)perColumn[c] / rowsPerScreen;
            inRefresh += refreshing[c];
        }

        state.counters["refresh_statements_per_row"] = (double)inRefresh / rowsPerScreen;
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        messages->runDispatchLoopUntil (0);
        const auto first = firstRow (random);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        messageThreadStatements = 0;
        countingStatements = true;
        state.ResumeTiming();

        for (int row = 0; row < rowsPerScreen; ++row)
        {
            const auto& item = f->files[first + (size_t)row];
            int x = 0;

            for (const auto& [id, columnWidth] : columns)
            {
                const juce::Rectangle<int> area (x, row * rowHeight, columnWidth, rowHeight);

                if (auto* component =
                        renderer.refreshComponentForCell (item, id, nullptr, false, nullptr, {}))
                {
                    ++components;
                    delete component;
                }
                else
                {
                    juce::Graphics::ScopedSaveState saved (g);
                    g.reduceClipRegion (area);
                    renderer.paintCell (g, area, item, id, false);
                }

                x += columnWidth;
            }
        }

        state.PauseTiming();
        countingStatements = false;
        statements += messageThreadStatements.load();
        rows += rowsPerScreen;
        state.ResumeTiming();
    }

    state.counters["statements_per_row"] = (double)statements / (double)std::max<juce::int64> (1, rows);
    state.counters["component_cells"] = (double)components;
}

} // namespace

BENCHMARK (takeSearch)->Name ("view/take_search")->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (paintScreen)->Name ("view/paint_screen")->Iterations (200)->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (sorter)->Arg (name)->Arg (bpm)->Arg (key)->Arg (stateWord)->Arg (path)->Arg (date)
    ->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (precomputed)->Arg (name)->Arg (bpm)->Arg (key)->Arg (stateWord)->Arg (path)->Arg (date)
    ->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    sqlite3_auto_extension (reinterpret_cast<void (*)()> (&traceNewViewConnection));
    const auto result = svbench::runInPrivateDataFolder (argc, argv, "sonivault_results_view_bench",
                                                         benchFolder, [] { fixture.reset(); });
    sqlite3_reset_auto_extension();
    return result;
}
