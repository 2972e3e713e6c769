// The tag row of result cells: where chips and the "more" button go, which chips survive a new
// tag list, the search and exclude actions of a chip's menu, the painter for rows without
// components, and the renderer handing a kept row the next item's tags.

#include "results_cell_test_support.h"
#include "results_test_fixture.h"

#include <common/sv_test_support.h>
#include <results/results_state_cell.h>
#include <results/results_tag_row.h>
#include <svsdk/sv_search_query.h>

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

struct TagRowLayoutCase
{
    const char* name;
    std::vector<int> widths;
    int width, height;
    std::vector<Rect> chips;
    Rect moreButton;
};

TEST (TagRowLayout, ChipsFitWithRoomForTheMoreButton)
{
    const TagRowLayoutCase cases[] = {
        // 40 + 40 ends at 80, not beyond 100 - 20; the third would end at 120.
        {"three of 40 in 100", {40, 40, 40}, 100, 20, {{0, 0, 40, 20}, {40, 0, 40, 20}, {}}, {80, 0, 20, 20}},
        {"last chip may use the button's room", {40, 60}, 100, 20, {{0, 0, 40, 20}, {40, 0, 60, 20}}, {}},
        {"one too wide", {150}, 100, 20, {{}}, {0, 0, 20, 20}},
        {"low row", {30, 30}, 200, 12, {{0, 0, 30, 12}, {30, 0, 30, 12}}, {}},
        {"tall row centres 20-pixel chips", {30}, 200, 30, {{0, 5, 30, 20}}, {}},
        {"once hidden, later chips stay hidden",
         {40, 70, 10},
         100,
         20,
         {{0, 0, 40, 20}, {}, {}},
         {40, 0, 20, 20}},
        {"no tags", {}, 100, 20, {}, {}},
    };

    for (const auto& c : cases)
    {
        const auto layout = TagComponentRow::computeLayout (c.widths, c.width, c.height);
        EXPECT_EQ (layout.chips, c.chips) << c.name;
        EXPECT_EQ (layout.moreButton, c.moreButton) << c.name;
    }
}

class TagRowTest : public ::testing::Test
{
protected:
    resultstest::FixedWidthTagLookAndFeel look;
    const juce::Uuid a, b, c;
};

TEST_F (TagRowTest, ComponentsFollowTheLayoutAndSetTagsKeepsUnchangedChips)
{
    look.order = {{a, 1}, {b, 2}, {c, 3}};
    TagComponentRow row (nullptr, &look, {{c, 1}, {a, 1}, {b, 1}});
    row.setBounds (0, 0, 100, 20);
    row.setTags (row.getTags()); // sorts into the tag order

    ASSERT_EQ (row.getNumChips(), 3);
    EXPECT_EQ (row.getChip (0)->getEntry().tag, a);
    EXPECT_EQ (row.getChip (2)->getEntry().tag, c);
    EXPECT_TRUE (row.getChip (1)->isVisible());
    EXPECT_EQ (row.getChip (1)->getBounds(), Rect (40, 0, 40, 20));
    EXPECT_FALSE (row.getChip (2)->isVisible());
    EXPECT_TRUE (row.getMoreTagsButton().isVisible());
    EXPECT_EQ (row.getMoreTagsButton().getBounds(), Rect (80, 0, 20, 20));
    EXPECT_EQ (row.getCallOutWidth(), 121);

    std::vector<juce::Component::SafePointer<juce::Component>> before;

    for (int i = 0; i < row.getNumChips(); ++i)
        before.emplace_back (row.getChip (i));

    // The same list keeps every chip object.
    row.setTags ({{a, 1}, {b, 1}, {c, 1}});

    for (int i = 0; i < row.getNumChips(); ++i)
        EXPECT_EQ (row.getChip (i), before[(size_t)i].getComponent());

    // A changed count replaces only that chip; the others stay where they were made.
    row.setTags ({{a, 1}, {b, 5}, {c, 1}});
    ASSERT_EQ (row.getNumChips(), 3);
    EXPECT_EQ (before[0].getComponent(), row.getChip (0));
    EXPECT_EQ (before[1].getComponent(), nullptr);
    EXPECT_EQ (row.getChip (1)->getEntry().count, 5);
    EXPECT_EQ (row.getChip (1)->getParentComponent(), &row);
    EXPECT_EQ (before[2].getComponent(), row.getChip (2));

    // Fewer tags: the line fits and the more button goes.
    row.setTags ({{b, 5}});
    ASSERT_EQ (row.getNumChips(), 1);
    EXPECT_TRUE (row.getChip (0)->isVisible());
    EXPECT_FALSE (row.getMoreTagsButton().isVisible());
}

class CountingQueryListener : public svsdk::SearchQuery::Listener
{
public:
    void searchQueryChanged() override { ++changes; }
    int changes = 0;
};

TEST_F (TagRowTest, MenuSearchesForOrExcludesTheTagOnce)
{
    look.names[a] = "Kick";
    svsdk::SearchQuery query (nullptr, nullptr);
    CountingQueryListener listener;
    query.addListener (&listener);

    TagComponentRow row (&query, &look, {{a, 1}});
    const auto menu = row.createTagMenu (a);
    juce::StringArray texts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);

    EXPECT_EQ (texts, juce::StringArray ({"Search for Kick", "Exclude Kick from search"}));

    row.searchForTag (a);
    EXPECT_EQ (query.getTagState (a), 1);

    row.excludeTag (a);
    EXPECT_EQ (query.getTagState (a), 3);
    svtest::deliverPendingMessages();
    const auto changesAfterExclude = listener.changes;
    EXPECT_GT (changesAfterExclude, 0);

    // Excluding an excluded tag changes nothing and tells nobody.
    row.excludeTag (a);
    svtest::deliverPendingMessages();
    EXPECT_EQ (listener.changes, changesAfterExclude);
    query.removeListener (&listener);
}

TEST_F (TagRowTest, PainterStopsWhereTheRowShowsTheMoreButton)
{
    const std::vector<TagEntry> tags{{a, 1}, {b, 1}, {c, 1}};
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    {
        juce::Graphics g (image);
        TagComponentRow::drawTagList (g, {0, 0, 100, 20}, tags, &look);
    }

    // Two chips of 40 drawn, the third replaced by the glyph; nothing right of the rectangle.
    EXPECT_EQ (look.drawCount, 2);
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (70, 10), juce::Colours::red);
    EXPECT_NE (image.getPixelAt (90, 10), juce::Colours::red);

    // The painter clips to its rectangle within a larger image.
    juce::Image wide (juce::Image::ARGB, 200, 20, true);
    look.drawCount = 0;
    look.widths[a] = 150;
    {
        juce::Graphics g (wide);
        TagComponentRow::drawTagList (g, {10, 0, 100, 20}, {{a, 1}}, &look);
    }
    EXPECT_EQ (look.drawCount, 0);
}

class TagRowRendererTest : public resultstest::ResultsFixture
{
};

TEST_F (TagRowRendererTest, RendererReusesTagRowsOfTagColumnsOnly)
{
    resultstest::FixedWidthTagLookAndFeel look;
    ResultsCellRenderer renderer (services, nullptr, nullptr);
    renderer.tagLookAndFeel = &look;

    auto first = addItem ("One.wav", false);
    auto second = addItem ("Two.wav", false);
    first.assignTag (kickTag);

    std::unique_ptr<juce::Component> cell (renderer.refreshComponentForCell (
        first, ResultsCellRenderer::allTagsColumn, nullptr, false, nullptr, {}));
    auto* row = dynamic_cast<TagComponentRow*> (cell.get());
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getTags(), (std::vector<TagEntry>{{kickTag, 1}}));

    // Kept for the next row's item, with that item's tags (none).
    svtest::deliverPendingMessages();
    EXPECT_EQ (renderer.refreshComponentForCell (second, ResultsCellRenderer::allTagsColumn, row, false,
                                                 nullptr, {}),
               row);
    EXPECT_TRUE (row->getTags().empty());

    // The first group column (instruments) holds the kick tag; the second group none of it.
    svtest::deliverPendingMessages();
    EXPECT_EQ (renderer.refreshComponentForCell (first, 1000, row, false, nullptr, {}), row);
    EXPECT_EQ (row->getTags(), (std::vector<TagEntry>{{kickTag, 1}}));
    EXPECT_EQ (renderer.refreshComponentForCell (first, 1001, row, false, nullptr, {}), row);
    EXPECT_TRUE (row->getTags().empty());

    // Any other column makes its own component and the row goes.
    juce::Component::SafePointer<juce::Component> watch (row);
    std::unique_ptr<juce::Component> state (renderer.refreshComponentForCell (
        first, ResultsCellRenderer::stateColumn, cell.release(), false, nullptr, {}));
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_NE (dynamic_cast<CloudItemLocationFlagsComponent*> (state.get()), nullptr);
}
} // namespace
