// The first-steps views: how the page stacks its paragraph and rows, where each view puts its
// children at normal and tiny sizes, where a click on a link row lands, the link icon, and a
// picture of the window's first and waiting steps.

#include <ui/image_checks.h>

#include <browser/sv_custom_url_handler.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <help/firststeps/sv_first_steps.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_look_and_feel.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

// Returns how many nearly opaque pixels lie within the tolerance of the colour. The alpha test
// matters most for black: a fully transparent pixel has zero in its colour channels too, so it
// must not be counted as drawn black.
int firstStepsPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance)
{
    return imagecheck::countPixels (image, [colour, tolerance] (juce::Colour c)
                                    { return c.getAlpha() > 200 && imagecheck::coloursAreClose (c, colour, tolerance); });
}

// Returns void because ASSERT_TRUE needs that. A failed write ends only this helper, so the
// calling test carries on with its next step.
void firstStepsSavePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to a file that already exists, so a picture left from an earlier
    // run has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out)) << file.getFullPathName();
}

// Only kind 1 gets a link and only kind 2 gets a button text. Other values make a row with just
// the text, which lets tests pass kinds the page does not know.
TutorialBulletpoint firstStepsRow (int kind, int height)
{
    return TutorialBulletpoint ("A row", height, kind, kind == 1 ? "https://help.example/a" : "", 100,
                                kind == 2 ? "GO" : "");
}

/** A text that wraps to many lines in the content width. */
juce::String firstStepsLongText (int words)
{
    juce::StringArray parts;

    for (int i = 0; i < words; ++i)
        parts.add ("sample");

    return parts.joinIntoString (" ");
}
} // namespace

//==============================================================================
TEST (FirstStepsViews, ThePageStacksItsParagraphAndRowsAndCutsWhatDoesNotFit)
{
    const SystemContext context;
    const auto shortText = juce::String ("One short line.");

    // The expected numbers follow from 28 px margins, so 654 leaves 598 for content. A short
    // paragraph takes 61, then 19 of gap puts the first row at 80, and 80 + 43 + 5 puts the second
    // at 128. With a height of 158 that second row keeps 30 of its 61 px, and the third sits at
    // 158 with height 0. At height 70 only 9 px of the gap remain, so the row starts at 70.
    const struct
    {
        const char* what;
        juce::String text;
        std::vector<int> heights;
        int w, h;
        R paragraph;
        std::vector<R> rows;
    } cases[] = {
        {"short paragraph: 61 px, then 19, rows 5 apart", shortText, {43, 61}, 654, 264, {28, 0, 598, 61},
         {{28, 80, 598, 43}, {28, 128, 598, 61}}},
        {"no paragraph: rows from the top", "", {43, 61}, 654, 264, {0, 0, 0, 0}, {{28, 0, 598, 43}, {28, 48, 598, 61}}},
        {"a row that fits exactly is not shortened", shortText, {43}, 654, 123, {28, 0, 598, 61}, {{28, 80, 598, 43}}},
        {"the second row is cut, the third gets nothing", shortText, {43, 61, 20}, 654, 158, {28, 0, 598, 61},
         {{28, 80, 598, 43}, {28, 128, 598, 30}, {28, 158, 598, 0}}},
        {"the gap after the paragraph shrinks", shortText, {43}, 654, 70, {28, 0, 598, 61}, {{28, 70, 598, 0}}},
        {"a paragraph taller than the page", firstStepsLongText (400), {43}, 654, 50, {28, 0, 598, 50},
         {{28, 50, 598, 0}}},
        {"narrow: no content width", "", {43}, 40, 264, {0, 0, 0, 0}, {{28, 0, 0, 43}}},
        {"nothing at all", shortText, {43}, 0, 0, {0, 0, 0, 0}, {{0, 0, 0, 0}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<TutorialBulletpoint> points;

        for (auto height : c.heights)
            points.push_back (firstStepsRow (0, height));

        PageContentView page (context, TutorialPage (c.text, points));
        page.setSize (c.w, c.h);
        EXPECT_EQ (page.getTopParagraph().getBounds(), c.paragraph);
        // This has to stop the test on a mismatch, because the loop below uses the page's row
        // count to index c.rows.
        ASSERT_EQ (page.getNumRows(), (int)c.rows.size());

        for (int i = 0; i < page.getNumRows(); ++i)
            EXPECT_EQ (page.getRow (i)->getBounds(), c.rows[(size_t)i]) << "row " << i;
    }
}

TEST (FirstStepsViews, ALongParagraphTakesItsOwnHeightAndUnknownKindsGetNoRow)
{
    const SystemContext context;
    const auto text = firstStepsLongText (60);
    // Kinds 7 and -1 stand before and between the known ones, so a row wrongly made for them would
    // change both the count and the positions checked below.
    PageContentView page (context, TutorialPage (text, {firstStepsRow (7, 43), firstStepsRow (1, 43),
                                                        firstStepsRow (-1, 10), firstStepsRow (2, 115)}));
    page.setSize (654, 400);

    // Measured at the same 598 px the page gives the paragraph, and cut to whole pixels, since
    // fonts differ between machines and a fixed number would not hold.
    const auto textHeight = (int)page.getTopParagraph().createLayout (598).getHeight();
    // A shorter text would get the 61 px seen in the stacking test instead of its own height, and
    // the next check would then compare against the wrong value.
    ASSERT_GT (textHeight, 61) << "the text is meant to need several lines";
    EXPECT_EQ (page.getTopParagraph().getBounds(), R (28, 0, 598, textHeight));

    ASSERT_EQ (page.getNumRows(), 2);
    EXPECT_NE (dynamic_cast<PageContentView::LinkBulletpointView*> (page.getRow (0)), nullptr);
    EXPECT_NE (dynamic_cast<PageContentView::ActionBulletpointView*> (page.getRow (1)), nullptr);
    EXPECT_EQ (page.getRow (0)->getBounds(), R (28, textHeight + 19, 598, 43));
    // 48 is the first row's 43 plus the gap of 5. The dropped row of height 10 adds nothing.
    EXPECT_EQ (page.getRow (1)->getBounds(), R (28, textHeight + 19 + 48, 598, 115));

    // A new page clears the flag and the rows.
    page.setActionCompleted (true);
    // The flag was set to true just before, so the false read below can only come from setPage.
    page.setPage (TutorialPage ("", {}));
    EXPECT_FALSE (page.isActionCompleted());
    EXPECT_EQ (page.getNumRows(), 0);
}

TEST (FirstStepsViews, EachViewPlacesItsChildrenAndStaysNonNegativeWhenTiny)
{
    const SystemContext context;
    // Sizes never go below zero here, but positions may. The link label loses 62 on the left and
    // 16 on the right (598 - 78 = 520), and 10 above and 13 below. The action label takes up to 66
    // px first and the button gets the rest: 115 - 66 = 49, or 0 at height 43. In the navigation
    // bar the skip button, the label and the get-started button start 128, 158 and 75 px left of
    // the next button, even at width 5, where that one starts at -70.
    const struct
    {
        int w, h;
        R linkIcon, linkLabel, actionLabel, actionButton, cross;
        R back, next, skip, label, getStarted;
    } cases[] = {
        {598, 43, {0, 0, 62, 43}, {62, 10, 520, 20}, {0, 0, 598, 43}, {0, 43, 140, 0}, {554, 32, 17, 17},
         {27, 13, 75, 31}, {496, 13, 75, 31}, {368, 13, 130, 31}, {338, 13, 130, 31}, {421, 13, 130, 31}},
        {710, 115, {0, 0, 62, 115}, {62, 10, 632, 92}, {0, 0, 710, 66}, {0, 66, 140, 49}, {666, 32, 17, 17},
         {27, 13, 75, 31}, {608, 13, 75, 31}, {480, 13, 130, 31}, {450, 13, 130, 31}, {533, 13, 130, 31}},
        {5, 4, {0, 0, 5, 4}, {5, 4, 0, 0}, {0, 0, 5, 4}, {0, 4, 140, 0}, {-12, 10, 17, 17}, {5, 4, 75, 31},
         {-70, 4, 75, 31}, {-198, 4, 130, 31}, {-228, 4, 130, 31}, {-145, 4, 130, 31}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        PageContentView owner (context, TutorialPage ("", {}));

        PageContentView::LinkBulletpointView link (owner, firstStepsRow (1, 43));
        link.setSize (c.w, c.h);
        EXPECT_EQ (link.getIcon().getBounds(), c.linkIcon);
        EXPECT_EQ (link.getLabel().getBounds(), c.linkLabel);

        PageContentView::ActionBulletpointView action (owner, firstStepsRow (2, 115));
        action.setSize (c.w, c.h);
        EXPECT_EQ (action.getLabel().getBounds(), c.actionLabel);
        EXPECT_EQ (action.getButton().getBounds(), c.actionButton);
    }

    // The title and the navigation bar, at their sizes in the window and at tiny ones.
    SimpleMessageManager bus;
    struct NoBrowser : public juce::Component, public FirstStepsBrowser
    {
        juce::Component& getBrowserComponent() override { return *this; }
        void highlightComponent (const juce::String&, int) override {}
        void setDimmed (bool) override {}
        bool isDimmed() const noexcept override { return false; }
        SelectionManager& getSelectionManager() override { return selection; }
        RemotePreviewPlayerInterface* getRemotePreviewPlayer() override { return nullptr; }
        SelectionManager selection;
    } browser;

    TutorialView tutorial (createFirstStepsLessons(), context, browser);
    // The bar takes 59 px at the bottom, leaving 414 - 59 = 355 for the page. The title takes 91
    // of those, leaving 264 for the content.
    tutorial.setSize (710, 414);
    EXPECT_EQ (tutorial.getNavigationView().getBounds(), R (0, 355, 710, 59));
    EXPECT_EQ (tutorial.getPageView().getBounds(), R (0, 0, 710, 355));
    EXPECT_EQ (tutorial.getPageView().getTitleView().getBounds(), R (0, 0, 710, 91));
    EXPECT_EQ (tutorial.getPageContent().getBounds(), R (0, 91, 710, 264));

    for (const auto& c : {cases[1], cases[2]})
    {
        auto& title = tutorial.getPageView().getTitleView();
        // The table's height of 115 belongs to a row, so the wide case uses the title's real
        // height of 91, and 59 for the bar below. The tiny case uses its own height of 4.
        title.setSize (c.w, c.w == 710 ? 91 : c.h);
        EXPECT_EQ (title.getCloseButton().getBounds(), c.cross);

        auto& nav = tutorial.getNavigationView();
        nav.setSize (c.w, c.w == 710 ? 59 : c.h);
        EXPECT_EQ (nav.getBackButton().getBounds(), c.back);
        EXPECT_EQ (nav.getNextButton().getBounds(), c.next);
        EXPECT_EQ (nav.getSkipButton().getBounds(), c.skip);
        EXPECT_EQ (nav.getCompletedLabel().getBounds(), c.label);
        EXPECT_EQ (nav.getGetStartedButton().getBounds(), c.getStarted);
    }

    // The loop resized the title and the bar directly. Resizing the parent lays them out again,
    // down to empty bounds.
    tutorial.setSize (0, 0);
    EXPECT_EQ (tutorial.getNavigationView().getBounds(), R (0, 0, 0, 0));
    EXPECT_EQ (tutorial.getPageView().getBounds(), R (0, 0, 0, 0));
}

TEST (FirstStepsViews, ALinkRowOpensFromItsTextButNotFromItsIcon)
{
    SimpleMessageManager bus;
    SystemContext context;
    // The context must know the bus before the page is built and clicked, as the handler below
    // listens on that same bus.
    context.messageManager = &bus;
    juce::StringArray followed;
    // The lambda keeps a reference to the list, so the list is declared first and outlives the
    // handler.
    SimpleHandler<InternalLinkMessage> links (bus, [&followed] (const SvURL& url) { followed.add (url.toString (true)); });

    PageContentView page (context, TutorialPage ("", {firstStepsRow (1, 43)}));
    page.setSize (654, 200);
    auto* row = dynamic_cast<PageContentView::LinkBulletpointView*> (page.getRow (0));
    ASSERT_NE (row, nullptr);

    // The row is 598 x 43, with the icon in the first 62 px and the label covering x 62 to 582 and
    // y 10 to 30. So {590, 40} misses both children and lands on the row itself.
    const struct
    {
        const char* where;
        juce::Point<int> at; // in the row
        bool opens;
    } cases[] = {
        {"the text", {100, 20}, true},
        {"beside the text, inside the row", {590, 40}, true},
        {"the icon", {30, 20}, false},
    };

    for (const auto& c : cases)
    {
        followed.clear();
        // Finds the deepest component under the point, row or child, so the test also covers which
        // of them accepts the mouse.
        auto* target = row->getComponentAt (c.at);
        ASSERT_NE (target, nullptr) << c.where;
        const auto now = juce::Time::getCurrentTime();
        target->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), c.at.toFloat(),
                                             juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                             target, target, now, c.at.toFloat(), now, 1, false));
        // Runs before the count is read, so a link message that was queued is still seen, and one
        // from the icon cannot slip into a later case.
        svtest::deliverPendingMessages();
        EXPECT_EQ (followed.size(), c.opens ? 1 : 0) << c.where;

        if (c.opens && !followed.isEmpty())
        {
            EXPECT_EQ (followed[0], "https://help.example/a") << c.where;
        }
    }
}

TEST (FirstStepsViews, TheLinkIconIsOurDrawingInTheAccentColourFittedInTwentyPixels)
{
    const auto asset = zel::getAssetFile ("first_steps", "link.svg");
    // A copy left by an earlier run would make the missing-file check below fail.
    asset.deleteFile();

    {
        // Without the file the row keeps an empty icon.
        PageContentView::LinkBulletpointView::LinkIconComponent missing;
        missing.setSize (62, 43);
        EXPECT_EQ (missing.getDrawable(), nullptr);
    }

    asset.getParentDirectory().createDirectory();
    ASSERT_TRUE (svtest::getRepositoryAssetsFolder().getChildFile ("first_steps/link.svg").copyFileTo (asset));
    PageContentView::LinkBulletpointView::LinkIconComponent icon;
    ASSERT_NE (icon.getDrawable(), nullptr) << "assets/first_steps/link.svg is missing";
    icon.setSize (62, 43);

    // The drawable's bounds are in its own units. Its transform brings them into the icon
    // component, whose centre is 62 / 2 = 31 and 43 / 2 = 21.5.
    const auto drawn = icon.getDrawable()->getDrawableBounds().transformedBy (icon.getDrawable()->getTransform());
    EXPECT_NEAR (drawn.getCentreX(), 31.0f, 0.5f);
    EXPECT_NEAR (drawn.getCentreY(), 21.5f, 0.5f);
    // Only the longer side has to reach 20, so the drawing may keep its proportions.
    EXPECT_NEAR (juce::jmax (drawn.getWidth(), drawn.getHeight()), 20.0f, 0.01f);

    const auto image = icon.createComponentSnapshot (icon.getLocalBounds());
    EXPECT_GT (firstStepsPixelsNear (image, SvColours::accent, 40), 20);
    // SVG fills a shape black when no colour is given, so a black pixel would mean part of the
    // drawing missed the accent colour.
    EXPECT_EQ (firstStepsPixelsNear (image, juce::Colours::black, 10), 0);
}

TEST (FirstStepsViews, Screenshot)
{
    SvLookAndFeel lookAndFeel;
    // The default is only a pointer to this local object. The inner block destroys the views
    // before the default is reset, and the reset comes before the object itself goes away, so
    // later tests do not use a dead one.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        const SystemContext context;
        struct PictureBrowser : public juce::Component, public FirstStepsBrowser
        {
            juce::Component& getBrowserComponent() override { return *this; }
            void highlightComponent (const juce::String&, int) override {}
            void setDimmed (bool) override {}
            bool isDimmed() const noexcept override { return true; }
            SelectionManager& getSelectionManager() override { return selection; }
            RemotePreviewPlayerInterface* getRemotePreviewPlayer() override { return nullptr; }
            SelectionManager selection;
        } browser;

        TutorialView tutorial (createFirstStepsLessons(), context, browser);
        tutorial.setSize (710, 414);
        const auto outputs = svtest::getTestOutputFolder();

        for (int i = 0; i < 3; ++i)
        {
            const auto image = tutorial.createComponentSnapshot (tutorial.getLocalBounds());
            // More than half of the 293,940 pixels, 146,970, must be close to the dialog
            // background, so a blank or unpainted picture fails before anyone looks at it.
            EXPECT_GT (firstStepsPixelsNear (image, SvColours::dialogBg, 4), 710 * 414 / 2);
            firstStepsSavePng (image, outputs.getChildFile ("first_steps_" + juce::String (i) + ".png"));
            // Moves on after the picture is saved, so file 0 shows the opening step and files 1
            // and 2 show what follows one and two calls.
            tutorial.showNextStep();
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
