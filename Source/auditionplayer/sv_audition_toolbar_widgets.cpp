/*
 * Supplies the drawing and sizing shared by the audition toolbars: a title label, a button with
 * text and icon, a drop-down button, and helpers for the lit look and for following a track. The
 * plain button keeps its geometry in AuditionToolbarButtonHelper, whose getLayout() calculates the
 * areas that paintButton() then fills. The lit state is passed in on every call and not stored, so
 * background, font and icon change together within one paint.
 */
#include "sv_audition_toolbar_widgets.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_icon_glyphs.h>

#include <cmath>

namespace
{
constexpr float toolbarWidgetLitContrast = 0.2f;
constexpr float toolbarWidgetFontHeight = 14.0f;
constexpr float toolbarTitleFontHeight = 15.0f;

/** Buttons this narrow show only their icon. */
constexpr int toolbarButtonNarrowestWithText = 25;

/** From this height a button takes two lines of text and the larger icon-font icon. */
constexpr int toolbarButtonTallHeight = 26;

// Lit text is one unit taller, 15 instead of 14.
juce::Font toolbarWidgetFont (bool isLit)
{
    return juce::Font (toolbarWidgetFontHeight + (isLit ? 1.0f : 0.0f), juce::Font::bold);
}
} // namespace

//==============================================================================
void fillToolbarButtonBackground (juce::Graphics& g, bool isLit)
{
    // A contrast of 0 leaves the background colour as it is.
    g.fillAll (SvColours::editorToolbarBg.contrasting (isLit ? toolbarWidgetLitContrast : 0.0f));
}

// Moves the listener from the followed track to the new one and updates the caller's pointer. Null
// means no track on either side. The old track must still exist at this point, because its
// listener is removed through the pointer.
void followToolbarTrack (EditorTrack*& followed, EditorTrack* newTrack, EditorTrack::Listener& listener)
{
    // Choosing the same track again leaves the existing registration alone.
    if (followed == newTrack)
        return;

    if (followed != nullptr)
        followed->removeListener (&listener);

    followed = newTrack;

    if (followed != nullptr)
        followed->addListener (&listener);
}

bool isToolbarComponentLit (const juce::Component& component)
{
    // Dragging counts too, so a component stays lit when the pointer leaves it with the button
    // held down.
    return component.isMouseOverOrDragging();
}

//==============================================================================
AuditionPlayerToolbarLabel::AuditionPlayerToolbarLabel (const juce::String& labelText,
                                                        juce::Justification labelJustification,
                                                        int labelIndent)
    : justification (labelJustification), text (labelText), indent (labelIndent)
{
    // Clicks on the label go to whatever lies behind it.
    setInterceptsMouseClicks (false, false);
}

void AuditionPlayerToolbarLabel::setText (const juce::String& newText)
{
    // Setting the same text again costs no repaint, so callers may do it freely.
    if (text != newText)
    {
        text = newText;
        repaint();
    }
}

void AuditionPlayerToolbarLabel::setJustification (juce::Justification newJustification)
{
    justification = newJustification;
    repaint();
}

void AuditionPlayerToolbarLabel::setIndent (int newIndent)
{
    indent = newIndent;
    repaint();
}

juce::Rectangle<int> AuditionPlayerToolbarLabel::getTextArea() const
{
    // Centred text ignores the indent, which would push it off the middle. Otherwise a label 50
    // wide with indent 8 has a text area from 8 to 50, and an indent beyond the width leaves an
    // empty one.
    const auto x0 = justification == juce::Justification (juce::Justification::centred) ? 0 : indent;
    return {x0, 0, juce::jmax (0, getWidth() - x0), getHeight()};
}

void AuditionPlayerToolbarLabel::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorToolbarBg);
    g.setColour (SvColours::editorToolbarWidgetTitleLabel);
    g.setFont (toolbarTitleFontHeight);
    g.drawText (text, getTextArea(), justification, false);
}

//==============================================================================
AuditionToolbarButtonHelper::AuditionToolbarButtonHelper (const juce::String& buttonText, int buttonIconId)
    : labelText (buttonText), iconId (buttonIconId)
{
}

int AuditionToolbarButtonHelper::getIdealWidth (int height) const
{
    // Measured with the unlit font, so the ideal width does not change under the mouse. Text 40
    // wide at height 20 gives 40 + 4 + 24 = 68 with an icon and 40 + 4 + 13 = 57 without.
    const auto textWidth = (double)toolbarWidgetFont (false).getStringWidthFloat (labelText);
    const auto iconPart = hasIcon() ? (double)height + 4.0 : 13.0;
    return juce::roundToInt (textWidth + 4.0 + iconPart);
}

float AuditionToolbarButtonHelper::getIconSize (int height) const
{
    // A negative id takes the large size at every height; only other ids grow by 5 on tall
    // buttons.
    if (iconId < 0)
        return largeIconSize;

    return smallIconSize + (height >= toolbarButtonTallHeight ? 5.0f : 0.0f);
}

AuditionToolbarButtonHelper::Layout AuditionToolbarButtonHelper::getLayout (int width, int height,
                                                                            bool isLit) const
{
    Layout layout;
    auto area = juce::Rectangle<int> (0, 0, juce::jmax (0, width), juce::jmax (0, height));
    const auto side = (float)juce::roundToInt (getIconSize (height));
    const auto grow = isLit ? 1.0f : 0.0f;

    // A button too narrow for text, or without any, shows its icon in the middle. If it has no
    // icon either, the layout stays empty and only the background and the toggle line can appear.
    if (width > toolbarButtonNarrowestWithText && labelText.isNotEmpty())
    {
        layout.showsText = true;

        if (hasIcon())
        {
            // The icon sits in a square at the right end. For a button of 80 x 20 and an icon side
            // of 12, the square starts at 60 and the icon at (64, 5), or at (63, 4) with side 14
            // when lit.
            const auto u = juce::jmin (area.getWidth(), area.getHeight());
            const auto square = area.getRight() - u;
            layout.iconArea =
                juce::Rectangle<float> ((float)square + ((float)u - side) / 2.0f,
                                        ((float)area.getHeight() - side) / 2.0f + 1.0f, side, side)
                    .expanded (grow);

            // The text gets what the icon square, the gap and the left inset leave over. Each cut
            // is capped at the remaining width, so a tight button ends with an empty text area and
            // not a negative one.
            area.removeFromRight (u);
            area.removeFromRight (juce::jmin (area.getWidth(), gap));
            area.removeFromLeft (juce::jmin (area.getWidth(), height < toolbarButtonTallHeight ? 6 : 11));
        }

        layout.textArea = area;
    }
    else if (hasIcon())
    {
        layout.iconArea = area.toFloat().withSizeKeepingCentre (side, side).expanded (grow);
    }

    return layout;
}

//==============================================================================
AuditionPlayerToolbarButton::AuditionPlayerToolbarButton (const juce::String& buttonText, int buttonIconId)
    : juce::Button (buttonText), AuditionToolbarButtonHelper (buttonText, buttonIconId)
{
}

void AuditionPlayerToolbarButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    const auto lit = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown;
    fillToolbarButtonBackground (g, lit);

    const auto layout = getLayout (getWidth(), getHeight(), lit);
    g.setColour (SvColours::editorToolbarFg);
    g.setFont (toolbarWidgetFont (lit));

    if (layout.showsText)
    {
        const auto justification =
            hasIcon() ? juce::Justification::centredLeft : juce::Justification::centred;

        // Low buttons cut off text that is too long. Tall ones wrap it to at most two lines, and
        // the scale of 1.0 keeps the letters from being squeezed.
        if (getHeight() < toolbarButtonTallHeight)
            g.drawText (labelText, layout.textArea, justification, false);
        else
            g.drawFittedText (labelText, layout.textArea, justification, 2, 1.0f);
    }

    if (hasIcon() && !layout.iconArea.isEmpty())
        drawIconFontGlyphAtSize (g, getIconId(), layout.iconArea, SvColours::editorToolbarFg);

    // Drawn last, so the line marking the on state lies over text and icon.
    if (getToggleState())
    {
        g.setColour (SvColours::editorToolbarFg);
        g.fillRect (0, getHeight() - 2, getWidth(), 2);
    }
}

//==============================================================================
AuditionPlayerToolbarButtonWithDropDown::AuditionPlayerToolbarButtonWithDropDown (
    const juce::String& initialText)
    : juce::Button (initialText)
{
}

void AuditionPlayerToolbarButtonWithDropDown::paintButton (juce::Graphics& g,
                                                           bool shouldDrawButtonAsHighlighted,
                                                           bool shouldDrawButtonAsDown)
{
    const auto lit = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown;
    fillToolbarButtonBackground (g, shouldDrawButtonAsHighlighted);
    g.setColour (SvColours::editorToolbarFg);
    g.setFont (toolbarWidgetFont (lit));
    // The text is read at each paint, so a changed button text needs no copy here. The inset of 2
    // on the left moves the middle right by 1: at width 60 the text is centred on 31.
    g.drawText (getButtonText(), juce::Rectangle<int> (2, 0, juce::jmax (0, getWidth() - 2), getHeight()),
                juce::Justification::centred, false);
}
