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

/** Scales a colour's alpha the way a disabled button fades: rounded, never above 255. */
juce::Colour fadedForDisabled (juce::Colour c)
{
    return c.withAlpha ((juce::uint8)juce::jlimit (0, 255, juce::roundToInt ((float)c.getAlpha() * 0.3f)));
}

/** A button's rounded rectangle: a corner stays square where the button joins a neighbour
    on either of the corner's two edges, so connected buttons read as one bar.
*/
juce::Path makeButtonShape (const juce::Button& button, float x, float y, float w, float h)
{
    const auto left = button.isConnectedOnLeft();
    const auto right = button.isConnectedOnRight();
    const auto top = button.isConnectedOnTop();
    const auto bottom = button.isConnectedOnBottom();

    juce::Path shape;
    shape.addRoundedRectangle (x, y, w, h, 2.0f, 2.0f, !(left || top), !(right || top), !(left || bottom),
                               !(right || bottom));
    return shape;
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

    setColour (juce::TextButton::buttonOnColourId, accent);
    setColour (juce::TextButton::textColourOffId, buttonPrimaryFg);

    setColour (juce::ProgressBar::foregroundColourId, accent);
    setColour (juce::ProgressBar::backgroundColourId, dialogBg.contrasting (0.1f));

    setColour (juce::ListBox::backgroundColourId, bg);
    setColour (juce::ListBox::outlineColourId, transparent);
    setColour (juce::ListBox::textColourId, searchRowTextFg);

    setColour (juce::AlertWindow::textColourId, dialogTextBody);
    setColour (juce::AlertWindow::backgroundColourId, dialogBg);
    setColour (juce::AlertWindow::outlineColourId, dialogBorder);

    setColour (juce::ResizableWindow::backgroundColourId, accent);

    setColour (juce::ScrollBar::thumbColourId, scrollbarFg);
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
        style = {1, buttonAlternateFg, buttonAlternateBg, buttonAlternateBorder};
    }

    if (!button.isEnabled())
    {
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
    const auto name = font.getTypefaceName();
    const auto style = font.getTypefaceStyle();

    if (name == "OriginalSystem")
        return juce::LookAndFeel::getTypefaceForFont (juce::Font());

    if (name == "Montserrat")
    {
        // Exact spellings only: "SemiBold" is deliberately left to the standard lookup.
        const char* const styles[] = {"Regular", "Medium", "Semibold", "Bold"};

        for (int slot = 0; slot < 4; ++slot)
            if (style == styles[slot])
                return montserratTypefaces->getTypeface (slot);

        return juce::LookAndFeel::getTypefaceForFont (font);
    }

    if (name == "DSEG14 Classic Regular" && style == "Regular")
        return segmentDisplayTypeface->getTypeface();

    if (name == juce::Font::getDefaultSansSerifFontName())
    {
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
    const auto w = button.getWidth() - 1;
    const auto h = button.getHeight() - 1;

    if (w <= 0 || h <= 0)
        return;

    const auto style = getButtonStyle (button, isHighlighted);

    g.setColour (style.backgroundColour);
    g.fillPath (makeButtonShape (button, 0.5f, 0.5f, (float)w, (float)h));

    if (style.drawsOutline == 1)
    {
        g.setColour (style.textColour.withAlpha (0.5f));
        g.strokePath (makeButtonShape (button, 1.5f, 1.5f, (float)(w - 2), (float)(h - 2)),
                      juce::PathStrokeType (1.5f));
    }
}

juce::Font SvLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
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

    g.setColour (getButtonStyle (button, isHighlighted).textColour);

    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const auto cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;

    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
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
    const auto colour = editor.findColour (juce::TextEditor::backgroundColourId);

    if (colour.getAlpha() == 0)
        return;

    // The rounded corners leave the editor's corners unpainted, so whatever is behind must show.
    editor.setOpaque (false);
    g.setColour (colour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, 3.0f);
}

void SvLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

juce::CaretComponent* SvLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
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
        window->addButton (button1.toUpperCase(), 0, juce::KeyPress (juce::KeyPress::escapeKey),
                           juce::KeyPress (juce::KeyPress::returnKey));
        return window;
    }

    // The letter keys come from the texts as the caller wrote them, before upper-casing.
    const juce::KeyPress button1ShortCut ((int)juce::CharacterFunctions::toLowerCase (button1[0]), 0, 0);
    juce::KeyPress button2ShortCut ((int)juce::CharacterFunctions::toLowerCase (button2[0]), 0, 0);

    if (button1ShortCut == button2ShortCut)
        button2ShortCut = juce::KeyPress();

    if (numButtons == 2)
    {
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
        window->addButton (button1.toUpperCase(), 1, button1ShortCut);
        window->addButton (button2.toUpperCase(), 2, button2ShortCut);
        window->addButton (button3.toUpperCase(), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }

    return window;
}

void SvLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window,
                                  const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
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
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

juce::Array<int> SvLookAndFeel::getWidthsForTextButtons (juce::AlertWindow&,
                                                         const juce::Array<juce::TextButton*>& buttons)
{
    juce::Array<int> widths;
    const auto buttonHeight = getAlertWindowButtonHeight();

    for (auto* button : buttons)
        widths.add (getTextButtonWidthToFitText (*button, buttonHeight));

    return widths;
}

juce::Font SvLookAndFeel::getAlertWindowTitleFont()
{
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
    g.excludeClipRegion (centreArea);

    g.setColour (juce::Colour (0xff1a1a1a));
    g.drawRect (fullSize);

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
    const auto buttonHeight = titleBarY > 0 ? titleBarH - titleBarY : titleBarH;
    const auto buttonWidth = buttonHeight * 6 / 5; // 1.2 times, truncated, without rounding error

    juce::Button* order[3] = {closeButton, maximiseButton, minimiseButton};

    if (positionTitleBarButtonsOnLeft)
        std::swap (order[1], order[2]);

    auto x = positionTitleBarButtonsOnLeft ? titleBarX : titleBarX + titleBarW - buttonWidth;
    const auto step = positionTitleBarButtonsOnLeft ? buttonWidth : -buttonWidth;

    for (auto* button : order)
    {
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

    const juce::Rectangle<int> iconArea ((getWidth() - titleBarIconSize) / 2,
                                         (getHeight() - titleBarIconSize) / 2, titleBarIconSize,
                                         titleBarIconSize);

    // Null only while the application shuts down, when nothing needs to look right any more.
    if (auto* icons = SvCustomIcons::getInstance())
    {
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
    setBounds (characterArea.withWidth (1));
}

juce::Rectangle<int> SvLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    return {350, 1, component.getWidth() - 351, component.getHeight() - 3};
}
