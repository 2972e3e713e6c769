#pragma once

#include "results_cell_renderer.h"

#include <ui/sv_listbox_mouse_enter_handler.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TagComponentRow;
class TransparentSpinner;
class WaveformComponent;

//==============================================================================
/**
    The painters shared by the cell components and by the renderer, which paints rows without
    components through them: both must look the same.
*/
struct ResultCellPainters
{
    /** The two runs of a name: the text up to its last "." and the extension from the "." on.
        Folders and names without a "." are one run (extension empty).
    */
    struct NameRuns
    {
        juce::String stem, extension;
    };

    static NameRuns splitName (const juce::String& text, bool isFolder);

    /** 14 below 23 pixels of height, else 17. */
    static float nameFontHeight (int rectHeight) noexcept { return rectHeight < 23 ? 14.0f : 17.0f; }

    /** Draws the name (the extension at alpha 0.3, the whole text at half brightness when greyed,
        after 32 pixels of tree icon room when inTree) and returns the part of the rectangle right
        of the drawn text; empty when the rectangle is outside the clip region.
    */
    static juce::Rectangle<int> drawItemName (juce::Graphics& g, const juce::String& text,
                                              juce::Rectangle<int> rect, bool inTree, bool greyed,
                                              bool isFolder);

    /** Where each label pill goes in the rectangle; the list ends early at the first label that
        would leave no width after it.
    */
    static std::vector<juce::Rectangle<int>> layoutNameLabels (const juce::StringArray& labels,
                                                               juce::Rectangle<int> rect);

    /** Draws the label pills in order from the left of the rectangle. */
    static void drawNameLabels (juce::Graphics& g, const juce::StringArray& labels,
                                juce::Rectangle<int> rect);

    /** The heart of a file (outline for a non-favourite), the pin of a pinned folder. */
    static void drawFavouriteIcon (juce::Graphics& g, juce::Rectangle<int> rect, bool isFavourite,
                                   bool isPinned, bool highlighted, bool isFolder, bool visible);

    /** The 22 by 18 box the favourite icon is drawn into. */
    static juce::Rectangle<int> favouriteIconBox (juce::Rectangle<int> rect) noexcept
    {
        return {rect.getX() + (rect.getWidth() - 22) / 2, rect.getY() + (rect.getHeight() - 22) / 2 + 2, 22,
                18};
    }

    /** The product's title, left-aligned after 4 pixels, when the item has a product. */
    static void drawProductName (juce::Graphics& g, juce::Rectangle<int> rect, const CloudItem& item,
                                 const ResultsCellRenderer& renderer);

    /** The product's title, or empty for no product or an unknown one. */
    static juce::String getProductTitle (int productId, const ResultsCellRenderer& renderer);
};

//==============================================================================
/** The "!" beside the name of an item whose audio file could not be read or analysed. */
class ErrorIcon : public juce::Component, public juce::SettableTooltipClient
{
public:
    ErrorIcon();
    void paint (juce::Graphics& g) override;
};

//==============================================================================
/**
    The NAME cell: the item's title, its label pills (INSTALLED, NEW, badge tags), a spinner
    while work on the item is pending and an error icon after a failed analysis; greyed when the
    item is hidden or not available here.
*/
class CloudItemNameComponent : public juce::Component, public ResultsCellRenderer::UpdatableComponent
{
public:
    CloudItemNameComponent (const CloudItem& item, ResultsCellRenderer* renderer, bool inTree);
    ~CloudItemNameComponent() override;

    void updateItem (const CloudItem& item, ResultsCellRenderer::RowCallback rowCallback) override;

    /** The labels for an item, in order INSTALLED, NEW, then badge tags in ownTags order. */
    static juce::StringArray chooseLabels (const CloudItem& item, const std::vector<juce::Uuid>& ownTags,
                                           ResultsCellRenderer& renderer);

    /** The title shown for the item; a cloud-storage root adds " used " and the storage text. */
    static juce::String getDisplayTextFor (const CloudItem& item, const ResultsCellRenderer& renderer);

    /** Whether the item is drawn greyed on the current page, given the flag it had before: on
        a product page showing a product only user content changes it (greyed outside the
        library database), without a current page it stays, elsewhere hidden or unavailable
        items are greyed.
    */
    static bool computeGreyed (const CloudItem& item, const ResultsCellRenderer& renderer, bool previous);

    /** The boxes of the spinner and the error icon (each empty when absent) and of the text. */
    struct Layout
    {
        juce::Rectangle<int> spinner, errorIcon, text;
    };

    static Layout computeLayout (int width, int height, bool hasSpinner, bool hasErrorIcon);

    const juce::StringArray& getLabels() const noexcept { return labels; }
    const juce::String& getDisplayText() const noexcept { return displayText; }
    bool isGreyed() const noexcept { return greyed; }
    TransparentSpinner* getSpinner() const noexcept { return spinner.get(); }
    ErrorIcon* getErrorIcon() const noexcept { return errorIcon.get(); }
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }

    /** The part of the cell that its last paint and its icons may have drawn into: from the left
        edge to the end of the labels (or of the text), over the whole height, and the icons'
        boxes. Everything else stays transparent, so the cell's buffered image is cleared and
        copied over this part only.
    */
    juce::Rectangle<int> getInkedArea() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void rebuildLabels();

    CloudItem item;
    bool greyed = false;
    const bool inTree;
    juce::Rectangle<int> textArea, paintedArea;
    ResultsCellRenderer* renderer;
    juce::String displayText;
    juce::StringArray labels;
    std::unique_ptr<TransparentSpinner> spinner;
    std::unique_ptr<ErrorIcon> errorIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemNameComponent)
};

//==============================================================================
/** The row-hover base of the MENU and FAVOURITE buttons. */
class RowHoverButton : public juce::Button
{
public:
    RowHoverButton (const juce::String& name, juce::Component* rowComponent);

    bool isRowHovered() const noexcept { return hover; }

    /** Sets the hover flag as the row handler does (re-lays out and repaints on a change). */
    void setRowHover (bool shouldHover);

protected:
    void parentHierarchyChanged() override;

private:
    juce::Component* rowComponent;
    std::unique_ptr<ListboxMouseEnterHandler> hoverHandler;
    bool hover = false;
};

/** The three-dots MENU button, drawn only while the mouse is over its row. */
class CloudItemActionsMenuButton : public RowHoverButton, public ResultsCellRenderer::UpdatableComponent
{
public:
    CloudItemActionsMenuButton (const CloudItem& item, ResultsCellRenderer* renderer,
                                juce::Component* rowComponent, ResultsCellRenderer::RowCallback onClick);

    void updateItem (const CloudItem& item, ResultsCellRenderer::RowCallback rowCallback) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void clicked() override;

    const CloudItem& getItem() const noexcept { return item; }

private:
    CloudItem item;
    ResultsCellRenderer* renderer;
    ResultsCellRenderer::RowCallback onClick;
    std::unique_ptr<juce::Drawable> icon;
};

/** The FAVOURITE button: a heart for files, a pin for pinned folders. */
class FavouriteButtonComponent : public RowHoverButton, public ResultsCellRenderer::UpdatableComponent
{
public:
    FavouriteButtonComponent (const CloudItem& item, ResultsCellRenderer* renderer,
                              juce::Component* rowComponent);

    void updateItem (const CloudItem& item, ResultsCellRenderer::RowCallback rowCallback) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void clicked() override;

    bool isFavourite() const;

private:
    void updateTooltip();

    CloudItem item;
    ResultsCellRenderer* renderer;
};

//==============================================================================
/** The PRODUCT NAME cell: the product's title as a link; only the text takes clicks. */
class ProductNameCell : public juce::Button
{
public:
    ProductNameCell (const CloudItem& item, ResultsCellRenderer* renderer);

    int getProductId() const noexcept { return productId; }
    const juce::String& getTitle() const noexcept { return title; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    bool hitTest (int x, int y) override;
    void clicked() override;

private:
    CloudItem item;
    ResultsCellRenderer* renderer;
    juce::String title;
    int productId = -1;
};

//==============================================================================
/** The large-row NAME cell: the name above the item's tag row. */
class Sv5NameAndTagsComponent : public juce::Component, public ResultsCellRenderer::UpdatableComponent
{
public:
    Sv5NameAndTagsComponent (const CloudItem& item, ResultsCellRenderer* renderer, bool inTree);
    ~Sv5NameAndTagsComponent() override;

    void updateItem (const CloudItem& item, ResultsCellRenderer::RowCallback rowCallback) override;
    void resized() override;

    CloudItemNameComponent& getNameComponent() noexcept { return *name; }
    TagComponentRow& getTagRow() noexcept { return *tagRow; }

private:
    CloudItem item;
    std::unique_ptr<CloudItemNameComponent> name;
    std::unique_ptr<TagComponentRow> tagRow;
    ResultsCellRenderer* renderer;
};

//==============================================================================
/** Holds a product image in the large-row waveform cell; grows a little under the mouse and
    opens the product page when pressed.
*/
class ImageWrapper : public juce::Component
{
public:
    ImageWrapper (ResultsCellRenderer* renderer, std::unique_ptr<juce::Component> image, int productId,
                  const juce::Uuid& item);

    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    ResultsCellRenderer* renderer;
    std::unique_ptr<juce::Component> image;
    int productId;
    juce::Uuid itemUuid;
};

/** The large-row WAVEFORM cell: an optional product image and the item's waveform. */
class Sv5ImageAndWaveform : public juce::Component, public ResultsCellRenderer::UpdatableComponent
{
public:
    explicit Sv5ImageAndWaveform (ResultsCellRenderer* renderer);
    ~Sv5ImageAndWaveform() override;

    void updateItem (const CloudItem& item, ResultsCellRenderer::RowCallback rowCallback) override;
    void resized() override;

    /** The image and waveform boxes of a cell; the image box is empty without images. */
    struct Layout
    {
        juce::Rectangle<int> image, waveform;
    };

    static Layout computeLayout (int width, int height, bool withImages);

    WaveformComponent* getWaveform() const noexcept { return waveform.get(); }
    ImageWrapper* getImageHolder() const noexcept { return imageHolder.get(); }

private:
    void makeWaveform();
    juce::String readFingerprint() const;

    std::unique_ptr<ImageWrapper> imageHolder;
    std::unique_ptr<WaveformComponent> waveform;
    CloudItem item;
    juce::String fingerprint;
    ResultsCellRenderer* renderer;
};
