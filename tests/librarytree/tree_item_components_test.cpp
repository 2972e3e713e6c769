/*
 * Checks the components that draw one row of the library tree: label font, note text, dimming,
 * cells and column areas, and what is left of them once their row is gone. The fixture builds a
 * fresh host before each test, and the row components are made on the stack from that host, an
 * item and a row that may be null. Tests that need real parent and child rows go through showRoot,
 * which puts a folder into the host's view and opens it so that its sub-items can be fetched.
 * Changes to the header are awaited by pumping messages, not checked at once.
 */
#include "library_tree_test_fixture.h"

#include <common/sv_message_pump.h>

#include <librarytree/sv_tree_item_components.h>

namespace
{
using librarytreetest::LibraryFixture;
using librarytreetest::TestTreeHost;

constexpr auto componentsUserContent = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;
constexpr auto componentsAnalysis = (juce::uint64)1 << CloudItemFlags::ANALYSIS_BIT_1;

class TreeItemComponents : public LibraryFixture
{
protected:
    void SetUp() override { host = std::make_unique<TestTreeHost> (services); }

    void TearDown() override
    {
        // The view keeps a plain pointer to its root item, so it must let go before the item is
        // destroyed. The host goes last because the item was built on it.
        host->view.setRootItem (nullptr);
        root.reset();
        host.reset();
    }

    /** A view whose root row shows the folder, open. */
    SvTreeItem& showRoot (const CloudItem& folder)
    {
        // Call this once per test: assigning root destroys the former item while the view still
        // points to it.
        root = std::make_unique<SvTreeItem> (folder, nullptr, *host);
        host->view.setRootItem (root.get());
        root->setOpen (true);
        return *root;
    }

    std::unique_ptr<TestTreeHost> host;
    std::unique_ptr<SvTreeItem> root;
};

TEST (TreeItemComponentFonts, LabelFontFollowsTheRowHeight)
{
    const juce::Font current (13.0f);

    struct Case
    {
        int height;
        juce::String family, style;
        float fontHeight;
    };

    // Heights 20 and 30 keep the current font at 13, 40 and 50 raise it to 16 in the same
    // typeface, and 60 changes the typeface as well.
    const Case cases[] = {{20, current.getTypefaceName(), current.getTypefaceStyle(), 13.0f},
                          {30, current.getTypefaceName(), current.getTypefaceStyle(), 13.0f},
                          {40, current.getTypefaceName(), current.getTypefaceStyle(), 16.0f},
                          {50, current.getTypefaceName(), current.getTypefaceStyle(), 16.0f},
                          {60, "Montserrat", "Semibold", 18.0f}};

    for (const auto& c : cases)
    {
        const auto font = SvTreeItemComponentMinimal::getLabelFont (c.height, current);
        EXPECT_EQ (font.getTypefaceName(), c.family) << c.height;
        EXPECT_EQ (font.getTypefaceStyle(), c.style) << c.height;
        EXPECT_FLOAT_EQ (font.getHeight(), c.fontHeight) << c.height;
    }
}

TEST_F (TreeItemComponents, MinimalRowNotesRunTogetherNewFirst)
{
    struct Case
    {
        int daysAgo;
        juce::uint64 flags;
        const char* expected;
    };

    // The age limit for NEW lies between 6 and 8 days. The first case meets both conditions and
    // shows that nothing separates the two notes.
    const Case cases[] = {{6, componentsAnalysis, "NEW(awaiting analysis)"},
                          {8, componentsAnalysis, "(awaiting analysis)"},
                          {1, 0, "NEW"},
                          {30, 0, ""}};

    auto folder = addFolder ("Folder");
    // The first factor is 64 bits wide because 30 days are 2,592,000,000 ms, more than a signed
    // 32-bit number holds.
    const auto day = (juce::int64)24 * 60 * 60 * 1000;

    for (const auto& c : cases)
    {
        auto file = addFile ("f.wav", folder.getUuid(), c.flags);
        ASSERT_TRUE (file.setAttribute ("added_date", juce::String (juce::Time::currentTimeMillis() - c.daysAgo * day)));
        SvTreeItemComponentMinimal row (nullptr, *host, file);
        EXPECT_EQ (row.getNoteText(), c.expected) << c.daysAgo << " days";
    }
}

TEST_F (TreeItemComponents, HiddenAndUnshownUserContentRowsAreDimmed)
{
    auto folder = addFolder ("Folder");

    struct Case
    {
        const char* description;
        juce::uint64 flags;
        bool showAllUserContent;
        bool expected;
    };

    // The hidden flag dims a row even while all user content is shown; the user content flag dims
    // it only while that setting is off.
    const Case cases[] = {{"a catalogue entry", 0, false, false},
                          {"a hidden entry", SvTreeItem::hiddenFlag, true, true},
                          {"user content of a root not shown", componentsUserContent, false, true},
                          {"user content while every root is shown", componentsUserContent, true, false}};

    for (const auto& c : cases)
    {
        library.setShowHidden (c.showAllUserContent);
        auto file = addFile ("f.wav", folder.getUuid(), c.flags);
        SvTreeItemComponent row (nullptr, *host, file);
        EXPECT_EQ (row.isDimmed(), c.expected) << c.description;
    }
}

TEST_F (TreeItemComponents, CellsFollowTheVisibleColumns)
{
    auto folder = addFolder ("Folder");
    addFile ("kick.wav", folder.getUuid());
    auto& shown = showRoot (folder);
    auto* fileRow = dynamic_cast<SvTreeItem*> (shown.getSubItem (0));
    ASSERT_NE (fileRow, nullptr);

    SvTreeItemComponent row (fileRow, *host, fileRow->getItem());
    ASSERT_NE (row.getCell (1), nullptr); // the NAME column is a component
    EXPECT_EQ (row.getCell (1)->getParentComponent(), &row);

    host->header.setColumnVisible (1, false);
    // The cell is polled while messages run, as the row need not have followed the header by the
    // time setColumnVisible returns.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return row.getCell (1) == nullptr; }));
    EXPECT_TRUE (row.getColumnArea (1).isEmpty());

    host->header.setColumnVisible (1, true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return row.getCell (1) != nullptr; }));
    EXPECT_TRUE (row.getCell (1)->isVisible());
}

TEST_F (TreeItemComponents, DeepRowsClipColumnsAtTheLeftEdge)
{
    auto top = addFolder ("Top");
    auto middle = addFolder ("Middle", top.getUuid());
    addFolder ("Other", top.getUuid()); // two children: Middle does not open by itself
    addFile ("deep.wav", middle.getUuid());

    auto& shown = showRoot (top);
    auto* middleRow = dynamic_cast<SvTreeItem*> (shown.getSubItem (0));
    ASSERT_NE (middleRow, nullptr);
    middleRow->setOpen (true);
    auto* deepRow = dynamic_cast<SvTreeItem*> (middleRow->getSubItem (0));
    ASSERT_NE (deepRow, nullptr);

    // Narrower than the indent of 42, so that column 1 ends before the row's own content begins.
    host->header.setColumnWidth (1, 30);
    SvTreeItemComponent row (deepRow, *host, deepRow->getItem());

    // Indent: 14 for the visible root, 14 for each of the two parents.
    EXPECT_EQ (row.getColumnArea (1), juce::Rectangle<int> (0, 0, 0, 20));
    // Column 2 starts at 30, which is 12 left of the indent, so its left edge is clipped to 0 and
    // 48 of its 60 pixels remain. Column 1 would span -42 to -12 and keeps no width.
    EXPECT_EQ (row.getColumnArea (2), juce::Rectangle<int> (0, 0, 60 - 12, 20));
}

TEST_F (TreeItemComponents, ARowOutlivedByItsComponentShowsNothing)
{
    auto folder = addFolder ("Folder");
    auto file = addFile ("kick.wav", folder.getUuid());
    auto orphanRow = std::make_unique<SvTreeItem> (file, nullptr, *host);

    SvTreeItemComponent full (orphanRow.get(), *host, file);
    SvTreeItemComponentMinimal minimal (orphanRow.get(), *host, file);
    // Both need a size, since the images below take theirs from it and pixel (10, 10) must lie
    // inside.
    full.setSize (260, 20);
    minimal.setSize (260, 40);
    orphanRow.reset();

    EXPECT_EQ (full.getRow(), nullptr);
    EXPECT_TRUE (full.getColumnArea (1).isEmpty());

    // Neither paints once its row has gone: the images stay fully transparent.
    for (juce::Component* component : {(juce::Component*)&full, (juce::Component*)&minimal})
    {
        component->setOpaque (false);
        // The last argument clears the image, so alpha at the tested pixel could only come from
        // paint.
        juce::Image image (juce::Image::ARGB, component->getWidth(), component->getHeight(), true);
        juce::Graphics g (image);
        component->paint (g);
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    }
}
} // namespace
