/*
 * Pure arithmetic that turns a control's value into what gets drawn, with no state kept between
 * calls. A value becomes a proportion, and that proportion selects a filmstrip frame, a rotation
 * angle or a thumb position. For filmstrips, the settings are first completed from the image's
 * logical size, then the frame index is turned into a rectangle in image pixels. Results that
 * cannot be drawn travel as -1 or an empty optional, which the next step or the caller has to
 * check.
 */
#include <controls/knob_geometry.h>

#include <cmath>

namespace KnobGeometry
{
float proportion (double value, double min, double max, bool inverted)
{
    const auto span = max - min;
    // A reversed range works too, since both differences change sign: value 7.5 with min 10 and
    // max 0 gives -2.5 / -10 = 0.25.
    auto p = span != 0.0 ? (float)((value - min) / span) : 0.0f;

    if (!std::isfinite (p))
        p = 0.0f;

    return inverted ? 1.0f - p : p;
}

int frameIndex (int count, float p)
{
    if (count < 1 || !std::isfinite (p) || p < 0.0f)
        return -1;

    // Compared before the conversion: a proportion far above 1 must not overflow the int.
    const auto index = std::floor ((double)count * (double)p);
    // With 64 frames, p = 0.5 gives frame 32, while p = 1 gives 64 and is held at 63.
    return index >= (double)(count - 1) ? count - 1 : (int)index;
}

std::optional<juce::Rectangle<int>> frameArea (int index, bool vertical, int frameWidth, int frameHeight,
                                               juce::Rectangle<int> imageBounds, bool retina)
{
    if (index < 0 || frameWidth < 1 || frameHeight < 1)
        return std::nullopt;

    const auto scale = retina ? 2 : 1;
    // Widened to 64 bits before doubling, so that neither the step nor its product with the index
    // can overflow. The narrowing casts below rely on the extent check having passed.
    const auto step = (juce::int64)(vertical ? frameHeight : frameWidth) * scale;
    const auto offset = step * index;
    const auto extent = (juce::int64)(vertical ? imageBounds.getHeight() : imageBounds.getWidth());

    if (offset + step > extent)
        return std::nullopt;

    if (vertical)
        return juce::Rectangle<int> (0, (int)offset, imageBounds.getWidth(), (int)step);

    return juce::Rectangle<int> ((int)offset, 0, (int)step, imageBounds.getHeight());
}

float rotationAngle (float minRotation, float maxRotation, float p)
{
    const auto degrees = (double)minRotation + ((double)maxRotation - (double)minRotation) * (double)p;
    return (float)(degrees * juce::MathConstants<double>::pi / 180.0);
}

juce::Point<int> thumbPosition (juce::Rectangle<int> track, juce::Point<double> thumbSize, bool vertical, float p)
{
    const auto bx = (double)track.getX(), by = (double)track.getY();
    const auto bw = (double)track.getWidth(), bh = (double)track.getHeight();

    // Screen y grows downwards, hence the subtraction: track y 10, height 100, p = 0.25 and a
    // thumb 20 high give 85 - 10 = 75.
    if (vertical)
        return {track.getX(), (int)std::trunc (by + bh - bh * p) - (int)std::trunc (thumbSize.y / 2.0)};

    return {(int)std::trunc (bx + bw * p) - (int)std::trunc (thumbSize.x / 2.0), track.getY()};
}

juce::Rectangle<int> thumbTrack (juce::Rectangle<int> defaultArea, int componentLength, double thumbLength,
                                 bool vertical)
{
    // Pairs with thumbPosition, which subtracts the same half again: length 200 and thumb 30 give
    // a track from 15 to 185, so the thumb covers 0 to 30 at p = 0 and 170 to 200 at p = 1.
    const auto start = (int)std::trunc (thumbLength / 2.0);
    const auto length = (int)std::trunc ((double)componentLength - thumbLength);

    if (vertical)
        return {defaultArea.getX(), start, defaultArea.getWidth(), length};

    return {start, defaultArea.getY(), length, defaultArea.getHeight()};
}

//==============================================================================
Filmstrip deriveFilmstrip (Filmstrip strip, int width, int height)
{
    if (strip.count > 0)
    {
        if (strip.direction.empty())
        {
            strip.direction = width > height ? "horizontal" : "vertical";
            strip.vertical = strip.direction == "vertical";
        }

        if (strip.vertical)
        {
            // The division drops any remainder: 1000 rows for 31 frames give 32 each, leaving the
            // last 8 rows unused.
            strip.frameHeight = height / strip.count;
            strip.frameWidth = width;
        }
        else
        {
            strip.frameWidth = width / strip.count;
            strip.frameHeight = height;
        }

        return strip;
    }

    // No count: the frame size tells the direction and the count, unless it would divide by 0.
    if (width == strip.frameWidth)
    {
        strip.vertical = true;

        if (strip.frameHeight != 0)
            strip.count = height / strip.frameHeight;
    }
    else
    {
        strip.vertical = false;

        if (strip.frameWidth != 0)
            strip.count = width / strip.frameWidth;
    }

    return strip;
}

std::optional<juce::Point<int>> sizeFromFrame (juce::Point<int> ownSize, const Filmstrip& strip)
{
    const auto takeWidth = ownSize.x == 0;
    const auto takeHeight = ownSize.y == 0;

    if (!takeWidth && !takeHeight)
        return std::nullopt;

    // One unusable axis rejects the whole size, even if the other could be taken.
    if ((takeWidth && strip.frameWidth <= 0) || (takeHeight && strip.frameHeight <= 0))
        return std::nullopt;

    return juce::Point<int> (takeWidth ? strip.frameWidth : ownSize.x, takeHeight ? strip.frameHeight : ownSize.y);
}

//==============================================================================
std::optional<SliderRange> sliderRange (double min, double max, double stepSize)
{
    if (!std::isfinite (min) || !std::isfinite (max))
        return std::nullopt;

    SliderRange range;
    range.start = std::min (min, max);
    range.end = std::max (min, max);
    range.interval = std::isfinite (stepSize) && stepSize > 0.0 ? stepSize : 0.0;
    return range;
}
} // namespace KnobGeometry
