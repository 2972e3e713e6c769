// The properties sidebar's loads for a selection: the tags, tempos and analysis values of 1k and
// 10k selected items as the sidebar's loader reads them, what the message thread then does with
// them, the "File Size" of a folder of 100k files, and the
// single queries a database would answer the same questions with.

#include "statement_counter.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <sidebars/properties/sv_audio_attributes_view.h>
#include <sidebars/properties/sv_file_information_view.h>
#include <sidebars/properties/sv_sidebar_inner.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <map>
#include <memory>

namespace
{
/** A library in memory with one folder of N files, each with one of 8 tags and a size. */
struct PropertiesBenchLibrary
{
    explicit PropertiesBenchLibrary (int numFiles)
    {
        auto& db = library.getDb();
        std::vector<juce::Uuid> uuids;
        {
        ScopedTransaction transaction (db);
        auto* insert = db.prepare ("insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) "
                                   "values (?, 120, ?, ?, ?, 0)");
        const auto addRow = [&] (const juce::String& name, const juce::Uuid& parent, const juce::Uuid& uuid, bool dir)
        {
            StatementResetter resetter (insert);
            insert->bindText (1, name);
            insert->bindUuid (2, parent);
            insert->bindUuid (3, uuid);
            insert->bindInt (4, dir ? 1 : 0);
            insert->step();
        };

        addRow ("Folder", SpecialUuids::rootItem, folderUuid, true);

        for (int i = 0; i < numFiles; ++i)
        {
            uuids.emplace_back();
            addRow ("file" + juce::String (i) + ".wav", folderUuid, uuids.back(), false);
        }

        }

        for (int i = 0; i < 8; ++i)
            tags.emplace_back();

        ScopedTransaction transaction (db);

        for (int i = 0; i < numFiles; ++i)
        {
            auto item = CloudItem::forUuid (library, uuids[(size_t)i]);
            item.assignTag (tags[(size_t)(i % 8)]);
            item.setAttribute ("file_size", "1000");
            items.push_back (item);
        }

        folder = CloudItem::forUuid (library, folderUuid);
    }

    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    const juce::Uuid folderUuid;
    std::vector<juce::Uuid> tags;
    std::vector<CloudItem> items;
    CloudItem folder;
};

std::map<int, std::unique_ptr<PropertiesBenchLibrary>>& propertiesBenchLibraries()
{
    static std::map<int, std::unique_ptr<PropertiesBenchLibrary>> libraries;
    return libraries;
}

PropertiesBenchLibrary& propertiesBenchLibrary (int numFiles)
{
    auto& slot = propertiesBenchLibraries()[numFiles];

    if (slot == nullptr)
        slot = std::make_unique<PropertiesBenchLibrary> (numFiles);

    return *slot;
}

/** One load of the selection by the sidebar's loader, as its thread runs it: each item resolved,
    its tags counted, its tempo and loop flag and its analysis values read. */
void BM_SelectionTagsAndAttributes (benchmark::State& state)
{
    auto& fixture = propertiesBenchLibrary ((int)state.range (0));
    PropertiesSidebar::SidebarInner::DatabaseSelectionLoader loader (&fixture.library);
    svbench::StatementCounter counter (fixture.library);

    for (auto _ : state)
    {
        std::map<juce::Uuid, int> counts;
        std::vector<AttributeItemFacts> facts;
        std::vector<FastAttributes::ValueSet> values;

        for (const auto& selected : fixture.items)
        {
            const auto item = loader.resolve (selected);
            const auto tags = loader.getTags (item);

            for (const auto& tag : tags)
                ++counts[tag];

            const auto tempo = loader.getTempo (item);
            facts.push_back ({tempo, CloudItem::isLoop (tempo, tags)});
            values.push_back (loader.getAttributes (item));
        }

        benchmark::DoNotOptimize (counts);
        benchmark::DoNotOptimize (facts);
        benchmark::DoNotOptimize (values);
    }

    state.counters["statements"] = benchmark::Counter ((double)counter.count / (double)state.iterations());
}

/** What the message thread does with a delivered load: the attributes view given the items with
    the facts the loader read (range 1), or reading them itself (range 0). */
void BM_AttributesViewDelivery (benchmark::State& state)
{
    auto& fixture = propertiesBenchLibrary ((int)state.range (0));
    const bool withFacts = state.range (1) != 0;
    SystemContext context;
    context.localDatabase = &fixture.library;
    AudioAttributesComponent view (context);
    const std::vector<AttributeItemFacts> facts (fixture.items.size(), AttributeItemFacts{120.0, true});
    svbench::StatementCounter counter (fixture.library);

    for (auto _ : state)
    {
        if (withFacts)
            view.setItems (fixture.items, facts);
        else
            view.setItems (fixture.items);

        benchmark::DoNotOptimize (view.areAllLoops());
    }

    state.counters["statements"] = benchmark::Counter ((double)counter.count / (double)state.iterations());
}

/** Reference: one grouped tag-count query over the same items. */
void BM_GroupedTagCountQuery (benchmark::State& state)
{
    auto& fixture = propertiesBenchLibrary ((int)state.range (0));
    auto* query = fixture.library.getDb().prepare (
        "select tagId, count(*) from AssignedTags where itemrowId in "
        "(select rowid from CLOUDITEMS where parentuuid = ?) group by tagId");

    for (auto _ : state)
    {
        StatementResetter resetter (query);
        query->bindUuid (1, fixture.folderUuid);
        int rows = 0;

        while (query->step() && !query->done)
            ++rows;

        benchmark::DoNotOptimize (rows);
    }
}

/** "File Size" of a folder of files, as the size row computes it. */
void BM_FileSizeOfFolder (benchmark::State& state)
{
    auto& fixture = propertiesBenchLibrary ((int)state.range (0));
    const FileInfoComponent::StopTest never = [] { return false; };

    for (auto _ : state)
        benchmark::DoNotOptimize (FileInformationComponent::fileSizeText ({fixture.folder}, never));
}

/** Reference: one size sum over the same items. */
void BM_SizeSumQuery (benchmark::State& state)
{
    auto& fixture = propertiesBenchLibrary ((int)state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (fixture.folder.getTotalFileSize());
}
} // namespace

BENCHMARK (BM_SelectionTagsAndAttributes)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AttributesViewDelivery)
    ->Args ({1000, 0})
    ->Args ({1000, 1})
    ->Args ({10000, 0})
    ->Args ({10000, 1})
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GroupedTagCountQuery)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FileSizeOfFolder)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_SizeSumQuery)->Arg (100000)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    propertiesBenchLibraries().clear();
    benchmark::Shutdown();
    return 0;
}
