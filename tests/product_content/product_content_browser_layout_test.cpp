// The content page's rules that need no content: its layout, its address, which products count
// as instrument content, and the result count forwarding it answers the status bar with.

#include "header_parts_test_support.h"

#include <product_content/sv_product_content_browser.h>

#include <gtest/gtest.h>

namespace contentpagelayout
{
using Page = SvProductContentBrowser;
using R = juce::Rectangle<int>;

// Page::computeLayout gets the page's size, the window's width and two flags, and stacks header,
// list and banner from top to bottom. The banner's 20 pixels come off the height first, and what
// is left picks the header: 220 pixels from 480 up, 120 below that. So a height of 499 with a
// banner leaves 479, hence a header of 120 and a list of 359.
TEST (ContentPageLayoutTest, HeaderListAndBannerShareThePageAsTheWindowAndHeightAllow)
{
    // The window's width, not the page's, decides whether the header shows: 699 hides it, 700
    // shows it. Without a header the list keeps the full height and the banner lies over its last
    // 20 pixels. A page 12 pixels high gives them all to the banner, leaving header and list with
    // height 0 rather than a negative one.
    const struct
    {
        const char* name;
        int w, h, window;
        bool expanded, banner;
        bool headerVisible, large, resultsVisible, bannerVisible;
        R header, results, bannerArea;
    } cases[] = {
        {"a narrow window hides the header", 600, 400, 699, false, false, false, true, true, false, {}, {0, 0, 600, 400}, {}},
        {"the banner overlays the list there", 600, 400, 699, false, true, false, true, true, true, {},
         {0, 0, 600, 400}, {0, 380, 600, 20}},
        {"700 pixels is wide enough", 700, 400, 700, false, false, true, false, true, false, {0, 0, 700, 120},
         {0, 120, 700, 280}, {}},
        {"480 beside the banner is a large header", 900, 500, 1200, false, true, true, true, true, true,
         {0, 0, 900, 220}, {0, 220, 900, 260}, {0, 480, 900, 20}},
        {"479 beside the banner is a small one", 900, 499, 1200, false, true, true, false, true, true,
         {0, 0, 900, 120}, {0, 120, 900, 359}, {0, 479, 900, 20}},
        {"480 without a banner is large", 900, 480, 1200, false, false, true, true, true, false, {0, 0, 900, 220},
         {0, 220, 900, 260}, {}},
        {"an expanded header takes the page", 900, 500, 1200, true, true, true, true, false, false,
         {0, 0, 900, 500}, {}, {}},
        {"a page lower than the banner", 900, 12, 1200, false, true, true, false, true, true, {0, 0, 900, 0},
         {0, 0, 900, 0}, {0, 0, 900, 12}},
        {"a low page without a banner", 900, 90, 1200, false, false, true, false, true, false, {0, 0, 900, 90},
         {0, 90, 900, 0}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto layout = Page::computeLayout (c.w, c.h, c.window, c.expanded, c.banner);
        EXPECT_EQ (layout.headerVisible, c.headerVisible);
        EXPECT_EQ (layout.resultsVisible, c.resultsVisible);
        EXPECT_EQ (layout.bannerVisible, c.bannerVisible);

        // Areas are compared only for the parts a row expects to see, so an empty rectangle in the
        // table stands for "not checked", not for an expected empty area.
        if (c.headerVisible)
        {
            EXPECT_EQ (layout.header, c.header);

            // An expanded header fills the page whatever its size class, so the large flag of such
            // a row is not compared.
            if (!c.expanded)
            {
                EXPECT_EQ (layout.headerLarge, c.large);
            }
        }

        if (c.resultsVisible)
        {
            EXPECT_EQ (layout.results, c.results);
        }

        if (c.bannerVisible)
        {
            EXPECT_EQ (layout.banner, c.bannerArea);
        }
    }
}

// The position is the scroll offset divided by the distance the list can scroll, which is content
// height less visible height: 500 / (1600 - 100) gives a third, 1500 / 1500 gives 1 and 125 /
// (1000 - 500) gives 0.25. At offset 0 the parameter is left out altogether.
TEST (ContentPageLayoutTest, TheAddressNamesTheContentTheSeedAndAScrolledPosition)
{
    const juce::Uuid collection ("c2a95f38-7e16-4b0d-9c43-8f5e21a6d047");
    // A key names either a product, with a null uuid and its id, or a collection, with its uuid
    // and -1 as the product id. The address takes its first part from whichever is set.
    const Page::ContentKey product{juce::Uuid::null(), 104}, list{collection, -1};

    const struct
    {
        const char* name;
        Page::ContentKey key;
        // Unsigned, because 4000000000 is above the largest signed 32-bit value, 2147483647, and
        // would show as a negative number in the address.
        juce::uint32 seed;
        int content, visible, y;
        const char* expected;
    } cases[] = {
        {"unscrolled product", product, 4321, 2000, 500, 0, "sonivault://product/104?sortSeed=4321"},
        {"a list that does not scroll", product, 7, 300, 500, 0, "sonivault://product/104?sortSeed=7"},
        {"scrolled a third", product, 7, 1600, 100, 500,
         "sonivault://product/104?sortSeed=7&verticalPosition=0.33333333333333331"},
        {"scrolled to the end", product, 7, 1600, 100, 1500, "sonivault://product/104?sortSeed=7&verticalPosition=1"},
        {"a large seed stays unsigned", product, 4000000000u, 0, 0, 0,
         "sonivault://product/104?sortSeed=4000000000"},
        {"collection", list, 12, 1000, 500, 125,
         "sonivault://collection/c2a95f38-7e16-4b0d-9c43-8f5e21a6d047?sortSeed=12&verticalPosition=0.25"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (Page::describeSource (c.key, c.seed, c.content, c.visible, c.y), juce::String (c.expected));
    }

    // What the address reads back as: the proportion to its last digit.
    const auto third = Page::describeSource (product, 7, 1600, 100, 500);
    // Compared for exact equality on purpose: 17 significant digits are enough to get the same
    // double back, so a shorter number in the address would fail here.
    EXPECT_EQ (third.fromFirstOccurrenceOf ("verticalPosition=", false, false).getDoubleValue(), 500.0 / 1500.0);
}

//==============================================================================
class InstrumentProductTest : public headerpartstest::HeaderPartsFixture
{
};

// Either sign is enough: one matching entry anywhere among the content types, as in row 2 where it
// comes second, or a title that begins with the name in upper or lower case. Row 5 has the name at
// the title's end and does not count.
TEST_F (InstrumentProductTest, ContentTypesOrTheTitlesBeginningMarkInstrumentContent)
{
    const struct
    {
        int id;
        const char* title;
        const char* contentTypes;
        bool instrument;
    } cases[] = {
        {1, "Granular Piano", "<content_types><content_type>Sonivault Ravu</content_type></content_types>", true},
        {2, "Keys", "<content_types><content_type>loops</content_type><content_type>Sonivault Dadi</content_type></content_types>",
         true},
        {3, "SONIVAULT PLAY Essentials", "", true},
        {4, "sonivault drum machine", "", true},
        {5, "Essentials by Sonivault Play", "", false},
        {7, "Dusty Tape Drums", "<content_types><content_type>loops</content_type></content_types>", false},
    };

    for (const auto& c : cases)
    {
        put ({c.id, c.title, {}, {}, {}, {}, 1, {}});
        // The content types go in by a separate update of the row just put, with the text bound as
        // parameter 1 and the id as parameter 2.
        StatementResetter update (catalogue.getDatabase().prepare ("update products set contentTypes = ? where id = ?"));
        update->bindText (1, c.contentTypes);
        update->bindInt64 (2, c.id);

        // An update yields no rows to read, so the body is empty; the loop runs the statement
        // until it is done or a step returns false.
        while (update->step() && !update->done)
        {
        }
    }

    // Asked only after all rows are in, so each answer has to come from the row of its own id.
    for (const auto& c : cases)
        EXPECT_EQ (Page::isInstrumentProduct (catalogue, c.id), c.instrument) << c.title;

    EXPECT_FALSE (Page::isInstrumentProduct (catalogue, 99)) << "a product the catalogue lacks";
}

//==============================================================================
/** A result count source whose answers and notifications the test drives. */
struct ScriptedCounts : public ResultCountSource
{
    juce::String getResultText() override { return text; }
    bool isSearching() override { return searching; }

    juce::String text;
    bool searching = false;
};

/** Counts its notifications; may remove itself (or another) from the source while notified. */
struct CountingListener : public ResultCountSource::Listener
{
    void resultCountChanged (ResultCountSource& source) override
    {
        // Counted before the removal below, so a listener that removes itself still records the
        // call it is in.
        ++calls;

        if (removeOnCall != nullptr)
            source.removeResultCountListener (removeOnCall);
    }

    int calls = 0;
    // Null removes no one. It may point to this listener or to one whose turn has not come yet.
    ResultCountSource::Listener* removeOnCall = nullptr;
};

TEST (ContentPageForwardingTest, CountsFollowTheCurrentTargetAndNotifyEveryListenerOnce)
{
    // The two targets differ in both text and searching state, so each answer shows which of them
    // is being forwarded.
    ScriptedCounts first, second;
    first.text = "12 results";
    first.searching = true;
    second.text = "3 results";

    ForwardingResultCountSource forwarding;
    CountingListener a, b, c;
    forwarding.addResultCountListener (&a);
    forwarding.addResultCountListener (&b);
    forwarding.addResultCountListener (&c);

    struct Step
    {
        const char* name;
        std::function<void()> action;
        juce::String text;
        bool searching;
        int callsOfA;
    };

    // The steps build on each other and must stay in this order: the target set by one is still in
    // place for the next, and callsOfA is the running total, not the calls of that step.
    const Step steps[] = {
        {"no target answers nothing", [] {}, {}, false, 0},
        {"a target is told at once", [&] { forwarding.setForwardedSource (&first); }, "12 results", true, 1},
        {"the same target again changes nothing", [&] { forwarding.setForwardedSource (&first); }, "12 results",
         true, 1},
        {"a target's change reaches the listeners once", [&] { first.notifyListeners(); }, "12 results", true, 2},
        {"a new target", [&] { forwarding.setForwardedSource (&second); }, "3 results", false, 3},
        {"the old target's change no longer arrives", [&] { first.notifyListeners(); }, "3 results", false, 3},
        {"the new one's does", [&] { second.notifyListeners(); }, "3 results", false, 4},
        {"no target again, also told", [&] { forwarding.setForwardedSource (nullptr); }, {}, false, 5},
        {"the old targets are left alone", [&] { second.notifyListeners(); }, {}, false, 5},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.action();
        EXPECT_EQ (forwarding.getResultText(), step.text);
        EXPECT_EQ (forwarding.isSearching(), step.searching);
        EXPECT_EQ (a.calls, step.callsOfA);
        EXPECT_EQ (b.calls, a.calls);
        EXPECT_EQ (c.calls, a.calls);
    }

    // Newest first: c removes itself, b removes a (not yet called) while being notified; a is
    // then skipped, no one is called twice.
    forwarding.setForwardedSource (&first);
    // Taken after the target is set, since going from no target to first notifies all three
    // listeners by itself.
    const auto before = a.calls;
    c.removeOnCall = &c;
    b.removeOnCall = &a;
    first.notifyListeners();
    EXPECT_EQ (c.calls, before + 1);
    EXPECT_EQ (b.calls, before + 1);
    EXPECT_EQ (a.calls, before) << "removed before its turn";

    // Both removals are switched off so that the second round only shows who is still registered:
    // b alone, now two calls past the starting count.
    c.removeOnCall = b.removeOnCall = nullptr;
    first.notifyListeners();
    EXPECT_EQ (c.calls, before + 1) << "gone";
    EXPECT_EQ (b.calls, before + 2);
    // Detaches the forwarding source while first and the listeners still exist; b is still
    // registered and is told of this change too.
    forwarding.setForwardedSource (nullptr);
}
} // namespace contentpagelayout
