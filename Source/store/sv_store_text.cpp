#include "sv_store_text.h"

// Placeholder until markup is stripped.
juce::String stripMarkup (const juce::String& text)
{
    return text;
}

//==============================================================================
juce::String capStoreText (const juce::String& text)
{
    return text.length() > maxStoreTextLength ? text.substring (0, maxStoreTextLength) : text;
}

juce::String firstSentenceOf (const juce::String& text)
{
    const auto stop = text.indexOf (". ");
    return stop > 0 ? text.substring (0, stop + 1) : text;
}

namespace
{
juce::TextLayout layOutStoreText (const juce::Font& font, float width, float height, const juce::String& text,
                                  juce::Colour colour, juce::Justification justification)
{
    juce::AttributedString attributed;
    attributed.setJustification (justification);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, font, colour);

    juce::TextLayout layout;
    layout.createLayout (attributed, juce::jmax (0.0f, width), juce::jmax (0.0f, height));
    return layout;
}
} // namespace

juce::String fitTextToLines (const juce::Font& font, float width, const juce::String& text, int maxLines)
{
    const auto capped = capStoreText (text);
    const auto layout =
        layOutStoreText (font, width, 99999.0f, capped, juce::Colours::black, juce::Justification::topLeft);
    const auto lines = juce::jmax (0, maxLines);

    if (layout.getNumLines() <= lines)
        return capped;

    const auto firstCut = layout.getLine (lines).stringRange.getStart();
    return capped.substring (0, juce::jmax (0, firstCut - 4)) + "...";
}

juce::TextLayout layoutTextWithEllipsis (const juce::Font& font, juce::Rectangle<float> area,
                                         const juce::String& text, juce::Colour colour, int maxLines,
                                         juce::Justification justification)
{
    const auto shown = fitTextToLines (font, area.getWidth(), text, maxLines);
    const auto fits = shown == capStoreText (text); // a shortened text is always shorter
    return layOutStoreText (font, area.getWidth(), fits ? 99999.0f : area.getHeight(), shown, colour,
                            justification);
}
