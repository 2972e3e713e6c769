#include "sv_icon_glyphs.h"

#include "sv_custom_icons.h"
#include "sv_fonts.h"

#include <map>

namespace
{
constexpr float iconGlyphDrawableHeight = 20.0f;

std::unique_ptr<juce::Drawable> makeIconGlyphDrawable (juce::Typeface::Ptr face, juce::juce_wchar codePoint,
                                                       juce::Colour colour)
{
    // A code point the face lacks would show the face's missing-glyph box instead of an icon.
    if (face == nullptr || getIconGlyphOutline (*face, codePoint).isEmpty())
        return nullptr;

    const auto font = juce::Font (face).withHeight (iconGlyphDrawableHeight);
    const auto text = juce::String::charToString (codePoint);

    auto drawable = std::make_unique<juce::DrawableText>();
    drawable->setText (text);
    drawable->setColour (colour);
    drawable->setFont (font, true);
    drawable->setJustification (juce::Justification::centred);

    // As wide as the glyph advances: a narrower box would squash a wide icon, a wider one would
    // shrink it when the drawable is fitted into its place.
    drawable->setBoundingBox (
        juce::Rectangle<float> (font.getStringWidthFloat (text), iconGlyphDrawableHeight));
    return drawable;
}
} // namespace

//==============================================================================
std::unique_ptr<juce::Drawable> createIconGlyphDrawable (juce::juce_wchar codePoint, juce::Colour colour)
{
    return makeIconGlyphDrawable (getFontAwesome4Typeface(), codePoint, colour);
}

std::unique_ptr<juce::Drawable> SolidIconFace::createIconGlyphDrawable (juce::juce_wchar codePoint,
                                                                        juce::Colour colour)
{
    return makeIconGlyphDrawable (getIconTypefaceSolid(), codePoint, colour);
}

std::unique_ptr<juce::Drawable> createIconDrawable (int iconId, juce::Colour colour)
{
    auto* icons = SvCustomIcons::getInstance();
    return icons != nullptr ? createIconDrawable (*icons, iconId, colour) : nullptr;
}

std::unique_ptr<juce::Drawable> createIconDrawable (const SvCustomIcons& icons, int iconId, juce::Colour colour)
{
    const auto drawable = icons.getDrawable (iconId);

    if (drawable == nullptr)
        return nullptr;

    auto copy = drawable->createCopy();
    copy->replaceColour (juce::Colours::black, colour);

    // The picture's canvas (an SVG's view box) is fitted, as SvCustomIcons::drawIcon() fits it,
    // so that the icons of a set keep their proportions to each other.
    auto canvas = copy->getDrawableBounds();

    if (auto* composite = dynamic_cast<juce::DrawableComposite*> (copy.get()))
        if (!composite->getContentArea().isEmpty())
            canvas = composite->getContentArea();

    if (!canvas.isEmpty())
        copy->setTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                .getTransformToFit (canvas, {0.0f, 0.0f, 20.0f, 20.0f}));

    return copy;
}

//==============================================================================
void drawIconGlyphCached (juce::Graphics& g, juce::juce_wchar codePoint, juce::Rectangle<float> area)
{
    // Outlines in font units, by code point; an empty path stands for "no glyph", so a missing
    // code point is looked up only once too.
    static juce::CriticalSection cacheLock;
    static std::map<juce::juce_wchar, juce::Path> cache;

    juce::Path outline;

    {
        const juce::ScopedLock sl (cacheLock);
        auto found = cache.find (codePoint);

        if (found == cache.end())
        {
            auto face = getIconTypeface (0);
            auto glyph = face != nullptr ? getIconGlyphOutline (*face, codePoint) : juce::Path();
            found = cache.emplace (codePoint, std::move (glyph)).first;
        }

        outline = found->second;
    }

    if (outline.isEmpty())
        return;

    // The same steps as drawIconGlyph(), so both draw the same pixels.
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    const auto square = juce::Rectangle<float> (side, side).withCentre (area.getCentre());

    outline.applyTransform (juce::AffineTransform::scale (side));
    const auto centre = outline.getBounds().getCentre();
    outline.applyTransform (juce::AffineTransform::translation (square.getCentre() - centre));
    g.fillPath (outline);
}

//==============================================================================
void drawIconFontGlyphAtSize (juce::Graphics& g, int iconId, juce::Rectangle<float> area, juce::Colour colour)
{
    if (iconId < -1)
    {
        if (auto* icons = SvCustomIcons::getInstance())
            icons->drawIcon (g, iconId, area, &colour);

        return;
    }

    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (colour);
    drawIconGlyph (g, (juce::juce_wchar)iconId, area, 0);
}
