// The library tree over the 100,000 files of the generated library, in three shapes: every file
// in one pack folder ("flat"), the pack holding 1,000 folders of 100 files ("grouped"), and a
// folder of 10,000 files beside the rest ("ten_k").
//
// open/<shape>/<column>:  opening the pack with its header sorted by NAME, BPM, an audio
//                         attribute (3000: the first of the audio attribute table) or KEY (a tag
//                         column), up to the first painted screen of its rows (1200 x 800). A
//                         large folder's rows are read and ordered on the pool (two threads, as
//                         in the application) and the rest arrive in slices afterwards.
// open_complete/<shape>/<column>: the same up to the last row in place.
//                         Both count max_dispatch_ms: the longest the message thread was away
//                         from the back of its queue (the click itself, or the gap between two
//                         runs of a probe message that re-posts itself while the rows arrive).
// expand_all/grouped:     Expand all on the pack: 1,000 folders and their 100,000 files.
// refresh_kind2/ten_k:    a children-changed notice of the open 10,000-file folder after 10 files
//                         were added or the 10 added before were removed (the difference only).
// message_37/<shape>:     what bus message 37 does: the whole tree refreshed and sorted again.
// paint/<where>:          painting the 1200 x 800 tree over the open flat pack, at the top, the
//                         middle and the bottom of its 100,000 rows.
// scroll/<where>:         one 20-pixel scroll step there: position, row components, paint.
// statements:             SQL statements of the message thread per operation (counter).
//
// References:
// reference/child_query_and_sort/<shape>: the bare child query ("SELECT itemuuid, name FROM
//                         CLOUDITEMS WHERE parentuuid=?") and one std::sort of the titles by
//                         natural order: the least an open sorted by name can cost.
// reference/juce_treeview_*: juce::TreeView with the same 100,000 rows (pre-sorted titles):
//                         filling and opening, painting and one scroll step at the same places.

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
#include <database/z_sqlite.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_thread_pool.h>
#include <librarytree/sv_cloud_item_tree.h>
#include <librarytree/sv_tree_item.h>
#include <librarytree/sv_tree_item_sorter.h>
#include <librarytree/sv_user_library_browser.h>
#include <search/database_search.h>
#include <search/z_search.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_tag_manager.h>
#include <zel/zel_settings_keys.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace
{
enum Shape : int
{
    flat = 0,
    grouped = 1,
    tenThousand = 2
};

const char* shapeName (int shape)
{
    return shape == flat ? "flat" : shape == grouped ? "grouped" : "ten_k";
}

enum Column : int
{
    nameColumn = 1,
    bpmColumn = 2,
    keyColumn = 15,
    audioAttributeColumn = 3000
};

const char* columnName (int column)
{
    switch (column)
    {
        case nameColumn: return "NAME";
        case bpmColumn: return "BPM";
        case keyColumn: return "KEY";
        default: return "audio_attribute";
    }
}

struct OfflineTags : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

constexpr int filesPerGroup = 100;
constexpr int numGroups = 1000;
constexpr int bigFolderFiles = 10000;

/** The generated library re-hung into one of the shapes: folder 0 becomes the pack; the other
    generated folders stay below top folder 1, out of the way.
*/
svbench::GeneratedLibrary makeShape (const juce::File& folder, int shape)
{
    svbench::GeneratedLibrary library (folder.getChildFile ("uc"));
    auto& items = library.items;
    const auto levelThreeStart = svbench::GeneratedLibrary::numTopFolders
                                 + svbench::GeneratedLibrary::numTopFolders * svbench::GeneratedLibrary::foldersPerFolder;

    for (int i = svbench::GeneratedLibrary::numTopFolders; i < library.numFolders; ++i)
        if (items[(size_t)i].parent == 0)
            items[(size_t)i].parent = 1;

    for (int f = 0; f < svbench::GeneratedLibrary::numFiles; ++f)
    {
        auto& file = items[(size_t)(library.numFolders + f)];

        if (shape == flat)
            file.parent = 0;
        else if (shape == grouped)
            file.parent = levelThreeStart + f / filesPerGroup;
        else
            file.parent = f < bigFolderFiles ? 0 : 1;
    }

    if (shape == grouped)
        for (int g = 0; g < numGroups; ++g)
            items[(size_t)(levelThreeStart + g)].parent = 0;

    // The level below the groups hangs from folder 1 too, so that a group holds files only.
    for (int i = levelThreeStart + numGroups; i < library.numFolders; ++i)
        items[(size_t)i].parent = 1;

    return library;
}

struct Fixture
{
    Fixture (const juce::File& folderToUse, int shapeToUse)
        : folder (folderToUse), shape (shapeToUse), generated (makeShape (folderToUse, shapeToUse))
    {
        const auto file = folder.getChildFile ("library.db");

        if (auto written = generated.writeCurrent (file); written.failed())
        {
            failure = written.getErrorMessage();
            return;
        }

        {
            // Tempos and one audio attribute of every file, so that those sorts have values to compare.
            svbench::RawDatabase raw (file);

            if (!raw.exec ("UPDATE CLOUDITEMS SET bpm = 60 + (rowid * 7919) % 120 WHERE isDirectory = 0"))
                failure = raw.lastError;
        }

        svsdk::SvTag keyGroup;
        keyGroup.uuid = TreeItemSorter::getKeyCategory();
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
                                              : (firstCategory ? TreeItemSorter::getKeyCategory() : SpecialUuids::tagTreeRoot);
            firstCategory = firstCategory && tag.parent >= 0;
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
        services.commandManager = &commands;
        services.itemNotifier = &notifier;
        services.appOptions = zel::getAppOptions();
        services.threadPool = &pool;

        page = std::make_unique<UserLibraryBrowser> (services, nullptr, nullptr);
        page->setSize (1200, 800);
        pack = findTop (generated.items[0].uuid);

        if (pack == nullptr)
            failure = "the pack is not a row of the tree";
    }

    ~Fixture()
    {
        page.reset();
        pool.removeAllJobsAndShutdown();
        database.reset();
    }

    CloudItemTree& tree() { return page->getTree(); }

    SvTreeItem* findTop (const juce::Uuid& uuid)
    {
        auto* root = tree().getRootItem();

        for (int i = 0; root != nullptr && i < root->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<SvTreeItem*> (root->getSubItem (i)); item->getItem().getUuid() == uuid)
                return item;

        return nullptr;
    }

    void sortBy (int column)
    {
        auto& header = tree().getHeader();

        if (header.getIndexOfColumnId (column, false) < 0)
            header.addColumn ("sort", column, 80);

        header.setSortColumnId (column, true);
    }

    const juce::File folder;
    const int shape;
    svbench::GeneratedLibrary generated;
    OfflineTags tagService;
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    CloudItemNotifier notifier;
    SimpleMessageManager bus;
    juce::ApplicationCommandManager commands;
    SvThreadPool pool{2};
    std::unique_ptr<LocalSampleDatabase> database;
    SystemContext services;
    std::unique_ptr<UserLibraryBrowser> page;
    SvTreeItem* pack = nullptr;
    juce::String failure;
};

juce::File benchFolder;
std::map<int, std::unique_ptr<Fixture>> fixtures;

Fixture* getFixture (benchmark::State& state, int shape)
{
    auto& holder = fixtures[shape];

    if (holder == nullptr)
    {
        const auto library = benchFolder.getChildFile (juce::String ("library_") + shapeName (shape));
        library.createDirectory();
        holder = std::make_unique<Fixture> (library, shape);
    }

    if (holder->failure.isNotEmpty())
    {
        state.SkipWithError (holder->failure.toRawUTF8());
        return nullptr;
    }

    return holder.get();
}

void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

//==============================================================================
void openSorted (benchmark::State& state)
{
    auto* f = getFixture (state, (int)state.range (0));

    if (f == nullptr)
        return;

    const auto column = (int)state.range (1);
    const auto untilComplete = state.range (2) != 0;
    state.SetLabel ((juce::String (shapeName (f->shape)) + "/" + columnName (column)).toRawUTF8());
    f->pack->setOpen (false);
    f->sortBy (column);
    juce::int64 statements = 0;
    double maxDispatchMs = 0.0;
    juce::Image image (juce::Image::ARGB, 1200, 800, true);
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // What the page queued while it was built runs first, outside the timing.
    for (int i = 0; i < 20; ++i)
        deliverMessages();

    for (auto _ : state)
    {
        svbench::StatementCounter counter (*f->database);
        const auto start = now();
        f->pack->setOpen (true);
        maxDispatchMs = std::max (maxDispatchMs, now() - start);

        // A probe that re-posts itself runs once between any two other messages: the gap
        // between its runs is the longest any message kept the thread. It paints the first
        // screen as soon as rows are there, and stops once the last row is in.
        double firstScreenMs = -1.0, lastRun = now();
        bool done = false;
        std::function<void()> probe = [&]
        {
            const auto t = now();
            maxDispatchMs = std::max (maxDispatchMs, t - lastRun);

            if (firstScreenMs < 0.0 && f->pack->getNumSubItems() > 0)
            {
                juce::Graphics g (image);
                f->tree().paintEntireComponent (g, true);
                firstScreenMs = now() - start;
            }

            if (!f->pack->isLoadingSubItems())
            {
                done = true;
                return;
            }

            lastRun = now();
            juce::MessageManager::callAsync (probe);
        };

        probe();

        while (!done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        const auto completeMs = now() - start;
        statements += counter.count;
        state.SetIterationTime ((untilComplete ? completeMs : firstScreenMs) / 1000.0);

        benchmark::DoNotOptimize (f->pack->getNumSubItems());
        f->pack->setOpen (false);
    }

    state.counters["statements"] = benchmark::Counter ((double)statements / (double)state.iterations());
    state.counters["max_dispatch_ms"] = maxDispatchMs;
    f->sortBy (nameColumn);
}

void expandAll (benchmark::State& state)
{
    auto* f = getFixture (state, grouped);

    if (f == nullptr)
        return;

    f->sortBy (nameColumn);
    f->pack->setOpen (false);
    juce::int64 statements = 0;

    for (auto _ : state)
    {
        svbench::StatementCounter counter (*f->database);
        f->pack->openAllRecursively();
        statements += counter.count;

        state.PauseTiming();
        benchmark::DoNotOptimize (f->tree().getTreeView().getNumRowsInTree());
        f->pack->closeAllRecursively();
        f->pack->setOpen (false);
        state.ResumeTiming();
    }

    state.counters["statements"] = benchmark::Counter ((double)statements / (double)state.iterations());
    state.counters["rows"] = 1 + numGroups + svbench::GeneratedLibrary::numFiles;
}

void refreshKindTwo (benchmark::State& state)
{
    auto* f = getFixture (state, tenThousand);

    if (f == nullptr)
        return;

    f->sortBy (nameColumn);
    f->pack->setOpen (true);
    f->pack->ensureSubItemsLoaded(); // every row in place, not the first screen only
    auto& db = f->database->getDb();
    std::vector<juce::Uuid> added;
    juce::int64 statements = 0;

    for (auto _ : state)
    {
        state.PauseTiming();

        if (added.empty())
        {
            for (int i = 0; i < 10; ++i)
            {
                added.push_back (juce::Uuid());
                auto* insert = db.prepare ("insert into CLOUDITEMS (name, parentuuid, itemuuid, isDirectory, syncFlag) "
                                           "values (?, ?, ?, 0, 0)");
                StatementResetter resetter (insert);
                insert->bindText (1, "new take " + juce::String (i) + ".wav");
                insert->bindUuid (2, f->generated.items[0].uuid);
                insert->bindUuid (3, added.back());

                while (insert->step() && !insert->done)
                {
                }
            }
        }
        else
        {
            for (auto& uuid : added)
            {
                auto* remove = db.prepare ("delete from CLOUDITEMS where itemuuid=?");
                StatementResetter resetter (remove);
                remove->bindUuid (1, uuid);

                while (remove->step() && !remove->done)
                {
                }
            }

            added.clear();
        }

        state.ResumeTiming();
        svbench::StatementCounter counter (*f->database);
        f->pack->cloudItemChanged (2);
        statements += counter.count;
    }

    state.counters["statements"] = benchmark::Counter ((double)statements / (double)state.iterations());
    state.counters["rows"] = f->pack->getNumSubItems();
}

void libraryChanged (benchmark::State& state)
{
    auto* f = getFixture (state, (int)state.range (0));

    if (f == nullptr)
        return;

    state.SetLabel (shapeName (f->shape));
    f->sortBy (nameColumn);

    if (f->shape == grouped)
    {
        f->pack->openAllRecursively();
    }
    else
    {
        f->pack->setOpen (true);
        f->pack->ensureSubItemsLoaded(); // every row in place, not the first screen only
    }

    juce::int64 statements = 0;

    for (auto _ : state)
    {
        svbench::StatementCounter counter (*f->database);
        f->tree().refreshAll(); // the handler of bus message 37
        statements += counter.count;
    }

    state.counters["statements"] = benchmark::Counter ((double)statements / (double)state.iterations());
    state.counters["rows"] = f->tree().getTreeView().getNumRowsInTree();

    if (f->shape == grouped)
        f->pack->closeAllRecursively();

    f->pack->setOpen (false);
}

//==============================================================================
int scrollTarget (int where, int contentHeight, int viewHeight)
{
    const auto last = juce::jmax (0, contentHeight - viewHeight - 40);
    return where == 0 ? 0 : where == 1 ? last / 2 : last;
}

const char* whereName (int where)
{
    return where == 0 ? "top" : where == 1 ? "middle" : "bottom";
}

void paintView (benchmark::State& state)
{
    auto* f = getFixture (state, flat);

    if (f == nullptr)
        return;

    const auto where = (int)state.range (0);
    const auto scroll = state.range (1) != 0;
    state.SetLabel (whereName (where));
    f->sortBy (nameColumn);
    f->pack->setOpen (true);
    f->pack->ensureSubItemsLoaded(); // every row in place, not the first screen only

    auto& view = f->tree().getTreeView();
    auto* viewport = view.getViewport();
    view.recalculateIfNeeded();
    const auto y = scrollTarget (where, viewport->getViewedComponent()->getHeight(), viewport->getViewHeight());
    viewport->setViewPosition (0, y);
    deliverMessages();
    juce::Image image (juce::Image::ARGB, 1200, 800, true);
    int step = 20;

    for (auto _ : state)
    {
        if (scroll)
        {
            viewport->setViewPosition (0, y + step);
            step = -step;
            view.getContentComponent()->updateComponents();
        }

        juce::Graphics g (image);
        f->tree().paintEntireComponent (g, true);
    }

    state.counters["rows"] = view.getNumRowsInTree();
    f->pack->setOpen (false);
}

//==============================================================================
void referenceChildQuery (benchmark::State& state)
{
    auto* f = getFixture (state, (int)state.range (0));

    if (f == nullptr)
        return;

    state.SetLabel (shapeName (f->shape));
    svbench::RawDatabase raw (f->folder.getChildFile ("library.db"));
    svbench::RawDatabase::Statement query (raw, "SELECT itemuuid, name FROM CLOUDITEMS WHERE parentuuid=?");

    for (auto _ : state)
    {
        std::vector<std::pair<juce::String, juce::Uuid>> rows;
        query.bindUuid (1, f->generated.items[0].uuid);

        while (sqlite3_step (query.get()) == SQLITE_ROW)
            rows.emplace_back (query.getText (1), query.getUuid (0));

        sqlite3_reset (query.get());
        std::sort (rows.begin(), rows.end(),
                   [] (const auto& a, const auto& b) { return a.first.compareNatural (b.first) < 0; });
        benchmark::DoNotOptimize (rows.data());
    }
}

/** A row of the reference tree: a title, painted as text. */
struct PlainRow : juce::TreeViewItem
{
    explicit PlainRow (juce::String t) : title (std::move (t)) {}
    bool mightContainSubItems() override { return false; }
    void paintItem (juce::Graphics& g, int width, int height) override
    {
        g.setColour (juce::Colours::black);
        g.drawText (title, 4, 0, width - 8, height, juce::Justification::centredLeft, true);
    }
    int getItemHeight() const override { return 20; }
    juce::String title;
};

struct PlainFolder : juce::TreeViewItem
{
    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override { return 20; }
};

std::vector<juce::String> sortedFlatTitles (Fixture& f)
{
    std::vector<juce::String> titles;

    for (int i = 0; i < svbench::GeneratedLibrary::numFiles; ++i)
        titles.push_back (f.generated.getFile (i).name);

    std::sort (titles.begin(), titles.end(), [] (const auto& a, const auto& b) { return a.compareNatural (b) < 0; });
    return titles;
}

void referenceTreeViewOpen (benchmark::State& state)
{
    auto* f = getFixture (state, flat);

    if (f == nullptr)
        return;

    const auto titles = sortedFlatTitles (*f);
    juce::TreeView view;
    view.setSize (1200, 800);
    view.setRootItemVisible (false);

    for (auto _ : state)
    {
        auto root = std::make_unique<PlainFolder>();
        auto* pack = new PlainFolder();
        root->addSubItem (pack);

        for (auto& title : titles)
            pack->addSubItem (new PlainRow (title));

        view.setRootItem (root.get());
        pack->setOpen (true);
        benchmark::DoNotOptimize (view.getNumRowsInTree());

        state.PauseTiming();
        view.setRootItem (nullptr);
        root.reset();
        state.ResumeTiming();
    }
}

void referenceTreeViewPaint (benchmark::State& state)
{
    auto* f = getFixture (state, flat);

    if (f == nullptr)
        return;

    const auto where = (int)state.range (0);
    const auto scroll = state.range (1) != 0;
    state.SetLabel (whereName (where));
    const auto titles = sortedFlatTitles (*f);
    juce::TreeView view;
    view.setSize (1200, 800);
    view.setRootItemVisible (false);
    PlainFolder root;
    auto* pack = new PlainFolder();
    root.addSubItem (pack);

    for (auto& title : titles)
        pack->addSubItem (new PlainRow (title));

    view.setRootItem (&root);
    pack->setOpen (true);
    deliverMessages();
    auto* viewport = view.getViewport();
    const auto y = scrollTarget (where, viewport->getViewedComponent()->getHeight(), viewport->getViewHeight());
    viewport->setViewPosition (0, y);
    deliverMessages();
    juce::Image image (juce::Image::ARGB, 1200, 800, true);
    int step = 20;

    for (auto _ : state)
    {
        if (scroll)
        {
            viewport->setViewPosition (0, y + step);
            step = -step;
        }

        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
    }

    view.setRootItem (nullptr);
}

} // namespace

BENCHMARK (openSorted)
    ->Args ({flat, nameColumn, 0})->Args ({flat, bpmColumn, 0})->Args ({flat, audioAttributeColumn, 0})
    ->Args ({flat, keyColumn, 0})->Args ({grouped, nameColumn, 0})->Args ({grouped, bpmColumn, 0})
    ->Args ({grouped, audioAttributeColumn, 0})->Args ({grouped, keyColumn, 0})
    ->Name ("open")->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (openSorted)
    ->Args ({flat, nameColumn, 1})->Args ({flat, bpmColumn, 1})->Args ({flat, audioAttributeColumn, 1})
    ->Args ({flat, keyColumn, 1})->Args ({grouped, nameColumn, 1})->Args ({grouped, bpmColumn, 1})
    ->Args ({grouped, audioAttributeColumn, 1})->Args ({grouped, keyColumn, 1})
    ->Name ("open_complete")->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (expandAll)->Name ("expand_all/grouped")->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (refreshKindTwo)->Name ("refresh_kind2/ten_k")->Iterations (20)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (libraryChanged)->Arg (flat)->Arg (grouped)->Name ("message_37")->Iterations (3)->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (paintView)->Args ({0, 0})->Args ({1, 0})->Args ({2, 0})->Name ("paint")->Iterations (100)->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (paintView)->Args ({0, 1})->Args ({1, 1})->Args ({2, 1})->Name ("scroll")->Iterations (100)->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (referenceChildQuery)->Arg (flat)->Arg (grouped)->Name ("reference/child_query_and_sort")->Iterations (3)
    ->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (referenceTreeViewOpen)->Name ("reference/juce_treeview_open")->Iterations (3)->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (referenceTreeViewPaint)->Args ({0, 0})->Args ({1, 0})->Args ({2, 0})->Name ("reference/juce_treeview_paint")
    ->Iterations (100)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (referenceTreeViewPaint)->Args ({0, 1})->Args ({1, 1})->Args ({2, 1})->Name ("reference/juce_treeview_scroll")
    ->Iterations (4)->UseRealTime()->Unit (benchmark::kMillisecond);

//==============================================================================
// The tree's text filter on the grouped shape, with the pack open: a tempo range (12 of the 120
// tempos the fixture gives) that about 10,000 files match, a tenth of each of its 1,000 folders.
//
// filter/grouped:                    from the query change to the finished tree (every batch
//                                    merged and the rows rebuilt); counters: batches (each one
//                                    refresh of the rows, and one more at the end), ms per batch,
//                                    matches, folders kept (with the pack, the root and the null
//                                    parent).
// reference/filter_search_alone:     the same database search in this process, with no tree.
// reference/filter_sonivault_search: the sonivault-search program with the same search text on
//                                    the same file, started afresh each time.

namespace
{
constexpr double filterLowestBpm = 60.0, filterHighestBpm = 71.0;

void setFilterTempoRange (svsdk::SearchQuery& query)
{
    query.setProperty (svsdk::Ids::minBpm, filterLowestBpm);
    query.setProperty (svsdk::Ids::maxBpm, filterHighestBpm);
    query.setProperty (svsdk::Ids::useBpm, true);
}

void runFilterUntil (const std::function<bool()>& done)
{
    while (!done())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

Fixture* getFilterFixture (benchmark::State& state)
{
    // The audio-file tag would narrow the filter to tagged files; the generated ones have none.
    zel::getAppOptions()->setValue (SettingsKeys::show_only_audio_files, false);
    auto* fixture = getFixture (state, grouped);

    if (fixture != nullptr && !fixture->pack->isOpen())
    {
        fixture->pack->setOpen (true);
        fixture->pack->ensureSubItemsLoaded(); // every row in place, not the first screen only
    }

    return fixture;
}

void filterTree (benchmark::State& state)
{
    auto* fixture = getFilterFixture (state);

    if (fixture == nullptr)
        return;

    auto& tree = fixture->tree();
    auto& query = tree.getFilterQuery();
    int batches = 0;
    size_t matches = 0, folders = 0;
    double totalMs = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        query.clear();
        runFilterUntil ([&] { return !tree.getFilter().filterActive && tree.getFilter().search == nullptr; });
        state.ResumeTiming();

        const auto start = juce::Time::getMillisecondCounterHiRes();
        setFilterTempoRange (query);
        runFilterUntil ([&] { return tree.getFilter().search != nullptr && !tree.isFilterSearching(); });
        totalMs += juce::Time::getMillisecondCounterHiRes() - start;

        batches += tree.getNumFilterBatches();
        matches = tree.getFilter().fileUuids.size();
        folders = tree.getFilter().folderUuids.size();
    }

    const auto iterations = (double)std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["batches"] = batches / iterations;
    state.counters["ms_per_batch"] = batches > 0 ? totalMs / batches : 0.0;
    state.counters["matches"] = (double)matches;
    state.counters["folders"] = (double)folders;
    query.clear();
    runFilterUntil ([&] { return !tree.getFilter().filterActive; });
}

void filterSearchAlone (benchmark::State& state)
{
    auto* fixture = getFilterFixture (state);

    if (fixture == nullptr)
        return;

    svsdk::SearchQuery query (nullptr, &fixture->tags);
    setFilterTempoRange (query);
    size_t matches = 0;

    for (auto _ : state)
    {
        BackgroundSearchDatabase search (*fixture->database, ZSearchString::fromSearchQuery (query, &fixture->tags, nullptr),
                                         false, HiddenItemsMode::excludeHidden, true);
        bool finished = false;
        matches = 0;
        search.onNewResults = [&] { matches += search.takeNewResults().size(); };
        search.onFinished = [&] { finished = true; };
        search.start();
        runFilterUntil ([&] { return finished; });
    }

    state.counters["matches"] = (double)matches;
}

void filterSonivaultSearch (benchmark::State& state)
{
    auto* fixture = getFilterFixture (state);

    if (fixture == nullptr)
        return;

    svsdk::SearchQuery query (nullptr, &fixture->tags);
    setFilterTempoRange (query);
    const auto text = ZSearchString::fromSearchQuery (query, &fixture->tags, nullptr)->getText();
    const juce::StringArray command{SV_SEARCH_PROGRAM, "--db",
                                    fixture->folder.getChildFile ("library.db").getFullPathName(), "--", text};
    int matches = 0;

    for (auto _ : state)
    {
        juce::ChildProcess process;
        const auto start = juce::Time::getMillisecondCounterHiRes();

        if (!process.start (command, juce::ChildProcess::wantStdOut))
        {
            state.SkipWithError ("sonivault-search did not start");
            return;
        }

        const auto output = process.readAllProcessOutput();

        if (!process.waitForProcessToFinish (600000) || process.getExitCode() != 0)
        {
            state.SkipWithError ("sonivault-search failed");
            return;
        }

        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
        matches = 0;

        for (auto& line : juce::StringArray::fromLines (output.trimEnd()))
            if (line.isNotEmpty() && !line.startsWith ("found="))
                ++matches;
    }

    state.SetLabel (text.toStdString());
    state.counters["matches"] = matches;
}
} // namespace

BENCHMARK (filterTree)->Name ("filter/grouped")->Iterations (5)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (filterSearchAlone)->Name ("reference/filter_search_alone")->Iterations (5)->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (filterSonivaultSearch)->Name ("reference/filter_sonivault_search")->Iterations (5)->UseManualTime()
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_library_tree_bench", benchFolder,
                                            [] { fixtures.clear(); });
}
