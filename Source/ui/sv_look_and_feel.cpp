/*
 * Draws the application's widgets through JUCE's look-and-feel hooks, with colours from SvColours
 * and faces resolved by getTypefaceForFont(). Colours take two routes: applyColourScheme() copies
 * some into JUCE's colour ids, which components look up, while other drawing methods read
 * SvColours at paint time. After a scheme change the first group needs applyColourScheme() again,
 * the second just a repaint. Measuring and drawing methods come in pairs, as for menus and
 * tooltips, and share fonts or insets that must be changed together.
 */
#include "sv_look_and_feel.h"

#include "sv_colour_scheme.h"
#include "sv_custom_icons.h"

namespace
{
/** The icon registry's window icons, drawn in a square of this size. */
constexpr int minimiseIconId = -883;
constexpr int maximiseIconId = -882;
constexpr int closeIconId = -881;
constexpr int titleBarIconSize = 15;

/** The icon registry's tick, shown by ticked menu items that have no icon of their own. */
constexpr int menuTickIconId = -927;

/** The light grey of command icons, swapped for the menu background on a highlighted item. */
const juce::Colour menuIconGrey (0xffd3d3d3);

/** Icon font glyphs: tree and property-panel chevrons, the concertina's up-down arrow. */
constexpr juce::juce_wchar chevronRightGlyph = 0xf105;
constexpr juce::juce_wchar chevronDownGlyph = 0xf107;
constexpr juce::juce_wchar verticalArrowsGlyph = 0xf07d;

/** The linear slider track's colours; they are not part of the colour scheme. */
const juce::Colour sliderTrackColour (0xff555555);
// Black at alpha 0x4c, which is 76 of 255 or about 30 percent, so the outline darkens both the
// grey track and the value fill.
const juce::Colour sliderTrackOutline (0x4c000000);

/** Scales a colour's alpha the way a disabled button fades: rounded, never above 255. */
juce::Colour fadedForDisabled (juce::Colour c)
{
    // Multiplies the alpha the colour already has: 200 becomes 60, and 0 stays 0, so a transparent
    // colour does not turn visible. The cast picks the withAlpha() overload that takes 0 to 255; a
    // float would be read as 0 to 1.
    return c.withAlpha ((juce::uint8)juce::jlimit (0, 255, juce::roundToInt ((float)c.getAlpha() * 0.3f)));
}

/** A button's rounded rectangle: a corner stays square where the button joins a neighbour
    on either of the corner's two edges, so connected buttons read as one bar.
*/
juce::Path makeButtonShape (const juce::Button& button, float x, float y, float w, float h)
{
    // A button joined on its left alone loses the rounding of its top-left and bottom-left corners
    // and keeps the 2 pixel radius on the right. One joined at the top loses both upper corners.
    const auto left = button.isConnectedOnLeft();
    const auto right = button.isConnectedOnRight();
    const auto top = button.isConnectedOnTop();
    const auto bottom = button.isConnectedOnBottom();

    juce::Path shape;
    shape.addRoundedRectangle (x, y, w, h, 2.0f, 2.0f, !(left || top), !(right || top), !(left || bottom),
                               !(right || bottom));
    return shape;
}

/** The font with its face resolved by this look and feel rather than left to JUCE, which asks
    the default look and feel: a component that uses this look and feel while another is the
    default still draws in the faces named here.
*/
juce::Font withFaceOf (juce::LookAndFeel& lookAndFeel, const juce::Font& font)
{
    if (auto face = lookAndFeel.getTypefaceForFont (font))
    {
        // A font made from a typeface starts with JUCE's default height and no underline, so both
        // are carried over from the request. Weight and slant are part of the face itself. Kerning
        // and horizontal scale go back to their defaults, so a caller that needs them sets them on
        // the result.
        auto resolved = juce::Font (face).withHeight (font.getHeight());
        resolved.setUnderline (font.isUnderlined());
        return resolved;
    }

    // Without a face the font goes back unchanged and JUCE resolves it in its usual way.
    return font;
}

/** A rectangle from a start x and a width that may be negative, as the value fill that grows
    left from a slider's centre.
*/
juce::Rectangle<float> spanFrom (float startX, float signedWidth, float y, float height)
{
    // A start of 100 with a width of -30 gives the span from 70 to 100. Sorting the two ends keeps
    // the rectangle's width from going negative, which would make it empty.
    return juce::Rectangle<float>::leftTopRightBottom (juce::jmin (startX, startX + signedWidth), y,
                                                       juce::jmax (startX, startX + signedWidth), y + height);
}
} // namespace

//==============================================================================
SvLookAndFeel::SvLookAndFeel()
{
    applyColourScheme();

    // Slot 0 of the Roboto set is empty on purpose: this leaves JUCE without a default typeface,
    // so unnamed fonts come to getTypefaceForFont() and resolve to Arial there.
    setDefaultSansSerifTypeface (robotoTypefaces->getTypeface (0));

    // Setting the same (empty) typeface again does not clear JUCE's typeface cache, and faces
    // resolved before this look and feel existed must not outlive it.
    juce::Typeface::clearTypefaceCache();

    // Set once: combo boxes keep these colours when the scheme changes later.
    setColour (juce::ComboBox::backgroundColourId, SvColours::preferencesPropertyBg);
    setColour (juce::ComboBox::textColourId, SvColours::preferencesPropertyEnabledText);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
}

SvLookAndFeel::~SvLookAndFeel() = default;

//==============================================================================
void SvLookAndFeel::applyColourScheme()
{
    using namespace SvColours;
    // Copies the values SvColours holds at this moment. Combo box colours are left out here
    // because the constructor sets them once.
    const auto transparent = juce::Colours::transparentBlack;

    setColour (juce::DirectoryContentsDisplayComponent::textColourId, searchRowTextFg);
    setColour (juce::Label::textColourId, preferencesPropertyEnabledText);

    setColour (juce::TextEditor::backgroundColourId, bg);
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::TextEditor::textColourId, searchRowTextFg);
    setColour (juce::TextEditor::outlineColourId, transparent);
    setColour (juce::TextEditor::highlightedTextColourId, bg);
    setColour (juce::TextEditor::highlightColourId, accent);
    setColour (juce::CaretComponent::caretColourId, accent);

    setColour (juce::PopupMenu::backgroundColourId, menuBg);
    setColour (juce::PopupMenu::textColourId, menuFg);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, menuSelectedBg);
    setColour (juce::PopupMenu::highlightedTextColourId, menuSelectedFg);
    setColour (juce::PopupMenu::headerTextColourId, menuFg);

    // drawButtonBackground() and drawButtonText() do not read these two ids; they ask
    // getButtonStyle(). The ids serve code that looks them up itself.
    setColour (juce::TextButton::buttonOnColourId, accent);
    setColour (juce::TextButton::textColourOffId, buttonPrimaryFg);

    setColour (juce::ProgressBar::foregroundColourId, accent);
    // contrasting() moves the colour towards black or white, whichever stands out more, so the
    // empty part of the bar shows on a light dialog as well as on a dark one.
    setColour (juce::ProgressBar::backgroundColourId, dialogBg.contrasting (0.1f));

    setColour (juce::ListBox::backgroundColourId, bg);
    setColour (juce::ListBox::outlineColourId, transparent);
    setColour (juce::ListBox::textColourId, searchRowTextFg);

    setColour (juce::AlertWindow::textColourId, dialogTextBody);
    setColour (juce::AlertWindow::backgroundColourId, dialogBg);
    setColour (juce::AlertWindow::outlineColourId, dialogBorder);

    // fillResizableWindowBackground() paints pageBg and does not read this id, so changing it here
    // does not change the fill of a window.
    setColour (juce::ResizableWindow::backgroundColourId, accent);

    setColour (juce::ScrollBar::thumbColourId, scrollbarFg);
    // Background and track can be transparent because drawScrollbar() paints the thumb and nothing
    // else.
    setColour (juce::ScrollBar::backgroundColourId, transparent);
    setColour (juce::ScrollBar::trackColourId, transparent);

    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::textBoxTextColourId, accent);
    setColour (juce::Slider::textBoxHighlightColourId, accent);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);

    setColour (juce::PropertyComponent::backgroundColourId, preferencesBg);
}

//==============================================================================
SvLookAndFeel::ButtonStyle SvLookAndFeel::getButtonStyle (juce::Button& button, bool isHighlighted) const
{
    using namespace SvColours;

    const auto styleName = button.getProperties()[styleProperty].toString();
    ButtonStyle style;

    // The first match wins. A button that takes the Return key or is toggled on looks primary even
    // when its property asks for the link style, so the toggle state of a link button changes its
    // whole appearance.
    if (styleName == primaryStyle ||
        button.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)) ||
        button.getToggleState())
    {
        style = {0, buttonPrimaryFg, buttonPrimaryBg, buttonPrimaryBorder};
    }
    else if (styleName == linkStyle)
    {
        style = {0, accent, juce::Colours::transparentBlack, juce::Colours::transparentBlack};
    }
    else
    {
        // The leading 1 is what makes drawButtonBackground() stroke an outline; the two styles
        // above pass 0 and get a plain fill.
        style = {1, buttonAlternateFg, buttonAlternateBg, buttonAlternateBorder};
    }

    if (!button.isEnabled())
    {
        // The disabled test comes before the highlight test, so a disabled button under the mouse
        // fades and does not react to hovering.
        style.textColour = fadedForDisabled (style.textColour);
        style.backgroundColour = fadedForDisabled (style.backgroundColour);
        style.borderColour = fadedForDisabled (style.borderColour);
    }
    else if (isHighlighted)
    {
        // A transparent colour stays transparent, so a link never grows a background on hover.
        for (auto* c : {&style.textColour, &style.backgroundColour, &style.borderColour})
            if (c->getAlpha() != 0)
                *c = c->contrasting (0.1f);
    }

    return style;
}

//==============================================================================
juce::Typeface::Ptr SvLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // The name decides the route: special names first, then the default sans-serif placeholder,
    // then the other embedded families, and JUCE's own lookup last. The qualified calls to
    // juce::LookAndFeel go to the base class; an unqualified call with the same font would come
    // back here and recurse without end.
    const auto name = font.getTypefaceName();
    const auto style = font.getTypefaceStyle();

    // An alias for the face of JUCE's default font. Asking the base class avoids the branch
    // further down that turns the default sans-serif name into Arial.
    if (name == "OriginalSystem")
        return juce::LookAndFeel::getTypefaceForFont (juce::Font());

    if (name == "Montserrat")
    {
        // Exact spellings only: "SemiBold" is deliberately left to the standard lookup.
        const char* const styles[] = {"Regular", "Medium", "Semibold", "Bold"};

        // The index in the list is also the slot asked of montserratTypefaces, so the order of the
        // style names must match the order in which that set holds its faces.
        for (int slot = 0; slot < 4; ++slot)
            if (style == styles[slot])
                return montserratTypefaces->getTypeface (slot);

        // Returns here, so a Montserrat style outside the list does not reach
        // findEmbeddedTypeface().
        return juce::LookAndFeel::getTypefaceForFont (font);
    }

    // The style has to match too: a bold or italic request for this name goes on to the general
    // lookups below.
    if (name == "DSEG14 Classic Regular" && style == "Regular")
        return segmentDisplayTypeface->getTypeface();

    if (name == juce::Font::getDefaultSansSerifFontName())
    {
        // The name tested above is a placeholder, not a real family. The copy changes the name
        // alone, so a bold default font asks for bold Arial. An embedded Arial is preferred; the
        // system's is the fallback.
        juce::Font arial (font);
        arial.setTypefaceName ("Arial");

        if (auto face = findEmbeddedTypeface (arial))
            return face;

        return juce::Typeface::createSystemTypefaceFor (arial);
    }

    // Faces made from memory are not found by name on this platform, so the embedded families
    // are resolved here rather than by the standard lookup.
    if (auto face = findEmbeddedTypeface (font))
        return face;

    return juce::LookAndFeel::getTypefaceForFont (font);
}

//==============================================================================
void SvLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool isHighlighted, bool)
{
    // One pixel less than the button, combined with the half pixel origin below: a 100 by 24
    // button gets a shape from 0.5 to 99.5 across and from 0.5 to 23.5 down. A button of one pixel
    // or less in either direction draws nothing.
    const auto w = button.getWidth() - 1;
    const auto h = button.getHeight() - 1;

    if (w <= 0 || h <= 0)
        return;

    const auto style = getButtonStyle (button, isHighlighted);

    g.setColour (style.backgroundColour);
    g.fillPath (makeButtonShape (button, 0.5f, 0.5f, (float)w, (float)h));

    if (style.drawsOutline == 1)
    {
        // The outline's path lies one pixel inside the fill. For a width of 100 it runs from 1.5
        // to 98.5, and its 1.5 pixel stroke reaches from 0.75 to 99.25, so it stays within the
        // filled shape.
        g.setColour (style.textColour.withAlpha (0.5f));
        g.strokePath (makeButtonShape (button, 1.5f, 1.5f, (float)(w - 2), (float)(h - 2)),
                      juce::PathStrokeType (1.5f));
    }
}

juce::Font SvLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The height is fixed at 13 whatever the button's own height, and drawButtonText() limits its
    // side indents by it.
    return juce::Font ("Montserrat", "Bold", 13.0f);
}

void SvLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());

    // The face is resolved here rather than left to JUCE, which would ask the default look and
    // feel: a component that uses this look and feel while another is the default still draws
    // in the embedded face.
    if (auto face = getTypefaceForFont (font))
        g.setFont (juce::Font (face).withHeight (font.getHeight()));
    else
        g.setFont (font);

    // Asks for the same style with the same highlight flag as drawButtonBackground(), so text and
    // background fade or brighten together.
    g.setColour (getButtonStyle (button, isHighlighted).textColour);

    // For an unconnected button of 100 by 24, yIndent is 4 and cornerSize 12.
    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const auto cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;

    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // The side indent is the smaller of 0.6 times the font height, here 8, and a value taken from
    // the corner size. With cornerSize 12 a free side gets 2 + 12 / 2 = 8 and a connected side 2 +
    // 12 / 4 = 5, so text may come closer to a joined neighbour. A button 100 wide with both sides
    // free keeps 84 for its text.
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = button.getWidth() - leftIndent - rightIndent;

    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth,
                          button.getHeight() - yIndent * 2, juce::Justification::centred, 2);
}

//==============================================================================
void SvLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                              juce::TextEditor& editor)
{
    // Looked up on the editor, so a single editor can override the scheme. A fully transparent
    // colour returns early and leaves the editor's opaque flag as it was.
    const auto colour = editor.findColour (juce::TextEditor::backgroundColourId);

    if (colour.getAlpha() == 0)
        return;

    // The rounded corners leave the editor's corners unpainted, so whatever is behind must show.
    editor.setOpaque (false);
    g.setColour (colour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, 3.0f);
}

// Draws nothing: the edge of an editor is shown by its rounded fill alone, with or without focus.
void SvLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

juce::CaretComponent* SvLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    // The caller takes ownership, as the interface requires.
    return new NarrowCaret (keyFocusOwner);
}

//==============================================================================
juce::AlertWindow* SvLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                     const juce::String& button1, const juce::String& button2,
                                                     const juce::String& button3,
                                                     juce::MessageBoxIconType iconType, int numButtons,
                                                     juce::Component* associatedComponent)
{
    // Owned by the caller, as the interface requires.
    auto* window = new juce::AlertWindow (title, message, iconType, associatedComponent);

    if (numButtons == 1)
    {
        // The single button returns 0 and answers both Escape and Return, so either key closes the
        // window with the same result.
        window->addButton (button1.toUpperCase(), 0, juce::KeyPress (juce::KeyPress::escapeKey),
                           juce::KeyPress (juce::KeyPress::returnKey));
        return window;
    }

    // The letter keys come from the texts as the caller wrote them, before upper-casing.
    const juce::KeyPress button1ShortCut ((int)juce::CharacterFunctions::toLowerCase (button1[0]), 0, 0);
    juce::KeyPress button2ShortCut ((int)juce::CharacterFunctions::toLowerCase (button2[0]), 0, 0);

    // With texts such as "Save" and "Skip" both letters would be s. The first button keeps the
    // letter, and the second gets an invalid key press, which matches no key, so one stroke cannot
    // mean two answers.
    if (button1ShortCut == button2ShortCut)
        button2ShortCut = juce::KeyPress();

    if (numButtons == 2)
    {
        // The first button returns 1 and the second 0, with Return and Escape as their keys beside
        // the letters. Callers tell the answers apart by these numbers.
        window->addButton (button1.toUpperCase(), 1, juce::KeyPress (juce::KeyPress::returnKey),
                           button1ShortCut);
        window->addButton (button2.toUpperCase(), 0, juce::KeyPress (juce::KeyPress::escapeKey),
                           button2ShortCut);

        // The window keeps its buttons private; each one's command id is its return value.
        for (auto* child : window->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getCommandID() == 1)
                    button->getProperties().set (styleProperty, primaryStyle);
    }
    else if (numButtons == 3)
    {
        // The results are 1, 2 and 0, with Escape for the third. Return is not assigned and no
        // button is marked primary, so none of the three stands out as the default answer.
        window->addButton (button1.toUpperCase(), 1, button1ShortCut);
        window->addButton (button2.toUpperCase(), 2, button2ShortCut);
        window->addButton (button3.toUpperCase(), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }

    // A count other than 1, 2 or 3 reaches this point without a button having been added.
    return window;
}

void SvLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window,
                                  const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    // Fills the whole window with square corners. No icon is drawn, whatever icon type the window
    // was created with.
    g.fillAll (SvColours::dialogBg);

    // The layout carries the colour from when the window laid itself out; recolouring the runs
    // makes a scheme change show on the next repaint.
    for (int i = 0; i < textLayout.getNumLines(); ++i)
        for (auto* run : textLayout.getLine (i).runs)
            run->colour = SvColours::dialogTextBody;

    textLayout.draw (g, textArea.toFloat());

    g.setColour (SvColours::dialogBorder);
    g.drawRect (0, 0, window.getWidth(), window.getHeight());
}

int SvLookAndFeel::getAlertBoxWindowFlags()
{
    // No title bar flag is included, so the window has no system frame and drawAlertBox() draws
    // its border.
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

juce::Array<int> SvLookAndFeel::getWidthsForTextButtons (juce::AlertWindow&,
                                                         const juce::Array<juce::TextButton*>& buttons)
{
    // Holds one width per button in the order the buttons came in, which is how the window matches
    // widths to buttons. Each button gets the width its own text needs, so the widths can differ.
    juce::Array<int> widths;
    const auto buttonHeight = getAlertWindowButtonHeight();

    for (auto* button : buttons)
        widths.add (getTextButtonWidthToFitText (*button, buttonHeight));

    return widths;
}

juce::Font SvLookAndFeel::getAlertWindowTitleFont()
{
    // A font without a family name, which getTypefaceForFont() resolves to Arial; the message font
    // and the general font below work the same way.
    return juce::Font (23.0f);
}

juce::Font SvLookAndFeel::getAlertWindowMessageFont()
{
    return juce::Font (17.0f);
}

juce::Font SvLookAndFeel::getAlertWindowFont()
{
    return juce::Font (17.0f);
}

//==============================================================================
void SvLookAndFeel::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    if (border.isEmpty())
        return;

    const juce::Rectangle<int> fullSize (0, 0, w, h);
    const auto centreArea = border.subtractedFrom (fullSize);

    const juce::Graphics::ScopedSaveState saved (g);
    // Keeps all drawing below inside the border, so the content area is not touched. The saved
    // state above puts the clip back when the method returns.
    g.excludeClipRegion (centreArea);

    g.setColour (juce::Colour (0xff1a1a1a));
    g.drawRect (fullSize);

    // Grown by one pixel, the rectangle lies just outside the content. In a window of 800 by 600
    // with a border of 4 the content starts at 4 and this line runs at 3, while the darker line
    // above follows the window's outer edge.
    g.setColour (juce::Colour (0xff333333));
    g.drawRect (centreArea.expanded (1, 1));
}

void SvLookAndFeel::fillResizableWindowBackground (juce::Graphics& g, int, int, const juce::BorderSize<int>&,
                                                   juce::ResizableWindow&)
{
    g.fillAll (SvColours::pageBg);
}

//==============================================================================
void SvLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics& g, int w, int h, int,
                                                int, const juce::Image*, bool)
{
    // Paints the strip alone: neither the title text nor the window's icon is drawn, and an
    // inactive window looks the same as an active one.
    g.setColour (SvColours::navigationToolbarBg);
    g.fillRect (0, 0, w, h);
}

juce::Button* SvLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // The window takes ownership, as the interface requires.
    return new TitleBarButtonWindows ({}, buttonType);
}

void SvLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                   int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                                   juce::Button* maximiseButton, juce::Button* closeButton,
                                                   bool positionTitleBarButtonsOnLeft)
{
    // A positive titleBarY is taken off the height, so the buttons still end at the bottom of the
    // bar. With titleBarY 4 and titleBarH 30 they are 26 high and 31 wide, since 26 * 6 / 5 is
    // 31.2.
    const auto buttonHeight = titleBarY > 0 ? titleBarH - titleBarY : titleBarH;
    const auto buttonWidth = buttonHeight * 6 / 5; // 1.2 times, truncated, without rounding error

    // Listed from the window's edge inwards. On the right this reads minimise, maximise, close
    // from left to right. On the left the swap below gives close, minimise, maximise.
    juce::Button* order[3] = {closeButton, maximiseButton, minimiseButton};

    if (positionTitleBarButtonsOnLeft)
        std::swap (order[1], order[2]);

    // Starts at the outer edge and steps inwards. On the right of a bar 800 wide with buttons 36
    // wide, the close button goes to 764, maximise to 728 and minimise to 692.
    auto x = positionTitleBarButtonsOnLeft ? titleBarX : titleBarX + titleBarW - buttonWidth;
    const auto step = positionTitleBarButtonsOnLeft ? buttonWidth : -buttonWidth;

    for (auto* button : order)
    {
        // A button the window does not have takes no slot; x stays put and the next one closes the
        // gap.
        if (button == nullptr)
            continue;

        button->setBounds (x, titleBarY, buttonWidth, buttonHeight);
        x += step;
    }
}

//==============================================================================
SvLookAndFeel::TitleBarButtonWindows::TitleBarButtonWindows (const juce::String& name, int kind)
    : juce::Button (name), buttonKind (kind)
{
}

void SvLookAndFeel::TitleBarButtonWindows::paintButton (juce::Graphics& g, bool, bool)
{
    // Hover and press are ignored, so the icon looks the same in all states. A kind the switch
    // does not know draws nothing.
    int iconId = 0;

    switch (buttonKind)
    {
        case juce::DocumentWindow::minimiseButton:
            iconId = minimiseIconId;
            break;
        case juce::DocumentWindow::maximiseButton:
            iconId = maximiseIconId;
            break;
        case juce::DocumentWindow::closeButton:
            iconId = closeIconId;
            break;
        default:
            return;
    }

    // Centred with whole-number division: a button of 36 by 30 puts the 15 pixel icon at 10, 7.
    const juce::Rectangle<int> iconArea ((getWidth() - titleBarIconSize) / 2,
                                         (getHeight() - titleBarIconSize) / 2, titleBarIconSize,
                                         titleBarIconSize);

    // Null only while the application shuts down, when nothing needs to look right any more.
    if (auto* icons = SvCustomIcons::getInstance())
    {
        // Read at paint time, so a new scheme shows on the next repaint.
        const auto colour = SvColours::mainToolbarFg;
        icons->drawIcon (g, iconId, iconArea.toFloat(), &colour);
    }
}

//==============================================================================
SvLookAndFeel::NarrowCaret::NarrowCaret (juce::Component* keyFocusOwner)
    : juce::CaretComponent (keyFocusOwner)
{
}

void SvLookAndFeel::NarrowCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    // JUCE's version restarts the blink and decides visibility; only the width differs.
    juce::CaretComponent::setCaretPosition (characterArea);
    // Has to follow the base call, which sets bounds of its own and would undo the one pixel
    // width.
    setBounds (characterArea.withWidth (1));
}

//==============================================================================
int SvLookAndFeel::getPopupMenuBorderSize()
{
    // Larger than the 6 pixel corner radius in drawPopupMenuBackground(), so the first and last
    // items keep clear of the rounded corners.
    return 10;
}

void SvLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    // The background's rounded corners leave the window's corners unpainted.
    window.setOpaque (false);
}

void SvLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, 6.0f);
}

void SvLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                               int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // A separator takes half the standard height, or 10 when no standard height is given.
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    // Resolved the same way as in drawPopupMenuItem(), so the width is measured in the face the
    // item is drawn with.
    auto font = withFaceOf (*this, getPopupMenuFont());

    // Keeps the line height, taken as 1.3 times the font height, within the item. With a standard
    // height of 20 a font of 17 is reduced to about 15.4.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float)standardMenuItemHeight / 1.3f)
        font.setHeight ((float)standardMenuItemHeight / 1.3f);

    // Without a standard height the item grows with the font instead: a font of 17 gives 17 * 1.3
    // = 22.1, rounded to 22, and the width below then adds 11 to the text.
    idealHeight =
        standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);
    idealWidth = (int)std::ceil (font.getStringWidthFloat (text)) + idealHeight / 2;
}

void SvLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String& text, const juce::String& shortcutKeyText,
                                       const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        // Two pixels stay free at either end. The test below keeps a very narrow menu from asking
        // for a line of negative width.
        const auto lineWidth = area.getWidth() - 4;

        if (lineWidth > 0)
        {
            g.setColour (SvColours::menuFg.withAlpha (0.2f));
            g.fillRect (area.getX() + 2, area.getY() + area.getHeight() / 2, lineWidth, 1);
        }

        return;
    }

    auto textColour =
        textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    // Leaves a margin of 3 pixels at the sides and 1 above and below, so highlights on
    // neighbouring items do not touch.
    auto r = area.reduced (3, 1);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        // The highlight colour replaces a colour brought by the item too, because that colour was
        // not chosen to be read on the highlight.
        textColour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    // Must come before setOpacity() below: setting a colour replaces the whole fill, its opacity
    // included.
    g.setColour (textColour);

    // An item that brings its own colour keeps it at full strength even when disabled: the
    // colour is what tells the user about it.
    if (!isActive && textColourToUse == nullptr)
        g.setOpacity (0.3f);

    const auto menuFont = withFaceOf (*this, getPopupMenuFont());
    // Text is drawn 15 high whatever height getPopupMenuFont() has. menuFont keeps its own height,
    // and the submenu arrow is sized from that.
    g.setFont (menuFont.withHeight (15.0f));

    // The icon column is cut off even when there is nothing to put in it, so texts line up across
    // items. An item 22 high leaves r 20 high, so the column is 25 wide and the icon area 19 by 14
    // after its margin. The limit to r's width matters for a very narrow menu.
    const auto iconArea = r.removeFromLeft (juce::jmin (r.getWidth(), r.getHeight() * 5 / 4)).reduced (3);
    // Icons larger than their area shrink to fit, and smaller ones keep their size instead of
    // being blown up.
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

    if (icon != nullptr)
    {
        if (isHighlighted)
        {
            // Command icons are light grey, which would vanish on the highlight.
            auto copy = icon->createCopy();
            // Works on a copy because the replacement changes the drawable, and the item's icon
            // must keep its grey for later paints. An icon without this exact grey comes through
            // unchanged.
            copy->replaceColour (menuIconGrey, SvColours::menuBg);
            copy->drawWithin (g, iconArea.toFloat(), placement, 1.0f);
        }
        else
        {
            icon->drawWithin (g, iconArea.toFloat(), placement, 1.0f);
        }
    }
    else if (isTicked)
    {
        if (auto* icons = SvCustomIcons::getInstance())
            icons->drawIcon (g, menuTickIconId, iconArea.reduced (2).toFloat(), &textColour);
    }

    if (hasSubMenu)
    {
        // An ascent of 15 gives an arrow 9 high and 5.4 wide. Its strip is taken from the right of
        // r, so the text drawn later ends before it.
        const auto arrowH = 0.6f * menuFont.getAscent();
        const auto x = (float)r.removeFromRight (juce::jmin (r.getWidth(), (int)arrowH)).getX();
        const auto halfH = (float)r.getCentreY();

        juce::Path arrow;
        arrow.addTriangle (x, halfH - arrowH * 0.5f, x, halfH + arrowH * 0.5f, x + arrowH * 0.6f, halfH);
        g.fillPath (arrow);
    }

    // Keeps a gap between the text and the arrow, or the right edge when there is no arrow.
    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // This name is the alias that getTypefaceForFont() maps to JUCE's default font, so
        // shortcuts do not follow the menu font. They share the text's rectangle and are set
        // against its right edge.
        g.setFont (withFaceOf (*this, juce::Font ("OriginalSystem", 14.0f, juce::Font::plain)));
        g.setColour (textColour.withAlpha (0.7f));
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

// Draws nothing, so whatever the parent has painted shows behind the menu names.
void SvLookAndFeel::drawMenuBarBackground (juce::Graphics&, int, int, bool, juce::MenuBarComponent&) {}

juce::Font SvLookAndFeel::getMenuBarFont (juce::MenuBarComponent& menuBar, int, const juce::String&)
{
    // Scales with the bar: a height of 24 gives a font of 12.
    return juce::Font ((float)menuBar.getHeight() * 0.5f);
}

//==============================================================================
void SvLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width,
                                   int height, bool isScrollbarVertical, int thumbStartPosition,
                                   int thumbSize, bool isMouseOver, bool isMouseDown)
{
    if (thumbSize <= 0)
        return;

    // A vertical bar 12 wide has an inset of 3, a thumb 6 wide and a corner size of 3, which makes
    // the ends half circles. The inset also shortens the thumb: one that starts at 40 and is 60
    // long is drawn from 43 to 97.
    const auto thickness = (float)(isScrollbarVertical ? width : height);
    const auto inset = thickness * 0.25f;
    const auto cornerSize = (thickness - 2.0f * inset) * 0.5f;

    const auto thumb =
        isScrollbarVertical
            ? juce::Rectangle<float> ((float)x + inset, (float)thumbStartPosition + inset,
                                      (float)width - 2.0f * inset, (float)thumbSize - 2.0f * inset)
            : juce::Rectangle<float> ((float)thumbStartPosition + inset, (float)y + inset,
                                      (float)thumbSize - 2.0f * inset, (float)height - 2.0f * inset);

    // A thumb shorter than the insets has nothing left to draw.
    if (thumb.getWidth() <= 0.0f || thumb.getHeight() <= 0.0f)
        return;

    // The true lets the lookup go through the bar's parents, so a list or viewport can set the
    // thumb colour for the bars inside it.
    auto colour = bar.findColour (juce::ScrollBar::thumbColourId, true);

    // Doubles the alpha under the mouse, up to 255: 100 becomes 200. A colour that is already
    // opaque does not change, so the hover effect depends on a translucent thumb in the scheme.
    if (isMouseOver || isMouseDown)
        colour = colour.withAlpha ((juce::uint8)juce::jmin (255, colour.getAlpha() * 2));

    g.setColour (colour);
    g.fillRoundedRectangle (thumb, cornerSize);
}

//==============================================================================
int SvLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    // The 4 in drawLinearSliderBackground() and the 6 in drawLinearSliderThumb() are derived from
    // this 8 but written as plain numbers, so the three have to be changed together.
    return 8;
}

void SvLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPos, float, float,
                                                juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The track is the thumb radius less 4 thick.
    constexpr float thickness = 4.0f;
    constexpr float half = thickness / 2.0f;

    const auto fx = (float)x, fy = (float)y, fw = (float)width, fh = (float)height;
    const auto horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar ||
                            style == juce::Slider::TwoValueHorizontal ||
                            style == juce::Slider::ThreeValueHorizontal;

    juce::Path track, fill;

    if (horizontal)
    {
        const auto trackTop = fy + fh * 0.5f - half;
        // The track reaches half its thickness past the range at both ends, so its rounded ends
        // lie outside the end positions. A range that starts at 10 and is 100 wide gets a track
        // from 8 to 112.
        track.addRoundedRectangle (fx - half, trackTop, fw + thickness, thickness, 2.0f);

        if ((bool)slider.getProperties()[midPointProperty])
        {
            // A slider marked with this property fills from the middle towards the thumb. With a
            // range from 10 to 110 the centre is 60, and a position of 35 fills from 35 to 60,
            // while 60 itself fills nothing.
            const auto centreX = fx + fw * 0.5f;
            fill.addRoundedRectangle (spanFrom (centreX, sliderPos - centreX, trackTop, thickness), 0.5f);
        }
        else
        {
            // Starts where the track starts and ends 2 pixels past the thumb's centre: for a range
            // from 10 and a position of 60 it runs from 8 to 62. The thumb's radius of 6 covers
            // that end, so its right corners can stay square while the left ones follow the track.
            fill.addRoundedRectangle (fx - half, trackTop, juce::jmax (0.0f, sliderPos - fx + thickness),
                                      thickness, 2.0f, 2.0f, true, false, true, false);
        }
    }
    else
    {
        // A vertical slider gets a track without a value fill; the fill path stays empty and the
        // test below skips it.
        track.addRoundedRectangle (fx + fw * 0.5f - half, fy - half, thickness, fh + thickness, 5.0f);
    }

    g.setColour (sliderTrackColour);
    g.fillPath (track);

    // A two-value slider has no single value to fill up to. drawLinearSliderThumb() draws the line
    // between its two thumbs instead.
    if (horizontal && style != juce::Slider::TwoValueHorizontal)
    {
        g.setColour (SvColours::accent);
        g.fillPath (fill);
    }

    // Stroked last, so the outline runs over the value fill as well as the track.
    g.setColour (sliderTrackOutline);
    g.strokePath (track, juce::PathStrokeType (0.5f));
}

void SvLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float minSliderPos, float maxSliderPos,
                                           juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The thumb radius less 2.
    constexpr float radius = 6.0f;
    constexpr float diameter = radius * 2.0f;

    const auto fx = (float)x, fw = (float)width, fh = (float)height;
    const auto centreY = (float)y + fh * 0.5f;
    const auto colour = SvColours::accent;
    g.setColour (colour);

    const auto circleAt = [&] (float cx, float cy)
    { g.fillEllipse (cx - radius, cy - radius, diameter, diameter); };

    const auto twoValueHorizontal = [&]
    {
        // Shrinks the left offset on a slider less than 15 high: a height of 10 gives 4 instead of
        // 6.
        const auto sr = juce::jmin (fh * 0.4f, radius);
        // The line starts at the right edge of the left circle and ends at the left edge of the
        // right one. With thumbs at 50 and 100 on a slider 20 high it starts at 50 - 6 + 12 = 56
        // and is 100 - 6 - 56 = 38 long, so it ends at 94.
        const auto lineX = minSliderPos - sr + diameter;
        const auto lineWidth = maxSliderPos - radius - lineX;

        // Thumbs that touch leave no line between them.
        if (lineWidth > 0.0f)
        {
            juce::Path line;
            line.addRoundedRectangle (lineX, centreY - 1.0f, lineWidth, 2.0f, 1.0f);
            g.strokePath (line, juce::PathStrokeType (2.0f));
        }

        g.fillEllipse (minSliderPos - sr, centreY - radius, diameter, diameter);
        g.fillEllipse (maxSliderPos - radius, centreY - radius, diameter, diameter);
    };

    const auto twoValueVertical = [&]
    {
        const auto outline = slider.isEnabled() ? 0.8f : 0.3f;
        // The two pointers sit on either side of the centre line, so thumbs at the same position
        // do not hide each other. On a slider at x 0 and 40 wide the minimum's pointer spans 8 to
        // 20 and the maximum's 20 to 32. The limits keep them inside a narrow slider.
        juce::LookAndFeel_V2::drawGlassPointer (g, juce::jmax (0.0f, fx + fw * 0.5f - diameter),
                                                minSliderPos - radius, diameter, colour, outline, 1);
        juce::LookAndFeel_V2::drawGlassPointer (g, juce::jmin (fx + fw - diameter, fx + fw * 0.5f),
                                                maxSliderPos - juce::jmin (fw * 0.4f, radius), diameter,
                                                colour, outline, 3);
    };

    switch (style)
    {
        case juce::Slider::LinearHorizontal:
            circleAt (sliderPos, centreY);
            break;
        case juce::Slider::LinearVertical:
            circleAt (fx + fw * 0.5f, sliderPos);
            break;
        case juce::Slider::ThreeValueHorizontal:
            // The current value's circle comes first, so the range's line and end thumbs are drawn
            // over it where they meet.
            circleAt (sliderPos, centreY);
            twoValueHorizontal();
            break;
        case juce::Slider::TwoValueHorizontal:
            twoValueHorizontal();
            break;
        case juce::Slider::ThreeValueVertical:
            circleAt (fx + fw * 0.5f, sliderPos);
            twoValueVertical();
            break;
        case juce::Slider::TwoValueVertical:
            twoValueVertical();
            break;
        // Styles not listed, such as LinearBar, get no thumb.
        default:
            break;
    }
}

//==============================================================================
void SvLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                                   bool isMouseDown)
{
    const auto activeArea = button.getActiveArea();
    auto& bar = button.getTabbedButtonBar();
    const auto orientation = bar.getOrientation();
    const auto background = button.getTabBackgroundColour();

    // The front tab keeps its plain colour and the others are lightened, which sets them apart
    // without a separate colour.
    g.setColour (button.getToggleState() ? background : background.brighter (0.1f));
    g.fillRect (activeArea);

    // Outlines on every side but the one that faces the content.
    g.setColour (button.findColour (juce::TabbedButtonBar::tabOutlineColourId));
    // Each strip is cut off this copy before the next is taken, so a corner pixel is painted once,
    // and a translucent outline colour does not darken at the corners.
    auto r = activeArea;

    if (orientation != juce::TabbedButtonBar::TabsAtBottom)
        g.fillRect (r.removeFromTop (1));
    if (orientation != juce::TabbedButtonBar::TabsAtTop)
        g.fillRect (r.removeFromBottom (1));
    if (orientation != juce::TabbedButtonBar::TabsAtRight)
        g.fillRect (r.removeFromLeft (1));
    if (orientation != juce::TabbedButtonBar::TabsAtLeft)
        g.fillRect (r.removeFromRight (1));

    // Disabled wins over hover: 0.3 when disabled, otherwise 1 under the mouse and 0.8 at rest.
    const auto alpha = button.isEnabled() ? ((isMouseOver || isMouseDown) ? 1.0f : 0.8f) : 0.3f;
    // A fallback in black or white, whichever stands out from the tab. A colour set on the bar
    // replaces it below, or else one set on this look and feel, and the alpha chosen above goes
    // with it.
    auto textColour = background.contrasting().withMultipliedAlpha (alpha);

    // The toggle state decides, so that tabs the application toggles itself read as the front
    // tab whatever JUCE's current tab is.
    const auto colourId = button.getToggleState() ? juce::TabbedButtonBar::frontTextColourId
                                                  : juce::TabbedButtonBar::tabTextColourId;

    if (bar.isColourSpecified (colourId))
        textColour = bar.findColour (colourId);
    else if (isColourSpecified (colourId))
        textColour = findColour (colourId);

    const auto area = button.getTextArea().toFloat();
    // Length runs along the text and depth across it. On a vertical bar a text area 30 wide and
    // 120 high is swapped to a length of 120 and a depth of 30, because the text is laid out flat
    // and turned afterwards.
    auto length = area.getWidth();
    auto depth = area.getHeight();

    if (bar.isVertical())
        std::swap (length, depth);

    juce::TextLayout textLayout;
    createTabTextLayout (button, length, depth, textColour, textLayout);

    juce::AffineTransform t;

    switch (orientation)
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            // A quarter turn anticlockwise around the origin sends the text upwards, so it has to
            // start from the area's bottom left corner. The tabs on the right turn clockwise and
            // run down from the top right corner.
            t = t.rotated (juce::MathConstants<float>::pi * -0.5f).translated (area.getX(), area.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            t = t.rotated (juce::MathConstants<float>::pi * 0.5f).translated (area.getRight(), area.getY());
            break;
        default:
            t = t.translated (area.getX(), area.getY());
            break;
    }

    // The transform stays on the graphics context, so anything drawn in the button's own
    // coordinates has to come before this line.
    g.addTransform (t);
    textLayout.draw (g, juce::Rectangle<float> (length, depth));
}

//==============================================================================
void SvLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.setColour (SvColours::searchRowBg);
    g.fillRect (0, 0, header.getWidth(), header.getHeight());
}

void SvLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&,
                                           const juce::String& columnName, int, int width, int height,
                                           bool isMouseOver, bool isMouseDown, int columnFlags)
{
    using namespace SvColours;

    // Pressed is tested first because a pressed column is normally also under the mouse, and the
    // stronger shade should win.
    if (isMouseDown)
    {
        g.setColour (searchRowBg.contrasting (0.2f));
        g.fillRect (0, 0, width, height);
    }
    else if (isMouseOver)
    {
        g.setColour (searchRowBg.contrasting (0.1f));
        g.fillRect (0, 0, width, height);
    }

    // Leaves 4 pixels at either side. A column narrower than 8 gets an empty area instead of a
    // negative width.
    juce::Rectangle<int> textArea (4, 0, juce::jmax (0, width - 8), juce::jmax (0, height));

    const auto sortedForwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const auto sortedBackwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;

    if (sortedForwards || sortedBackwards)
    {
        juce::Path arrow;
        // The y axis points down, so -0.8 puts the tip at the top: the arrow points up for a
        // forward sort and down for a backward one.
        arrow.addTriangle (0.0f, 0.0f, 0.5f, sortedForwards ? -0.8f : 0.8f, 1.0f, 0.0f);

        // Taken from the right of the title's area, so the title cannot run beneath the arrow. A
        // header 24 high gives a strip 12 wide and, after the margin, a box of 8 by 20, in which
        // the arrow is scaled with its proportions kept.
        const auto box = textArea.removeFromRight (juce::jmin (textArea.getWidth(), height / 2)).reduced (2);

        g.setColour (searchHeaderFg);
        g.fillPath (arrow, arrow.getTransformToScaleToFit (box.toFloat(), true));
    }

    // Placed after the arrow on purpose: a column that shows its title on hover still shows its
    // sort direction at all times.
    if ((columnFlags & titleOnlyWhenHoveredFlag) != 0 && !(isMouseOver || isMouseDown))
        return;

    g.setColour (searchHeaderFg);
    g.setFont (withFaceOf (*this, juce::Font ((float)height * 0.6f, juce::Font::bold)));
    // The final 1.0 forbids squeezing the letters, so a title that is too long is shortened with
    // an ellipsis.
    g.drawFittedText (columnName.toUpperCase(), textArea,
                      (columnFlags & centredTitleFlag) != 0 ? juce::Justification::centred
                                                            : juce::Justification::centredLeft,
                      1, 1.0f);
}

//==============================================================================
void SvLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                              juce::Colour, bool isOpen, bool)
{
    // Takes the largest centred square and grows it by 2 pixels on each side, so the glyph may
    // reach slightly past the area. An area of 20 by 16 at the origin gives a 20 by 20 square at
    // 0, -2.
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    const juce::Rectangle<float> square (area.getX() + (area.getWidth() - side) / 2.0f - 2.0f,
                                         area.getY() + (area.getHeight() - side) / 2.0f - 2.0f, side + 4.0f,
                                         side + 4.0f);

    g.setColour (SvColours::searchRowTextFg.withAlpha (0.6f));
    drawIconFontGlyph (g, isOpen ? chevronDownGlyph : chevronRightGlyph, square);
}

void SvLookAndFeel::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen,
                                                    int width, int height)
{
    // For a header 24 high the chevron's box is 18 with an indent of 3, and the name starts at 6 +
    // 18 + 2 = 26.
    const auto buttonSize = (float)height * 0.75f;
    const auto buttonIndent = ((float)height - buttonSize) * 0.5f;

    // The white is there to fill the parameter; drawTreeviewPlusMinusBox() ignores it and sets its
    // own colour, so the text colour has to be set after this call.
    drawTreeviewPlusMinusBox (g, {buttonIndent, buttonIndent, buttonSize, buttonSize}, juce::Colours::white,
                              isOpen, false);

    const auto textX = (int)(buttonIndent * 2.0f + buttonSize + 2.0f);

    g.setColour (SvColours::preferencesPropertyTitleText);
    g.setFont (withFaceOf (*this, juce::Font ((float)height * 0.7f, juce::Font::bold)));
    g.drawText (name, textX, 0, width - textX - 4, height, juce::Justification::centredLeft, true);
}

void SvLookAndFeel::drawPropertyComponentBackground (juce::Graphics& g, int width, int height,
                                                     juce::PropertyComponent& component)
{
    g.setColour (component.findColour (juce::PropertyComponent::backgroundColourId));
    // The last pixel row stays unpainted, so what lies behind shows as a thin line between
    // properties.
    g.fillRect (0, 0, width, height - 1);
}

juce::Rectangle<int> SvLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    // The first 350 pixels are left for the property's name. In a component of 600 by 30 the
    // content is 249 wide and 27 high, ending one pixel before the right edge and two before the
    // bottom.
    return {350, 1, component.getWidth() - 351, component.getHeight() - 3};
}

//==============================================================================
void SvLookAndFeel::drawConcertinaPanelHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                               bool isMouseOver, bool, juce::ConcertinaPanel&,
                                               juce::Component& component)
{
    using namespace SvColours;

    // An amount of 0 leaves the colour as it is, so the same line serves both states.
    g.setColour (propertiesHeadingBg.contrasting (isMouseOver ? 0.1f : 0.0f));
    g.fillRect (area);

    g.setColour (juce::Colours::black.withAlpha (0.1f));
    g.fillRect (area.withHeight (1));

    g.setColour (propertiesHeadingFg);
    g.setFont (withFaceOf (*this, juce::Font ("Montserrat", "Bold", 14.0f)));
    g.drawFittedText (component.getName().toUpperCase(), {4, 0, area.getWidth() - 6, area.getHeight()},
                      juce::Justification::centredLeft, 1);

    if (isMouseOver)
    {
        // A square two pixels inside the header's height, centred across its width: for 200 by 24
        // it is 20 wide and runs from 90 to 110. It is drawn after the title and faintly, so a
        // long title stays readable beneath it.
        const auto side = juce::jmax (0, area.getHeight() - 4);
        const juce::Rectangle<int> square (area.getX() + (area.getWidth() - area.getHeight()) / 2 + 2,
                                           area.getY() + 2, side, side);

        g.setColour (propertiesHeadingFg.withAlpha (0.3f));
        drawIconFontGlyph (g, verticalArrowsGlyph, square.toFloat());
    }
}

//==============================================================================
juce::TextLayout SvLookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    // Used for measuring in getTooltipBounds() and for drawing in drawTooltip(), so both break the
    // lines in the same places and the text fits its window.
    juce::AttributedString s;
    s.setJustification (juce::Justification::left);
    // A bracketed part is never shown, except the "[id = ...]" prefix that the tooltip file's
    // debug mode puts in front of a tip: cutting at that bracket would leave every debug tip empty.
    auto cutFrom = 0;

    if (text.startsWith ("[id = "))
        cutFrom = juce::jmax (0, text.indexOfChar (']') + 1);

    // "Play [Space]" is cut at 5 and shows "Play ". For "[id = 12] Play [Space]" the search starts
    // at 9, behind the prefix, so the cut falls at the second bracket and the prefix stays.
    const auto cut = text.indexOfChar (cutFrom, '[');
    s.append (cut < 0 ? text : text.substring (0, cut), juce::Font (16.0f), colour);

    juce::TextLayout layout;
    // Lines are at most 400 wide and broken to similar lengths, which avoids a last line with a
    // single word.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

juce::Rectangle<int> SvLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    // The colour has no effect on the size, so any would do here.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    const auto textWidth = (int)layout.getWidth();
    const auto textHeight = (int)layout.getHeight();

    // Adds 18 pixels at each side and 10 above and below, the same insets drawTooltip() uses. A
    // text of 100 by 20 gives a window of 136 by 40.
    const auto w = textWidth + 36;
    const auto h = textHeight + 20;
    // The tip goes to the side of the pointer that has more room. With the pointer at x 1000 in
    // the right half, a window 136 wide starts at 846 and ends at 982, 18 short of it. In the
    // lower half it ends 10 above the pointer.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 18 : screenPos.x + 18;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (textHeight + 30) : screenPos.y + 10;

    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void SvLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The half pixel offset puts the one pixel outline exactly on whole pixels, so it comes out
    // sharp.
    const juce::Rectangle<float> panel (0.5f, 0.5f, (float)juce::jmax (0, width - 1),
                                        (float)juce::jmax (0, height - 1));

    g.setColour (SvColours::dialogBg.withAlpha (0.9f));
    g.fillRoundedRectangle (panel, 3.0f);
    g.setColour (SvColours::dialogBorder);
    g.drawRoundedRectangle (panel, 3.0f, 1.0f);

    layoutTooltipText (text, SvColours::dialogTextBody)
        .draw (
            g,
            juce::Rectangle<int> (18, 10, juce::jmax (0, width - 36), juce::jmax (0, height - 20)).toFloat());
}

//==============================================================================
void SvLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                     double progress, const juce::String& textToShow)
{
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);

    g.fillAll (background);

    // The stripes are as wide as twice the height: a bar without area has none to draw (and
    // would divide by zero).
    if (width <= 0 || height <= 0)
        return;

    // A value of exactly 1 is treated like an unknown one and shows the moving stripes, as do
    // negative values.
    if (progress >= 0.0 && progress < 1.0)
    {
        g.setColour (foreground);
        // Leaves a frame of one pixel. A bar 202 wide at 0.5 is filled for 100 pixels, starting at
        // 1.
        g.fillRect (juce::Rectangle<double> (
                        1.0, 1.0, juce::jlimit (0.0, width - 2.0, (width - 2.0) * progress), height - 2.0)
                        .toFloat());
    }
    else
    {
        // Unknown progress: stripes moving with the clock.
        g.fillAll (foreground.contrasting (0.1f));

        const auto stripeWidth = height * 2;
        // Moves the pattern by one pixel every 15 ms. A bar 20 high has a period of 40, so it
        // wraps after 600 ms, and because the stripes repeat at that distance the jump cannot be
        // seen.
        const auto position = (int)(juce::Time::getMillisecondCounter() / 15) % stripeWidth;

        juce::Path stripes;

        // Starts up to one period left of the bar and runs one past its right end, because each
        // stripe leans left towards the bottom and would otherwise leave a gap in a corner. A
        // stripe is half a period wide.
        for (auto x = (float)-position; x < (float)(width + stripeWidth); x += (float)stripeWidth)
            stripes.addQuadrilateral (x, 0.0f, x + (float)stripeWidth * 0.5f, 0.0f, x, (float)height,
                                      x - (float)stripeWidth * 0.5f, (float)height);

        // The stripes are filled with this image instead of a plain colour. Its outermost pixels
        // stay transparent, which keeps the stripes off the one pixel frame.
        juce::Image tile (juce::Image::ARGB, width, height, true);

        {
            // The inner block ends this context before the image is used as a fill, so its drawing
            // is complete by then.
            juce::Graphics tileGraphics (tile);
            tileGraphics.setColour (foreground);
            tileGraphics.fillRect (1, 1, width - 2, height - 2);
        }

        g.setTiledImageFill (tile, 0, 0, 1.0f);
        g.fillPath (stripes);
    }

    if (textToShow.isNotEmpty())
    {
        // The text can lie over the filled and the empty part at once, so its colour is chosen to
        // stand out from both.
        g.setColour (juce::Colour::contrasting (background, foreground));
        g.setFont (withFaceOf (*this, juce::Font ((float)height * 0.6f)));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

//==============================================================================
int SvLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    // No margin is reserved for an arrow, and drawCallOutBoxBackground() draws none: it ignores
    // the outline path it is given and uses a plain rounded rectangle.
    return 0;
}

void SvLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path&,
                                              juce::Image& cachedImage)
{
    const auto w = box.getWidth();
    const auto h = box.getHeight();

    juce::Path shape;
    // Inset by 5 pixels on each side, which leaves room for part of the shadow within the box.
    shape.addRoundedRectangle (5.0f, 5.0f, (float)juce::jmax (0, w - 10), (float)juce::jmax (0, h - 10),
                               2.0f);

    // Blurring a shadow is slow, so it is rendered once into the image the box keeps and reused on
    // later paints while that image is still there. An empty box skips it, since an image needs a
    // size above zero.
    if (cachedImage.isNull() && w > 0 && h > 0)
    {
        cachedImage = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics shadowGraphics (cachedImage);
        juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 8, {0, 2})
            .drawForPath (shadowGraphics, shape);
    }

    if (cachedImage.isValid())
    {
        // Images are drawn with the opacity of the current colour, so an opaque one is set first
        // to keep the shadow at full strength.
        g.setColour (juce::Colours::black);
        g.drawImageAt (cachedImage, 0, 0);
    }

    // Drawn after the shadow so that it covers the part beneath the panel. The colours are fixed
    // here and do not follow the scheme.
    g.setColour (juce::Colour (0xff212121));
    g.fillPath (shape);

    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

//==============================================================================
void SvLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool, bool isMouseOver,
                                                     bool)
{
    // Hovering is the one state that changes the bar; dragging is not looked at.
    g.setColour (SvColours::dragableBars.contrasting (isMouseOver ? 0.2f : 0.0f));
    g.fillRect (0, 0, w, h);
}
