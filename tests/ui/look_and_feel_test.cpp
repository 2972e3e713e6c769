/*
 * Tests what SvLookAndFeel returns and paints: colour identifiers, button styles, fonts, alert
 * windows, editors, carets and window frames. Painting tests draw off screen over a fixed backdrop
 * and compare pixels, blending translucent expectations over that same backdrop first.
 * Table-driven tests loop over cases and name the current one with SCOPED_TRACE. The fixture makes
 * its look and feel the JUCE default before a test body runs and resets it afterwards, so
 * components and fonts created in a test pick it up unasked. Expected colours mostly come from the
 * shared SvColours table, which some tests overwrite.
 */
#include "colour_table_guard.h"
#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <ui/sv_look_and_feel.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** A colour that appears nowhere in the schemes, painted behind components so that what a
    component leaves unpainted can be told apart from what it paints.
*/
const juce::Colour backdrop (0xff10a010);

// Paints the component and its children without a window, so the component need not be on the
// desktop. It must already have a width and height above zero, because the image takes its
// dimensions from them.
juce::Image renderOnBackdrop (juce::Component& component)
{
    juce::Image image (juce::Image::RGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    // The backdrop has to go down first. The image starts out black, so without this an unpainted
    // pixel would read as black and translucent colours would blend with the wrong base.
    g.fillAll (backdrop);
    component.paintEntireComponent (g, false);
    return image;
}

/** What a colour looks like painted over the backdrop (RGB images have no alpha). */
juce::Colour onBackdrop (juce::Colour c)
{
    // An opaque colour comes back unchanged and a fully transparent one gives the plain backdrop,
    // so callers need not know which kind they pass.
    return backdrop.overlaidWith (c);
}

// The largest difference in a single channel, with alpha ignored. The backdrop (16, 160, 16)
// against (16, 32, 48) differs by 0, 128 and 32, so the distance is 128.
int colourDistance (juce::Colour a, juce::Colour b)
{
    // The channel bytes are promoted to int before the subtraction, so a negative difference
    // reaches std::abs intact instead of wrapping round.
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                    int tolerance = 2)
{
    // A point outside the image reads as transparent black rather than raising an error, so wrong
    // coordinates show up as 000000 in the failure message.
    const auto actual = image.getPixelAt (x, y);

    // The default tolerance of 2 absorbs the rounding of alpha blending. Tests of flat opaque
    // fills pass 0 to demand the exact colour.
    if (colourDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    // Returning an AssertionResult instead of a bool lets a failing EXPECT_TRUE print the position
    // and both colours. Alpha is left out of the text, as it is of the comparison.
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (false) << ", expected "
           << expected.toDisplayString (false);
}

/** Whether some pixel inside the area has the colour: text is checked by its fully covered
    pixels, without depending on the exact glyph shapes.
*/
bool areaContainsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                       int tolerance = 6)
{
    // Clipping keeps the loops inside the image. An area that lies wholly outside becomes empty,
    // the loops do not run and the answer is false.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                return true;

    return false;
}

/** The bounding box of the pixels that differ from the backdrop. */
juce::Rectangle<int> paintedArea (const juce::Image& image)
{
    // Stays empty if no pixel differs, which is what callers test with isEmpty(). Differing pixels
    // at (3, 2) and (5, 7) alone would give x 3, y 2, width 3, height 6.
    juce::Rectangle<int> area;
    bool any = false;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (colourDistance (image.getPixelAt (x, y), backdrop) > 2)
            {
                // Each differing pixel counts as a 1 by 1 rectangle, so the right and bottom edges
                // of the union lie one past the last painted pixel.
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                area = any ? area.getUnion (pixel) : pixel;
                any = true;
            }

    return area;
}

//==============================================================================
/** The look and feel installed as the default, as the application runs it: JUCE resolves every
    font through the default look and feel.
*/
class LookAndFeelTest : public ::testing::Test
{
protected:
    LookAndFeelTest()
    {
        // The members are already built when this body runs, so the pointer handed to JUCE refers
        // to a complete object.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // Typefaces cached under an earlier default look and feel would otherwise be returned for
        // the same font names, and the font tests would not reach this one.
        juce::Typeface::clearTypefaceCache();
    }

    ~LookAndFeelTest() override
    {
        // The destructor body runs before the members are destroyed, so JUCE goes back to its own
        // default while lookAndFeel still exists. The cache is then emptied so that faces found
        // here do not carry over into the next test.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    // Builds a button with the fixed text HELLO and no parent. The default size of 120 by 30 is
    // what the pixel coordinates in the drawing tests are based on, so changing it moves the edges
    // they sample.
    static std::unique_ptr<juce::TextButton> makeButton (const juce::String& style, int w = 120, int h = 30)
    {
        auto button = std::make_unique<juce::TextButton> ("HELLO");

        // An empty style leaves the property unset rather than setting it to an empty string, so
        // these buttons exercise the case of a button that was never given a style.
        if (style.isNotEmpty())
            button->getProperties().set (SvLookAndFeel::styleProperty, style);

        button->setSize (w, h);
        return button;
    }

    // Declared before the look and feel, so it is constructed first and destroyed last and spans
    // the whole time in which a test may change the colour table.
    svtest::ColourTableGuard colourGuard;
    SvLookAndFeel lookAndFeel;
};
} // namespace

//==============================================================================
// The mapping is a golden table: which named colour each JUCE colour identifier shows is what
// users see, written from the published mapping rather than from the source.
TEST_F (LookAndFeelTest, ColourIdentifiersTakeTheirNamedColoursAsPublished)
{
    // Every colour gets a value of its own first, so a mapping to the wrong name cannot pass
    // by two colours sharing a default.
    juce::uint32 seed = 0x00123457;

    for (const auto& entry : Sv::getColourSchemeEntries())
    {
        // A linear congruential step; the unsigned multiplication wraps modulo 2 to the power 32
        // by definition. The low bits of such a generator repeat quickly, so the shift drops eight
        // of them and keeps the upper 24 as red, green and blue. Alpha is forced to full. The
        // fixed seed gives the same colours on each run.
        seed = seed * 1664525u + 1013904223u;
        *entry.colour = juce::Colour (0xff000000u | (seed >> 8));
    }

    // Copies the table into the JUCE identifiers, so it has to follow the loop that fills the
    // table. The expected values below are read from the same table after that loop.
    lookAndFeel.applyColourScheme();

    using namespace SvColours;
    const auto transparent = juce::Colours::transparentBlack;

    // The text in each row is what a failure prints, since the identifiers themselves are bare
    // integers. The transparent rows need an ARGB value of exactly 0, so another colour with zero
    // alpha would not pass.
    const struct
    {
        int id;
        const char* what;
        juce::Colour expected;
    } cases[] = {
        {juce::DirectoryContentsDisplayComponent::textColourId, "file list text", searchRowTextFg},
        {juce::Label::textColourId, "label text", preferencesPropertyEnabledText},
        {juce::TextEditor::backgroundColourId, "editor background", bg},
        {juce::TextEditor::focusedOutlineColourId, "editor focus outline", accent},
        {juce::TextEditor::textColourId, "editor text", searchRowTextFg},
        {juce::TextEditor::outlineColourId, "editor outline", transparent},
        {juce::TextEditor::highlightedTextColourId, "editor selected text", bg},
        {juce::TextEditor::highlightColourId, "editor selection", accent},
        {juce::CaretComponent::caretColourId, "caret", accent},
        {juce::PopupMenu::backgroundColourId, "menu background", menuBg},
        {juce::PopupMenu::textColourId, "menu text", menuFg},
        {juce::PopupMenu::highlightedBackgroundColourId, "menu selection", menuSelectedBg},
        {juce::PopupMenu::highlightedTextColourId, "menu selected text", menuSelectedFg},
        {juce::PopupMenu::headerTextColourId, "menu header", menuFg},
        {juce::TextButton::buttonOnColourId, "button on", accent},
        {juce::TextButton::textColourOffId, "button text", buttonPrimaryFg},
        {juce::ProgressBar::foregroundColourId, "progress", accent},
        {juce::ProgressBar::backgroundColourId, "progress track", dialogBg.contrasting (0.1f)},
        {juce::ListBox::backgroundColourId, "list background", bg},
        {juce::ListBox::outlineColourId, "list outline", transparent},
        {juce::ListBox::textColourId, "list text", searchRowTextFg},
        {juce::AlertWindow::textColourId, "alert text", dialogTextBody},
        {juce::AlertWindow::backgroundColourId, "alert background", dialogBg},
        {juce::AlertWindow::outlineColourId, "alert outline", dialogBorder},
        {juce::ResizableWindow::backgroundColourId, "window background", accent},
        {juce::ScrollBar::thumbColourId, "scroll thumb", scrollbarFg},
        {juce::ScrollBar::backgroundColourId, "scroll background", transparent},
        {juce::ScrollBar::trackColourId, "scroll track", transparent},
        {juce::Slider::textBoxBackgroundColourId, "slider box background", transparent},
        {juce::Slider::textBoxTextColourId, "slider box text", accent},
        {juce::Slider::textBoxHighlightColourId, "slider box selection", accent},
        {juce::Slider::textBoxOutlineColourId, "slider box outline", transparent},
        {juce::PropertyComponent::backgroundColourId, "property background", preferencesBg},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (lookAndFeel.findColour (c.id).getARGB(), c.expected.getARGB());
    }
}

// Follows a scheme change through its two steps: Sv::applyColourScheme() changes the named
// colours, and refreshColours() then copies them into the identifiers. Combo box colours are set
// when the look and feel is constructed and are left alone by the refresh.
TEST_F (LookAndFeelTest, AfterASchemeChangeEditorsMenusAndAlertsFollowButComboBoxesKeepTheirColours)
{
    // Taken by value before the scheme changes, so the checks after the refresh compare against
    // the old colours and not against the table's new ones.
    const auto comboBackground = lookAndFeel.findColour (juce::ComboBox::backgroundColourId);
    const auto comboText = lookAndFeel.findColour (juce::ComboBox::textColourId);
    EXPECT_EQ (comboBackground, SvColours::preferencesPropertyBg);
    EXPECT_EQ (comboText, SvColours::preferencesPropertyEnabledText);
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::outlineColourId).getARGB(), 0u);

    juce::ValueTree scheme ("sonivault_theme");
    // The values are hexadecimal ARGB strings, alpha first. Each property gets a different colour,
    // so an identifier that picked up the wrong one would be noticed.
    scheme.setProperty ("bg", "ff102030", nullptr);
    scheme.setProperty ("menuBg", "ff405060", nullptr);
    scheme.setProperty ("dialogBg", "ff708090", nullptr);
    scheme.setProperty ("preferencesPropertyBg", "ffa0b0c0", nullptr);
    scheme.setProperty ("preferencesPropertyEnabledText", "ffd0e0f0", nullptr);
    Sv::applyColourScheme (scheme);

    // The identifiers hold copies until the look and feel is told.
    EXPECT_NE (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff102030));

    // Without this call the identifiers would keep the old colours, which is what the check before
    // it establishes.
    lookAndFeel.refreshColours();

    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff102030));
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff405060));
    EXPECT_EQ (lookAndFeel.findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xff708090));
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::backgroundColourId), comboBackground);
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::textColourId), comboText);

    // An editor painted now shows the new background.
    juce::TextEditor editor;
    // The editor has no parent and no look and feel of its own, so it finds the fixture's through
    // the default and shows that the refreshed colour reaches real painting.
    editor.setSize (80, 24);
    EXPECT_TRUE (pixelIs (renderOnBackdrop (editor), 40, 12, juce::Colour (0xff102030)));

    // A look and feel built after the change starts from the new combo box colours.
    SvLookAndFeel later;
    // This second instance is not installed as the default; it is asked directly. Its combo box
    // colour is the new one while the fixture's instance still holds the old one, so the colour
    // belongs to the instance and not to the process.
    EXPECT_EQ (later.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xffa0b0c0));
}

//==============================================================================
TEST_F (LookAndFeelTest, ButtonStyleFollowsStylePropertyShortcutToggleAndState)
{
    using namespace SvColours;
    const auto none = juce::Colours::transparentBlack;
    // Scales the colour's own alpha instead of replacing it: an alpha of 100 becomes 30, and a
    // transparent colour stays transparent.
    const auto faded = [] (juce::Colour c)
    { return c.withAlpha ((juce::uint8)juce::roundToInt (c.getAlpha() * 0.3f)); };
    // Use this on visible colours only. JUCE's contrasting() overlays black or white at the given
    // alpha, and over a fully transparent colour the overlay itself is the result, a faint white.
    // That is why the highlighted rows expect plain transparency where a background or border is
    // absent.
    const auto lit = [] (juce::Colour c) { return c.contrasting (0.1f); };

    enum Setup
    {
        plain,
        returnKey,
        toggledOn,
        disabled,
        disabledParent
    };

    // The rows fix the precedence of the rules. Toggled on wins over the link style, a Return
    // shortcut makes an unstyled button primary, an unknown style falls back to alternate, and
    // disabled wins over highlighted.
    const struct
    {
        const char* what;
        const char* style;
        Setup setup;
        bool highlighted;
        // Given in the rows as outline flag, text, background and border. The flag is written as a
        // number: 1 for the alternate look, 0 for the primary and link looks.
        SvLookAndFeel::ButtonStyle expected;
    } cases[] = {
        {"no property", "", plain, false, {1, buttonAlternateFg, buttonAlternateBg, buttonAlternateBorder}},
        {"alternate",
         "alternate",
         plain,
         false,
         {1, buttonAlternateFg, buttonAlternateBg, buttonAlternateBorder}},
        {"unknown style",
         "fancy",
         plain,
         false,
         {1, buttonAlternateFg, buttonAlternateBg, buttonAlternateBorder}},
        {"primary", "primary", plain, false, {0, buttonPrimaryFg, buttonPrimaryBg, buttonPrimaryBorder}},
        {"no property, Return key",
         "",
         returnKey,
         false,
         {0, buttonPrimaryFg, buttonPrimaryBg, buttonPrimaryBorder}},
        {"link, toggled on",
         "link",
         toggledOn,
         false,
         {0, buttonPrimaryFg, buttonPrimaryBg, buttonPrimaryBorder}},
        {"link", "link", plain, false, {0, accent, none, none}},
        {"link, highlighted", "link", plain, true, {0, lit (accent), none, none}},
        {"alternate, highlighted",
         "alternate",
         plain,
         true,
         {1, lit (buttonAlternateFg), lit (buttonAlternateBg), lit (buttonAlternateBorder)}},
        // buttonPrimaryBorder is transparent and stays so.
        {"primary, highlighted",
         "primary",
         plain,
         true,
         {0, lit (buttonPrimaryFg), lit (buttonPrimaryBg), none}},
        {"primary, disabled",
         "primary",
         disabled,
         false,
         {0, faded (buttonPrimaryFg), faded (buttonPrimaryBg), faded (buttonPrimaryBorder)}},
        {"primary, disabled, highlighted",
         "primary",
         disabled,
         true,
         {0, faded (buttonPrimaryFg), faded (buttonPrimaryBg), faded (buttonPrimaryBorder)}},
        {"alternate, parent disabled",
         "",
         disabledParent,
         false,
         {1, faded (buttonAlternateFg), faded (buttonAlternateBg), faded (buttonAlternateBorder)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Declared before the button so that it outlives it. Adding a child by reference does not
        // hand over ownership; the button is still deleted by its unique_ptr and then removes
        // itself from the parent.
        juce::Component parent;
        auto button = makeButton (c.style);
        parent.addAndMakeVisible (*button);

        switch (c.setup)
        {
            case returnKey:
                button->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
                break;
            case toggledOn:
                // The state is set without notifying listeners, since only the flag matters to the
                // style.
                button->setToggleState (true, juce::dontSendNotification);
                break;
            case disabled:
                button->setEnabled (false);
                break;
            case disabledParent:
                // Component::isEnabled() also asks the parents, so the button counts as disabled
                // although its own flag is still on.
                parent.setEnabled (false);
                break;
            case plain:
                break;
        }

        // The highlight is passed in as an argument, so no mouse position has to be simulated and
        // the button's own state stays normal.
        const auto style = lookAndFeel.getButtonStyle (*button, c.highlighted);
        EXPECT_EQ (style.drawsOutline, c.expected.drawsOutline);
        EXPECT_EQ (style.textColour.getARGB(), c.expected.textColour.getARGB());
        EXPECT_EQ (style.backgroundColour.getARGB(), c.expected.backgroundColour.getARGB());
        EXPECT_EQ (style.borderColour.getARGB(), c.expected.borderColour.getARGB());
    }
}

TEST_F (LookAndFeelTest, AlternateButtonDrawsItsBackgroundAnOutlineAndItsText)
{
    auto button = makeButton ({});
    const auto image = renderOnBackdrop (*button);
    // The background is blended with the backdrop first and the outline colour is then laid over
    // the result, in the order in which they are painted.
    const auto fill = onBackdrop (SvColours::buttonAlternateBg);

    EXPECT_TRUE (pixelIs (image, 5, 5, fill));
    // The outline runs 1.5 pixels in from the edge, in the text colour at half alpha.
    EXPECT_TRUE (pixelIs (image, 1, 15, fill.overlaidWith (SvColours::buttonAlternateFg.withAlpha (0.5f))));
    // Halfway along the top edge. Pixel row 1 spans 1.0 to 2.0, so a line centred on 1.5 falls in
    // the middle of it and the blend can be checked without partial coverage from a neighbouring
    // row.
    EXPECT_TRUE (pixelIs (image, 60, 1, fill.overlaidWith (SvColours::buttonAlternateFg.withAlpha (0.5f))));
    // The searched area is inset by 10 pixels at the sides and 4 at the top and bottom, which
    // keeps the outline out of it. A match can therefore only come from the text.
    EXPECT_TRUE (areaContainsNear (image, {10, 4, 100, 22}, onBackdrop (SvColours::buttonAlternateFg)));
}

// Reaches the primary look in two ways, by the style property and by a Return shortcut on an
// unstyled button, and expects the same pixels rules from both.
TEST_F (LookAndFeelTest, PrimaryAndReturnKeyButtonsDrawWithoutOutline)
{
    auto primary = makeButton (SvLookAndFeel::primaryStyle);
    auto defaultButton = makeButton ({});
    defaultButton->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));

    for (auto* button : {primary.get(), defaultButton.get()})
    {
        SCOPED_TRACE (button == primary.get() ? "primary" : "Return key");
        const auto image = renderOnBackdrop (*button);
        const auto fill = onBackdrop (SvColours::buttonPrimaryBg);

        EXPECT_TRUE (pixelIs (image, 5, 5, fill));
        // The spot where an alternate button has its outline; finding the bare fill here shows
        // that none was drawn.
        EXPECT_TRUE (pixelIs (image, 1, 15, fill));
        EXPECT_TRUE (areaContainsNear (image, {10, 4, 100, 22}, onBackdrop (SvColours::buttonPrimaryFg)));
    }
}

TEST_F (LookAndFeelTest, LinkButtonDrawsOnlyItsTextInTheAccentColour)
{
    auto link = makeButton (SvLookAndFeel::linkStyle);

    for (const auto state : {juce::Button::buttonNormal, juce::Button::buttonOver})
    {
        SCOPED_TRACE (state == juce::Button::buttonNormal ? "normal" : "highlighted");
        // Sets the hover state directly, so the paint call receives the highlighted flag without a
        // mouse event.
        link->setState (state);
        const auto image = renderOnBackdrop (*link);
        const auto text =
            state == juce::Button::buttonNormal ? SvColours::accent : SvColours::accent.contrasting (0.1f);

        // The untouched backdrop at an inner point and on the outline's column shows that neither
        // a background nor an outline was painted.
        EXPECT_TRUE (pixelIs (image, 5, 5, backdrop));
        EXPECT_TRUE (pixelIs (image, 1, 15, backdrop));
        EXPECT_TRUE (areaContainsNear (image, {10, 4, 100, 22}, onBackdrop (text)));
    }
}

TEST_F (LookAndFeelTest, DisabledPrimaryButtonFadesToThirtyPercent)
{
    auto button = makeButton (SvLookAndFeel::primaryStyle);
    button->setEnabled (false);

    const auto image = renderOnBackdrop (*button);
    // Thirty percent of 255 is 76.5, so 77 is within one step of it and the pixel tolerance covers
    // the rest. withAlpha() replaces the alpha instead of scaling it, so this equals the fade only
    // as long as buttonPrimaryBg is opaque.
    const auto faded = SvColours::buttonPrimaryBg.withAlpha ((juce::uint8)77);
    EXPECT_TRUE (pixelIs (image, 5, 5, onBackdrop (faded)));
}

TEST_F (LookAndFeelTest, ConnectedEdgesSquareOnlyTheirCorners)
{
    auto button = makeButton (SvLookAndFeel::primaryStyle, 60, 24);
    const auto outsideRoundedCorner = backdrop;

    // A rounded corner leaves the corner pixel untouched; a square one covers a quarter of it.
    const auto unconnected = renderOnBackdrop (*button);
    EXPECT_TRUE (pixelIs (unconnected, 0, 0, outsideRoundedCorner));
    EXPECT_TRUE (pixelIs (unconnected, 0, 23, outsideRoundedCorner));

    // Connecting the left side squares both left corners, (0, 0) and (0, 23). The right corners,
    // (59, 0) and (59, 23), must stay round.
    button->setConnectedEdges (juce::Button::ConnectedOnLeft);
    const auto connected = renderOnBackdrop (*button);
    // With a quarter of the pixel covered, the distance is about a quarter of that between fill
    // and backdrop. Exceeding 10 therefore needs a primary background that differs from the
    // backdrop by more than 40 in some channel.
    EXPECT_GT (colourDistance (connected.getPixelAt (0, 0), backdrop), 10);
    EXPECT_GT (colourDistance (connected.getPixelAt (0, 23), backdrop), 10);
    EXPECT_TRUE (pixelIs (connected, 59, 0, outsideRoundedCorner));
    EXPECT_TRUE (pixelIs (connected, 59, 23, outsideRoundedCorner));
}

TEST_F (LookAndFeelTest, ButtonOnePixelWideOrHighDrawsNoBackground)
{
    for (const auto size : {juce::Point<int> (1, 30), juce::Point<int> (60, 1)})
    {
        SCOPED_TRACE (size.toString());
        auto button = makeButton (SvLookAndFeel::primaryStyle, size.x, size.y);
        const auto image = renderOnBackdrop (*button);
        // The wide tolerance of 40 makes this check stricter, because even a faint or partly
        // covered trace of the fill counts as a match. It relies on the blended fill being further
        // than 40 from the plain backdrop.
        EXPECT_FALSE (
            areaContainsNear (image, image.getBounds(), onBackdrop (SvColours::buttonPrimaryBg), 40));
    }
}

//==============================================================================
TEST_F (LookAndFeelTest, ResolvesFontNamesToTheEmbeddedFaces)
{
    // SharedResourcePointer gives out one shared instance per type for as long as someone holds
    // it. The faces below can thus be compared by pointer, which proves that the very same object
    // is used and not just one with an equal name.
    juce::SharedResourcePointer<MontserratFontHolder> montserrat;
    juce::SharedResourcePointer<RobotoFontHolder> roboto;
    juce::SharedResourcePointer<SegmentFontHolder> segment;
    juce::SharedResourcePointer<ArialFontHolder> arial;

    // The holders number their faces differently: Regular is 0 in Montserrat but 2 in Roboto,
    // while Medium is 1 and Bold is 3 in both. Arial is chosen by a bold flag, and a font without
    // a name resolves to it too.
    const struct
    {
        juce::Font font;
        juce::Typeface::Ptr expected;
    } cases[] = {
        {juce::Font ("Montserrat", "Regular", 12.0f), montserrat->getTypeface (0)},
        {juce::Font ("Montserrat", "Medium", 12.0f), montserrat->getTypeface (1)},
        {juce::Font ("Montserrat", "Semibold", 12.0f), montserrat->getTypeface (2)},
        {juce::Font ("Montserrat", "Bold", 12.0f), montserrat->getTypeface (3)},
        {juce::Font ("Montserrat", 12.0f, juce::Font::bold), montserrat->getTypeface (3)},
        {juce::Font ("DSEG14 Classic Regular", "Regular", 20.0f), segment->getTypeface()},
        {juce::Font ("Roboto", "Regular", 12.0f), roboto->getTypeface (2)},
        {juce::Font ("Roboto", "Medium", 12.0f), roboto->getTypeface (1)},
        {juce::Font ("Roboto", "Bold", 12.0f), roboto->getTypeface (3)},
        {juce::Font (17.0f), arial->getTypeface (false)},
        {juce::Font (17.0f, juce::Font::bold), arial->getTypeface (true)},
        {juce::Font ("Arial", 17.0f, juce::Font::plain), arial->getTypeface (false)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.font.getTypefaceName() + " " + c.font.getTypefaceStyle()).toStdString());
        // Guards against a false pass: if a holder and the look and feel both returned null, the
        // comparison after it would succeed.
        ASSERT_NE (c.expected, nullptr);
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (c.font), c.expected);

        // JUCE asks the default look and feel, so drawing code gets the same face.
        EXPECT_EQ (c.font.getTypefacePtr(), c.expected);
    }
}

TEST_F (LookAndFeelTest, MisspeltMontserratStyleAndOriginalSystemUseTheStandardLookup)
{
    juce::SharedResourcePointer<MontserratFontHolder> montserrat;
    // Used as the reference for JUCE's own lookup and never installed, so the fixture's look and
    // feel remains the default.
    juce::LookAndFeel_V3 standard;

    // Only "Semibold" matches: "SemiBold" goes where JUCE sends it, not to the embedded face.
    const juce::Font semiBold ("Montserrat", "SemiBold", 12.0f);
    const auto face = lookAndFeel.getTypefaceForFont (semiBold);
    ASSERT_NE (face, nullptr);
    EXPECT_NE (face, montserrat->getTypeface (2));
    // Compared by name, because two separate lookups need not return the same typeface object.
    EXPECT_EQ (face->getName(), standard.getTypefaceForFont (semiBold)->getName());

    // The system's default sans-serif face, regular even when bold is asked for.
    const auto system = juce::Font::getDefaultTypefaceForFont (juce::Font());
    // Bold is requested on purpose, so that matching the regular face found above shows the style
    // being ignored for this name.
    const auto original =
        lookAndFeel.getTypefaceForFont (juce::Font ("OriginalSystem", 14.0f, juce::Font::bold));
    ASSERT_NE (original, nullptr);
    EXPECT_EQ (original->getName(), system->getName());
    EXPECT_EQ (original->getStyle(), system->getStyle());
    EXPECT_NE (original->getStyle(), "Bold");
}

TEST_F (LookAndFeelTest, TextButtonsUseMontserratBoldThirteenAndJucesWidthRule)
{
    auto button = makeButton ({}, 120, 30);
    const auto font = lookAndFeel.getTextButtonFont (*button, 30);

    EXPECT_EQ (font.getTypefaceName(), "Montserrat");
    EXPECT_EQ (font.getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);

    juce::SharedResourcePointer<MontserratFontHolder> montserrat;
    // Measured with the embedded face itself instead of by font name, so the expected width does
    // not depend on the name lookup tested elsewhere.
    const auto textWidth =
        juce::Font (montserrat->getTypeface (3)).withHeight (13.0f).getStringWidth ("HELLO");
    // The rule is text width plus button height: a text 50 pixels wide on a button 30 high would
    // give 80.
    EXPECT_EQ (lookAndFeel.getTextButtonWidthToFitText (*button, 30), textWidth + 30);
}

//==============================================================================
TEST_F (LookAndFeelTest, AlertWindowButtonsAreUpperCaseWithJucesKeysAndAPrimaryDefault)
{
    using juce::KeyPress;
    const KeyPress escape (KeyPress::escapeKey), enter (KeyPress::returnKey);

    // The return value identifies the button within its window. Keys that must not be registered
    // are listed too, since a missing shortcut and an unwanted one are separate mistakes.
    struct ExpectedButton
    {
        int returnValue;
        const char* text;
        std::vector<KeyPress> keys, notKeys;
        bool primary;
    };

    // A single button returns 0 and answers to both Escape and Return. With two, the first returns
    // 1 and takes Return, the second returns 0 and takes Escape, and each gets its first letter
    // unless the second would repeat the first's. With three, the values are 1, 2 and 0, the first
    // two get letters, the last gets Escape, and none is primary.
    const struct
    {
        const char* what;
        int numButtons;
        const char* texts[3];
        std::vector<ExpectedButton> buttons;
    } cases[] = {
        {"one button", 1, {"ok", "", ""}, {{0, "OK", {escape, enter}, {KeyPress ('o')}, false}}},
        {"two buttons, same first letter",
         2,
         {"yes", "yellow", ""},
         {{1, "YES", {enter, KeyPress ('y')}, {escape}, true},
          {0, "YELLOW", {escape}, {KeyPress ('y'), enter}, false}}},
        {"two buttons",
         2,
         {"Save", "cancel", ""},
         {{1, "SAVE", {enter, KeyPress ('s')}, {}, true},
          {0, "CANCEL", {escape, KeyPress ('c')}, {}, false}}},
        {"three buttons",
         3,
         {"save", "discard", "cancel"},
         {{1, "SAVE", {KeyPress ('s')}, {enter, escape}, false},
          {2, "DISCARD", {KeyPress ('d')}, {enter}, false},
          {0, "CANCEL", {escape}, {KeyPress ('c')}, false}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The function returns a bare pointer that the caller owns, so the window is wrapped at
        // once and is deleted even when an assertion leaves the test early.
        std::unique_ptr<juce::AlertWindow> window (
            lookAndFeel.createAlertWindow ("Title", "Message", c.texts[0], c.texts[1], c.texts[2],
                                           juce::MessageBoxIconType::NoIcon, c.numButtons, nullptr));

        ASSERT_NE (window, nullptr);
        ASSERT_EQ (window->getNumButtons(), c.numButtons);

        for (const auto& expected : c.buttons)
        {
            SCOPED_TRACE (expected.text);
            juce::TextButton* button = nullptr;

            // The window may have children other than buttons, so they are filtered by type and
            // then matched by command ID, which JUCE sets to the button's return value.
            for (auto* child : window->getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child);
                    b != nullptr && b->getCommandID() == expected.returnValue)
                    button = b;

            ASSERT_NE (button, nullptr);
            EXPECT_EQ (button->getButtonText(), expected.text);

            for (const auto& key : expected.keys)
                EXPECT_TRUE (button->isRegisteredForShortcut (key)) << key.getTextDescription();

            for (const auto& key : expected.notKeys)
                EXPECT_FALSE (button->isRegisteredForShortcut (key)) << key.getTextDescription();

            // A property that was never set reads as an empty string, so an unstyled button simply
            // compares as not primary.
            EXPECT_EQ (button->getProperties()[SvLookAndFeel::styleProperty].toString() == "primary",
                       expected.primary);
            // Width and height are tied together: the fit rule adds the height of 28 to the width
            // of the text, so changing the height changes both.
            EXPECT_EQ (button->getWidth(), lookAndFeel.getTextButtonWidthToFitText (*button, 28));
            EXPECT_EQ (button->getHeight(), 28);
        }
    }
}

TEST_F (LookAndFeelTest, AlertBoxDrawsInTheDialogColoursOfTheMomentWithoutIcon)
{
    EXPECT_EQ (lookAndFeel.getAlertBoxWindowFlags(), 257);
    EXPECT_FLOAT_EQ (lookAndFeel.getAlertWindowTitleFont().getHeight(), 23.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getAlertWindowMessageFont().getHeight(), 17.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getAlertWindowFont().getHeight(), 17.0f);
    EXPECT_FALSE (lookAndFeel.getAlertWindowTitleFont().isBold());

    std::unique_ptr<juce::AlertWindow> window (lookAndFeel.createAlertWindow (
        "Heading", "Some message text", "yes", "no", {}, juce::MessageBoxIconType::WarningIcon, 2, nullptr));
    // The samples below assume some room between the edges, the corner and the upper half, so a
    // window that was not laid out stops the test here.
    ASSERT_GT (window->getWidth(), 40);
    ASSERT_GT (window->getHeight(), 40);

    auto image = renderOnBackdrop (*window);
    const auto h = window->getHeight();

    // Column 0 is the border and (3, 3) already lies inside it. The dialog colours are compared
    // without blending, so they have to be opaque.
    EXPECT_TRUE (pixelIs (image, 0, h / 2, SvColours::dialogBorder));
    EXPECT_TRUE (pixelIs (image, 3, 3, SvColours::dialogBg));
    // JUCE would draw a translucent red triangle for a warning.
    EXPECT_FALSE (areaContainsNear (image, image.getBounds(),
                                    SvColours::dialogBg.overlaidWith (juce::Colour (0x55ff5555)), 3));
    EXPECT_TRUE (areaContainsNear (image, {0, 0, window->getWidth(), h / 2}, SvColours::dialogTextBody));

    // The text colour is read when drawing, not when the window laid out its text.
    SvColours::dialogTextBody = juce::Colour (0xffff2020);
    SvColours::dialogBg = juce::Colour (0xff202060);
    image = renderOnBackdrop (*window);
    EXPECT_TRUE (pixelIs (image, 3, 3, SvColours::dialogBg));
    EXPECT_TRUE (areaContainsNear (image, {0, 0, window->getWidth(), h / 2}, SvColours::dialogTextBody));
}

//==============================================================================
TEST_F (LookAndFeelTest, TextEditorHasRoundedBackgroundAndNoOutline)
{
    juce::TextEditor editor;
    editor.setSize (80, 24);

    auto image = renderOnBackdrop (editor);
    EXPECT_TRUE (pixelIs (image, 40, 12, SvColours::bg));
    EXPECT_TRUE (pixelIs (image, 0, 12, SvColours::bg));
    // The corner pixel is partly covered by the rounded edge, so no exact colour is expected, only
    // that it is nearer to the backdrop than to the background.
    EXPECT_LT (colourDistance (image.getPixelAt (0, 0), backdrop),
               colourDistance (image.getPixelAt (0, 0), SvColours::bg));
    // The corners let the parent show through, so the editor must not claim to be opaque; JUCE
    // would then skip painting what lies behind it.
    EXPECT_FALSE (editor.isOpaque());

    // Even with visible outline colours nothing is drawn round the editor.
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::red);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::red);
    juce::Image outline (juce::Image::RGB, 80, 24, true);
    {
        // The inner scope ends the Graphics object before the pixels are read, so that any pending
        // drawing has reached the image.
        juce::Graphics g (outline);
        g.fillAll (backdrop);
        lookAndFeel.drawTextEditorOutline (g, 80, 24, editor);
    }
    EXPECT_TRUE (paintedArea (outline).isEmpty());

    // A transparent background paints nothing at all.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    // The editor is empty and has no focus, so neither text nor caret can leave a mark. The red
    // outline colours are still set, which also checks that the full paint path draws no outline.
    image = renderOnBackdrop (editor);
    EXPECT_TRUE (paintedArea (image).isEmpty()) << paintedArea (image).toString();
}

TEST_F (LookAndFeelTest, CaretIsOnePixelWideAndShowsOnlyWithFocus)
{
    // Declared before the carets so that it is destroyed after them, as one of them refers to it
    // as its owner.
    juce::TextEditor owner;
    std::unique_ptr<juce::CaretComponent> unowned (lookAndFeel.createCaretComponent (nullptr));
    std::unique_ptr<juce::CaretComponent> owned (lookAndFeel.createCaretComponent (&owner));

    ASSERT_NE (dynamic_cast<SvLookAndFeel::NarrowCaret*> (unowned.get()), nullptr);

    // The width of 8 is reduced to 1 while position and height are kept. A caret without an owner
    // has no focus to wait for, so it shows at once.
    unowned->setCaretPosition ({10, 2, 8, 14});
    EXPECT_EQ (unowned->getBounds(), juce::Rectangle<int> (10, 2, 1, 14));
    EXPECT_TRUE (unowned->isVisible());

    owned->setCaretPosition ({4, 3, 8, 14});
    EXPECT_EQ (owned->getBounds(), juce::Rectangle<int> (4, 3, 1, 14));
    // The owner is not on the desktop and cannot have the keyboard focus, so its caret is placed
    // but stays hidden.
    EXPECT_FALSE (owned->isVisible());
}

//==============================================================================
TEST_F (LookAndFeelTest, ResizableFrameDrawsTwoGreyLinesOutsideTheInnerArea)
{
    const auto draw = [this] (juce::BorderSize<int> border)
    {
        juce::Image image (juce::Image::RGB, 40, 30, true);
        juce::Graphics g (image);
        g.fillAll (backdrop);
        lookAndFeel.drawResizableFrame (g, 40, 30, border);
        return image;
    };

    // In a 40 by 30 frame with a border of 4, the outer line runs along the image edge. The inner
    // line runs just outside the inner area, at column 3 on the left and row 26 at the bottom,
    // since the inner area spans rows 4 to 25.
    const auto framed = draw (juce::BorderSize<int> (4));
    EXPECT_TRUE (pixelIs (framed, 0, 0, juce::Colour (0xff1a1a1a), 0));
    EXPECT_TRUE (pixelIs (framed, 39, 15, juce::Colour (0xff1a1a1a), 0));
    EXPECT_TRUE (pixelIs (framed, 3, 15, juce::Colour (0xff333333), 0));
    EXPECT_TRUE (pixelIs (framed, 20, 26, juce::Colour (0xff333333), 0));
    EXPECT_TRUE (pixelIs (framed, 1, 15, backdrop, 0));
    EXPECT_TRUE (pixelIs (framed, 4, 15, backdrop, 0)); // the inner area is left alone

    // With no border there is no room outside the inner area, so neither line may be drawn.
    EXPECT_TRUE (paintedArea (draw (juce::BorderSize<int> (0))).isEmpty());
}

TEST_F (LookAndFeelTest, WindowBackgroundAndTitleBarAreFlatFills)
{
    // The last argument keeps the window off the desktop, so no native window is created. Its red
    // background is a marker that must not appear in either fill.
    juce::DocumentWindow window ("A title that is not drawn", juce::Colours::red,
                                 juce::DocumentWindow::allButtons, false);

    juce::Image image (juce::Image::RGB, 200, 24, true);
    {
        juce::Graphics g (image);
        g.fillAll (backdrop);
        lookAndFeel.drawDocumentWindowTitleBar (window, g, 200, 24, 0, 200, nullptr, true);
    }

    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_TRUE (pixelIs (image, x, y, SvColours::navigationToolbarBg, 0));

    {
        juce::Graphics g (image);
        lookAndFeel.fillResizableWindowBackground (g, 200, 24, {}, window);
    }
    EXPECT_TRUE (pixelIs (image, 0, 0, SvColours::pageBg, 0));
    EXPECT_TRUE (pixelIs (image, 199, 23, SvColours::pageBg, 0));
}

TEST_F (LookAndFeelTest, TitleBarButtonsSitSideBySideWithoutGaps)
{
    // Asks for no buttons of its own; the three created below are placed by direct calls and stay
    // owned by the test.
    juce::DocumentWindow window ("w", juce::Colours::black, 0, false);

    std::unique_ptr<juce::Button> minimise (
        lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
    std::unique_ptr<juce::Button> maximise (
        lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::maximiseButton));
    std::unique_ptr<juce::Button> close (
        lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::closeButton));

    auto* closeButton = dynamic_cast<SvLookAndFeel::TitleBarButtonWindows*> (close.get());
    ASSERT_NE (closeButton, nullptr);
    EXPECT_EQ (closeButton->getKind(), juce::DocumentWindow::closeButton);
    EXPECT_TRUE (closeButton->getName().isEmpty());

    using R = juce::Rectangle<int>;

    // A button is as wide as its height plus a fifth, rounded down: 30 gives 36, 25 gives 30 and
    // 24 gives 28. The height is the bar's height less its y offset. On the right, close ends at x
    // + w, so the second row starts it at 10 + 300 - 30 = 280. On the left, the order is close,
    // minimise, maximise.
    const struct
    {
        const char* what;
        int x, y, w, h;
        bool withMaximise, onLeft;
        R minimiseBounds, maximiseBounds, closeBounds;
    } cases[] = {
        {"right", 0, 0, 300, 30, true, false, {192, 0, 36, 30}, {228, 0, 36, 30}, {264, 0, 36, 30}},
        {"right, offset bar",
         10,
         5,
         300,
         30,
         true,
         false,
         {220, 5, 30, 25},
         {250, 5, 30, 25},
         {280, 5, 30, 25}},
        {"right, no maximise", 0, 0, 300, 30, false, false, {228, 0, 36, 30}, {}, {264, 0, 36, 30}},
        {"left", 8, 0, 300, 24, true, true, {36, 0, 28, 24}, {64, 0, 28, 24}, {8, 0, 28, 24}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The buttons are reused from case to case. Without this reset the row with no maximise
        // button would see the bounds left by the row before it.
        maximise->setBounds ({});

        lookAndFeel.positionDocumentWindowButtons (window, c.x, c.y, c.w, c.h, minimise.get(),
                                                   c.withMaximise ? maximise.get() : nullptr, close.get(),
                                                   c.onLeft);

        EXPECT_EQ (minimise->getBounds(), c.minimiseBounds);
        EXPECT_EQ (maximise->getBounds(), c.maximiseBounds);
        EXPECT_EQ (close->getBounds(), c.closeBounds);
    }
}

TEST_F (LookAndFeelTest, TitleBarButtonDrawsTheRegistryIconCentredInFifteenPixels)
{
    // The run's asset folder holds no icon files, so the shared registry may draw nothing here;
    // what is checked is that the button draws exactly what the registry draws for its kind.
    const auto* icons = SvCustomIcons::getInstance();
    ASSERT_NE (icons, nullptr);

    // The last row is a kind that is none of the three title bar buttons. Its icon ID of 0 tells
    // the loop to expect a bare backdrop.
    const struct
    {
        int kind, iconId;
    } cases[] = {
        {juce::DocumentWindow::minimiseButton, -883},
        {juce::DocumentWindow::maximiseButton, -882},
        {juce::DocumentWindow::closeButton, -881},
        {8, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        std::unique_ptr<juce::Button> button (lookAndFeel.createDocumentWindowButton (c.kind));
        button->setSize (41, 30);
        const auto actual = renderOnBackdrop (*button);

        juce::Image expected (juce::Image::RGB, 41, 30, true);
        {
            juce::Graphics g (expected);
            g.fillAll (backdrop);
            const auto colour = SvColours::mainToolbarFg;

            // The icon's place is worked out by hand: (41 - 15) / 2 is 13 and (30 - 15) / 2 is
            // 7.5, which is rounded down to 7.
            if (c.iconId != 0)
                icons->drawIcon (g, c.iconId, {13.0f, 7.0f, 15.0f, 15.0f}, &colour);
        }

        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 41; ++x)
                ASSERT_TRUE (pixelIs (actual, x, y, expected.getPixelAt (x, y), 0));
    }
}

TEST (SvLookAndFeelLayout, PropertyRowsPlaceTheirEditorAtAFixedColumn)
{
    // No fixture here: the method is called directly and does only arithmetic on the row's size,
    // so nothing has to be installed as the default.
    SvLookAndFeel lookAndFeel;

    struct Case
    {
        int width, height;
        juce::Rectangle<int> expected;
    };

    // The editor starts at 350 and leaves 1 pixel on the right, so 800 gives 800 - 350 - 1 = 449,
    // and a height of 25 gives 25 - 3 = 22. The width is not clamped: a row of 351 yields 0 and
    // one of 300 yields -51.
    const Case cases[] = {
        {800, 25, {350, 1, 449, 22}},
        {351, 25, {350, 1, 0, 22}},
        {300, 25, {350, 1, -51, 22}},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        juce::BooleanPropertyComponent row (juce::Value(), "Name", "on");
        row.setSize (c.width, c.height);
        EXPECT_EQ (lookAndFeel.getPropertyComponentContentPosition (row), c.expected);
    }
}
