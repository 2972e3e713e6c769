#include <controls/slice_editor_painting.h>

#include <ui/ui_assets.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace SliceEditorPainting
{
namespace
{
int heldToInt (double value) noexcept
{
    if (std::isnan (value))
        return 0;

    constexpr auto lowest = (double)std::numeric_limits<int>::min();
    constexpr auto highest = (double)std::numeric_limits<int>::max();
    return (int)std::clamp (value, lowest, highest);
}
} // namespace

int roundHalfAway (double value) noexcept
{
    return heldToInt (std::round (value));
}

int truncated (double value) noexcept
{
    return heldToInt (std::trunc (value));
}

bool hasFiniteScale (uint32_t audioLength, int width, double zoomStart, double zoomEnd) noexcept
{
    if (audioLength == 0 || width <= 0)
        return false;

    const auto span = (double)audioLength * zoomEnd - (double)audioLength * zoomStart;
    return std::isfinite (span) && span != 0.0 && std::isfinite ((double)width / span);
}

//==============================================================================
bool SpacedRow::admits (int x, int spacing) const
{
    if (spacing <= 0 || positions.empty())
        return true;

    // Only the nearest position on either side can be too close.
    const auto next = positions.lower_bound (x);

    if (next != positions.end() && (int64_t)*next - x < spacing)
        return false;

    if (next != positions.begin() && (int64_t)x - *std::prev (next) < spacing)
        return false;

    return true;
}

bool tickInBand (double x, int tickWidth, int bandWidth) noexcept
{
    return std::isfinite (x) && x + tickWidth >= 0.0 && x - tickWidth <= (double)bandWidth;
}

juce::Rectangle<int> tickBox (double x, int bandTop, int tickWidth, int tickHeight) noexcept
{
    return {truncated (x), bandTop, tickWidth, tickHeight};
}

juce::Rectangle<int> labelBox (double x, int bandTop, int bandHeight) noexcept
{
    return {truncated (x) + 3, bandTop, 50, bandHeight};
}

//==============================================================================
int centreLineY (int areaHeight, int lineHeight, double centreValue) noexcept
{
    return roundHalfAway (((double)areaHeight - lineHeight) * (1.0 - centreValue));
}

std::optional<juce::Rectangle<int>> sliceLineBox (double pixelX, int styleY, int styleWidth,
                                                  int styleHeight) noexcept
{
    if (!std::isfinite (pixelX))
        return std::nullopt;

    return juce::Rectangle<int> (truncated (pixelX - styleWidth / 2), styleY, styleWidth, styleHeight);
}

std::optional<juce::Rectangle<int>> modulationBarBox (double value, int areaHeight, bool legacy,
                                                      double centreValue, double pixelX, int styleWidth,
                                                      double pixelWidth) noexcept
{
    if (!std::isfinite (pixelX) || !std::isfinite (pixelWidth) || !std::isfinite (value))
        return std::nullopt;

    const auto area = (double)areaHeight;
    double top = 0.0, height = 0.0;

    if (!legacy)
    {
        top = (1.0 - value) * area;
        height = value * area;
    }
    else
    {
        const auto centre = (1.0 - centreValue) * area;

        if (value > 0.5)
        {
            height = 2.0 * centre * (value - 0.5);
            top = centre - height;
        }
        else
        {
            top = centre;
            height = (area - centre) * (1.0 - 2.0 * value);
        }
    }

    return juce::Rectangle<int> (truncated (pixelX + styleWidth / 2 + 1), roundHalfAway (top),
                                 roundHalfAway (pixelWidth), roundHalfAway (height));
}

juce::Rectangle<int> tooltipBox (int areaWidth, int areaHeight, int tooltipWidth, int tooltipHeight,
                                 int pointerX, int pointerY) noexcept
{
    const auto x = std::max<int64_t> (0, std::min<int64_t> ((int64_t)areaWidth - tooltipWidth, pointerX));
    const auto y = std::max<int64_t> (
        0, std::min<int64_t> ((int64_t)areaHeight - tooltipHeight, (int64_t)pointerY - tooltipHeight));
    return {(int)x, (int)y, tooltipWidth, tooltipHeight};
}

std::optional<juce::Rectangle<int>> markerLineBox (double pixelX, int styleY, int styleWidth, int styleHeight,
                                                   int xOffset) noexcept
{
    if (!std::isfinite (pixelX))
        return std::nullopt;

    return juce::Rectangle<int> (truncated (pixelX - styleWidth / 2 + xOffset), styleY, styleWidth, styleHeight);
}

std::optional<juce::Rectangle<int>> leftOverlayBox (double pixelX, int styleY, int styleWidth, int styleHeight,
                                                    int xOffset) noexcept
{
    const auto edge = pixelX - styleWidth / 2 + xOffset;

    if (!std::isfinite (edge) || edge <= 0.0)
        return std::nullopt;

    return juce::Rectangle<int> (0, styleY, truncated (edge), styleHeight);
}

std::optional<juce::Rectangle<int>> rightOverlayBox (double pixelX, int styleY, int styleWidth, int styleHeight,
                                                     int xOffset, int areaWidth) noexcept
{
    const auto edge = pixelX + styleWidth / 2 + xOffset;

    if (!std::isfinite (edge) || edge >= (double)areaWidth)
        return std::nullopt;

    return juce::Rectangle<int> (truncated (edge), styleY, truncated ((double)areaWidth - edge), styleHeight);
}

juce::Rectangle<int> selectionBox (int startX, int startY, int pointerX, int pointerY) noexcept
{
    const auto width = std::abs ((int64_t)pointerX - startX);
    const auto height = std::abs ((int64_t)pointerY - startY);
    return {std::min (startX, pointerX), std::min (startY, pointerY),
            (int)std::min<int64_t> (width, std::numeric_limits<int>::max()),
            (int)std::min<int64_t> (height, std::numeric_limits<int>::max())};
}

//==============================================================================
void drawStyledBox (juce::Graphics& g, juce::Rectangle<int> box, juce::Colour colour,
                    const EnhancedDrawable* picture)
{
    if (box.isEmpty())
        return;

    g.setColour (colour);
    g.fillRect (box);

    if (picture != nullptr && picture->drawable != nullptr)
        picture->drawable->drawWithin (g, box.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

void drawFramedBox (juce::Graphics& g, juce::Rectangle<int> box, juce::Colour fill, juce::Colour border,
                    int borderWidth, int radius)
{
    const auto inset = borderWidth / 2;
    const auto reduced = juce::Rectangle<float> ((float)box.getX(), (float)box.getY(),
                                                 (float)std::max (0, box.getWidth() - inset),
                                                 (float)std::max (0, box.getHeight() - inset));
    g.setColour (fill);

    if (radius < 1)
        g.fillRect (box);
    else
        g.fillRoundedRectangle (reduced, (float)radius);

    if (borderWidth > 0)
    {
        g.setColour (border);
        g.drawRoundedRectangle (reduced, (float)std::max (0, radius), (float)borderWidth);
    }
}
} // namespace SliceEditorPainting
