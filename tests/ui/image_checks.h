#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

/** Small pixel checks for the tests that draw into images. */
namespace imagecheck
{

/** A transparent ARGB image in memory: drawing into it needs no display. */
inline juce::Image makeClearImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

/** The smallest rectangle holding every pixel that received any coverage; empty when none did. */
inline juce::Rectangle<int> getInkBounds (const juce::Image& image)
{
    juce::Rectangle<int> bounds;
    bool any = false;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }

    return bounds;
}

/** How many pixels satisfy the condition. */
inline int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& condition)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (condition (image.getPixelAt (x, y)))
                ++count;

    return count;
}

/** Success when both images have the same size and pixels, else the first difference. */
inline ::testing::AssertionResult imagesAreEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure()
               << "sizes differ: " << a.getBounds().toString() << " and " << b.getBounds().toString();

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y
                       << " differs: " << a.getPixelAt (x, y).toDisplayString (true) << " and "
                       << b.getPixelAt (x, y).toDisplayString (true);

    return ::testing::AssertionSuccess();
}

/** Success when both images have the same size and every pixel's alpha differs by at most the
    tolerance: for drawings whose edges may round differently, such as gradients moved by a
    translation.
*/
inline ::testing::AssertionResult alphasAreClose (const juce::Image& a, const juce::Image& b, int tolerance)
{
    if (a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure() << "sizes differ";

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::abs ((int)a.getPixelAt (x, y).getAlpha() - (int)b.getPixelAt (x, y).getAlpha()) >
                tolerance)
                return ::testing::AssertionFailure()
                       << "alpha at " << x << "," << y << " differs: " << (int)a.getPixelAt (x, y).getAlpha()
                       << " and " << (int)b.getPixelAt (x, y).getAlpha();

    return ::testing::AssertionSuccess();
}

/** True when every channel of the two colours differs by at most the tolerance. */
inline bool coloursAreClose (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int)a.getAlpha() - (int)b.getAlpha()) <= tolerance &&
           std::abs ((int)a.getRed() - (int)b.getRed()) <= tolerance &&
           std::abs ((int)a.getGreen() - (int)b.getGreen()) <= tolerance &&
           std::abs ((int)a.getBlue() - (int)b.getBlue()) <= tolerance;
}

/** True when the image has no pixel with any coverage. */
inline bool isBlank (const juce::Image& image)
{
    return getInkBounds (image).isEmpty();
}

/** A colour's relative luminance as the web's accessibility guidelines define it: 0 for black,
    1 for white; alpha is ignored.
*/
inline double relativeLuminance (juce::Colour colour)
{
    const auto linear = [] (juce::uint8 channel)
    {
        const auto c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };

    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) +
           0.0722 * linear (colour.getBlue());
}

/** The contrast ratio of two colours: 1 for the same luminance, 21 for black against white.
    Body text wants 4.5 at least, large text 3.
*/
inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** The highest contrast that any pixel of the image has against the ground colour: for text
    drawn on that ground, the contrast of its ink (the cores of its strokes carry the full
    colour, the smoothed edges less). 1 when the image shows only the ground.
*/
inline double inkContrastAgainst (const juce::Image& image, juce::Colour ground)
{
    double highest = 1.0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            highest = std::max (highest, contrastRatio (image.getPixelAt (x, y), ground));

    return highest;
}

} // namespace imagecheck
