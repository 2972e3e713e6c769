#include "image_checks.h"

#include <common/sv_test_support.h>
#include <ui/sv_fonts.h>
#include <ui/sv_custom_icons.h>
#include <ui/sv_icon_glyphs.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
/** Code points the application draws, and ones the icon faces lack (Latin letters, private-use
    points without a glyph).
*/
const juce::juce_wchar iconCodePoints[] = {0xf00d, 0xf007, 0xf0c1, 0xf141, 0xf0c9, 0xf107, 0xf105, 0xf07d};
const juce::juce_wchar missingCodePoints[] = {'A', 0xe000, 0xf8ff};

using GlyphPainter = void (*) (juce::Graphics&, juce::juce_wchar, juce::Rectangle<float>);

juce::Image renderGlyph (GlyphPainter paint, juce::juce_wchar codePoint, juce::Rectangle<float> area)
{
    auto image = imagecheck::makeClearImage (48, 48);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xffcfcfcf));
    paint (g, codePoint, area);
    return image;
}

void drawSolidGlyph (juce::Graphics& g, juce::juce_wchar codePoint, juce::Rectangle<float> area)
{
    drawIconGlyph (g, codePoint, area, 0);
}
} // namespace

//==============================================================================
namespace
{
using GlyphDrawableMaker = std::unique_ptr<juce::Drawable> (*) (juce::juce_wchar, juce::Colour);

/** The two forms of the glyph drawable, each with its face, a code point only its face has and
    one only the other face has.
*/
struct GlyphDrawableForm
{
    const char* name;
    GlyphDrawableMaker make;
    juce::Typeface::Ptr (*face)();
    juce::juce_wchar onlyInThisFace, onlyInTheOtherFace;
};

const GlyphDrawableForm glyphDrawableForms[] = {
    {"FontAwesome 4", createIconGlyphDrawable, getFontAwesome4Typeface, 0xf1a7, 0xf300},
    {"solid", SolidIconFace::createIconGlyphDrawable, getIconTypefaceSolid, 0xf300, 0xf1a7},
};
} // namespace

TEST (IconGlyphDrawable, ShowsTheGlyphInTheColour)
{
    const juce::Colour colours[] = {juce::Colour (0xffd3d3d3), juce::Colour (0xff85d6ff)};

    for (const auto& form : glyphDrawableForms)
    {
        SCOPED_TRACE (form.name);

        for (auto codePoint : iconCodePoints)
        {
            SCOPED_TRACE (juce::String::toHexString ((int)codePoint));

            for (const auto& colour : colours)
            {
                const auto drawable = form.make (codePoint, colour);
                ASSERT_NE (drawable, nullptr);

                auto image = imagecheck::makeClearImage (40, 40);
                {
                    juce::Graphics g (image);
                    drawable->drawWithin (g, {4.0f, 4.0f, 32.0f, 32.0f}, juce::RectanglePlacement::centred,
                                          1.0f);
                }

                // Drawn as text, the glyph's outline passes through the font's vertical hinting,
                // which may move a horizontal edge by up to a pixel.
                EXPECT_TRUE (juce::Rectangle<int> (4, 4, 32, 32)
                                 .expanded (0, 1)
                                 .contains (imagecheck::getInkBounds (image)));
                EXPECT_GT (imagecheck::countPixels (image, [&] (juce::Colour p) { return p == colour; }), 20);
                EXPECT_EQ (imagecheck::countPixels (image, [&] (juce::Colour p)
                                                    { return p.isOpaque() && p != colour; }),
                           0);
            }
        }
    }
}

TEST (IconGlyphDrawable, EachFormIsItsOwnFacesCharacterSetTwentyHigh)
{
    // The two faces draw the close cross differently, so a form built on the wrong face shows.
    ASSERT_NE (getIconGlyphOutline (*getFontAwesome4Typeface(), 0xf00d).getBounds(),
               getIconGlyphOutline (*getIconTypefaceSolid(), 0xf00d).getBounds());

    for (const auto& form : glyphDrawableForms)
    {
        SCOPED_TRACE (form.name);
        const auto face = form.face();

        for (auto codePoint : {(juce::juce_wchar)0xf00d, form.onlyInThisFace})
        {
            SCOPED_TRACE (juce::String::toHexString ((int)codePoint));
            const auto drawable = form.make (codePoint, juce::Colours::white);
            auto* text = dynamic_cast<juce::DrawableText*> (drawable.get());
            ASSERT_NE (text, nullptr) << "a text drawable of the character";
            EXPECT_EQ (text->getText(), juce::String::charToString (codePoint));
            EXPECT_EQ (text->getColour(), juce::Colours::white);

            // The box is the line's 20 pixels high and as wide as the glyph advances.
            const auto advance = juce::Font (face).withHeight (20.0f).getStringWidthFloat (text->getText());
            const auto box = drawable->getDrawableBounds();
            EXPECT_FLOAT_EQ (box.getHeight(), 20.0f);
            EXPECT_NEAR (box.getWidth(), advance, 0.01f);

            // Drawn as it stands, the ink is the face's glyph at a 20-pixel font, on the baseline
            // of a line that starts at the top of the box.
            auto image = imagecheck::makeClearImage (48, 48);
            {
                juce::Graphics g (image);
                drawable->draw (g, 1.0f);
            }

            const auto glyph = getIconGlyphOutline (*face, codePoint).getBounds() * 20.0f;
            const auto expected =
                glyph.translated ((std::ceil (advance) - advance) / 2.0f, face->getAscent() * 20.0f);
            // Vertically the font's hinting may move an edge by up to a pixel more.
            const auto ink = imagecheck::getInkBounds (image).toFloat();
            EXPECT_NEAR (ink.getX(), expected.getX(), 1.0f);
            EXPECT_NEAR (ink.getRight(), expected.getRight(), 1.0f);
            EXPECT_NEAR (ink.getY(), expected.getY(), 2.0f);
            EXPECT_NEAR (ink.getBottom(), expected.getBottom(), 2.0f);
        }
    }
}

TEST (IconGlyphDrawable, CodePointsTheFormsFaceLacksGiveNoDrawable)
{
    for (const auto& form : glyphDrawableForms)
    {
        SCOPED_TRACE (form.name);

        for (auto codePoint : missingCodePoints)
            EXPECT_EQ (form.make (codePoint, juce::Colours::white), nullptr)
                << juce::String::toHexString ((int)codePoint);

        // Present in the other face only: the form must not fall back to it.
        EXPECT_EQ (form.make (form.onlyInTheOtherFace, juce::Colours::white), nullptr);
    }
}

//==============================================================================
TEST (DrawIconGlyphCached, DrawsExactlyWhatDrawIconGlyphDraws)
{
    const juce::Rectangle<float> areas[] = {
        {0.0f, 0.0f, 40.0f, 20.0f},
        {3.5f, 2.25f, 17.0f, 23.0f},
        {0.0f, 0.0f, 48.0f, 48.0f},
        {10.0f, 10.0f, 9.0f, 9.0f},
    };

    for (const auto& area : areas)
    {
        SCOPED_TRACE (area.toString());

        for (auto codePoint : iconCodePoints)
        {
            SCOPED_TRACE (juce::String::toHexString ((int)codePoint));
            const auto expected = renderGlyph (drawSolidGlyph, codePoint, area);
            ASSERT_FALSE (imagecheck::isBlank (expected));

            // The first call fills the cache, later ones draw from it.
            for (int pass = 0; pass < 2; ++pass)
                EXPECT_TRUE (
                    imagecheck::imagesAreEqual (renderGlyph (drawIconGlyphCached, codePoint, area), expected))
                    << "pass " << pass;
        }
    }
}

TEST (DrawIconGlyphCached, CodePointsTheFaceLacksDrawNothingEvenFromTheCache)
{
    for (auto codePoint : missingCodePoints)
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_TRUE (imagecheck::isBlank (renderGlyph (drawIconGlyphCached, codePoint, {0, 0, 48, 48})))
                << juce::String::toHexString ((int)codePoint) << " pass " << pass;
}

TEST (DrawIconGlyphCached, ThreadsDrawingAtOnceAllGetTheRightGlyphs)
{
    const juce::Rectangle<float> area (2.0f, 2.0f, 44.0f, 44.0f);
    // Code points no other test asks for, so the threads race to fill the cache.
    const juce::juce_wchar codePoints[] = {0xf001, 0xf004, 0xf005, 0xf015, 0xf019, 0xf01e, 0xf021, 0xf023};

    std::vector<juce::Image> expected;

    std::vector<std::vector<juce::Image>> drawn (4);
    std::vector<std::thread> threads;

    for (auto& results : drawn)
        threads.emplace_back (
            [&codePoints, &results, area]
            {
                for (auto codePoint : codePoints)
                    results.push_back (renderGlyph (drawIconGlyphCached, codePoint, area));
            });

    for (auto& t : threads)
        t.join();

    for (auto codePoint : codePoints)
        expected.push_back (renderGlyph (drawSolidGlyph, codePoint, area));

    for (size_t t = 0; t < drawn.size(); ++t)
        for (size_t i = 0; i < std::size (codePoints); ++i)
        {
            ASSERT_FALSE (imagecheck::isBlank (expected[i]));
            EXPECT_TRUE (imagecheck::imagesAreEqual (drawn[t][i], expected[i]))
                << "thread " << t << ", " << juce::String::toHexString ((int)codePoints[i]);
        }
}

//==============================================================================
TEST (DrawIconFontGlyphAtSize, DrawsTheSolidGlyphInTheColourAndLeavesTheContextAsItWas)
{
    const juce::Colour colour (0xff85d6ff), previous (0xff202020);
    const juce::Rectangle<float> area (4.0f, 10.0f, 40.0f, 28.0f);

    for (auto codePoint : iconCodePoints)
    {
        SCOPED_TRACE (juce::String::toHexString ((int)codePoint));

        auto expected = imagecheck::makeClearImage (48, 48);
        {
            juce::Graphics g (expected);
            g.setColour (colour);
            drawIconGlyph (g, codePoint, area, 0);
        }

        auto drawn = imagecheck::makeClearImage (48, 48);
        {
            juce::Graphics g (drawn);
            g.setColour (previous);
            drawIconFontGlyphAtSize (g, (int)codePoint, area, colour);
            EXPECT_TRUE (imagecheck::imagesAreEqual (drawn, expected));

            g.fillRect (0, 0, 1, 1); // in whatever colour the context is left with
        }

        EXPECT_EQ (drawn.getPixelAt (0, 0), previous);
    }
}

TEST (DrawIconFontGlyphAtSize, CodesWithoutAGlyphDrawNothing)
{
    for (const int code : {0, -1, (int)'A', 0xe000})
    {
        SCOPED_TRACE (code);
        auto image = imagecheck::makeClearImage (48, 48);
        juce::Graphics g (image);
        drawIconFontGlyphAtSize (g, code, {0.0f, 0.0f, 48.0f, 48.0f}, juce::Colours::white);
        EXPECT_TRUE (imagecheck::getInkBounds (image).isEmpty());
    }
}

//==============================================================================
namespace
{
/** The shipped icons, loaded privately: the test run's shared registry has no drawables. */
class IconDrawable : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shipped = std::make_unique<SvCustomIcons> (svtest::getRepositoryAssetsFolder()); }
    static void TearDownTestSuite() { shipped.reset(); }

    static inline std::unique_ptr<SvCustomIcons> shipped;
};
} // namespace

TEST_F (IconDrawable, IsTheRecolouredIconFittedCentredIntoTwentyPixels)
{
    const juce::Colour colour (0xffd3d3d3);

    // The collection icon of the track menu, and filled and outlined icons of both folders.
    for (int id : {-952, -908, -991, -916, -881})
    {
        SCOPED_TRACE (id);
        auto drawable = createIconDrawable (*shipped, id, colour);
        ASSERT_NE (drawable, nullptr);

        // Drawn as it stands, it covers what drawIcon() draws into a 20 x 20 box.
        auto drawn = imagecheck::makeClearImage (24, 24);
        {
            juce::Graphics g (drawn);
            drawable->draw (g, 1.0f);
        }

        auto expected = imagecheck::makeClearImage (24, 24);
        {
            juce::Graphics g (expected);
            shipped->drawIcon (g, id, {0.0f, 0.0f, 20.0f, 20.0f}, &colour);
        }

        EXPECT_TRUE (imagecheck::imagesAreEqual (drawn, expected));
        EXPECT_TRUE (juce::Rectangle<int> (0, 0, 20, 20).contains (imagecheck::getInkBounds (drawn)));
        EXPECT_EQ (imagecheck::countPixels (drawn, [] (juce::Colour p) { return p == juce::Colours::black; }), 0);
    }

    // The registry's own icon stays black.
    auto stored = imagecheck::makeClearImage (48, 48);
    {
        juce::Graphics g (stored);
        shipped->drawIcon (g, -952, {0.0f, 0.0f, 48.0f, 48.0f}, nullptr);
    }
    EXPECT_GT (imagecheck::countPixels (stored, [] (juce::Colour p) { return p == juce::Colours::black; }), 10);

    for (int id : {0, -1, -1000, 42})
        EXPECT_EQ (createIconDrawable (*shipped, id, colour), nullptr) << id;
}
