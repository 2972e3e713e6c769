#include "sv_underlined_text_button.h"

#include "sv_colour_scheme.h"
#include "sv_fonts.h"

namespace
{
juce::Font underlinedButtonFont()
{
    constexpr float height = 16.0f;
    const juce::Font wanted ("Montserrat", "Bold", height);

    // The embedded face is not known to the system by name, so it is handed to the font directly.
    if (auto face = findEmbeddedTypeface (wanted))
        return juce::Font (face).withHeight (height);

    return wanted;
}

float underlinedButtonTextWidth (const juce::AttributedString& text)
{
    juce::TextLayout measure;
    measure.createLayout (text, 1.0e6f);
    return measure.getWidth();
}
} // namespace

UnderlinedTextButton::UnderlinedTextButton (const juce::String& longTextToUse, const juce::String& shortTextToUse,
                                            juce::Justification justificationToUse)
    : juce::Button (longTextToUse), longText (longTextToUse), shortText (shortTextToUse), justification (justificationToUse)
{
}

UnderlinedTextButton::~UnderlinedTextButton() = default;

juce::AttributedString UnderlinedTextButton::makeAttributedText (const juce::String& textToShow) const
{
    const auto colour = greyed               ? SvColours::collectionsSidebarTabTextDisabled
                        : getToggleState()   ? SvColours::collectionsSidebarTabTextUnselected
                                             : SvColours::collectionsSidebarTabTextSelected;

    juce::AttributedString attributed;
    attributed.append (textToShow, underlinedButtonFont(), colour);
    attributed.setJustification (justification);
    attributed.setWordWrap (juce::AttributedString::byWord);
    return attributed;
}

void UnderlinedTextButton::setGreyed (bool shouldBeGreyed)
{
    if (greyed != shouldBeGreyed)
    {
        greyed = shouldBeGreyed;
        repaint();
    }
}

UnderlinedTextButton::Metrics UnderlinedTextButton::getMetrics (int height)
{
    Metrics m;
    const auto above = juce::jmax (height - 5, 0);
    m.underlineHeight = juce::jmin (above, 2);
    m.underlineY = above - m.underlineHeight;
    m.textHeight = above - m.underlineHeight;
    m.textHeight -= juce::jmin (m.textHeight, 2);
    return m;
}

juce::String UnderlinedTextButton::getShownText() const
{
    if ((float)getWidth() < underlinedButtonTextWidth (makeAttributedText (longText)))
        return shortText;

    return longText;
}

juce::Rectangle<float> UnderlinedTextButton::getUnderlineArea (float textWidth) const
{
    const auto m = getMetrics (getHeight());

    if (!getToggleState() || m.underlineHeight <= 0)
        return {};

    const auto width = (float)getWidth();
    float x = 0.0f;

    switch (justification.getFlags())
    {
        case juce::Justification::centredBottom:
            x = (width - textWidth) * 0.5f;
            break;
        case juce::Justification::bottomLeft:
        case juce::Justification::centredLeft:
            x = 0.0f;
            break;
        case juce::Justification::bottomRight:
        case juce::Justification::centredRight:
            x = width - textWidth;
            break;
        default:
            return {};
    }

    return {x, (float)m.underlineY, textWidth, (float)m.underlineHeight};
}

const juce::TextLayout& UnderlinedTextButton::getLayout (const juce::String& textToShow, int width, int height)
{
    const auto attributed = makeAttributedText (textToShow);
    const auto colour = attributed.getAttribute (0).colour;

    if (textToShow != layoutText || width != layoutWidth || height != layoutHeight || colour != layoutColour)
    {
        layout.createLayout (attributed, (float)width, (float)height);
        layout.recalculateSize();
        layoutText = textToShow;
        layoutWidth = width;
        layoutHeight = height;
        layoutColour = colour;
    }

    return layout;
}

void UnderlinedTextButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto m = getMetrics (getHeight());
    const auto& laidOut = getLayout (getShownText(), getWidth(), m.textHeight);

    if (m.textHeight > 0)
        laidOut.draw (g, juce::Rectangle<int> (0, 0, getWidth(), m.textHeight).toFloat());

    const auto underline = getUnderlineArea (laidOut.getWidth());

    if (!underline.isEmpty())
    {
        g.setColour (SvColours::collectionsSidebarTabTextSelected);
        g.fillRect (underline);
    }
}
