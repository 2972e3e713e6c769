/*
 * Checks that embedded typefaces are shared and released by their holders, that fonts map to the
 * right ones, and that icons are drawn in the right place, size and colour. Typefaces are compared
 * by pointer, so most tests keep the holders alive throughout, while the lifetime test needs the
 * opposite and fails if anything else holds them. The drawing tests paint on a clear image inside
 * a short scope and then examine its pixels.
 */
#include "image_checks.h"

#include <common/sv_test_support.h>
#include <ui/sv_fonts.h>

#include <functional>
#include <memory>

namespace
{
/** Checks that a holder lives from the first acquisition to the last release and is made anew
    by the next one; face picks one typeface of the holder.
*/
template <typename Holder> void checkHolderLifetime (const std::function<juce::Typeface::Ptr (Holder&)>& face)
{
    // Kept in a unique_ptr so that the last release can be triggered at a chosen point with
    // reset() and not at the end of the scope.
    auto first = std::make_unique<juce::SharedResourcePointer<Holder>>();
    ASSERT_EQ (first->getReferenceCount(), 1)
        << "another object holds these faces, so their life cannot be checked";

    // This reference keeps the typeface alive after its holder is gone, so that its count can
    // still be read then.
    const juce::Typeface::Ptr kept = face (first->getObject());
    ASSERT_NE (kept, nullptr);
    const auto countWhileHeld = kept->getReferenceCount(); // ours and the holder's

    {
        // A second pointer must reach the same holder and the same typeface, raising the holder's
        // count from 1 to 2 until the inner scope ends.
        juce::SharedResourcePointer<Holder> second;
        EXPECT_EQ (&second.getObject(), &first->getObject());
        EXPECT_EQ (face (second.getObject()), kept);
        EXPECT_EQ (first->getReferenceCount(), 2);
    }

    // One release of two keeps the holder and its typefaces.
    EXPECT_EQ (first->getReferenceCount(), 1);
    EXPECT_EQ (kept->getReferenceCount(), countWhileHeld);

    // The last release destroys the holder, which lets go of its typefaces.
    first.reset();
    // Exactly one reference disappears, the holder's own. An unchanged count would mean that the
    // holder survived or that something else kept the typeface.
    EXPECT_EQ (kept->getReferenceCount(), countWhileHeld - 1);

    // The next acquisition builds everything again (the old typeface is still alive here, so an
    // equal address would mean it was handed out again).
    juce::SharedResourcePointer<Holder> again;
    EXPECT_EQ (again.getReferenceCount(), 1);
    const auto remade = face (again.getObject());
    ASSERT_NE (remade, nullptr);
    EXPECT_NE (remade, kept);
    // The new typeface is a different object with the same name, so rebuilding loads the same face
    // and not some substitute.
    EXPECT_EQ (remade->getName(), kept->getName());
}

/** Every embedded typeface, held for the length of a test, so that typefaces can be compared by
    identity (findEmbeddedTypeface() would otherwise make and drop the holders on each call).
*/
struct HeldFaces
{
    juce::SharedResourcePointer<RobotoFontHolder> roboto;
    juce::SharedResourcePointer<MontserratFontHolder> montserrat;
    juce::SharedResourcePointer<SegmentFontHolder> segment;
    juce::SharedResourcePointer<ArialFontHolder> arial;
};

/** A code point missing from the icon faces: they have no Latin letters. */
constexpr juce::juce_wchar notAnIcon = 'A';
} // namespace

//==============================================================================
TEST (FontHolders, EachLivesFromTheFirstAcquisitionToTheLastRelease)
{
    {
        SCOPED_TRACE ("Roboto");
        // Slot 1 and not 0, because Roboto's slot 0 is empty and the non-null check in
        // checkHolderLifetime() would stop the test there.
        checkHolderLifetime<RobotoFontHolder> ([] (RobotoFontHolder& h) { return h.getTypeface (1); });
    }
    {
        SCOPED_TRACE ("Montserrat");
        checkHolderLifetime<MontserratFontHolder> ([] (MontserratFontHolder& h)
                                                   { return h.getTypeface (3); });
    }
    {
        SCOPED_TRACE ("Segment");
        checkHolderLifetime<SegmentFontHolder> ([] (SegmentFontHolder& h) { return h.getTypeface(); });
    }
    {
        SCOPED_TRACE ("Arial");
        checkHolderLifetime<ArialFontHolder> ([] (ArialFontHolder& h) { return h.getTypeface (true); });
    }
}

TEST (FontHolders, SlotsHoldTheirWeightsAndRobotoSlotZeroIsEmpty)
{
    const HeldFaces faces;

    // Slots -1 and 4 lie just outside the filled ones and must give a null pointer. The Montserrat
    // holder is expected to hand out faces whose own family name is Inter, so the holder's name
    // and the family differ.
    const struct
    {
        const char* holder;
        int slot;
        const char* family; // empty: the slot must be empty
        const char* style;
    } cases[] = {
        {"Roboto", -1, "", ""},
        {"Roboto", 0, "", ""},
        {"Roboto", 1, "Roboto", "Medium"},
        {"Roboto", 2, "Roboto", "Regular"},
        {"Roboto", 3, "Roboto", "Bold"},
        {"Roboto", 4, "", ""},
        {"Montserrat", -1, "", ""},
        {"Montserrat", 0, "Inter", "Regular"},
        {"Montserrat", 1, "Inter", "Medium"},
        {"Montserrat", 2, "Inter", "SemiBold"},
        {"Montserrat", 3, "Inter", "Bold"},
        {"Montserrat", 4, "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.holder) + " slot " + juce::String (c.slot));

        // Any holder text other than "Roboto" selects Montserrat, so a new holder in the table
        // needs a branch here too.
        const auto face = juce::String (c.holder) == "Roboto" ? faces.roboto->getTypeface (c.slot)
                                                              : faces.montserrat->getTypeface (c.slot);

        if (juce::String (c.family).isEmpty())
        {
            // An empty family marks a slot that must be empty. The loop goes on to the next case,
            // as there is no face whose name could be read.
            EXPECT_EQ (face, nullptr);
            continue;
        }

        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), c.family);
        // Spaces are dropped before comparing, so a face that calls itself "Semi Bold" matches the
        // "SemiBold" in the table.
        EXPECT_EQ (face->getStyle().removeCharacters (" "), c.style);
    }

    EXPECT_EQ (faces.segment->getTypeface()->getName(), "DSEG14 Classic");
    EXPECT_EQ (faces.arial->getTypeface (false)->getName(), "Liberation Sans");
    EXPECT_EQ (faces.arial->getTypeface (false)->getStyle(), "Regular");
    EXPECT_EQ (faces.arial->getTypeface (true)->getStyle(), "Bold");
}

TEST (FontHolders, FindEmbeddedTypefaceMapsTheApplicationsFamiliesAndNothingElse)
{
    const HeldFaces faces;
    // Used for the fonts built from style flags, which must find the same faces as those built
    // with the style name "Bold".
    const auto bold = juce::Font::bold;

    // Families are matched by exact spelling: "Roboto" is found while "roboto" gives a null
    // pointer. A null result also stands for families that are not embedded, including JUCE's
    // placeholder name for the default sans serif font.
    const struct
    {
        juce::Font font;
        juce::Typeface::Ptr expected;
    } cases[] = {
        {juce::Font ("Roboto", "Regular", 14.0f), faces.roboto->getTypeface (2)},
        {juce::Font ("Roboto", "Medium", 14.0f), faces.roboto->getTypeface (1)},
        {juce::Font ("Roboto", "Bold", 14.0f), faces.roboto->getTypeface (3)},
        {juce::Font ("Roboto", 14.0f, bold), faces.roboto->getTypeface (3)},
        // Roboto has no SemiBold: the nearer Bold stands in.
        {juce::Font ("Roboto", "SemiBold", 14.0f), faces.roboto->getTypeface (3)},
        {juce::Font ("Montserrat", "Regular", 14.0f), faces.montserrat->getTypeface (0)},
        {juce::Font ("Montserrat", "Medium", 14.0f), faces.montserrat->getTypeface (1)},
        {juce::Font ("Montserrat", "SemiBold", 14.0f), faces.montserrat->getTypeface (2)},
        {juce::Font ("Montserrat", "Semi Bold", 14.0f), faces.montserrat->getTypeface (2)},
        {juce::Font ("Montserrat", "Bold", 14.0f), faces.montserrat->getTypeface (3)},
        {juce::Font ("Montserrat", 14.0f, bold), faces.montserrat->getTypeface (3)},
        {juce::Font ("DSEG14 Classic", "Regular", 20.0f), faces.segment->getTypeface()},
        {juce::Font ("Arial", "Regular", 12.0f), faces.arial->getTypeface (false)},
        {juce::Font ("Arial", 12.0f, bold), faces.arial->getTypeface (true)},
        {juce::Font ("Helvetica", "Regular", 12.0f), nullptr},
        {juce::Font ("DejaVu Sans", "Bold", 12.0f), nullptr},
        {juce::Font ("roboto", "Regular", 12.0f), nullptr},
        {juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, 0), nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.font.getTypefaceName() + " " + c.font.getTypefaceStyle());
        // Compares pointers, so a second copy of the right typeface would fail as well.
        EXPECT_EQ (findEmbeddedTypeface (c.font), c.expected);
    }
}

TEST (FontHolders, EveryTextFaceHasGlyphsForBasicLatin)
{
    const HeldFaces faces;

    const std::pair<const char*, juce::Typeface::Ptr> textFaces[] = {
        {"Roboto Medium", faces.roboto->getTypeface (1)},
        {"Roboto Regular", faces.roboto->getTypeface (2)},
        {"Roboto Bold", faces.roboto->getTypeface (3)},
        {"Inter Regular", faces.montserrat->getTypeface (0)},
        {"Inter Medium", faces.montserrat->getTypeface (1)},
        {"Inter SemiBold", faces.montserrat->getTypeface (2)},
        {"Inter Bold", faces.montserrat->getTypeface (3)},
        {"DSEG14 Classic", faces.segment->getTypeface()},
        {"Liberation Sans", faces.arial->getTypeface (false)},
        {"Liberation Bold", faces.arial->getTypeface (true)},
    };

    // Covers letters and digits only; spaces are left out because their outline is empty even when
    // the glyph exists.
    const juce::String letters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

    for (const auto& [name, face] : textFaces)
    {
        SCOPED_TRACE (name);
        ASSERT_NE (face, nullptr);

        // Gathers every character without an outline, so that a failure lists them together
        // instead of stopping at the first.
        juce::String missing;

        for (auto c : letters)
            if (getIconGlyphOutline (*face, c).isEmpty())
                missing << c;

        EXPECT_EQ (missing, "");
    }
}

//==============================================================================
TEST (IconTypefaces, StylesOtherThanRegularAndLightGiveTheSolidFace)
{
    // Only 1 and 2 select another face. The values 3, 7 and -1 check that numbers outside the
    // known range fall back to the solid face, just like 0.
    const struct
    {
        int style;
        juce::Typeface::Ptr expected;
    } cases[] = {
        {0, getIconTypefaceSolid()}, {1, getIconTypefaceRegular()}, {2, getIconTypefaceLight()},
        {3, getIconTypefaceSolid()}, {7, getIconTypefaceSolid()},   {-1, getIconTypefaceSolid()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        // Without this check, two null pointers would compare equal and the test would pass with
        // no typeface loaded.
        ASSERT_NE (c.expected, nullptr);
        // Made once: every request hands out the same typeface.
        EXPECT_EQ (getIconTypeface (c.style), c.expected);
    }
}

TEST (IconTypefaces, GlyphOutlineIsEmptyForCodePointsTheFaceLacks)
{
    auto face = getIconTypefaceSolid();

    for (auto codePoint : {0xf00d, 0xf007, 0xf0c1, 0xf141, 0xf0c9, 0xf107})
    {
        SCOPED_TRACE (juce::String::toHexString (codePoint));
        EXPECT_FALSE (getIconGlyphOutline (*face, (juce::juce_wchar)codePoint).isEmpty());
    }

    // The face answers these with its "missing glyph" box, which must not pass for an icon.
    for (auto codePoint : {(int)notAnIcon, 0xe000, 0xf8ff, 0x2603})
    {
        SCOPED_TRACE (juce::String::toHexString (codePoint));
        EXPECT_TRUE (getIconGlyphOutline (*face, (juce::juce_wchar)codePoint).isEmpty());
    }

    // A space has a glyph, but nothing to fill.
    EXPECT_TRUE (getIconGlyphOutline (*face, ' ').isEmpty());
}

//==============================================================================
TEST (DrawIconGlyph, FillsOnlyTheSquareCentredInTheArea)
{
    // The square's side is the shorter side of the area, and half of what is left over goes before
    // it. For the wide area that is (40 - 20) / 2 = 10, so x becomes 5 + 10 = 15; for the tall one
    // y becomes 2 + 10 = 12.
    const struct
    {
        juce::Rectangle<float> area;
        juce::Rectangle<int> square;
    } cases[] = {
        {{5.0f, 10.0f, 40.0f, 20.0f}, {15, 10, 20, 20}}, // wide: the square starts at x + 10
        {{10.0f, 2.0f, 20.0f, 40.0f}, {10, 12, 20, 20}}, // tall: it starts at y + 10
        {{8.0f, 8.0f, 24.0f, 24.0f}, {8, 8, 24, 24}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString());

        for (auto codePoint : {0xf00d, 0xf007, 0xf141})
        {
            SCOPED_TRACE (juce::String::toHexString (codePoint));

            auto image = imagecheck::makeClearImage (60, 60);
            {
                // The inner scope ends the graphics context before the pixels are read, so that
                // the drawing has been completed by then.
                juce::Graphics g (image);
                g.setColour (juce::Colours::white);
                drawIconGlyph (g, (juce::juce_wchar)codePoint, c.area, 0);
            }

            const auto ink = imagecheck::getInkBounds (image);
            ASSERT_FALSE (ink.isEmpty());
            EXPECT_TRUE (c.square.contains (ink)) << ink.toString();

            // Centred on the square, and as wide or as high as it allows (within anti-aliasing).
            EXPECT_NEAR (ink.toFloat().getCentreX(), c.square.toFloat().getCentreX(), 1.0f);
            EXPECT_NEAR (ink.toFloat().getCentreY(), c.square.toFloat().getCentreY(), 1.0f);
            // The larger side of the ink must reach at least half the square: 10 pixels for a side
            // of 20 and 12 for a side of 24.
            EXPECT_GE (juce::jmax (ink.getWidth(), ink.getHeight()), c.square.getWidth() / 2);
        }
    }
}

TEST (DrawIconGlyph, UsesTheContextsColour)
{
    auto image = imagecheck::makeClearImage (40, 40);
    // Fully opaque, so a pixel completely covered by the glyph has exactly this value on the clear
    // image.
    const juce::Colour colour (0xff2a7fd4);
    {
        juce::Graphics g (image);
        g.setColour (colour);
        drawIconGlyph (g, 0xf0c9, {0.0f, 0.0f, 40.0f, 40.0f}, 0);
    }

    EXPECT_GT (imagecheck::countPixels (image, [&] (juce::Colour p) { return p == colour; }), 50);
    // Pixels on the glyph's edge are partly transparent and would differ from the colour, so only
    // opaque ones are held to it.
    EXPECT_EQ (imagecheck::countPixels (image, [&] (juce::Colour p) { return p.isOpaque() && p != colour; }),
               0);
}

TEST (DrawIconGlyph, CodePointsTheFaceLacksAndEmptyAreasDrawNothing)
{
    // The first four entries have a usable area but a code point without an icon, 0 among them.
    // The others use a code point that does draw, in an area of zero width and in a default, empty
    // rectangle.
    const struct
    {
        juce::juce_wchar codePoint;
        juce::Rectangle<float> area;
    } cases[] = {
        {notAnIcon, {0.0f, 0.0f, 40.0f, 40.0f}}, {0xe000, {0.0f, 0.0f, 40.0f, 40.0f}},
        {0xf8ff, {0.0f, 0.0f, 40.0f, 40.0f}},    {0, {0.0f, 0.0f, 40.0f, 40.0f}},
        {0xf00d, {10.0f, 10.0f, 0.0f, 30.0f}},   {0xf00d, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int)c.codePoint) + " in " + c.area.toString());

        // Runs through the solid, regular and light faces, since a code point missing from one
        // could still be present in another.
        for (int style : {0, 1, 2})
        {
            auto image = imagecheck::makeClearImage (40, 40);
            {
                juce::Graphics g (image);
                g.setColour (juce::Colours::white);
                drawIconGlyph (g, c.codePoint, c.area, style);
            }

            EXPECT_TRUE (imagecheck::isBlank (image)) << "style " << style;
        }
    }
}

//==============================================================================
TEST (DrawIconFontGlyph, DrawsTheFontAwesome4GlyphAsHighAsTheAreaAndKeepsTheCallersFont)
{
    // Placed away from the origin and wider than high, so that a glyph sized by the width or drawn
    // at the corner would not match the reference.
    const juce::Rectangle<float> area (4.0f, 6.0f, 40.0f, 16.0f);
    const juce::juce_wchar codePoint = 0xf07d; // vertical double arrow, as tall as the face draws

    auto drawn = imagecheck::makeClearImage (48, 28);
    {
        juce::Graphics g (drawn);
        // Family, height and style are unlike those needed for the icon, so a font left behind by
        // the drawing would show in the comparison below.
        const juce::Font callersFont ("Roboto", 11.0f, juce::Font::italic);
        g.setFont (callersFont);
        g.setColour (juce::Colours::white);

        drawIconFontGlyph (g, codePoint, area);

        EXPECT_EQ (g.getCurrentFont(), callersFont);
    }

    // Without this, a glyph that failed to draw would make both images blank and the match at
    // height 16 would mean nothing.
    ASSERT_FALSE (imagecheck::isBlank (drawn));

    // The same text drawn with the FontAwesome 4 face at several heights: only 16 matches.
    for (float height : {12.0f, 15.0f, 16.0f, 17.0f, 20.0f})
    {
        SCOPED_TRACE (height);

        auto reference = imagecheck::makeClearImage (48, 28);
        {
            juce::Graphics g (reference);
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (getFontAwesome4Typeface()).withHeight (height));
            g.drawText (juce::String::charToString (codePoint), area, juce::Justification::centred, false);
        }

        // The images must be identical at 16 and must differ at the other heights, which also
        // shows that the comparison can tell neighbouring sizes apart.
        EXPECT_EQ (imagecheck::imagesAreEqual (drawn, reference), height == 16.0f);
    }
}
