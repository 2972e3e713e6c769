// The results sorter over the 100,000 files of the generated library, by NAME, BPM, KEY, STATE,
// PATH and a date attribute, each against std::sort over keys computed up front (one key per item,
// read with the same calls) -- the least any sort by those keys can cost.
//
// sorter/<column>:    a ResultsSorter from construction to the delivered list.
// precomputed/<column>: every key read once into a vector, then std::sort of the positions.

#include "bench_private_folder.h"
#include "generated_library.h"

#include <benchmark/benchmark.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/sv_child_info_cache.h>
#include <database/local_sample_database.h>
#include <results/results_column_model.h>
#include <results/results_sort_orders.h>
#include <results/results_sorter.h>
#include <search/sv_similarity_score_cache.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_system_context.h>

#include <algorithm>
#include <iostream>
#include <numeric>

namespace
{

namespace Orders = ResultsSortOrders;

// Must spell the same name that addReleaseDates inserts into AttributeIdMap, because the date sort
// finds its values through it.
const juce::Identifier releaseDate ("release_date");

// Always ready but never fills in the XML it is handed, so the tag tree holds just what Fixture
// adds by hand.
struct OfflineTags : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

// Gives the same answer for every column id: no tag group, and release_date as the attribute. That
// is how the id 2000, which names no attribute itself, comes to sort by date.
struct DateColumn : public ResultsColumnModel
{
    juce::Uuid getTagGroupForColumn (int) const override { return juce::Uuid::null(); }
    juce::Identifier getAttributeForColumn (int) const override { return releaseDate; }
};

// Stands in for the view that a sorter notifies. The handler is empty because the benchmark waits
// for the thread and takes the list itself.
struct Waiter : public juce::AsyncUpdater
{
    // JUCE requires that no update is pending when an AsyncUpdater is destroyed, and none of the
    // benchmark loops dispatches messages to clear one.
    ~Waiter() override { cancelPendingUpdate(); }
    void handleAsyncUpdate() override {}
};

/** The generated library opened as the main library, its files loaded, and its tag tree with the
    first category placed below the KEY group, so that KEY orders by real tags.
*/
struct Fixture
{
    // Stops at the first step that fails, leaving the reason in failure and database null; callers
    // must check failure before using the rest.
    explicit Fixture (const juce::File& folderToUse) : folder (folderToUse), generated (folder.getChildFile ("uc"))
    {
        const auto file = folder.getChildFile ("library.db");

        if (auto written = generated.writeCurrent (file); written.failed())
        {
            failure = written.getErrorMessage();
            return;
        }

        // The dates go in through a separate connection, which is closed again when the call
        // returns, before LocalSampleDatabase opens the file.
        if (!addReleaseDates (file))
            return;

        svsdk::SvTag keyGroup;
        keyGroup.uuid = Orders::getKeyTagGroup();
        keyGroup.parentId = SpecialUuids::tagTreeRoot;
        keyGroup.name = "KEY";
        tags.addTag (keyGroup, false);

        bool firstCategory = true;

        // A tag's parent is an index into this same list, negative for a category. With parents
        // -1, 0, -1 the first tag goes below KEY, the second below the first tag, and the third
        // below the root.
        for (const auto& tag : generated.tags)
        {
            svsdk::SvTag record;
            record.uuid = tag.uuid;
            record.name = tag.name;
            record.parentId = tag.parent >= 0 ? generated.tags[(size_t)tag.parent].uuid
                                              : (firstCategory ? Orders::getKeyTagGroup() : SpecialUuids::tagTreeRoot);
            // Turns false at the first category and stays false, so exactly one category is placed
            // below KEY.
            firstCategory = firstCategory && tag.parent >= 0;
            tags.addTag (record, false);
        }

        // Runs after the last addTag so that the orders cover the complete tree; the KEY sort
        // compares lists of these numbers.
        tags.computeSortOrders();

        database = std::make_unique<LocalSampleDatabase> (file, folder.getChildFile ("child_info"), nullptr, true,
                                                          nullptr, &notifier);

        // Both the database and its child info must be ready before items are read. Waiting in 5
        // ms turns of the message loop lets work posted to this thread run meanwhile.
        while (!database->isReady() || !database->getChildInfo().isReady())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        // Keeps the generator's order, which is the unsorted input that every benchmark starts
        // from.
        for (int f = 0; f < svbench::GeneratedLibrary::numFiles; ++f)
            files.push_back (CloudItem::forUuid (*database, generated.getFile (f).uuid));

        services.tagManager = &tags;
        services.localDatabase = database.get();
    }

    // The database was given a pointer to notifier, so it has to go while notifier still exists.
    ~Fixture() { database.reset(); }

    bool addReleaseDates (const juce::File& file)
    {
        svbench::RawDatabase raw (file);
        // Lies above the number of generated attribute names, to keep the new attribute apart from
        // theirs.
        const auto dateId = svbench::GeneratedLibrary::numAttributeNames + 2;
        // The chain stops at the first statement that fails, so COMMIT is reached only after both
        // inserts succeeded. The multiplier scatters the dates against row order: rowid 1 gives
        // 1600007919000, but rowid 13 gives 102947 % 100000 = 2947 and so the earlier
        // 1600002947000. Two rows share a date only if their rowids differ by a multiple of
        // 100000.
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
    // Declared before tags, which is constructed from it and is destroyed first.
    OfflineTags tagService;
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    CloudItemNotifier notifier;
    std::unique_ptr<LocalSampleDatabase> database;
    std::vector<CloudItem> files;
    SystemContext services;
    // Empty means that the fixture is complete.
    juce::String failure;
};

juce::File benchFolder;
std::unique_ptr<Fixture> fixture;

// Builds the fixture on the first call and shares it afterwards. Callers do this before their
// timing loop, so building is not measured. A failed fixture is kept too, and each later benchmark
// is skipped with the same message instead of building again.
Fixture* getFixture (benchmark::State& state)
{
    if (fixture == nullptr)
    {
        benchFolder.getChildFile ("library").createDirectory();
        fixture = std::make_unique<Fixture> (benchFolder.getChildFile ("library"));
    }

    if (fixture->failure.isNotEmpty())
    {
        state.SkipWithError (fixture->failure.toRawUTF8());
        return nullptr;
    }

    return fixture.get();
}

// Unscoped and int-based, so that the values pass through Arg and come back from state.range as
// plain column ids.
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
    auto scores = std::make_shared<SimilarityScoreCache>();

    for (auto _ : state)
    {
        // Declared inside the loop, so each run pays for a new sorter, including its destruction.
        // view, scores and columns are declared outside and outlive it.
        ResultsSorter sorter (f->services, view, f->files, {}, column, true, -1, scores, &columns, false);
        // Blocks without a time limit; the results are taken only once the thread has ended.
        sorter.waitForThreadToExit (-1);
        auto sorted = sorter.takeResults();

        if (sorted.size() != f->files.size())
            state.SkipWithError ("items went missing");

        benchmark::DoNotOptimize (sorted.data());
    }
}

// Sorts positions rather than items, then copies the items out in that order. BPM keys 128, 90,
// 174 give the positions 1, 0, 2. Reading the keys and building the final list are part of the
// measured time. std::sort leaves the order of equal keys open, and less must be a strict weak
// ordering.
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
                // Text that does not start with a number reads as 0, so such items sort together
                // with a BPM of 0.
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
            // Takes the date column, which has no case of its own.
            default:
                sortPrecomputed<juce::int64> (
                    *f, [] (const CloudItem& item) { return Orders::readLeadingInteger (item.getAttribute (releaseDate)); },
                    Orders::numberLess<juce::int64>);
                break;
        }
    }
}

} // namespace

// Real time is needed because the sorting happens on the sorter's own thread, which the CPU time
// of the benchmark thread would leave out.
BENCHMARK (sorter)->Arg (name)->Arg (bpm)->Arg (key)->Arg (stateWord)->Arg (path)->Arg (date)
    ->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (precomputed)->Arg (name)->Arg (bpm)->Arg (key)->Arg (stateWord)->Arg (path)->Arg (date)
    ->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The fixture is a global, so without the callback its database would stay open until after
    // main returns.
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_results_sort_bench", benchFolder,
                                            [] { fixture.reset(); });
}
