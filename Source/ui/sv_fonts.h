#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*
    The typefaces the application draws with, embedded in the program.

    Text faces live in reference-counted holders: hold a juce::SharedResourcePointer to a holder
    for as long as its typefaces are needed (the look and feel holds one of each). The first
    holder creates the typefaces, the last one to go releases them.

    Typefaces made from memory are not known to the system by name, so a juce::Font that names
    one of these families must be resolved through findEmbeddedTypeface() (the look and feel's
    getTypefaceForFont() does that).

    Family names the application uses, and the embedded face behind each:
    - "Roboto": Roboto.
    - "Montserrat": Inter (Montserrat's stand-in).
    - "DSEG14 Classic": DSEG14 Classic, the segment-display face.
    - "Arial": Liberation Sans, metrically compatible with Arial.
*/

//==============================================================================
/** The segment-display face, DSEG14 Classic Regular. */
class SegmentFontHolder
{
public:
    SegmentFontHolder();
    ~SegmentFontHolder();

    juce::Typeface::Ptr getTypeface() const noexcept { return typeface; }

private:
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentFontHolder)
};

/** The heading face ("Montserrat"): slots 0 Regular, 1 Medium, 2 SemiBold, 3 Bold. */
class MontserratFontHolder
{
public:
    MontserratFontHolder();
    ~MontserratFontHolder();

    /** The typeface of a slot, or null for a slot outside 0 to 3. */
    juce::Typeface::Ptr getTypeface (int slot) const noexcept;

private:
    juce::Typeface::Ptr typefaces[4];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MontserratFontHolder)
};

/** The text face ("Roboto"): slot 0 stays empty, 1 Medium, 2 Regular, 3 Bold. */
class RobotoFontHolder
{
public:
    RobotoFontHolder();
    ~RobotoFontHolder();

    /** The typeface of a slot, or null for slot 0 and slots outside 0 to 3. */
    juce::Typeface::Ptr getTypeface (int slot) const noexcept;

private:
    juce::Typeface::Ptr typefaces[4];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RobotoFontHolder)
};

/** The face that stands where "Arial" is named: Liberation Sans, Regular and Bold. */
class ArialFontHolder
{
public:
    ArialFontHolder();
    ~ArialFontHolder();

    juce::Typeface::Ptr getTypeface (bool bold) const noexcept { return bold ? boldFace : regularFace; }

private:
    juce::Typeface::Ptr regularFace, boldFace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArialFontHolder)
};

//==============================================================================
/**
    The embedded typeface for a font that names one of the families above, matching its style
    ("Bold", "SemiBold", "Medium", otherwise Regular) and its bold flag; null for any other family.
    Holds no reference to the holders beyond the returned typeface.
*/
juce::Typeface::Ptr findEmbeddedTypeface (const juce::Font& font);

//==============================================================================
/** The icon faces of styles 0 (solid), 1 (regular) and 2 (light), made once and kept until the
    program exits. All three are Fork Awesome here: code points it lacks draw nothing.
*/
juce::Typeface::Ptr getIconTypefaceSolid();
juce::Typeface::Ptr getIconTypefaceRegular();
juce::Typeface::Ptr getIconTypefaceLight();

/** Style 1 gives the regular face, 2 the light face, any other value the solid face. */
juce::Typeface::Ptr getIconTypeface (int style);

/**
    The outline of a code point's glyph in font units (font height 1), or an empty path when the
    typeface has no glyph for it.

    Asked for a code point it lacks, a typeface hands out its "missing glyph" box; that box counts
    as no glyph here, so a wrong code point shows nothing rather than a rectangle.
*/
juce::Path getIconGlyphOutline (juce::Typeface& typeface, juce::juce_wchar codePoint);

/**
    Fills one icon glyph in the graphics context's current colour, centred in the largest square
    inside the area. A code point the face lacks draws nothing.
*/
void drawIconGlyph (juce::Graphics& g, juce::juce_wchar codePoint, juce::Rectangle<float> area, int style);

/** The FontAwesome 4 face, made once and kept until the program exits. */
juce::Typeface::Ptr getFontAwesome4Typeface();

/** Draws one glyph of the FontAwesome 4 face as text, as high as the area, centred in it. The
    graphics context's font is unchanged afterwards.
*/
void drawIconFontGlyph (juce::Graphics& g, juce::juce_wchar codePoint, juce::Rectangle<float> area);
