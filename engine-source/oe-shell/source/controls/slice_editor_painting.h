#pragma once

#include <controls/slice_editor_records.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

class EnhancedDrawable;
class UiAssets;

/**
    The boxes the slice editor paints, worked out from plain numbers: the grid band's ticks and
    labels, the slice lines and their modulation bars, the modulation tooltip, the marker lines
    and overlays and the area selection. Nothing here reads a model or takes a lock; the control
    hands in the cached pixel positions and style numbers under its lock and draws what comes back.

    Positions that are not finite (an editor without a finite scale) give no box, so the
    renderer never sees an infinity or a NaN.
*/
namespace SliceEditorPainting
{
/** The nearest whole number, halves away from zero, held to the int range; 0 for NaN. */
int roundHalfAway (double value) noexcept;

/** The value with its fraction dropped (toward zero), held to the int range; 0 for NaN. */
int truncated (double value) noexcept;

//==============================================================================
/**
    The x positions already drawn in one row of the grid band (ticks, or labels), so that a
    later one closer than the spacing is left out. The row keeps its positions sorted, so a
    test looks at the two neighbours only. A spacing of 0 or less admits every position.
*/
class SpacedRow
{
public:
    /** True when every position held lies at least `spacing` pixels from x. */
    bool admits (int x, int spacing) const;

    void add (int x) { positions.insert (x); }
    void clear() { positions.clear(); }

private:
    std::multiset<int> positions;
};

/** Whether a tick at pixel x (of that width) is in a band of the width, edges included. */
bool tickInBand (double x, int tickWidth, int bandWidth) noexcept;

/** The tick's box: it starts at x (not centred), at the band's top. */
juce::Rectangle<int> tickBox (double x, int bandTop, int tickWidth, int tickHeight) noexcept;

/** The label's box: 3 pixels right of the tick, 50 wide, the band's height. */
juce::Rectangle<int> labelBox (double x, int bandTop, int bandHeight) noexcept;

//==============================================================================
/** The top of a modulation's centre line in a slice area of height A: a centre value of 1 puts
    it at the top, 0 at the bottom. */
int centreLineY (int areaHeight, int lineHeight, double centreValue) noexcept;

/** A slice line of the style's width, centred on the pixel x (half the width by integer
    division); the style's y and height. Nothing for a position that is not finite. */
std::optional<juce::Rectangle<int>> sliceLineBox (double pixelX, int styleY, int styleWidth,
                                                  int styleHeight) noexcept;

/** The box of one modulation value v (0 to 1) of a slice: just right of the slice's line and one
    slice length wide. Plain lanes grow from the bottom of the slice area; legacy lanes rise above
    their centre line for v over 0.5 and hang below it otherwise. Nothing for a position or
    width that is not finite. */
std::optional<juce::Rectangle<int>> modulationBarBox (double value, int areaHeight, bool legacy,
                                                      double centreValue, double pixelX, int styleWidth,
                                                      double pixelWidth) noexcept;

/** The tooltip's box above the pointer, kept inside the slice area (width W, height A). */
juce::Rectangle<int> tooltipBox (int areaWidth, int areaHeight, int tooltipWidth, int tooltipHeight,
                                 int pointerX, int pointerY) noexcept;

/** The marker's line: centred on pixel x, shifted by the style's x offset. */
std::optional<juce::Rectangle<int>> markerLineBox (double pixelX, int styleY, int styleWidth, int styleHeight,
                                                   int xOffset) noexcept;

/** The strip from the left end to the marker's left edge, while that edge is right of 0. */
std::optional<juce::Rectangle<int>> leftOverlayBox (double pixelX, int styleY, int styleWidth, int styleHeight,
                                                    int xOffset) noexcept;

/** The strip from the marker's right edge to the right end W, while that edge is left of W. */
std::optional<juce::Rectangle<int>> rightOverlayBox (double pixelX, int styleY, int styleWidth, int styleHeight,
                                                     int xOffset, int areaWidth) noexcept;

/** The area between where the selection began and the pointer, whichever way it was drawn. */
juce::Rectangle<int> selectionBox (int startX, int startY, int pointerX, int pointerY) noexcept;

//==============================================================================
/** Fills the box with the colour, then draws the picture (when there is one) stretched over it. */
void drawStyledBox (juce::Graphics& g, juce::Rectangle<int> box, juce::Colour colour,
                    const EnhancedDrawable* picture);

/** A box with a border, as the tooltip and the area selection draw it: a plain fill while the
    radius is below 1, else a rounded fill; with a border width b above 0 a rounded outline of
    that thickness. Rounded fill and outline are b/2 (integer division) narrower and lower than
    the box, never below 0. */
void drawFramedBox (juce::Graphics& g, juce::Rectangle<int> box, juce::Colour fill, juce::Colour border,
                    int borderWidth, int radius);

//==============================================================================
/**
    What the texts of the records stand for on screen: colours, pictures and fonts, resolved with
    the UI assets of the editor's control. Without assets every colour is transparent and no
    picture or font file is used, so such an editor paints nothing visible.

    Colours are parsed once per text and kept (a text that is not a colour is transparent), so
    a paint of thousands of slices parses each style's colour once. Message thread.
*/
class Look
{
public:
    explicit Look (UiAssets* assetsToUse) : assets (assetsToUse) {}

    /** The colour of the text: transparent black for an empty text or one that is no colour. */
    juce::Colour colour (const std::string& text);

    /** The picture of that asset name, or null (an empty name, none found, no assets). Belongs
        to the assets' cache. */
    const EnhancedDrawable* picture (const std::string& name) const;

    /** The font of the record (typeface, size, kerning). */
    juce::Font font (const SliceEditor::Font& spec) const;

private:
    UiAssets* assets;
    std::unordered_map<std::string, juce::Colour> colours;
};

/** Paints the grid band of a control of width W and height H (nothing while the grid is
    disabled): the band, then each measure's ticks and labels in the grid's order, a tick or
    label left out where it would come closer than the grid's spacing to one drawn before, so
    earlier measures win. Ticks outside the band, or without a finite position, are skipped.
    The caller holds the records' lock. */
void paintGridBand (juce::Graphics& g, const SliceEditor::Records& records, int width, int height, Look& look);

/** Paints the slice area, W wide and A high, from the pixel positions cached in the records: the
    lanes' centre lines, the visible slices with their modulation bars (and, while a lane's
    values are dragged, its tooltip), the visible markers' overlays and then their lines, and
    the area selection in progress. An editor whose values map to no finite pixels (a length or
    width of 0, an empty zoom window) paints nothing here. The caller holds the records' lock. */
void paintSliceArea (juce::Graphics& g, const SliceEditor::Records& records, int width, int areaHeight, Look& look);
} // namespace SliceEditorPainting
