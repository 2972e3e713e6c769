/*
 * Draws and runs the cells of a library row: the name with its labels, the favourite icon, the
 * menu button, the product link, the tags, the product image and the waveform. A recycled cell
 * gets its new item through updateItem(), which compares it with what the cell holds and rebuilds
 * or repaints what differs. Reads go through the renderer's shared performanceCache, whose lists
 * describe the item last given to update(), so that call comes right before they are read. Clicks
 * leave through the renderer's cellActions, and each of those functions is tested before use
 * because it may be empty. The name cell is buffered: repaint() invalidates NameCellImage, which
 * runs paint() again and then asks getInkedArea() what was drawn.
 */
#include "results_cells.h"

#include "results_tag_row.h"

#include <api/product_information_database.h>
#include <browser/sv_browser_actions.h>
#include <browser/sv_waveform_component.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_icon_glyphs.h>
#include <ui/sv_spinner.h>
#include <zel/zel_data_folders.h>

#include <algorithm>

namespace
{
/** Tags below this group are shown as label pills after an item's name. */
const juce::Uuid nameCellBadgeGroup ("6ec879e4-2095-47a4-8217-b0e8dda8a4e4");

const juce::Identifier nameCellTitle ("title");

// 604,800 seconds, which is seven days, in milliseconds to match the clock difference taken in
// chooseLabels().
constexpr juce::int64 nameCellNewForMs = (juce::int64)604800 * 1000;
constexpr int nameCellPinIcon = -937;
constexpr juce::juce_wchar nameCellHeartGlyph = 0xF004;
constexpr juce::juce_wchar nameCellOutlineHeartGlyph = 0xF08A;
const char* const productLinkSource = "Search_Results_Product_Name";

// Scales the brightness and holds it within 0 to 1, because the highlight factor can overshoot:
// 0.8 times 1.4 is 1.12 and becomes 1.0. Factors below 1 dim the colour.
juce::Colour cellsBrightnessTimes (juce::Colour colour, float factor)
{
    return colour.withBrightness (juce::jlimit (0.0f, 1.0f, colour.getBrightness() * factor));
}

// True when any bit of the analysis mask is set. A null item counts as idle, so callers need no
// null test of their own.
bool nameCellHasPendingWork (const CloudItem& item)
{
    return !item.isNull() && (item.getSyncFlag() & CloudItemFlags::analysisMask()) != 0;
}

bool nameCellHasReadError (const CloudItem& item)
{
    return !item.isNull() && item.testFlagBit (CloudItemFlags::ANALYSIS_READ_ERROR);
}

// Keeps a box that shrinks below its margins at size zero instead of negative: a width of 5 less
// margins of 8 gives 0, not -3. The position is left as given.
juce::Rectangle<int> cellsNonNegative (int x, int y, int w, int h)
{
    return {x, y, std::max (0, w), std::max (0, h)};
}

/** The name cell's buffered image. Like JUCE's own it is drawn again only after a repaint, and
    copied over the row otherwise; but a name and its labels take a part of the column only, and
    the rest of the image stays transparent, which leaves the row's pixels as they are. So only
    the part the cell inked is cleared before a repaint and copied over the row.
*/
class NameCellImage : public juce::CachedComponentImage
{
public:
    // The cell owns this image through setCachedComponentImage(), so the reference stays good for
    // the image's whole life.
    explicit NameCellImage (CloudItemNameComponent& cellToDraw) : cell (cellToDraw) {}

    // Works in two steps: bring the invalid parts of the image up to date, then copy the inked
    // part to the row. The image is in physical pixels, while validArea and inked are in the
    // cell's own coordinates.
    void paint (juce::Graphics& g) override
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto bounds = cell.getLocalBounds();
        const auto imageBounds = bounds * scale;

        // A new size or display scale starts a blank image, and both records must be reset with
        // it, or old areas would pass for drawn ones. An empty cell still gets a 1 by 1 image.
        if (image.isNull() || image.getBounds() != imageBounds)
        {
            image = juce::Image (juce::Image::ARGB, std::max (1, imageBounds.getWidth()),
                                 std::max (1, imageBounds.getHeight()), true);
            validArea.clear();
            inked = {};
        }

        // While the whole cell is valid this block is skipped and the row is served from the image
        // alone.
        if (!validArea.containsRectangle (bounds))
        {
            juce::Graphics imageGraphics (image);
            auto& context = imageGraphics.getInternalContext();
            context.addTransform (juce::AffineTransform::scale (scale));

            // Parts that are still valid are cut out of the clip, so neither the clearing nor the
            // drawing below touches their pixels.
            for (const auto& valid : validArea)
                context.excludeClipRectangle (valid);

            // The margin takes in the edge pixels of a scale that is not whole.
            if (!inked.isEmpty())
            {
                // The fill has to replace the pixels. Blending transparent black over them would
                // change nothing, and the old name would show through the new one.
                context.setFill (juce::Colours::transparentBlack);
                context.fillRect (inked.expanded (1).getIntersection (bounds), true);
                context.setFill (juce::Colours::black);
            }

            // What the parts left valid hold stays in the image.
            const auto kept = validArea.isEmpty() ? juce::Rectangle<int>() : inked;
            // Alpha is ignored here because it is applied when the image is copied; using it in
            // both places would fade the cell twice.
            cell.paintEntireComponent (imageGraphics, true);
            // getInkedArea() reports what paint() has just recorded, so it must be asked after the
            // drawing. After a partial repaint the earlier area is joined in: if only the
            // spinner's box was invalid, the name may not have been drawn this time but is still
            // in the image. After a full repaint the area can shrink again.
            inked = kept.getUnion (cell.getInkedArea()).getIntersection (bounds);
        }

        validArea = bounds;

        // Nothing to copy. An empty cell also leaves here, before the scale below would divide by
        // a zero image size.
        if (inked.isEmpty())
            return;

        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (inked.expanded (1));
        // Only the alpha of this colour counts; it carries the component's own transparency into
        // the copy.
        g.setColour (juce::Colours::black.withAlpha (cell.getAlpha()));
        // Scales the physical pixels back to the cell's coordinates: an image 400 wide for a cell
        // 200 wide is drawn at 0.5.
        g.drawImageTransformed (image,
                                juce::AffineTransform::scale (
                                    (float)bounds.getWidth() / (float)imageBounds.getWidth(),
                                    (float)bounds.getHeight() / (float)imageBounds.getHeight()),
                                false);
    }

    // Returning true lets the repaint travel on to the window, which then calls paint(). The
    // pixels and the inked area are kept, since paint() needs the latter to know what to clear.
    bool invalidateAll() override
    {
        validArea.clear();
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        validArea.subtract (area);
        return true;
    }

    // Dropping the image is enough: the next paint() finds it null and resets the valid and inked
    // areas itself.
    void releaseResources() override { image = juce::Image(); }

private:
    CloudItemNameComponent& cell;
    juce::Image image;
    juce::RectangleList<int> validArea;
    // The part of the image that may hold something other than transparent pixels, never larger
    // than the cell.
    juce::Rectangle<int> inked;
};
} // namespace

//==============================================================================
ResultCellPainters::NameRuns ResultCellPainters::splitName (const juce::String& text, bool isFolder)
{
    // Splits at the last dot, which stays with the extension: "kick.01.wav" gives "kick.01" and
    // ".wav", and ".wav" gives an empty stem. A folder's name stays whole, so "Vol.2" is not cut.
    const auto dot = text.lastIndexOfChar ('.');

    if (isFolder || dot < 0)
        return {text, {}};

    return {text.substring (0, dot), text.substring (dot)};
}

juce::Rectangle<int> ResultCellPainters::drawItemName (juce::Graphics& g, const juce::String& text,
                                                       juce::Rectangle<int> rect, bool inTree, bool greyed,
                                                       bool isFolder)
{
    // Outside the clip nothing is laid out, and the empty result tells the caller that no room for
    // labels was found.
    if (!g.clipRegionIntersects (rect))
        return {};

    auto work = cellsNonNegative (rect.getX() + 1, rect.getY(), rect.getWidth() - 2, rect.getHeight());
    const juce::Font font (nameFontHeight (rect.getHeight()));

    auto colour = SvColours::searchRowTextFg;

    if (greyed)
        colour = colour.withBrightness (colour.getBrightness() * 0.5f);

    // In a tree the first 32 pixels stay free. With a rect 200 wide, the text has 198 after the
    // side margins and 166 in a tree.
    if (inTree)
        work.removeFromLeft (std::min (work.getWidth(), 32));

    const auto runs = splitName (text, isFolder);
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::none);
    attributed.append (runs.stem, font, colour);

    if (runs.extension.isNotEmpty())
        attributed.append (runs.extension, font, colour.withMultipliedAlpha (0.3f));

    juce::TextLayout layout;
    // The very wide limit keeps the name on one line whatever the column's width, so the layout's
    // width is that of the whole text.
    layout.createLayout (attributed, 10000.0f);

    // The text's width rounded up plus 10 pixels of space, but no more than there is. A text of
    // 83.2 takes 94 pixels; in a column of 60 it takes all 60 and leaves nothing for labels.
    const auto drawnWidth = std::min (work.getWidth(), (int)std::ceil (layout.getWidth()) + 10);
    const auto drawArea = work.withWidth (drawnWidth);

    {
        // Laid out at the top of its box and centred here, so that the line sits in the middle
        // of the row whatever the font's height.
        const juce::Graphics::ScopedSaveState saved (g);
        // A name that is too long is cut at the edge of its box, without an ellipsis.
        g.reduceClipRegion (drawArea);
        const auto top = (float)drawArea.getY() + ((float)drawArea.getHeight() - layout.getHeight()) * 0.5f;
        layout.draw (g, {(float)drawArea.getX(), top, (float)drawnWidth, layout.getHeight()});
    }

    // What is left to the right of the name; the label pills are laid out in it.
    return work.withTrimmedLeft (drawnWidth);
}

std::vector<juce::Rectangle<int>> ResultCellPainters::layoutNameLabels (const juce::StringArray& labels,
                                                                        juce::Rectangle<int> rect)
{
    // The pills match the first labels one to one, and may be fewer. Each is its text plus 8
    // pixels wide, 13 high, centred vertically, with a gap of 1.
    std::vector<juce::Rectangle<int>> pills;
    const juce::Font font (11.0f);
    auto remaining = rect;

    for (const auto& label : labels)
    {
        const auto width =
            std::min (remaining.getWidth(), juce::roundToInt (font.getStringWidthFloat (label) + 8.0f));
        const auto left = remaining.getX();
        remaining.removeFromLeft (width);

        // A label that would use up the rest of the row is dropped along with those after it. In
        // 60 pixels, a pill of 38 leaves 21 after the gap; a second one wanting 50 is cut to 21,
        // leaves nothing and is not shown.
        if (remaining.getWidth() < 1)
            break;

        pills.emplace_back (left, rect.getY() + (rect.getHeight() - 13) / 2, width, 13);
        remaining.removeFromLeft (std::min (1, remaining.getWidth()));
    }

    return pills;
}

void ResultCellPainters::drawNameLabels (juce::Graphics& g, const juce::StringArray& labels,
                                         juce::Rectangle<int> rect)
{
    const auto pills = layoutNameLabels (labels, rect);
    g.setFont (juce::Font (11.0f));

    // Runs over the pills, not the labels, because labels without room have no pill.
    for (size_t i = 0; i < pills.size(); ++i)
    {
        g.setColour (SvColours::searchBadgeBg);
        g.fillRoundedRectangle (pills[i].toFloat(), 2.0f);
        g.setColour (SvColours::searchBadgeFg);
        g.drawText (labels[(int)i], pills[i], juce::Justification::centred, true);
    }
}

void ResultCellPainters::drawFavouriteIcon (juce::Graphics& g, juce::Rectangle<int> rect, bool isFavourite,
                                            bool isPinned, bool highlighted, bool isFolder, bool visible)
{
    if (!visible)
        return;

    auto colour = SvColours::searchRowFavouritesIcon;

    if (highlighted)
        colour = cellsBrightnessTimes (colour, 1.4f);

    const auto box = favouriteIconBox (rect).toFloat();

    // Folders have no heart: a pinned one shows the pin and any other shows nothing, even under
    // the mouse.
    if (isFolder)
    {
        if (isPinned)
            drawIconFontGlyphAtSize (g, nameCellPinIcon, box, colour);

        return;
    }

    // The outline heart is dimmed to 0.3 of its brightness until the mouse is on the button, so
    // that rows which are not favourites stay quiet.
    if (isFavourite)
        drawIconFontGlyphAtSize (g, (int)nameCellHeartGlyph, box, colour);
    else
        drawIconFontGlyphAtSize (g, (int)nameCellOutlineHeartGlyph, box,
                                 highlighted ? colour : cellsBrightnessTimes (colour, 0.3f));
}

juce::String ResultCellPainters::getProductTitle (int productId, const ResultsCellRenderer& renderer)
{
    // A negative id means no product. Both that and a renderer without a product database give an
    // empty title.
    if (productId < 0 || renderer.services.productDatabase == nullptr)
        return {};

    return ProductInfo (productId, *renderer.services.productDatabase).getProductTitle();
}

void ResultCellPainters::drawProductName (juce::Graphics& g, juce::Rectangle<int> rect, const CloudItem& item,
                                          const ResultsCellRenderer& renderer)
{
    // Paints the same 4 pixel margins, font and colour as ProductNameCell does at rest, so the
    // painted and the clickable form line up.
    const auto productId = item.isNull() ? -1 : item.getProductId();

    if (productId < 0)
        return;

    g.setFont (juce::Font());
    g.setColour (SvColours::searchRowTextFg);
    g.drawText (getProductTitle (productId, renderer),
                cellsNonNegative (rect.getX() + 4, rect.getY(), rect.getWidth() - 8, rect.getHeight()),
                juce::Justification::centredLeft, true);
}

//==============================================================================
ErrorIcon::ErrorIcon()
{
    setTooltip ("Error reading/analysing audio file. Right-click and select 'Reanalyse Failed' to retry.");
}

void ErrorIcon::paint (juce::Graphics& g)
{
    g.setColour (SvColours::searchRowTextFg);
    // The mark follows the icon's height, 16 for a height of 18. The lower limit of 1 covers the
    // time before the icon has a size.
    g.setFont (juce::Font ((float)std::max (1, getHeight() - 2)));
    g.drawText ("!", getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
CloudItemNameComponent::CloudItemNameComponent (const CloudItem& itemToShow,
                                                ResultsCellRenderer* rendererToUse, bool isInTree)
    : inTree (isInTree), renderer (rendererToUse)
{
    // Neither the cell nor its children take the mouse, so clicks on a name reach the component
    // behind it.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setOpaque (false);
    setCachedComponentImage (new NameCellImage (*this));
    updateItem (itemToShow, {});
}

CloudItemNameComponent::~CloudItemNameComponent() = default;

// Takes the old state aside, brings the children, row, labels and text up to date, and repaints
// only if something visible differs. The row callback is not used, as this cell has no action of
// its own.
void CloudItemNameComponent::updateItem (const CloudItem& newItem, ResultsCellRenderer::RowCallback)
{
    // The list refreshes every cell of every row it shows whenever it scrolls; a cell whose row
    // stays on screen keeps its buffered drawing unless something it draws changed.
    const bool wasFolder = !item.isNull() && item.isDirectory();
    const auto previousText = displayText;
    const auto previousLabels = labels;
    const bool wasGreyed = greyed;

    item = newItem;

    // The old value is passed in because computeGreyed() hands it back when it cannot decide.
    if (renderer != nullptr)
        greyed = computeGreyed (item, *renderer, greyed);

    bool layoutChanged = false;

    // The spinner exists exactly while work is pending. Comparing the need with its presence
    // leaves a running spinner alone when the same row is refreshed.
    if (nameCellHasPendingWork (item) != (spinner != nullptr))
    {
        spinner.reset();

        if (nameCellHasPendingWork (item))
        {
            spinner = std::make_unique<TransparentSpinner> (SvColours::searchRowTextFg);
            addAndMakeVisible (*spinner);
        }

        layoutChanged = true;
    }

    if (nameCellHasReadError (item) != (errorIcon != nullptr))
    {
        errorIcon.reset();

        if (nameCellHasReadError (item))
        {
            errorIcon = std::make_unique<ErrorIcon>();
            addAndMakeVisible (*errorIcon);
        }

        layoutChanged = true;
    }

    // The cell's own size has not changed, so JUCE will not call this; without it the new icon
    // would have no bounds and the text would keep its old width.
    if (layoutChanged)
        resized();

    if (!item.isNull())
    {
        // The row is refreshed before the labels and the text are built from it. With a renderer,
        // a prefetched row is used instead of another read.
        if (renderer != nullptr)
            renderer->performanceCache->refreshItem (item);
        else
            item.refresh();
    }

    rebuildLabels();

    displayText = renderer != nullptr ? getDisplayTextFor (item, *renderer) : juce::String();
    const bool isFolder = !item.isNull() && item.isDirectory();

    // A repaint invalidates the whole buffered image, so an unchanged cell must not ask for one
    // while the list scrolls.
    if (layoutChanged || isFolder != wasFolder || greyed != wasGreyed || displayText != previousText ||
        labels != previousLabels)
        repaint();
}

juce::String CloudItemNameComponent::getDisplayTextFor (const CloudItem& item,
                                                        const ResultsCellRenderer& renderer)
{
    if (item.isNull())
        return {};

    // A stored title wins over the item's own one. For the latter the item may ask back for a
    // product's title, which the callback looks up.
    const auto title = renderer.performanceCache->getAttributeText (item, nameCellTitle);
    auto text = title.isNotEmpty()
                    ? title
                    : item.getTitle ([&renderer] (int productId)
                                     { return ResultCellPainters::getProductTitle (productId, renderer); });

    // Only a cloud storage entry directly below the root gets the usage text: a title "Cloud" and
    // a usage of "2 GB" give "Cloud used 2 GB". Without a usage function the text ends after
    // "used".
    if (item.isCloudStorage() && item.getParentUuid() == SpecialUuids::rootItem)
        text << " used "
             << (renderer.cellActions.storageUsageText ? renderer.cellActions.storageUsageText()
                                                       : juce::String());

    return text;
}

bool CloudItemNameComponent::computeGreyed (const CloudItem& item, const ResultsCellRenderer& renderer,
                                            bool previous)
{
    // Without an item or a known page there is no basis for a decision, so the previous state
    // stands.
    if (item.isNull() || !renderer.cellActions.currentPageKind)
        return previous;

    const auto kind = renderer.cellActions.currentPageKind();

    if (!kind.has_value())
        return previous;

    // On a page of kind 2 only user content is decided, and is greyed when it is not in the main
    // database; other items keep the previous state.
    if (*kind == 2)
        return item.isUserContent() ? !item.isInMainDatabase() : previous;

    // On other pages an item is greyed when it is unavailable or hidden. Without a function to
    // ask, it counts as available.
    const bool available =
        !renderer.cellActions.isItemAvailable || renderer.cellActions.isItemAvailable (item);
    return !available || item.isHidden();
}

juce::StringArray CloudItemNameComponent::chooseLabels (const CloudItem& item,
                                                        const std::vector<juce::Uuid>& ownTags,
                                                        ResultsCellRenderer& renderer)
{
    // The order of adding is the order of the pills, and the last ones are the first to be dropped
    // in a narrow column. Equal names appear once.
    juce::StringArray result;

    if (item.isNull() || !item.isValid())
        return result;

    if (item.isInMainDatabase())
    {
        if (renderer.cellActions.isInstalled && renderer.cellActions.isInstalled (item))
            result.addIfNotAlreadyThere ("INSTALLED");

        auto& cache = *renderer.performanceCache;

        if (cache.hasStoredAttribute (item, DatabaseIds::addedDate))
        {
            const auto added = cache.getAttributeText (item, DatabaseIds::addedDate).getLargeIntValue();

            // The limit is exclusive: an item added exactly seven days ago is no longer new. A
            // date ahead of the clock gives a negative difference and counts as new.
            if (renderer.getNow().toMilliseconds() - added < nameCellNewForMs)
                result.addIfNotAlreadyThere ("NEW");
        }
    }

    if (renderer.tagManager != nullptr)
        for (const auto& tag : ownTags)
        {
            const auto record = renderer.tagManager->getTag (tag);

            // Only tags directly under the group qualify, since the parent alone is compared.
            if (record.parentId == nameCellBadgeGroup)
                result.addIfNotAlreadyThere (record.name);
        }

    return result;
}

void CloudItemNameComponent::rebuildLabels()
{
    labels.clear();

    if (item.isNull() || renderer == nullptr || !item.isValid())
        return;

    // The cache is shared by the cells of all rows, so it must be pointed at this item before its
    // tags are read.
    renderer->performanceCache->update (item);
    // Copied, because chooseLabels() goes on to call the cache and the owner's functions, and
    // another update() would replace the list.
    const auto ownTags = renderer->performanceCache->ownTags;
    labels = chooseLabels (item, ownTags, *renderer);
}

// Squares as high as the cell are taken from the right, the spinner first, and the text gets the
// rest. For 200 by 20 with both, the spinner is at x 182 and the error icon at x 162, each 16 by
// 16 after a 2 pixel inset, and the text is 160 wide. In a cell too narrow for them the sizes run
// down to zero.
CloudItemNameComponent::Layout CloudItemNameComponent::computeLayout (int width, int height, bool hasSpinner,
                                                                      bool hasErrorIcon)
{
    Layout layout;
    auto free = width;

    const auto place = [&] (juce::Rectangle<int>& box)
    {
        const auto size = std::max (0, std::min (free, height));
        free -= size;
        box = cellsNonNegative (free + 2, 2, size - 4, height - 4);
    };

    if (hasSpinner)
        place (layout.spinner);

    if (hasErrorIcon)
        place (layout.errorIcon);

    layout.text = cellsNonNegative (0, 0, free, height);
    return layout;
}

void CloudItemNameComponent::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight(), spinner != nullptr, errorIcon != nullptr);

    if (spinner != nullptr)
        spinner->setBounds (layout.spinner);

    if (errorIcon != nullptr)
        errorIcon->setBounds (layout.errorIcon);

    // Kept for paint(), which must not draw the name under the icons.
    textArea = layout.text;
}

void CloudItemNameComponent::paint (juce::Graphics& g)
{
    const bool isFolder = !item.isNull() && item.isDirectory();
    const auto rest = ResultCellPainters::drawItemName (g, displayText, textArea, inTree, greyed, isFolder);
    ResultCellPainters::drawNameLabels (g, labels, rest);

    // The text is clipped to its box, which ends where rest begins (nothing is drawn when rest
    // is empty at the origin); a label's letters stay within a few pixels of its pill.
    auto right = rest.getX();

    // Uses the same labels and rest as drawNameLabels() did, so these are the pills just drawn. If
    // the two differed, stray pixels would be left outside the recorded area.
    for (const auto& pill : ResultCellPainters::layoutNameLabels (labels, rest))
        right = std::max (right, pill.getRight() + 4);

    // Starts at the left edge and takes the full height, limited to the cell; only the right end
    // depends on the content.
    paintedArea = getLocalBounds().withWidth (std::max (0, right)).getIntersection (getLocalBounds());
}

// Meaningful only after paint() has set paintedArea. The visible children are added because the
// spinner and the error icon are drawn into the same buffered image.
juce::Rectangle<int> CloudItemNameComponent::getInkedArea() const
{
    auto area = paintedArea;

    for (auto* child : getChildren())
        if (child->isVisible())
            area = area.getUnion (child->getBounds());

    return area;
}

//==============================================================================
RowHoverButton::RowHoverButton (const juce::String& name, juce::Component* rowComponentToWatch)
    : juce::Button (name), rowComponent (rowComponentToWatch)
{
    setWantsKeyboardFocus (false);
}

// Repeated reports of the same state cost nothing. On a change resized() is called although the
// size is the same, so that a subclass can lay itself out for the hover state.
void RowHoverButton::setRowHover (bool shouldHover)
{
    if (hover == shouldHover)
        return;

    hover = shouldHover;
    resized();
    repaint();
}

void RowHoverButton::parentHierarchyChanged()
{
    juce::Button::parentHierarchyChanged();
    // The handler is made anew at each change of parent, because without a given row it watches
    // the parent, which is unknown in the constructor and may change. With neither, there is no
    // handler and the hover state stays as it is.
    hoverHandler.reset();

    auto* row = rowComponent != nullptr ? rowComponent : getParentComponent();

    if (row != nullptr)
    {
        // The callbacks hold a SafePointer, so one that runs after the button is gone does
        // nothing.
        const auto safeThis = juce::Component::SafePointer<RowHoverButton> (this);
        hoverHandler = std::make_unique<ListboxMouseEnterHandler> (
            *row, *row,
            [safeThis]
            {
                if (safeThis != nullptr)
                    safeThis->setRowHover (true);
            },
            [safeThis]
            {
                if (safeThis != nullptr)
                    safeThis->setRowHover (false);
            });
    }
}

//==============================================================================
CloudItemActionsMenuButton::CloudItemActionsMenuButton (const CloudItem& itemToShow,
                                                        ResultsCellRenderer* rendererToUse,
                                                        juce::Component* rowToWatch,
                                                        ResultsCellRenderer::RowCallback onClickToUse)
    : RowHoverButton ({}, rowToWatch), item (itemToShow), renderer (rendererToUse),
      onClick (std::move (onClickToUse))
{
    const auto file = zel::getAssetsFolder().getChildFile ("collections").getChildFile ("3dots.svg");

    // If the file is missing the icon stays null: the button then draws nothing but can still be
    // clicked.
    if (file.existsAsFile())
        icon = juce::Drawable::createFromImageFile (file);
}

void CloudItemActionsMenuButton::updateItem (const CloudItem& newItem,
                                             ResultsCellRenderer::RowCallback rowCallback)
{
    // The item and the callback must change together, or a click on a recycled button would act on
    // two different rows.
    item = newItem;
    onClick = std::move (rowCallback);
}

void CloudItemActionsMenuButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (!isRowHovered() || icon == nullptr)
        return;

    // Recolours a copy, leaving the loaded icon as it was read.
    auto white = icon->createCopy();
    white->replaceColour (juce::Colours::black, juce::Colours::white);
    const auto square =
        juce::Rectangle<float> (16.0f, 16.0f).withCentre (getLocalBounds().toFloat().getCentre());
    white->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);
}

void CloudItemActionsMenuButton::clicked()
{
    // The row's own callback runs before the menu is asked for, and either may be absent.
    if (onClick)
        onClick();

    if (renderer != nullptr && renderer->cellActions.showItemMenu)
        renderer->cellActions.showItemMenu (item, *this);
}

//==============================================================================
FavouriteButtonComponent::FavouriteButtonComponent (const CloudItem& itemToShow,
                                                    ResultsCellRenderer* rendererToUse,
                                                    juce::Component* rowToWatch)
    : RowHoverButton ("Favourite Button", rowToWatch), item (itemToShow), renderer (rendererToUse)
{
    setComponentID ("make_favourite_button");
    updateTooltip();
}

bool FavouriteButtonComponent::isFavourite() const
{
    // Folders are never favourites here. For files the browser's function decides when there is
    // one, and the collections are asked only without it.
    if (item.isNull() || item.isDirectory() || renderer == nullptr)
        return false;

    if (renderer->cellActions.isFavourite)
        return renderer->cellActions.isFavourite (item.getUuid());

    if (auto* collections = renderer->services.getCollectionsUtils())
        return collections->isInUserFavourites (item.getUuid());

    return false;
}

void FavouriteButtonComponent::updateTooltip()
{
    setTooltip (isFavourite() ? "Remove from Favourites" : "Add to Favourites");
}

void FavouriteButtonComponent::updateItem (const CloudItem& newItem, ResultsCellRenderer::RowCallback)
{
    item = newItem;
    updateTooltip();
    repaint();
}

void FavouriteButtonComponent::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const bool isFolder = !item.isNull() && item.isDirectory();
    const bool favourite = isFavourite();
    // Read for folders only. A missing attribute is an empty text, which reads as 0 and so as not
    // pinned.
    const bool pinned =
        isFolder &&
        (renderer != nullptr ? renderer->performanceCache->getAttributeText (item, DatabaseIds::pinned)
                             : item.getAttribute (DatabaseIds::pinned))
                .getIntValue() != 0;
    // A favourite file keeps its heart at all times; everything else appears only while the mouse
    // is on the row.
    const bool visible = isFolder ? isRowHovered() : (favourite || isRowHovered());

    // The state may have been changed elsewhere since the last updateItem(), so the tooltip is
    // brought in line with what is about to be drawn.
    updateTooltip();
    ResultCellPainters::drawFavouriteIcon (g, getLocalBounds(), favourite, pinned, highlighted, isFolder,
                                           visible);
}

void FavouriteButtonComponent::clicked()
{
    if (item.isNull() || item.isDirectory() || renderer == nullptr || !renderer->cellActions.setFavourite)
        return;

    // Read before the change, because isFavourite() may answer with the new state afterwards. The
    // help further down is shown only when a favourite was added.
    const bool wasFavourite = isFavourite();
    renderer->cellActions.setFavourite (item.getUuid(), !wasFavourite);
    updateTooltip();
    repaint();

    if (!wasFavourite && renderer->cellActions.showFavouritesHelp)
        renderer->cellActions.showFavouritesHelp (*this);
}

//==============================================================================
ProductNameCell::ProductNameCell (const CloudItem& itemToShow, ResultsCellRenderer* rendererToUse)
    : juce::Button ({}), item (itemToShow), renderer (rendererToUse)
{
    // The product and its title are read once here; painting, hit testing and clicking all use the
    // stored values.
    productId = item.isNull() ? -1 : item.getProductId();

    if (productId >= 0 && renderer != nullptr)
        title = ResultCellPainters::getProductTitle (productId, *renderer);
}

void ProductNameCell::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    auto font = juce::Font();
    // hitTest() limits the mouse to the title, so the underline appears only when the pointer is
    // on the text itself.
    font.setUnderline (isOver());
    g.setFont (font);

    auto colour = SvColours::searchRowTextFg;

    if (highlighted)
    {
        // Moves a channel towards white, leaving 5/11 of its distance from 255: 145 becomes 205, 0
        // becomes 140, and 255 stays.
        const auto lighten = [] (juce::uint8 v) { return (juce::uint8) (255 - (255 - v) * 5 / 11); };
        colour = juce::Colour (lighten (colour.getRed()), lighten (colour.getGreen()),
                               lighten (colour.getBlue()), colour.getAlpha());
    }

    g.setColour (colour);
    g.drawText (title, cellsNonNegative (4, 0, getWidth() - 8, getHeight()), juce::Justification::centredLeft,
                true);
}

bool ProductNameCell::hitTest (int x, int y)
{
    // Must measure with the font paintButton() uses. A title 60 wide takes the mouse from x 4 to
    // 63, matching the 4 pixel margin; an empty title takes it nowhere, and the rest of the cell
    // belongs to the row.
    const auto titleWidth = juce::roundToInt (juce::Font().getStringWidthFloat (title));
    return x > 3 && x < 4 + titleWidth && y >= 0 && y < getHeight();
}

void ProductNameCell::clicked()
{
    if (productId >= 0 && renderer != nullptr && renderer->cellActions.openProductLink)
        renderer->cellActions.openProductLink (productId, item.getUuid(), productLinkSource);
}

//==============================================================================
Sv5NameAndTagsComponent::Sv5NameAndTagsComponent (const CloudItem& itemToShow,
                                                  ResultsCellRenderer* rendererToUse, bool inTree)
    : item (itemToShow), renderer (rendererToUse)
{
    // The cell itself lets clicks through to the row, while its children may still take them.
    setInterceptsMouseClicks (false, true);
    name = std::make_unique<CloudItemNameComponent> (item, renderer, inTree);

    std::vector<TagEntry> tags;

    if (renderer != nullptr)
    {
        renderer->performanceCache->update (item);
        tags = renderer->performanceCache->tags;
    }

    tagRow = std::make_unique<TagComponentRow> (
        renderer != nullptr && renderer->searchContext != nullptr ? renderer->searchContext->query : nullptr,
        renderer != nullptr ? renderer->tagLookAndFeel : nullptr, tags);

    addAndMakeVisible (*name);
    addAndMakeVisible (*tagRow);
}

Sv5NameAndTagsComponent::~Sv5NameAndTagsComponent() = default;

void Sv5NameAndTagsComponent::updateItem (const CloudItem& newItem,
                                          ResultsCellRenderer::RowCallback rowCallback)
{
    name->updateItem (newItem, std::move (rowCallback));
    // The name has already been updated above, and the tag row below works from the new item.
    item = newItem;

    // User content outside the main database shows no tags, and those of the previous row have to
    // be cleared.
    if (!item.isNull() && item.isUserContent() && !item.isInMainDatabase())
    {
        tagRow->setTags ({});
        return;
    }

    if (renderer != nullptr)
    {
        // Needed although the name cell uses the same cache: its rebuildLabels() returns early for
        // a null or invalid item, and the cache would then still describe another row.
        renderer->performanceCache->update (item);
        tagRow->setTags (renderer->performanceCache->tags);
    }
}

void Sv5NameAndTagsComponent::resized()
{
    // Both parts start 4 pixels in. An odd height gives the extra pixel to the tags: 45 splits
    // into 22 and 23.
    const auto w = std::max (0, getWidth() - 4);
    name->setBounds (4, 0, w, getHeight() / 2);
    tagRow->setBounds (4, getHeight() / 2, w, getHeight() - getHeight() / 2);
}

//==============================================================================
ImageWrapper::ImageWrapper (ResultsCellRenderer* rendererToUse, std::unique_ptr<juce::Component> imageToShow,
                            int productIdToOpen, const juce::Uuid& item)
    : renderer (rendererToUse), image (std::move (imageToShow)), productId (productIdToOpen), itemUuid (item)
{
    if (image != nullptr)
    {
        // The image ignores the mouse so that the wrapper around it gets the enter, exit and press
        // events.
        image->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*image);
    }
}

void ImageWrapper::resized()
{
    if (image != nullptr)
        image->setBounds (getLocalBounds());
}

void ImageWrapper::mouseEnter (const juce::MouseEvent&)
{
    // Only an image with a product to open grows. The scale is taken around the wrapper's position
    // in its parent, so the top left corner stays put and 55 pixels become about 56.7.
    if (productId >= 0)
        setTransform (juce::AffineTransform::scale (1.03f, 1.03f, (float)getX(), (float)getY()));
}

void ImageWrapper::mouseExit (const juce::MouseEvent&)
{
    setTransform ({});
}

void ImageWrapper::mouseDown (const juce::MouseEvent&)
{
    // Opens on the press, not the release. Without a product id the press does nothing.
    if (productId >= 0 && renderer != nullptr && renderer->cellActions.openProductLink)
        renderer->cellActions.openProductLink (productId, itemUuid, productLinkSource);
}

//==============================================================================
Sv5ImageAndWaveform::Sv5ImageAndWaveform (ResultsCellRenderer* rendererToUse) : renderer (rendererToUse)
{
    setInterceptsMouseClicks (false, true);
}

Sv5ImageAndWaveform::~Sv5ImageAndWaveform() = default;

void Sv5ImageAndWaveform::makeWaveform()
{
    // The old waveform goes first, so without a preview cache or an item the cell ends up with
    // none. A new one has no bounds yet, and the caller has to call resized() afterwards.
    waveform.reset();

    if (renderer != nullptr && renderer->services.waveformPreviewCache != nullptr && !item.isNull())
    {
        waveform = createWaveformComponent (*renderer->services.waveformPreviewCache, item);

        if (waveform != nullptr)
            addAndMakeVisible (*waveform);
    }
}

juce::String Sv5ImageAndWaveform::readFingerprint() const
{
    // Reads from the held item, so updateItem() must set it before calling this for a new row.
    return renderer != nullptr ? renderer->performanceCache->getAttributeText (item, DatabaseIds::fingerprint)
                               : item.getAttribute (DatabaseIds::fingerprint);
}

void Sv5ImageAndWaveform::updateItem (const CloudItem& newItem, ResultsCellRenderer::RowCallback)
{
    // The same item again, as on each refresh of the list: the waveform is kept unless its sound
    // data is known to have changed.
    if (!item.isNull() && newItem == item)
    {
        if (item.isDirectory() || nameCellHasPendingWork (item))
            return;

        const auto newFingerprint = readFingerprint();

        // An empty fingerprint is no reason to drop a waveform that is showing. When a first one
        // appears after analysis, or a different one replaces it, the waveform is made again.
        if (newFingerprint != fingerprint && newFingerprint.isNotEmpty())
        {
            makeWaveform();
            resized();
            fingerprint = newFingerprint;
        }

        return;
    }

    item = newItem;
    fingerprint = item.isNull() ? juce::String() : readFingerprint();
    imageHolder.reset();

    // A new item gets its image only in image mode and when the browser can make one; otherwise
    // the holder stays null after the reset above.
    if (renderer != nullptr && renderer->largeRowImages && renderer->cellActions.makeProductImage &&
        !item.isNull())
    {
        imageHolder = std::make_unique<ImageWrapper> (renderer, renderer->cellActions.makeProductImage (item),
                                                      item.getProductId(), item.getUuid());
        addAndMakeVisible (*imageHolder);
    }

    if (item.isNull() || item.isDirectory())
        waveform.reset();
    else
        makeWaveform();

    resized();
}

Sv5ImageAndWaveform::Layout Sv5ImageAndWaveform::computeLayout (int width, int height, bool withImages)
{
    Layout layout;
    int imageWidth = 0;
    auto remaining = width;

    if (withImages)
    {
        // The image column is as wide as the row is high. In 300 by 65 it is 65 wide with a 55
        // pixel image at 5, 5; rows of 55 or less fill the column's height instead.
        const auto s = std::max (0, std::min (width, height));
        layout.image = height > 55 ? juce::Rectangle<int> ((s - 55) / 2, (height - 55) / 2, 55, 55)
                                   : juce::Rectangle<int> (0, 0, s, height);
        imageWidth = s;
        remaining = width - s;
    }

    const auto y = withImages ? 12 : 1;
    const auto h = withImages ? height - 24 : height - 2;
    // In the same 300 by 65 cell the waveform is at 69, 12 and measures 227 by 41; without images
    // it is at 4, 1 and measures 292 by 63. It never gets wider than 400, and a row too low for
    // the margins gives height 0.
    layout.waveform = cellsNonNegative (imageWidth + 4, y, std::min (remaining - 8, 400), h);
    return layout;
}

void Sv5ImageAndWaveform::resized()
{
    const bool withImages = renderer != nullptr && renderer->largeRowImages;
    const auto layout = computeLayout (getWidth(), getHeight(), withImages);

    if (imageHolder != nullptr)
    {
        // A holder made while images were on is only hidden when they are switched off, and shows
        // again when they return.
        imageHolder->setVisible (withImages);
        imageHolder->setBounds (layout.image);
    }

    if (waveform != nullptr)
        waveform->setBounds (layout.waveform);
}
