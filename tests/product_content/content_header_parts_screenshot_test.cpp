// A picture of the header parts of product and collection pages, in light text on a dark header
// and in dark text on a light one, for a person to look at (content_header_parts.png in the test
// output folder): both title blocks, a collection title in the compact form, the description
// and a compact and an expanded tag bar. A few pixels are checked.

#include "header_parts_test_support.h"

#include <api/api_test_server.h>
#include <common/sv_dev_server_log.h>
#include <common/sv_message_pump.h>
#include <devserver/sv_dev_server.h>
#include <product_content/sv_content_titles.h>
#include <product_content/sv_product_description.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_remote_image.h>
#include <zel/zel_data_folders.h>

namespace headerpartsscreenshottest
{
using namespace headerpartstest;

/** Two header backgrounds, one above the other. */
struct Page : public juce::Component
{
    static constexpr int halfHeight = 500;

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff2b3440));
        g.setColour (juce::Colour (0xffe8ecf0));
        g.fillRect (0, halfHeight, getWidth(), halfHeight);
    }
};

/** The parts of one header, laid out as a header would show them. */
struct HeaderParts
{
    HeaderParts (const SystemContext& context, LazyData<Record>& product, LazyData<Record>& collection,
                 ProductHeaderTagBar::Content content)
        : productTitle (context, product), collectionTitle (context, collection),
          compactTitle (context, collection), description (context, product),
          compactBar (context, content, true, product.get()),
          expandedBar (context, content, true, product.get())
    {
    }

    void place (juce::Component& page, int top, juce::Colour text)
    {
        for (auto* title :
             {static_cast<ContentTitle*> (&productTitle), static_cast<ContentTitle*> (&collectionTitle),
              static_cast<ContentTitle*> (&compactTitle)})
        {
            title->refresh();
            title->setTextColour (text);
            page.addAndMakeVisible (title);
        }

        compactTitle.setCompact (true);
        description.setTextColour (text);
        description.setShortForm (false);
        expandedBar.setExpanded (true);

        productTitle.setBounds (20, top + 20, 640, 52);
        collectionTitle.setBounds (20, top + 90, 640, 65);
        compactTitle.setBounds (20, top + 170, 640, 55);
        description.setBounds (20, top + 240, 640, 1);
        description.setSize (640, (int)std::ceil (description.getPreferredHeight()));
        compactBar.setBounds (20, top + 340, 420, 38);
        expandedBar.setBounds (20, top + 395, 300, expandedBar.getPreferredHeight (300));

        page.addAndMakeVisible (description);
        page.addAndMakeVisible (compactBar);
        page.addAndMakeVisible (expandedBar);
    }

    ProductTitle productTitle;
    CollectionTitle collectionTitle, compactTitle;
    ProductDescription description;
    ProductHeaderTagBar compactBar, expandedBar;
};

class HeaderPartsScreenshot : public TagFixture
{
};

/** How many pixels of the area are within a small distance of the colour. */
int countPixelsNear (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour)
{
    int found = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = picture.getPixelAt (x, y);

            if (std::abs (p.getRed() - colour.getRed()) < 40 &&
                std::abs (p.getGreen() - colour.getGreen()) < 40 &&
                std::abs (p.getBlue() - colour.getBlue()) < 40)
                ++found;
        }

    return found;
}
} // namespace headerpartsscreenshottest

//==============================================================================
namespace headerpartsscreenshottest
{
TEST_F (HeaderPartsScreenshot, TitlesDescriptionAndTagBarsInLightAndDarkText)
{
    using namespace Tags;

    const auto& authority = svapitest::getAuthority();
    ASSERT_TRUE (authority.made);
    svtest::DevServerLog serverLog;
    DevServer server;
    std::string error;
    ASSERT_TRUE (server.start (svtest::makeDevServerOptions (authority, serverLog), error)) << error;

    const auto cache = zel::getUserAppDataFolder().getChildFile ("image_cache");
    cache.deleteRecursively();

    // The playlist icon comes from the installed icon set; the picture is still checked without it.
    const auto icons = zel::getAssetsFolder().getChildFile ("icons_v5");
    const bool copiedIcons =
        !icons.isDirectory() &&
        svtest::getRepositoryAssetsFolder().getChildFile ("icons_v5").copyDirectoryTo (icons);

    // The content: drums and bass, loops and one-shots, one free item; kick is chosen already.
    addItem ({kick, loop});
    addItem ({kick, loop, freeTag});
    addItem ({snare, oneShot});
    addItem ({bass, loop});
    addItem ({bass, guitar, oneShot});
    query.setTagState (kick, 1);

    setRecord (productRecord (7, "Deep House Drums", "Night Label", 42, "House",
                              "<p>Two hundred drum hits and loops from <b>late-night</b> sessions, tuned and "
                              "ready to play.</p>\nEvery kick, snare and hat comes dry and processed, with "
                              "tempo-synced loops at 120 and 124 BPM.\n\n  \n"));
    LazyData<Record> collection;
    auto collectionValue = collectionRecord ("Night Drive Collection", "dj_ana", true, false);
    collectionValue.authorImageUrl =
        "https://127.0.0.1:" + juce::String (server.port()) + "/images/labels/1.png";
    collection.getSource()->setValue (collectionValue);

    Page page;
    page.setSize (700, 2 * Page::halfHeight);
    HeaderParts light (context, record, collection, pageContent());
    HeaderParts dark (context, record, collection, pageContent());
    light.place (page, 0, juce::Colours::white);
    dark.place (page, Page::halfHeight, juce::Colours::black);

    page.addToDesktop (0);
    page.setTopLeftPosition (0, 0);
    page.setVisible (true);
    juce::Desktop::setMousePosition (page.getScreenPosition() + juce::Point<int> (690, 990));

    const auto picturesLoaded = [&]
    {
        for (auto* parts : {&light, &dark})
        {
            if (!parts->collectionTitle.isAuthorPictureLoaded())
                return false;
        }

        return true;
    };

    EXPECT_TRUE (svtest::pumpMessagesUntil (picturesLoaded, 30000)) << "the author's picture arrives";
    svtest::pumpMessagesFor (300); // the scaled copies are drawn

    const auto picture = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile ("content_header_parts.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    const auto inPage = [] (juce::Component& part, juce::Rectangle<int> area)
    { return area + part.getPosition(); };

    for (auto* parts : {&light, &dark})
    {
        const auto text = parts->productTitle.getTextColour();
        SCOPED_TRACE (text == juce::Colours::white ? "light text" : "dark text");

        // Title text in the text colour; the separator between the links filled with it.
        auto& title = parts->productTitle;
        EXPECT_GT (countPixelsNear (picture, inPage (title, title.getTextComponent().getBounds()), text),
                   100);
        EXPECT_EQ (picture.getPixelAt (title.getX() + title.getSeparatorArea().getCentreX(),
                                       title.getY() + title.getSeparatorArea().getCentreY()),
                   text);
        EXPECT_GT (countPixelsNear (picture, inPage (title, title.getGenreLink().getBounds()), text), 30);

        // The collection title: its author picture, and the compact one without picture or icon.
        auto& collectionTitle = parts->collectionTitle;
        ASSERT_NE (collectionTitle.getAuthorPicture(), nullptr);
        EXPECT_TRUE (collectionTitle.getAuthorPicture()->isVisible());
        EXPECT_EQ (collectionTitle.getPlaylistIcon().getX(),
                   collectionTitle.getAuthorPicture()->getRight() + 5 + 2);
        EXPECT_TRUE (collectionTitle.getPlaylistIcon().isVisible());
        EXPECT_GT (collectionTitle.getAuthorLink().getX(), collectionTitle.getPlaylistIcon().getRight());
        EXPECT_FALSE (parts->compactTitle.getAuthorPicture()->isVisible());
        EXPECT_FALSE (parts->compactTitle.getPlaylistIcon().isVisible());
        EXPECT_GT (
            countPixelsNear (
                picture, inPage (parts->compactTitle, parts->compactTitle.getAuthorLink().getBounds()), text),
            30);

        // The description in full, its text drawn over several lines.
        auto& description = parts->description;
        EXPECT_GT (description.getHeight(), 2 * 16) << "two lines at least";
        EXPECT_GT (countPixelsNear (picture, description.getBounds(), text), 300);

        // Compact bar: the LEDs in their families' colours, the chosen kick drawn inverted.
        auto& bar = parts->compactBar;
        const auto led = bar.getLed (0).getBounds() + bar.getPosition();
        EXPECT_EQ (picture.getPixelAt (led.getCentreX(), led.getCentreY()), bar.getLed (0).getColour());

        for (int i = 0; i < bar.getNumButtons(); ++i)
        {
            auto* button = bar.getButton (i);

            if (!button->isVisible())
                continue;

            const auto inside =
                picture.getPixelAt (bar.getX() + button->getX() + 3, bar.getY() + button->getY() + 3);
            EXPECT_EQ (inside, button->getTagId() == kick ? SvColours::tagNormalFg : SvColours::tagNormalBg)
                << button->getDisplayName();
        }

        // Expanded bar: every button placed, free first on its yellow.
        auto& expanded = parts->expandedBar;
        ASSERT_GT (expanded.getNumButtons(), 0);
        EXPECT_EQ (expanded.getButton (0)->getTagId(), freeTag);
        const auto first = expanded.getButton (0)->getBounds() + expanded.getPosition();
        EXPECT_EQ (picture.getPixelAt (first.getX() + 3, first.getY() + 3), SvColours::tagFreeBg);

        for (int i = 0; i < expanded.getNumButtons(); ++i)
            EXPECT_TRUE (expanded.getButton (i)->isVisible()) << i;
    }

    page.removeFromDesktop();
    cache.deleteRecursively();
    server.stop();

    if (copiedIcons)
        icons.deleteRecursively();
}
} // namespace headerpartsscreenshottest
