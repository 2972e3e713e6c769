#pragma once

#include <zel/gui/zel_time_axis.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zel
{

class DataChannelView;

//==============================================================================
/**
    What one pixel column of a channel plot shows: the span of values from lower to upper, in
    one colour. Sources fill these in bulk, so the entry stays a plain 12-byte record.
*/
struct DataChannelColumn
{
    /** The smallest value in the column, before the plot's value scale. */
    float lower = 0.0f;

    /** The largest value in the column, before the plot's value scale. */
    float upper = 0.0f;

    /** The column's colour as 32-bit ARGB. */
    juce::uint32 colour = 0xffffffff;
};

static_assert (sizeof (DataChannelColumn) == 12, "columns are filled in bulk as 12-byte records");

//==============================================================================
/**
    The data behind a channel view, implemented by the owner of the data.

    All calls come from the message thread while the channel paints.
*/
class DataChannelSource
{
public:
    virtual ~DataChannelSource() = default;

    /** Appends exactly numColumns entries to columns: column i covers the axis positions from
        start + i * unitsPerPixel up to the next column. Never clears what is already there.
    */
    virtual void fillColumns (std::vector<DataChannelColumn>& columns, int numColumns, double start,
                              double unitsPerPixel) = 0;

    /** True to draw the columns as a line, false as a filled band; zoomed-in data usually reads
        better as a line, zoomed-out data as a band.
    */
    virtual bool drawAsLines (double unitsPerPixel) = 0;

    /** Changes whenever the data changes, so that plots know their cached columns are stale. */
    virtual int getVersion() = 0;

    /** The unit shown above the value axis, e.g. "dB". */
    virtual juce::String getUnitName() = 0;

    /** The value shown at the top of the channel. */
    virtual double getMaximum() = 0;

    /** The value shown at the bottom of the channel. */
    virtual double getMinimum() = 0;
};

//==============================================================================
/**
    Draws a source's data as one column per pixel, caching the columns so that a repaint with the
    same visible range, width and data version does not ask the source again.

    A plot lives inside a DataChannelView. Message thread only.
*/
class DataChannelPlot
{
public:
    /** A plot without a source draws nothing until setSource is called. */
    DataChannelPlot() = default;

    //==============================================================================
    /** The data to draw; not owned, and must outlive the plot or be replaced first. */
    void setSource (DataChannelSource* newSource);

    /** The data drawn, or null. */
    DataChannelSource* getSource() const noexcept { return source; }

    /** Multiplies every value before it is mapped to a height; 1 by default. */
    void setValueScale (float newScale) noexcept { valueScale = newScale; }

    /** Set together with the channel view's own flag, the view leaves out the ruler's grid lines. */
    void setGridFlag (bool shouldBeSet) noexcept { gridFlag = shouldBeSet; }

    /** See setGridFlag. */
    bool getGridFlag() const noexcept { return gridFlag; }

    //==============================================================================
    /** Draws the visible range [start, end] across area, refilling the cache from the source when
        the range, the width or the data changed. Only the part of area inside the graphics
        context's clip is refilled and drawn. Draws nothing when the range is empty, the area has
        no width, there is no source, or the source's minimum and maximum are equal or not finite.
    */
    void draw (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<double> visibleRange);

    /** The y of a value in a channel of the given height: the source's maximum maps to 0 and its
        minimum to height, after the value scale. Returns height (the bottom) when the source is
        missing or its value range is empty or not finite, so that no NaN leaves here.
    */
    double valueToY (double value, double height) const;

    /** The upper value drawn in a pixel column at the last draw, or 0 outside the plot. */
    double getColumnValue (int column) const;

private:
    bool hasDrawableRange() const;
    void refillCache (juce::Rectangle<int> area, juce::Rectangle<int> clipped, double start,
                      double unitsPerPixel);
    void drawLines (juce::Graphics& g, juce::Rectangle<int> area, int first, int last);
    void drawBand (juce::Graphics& g, juce::Rectangle<int> area, int first, int last);

    int cachedWidth = 0;
    float valueScale = 1.0f;
    double cachedStart = 0.0;
    double cachedUnitsPerPixel = 0.0;
    int cachedVersion = 0;
    DataChannelSource* source = nullptr;
    bool gridFlag = false;
    std::vector<double> columnValues;
    std::vector<DataChannelColumn> columns;

    // Reused for partial refills so that repainting a few columns does not allocate.
    std::vector<DataChannelColumn> partialColumns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataChannelPlot)
};

//==============================================================================
/**
    The value scale beside a channel: the unit name at the top and one labelled tick about every
    30 pixels. While the mouse is over the axis, the channel draws the ticks across its plot.

    The ticks follow the channel's source when the axis is resized; give the axis the channel's
    height. Message thread only.
*/
class DataChannelVerticalAxis : public juce::Component
{
public:
    /** One tick: its y in pixels below the top margin and its text. */
    struct Tick
    {
        int y = 0;
        juce::String label;
    };

    /** Describes channel, which must outlive the axis. topMargin is the height kept at the top
        for the unit name.
    */
    explicit DataChannelVerticalAxis (DataChannelView& channel, int topMargin = 16);

    //==============================================================================
    /** The ticks of a value range [minimum, maximum] on an axis of the given height and top
        margin: one per 30 pixels, at multiples of a round step, from the top down while they
        stay above the bottom margin. Empty when the axis is under 30 pixels high, has no room
        below its margin, or the range is empty or not finite. yOfValue maps the first (topmost)
        tick value to its y, as the plot draws it; the rest follow the axis' own linear scale.
    */
    static juce::Array<Tick> computeTicks (double minimum, double maximum, int height, int topMargin,
                                           const std::function<double (double)>& yOfValue);

    /** The ticks computed at the last resize. */
    const juce::Array<Tick>& getTicks() const noexcept { return ticks; }

    /** The height kept at the top for the unit name. */
    int getTopMargin() const noexcept { return topMargin; }

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void mouseEnter (const juce::MouseEvent& event) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent& event) override;

private:
    juce::Array<Tick> ticks;
    DataChannelView& channel;
    int topMargin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataChannelVerticalAxis)
};

//==============================================================================
/**
    One channel of data along the controller's axis: the ruler's grid lines, the source's plot
    and the selection tinted over it.

    Registers with the controller for its whole life. Message thread only.
*/
class DataChannelView : public juce::Component, public DataViewController::Listener
{
public:
    /** Colours looked up through the look and feel. */
    enum ColourIds
    {
        backgroundColourId = 0x2d10000, /**< Filled behind the plot unless fully transparent. */
    };

    /** Shows source (not owned, may be null) along controller's axis; both must outlive the view. */
    DataChannelView (DataViewController& controller, DataChannelSource* source);

    /** Stops listening to the controller. */
    ~DataChannelView() override;

    //==============================================================================
    /** The plot, to set its source, value scale or grid flag. */
    DataChannelPlot& getPlot() noexcept { return plot; }

    /** Set together with the plot's flag, the view leaves out the ruler's grid lines. */
    void setGridFlag (bool shouldBeSet);

    /** Draws axis's ticks across the plot until hideAxisLines; called when the mouse enters it. */
    void showAxisLines (DataChannelVerticalAxis* axis);

    /** Stops drawing an axis's ticks across the plot. */
    void hideAxisLines();

    /** Draws the grid, the plot and the selection into area, without the background; for owners
        that draw the channel into an image or a component of their own.
    */
    void paintContent (juce::Graphics& g, juce::Rectangle<int> area);

    /** The rectangle from range's start pixel to its end pixel over the view's full height. */
    juce::Rectangle<float> getRangeArea (juce::Range<double> range) const;

    /** Tints the selection and darkens what lies outside it; only for an active selection.
        Override to mark the selection differently.
    */
    virtual void drawSelection (juce::Graphics& g, juce::Rectangle<int> area);

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void visibleRangeChanged() override;
    /** @internal */
    void selectionChanged() override;

private:
    void drawGrid (juce::Graphics& g, juce::Rectangle<int> area);
    float positionToX (double position) const;

    bool gridFlag = false;
    DataViewController& controller;
    DataViewSelection& selection;
    DataChannelVerticalAxis* hoveredAxis = nullptr;
    bool showingAxisLines = false;
    DataChannelPlot plot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataChannelView)
};

} // namespace zel
