/*
 * Draws a data source as one column per pixel, with a labelled value axis beside it. When the view
 * paints, it lays down grid lines, lets its plot draw the visible range, then marks the selection
 * on top. The plot keeps the columns from the last refill and asks the source again when the
 * start, zoom, width or version differs. The axis computes its ticks on resize from the source's
 * limits, and the view reads those stored ticks while the mouse is over the axis. Controller
 * callbacks do no drawing themselves: they request a repaint, and the next paint reads the new
 * range or selection.
 */
#include "zel_data_channel.h"

#include <zel/gui/zel_ruler.h>

#include <cmath>

namespace zel
{

namespace
{
// Value lines share the channel's dark base colour, lifted just enough to read over it.
const juce::Colour channelGridColour = juce::Colour (0xff2e2d2c).contrasting (0.2f);
const juce::Colour channelTimeGridColour = juce::Colour (0xff808080);
const juce::Colour axisLabelColour = juce::Colour (0xffc0c0c0);
constexpr float axisFontHeight = 12.0f;
constexpr int pixelsPerAxisTick = 30;

bool isFinite (double value)
{
    return std::isfinite (value);
}

// The look and feel may not know the kit's colour ids; asking it anyway would assert.
juce::Colour findKitColour (const juce::Component& component, int colourId, juce::Colour fallback)
{
    if (component.isColourSpecified (colourId) || component.getLookAndFeel().isColourSpecified (colourId))
        return component.findColour (colourId);

    return fallback;
}

// A tick step of stepUnits * 10^k. Tick values are computed from their index on this grid, not
// by repeated subtraction, so that labels read "0.6" and "0" rather than carrying rounding dust.
struct TickGrid
{
    // Normally a whole number from 1 to 10, since makeTickGrid scales by the power of ten before
    // rounding up.
    double stepUnits;
    int k;

    double valueAt (double index) const
    {
        // With stepUnits 2 and k -1, index 3 gives 6 / 10 = 0.6, whereas 3 * 0.2 in doubles gives
        // 0.6000000000000001, which could show up in a label.
        return k < 0 ? index * stepUnits / std::pow (10.0, -k) : index * stepUnits * std::pow (10.0, k);
    }
};

// e rounded up to a whole multiple of 10^k, with an exact power of ten as the divisor or factor
// so that a value already on the grid (0.5 with k = -1) stays where it is.
TickGrid makeTickGrid (double e)
{
    // Needs e above zero, as the logarithm has no finite value otherwise; computeTicks checks the
    // span before calling. For e = 16.67, k is 1, scaled is 1.667 and the result is 2 * 10^1, a
    // step of 20.
    const auto k = (int)std::floor (std::log10 (e));
    const auto scaled = k < 0 ? e * std::pow (10.0, -k) : e / std::pow (10.0, k);
    return {std::ceil (scaled - 1.0e-9), k};
}
} // namespace

//==============================================================================
void DataChannelPlot::setSource (DataChannelSource* newSource)
{
    source = newSource;

    // Another source's columns must not pass for this one's.
    cachedWidth = 0;
    // Emptying the columns also forces the next refill to fetch the full width, even if the clip
    // covers just a few pixels. The zero width above marks the cache as stale, because draw never
    // gets as far as comparing a width of zero.
    columns.clear();
}

bool DataChannelPlot::hasDrawableRange() const
{
    if (source == nullptr)
        return false;

    const auto maximum = source->getMaximum();
    const auto minimum = source->getMinimum();
    // Two finite limits can still be so far apart that their difference overflows to infinity, so
    // the difference is tested as well. This keeps the division in valueToY away from zero and
    // infinity.
    return isFinite (maximum) && isFinite (minimum) && maximum != minimum && isFinite (maximum - minimum);
}

double DataChannelPlot::valueToY (double value, double height) const
{
    if (!hasDrawableRange())
        return height;

    const auto maximum = source->getMaximum();
    const auto minimum = source->getMinimum();
    // The scale applies to the value but not to the limits. With limits -60 and 0, scale 1 and
    // height 120, the value -15 gives 120 - 45 / 60 * 120 = 30. Values beyond the limits are not
    // clamped and land outside 0 to height.
    return height - ((double)value * valueScale - minimum) / (maximum - minimum) * height;
}

double DataChannelPlot::getColumnValue (int column) const
{
    // The values are stored before the value scale. Columns outside the clip of the last draw keep
    // what an earlier draw stored, or 0 if none reached them.
    return juce::isPositiveAndBelow (column, (int)columnValues.size()) ? columnValues[(size_t)column] : 0.0;
}

void DataChannelPlot::draw (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<double> visibleRange)
{
    const auto width = area.getWidth();
    const auto start = visibleRange.getStart();

    // Writing the length test as a negated comparison also rejects NaN, which a plain "<= 0" would
    // let through.
    if (width <= 0 || area.getHeight() <= 0 || !(visibleRange.getLength() > 0.0) || !isFinite (start) ||
        !isFinite (visibleRange.getEnd()) || !hasDrawableRange())
        return;

    const auto unitsPerPixel = visibleRange.getLength() / width;
    const auto clipped = area.getIntersection (g.getClipBounds());

    if (clipped.isEmpty())
        return;

    // Read before the refill and stored after it, so if the version moves while the source is
    // filling columns, the next draw sees a difference and refills.
    const auto version = source->getVersion();
    // Exact comparison of the doubles is intended here: the slightest scroll or zoom shifts what
    // each column covers.
    const bool dirty = start != cachedStart || unitsPerPixel != cachedUnitsPerPixel || width != cachedWidth ||
                       version != cachedVersion;

    if (dirty)
    {
        refillCache (area, clipped, start, unitsPerPixel);
        cachedVersion = version;
    }

    columnValues.resize ((size_t)width);

    // From here on, columns are indexed relative to the area's left edge, not the clip's. The
    // upper bound is held to the stored columns so the draw loops cannot index past them.
    const auto first = clipped.getX() - area.getX();
    const auto last = juce::jmin (first + clipped.getWidth(), (int)columns.size());

    if (first >= last)
        return;

    if (source->drawAsLines (unitsPerPixel))
        drawLines (g, area, first, last);
    else
        drawBand (g, area, first, last);
}

void DataChannelPlot::refillCache (juce::Rectangle<int> area, juce::Rectangle<int> clipped, double start,
                                   double unitsPerPixel)
{
    const auto width = area.getWidth();

    // A partial refill writes into existing entries, so it needs at least width columns already
    // stored; otherwise the whole width is fetched.
    if (clipped == area || (int)columns.size() < width)
    {
        // The source appends, so without this the old columns would stay at the front and be drawn
        // instead of the new ones.
        columns.clear();
        source->fillColumns (columns, width, start, unitsPerPixel);
        columns.resize ((size_t)width); // a source that appends too few or too many must not matter
    }
    else
    {
        const auto first = juce::jmax (clipped.getX() - area.getX(), 0);
        const auto count = juce::jmin (clipped.getWidth(), width - first);

        if (count > 0)
        {
            partialColumns.clear();
            // The start moves to the first clipped column. With start 100, first 50 and 0.5 units
            // per pixel, the source is asked from 125 on.
            source->fillColumns (partialColumns, count, start + first * unitsPerPixel, unitsPerPixel);
            partialColumns.resize ((size_t)count);
            std::copy (partialColumns.begin(), partialColumns.end(), columns.begin() + first);
        }
    }

    cachedStart = start;
    cachedUnitsPerPixel = unitsPerPixel;
    cachedWidth = width;
}

// Collects consecutive columns of one colour into a single path and fills it when the colour
// changes, so there is one fill per colour run rather than one per column. Expects first < last,
// as it reads the first column's colour straight away.
void DataChannelPlot::drawLines (juce::Graphics& g, juce::Rectangle<int> area, int first, int last)
{
    const auto height = (double)area.getHeight();
    const auto top = (float)area.getY();
    juce::Path path;
    auto pathColour = columns[(size_t)first].colour;

    // Rounded ends of the previous column; a value no row can have means "none yet".
    auto previousLow = std::numeric_limits<int>::min();
    auto previousHigh = std::numeric_limits<int>::min();

    for (int i = first; i < last; ++i)
    {
        const auto& column = columns[(size_t)i];

        if (column.colour != pathColour)
        {
            g.setColour (juce::Colour (pathColour));
            g.fillPath (path);
            path.clear();
            pathColour = column.colour;
        }

        columnValues[(size_t)i] = column.upper;

        // Pixel rows grow downwards, so the lower value has the larger y. From here on "low" and
        // "high" refer to the values, not to the rows.
        const auto yLow = (float)valueToY (column.lower, height) + top;
        const auto yHigh = (float)valueToY (column.upper, height) + top;

        // A NaN or infinite column value comes through valueToY and is caught here. Resetting the
        // previous ends leaves a gap, so the next column is not joined across it.
        if (!std::isfinite (yLow) || !std::isfinite (yHigh))
        {
            previousLow = previousHigh = std::numeric_limits<int>::min();
            continue;
        }

        const auto x = (float)(i + area.getX()) + 0.5f;
        const auto x2 = x + 1.0f;
        const auto roundedLow = juce::roundToInt (yLow);
        const auto roundedHigh = juce::roundToInt (yHigh);
        juce::Line<float> segment;

        // Touching columns are joined by a slant. If the previous column ran from row 80 up to row
        // 60 and this one runs from 60 up to 40, the line rises from (x, 60) to (x2, 40); the
        // second case mirrors this for falling data. A column within one row, such as 50.2 and
        // 50.7, is drawn one pixel across, since a vertical stroke would have almost no length.
        // Anything else is a vertical stroke.
        if (roundedLow == previousHigh)
            segment = {x, yLow, x2, yHigh};
        else if (roundedHigh == previousLow)
            segment = {x2, yLow, x, yHigh};
        else if ((int)yLow == (int)yHigh)
            segment = {x, yLow, x2, yHigh};
        else
            segment = {x, yLow, x, yHigh};

        // The segment is added as a 2-pixel-thick outline, which is why the path is filled rather
        // than stroked.
        path.addLineSegment (segment, 2.0f);
        previousLow = roundedLow;
        previousHigh = roundedHigh;
    }

    // The loop fills a run only when the next colour begins, so the last run is still pending
    // here.
    g.setColour (juce::Colour (pathColour));
    g.fillPath (path);
}

void DataChannelPlot::drawBand (juce::Graphics& g, juce::Rectangle<int> area, int first, int last)
{
    const auto width = area.getWidth();
    const auto height = (double)area.getHeight();
    const auto top = (float)area.getY();

    // The gradient spans the full area even when only part is drawn, so stop positions depend on
    // the column index and not on the clip.
    juce::ColourGradient gradient (juce::Colour (columns[(size_t)first].colour), (float)area.getX(), 0.0f,
                                   juce::Colour (columns[(size_t)(last - 1)].colour), (float)area.getRight(),
                                   0.0f, false);

    for (int i = first + 1; i < last; ++i)
    {
        const auto before = columns[(size_t)(i - 1)].colour;
        const auto now = columns[(size_t)i].colour;

        if (before != now)
        {
            // Two stops 0.0001 apart make a hard colour edge instead of a blend. In a 500-pixel
            // area, a change at column 100 puts the old colour at 0.1999 and the new one at 0.2.
            const auto proportion = (double)i / width;
            gradient.addColour (juce::jmax (0.0, proportion - 0.0001), juce::Colour (before));
            gradient.addColour (proportion, juce::Colour (now));
        }
    }

    juce::Path band;
    bool started = false;

    for (int i = first; i < last; ++i)
    {
        const auto& column = columns[(size_t)i];
        columnValues[(size_t)i] = column.upper;
        // The upper edge moves up and the lower edge down by a quarter pixel, so a column whose
        // values are equal still has half a pixel of height to fill.
        const auto y = (float)valueToY (column.upper, height) + top - 0.25f;

        if (!std::isfinite (y))
            continue;

        const auto x = (float)(i + area.getX()) + 0.5f;

        if (started)
            band.lineTo (x, y);
        else
            band.startNewSubPath (x, y);

        started = true;
    }

    // Walks back from right to left along the lower values, so that the outline runs round the
    // band and closes without crossing itself.
    for (int i = last; --i >= first;)
    {
        const auto y = (float)valueToY (columns[(size_t)i].lower, height) + top + 0.25f;

        if (started && std::isfinite (y))
            band.lineTo ((float)(i + area.getX()) + 0.5f, y);
    }

    if (!started)
        return;

    band.closeSubPath();
    g.setGradientFill (gradient);
    g.fillPath (band);
}

//==============================================================================
DataChannelVerticalAxis::DataChannelVerticalAxis (DataChannelView& channelToDescribe, int marginAtTop)
    : channel (channelToDescribe), topMargin (marginAtTop)
{
}

// Works downwards from the first grid value at or above the maximum. For 0 to 100, height 200 and
// margin 16, there are 6 slots, the step 16.67 rounds up to 20, and with the top at y 0 the ticks
// are 100, 80, 60, 40 and 20 at rows 0, 37, 74, 110 and 147. The value 0 would fall on row 184,
// which is the usable height, and is left out.
juce::Array<DataChannelVerticalAxis::Tick>
DataChannelVerticalAxis::computeTicks (double minimum, double maximum, int height, int margin,
                                       const std::function<double (double)>& yOfValue)
{
    juce::Array<Tick> result;
    const auto usable = height - margin;
    const auto numTickSlots = height / pixelsPerAxisTick;
    const auto span = std::abs (maximum - minimum);

    if (usable < 1 || numTickSlots == 0 || !isFinite (span) || !(span > 0.0))
        return result;

    const auto grid = makeTickGrid (span / numTickSlots);
    const auto step = grid.valueAt (1.0);

    if (!isFinite (step) || !(step > 0.0))
        return result;

    // The small tolerance keeps a maximum that is already on the grid from being pushed up a step
    // by rounding error in the division.
    auto index = std::ceil (maximum / step - 1.0e-9);
    auto value = grid.valueAt (index);
    auto y = yOfValue (value);

    // Each pass lowers y by about 30 pixels, so a few more passes than the height allows can only
    // mean that the step vanished against the values' magnitude.
    const auto maxPasses = usable + 2;

    for (int pass = 0; pass < maxPasses && isFinite (y) && y < usable; ++pass)
    {
        // The first grid value may lie above the maximum and so above the top edge. It gets no
        // tick, but the walk still continues from it.
        if (y >= 0.0)
            result.add ({juce::roundToInt (y), juce::String (value)});

        const auto next = grid.valueAt (index - 1.0);

        // At very large magnitudes, subtracting one step may leave the double unchanged; stopping
        // here avoids repeating the same tick.
        if (next >= value)
            break;

        index -= 1.0;
        value = next;
        y = usable - usable * (value - minimum) / (maximum - minimum);
    }

    return result;
}

void DataChannelVerticalAxis::resized()
{
    auto& plot = channel.getPlot();
    auto* source = plot.getSource();

    if (source == nullptr)
    {
        ticks.clear();
        return;
    }

    const auto height = getHeight();
    // The callback captures the plot by reference, which is fine because computeTicks calls it
    // before returning and does not keep it.
    ticks = computeTicks (source->getMinimum(), source->getMaximum(), height, topMargin,
                          [&plot, height] (double value) { return plot.valueToY (value, height); });
}

void DataChannelVerticalAxis::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    g.setFont (axisFontHeight);

    if (auto* source = channel.getPlot().getSource())
    {
        g.setColour (channelTimeGridColour);
        g.drawText (source->getUnitName(), 0, 0, width, topMargin, juce::Justification::centredRight, true);
    }

    for (const auto& tick : ticks)
    {
        // Tick rows are counted from below the top margin, so the margin is added back; the half
        // pixel centres the one-pixel line on its row.
        const auto t = (float)(tick.y + topMargin) + 0.5f;
        g.setColour (channelGridColour);
        g.drawLine (0.0f, t, (float)width, t);
        g.setColour (axisLabelColour);
        g.drawText (tick.label, 0, (int)(t + 2.0f), width, (int)axisFontHeight,
                    juce::Justification::centredRight, false);
        g.setColour (channelTimeGridColour);
        g.drawLine ((float)width - 4.0f, t, (float)width, t);
    }
}

void DataChannelVerticalAxis::mouseEnter (const juce::MouseEvent&)
{
    channel.showAxisLines (this);
}

void DataChannelVerticalAxis::mouseExit (const juce::MouseEvent&)
{
    channel.hideAxisLines();
}

//==============================================================================
DataChannelView::DataChannelView (DataViewController& controllerToFollow, DataChannelSource* source)
    : controller (controllerToFollow), selection (controllerToFollow.getSelection())
{
    plot.setSource (source);
    // Registered after the plot has its source; the destructor undoes this so that the controller
    // does not keep a pointer to a destroyed view.
    controller.addListener (this);
}

DataChannelView::~DataChannelView()
{
    controller.removeListener (this);
}

void DataChannelView::setGridFlag (bool shouldBeSet)
{
    gridFlag = shouldBeSet;
    repaint();
}

void DataChannelView::showAxisLines (DataChannelVerticalAxis* axis)
{
    hoveredAxis = axis;
    showingAxisLines = true;
    repaint();
}

void DataChannelView::hideAxisLines()
{
    hoveredAxis = nullptr;
    showingAxisLines = false;
    repaint();
}

float DataChannelView::positionToX (double position) const
{
    const auto start = controller.getVisibleStart();
    const auto length = controller.getVisibleEnd() - start;

    // Covers an empty, reversed or NaN visible range, where the division below would give no
    // usable pixel.
    if (!(length > 0.0))
        return 0.0f;

    // Not clamped, so positions outside the visible range give negative values or values beyond
    // the width. With 10 to 20 visible over 400 pixels, position 12.5 gives 100.
    return (float)((position - start) * getWidth() / length);
}

juce::Rectangle<float> DataChannelView::getRangeArea (juce::Range<double> range) const
{
    const auto x1 = positionToX (range.getStart());
    const auto x2 = positionToX (range.getEnd());
    return {x1, 0.0f, x2 - x1, (float)getHeight()};
}

void DataChannelView::paint (juce::Graphics& g)
{
    const auto background = findKitColour (*this, backgroundColourId, juce::Colour (0xff2e2d2c));

    if (!background.isTransparent())
        g.fillAll (background);

    paintContent (g, getLocalBounds());
}

void DataChannelView::paintContent (juce::Graphics& g, juce::Rectangle<int> area)
{
    // The order sets the layering: grid lines lie beneath the data, and the selection tints both.
    drawGrid (g, area);

    const auto start = controller.getVisibleStart();
    plot.draw (g, area, {start, juce::jmax (controller.getVisibleEnd(), start)});

    drawSelection (g, area);
}

void DataChannelView::drawGrid (juce::Graphics& g, juce::Rectangle<int> area)
{
    // The ruler's lines disappear only when both this view's flag and the plot's flag are set;
    // either one alone leaves them visible.
    if (auto* ruler = controller.getRuler(); ruler != nullptr && !(gridFlag && plot.getGridFlag()))
    {
        const auto& locations = ruler->getSnapLocations().locations;
        g.setColour (channelTimeGridColour);

        for (const auto& location : locations)
        {
            const auto x = positionToX (location.position);

            if (std::isfinite (x))
                g.fillRect ((float)juce::roundToInt (x), (float)area.getY(), 1.0f, (float)area.getHeight());
        }
    }

    if (showingAxisLines && hoveredAxis != nullptr)
    {
        g.setColour (channelGridColour);

        for (const auto& tick : hoveredAxis->getTicks())
        {
            const auto y = (float)(tick.y + area.getY()) + 0.5f;
            g.drawHorizontalLine ((int)y, 0.0f, (float)getWidth());
        }
    }
}

void DataChannelView::drawSelection (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (!selection.isActive())
        return;

    const auto selected = getRangeArea (selection.getRange());
    const auto x1 = selected.getX();
    const auto x2 = selected.getRight();

    juce::RectangleList<int> outside (area);
    outside.subtract ({juce::roundToInt (x1), 0, juce::roundToInt (x2 - x1), area.getHeight()});

    if (x2 - x1 > 0.0f && area.getHeight() > 0)
    {
        // An alpha of 51 out of 255 is 20% white over the selection; the 38 used below is about
        // 15% black over the rest.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8)51));
        g.fillRect (juce::Rectangle<float> (x1, 0.0f, x2 - x1, (float)area.getHeight()));
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8)38));
    g.fillRectList (outside);
}

void DataChannelView::visibleRangeChanged()
{
    // The plot needs no notice of its own: its next draw compares the new start and zoom with the
    // cached ones and refills.
    repaint();
}

void DataChannelView::selectionChanged()
{
    // The visible range is unchanged, so the repaint can reuse the cached columns as long as the
    // source's version stays the same.
    repaint();
}

} // namespace zel
