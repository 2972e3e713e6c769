#include <controls/waveform_geometry.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace WaveformGeometry
{
namespace
{
/** The double nearest to 1 / 127: 127 level steps above the zero line reach the half height. */
constexpr double upperLevelScale = 0.007874015748031496;
/** 1 / 128: the steps below the zero line. */
constexpr double lowerLevelScale = -0.0078125;

int levelAboveZero (uint8_t level) noexcept
{
    return (int)level - 128;
}

/** Values beyond this many pixels are held to it before they become integers: no window is that
    large, and every sum of two of them still fits an int. */
constexpr double pixelLimit = 1 << 28;

/** A coordinate or size in whole pixels, truncated toward zero; NaN gives 0 and values beyond
    pixelLimit are held to it, so that no conversion leaves the range of an int. */
int toPixels (double value) noexcept
{
    if (std::isnan (value))
        return 0;

    return (int)std::clamp (value, -pixelLimit, pixelLimit);
}

/** A 64-bit result held to the range of an int. */
int toInt (int64_t value) noexcept
{
    return (int)std::clamp<int64_t> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}
} // namespace

Columns deriveColumns (const std::vector<uint8_t>& value, int requestedCount)
{
    Columns columns;

    if (requestedCount <= 0 || value.size() < (size_t)requestedCount)
        return columns;

    columns.low.reserve ((size_t)requestedCount);
    columns.high.reserve ((size_t)requestedCount);

    for (size_t i = 0; i < (size_t)requestedCount; ++i)
    {
        const auto pair = 3 + 2 * i;

        if (pair + 1 >= value.size())
            break;

        columns.low.push_back (value[pair]);
        columns.high.push_back (value[pair + 1]);
    }

    return columns;
}

int raisedSpacing (int spacing, double waveWidth)
{
    if ((double)spacing < waveWidth)
        return toPixels (waveWidth);

    return spacing;
}

int halfHeight (int height, int verticalPadding)
{
    return toInt (((int64_t)height - 2 * (int64_t)verticalPadding) / 2);
}

double centreLineY (int height, int verticalPadding)
{
    return (double)(verticalPadding + halfHeight (height, verticalPadding));
}

juce::Rectangle<int> columnRectangle (uint8_t lowLevel, uint8_t highLevel, int x, double centreY, int half,
                                      double waveWidth, bool fitHeight)
{
    const auto hi = levelAboveZero (highLevel);
    const auto lo = levelAboveZero (lowLevel);
    const auto width = toPixels (waveWidth);

    if (fitHeight)
    {
        const auto top = toPixels (hi * (half * upperLevelScale));
        const auto bottom = toPixels (lo * (half * lowerLevelScale));
        return {x, toPixels (centreY - top), width, std::max (0, top + bottom)};
    }

    return {x, toPixels (centreY - hi), width, std::abs (hi - lo)};
}

std::vector<GradientFill> gradientFills (uint8_t lowLevel, uint8_t highLevel, int x, double centreY,
                                         double waveWidth)
{
    const auto hi = levelAboveZero (highLevel);
    const auto lo = levelAboveZero (lowLevel);
    const auto width = toPixels (waveWidth);
    const auto fx = (float)x;
    const auto cy = (float)centreY;
    const auto top = toPixels (centreY - hi);

    if (hi >= 0 && lo <= 0)
        return {
            {{x, top, width, std::abs (hi)}, {fx, cy - (float)hi}, {fx + 1.0f, cy}, true},
            {{x, toPixels (centreY), width, std::abs (lo)}, {fx, cy}, {fx + 1.0f, cy - (float)lo}, false}};

    if (hi >= 0)
        return {
            {{x, top, width, std::abs (hi - lo)}, {fx, cy - (float)hi}, {fx + 1.0f, cy - (float)lo}, true}};

    if (lo <= 0)
        return {
            {{x, top, width, std::abs (hi - lo)}, {fx, cy - (float)hi}, {fx + 1.0f, cy - (float)lo}, false}};

    return {};
}

std::pair<juce::Point<float>, juce::Point<float>> pathPoints (uint8_t lowLevel, uint8_t highLevel, int x,
                                                              double centreY, int half, bool fitHeight)
{
    auto a = (double)levelAboveZero (highLevel);
    auto b = (double)levelAboveZero (lowLevel);

    if (fitHeight)
    {
        a *= half * upperLevelScale;
        b *= half * upperLevelScale;
    }

    return {{(float)x, (float)(centreY - a)}, {(float)x, (float)(centreY - b)}};
}

std::optional<RegionEdges> dragStep (DragState& state, const RegionEdges& edges, const RegionShape& shape,
                                     juce::Point<int> position, int distanceFromDown, int controlWidth)
{
    // In 64 bits: edges and handle sizes come from scripts and may lie anywhere in an int's range.
    const int64_t ex = position.x;
    const int64_t ey = position.y;
    const int64_t x = edges.x, y = edges.y, x2 = edges.x2;
    const int64_t lw = shape.leftWidth, lh = shape.leftHeight;
    const int64_t rw = shape.rightWidth, rh = shape.rightHeight;
    const int64_t width = controlWidth;
    auto moved = edges;

    switch (state.mode)
    {
        case DragState::Mode::leftHandle:
        {
            const auto nx = std::max<int64_t> (0, ex);
            moved.x = toInt (nx + lw < x2 - rw ? nx : x2 - rw - lw);
            return moved;
        }

        case DragState::Mode::rightHandle:
        {
            const auto nx2 = ex - rw < x + lw ? x + lw + rw : ex;
            moved.x2 = toInt (std::min (nx2, width));
            return moved;
        }

        case DragState::Mode::panning:
        {
            const int64_t startX = state.panStartX, startX2 = state.panStartX2;
            auto nx = startX + distanceFromDown;

            if (!(nx + lw < x2 - rw))
                nx = x2 - rw - lw;

            nx = std::max<int64_t> (0, nx);

            auto nx2 = startX2 + distanceFromDown;

            if (nx2 - rw < x + lw)
                nx2 = x + lw + rw;

            nx2 = std::max<int64_t> (0, std::min (nx2, width));

            // A pan that ran into an edge keeps the region's width by giving back at the other
            // side what the edge took.
            const auto shrink = (startX2 - startX) - (nx2 - nx);

            if (shrink > 0)
            {
                if (nx == 0 && nx2 + shrink <= width)
                    nx2 += shrink;
                else if (nx2 == width && nx - shrink >= 0)
                    nx -= shrink;
            }

            moved.x = toInt (nx);
            moved.x2 = toInt (nx2);
            return moved;
        }

        case DragState::Mode::idle:
            break;
    }

    const auto withinTop = y <= ey;

    if (shape.canResize && x2 - rw <= ex && ex <= x2 && withinTop && ey <= y + rh)
        state.mode = DragState::Mode::rightHandle;
    else if (shape.canResize && x <= ex && ex <= x + lw && withinTop && ey <= y + lh)
        state.mode = DragState::Mode::leftHandle;
    else if (shape.canPan && x + lw <= ex && ex <= x2 - rw && withinTop && ey <= y + lh)
    {
        state.mode = DragState::Mode::panning;
        state.panStartX = edges.x;
        state.panStartX2 = edges.x2;
    }

    return std::nullopt;
}
} // namespace WaveformGeometry
