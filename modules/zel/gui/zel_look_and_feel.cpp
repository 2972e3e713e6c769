#include "zel_look_and_feel.h"

namespace zel
{

namespace
{
const juce::Colour lookSilver (0xffc0c0c0);
const juce::Colour lookDarkBackground (0xff2e2d2c);
const juce::Colour lookGrey (0xff808080);
const juce::Colour lookDarkGrey (0xff555555);

const juce::String lookUiTypefaceName ("Segoe UI");
const juce::String lookIconTypefaceName ("FontAwesome");

juce::Font makeLookBaseFont()
{
    return juce::Font (lookUiTypefaceName, "Bold", 12.0f);
}

/** Alpha scaled by a factor, rounded rather than truncated so that 0.5 of 255 gives 128. */
juce::Colour withLookScaledAlpha (juce::Colour colour, float factor)
{
    return colour.withAlpha (
        (juce::uint8)juce::jmin (255, juce::roundToInt ((float)colour.getAlpha() * factor)));
}

} // namespace

//==============================================================================
LookAndFeelZL::LookAndFeelZL()
{
    // Computed once: the off text of buttons is the framework's dark colour, darker still.
    static const auto buttonTextOff = lookDarkBackground.withMultipliedBrightness (0.7f);

    setColour (juce::Label::textColourId, lookSilver);
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    setColour (juce::TextButton::textColourOffId, buttonTextOff);
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffffff00));
    setColour (juce::Slider::trackColourId, lookDarkGrey);
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xfff4a460));
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::ScrollBar::trackColourId, lookDarkGrey);
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xffd3d3d3));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x80101010));
    setColour (juce::ComboBox::textColourId, lookGrey);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffd3d3d3));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff884c4f));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff2e2e2e));
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xffffffff));
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff2e2e2e));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff884c4f));
    setColour (juce::TextEditor::shadowColourId, juce::Colour (0x4c000000));
}

// The members go in reverse order: the tooltip window before the icon fonts it may draw with.
LookAndFeelZL::~LookAndFeelZL() = default;

juce::Font LookAndFeelZL::getBaseFont() const
{
    return makeLookBaseFont();
}

juce::Font LookAndFeelZL::getSharedFont (float rise)
{
    auto font = makeLookBaseFont();
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // Only where components may be made: the look's tooltip window is one.
    if (messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager())
    {
        const juce::SharedResourcePointer<LookAndFeelZL> holder;

        // Null once JUCE's shutdown sweep has deleted the shared look.
        if (auto* look = holder.get())
            font = look->getBaseFont();
    }

    font.setHeight (font.getHeight() + rise);
    return font;
}

//==============================================================================
juce::Typeface::Ptr LookAndFeelZL::getTypefaceForFont (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();

    if (name == lookIconTypefaceName)
        return iconFonts->fontAwesome;

    if (name == lookUiTypefaceName)
    {
        if (auto face = font.isBold() ? iconFonts->uiFaceBold : iconFonts->uiFaceRegular)
            return face;
    }

    return juce::LookAndFeel::getTypefaceForFont (font);
}

//==============================================================================
void LookAndFeelZL::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool down)
{
    const auto w = (float)button.getWidth();
    const auto h = (float)button.getHeight();

    auto k = highlighted ? 0.9f : 1.0f;

    if (down)
        k *= 0.8f;

    const auto c1 = lookSilver.withMultipliedBrightness (k);
    const auto c2 = c1.withMultipliedBrightness (0.7f);

    juce::ColourGradient gradient (c1, 0.0f, 0.0f, c2, 0.0f, h, false);
    gradient.addColour (0.45, c1.withMultipliedBrightness (0.95f));
    gradient.addColour (0.55, c1.withMultipliedBrightness (0.9f));

    g.setGradientFill (gradient);
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), h * 0.5f);
}

juce::Font LookAndFeelZL::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return getBaseFont().withHeight (juce::jmin ((float)buttonHeight * 0.9f, 15.0f));
}

void LookAndFeelZL::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto font = getTextButtonFont (button, h);

    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);

    if (!button.isEnabled())
        colour = withLookScaledAlpha (colour, 0.5f);

    g.setFont (font);
    g.setColour (colour);

    const auto yIndent = juce::jmin (4, juce::roundToInt ((float)h * 0.3f));
    const auto corner = juce::jmin (w, h) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));

    g.drawFittedText (button.getButtonText(), leftIndent, yIndent, w - leftIndent - rightIndent,
                      h - 2 * yIndent, juce::Justification::centred, 2, 0.0f);
}

void LookAndFeelZL::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto box = button.getLocalBounds();
    const auto on = button.getToggleState();

    g.setColour (on ? juce::Colour (0xffffff00) : lookDarkGrey);
    g.fillRect (box);
    g.setColour (on ? juce::Colours::white : juce::Colour (0xff202020));
    g.drawRect (box, 1);

    // Drawn over the box's own border: underneath the fill it would never be seen.
    if (button.hasKeyboardFocus (true))
    {
        g.setColour (button.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (box, 1);
    }

    g.setColour (juce::Colours::black);

    if (!button.isEnabled())
        g.setOpacity (0.5f);

    g.setFont (juce::jmin ((float)box.getHeight() * 0.75f, 15.0f));
    g.drawFittedText (button.getButtonText(), box, juce::Justification::centred, 10, 0.0f);
}

//==============================================================================
void LookAndFeelZL::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                              juce::Colour, bool isOpen, bool)
{
    // An odd size keeps the one-pixel bars exactly in the middle.
    const auto s = juce::roundToInt (juce::jmin (area.getWidth(), area.getHeight(), 16.0f) * 0.7f) | 1;
    const auto x = (int)area.getX() + ((int)area.getWidth() - s) / 2;
    const auto y = (int)area.getY() + ((int)area.getHeight() - s) / 2;

    g.setColour (lookDarkBackground);
    g.fillRect (x, y, s, s);
    g.setColour (lookSilver);
    g.drawRect (x, y, s, s, 1);

    const auto centre = s / 2;
    const auto len = centre + 1;
    const auto barStart = (float)(s - len) * 0.5f;

    g.fillRect ((float)x + barStart, (float)(y + centre), (float)len, 1.0f);

    if (!isOpen)
        g.fillRect ((float)(x + centre), (float)y + barStart, 1.0f, (float)len);
}

//==============================================================================
juce::AlertWindow* LookAndFeelZL::createAlertWindow (const juce::String& title, const juce::String& message,
                                                     const juce::String& button1, const juce::String& button2,
                                                     const juce::String& button3,
                                                     juce::MessageBoxIconType iconType, int numButtons,
                                                     juce::Component* associatedComponent)
{
    auto* alert = new juce::AlertWindow (title, message, iconType, associatedComponent);

    if (numButtons == 1)
    {
        alert->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey),
                          juce::KeyPress (juce::KeyPress::returnKey));
        return alert;
    }

    const auto shortcutFor = [] (const juce::String& text)
    { return juce::KeyPress ((int)juce::CharacterFunctions::toLowerCase (text[0]), 0, 0); };

    const auto shortcut1 = shortcutFor (button1);
    auto shortcut2 = shortcutFor (button2);

    if (shortcut2 == shortcut1)
        shortcut2 = juce::KeyPress();

    if (numButtons == 2)
    {
        alert->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey), shortcut1);
        alert->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), shortcut2);
    }
    else if (numButtons == 3)
    {
        alert->addButton (button1, 1, shortcut1);
        alert->addButton (button2, 2, shortcut2);
        alert->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }

    return alert;
}

void LookAndFeelZL::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                  const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto background = alert.findColour (juce::AlertWindow::backgroundColourId);
    g.setGradientFill (juce::ColourGradient (background, 0.0f, (float)textArea.getY(),
                                             background.withMultipliedBrightness (0.8f), 0.0f,
                                             (float)textArea.getBottom(), false));
    g.fillAll();

    auto s = juce::jmin (alert.getHeight() + 20, 130);

    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        s = juce::jmin (s, textArea.getHeight() + 50);

    const juce::Rectangle<int> iconArea (-s / 10, -s / 10, s, s);
    int iconSpace = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path icon;
        juce::Colour colour;
        juce::juce_wchar glyph;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            const auto r = iconArea.toFloat();
            icon.addTriangle (r.getX() + r.getWidth() * 0.5f, r.getY(), r.getRight(), r.getBottom(), r.getX(),
                              r.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            glyph = '!';
            colour = juce::Colour (0x55ff5555);
        }
        else
        {
            icon.addEllipse (iconArea.toFloat());
            glyph = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            colour = juce::Colour (0x33ffffff);
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font (juce::jlimit (0.1f, 10000.0f, (float)s * 0.9f), juce::Font::bold),
                              juce::String::charToString (glyph), (float)iconArea.getX(),
                              (float)iconArea.getY(), (float)iconArea.getWidth(), (float)iconArea.getHeight(),
                              juce::Justification::centred, 1);
        glyphs.createPath (icon);

        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);

        const auto& banner = iconFonts->imageA;

        if (banner.isValid())
        {
            g.setOpacity (1.0f);
            g.drawImageAt (banner, alert.getWidth() - banner.getWidth(), 0);
            g.drawImageWithin (banner, 10, 10, alert.getWidth() - 20, 50, juce::RectanglePlacement::centred);
        }

        iconSpace = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (textArea.getX() + iconSpace, textArea.getY(),
                                              textArea.getWidth() - iconSpace, textArea.getHeight())
                            .toFloat());

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (alert.getLocalBounds(), 1);
}

int LookAndFeelZL::getAlertBoxWindowFlags()
{
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

int LookAndFeelZL::getAlertWindowButtonHeight()
{
    return 20;
}

juce::Font LookAndFeelZL::getAlertWindowMessageFont()
{
    return juce::Font (15.0f);
}

juce::Font LookAndFeelZL::getAlertWindowFont()
{
    return juce::Font (12.0f);
}

//==============================================================================
void LookAndFeelZL::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto background = findColour (juce::PopupMenu::backgroundColourId);
    g.fillAll (background);

    g.setColour (background.withMultipliedBrightness (0.9f));

    for (int y = 0; y < height; y += 3)
        g.fillRect (0, y, width, 1);

    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8)0x33));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LookAndFeelZL::getPopupMenuFont()
{
    return getSharedFont (1.5f);
}

//==============================================================================
void LookAndFeelZL::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                  int buttonW, int buttonH, juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));

    const auto outline = box.findColour (juce::ComboBox::outlineColourId);
    const bool focused = box.isEnabled() && box.hasKeyboardFocus (false);

    g.setColour (focused ? outline.withMultipliedBrightness (1.3f) : outline);
    g.drawRect (0, 0, width, height, focused ? 2 : 1);

    if (box.isEnabled())
    {
        juce::Path arrow;
        arrow.addTriangle ((float)buttonX, (float)buttonY + 3.0f, (float)buttonX + 0.8f * (float)buttonW,
                           (float)buttonY + 3.0f, (float)buttonX + 0.4f * (float)buttonW,
                           (float)(buttonY + buttonH) - 4.0f);
        g.setColour (lookGrey);
        g.fillPath (arrow);
    }
}

void LookAndFeelZL::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (1, 1, box.getWidth() - box.getHeight() + 3, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void LookAndFeelZL::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                      juce::Slider& slider)
{
    if (style == juce::Slider::LinearBarVertical)
    {
        g.fillAll (juce::Colour::greyLevel (0.1f));
        return;
    }

    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void LookAndFeelZL::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPos, float minSliderPos, float maxSliderPos,
                                                juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style == juce::Slider::LinearBarVertical)
        return;

    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V2::drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos,
                                                          maxSliderPos, style, slider);
        return;
    }

    const bool hot = slider.isMouseOverOrDragging();
    const auto trackY = (float)(y + height / 2 - 2);

    // Eleven ticks at tenths of the width, the ends and the middle stronger; the half pixel puts
    // each line on a pixel column instead of between two.
    const auto step = (float)(width - 2) * 0.1f;

    for (int i = 0; i <= 10; ++i)
    {
        const bool major = i == 0 || i == 5 || i == 10;
        const auto tx = (float)juce::roundToInt ((float)x + 1.0f + (float)i * step) + 0.5f;

        g.setColour (lookGrey.withAlpha (major ? 0.6f : 0.2f));
        g.drawLine (tx, (float)y, tx, (float)(y + height), major ? 1.5f : 1.0f);
    }

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillRoundedRectangle ((float)x, trackY, (float)width, 4.0f, 2.0f);

    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId)
                     .withMultipliedBrightness (hot ? 1.0f : 0.7f));
    g.fillRoundedRectangle (juce::jmin ((float)x, sliderPos), trackY, juce::jmax (0.0f, sliderPos - (float)x),
                            4.0f, 2.0f);
}

void LookAndFeelZL::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float, float, juce::Slider::SliderStyle style,
                                           juce::Slider&)
{
    juce::Point<float> tip;

    if (style == juce::Slider::LinearHorizontal)
        tip = {sliderPos, (float)y + (float)height * 0.5f};
    else if (style == juce::Slider::LinearVertical)
        tip = {(float)x + (float)width * 0.5f, sliderPos};
    else
        return;

    juce::LookAndFeel_V2::drawGlassPointer (g, tip.x - 5.0f, tip.y, 10.0f, lookGrey, 0.1f, 0);
}

juce::Label* LookAndFeelZL::createSliderTextBox (juce::Slider& slider)
{
    const auto style = slider.getSliderStyle();
    const bool verticalBar = style == juce::Slider::LinearBarVertical;

    juce::Label* label = verticalBar ? static_cast<juce::Label*> (new SliderLabelCompVerticalBar())
                                     : static_cast<juce::Label*> (new SliderLabelComp());

    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, lookSilver);

    if (verticalBar)
    {
        label->setColour (juce::Label::outlineColourId, juce::Colour (0xff505050));
        label->setFont (juce::Font (10.0f));
    }
    else
    {
        label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        label->setFont (getSharedFont (1.0f));
    }

    const bool translucentEditor = verticalBar || style == juce::Slider::LinearBar;
    const auto editorBackground = slider.findColour (juce::Slider::textBoxBackgroundColourId);

    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::TextEditor::backgroundColourId,
                      translucentEditor ? editorBackground.withAlpha ((juce::uint8)0xb2)
                                        : editorBackground.withAlpha (1.0f));
    label->setColour (juce::TextEditor::outlineColourId,
                      slider.findColour (juce::Slider::textBoxOutlineColourId));

    return label;
}

//==============================================================================
void LookAndFeelZL::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (juce::Colour (0xcc000000));
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    juce::AttributedString attributed;
    attributed.append (text, juce::Font (12.0f), juce::Colours::white);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, 300.0f);
    layout.draw (
        g, juce::Rectangle<int> (2, 2, juce::jmax (0, width - 4), juce::jmax (0, height - 4)).toFloat());
}

//==============================================================================
void LookAndFeelZL::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                                   bool isMouseDown)
{
    const auto area = button.getActiveArea();
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    const auto bkg = button.getTabBackgroundColour();

    if (button.getToggleState())
    {
        juce::Point<int> p1, p2;

        switch (orientation)
        {
            case juce::TabbedButtonBar::TabsAtBottom:
                p1 = area.getBottomLeft();
                p2 = area.getTopLeft();
                break;
            case juce::TabbedButtonBar::TabsAtLeft:
                p1 = area.getTopLeft();
                p2 = area.getTopRight();
                break;
            case juce::TabbedButtonBar::TabsAtRight:
                p1 = area.getTopRight();
                p2 = area.getTopLeft();
                break;
            case juce::TabbedButtonBar::TabsAtTop:
            default:
                p1 = area.getTopLeft();
                p2 = area.getBottomLeft();
                break;
        }

        g.setGradientFill (
            juce::ColourGradient (bkg.brighter (0.2f), p1.toFloat(), bkg.darker (0.1f), p2.toFloat(), false));
    }
    else
    {
        g.setColour (bkg);
    }

    g.fillRect (area);

    g.setColour (button.findColour (juce::TabbedButtonBar::tabOutlineColourId));
    auto strips = area;

    if (orientation != juce::TabbedButtonBar::TabsAtBottom)
        g.fillRect (strips.removeFromTop (1));
    if (orientation != juce::TabbedButtonBar::TabsAtTop)
        g.fillRect (strips.removeFromBottom (1));
    if (orientation != juce::TabbedButtonBar::TabsAtRight)
        g.fillRect (strips.removeFromLeft (1));
    if (orientation != juce::TabbedButtonBar::TabsAtLeft)
        g.fillRect (strips.removeFromRight (1));

    const auto alpha = !button.isEnabled() ? 0.3f : ((isMouseOver || isMouseDown) ? 1.0f : 0.8f);
    auto textColour = (bkg.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white)
                          .withAlpha (alpha);

    const auto textColourId = button.isFrontTab() ? juce::TabbedButtonBar::frontTextColourId
                                                  : juce::TabbedButtonBar::tabTextColourId;

    if (auto* bar = button.findParentComponentOfClass<juce::TabbedButtonBar>())
    {
        if (bar->isColourSpecified (textColourId))
            textColour = bar->findColour (textColourId);
        else if (isColourSpecified (textColourId))
            textColour = findColour (textColourId);
    }

    const auto textArea = button.getTextArea().toFloat();
    auto length = textArea.getWidth();
    auto depth = textArea.getHeight();

    if (button.getTabbedButtonBar().isVertical())
        std::swap (length, depth);

    juce::Font font (depth * 0.5f);
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.append (button.getButtonText().trim(), font, textColour);

    juce::TextLayout layout;
    layout.createLayout (text, length);

    juce::AffineTransform transform;

    switch (orientation)
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            transform = transform.rotated (-juce::MathConstants<float>::halfPi)
                            .translated (textArea.getX(), textArea.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            transform = transform.rotated (juce::MathConstants<float>::halfPi)
                            .translated (textArea.getRight(), textArea.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
        default:
            transform = transform.translated (textArea.getX(), textArea.getY());
            break;
    }

    g.addTransform (transform);
    layout.draw (g, juce::Rectangle<float> (length, depth));
}

//==============================================================================
void LookAndFeelZL::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen,
                                                    int width, int height)
{
    const auto size = (float)height * 0.75f;
    const auto indent = ((float)height - size) * 0.5f;

    drawTreeviewPlusMinusBox (g, {indent, indent, size, size}, juce::Colours::white, isOpen, false);

    const auto textX = (int)((float)height + 2.0f);

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font ((float)height * 0.7f, juce::Font::bold));
    g.drawText (name, textX, 0, width - textX - 4, height, juce::Justification::centredLeft, true);
}

void LookAndFeelZL::drawPropertyComponentBackground (juce::Graphics& g, int width, int height,
                                                     juce::PropertyComponent& component)
{
    g.setColour (component.findColour (juce::PropertyComponent::backgroundColourId));
    g.fillRect (0, 0, width, height - 1);
}

void LookAndFeelZL::drawPropertyComponentLabel (juce::Graphics& g, int, int,
                                                juce::PropertyComponent& component)
{
    auto colour = component.findColour (juce::PropertyComponent::labelTextColourId);

    if (!component.isEnabled())
        colour = colour.withMultipliedAlpha (0.6f);

    g.setColour (colour);
    g.setFont (11.0f);

    const auto r = getPropertyComponentContentPosition (component);
    g.drawFittedText (component.getName(), 3, r.getY(), r.getX() - 5, r.getHeight(),
                      juce::Justification::centredLeft, 2);
}

juce::Rectangle<int> LookAndFeelZL::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    return {150, 1, component.getWidth() - 151, component.getHeight() - 3};
}

//==============================================================================
void LookAndFeelZL::SliderLabelComp::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
}

void SliderLabelCompVerticalBar::mouseEnter (const juce::MouseEvent&)
{
    setColour (juce::Label::textColourId, lookSilver.withMultipliedBrightness (1.1f));
    setColour (juce::Label::outlineColourId, lookSilver);
    repaint();
}

void SliderLabelCompVerticalBar::mouseExit (const juce::MouseEvent&)
{
    setColour (juce::Label::textColourId, lookSilver.withMultipliedBrightness (0.9f));
    setColour (juce::Label::outlineColourId, lookDarkBackground);
    repaint();
}

void SliderLabelCompVerticalBar::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}

void SliderLabelCompVerticalBar::paint (juce::Graphics& g)
{
    getLookAndFeel().drawLabel (g, *this);
}

//==============================================================================
//==============================================================================
namespace detail
{
namespace
{
struct SharedLookState
{
    juce::SpinLock lock;
    juce::WeakReference<juce::LookAndFeel> look;
    int references = 0;
    int constructions = 0;
};

SharedLookState& getSharedLookState()
{
    static SharedLookState state;
    return state;
}
} // namespace

juce::WeakReference<juce::LookAndFeel> acquireSharedLook()
{
    auto& state = getSharedLookState();
    const juce::SpinLock::ScopedLockType sl (state.lock);

    if (++state.references == 1)
    {
        state.look = new LookAndFeelZL();
        ++state.constructions;
    }

    return state.look;
}

void releaseSharedLook()
{
    auto& state = getSharedLookState();
    const juce::SpinLock::ScopedLockType sl (state.lock);

    if (--state.references == 0)
    {
        // Null when the shutdown sweep has deleted the look already.
        delete state.look.get();
        state.look = nullptr;
    }
}

int getSharedLookReferenceCount()
{
    auto& state = getSharedLookState();
    const juce::SpinLock::ScopedLockType sl (state.lock);
    return state.references;
}

int getSharedLookConstructionCount()
{
    auto& state = getSharedLookState();
    const juce::SpinLock::ScopedLockType sl (state.lock);
    return state.constructions;
}
} // namespace detail

} // namespace zel
