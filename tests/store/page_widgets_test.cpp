// The widgets of store pages and sidebars: how the logo grid, button stacks, support article,
// product banner and lists lay out, what every click hands to the browser (and what it refuses),
// the linkable item entries with their hover zoom, and the short product description.

#include "store_test_support.h"

#include <common/sv_message_pump.h>
#include <foundation/sv_lazy_data.h>
#include <store/sv_linkable_item_view.h>
#include <store/sv_page_links.h>
#include <store/sv_page_widgets.h>
#include <ui/colour_table_guard.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_remote_image.h>

#include <memory>

namespace pagewidgetstest
{
// The image fields stay empty, and a test that needs them sets them itself. Without a secondary
// link the label line of an entry has nothing to open.
SvPageLinkableItem itemOf (const juce::String& title, const juce::String& link,
                           const juce::String& subtitle = {}, const juce::String& secondaryLink = {})
{
    SvPageLinkableItem item;
    item.title = title;
    item.link = link;
    item.subtitle = subtitle;
    item.secondaryLink = secondaryLink;
    return item;
}

/** A release of the main button at a point of the component, as the mouse would make it. */
juce::MouseEvent releaseAt (juce::Component& component, juce::Point<float> position)
{
    // The press and the release share one time and one position, with a click count of one and no
    // drag, so the event reads as a plain click. The position may lie outside the component, which
    // is how a release off the widget is made.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             &component, now, position, now, 1, false);
}

// Adds nothing to the fixture but a suite name of its own. The tests take services and bus from
// the base class.
class PageWidgetsTest : public storetest::CatalogueFixture
{
};

/** A view that stacks its entries: image, title, label. */
class StackedItemView : public SvLinkableItemViewBase
{
public:
    using SvLinkableItemViewBase::SvLinkableItemViewBase;

    // Each entry takes the image height plus 40: 20 for the title, 14 for the label and 6 left
    // free. With images 140 high the second entry would start at 180. The image keeps its
    // configured width while the texts use the full width of the view.
    void layoutEntries() override
    {
        int y = 0;

        for (const auto& entry : entries)
        {
            entry->overlay->setBounds (0, y, options.imageWidth, options.imageHeight);
            entry->title->setBounds (0, y + options.imageHeight, getWidth(), 20);
            entry->label->setBounds (0, y + options.imageHeight + 20, getWidth(), 14);
            y += options.imageHeight + 40;
        }
    }
};

// A null pointer gives the fallback text as well, because the cast passes null through. A failed
// check then prints something readable.
juce::String shownAddressOf (const juce::Component* image)
{
    auto* remote = dynamic_cast<const BackgroundLoadingRemoteImage*> (image);
    return remote != nullptr ? remote->getSourceUrl().toString (true) : "(not a remote image)";
}
} // namespace pagewidgetstest

using pagewidgetstest::itemOf;
using pagewidgetstest::PageWidgetsTest;
using pagewidgetstest::releaseAt;
using pagewidgetstest::shownAddressOf;
using pagewidgetstest::StackedItemView;

//==============================================================================
TEST_F (PageWidgetsTest, LogoGridColumnsAndEntriesFollowTheWidth)
{
    const struct
    {
        // The widths sit on both sides of each change: 750 still has two columns and 760 has
        // three, 12259 has 48 and 12260 falls back to one. An entry gets its share of what the 10
        // pixel gaps leave, so 1000 gives (1000 - 4 * 10) / 3 = 320, and 749 gives 719 / 2,
        // rounded down to 359.
        int width, columns, entryWidth, entryHeight;
    } cases[] = {
        {500, 1, 480, 240},  {749, 2, 359, 180}, {750, 2, 360, 180},    {760, 3, 240, 120},
        {1000, 3, 320, 160}, {259, 1, 239, 120}, {12259, 48, 245, 123}, {12260, 1, 12240, 6120},
    }; // halves round up: 359 / 2 gives 180

    // Seven items leave the last row partly filled with two or three columns, so the rounding up
    // of the row count is tested.
    std::vector<SvPageLinkableItem> items;

    for (int i = 0; i < 7; ++i)
        items.push_back (itemOf ("Label " + juce::String (i), "sonivault://page/label/" + juce::String (i)));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        EXPECT_EQ (MainLogoGridWidget::getNumColumns (c.width), c.columns);

        // The height passed in below does not matter, because the grid replaces it with the one
        // its rows need.
        MainLogoGridWidget grid (services, items);
        grid.setSize (c.width, 10);

        // Division rounded up: three columns give (7 + 2) / 3 = 3 rows and 48 columns give 54 / 48
        // = 1. The gap below the last row is part of the grid's height.
        const auto rows = (7 + c.columns - 1) / c.columns;
        EXPECT_EQ (grid.getHeight(), rows * (c.entryHeight + 10));

        for (int i = 0; i < 7; ++i)
        {
            // Entries fill row by row with a left margin of 10 and no margin on top. With three
            // columns entry 6 is in column 0 of row 2, which puts it at (10, 340) for entries 160
            // high.
            const juce::Rectangle<int> expected (10 + (i % c.columns) * (c.entryWidth + 10),
                                                 (i / c.columns) * (c.entryHeight + 10), c.entryWidth,
                                                 c.entryHeight);
            EXPECT_EQ (grid.getEntry (i)->getBounds(), expected) << "entry " << i;
        }
    }

    // The page's example: three columns of 320 × 160, rows 170 apart, seven items in 510 pixels.
    MainLogoGridWidget grid (services, items);
    EXPECT_EQ (grid.getBounds(), juce::Rectangle<int> (0, 0, 30, 800)) << "before the first layout";
    grid.setSize (1000, 1);
    EXPECT_EQ (grid.getHeight(), 510);
    EXPECT_EQ (grid.getEntry (6)->getBounds(), juce::Rectangle<int> (10, 340, 320, 160));

    // These boxes are relative to the entry, not to the grid. The logo leaves 16 pixels on each
    // side (320 - 32 = 288) and ends at 97, above the subtitle at 113 and the title at 135.
    auto* entry = grid.getEntry (0);
    EXPECT_EQ (entry->getLogo()->getBounds(), juce::Rectangle<int> (16, 6, 288, 91));
    EXPECT_EQ (entry->getSubtitleBox(), juce::Rectangle<int> (0, 113, 320, 20));
    EXPECT_EQ (entry->getTitleBox(), juce::Rectangle<int> (0, 135, 320, 20));

    // Narrow boxes never give the logo a negative size.
    entry->setSize (20, 40);
    // The side margins alone would leave 20 - 32 = -12 pixels for the width, which is held at
    // zero.
    EXPECT_EQ (entry->getLogo()->getBounds(), juce::Rectangle<int> (16, 6, 0, 0));

    // No items means no rows, so the grid collapses to nothing and does not keep the height it was
    // given.
    MainLogoGridWidget empty (services, {});
    empty.setSize (1000, 1);
    EXPECT_EQ (empty.getHeight(), 0);
}

TEST_F (PageWidgetsTest, ButtonStacksHoldTheConfiguredAndTheFixedLinks)
{
    std::vector<SvPageLinkableItem> items{itemOf ("First", "sonivault://page/one"),
                                          itemOf ("Second", "https://example.com/two")};
    // Only the first item names an icon, and it is one that cannot be found. The button must still
    // be built.
    items[0].iconName = "no such icon anywhere";

    SvConfigurableButtonBlock configured (services, items);
    configured.setSize (300, 1);
    ASSERT_EQ (configured.getNumButtons(), 2);
    // Each button takes 60 pixels, 55 of its own and a gap of 5. The gap after the last one counts
    // too, hence 120 and not 115.
    EXPECT_EQ (configured.getHeight(), 120);
    EXPECT_EQ (configured.getButton (1)->getBounds(), juce::Rectangle<int> (0, 60, 300, 55));

    // The block hands out a more general button type. The cast reaches the label, link and icon,
    // and the test stops here if it fails because the next lines use the pointer.
    auto* first = dynamic_cast<LargeSidebarButton*> (configured.getButton (0));
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), "single button");
    EXPECT_EQ (first->getLabel(), "First");
    EXPECT_EQ (first->getLink(), "sonivault://page/one");
    EXPECT_EQ (first->getIconNumber(), 0) << "an unknown icon name draws glyph 0";

    // This block is given no items: its two links are built in, and the table below fixes their
    // order, addresses and icons.
    FreeAndExclusiveLinks fixed (services);
    ASSERT_EQ (fixed.getNumButtons(), 2);
    const struct
    {
        const char *label, *link;
        int icon;
    } expected[] = {
        {"Free content", "sonivault://search/?tag=bf8c4cd0-6b52-4d52-9c86-da5c28714e8d", -951},
        {"Exclusive content", "sonivault://search/?tag=792b75eb-2368-4e7b-9826-a97c1d39cbcc", 61445},
    };

    for (int i = 0; i < 2; ++i)
    {
        auto* button = dynamic_cast<LargeSidebarButton*> (fixed.getButton (i));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getLabel(), expected[i].label);
        EXPECT_EQ (button->getLink(), expected[i].link);
        EXPECT_EQ (button->getIconNumber(), expected[i].icon);
    }

    LargeButtonBlock none;
    // Without buttons the block drops the 50 pixels it was given.
    none.setSize (300, 50);
    EXPECT_EQ (none.getHeight(), 0);
}

TEST_F (PageWidgetsTest, TheProductBannerShowsItsForegroundOnlyAbove900Pixels)
{
    SvPagesProductTitleWidget::Title title;
    title.title = "Deep House Drums";
    title.foregroundImage = "https://img/fg.png";
    SvPagesProductTitleWidget banner (services, title);
    EXPECT_EQ (banner.getHeight(), 385);

    // Exactly 900 still counts as narrow, so the text runs on to the right edge (100 + 800). The
    // download button keeps 10 pixels from that edge: 763 + 127 = 890.
    banner.setSize (900, 385);
    EXPECT_FALSE (banner.getForegroundImage()->isVisible());
    EXPECT_EQ (banner.getTitleBox(), juce::Rectangle<int> (100, 100, 800, 37));
    EXPECT_EQ (banner.getDescriptionBox(), juce::Rectangle<int> (100, 156, 800, 100));
    EXPECT_EQ (banner.getFindOutMoreButton().getBounds(), juce::Rectangle<int> (100, 275, 120, 26));
    EXPECT_EQ (banner.getDownloadButton().getBounds(), juce::Rectangle<int> (763, 20, 127, 26));
    EXPECT_EQ (banner.getBackgroundImage()->getBounds(), banner.getLocalBounds());

    // One pixel more brings the picture in. It fills the space from x 500 and y 80 to the bottom
    // right corner, 401 by 305, and the text gives up everything beyond 500.
    banner.setSize (901, 385);
    EXPECT_TRUE (banner.getForegroundImage()->isVisible());
    EXPECT_EQ (banner.getForegroundImage()->getBounds(), juce::Rectangle<int> (500, 80, 401, 305));
    EXPECT_EQ (banner.getTitleBox(), juce::Rectangle<int> (100, 100, 400, 37))
        << "the text column ends at 500";

    // A narrow column keeps a small margin; a flat widget never gets negative boxes.
    banner.setSize (380, 385);
    EXPECT_EQ (banner.getTitleBox().getX(), 25);
    // Smaller than the fixed offsets: a picture that starts at y 80 in a widget 20 high would come
    // out at -60 without a limit.
    banner.setSize (10, 20);
    EXPECT_EQ (banner.getTitleBox(), juce::Rectangle<int> (10, 40, 0, 37));
    EXPECT_GE (banner.getForegroundImage()->getHeight(), 0);

    // The attribute names are those of a page description row. The colour is written without an
    // alpha part, yet it has to come out opaque.
    SvPageDescription::Row row;
    row.attributes.set ("BGColour", "#204060");
    row.attributes.set ("download_url", "sonivault://product/7");
    const auto fromRow = SvPagesProductTitleWidget::Title::fromRow (row);
    EXPECT_EQ (fromRow.backgroundColour, juce::Colour (0xff204060)) << "opaque, read ignoring the key's case";
    EXPECT_EQ (fromRow.downloadUrl, "sonivault://product/7");
}

TEST_F (PageWidgetsTest, TheSupportArticleOpensAndClosesAndTakesNewColoursOnMessage3)
{
    // The colour table is static, so the change made further down would outlast this test if it
    // were not put back. The guard is therefore held from the start to the end of the test.
    svtest::ColourTableGuard colours;
    auto item = itemOf ("How to install", "https://help.example.com/install");
    item.subtitle = "Open the installer and follow the steps. It takes a few minutes.";

    SvSupportArticle article (services, item);
    EXPECT_EQ (article.getHeight(), 30) << "without a width no text is laid out";
    article.setSize (300, 10);
    // The height of the text depends on the font, so the test remembers the measured value and
    // compares with it, instead of expecting a fixed number.
    const auto collapsed = article.getHeight();
    EXPECT_GT (collapsed, 30) << "the title's lines and 30 pixels";
    EXPECT_FALSE (article.isExpanded());
    EXPECT_FALSE (article.getReadMore().isVisible());

    article.mouseUp (releaseAt (article, {20.0f, 10.0f}));
    EXPECT_TRUE (article.isExpanded());
    EXPECT_TRUE (article.getReadMore().isVisible());
    EXPECT_GT (article.getHeight(), collapsed + 45) << "the body and 45 more pixels below the title";
    // The button hangs from the bottom edge of the opened article, 15 pixels above it, however
    // long the body is.
    EXPECT_EQ (article.getReadMore().getBounds().getBottom(), article.getHeight() - 15);

    article.mouseUp (releaseAt (article, {20.0f, 10.0f}));
    EXPECT_FALSE (article.isExpanded());
    // Closing has to give back exactly the first height, so that repeated clicks do not make the
    // article creep.
    EXPECT_EQ (article.getHeight(), collapsed);

    // The texts are coloured when built: a new scheme shows only once message 3 has come.
    const auto redPixelsIn = [&article]
    {
        // The snapshot paints the article afresh without a window. Only pixels of pure red count,
        // so the blended edges of letters are left out and any result above zero means that text
        // was drawn in the new colour.
        const auto picture = article.createComponentSnapshot (article.getLocalBounds(), true, 1.0f);
        int count = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                count += picture.getPixelAt (x, y) == juce::Colour (0xffff0000) ? 1 : 0;

        return count;
    };

    // The order matters: the count after the change must still be zero, which shows that the
    // colour is stored with the text and not looked up while painting. Only then is the message
    // sent.
    SvColours::supportSidebarArticleTitleFg = juce::Colour (0xffff0000);
    EXPECT_EQ (redPixelsIn(), 0);
    bus.post<SimpleMessageManager::MessageNoContent<3>>();
    // A posted message waits in the queue, so the article hears of it only when the queue is
    // emptied here.
    svtest::deliverPendingMessages();
    EXPECT_GT (redPixelsIn(), 0);
}

TEST_F (PageWidgetsTest, ListsAndHeadingsTakeTheirFixedHeights)
{
    // The constructor already sets 3 * 30 = 90, before the list has any width.
    SidebarTextListWidget list (services, {itemOf ("One", "sonivault://a"), itemOf ("Two", "sonivault://b"),
                                           itemOf ("Three", "sonivault://c")});
    EXPECT_EQ (list.getHeight(), 90);
    list.setSize (200, 5);
    EXPECT_EQ (list.getHeight(), 90) << "the entries decide the height";
    EXPECT_EQ (list.getEntry (2)->getBounds(), juce::Rectangle<int> (0, 60, 200, 30));
    // The entry puts its position in front of the title, counted from one, so index 2 shows 3.
    EXPECT_EQ (list.getEntry (2)->getLabel(), "3 Three");

    SidebarHeading heading ("Help");
    EXPECT_EQ (heading.getHeight(), 24);
}

//==============================================================================
TEST_F (PageWidgetsTest, EveryClickHandsItsLinkToTheBrowserWithItsLabelAndRefusesUnsafeOnes)
{
    // The count is kept outside the fixture's objects, so it is set back before this test follows
    // links of its own.
    resetFollowedLinkCountForTests();
    // Both recorders have to exist before the first click, or the links and log lines of the early
    // clicks would be missed.
    storetest::FollowedLinks followed (bus);
    storetest::UsageLogCapture log;

    MainLogoGridWidget grid (
        services, {itemOf ("Label", "sonivault://page/label/3"), itemOf ("Script", "javascript:alert(1)")});
    grid.setSize (1000, 10);
    auto* logo = grid.getEntry (0);
    logo->mouseUp (releaseAt (*logo, {5.0f, 5.0f}));
    // A component that was pressed also receives the release when the pointer has left it, so the
    // handler itself has to compare the position with its bounds.
    logo->mouseUp (releaseAt (*logo, {-5.0f, 5.0f})); // released off the entry: nothing
    grid.getEntry (1)->mouseUp (releaseAt (*grid.getEntry (1), {5.0f, 5.0f}));

    SvConfigurableButtonBlock buttons (services, {itemOf ("Web", "https://example.com/guide")});
    // Triggered clicks are queued and not carried out at once. Nothing may be expected of them
    // before the messages are delivered below, where they run in the order they were triggered.
    buttons.getButton (0)->triggerClick();

    auto article = itemOf ("Article", "https://help.example.com/a");
    SvSupportArticle support (services, article);
    // The article is still closed and its button hidden, but a click triggered from code reaches
    // it all the same.
    support.getReadMore().triggerClick();

    SvPagesProductTitleWidget::Title title;
    title.downloadUrl = "sonivault://product/7";
    // A local file address, which a page must not be able to open. The click below has to leave no
    // trace among the followed links.
    title.findOutMoreUrl = "file:///etc/passwd";
    SvPagesProductTitleWidget banner (services, title);
    banner.getDownloadButton().triggerClick();
    banner.getFindOutMoreButton().triggerClick();

    SidebarTextListWidget list (services, {itemOf ("Text", "sonivault://firstSteps"), itemOf ("Blank", "")});
    list.getEntry (0)->triggerClick();
    // An empty link gives the browser nothing to open, so this click adds no link either.
    list.getEntry (1)->triggerClick();

    // The image and the title share the main link, while the label opens the secondary one.
    // Product 9 is therefore expected twice and label 4 once.
    StackedItemView view (
        services, {itemOf ("Pack", "sonivault://product/9", "Label", "sonivault://page/label/4")}, {});
    view.getEntries()[0]->overlay->triggerClick();
    view.getEntries()[0]->title->triggerClick();
    view.getEntries()[0]->label->triggerClick();

    svtest::deliverPendingMessages();

    // Compares the order as well as the content. The script, file and empty links and the release
    // off the entry have no place in the list, so one link too many fails as surely as one too
    // few.
    EXPECT_EQ (followed.links, juce::StringArray ({"sonivault://page/label/3", "https://example.com/guide",
                                                   "https://help.example.com/a", "sonivault://product/7",
                                                   "sonivault://firstSteps", "sonivault://product/9",
                                                   "sonivault://product/9", "sonivault://page/label/4"}));

    const auto navigation = log.finishAndFind ("navigation");
    // One description for each followed link, in the order of the clicks. They are what tells in
    // the log which widget, and which part of it, a visit came from.
    const char* labels[] = {"sv_pages MainLogoGridWidget click_label",
                            "sv_pages IconTextButtonStack single_button",
                            "support_article",
                            "sv_pages SvPagesProductTitleWidget download",
                            "sv_pages SidebarTextListWidget text_list_widget",
                            "sv_pages ImageButtonOverlay click_on_image",
                            "sv_pages TitleComp product_title",
                            "sv_pages LabelComp label_name_sub_title"};

    // Joined into one text, so that a description may be found on any line and a failure prints
    // the whole log.
    const auto all = navigation.joinIntoString ("\n");

    for (const auto* label : labels)
        EXPECT_TRUE (all.contains (juce::String ("source_description=") + label)) << label << "\n" << all;

    const auto refused = navigation.joinIntoString ("\n");
    // The refused addresses must be missing from the navigation lines too, not just from the links
    // that reached the bus.
    EXPECT_FALSE (refused.contains ("javascript")) << "a refused link is never followed";
    EXPECT_FALSE (refused.contains ("/etc/passwd"));
}

TEST_F (PageWidgetsTest, RefusedLinksAreLoggedWithTheWidgetThatHeldThem)
{
    storetest::FollowedLinks followed (bus);
    storetest::UsageLogCapture log;

    SvPagesProductTitleWidget::Title title;
    // Two widgets each hold a different kind of refused link, a local file and an inline data
    // page, so the log has to name each source separately.
    title.findOutMoreUrl = "file:///etc/passwd";
    SvPagesProductTitleWidget banner (services, title);
    banner.getFindOutMoreButton().triggerClick();

    SidebarTextListWidget list (services, {itemOf ("Data", "data:text/html,<script>x</script>")});
    list.getEntry (0)->triggerClick();
    // The clicks are still queued at this point. Reading the log before this call would find no
    // refusals.
    svtest::deliverPendingMessages();

    EXPECT_TRUE (followed.links.isEmpty()) << followed.links.joinIntoString (" ");

    const auto refusals = log.finishAndFind ("refused to open a link").joinIntoString ("\n");
    // The test uses the widgets' own constants, so a reworded source text does not break it, but a
    // refusal logged without its source does.
    EXPECT_TRUE (refusals.contains (SvPagesProductTitleWidget::findOutMoreSource)) << refusals;
    EXPECT_TRUE (refusals.contains (SidebarTextListWidget::Entry::clickSource)) << refusals;
}

//==============================================================================
TEST_F (PageWidgetsTest, EntriesShowTheImageTheirShapeAsksFor)
{
    // Has a cover and a banner but no image of its own, so the shape decides. The copy below adds
    // an own image, which wins in both shapes.
    auto withImages = itemOf ("Pack", "sonivault://product/9");
    withImages.coverImage = "https://img/cover.png";
    withImages.bannerImage = "https://img/banner.png";
    auto ownImage = withImages;
    ownImage.image = "https://img/own.png";

    const struct
    {
        // Without an own image 140 by 140 takes the cover and 300 by 160 the banner. Each case
        // builds a new view, because the options are handed over on construction.
        SvPageLinkableItem item;
        int width, height;
        const char* shown;
    } cases[] = {
        {withImages, 140, 140, "https://img/cover.png"},
        {withImages, 300, 160, "https://img/banner.png"},
        {ownImage, 140, 140, "https://img/own.png"},
        {ownImage, 300, 160, "https://img/own.png"},
    };

    for (const auto& c : cases)
    {
        SvLinkableItemViewBase::ViewOptions options;
        options.imageWidth = c.width;
        options.imageHeight = c.height;
        StackedItemView view (services, {c.item}, options);

        ASSERT_EQ (view.getEntries().size(), 1u);
        // A reference into the view, valid only while the view of this case exists.
        const auto& entry = *view.getEntries()[0];
        EXPECT_EQ (shownAddressOf (entry.overlay->getImage()), c.shown) << c.width << " x " << c.height;
        EXPECT_EQ (entry.title->getName(), "TitleComponent");
        EXPECT_EQ (entry.label->getName(), "Label");
        EXPECT_EQ (entry.overlay->getName(), "ImageButtonOverlay");
        // Title and label are direct children of the view, which is why layoutEntries can place
        // them in the view's own coordinates.
        EXPECT_EQ (entry.title->getParentComponent(), &view);
    }
}

TEST_F (PageWidgetsTest, TextsWithoutALinkNeitherReactNorChangeColour)
{
    storetest::FollowedLinks followed (bus);
    // The main link is set and the secondary one empty, so a single entry provides both a text
    // that reacts and one that does not.
    StackedItemView view (services, {itemOf ("Linked", "sonivault://product/9", "No label link", "")}, {});
    const auto& entry = *view.getEntries()[0];

    // The argument says whether the pointer is over the text. A linked title shifts by a contrast
    // of 0.2, while the unlinked label must give the same colour both ways.
    EXPECT_EQ (entry.title->getTextColour (false), SvColours::homePagePackName);
    EXPECT_EQ (entry.title->getTextColour (true), SvColours::homePagePackName.contrasting (0.2f));
    EXPECT_EQ (entry.label->getTextColour (true), entry.label->getTextColour (false));

    // A click that reaches the label anyway must come to nothing, so the lack of a link is handled
    // on the click as well as in the colour.
    entry.label->triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_TRUE (followed.links.isEmpty());

    SvLinkableItemViewBase::ViewOptions alternative;
    alternative.alternativeColours = true;
    StackedItemView dark (services, {itemOf ("Linked", "sonivault://product/9")}, alternative);
    EXPECT_EQ (dark.getEntries()[0]->title->getTextColour (false), SvColours::homePageAltPackName);

    // Texts of any length reach the layout cut short.
    StackedItemView longText (services,
                              {itemOf (juce::String::repeatedString ("x", 100000), "sonivault://a")}, {});
    // The title comes from page data and may be of any size. 100000 characters would make text
    // layout very slow, so the component keeps only the permitted length.
    EXPECT_EQ (longText.getEntries()[0]->title->getText().length(), maxShownItemTextLength);
}

TEST_F (PageWidgetsTest, AnImageGrowsByAPixelEachSideWhileThePointerIsOnItAndPollingStopsAfter)
{
    // The window never goes on the desktop. Screen positions still add up through the parents,
    // which is enough because the pointer is supplied by the test.
    juce::Component window;
    window.setBounds (0, 0, 400, 400);
    StackedItemView view (services, {itemOf ("Pack", "sonivault://product/9")}, {});
    window.addAndMakeVisible (view);
    view.setBounds (50, 50, 200, 300);

    auto& overlay = *view.getEntries()[0]->overlay;
    auto* image = overlay.getImage();
    auto* zoom = overlay.getTransformer();
    ASSERT_NE (zoom, nullptr);
    ASSERT_EQ (image->getBounds(), juce::Rectangle<int> (0, 0, 140, 140));

    juce::Point<int> pointer;
    // Replaces the real mouse with a variable read at every poll, so each assignment below moves
    // the pointer without touching the desktop.
    zoom->getMousePosition = [&pointer] { return pointer; };

    pointer = image->getScreenPosition() + juce::Point<int> (-10, 70); // in the overlay's parent only
    // The timer is started only so that its state can be checked. The polls are made by calling
    // the callback directly, so the test does not depend on real time.
    zoom->startTimer (ImageButtonOverlay::Transformer::pollIntervalMs);
    zoom->timerCallback();
    EXPECT_FALSE (zoom->isZoomed());
    EXPECT_TRUE (zoom->isTimerRunning()) << "polls on until a zoom has been undone";

    pointer = image->getScreenPosition() + juce::Point<int> (70, 70);
    zoom->timerCallback();
    EXPECT_TRUE (zoom->isZoomed());
    // One pixel on each side makes 142 / 140 of the size, scaled about the centre. The image's own
    // bounds stay as they were and only its place in the parent changes.
    EXPECT_EQ (image->getBoundsInParent(), juce::Rectangle<int> (-1, -1, 142, 142));
    // A second poll with the pointer still on the image must not scale it again, or it would grow
    // for as long as the pointer rests there.
    zoom->timerCallback();
    EXPECT_EQ (image->getBoundsInParent(), juce::Rectangle<int> (-1, -1, 142, 142)) << "zoomed once";

    // Well to the right of the image. Leaving it has to undo the transform and also stop the
    // timer, so that entries nobody points at cost nothing.
    pointer = image->getScreenPosition() + juce::Point<int> (300, 70);
    zoom->timerCallback();
    EXPECT_FALSE (zoom->isZoomed());
    EXPECT_TRUE (image->getTransform().isIdentity());
    EXPECT_FALSE (zoom->isTimerRunning());

    // An image without width is never scaled (its factor would divide by zero).
    image->setBounds (0, 0, 0, 0);
    pointer = image->getScreenPosition();
    // Called by hand although the timer has stopped, to reach the scaling code with a width of
    // zero.
    zoom->timerCallback();
    EXPECT_FALSE (zoom->isZoomed());
}

TEST (LazyDataUpdates, AnActionDestroyedWhileTheValueAnnouncesSkipsAndRepeatsNoOtherAction)
{
    LazyData<int> value;
    // Separate counters, because a slip in walking the list shows up differently: a skipped action
    // stays at 0 and a repeated one reaches 2.
    int firstCalls = 0, lastCalls = 0, middleCalls = 0;

    auto first = std::make_unique<LazyDataUpdateAction> (value, [&] { ++firstCalls; });
    // Declared before it is filled, so that the lambda can refer to the pointer that owns its own
    // action.
    std::unique_ptr<LazyDataUpdateAction> middle;
    middle = std::make_unique<LazyDataUpdateAction> (value,
                                                     [&]
                                                     {
                                                         ++middleCalls;
                                                         // Removes the action from the list while the value
                                                         // is still going through it. It has to be the last
                                                         // statement, since the lambda may go together with
                                                         // the action that holds it.
                                                         middle.reset();
                                                     });
    // Registered after the action that removes itself, so this is the one that would be missed if
    // the removal moved the later actions up by one place.
    auto last = std::make_unique<LazyDataUpdateAction> (value, [&] { ++lastCalls; });

    value.getSource()->setValue (5); // on the message thread: announced at once
    EXPECT_EQ (middleCalls, 1);
    EXPECT_EQ (middle, nullptr);
    EXPECT_EQ (firstCalls, 1);
    EXPECT_EQ (lastCalls, 1);

    // A second value shows that the removal lasted and that the neighbours are still registered:
    // they reach 2 while the middle one stays at 1.
    value.getSource()->setValue (6);
    EXPECT_EQ (firstCalls, 2);
    EXPECT_EQ (lastCalls, 2);
    EXPECT_EQ (middleCalls, 1);
}

//==============================================================================
TEST (ProductDescriptionSummary, TheShortFormFitsWithinNearlyTwoWidths)
{
    const juce::Font font (14.0f);
    // Rounds up to whole pixels, so that a text is never taken to be narrower than it is.
    const auto width = [&font] (const juce::String& s)
    { return (int)std::ceil (font.getStringWidthFloat (s)); };

    EXPECT_EQ (summariseProductDescription ({}, font, 300), "");
    // A run of line breaks becomes a single space, so the summary is one line of words.
    EXPECT_EQ (summariseProductDescription ("Short\n\ntext\nhere", font, 300), "Short text here");

    // Cut to 300 characters before measuring: a wide box shows exactly those, without "...".
    const auto long400 = juce::String::repeatedString ("abcd ", 80);
    // Eighty times five characters make 400, of which the first 300 are kept. That cut ends on a
    // space, which is expected to stay.
    EXPECT_EQ (summariseProductDescription (long400, font, 100000), long400.substring (0, 300));

    // Too wide: whole words (at least ten) below the limit, then "...".
    juce::StringArray words;

    // The words are all different, so the place of the cut can be read from the result. Joined
    // they come to 269 characters, below the 300 at which the text would be cut before measuring.
    for (int i = 0; i < 40; ++i)
        words.add ("word" + juce::String (i));

    const auto text = words.joinIntoString (" ");
    // A quarter of the full width makes the limit about 0.49 of the text, so roughly half of the
    // words fit: more than the minimum of ten, yet not all.
    const auto boxWidth = width (text) / 4;
    const auto summary = summariseProductDescription (text, font, boxWidth);
    const auto limit = (int)(boxWidth * 1.95);

    // The test stops here if the dots are missing, because the next step removes three characters
    // without looking at them.
    ASSERT_TRUE (summary.endsWith ("...")) << summary;
    const auto kept = summary.dropLastCharacters (3);
    // The added space proves that the cut falls between words: a summary ending in "wor" would not
    // match.
    EXPECT_TRUE (text.startsWith (kept + " ")) << summary;
    EXPECT_LT (width (summary), limit);

    const auto keptWords = juce::StringArray::fromTokens (kept, " ", "").size();
    EXPECT_GE (keptWords, 10);
    // Words are counted from zero, so the number of words kept is also the index of the next one.
    // With 20 kept, words[20] is the first left out, and adding it must reach the limit.
    EXPECT_GE (width (kept + " " + words[keptWords] + "..."), limit) << "one more word would not fit";

    // Ten words or fewer, or a ten-word start that does not fit, give nothing.
    EXPECT_EQ (
        summariseProductDescription (juce::String::repeatedString ("longwordhere ", 10).trim(), font, 20),
        "");
    // The limit is (int)(30 * 1.95) = 58 pixels, too little for ten words and the dots. The result
    // is then empty and not a shorter start.
    EXPECT_EQ (summariseProductDescription (text, font, 30), "");

    // Each word counts at most 100 characters.
    const auto huge = juce::String::repeatedString ("y", 150) + " " + words.joinIntoString (" ", 0, 12);
    const auto cutWords = summariseProductDescription (huge, font, 10000);
    EXPECT_EQ (cutWords, huge) << "it fits whole: nothing is cut";
    // The minimum of ten words: the long one cut to 100 characters and the first nine short ones.
    const auto tenWords =
        juce::String::repeatedString ("y", 100) + " " + words.joinIntoString (" ", 0, 9) + "...";
    // Works back from the wanted result to a box. The 2 spare pixels keep the limit above the
    // width of the ten words after rounding down, and are far too few for an eleventh word.
    const auto box = (int)std::ceil ((width (tenWords) + 2) / 1.95);
    EXPECT_EQ (summariseProductDescription (huge, font, box), tenWords);
}
