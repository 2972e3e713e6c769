// The launch page: its buttons and their grid by width (narrow columns included), the height it
// asks for and the search box growing, the page's viewport; category buttons finding their tags
// at the click and after a catalogue that arrived late, and never putting a missing tag into
// the query; a recent search taken into the browser's query; the browse buttons' links; when
// the hint shows.

#include "launch_page_fixture.h"

#include <common/sv_scoped_app_option.h>
#include <svsdk/sv_ids.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <set>

using launchtest::buttonLabels;
using launchtest::LaunchPageFixture;

namespace
{
/** Counts the query's change notifications. */
struct QueryWatcher : svsdk::SearchQuery::Listener
{
    // Keeps a reference and stays registered until destroyed, so the query has to outlive the
    // watcher: declare the watcher after the fixture.
    explicit QueryWatcher (svsdk::SearchQuery& q) : query (q) { query.addListener (this); }
    ~QueryWatcher() override { query.removeListener (this); }
    void searchQueryChanged() override { ++changes; }

    svsdk::SearchQuery& query;
    int changes = 0;
};

// Clicks through the message queue and returns once the button's own handler has run. The handler
// is wrapped in one that counts, messages are pumped until the count is 1, and then the original
// is put back. The button needs an onClick already set, since calling an empty std::function
// throws.
void click (SvLaunchButton& button)
{
    int clicks = 0;
    auto previous = button.onClick;
    button.onClick = [&clicks, previous]
    {
        // The real handler runs before the count goes up, so a count of 1 means its work is done,
        // not just begun.
        previous();
        ++clicks;
    };
    button.triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return clicks == 1; }));
    // The wrapper refers to the local clicks, so it must not stay on the button after this
    // function returns.
    button.onClick = previous;
}
} // namespace

//==============================================================================
TEST (LaunchPageLayout, ButtonGridByWidthWithOneCentredColumnWhenNarrow)
{
    // The expected numbers follow from a content column of the width less 30, at most 880, and
    // buttons 100 wide at least 130 apart. At 600 the column is 570: (570 - 100) / 130 gives 3
    // whole steps, so 4 columns, spread (570 - 100) / 3 = 156.7 apart, which rounds to 15, 172,
    // 328, 485. The height is 317 above the grid, 120 for each row, 45 between rows and 97 below:
    // 4 rows give 317 + 480 + 135 + 97 = 1029.
    const struct
    {
        const char* name;
        int width, columns, rows, preferredHeight;
        std::vector<int> firstRowX;
    } cases[] = {
        {"600: a 570 column, 4 columns and 4 rows", 600, 4, 4, 1029, {15, 172, 328, 485}},
        {"full width: 7 columns 130 apart, centred", 1200, 7, 2, 699, {160, 290, 420, 550, 680, 810, 940}},
        {"a 230 column still holds two", 260, 2, 7, 1524, {15, 145}},
        {"under 230: one column, centred", 250, 1, 14, 2679, {75}},
        {"under 100: one column, centred on the column", 110, 1, 14, 2679, {5}},
        {"nothing left but the margins", 20, 1, 14, 2679, {-35}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LaunchPageFixture fixture;
        SvLaunchPageInner inner (fixture.context);
        ASSERT_EQ (inner.getButtons().size(), buttonLabels.size());
        EXPECT_EQ (inner.getPreferredHeight (c.width), c.preferredHeight);
        inner.setSize (c.width, inner.getPreferredHeight (c.width));

        // 20 on top, the logo, 50, Recent Searches (16), 8, the box (46), 127: the first row.
        const auto& buttons = inner.getButtons();
        std::vector<int> firstRowX;
        // A set keeps each top once, so its size is the number of rows and its last element the
        // lowest row.
        std::set<int> rowTops;

        for (int i = 0; i < buttons.size(); ++i)
        {
            EXPECT_EQ (buttons[i]->getBounds().getHeight(), 120);
            EXPECT_EQ (buttons[i]->getBounds().getWidth(), 100);
            rowTops.insert (buttons[i]->getY());

            // With the logo 50 high the parts add up to 317: 20 + 50 + 50 + 16 + 8 + 46 + 127.
            if (buttons[i]->getY() == 317)
                firstRowX.push_back (buttons[i]->getX());
        }

        EXPECT_EQ (firstRowX, c.firstRowX);
        EXPECT_EQ ((int)rowTops.size(), c.rows);
        EXPECT_EQ (*rowTops.rbegin(), 317 + (c.rows - 1) * 165) << "rows 45 apart";
        // A short last row fills from the left on the same columns: with 4 columns the fourteenth
        // button has index 13, and 13 % 4 = 1 puts it at x 172.
        EXPECT_EQ (buttons.getLast()->getX(), c.firstRowX[(size_t)((buttons.size() - 1) % c.columns)]);
    }
}

TEST (LaunchPageLayout, MoreSearchLinesMakeTheContentTallerAndMoveTheButtonsDown)
{
    LaunchPageFixture fixture;
    SvLaunchPageInner inner (fixture.context);
    // The y of 30 is there so that a resize which reset the position to 0 would show up below.
    inner.setBounds (0, 30, 1200, inner.getPreferredHeight (1200));
    ASSERT_EQ (inner.getHeight(), 699) << "one line of search text at full width";
    const auto buttonTop = inner.getButtons()[0]->getY();

    // Two lines more than the one at the start add 25 each: the box grows from 46 to 96, and the
    // content from 699 to 749.
    inner.searchBoxLinesChanged (3);
    EXPECT_EQ (inner.getBounds(), juce::Rectangle<int> (0, 30, 1200, 749)) << "position and width kept";
    EXPECT_EQ (inner.getButtons()[0]->getY(), buttonTop + 50);
    ASSERT_NE (inner.getSearchBox(), nullptr);
    EXPECT_EQ (inner.getSearchBox()->getBounds(), juce::Rectangle<int> (160, 144, 880, 96));
    // Its right edge, 920 + 120 = 1040, is that of the column, 160 + 880. Its y stays 120 because
    // it sits above the box that grew.
    EXPECT_EQ (inner.getRecentSearchesButton().getBounds(), juce::Rectangle<int> (920, 120, 120, 16))
        << "right-aligned to the content column";
}

TEST (LaunchPageLayout, ThePageCentresItsContentOrScrollsItNarrowedForTheScrollBar)
{
    // At 800 the spare 101 pixels are halved and rounded down, so the viewport starts at 50. At
    // 500 it fills the page and the content gives up 10 of its width. 1190 still holds the full
    // 880 column, so the content height stays 699.
    const struct
    {
        const char* name;
        int height;
        juce::Rectangle<int> viewport, inner;
    } cases[] = {
        {"taller than the content: centred", 800, {0, 50, 1200, 699}, {0, 0, 1200, 699}},
        {"lower than the content: scrolls", 500, {0, 0, 1200, 500}, {0, 0, 1190, 699}},
    };

    for (const auto& c : cases)
    {
        LaunchPageFixture fixture;
        SvLaunchPage page (fixture.context, fixture.commandManager);
        page.setSize (1200, c.height);
        EXPECT_EQ (page.getViewport().getBounds(), c.viewport) << c.name;
        EXPECT_EQ (page.getInner().getBounds(), c.inner) << c.name;
    }
}

//==============================================================================
TEST (LaunchPage, IsTheSearchTabThatCannotBeClosedOrMoved)
{
    LaunchPageFixture fixture;
    SvLaunchPage page (fixture.context, fixture.commandManager);

    EXPECT_EQ (page.getTitle(), "Search");
    EXPECT_EQ (page.getName(), "Launch Page");
    EXPECT_FALSE (page.canBeClosed());
    EXPECT_TRUE (page.isTabFixed());
    EXPECT_EQ (page.getComponent(), &page);
    EXPECT_EQ (page.getNextCommandTarget(), nullptr);

    juce::StringArray labels, names;

    for (auto* button : page.getInner().getButtons())
    {
        labels.add (button->getLabel());
        names.add (button->getName());
    }

    EXPECT_EQ (labels, buttonLabels);
    // The component name is a fixed prefix followed by the label.
    EXPECT_EQ (names[1], "SearchTagBtnDrums");
    EXPECT_EQ (page.getInner().getRecentSearchesButton().getName(), "RecentSearchesButton");
}

TEST (LaunchPage, CategoryTagsAreFoundAfterACatalogueThatArrivedLate)
{
    LaunchPageFixture fixture;
    QueryWatcher watcher (fixture.query);
    SvLaunchPageInner inner (fixture.context);
    auto& drums = *inner.findButton ("Drums");
    auto& mallet = *inner.findButton ("Mallet");

    // Made before the catalogue has loaded: nothing to bind, and a click changes nothing.
    EXPECT_TRUE (drums.getBoundTag().isNull());
    click (drums);
    // That nothing happens cannot be waited for, so messages are pumped for a while to give a late
    // notification the chance to arrive before the count is checked.
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (watcher.changes, 0);
    EXPECT_TRUE (fixture.query.getIncludedTags().empty()) << "the null uuid never goes into the query";

    // The catalogue arrives (spelled in its own case); the buttons hear of it.
    const auto tags = fixture.addInstrumentTags ({"drums", "Bass"});
    // The buttons rebind when the catalogue's change message is delivered, not inside addTag, so
    // messages have to be pumped first. "drums" matches the label "Drums" because case is ignored.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !drums.getBoundTag().isNull(); }));
    EXPECT_EQ (drums.getBoundTag(), tags[0]);
    EXPECT_EQ (inner.findButton ("Bass")->getBoundTag(), tags[1]);
    EXPECT_TRUE (mallet.getBoundTag().isNull());

    click (drums);
    // The query tells its listeners through the message loop too, so the count is waited for.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return watcher.changes == 1; }));
    EXPECT_EQ (fixture.query.getIncludedTags(), std::vector<juce::Uuid>{tags[0]});

    // A label the catalogue still lacks does nothing.
    click (mallet);
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (watcher.changes, 1);
    EXPECT_EQ (fixture.query.getIncludedTags(), std::vector<juce::Uuid>{tags[0]});

    const auto record = SvLaunchPageInner::makeMissingTagRecord ("Mallet");
    EXPECT_EQ (record.level, Criticality::warning);
    EXPECT_EQ (record.properties["additional_data"], "Mallet");
}

TEST (LaunchPage, TheTagIsLookedUpAgainAtTheClick)
{
    LaunchPageFixture fixture;
    const auto first = fixture.addInstrumentTags ({"Guitar"});
    SvLaunchPageInner inner (fixture.context);
    auto& guitar = *inner.findButton ("Guitar");
    ASSERT_EQ (guitar.getBoundTag(), first[0]);

    // The tag is replaced, and the click comes before the catalogue's announcement is delivered.
    fixture.catalogue.get()->removeTag (first[0]);
    // Same name but a fresh uuid, so a button still holding the old binding would put first[0]
    // into the query.
    const auto second = fixture.addInstrumentTags ({"Guitar"});
    // Calls the handler directly: the click helper pumps messages, which could deliver the
    // announcement first and rebind the button before the click looks the tag up.
    guitar.onClick();
    EXPECT_EQ (guitar.getBoundTag(), second[0]);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !fixture.query.getIncludedTags().empty(); }));
    EXPECT_EQ (fixture.query.getIncludedTags(), std::vector<juce::Uuid>{second[0]});
}

TEST (LaunchPage, AStoredSearchBecomesTheBrowsersQueryInPlace)
{
    LaunchPageFixture fixture;
    const auto tags = fixture.addInstrumentTags ({"Synth"});
    SvLaunchPageInner inner (fixture.context);
    QueryWatcher watcher (fixture.query);

    svsdk::SearchQuery stored (nullptr, fixture.catalogue.get());
    stored.setProperty (svsdk::Ids::string, "warm pad");
    // State 1 marks the tag as included, which is why it is expected among the included tags
    // below.
    stored.setTagState (tags[0], 1);
    inner.openStoredSearch (stored.toValueTree());

    // Others hold a pointer to this query object, so the stored search has to be copied into it;
    // swapping in another object would leave them on the old one.
    EXPECT_EQ (fixture.search.query, &fixture.query) << "the search box keeps its query";
    EXPECT_EQ (fixture.query.getProperty (svsdk::Ids::string).toString(), "warm pad");
    EXPECT_EQ (fixture.query.getIncludedTags(), std::vector<juce::Uuid>{tags[0]});
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return watcher.changes > 0; })) << "the browser is told";
}

TEST (LaunchPage, BrowseButtonsFollowTheStoreAddressesFromTheLaunchPage)
{
    LaunchPageFixture fixture;
    SvLaunchPageInner inner (fixture.context);

    click (*inner.findButton ("Browse Packs"));
    click (*inner.findButton ("Browse Collections"));

    using Link = std::pair<juce::String, juce::String>;
    // Each pair is the link and the source it was followed from, in click order.
    EXPECT_EQ (fixture.links, (std::vector<Link>{{"sonivault://products", "Launch Page"},
                                                 {"sonivault://collections", "Launch Page"}}));
    EXPECT_TRUE (fixture.query.getIncludedTags().empty());
}

TEST (LaunchPage, HintShowsOnlyBeforeTheTagViewWasOpenedAndWithoutASidebar)
{
    const struct
    {
        bool tagViewOpened;
        const char* sidebar;
        bool shown;
    } cases[] = {
        {false, "no", true},
        {true, "no", false},
        {false, "suggestions", false},
        {true, "suggestions", false},
    };

    for (const auto& c : cases)
    {
        // The option and the sidebar are both set before the page is built, because the hint is
        // checked right after construction with no messages pumped between.
        svtest::ScopedAppOption opened (SettingsKeys::has_opened_tag_view, c.tagViewOpened);
        LaunchPageFixture fixture;
        fixture.sidebar = c.sidebar;
        SvLaunchPage page (fixture.context, fixture.commandManager);
        EXPECT_EQ (page.isHintShown(), c.shown) << c.tagViewOpened << " " << c.sidebar;
    }
}
