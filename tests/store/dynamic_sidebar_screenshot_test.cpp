// A picture of a dynamic sidebar as a page description fills it (dynamic_sidebar.png in the test
// output folder): a heading, a numbered cover list and a full-width image, with the stand-in web
// site's images, for a person to look at, with a few pixels checked.

#include "store_test_support.h"

#include <api/api_test_server.h>
#include <common/sv_dev_server_log.h>
#include <common/sv_message_pump.h>
#include <devserver/sv_dev_server.h>
#include <store/sv_page_dynamic_sidebar.h>
#include <store/sv_sidebar_widgets.h>
#include <ui/colour_table_guard.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_remote_image.h>
#include <zel/zel_data_folders.h>

namespace dynamicsidebarscreenshottest
{
// Walks the tree depth first, adding each match before looking below it. It appends without
// clearing the array, and the pointers are borrowed: they hold only while the components live.
void collectRemoteImages (juce::Component& parent, juce::Array<BackgroundLoadingRemoteImage*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* remote = dynamic_cast<BackgroundLoadingRemoteImage*> (child))
            found.add (remote);

        collectRemoteImages (*child, found);
    }
}

// Counts exact matches, so the blended pixels at a glyph's soft edges are left out. The area's
// right and bottom edges are exclusive, as in any JUCE rectangle.
int pixelsOf (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += picture.getPixelAt (x, y) == colour ? 1 : 0;

    return count;
}
} // namespace dynamicsidebarscreenshottest

TEST (DynamicSidebarScreenshot, AHeadingANumberedCoverListAndAFullWidthImage)
{
    using namespace dynamicsidebarscreenshottest;
    svtest::ColourTableGuard colours;
    const auto& authority = svapitest::getAuthority();
    ASSERT_TRUE (authority.made);
    // Declared before the server because the server's options are built from it: locals are
    // destroyed in reverse order, so the log outlives the server.
    svtest::DevServerLog serverLog;
    DevServer server;
    std::string error;
    ASSERT_TRUE (server.start (svtest::makeDevServerOptions (authority, serverLog), error)) << error;

    // Starting without the folder keeps pictures left by an earlier run from passing for ones that
    // arrived in this one.
    const auto cache = zel::getUserAppDataFolder().getChildFile ("image_cache");
    cache.deleteRecursively();

    // The port is known only once the server runs, so the page description has to be put together
    // here at run time.
    const auto site = "https://127.0.0.1:" + juce::String (server.port());
    const auto xml = juce::parseXML (
        R"(<page><column id="sidebar">
        <row><widget id="SidebarHeading" text="Top charts"/></row>
        <row><widget id="SidebarCoverList" number="true"><items>
          <item img=")" +
        site +
        R"(/images/products/7.png" title="Deep House Drums" subtitle="Night Label" url="sonivault://product/7"/>
          <item img=")" +
        site +
        R"(/images/products/8.png" title="Lo-Fi Keys" subtitle="Day Label" url="sonivault://product/8"/>
          <item img=")" +
        site +
        R"(/images/products/9.png" title="Modular Textures and a title long enough for two lines" subtitle="Dusk Label" url="sonivault://product/9"/>
        </items></widget></row>
        <row><widget id="SidebarFullWidthImage" imagewidth="600" imageheight="300"><items>
          <item img=")" +
        site + R"(/images/products/7-banner.png" url="sonivault://product/7"/>
        </items></widget></row>
        </column></page>)");
    ASSERT_NE (xml, nullptr);

    // The services hold a plain pointer to the bus, so it is declared ahead of the sidebar and
    // outlives it.
    SimpleMessageManager bus;
    AppServices services;
    services.messageBus = &bus;

    SvPageDynamicSidebar sidebar (services);
    sidebar.setSize (300, 480);
    sidebar.setContent (std::make_shared<SvPageDescription> (services, *xml));
    sidebar.addToDesktop (0);
    sidebar.setTopLeftPosition (0, 0);
    sidebar.setVisible (true);
    // Parks the pointer five pixels from the right and bottom edges, below the widgets: the banner
    // starts at 264 (10 + 24 + 10 + 210 + 10) and is at most 140 high, so it ends by 404.
    juce::Desktop::setMousePosition (sidebar.getScreenPosition() + juce::Point<int> (295, 475));

    auto& content = sidebar.getScrollingSidebar();
    // The content gets its width from a later message. The list and the image derive their heights
    // from that width, so nothing is measured before it has settled.
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return content.getWidth() == sidebar.getMaximumVisibleWidth(); }));
    // Three rows, each a widget and its spacer: the heading is 0, the list 2 and the banner 4.
    ASSERT_EQ (content.getNumWidgets(), 6);
    auto* list = dynamic_cast<SidebarCoverList*> (content.getWidget (2));
    auto* image = dynamic_cast<SidebarFullWidthImage*> (content.getWidget (4));
    ASSERT_TRUE (list != nullptr && image != nullptr);
    // Three entries of 60 pixels, each with a gap of 10 below it.
    EXPECT_EQ (list->getHeight(), 210);
    EXPECT_EQ (image->getHeight(), juce::roundToInt (image->getWidth() * 0.5f));

    juce::Array<BackgroundLoadingRemoteImage*> images;
    // Three covers and one banner. The collected pointers stay good because the content is not
    // replaced after this.
    collectRemoteImages (sidebar, images);
    ASSERT_EQ (images.size(), 4);
    const auto allLoaded = [&images]
    {
        for (auto* remote : images)
            if (remote->getDrawable() == nullptr)
                return false;

        return true;
    };
    // Expected rather than asserted: when an image fails to arrive, the picture is still written
    // and shows which one.
    EXPECT_TRUE (svtest::pumpMessagesUntil (allLoaded, 30000)) << "the stand-in's images arrive";
    svtest::pumpMessagesFor (300); // the scaled copies are drawn

    // At scale 1 a picture pixel is a component pixel, so the component bounds below can be used
    // to read it.
    const auto picture = sidebar.createComponentSnapshot (sidebar.getLocalBounds(), true, 1.0f);
    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile ("dynamic_sidebar.png");
    // A JUCE file stream opens an existing file at its end, so without this the new picture would
    // be written after the old one.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    const auto inSidebar = [&sidebar] (juce::Component& c)
    { return sidebar.getLocalArea (&c, c.getLocalBounds()); };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto number = inSidebar (*list->getNumberLabel (i));
        // Near the tab's lower left corner, at row 54 of 60, well below the top 24 rows searched
        // for the digit next.
        EXPECT_EQ (picture.getPixelAt (number.getX() + 4, number.getBottom() - 6),
                   SvColours::sidebarChartNumberBg);
        EXPECT_GT (pixelsOf (picture, number.withHeight (24), SvColours::sidebarChartNumberFg), 10)
            << "the position is written on its tab";

        const auto band = inSidebar (*list->getChartBackground (i));
        // Row 56 of the band, just under the label, which ends at row 54, so no text can cover the
        // pixel.
        EXPECT_EQ (picture.getPixelAt (band.getRight() - 4, band.getBottom() - 4), SvColours::sidebarChartBg);

        const auto cover = inSidebar (*list->getEntries()[(size_t)i]->overlay);
        // The cover's own colours are not fixed here; its centre just has to differ from both
        // backgrounds it could let through.
        EXPECT_NE (picture.getPixelAt (cover.getCentreX(), cover.getCentreY()), SvColours::sidebarChartBg);
        EXPECT_NE (picture.getPixelAt (cover.getCentreX(), cover.getCentreY()), SvColours::sidebarBg);
    }

    const auto banner = inSidebar (*image);
    EXPECT_NE (picture.getPixelAt (banner.getCentreX(), banner.getCentreY()), SvColours::sidebarBg);
    // Column 5 lies in the middle of the 10-pixel margin left of the widgets.
    EXPECT_EQ (picture.getPixelAt (5, banner.getCentreY()), SvColours::sidebarBg) << "the inset stays clear";

    sidebar.removeFromDesktop();
    cache.deleteRecursively();
    server.stop();
}
