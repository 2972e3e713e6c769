#include <controls/waveform_geometry.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
        return (int)waveWidth;

    return spacing;
}

int halfHeight (int height, int verticalPadding)
{
    return (height - 2 * verticalPadding) / 2;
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
    const auto width = (int)waveWidth;

    if (fitHeight)
    {
        const auto top = (int)(hi * (half * upperLevelScale));
        const auto bottom = (int)(lo * (half * lowerLevelScale));
        return {x, (int)(centreY - top), width, std::max (0, top + bottom)};
    }

    return {x, (int)(centreY - hi), width, std::abs (hi - lo)};
}

std::vector<GradientFill> gradientFills (uint8_t lowLevel, uint8_t highLevel, int x, double centreY,
                                         double waveWidth)
{
    const auto hi = levelAboveZero (highLevel);
    const auto lo = levelAboveZero (lowLevel);
    const auto width = (int)waveWidth;
    const auto fx = (float)x;
    const auto cy = (float)centreY;
    const auto top = (int)(centreY - hi);

    if (hi >= 0 && lo <= 0)
        return {{{x, top, width, std::abs (hi)}, {fx, cy - (float)hi}, {fx + 1.0f, cy}, true},
                {{x, (int)centreY, width, std::abs (lo)}, {fx, cy}, {fx + 1.0f, cy - (float)lo}, false}};

    if (hi >= 0)
        return {{{x, top, width, std::abs (hi - lo)}, {fx, cy - (float)hi}, {fx + 1.0f, cy - (float)lo}, true}};

    if (lo <= 0)
        return {{{x, top, width, std::abs (hi - lo)}, {fx, cy - (float)hi}, {fx + 1.0f, cy - (float)lo}, false}};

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
    const auto ex = position.x;
    const auto ey = position.y;
    const auto lw = shape.leftWidth;
    const auto rw = shape.rightWidth;
    auto moved = edges;

    switch (state.mode)
    {
        case DragState::Mode::leftHandle:
        {
            const auto nx = std::max (0, ex);
            moved.x = nx + lw < edges.x2 - rw ? nx : edges.x2 - rw - lw;
            return moved;
        }

        case DragState::Mode::rightHandle:
        {
            const auto nx2 = ex - rw < edges.x + lw ? edges.x + lw + rw : ex;
            moved.x2 = std::min (nx2, controlWidth);
            return moved;
        }

        case DragState::Mode::panning:
        {
            auto nx = state.panStartX + distanceFromDown;

            if (!(nx + lw < edges.x2 - rw))
                nx = edges.x2 - rw - lw;

            nx = std::max (0, nx);

            auto nx2 = state.panStartX2 + distanceFromDown;

            if (nx2 - rw < edges.x + lw)
                nx2 = edges.x + lw + rw;

            nx2 = std::max (0, std::min (nx2, controlWidth));

            // A pan that ran into an edge keeps the region's width by giving back at the other
            // side what the edge took.
            const auto shrink = (state.panStartX2 - state.panStartX) - (nx2 - nx);

            if (shrink > 0)
            {
                if (nx == 0 && nx2 + shrink <= controlWidth)
                    nx2 += shrink;
                else if (nx2 == controlWidth && nx - shrink >= 0)
                    nx -= shrink;
            }

            moved.x = nx;
            moved.x2 = nx2;
            return moved;
        }

        case DragState::Mode::idle:
            break;
    }

    const auto withinTop = edges.y <= ey;

    if (shape.canResize && edges.x2 - rw <= ex && ex <= edges.x2 && withinTop && ey <= edges.y + shape.rightHeight)
        state.mode = DragState::Mode::rightHandle;
    else if (shape.canResize && edges.x <= ex && ex <= edges.x + lw && withinTop && ey <= edges.y + shape.leftHeight)
        state.mode = DragState::Mode::leftHandle;
    else if (shape.canPan && edges.x + lw <= ex && ex <= edges.x2 - rw && withinTop
             && ey <= edges.y + shape.leftHeight)
    {
        state.mode = DragState::Mode::panning;
        state.panStartX = edges.x;
        state.panStartX2 = edges.x2;
    }

    return std::nullopt;
}
} // namespace WaveformGeometry
