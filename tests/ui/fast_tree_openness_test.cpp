/*
 * Pins down how tree items keep, save, restore and lay out their openness. Openness is a number: 0
 * follows the default, 1 is closed and 2 is open. The tests build a small fixed tree, set openness
 * from short strings such as "root=2 A=1", call one operation on an item and compare the result as
 * text or rectangles. The default openness and the indents come from the owning view, so several
 * cases run both with and without one.
 */
#include <ui/fast_tree_view.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** An item with a name, a row height and a width; folders may hold sub-items. */
class OpennessTreeItem : public FastTreeViewItem
{
public:
    OpennessTreeItem (juce::String itemName, int rowWidth = 100, int rowHeight = 20)
        : name (std::move (itemName)), width (rowWidth), height (rowHeight)
    {
    }

    bool mightContainSubItems() override { return getNumSubItems() > 0; }
    juce::String getUniqueName() const override { return name; }
    int getItemHeight() const override { return height; }
    int getItemWidth() const override { return width; }

    // The new item is handed to this item through addSubItem(); the returned pointer allows
    // chaining, as in root->add ("B")->add ("B0").
    OpennessTreeItem* add (const juce::String& childName, int rowWidth = 100, int rowHeight = 20)
    {
        auto* child = new OpennessTreeItem (childName, rowWidth, rowHeight);
        addSubItem (child);
        return child;
    }

    OpennessTreeItem* sub (int index) { return dynamic_cast<OpennessTreeItem*> (getSubItem (index)); }

    juce::String name;
    int width, height;
};

/** "root" holding "A" (with "A0", "A1"), "B" (with "B0") and "C", optionally owned by a view. */
struct OpennessTree
{
    // openByDefault counts only when inView is true, because the default is a setting of the view.
    explicit OpennessTree (bool inView, bool openByDefault = false)
    {
        root = std::make_unique<OpennessTreeItem> ("root");
        auto* a = root->add ("A");
        a->add ("A0");
        a->add ("A1");
        root->add ("B")->add ("B0");
        root->add ("C");

        if (inView)
        {
            view = std::make_unique<FastTreeView> (nullptr, "tree");
            view->setDefaultOpenness (openByDefault);
            view->setBounds (0, 0, 300, 200);
            view->setRootItem (root.get());
        }
    }

    ~OpennessTree()
    {
        // Detaches the root while both objects are alive. The members then go in reverse order of
        // declaration, the view before the root.
        if (view != nullptr)
            view->setRootItem (nullptr);
    }

    // Walks down from the root, taking the first sub-item whose name equals each step. An empty
    // path gives the root, whose own name is not compared. A step that matches nothing is skipped,
    // so "A/X" gives A rather than null.
    OpennessTreeItem* item (const juce::String& path)
    {
        auto* at = root.get();

        for (auto& step : juce::StringArray::fromTokens (path, "/", {}))
            for (int i = 0; i < at->getNumSubItems(); ++i)
                if (at->sub (i)->name == step)
                {
                    at = at->sub (i);
                    break;
                }

        return at;
    }

    /** Openness of every item, depth first, as "name=openness". */
    juce::String opennessList()
    {
        juce::StringArray list;
        std::function<void (OpennessTreeItem*)> walk = [&] (OpennessTreeItem* i)
        {
            // Writes the stored number, so an item that follows the default shows as 0 even where
            // the default is open.
            list.add (i->name + "=" + juce::String (i->getOpenness()));

            for (int n = 0; n < i->getNumSubItems(); ++n)
                walk (i->sub (n));
        };
        walk (root.get());
        return list.joinIntoString (" ");
    }

    std::unique_ptr<OpennessTreeItem> root;
    std::unique_ptr<FastTreeView> view;
};

// Gives one line without an XML header, so a whole state can be compared with a literal; a null
// state becomes "null".
juce::String xmlText (const juce::XmlElement* e)
{
    if (e == nullptr)
        return "null";

    return e->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

/** Sets the openness of the named items, "path=n" separated by spaces. */
void setOpennesses (OpennessTree& tree, const juce::String& settings)
{
    // "A/A1=2" splits at the "=" into the path "A/A1" and the value 2. An empty string has no
    // tokens and leaves the tree untouched.
    for (auto& setting : juce::StringArray::fromTokens (settings, " ", {}))
        tree.item (setting.upToFirstOccurrenceOf ("=", false, false))
            ->setOpenness (setting.fromFirstOccurrenceOf ("=", false, false).getIntValue());
}
} // namespace

TEST (FastTreeOpenness, SavedStatesFollowTheDefaultOpennessRules)
{
    // Only what differs from the default is saved. With closed as the default, "root=2 A=1 B=2"
    // keeps B and drops A and C. With open as the default, "B=1 A/A1=1" keeps B and A1 as CLOSED;
    // A is written as OPEN only because it has to carry A1, and C is dropped.
    const struct
    {
        const char* what;
        bool inView, openByDefault;
        const char* opennesses; // the root is the item saved
        // When true, a root whose state matches the default may give null; when false, an element
        // is wanted even then.
        bool canReturnNull;
        const char* expected;
    } cases[] = {
        {"closed by default, nothing open: a closed item saves nothing", true, false, "", true, "null"},
        {"closed by default, asked for a result", true, false, "", false, R"(<CLOSED id="root"/>)"},
        {"open items save themselves and their open sub-items only", true, false, "root=2 A=2", true,
         R"(<OPEN id="root"><OPEN id="A"/></OPEN>)"},
        {"closed sub-items are left out when closed is the default", true, false, "root=2 A=1 B=2", true,
         R"(<OPEN id="root"><OPEN id="B"/></OPEN>)"},
        {"open by default, everything open: nothing to save", true, true, "", true, "null"},
        {"open by default, the root still saves when asked", true, true, "", false, R"(<OPEN id="root"/>)"},
        {"open by default, closed items are what differs", true, true, "B=1 A/A1=1", false,
         R"(<OPEN id="root"><OPEN id="A"><CLOSED id="A1"/></OPEN><CLOSED id="B"/></OPEN>)"},
        {"open by default, a closed root", true, true, "root=1", true, R"(<CLOSED id="root"/>)"},
        {"without a view, a closed item saves even with null allowed", false, false, "", true,
         R"(<CLOSED id="root"/>)"},
        {"without a view, open items keep their closed sub-items", false, false, "root=2", true,
         R"(<OPEN id="root"><CLOSED id="A"/><CLOSED id="B"/><CLOSED id="C"/></OPEN>)"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpennessTree tree (c.inView, c.openByDefault);
        setOpennesses (tree, c.opennesses);
        // The temporary that owns the element lives until the end of the full expression, so the
        // pointer from get() is valid inside xmlText().
        EXPECT_EQ (xmlText (tree.root->getOpennessState (c.canReturnNull).get()), c.expected);
    }
}

TEST (FastTreeOpenness, AnItemWithoutANameSavesNothingWhateverItsSubItems)
{
    OpennessTree tree (true);
    // A is open and would normally be saved, which shows that the missing name on the root
    // discards the whole sub-tree.
    setOpennesses (tree, "root=2 A=2 B=1");
    tree.root->name = {};

    EXPECT_EQ (tree.root->getOpennessState (false), nullptr);
    EXPECT_EQ (tree.root->getOpennessState (true), nullptr);

    // A nameless sub-item drops out of its parent's state.
    tree.root->name = "root";
    // Once its name is empty, A can no longer be reached through item(). B is closed like the
    // default, so no child element remains.
    tree.item ("A")->name = {};
    EXPECT_EQ (xmlText (tree.root->getOpennessState (false).get()), R"(<OPEN id="root"/>)");
}

TEST (FastTreeOpenness, RestoringMatchesSubItemsInOrderAndResetsTheRest)
{
    // An OPEN element applies its children to the sub-items with the same id and sets the
    // sub-items it doesn't mention to 0, all the way down. In the second case only B is named, so
    // A, A0 and C drop from 2 to 0, and B0, which B's element leaves out, drops from 1 to 0.
    const struct
    {
        const char* what;
        const char* before;
        const char* xml;
        // Depth-first list of every item, so a change to an item outside the state would show up
        // too.
        const char* after;
    } cases[] = {
        {"a full state", "A/A1=2 B=2", R"(<OPEN id="root"><OPEN id="A"><CLOSED id="A1"/></OPEN><CLOSED id="B"/></OPEN>)",
         "root=2 A=2 A0=0 A1=1 B=1 B0=0 C=0"},
        {"sub-items the state leaves out go back to the default, with their sub-items",
         "A=2 A/A0=2 B=2 B/B0=1 C=2", R"(<OPEN id="root"><OPEN id="B"/></OPEN>)",
         "root=2 A=0 A0=0 A1=0 B=2 B0=0 C=0"},
        {"ids that match no sub-item are ignored", "C=2", R"(<OPEN id="root"><OPEN id="X"/><OPEN id="C"/></OPEN>)",
         "root=2 A=0 A0=0 A1=0 B=0 B0=0 C=2"},
        {"CLOSED closes an open item and leaves its sub-items", "root=2 A=2", R"(<CLOSED id="root"/>)",
         "root=1 A=2 A0=0 A1=0 B=0 B0=0 C=0"},
        {"an element of another name changes nothing", "root=2 A=2", R"(<FOLDED id="root"><OPEN id="B"/></FOLDED>)",
         "root=2 A=2 A0=0 A1=0 B=0 B0=0 C=0"},
        {"a child of another name still takes its sub-item out of the reset", "root=2 A=2",
         R"(<OPEN id="root"><FOLDED id="A"/></OPEN>)", "root=2 A=2 A0=0 A1=0 B=0 B0=0 C=0"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpennessTree tree (true);
        setOpennesses (tree, c.before);
        auto xml = juce::parseXML (c.xml);
        ASSERT_NE (xml, nullptr);
        tree.root->restoreOpennessState (*xml);
        EXPECT_EQ (tree.opennessList(), c.after);
    }
}

TEST (FastTreeOpenness, EqualNamesAreMatchedInOrderAndStatesRoundTrip)
{
    OpennessTree tree (true);
    // The root now has two sub-items called "A". item ("A") finds only the first, so the second is
    // addressed by its index, 2.
    tree.item ("C")->name = "A";
    tree.root->sub (2)->add ("C0");

    // "A" (the first) gets the first element, the second "A" (the former C) the second.
    tree.root->sub (0)->setOpenness (2);
    // Both items start with the opposite of what the XML asks for, 2 and 1 against CLOSED and
    // OPEN, so each has to change for the test to pass.
    tree.root->sub (2)->setOpenness (1);
    auto xml = juce::parseXML (R"(<OPEN id="root"><CLOSED id="A"/><OPEN id="A"/></OPEN>)");
    tree.root->restoreOpennessState (*xml);
    EXPECT_EQ (tree.root->sub (0)->getOpenness(), 1);
    EXPECT_EQ (tree.root->sub (2)->getOpenness(), 2);

    // What is saved restores the same openness on a fresh tree.
    OpennessTree other (true);
    setOpennesses (other, "root=2 A=2 A/A1=2 B=1");
    // The root has a name and null is not allowed, so there is an element to dereference below.
    const auto saved = other.root->getOpennessState (false);
    OpennessTree copy (true);
    copy.root->restoreOpennessState (*saved);
    EXPECT_EQ (copy.opennessList(), "root=2 A=2 A0=0 A1=2 B=0 B0=0 C=0")
        << "B was closed by default, so it saved nothing and reads 0";
}

TEST (FastTreeOpenness, TheRestorerPutsTheOpennessBackWhenItGoes)
{
    OpennessTree tree (true);
    setOpennesses (tree, "root=2 A=2 B=1");
    {
        // The restorer takes the state when it is constructed and applies it in its destructor, at
        // the closing brace. B was set to 1 but comes back as 0: closed is the default here, so B
        // was not in the saved state and is reset like the rest.
        FastTreeViewItem::OpennessRestorer restorer (*tree.root);
        setOpennesses (tree, "A=1 B=2 B/B0=2 C=2");
    }
    EXPECT_EQ (tree.opennessList(), "root=2 A=2 A0=0 A1=0 B=0 B0=0 C=0");

    // Nothing to put back for a nameless item: what changed stays.
    tree.root->name = {};
    {
        FastTreeViewItem::OpennessRestorer restorer (*tree.root);
        // Looking up A still works under a nameless root. A goes in as 2 and stays at 1 after the
        // scope.
        tree.item ("A")->setOpenness (1);
    }
    EXPECT_EQ (tree.item ("A")->getOpenness(), 1);
}

TEST (FastTreeOpenness, TheDeepestOpenParentIsTheTopMostClosedAncestor)
{
    // The search looks for the closed ancestor nearest the root, since that one hides everything
    // below it. With "root=1 A=2" the answer for A1 is the root, although A itself is open. When
    // all ancestors are open, the item itself is returned.
    const struct
    {
        const char* opennesses;
        const char* item;
        const char* expected;
    } cases[] = {
        {"root=2 A=2", "A/A1", "A1"}, {"root=2 A=1", "A/A1", "A"}, {"root=1 A=2", "A/A1", "root"},
        {"root=1 A=1", "A/A1", "root"}, {"root=1", "", "root"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.opennesses << " " << c.item);
        OpennessTree tree (true);
        setOpennesses (tree, c.opennesses);
        auto* found = dynamic_cast<OpennessTreeItem*> (tree.item (c.item)->getDeepestOpenParentItem());
        ASSERT_NE (found, nullptr);
        EXPECT_EQ (found->name, c.expected);
    }
}

TEST (FastTreeOpenness, PositionsIndentFourteenPerLevelFromTheViewsSettings)
{
    // The indent is 14 times the depth, plus 14 when the buttons are shown and minus 14 when the
    // root is hidden. A1 has depth 2, so with both shown it is 28 + 14 = 42. A hidden root without
    // buttons lands at -14, which puts its children at 0.
    const struct
    {
        bool rootVisible, buttonsVisible;
        int rootIndent, childIndent, grandChildIndent;
    } cases[] = {
        {true, true, 14, 28, 42},
        {true, false, 0, 14, 28},
        {false, true, 0, 14, 28},
        {false, false, -14, 0, 14},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "root shown " << c.rootVisible << ", buttons " << c.buttonsVisible);
        OpennessTree tree (true);
        tree.view->setRootItemVisible (c.rootVisible);
        tree.view->setOpenCloseButtonsVisible (c.buttonsVisible);
        setOpennesses (tree, "root=2 A=2");
        // Lays the rows out directly, so the positions don't depend on when the view recalculates.
        tree.root->updatePositions (0);

        EXPECT_EQ (tree.root->getItemPosition (false).getX(), c.rootIndent);
        EXPECT_EQ (tree.item ("B")->getItemPosition (false).getX(), c.childIndent);
        EXPECT_EQ (tree.item ("A/A1")->getItemPosition (false).getX(), c.grandChildIndent);
    }
}

TEST (FastTreeOpenness, UpdatePositionsStacksShownRowsAndSumsHeightsAndWidths)
{
    OpennessTree tree (true);
    setOpennesses (tree, "root=2 A=2");
    tree.item ("A/A1")->height = 30;
    tree.item ("A/A1")->width = 250;
    tree.item ("B")->height = 10;

    tree.root->updatePositions (5);

    // Rows: root 5, A 25, A0 45, A1 65 (30 high), B 95 (10 high, closed), C 105.
    const struct
    {
        const char* item;
        // The height of an item's position covers its own row and the shown rows below it: A has
        // 20 + 20 + 30 = 70, and the root has 20 + 70 + 10 + 20 = 120. B is closed, so B0 adds
        // nothing.
        int y, totalHeight;
    } rows[] = {{"", 5, 120}, {"A", 25, 70}, {"A/A0", 45, 20}, {"A/A1", 65, 30}, {"B", 95, 10}, {"C", 105, 20}};

    for (auto& r : rows)
    {
        SCOPED_TRACE (r.item);
        const auto position = tree.item (r.item)->getItemPosition (false);
        EXPECT_EQ (position.getY(), r.y);
        EXPECT_EQ (position.getHeight(), r.totalHeight);
    }

    // A sub-tree laid out again starts where it is told.
    tree.item ("A")->updatePositions (200);
    // A's own row takes 200 to 220, so its first sub-item starts at 220.
    EXPECT_EQ (tree.item ("A/A0")->getItemPosition (false).getY(), 220);
}

TEST (FastTreeOpenness, ItemRectanglesFillTheViewForNegativeWidthsAndFollowTheScroll)
{
    OpennessTree tree (true);
    setOpennesses (tree, "root=2");
    // A negative width asks for a row that reaches the right edge of the view.
    tree.item ("C")->width = -1;
    tree.view->recalculateIfNeeded();

    const auto viewWidth = tree.view->getViewport()->getViewWidth();
    // C starts at x 28, one level plus the button column, and gets the rest of the view's width.
    // Its y is 60 because root, A and B are 20 high each and A and B are closed.
    EXPECT_EQ (tree.item ("C")->getItemPosition (false), juce::Rectangle<int> (28, 60, viewWidth - 28, 20));
    EXPECT_EQ (tree.item ("B")->getItemPosition (false), juce::Rectangle<int> (28, 40, 100, 20));

    // Relative to the visible top-left, the scroll position is taken off.
    for (int i = 0; i < 30; ++i)
        tree.root->add ("more " + juce::String (i));

    // The layout has to include the new rows before scrolling: 34 rows of 20 make 680 pixels in a
    // view 200 high, which leaves room to move by 50.
    tree.view->recalculateIfNeeded();
    tree.view->getViewport()->setViewPosition (0, 50);
    // The position is read back rather than assumed, and must be above 0 or the comparison below
    // would prove nothing. At 50, B's y becomes 40 - 50 = -10.
    const auto scrolled = tree.view->getViewport()->getViewPosition();
    ASSERT_GT (scrolled.getY(), 0);
    EXPECT_EQ (tree.item ("B")->getItemPosition (true),
               juce::Rectangle<int> (28, 40, 100, 20) - scrolled);

    // Without a view: indents count ancestors only and a negative width gives an empty row.
    OpennessTree loose (false);
    loose.item ("C")->width = -1;
    loose.root->setOpenness (2);
    loose.root->updatePositions (0);
    // Depth 1 gives x 14 with no button column added. There is no view width to fill, so the width
    // is 0, and no scroll position to take off although true is passed.
    EXPECT_EQ (loose.item ("C")->getItemPosition (true), juce::Rectangle<int> (14, 60, 0, 20));
}
