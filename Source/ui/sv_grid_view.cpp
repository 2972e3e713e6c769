#include "sv_grid_view.h"

#include "sv_colour_scheme.h"
#include "sv_fonts.h"

#include <foundation/sv_rounding.h>

#include <cmath>

namespace
{
constexpr int gridSideMargin = 26;
constexpr int gridTopMargin = 33;
constexpr int gridMaxColumns = 49;
constexpr float gridEmptyTextHeight = 14.0f;

/** The tile sizes of a layout, in grid units. */
struct GridCellMetrics
{
    int width, height, spacing, columns;
    bool withLargeFirstTile;
};

/** Where a tile index sits. With the large first tile, tile 0 covers the first two cells of rows
    0 and 1, so those rows hold columns - 1 and columns - 2 tiles to its right.
*/
juce::Rectangle<int> getGridCellBounds (const GridCellMetrics& m, int index)
{
    int column = 0, row = 0;

    if (!m.withLargeFirstTile)
    {
        column = index % m.columns;
        row = index / m.columns;
    }
    else if (index == 0)
    {
        return {0, 0, 2 * m.width + m.spacing, 2 * m.height + m.spacing};
    }
    else if (index <= m.columns - 2)
    {
        row = 0;
        column = index + 1;
    }
    else if (index <= 2 * m.columns - 4)
    {
        row = 1;
        column = index + 3 - m.columns;
    }
    else
    {
        const auto k = index + 3 - 2 * m.columns;
        row = k / m.columns + 2;
        column = k % m.columns;
    }

    return {column * (m.width + m.spacing), row * (m.height + m.spacing), m.width, m.height};
}

/** The largest number of columns, 2 to 49, whose cells and spacing fit the width less a margin
    on each side; 1 when not even 2 fit.
*/
int chooseGridColumns (int viewWidth, int width, int spacing)
{
    const auto available = (juce::int64)viewWidth - 2 * (juce::int64)spacing;

    for (int n = gridMaxColumns; n >= 2; --n)
        if ((juce::int64)n * (width + spacing) <= available)
            return n;

    return 1;
}

juce::Font getGridEmptyTextFont()
{
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", "Semibold", gridEmptyTextHeight)))
        return juce::Font (face).withHeight (gridEmptyTextHeight);

    return juce::Font (gridEmptyTextHeight);
}
} // namespace

//==============================================================================
SvGridView::SvGridView (const juce::String& nameOfComponent, bool largeFirstItemToUse,
                        SvGridViewModel* modelToUse)
    : juce::Viewport (nameOfComponent), largeFirstItem (largeFirstItemToUse)
{
    loadReelLogo (*this);
    setScrollBarsShown (true, false);
    setModel (modelToUse);
}

SvGridView::~SvGridView()
{
    clear();
}

//==============================================================================
void SvGridView::setModel (SvGridViewModel* newModel)
{
    if (newModel == model)
        return;

    clear();
    model = newModel;

    if (model != nullptr)
    {
        updateContent();
        setViewedComponent (&content, false);
    }
}

void SvGridView::clear()
{
    // Unset first: the viewport reports the change of view area, and an update that runs from
    // there must not leave tiles behind.
    setViewedComponent (nullptr, false);

    content.removeAllChildren();
    tileArea.removeAllChildren();
    tiles.clear();

    numColumns = numRows = 0;
    scale = 0.0f;
}

void SvGridView::setEmptyText (const juce::String& text)
{
    if (text == emptyText)
        return;

    emptyText = text;
    repaint();
}

//==============================================================================
void SvGridView::updateContent()
{
    if (model == nullptr || getWidth() == 0)
        return;

    if (isUpdating)
    {
        isUpdateAgainNeeded = true;
        return;
    }

    const juce::ScopedValueSetter<bool> updating (isUpdating, true);

    do
    {
        isUpdateAgainNeeded = false;
        rebuildContent();
    } while (isUpdateAgainNeeded && model != nullptr);
}

void SvGridView::rebuildContent()
{
    content.removeAllChildren();
    tileArea.removeAllChildren();
    tiles.clear();

    const auto viewWidth = getWidth();
    const auto w = model->getItemWidth();
    const auto h = model->getItemHeight();
    const auto g = model->getItemSpacing();
    const auto headerHeight = juce::jmax (0, model->getHeaderHeight());

    itemCount = juce::jmax (0, model->getNumItems());
    numColumns = numRows = 0;
    scale = 0.0f;

    // Past these limits the scale would be zero or negative, or a division by zero.
    const bool canLayOutTiles = viewWidth > 2 * gridSideMargin && w > 0 && h > 0 && w + g > 0 && h + g > 0;

    float gridHeight = 0.0f;

    if (canLayOutTiles)
    {
        const auto columns = chooseGridColumns (viewWidth, w, g);

        // One column has no room for a tile two columns wide: every tile is then a plain cell.
        const bool withLargeFirstTile = largeFirstItem && columns > 1;

        const auto rows = withLargeFirstTile
                              ? juce::jmax (2, (int)std::ceil ((float)(itemCount + 3) / (float)columns))
                              : (int)std::ceil ((float)itemCount / (float)columns);

        const auto gridWidth = (float)((juce::int64)columns * (w + g) - g);
        gridHeight = (float)((juce::int64)rows * (h + g));
        const auto s = (float)(viewWidth - 2 * gridSideMargin) / gridWidth;

        numColumns = columns;
        numRows = rows;
        scale = s;

        const auto viewTop = getViewPositionY();
        const auto viewHeight = getViewHeight();
        const auto top = roundHalfToEvenInt ((float)(viewTop - headerHeight) / s);
        const auto bottom = roundHalfToEvenInt ((float)(viewTop + viewHeight - headerHeight) / s);
        const auto extraRows = juce::jmax (0, model->getNumExtraRows());
        const auto firstRow = juce::jlimit (0, rows, top / (h + g) - extraRows);
        const auto lastRow = juce::jlimit (0, rows, bottom / (h + g) + extraRows);

        int firstIndex = 0, endIndex = 0; // endIndex is one past the last

        if (!withLargeFirstTile)
        {
            firstIndex = firstRow * columns;
            endIndex = juce::jmin (itemCount, (lastRow + 1) * columns);
        }
        else
        {
            firstIndex = firstRow < 2 ? 0 : firstRow * columns - 3;
            endIndex = lastRow == 0 ? juce::jmin (itemCount, columns - 1)
                                    : juce::jmin (itemCount, (lastRow + 1) * columns - 2);
        }

        const GridCellMetrics metrics{w, h, g, columns, withLargeFirstTile};

        for (int index = firstIndex; index < endIndex; ++index)
        {
            auto tile = model->createItemComponent (index, withLargeFirstTile && index == 0);

            if (tile == nullptr)
                continue;

            tile->setBounds (getGridCellBounds (metrics, index));
            tileArea.addAndMakeVisible (*tile);
            tiles[index] = std::move (tile);
        }
    }

    // The tiles start below the top margin, so the content reaches that much further down: the
    // last row would otherwise be cut off by the margin less one scaled gap.
    const auto margin = gridHeight * scale > 0.0f ? gridTopMargin : 0;
    const auto contentHeight = roundHalfToEvenInt ((float)(headerHeight + margin) + gridHeight * scale);
    content.setBounds (content.getX(), content.getY(), viewWidth, contentHeight);

    const auto contentWidth = content.getWidth();
    const auto shownHeaderHeight = juce::jmin (content.getHeight(), headerHeight);

    if (auto* header = model->getHeaderComponent())
    {
        content.addAndMakeVisible (header);
        header->setBounds (0, 0, contentWidth, shownHeaderHeight);
    }

    if (!canLayOutTiles)
        return;

    const auto remainingHeight = content.getHeight() - shownHeaderHeight;
    const auto left = juce::jmin (gridSideMargin, contentWidth);
    const auto right = juce::jmin (gridSideMargin, contentWidth - left);
    const auto topMargin = juce::jmin (gridTopMargin, remainingHeight);
    const juce::Rectangle<int> area (left, shownHeaderHeight + topMargin, contentWidth - left - right,
                                     remainingHeight - topMargin);

    // The tiles are laid out in grid units and the tile area is drawn scaled about its top-left
    // corner. Its own size is the area divided by the scale, so that drawn it covers the area
    // exactly (to within half a grid unit): sized as the area itself, a scale below 1 (a narrow view) would
    // cut off the right-hand column.
    content.addAndMakeVisible (tileArea);
    tileArea.setTransform ({});
    tileArea.setBounds (area.getX(), area.getY(), juce::roundToInt ((float)area.getWidth() / scale),
                        juce::roundToInt ((float)area.getHeight() / scale));
    tileArea.setTransform (
        juce::AffineTransform::scale (scale, scale, (float)area.getX(), (float)area.getY()));
}

//==============================================================================
void SvGridView::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::explorePageReelIconFg);
    drawReelLogoBackground (g, getWidth());

    if (model == nullptr || model->getNumItems() > 0 || emptyText.isEmpty())
        return;

    const auto headerHeight = juce::jmax (0, model->getHeaderHeight());
    g.setColour (SvColours::homePageAltPackName);
    g.setFont (getGridEmptyTextFont());
    g.drawFittedText (emptyText, 0, headerHeight, getWidth(), getHeight() - headerHeight,
                      juce::Justification::centred, 1);
}

void SvGridView::resized()
{
    juce::Viewport::resized();
    updateContent();
}

void SvGridView::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    if (newVisibleArea == lastVisibleArea)
        return;

    lastVisibleArea = newVisibleArea;
    updateContent();
}
