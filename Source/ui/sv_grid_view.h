#pragma once

#include "sv_reel_logo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

//==============================================================================
/**
    What a grid view shows: how many tiles, their size and spacing in grid units, and the tiles
    themselves, made on demand. The grid view calls it on the message thread only.
*/
class SvGridViewModel
{
public:
    virtual ~SvGridViewModel() = default;

    /** The number of tiles. */
    virtual int getNumItems() = 0;

    /** A tile's width in grid units; the grid is scaled to the view's width when drawn. */
    virtual int getItemWidth() = 0;

    /** A tile's height in grid units. */
    virtual int getItemHeight() = 0;

    /** The gap between tiles in grid units; also the side margin allowed for when the number of
        columns is chosen.
    */
    virtual int getItemSpacing() = 0;

    /** Makes the tile of an index, or returns null for none. isLargeFirstItem is true for the
        double-size first tile (tile 0 of a grid made with largeFirstItem and two or more
        columns). The grid view owns and deletes the result.
    */
    virtual std::unique_ptr<juce::Component> createItemComponent (int index, bool isLargeFirstItem) = 0;

    /** The component shown above the tiles, or null. Owned by the model, which must keep it
        alive while the grid shows it.
    */
    virtual juce::Component* getHeaderComponent() = 0;

    /** The header's height in pixels; 0 without a header. */
    virtual int getHeaderHeight() = 0;

    /** How many rows above and below the visible ones get their tiles made as well. */
    virtual int getNumExtraRows() = 0;
};

//==============================================================================
/**
    A vertically scrolling grid of tiles over the reel logo background.

    The number of columns follows the view's width (at most 49), and the whole grid is scaled so
    that it fills the width between 26-pixel side margins. Only the tiles of the rows in view,
    and of the model's extra rows above and below, exist: every update (resize, scroll to a new
    view area, updateContent()) deletes the tiles and asks the model for the range again. A model
    header is shown above the tiles, and with largeFirstItem the first tile spans two columns and
    two rows (when the grid has two columns or more; a single column shows every tile plainly).

    A view narrower than 53 pixels, or a model with a non-positive tile width or height (or with a
    spacing that makes width + spacing or height + spacing non-positive), shows no tiles.

    The model is not owned: it must outlive the view, or be replaced first with setModel (nullptr).
    Message thread only.
*/
class SvGridView : public juce::Viewport, public ReelLogoBackgroundHelper
{
public:
    /** Loads the reel logo, shows only the vertical scroll bar and sets the model as setModel()
        does.
        @param model  not owned; may be null
    */
    SvGridView (const juce::String& nameOfComponent, bool largeFirstItem, SvGridViewModel* model);

    /** Clears the grid and deletes its tiles; the model is not touched. */
    ~SvGridView() override;

    //==============================================================================
    /** Changes the model. The same model does nothing; otherwise the grid is cleared and, for a
        model that is not null, the tiles are made and the content is shown.
    */
    void setModel (SvGridViewModel* newModel);

    SvGridViewModel* getModel() const noexcept { return model; }

    /** Removes the header and the tiles, deletes the tiles and stops showing the content. The
        model stays set; setModel() or a new model brings the content back.
    */
    void clear();

    /** Makes the visible tiles again from the model. Call it when the model's data changed.
        Does nothing without a model or while the view has no width.
    */
    void updateContent();

    //==============================================================================
    /** The message drawn, centred below the header, while the model has no items. Empty: none. */
    void setEmptyText (const juce::String& text);
    const juce::String& getEmptyText() const noexcept { return emptyText; }

    //==============================================================================
    /** The tiles that exist now, by tile index. */
    const std::map<int, std::unique_ptr<juce::Component>>& getTiles() const noexcept { return tiles; }

    /** The figures of the last update: columns, rows, the scale from grid units to pixels and the
        model's item count. All 0 before the first update, after clear() and while the grid
        cannot lay tiles out.
    */
    int getNumColumns() const noexcept { return numColumns; }
    int getNumRows() const noexcept { return numRows; }
    float getScale() const noexcept { return scale; }
    int getItemCount() const noexcept { return itemCount; }

    /** The viewed component: the header on top, the tile area below. */
    const juce::Component& getContent() const noexcept { return content; }

    /** The parent of the tiles, whose coordinates are grid units; it is drawn scaled, so its
        bounds in the content are getBoundsInParent().
    */
    const juce::Component& getTileArea() const noexcept { return tileArea; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

private:
    std::map<int, std::unique_ptr<juce::Component>> tiles;
    SvGridViewModel* model = nullptr;
    bool largeFirstItem;
    juce::Rectangle<int> lastVisibleArea;
    int itemCount = 0;
    juce::Component content;
    juce::Component tileArea;
    juce::String emptyText;

    int numColumns = 0, numRows = 0;
    float scale = 0.0f;

    // Resizing the content makes the viewport report a new view area, which asks for another
    // update from inside the running one: that request is run once the current one is done.
    bool isUpdating = false, isUpdateAgainNeeded = false;

    void rebuildContent();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvGridView)
};
