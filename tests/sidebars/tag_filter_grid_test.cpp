// The tag filter: which tags of a tab get buttons and in what order, which become headings, the
// column layout and sideways scrolling, the buttons' colours and clicks, and the genres tab's
// first-steps event.

#include <ui/image_checks.h>

#include <common/sv_test_support.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_message_manager.h>
#include <sidebars/tagfilter/sv_tag_filter_component.h>
#include <svsdk/tag_test_helpers.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace tagfiltergridtest
{
using Cell = SvTagFilterComponent::Cell;
using R = juce::Rectangle<int>;

/** A click, the holder's update and the query's notice each take a trip through the queue. */
void settle()
{
    // Three trips are needed at most for a click; the fourth round is a spare one.
    for (int i = 0; i < 4; ++i)
        svtest::deliverPendingMessages();
}

/** A small catalogue: three tabs' categories plus the two that never get a tab. */
class TagGridCatalogue
{
public:
    // Parents are added before their children, because a parent given by name is looked up among
    // the tags added so far.
    TagGridCatalogue()
    {
        add (SpecialUuids::tagTreeSystemLocation, SpecialUuids::tagTreeRoot, "System Tags", 0);
        add (SpecialUuids::instrumentCategory, SpecialUuids::tagTreeSystemLocation, "INSTRUMENT", 0);
        add (SpecialUuids::genreCategory, SpecialUuids::tagTreeSystemLocation, "GENRE", 0);
        add (SpecialUuids::labelCategory, SpecialUuids::tagTreeSystemLocation, "LABEL", 0);
        add (SpecialUuids::keyCategory, SpecialUuids::tagTreeSystemLocation, "KEY", 0);
        add (SpecialUuids::contentTypeCategory, SpecialUuids::tagTreeSystemLocation, "CONTENT TYPE", 0);

        // Added out of their grid order on purpose; Kick and Snare share one position.
        add ("Bass", SpecialUuids::instrumentCategory, 8);
        add ("Sub Bass", "Bass", 9);
        add ("Percussion", SpecialUuids::instrumentCategory, 3);
        add ("Snare", "Percussion", 4);
        add ("Kick", "Percussion", 4);
        add ("Hi-Hat", "Percussion", 5);
        add ("Closed Hat", "Hi-Hat", 6);
        add ("Synth", SpecialUuids::instrumentCategory, 1);
        add ("Lead", "Synth", 2);
        add ("House", SpecialUuids::genreCategory, 20);
        add ("Techno", SpecialUuids::genreCategory, 21);
        add ("Label A", SpecialUuids::labelCategory, 30);
        add ("Sub Label", "Label A", 31);
        add ("C", SpecialUuids::keyCategory, 40);
        add ("Loop", SpecialUuids::contentTypeCategory, 50);
    }

    // Uses at(), so a misspelt name throws instead of quietly making a new id that matches no tag.
    juce::Uuid operator[] (const juce::String& name) const { return uuids.at (name); }

    svsdk::TagManager& get() { return *catalogue.get(); }

    std::vector<juce::Uuid> tags (std::initializer_list<const char*> names) const
    {
        std::vector<juce::Uuid> result;

        for (auto* name : names)
            result.push_back (uuids.at (name));

        return result;
    }

private:
    // The other two overloads end here. Each id is recorded under its name, which later calls use
    // to find a parent, so names must be unique across the whole catalogue, categories included.
    void add (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name, int gridOrder)
    {
        auto tag = svtagtest::makeTag (uuid, parent, name);
        tag.gridSortOrder = gridOrder;
        catalogue.get()->addTag (tag, false);
        uuids[name] = uuid;
    }

    void add (const juce::String& name, const juce::Uuid& parent, int gridOrder)
    {
        add (juce::Uuid(), parent, name, gridOrder);
    }

    // Chosen when the parent is a string literal. at() throws if that parent has not been added
    // yet.
    void add (const juce::String& name, const char* parentName, int gridOrder)
    {
        add (juce::Uuid(), uuids.at (parentName), name, gridOrder);
    }

    svtagtest::HandMadeCatalogue catalogue;
    std::map<juce::String, juce::Uuid> uuids;
};

class TagFilterGridTest : public ::testing::Test
{
protected:
    // Makes a filter as if a search had found items with these tags. The filter works on the
    // fixture's query, cache and bus, so changing those later reaches every filter that is still
    // alive.
    std::unique_ptr<SvTagFilterComponent> makeFilter (std::initializer_list<const char*> resultTags)
    {
        // The cache announces a change later, on the message thread: delivered after the filter
        // is made, it would rebuild the grids and leave a test holding deleted buttons.
        cache.setAvailableTags (tags.tags (resultTags));
        settle();
        auto filter = std::make_unique<SvTagFilterComponent> (tags.get(), query, cache, &bus);
        // The grids need a real height, since under 30 pixels the column layout places nothing.
        filter->setSize (600, 200);
        return filter;
    }

    // Turns a grid into a list that can be compared in one go, with "#" in front of headings: a
    // Synth heading above a plain Lead reads {"#Synth", "Lead"}.
    static juce::StringArray describe (const SvTagFilterComponent::Grid& grid)
    {
        juce::StringArray shown;

        for (auto* button : grid.getButtons())
            shown.add ((button->isHeading ? "#" : "") + button->getDisplayText());

        return shown;
    }

    TagGridCatalogue tags;
    svsdk::SearchQuery query{nullptr, &tags.get()};
    svsdk::TagStateCache cache;
    SimpleMessageManager bus;
};

//==============================================================================
TEST (TagFilterColumns, CellsFillColumnsTopDownAndNeverLeaveAHeadingAtAColumnsFoot)
{
    // Cells are 15 high and start 17 from the top and left. The next one down is 17 lower, and a
    // heading that is not at the top gets 8 more: after a cell at 51 it lands on 51 + 17 + 8 = 76.
    // At height 120 the cell below it, from 93 to 108, still fits, so the heading stays. At height
    // 100 it does not, so the heading opens the next column although it would fit by itself.
    const struct
    {
        const char* what;
        int height;
        // Each cell is its width followed by whether it is a heading.
        std::vector<Cell> cells;
        // Columns are 6 apart. The first counts as at least 80 wide once another follows, so the
        // second starts at 17 + 80 + 6 = 103. A later column gets that minimum only with two or
        // more cells: two cells of 20 put the third column at 103 + 80 + 6 = 189, a single one at
        // 103 + 20 + 6 = 129. A cell of 120 puts the next column at 17 + 120 + 6 = 143.
        std::vector<R> expected;
        // The full width with a margin of 17 on the right. The last column counts with its widest
        // cell and not with the minimum of 80: 17 + 50 + 17 = 84 for the single column, 189 + 20 +
        // 17 = 226 for three.
        int total;
    } cases[] = {
        {"under 30 px nothing is laid out", 29, {{50, false}}, {}, 0},
        {"no cells", 200, {}, {}, 0},
        {"one column, 2 px apart", 200, {{50, false}, {30, false}}, {{17, 17, 50, 15}, {17, 34, 30, 15}}, 84},
        {"a heading with room for a cell below stays",
         120,
         {{40, true}, {40, false}, {40, false}, {40, true}, {40, false}},
         {{17, 17, 40, 15}, {17, 34, 40, 15}, {17, 51, 40, 15}, {17, 76, 40, 15}, {17, 93, 40, 15}},
         74},
        {"a heading without room below opens the next column",
         100,
         {{40, true}, {40, false}, {40, false}, {40, true}, {40, false}},
         {{17, 17, 40, 15}, {17, 34, 40, 15}, {17, 51, 40, 15}, {103, 17, 40, 15}, {103, 34, 40, 15}},
         160},
        {"a plain cell in the same place stays",
         100,
         {{40, true}, {40, false}, {40, false}, {40, false}, {40, false}},
         {{17, 17, 40, 15}, {17, 34, 40, 15}, {17, 51, 40, 15}, {17, 68, 40, 15}, {103, 17, 40, 15}},
         160},
        {"a lone narrow cell makes a narrow column; two make one of 80",
         60,
         {{20, false}, {20, false}, {20, false}, {20, false}, {20, false}},
         {{17, 17, 20, 15}, {17, 34, 20, 15}, {103, 17, 20, 15}, {103, 34, 20, 15}, {189, 17, 20, 15}},
         226},
        {"single cells per column stay as narrow as they are",
         40,
         {{20, false}, {20, false}, {20, false}},
         {{17, 17, 20, 15}, {103, 17, 20, 15}, {129, 17, 20, 15}},
         166},
        {"a wide cell widens its column", 60, {{120, false}, {20, false}, {20, false}},
         {{17, 17, 120, 15}, {17, 34, 20, 15}, {143, 17, 20, 15}}, 180},
    };

    for (const auto& c : cases)
    {
        // Starts with a stale rectangle, so the cases that expect no bounds also prove that the
        // call empties the list.
        std::vector<R> bounds{{1, 1, 1, 1}};
        EXPECT_EQ (SvTagFilterComponent::layOutColumns (c.cells, c.height, bounds), c.total) << c.what;
        EXPECT_EQ (bounds, c.expected) << c.what;
    }
}

//==============================================================================
TEST_F (TagFilterGridTest, ButtonsFollowGridOrderAndHeadingsNeedAvailableTagsBelowThem)
{
    // Directly below the instruments root a tag is a heading even with nothing under it, as Bass
    // is in the first case, where Sub Bass is not among the results. Deeper tags need an available
    // tag below them: Hi-Hat is plain in the first case and a heading once Closed Hat is there.
    // Ancestors such as Synth and Percussion get buttons without being results themselves.
    const struct
    {
        const char* what;
        std::initializer_list<const char*> results;
        const char* tab;
        juce::StringArray expected;
    } cases[] = {
        {"result tags and their ancestors, ties in insertion order",
         {"Lead", "Kick", "Snare", "Hi-Hat", "Bass"},
         "INSTRUMENT",
         {"#Synth", "Lead", "#Percussion", "Snare", "Kick", "Hi-Hat", "#Bass"}},
        {"a deeper tag heads when a result lies below it",
         {"Lead", "Closed Hat"},
         "INSTRUMENT",
         {"#Synth", "Lead", "#Percussion", "#Hi-Hat", "Closed Hat"}},
        {"under the label root only the child rule counts", {"Sub Label"}, "LABEL", {"#Label A", "Sub Label"}},
        {"a label without results below is plain", {"Label A"}, "LABEL", {"Label A"}},
    };

    // Equal grid positions keep the order in which the catalogue lists the descendants.
    const auto below = tags.get().getDescendantTags (SpecialUuids::instrumentCategory, 10);
    // Kick and Snare share grid position 4, so their order on screen is the catalogue's own. It is
    // read here instead of being assumed.
    const auto kickFirst = std::find (below.begin(), below.end(), tags["Kick"])
                           < std::find (below.begin(), below.end(), tags["Snare"]);

    for (auto c : cases)
    {
        // The table lists Snare at 3 and Kick at 4; moving 4 to 3 swaps them. The loop copies each
        // case, so the table itself is not changed.
        if (kickFirst && c.expected.contains ("Kick") && c.expected.contains ("Snare"))
            c.expected.move (c.expected.indexOf ("Kick"), c.expected.indexOf ("Snare"));

        auto filter = makeFilter (c.results);
        // The tab is found by name because its index depends on the results: with only Sub Label
        // available, LABEL is the first tab.
        const auto index = filter->getTabNames().indexOf (c.tab);
        ASSERT_GE (index, 0) << c.what;
        auto* grid = filter->getGrid (index);
        ASSERT_NE (grid, nullptr) << c.what;
        EXPECT_EQ (describe (*grid), c.expected) << c.what;
    }
}

TEST_F (TagFilterGridTest, TabsInNameOrderOnlyWithButtonsAndTheInstrumentsTabFirstChosen)
{
    auto filter = makeFilter ({"Label A", "House", "Kick", "C", "Loop"});

    // The results were given with the label first, so the order of the tabs comes from the filter
    // and not from the results.
    EXPECT_EQ (filter->getTabNames(), juce::StringArray ({"INSTRUMENT", "GENRE", "LABEL"}))
        << "keys and content types never get a tab";
    EXPECT_EQ (filter->getCurrentTab(), 0);
    EXPECT_TRUE (filter->isTabOpen());
    EXPECT_EQ (filter->getTabTags().count (SpecialUuids::keyCategory), 0u);

    // A new set of results rebuilds the tabs and keeps the chosen tab while it exists.
    filter->setCurrentTab (2, true);
    // The filter exists already this time, so the cache's delayed notice reaches it and rebuilds
    // the tabs.
    cache.setAvailableTags (tags.tags ({"House", "Sub Label"}));
    svtest::deliverPendingMessages();
    EXPECT_EQ (filter->getTabNames(), juce::StringArray ({"GENRE", "LABEL"}));
    // The choice is kept by index, not by name: LABEL was chosen at index 2 and still exists at
    // index 1, yet the first tab becomes current.
    EXPECT_EQ (filter->getCurrentTab(), 0) << "index 2 is gone; no instrument tab, so the first";
}

TEST_F (TagFilterGridTest, SwitchingToTheGenresTabPostsItsEventEachTime)
{
    std::vector<juce::String> events;
    // Listens before the filter is made, so that an event posted while the tabs are being built
    // would be caught.
    SimpleHandler<SvTagFilterComponent::UiEventMessage> handler (bus, [&] (const juce::String& e)
                                                                 { events.push_back (e); });

    auto filter = makeFilter ({"Kick", "House", "Label A"});
    svtest::deliverPendingMessages();
    EXPECT_TRUE (events.empty()) << "building the tabs is no switch";

    // Genres sits at index 1 and is entered twice on this path, so two events are due; the
    // instruments and labels tabs add none.
    for (auto index : {1, 0, 1, 2})
        filter->setCurrentTab (index, true);

    svtest::deliverPendingMessages();
    EXPECT_EQ (events, (std::vector<juce::String>{"genresTab", "genresTab"}));

    // Without an instrument tab the labels tab sits where the genres would be in the tab order:
    // it still posts nothing.
    events.clear();
    auto withoutInstruments = makeFilter ({"House", "Label A"});
    // GENRE is at index 0 here and already current, so the test has to leave it before going back
    // counts as a switch. The first filter is still alive and rebuilds on the new results too,
    // which must not post an event either.
    withoutInstruments->setCurrentTab (1, true);
    withoutInstruments->setCurrentTab (0, true);
    svtest::deliverPendingMessages();
    EXPECT_EQ (withoutInstruments->getTabNames()[1], "LABEL");
    EXPECT_EQ (events, (std::vector<juce::String>{"genresTab"}));
}

TEST_F (TagFilterGridTest, ClicksIncludeAndRemoveTagsAndButtonsFollowTheQuery)
{
    auto filter = makeFilter ({"Kick", "Lead"});
    auto* grid = filter->getGrid (0);
    ASSERT_NE (grid, nullptr);

    // Points at a button that the grid owns. It stays valid while the results stay the same; the
    // second makeFilter below announces results again, so it is not used after that.
    SvTagFilterComponent::TagButton* kick = nullptr;

    for (auto* button : grid->getButtons())
        if (button->getTag() == tags["Kick"])
            kick = button;

    ASSERT_NE (kick, nullptr);
    EXPECT_FALSE (kick->getToggleState());
    EXPECT_FALSE (kick->getWantsKeyboardFocus());

    // The click goes to the query and comes back to the button as a notice, so the toggle is
    // checked only after settling.
    filter->buttonClicked (kick); // as the button tells its listener
    settle();
    EXPECT_EQ (query.getTagState (tags["Kick"]), 1);
    EXPECT_TRUE (kick->getToggleState());

    filter->buttonClicked (kick); // as the button tells its listener
    settle();
    EXPECT_EQ (query.getTagState (tags["Kick"]), 0);
    EXPECT_FALSE (kick->getToggleState());

    // An exclusion made elsewhere leaves the button off; a click then includes the tag.
    query.setTagState (tags["Kick"], 3);
    settle();
    EXPECT_FALSE (kick->getToggleState());
    filter->buttonClicked (kick); // as the button tells its listener
    settle();
    EXPECT_EQ (query.getTagState (tags["Kick"]), 1);

    // Buttons made while a tag is included start switched on.
    auto again = makeFilter ({"Kick", "Lead"});

    // Only Kick itself is on. Its heading Percussion stays off, although it is an ancestor of the
    // included tag.
    for (auto* button : again->getGrid (0)->getButtons())
        EXPECT_EQ (button->getToggleState(), button->getTag() == tags["Kick"]) << button->getDisplayText();
}

TEST_F (TagFilterGridTest, ButtonColoursByKindAndState)
{
    auto filter = makeFilter ({"Kick"});
    auto& buttons = filter->getGrid (0)->getButtons();
    // One result gives two buttons, the Percussion heading and Kick below it. The check must stop
    // the test here, as both are indexed next.
    ASSERT_EQ (buttons.size(), 2);
    auto& heading = *buttons[0];
    auto& plain = *buttons[1];

    EXPECT_EQ (heading.getTextColour(), SvColours::tagFilterHighlight);
    EXPECT_EQ (plain.getTextColour(), SvColours::tagFilterTagFg);

    SvTagFilterComponent::TagButton special (SpecialUuids::instrumentBrowserTag, tags.get());
    // The constructor sets isSpecialTag from the id, while isHeading is set by hand. With both
    // true, the special colour wins over the heading colour.
    special.isHeading = true;
    EXPECT_TRUE (special.isSpecialTag);
    EXPECT_EQ (special.getTextColour(), SvColours::tagFilterExtraHighlight);

    const struct
    {
        SvTagFilterComponent::TagButton* button;
        bool on;
        juce::Colour background;
    } cases[] = {
        {&plain, false, SvColours::tagFilterBg},
        {&plain, true, SvColours::tagFilterHighlight.contrasting (0.1f)},
        {&special, true, SvColours::tagFilterExtraHighlight.contrasting (0.1f)},
    };

    for (const auto& c : cases)
    {
        c.button->setSize (90, 15);
        c.button->setToggleState (c.on, juce::dontSendNotification);
        // The pixel checked below is one in from the left edge and half-way down the 15 rows,
        // where the background shows and not the text.
        const auto image = c.button->createComponentSnapshot (c.button->getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (1, 7), c.background, 2))
            << c.button->getDisplayText() << " on " << (int)c.on;
        // The text width is rounded up before 6 is added, so 27.3 gives 28 + 6 = 34. The 90 set
        // above has no influence on it.
        EXPECT_EQ (c.button->getPreferredWidth(),
                   (int)std::ceil (juce::Font (15.0f).getStringWidthFloat (c.button->getDisplayText())) + 6);
    }
}

TEST_F (TagFilterGridTest, AWideGridScrollsSideways)
{
    auto filter = makeFilter ({"Lead", "Kick", "Snare", "Closed Hat", "Sub Bass"});
    auto* grid = filter->getGrid (0);
    ASSERT_NE (grid, nullptr);

    grid->setSize (2000, 100);
    // The content fills the viewport even though the columns need less than 2000, and no height is
    // given up for a scroll bar.
    EXPECT_EQ (grid->getContent().getBounds(), R (0, 0, 2000, 100)) << "everything fits";
    EXPECT_EQ (grid->getViewport().getBounds(), R (0, 0, 2000, 100));

    grid->setSize (150, 60);
    const auto thickness = grid->getViewport().getScrollBarThickness();
    EXPECT_EQ (grid->getContent().getHeight(), 60 - thickness);
    EXPECT_GT (grid->getContent().getWidth(), 150);
    // The scroll bar takes its thickness from the height, so the columns have to be laid out for
    // what remains. Laying them out again at that height must give the same width.
    EXPECT_EQ (grid->getContent().getWidth(), grid->layOut (60 - thickness));
    EXPECT_TRUE (grid->getViewport().getHorizontalScrollBar().isVisible());
    EXPECT_FALSE (grid->getViewport().getVerticalScrollBar().isVisible());

    // No button may reach under the scroll bar, as there is no vertical scrolling to bring it into
    // view.
    for (auto* button : grid->getButtons())
        EXPECT_LE (button->getBottom(), 60 - thickness) << button->getDisplayText();
}

TEST_F (TagFilterGridTest, ScreenshotOfTheTagGrid)
{
    // Set before the filter is made, so Kick starts switched on and the picture shows an included
    // tag.
    query.setTagState (tags["Kick"], 1);
    auto filter = makeFilter ({"Lead", "Kick", "Snare", "Closed Hat", "Sub Bass", "House", "Label A"});
    filter->setSize (520, 150);
    const auto image = filter->createComponentSnapshot (filter->getLocalBounds(), true, 1.0f);

    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile ("tag_filter_grid.png");
    file.deleteFile();
    {
        // The inner block closes the stream, so the picture is complete on disk before the checks
        // go on.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
    }

    const auto* grid = filter->getGrid (0);
    ASSERT_NE (grid, nullptr);
    const auto gridArea = grid->getBounds();
    // Cells start 17 pixels in, so a point 5 from the left edge lies in the margin and shows the
    // bare background.
    EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (gridArea.getX() + 5, gridArea.getBottom() - 5),
                                              SvColours::tagFilterBg, 2));
    // The tolerance of 40 is wide because the text has blended edges and the included button uses
    // a slightly shifted highlight.
    EXPECT_GT (imagecheck::countPixels (image, [] (juce::Colour p)
                                        { return imagecheck::coloursAreClose (p, SvColours::tagFilterHighlight, 40); }),
               20)
        << "the headings and the included tag";
}
} // namespace tagfiltergridtest
