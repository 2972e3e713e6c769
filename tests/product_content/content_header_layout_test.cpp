// Where the parts of both page headers go in the compact, normal and expanded modes, including a
// header too narrow for its middle column.

#include "content_header_fixture.h"

#include <product_content/sv_content_cover.h>
#include <product_content/sv_content_titles.h>
#include <product_content/sv_product_description.h>
#include <searchbox/sv_search_box.h>

namespace contentheaderlayouttest
{
using namespace contentheadertest;
using R = juce::Rectangle<int>;

// Builds a product or collection header from a ready record, gives it a mode and a size, and
// compares the bounds of its parts with exact pixel tables. makeLoaded does the building and hands
// back the fixture's header, purchasePanelOf finds the buy panel of either kind, and placementOf
// gathers the bounds that the first test compares row by row. The other two tests work out the
// expanded layout from the tag bar's own height, and try headers with almost no height. A header
// lasts only until the next makeLoaded, so each case reads its results before the following one
// starts.
class ContentHeaderLayout : public ContentHeaderFixture
{
protected:
    void SetUp() override
    {
        // The base comes first: it connects the services and the content database that the header
        // is built with.
        ContentHeaderFixture::SetUp();
        using namespace Tags;
        // Added before a header exists, so its tag bar has tags to show; the expanded test needs a
        // bar height above zero.
        addItem ({kick, loop});
        addItem ({snare, oneShot});
        addItem ({bass, loop});
        addItem ({bass, guitar, oneShot});
    }

    /** The header for the case's kind, its record arrived, laid out at the case's size. */
    ContentHeader& makeLoaded (bool collection, int width, int height, bool large,
                               ContentHeader::DisplayMode mode)
    {
        if (collection)
        {
            auto r = collectionRecord ("Night Drive", "dj_ana", true, false, "Late drives.");
            r.shared = 1;
            setRecord (r);
            makeCollectionHeader();
        }
        else
        {
            setRecord (productRecord (7, "Deep House Drums", "Night Label", 42, "House", "Hits and loops."));
            makeProductHeader();
        }

        // The header hears of its record through a message, so the queue is run before the mode
        // and size are set. The layout that is measured then belongs to a header with its content
        // in place.
        deliverAnnouncements();
        header->setDisplayMode (mode);
        // Comes after setDisplayMode because its large flag can still change the mode, and its
        // closing resized() places the parts for the final mode and size.
        layOut (*header, width, height, large);
        // The fixture keeps ownership; the reference ends with the next makeLoaded or with
        // TearDown.
        return *header;
    }

    // Takes only the two kinds makeLoaded builds: whatever is not a product header is cast to a
    // collection header without a check.
    static juce::Component* purchasePanelOf (ContentHeader& h)
    {
        if (auto* p = dynamic_cast<ProductContentHeader*> (&h))
            return p->getPurchasePanel();

        return static_cast<CollectionContentHeader&> (h).getPurchasePanel();
    }
};

/** The parts' bounds as the header placed them; a hidden part counts as absent. */
struct Placement
{
    // The order matters, as the table rows and placementOf fill these by position. An empty
    // rectangle stands for a viewport or search box that is expected to be hidden, and its bounds
    // are then not compared.
    R panel, cover, title, viewport, moreLess, search, tagBar;
    bool viewportVisible, searchVisible;
};

struct LayoutCase
{
    const char* name;
    bool collection;
    ContentHeader::DisplayMode requested;
    int width, height;
    bool large;
    // Between normal and compact the large flag decides, not the request: "product normal, 100
    // wide" asks for compact, but with large set it ends in normal.
    ContentHeader::DisplayMode shown;
    Placement expected;
};

// The panel is passed in because its getter belongs to the two header classes, not to their base.
// The cover and tag bar are dereferenced unchecked, so the header must already have both. The
// bounds are relative to each part's parent.
Placement placementOf (ContentHeader& h, juce::Component& panel)
{
    return {panel.getBounds(),
            h.getCover()->getBounds(),
            h.getTitle().getBounds(),
            h.getDescriptionViewport().getBounds(),
            h.getMoreLessButton().getBounds(),
            h.getMiniSearch().getBounds(),
            h.getTagBar()->getBounds(),
            h.getDescriptionViewport().isVisible(),
            h.getMiniSearch().isVisible()};
}
} // namespace contentheaderlayouttest

//==============================================================================
namespace contentheaderlayouttest
{
// Each row is a new header. The panel starts 26 pixels right of the middle column: 225 + 425 + 26
// = 676, and at 100 wide 100 + 0 + 26 = 126, with its width down to 0.
TEST_F (ContentHeaderLayout, CompactAndNormalPlaceEveryPartAsTheTablesSay)
{
    using M = ContentHeader::DisplayMode;

    // 900 wide: product and collection columns L 225 (128 compact), R 250, M 425 (522).
    // 100 wide: L 100, R 0, M 0 — every width in the middle column is zero.
    // The search box keeps the bounds of its last normal layout when it is hidden.
    const LayoutCase cases[] = {
        {"product normal", false, M::normal, 900, 220, true, M::normal,
         {R (676, 25, 205, 80), R (17, 21, 180, 180), R (225, 24, 425, 52), R (225, 87, 425, 45),
          R (593, 134, 57, 26), R (225, 134, 358, 26), R (225, 165, 395, 38), true, true}},
        {"product compact", false, M::normal, 900, 120, false, M::compact,
         {R (676, 18, 205, 80), R (17, 17, 83, 83), R (128, 10, 522, 52), {}, R (594, 83, 55, 28), {},
          R (128, 78, 435, 38), false, false}},
        {"product normal, 100 wide", false, M::compact, 100, 220, true, M::normal,
         {R (126, 25, 0, 80), R (17, 21, 180, 180), R (100, 24, 0, 52), R (100, 87, 0, 45), R (100, 134, 0, 26),
          R (100, 134, 0, 26), R (100, 165, 0, 38), true, true}},
        {"product compact, 100 wide", false, M::normal, 100, 120, false, M::compact,
         {R (126, 18, 0, 80), R (17, 17, 83, 83), R (100, 10, 0, 52), {}, R (101, 83, 0, 28), {},
          R (100, 78, 0, 38), false, false}},
        {"collection normal", true, M::normal, 900, 220, true, M::normal,
         {R (676, 32, 205, 80), R (17, 21, 180, 180), R (225, 24, 246, 65), R (225, 95, 425, 45),
          R (593, 140, 57, 26), R (225, 140, 358, 26), R (225, 171, 395, 38), true, true}},
        {"collection compact", true, M::normal, 900, 120, false, M::compact,
         {R (676, 18, 205, 80), R (17, 17, 83, 83), R (128, 10, 343, 55), {}, R (594, 72, 55, 28), {},
          R (128, 67, 435, 38), false, false}},
        {"collection normal, 100 wide", true, M::normal, 100, 220, true, M::normal,
         {R (126, 32, 0, 80), R (17, 21, 180, 180), R (100, 24, 0, 65), R (100, 95, 0, 45), R (100, 140, 0, 26),
          R (100, 140, 0, 26), R (100, 171, 0, 38), true, true}},
        {"collection compact, 100 wide", true, M::normal, 100, 120, false, M::compact,
         {R (126, 18, 0, 80), R (17, 17, 83, 83), R (100, 10, 0, 55), {}, R (101, 72, 0, 28), {},
          R (100, 67, 0, 38), false, false}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& h = makeLoaded (c.collection, c.width, c.height, c.large, c.requested);
        EXPECT_EQ (h.getDisplayMode(), c.shown);

        const auto got = placementOf (h, *purchasePanelOf (h));
        EXPECT_EQ (got.panel, c.expected.panel);
        EXPECT_EQ (got.cover, c.expected.cover);
        EXPECT_EQ (got.title, c.expected.title);
        EXPECT_EQ (got.moreLess, c.expected.moreLess);
        EXPECT_EQ (got.tagBar, c.expected.tagBar);
        EXPECT_EQ (got.viewportVisible, c.expected.viewportVisible);
        EXPECT_EQ (got.searchVisible, c.expected.searchVisible);

        if (c.expected.viewportVisible)
        {
            EXPECT_EQ (got.viewport, c.expected.viewport);
            const auto sb = h.getDescriptionViewport().getScrollBarThickness();
            // The scroll bar's width is taken off the viewport's. With a viewport 0 wide the
            // difference would be negative, so it stops at 0.
            EXPECT_EQ (h.getDescription().getBounds().getWidth(), juce::jmax (0, got.viewport.getWidth() - sb));
            // As high as the viewport in the normal rows, so the short form has nothing to scroll.
            EXPECT_EQ (h.getDescription().getHeight(), 45);
        }

        if (c.expected.searchVisible)
        {
            EXPECT_EQ (got.search, c.expected.search);
        }

        // The title follows the mode reached, not the one requested.
        EXPECT_EQ (h.getTitle().isCompact(), c.shown == M::compact);
        EXPECT_FALSE (h.getMoreLessButton().getToggleState());
        EXPECT_TRUE (h.getDescription().isShortForm());
        EXPECT_FALSE (h.getTagBar()->isExpanded());

        // Goes over all direct children, so parts without a column in the table are checked too.
        for (auto* part : h.getChildren())
        {
            EXPECT_GE (part->getWidth(), 0) << part->getName();
            EXPECT_GE (part->getHeight(), 0) << part->getName();
        }
    }
}

TEST_F (ContentHeaderLayout, ExpandedGivesTheTagBarAndTheDescriptionTheirWholeHeight)
{
    struct ExpandedCase
    {
        const char* name;
        bool collection;
        int width, height;
        bool large;
        R panel, title;
        // 11 pixels below the title in both kinds: 24 + 52 + 11 = 87 for products, 24 + 65 + 11 =
        // 100 for collections.
        int tagBarTop;
    };

    // The large flag decides nothing while expanded.
    const ExpandedCase cases[] = {
        {"product", false, 900, 400, true, R (676, 25, 205, 80), R (225, 24, 425, 52), 87},
        {"product, not large", false, 900, 400, false, R (676, 25, 205, 80), R (225, 24, 425, 52), 87},
        {"collection", true, 900, 400, true, R (676, 32, 205, 80), R (225, 24, 246, 65), 100},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& h = makeLoaded (c.collection, c.width, c.height, c.large, ContentHeader::expanded);
        EXPECT_EQ (h.getDisplayMode(), ContentHeader::expanded);
        EXPECT_EQ (purchasePanelOf (h)->getBounds(), c.panel);
        EXPECT_EQ (h.getCover()->getBounds(), R (17, 21, 180, 180));
        EXPECT_EQ (h.getTitle().getBounds(), c.title);
        EXPECT_FALSE (h.getTitle().isCompact());

        // The tag bar shows every row it needs below the title.
        auto& bar = *h.getTagBar();
        EXPECT_TRUE (bar.isExpanded());
        // The bar is 30 narrower than the middle column of 425. Its height is asked for at that
        // width instead of being written down, and the positions below it are built on the answer.
        const auto barHeight = bar.getPreferredHeight (395);
        ASSERT_GT (barHeight, 0);
        EXPECT_EQ (bar.getBounds(), R (225, c.tagBarTop, 395, barHeight));

        // The whole description below it, scrolling within what the bottom band leaves.
        auto& description = h.getDescription();
        EXPECT_FALSE (description.isShortForm());
        const auto viewportTop = c.tagBarTop + barHeight + 9;
        // The More/Less button's band takes the lowest 61 pixels: in a header 400 high it starts
        // at 339, and the button at 345.
        const auto bandTop = c.height - 61;
        const auto wanted = juce::roundToInt (description.getPreferredHeight()) + 30;
        EXPECT_EQ (description.getHeight(), wanted);
        // A short text makes the viewport only as high as the text; a long one is cut at the band
        // and scrolls. For a product the limit is 339 - (87 + barHeight + 9), which is 243 -
        // barHeight.
        EXPECT_EQ (h.getDescriptionViewport().getBounds(),
                   R (225, viewportTop, 425, juce::jmin (wanted, bandTop - viewportTop)));
        EXPECT_TRUE (h.getDescriptionViewport().isVisible());

        EXPECT_EQ (h.getMoreLessButton().getBounds(), R (225, bandTop + 6, 57, 26));
        EXPECT_TRUE (h.getMoreLessButton().getToggleState());
        EXPECT_FALSE (h.getMiniSearch().isVisible());
    }
}

TEST_F (ContentHeaderLayout, ExpandedInAHeaderTooLowForItsPartsGivesThemNoNegativeSizes)
{
    for (bool collection : {false, true})
    {
        SCOPED_TRACE (collection ? "collection" : "product");

        // Heights below 61 put the start of the bottom band above the header, for example 30 - 61
        // = -31, so sizes worked out from it would turn negative if nothing held them at zero.
        for (int height : {0, 5, 30, 90})
        {
            SCOPED_TRACE (height);
            auto& h = makeLoaded (collection, 100, height, true, ContentHeader::expanded);

            // The cover and the buy panel have fixed sizes; what the middle column holds fits.
            for (auto* part : h.getChildren())
            {
                EXPECT_GE (part->getWidth(), 0) << part->getName();
                EXPECT_GE (part->getHeight(), 0) << part->getName();

                // In the tables a normal cover ends at 21 + 180 = 201 and a product's panel at 25
                // + 80 = 105, both beyond 90, so neither can pass the bottom check. Hidden parts
                // are left out because they may keep bounds from an earlier layout.
                if (part->isVisible() && part != h.getCover() && part != purchasePanelOf (h))
                {
                    EXPECT_LE (part->getBottom(), height) << part->getName();
                }
            }
        }
    }
}
} // namespace contentheaderlayouttest
