// The fast tree widget over two large trees: what the message thread spends on one operation.
//
// tree/<op>/shape:<0|1>: shape 0 is a root of 50,000 closed folders (two leaves each); shape 1 is
//                        a tree of 10 levels (the root and 9 below it, four sub-items a folder)
//                        of 100,000 items, every folder open, so 100,000 rows are shown.
// op open:        a closed folder opens (shape 0: the root's 50,000 rows; shape 1: the root's
//                 whole tree), the view recalculates and paints. Closing it again is not timed.
// op scroll_page: the view scrolls one screen down (back to the top at the end) and paints.
// op select:      a click on a random visible row selects it alone and the view paints.
// op page_move:   Page Down (Page Up once the end is reached) from the selected row.
// op reveal:      a random item anywhere in the tree is revealed (scrolled into the view).
//
// Counters: components, the child components of the rows' content component after the run
// (no item asks for one, so this must be 0), and rows, the rows shown.

#include "bench_private_folder.h"

#include <ui/fast_tree_view.h>
#include <zel/zel_app_options.h>

#include <benchmark/benchmark.h>

#include <random>

namespace
{
juce::File fastTreeBenchFolder;

class BenchTreeItem : public FastTreeViewItem
{
public:
    BenchTreeItem (juce::String itemName, bool isFolder) : name (std::move (itemName)), folder (isFolder) {}

    bool mightContainSubItems() override { return folder; }
    juce::String getUniqueName() const override { return name; }

    void paintItem (juce::Graphics& g, int width, int height) override
    {
        g.setColour (juce::Colours::black);
        g.drawText (name, 4, 0, width - 8, height, juce::Justification::centredLeft);
    }

    juce::String name;
    bool folder;
};

/** Shape 0: a root of 50,000 closed folders. Shape 1: 100,000 items, 10 levels, all open. */
BenchTreeItem* makeBenchTree (int shape, std::vector<FastTreeViewItem*>& allItems)
{
    auto* root = new BenchTreeItem ("root", true);
    allItems.push_back (root);

    if (shape == 0)
    {
        for (int i = 0; i < 50000; ++i)
        {
            auto* f = new BenchTreeItem ("Folder " + juce::String (i), true);
            f->addSubItem (new BenchTreeItem ("Kick", false));
            f->addSubItem (new BenchTreeItem ("Snare", false));
            root->addSubItem (f);
            allItems.push_back (f);
        }

        root->setOpen (true);
        return root;
    }

    constexpr int totalItems = 100000;
    std::vector<BenchTreeItem*> level{root};
    int made = 1;

    for (int depth = 1; depth < 10 && made < totalItems; ++depth)
    {
        std::vector<BenchTreeItem*> next;

        for (auto* parent : level)
            for (int i = 0; i < 4 && made < totalItems; ++i, ++made)
            {
                auto* child = new BenchTreeItem (parent->name + "." + juce::String (i), depth < 9);
                parent->addSubItem (child);
                child->setOpen (true);
                next.push_back (child);
                allItems.push_back (child);
            }

        level = std::move (next);
    }

    root->setOpen (true);
    return root;
}

struct FastTreeBenchFixture
{
    explicit FastTreeBenchFixture (int shape) : options (fastTreeBenchFolder.getChildFile ("app_options.xml"))
    {
        view = std::make_unique<FastTreeView> (&options, "bench");
        view->setBounds (0, 0, 400, 800);
        root = makeBenchTree (shape, allItems);
        view->setRootItem (root);
        view->recalculateIfNeeded();
    }

    ~FastTreeBenchFixture() { view->deleteRootItem(); }

    void paint()
    {
        juce::Graphics g (image);
        view->paintEntireComponent (g, false);
    }

    void report (benchmark::State& state) const
    {
        state.counters["components"] = view->getContentComponent()->getNumChildComponents();
        state.counters["rows"] = view->getNumRowsInTree();
    }

    zel::AppOptions options;
    std::unique_ptr<FastTreeView> view;
    BenchTreeItem* root = nullptr;
    std::vector<FastTreeViewItem*> allItems;
    juce::Image image{juce::Image::ARGB, 400, 800, true, juce::SoftwareImageType()};
    std::mt19937 random{39};
};

void open (benchmark::State& state)
{
    FastTreeBenchFixture f ((int)state.range (0));

    for (auto _ : state)
    {
        state.PauseTiming();
        f.root->setOpen (false);
        f.view->recalculateIfNeeded();
        state.ResumeTiming();

        f.root->setOpen (true);
        f.view->recalculateIfNeeded();
        f.paint();
    }

    f.report (state);
}

void scrollPage (benchmark::State& state)
{
    FastTreeBenchFixture f ((int)state.range (0));
    auto& viewport = *f.view->getViewport();
    const auto maxY = f.view->getContentComponent()->getHeight() - viewport.getViewHeight();

    for (auto _ : state)
    {
        const auto y = viewport.getViewPositionY() + viewport.getViewHeight();
        viewport.setViewPosition (0, y > maxY ? 0 : y);
        f.paint();
    }

    f.report (state);
}

void select (benchmark::State& state)
{
    FastTreeBenchFixture f ((int)state.range (0));
    auto& viewport = *f.view->getViewport();
    viewport.setViewPosition (0, f.view->getContentComponent()->getHeight() / 2);
    auto* content = f.view->getContentComponent();
    std::uniform_int_distribution<int> pick (0, viewport.getViewHeight() - 1);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    for (auto _ : state)
    {
        const juce::Point<float> at (200.0f, (float)(viewport.getViewPositionY() + pick (f.random)));
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, left, 0.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, content, content, juce::Time (2000), at,
                                  juce::Time (1000), 1, false);
        content->mouseDown (e);
        content->mouseUp (e.withNewPosition (at));
        f.paint();
    }

    f.report (state);
}

void pageMove (benchmark::State& state)
{
    FastTreeBenchFixture f ((int)state.range (0));
    f.view->getItemOnRow (0)->setSelected (true, true);
    int direction = 1;

    for (auto _ : state)
    {
        const auto before = f.view->getSelectedItem (0);
        f.view->moveByPages (direction);

        if (f.view->getSelectedItem (0) == before)
        {
            direction = -direction;
            f.view->moveByPages (direction);
        }
    }

    f.report (state);
}

void reveal (benchmark::State& state)
{
    FastTreeBenchFixture f ((int)state.range (0));
    std::uniform_int_distribution<size_t> pick (0, f.allItems.size() - 1);

    for (auto _ : state)
        f.view->revealItem (f.allItems[pick (f.random)]);

    f.report (state);
}
} // namespace

BENCHMARK (open)->Name ("tree/open")->ArgName ("shape")->DenseRange (0, 1)->Unit (benchmark::kMillisecond);
BENCHMARK (scrollPage)
    ->Name ("tree/scroll_page")
    ->ArgName ("shape")
    ->DenseRange (0, 1)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (select)
    ->Name ("tree/select")
    ->ArgName ("shape")
    ->DenseRange (0, 1)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (pageMove)
    ->Name ("tree/page_move")
    ->ArgName ("shape")
    ->DenseRange (0, 1)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (reveal)
    ->Name ("tree/reveal")
    ->ArgName ("shape")
    ->DenseRange (0, 1)
    ->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "fast_tree_bench", fastTreeBenchFolder, [] {});
}
