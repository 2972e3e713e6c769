/*
 * Paints the slice editor from pixel positions already cached in the records: one pass for the
 * grid band, one for the slice area. Each pass asks a small function for a rectangle in whole
 * pixels, turns the style's texts into colours, pictures and fonts through a Look, and fills the
 * result. Paint order is stacking order, so centre lines lie lowest, then slices with their bars
 * and tooltips, marker overlays, marker lines and the area selection. The colour table inside the
 * Look is the one thing these passes leave behind for a later paint.
 */
#include <controls/slice_editor_painting.h>

#include <controls/slice_editor_gestures.h>
#include <controls/slice_editor_rules.h>

#include <ui/ui_assets.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace SliceEditorPainting
{
namespace
{
// Converting a double outside the int range to int is undefined in C++, so every conversion to
// whole pixels goes through here. An infinity ends at the nearest int limit.
int heldToInt (double value) noexcept
{
    // Tested first because clamp's comparisons are false for NaN: it would pass through to the
    // cast.
    if (std::isnan (value))
        return 0;

    // Both int limits are exact as doubles, so a clamped value can be cast back without stepping
    // over the edge.
    constexpr auto lowest = (double)std::numeric_limits<int>::min();
    constexpr auto highest = (double)std::numeric_limits<int>::max();
    return (int)std::clamp (value, lowest, highest);
}
} // namespace

// 2.5 gives 3 and -2.5 gives -3, so sizes on either side of 0 round alike.
int roundHalfAway (double value) noexcept
{
    return heldToInt (std::round (value));
}

// 9.6 gives 9 and -9.6 gives -9. Everything strictly between -1 and 1 lands on pixel 0.
int truncated (double value) noexcept
{
    return heldToInt (std::trunc (value));
}

//==============================================================================
bool SpacedRow::admits (int x, int spacing) const
{
    if (spacing <= 0 || positions.empty())
        return true;

    // Only the nearest position on either side can be too close.
    const auto next = positions.lower_bound (x);

    // lower_bound finds the first position at or right of x, so an equal position counts here with
    // a distance of 0. The subtraction is done in 64 bits because two ints far apart can differ by
    // more than an int holds.
    if (next != positions.end() && (int64_t)*next - x < spacing)
        return false;

    // A distance equal to the spacing is admitted: with 10 and 40 held and a spacing of 10, x = 30
    // passes (10 from 40, 20 from 10) while x = 31 is refused at the test above.
    if (next != positions.begin() && (int64_t)x - *std::prev (next) < spacing)
        return false;

    return true;
}

bool tickInBand (double x, int tickWidth, int bandWidth) noexcept
{
    // The band is widened by one tick width on both sides: a tick 2 wide in a band of 100 passes
    // from x = -2 to x = 102. The finite test also keeps NaN and infinities out of the spacing
    // rows.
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
    // The line's own height is taken off first, so the whole line stays inside the area for centre
    // values from 0 to 1. With an area of 100, a line of 2 and a centre of 0.25, the top is 98 *
    // 0.75 = 73.5, rounded to 74.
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
        // In an area of 200, a value of 0.25 gives a height of 50 and a top of 150, so the bar
        // stands on the bottom edge.
        top = (1.0 - value) * area;
        height = value * area;
    }
    else
    {
        // The centre is a distance from the top, so a higher centre value gives a smaller number:
        // 0.25 in an area of 200 puts it at 150.
        const auto centre = (1.0 - centreValue) * area;

        if (value > 0.5)
        {
            // The upper half of the value range is stretched over the space above the centre. With
            // the centre at 150, 0.75 gives a height of 2 * 150 * 0.25 = 75 and a top of 75, and 1
            // reaches the top of the area.
            height = 2.0 * centre * (value - 0.5);
            top = centre - height;
        }
        else
        {
            top = centre;
            // The lower half fills the space below the centre: with an area of 200 and the centre
            // at 150, 0.25 gives 50 * 0.5 = 25 and 0 reaches the bottom. A value of 0.5 has no
            // height.
            height = (area - centre) * (1.0 - 2.0 * value);
        }
    }

    return juce::Rectangle<int> (truncated (pixelX + styleWidth / 2 + 1), roundHalfAway (top),
                                 roundHalfAway (pixelWidth), roundHalfAway (height));
}

juce::Rectangle<int> tooltipBox (int areaWidth, int areaHeight, int tooltipWidth, int tooltipHeight,
                                 int pointerX, int pointerY) noexcept
{
    // The limit at 0 is applied last, so a tooltip larger than the area starts at the left or top
    // edge and runs over the opposite one. In an area 300 wide, a tooltip of 80 with the pointer
    // at 250 starts at 220.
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

    // The same left edge that leftOverlayBox works out. Both drop the fraction, so for an edge
    // right of 0 the strip ends exactly where the line begins.
    return juce::Rectangle<int> (truncated (pixelX - styleWidth / 2 + xOffset), styleY, styleWidth, styleHeight);
}

std::optional<juce::Rectangle<int>> leftOverlayBox (double pixelX, int styleY, int styleWidth, int styleHeight,
                                                    int xOffset) noexcept
{
    const auto edge = pixelX - styleWidth / 2 + xOffset;

    // Testing the edge covers pixelX too, since adding whole numbers to a NaN or an infinity
    // leaves it not finite.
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
    // The distance is taken in 64 bits, as two int positions can lie further apart than an int can
    // express, and is then held to the int maximum.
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
    // A width or height of 0 or less ends here, so a style without a size also skips its picture.
    if (box.isEmpty())
        return;

    g.setColour (colour);
    g.fillRect (box);

    // The picture goes over the fill, so the colour shows through its transparent parts. A picture
    // record may exist without a drawable, hence the second test.
    if (picture != nullptr && picture->drawable != nullptr)
        picture->drawable->drawWithin (g, box.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

void drawFramedBox (juce::Graphics& g, juce::Rectangle<int> box, juce::Colour fill, juce::Colour border,
                    int borderWidth, int radius)
{
    // Only the right and bottom edges move in: a box of 100 by 40 with a border of 4 gives a shape
    // of 98 by 38 at the same corner. A border of 1 gives an inset of 0.
    const auto inset = borderWidth / 2;
    const auto reduced = juce::Rectangle<float> ((float)box.getX(), (float)box.getY(),
                                                 (float)std::max (0, box.getWidth() - inset),
                                                 (float)std::max (0, box.getHeight() - inset));
    g.setColour (fill);

    // The square fill covers the whole box, not the reduced shape.
    // PreparedTooltip::drawsOverEverythingBeneath relies on that when it treats a square tooltip
    // as covering its box.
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

//==============================================================================
juce::Colour Look::colour (const std::string& text)
{
    if (assets == nullptr || text.empty())
        return juce::Colours::transparentBlack;

    // Colours are returned by value, so emptying the table below cannot disturb one already handed
    // out.
    if (const auto found = colours.find (text); found != colours.end())
        return found->second;

    // A script that keeps inventing colours must not grow the table without end.
    if (colours.size() >= 256)
        colours.clear();

    // A text that cannot be parsed is stored as transparent as well, so it is not parsed again at
    // the next slice that uses it.
    bool understood = false;
    const auto parsed = colourFromString (text, understood);
    return colours[text] = understood ? parsed : juce::Colours::transparentBlack;
}

const EnhancedDrawable* Look::picture (const std::string& name) const
{
    if (assets == nullptr || name.empty())
        return nullptr;

    // Unlike colour(), this keeps nothing in the Look and asks the assets at every call, so loops
    // over many items with one style do better to fetch the picture once.
    return EnhancedDrawable::load (*assets, juce::String (name));
}

juce::Font Look::font (const SliceEditor::Font& spec) const
{
    // A size that is not finite becomes 12 and such a kerning becomes 0, before either reaches the
    // font code.
    const auto size = std::isfinite (spec.size) ? (float)spec.size : 12.0f;
    const auto kerning = std::isfinite (spec.kerning) ? (float)spec.kerning : 0.0f;

    if (assets != nullptr)
        if (auto* made = makeUiFont (*assets, spec.name, size, kerning))
            return *made;

    // The fallback keeps the size but drops the record's typeface and kerning.
    return juce::Font (size);
}

//==============================================================================
namespace
{
/** Whether a marker at the slice's value hides the slice's line. */
bool isCovered (const SliceEditor::Slice& slice, const SliceEditor::Records& records)
{
    // The values are compared exactly, so a marker only slightly off the slice leaves its line
    // showing. Whether the marker itself is in view plays no part.
    for (const auto& marker : records.markers)
        if (marker->hideCoveredSlice && marker->value == slice.value)
            return true;

    return false;
}

/** A lane's tooltip as drawn after each of its bars during a drag: the box, colours and laid-out
    text are the same for every bar of one paint, so they are worked out once. */
struct PreparedTooltip
{
    PreparedTooltip (const SliceEditor::ModulationTooltip& tooltip, const SliceEditor::Records& records, int width,
                     int areaHeight, Look& look, float pixelScale)
        : box (tooltipBox (width, areaHeight, tooltip.width, tooltip.height, records.lastDragX, records.lastDragY)),
          fill (look.colour (tooltip.backgroundColour)), border (look.colour (tooltip.border.colour)),
          textColour (look.colour (tooltip.font.colour)), borderWidth (tooltip.border.width),
          radius (tooltip.border.radius), picture (look.picture (tooltip.backgroundImage))
    {
        // As Graphics::drawText lays a line out: curtailed with an ellipsis, centred in the box.
        const auto area = box.toFloat();
        // The line is laid out at the origin first; justifyGlyphs below then moves it into the
        // box.
        text.addCurtailedLineOfText (look.font (tooltip.font), juce::String::fromUTF8 (tooltip.text.c_str()), 0.0f,
                                     0.0f, area.getWidth(), true);
        text.justifyGlyphs (0, text.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                            juce::Justification::centred);
        // Must come last: the test reads the fill, the border and the finished glyphs.
        replacesItsBox = drawsOverEverythingBeneath (pixelScale);
    }

    /** True when a draw leaves the same pixels whatever lay beneath: an opaque square fill on
        whole device pixels and, over it, only text whose outline stays inside the box. Then
        drawing the tooltip again later hides every earlier draw of it, and only its last draw
        of a paint needs drawing. A translucent or rounded fill, a border (it reaches outside the
        box), a picture, text overflowing the box or a fractional scale (the box's edge pixels
        blend) make every draw count. */
    bool drawsOverEverythingBeneath (float pixelScale) const
    {
        if (box.isEmpty() || !fill.isOpaque() || radius >= 1 || borderWidth > 0 || picture != nullptr)
            return false;

        // Written as a negated comparison so that a NaN scale fails too. Scales of 1 and 2 pass,
        // 1.5 and 0.5 do not.
        if (!(pixelScale >= 1.0f) || pixelScale != std::floor (pixelScale))
            return false;

        if (text.getNumGlyphs() == 0)
            return true;

        // The glyphs' edge pixels are blended: a pixel of margin holds them.
        juce::Path outline;
        text.createPath (outline);
        return box.toFloat().reduced (1.0f).contains (outline.getBounds());
    }

    /** True when only the last draw of the tooltip in a paint shows (see drawsOverEverythingBeneath). */
    bool replacesItsBox = false;

    void draw (juce::Graphics& g) const
    {
        drawFramedBox (g, box, fill, border, borderWidth, radius);

        if (picture != nullptr && picture->drawable != nullptr)
            picture->drawable->drawWithin (g, box.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);

        // Skips the glyphs when the region being repainted does not touch the box.
        if (g.clipRegionIntersects (box))
        {
            g.setColour (textColour);
            text.draw (g);
        }
    }

    juce::Rectangle<int> box;
    juce::Colour fill, border, textColour;
    int borderWidth, radius;
    // Borrowed from the assets, not owned. A prepared tooltip lives for a single paint.
    const EnhancedDrawable* picture;
    juce::GlyphArrangement text;
};
} // namespace

void paintGridBand (juce::Graphics& g, const SliceEditor::Records& records, int width, int height, Look& look)
{
    const auto& grid = records.grid;

    if (!grid.enabled)
        return;

    const auto top = grid.atTop ? 0 : height - grid.height;
    drawStyledBox (g, {0, top, width, grid.height}, look.colour (grid.backgroundColour),
                   look.picture (grid.backgroundImage));

    // One pair of rows serves all measures, which is what lets earlier measures win. With a
    // spacing of 10 and ticks at 0 and 40 from the first measure, a later measure's tick at 20 is
    // drawn and its tick at 38 is left out.
    SpacedRow ticksDrawn, labelsDrawn;

    for (const auto& measure : grid.measures)
    {
        // Resolved once per measure, because all its ticks share them.
        const auto tickColour = look.colour (measure->tickColour);
        const auto* tickPicture = look.picture (measure->tickImage);
        const auto labelColour = look.colour (measure->font.colour);
        std::optional<juce::Font> labelFont;

        for (const auto& tick : measure->ticks)
        {
            if (!tickInBand (tick.pixelX, measure->tickWidth, width))
                continue;

            // Spacing is measured between the whole pixels that tickBox and labelBox start from,
            // not between the exact positions.
            const auto x = truncated (tick.pixelX);

            if (ticksDrawn.admits (x, grid.minTickSpacing))
            {
                drawStyledBox (g, tickBox (tick.pixelX, top, measure->tickWidth, measure->tickHeight), tickColour,
                               tickPicture);
                // Only an admitted tick takes a place in the row, so one that was left out does
                // not block its neighbours.
                ticksDrawn.add (x);
            }

            // A label is placed by its own spacing, whether or not its tick was drawn.
            if (measure->showLabels && labelsDrawn.admits (x, grid.minLabelSpacing))
            {
                // The font is made at the first label that is really placed, so a measure whose
                // labels are all crowded out costs none.
                if (!labelFont)
                    labelFont = look.font (measure->font);

                // Set again for every label, because drawing a tick changes the colour of the
                // graphics context.
                g.setColour (labelColour);
                g.setFont (*labelFont);
                g.drawText (juce::String::fromUTF8 (tick.label.c_str()), labelBox (tick.pixelX, top, grid.height),
                            juce::Justification::centredLeft, true);
                labelsDrawn.add (x);
            }
        }
    }
}

void paintSliceArea (juce::Graphics& g, const SliceEditor::Records& records, int width, int areaHeight, Look& look)
{
    const auto mapping = SliceEditorRules::mappingOf (records, width);

    if (!mapping.hasScale())
        return;

    // The rule is also told whether the marker has overlays, since a strip can reach into the view
    // from a marker whose line is outside it.
    const auto isVisible = [&mapping] (const SliceEditor::Marker& marker)
    {
        return SliceEditorRules::isMarkerVisible (marker.value, !marker.overlayColourLeft.empty(),
                                                  !marker.overlayColourRight.empty(), mapping);
    };

    for (const auto& lane : records.modulations)
        if (lane->visible && lane->centreLine.visible)
        {
            const auto& line = lane->centreLine;
            drawStyledBox (g, {line.x, centreLineY (areaHeight, line.height, lane->centreValue.value), line.width, line.height},
                           look.colour (line.backgroundColour), look.picture (line.backgroundImage));
        }

    // Only while lane values are dragged: the tooltips, each prepared at its first bar.
    std::vector<std::optional<PreparedTooltip>> tooltips (records.modulationDragActive ? records.modulations.size() : 0);
    // True only during a modulation drag, which is also when the tooltip vectors have one entry
    // per lane. Indexing them is valid only after this test.
    const auto hasTooltip = [&records] (const SliceEditor::Modulation& lane)
    { return lane.visible && lane.tooltip.enabled && records.modulationDragActive && !lane.tooltip.text.empty(); };

    // The slice of each lane's last tooltip draw: with every slice in view a drag would draw a
    // tooltip thousands of times a paint, and where its draw covers all beneath it only the last shows.
    std::vector<const SliceEditor::Slice*> lastTooltipOf (tooltips.size(), nullptr);

    if (!tooltips.empty())
    {
        auto lanesLeft = (size_t)std::count_if (records.modulations.begin(), records.modulations.end(),
                                                [&hasTooltip] (const auto& lane) { return hasTooltip (*lane); });

        // Walks backwards, so the first match for a lane is the last slice the paint loop below
        // will reach for it. The count of lanes still open ends the walk early.
        for (auto slice = records.slices.rbegin(); slice != records.slices.rend() && lanesLeft > 0; ++slice)
        {
            // This test and the one on the slice's lane value must match those of the paint loop.
            // If they differed, the slice chosen here could be skipped there and the tooltip would
            // not appear at all.
            if (!SliceEditorRules::isSliceVisible ((*slice)->value, (*slice)->length, mapping))
                continue;

            for (size_t index = 0; index < records.modulations.size(); ++index)
            {
                const auto& lane = *records.modulations[index];

                if (lastTooltipOf[index] == nullptr && hasTooltip (lane)
                    && (*slice)->modulationValues.count (&lane) > 0)
                {
                    // With slices A, B and C of which only A and B hold a value for the lane, C is
                    // passed over and B is noted. A covering tooltip is then drawn once, at B.
                    lastTooltipOf[index] = slice->get();
                    --lanesLeft;
                }
            }
        }
    }

    for (const auto& slice : records.slices)
    {
        if (!SliceEditorRules::isSliceVisible (slice->value, slice->length, mapping))
            continue;

        const auto& style = SliceEditor::currentStyleOf (*slice, records.sliceStyles);

        // Covering hides the line alone; the slice's bars and tooltips are still drawn, placed by
        // the hidden line's style width.
        if (!isCovered (*slice, records))
            if (const auto box = sliceLineBox (slice->pixelX, style.y, style.width, style.height))
                drawStyledBox (g, *box, look.colour (style.colour), look.picture (style.image));

        for (size_t index = 0; index < records.modulations.size(); ++index)
        {
            const auto& lane = records.modulations[index];

            if (!lane->visible)
                continue;

            // Values are keyed by the lane's address. A slice without an entry for the lane gets
            // neither a bar nor a tooltip.
            const auto value = slice->modulationValues.find (lane.get());

            if (value == slice->modulationValues.end())
                continue;

            if (const auto bar = modulationBarBox (value->second, areaHeight, lane->legacyCompatibility,
                                                   lane->centreValue.value, slice->pixelX, style.width, slice->pixelWidth))
            {
                g.setColour (look.colour (lane->colour));
                g.fillRect (*bar);
            }

            if (hasTooltip (*lane))
            {
                // Built once and reused for the lane's other bars in this paint. The device scale
                // is passed in because it decides whether the draw covers its box completely.
                if (!tooltips[index])
                    tooltips[index].emplace (lane->tooltip, records, width, areaHeight, look,
                                             g.getInternalContext().getPhysicalPixelScaleFactor());

                // A tooltip that does not fully cover its box is drawn after each bar, since
                // translucent layers add up and skipping some would change the picture.
                if (!tooltips[index]->replacesItsBox || lastTooltipOf[index] == slice.get())
                    tooltips[index]->draw (g);
            }
        }
    }

    // Every overlay lies under every marker line.
    for (const auto& marker : records.markers)
    {
        if (!isVisible (*marker))
            continue;

        // Overlays take their top, height and edge from the current style, so they follow the line
        // when hovering or dragging switches it.
        const auto& style = SliceEditor::currentStyleOf (*marker);

        if (!marker->overlayColourLeft.empty())
            if (const auto box = leftOverlayBox (marker->pixelX, style.y, style.width, style.height, style.xOffset))
            {
                g.setColour (look.colour (marker->overlayColourLeft));
                g.fillRect (*box);
            }

        if (!marker->overlayColourRight.empty())
            if (const auto box = rightOverlayBox (marker->pixelX, style.y, style.width, style.height, style.xOffset, width))
            {
                g.setColour (look.colour (marker->overlayColourRight));
                g.fillRect (*box);
            }
    }

    // A second walk over the markers, because drawing each line right after its own overlays would
    // let a later marker's overlay cover it.
    for (const auto& marker : records.markers)
        if (isVisible (*marker))
        {
            const auto& style = SliceEditor::currentStyleOf (*marker);

            if (const auto box = markerLineBox (marker->pixelX, style.y, style.width, style.height, style.xOffset))
                drawStyledBox (g, *box, look.colour (style.colour), look.picture (style.image));
        }

    // Painted last, over everything else. The pointer's corner is the last drag position, the same
    // one the tooltips are placed by.
    if (records.areaSelectionActive)
    {
        const auto& area = records.selectionAreaStyle;
        drawFramedBox (g, selectionBox (records.areaStartX, records.areaStartY, records.lastDragX, records.lastDragY),
                       look.colour (area.backgroundColour), look.colour (area.border.colour), area.border.width,
                       area.border.radius);
    }
}
} // namespace SliceEditorPainting
