// The tag manager's rebuild on the message thread over a generated catalogue, against building
// the same tree from a parent-to-children map made in one pass, and against asking the
// catalogue for each item's children.
//
//     cmake --build build -j3 --target tag_manager_bench
//     xvfb-run -a ./build/bin/tag_manager_bench

#include "bench_private_folder.h"

#include <database/local_sample_database_schema.h>
#include <preferences/sv_tag_manager_item.h>
#include <preferences/sv_tag_manager_view.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/sv_tag_state_holder.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>

namespace
{
juce::File tagManagerBenchFolder;

/** Refuses the download, so the catalogue keeps the generated tags. */
struct OfflineTagService : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

/** The same tree as the view makes, from one map, with plain items that paint their name. */
struct PlainItem : public juce::TreeViewItem
{
    explicit PlainItem (juce::String tagName, juce::String uuidText)
        : name (std::move (tagName)), uuid (std::move (uuidText))
    {
    }

    bool mightContainSubItems() override { return getNumSubItems() > 0; }
    juce::String getUniqueName() const override { return uuid; }
    int getItemHeight() const override { return 22; }
    void paintItem (juce::Graphics& g, int width, int height) override
    {
        g.drawText (name, 0, 0, width, height, juce::Justification::centredLeft, true);
    }

    const juce::String name, uuid;
};

//==============================================================================
/**
    A catalogue of `count` tags: the six categories below the system location, each tag below
    one made before it (so the tree is about four levels deep, ten children a parent), sort
    orders shuffled with a fixed seed. `used` tags at random are in use.
*/
struct TagManagerBenchFixture
{
    TagManagerBenchFixture (int count, int used, bool showUnused)
        : catalogue (service, juce::File(), [] (const juce::String&, const juce::Uuid&) {})
    {
        std::mt19937 random (42);
        std::vector<juce::Uuid> made;
        const juce::Uuid categories[] = {SpecialUuids::instrumentCategory, SpecialUuids::genreCategory,
                                         SpecialUuids::labelCategory,      SpecialUuids::contentTypeCategory,
                                         SpecialUuids::formatCategory,     SpecialUuids::keyCategory};
        std::vector<int> orders ((size_t)count);

        for (int i = 0; i < count; ++i)
            orders[(size_t)i] = i;

        std::shuffle (orders.begin(), orders.end(), random);

        for (int i = 0; i < count; ++i)
        {
            svsdk::SvTag tag;
            tag.uuid = i < 6 ? categories[i] : juce::Uuid();
            tag.parentId = i < 6 ? SpecialUuids::tagTreeSystemLocation : made[(size_t)(i / 10)];
            tag.name = "Tag " + juce::String (i);
            tag.sortOrder = orders[(size_t)i];
            tag.colour = juce::Colour (0xffffb4a1);
            catalogue.addTag (tag, false);
            made.push_back (tag.uuid);
        }

        std::vector<juce::Uuid> inUse;

        for (int i = 0; i < used; ++i)
            inUse.push_back (made[(size_t)std::uniform_int_distribution<int> (6, count - 1) (random)]);

        cache.setAvailableTags (inUse);
        options.setValue (SettingsKeys::show_unused_tags, showUnused);
        context.tagManager = &catalogue;
        context.appOptions = &options;
        view = std::make_unique<SvTagManagerView> (context, cache);
        view->setSize (300, 700);
        view->rebuildTree();

        plainTree.setSize (300 - 34, 700 - 31);
        plainTree.setRootItemVisible (false);
    }

    ~TagManagerBenchFixture() { plainTree.setRootItem (nullptr); }

    /** The reference: one pass over the catalogue into a map, then the items from it. */
    void buildPlainTree()
    {
        const auto visible = catalogue.getTagsWithAncestors (cache.getAvailableTags());
        std::unordered_map<juce::Uuid, svsdk::SvTag> records;
        std::unordered_map<juce::Uuid, std::vector<juce::Uuid>> children;

        for (const auto& uuid : catalogue.getAllTags())
        {
            auto record = catalogue.getTag (uuid);
            children[record.parentId].push_back (uuid);
            records.emplace (uuid, std::move (record));
        }

        const auto showUnused = view->isShowingUnusedTags();
        std::function<void (PlainItem&, const juce::Uuid&, int)> addChildren =
            [&] (PlainItem& parent, const juce::Uuid& parentId, int depth)
        {
            auto found = children.find (parentId);

            if (depth == 0 || found == children.end())
                return;

            auto list = found->second;
            std::stable_sort (list.begin(), list.end(),
                              [&] (const juce::Uuid& a, const juce::Uuid& b)
                              { return records.at (a).sortOrder < records.at (b).sortOrder; });

            for (const auto& child : list)
            {
                const auto& record = records.at (child);

                if (record.hidden ||
                    !(showUnused || std::binary_search (visible.begin(), visible.end(), child)))
                    continue;

                auto* item = new PlainItem (record.name, child.toDashedString()); // owned by its parent
                parent.addSubItem (item);
                addChildren (*item, child, depth - 1);
            }
        };

        auto root = std::make_unique<PlainItem> ("root", juce::String());
        addChildren (*root, SpecialUuids::tagTreeSystemLocation, 40);
        root->setOpen (true);
        plainTree.setRootItem (root.get());
        plainRoot = std::move (root);
    }

    /** Each item asks the catalogue for its children and sorts them with its comparator. */
    int countByPerItemQueries (const juce::Uuid& parent, int depth)
    {
        if (depth == 0)
            return 0;

        auto list = catalogue.getChildTags (parent);
        std::sort (list.begin(), list.end(),
                   [this] (const juce::Uuid& a, const juce::Uuid& b)
                   { return catalogue.compareSortOrder (a, b); });
        int made = 0;

        for (const auto& child : list)
            if (view->isTagShown (child))
                made += 1 + countByPerItemQueries (child, depth - 1);

        return made;
    }

    int countItems (juce::TreeViewItem& item) const
    {
        int items = item.getNumSubItems();

        for (int i = 0; i < item.getNumSubItems(); ++i)
            items += countItems (*item.getSubItem (i));

        return items;
    }

    OfflineTagService service;
    svsdk::TagManager catalogue;
    svsdk::TagStateCache cache;
    zel::AppOptions options{tagManagerBenchFolder.getChildFile ("app_options.xml")};
    SystemContext context;
    std::unique_ptr<SvTagManagerView> view;
    juce::TreeView plainTree;
    std::unique_ptr<PlainItem> plainRoot;
};

void rebuildTree (benchmark::State& state)
{
    TagManagerBenchFixture f ((int)state.range (0), (int)state.range (1), state.range (1) == 0);

    for (auto _ : state)
        f.view->rebuildTree();

    state.counters["items"] = f.countItems (*f.view->getTree().getRootItem());
}

void plainTreeFromOneMap (benchmark::State& state)
{
    TagManagerBenchFixture f ((int)state.range (0), (int)state.range (1), state.range (1) == 0);

    for (auto _ : state)
        f.buildPlainTree();

    state.counters["items"] = f.countItems (*f.plainRoot);
}

void perItemChildQueries (benchmark::State& state)
{
    TagManagerBenchFixture f ((int)state.range (0), (int)state.range (1), state.range (1) == 0);
    int items = 0;

    for (auto _ : state)
        benchmark::DoNotOptimize (items = f.countByPerItemQueries (SpecialUuids::tagTreeSystemLocation, 40));

    state.counters["items"] = items;
}

// Arguments: tags in the catalogue, tags in use (0: every tag is shown).
void cases (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"tags", "used"})
        ->Args ({3000, 0})
        ->Args ({20000, 0})
        ->Args ({3000, 500})
        ->Args ({20000, 500});
    b->Unit (benchmark::kMillisecond);
}
} // namespace

BENCHMARK (rebuildTree)->Name ("tags/rebuild_tree")->Apply (cases);
BENCHMARK (plainTreeFromOneMap)->Name ("tags/plain_tree_one_map")->Apply (cases);
BENCHMARK (perItemChildQueries)->Name ("tags/per_item_child_queries")->Apply (cases)->Iterations (2);

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "tag_manager_bench", tagManagerBenchFolder, [] {});
}
