#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>
#include <vector>

/**
    The arithmetic of the waveform control, kept apart from the model and the component so that
    it can be checked without a script host or a window: how the overview bytes become columns,
    where each column is drawn, and how a drag moves a region of handles.
*/
namespace WaveformGeometry
{
//==============================================================================
/** The levels of the columns a value gives, one byte per column in each list. */
struct Columns
{
    std::vector<uint8_t> low, high;
};

/** Splits the overview bytes into columns: bytes 0 to 2 are a header the waveform does not read;
    from byte 3 on each pair is one column's low and high level. At most requestedCount columns
    are made, and none at all when the value has fewer bytes than requestedCount (the byte count,
    not the pair count, is compared) or requestedCount is 0 or less. A trailing odd byte is no
    column. */
Columns deriveColumns (const std::vector<uint8_t>& value, int requestedCount);

/** The distance from one column to the next as drawn: the spacing, or the wave width truncated
    to a whole number when the spacing is below it, so that columns never overlap. */
int raisedSpacing (int spacing, double waveWidth);

/** Half the drawing area's height: (height - 2 x padding) / 2, rounded toward zero. */
int halfHeight (int height, int verticalPadding);

/** The centre line's y: padding + halfHeight (height, padding). */
double centreLineY (int height, int verticalPadding);

//==============================================================================
/** The filled rectangle of one column without gradient. Levels are bytes around 128 (higher
    values lie higher). With fitHeight the levels are scaled so that 127 steps reach the half
    height; otherwise one level step is one pixel. The height is never negative. */
juce::Rectangle<int> columnRectangle (uint8_t lowLevel, uint8_t highLevel, int x, double centreY, int half,
                                      double waveWidth, bool fitHeight);

/** One gradient fill of a column: the rectangle and the two gradient points, which lie one pixel
    apart in x; the colour at `from` is the end colour when fromEnd is set, else the centre
    colour, and the other colour sits at `to`. */
struct GradientFill
{
    juce::Rectangle<int> area;
    juce::Point<float> from, to;
    bool fromEnd = true;
};

/** The gradient fills of one column (one level step a pixel): two for a column that crosses the
    centre line, one for a column on one side of it, none for a column whose high level lies below
    its low level on opposite sides of the centre. */
std::vector<GradientFill> gradientFills (uint8_t lowLevel, uint8_t highLevel, int x, double centreY,
                                         double waveWidth);

/** The two points of one column in path mode, relative to the centre line: high first. */
std::pair<juce::Point<float>, juce::Point<float>> pathPoints (uint8_t lowLevel, uint8_t highLevel, int x,
                                                              double centreY, int half, bool fitHeight);

//==============================================================================
/** A region's edges in the control's pixels; y2 is carried along but never used. */
struct RegionEdges
{
    int x = 0, y = 0, x2 = 0, y2 = 0;

    bool operator== (const RegionEdges& other) const noexcept
    {
        return x == other.x && y == other.y && x2 == other.x2 && y2 == other.y2;
    }
};

/** What a region lets a drag do, and the sizes of its two handles. */
struct RegionShape
{
    int leftWidth = 0, leftHeight = 0, rightWidth = 0, rightHeight = 0;
    bool canResize = false, canPan = false;
};

/** A region's drag in progress: which part the first drag event caught, and for a pan the edges
    at its start. Owned by the control, on the message thread. */
struct DragState
{
    enum class Mode
    {
        idle,
        leftHandle,
        rightHandle,
        panning
    };

    Mode mode = Mode::idle;
    int panStartX = 0, panStartX2 = 0;
};

/**
    One drag step of a region for a mouse position (x, y) in the control and the horizontal
    distance from the mouse-down position (rounded to whole pixels):
    - idle: the position decides the part (the right handle first, then the left one, with
      canResize; the body between them with canPan); starting moves nothing;
    - a handle: it follows the mouse, but the left one never passes the right one (and stays at
      0 or right of it), the right one never passes the left one nor the control's width;
    - panning: both edges move by the distance, held inside 0 .. width; a pan that meets an edge
      keeps the region's width.
    @returns the edges to store, or nothing when the step stored none (a drag that only started,
             or a position that catches no part)
*/
std::optional<RegionEdges> dragStep (DragState& state, const RegionEdges& edges, const RegionShape& shape,
                                     juce::Point<int> position, int distanceFromDown, int controlWidth);
} // namespace WaveformGeometry
