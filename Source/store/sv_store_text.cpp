/*
 * Turns server text into what a tile can show: markup is stripped, length is capped, and the rest
 * is shortened to a number of lines. layoutTextWithEllipsis() builds on fitTextToLines(), which
 * caps the text before measuring it, so no layout here handles more than the capped length.
 */
#include "sv_store_text.h"

#include <foundation/sv_html_character_references.h>

#include <string>

juce::String stripMarkup (const juce::String& text)
{
    const std::string source = text.toStdString();
    std::string stripped;
    stripped.reserve (source.size());

    // One pass does what removing the first tag again and again would: the text before a
    // removed tag holds no "<", so the next search may start where that tag ended.
    for (std::size_t position = 0;;)
    {
        // The search runs over UTF-8 bytes, where "<" and ">" never occur inside a longer
        // character. "a<b>c</b>d" becomes "acd".
        const auto open = source.find ('<', position);
        const auto close = open == std::string::npos ? std::string::npos : source.find ('>', open + 1);

        if (close == std::string::npos)
        {
            stripped.append (source, position, std::string::npos);
            break;
        }

        stripped.append (source, position, open - position);
        position = close + 1;
    }

    // Decoding comes after the tags are gone, so "&lt;b&gt;" ends up as the visible text "<b>" and
    // is not removed as a tag. Only the first length bytes of the buffer are read from here on.
    const auto length = decodeCharacterReferences (stripped.data(), nullptr);

    // "&#0;" and "&#;" decode to a zero byte, which would end the text where it stands.
    std::string decoded;
    decoded.reserve (length);

    for (std::size_t i = 0; i < length; ++i)
        if (stripped[i] != 0)
            decoded.push_back (stripped[i]);

    return juce::String::fromUTF8 (decoded.data(), (int)decoded.size()).trim();
}

//==============================================================================
juce::String capStoreText (const juce::String& text)
{
    return text.length() > maxStoreTextLength ? text.substring (0, maxStoreTextLength) : text;
}

juce::String firstSentenceOf (const juce::String& text)
{
    const auto stop = text.indexOf (". ");
    // "Warm pads. More" has its stop at 9 and gives "Warm pads."; -1 (none found) and 0 both
    // return the whole text.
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

    // Lines count from 0, so line number "lines" is the first one too many; the check above
    // ensures it exists. If it starts at character 120, 116 characters and the dots remain. With
    // maxLines at 0 or below, a text that has lines becomes just "...".
    const auto firstCut = layout.getLine (lines).stringRange.getStart();
    return capped.substring (0, juce::jmax (0, firstCut - 4)) + "...";
}

juce::TextLayout layoutTextWithEllipsis (const juce::Font& font, juce::Rectangle<float> area,
                                         const juce::String& text, juce::Colour colour, int maxLines,
                                         juce::Justification justification)
{
    const auto shown = fitTextToLines (font, area.getWidth(), text, maxLines);
    // The comparison needs the capped text: a 2500-character text that fits once capped would
    // otherwise count as shortened.
    const auto fits = shown == capStoreText (text); // a shortened text is always shorter
    return layOutStoreText (font, area.getWidth(), fits ? 99999.0f : area.getHeight(), shown, colour,
                            justification);
}
