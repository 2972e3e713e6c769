// The icon cursor's picture: a white glyph inside the 2-pixel border over a larger black copy,
// on a transparent 20 by 20 image; a code point the face lacks gives an empty picture.

#include "image_checks.h"

#include <common/sv_test_support.h>
#include <ui/sv_icon_cursor.h>

#include <gtest/gtest.h>

namespace
{
bool isOpaqueWhite (juce::Colour c)
{
    return c == juce::Colours::white;
}
bool isOpaqueBlack (juce::Colour c)
{
    return c == juce::Colours::black;
}

juce::Rectangle<int> inkBoundsOf (const juce::Image& image, bool (*condition) (juce::Colour))
{
    auto mask = imagecheck::makeClearImage (image.getWidth(), image.getHeight());

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (condition (image.getPixelAt (x, y)))
                mask.setPixelAt (x, y, juce::Colours::red);

    return imagecheck::getInkBounds (mask);
}
} // namespace

TEST (IconCursor, WhiteGlyphInsideALargerBlackCopy)
{
    // Play, stop, the magnifier and the pencil: shapes wide, tall and square.
    for (const juce::juce_wchar codePoint : {0xf04b, 0xf04d, 0xf002, 0xf040})
    {
        SCOPED_TRACE (juce::String::toHexString ((int)codePoint));
        const auto image = makeIconCursorImage (codePoint);

        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 20, 20));

        const auto white = inkBoundsOf (image, isOpaqueWhite);
        const auto black = inkBoundsOf (image, isOpaqueBlack);

        ASSERT_FALSE (white.isEmpty());
        ASSERT_FALSE (black.isEmpty());

        // The white copy stays within its 16-pixel square; the black one reaches beyond it.
        EXPECT_TRUE (juce::Rectangle<int> (2, 2, 16, 16).contains (white)) << white.toString();
        EXPECT_TRUE (imagecheck::getInkBounds (image).contains (white));
        EXPECT_GT (imagecheck::getInkBounds (image).getWidth(), white.getWidth());
        EXPECT_GT (imagecheck::getInkBounds (image).getHeight(), white.getHeight());

        // Both copies share a centre, so the black one shows as an outline on every side.
        EXPECT_NEAR (imagecheck::getInkBounds (image).toFloat().getCentreX(), white.toFloat().getCentreX(),
                     1.0f);
        EXPECT_NEAR (imagecheck::getInkBounds (image).toFloat().getCentreY(), white.toFloat().getCentreY(),
                     1.0f);

        // Corners outside every glyph stay transparent.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    }
}

TEST (IconCursor, CodePointWithoutAGlyphGivesAnEmptyPicture)
{
    for (const juce::juce_wchar codePoint : {(juce::juce_wchar)'A', (juce::juce_wchar)0xe000})
        EXPECT_TRUE (imagecheck::isBlank (makeIconCursorImage (codePoint)));
}
