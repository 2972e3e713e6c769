// The tag bar of a page header: which of the content's tags get a button and in what order, what
// a click does to the page's query, and where the compact and expanded layouts put the buttons.

#include "header_parts_test_support.h"

#include <common/sv_message_pump.h>

namespace tagbartest
{
using namespace headerpartstest;
using Ids = std::vector<juce::Uuid>;

/** Records the bar's calls to the header. */
struct RecordingHeader : public ProductHeaderTagBar::Listener
{
    void hiddenTagsClicked() override { ++hiddenClicks; }
    void tagSelectionChanged() override { ++selectionChanges; }

    int hiddenClicks = 0, selectionChanges = 0;
};

class TagBarTest : public TagFixture
{
};

//==============================================================================
TEST_F (TagBarTest, ShowsInstrumentsFreeAndTheExtraTagsWithFreeFirst)
{
    using namespace Tags;

    // kick 3 (drums 4), snare 1, bass 2, guitar 1 (below a root named "Instruments"), loop 2,
    // one shot 1, free 1; house, the looping tags and a tag without an item have no button.
    addItem ({kick, loop, house});
    addItem ({kick, loop});
    addItem ({kick, bass, oneShot, loopA});
    addItem ({snare, bass, freeTag});
    addItem ({guitar});
    addItem ({bass, snare, kick}, false); // no "wav": counted only when the bar counts everything

    struct Case
    {
        bool audioOnly;
        std::vector<std::pair<juce::Uuid, int>> expected;
    };

    const Case cases[] = {
        {true,
         {{freeTag, 1}, {drums, 4}, {kick, 3}, {bass, 2}, {loop, 2}, {snare, 1}, {oneShot, 1}, {guitar, 1}}},
        {false,
         {{freeTag, 1}, {drums, 5}, {kick, 4}, {bass, 3}, {snare, 2}, {loop, 2}, {oneShot, 1}, {guitar, 1}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.audioOnly ? "audio only" : "every item");
        ProductHeaderTagBar bar (context, pageContent(), c.audioOnly, {});
        std::vector<std::pair<juce::Uuid, int>> shown;

        for (int i = 0; i < bar.getNumButtons(); ++i)
            shown.emplace_back (bar.getButton (i)->getTagId(), bar.getButton (i)->getCount());

        // Equal counts may come in any order: compare each run of equal counts as a set.
        ASSERT_EQ (shown.size(), c.expected.size());
        EXPECT_EQ (shown.front(), c.expected.front()) << "free comes first, whatever its count";

        for (size_t i = 1; i < shown.size(); ++i)
        {
            EXPECT_EQ (shown[i].second, c.expected[i].second) << i;
            EXPECT_NE (std::find (c.expected.begin(), c.expected.end(), shown[i]), c.expected.end()) << i;
        }
    }

    ProductHeaderTagBar bar (context, pageContent(), true, {});
    EXPECT_EQ (bar.getButton (1)->getDisplayName(), "Drums");
    EXPECT_EQ (bar.getButton (0)->getDisplayName(), "Free");
    EXPECT_EQ (ProductHeaderTagBar::TagBarButton::makeDisplayName ("ONE SHOT"), "One shot");
}

TEST_F (TagBarTest, UnchangedOrMissingCountsKeepTheButtonsAndFollowTheQuery)
{
    using namespace Tags;
    addItem ({kick, bass});
    ProductHeaderTagBar bar (context, pageContent(), true, {});
    const auto before = buttonTags (bar);
    ASSERT_EQ (before.size(), 3u) << "drums, kick and bass";
    const auto kickIndex = (int)(std::find (before.begin(), before.end(), kick) - before.begin());
    auto* kickButton = bar.getButton (kickIndex);
    ASSERT_NE (kickButton, nullptr);

    // A notice with the same figures (one follows a query change) keeps the very buttons: a
    // button replaced while it is being clicked would lose the click.
    bar.childInfoChanged();
    EXPECT_EQ (bar.getButton (kickIndex), kickButton) << "the same figures keep the buttons";

    query.setTagState (kick, 1);
    removeAllTagAssignments();
    bar.childInfoChanged();

    EXPECT_EQ (buttonTags (bar), before) << "no counts: the buttons stay";
    EXPECT_EQ (bar.getButton (kickIndex), kickButton);
    EXPECT_TRUE (kickButton->getToggleState()) << "the toggles are synchronised all the same";

    // A query changed elsewhere reaches the toggles once its notice arrives.
    query.setTagState (kick, 0);
    query.setTagState (bass, 1);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !kickButton->getToggleState(); }));

    for (int i = 0; i < bar.getNumButtons(); ++i)
        EXPECT_EQ (bar.getButton (i)->getToggleState(), bar.getButton (i)->getTagId() == bass);
}

TEST_F (TagBarTest, OneSelectedTagPerTopLevelFamily)
{
    using namespace Tags;
    addItem ({kick, bass, loop, oneShot, freeTag});
    ProductHeaderTagBar bar (context, pageContent(), true, {});
    RecordingHeader header;
    bar.addListener (&header);

    const auto buttonFor = [&bar] (const juce::Uuid& tag)
    {
        for (int i = 0; i < bar.getNumButtons(); ++i)
            if (bar.getButton (i)->getTagId() == tag)
                return bar.getButton (i);

        return static_cast<ProductHeaderTagBar::TagBarButton*> (nullptr);
    };

    const auto included = [this]
    {
        auto tags = query.getIncludedTags();
        std::sort (tags.begin(), tags.end(), [] (auto& a, auto& b) { return a.toString() < b.toString(); });
        return tags;
    };

    const auto sorted = [] (Ids tags)
    {
        std::sort (tags.begin(), tags.end(), [] (auto& a, auto& b) { return a.toString() < b.toString(); });
        return tags;
    };

    // The audio-only switch shares the special family with free, and stays when free is chosen.
    query.setTagState (audioOnly, 1);

    struct Step
    {
        juce::Uuid clicked;
        Ids includedAfter;
    };

    const Step steps[] = {
        {kick, {audioOnly, kick}},
        {bass, {audioOnly, bass}},             // same family as kick: kick goes
        {loop, {audioOnly, bass, loop}},       // another family: both stay
        {oneShot, {audioOnly, bass, oneShot}}, // content types: loop goes
        {freeTag, {audioOnly, bass, oneShot, freeTag}},
        {bass, {audioOnly, oneShot, freeTag}}, // clicked off: only bass goes
    };

    int changes = 0;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (catalogue.getTag (step.clicked).name);
        auto* button = buttonFor (step.clicked);
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return header.selectionChanges == changes + 1; }));
        ++changes;
        EXPECT_EQ (included(), sorted (step.includedAfter));
    }

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !buttonFor (bass)->getToggleState(); }));
    EXPECT_TRUE (buttonFor (oneShot)->getToggleState());
    EXPECT_FALSE (buttonFor (loop)->getToggleState());

    bar.getHiddenTagsLabel().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return header.hiddenClicks == 1; }));
    EXPECT_EQ (header.selectionChanges, changes);
    bar.removeListener (&header);
}

//==============================================================================
TEST_F (TagBarTest, CompactBarPlacesTwoLinesBehindColouredLeds)
{
    using namespace Tags;
    addItem ({kick, bass, snare, loop, oneShot});
    ProductHeaderTagBar bar (context, pageContent(), true, {});
    EXPECT_EQ (bar.getPreferredHeight (400), 19);

    bar.setSize (600, 38);
    EXPECT_EQ (bar.getLed (0).getBounds(), juce::Rectangle<int> (2, 2, 4, 15));
    EXPECT_EQ (bar.getLed (1).getBounds(), juce::Rectangle<int> (2, 21, 4, 15));
    EXPECT_EQ (bar.getLed (0).getColour(), tagPainter.tagColourForTag (instruments));
    EXPECT_EQ (bar.getLed (1).getColour(), tagPainter.tagColourForTag (contentTypes));
    EXPECT_NE (bar.getLed (0).getColour(), bar.getLed (1).getColour());

    // Wide enough: instruments on the first line, content types on the second, nothing left out.
    int previousRight = 8;

    for (int i = 0; i < bar.getNumButtons(); ++i)
    {
        auto* button = bar.getButton (i);
        SCOPED_TRACE (button->getDisplayName());
        ASSERT_TRUE (button->isVisible());
        const auto line = catalogue.isTagOrDescendantOf (button->getTagId(), instruments) ? 0 : 1;
        EXPECT_EQ (button->getY(), line * 19);
        EXPECT_EQ (button->getHeight(), 19);
        EXPECT_EQ (button->getWidth(), button->getPreferredWidth());

        if (line == 0)
        {
            EXPECT_EQ (button->getX(), previousRight == 8 ? 8 : previousRight + 5);
            previousRight = button->getRight();
        }
    }

    EXPECT_FALSE (bar.getHiddenTagsLabel().isVisible());

    // Narrow: the first line keeps room for "...", which then stands for the buttons left out.
    std::vector<ProductHeaderTagBar::TagBarButton*> firstLine;

    for (int i = 0; i < bar.getNumButtons(); ++i)
        if (catalogue.isTagOrDescendantOf (bar.getButton (i)->getTagId(), instruments))
            firstLine.push_back (bar.getButton (i));

    ASSERT_EQ (firstLine.size(), 4u);
    const auto more = ProductHeaderTagBar::HiddenTagsLabel::getLabelWidth();
    // Just enough for two buttons: each needs its width, the room for "..." and 5 more.
    bar.setSize (8 + firstLine[0]->getPreferredWidth() + 5 + firstLine[1]->getPreferredWidth() + more + 5,
                 38);
    EXPECT_TRUE (firstLine[0]->isVisible());
    EXPECT_TRUE (firstLine[1]->isVisible());
    EXPECT_FALSE (firstLine[2]->isVisible());
    EXPECT_FALSE (firstLine[3]->isVisible());
    ASSERT_TRUE (bar.getHiddenTagsLabel().isVisible());
    EXPECT_EQ (bar.getHiddenTagsLabel().getBounds(),
               juce::Rectangle<int> (firstLine[1]->getRight() + 5, 0, more, 19));

    // One pixel less and the second button gives way to "..." as well.
    bar.setSize (bar.getWidth() - 1, 38);
    EXPECT_TRUE (firstLine[0]->isVisible());
    EXPECT_FALSE (firstLine[1]->isVisible());
    EXPECT_EQ (bar.getHiddenTagsLabel().getX(), firstLine[0]->getRight() + 5);
}

TEST_F (TagBarTest, LedsOfABarUnder8PixelsShrinkToNothing)
{
    addItem ({Tags::kick, Tags::loop});
    ProductHeaderTagBar bar (context, pageContent(), true, {});

    struct Case
    {
        int width, height;
        juce::Rectangle<int> first, second;
    };

    const Case cases[] = {
        {7, 38, {2, 2, 3, 15}, {2, 21, 3, 15}}, {4, 38, {2, 2, 0, 15}, {2, 21, 0, 15}},
        {0, 38, {2, 2, 0, 15}, {2, 21, 0, 15}}, {200, 9, {2, 2, 4, 0}, {2, 6, 4, 1}},
        {200, 3, {2, 2, 4, 0}, {2, 3, 4, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        bar.setSize (c.width, c.height);
        EXPECT_EQ (bar.getLed (0).getBounds(), c.first);
        EXPECT_EQ (bar.getLed (1).getBounds(), c.second);

        for (int i = 0; i < bar.getNumButtons(); ++i)
            EXPECT_GE (bar.getButton (i)->getWidth(), 0);
    }
}

//==============================================================================
TEST (TagBarRows, EveryButtonGetsARowAndTooWideOnesStandAlone)
{
    struct Case
    {
        const char* what;
        std::vector<int> widths;
        int width;
        std::vector<int> rows;
    };

    const Case cases[] = {
        {"no buttons", {}, 300, {}},
        {"one row", {50, 50, 50}, 300, {0, 0, 0}},
        {"exactly full", {95, 95}, 200, {0, 0}}, // 95 + 5 + 95 + 5 = 200
        {"one pixel short", {95, 96}, 200, {0, 1}},
        {"wrapping", {60, 60, 60}, 100, {0, 1, 2}}, // each row ends at the next, which fits alone
        {"too wide first", {500, 40, 40}, 100, {0, 1, 1}},
        {"too wide in between", {40, 500, 40}, 100, {0, 1, 2}},
        {"all too wide", {500, 500}, 100, {0, 1}},
        {"no width", {10, 10, 10}, 0, {0, 1, 2}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (ProductHeaderTagBar::assignRows (c.widths, c.width), c.rows) << c.what;
}

TEST_F (TagBarTest, ExpandedBarShowsEveryButtonAndReportsItsHeight)
{
    ProductHeaderTagBar empty (context, pageContent(), true, {});
    ASSERT_EQ (empty.getNumButtons(), 0);
    empty.setExpanded (true);
    EXPECT_EQ (empty.getPreferredHeight (300), 0) << "no buttons, no rows";

    using namespace Tags;
    addItem ({kick, bass, snare, guitar, loop, oneShot, freeTag});
    ProductHeaderTagBar bar (context, pageContent(), true, {});
    bar.setExpanded (true);
    ASSERT_EQ (bar.getNumButtons(), 8);

    int widest = 0;

    for (int i = 0; i < bar.getNumButtons(); ++i)
        widest = juce::jmax (widest, bar.getButton (i)->getPreferredWidth());

    // From one row for all to one row per button, and narrower than the widest button.
    for (const auto width : {2000, 200, widest + 5, widest - 10, 0})
    {
        SCOPED_TRACE (width);
        const auto height = bar.getPreferredHeight (width);
        bar.setSize (width, height);

        int rows = 0, lastY = -1;

        for (int i = 0; i < bar.getNumButtons(); ++i)
        {
            auto* button = bar.getButton (i);
            EXPECT_TRUE (button->isVisible()) << i;
            EXPECT_LE (button->getRight(), juce::jmax (width, 0)) << i;
            EXPECT_EQ (button->getHeight(), 19) << i;

            if (button->getY() != lastY)
            {
                EXPECT_EQ (button->getY(), rows * 24) << i;
                EXPECT_EQ (button->getX(), 0) << i;
                lastY = button->getY();
                ++rows;
            }
        }

        EXPECT_EQ (height, rows * 24 - 5);
        EXPECT_EQ (rows, width == 2000 ? 1 : (width <= widest - 10 ? 8 : rows));
        EXPECT_FALSE (bar.getLed (0).isVisible());
        EXPECT_FALSE (bar.getHiddenTagsLabel().isVisible());
    }
}
} // namespace tagbartest
