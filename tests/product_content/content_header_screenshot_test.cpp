// A picture of both page headers in their normal, expanded and compact forms, one under the
// other on a dark page (content_headers.png in the test output folder), for a person to look
// at; a few pixels of each are checked.

#include "content_header_fixture.h"
#include "header_buttons_fixture.h"

#include <product_content/sv_content_cover.h>
#include <product_content/sv_content_titles.h>
#include <product_content/sv_product_description.h>
#include <searchbox/sv_search_box.h>
#include <ui/sv_colour_scheme.h>

namespace contentheaderscreenshottest
{
using namespace contentheadertest;

// Draws six headers below one another, a product and a collection each in normal, expanded and
// compact mode, saves the snapshot as a PNG and counts pixels in it. The fixture's place makes
// each header from its own record holder and keeps it in headers, while the test holds plain
// pointers in the same order as the modes. The snapshot waits until the product panels' price
// threads have finished and their updates are delivered. TearDown drops the headers before the
// base fixture waits for the collector.
constexpr int pageWidth = 900, normalHeight = 220, expandedHeight = 330, compactHeight = 120, gap = 10;
// Also the reference for the checks: a pixel that differs from it counts as drawn.
const juce::Colour pageColour (0xff2b3440);

struct Page : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (pageColour); }
};

/** How many pixels of the area are within a small distance of the colour. */
int countPixelsNear (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour)
{
    int found = 0;
    // Outside an image getPixelAt gives transparent black, which would count as near a dark
    // colour. An area wholly outside the picture becomes empty and gives 0.
    area = area.getIntersection (picture.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = picture.getPixelAt (x, y);

            // Each channel must be less than 40 away: for white, 216 still counts and 215 does
            // not. That takes in lightly smoothed text edges but not the page colour.
            if (std::abs (p.getRed() - colour.getRed()) < 40 && std::abs (p.getGreen() - colour.getGreen()) < 40 &&
                std::abs (p.getBlue() - colour.getBlue()) < 40)
                ++found;
        }

    return found;
}

class ContentHeaderScreenshot : public ContentHeaderFixture
{
protected:
    /** A header of its own record, shown on the page at the top given, in the mode given. */
    template <typename Header, typename... Extra>
    Header& place (LazyData<Record>& holder, const Record& value, int top, int height, ContentHeader::DisplayMode mode,
                   Extra... extra)
    {
        holder.getSource()->setValue (value);
        // A productId of -1 marks a collection. All the headers are made from the one source, so
        // its kind is set anew before each is built.
        source.pageKind =
            value.productId == -1 ? PageSearchContext::collectionPage : PageSearchContext::packPage;
        auto made = std::make_unique<Header> (context, source, holder, stackHarness.stack, &selection, extra...);
        auto& h = *made;
        page.addAndMakeVisible (h);
        // The vector owns the header; h stays valid when the vector grows, since only the pointers
        // move.
        headers.push_back (std::move (made));
        // Lets the header take in its record before the mode, the size and the layout are set.
        svtest::deliverPendingMessages();
        h.setDarkText (false);
        h.setDisplayMode (mode);
        // Normal and compact follow this flag rather than the mode asked for, so it has to agree
        // with the mode.
        h.setLarge (mode != ContentHeader::compact);
        h.setBounds (0, top, pageWidth, height);
        // setBounds calls resized only when the size changes; the direct call lays the parts out
        // for the mode in either case.
        h.resized();
        return h;
    }

    void TearDown() override
    {
        // Left to the members' destruction, the headers would outlive the base's wait for the
        // collector. Cleared here, what they leave to it is still waited for.
        headers.clear();
        ContentHeaderFixture::TearDown();
    }

    headerbuttonstest::InstalledIcons icons;
    Page page;
    LazyData<Record> productRecords[3], collectionRecords[3];
    // Declared last and so destroyed first, before the records and the page that the headers were
    // given.
    std::vector<std::unique_ptr<ContentHeader>> headers;
};
} // namespace contentheaderscreenshottest

//==============================================================================
namespace contentheaderscreenshottest
{
TEST_F (ContentHeaderScreenshot, BothHeadersNormalExpandedAndCompact)
{
    using namespace Tags;
    using M = ContentHeader::DisplayMode;
    addItem ({kick, loop});
    addItem ({kick, loop, freeTag});
    addItem ({snare, oneShot});
    addItem ({bass, loop});
    addItem ({bass, guitar, oneShot});

    // Long enough that the expanded form shows clearly more text than the short form, which the
    // pixel counts compare later.
    const juce::String text =
        "Two hundred drum hits and loops from late-night sessions, tuned and ready to play. Every kick, "
        "snare and hat comes dry and processed, with tempo-synced loops at 120 and 124 BPM.\n"
        "Recorded on vintage machines through a desk of the seventies, then cut, cleaned and named by "
        "instrument, so that the page's tag bar finds the drums at once.\n"
        "Free updates add a new kit every season.";
    const auto product = productRecord (7, "Deep House Drums", "Night Label", 42, "House", text);
    auto collection = collectionRecord ("Night Drive Collection", "dj_ana", true, false, text);
    collection.shared = 1;

    // Read by the same index as the heights and the record holders. Normal must stay ahead of
    // expanded, because the expanded check uses the count taken from the normal header.
    const M modes[] = {M::normal, M::expanded, M::compact};
    const int heights[] = {normalHeight, expandedHeight, compactHeight};
    std::vector<ProductContentHeader*> products;
    std::vector<CollectionContentHeader*> collections;
    int top = 0;

    for (int i = 0; i < 3; ++i)
    {
        auto p = product;
        p.title << juce::String (" ") + juce::String (i + 1); // each holder its own value
        products.push_back (&place<ProductContentHeader> (productRecords[i], p, top, heights[i], modes[i]));
        top += heights[i] + gap;
    }

    for (int i = 0; i < 3; ++i)
    {
        auto c = collection;
        c.title << juce::String (" ") + juce::String (i + 1);
        collections.push_back (&place<CollectionContentHeader> (collectionRecords[i], c, top, heights[i], modes[i],
                                                                 static_cast<LocalSampleDatabase*> (&content)));
        top += heights[i] + gap;
    }

    // The tops are 0, 230, 570, 700, 930 and 1270, so the page is 1400 high, with one gap left
    // under the last header.
    page.setSize (pageWidth, top);
    page.addToDesktop (0);
    page.setTopLeftPosition (0, 0);
    page.setVisible (true);
    // At (895, 1395) the mouse is in that last gap, below the header ending at 1390, so no part is
    // drawn as hovered.
    juce::Desktop::setMousePosition (page.getScreenPosition() + juce::Point<int> (pageWidth - 5, top - 5));
    // The pack panels show what their first price look-up gave.
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            // Both conditions are needed: a thread may have ended while its update still waits for
            // the message loop.
            for (auto* p : products)
                if (p->getPurchasePanel()->isThreadRunning() || p->getPurchasePanel()->isUpdatePending())
                    return false;

            return true;
        }));

    // At scale 1 a pixel of the picture has the same coordinates as on the page.
    const auto picture = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile ("content_headers.png");
    // A FileOutputStream writes on at the end of an existing file, so an old picture has to go
    // first. The block below closes the stream.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    // Right only for direct children of a header that lies directly on the page: it adds the
    // header's position once.
    const auto inPage = [] (juce::Component& part) { return part.getBoundsInParent() + part.getParentComponent()->getPosition(); };
    const auto white = juce::Colours::white;

    std::vector<ContentHeader*> all (products.begin(), products.end());
    // Products first, then collections: i % 3 gives the mode, and i - 3 the collection.
    all.insert (all.end(), collections.begin(), collections.end());
    int normalText = 0;

    for (size_t i = 0; i < all.size(); ++i)
    {
        auto& h = *all[i];
        const auto mode = modes[i % 3];
        SCOPED_TRACE (juce::String (i < 3 ? "product " : "collection ") + juce::String ((int)mode));
        EXPECT_EQ (h.getDisplayMode(), mode);

        // The name in white, the More/Less box outlined in white, the tag bar's buttons drawn.
        const auto name = h.getTitle().getTextComponent().getBounds() + inPage (h.getTitle()).getPosition();
        EXPECT_GT (countPixelsNear (picture, name, white), 100);
        EXPECT_GT (countPixelsNear (picture, inPage (h.getMoreLessButton()), white), 20);

        auto& bar = *h.getTagBar();
        ASSERT_GT (bar.getNumButtons(), 0);
        juce::Component* firstVisible = nullptr;

        // Stops at the first visible button, as the bar may hide some of them.
        for (int b = 0; b < bar.getNumButtons() && firstVisible == nullptr; ++b)
            if (bar.getButton (b)->isVisible())
                firstVisible = bar.getButton (b);

        ASSERT_NE (firstVisible, nullptr);
        const auto button = firstVisible->getBounds() + inPage (bar).getPosition();
        EXPECT_NE (picture.getPixelAt (button.getX() + 3, button.getY() + 3), pageColour);

        // The description: none in the compact form, more of it expanded than in the short form.
        const auto descriptionPixels =
            h.getDescriptionViewport().isVisible() ? countPixelsNear (picture, inPage (h.getDescriptionViewport()), white) : 0;

        if (mode == M::compact)
            EXPECT_EQ (descriptionPixels, 0);
        else if (mode == M::normal)
        {
            EXPECT_GT (descriptionPixels, 300);
            normalText = descriptionPixels;
        }
        else
            EXPECT_GT (descriptionPixels, normalText * 3 / 2) << "the whole text";

        // The buy panel draws its buttons over the page.
        juce::Component* panel = i < 3 ? static_cast<juce::Component*> (products[i]->getPurchasePanel())
                                       : static_cast<juce::Component*> (collections[i - 3]->getPurchasePanel());
        ASSERT_NE (panel, nullptr);
        const auto panelArea = inPage (*panel);
        int drawn = 0;

        for (int y = panelArea.getY(); y < panelArea.getBottom(); ++y)
            for (int x = panelArea.getX(); x < panelArea.getRight(); ++x)
                drawn += picture.getPixelAt (x, y) != pageColour ? 1 : 0;

        // For a panel of 205 by 80 this asks for more than 4100 of its 16400 pixels, a quarter.
        EXPECT_GT (drawn, panelArea.getWidth() * 20) << "a button's worth";
    }

    // An own public collection shows its menu, share switch and copy-link icons in white.
    for (auto* c : collections)
        for (juce::Component* b : {static_cast<juce::Component*> (&c->getEditMenuButton()),
                                   static_cast<juce::Component*> (&c->getShareButton()),
                                   static_cast<juce::Component*> (&c->getCopyLinkButton())})
        {
            ASSERT_TRUE (b->isVisible()) << b->getName();
            EXPECT_GT (countPixelsNear (picture, inPage (*b), white), 10) << b->getName();
        }

    page.removeFromDesktop();
}
} // namespace contentheaderscreenshottest
