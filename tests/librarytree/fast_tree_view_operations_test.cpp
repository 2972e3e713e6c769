/*
 * Checks a FastTreeView's path lookup, row numbering, pixel lookup, selection, indentation and
 * merging against small trees built by hand. The fixture attaches an open root to a sized view,
 * and each test then adds rows below that root and compares the pointers and numbers the tree
 * returns. NamedRow supplies fixed answers for name, height and folder state, so expected
 * positions can be worked out by arithmetic. Rows are compared by pointer, so tests keep what
 * add() returns.
 */
#include <browser/sv_system_context.h>
#include <ui/fast_tree_view.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** A plain row with a name, a fixed height, and a record of the width it was painted with. */
class NamedRow : public FastTreeViewItem
{
public:
    explicit NamedRow (juce::String nameToUse, bool folder = true, int heightToUse = 20)
        : name (std::move (nameToUse)), isFolder (folder), height (heightToUse)
    {
    }

    bool mightContainSubItems() override { return isFolder; }
    juce::String getUniqueName() const override { return name; }
    int getItemHeight() const override { return height; }
    // With -1 the row gets the width its indentation leaves over, which the indentation test reads
    // back through paintedWidth.
    int getItemWidth() const override { return -1; }
    void paintItem (juce::Graphics&, int width, int) override { paintedWidth = width; }

    NamedRow* add (const juce::String& childName, bool folder = true)
    {
        auto* child = new NamedRow (childName, folder);
        addSubItem (child);
        return child;
    }

    const juce::String name;
    const bool isFolder;
    const int height;
    // Stays -1 until the row is painted, so a row that was never drawn can't match an expected
    // width.
    int paintedWidth = -1;
};

class FastTreeViewOperations : public ::testing::Test
{
protected:
    FastTreeViewOperations()
    {
        view.setSize (300, 200);
        view.setRootItem (&root);
        root.setOpen (true);
    }

    // Members are destroyed in reverse order, so root goes before view; detaching it here keeps
    // the view from holding a pointer to a dead root.
    ~FastTreeViewOperations() override { view.setRootItem (nullptr); }

    FastTreeView view{nullptr};
    NamedRow root{"root"};
};

TEST_F (FastTreeViewOperations, PathsEscapeSlashesAndReopenClosedFoldersOnlyWhileTheyHold)
{
    auto* slashed = root.add ("a/b");
    auto* closed = root.add ("closed");
    auto* inside = closed->add ("inside", false);
    closed->setOpen (false);

    // A slash inside a name becomes a backslash, which leaves "/" as the separator between levels
    // only.
    EXPECT_EQ (slashed->getItemIdentifierString(), "/root/a\\b");
    EXPECT_EQ (root.findItemByPath ("/root/a\\b"), slashed);
    // Unescaped, this asks for a row "b" below a row "a", and no row "a" exists.
    EXPECT_EQ (root.findItemByPath ("/root/a/b"), nullptr);

    // A path through a closed folder opens it; a failed search closes it again.
    EXPECT_EQ (root.findItemByPath ("/root/closed/missing"), nullptr);
    EXPECT_FALSE (closed->isOpen());
    EXPECT_EQ (root.findItemByPath ("/root/closed/inside"), inside);
    EXPECT_TRUE (closed->isOpen());
}

TEST_F (FastTreeViewOperations, RowNumbersVisibleItemsAndNavigation)
{
    auto* first = root.add ("first");
    auto* child = first->add ("child", false);
    auto* second = root.add ("second");
    first->setOpen (true);

    EXPECT_EQ (first->getRowNumberInTree(), 1);
    // Hiding the root takes it out of the count, so the same row moves from 1 to 0.
    view.setRootItemVisible (false);
    EXPECT_EQ (first->getRowNumberInTree(), 0);

    EXPECT_EQ (first->getVisibleItem (0), first);
    EXPECT_EQ (first->getVisibleItem (1), child);
    // Index 0 is the item itself and 1 its child; the count stops at the end of its own sub-tree,
    // although "second" follows in the tree.
    EXPECT_EQ (first->getVisibleItem (2), nullptr);
    EXPECT_EQ (second->getVisibleItem (1), nullptr); // closed

    EXPECT_EQ (first->getNextVisibleItem (true), child);
    // Passing false steps over the open children to the next sibling.
    EXPECT_EQ (first->getNextVisibleItem (false), second);
    EXPECT_EQ (child->getNextVisibleItem (true), second); // after the last sibling: the parent's next
    EXPECT_EQ (second->getNextVisibleItem (true), nullptr);
    EXPECT_EQ (child->getRoot(), &root);
}

TEST_F (FastTreeViewOperations, FindsRowsByPixelAtTheEdges)
{
    for (int i = 0; i < 50; ++i)
        root.add ("row " + juce::String (i), false);

    view.recalculateIfNeeded();

    struct Case
    {
        int offset;
        int expectedRow; // -1: none; 0 the root, n the n-th child
    };

    // The root row is 0-19, child n takes 20n to 20n + 19, the total height is 1020.
    const Case cases[] = {{-1, -1}, {0, 0}, {19, 0}, {20, 1}, {39, 1}, {40, 2},
                          {519, 25}, {1000, 50}, {1019, 50}, {1020, -1}, {5000, -1}};

    for (const auto& c : cases)
    {
        // Row n is sub-item n - 1: offset 519 lies in row 519 / 20 = 25, which is getSubItem (24).
        auto* expected = c.expectedRow < 0 ? nullptr
                                           : (c.expectedRow == 0 ? (FastTreeViewItem*)&root : root.getSubItem (c.expectedRow - 1));
        EXPECT_EQ (root.findItemAtOffset (c.offset), expected) << "offset " << c.offset;
    }

    root.setOpen (false);
    view.recalculateIfNeeded();
    // Closed, the tree is only the root's 20 pixels high, so 25 lies past its end though the
    // children still exist.
    EXPECT_EQ (root.findItemAtOffset (25), nullptr);
}

TEST_F (FastTreeViewOperations, SelectionCountsAndIndexedLookupGoDepthFirst)
{
    auto* a = root.add ("a");
    auto* deep = a->add ("deep", false);
    auto* b = root.add ("b", false);
    deep->setSelected (true, false);
    // The second argument, false, keeps "deep" selected while "b" joins it.
    b->setSelected (true, false);

    EXPECT_EQ (root.getSelectedItemWithIndex (0), deep);
    EXPECT_EQ (root.getSelectedItemWithIndex (1), b);
    EXPECT_EQ (root.getSelectedItemWithIndex (2), nullptr);
    EXPECT_EQ (root.countSelectedItems (-1), 2);
    EXPECT_EQ (root.countSelectedItems (1), 1); // deep lies two levels down

    juce::Array<FastTreeViewItem*> collected;
    root.collectSelectedItems (collected); // closed sub-trees count as well
    EXPECT_EQ (collected, (juce::Array<FastTreeViewItem*>{deep, b}));
}

TEST_F (FastTreeViewOperations, DeepRowsIndentFourteenPixelsPerLevel)
{
    view.setRootItemVisible (false);
    auto* level1 = root.add ("1");
    auto* level2 = level1->add ("2");
    auto* level3 = level2->add ("3", false);
    level1->setOpen (true);
    level2->setOpen (true);

    view.recalculateIfNeeded(); // the snapshot is clipped to the content's size as it is now
    // Taking the snapshot makes the rows paint, which fills in paintedWidth; the image itself
    // isn't needed.
    auto snapshot = view.getContentComponent()->createComponentSnapshot ({0, 0, 300, 200});
    juce::ignoreUnused (snapshot);
    const auto contentWidth = view.getContentComponent()->getWidth();
    // Even with the root hidden, its children are indented one level: 14, 28, then 3 * 14 = 42.
    EXPECT_EQ (level3->paintedWidth, contentWidth - 42);
    EXPECT_EQ (level1->paintedWidth, contentWidth - 14);
    EXPECT_EQ (level2->paintedWidth, contentWidth - 28);
}

TEST_F (FastTreeViewOperations, MergingKeepsTheOrderAndPutsNewItemsAfterEqualOnes)
{
    auto byName = [] (FastTreeViewItem* a, FastTreeViewItem* b)
    {
        return dynamic_cast<NamedRow*> (a)->name.compare (dynamic_cast<NamedRow*> (b)->name);
    };

    auto* existingB = root.add ("b", false);
    root.add ("d", false);
    auto* selectedNew = new NamedRow ("c", false);
    // Selected before it belongs to any tree, so the merge must bring the selection along for the
    // count below to be 1.
    selectedNew->setSelected (true, false);
    auto* sameAsB = new NamedRow ("b", false);

    root.mergeSubItems ({new NamedRow ("a", false), sameAsB, selectedNew, new NamedRow ("e", false)}, byName);

    std::vector<juce::String> names;

    for (int i = 0; i < root.getNumSubItems(); ++i)
        names.push_back (dynamic_cast<NamedRow*> (root.getSubItem (i))->name);

    EXPECT_EQ (names, (std::vector<juce::String>{"a", "b", "b", "c", "d", "e"}));
    // Both rows are called "b", so only their pointers can show which came first.
    EXPECT_EQ (root.getSubItem (1), existingB);
    EXPECT_EQ (root.getSubItem (2), sameAsB);
    EXPECT_EQ (root.countSelectedItems(), 1);
    EXPECT_EQ (selectedNew->getOwnerView(), &view);

    // Of six rows the two named "b" go, leaving a, c, d and e, with "c" still selected.
    EXPECT_EQ (root.removeSubItemsIf ([] (FastTreeViewItem& item) { return dynamic_cast<NamedRow&> (item).name == "b"; }), 2);
    EXPECT_EQ (root.getNumSubItems(), 4);
    EXPECT_EQ (root.getSelectedItemWithIndex (0), selectedNew);
}
} // namespace
