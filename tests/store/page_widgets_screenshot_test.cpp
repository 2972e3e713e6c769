// A picture of every store page widget with the images the stand-in web site serves, for a
// person to look at (page_widgets.png in the test output folder), with a few pixels checked.

#include "store_test_support.h"

#include <api/api_test_server.h>
#include <common/sv_dev_server_log.h>
#include <common/sv_message_pump.h>
#include <devserver/sv_dev_server.h>
#include <store/sv_linkable_item_view.h>
#include <store/sv_page_widgets.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_remote_image.h>
#include <zel/zel_data_folders.h>

namespace widgetscreenshottest
{
/** Entries side by side: image, then title and label below it. */
class RowOfEntries : public SvLinkableItemViewBase
{
public:
    using SvLinkableItemViewBase::SvLinkableItemViewBase;

    // Entries run left to right, each one image width plus 20 pixels after the last. With images
    // 140 wide the second entry starts at 160 and ends at 300, inside the 320 pixels the page
    // gives this view.
    void layoutEntries() override
    {
        int x = 0;

        for (const auto& entry : entries)
        {
            entry->overlay->setBounds (x, 0, options.imageWidth, options.imageHeight);
            // The title is 34 high and ends 2 pixels above the label, which leaves room for the
            // long second title to wrap onto another line.
            entry->title->setBounds (x, options.imageHeight + 4, options.imageWidth, 34);
            entry->label->setBounds (x, options.imageHeight + 40, options.imageWidth, 14);
            x += options.imageWidth + 20;
        }
    }
};

/** Every remote image under the component, loaded or not. */
void collectRemoteImages (juce::Component& parent, juce::Array<BackgroundLoadingRemoteImage*>& found)
{
    // Walks the tree depth first and looks inside remote images too. The array only borrows the
    // pointers, so it may be used only while the widgets are alive.
    for (auto* child : parent.getChildren())
    {
        if (auto* remote = dynamic_cast<BackgroundLoadingRemoteImage*> (child))
            found.add (remote);

        collectRemoteImages (*child, found);
    }
}

// Fills itself completely, so a pixel that no widget covers is exactly pageBg. The last checks
// rely on that to tell a drawn image from bare page.
struct Page : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (SvColours::pageBg); }
};
} // namespace widgetscreenshottest

//==============================================================================
TEST (PageWidgetsScreenshot, EveryWidgetWithTheStandInsImages)
{
    using namespace widgetscreenshottest;

    const auto& authority = svapitest::getAuthority();
    ASSERT_TRUE (authority.made);
    // Declared ahead of the server, whose options are built from it, so it is destroyed after the
    // server.
    svtest::DevServerLog serverLog;
    DevServer server;
    std::string error;
    ASSERT_TRUE (server.start (svtest::makeDevServerOptions (authority, serverLog), error)) << error;

    // The cache goes before the run as well as after it, so that pictures kept by an earlier run
    // cannot stand in for what this server sends.
    const auto cache = zel::getUserAppDataFolder().getChildFile ("image_cache");
    cache.deleteRecursively();

    // The icons come from the installed icon set; the picture is still checked without them.
    const auto icons = zel::getAssetsFolder().getChildFile ("icons");
    // True only when no icons folder was there and the copy succeeded. The last lines delete the
    // folder on this flag alone, so an icon set that was already installed is left in place.
    const bool copiedIcons =
        !icons.isDirectory() &&
        svtest::getRepositoryAssetsFolder().getChildFile ("icons").copyDirectoryTo (icons);

    // Reads the port at each call, so it may be used only once the server has started.
    const auto site = [&server] (const juce::String& path)
    { return "https://127.0.0.1:" + juce::String (server.port()) + path; };

    // Services keeps a plain pointer to the bus. Both are declared before the widgets and
    // therefore outlive them.
    SimpleMessageManager bus;
    AppServices services;
    services.messageBus = &bus;

    // Every item gets the same secondary link, so the label line of each entry is a working link.
    const auto item = [] (const juce::String& title, const juce::String& link, const juce::String& image,
                          const juce::String& subtitle = {})
    {
        SvPageLinkableItem i;
        i.title = title;
        i.link = link;
        i.image = image;
        i.subtitle = subtitle;
        i.secondaryLink = "sonivault://page/label/1";
        return i;
    };

    // Declared before the widgets it shows. They are locals that the page does not own, and each
    // one leaves the page as it is destroyed.
    Page page;
    page.setSize (1040, 1460);

    // Main column: the product banner, then the label logos.
    SvPagesProductTitleWidget::Title title;
    title.title = "Deep House Drums";
    title.description = "Two hundred drum hits and loops from late-night sessions, tuned and ready to play.";
    title.backgroundColour = juce::Colour (0xff203040);
    title.backgroundImage = site ("/images/products/7-banner.png");
    title.foregroundImage = site ("/images/products/7.png");
    title.downloadUrl = "sonivault://product/7";
    title.findOutMoreUrl = "sonivault://page/label/1";
    SvPagesProductTitleWidget banner (services, title);
    page.addAndMakeVisible (banner);
    // At 1000 pixels the banner is above the 900 up to which it hides its foreground picture, so
    // both of its images take part in the test.
    banner.setBounds (20, 20, 1000, SvPagesProductTitleWidget::widgetHeight);

    std::vector<SvPageLinkableItem> labels;

    for (int i = 1; i <= 4; ++i)
        labels.push_back (item ("Label " + juce::String (i), "sonivault://page/label/" + juce::String (i),
                                site ("/images/labels/" + juce::String (i) + ".png"),
                                juce::String (10 * i) + " packs"));

    MainLogoGridWidget logos (services, labels);
    page.addAndMakeVisible (logos);
    // The height of 1 is a placeholder, as it is for the other widgets below that work out their
    // own height from the width. The grid grows to 340 and ends at 760, above the row that starts
    // at 800.
    logos.setBounds (20, 420, 1000, 1);

    // Sidebar column: heading, buttons, article, text list, entries.
    SidebarHeading heading ("Getting started");
    page.addAndMakeVisible (heading);
    heading.setBounds (20, 800, 300, SidebarHeading::height);

    // No image address is given here, nor for the article and the list, so these widgets add
    // nothing to the number of remote images counted below.
    auto guide = item ("Read the guide", "https://example.com/guide", {});
    guide.iconName = "no such icon";
    SvConfigurableButtonBlock buttons (services, {guide});
    page.addAndMakeVisible (buttons);
    buttons.setBounds (20, 830, 300, 1);

    FreeAndExclusiveLinks freeAndExclusive (services);
    page.addAndMakeVisible (freeAndExclusive);
    freeAndExclusive.setBounds (20, 900, 300, 1);

    auto articleItem = item ("How do I install a pack?", "https://help.example.com/install", {});
    articleItem.subtitle =
        "Open the store page of the pack, press DOWNLOAD and wait until the pack shows in the "
        "library. Packs you own can be installed again at any time.";
    SvSupportArticle article (services, articleItem);
    page.addAndMakeVisible (article);
    article.setBounds (20, 1030, 300, 1);
    // Calls the handler directly with a made-up single click that was not a drag, at a point
    // inside the article. This opens it, so the picture shows the body text too.
    article.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, {},
                                       1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &article, &article, juce::Time(),
                                       {5.0f, 5.0f}, juce::Time(), 1, false));

    SidebarTextListWidget list (services, {item ("First steps", "sonivault://firstSteps", {}),
                                           item ("Keyboard shortcuts", "sonivault://page/shortcuts", {}),
                                           item ("Contact us", "https://example.com/contact", {})});
    page.addAndMakeVisible (list);
    list.setBounds (20, 1240, 300, 1);

    SvLinkableItemViewBase::ViewOptions square;
    RowOfEntries entries (
        services,
        {item ("Deep House Drums", "sonivault://product/7", site ("/images/products/7.png"), "Night Label"),
         item ("Lo-Fi Keys and a title long enough for two lines", "sonivault://product/8",
               site ("/images/products/8.png"), "Day Label")},
        square);
    page.addAndMakeVisible (entries);
    entries.setBounds (360, 800, 320, 200);

    SvLinkableItemViewBase::ViewOptions wide;
    wide.imageWidth = 300;
    wide.imageHeight = 100;
    wide.alternativeColours = true;
    // The image field stays empty so that the entry has to choose between cover and banner. At 300
    // by 100 it takes the banner, which makes one remote image and not two.
    SvPageLinkableItem bannerItem = item ("Banner entry", "sonivault://product/9", {}, "Wide shape");
    bannerItem.coverImage = site ("/images/products/9.png");
    bannerItem.bannerImage = site ("/images/products/9-banner.png");
    RowOfEntries wideEntries (services, {bannerItem}, wide);
    page.addAndMakeVisible (wideEntries);
    wideEntries.setBounds (700, 800, 320, 160);

    // The page needs its place on the desktop before the pointer is moved, because that position
    // is worked out in screen coordinates.
    page.addToDesktop (0);
    page.setTopLeftPosition (0, 0);
    page.setVisible (true);

    // Hovered boxes are drawn lighter: the pointer rests on an empty part of the page.
    juce::Desktop::setMousePosition (page.getScreenPosition() + juce::Point<int> (1030, 1000));

    // Two images in the product banner, four logos, two square entries and one wide entry. The
    // count is checked before waiting because an empty list would count as loaded at once.
    juce::Array<BackgroundLoadingRemoteImage*> images;
    collectRemoteImages (page, images);
    ASSERT_EQ (images.size(), 2 + 4 + 2 + 1);

    const auto allLoaded = [&images]
    {
        for (auto* image : images)
            if (image->getDrawable() == nullptr)
                return false;

        return true;
    };

    // Messages have to be pumped for the images to arrive. A miss is recorded without ending the
    // test, so the picture is still written for a person to see what is lacking.
    EXPECT_TRUE (svtest::pumpMessagesUntil (allLoaded, 30000)) << "the stand-in's images arrive";
    svtest::pumpMessagesFor (300); // the scaled copies are drawn

    // Taken at scale 1, so a pixel of the picture has the same coordinates as on the page. All the
    // lookups below depend on this.
    const auto picture = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile ("page_widgets.png");
    // An output stream opened on an existing file writes after its old content, so the previous
    // picture has to go first.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    // Works for direct children of the page only, since a component's position is relative to its
    // parent.
    const auto at = [&picture] (juce::Component& c, int x, int y)
    { return picture.getPixelAt (c.getX() + x, c.getY() + y); };

    // Logo entries: the dark box beside the logo, the logo itself drawn from the site's image.
    auto* firstLogo = logos.getEntry (0);
    // The entry lies inside the grid, so the grid's position is added to get page coordinates.
    // Entry 0 at (10, 0) becomes (30, 420).
    const auto logoBox = firstLogo->getBounds() + logos.getPosition();
    // The logo starts 16 pixels in from the entry's edge, so 8 pixels in is still the bare box.
    EXPECT_EQ (picture.getPixelAt (logoBox.getX() + 8, logoBox.getCentreY()), juce::Colour (0xff303030));
    EXPECT_NE (picture.getPixelAt (logoBox.getCentreX(), logoBox.getY() + 40), juce::Colour (0xff303030));
    EXPECT_EQ (logos.getHeight(), 340) << "four labels in two rows of three, 170 apart";

    // The banner shows its foreground picture at the right, not the background colour.
    EXPECT_NE (at (banner, 750, 200), juce::Colour (0xff203040));

    // Buttons on their white boxes, the article on its own background, open.
    EXPECT_EQ (at (buttons, 5, 5), SvColours::sidebarChartBg);
    // Buttons are 60 pixels apart, so y 65 falls 5 pixels into the second one. The check above did
    // the same for a first button.
    EXPECT_EQ (at (freeAndExclusive, 290, 65), SvColours::sidebarChartBg);
    EXPECT_TRUE (article.isExpanded());
    EXPECT_EQ (at (article, 6, article.getHeight() / 2), SvColours::sidebarBgAlt);

    // Square entries show the cover; the wide one its banner, both loaded.
    EXPECT_NE (at (entries, 70, 70), SvColours::pageBg);
    // The middle of the 300 by 100 image.
    EXPECT_NE (at (wideEntries, 150, 50), SvColours::pageBg);

    // The page leaves the desktop while its widgets still exist, and the server is stopped while
    // its log is still there.
    page.removeFromDesktop();
    cache.deleteRecursively();
    server.stop();

    if (copiedIcons)
        icons.deleteRecursively();
}
