#pragma once

#include "sv_header_buttons.h"
#include "sv_tag_bar.h"

#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <collections/sv_advanced_product_database.h>
#include <foundation/sv_lazy_data.h>
#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CloudItemSelectionProvider;
class CollectionTitle;
class ContentTitle;
class CoverImageComponent;
class DemoPlayInfoButton;
class LocalSampleDatabase;
class ProductDescription;
class ProductInfo;
class ProductTitle;
class SvCollectionPurchaseButtonsPanel;
class SvProductPurchaseButtonsPanel;
class ViewStack;

namespace Sv
{
class AppearOnMouseOver;
}

namespace svsdk
{
class SearchBox;
class TagStateCache;
} // namespace svsdk

//==============================================================================
/**
    The header above a product or collection page's results: the cover, the title block, the
    buy panel, the tag bar, the description, the "More"/"Less" toggle and a small search box
    that filters the page.

    It shows in one of three modes: compact and normal (which the page picks with the large
    flag, from the room it has) and expanded (which the user picks to read the whole
    description). Clicking "More"/"Less", "..." of the tag bar or a tag button changes the mode
    and posts bus message 9, on which every content page lays itself out again.

    The parts that depend on the page's record (cover, tag bar, buy panel) are made by each
    refresh() once the record has arrived (its arrival brings the first one); until then the
    header shows the title, the toggle, the description and the search box only. Message thread only; the header's thread
    is not started by anything here.
*/
class ContentHeader : public juce::Component,
                      public juce::Thread,
                      public juce::AsyncUpdater,
                      public juce::Button::Listener,
                      public ProductHeaderTagBar::Listener
{
public:
    using Record = AdvancedProductDatabase::Record;

    enum DisplayMode
    {
        compact = 0,
        normal = 1,
        expanded = 2
    };

    /** Bus message 9: content pages lay out again. */
    using RelayoutMessage = SimpleMessageManager::MessageNoContent<9>;

    /** The texts the search box shows while it is empty. */
    static constexpr const char* productHint = "filter product";
    static constexpr const char* collectionHint = "filter collection";

    /** @param services        copied; must outlive the header
        @param resultsSource   the page's search context (its query, tags and kind); must
                               outlive the header
        @param record          the page's record, shared (the header keeps a copy of the holder)
        @param pageStack       the page's stack (its selection manager feeds the buy panel)
        @param selectionProvider  the results view's selection; may be null
    */
    ContentHeader (const SystemContext& services, PageSearchContext& resultsSource,
                   const LazyData<Record>& record, ViewStack& pageStack,
                   CloudItemSelectionProvider* selectionProvider);
    ~ContentHeader() override;

    //==============================================================================
    /** The page's items have been loaded (nothing here; collections reload their buy panel). */
    virtual void contentLoaded();

    /** Rebuilds the parts that depend on the record. */
    virtual void refresh (bool rebuild) = 0;

    virtual void layoutCompact() = 0;
    virtual void layoutNormal() = 0;
    virtual void layoutExpanded() = 0;

    /** Black text (0xff000000) when true, white (0xffffffff) otherwise, for the description,
        the title, the toggle and (collections) the icon buttons.
    */
    virtual void setDarkText (bool dark);

    //==============================================================================
    /** The mode; the page writes it and lays the header out afterwards. */
    DisplayMode getDisplayMode() const noexcept { return displayMode; }
    void setDisplayMode (DisplayMode newMode) noexcept { displayMode = newMode; }

    /** True when the page gives the header its tall size: the normal rather than the compact
        mode. The page writes it and lays the header out afterwards.
    */
    bool isLarge() const noexcept { return large; }
    void setLarge (bool shouldBeLarge) noexcept { large = shouldBeLarge; }

    /** Restyles the search box from the colour scheme (also on bus message 3). */
    void updateSearchBoxColours();

    juce::Colour getTextColour() const noexcept { return textColour; }

    //==============================================================================
    ProductHeaderMoreLessButton& getMoreLessButton() noexcept { return moreLessButton; }
    ProductHeaderTagBar* getTagBar() const noexcept { return tagBar.get(); }
    ProductDescription& getDescription() const noexcept { return *description; }
    juce::Viewport& getDescriptionViewport() noexcept { return descriptionViewport; }
    ContentTitle& getTitle() const noexcept { return *title; }
    CoverImageComponent* getCover() const noexcept { return cover.get(); }
    svsdk::SearchBox& getMiniSearch() const noexcept { return *miniSearch; }
    PageSearchContext& getResultsSource() const noexcept { return resultsSource; }

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void buttonClicked (juce::Button* button) override;
    /** @internal */
    void hiddenTagsClicked() override;
    /** @internal */
    void tagSelectionChanged() override;

protected:
    /** The record as it is now, read under its locks. */
    Record readRecord() const { return record.get(); }

    /** False for the default record the page's holder has until the real one arrives: neither a
        collection nor a product. A refresh then changes nothing.
    */
    static bool isLoaded (const Record& r) noexcept { return !r.collectionId.isNull() || r.productId != -1; }

    /** Shows the toggle state, the tag bar's expanded flag and the description's form of the
        current mode.
    */
    void applyDisplayMode();

    /** A new cover for the record, replacing the old one, shown. */
    void replaceCover (const Record& recordCopy);

    /** A new tag bar over the page's content, replacing the old one, the header its listener. */
    void replaceTagBar (const Record& recordCopy, bool audioOnly);

    /** Joins the toggle's listeners once and shows it. */
    void showMoreLessButton();

    /** compact or normal from the large flag. */
    DisplayMode collapsedMode() const noexcept { return large ? normal : compact; }

    /** Changes the mode after a click, lays out and posts message 9. */
    void changeModeAfterClick (DisplayMode newMode);

    /** The description viewport's scroll bar thickness. */
    int getScrollBarThickness() const { return descriptionViewport.getScrollBarThickness(); }

    void run() override;
    void handleAsyncUpdate() override;

    const SystemContext services;
    std::unique_ptr<ProductHeaderTagBar> tagBar;
    ProductHeaderMoreLessButton moreLessButton;
    std::unique_ptr<ProductDescription> description;
    DisplayMode displayMode = normal;
    bool large = true;
    std::unique_ptr<ContentTitle> title;
    std::unique_ptr<CoverImageComponent> cover;
    PageSearchContext& resultsSource;
    LazyData<Record> record;
    CloudItemSelectionProvider* const selectionProvider;
    ViewStack& pageStack;
    juce::Viewport descriptionViewport{"Product Description"};
    std::unique_ptr<svsdk::TagStateCache> ownTags; // when neither the page nor the browser offers tags
    std::unique_ptr<svsdk::SearchBox> miniSearch;
    std::unique_ptr<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> colourHandler;
    std::unique_ptr<LazyDataUpdateAction> recordWatcher;
    juce::CriticalSection headerLock;
    juce::Colour textColour{0xffffffff};

    /** Made by the subclasses' constructors once the title exists. */
    void createMiniSearch();

private:
    bool listeningToMoreLess = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentHeader)
};

//==============================================================================
/**
    The header of a product's page: the common parts, the buy panel of the pack and, over the
    cover while the mouse is there, the button that plays the pack's preview.
*/
class ProductContentHeader : public ContentHeader
{
public:
    ProductContentHeader (const SystemContext& services, PageSearchContext& resultsSource,
                          const LazyData<Record>& record, ViewStack& pageStack,
                          CloudItemSelectionProvider* selectionProvider);
    ~ProductContentHeader() override;

    void refresh (bool rebuild) override;
    void layoutCompact() override;
    void layoutNormal() override;
    void layoutExpanded() override;

    /** True when the product's content types name one of the instruments ("Sonivault Ravu",
        "Sonivault Dadi"): its tag bar then counts every item, not only the audio ones.
    */
    static bool isInstrumentContent (const ProductInfo& product);

    /** The address the preview button follows: "sonivault://playpreview/" + the product id. A
        product whose catalogue record names no demo song gets the button without it, so that
        no demo is offered.
    */
    static juce::String makePreviewLink (int productId);

    SvProductPurchaseButtonsPanel* getPurchasePanel() const noexcept { return purchasePanel.get(); }
    DemoPlayInfoButton* getPreviewButton() const noexcept { return previewButton.get(); }

    /** @internal */
    void resized() override;

private:
    /** The normal and the expanded layouts share everything down to the title. */
    void layoutLarge (bool expandedLayout);

    std::unique_ptr<DemoPlayInfoButton> previewButton;
    std::unique_ptr<Sv::AppearOnMouseOver> previewHover;
    std::unique_ptr<SvProductPurchaseButtonsPanel> purchasePanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductContentHeader)
};

//==============================================================================
/**
    The header of a collection's page: the common parts, the collection's buy panel and, in a
    strip right of the title, the edit menu, the share switch and the copy-link button, each
    shown only where it applies (the first two for the user's own collection).
*/
class CollectionContentHeader : public ContentHeader
{
public:
    /** @param databaseInUse  the database the page lists (the collection's items); not owned */
    CollectionContentHeader (const SystemContext& services, PageSearchContext& resultsSource,
                             const LazyData<Record>& record, ViewStack& pageStack,
                             CloudItemSelectionProvider* selectionProvider, LocalSampleDatabase* databaseInUse);
    ~CollectionContentHeader() override;

    /** Asks the buy panel to read the collection's items again. */
    void contentLoaded() override;

    void refresh (bool rebuild) override;
    void layoutCompact() override;
    void layoutNormal() override;
    void layoutExpanded() override;
    void setDarkText (bool dark) override;

    /** Places the edit menu, share and copy-link buttons in the strip from its right end. */
    void layoutButtons (juce::Rectangle<int> strip);

    static constexpr int buttonStripWidth = 179;
    static constexpr int buttonStripHeightReduction = 13;

    /** The sharing state that offers no share switch. */
    static constexpr int curatedSharingState = 2;

    SvCollectionPurchaseButtonsPanel* getPurchasePanel() const noexcept { return purchasePanel.get(); }
    EditOrDeleteCollectionMenuButton& getEditMenuButton() noexcept { return editMenuButton; }
    CopyLinkToClipboardButton& getCopyLinkButton() noexcept { return copyLinkButton; }
    ToggleSharedStatusButton& getShareButton() noexcept { return shareButton; }
    bool isOwnCollection() const noexcept { return ownCollection; }
    int getSharingState() const noexcept { return sharingState; }

private:
    /** The normal and the expanded layouts share everything down to the title. */
    void layoutLarge (bool expandedLayout);

    LocalSampleDatabase* const databaseInUse;
    EditOrDeleteCollectionMenuButton editMenuButton;
    CopyLinkToClipboardButton copyLinkButton;
    ToggleSharedStatusButton shareButton;
    std::unique_ptr<SvCollectionPurchaseButtonsPanel> purchasePanel;
    bool ownCollection = false;
    int sharingState = 0;
    bool favouritesList = false;
    juce::Uuid collectionId{juce::Uuid::null()};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionContentHeader)
};
