/*
 * Turns font family names into typefaces made from font data compiled into the program, and draws
 * single icon glyphs. A text font is reduced to a weight slot, which picks a face from a holder
 * shared through juce::SharedResourcePointer. Icon faces are function-local statics instead and
 * need no holder. drawIconGlyph() fills a glyph's outline, so it can leave out missing glyphs,
 * while drawIconFontGlyph() draws ordinary text.
 */
#include "sv_fonts.h"

#include <sv_font_data.h>

namespace
{
juce::Typeface::Ptr makeTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t)size);
}

/** Regular, Medium, SemiBold and Bold become 0 to 3; a bold font without a named weight is Bold. */
int weightSlotFor (const juce::Font& font)
{
    // Lower case makes the tests below ignore case, so "SemiBold" and "semibold" give the same
    // slot.
    const auto style = font.getTypefaceStyle().toLowerCase();

    // Must come before the bold test, because "semibold" contains "bold" and would otherwise end
    // in slot 3.
    if (style.contains ("semibold") || style.contains ("semi bold"))
        return 2;

    if (style.contains ("bold") || font.isBold())
        return 3;

    if (style.contains ("medium"))
        return 1;

    // Everything else counts as Regular, including "Light", "Italic" and an empty style.
    return 0;
}
} // namespace

//==============================================================================
SegmentFontHolder::SegmentFontHolder()
    : typeface (makeTypeface (SvFontData::DSEG14ClassicRegular_ttf, SvFontData::DSEG14ClassicRegular_ttfSize))
{
}

SegmentFontHolder::~SegmentFontHolder() = default;

//==============================================================================
MontserratFontHolder::MontserratFontHolder()
{
    typefaces[0] = makeTypeface (SvFontData::InterRegular_otf, SvFontData::InterRegular_otfSize);
    typefaces[1] = makeTypeface (SvFontData::InterMedium_otf, SvFontData::InterMedium_otfSize);
    typefaces[2] = makeTypeface (SvFontData::InterSemiBold_otf, SvFontData::InterSemiBold_otfSize);
    typefaces[3] = makeTypeface (SvFontData::InterBold_otf, SvFontData::InterBold_otfSize);
}

MontserratFontHolder::~MontserratFontHolder()
{
    // Gives up only this holder's references; a face that someone else still holds through a Ptr
    // stays alive.
    for (int i = 3; i >= 0; --i)
        typefaces[i] = nullptr;
}

juce::Typeface::Ptr MontserratFontHolder::getTypeface (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, 4) ? typefaces[slot] : nullptr;
}

//==============================================================================
RobotoFontHolder::RobotoFontHolder()
{
    // These slots do not follow weightSlotFor(), where Regular is 0 and SemiBold is 2.
    // findEmbeddedTypeface() translates between the two, so a change here needs a matching change
    // in its switch.
    typefaces[1] = makeTypeface (SvFontData::RobotoMedium_ttf, SvFontData::RobotoMedium_ttfSize);
    typefaces[2] = makeTypeface (SvFontData::RobotoRegular_ttf, SvFontData::RobotoRegular_ttfSize);
    typefaces[3] = makeTypeface (SvFontData::RobotoBold_ttf, SvFontData::RobotoBold_ttfSize);
}

RobotoFontHolder::~RobotoFontHolder()
{
    for (int i = 3; i >= 0; --i)
        typefaces[i] = nullptr;
}

juce::Typeface::Ptr RobotoFontHolder::getTypeface (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, 4) ? typefaces[slot] : nullptr;
}

//==============================================================================
ArialFontHolder::ArialFontHolder()
    : regularFace (
          makeTypeface (SvFontData::LiberationSansRegular_ttf, SvFontData::LiberationSansRegular_ttfSize)),
      boldFace (makeTypeface (SvFontData::LiberationSansBold_ttf, SvFontData::LiberationSansBold_ttfSize))
{
}

ArialFontHolder::~ArialFontHolder() = default;

//==============================================================================
juce::Typeface::Ptr findEmbeddedTypeface (const juce::Font& font)
{
    // The family comparisons below are exact and case-sensitive: "roboto" matches nothing and
    // gives null.
    const auto family = font.getTypefaceName();
    const int slot = weightSlotFor (font);

    if (family == "Roboto")
    {
        // Creates the holder if nobody has one yet. If this is the only pointer to it, the holder
        // goes again on return and the next call builds its faces anew; the returned Ptr keeps the
        // chosen face alive either way.
        juce::SharedResourcePointer<RobotoFontHolder> roboto;

        // Roboto has no SemiBold; Regular lives in slot 2.
        switch (slot)
        {
            case 1:
                return roboto->getTypeface (1);
            // SemiBold takes the nearest heavier face, so weight slots 2 and 3 both give Bold.
            case 2:
            case 3:
                return roboto->getTypeface (3);
            default:
                return roboto->getTypeface (2);
        }
    }

    if (family == "Montserrat")
    {
        juce::SharedResourcePointer<MontserratFontHolder> montserrat;
        return montserrat->getTypeface (slot);
    }

    if (family == "DSEG14 Classic")
    {
        // The weight slot is ignored here: the family has a single face, so a bold font gets it
        // too.
        juce::SharedResourcePointer<SegmentFontHolder> segment;
        return segment->getTypeface();
    }

    if (family == "Arial")
    {
        juce::SharedResourcePointer<ArialFontHolder> arial;
        // Two faces serve four weights: slots 0 and 1 give Regular, 2 and 3 give Bold.
        return arial->getTypeface (slot >= 2);
    }

    return nullptr;
}

//==============================================================================
juce::Typeface::Ptr getIconTypefaceSolid()
{
    // Made on the first call. The static Ptr keeps one reference, so the face outlives whatever
    // callers do with theirs.
    static const juce::Typeface::Ptr face =
        makeTypeface (SvFontData::forkawesomewebfont_ttf, SvFontData::forkawesomewebfont_ttfSize);
    return face;
}

juce::Typeface::Ptr getIconTypefaceRegular()
{
    return getIconTypefaceSolid();
}

juce::Typeface::Ptr getIconTypefaceLight()
{
    return getIconTypefaceSolid();
}

juce::Typeface::Ptr getIconTypeface (int style)
{
    switch (style)
    {
        case 1:
            return getIconTypefaceRegular();
        case 2:
            return getIconTypefaceLight();
        default:
            return getIconTypefaceSolid();
    }
}

juce::Typeface::Ptr getFontAwesome4Typeface()
{
    static const juce::Typeface::Ptr face =
        makeTypeface (SvFontData::FontAwesome_otf, SvFontData::FontAwesome_otfSize);
    return face;
}

namespace
{
juce::Path getRawGlyphOutline (juce::Typeface& typeface, juce::juce_wchar codePoint)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (codePoint), glyphs, offsets);

    juce::Path outline;

    // The size test also guards glyphs[0] when no glyph came back. A code point that yields
    // several glyphs counts as having no outline.
    if (glyphs.size() != 1 || !typeface.getOutlineForGlyph (glyphs[0], outline))
        return {};

    return outline;
}
} // namespace

juce::Path getIconGlyphOutline (juce::Typeface& typeface, juce::juce_wchar codePoint)
{
    auto outline = getRawGlyphOutline (typeface, codePoint);

    // FreeType maps every code point a face lacks to the face's glyph 0, which is usually a box;
    // U+FFFF is a non-character that no font maps, so its outline is that box.
    if (outline.isEmpty() || outline == getRawGlyphOutline (typeface, 0xffff))
        return {};

    return outline;
}

void drawIconGlyph (juce::Graphics& g, juce::juce_wchar codePoint, juce::Rectangle<float> area, int style)
{
    // An area of 40 by 24 gives a square of side 24 around the same centre.
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    const auto square = juce::Rectangle<float> (side, side).withCentre (area.getCentre());

    auto typeface = getIconTypeface (style);

    if (typeface == nullptr)
        return;

    auto outline = getIconGlyphOutline (*typeface, codePoint);

    if (outline.isEmpty())
        return;

    // The outline has font height 1, so scaling by the side makes the font height equal to the
    // square's side. The glyph's own bounds are not fitted, so a very wide glyph can reach past
    // the square.
    outline.applyTransform (juce::AffineTransform::scale (side));
    // Measured after scaling, and from the drawn shape rather than the font's advance or baseline,
    // so the visible icon is what ends up centred. With the square's centre at (20, 12) and the
    // glyph's at (10, -8), the shift is (10, 20).
    const auto centre = outline.getBounds().getCentre();
    outline.applyTransform (juce::AffineTransform::translation (square.getCentre() - centre));
    g.fillPath (outline);
}

void drawIconFontGlyph (juce::Graphics& g, juce::juce_wchar codePoint, juce::Rectangle<float> area)
{
    const juce::Graphics::ScopedSaveState saved (g);

    juce::Font font (getFontAwesome4Typeface());
    font.setHeight (area.getHeight());
    g.setFont (font);
    // The last argument turns the ellipsis off, so a narrow area never shows dots in place of the
    // icon.
    g.drawText (juce::String::charToString (codePoint), area, juce::Justification::centred, false);
}
