/*
 * Draws and measures the tag chips, completion rows and icons of the search box. A tag's stored
 * colour number is looked up in a palette to find a scheme colour, computeChipColours() turns that
 * into a set of chip colours for a style, and drawChip() paints with them. Chip widths are cached
 * per tag; a change in the tag catalogue only raises a counter, and the next width request
 * compares it and empties the cache. Tags missing from the catalogue get an empty name and the
 * colour of unknown tags.
 */
#include "sv_app_tag_look_and_feel.h"

#include "sv_search_box.h"
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <ui/sv_icon_glyphs.h>

#include <array>
#include <cmath>

namespace
{
/** One entry of the tag palette: the colour number a tag record stores and the scheme colour
    it is drawn in.
*/
struct TagPaletteEntry
{
    // Serves as a lookup key and is compared exactly, alpha included; it is not the colour
    // painted.
    juce::uint32 colourNumber;
    // Points at the scheme's colour instead of copying it, so a changed scheme colour shows at the
    // next lookup.
    juce::Colour* schemeColour;
};

const std::array<TagPaletteEntry, 8>& getTagPalette()
{
    // The position in this list is the palette index that the index functions below hand out and
    // accept, so reordering entries changes what an index means.
    static const std::array<TagPaletteEntry, 8> palette{{
        {0xffffb4a1, &SvColours::tagInstrument},
        {0xfff883ff, &SvColours::tagGenre},
        {0xff83e8ff, &SvColours::tagFormat},
        {0xff21bbef, &SvColours::tagLabelAndKey},
        {0xff50e3c2, &SvColours::tagContentType},
        {0xffdee350, &SvColours::tagUser0},
        {0xff000001, &SvColours::tagUser1},
        {0xff000002, &SvColours::tagUser2},
    }};

    return palette;
}

constexpr int tagLookAndFeelLongNameLimit = 18;
constexpr float tagLookAndFeelChipFontHeight = 13.0f;
constexpr float tagLookAndFeelRowFontHeight = 14.0f;
constexpr juce::uint8 tagLookAndFeelHoverStrikeAlpha = 102;

// These code points lie in Unicode's private use area, so they show as icons only in a font that
// defines them.
constexpr juce::juce_wchar heartGlyph = 0xf004;
constexpr juce::juce_wchar checkGlyph = 0xf00c;
constexpr juce::juce_wchar magnifierGlyph = 0xf002;
constexpr juce::juce_wchar caretDownGlyph = 0xf0d7;

juce::Font getTagChipFont()
{
    return juce::Font (tagLookAndFeelChipFontHeight, juce::Font::plain);
}

/** The width of a chip's text, rounded up, with the chip's margins. */
int measureTagChipText (const juce::String& text)
{
    // A text 50.3 pixels wide becomes 51 + 12 = 63, which leaves 6 pixels on either side once the
    // text is centred.
    return (int)std::ceil (getTagChipFont().getStringWidthFloat (text)) + 12;
}

juce::Font getCompletionHeaderFont()
{
    // The embedded face is not known to the system by name, so it is handed to the font directly
    // rather than left to whichever look and feel happens to be installed.
    if (auto bold = findEmbeddedTypeface (juce::Font ("Montserrat", "Bold", tagLookAndFeelRowFontHeight)))
        return juce::Font (bold).withHeight (tagLookAndFeelRowFontHeight).withHorizontalScale (1.0f);

    // Used when the embedded typeface is not found; the height stays the same, so rows keep their
    // proportions.
    return juce::Font (tagLookAndFeelRowFontHeight, juce::Font::bold);
}

/** The colour with each of red, green and blue scaled, alpha kept. */
juce::Colour scaleColourChannels (juce::Colour colour, float factor)
{
    // The product is truncated, then limited so that a factor above 1 cannot wrap around in 8
    // bits. With a factor of 5/7, 255 becomes 182.
    const auto scale = [factor] (juce::uint8 channel)
    { return (juce::uint8)juce::jlimit (0, 255, (int)((float)channel * factor)); };

    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()),
                         colour.getAlpha());
}
} // namespace

//==============================================================================
SvTagLookAndFeel::SvTagLookAndFeel (svsdk::TagManager& manager, SimpleMessageManager& messageBus)
    : tagManager (manager),
      coloursChangedHandler (messageBus, [] { juce::ImageCache::releaseUnusedImages(); })
{
    // The manager is held by reference and must outlive this object, because the destructor calls
    // it again.
    tagManager.addListener (this);
}

SvTagLookAndFeel::~SvTagLookAndFeel()
{
    // Without this the manager would keep a pointer to a destroyed listener and call it at the
    // next catalogue change.
    tagManager.removeListener (this);
}

// Touches only the counter and leaves the width map alone; getTagTextWidth() does the clearing
// when it next runs.
void SvTagLookAndFeel::tagsChanged()
{
    // A rename or a new catalogue changes the texts the widths were measured for.
    ++catalogueChanges;
}

//==============================================================================
juce::Colour SvTagLookAndFeel::tagColourFromNumber (juce::uint32 colourNumber)
{
    for (const auto& entry : getTagPalette())
        if (entry.colourNumber == colourNumber)
            return *entry.schemeColour;

    // Reached by any number outside the palette, including the 0 that tagColourForTag() passes for
    // null and missing tags.
    return SvColours::tagUnknown;
}

juce::Colour SvTagLookAndFeel::tagColourForTag (const juce::Uuid& tag) const
{
    // Text chips ask for the null tag; neither it nor a deleted tag is worth a report while
    // painting, and both take the colour of unknown tags.
    if (tag.isNull() || !tagManager.containsTag (tag))
        return tagColourFromNumber (0);

    return tagColourFromNumber (tagManager.getTag (tag).colour.getARGB());
}

int SvTagLookAndFeel::paletteIndexForColourNumber (juce::uint32 colourNumber)
{
    const auto& palette = getTagPalette();

    for (size_t i = 0; i < palette.size(); ++i)
        if (palette[i].colourNumber == colourNumber)
            return (int)i;

    // One past the last index stands for a number outside the palette.
    // colourNumberForPaletteIndex() does not turn it back into the original number, so such a
    // number does not survive the round trip.
    return (int)palette.size();
}

juce::uint32 SvTagLookAndFeel::colourNumberForPaletteIndex (int paletteIndex)
{
    const auto& palette = getTagPalette();

    // Tested while the index is still signed, since a negative value cast to size_t would become
    // huge. The number returned here is not in the palette, so tagColourForPaletteIndex() ends up
    // with the unknown colour.
    if (paletteIndex < 0 || paletteIndex >= (int)palette.size())
        return 0xffff69b4;

    return palette[(size_t)paletteIndex].colourNumber;
}

juce::Colour SvTagLookAndFeel::tagColourForPaletteIndex (int paletteIndex)
{
    return tagColourFromNumber (colourNumberForPaletteIndex (paletteIndex));
}

//==============================================================================
SvTagLookAndFeel::TagChipColours SvTagLookAndFeel::computeChipColours (const juce::Uuid& tag, int style) const
{
    const auto normalFg = SvColours::tagNormalFg;
    const auto transparent = juce::Colour (0x00000000);

    switch (style)
    {
        case 0:
        {
            // This style ignores the tag and the colourTags setting, and derives everything from
            // the normal text colour.
            const auto strong = normalFg.withMultipliedBrightness (0.75f);
            const auto dark = normalFg.withMultipliedBrightness (0.225f);
            return {strong, strong, dark, dark};
        }

        // The null tag is what chips of free text and other terms draw with: they take the
        // uncoloured look rather than the colour of an unknown tag (a warning magenta).
        case 1:
        // Excluded tags get the same colours as included ones; what sets them apart is the strike
        // that drawTag() asks drawChip() to add.
        case 3:
            if (colourTags && !tag.isNull())
            {
                const auto tagColour = tagColourForTag (tag);
                return {normalFg, tagColour.contrasting (0.8f), tagColour, transparent};
            }

            return {normalFg, normalFg, SvColours::tagNormalBg, transparent};

        case 2:
            if (colourTags && !tag.isNull())
            {
                // An alpha of 128 out of 255 is about half, which lets the background show
                // through. The text colour is derived from this faded colour.
                const auto faded = tagColourForTag (tag).withAlpha ((juce::uint8)128);
                const auto text = faded.contrasting (0.8f);
                return {text, text, faded, transparent};
            }
            else
            {
                const auto fadedFg = normalFg.withAlpha ((juce::uint8)128);
                return {fadedFg, fadedFg, SvColours::tagNormalBg, transparent};
            }

        // An unlisted style gives a fully transparent set, so callers still get defined colours.
        default:
            return {transparent, transparent, transparent, transparent};
    }
}

//==============================================================================
void SvTagLookAndFeel::drawChip (juce::Graphics& g, juce::Rectangle<float> chipBounds,
                                 juce::Rectangle<float> textBounds, const juce::String& text,
                                 const TagChipColours& colours, bool highlighted, bool strike,
                                 bool hoverStrike)
{
    // The outline is 1 pixel wide and centred on the edge of this rectangle, so the inset keeps it
    // within the chip's bounds. A 30 by 18 chip gives 28 by 16, and jmax stops very small chips
    // from going negative.
    const juce::Rectangle<float> inner (chipBounds.getX() + 1.0f, chipBounds.getY() + 1.0f,
                                        juce::jmax (chipBounds.getWidth() - 2.0f, 0.0f),
                                        juce::jmax (chipBounds.getHeight() - 2.0f, 0.0f));

    g.setColour (highlighted ? colours.fill.contrasting (0.1f) : colours.fill);
    g.fillRoundedRectangle (inner, 2.0f);
    g.setColour (colours.outline);
    g.drawRoundedRectangle (inner, 2.0f, 1.0f);

    const auto textColour = highlighted ? colours.text.withMultipliedBrightness (0.7f) : colours.text;
    g.setColour (textColour);
    g.setFont (getTagChipFont());
    // The last argument turns off the ellipsis, so a text that is too long is not shortened with
    // dots.
    g.drawText (text, textBounds, juce::Justification::centred, false);

    const auto middle = textBounds.getY() + textBounds.getHeight() / 2.0f;
    // Rises from left to right because y grows downwards: with the middle at 10, the line runs
    // from 12 on the left to 8 on the right.
    const juce::Line<float> stroke (textBounds.getX() + 2.0f, middle + 2.0f, textBounds.getRight() - 2.0f,
                                    middle - 2.0f);

    // A real strike comes first and uses the text colour still set from above. Otherwise a faint
    // line appears while the mouse is over a chip that allows it, at alpha 102 of 255, or 40
    // percent.
    if (strike)
    {
        g.drawLine (stroke, 1.6f);
    }
    else if (highlighted && hoverStrike)
    {
        g.setColour (colours.text.withAlpha (tagLookAndFeelHoverStrikeAlpha));
        g.drawLine (stroke, 1.6f);
    }
}

void SvTagLookAndFeel::drawTag (juce::Graphics& g, juce::Rectangle<float> bounds,
                                juce::Rectangle<float> textArea, const juce::Uuid& tag, bool isMouseOver,
                                int state, bool isIncludedAndToggleable, bool isChip)
{
    // State 2 (only some of the selected items have the tag) draws faded; every other state but
    // the excluded one draws coloured.
    const auto style = state == 3 ? 3 : (state == 2 ? 2 : 1);
    // State 3 selects both the style and the permanent strike. The toggle flag only controls the
    // faint strike drawn under the mouse.
    drawChip (g, bounds, textArea, getTagName (tag, isChip), computeChipColours (tag, style), isMouseOver,
              style == 3, isIncludedAndToggleable);
}

void SvTagLookAndFeel::drawAdditionalTag (juce::Graphics& g, juce::Rectangle<float> bounds,
                                          juce::Rectangle<float> textArea, const juce::String& text,
                                          bool isMouseOver, int style)
{
    // The style has no effect: the null tag with style 1 always gives the uncoloured look.
    juce::ignoreUnused (style);
    drawChip (g, bounds, textArea, text, computeChipColours (juce::Uuid::null(), 1), isMouseOver, false,
              false);
}

void SvTagLookAndFeel::drawHeartChip (juce::Graphics& g, juce::Rectangle<float> chipBounds,
                                      juce::Rectangle<float> textBounds, bool highlighted)
{
    const auto colours = computeChipColours (juce::Uuid::null(), 1);
    // Drawn with an empty text and before the heart, since the chip's fill would otherwise cover
    // the glyph.
    drawChip (g, chipBounds, textBounds, {}, colours, highlighted, false, false);

    // The glyph is a square sized by the height and centred across the width. For a text area 40
    // by 20 at x 0, the side is 12 and x is 4 + (32 - 12) / 2 = 14, leaving 14 pixels on each
    // side.
    const auto side = juce::jmax (textBounds.getHeight() - 8.0f, 0.0f);
    const auto x = textBounds.getX() + 4.0f + (juce::jmax (textBounds.getWidth() - 8.0f, 0.0f) - side) / 2.0f;
    const auto y = textBounds.getY() + 4.0f;

    g.setColour (highlighted ? colours.text.withMultipliedBrightness (0.7f) : colours.text);
    drawIconGlyphCached (g, heartGlyph, {x, y, side, side});
}

void SvTagLookAndFeel::drawCrossMark (juce::Graphics& g, juce::Rectangle<int> bounds, bool highlighted,
                                      bool fullSize)
{
    // The full-size cross takes its side from the width alone and is then centred vertically, so
    // an area 12 wide and 16 high puts it 2 pixels down. The small cross is 6 pixels whatever the
    // area.
    const auto side = fullSize ? bounds.getWidth() : 6;
    const auto x = (float)(bounds.getX() + (bounds.getWidth() - side) / 2);
    const auto y = (float)(bounds.getY() + (bounds.getHeight() - side) / 2);
    const auto s = (float)side;

    juce::Path cross;
    cross.addLineSegment ({x, y, x + s, y + s}, 0.5f);
    cross.addLineSegment ({x + s, y, x, y + s}, 0.5f);

    if (fullSize)
    {
        const auto clear = SvColours::mainToolbarSearchTextClear;
        g.setColour (highlighted ? clear.contrasting (0.3f) : clear);
    }
    else
    {
        // Alpha 191 of 255 is about 75 percent, so the cross becomes fully opaque when
        // highlighted.
        g.setColour (SvColours::tagCloseButton.withAlpha ((juce::uint8) (highlighted ? 255 : 191)));
    }

    // Each bar is already a thin shape 0.5 wide, and stroking its outline widens it by the
    // stroke's thickness: about 1 pixel in all normally and 1.5 when highlighted.
    g.strokePath (cross, juce::PathStrokeType (highlighted ? 1.0f : 0.5f));
}

void SvTagLookAndFeel::drawTagCloseButton (juce::Graphics& g, juce::Rectangle<int> area, bool isHighlighted,
                                           bool isDown)
{
    // A pressed button looks the same as one under the mouse.
    drawCrossMark (g, area, isHighlighted || isDown, false);
}

//==============================================================================
int SvTagLookAndFeel::getAdditionalTagTextWidth (const juce::String& text, int height)
{
    // The chip font has a fixed height, so the width does not depend on the height of the chip.
    juce::ignoreUnused (height);
    return measureTagChipText (text);
}

int SvTagLookAndFeel::getTagTextWidth (const juce::Uuid& tag, int height, bool withContext)
{
    // The counter is read once and that value is stored, so a change arriving while a width is
    // being measured is still noticed at the next call. The whole cache goes because the counter
    // does not say which tags changed.
    if (const auto changes = catalogueChanges.load(); changes != widthsMeasuredAt)
    {
        chipWidths.clear();
        widthsMeasuredAt = changes;
    }

    // The context flag sits in bit 8 above the low 8 bits of the height, so height 20 with context
    // gives 256 + 20 = 276. Heights 256 apart share a key, which does not matter while the
    // measured width is independent of the height.
    const auto key = ((juce::uint32) (withContext ? 1 : 0) << 8) | ((juce::uint32)height & 255u);
    auto& widths = chipWidths[tag];
    const auto found = widths.find (key);

    if (found != widths.end())
        return found->second;

    // A tag missing from the catalogue has an empty name, so only the margins count and the width
    // is 12.
    const auto width = measureTagChipText (getTagName (tag, withContext));
    widths[key] = width;
    return width;
}

juce::String SvTagLookAndFeel::getTagName (const juce::Uuid& tag, bool withContext)
{
    // The name is the same with or without context, so the two cache entries of getTagTextWidth()
    // hold equal widths.
    juce::ignoreUnused (withContext);

    // Asked on every repaint: a tag the catalogue lost shows an empty chip rather than being
    // reported again each time.
    if (!tagManager.containsTag (tag))
        return {};

    return tagManager.getTag (tag).name;
}

bool SvTagLookAndFeel::isTagBefore (const juce::Uuid& a, const juce::Uuid& b)
{
    // Tags the catalogue lacks go after all others, all equal among themselves: leaving them
    // unordered against every tag would not be a strict weak order, and a sort could then
    // misbehave.
    const auto knowsA = tagManager.containsTag (a);
    const auto knowsB = tagManager.containsTag (b);

    // With only a known the answer is true, and with only b known it is false, so the known tag
    // sorts first whichever way round a sort asks.
    if (knowsA != knowsB)
        return knowsA;

    return knowsA && tagManager.getTagSortOrder (a) < tagManager.getTagSortOrder (b);
}

bool SvTagLookAndFeel::isTagNameLong (const juce::Uuid& tag, bool withContext)
{
    // 18 characters are not yet long, 19 are. A tag missing from the catalogue has an empty name
    // and is never long.
    return getTagName (tag, withContext).length() > tagLookAndFeelLongNameLimit;
}

//==============================================================================
juce::Colour SvTagLookAndFeel::getAccentColour()
{
    return SvColours::searchCompleteHighlightBg;
}

juce::Colour SvTagLookAndFeel::getTypeaheadBackgroundColour()
{
    return SvColours::searchCompleteBg;
}

juce::Colour SvTagLookAndFeel::getTypeaheadTextColour()
{
    return SvColours::searchCompleteFg;
}

// Splits the text at its first double quote, so a row reading tag:"Deep House" shows tag: in a
// contrasting shade followed by Deep House in the plain text colour. All quotes are dropped, and
// empty parts are not appended.
juce::AttributedString SvTagLookAndFeel::makeCompletionText (const juce::String& text, const juce::Font& font,
                                                             juce::Colour textColour)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centredLeft);
    attributed.setWordWrap (juce::AttributedString::none);

    const auto quote = text.indexOfChar ('"');

    if (quote < 0)
    {
        if (text.isNotEmpty())
            attributed.append (text, font, textColour);

        return attributed;
    }

    const auto prefix = text.substring (0, quote);
    const auto rest = text.substring (quote).removeCharacters ("\"");

    if (prefix.isNotEmpty())
        attributed.append (prefix, font, textColour.contrasting (0.3f));

    if (rest.isNotEmpty())
        attributed.append (rest, font, textColour);

    return attributed;
}

void SvTagLookAndFeel::drawSearchBoxMenuItem (juce::Graphics& g, const svsdk::SearchBoxMenuItem& item,
                                              juce::Rectangle<int> bounds, bool isSelected)
{
    using Item = svsdk::SearchBoxMenuItem;

    // Only toggle rows carry a tick; they never show as selected, their tick says their state.
    const auto hasTick = item.kind == Item::toggleKind && item.isTicked != nullptr;

    juce::Colour background, textColour;

    // Selection is tested before the header flag, so a selected header takes the highlight colours
    // while keeping its bold font.
    if (isSelected && !hasTick)
    {
        background = SvColours::searchCompleteHighlightBg;
        textColour = SvColours::searchCompleteHighlightFg;
    }
    else if (item.isHeader)
    {
        background = SvColours::searchCompleteHeaderBg;
        textColour = SvColours::searchCompleteHeaderFg;
    }
    else
    {
        background = SvColours::searchCompleteBg;
        textColour = SvColours::searchCompleteFg;
    }

    const auto font = item.isHeader ? getCompletionHeaderFont() : juce::Font (tagLookAndFeelRowFontHeight);

    g.setColour (background);
    g.fillRect (bounds);

    if (hasTick)
    {
        // hasTick is true only when the callback is set, so this call has a target. The state is
        // asked for afresh at every paint.
        if (item.isTicked())
        {
            // The two extra spaces are the gap between the text and the tick. The 5 added to the
            // tick's x below must equal the left margin of the text area further down, or the tick
            // would drift from the text's end.
            const auto textWidth = (int)std::ceil (font.getStringWidthFloat (item.text + "  "));
            // A row 24 pixels high gives a tick of 16, with 4 pixels above and below.
            const auto side = (float)juce::jmax (bounds.getHeight() - 8, 0);
            g.setColour (textColour);
            drawIconGlyphCached (
                g, checkGlyph,
                {(float)(bounds.getX() + 5 + textWidth), (float)(bounds.getY() + 4), side, side});
        }
        else
        {
            // An option that is off reads dimmed.
            textColour = scaleColourChannels (textColour, 5.0f / 7.0f);
        }
    }

    // A tag row shows its chip in place of the item's text and returns early. With a null uuid it
    // falls through and is drawn as plain text.
    if (item.kind == Item::tagKind && !item.tagUuid.isNull())
    {
        // Measured with the same font that drawChip() uses, so the name fits inside the chip with
        // its margins.
        const auto width = (float)juce::jmax (getTagTextWidth (item.tagUuid, bounds.getHeight(), false), 0);
        const juce::Rectangle<float> chip ((float)bounds.getX(), (float)bounds.getY(), width,
                                           (float)bounds.getHeight());
        // Style 3 also turns on the strike in the call below, which marks the tag as excluded.
        const auto style = item.isExclude ? 3 : 1;
        drawChip (g, chip, chip, getTagName (item.tagUuid, false), computeChipColours (item.tagUuid, style),
                  false, style == 3, false);
        return;
    }

    // Leaves 5 pixels on each side, so a row 200 wide gives 190 for text, and a row narrower than
    // 10 gives 0 instead of a negative width.
    const juce::Rectangle<int> textArea (bounds.getX() + 5, bounds.getY(),
                                         juce::jmax (bounds.getWidth() - 10, 0), bounds.getHeight());
    makeCompletionText (item.text, font, textColour).draw (g, textArea.toFloat());
}

void SvTagLookAndFeel::drawSearchBoxMenuBackground (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    g.setColour (SvColours::searchCompleteHeaderBg);
    g.fillRoundedRectangle (bounds.toFloat(), 5.0f);
}

void SvTagLookAndFeel::drawSearchBoxMenuButton (juce::Graphics& g, juce::Rectangle<int> bounds,
                                                bool isHighlighted, const svsdk::SearchBox& searchBox,
                                                bool isEnabled)
{
    // The colour comes from the search box's own style, not from the colour scheme used by the
    // menu rows.
    const auto icon = juce::Colour (searchBox.getStyle().iconColour);
    g.setColour (isHighlighted ? icon.contrasting (0.3f) : icon);

    const juce::Rectangle<float> inner ((float)bounds.getX() + 4.0f, (float)bounds.getY() + 4.0f,
                                        (float)juce::jmax (bounds.getWidth() - 8, 0),
                                        (float)juce::jmax (bounds.getHeight() - 8, 0));
    drawIconGlyphCached (g, magnifierGlyph, inner);

    // The caret is 9 pixels square, with its centre 12 pixels to the right of the magnifier's
    // centre. With an inner area 16 wide at x 4, the caret starts at 4 + 3.5 + 12 = 19.5. A
    // disabled button shows only the magnifier.
    if (isEnabled)
        drawIconGlyphCached (g, caretDownGlyph,
                             {inner.getX() + (inner.getWidth() - 9.0f) / 2.0f + 12.0f,
                              inner.getY() + (inner.getHeight() - 9.0f) / 2.0f, 9.0f, 9.0f});
}
