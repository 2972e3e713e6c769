/*
 * Tests a dialog that centres a panel of header, content and buttons over its own area, then its
 * header alone and the two small drawn buttons. Most tests build the component without a window,
 * give it a size, hand it content, and compare rectangles or snapshot pixels with figures worked
 * out by hand. Clicks travel through the message queue, so click() posts one and then drains the
 * queue before a result is checked. Tests that overwrite the shared SvColours table create a
 * ColourTableGuard first. The closing test puts the dialog over a painted window and checks a
 * desktop snapshot.
 */
#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_full_screen_dialog.h>
#include <ui/sv_look_and_feel.h>

#include "colour_table_guard.h"
#include "desktop_snapshot.h"
#include "image_checks.h"

#include <memory>
#include <vector>

namespace
{
using R = juce::Rectangle<int>;

/** A content that says when it is deleted. */
struct WatchedContent : public juce::Component
{
    // The flag is written from the destructor, so the caller's bool has to outlive this component.
    WatchedContent (int w, int h, bool& deletedFlag) : deleted (deletedFlag) { setSize (w, h); }
    ~WatchedContent() override { deleted = true; }
    bool& deleted;
};

// The dialog sizes its panel from the content's own size, so the size must be set before the
// content is handed over. Tests pass the raw pointer with false and keep ownership in the returned
// unique_ptr.
std::unique_ptr<juce::Component> makeContent (int w, int h)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize (w, h);
    return content;
}

/** Clicks a button the way a mouse release does, synchronously. */
void click (juce::Button& button)
{
    button.triggerClick();
    // triggerClick() only posts a message; the button's handler runs in here. That handler may
    // delete the button, so nothing may touch it after this call.
    svtest::deliverPendingMessages();
}

/** The colour of the most opaque pixel of a drawing on a clear image. */
juce::Colour strongestInk (const juce::Image& image)
{
    // A default Colour is fully transparent, so a blank image returns alpha 0. The strict
    // comparison below keeps the first of several equally opaque pixels, row by row.
    juce::Colour strongest;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, y);

    return strongest;
}

// Takes the concrete button type because juce::Button declares paintButton() as protected, so a
// call through the base class would not compile. The button needs no parent or window.
template <typename ButtonType>
juce::Image paintBareButton (ButtonType& button, int w, int h, bool isMouseOver)
{
    button.setSize (w, h);
    auto image = imagecheck::makeClearImage (w, h);
    juce::Graphics g (image);
    button.paintButton (g, isMouseOver, false);
    return image;
}
} // namespace

//==============================================================================
TEST (FullScreenDialog, LaysOutThePanelAroundTheContentInTheMiddle)
{
    // The panel adds 16 pixels on both sides of the content, and 55 (header) + 16 + 28 (buttons) +
    // 16 to its height. For 350 x 100 that gives 382 x 215, centred in 1000 x 800 at x = (1000 -
    // 382) / 2 = 309 and y = 292.5, cut to 292. Two buttons share the content's width less a
    // 16-pixel gap: (350 - 16) / 2 = 167, and the second starts at 325 + 167 + 16 = 508. With 351
    // the halves are 167 and 168.
    const struct
    {
        const char* name;
        int dialogW, dialogH, contentW, contentH, buttonSet;
        R panel, header, content;
        std::vector<R> buttons;
    } cases[] = {
        {"progress display, CANCEL alone fills the row",
         1000,
         800,
         350,
         100,
         0,
         R (309, 292, 382, 215),
         R (309, 292, 382, 55),
         R (325, 347, 350, 100),
         {R (325, 463, 350, 28)}},
        {"CANCEL left, OK 183 pixels further right",
         1000,
         800,
         350,
         100,
         1,
         R (309, 292, 382, 215),
         R (309, 292, 382, 55),
         R (325, 347, 350, 100),
         {R (325, 463, 167, 28), R (508, 463, 167, 28)}},
        {"folder tree",
         1000,
         800,
         400,
         400,
         1,
         R (284, 142, 432, 515),
         R (284, 142, 432, 55),
         R (300, 197, 400, 400),
         {R (300, 613, 192, 28), R (508, 613, 192, 28)}},
        {"the last button takes the odd pixel",
         1000,
         800,
         351,
         100,
         1,
         R (308, 292, 383, 215),
         R (308, 292, 383, 55),
         R (324, 347, 351, 100),
         {R (324, 463, 167, 28), R (507, 463, 168, 28)}},
        {"a dialog smaller than the panel keeps the content's size",
         300,
         200,
         350,
         100,
         0,
         R (-41, -7, 382, 215),
         R (-41, -7, 382, 55),
         R (-25, 48, 350, 100),
         {R (-25, 164, 350, 28)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FullScreenDialogWithButtons dialog ("Title", c.buttonSet);
        // The size comes before the content here, so setContent() itself has to trigger the
        // layout; no resize follows until the end of the loop body.
        dialog.setSize (c.dialogW, c.dialogH);
        auto content = makeContent (c.contentW, c.contentH);
        dialog.setContent (content.get(), false);

        EXPECT_EQ (dialog.getPanelBounds(), c.panel);
        EXPECT_EQ (dialog.getHeader().getBounds(), c.header);
        EXPECT_EQ (dialog.getContentBounds(), c.content);
        EXPECT_EQ (content->getBounds(), c.content);
        // Stops the test on a mismatch, since the loop below indexes c.buttons by the dialog's own
        // button count.
        ASSERT_EQ (dialog.getNumButtons(), (int)c.buttons.size());

        for (int i = 0; i < dialog.getNumButtons(); ++i)
            EXPECT_EQ (dialog.getButton (i)->getBounds(), c.buttons[(size_t)i]) << "button " << i;

        // Laying out again (a window resize to the same size) must not shrink anything.
        dialog.resized();
        EXPECT_EQ (content->getBounds(), c.content);
    }
}

TEST (FullScreenDialog, WithoutContentNothingIsLaidOutOrPainted)
{
    FullScreenDialogWithButtons dialog ("Title", 1);
    dialog.setSize (1000, 800);

    EXPECT_TRUE (dialog.getPanelBounds().isEmpty());
    EXPECT_TRUE (dialog.getHeader().getBounds().isEmpty());
    EXPECT_TRUE (dialog.getButton (0)->getBounds().isEmpty());
    // The snapshot includes child components, so a blank image also shows that the header and the
    // buttons draw nothing.
    EXPECT_TRUE (imagecheck::isBlank (dialog.createComponentSnapshot (dialog.getLocalBounds())));
}

TEST (FullScreenDialog, ButtonsAreMarkedDialogButtonsWithTheirResults)
{
    // The button set is a choice, not a count: 1 gives CANCEL and OK, while 0, 2 and -1 all give
    // CANCEL alone.
    const struct
    {
        int buttonSet;
        juce::StringArray texts;
    } cases[] = {{1, {"CANCEL", "OK"}}, {0, {"CANCEL"}}, {2, {"CANCEL"}}, {-1, {"CANCEL"}}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("button set " + juce::String (c.buttonSet));
        FullScreenDialogWithButtons dialog ("Choose cloud storage folder", c.buttonSet);
        EXPECT_EQ (dialog.getName(), "Choose cloud storage folder");
        EXPECT_EQ (dialog.getHeader().getTitle(), "Choose cloud storage folder");
        EXPECT_FALSE (dialog.getHeader().getCloseButton().isVisible());
        ASSERT_EQ (dialog.getNumButtons(), c.texts.size());

        for (int i = 0; i < c.texts.size(); ++i)
        {
            auto& button = *dialog.getButton (i);
            const auto& properties = button.getProperties();
            EXPECT_EQ (button.getButtonText(), c.texts[i]);
            EXPECT_TRUE (button.isVisible());
            EXPECT_EQ (properties["button_type"].toString(), "svDialog");
            EXPECT_EQ (properties["style"].toString(), "alternate");
            // The type is checked before the cast below because a missing property would also
            // convert to 0, which is the result of OK.
            EXPECT_TRUE (properties["result"].isInt());
            EXPECT_EQ ((int)properties["result"], c.texts[i] == "OK" ? 0 : 1);
        }
    }
}

TEST (FullScreenDialog, ClicksReportTheButtonsResultAndTheOwnerMayDeleteTheDialog)
{
    // Held by pointer so that the last callback in this test can delete the dialog while its
    // button's click is still being handled.
    auto dialog = std::make_unique<FullScreenDialogWithButtons> ("Title", 1);
    // A JUCE component starts out invisible, so the later check that the dialog does not hide
    // itself needs this.
    dialog->setVisible (true);
    auto content = makeContent (350, 100);
    dialog->setContent (content.get(), false);

    std::vector<int> results;
    dialog->onResult = [&] (int result) { results.push_back (result); };
    // Button 0 is CANCEL with result 1 and button 1 is OK with result 0, hence the expected order
    // {1, 0}.
    click (*dialog->getButton (0));
    click (*dialog->getButton (1));
    EXPECT_EQ (results, (std::vector<int>{1, 0}));
    EXPECT_TRUE (dialog->isVisible()) << "the dialog does not hide itself";

    // A button without its property reports 0.
    dialog->getButton (0)->getProperties().remove ("result");
    click (*dialog->getButton (0));
    EXPECT_EQ (results.back(), 0);

    // No callback: a click does nothing.
    dialog->onResult = nullptr;
    click (*dialog->getButton (0));
    // Still the three earlier results, 1, 0 and 0, so the click without a callback added nothing.
    EXPECT_EQ (results.size(), 3u);

    // The usual owner: deletes the dialog from the callback.
    dialog->onResult = [&] (int result)
    {
        // Recorded before the reset, because deleting the dialog also destroys its onResult, the
        // function object that holds this lambda. Nothing may be read through the lambda's
        // captures afterwards.
        results.push_back (result);
        dialog.reset();
    };
    click (*dialog->getButton (1));
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (results.back(), 0);
}

TEST (FullScreenDialog, OwnedContentGoesWithTheDialogOrItsReplacementAndKeptContentStays)
{
    // Declared ahead of the contents and the dialog, as the contents' destructors write to these
    // flags.
    bool ownedDeleted = false, keptDeleted = false, replacementDeleted = false;
    auto kept = std::make_unique<WatchedContent> (200, 100, keptDeleted);

    {
        // The inner block ends the dialog's life before the last check, which shows that content
        // passed with false survives the dialog as well as its replacement.
        FullScreenDialogWithButtons dialog ("Title", 0);
        dialog.setSize (800, 600);

        dialog.setContent (new WatchedContent (300, 100, ownedDeleted), true);
        auto* owned = dialog.getContent();
        EXPECT_TRUE (owned->isVisible());
        EXPECT_EQ (owned->getParentComponent(), &dialog);

        // Handing the same content again must not delete it.
        dialog.setContent (owned, true);
        EXPECT_FALSE (ownedDeleted);

        dialog.setContent (kept.get(), false);
        EXPECT_TRUE (ownedDeleted);
        // The panel follows the new content: 200 + 32 = 232 wide, at x = (800 - 232) / 2 = 284.
        EXPECT_EQ (dialog.getPanelBounds(), R (284, 192, 232, 215));

        dialog.setContent (new WatchedContent (100, 50, replacementDeleted), true);
        EXPECT_FALSE (keptDeleted);
        EXPECT_EQ (kept->getParentComponent(), nullptr) << "replaced content is taken out of the dialog";

        // Swapping the kept content back in makes the dialog delete the owned one at once, while
        // the dialog itself still exists.
        dialog.setContent (kept.get(), false);
        EXPECT_TRUE (replacementDeleted);
    }

    EXPECT_FALSE (keptDeleted);
}

TEST (FullScreenDialog, PaintsTheShadowedPanelInTheColoursOfTheMoment)
{
    svtest::ColourTableGuard colours;
    FullScreenDialogWithButtons dialog ("Title", 1);
    dialog.setSize (500, 400);
    auto content = makeContent (200, 100);
    dialog.setContent (content.get(), false);
    const auto panel = dialog.getPanelBounds();
    ASSERT_EQ (panel, R (134, 92, 232, 215));

    // The colours change after the dialog has been built and laid out, so a dialog that stored
    // them earlier would fail the pixel checks.
    SvColours::dialogBg = juce::Colour (0xff102030);
    SvColours::dialogBorder = juce::Colour (0xffc0a080);
    const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds());

    // The middle of the panel lies inside the content, a plain component that paints nothing, so
    // the panel's background shows through.
    EXPECT_EQ (image.getPixelAt (panel.getCentreX(), panel.getCentreY()), SvColours::dialogBg);

    // The one-pixel outline lies on the panel's edge, so the edge pixels are half outline.
    const auto edge = SvColours::dialogBg.interpolatedWith (SvColours::dialogBorder, 0.5f);
    // Halfway between the two colours is about (104, 96, 88); the tolerance of 12 leaves room for
    // rounding and edge smoothing.
    EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (panel.getCentreX(), panel.getY()), edge, 12));
    EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (panel.getX(), panel.getCentreY()), edge, 12));

    // The shadow reaches a few pixels out, deeper below than above; far away nothing is drawn.
    const auto below = image.getPixelAt (panel.getCentreX(), panel.getBottom() + 3);
    const auto above = image.getPixelAt (panel.getCentreX(), panel.getY() - 3);
    EXPECT_GT (below.getAlpha(), 0);
    // Both panel colours contain red, so a red of 0 tells the black shadow from a panel that was
    // painted too far down.
    EXPECT_EQ (below.getRed(), 0);
    EXPECT_GT (below.getAlpha(), above.getAlpha());
    EXPECT_EQ (image.getPixelAt (panel.getX() - 30, panel.getCentreY()).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
}

//==============================================================================
TEST (DialogHeader, LaysOutTitleCloseButtonAndLine)
{
    // The title starts at (16, 12) and is 16 high; the line sits at y = 42, leaving 12 pixels
    // below it in a height of 55. A close button takes a 16-pixel square off the title, 350 - 16 =
    // 334, and fills it less 2 pixels on each side, so it is 12 x 12 at x = 352. Sizes never go
    // negative: at 20 high the title keeps 20 - 12 = 8 and the line has no height.
    const struct
    {
        const char* name;
        int w, h;
        bool showClose;
        R title, line, close;
    } cases[] = {
        {"dialog header", 382, 55, false, R (16, 12, 350, 16), R (16, 42, 350, 1), R()},
        {"a 16-pixel square at the right holds the close button", 382, 55, true, R (16, 12, 334, 16),
         R (16, 42, 350, 1), R (352, 14, 12, 12)},
        {"narrower than 32 pixels", 30, 55, false, R (16, 12, 0, 16), R (16, 42, 0, 1), R()},
        {"too low for the full title", 200, 20, false, R (16, 12, 168, 8), R (16, 20, 168, 0), R()},
        {"too low for the line", 200, 35, false, R (16, 12, 168, 16), R (16, 28, 168, 0), R()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DialogHeader header ("Title", c.showClose);
        header.setSize (c.w, c.h);

        EXPECT_EQ (header.getTitleArea(), c.title);
        EXPECT_EQ (header.getLineArea(), c.line);
        EXPECT_EQ (header.getCloseButton().isVisible(), c.showClose);
        EXPECT_EQ (header.getCloseButton().getBounds(), c.close);
    }
}

TEST (DialogHeader, DrawsTheTitleAndLineInTheSchemeColoursAndReportsTheCloseButton)
{
    svtest::ColourTableGuard colours;
    SvColours::dialogTextHeading = juce::Colour (0xffff0000);
    SvColours::dialogBorder = juce::Colour (0xff00ff00);

    DialogHeader header ("Heading", true);
    header.setSize (382, 55);
    const auto image = header.createComponentSnapshot (header.getLocalBounds());

    // The high alpha limit skips smoothed glyph edges, and the low green limit keeps the green
    // line from counting as title.
    const auto isHeading = [] (juce::Colour c)
    { return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() < 60; };
    juce::Image titleStrip = image.getClippedImage ({16, 12, 200, 16});
    EXPECT_GT (imagecheck::countPixels (titleStrip, isHeading), 20);
    EXPECT_EQ (imagecheck::countPixels (image.getClippedImage ({0, 30, 382, 25}), isHeading), 0);

    // The line covers x = 16 to 365 (16 + 350 - 1), so both of its end pixels are tested as well
    // as one in between.
    for (int x : {16, 200, 365})
        EXPECT_EQ (image.getPixelAt (x, 42), SvColours::dialogBorder) << x;

    EXPECT_EQ (image.getPixelAt (10, 42).getAlpha(), 0);

    int closes = 0;
    header.getCloseButton().triggerClick(); // no onClose yet: nothing happens
    // Delivered before onClose is set; a click still waiting in the queue would otherwise reach
    // the new callback and make the count 2.
    svtest::deliverPendingMessages();
    header.onClose = [&] { ++closes; };
    header.getCloseButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (closes, 1);
}

//==============================================================================
TEST (BareDialogButtons, CrossAndChevronInTheirColoursContrastedOnHover)
{
    svtest::ColourTableGuard colours;
    SvColours::dialogTextHeading = juce::Colour (0xff3070d0);
    SvColours::statusBarText = juce::Colour (0xffe0c040);

    CloseButton close;
    MinimizeButton minimize;
    EXPECT_TRUE (close.getName().isEmpty());
    EXPECT_TRUE (minimize.getName().isEmpty());

    // The cross reaches every corner; the chevron meets in the middle and stays in the top half.
    const auto cross = paintBareButton (close, 20, 20, false);
    EXPECT_EQ (imagecheck::getInkBounds (cross), R (0, 0, 20, 20));
    // Thin strokes may cover even their strongest pixel only in part, so alpha is forced to 255
    // and just the colour is compared.
    EXPECT_TRUE (imagecheck::coloursAreClose (strongestInk (cross).withAlpha ((juce::uint8)255),
                                              SvColours::dialogTextHeading, 8));

    const auto chevron = paintBareButton (minimize, 20, 20, false);
    const auto chevronInk = imagecheck::getInkBounds (chevron);
    EXPECT_EQ (chevronInk.getX(), 0);
    EXPECT_EQ (chevronInk.getRight(), 20);
    // Half of 20 is 10, with one more pixel allowed for the thickness and smoothing of the stroke.
    EXPECT_LE (chevronInk.getBottom(), 11);
    EXPECT_TRUE (imagecheck::coloursAreClose (strongestInk (chevron).withAlpha ((juce::uint8)255),
                                              SvColours::statusBarText, 8));

    // The heading colour is dark, so hovering lightens it.
    const auto hovered = strongestInk (paintBareButton (close, 20, 20, true));
    EXPECT_TRUE (imagecheck::coloursAreClose (hovered.withAlpha ((juce::uint8)255),
                                              SvColours::dialogTextHeading.contrasting (0.1f), 8));
    EXPECT_GT (hovered.getBrightness(), SvColours::dialogTextHeading.getBrightness());

    // An invisible colour stays invisible on hover.
    SvColours::dialogTextHeading = juce::Colours::transparentBlack;
    // Calling contrasting() on a transparent colour would yield a faint white, since JUCE returns
    // the overlay itself when there is nothing beneath it. The button therefore has to treat this
    // colour separately.
    EXPECT_TRUE (imagecheck::isBlank (paintBareButton (close, 20, 20, true)));
}

//==============================================================================
TEST (FullScreenDialogScreenshot, ProgressDialogOverTheWindow)
{
    SvLookAndFeel lookAndFeel;
    // The inner block below destroys the window, label and dialog before this default is taken
    // away again.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    {
        struct Window : public juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (SvColours::pageBg); }
        } window;

        window.setSize (640, 420);
        juce::Label progress ({}, "Uploading 3 of 12 files...");
        progress.setColour (juce::Label::textColourId, SvColours::dialogTextBody);
        progress.setSize (350, 100);

        FullScreenDialogWithButtons dialog ("Choose cloud storage folder", 1);
        window.addAndMakeVisible (dialog);
        dialog.setBounds (window.getLocalBounds());
        dialog.setContent (&progress, false);

        const auto image = svtest::snapshotOnDesktop (window, "full_screen_dialog.png");
        ASSERT_TRUE (image.isValid());
        const auto panel = dialog.getPanelBounds();
        EXPECT_EQ (panel, R (129, 102, 382, 215));
        // This point is left of the content's 16-pixel margin, below the header line at 42 and
        // above the content at 55, so nothing but the panel's background is there.
        EXPECT_EQ (image.getPixelAt (panel.getX() + 8, panel.getY() + 50), SvColours::dialogBg);
        // A corner outside the panel keeps the window's exact colour, so the dialog must not dim
        // what lies behind it.
        EXPECT_EQ (image.getPixelAt (5, 5), SvColours::pageBg);
    }

    // lookAndFeel is a local object, so the default must stop pointing at it before the test
    // returns.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
