// The title blocks of product and collection pages: what they read from the record, where their
// links lead, how the name leaves room for the favourite or follow button, and the compact form
// of a collection's author line.

#include "header_parts_test_support.h"

#include <api/sv_api.h>
#include <network/sv_url.h>
#include <product_content/sv_content_titles.h>

namespace contenttitlestest
{
using namespace headerpartstest;

// Each test puts a record into the fixture's shared record value with setRecord, builds a title on
// it and calls refresh() for the first fill; setSize() then lays the parts out. Later setRecord
// calls reach a living title without another refresh. What clicks cause is read back from the
// fixture's recorders: followed links, browser pages and edit dialogs.
class ContentTitlesTest : public HeaderPartsFixture
{
protected:
    /** A mouse release over the component, as a click ends. */
    static void release (juce::Component& c)
    {
        // Calls the handler directly, so its effect can be checked at once, without pumping
        // messages. Press and release share the point (2, 2), with one click and the drag flag
        // false, so the event cannot pass for the end of a drag.
        c.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {2.0f, 2.0f}, {},
                                     1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), {2.0f, 2.0f},
                                     juce::Time(), 1, false));
    }

    /** Opens the web pages a click asks for into a list instead of a browser. */
    struct OpenedPages
    {
        // The value of succeed is what the replaced launcher reports back, so false plays a
        // browser that could not be started.
        explicit OpenedPages (bool succeed)
        {
            // The launcher is global to SvURL and captures this, so it must not stay installed
            // longer than this object lives.
            SvURL::setBrowserLauncherForTests (
                [this, succeed] (const juce::String& text)
                {
                    pages.add (text);
                    return succeed;
                });
        }

        // An empty function removes the launcher, whichever object installed it. Two of these must
        // therefore not overlap: the end of the first would also take away the launcher of the
        // second.
        ~OpenedPages() { SvURL::setBrowserLauncherForTests ({}); }

        juce::StringArray pages;
    };
};

//==============================================================================
TEST_F (ContentTitlesTest, ProductTitleFollowsItsRecordAndLinksToTheLabelPage)
{
    // Capturing starts before the click, so that the entry written for the label link is among
    // those counted at the end.
    storetest::UsageLogCapture log;
    setRecord (productRecord (7, "Deep House Drums", "Night Label", 42, "House"));
    ProductTitle title (context, record);
    title.refresh();
    title.setSize (600, 60);

    EXPECT_EQ (title.getTextComponent().getText(), "Deep House Drums");
    EXPECT_EQ (title.getTextComponent().getFont().getHeight(), 28.0f);
    EXPECT_TRUE (title.getTextComponent().getFont().isBold());
    EXPECT_EQ (title.getLabelLink().getAttributedText().getText(), "by: Night Label");
    EXPECT_EQ (title.getGenreLink().getAttributedText().getText(), "genre: House");

    // The label part is plain, its value bold, both 17 high.
    const auto& label = title.getLabelLink().getAttributedText();
    // Asserted rather than expected, because the next lines read attributes 0 and 1 by index.
    ASSERT_EQ (label.getNumAttributes(), 2);
    EXPECT_FALSE (label.getAttribute (0).font.isBold());
    EXPECT_TRUE (label.getAttribute (1).font.isBold());
    EXPECT_EQ (label.getAttribute (1).font.getHeight(), 17.0f);

    title.getLabelLink().triggerClick();
    // triggerClick() only posts the click, so the link is followed once the message loop has run.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return followed.links.size() == 1; }));
    // The 42 is the label id given to the record, not the product id 7.
    EXPECT_EQ (followed.links[0], "sonivault://page/label/42");

    // A new record value rebuilds the block; the compact header makes the name smaller.
    setRecord (productRecord (7, "Deep House Drums Vol. 2", "Day Label", 43, "House"));
    // No refresh() here: the title has to notice the new value of the record by itself.
    EXPECT_EQ (title.getTextComponent().getText(), "Deep House Drums Vol. 2");
    EXPECT_EQ (title.getLabelLink().getAttributedText().getText(), "by: Day Label");
    title.setCompact (true);
    EXPECT_EQ (title.getTextComponent().getFont().getHeight(), 24.0f);

    // The links line sits below the first row: label, separator, genre, each after the other.
    const auto labelBox = title.getLabelLink().getBounds();
    // The title is compact by now, so these are the compact positions. A label ending at x = 100,
    // for example, puts the separator at 105 and, as that is 1 wide, the genre at 111.
    const auto separator = title.getSeparatorArea();
    EXPECT_EQ (labelBox.getY(), 31 + 3);
    EXPECT_EQ (separator.getX(), labelBox.getRight() + 5);
    EXPECT_EQ (separator.getWidth(), 1);
    EXPECT_EQ (title.getGenreLink().getX(), separator.getRight() + 5);

    EXPECT_EQ (log.finishAndFind (ProductTitle::labelLinkSource).size(), 1);
}

TEST_F (ContentTitlesTest, WithoutALabelNameTheLinkReadsByAloneAndUnderlinesFrom22)
{
    // No label name and -1 for its id: the link text then ends after its prefix, with no bold
    // value to follow.
    setRecord (productRecord (7, "Deep House Drums", {}, -1, "House"));
    ProductTitle title (context, record);
    title.refresh();
    title.setSize (600, 60);

    auto& link = title.getLabelLink();
    EXPECT_EQ (link.getAttributedText().getText(), "by: ");
    EXPECT_EQ (link.getUnderlineStart(), 22.0f);

    // Drawn hovered with invisible text only the underline can show, and never under "by: ":
    // at the link's own width nothing on its bottom row left of 22; made wider, the line runs
    // from 22 to the right edge.
    link.setTextColour (juce::Colours::transparentBlack);
    // Paints the link at the given width into a cleared image and returns the alpha of each pixel
    // in its last row. The link keeps that width afterwards, which the later checks build on.
    const auto bottomRow = [&link] (int width)
    {
        link.setSize (width, link.getHeight());
        juce::Image picture (juce::Image::ARGB, width, link.getHeight(), true);
        juce::Graphics g (picture);
        link.paintButton (g, true, false);
        juce::Array<int> alphas;

        for (int x = 0; x < width; ++x)
            alphas.add (picture.getPixelAt (x, link.getHeight() - 1).getAlpha());

        return alphas;
    };

    // The width is read before bottomRow changes it, and capped at 22 because only the pixels left
    // of the underline's start are of interest here.
    for (const auto alpha : bottomRow (juce::jmin (link.getWidth(), 22)))
        EXPECT_EQ (alpha, 0);

    // 40 leaves 18 pixels, from 22 to 39, in which the underline has to show.
    const auto wide = bottomRow (40);

    for (int x = 0; x < 40; ++x)
        EXPECT_EQ (wide[x], x < 22 ? 0 : ContentTitle::AttributedStringButton::underlineAlpha) << x;

    // Not hovered, or disabled: no underline.
    for (const auto enabled : {true, false})
    {
        // Each pass removes just one condition for the underline: first the link is enabled but
        // not hovered, then hovered but disabled.
        link.setEnabled (enabled);
        juce::Image plain (juce::Image::ARGB, link.getWidth(), link.getHeight(), true);
        juce::Graphics g (plain);
        link.paintButton (g, !enabled, false);
        // x = 30 lies within the 22 to 39 stretch that was underlined before, as the link is still
        // 40 wide.
        EXPECT_EQ (plain.getPixelAt (30, link.getHeight() - 1).getAlpha(), 0) << enabled;
    }
}

TEST_F (ContentTitlesTest, ATooWideTitleKeepsExactly45PixelsForTheButton)
{
    const juce::String longName = "A Very Long Product Title That Would Never Fit Into The Header";
    setRecord (productRecord (7, longName, "Night Label", 42, "House"));

    // One width with ample room, one with little, one that only just holds the button and one
    // narrower than it. The text gets 255, 15, 0 and 0 pixels, the button 45, 45, 45 and 20.
    for (const auto width : {300, 60, 45, 20})
    {
        SCOPED_TRACE (width);
        ProductTitle title (context, record);
        title.refresh();
        title.setSize (width, 60);

        const auto text = title.getTextComponent().getBounds();
        EXPECT_EQ (text.getX(), 0);
        // The clamp matters at 20, where the subtraction alone would give -25.
        EXPECT_EQ (text.getWidth(), juce::jmax (0, width - 45));
        EXPECT_EQ (title.getButtonArea(),
                   juce::Rectangle<int> (text.getRight(), 0, juce::jmin (width, 45), 31));
        EXPECT_LE (title.getGenreLink().getRight(), width) << "the links stay inside the block";
    }

    // A short title is as wide as it measures, and the button follows it.
    setRecord (productRecord (7, "Kicks", "Night Label", 42, "House"));
    ProductTitle shortTitle (context, record);
    shortTitle.refresh();
    shortTitle.setSize (600, 60);
    // Measured with the same font and the same 31 pixel row height as the title's first row,
    // otherwise the widths could differ by rounding or wrapping.
    const auto measured = measureTextWidth ("Kicks", ContentTitle::getTitleFont (false),
                                            juce::Justification::centredLeft, 31.0f);
    EXPECT_EQ (shortTitle.getTextComponent().getWidth(), measured);
    // Far below the 555 pixels that a 600 wide block leaves for the name, so the width above comes
    // from measuring and not from the limit.
    EXPECT_LT (measured, 200);
    EXPECT_EQ (shortTitle.getButtonArea().getX(), measured);
    EXPECT_EQ (shortTitle.getButtonArea().getWidth(), 45);
}

TEST_F (ContentTitlesTest, TheGenreLinkOpensAGridOfTheNewest2000Products)
{
    // 2050 matching packs with ids 1 to 2050, 50 more than the grid takes, so that the limit has
    // something to cut off.
    run ("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2050) "
         "insert into products (id, title, genres, maingenre, enabled) "
         "select i, 'Pack ' || i, '<genre>Techno</genre>', 'Techno', 1 from n");
    // Both ids are above 2050, so either row would come first in the grid if the genre or the
    // enabled filter let it through.
    run ("insert into products (id, title, genres, maingenre, enabled) "
         "values (5000, 'Ambient pack', '<genre>Ambient</genre>', 'Ambient', 1), "
         "(5001, 'Withdrawn', '<genre>Techno</genre>', 'Techno', 0)");

    setRecord (productRecord (7, "Techno Tools", "Night Label", 42, "Techno"));
    ProductTitle title (context, record);
    title.refresh();
    title.getGenreLink().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return browser.pages.size() == 1; }));

    const auto& page = browser.pages[0];
    EXPECT_EQ (page.title, "Techno products");
    // Asserted because front() and back() need a filled list.
    ASSERT_EQ (page.ids.size(), 2000u);
    EXPECT_EQ (page.ids.front(), 2050) << "the newest first; neither other genres nor disabled packs";
    // 2000 ids counted down from 2050 end at 2050 - 2000 + 1 = 51, so the oldest 50 are the ones
    // dropped.
    EXPECT_EQ (page.ids.back(), 51);

    // A product without a main genre opens no grid of everything.
    setRecord (productRecord (8, "Untitled", "Night Label", 42, {}));
    title.getGenreLink().triggerClick();
    // There is no event to wait for when nothing should happen, so the posted click gets a fixed
    // time to arrive. The count then still stands at the one page from the first click.
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (browser.pages.size(), 1u);
}

//==============================================================================
TEST_F (ContentTitlesTest, CollectionTitleClicksDependOnOwnership)
{
    struct Case
    {
        const char* what;
        bool owned, favouritesList;
        bool opensEditor, linkEnabled;
    };

    // The editor needs a collection that is owned and is not the favourites list, while the author
    // link needs ownership alone. The second row tells the two rules apart.
    const Case cases[] = {
        {"own collection", true, false, true, true},
        {"own favourites list", true, true, false, true},
        {"another user's collection", false, false, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The recorder belongs to the fixture and outlives each pass, so an editor opened by the
        // previous case would be counted again.
        collectionsUtils.opened.clear();
        setRecord (collectionRecord (c.what, "dj_ana", c.owned, c.favouritesList));

        CollectionTitle title (context, record);
        title.refresh();
        title.setSize (600, 65);

        EXPECT_EQ (title.getTextComponent().getText(), c.what);
        EXPECT_EQ (title.getAuthorLink().getAttributedText().getText(), "Collection by: dj_ana");
        EXPECT_EQ (title.getAuthorLink().isEnabled(), c.linkEnabled);

        // The accessor returns a const reference, but delivering a mouse event needs a mutable
        // component.
        release (const_cast<ContentTitle::ContentTitleTextComponent&> (title.getTextComponent()));
        ASSERT_EQ (collectionsUtils.opened.size(), c.opensEditor ? 1u : 0u);

        if (c.opensEditor)
        {
            EXPECT_EQ (collectionsUtils.opened[0].collection, record.get().collectionId);
            EXPECT_EQ (collectionsUtils.opened[0].mode, 0) << "the dialog opens on its first page";
        }
    }
}

// The record is announced when any field the title shows changes, even alone: the title then
// shows the new author and follows the new ownership without being asked to refresh.
TEST_F (ContentTitlesTest, ACollectionTitleFollowsAChangeOfItsAuthorOrOwnershipAlone)
{
    const auto mine = collectionRecord ("Late Night Techno", "dj_ana", true, false);
    setRecord (mine);
    CollectionTitle title (context, record);
    title.refresh();
    title.setSize (600, 65);
    ASSERT_TRUE (title.getAuthorLink().isEnabled());

    // A copy keeps the collection's id and every other field, so the author is the only difference
    // the record can announce.
    auto renamedAuthor = mine;
    renamedAuthor.author = "ana_beats";
    setRecord (renamedAuthor);
    EXPECT_EQ (title.getAuthorLink().getAttributedText().getText(), "Collection by: ana_beats");

    // Built on the renamed record, not on the first one, so that this step changes ownership and
    // nothing else.
    auto givenAway = renamedAuthor;
    givenAway.owned = false;
    setRecord (givenAway);
    EXPECT_FALSE (title.getAuthorLink().isEnabled()) << "only the owner's author line opens the account page";

    collectionsUtils.opened.clear();
    release (const_cast<ContentTitle::ContentTitleTextComponent&> (title.getTextComponent()));
    EXPECT_TRUE (collectionsUtils.opened.empty()) << "a collection no longer owned cannot be edited";
}

TEST_F (ContentTitlesTest, CollectionByOpensTheAccountPageOnlyForTheOwnerAndNeverLogsIt)
{
    svtest::RecordingStatus apiStatus;
    SonivaultApi client (apiStatus);
    // Set before the titles are built. The client is declared ahead of them and is therefore
    // destroyed after them.
    context.apiClient = &client;

    {
        // The block ends this recorder before the next one is installed. It reports success, as no
        // launch is expected here.
        OpenedPages opened (true);
        setRecord (collectionRecord ("Not mine", "someone", false, false));
        CollectionTitle title (context, record);
        title.refresh();
        title.getAuthorLink().triggerClick();
        svtest::pumpMessagesFor (50);
        EXPECT_TRUE (opened.pages.isEmpty()) << "another user's collection opens nothing";
    }

    storetest::UsageLogCapture log;
    // A failing launch drives the error path, which is the one that writes to the log.
    OpenedPages opened (false);
    setRecord (collectionRecord ("Mine", "me", true, false));
    CollectionTitle title (context, record);
    title.refresh();
    title.getAuthorLink().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return opened.pages.size() == 1; }));
    EXPECT_TRUE (opened.pages[0].contains ("/cloud/myaccount"));
    // The opened address carries a sign-in token, which is why the log check below matters.
    EXPECT_TRUE (opened.pages[0].contains ("token="));

    EXPECT_EQ (log.finishAndFind ("could not open account page").size(), 1);
    // The search runs over a log already known to hold the failure entry, so an empty result means
    // the entry left the address out, not that nothing was logged.
    EXPECT_TRUE (log.finishAndFind ("myaccount").isEmpty()) << "the signed-in address stays out of the log";
}

TEST_F (ContentTitlesTest, CompactCollectionTitleDropsIconAndTopAlignsTheAuthor)
{
    setRecord (collectionRecord ("Night Drums", "dj_ana", true, false));

    for (const auto compact : {false, true})
    {
        SCOPED_TRACE (compact ? "compact" : "normal");
        CollectionTitle title (context, record);
        title.refresh();
        // Set before the size, so the layout made by setSize() is already that of the mode under
        // test.
        title.setCompact (compact);
        title.setSize (600, 55);

        const auto& link = title.getAuthorLink();
        EXPECT_EQ (title.getTextComponent().getFont().getHeight(), compact ? 24.0f : 28.0f);
        EXPECT_EQ (title.getPlaylistIcon().isVisible(), !compact);
        EXPECT_EQ (link.getAttributedText().getJustification(),
                   compact ? juce::Justification::topLeft : juce::Justification::centredLeft);

        // Normal: the row starts 5 below the first; the icon sits in a square of the row's height,
        // 2 in from each side, and the author follows 5 after it. Compact: no gap, no icon.
        const auto rowTop = compact ? 31 : 36;
        // Normal leaves 55 - 36 = 19: the icon's 19 pixel square shrinks to 15 by 15 at (2, 38),
        // and the author starts at x = 24. Compact leaves 55 - 31 = 24, with the author at x = 0.
        const auto rowHeight = 55 - rowTop;
        EXPECT_EQ (link.getY(), rowTop);
        EXPECT_EQ (link.getHeight(), rowHeight);

        if (compact)
            EXPECT_EQ (link.getX(), 0);
        else
        {
            EXPECT_EQ (title.getPlaylistIcon().getBounds(),
                       juce::Rectangle<int> (0, rowTop, rowHeight, rowHeight).reduced (2));
            EXPECT_EQ (link.getX(), rowHeight + 5);
        }
    }
}
} // namespace contenttitlestest
