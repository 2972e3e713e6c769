/*
 * Checks the tree view against small hand-built trees and very large ones, covering row lookup,
 * selection, clicks, keys, saved openness, drag and drop, on-demand row components, scrollbar
 * thickness and painting. A simple item type records what the view tells it (clicks, drop
 * indexes), and a fixture builds a known tree and feeds hand-made mouse events straight to the
 * view's content component. Expected values are row names in tree order or pixel numbers based on
 * 20 pixel rows, so changing the fixture's shape, size or row height shifts many of them at once.
 * Items are allocated with new and handed to a parent item or the view, and each test that sets a
 * root deletes it through the view before the view goes away.
 */
#include "image_checks.h"

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <ui/fast_tree_view.h>
#include <ui/sv_look_and_feel.h>
#include <ui/sv_scrollbar_style.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
/** A named tree item; folders can contain sub-items. */
class NamedTreeItem : public FastTreeViewItem
{
public:
    // The default height of 20 pixels underlies the numbers in the page key, drop, scroll and
    // screenshot tests. The deep tree test passes other heights.
    NamedTreeItem (juce::String itemName, bool isFolder, int rowHeight = 20)
        : name (std::move (itemName)), folder (isFolder), height (rowHeight)
    {
    }

    // Answers from the fixed flag, not from the children present: an empty folder still says true,
    // and a leaf that is given a child still says false.
    bool mightContainSubItems() override { return folder; }
    juce::String getUniqueName() const override { return name; }
    int getItemHeight() const override { return height; }
    bool canBeSelected() const override { return selectable; }

    void paintItem (juce::Graphics& g, int width, int h) override
    {
        // The two colours let the screenshot test tell rows apart: text on unselected rows is dark
        // enough to be counted there, while text on selected rows is white and is not.
        g.setColour (isSelected() ? juce::Colours::white : juce::Colour (0xff3e3e3e));
        // The font scales with the row, so a 20 pixel row gets a 12 pixel font.
        g.setFont ((float)h * 0.6f);
        g.drawText (name, 4, 0, width - 8, h, juce::Justification::centredLeft);
    }

    std::unique_ptr<juce::Component> createItemComponent() override
    {
        // The component carries the row's name, so a test can match it to the item found at the
        // same position. A null result means the row gets no component.
        return wantsComponent ? std::make_unique<juce::Component> ("row " + name) : nullptr;
    }

    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override
    {
        return acceptsDrops;
    }
    bool isInterestedInFileDrag (const juce::StringArray&) override { return acceptsDrops; }

    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override
    {
        // Item drops and file drops append to the same list, so a test sees both which index
        // arrived and how many drops there were.
        droppedAt.push_back (insertIndex);
    }

    void filesDropped (const juce::StringArray&, int insertIndex) override
    {
        droppedAt.push_back (insertIndex);
    }
    void itemClicked (const juce::MouseEvent&) override { ++clicks; }

    // The parent takes ownership of the new child. The returned pointer is for setting up or
    // nesting further calls, as with D and D0, and dangles once the child is removed from the
    // tree.
    NamedTreeItem* add (const juce::String& childName, bool isFolder = false, int rowHeight = 20)
    {
        auto* child = new NamedTreeItem (childName, isFolder, rowHeight);
        addSubItem (child);
        return child;
    }

    juce::String name;
    bool folder;
    int height;
    // Tests flip these flags directly on the item. The view is not told, so set them before the
    // action that reads them.
    bool selectable = true, wantsComponent = false, acceptsDrops = false;
    int clicks = 0;
    std::vector<int> droppedAt;
};

// Gives null for a null item as well as for an item of another type, so callers can pass lookup
// results straight in.
NamedTreeItem* asNamed (FastTreeViewItem* item)
{
    return dynamic_cast<NamedTreeItem*> (item);
}

juce::String nameOf (FastTreeViewItem* item)
{
    auto* named = asNamed (item);
    return named != nullptr ? named->name : juce::String ("<none>");
}

/** The names of the selected items, in tree order, joined by spaces. */
juce::String selectedNames (FastTreeView& view)
{
    juce::Array<FastTreeViewItem*> items;
    view.getSelectedItems (items);
    juce::StringArray names;

    for (auto* item : items)
        names.add (nameOf (item));

    return names.joinIntoString (" ");
}

/** The shown rows of a sub-tree walked one by one: the reference the view's lookups must match. */
void collectShownRows (FastTreeViewItem* item, bool includeSelf, std::vector<FastTreeViewItem*>& rows)
{
    // With the root hidden the caller passes false here, which drops the root's own row but still
    // walks its children, since it is open.
    if (includeSelf)
        rows.push_back (item);

    if (item->isOpen())
        for (int i = 0; i < item->getNumSubItems(); ++i)
            collectShownRows (item->getSubItem (i), true, rows);
}

/**
    A view of 300 by 200 pixels over the tree

        root
          A (folder: A0..A4)
          B (folder: B0 (folder: B00, B01), B1)
          C
          D (folder: D0)
          E

    with A and B open and the root visible.
*/
struct SmallTree
{
    // Shown rows, counted from 0: root, A, A0 to A4 (2 to 6), B (7), B0 (8), B1 (9), C (10), D
    // (11), E (12). That is 13 rows or 260 pixels in a 200 pixel high view, so there is something
    // to scroll.
    SmallTree()
    {
        root = new NamedTreeItem ("root", true);
        auto* a = root->add ("A", true);

        for (int i = 0; i < 5; ++i)
            a->add ("A" + juce::String (i));

        auto* b = root->add ("B", true);
        auto* b0 = b->add ("B0", true);
        b0->add ("B00");
        b0->add ("B01");
        b->add ("B1");
        root->add ("C");
        root->add ("D", true)->add ("D0");
        root->add ("E");

        root->setOpen (true);
        a->setOpen (true);
        b->setOpen (true);

        view.setBounds (0, 0, 300, 200);
        view.setRootItem (root);
        // Settles any pending layout so that tests can read positions straight away, without
        // running the message loop.
        view.recalculateIfNeeded();
    }

    // Runs before the members are destroyed, so the items go while the view still exists. The root
    // pointer must not be used after this.
    ~SmallTree() { view.deleteRootItem(); }

    // Finds the first item of that name in tree order, including items inside closed folders,
    // which a lookup by row would miss. It gives null for an unknown name; most callers use the
    // result unchecked, so they must pass a name that exists at that moment.
    NamedTreeItem* item (const juce::String& itemName)
    {
        std::vector<FastTreeViewItem*> rows;
        // Held in a std::function because the lambda has to call itself by name.
        std::function<void (FastTreeViewItem*)> walk = [&] (FastTreeViewItem* i)
        {
            rows.push_back (i);

            for (int n = 0; n < i->getNumSubItems(); ++n)
                walk (i->getSubItem (n));
        };
        walk (root);

        for (auto* i : rows)
            if (nameOf (i) == itemName)
                return asNamed (i);

        return nullptr;
    }

    juce::MouseEvent event (juce::Point<int> at, juce::ModifierKeys mods, juce::Point<int> downAt,
                            bool dragged, int clicks = 1)
    {
        // Events name the content component as their target, so positions are in content
        // coordinates and include the scrolled part; they match getItemPosition (false).
        auto* content = view.getContentComponent();
        // The event time is fixed at one second after the press. Tests that depend on elapsed time
        // therefore set the content's own clock instead.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods, 0.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, content, content, juce::Time (2000),
                                 downAt.toFloat(), juce::Time (1000), clicks, dragged);
    }

    /** Presses and releases the mouse at x within the named row, with the keys held. */
    void click (const juce::String& itemName, int x, int keys = 0)
    {
        auto* target = item (itemName);
        // A failed ASSERT returns from this helper only, so the calling test carries on with its
        // remaining steps.
        ASSERT_NE (target, nullptr) << itemName;
        const juce::Point<int> at (x, target->getItemPosition (false).getY() + 5);
        auto* content = view.getContentComponent();
        // The press carries the left button together with the keys, while the release carries just
        // the keys, because no button is down any more. Press and release share one point, so no
        // drag starts.
        content->mouseDown (
            event (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | keys), at, false));
        content->mouseUp (event (at, juce::ModifierKeys (keys), at, false));
    }

    /** x just right of the named item's indent. */
    int rowX (const juce::String& itemName) { return item (itemName)->getItemPosition (false).getX() + 5; }

    FastTreeView view{nullptr, "tree"};
    NamedTreeItem* root = nullptr;
};

/** A root of many closed children, each one a folder with two leaves. */
NamedTreeItem* makeWideRoot (int children)
{
    // The folders stay closed, so n children show n + 1 rows with the root visible. Folder i is
    // then on row i + 1, or on row i once the root is hidden.
    auto* root = new NamedTreeItem ("library", true);

    for (int i = 0; i < children; ++i)
    {
        auto* folder = root->add ("Folder " + juce::String (i), true);
        folder->add ("Kick " + juce::String (i));
        folder->add ("Snare " + juce::String (i));
    }

    root->setOpen (true);
    return root;
}
} // namespace

//==============================================================================
TEST (FastTreeView, LooksUpRowsAndPositionsOfADeepTreeAsAWalkOfItsRowsDoes)
{
    // Eight levels, three children per folder, varying row heights, some folders closed:
    // every row and every pixel line is checked against a plain walk of the shown rows.
    FastTreeView view (nullptr, "deep");
    view.setBounds (0, 0, 400, 300);
    auto* root = new NamedTreeItem ("r", true);

    // The recursion makes folders at depths 0 to 6 and leaves at depth 7. In each folder the
    // middle child is closed, so the shown rows double per level: 3, 6, 12 and so on up to 384,
    // which is 765 rows plus the root.
    std::function<void (NamedTreeItem*, int)> grow = [&] (NamedTreeItem* parent, int depth)
    {
        for (int i = 0; i < 3; ++i)
        {
            const auto isFolder = depth < 7;
            // Heights cycle through 14, 17, 20 and 23 pixels: depth 2 with i = 1 gives 14 + 3 * 3
            // = 23. Uneven heights catch a lookup that multiplies a row number by one fixed
            // height.
            auto* child =
                parent->add (parent->name + "." + juce::String (i), isFolder, 14 + (depth + i) % 4 * 3);

            if (isFolder)
            {
                grow (child, depth + 1);
                // The closed middle child has a full sub-tree of its own, with open folders
                // inside, so rows that are open but hidden must not be counted.
                child->setOpen (i != 1);
            }
        }
    };
    grow (root, 0);
    root->setOpen (true);
    view.setRootItem (root);

    // Hiding the root shifts each row number by one, moves the rows up by the root's height and
    // takes one indent step away, so the whole check runs for both settings.
    for (const auto rootVisible : {true, false})
    {
        SCOPED_TRACE (rootVisible ? "root shown" : "root hidden");
        view.setRootItemVisible (rootVisible);

        std::vector<FastTreeViewItem*> rows;
        collectShownRows (root, rootVisible, rows);
        ASSERT_EQ (view.getNumRowsInTree(), (int)rows.size());

        int y = 0;
        std::vector<int> tops;

        for (int row = 0; row < (int)rows.size(); ++row)
        {
            auto* expected = rows[(size_t)row];
            ASSERT_EQ (view.getItemOnRow (row), expected) << "row " << row;
            ASSERT_EQ (expected->getRowNumberInTree(), row);

            const auto position = expected->getItemPosition (false);
            ASSERT_EQ (position.getY(), y) << "row " << row;

            int depth = 0;
            for (auto* p = expected->getParentItem(); p != nullptr; p = p->getParentItem())
                ++depth;
            // A child of the root has depth 1 and sits two indent steps in when the root is shown,
            // one when it is hidden.
            EXPECT_EQ (position.getX(), (depth + (rootVisible ? 1 : 0)) * view.getIndentSize());

            const auto height = expected->getItemHeight();
            // The first and last pixel lines of a row must both find it; together with the next
            // row's first line this pins down each boundary. The view is still scrolled to 0 here,
            // so view and content coordinates are the same.
            ASSERT_EQ (view.getItemAt (y), expected);
            ASSERT_EQ (view.getItemAt (y + height - 1), expected);
            tops.push_back (y);
            y += height;
        }

        // After the loop y is the total height, which is the first line below the last row.
        EXPECT_EQ (view.getItemAt (y), nullptr);
        EXPECT_EQ (view.getItemAt (-1), nullptr);
        EXPECT_EQ (view.getItemOnRow ((int)rows.size()), nullptr);
        EXPECT_EQ (view.getItemOnRow (-1), nullptr);
        // The content is 20 pixels taller than its rows.
        EXPECT_EQ (view.getContentComponent()->getHeight(), y + 20);
        // The item's own count includes itself even when the root is hidden, hence the correction
        // by one.
        EXPECT_EQ (root->getNumRowsShown() - (rootVisible ? 0 : 1), (int)rows.size());

        // Hidden rows report the row of their top-most closed ancestor.
        auto* closedFolder = root->getSubItem (1);
        ASSERT_FALSE (closedFolder->isOpen());
        EXPECT_EQ (closedFolder->getSubItem (0)->getSubItem (2)->getRowNumberInTree(),
                   closedFolder->getRowNumberInTree());
        // The index counts from the item itself as 0, so with the root hidden the eighth entry
        // below it is row 7 of the view.
        EXPECT_EQ (root->getVisibleItem (rootVisible ? 7 : 8), rows[7]);

        // View coordinates follow the scroll position.
        const auto scrollY = 1370;
        view.getViewport()->setViewPosition (0, scrollY);
        ASSERT_EQ (view.getViewport()->getViewPositionY(), scrollY);
        const auto under = std::upper_bound (tops.begin(), tops.end(), scrollY + 5) - tops.begin() - 1;
        EXPECT_EQ (view.getItemAt (5), rows[(size_t)under]);
        view.getViewport()->setViewPosition (0, 0);
    }

    view.deleteRootItem();
}

//==============================================================================
TEST (FastTreeView, ShiftClickExtendsFromTheFarEndOfTheRangeAndCtrlClickToggles)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<const char*, int>> clicks; // item and keys held
        const char* expected;
        // The default lets most cases leave this out; a null means that no row is changed.
        const char* unselectable = nullptr;
    };

    constexpr auto shift = juce::ModifierKeys::shiftModifier;
    constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;

    // Each case runs on a fresh tree and lists the selection expected after its last click. A
    // range is extended from the end far from the new click: with A2 to A4 selected,
    // shift-clicking C keeps A2 as the start, while shift-clicking root keeps A4 as the end.
    const std::vector<Case> cases{
        {"shift-click selects a range", {{"A1", 0}, {"A3", shift}}, "A1 A2 A3"},
        {"below the range extends from its start",
         {{"A2", 0}, {"A4", shift}, {"C", shift}},
         "A2 A3 A4 B B0 B1 C"},
        {"above the range extends from its end",
         {{"A2", 0}, {"A4", shift}, {"root", shift}},
         "root A A0 A1 A2 A3 A4"},
        {"a range made upwards extends the same way", {{"A4", 0}, {"A2", shift}, {"B", shift}}, "A2 A3 A4 B"},
        {"shift without a selection selects the item", {{"B1", shift}}, "B1"},
        {"unselectable rows in the range are skipped", {{"A0", 0}, {"A4", shift}}, "A0 A1 A3 A4", "A2"},
        {"ctrl adds an item", {{"A0", 0}, {"A2", ctrl}}, "A0 A2"},
        {"ctrl removes a selected item and keeps the rest", {{"A0", 0}, {"A2", ctrl}, {"A0", ctrl}}, "A2"},
        {"ctrl removing the newest keeps the first",
         {{"A0", 0}, {"A2", ctrl}, {"A2", ctrl}, {"B", shift}},
         "A0 A1 A2 A3 A4 B"},
        {"a plain click selects alone", {{"A0", 0}, {"A2", ctrl}, {"C", 0}}, "C"},
        {"a plain click on a selected item selects it alone on release",
         {{"A0", 0}, {"A2", ctrl}, {"A2", 0}},
         "A2"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SmallTree tree;
        tree.view.setMultiSelectEnabled (true);

        // Set before the clicks, because the range is worked out while they are handled.
        if (c.unselectable != nullptr)
            tree.item (c.unselectable)->selectable = false;

        for (const auto& [name, keys] : c.clicks)
            tree.click (name, tree.rowX (name), keys);

        EXPECT_EQ (selectedNames (tree.view), c.expected);
    }

    // Without multiple selection every click selects one item.
    SmallTree single;
    // The view starts without multiple selection, so ctrl and shift have no effect on the result
    // here.
    single.click ("A0", single.rowX ("A0"));
    single.click ("A2", single.rowX ("A2"), ctrl);
    single.click ("A4", single.rowX ("A4"), shift);
    EXPECT_EQ (selectedNames (single.view), "A4");
}

TEST (FastTreeView, SelectionFollowsSubTreesThatAreAddedAndRemoved)
{
    SmallTree tree;
    tree.item ("A2")->setSelected (true, false);
    // B00 lies inside the closed folder B0. It has no row of its own, yet it counts as selected
    // and keeps its place in tree order.
    tree.item ("B00")->setSelected (true, false);
    tree.item ("E")->setSelected (true, false);
    ASSERT_EQ (tree.view.getNumSelectedItems(), 3);
    // The argument limits the depth searched: within one level below the root only E is selected,
    // since A2 is two levels down and B00 three.
    EXPECT_EQ (tree.view.getNumSelectedItems (1), 1);
    EXPECT_EQ (nameOf (tree.view.getSelectedItem (1)), "B00");

    // Index 0 is A, so the selected A2 leaves the tree with it and the later selected items move
    // up by one index.
    tree.root->removeSubItem (0);
    EXPECT_EQ (selectedNames (tree.view), "B00 E");
    EXPECT_EQ (nameOf (tree.view.getSelectedItem (0)), "B00");

    auto* extra = new NamedTreeItem ("X", true);
    // X0 is selected while its branch is not yet in the view. It has to be counted once the branch
    // is added, and it falls between B00 and E because C does.
    extra->add ("X0")->setSelected (true, false);
    tree.item ("C")->addSubItem (extra);
    EXPECT_EQ (selectedNames (tree.view), "B00 X0 E");
    EXPECT_EQ (tree.view.getSelectedItem (3), nullptr);

    // The second argument clears the rest of the selection first; the calls above pass false to
    // add to it.
    tree.item ("X0")->setSelected (true, true);
    EXPECT_EQ (selectedNames (tree.view), "X0");

    // Removing the whole contents must also empty the selection, or it would refer to deleted
    // items. Only the root's row is left.
    tree.root->clearSubItems();
    EXPECT_EQ (tree.view.getNumSelectedItems(), 0);
    EXPECT_EQ (tree.view.getSelectedItem (0), nullptr);
    EXPECT_EQ (tree.view.getNumRowsInTree(), 1);
}

TEST (FastTreeView, ClicksInTheIndentToggleFoldersWithoutSelecting)
{
    SmallTree tree;
    auto* d = tree.item ("D");
    const auto x = d->getItemPosition (false).getX();
    // Two indent steps of 14 pixels. The open/close button sits in the step just left of the row's
    // text, so x - 10 = 18 hits it, while x - 20 = 8 falls one step too far left and does nothing.
    ASSERT_EQ (x, 28);
    ASSERT_FALSE (d->isOpen());

    tree.click ("D", x - 10);
    EXPECT_TRUE (d->isOpen());
    EXPECT_EQ (tree.view.getNumSelectedItems(), 0);
    EXPECT_EQ (d->clicks, 0);

    tree.click ("D", x - 10);
    EXPECT_FALSE (d->isOpen());

    tree.click ("D", x - 20);
    EXPECT_FALSE (d->isOpen());
    EXPECT_EQ (tree.view.getNumSelectedItems(), 0);

    // A single click on the row itself selects and is reported to the item, but leaves the
    // openness alone.
    tree.click ("D", x + 3);
    EXPECT_TRUE (d->isSelected());
    EXPECT_EQ (d->clicks, 1);
    EXPECT_FALSE (d->isOpen());

    // A double click on the row opens the folder.
    auto* content = tree.view.getContentComponent();
    const juce::Point<int> at (x + 3, d->getItemPosition (false).getY() + 4);
    content->mouseDoubleClick (tree.event (at, {}, at, false, 2));
    EXPECT_TRUE (d->isOpen());

    // The open/close button under the mouse is tracked only over a folder's button.
    content->mouseMove (tree.event ({x - 5, at.y}, {}, {x - 5, at.y}, false));
    EXPECT_EQ (content->getButtonUnderMouse(), d);
    content->mouseMove (tree.event (at, {}, at, false));
    EXPECT_EQ (content->getButtonUnderMouse(), nullptr);
}

TEST (FastTreeView, KeysMoveOpenAndCloseTheSelectionAsTheTreeViewDoes)
{
    // One key press on a fresh tree: the result of keyPressed, the selection afterwards and, where
    // it matters, an item's openness.
    struct Case
    {
        const char* from;
        juce::KeyPress key;
        bool used;
        const char* selected;
        const char* opened = nullptr; // an item expected open afterwards
        const char* closed = nullptr; // an item expected closed afterwards
        const char* unselectable = nullptr;
    };

    using K = juce::KeyPress;
    // Moves at either end keep the selection but still use the key. Left closes an open folder and
    // otherwise goes to the parent; Right opens a closed folder and otherwise goes to the next
    // row. A page is nine rows, one fewer than the ten that fit in 200 pixels: root (0) goes to B1
    // (9), and E (12) goes to A1 (3).
    const std::vector<Case> cases{
        {"A1", K (K::downKey), true, "A2"},
        {"A1", K (K::upKey), true, "A0"},
        {"root", K (K::upKey), true, "root"},
        {"E", K (K::downKey), true, "E"},
        {"A1", K (K::homeKey), true, "root"},
        {"A1", K (K::endKey), true, "E"},
        {"root", K (K::pageDownKey), true, "B1"},
        {"E", K (K::pageUpKey), true, "A1"},
        {"C", K (K::returnKey), false, "C"},
        {"B", K (K::returnKey), true, "B", nullptr, "B"},
        {"D", K (K::returnKey), true, "D", "D"},
        {"B", K (K::leftKey), true, "B", nullptr, "B"},
        {"B0", K (K::leftKey), true, "B"},
        {"D", K (K::rightKey), true, "D", "D"},
        {"A", K (K::rightKey), true, "A0", "A"},
        {"C", K (K::rightKey), true, "D"},
        {"A3", K (K::downKey), true, "B", nullptr, nullptr, "A4"},
        {"A1", K (K::downKey, juce::ModifierKeys::shiftModifier, 0), false, "A1"},
        {"A1", K (K::upKey, juce::ModifierKeys::ctrlModifier, 0), false, "A1"},
        {"A1", K (K::homeKey, juce::ModifierKeys::altModifier, 0), false, "A1"},
        {"A1", K ('x'), false, "A1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " " + c.key.getTextDescription());
        SmallTree tree;

        // Movement has to step over such a row: Down from A3 passes A4 and lands on B.
        if (c.unselectable != nullptr)
            tree.item (c.unselectable)->selectable = false;

        tree.item (c.from)->setSelected (true, true);
        EXPECT_EQ (tree.view.keyPressed (c.key), c.used);
        EXPECT_EQ (selectedNames (tree.view), c.selected);

        if (c.opened != nullptr)
        {
            EXPECT_TRUE (tree.item (c.opened)->isOpen());
        }

        if (c.closed != nullptr)
        {
            EXPECT_FALSE (tree.item (c.closed)->isOpen());
        }
    }

    // With the root hidden, Left on a closed top-level item does not select the root.
    SmallTree hidden;
    hidden.view.setRootItemVisible (false);
    hidden.item ("C")->setSelected (true, true);
    // The key counts as used although the selection stays where it is.
    EXPECT_TRUE (hidden.view.keyPressed (K (K::leftKey)));
    EXPECT_EQ (selectedNames (hidden.view), "C");
    EXPECT_TRUE (hidden.view.keyPressed (K (K::homeKey)));
    EXPECT_EQ (selectedNames (hidden.view), "A");

    // Keys offered to the viewport reach the view first.
    EXPECT_TRUE (hidden.view.getViewport()->keyPressed (K (K::downKey)));
    EXPECT_EQ (selectedNames (hidden.view), "A0");

    // Moving to a row below the view scrolls it into sight.
    hidden.view.keyPressed (K (K::endKey));
    auto* e = hidden.item ("E");
    const auto viewTop = hidden.view.getViewport()->getViewPositionY();
    // The view scrolls just far enough for the bottom edge of E to meet the bottom edge of the
    // view, so the space below the last row is not shown.
    EXPECT_EQ (e->getItemPosition (false).getY() + e->getItemHeight(),
               viewTop + hidden.view.getViewport()->getViewHeight());
}

TEST (FastTreeView, OpennessStateRoundTripsOpenFoldersScrollAndSelection)
{
    SmallTree tree;
    tree.view.setMultiSelectEnabled (true);
    // The slash in the name is deliberate: paths separate names with slashes, so the one inside
    // the name has to be written differently there, while the id attribute keeps it as it is.
    auto* kit = tree.root->add ("Kit/Drums", true);
    kit->add ("Hat");
    kit->setOpen (true);
    tree.item ("B0")->setOpen (true);
    tree.item ("A2")->setSelected (true, false);
    tree.item ("Hat")->setSelected (true, false);
    // The rows added and opened above must be part of the layout before the scroll position is
    // set, because a viewport limits the position to its content's size.
    tree.view.recalculateIfNeeded();
    tree.view.getViewport()->setViewPosition (0, 40);

    const auto saved = tree.view.getOpennessState();
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->hasTagName ("OPEN"));
    EXPECT_EQ (saved->getStringAttribute ("id"), "root");
    EXPECT_EQ (saved->getIntAttribute ("scrollPos"), 40);

    juce::StringArray elements;
    for (auto* child : saved->getChildIterator())
        elements.add (child->getTagName() + " " + child->getStringAttribute ("id"));

    // Closed items are left out (they follow the default); selections come last, as paths.
    EXPECT_EQ (elements.joinIntoString (", "),
               "OPEN A, OPEN B, OPEN Kit/Drums, SELECTED /root/A/A2, SELECTED /root/Kit\\Drums/Hat");
    // Openness nests like the tree does: B0 is stored inside the element of B, not next to it.
    EXPECT_EQ (saved->getChildByAttribute ("id", "B")->getChildByName ("OPEN")->getStringAttribute ("id"),
               "B0");

    // Change everything, and add a folder the state does not know.
    tree.item ("A")->setOpen (false);
    tree.item ("B0")->setOpen (false);
    tree.item ("D")->setOpen (true);
    // This folder is missing from the saved state and is open, so restoring must do more than go
    // through the saved elements.
    auto* added = tree.root->add ("F", true);
    added->add ("F0");
    added->setOpen (true);
    tree.view.clearSelectedItems();
    tree.item ("C")->setSelected (true, true);
    tree.view.getViewport()->setViewPosition (0, 0);

    tree.view.restoreOpennessState (*saved);

    EXPECT_TRUE (tree.item ("A")->isOpen());
    EXPECT_TRUE (tree.item ("B0")->isOpen());
    EXPECT_FALSE (tree.item ("D")->isOpen());
    // Value 0 stands for an item that follows the default, which is closed in this view. Restoring
    // puts the unknown folder back to that instead of marking it closed.
    EXPECT_EQ (added->getOpenness(), 0);
    EXPECT_EQ (selectedNames (tree.view), "A2 Hat");
    EXPECT_EQ (tree.view.getViewport()->getViewPositionY(), 40);

    // Saving again must give the same XML. Passing false makes the order of the attributes count
    // as well.
    const auto again = tree.view.getOpennessState();
    EXPECT_TRUE (again->isEquivalentTo (saved.get(), false)) << again->toString();

    // Paths find items inside closed folders and open the way; a miss restores the openness.
    tree.item ("A")->setOpen (false);
    EXPECT_EQ (tree.view.findItemFromIdentifierString ("/root/A/A3"), tree.item ("A3"));
    EXPECT_TRUE (tree.item ("A")->isOpen());
    // D starts from the default value, so the check after the miss shows that searching inside it
    // left no explicit open or closed mark behind.
    tree.item ("D")->setOpenness (0);
    EXPECT_EQ (tree.view.findItemFromIdentifierString ("/root/D/missing"), nullptr);
    EXPECT_EQ (tree.item ("D")->getOpenness(), 0);
}

TEST (FastTreeView, DropsGoIntoInterestedFoldersOrBetweenRows)
{
    struct Case
    {
        const char* label;
        const char* row;
        int yInRow; // rows are 20 pixels high
        int x;
        const char* intoItem;
        int insertIndex;
    };

    // The children of root are A to E at indexes 0 to 4. Below a last child, the pointer's x picks
    // the level: A4 starts at x = 42, so x = 100 appends to A at index 5, while x = 10 goes one
    // level up, to root after A at index 1.
    const std::vector<Case> cases{
        {"middle half of a closed interested folder", "D", 10, 100, "D", 0},
        {"lower quarter of that folder", "D", 17, 100, "root", 4},
        {"upper quarter of that folder", "D", 2, 100, "root", 3},
        {"lower half of an uninterested row", "C", 12, 100, "root", 3},
        {"upper half of an uninterested row", "C", 5, 100, "root", 2},
        {"below the last child, pointer right of it", "A4", 15, 100, "A", 5},
        {"below the last child, pointer left of it", "A4", 15, 10, "root", 1},
        {"below a nested last child, pointer far left", "B1", 15, 5, "root", 2},
        {"past the last row", "E", 60, 100, "root", 5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SmallTree tree;
        // At 400 pixels high the 260 pixels of rows fit without scrolling, which leaves empty
        // space for the case past the last row: E starts at 240, so the point is at y = 300.
        tree.view.setBounds (0, 0, 300, 400);
        tree.view.recalculateIfNeeded();
        // D is the folder that can be dropped into; root and A are interested so that inserts
        // between their children are accepted. B and C stay uninterested.
        tree.item ("D")->acceptsDrops = true;
        tree.root->acceptsDrops = true;
        tree.item ("A")->acceptsDrops = true;

        // Drop positions are relative to the view, hence getItemPosition (true), unlike the mouse
        // events above, which use content coordinates.
        const juce::Point<int> at (c.x, tree.item (c.row)->getItemPosition (true).getY() + c.yInRow);
        const juce::DragAndDropTarget::SourceDetails details (juce::var ("sample"), &tree.view, at);
        const auto insert = tree.view.getInsertPoint (at, {}, details);
        EXPECT_EQ (nameOf (insert.item), c.intoItem);
        EXPECT_EQ (insert.insertIndex, c.insertIndex);

        // Moving shows the outline over the target; dropping hands the index to that item.
        tree.view.itemDragMove (details);
        ASSERT_NE (tree.view.getTargetGroupHighlight(), nullptr);
        EXPECT_EQ (tree.view.getTargetGroupHighlight()->getBounds(),
                   insert.item->getItemPosition (true).withHeight (insert.item->getItemHeight()));
        EXPECT_FALSE (tree.view.getInsertPointHighlight()->isVisible());

        tree.view.itemDropped (details);
        EXPECT_EQ (tree.view.getTargetGroupHighlight(), nullptr);
        // Comparing the whole list also proves that the target got exactly one drop.
        EXPECT_EQ (asNamed (insert.item)->droppedAt, std::vector<int>{c.insertIndex});
    }

    // A target that is not interested gets no outline and no drop; file drops follow the same rules.
    SmallTree tree;
    tree.view.setBounds (0, 0, 300, 400);
    tree.view.recalculateIfNeeded();
    const juce::Point<int> onC (100, tree.item ("C")->getItemPosition (true).getY() + 10);
    tree.view.itemDragMove ({juce::var ("sample"), &tree.view, onC});
    EXPECT_EQ (tree.view.getTargetGroupHighlight(), nullptr);
    tree.view.itemDropped ({juce::var ("sample"), &tree.view, onC});
    EXPECT_TRUE (tree.root->droppedAt.empty());

    tree.item ("D")->acceptsDrops = true;
    const auto onD = tree.item ("D")->getItemPosition (true).getCentre();
    // The centre of D is in its middle half, so the files go into D at index 0. The root need not
    // be interested for that.
    tree.view.filesDropped ({"/tmp/loop.wav"}, onD.x, onD.y);
    EXPECT_EQ (tree.item ("D")->droppedAt, std::vector<int>{0});
}

TEST (FastTreeView, FiftyThousandRowsMakeNoComponentsUnlessItemsAskForThem)
{
    FastTreeView view (nullptr, "wide");
    view.setBounds (0, 0, 300, 400);
    auto* root = makeWideRoot (50000);
    view.setRootItem (root);
    auto* content = view.getContentComponent();

    EXPECT_EQ (view.getNumRowsInTree(), 50001);
    EXPECT_EQ (content->getHeight(), 50001 * 20 + 20);

    // Folder 25000 is on row 25001 because the root takes row 0, which puts its Snare on row
    // 25003, the row selected below.
    asNamed (root->getSubItem (25000))->setOpen (true);
    view.getViewport()->setViewPosition (0, 25000 * 20);
    view.getItemOnRow (25003)->setSelected (true, true);
    view.moveByPages (3);
    // This item is inside a closed folder. The folder stays closed and its row is shown instead,
    // which is why Folder 49999 is found on the last visible line below.
    view.revealItem (root->getSubItem (49999)->getSubItem (1));
    view.recalculateIfNeeded();
    EXPECT_EQ (content->getNumChildComponents(), 0);
    EXPECT_EQ (content->getNumRowComponents(), 0);
    EXPECT_EQ (nameOf (view.getItemAt (view.getViewport()->getViewHeight() - 10)), "Folder 49999");

    // Items that ask get a component only while their row is visible.
    for (int i = 0; i < root->getNumSubItems(); ++i)
        asNamed (root->getSubItem (i))->wantsComponent = true;

    // A multiple of the row height puts a row edge at the top of the view. Otherwise a partly
    // visible row at each end would add one more component than the division gives.
    view.getViewport()->setViewPosition (0, 1000 * 20);
    view.markDirtyAndRepaint();
    view.recalculateIfNeeded();

    const auto visibleRows = view.getViewport()->getViewHeight() / 20;
    EXPECT_EQ (content->getNumChildComponents(), visibleRows);

    for (auto* child : content->getChildren())
    {
        const auto rowName = child->getName().fromFirstOccurrenceOf ("row ", false, false);
        // A component's y is in content coordinates, while getItemAt expects view coordinates, so
        // the scroll position is taken off.
        auto* item = view.getItemAt (child->getY() - view.getViewport()->getViewPositionY());
        EXPECT_EQ (nameOf (item), rowName);
        EXPECT_EQ (child->getHeight(), 20);
    }

    // Nothing is marked dirty or recalculated this time: scrolling alone has to replace the
    // components. The count must stay the same, so those for rows that left the view are gone.
    view.getViewport()->setViewPosition (0, 2000 * 20);
    EXPECT_EQ (content->getNumChildComponents(), visibleRows);
    EXPECT_EQ (content->getChildComponent (0)->getName(), "row Folder 1999"); // row 0 is the root

    view.deleteRootItem();
    view.recalculateIfNeeded();
    EXPECT_EQ (content->getNumChildComponents(), 0);
    EXPECT_EQ (content->getBounds().getHeight(), 0);
}

TEST (FastTreeView, ItemDragsTurnExternalWithCtrlOrAltOrAfterTimeOutside)
{
    // One drag event, with the clock value, the pointer's place and the keys that hold while it is
    // handled.
    struct Step
    {
        juce::uint32 time;
        bool outside;
        int keys;
    };

    struct Case
    {
        const char* label;
        std::vector<Step> steps; // drag events after the one that starts the drag
        int firstExternalStep;   // -1: never
    };

    constexpr auto alt = juce::ModifierKeys::altModifier;
    constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;

    // Time outside must exceed 350 ms: with a start at 1000, the step at 1350 is still inside the
    // limit and the one at 1351 is past it. In the last case the start moves to 1500, so 1700 is
    // too early and 1851 is the first step to count.
    const std::vector<Case> cases{
        {"inside, no keys", {{1000, false, 0}, {5000, false, 0}}, -1},
        {"alt held", {{1000, false, 0}, {1010, false, alt}, {1020, false, 0}}, 1},
        {"ctrl held", {{1000, false, ctrl}}, 0},
        {"outside for more than 350 ms", {{1000, true, 0}, {1350, true, 0}, {1351, true, 0}}, 2},
        {"coming back restarts the time",
         {{1000, true, 0}, {1200, false, 0}, {1500, true, 0}, {1700, true, 0}, {1851, true, 0}},
         4},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SmallTree tree;
        auto* content = tree.view.getContentComponent();
        juce::uint32 now = 0;
        bool outside = false;
        // The clock and the outside test are replaced by local values, so the steps depend neither
        // on real time nor on where the pointer is.
        content->clock = [&] { return now; };
        content->isOutsideApplication = [&] (juce::Point<int>) { return outside; };

        std::vector<int> continuedAt;
        int finished = 0, step = -1;
        // Records the step at which each call came, so the test sees when the drag turned external
        // as well as that it continued on every later step.
        tree.view.continueExternalDrag = [&] (const juce::MouseEvent&) { continuedAt.push_back (step); };
        tree.view.finishExternalDrag = [&] (const juce::MouseEvent&) { ++finished; };

        const juce::Point<int> down (tree.rowX ("A1"), tree.item ("A1")->getItemPosition (false).getY() + 5);
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        content->mouseDown (tree.event (down, left, down, false));
        // The first move is 2 pixels and not flagged as a drag; the second, 8 pixels and flagged,
        // starts the item drag. Neither may count as external.
        content->mouseDrag (tree.event (down.translated (2, 0), left, down, false));
        content->mouseDrag (tree.event (down.translated (8, 0), left, down, true));
        EXPECT_TRUE (continuedAt.empty());

        for (step = 0; step < (int)c.steps.size(); ++step)
        {
            now = c.steps[(size_t)step].time;
            outside = c.steps[(size_t)step].outside;
            content->mouseDrag (tree.event (down.translated (20 + step, 0),
                                            left.withFlags (c.steps[(size_t)step].keys), down, true));
        }

        std::vector<int> expected;
        // Once external, a drag stays external: in the alt case the key is released at step 2, yet
        // steps 1 and 2 are both expected.
        if (c.firstExternalStep >= 0)
            for (int s = c.firstExternalStep; s < (int)c.steps.size(); ++s)
                expected.push_back (s);

        EXPECT_EQ (continuedAt, expected);

        // The release finishes the external drag once, and a drag that stayed inside must not
        // report a finish.
        content->mouseUp (tree.event (down.translated (30, 0), {}, down, true));
        EXPECT_EQ (finished, c.firstExternalStep >= 0 ? 1 : 0);
    }
}

TEST (FastTreeView, ScrollBarsFollowTheScrollbarStyleOption)
{
    struct Case
    {
        juce::var value;
        int thickness;
    };

    // The option can hold a number or text: "1" acts like the number 1, and "style0" gives the
    // same thickness as 0.
    for (const auto& c : std::vector<Case>{{0, 6}, {"1", 10}, {"style0", 6}, {2, 14}})
    {
        SCOPED_TRACE (c.value.toString());
        // Set before the view is made, since the thickness is read right after construction.
        svtest::ScopedAppOption option (SettingsKeys::scrollbar_style, c.value);
        FastTreeView view (nullptr);
        EXPECT_EQ (view.getViewport()->getScrollBarThickness(), c.thickness);
    }

    // A later change of the option reaches a view that exists.
    svtest::ScopedAppOption option (SettingsKeys::scrollbar_style, 2);
    FastTreeView view (nullptr);
    ASSERT_EQ (view.getViewport()->getScrollBarThickness(), 14);
    zel::getAppOptions()->setValue (SettingsKeys::scrollbar_style, 0);
    // The change may arrive through the message loop, so the test keeps running messages until the
    // new thickness shows.
    EXPECT_TRUE (
        svtest::pumpMessagesUntil ([&] { return view.getViewport()->getScrollBarThickness() == 6; }));
}

//==============================================================================
TEST (FastTreeViewScreenshot, FiftyThousandRowsOnTheVirtualDisplay)
{
    // Declared outside the inner block so that it outlives the view; the default is reset below
    // once the view is gone.
    SvLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    {
        FastTreeView view (nullptr, "library");
        const auto selectedColour = juce::Colour (0xff499fac);
        view.setColour (FastTreeView::backgroundColourId, juce::Colour (0xfff4f4f4));
        view.setColour (FastTreeView::selectedItemBackgroundColourId, selectedColour);
        view.setMultiSelectEnabled (true);
        view.setRootItemVisible (false);

        auto* root = makeWideRoot (50000);
        view.setRootItem (root);
        view.setSize (360, 480);
        view.addToDesktop (0);
        view.setVisible (true);
        // The window may appear only after messages have run, so the test waits for it before it
        // scrolls and paints.
        svtest::pumpMessagesUntil ([&] { return view.isShowing(); });

        // With the root hidden, Folder n is on row n up to here. The two rows opened under Folder
        // 24998 push later folders down by two, so row 25002 is Folder 25000.
        asNamed (root->getSubItem (24998))->setOpen (true);
        view.getItemOnRow (24996)->setSelected (true, true);
        view.getItemOnRow (25002)->setSelected (true, false);
        // The view shows 24 rows of 20 pixels, 24985 to 25008, so both selected rows are in the
        // picture.
        view.getViewport()->setViewPosition (0, 24985 * 20);
        svtest::pumpMessagesFor (100);

        EXPECT_EQ (view.getNumRowsInTree(), 50002);
        EXPECT_EQ (view.getContentComponent()->getNumChildComponents(), 0);

        const auto shot = view.createComponentSnapshot (view.getLocalBounds());
        const auto folder = svtest::getTestOutputFolder();
        folder.createDirectory();
        const auto file = folder.getChildFile ("fast_tree.png");
        // FileOutputStream appends to an existing file, so an old picture has to be removed first.
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
        }

        // Two selected rows, 20 pixels each, fill the row width past their indent.
        const auto selectedPixels =
            imagecheck::countPixels (shot, [&] (juce::Colour c) { return c == selectedColour; });
        // The limits are 8000 and 14400 pixels. The upper one is the full width of both rows,
        // which cannot be reached because the indent and the white text are not in this colour.
        EXPECT_GT (selectedPixels, 2 * 20 * 200);
        EXPECT_LT (selectedPixels, 2 * 20 * 360);

        // Text is drawn on rows other than the selected ones.
        const auto darkPixels =
            imagecheck::countPixels (shot, [] (juce::Colour c) { return c.getBrightness() < 0.4f; });
        // Unselected text has a brightness of about 0.24, under the limit of 0.4, whereas the
        // selection colour is at about 0.67 and the background near 0.96.
        EXPECT_GT (darkPixels, 500);

        view.deleteRootItem();
        view.removeFromDesktop();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
