/*
 * Builds the header of a product or collection page and divides its area among the parts. The base
 * class owns the common parts and picks one of three layouts in resized(); each subclass supplies
 * refresh() and the layouts themselves. An update of the record leads to refresh(false), which
 * takes a copy of the record, replaces the parts made from it and ends in resized(). A click on
 * the toggle or in the tag bar changes the mode, lays out at once and posts a message for the
 * page. The layouts dereference the title, so a subclass has to create it before the first
 * resized().
 */
#include "sv_content_header.h"

#include "sv_content_cover.h"
#include "sv_content_titles.h"
#include "sv_product_description.h"

#include <api/product_information_database.h>
#include <api/sv_api.h>
#include <browser/sv_view_stack.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_garbage_collector.h>
#include <foundation/sv_utilities.h>
#include <purchases/sv_purchase_buttons_panel.h>
#include <searchbox/sv_search_box.h>
#include <store/sv_pack_demo_buttons.h>
#include <svsdk/sv_tag_state_holder.h>
#include <ui/sv_appear_on_mouse_over.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

namespace
{
/** A replaced buy panel: one that owns a thread is handed to the garbage collector, which waits
    for it; any other is deleted at once.
*/
template <typename Panel> void disposeOfPanel (std::unique_ptr<Panel>& panel)
{
    // The first refresh arrives here with no panel, as does the destructor of a header whose
    // record was not loaded.
    if (panel == nullptr)
        return;

    // The panel type need not derive from LazyDelete, so the choice is made at run time from the
    // actual object.
    if (auto* lazy = dynamic_cast<LazyDelete*> (panel.get()))
    {
        // The panel may outlive this call, so it is hidden and taken out of its parent now;
        // otherwise the old one would stay in the header beside its replacement.
        panel->setVisible (false);

        if (auto* parent = panel->getParentComponent())
            parent->removeChildComponent (panel.get());

        // Ownership is given up before the hand-over, so that the unique_ptr does not delete the
        // object a second time. The lazy pointer was obtained earlier and still refers to the
        // panel.
        panel.release();
        GarbageCollector::deleteWhenSafe (lazy);
        return;
    }

    panel = nullptr;
}

// Halves the saturation and leaves hue, brightness and alpha alone: 0.8 becomes 0.4.
juce::Colour headerHalfSaturation (juce::Colour colour)
{
    return colour.withSaturation (juce::jmin (1.0f, colour.getSaturation() * 0.5f));
}

/** The widths of the header's three columns: the cover's, the middle and the buy panel's. */
struct HeaderColumns
{
    int left, middle, right;
};

// The cover column is served first, then the buy panel with up to 250, and the middle gets the
// remainder, so the three add up to the width. With a cover column of 225, a width of 1000 gives
// 225, 525 and 250, while a width of 300 gives 225, 0 and 75: the middle is the first to vanish.
HeaderColumns makeHeaderColumns (int width, int coverColumn)
{
    const auto left = juce::jmin (width, coverColumn);
    const auto right = juce::jmin (width - left, 250);
    return {left, width - left - right, right};
}

// Insets the panel by 26 on the left and 19 on the right of its column. A full column of 250
// leaves 205; one of 45 or less leaves a width of 0 instead of a negative one.
juce::Rectangle<int> headerPurchasePanelBounds (const HeaderColumns& c, int y)
{
    return {c.left + c.middle + 26, y, juce::jmax (juce::jmax (c.right - 26, 0) - 19, 0), 80};
}

/** Walks down the header's height: each element takes what it asks for, at most what is left. */
struct HeightWalk
{
    // The top of the free space and the height left below it. Taking from the top keeps y + rest
    // constant, so y does not pass the bottom edge.
    int y = 0, rest = 0;

    // Expects a wanted height of 0 or more; a negative one would move y back up and enlarge rest.
    // With 30 left, a gap of 24 leaves 6, and a following request for 52 gets just those 6.
    int gap (int wanted)
    {
        const auto taken = juce::jmin (rest, wanted);
        y += taken;
        rest -= taken;
        return taken;
    }

    /** Takes up to wanted pixels from the top and answers how many it took. */
    int take (int wanted) { return gap (juce::jmax (0, wanted)); }
};

constexpr int headerMoreLessWidth = 57;
} // namespace

//==============================================================================
ContentHeader::ContentHeader (const SystemContext& servicesToUse, PageSearchContext& source,
                              const LazyData<Record>& pageRecord, ViewStack& stack,
                              CloudItemSelectionProvider* provider)
    : juce::Thread ("sv product info downloader"),
      services (servicesToUse),
      resultsSource (source),
      record (pageRecord),
      selectionProvider (provider),
      pageStack (stack)
{
    // The toggle starts as collapsed, matching the initial normal mode, and without notification
    // no click is reported.
    moreLessButton.setToggleState (false, juce::dontSendNotification);
    moreLessButton.setIconColour (SvColours::productTitleFg);

    // Without a message manager the header still works, but it does not follow later changes of
    // the colour scheme by itself.
    if (services.messageManager != nullptr)
        colourHandler = std::make_unique<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> (
            *services.messageManager, [this] { updateSearchBoxColours(); });

    // The call is virtual, so an update of the record runs the refresh of the concrete header.
    recordWatcher = std::make_unique<LazyDataUpdateAction> (record, [this] { refresh (false); });

    description = std::make_unique<ProductDescription> (services, record);
    // The false leaves ownership of the description with the header's unique_ptr; the viewport
    // must not delete it as well.
    descriptionViewport.setViewedComponent (description.get(), false);
    descriptionViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (descriptionViewport);
}

ContentHeader::~ContentHeader()
{
    moreLessButton.removeListener (this);
    // The thread has to end before the pending update is cancelled, since run() could otherwise
    // trigger a new one after the cancellation.
    stopThreadOrCrash (*this);
    cancelPendingUpdate();
    // Both callbacks capture this, so they go before the parts they would touch.
    colourHandler = nullptr;
    recordWatcher = nullptr;

    if (tagBar != nullptr)
        tagBar->removeListener (this);

    tagBar = nullptr;
    miniSearch = nullptr;
    // The viewport is a member and lives longer than the description, so it lets go of it first.
    descriptionViewport.setViewedComponent (nullptr, false);
    description = nullptr;
    title = nullptr;
    cover = nullptr;
}

// Call this only when the title exists: the resized() below reaches the subclass's layout, which
// uses it. The three pointers in the assertion are dereferenced here and must be set.
void ContentHeader::createMiniSearch()
{
    jassert (resultsSource.query != nullptr && services.tagLookAndFeel != nullptr
             && services.tagManager != nullptr);

    // The page's own tags take precedence over the browser's. If neither exists, the box gets a
    // cache owned by the header, because it needs a tag source by reference.
    auto* tags = resultsSource.availableTags != nullptr ? resultsSource.availableTags : services.availableTags;

    if (tags == nullptr)
    {
        ownTags = std::make_unique<svsdk::TagStateCache>();
        tags = ownTags.get();
    }

    // The options passed in with the services win over the application-wide ones.
    auto& options = services.appOptions != nullptr ? *services.appOptions : *zel::getAppOptions();

    miniSearch = std::make_unique<svsdk::SearchBox> (
        *tags, *resultsSource.query, nullptr, *services.tagLookAndFeel, *services.tagManager, "mini_search", false,
        nullptr, options.getValueProxy (SettingsKeys::auto_find_tags_in_search), false);
    miniSearch->setName ("mini_search"); // the box keeps no name of its own
    miniSearch->setShowAttributeChips (false);
    addAndMakeVisible (*miniSearch);
    resized();
    miniSearch->setPlaceholderText (resultsSource.pageKind == PageSearchContext::collectionPage ? collectionHint
                                                                                                 : productHint);
    // The colour handler reacts only to messages, so a new box has to be given its first colours
    // here.
    updateSearchBoxColours();
}

void ContentHeader::updateSearchBoxColours()
{
    // The colour handler is installed by the base constructor, before the box is made.
    if (miniSearch == nullptr)
        return;

    const juce::Colour foreground = SvColours::filterBoxFg;

    svsdk::SearchBox::Style style;
    style.caretColour = SvColours::accent.getARGB();
    style.textColour = foreground.getARGB();
    style.backgroundColour = SvColours::filterBoxBg.getARGB();
    style.highlightColour = SvColours::filterBoxTextHighlight.getARGB();
    style.highlightedTextColour = foreground.getARGB();
    style.placeholderColour = SvColours::filterBoxHintText.getARGB();
    // An alpha of 153 out of 255 draws the icon at 60 percent of the text's opacity.
    style.iconColour = foreground.withAlpha ((juce::uint8)153).getARGB();
    style.lastColour = headerHalfSaturation (foreground).getARGB();
    miniSearch->setStyle (style);
}

//==============================================================================
void ContentHeader::contentLoaded() {}

// Needs the title, so it can be used only after the subclass has made it. The new colour is also
// stored, for the getter and for subclasses with further buttons to tint.
void ContentHeader::setDarkText (bool dark)
{
    textColour = dark ? juce::Colour (0xff000000) : juce::Colour (0xffffffff);
    description->setTextColour (textColour);
    title->setTextColour (textColour);

    if (moreLessButton.getIconColour() != textColour)
        moreLessButton.setIconColour (textColour);
}

//==============================================================================
void ContentHeader::applyDisplayMode()
{
    const auto isExpanded = displayMode == expanded;
    // Sending a notification here would count as a click and lead back through buttonClicked()
    // into resized().
    moreLessButton.setToggleState (isExpanded, juce::dontSendNotification);

    if (tagBar != nullptr)
        tagBar->setExpanded (isExpanded);

    description->setVisible (true);
    // The short form belongs to both collapsed modes. It is set before the layout runs, because
    // the expanded layout asks the description for its preferred height.
    description->setShortForm (!isExpanded);
}

void ContentHeader::resized()
{
    // This only distinguishes expanded from the rest, and the adjustment below leaves expanded
    // alone, so running it first gives the same result.
    applyDisplayMode();

    if (tagBar != nullptr)
        tagBar->setVisible (true);

    moreLessButton.setVisible (true);
    // An expanded header stays expanded through a resize. Otherwise the large flag decides, so a
    // compact or normal mode set from outside is replaced here if it disagrees with the flag.
    if (displayMode != expanded)
        displayMode = collapsedMode();

    // The compact layout gives the description no room.
    descriptionViewport.setVisible (displayMode != compact);

    if (displayMode == expanded)
        layoutExpanded();
    else if (displayMode == normal)
        layoutNormal();
    else
        layoutCompact();
}

// The header's bounds have not changed yet, so nothing would call resized() by itself. It is
// called directly, and the message then lets the page lay itself out for the new mode.
void ContentHeader::changeModeAfterClick (DisplayMode newMode)
{
    displayMode = newMode;
    resized();
    repaint();

    if (services.messageManager != nullptr)
        services.messageManager->post<RelayoutMessage>();
}

void ContentHeader::buttonClicked (juce::Button* button)
{
    if (button != &moreLessButton)
        return;

    // Leaving the expanded mode returns to the collapsed form that fits the current large flag,
    // not to the one shown before expanding.
    changeModeAfterClick (displayMode == expanded ? collapsedMode() : expanded);
}

void ContentHeader::hiddenTagsClicked() { changeModeAfterClick (expanded); }

// Choosing a tag folds an expanded header. In a collapsed one the mode stays as it is, but the
// layout and the message still follow.
void ContentHeader::tagSelectionChanged() { changeModeAfterClick (collapsedMode()); }

//==============================================================================
void ContentHeader::replaceCover (const Record& recordCopy)
{
    // The assignment destroys the old cover, so whatever refers to it must be gone before this
    // call.
    cover = std::make_unique<CoverImageComponent> (services, recordCopy);
    addAndMakeVisible (*cover);
}

void ContentHeader::replaceTagBar (const Record& recordCopy, bool audioOnly)
{
    // The old bar is detached before it is replaced. The new one has no bounds until the caller's
    // resized().
    if (tagBar != nullptr)
        tagBar->removeListener (this);

    tagBar = std::make_unique<ProductHeaderTagBar> (
        services, ProductHeaderTagBar::Content{resultsSource.database, resultsSource.query}, audioOnly, recordCopy);
    tagBar->addListener (this);
    addAndMakeVisible (*tagBar);
}

void ContentHeader::showMoreLessButton()
{
    // Each refresh of a loaded record comes through here, while the destructor removes the
    // listener just once.
    if (!listeningToMoreLess)
    {
        moreLessButton.addListener (this);
        listeningToMoreLess = true;
    }

    addAndMakeVisible (moreLessButton);
}

//==============================================================================
void ContentHeader::run()
{
    const juce::ScopedLock sl (headerLock);
    // Repainting belongs on the message thread, so it is deferred to handleAsyncUpdate(). That
    // takes the same lock and therefore waits until this method has returned.
    triggerAsyncUpdate();
}

void ContentHeader::handleAsyncUpdate()
{
    const juce::ScopedLock sl (headerLock);
    repaint();
}

//==============================================================================
namespace
{
/** The layouts both headers share below their title: normal and expanded. */
struct HeaderMiddleParts
{
    // The description must be the component the viewport shows. The search box and the tag bar may
    // be null, as the first layout runs before a tag bar exists.
    juce::Viewport& viewport;
    ProductDescription& description;
    ProductHeaderMoreLessButton& moreLess;
    svsdk::SearchBox* search;
    ProductHeaderTagBar* tagBar;
    int scrollBar;
};

// Stacks description, toggle row and tag bar. On a product page the title ends at 76, so with gaps
// of 11 and 2 the description covers 87 to 132, the row 134 to 160 and the tag bar 165 to 203,
// given enough height.
void layoutNormalBelowTitle (HeaderMiddleParts parts, const HeaderColumns& c, HeightWalk& col, int descriptionGap,
                             int moreLessGap)
{
    col.gap (descriptionGap);
    // The scroll bar's width is left free beside the text. The description keeps its 45 pixels
    // even if the viewport gets fewer, and can then be scrolled.
    parts.description.setSize (juce::jmax (0, c.middle - parts.scrollBar), 45);
    // The top is read before take() moves y; inside one argument list the order of the two would
    // not be defined.
    const auto viewportTop = col.y;
    parts.viewport.setBounds (c.left, viewportTop, c.middle, col.take (45));

    col.gap (moreLessGap);
    const auto buttonWidth = juce::jmin (c.middle, headerMoreLessWidth);
    const auto rowTop = col.y;
    const auto rowHeight = col.take (26);
    parts.moreLess.setBounds (c.left + c.middle - buttonWidth, rowTop, buttonWidth, rowHeight);

    if (parts.search != nullptr)
    {
        // The other two layouts hide the box, so it has to be shown again here. It fills the row
        // up to 10 pixels before the toggle: a middle of 525 gives it 458.
        parts.search->setVisible (true);
        parts.search->setBounds (c.left, rowTop, juce::jmax (c.middle - buttonWidth - 10, 0), rowHeight);
    }

    col.gap (5);

    if (parts.tagBar != nullptr)
        parts.tagBar->setBounds (c.left, col.y, c.middle > 30 ? c.middle - 30 : 0, juce::jmin (col.rest, 38));
}

void layoutExpandedBelowTitle (HeaderMiddleParts parts, const HeaderColumns& c, HeightWalk& col)
{
    col.gap (11);

    if (parts.tagBar != nullptr)
    {
        const auto width = juce::jmax (c.middle - 30, 0);
        const auto top = col.y;
        parts.tagBar->setBounds (c.left, top, width, col.take (parts.tagBar->getPreferredHeight (width)));
    }

    col.gap (9);
    // Up to 61 pixels at the bottom are set aside before the description takes its share, so a
    // long text cannot push the toggle out. With y at 100 and 200 left, the band starts at 239 and
    // the description may use 139.
    const auto band = juce::jmin (col.rest, 61);
    const auto bandTop = col.y + col.rest - band;
    col.rest -= band;

    // The width is set before the preferred height is asked for, so that the answer can reflect
    // the text as wrapped at this width.
    parts.description.setSize (juce::jmax (0, c.middle - parts.scrollBar), parts.description.getHeight());
    const auto wanted = juce::roundToInt (parts.description.getPreferredHeight()) + 30;
    parts.description.setSize (parts.description.getWidth(), wanted);
    const auto top = col.y;
    // The viewport gets at most what is left, while the description keeps its full height; the
    // difference is reached by scrolling.
    parts.viewport.setBounds (c.left, top, c.middle, col.take (wanted));

    // The toggle sits 6 pixels into the band and shrinks with it: a band of 20 leaves a height of
    // 14, one of 6 or less leaves 0.
    parts.moreLess.setBounds (c.left, bandTop + juce::jmin (band, 6), headerMoreLessWidth, juce::jmax (0, juce::jmin (band - 6, 26)));

    if (parts.search != nullptr)
        parts.search->setVisible (false);
}

/** The compact row: the tag bar with the toggle at its right. */
void layoutCompactRow (ProductHeaderMoreLessButton& moreLess, svsdk::SearchBox* search, ProductHeaderTagBar* tagBar,
                       const HeaderColumns& c, HeightWalk& col, int gap)
{
    col.gap (gap);
    const auto buttonWidth = juce::jmin (c.middle, headerMoreLessWidth);
    // The toggle is inset within a row of 38: 55 wide and 28 high at full size. It shares the row
    // with the tag bar, so the walk is not advanced between them.
    moreLess.setBounds (c.left + c.middle - buttonWidth + 1, col.y + 5, juce::jmax (buttonWidth - 2, 0),
                        juce::jmax (juce::jmin (col.rest, 38) - 10, 0));

    if (tagBar != nullptr)
        tagBar->setBounds (c.left, col.y, juce::jmax (c.middle - buttonWidth - 30, 0), juce::jmin (col.rest, 38));

    // The compact header has no room for the search box: it would sit over the tag bar.
    if (search != nullptr)
        search->setVisible (false);
}
} // namespace

//==============================================================================
ProductContentHeader::ProductContentHeader (const SystemContext& servicesToUse, PageSearchContext& source,
                                            const LazyData<Record>& pageRecord, ViewStack& stack,
                                            CloudItemSelectionProvider* provider)
    : ContentHeader (servicesToUse, source, pageRecord, stack, provider)
{
    // The title comes first because createMiniSearch() ends up in this class's layout, which
    // dereferences it.
    title = std::make_unique<ProductTitle> (services, record);
    title->refresh();
    addAndMakeVisible (*title);
    createMiniSearch();
}

ProductContentHeader::~ProductContentHeader()
{
    // Done explicitly, since the unique_ptr alone would delete a panel that still has to wait for
    // its thread.
    disposeOfPanel (purchasePanel);
    previewHover = nullptr;
    previewButton = nullptr;
}

bool ProductContentHeader::isInstrumentContent (const ProductInfo& product)
{
    const auto types = product.getProductStringList ("contentTypes");
    return types.contains ("Sonivault Ravu") || types.contains ("Sonivault Dadi");
}

juce::String ProductContentHeader::makePreviewLink (int productId)
{
    return juce::String ("sonivault") + "://" + "playpreview" + "/" + juce::String (productId);
}

// The flag is ignored: each refresh with a loaded record replaces the cover, tag bar, buy panel
// and preview button.
void ProductContentHeader::refresh (bool)
{
    // One copy serves the whole refresh, so all parts are built from the same state even if the
    // record changes meanwhile.
    const auto recordCopy = readRecord();

    if (!isLoaded (recordCopy))
        return; // no pack to make a buy panel or a preview for yet

    title->setRecord (recordCopy);

    previewHover = nullptr; // watches the cover about to go
    replaceCover (recordCopy);

    // Without a product database the product counts as no instrument, and its tag bar is limited
    // to audio.
    const auto instrument = services.productDatabase != nullptr
                            && isInstrumentContent (ProductInfo (recordCopy.productId, *services.productDatabase));
    replaceTagBar (recordCopy, !instrument);
    showMoreLessButton();

    // Moving the panel out first leaves the member null while the old panel is being disposed of.
    auto oldPanel = std::move (purchasePanel);
    disposeOfPanel (oldPanel);
    purchasePanel = std::make_unique<SvProductPurchaseButtonsPanel> (services, recordCopy.productId,
                                                                     pageStack.getSelectionManager(), selectionProvider);
    addAndMakeVisible (*purchasePanel);

    // A pack without a demo song gets no demo button over its cover: it would play nothing.
    const auto hasDemo = services.productDatabase != nullptr
                         && ProductInfo (recordCopy.productId, *services.productDatabase)
                                .getProductString ("demosong")
                                .isNotEmpty();
    previewButton = std::make_unique<DemoPlayInfoButton> (
        services.getTileServices(), hasDemo ? makePreviewLink (recordCopy.productId) : juce::String(), juce::String());
    // Added hidden; the hover helper created below is what brings it up.
    addChildComponent (*previewButton);
    // The cover itself receives the mouse, but its child components do not.
    cover->setInterceptsMouseClicks (true, false);
    previewHover = std::make_unique<Sv::AppearOnMouseOver> (*cover, *previewButton);

    // The replaced parts have no bounds yet, and the preview button is placed over the cover in
    // there too.
    resized();
}

void ProductContentHeader::resized()
{
    // The base call gives the cover its bounds, which the preview button is then placed by.
    ContentHeader::resized();

    if (previewButton != nullptr && cover != nullptr)
        previewButton->placeOver (*cover);
}

void ProductContentHeader::layoutCompact()
{
    const auto c = makeHeaderColumns (getWidth(), 128);

    if (purchasePanel != nullptr)
        purchasePanel->setBounds (headerPurchasePanelBounds (c, 18));

    if (cover != nullptr)
        cover->setBounds (17, 17, 83, 83);

    HeightWalk col{0, getHeight()};
    // With enough height the title covers 10 to 62 and the row of tag bar and toggle starts at 78.
    col.gap (10);
    title->setCompact (true);
    const auto top = col.y;
    title->setBounds (c.left, top, c.middle, col.take (52));

    layoutCompactRow (moreLessButton, miniSearch.get(), tagBar.get(), c, col, 16);
}

void ProductContentHeader::layoutNormal() { layoutLarge (false); }

void ProductContentHeader::layoutExpanded() { layoutLarge (true); }

void ProductContentHeader::layoutLarge (bool expandedLayout)
{
    const auto c = makeHeaderColumns (getWidth(), 225);

    if (purchasePanel != nullptr)
        purchasePanel->setBounds (headerPurchasePanelBounds (c, 25));

    if (cover != nullptr)
        cover->setBounds (17, 21, 180, 180);

    HeightWalk col{0, getHeight()};
    col.gap (24);
    title->setCompact (false);
    const auto top = col.y;
    title->setBounds (c.left, top, c.middle, col.take (52));

    const HeaderMiddleParts parts{descriptionViewport, *description,      moreLessButton,
                                  miniSearch.get(),    tagBar.get(), getScrollBarThickness()};

    // The two gaps apply to the normal layout only; the expanded one uses its own spacing.
    if (expandedLayout)
        layoutExpandedBelowTitle (parts, c, col);
    else
        layoutNormalBelowTitle (parts, c, col, 11, 2);
}

//==============================================================================
CollectionContentHeader::CollectionContentHeader (const SystemContext& servicesToUse, PageSearchContext& source,
                                                  const LazyData<Record>& pageRecord, ViewStack& stack,
                                                  CloudItemSelectionProvider* provider,
                                                  LocalSampleDatabase* database)
    : ContentHeader (servicesToUse, source, pageRecord, stack, provider),
      databaseInUse (database),
      editMenuButton (servicesToUse),
      copyLinkButton (servicesToUse),
      shareButton (servicesToUse)
{
    editMenuButton.setIconColour (juce::Colours::white);
    copyLinkButton.setIconColour (juce::Colours::white);
    // The three buttons start hidden. Until a refresh, the collection counts as not owned and its
    // sharing state is 0, so layoutButtons() keeps them that way.
    addChildComponent (editMenuButton);
    addChildComponent (copyLinkButton);
    addChildComponent (shareButton);

    title = std::make_unique<CollectionTitle> (services, record);
    title->refresh();
    addAndMakeVisible (*title);
    createMiniSearch();
}

CollectionContentHeader::~CollectionContentHeader() { disposeOfPanel (purchasePanel); }

void CollectionContentHeader::contentLoaded()
{
    // There is no panel before the first refresh with a loaded record.
    if (purchasePanel != nullptr)
        purchasePanel->reloadCollectionItems();
}

void CollectionContentHeader::refresh (bool rebuild)
{
    const auto recordCopy = readRecord();

    if (!isLoaded (recordCopy))
        return;

    // These values are kept because later layouts decide from them which buttons to show, without
    // reading the record again.
    ownCollection = recordCopy.owned;
    sharingState = recordCopy.shared;
    favouritesList = recordCopy.userFavouritesList;
    collectionId = recordCopy.collectionId;
    editMenuButton.setCollection (collectionId);
    shareButton.setCollection (collectionId, sharingState);
    copyLinkButton.setCollection (collectionId);
    shareButton.repaint();

    title->setRecord (recordCopy);
    title->setFollowButtonVisible (!ownCollection);

    replaceCover (recordCopy);
    replaceTagBar (recordCopy, true);
    showMoreLessButton();

    // Unlike the cover and the tag bar, the panel survives an ordinary record update, which passes
    // false. It is made anew only on request.
    if (purchasePanel == nullptr || rebuild)
    {
        auto oldPanel = std::move (purchasePanel);
        disposeOfPanel (oldPanel);
        purchasePanel = std::make_unique<SvCollectionPurchaseButtonsPanel> (
            services, collectionId, pageStack.getSelectionManager(), selectionProvider, databaseInUse);
    }

    addAndMakeVisible (*purchasePanel);
    resized();
}

void CollectionContentHeader::setDarkText (bool dark)
{
    // The base call stores the new text colour, which the loop below reads.
    ContentHeader::setDarkText (dark);

    for (auto* button : std::initializer_list<HeaderIconButton*>{&editMenuButton, &shareButton, &copyLinkButton})
        if (button->getIconColour() != textColour)
            button->setIconColour (textColour);
}

void CollectionContentHeader::layoutButtons (juce::Rectangle<int> strip)
{
    // The strip is captured by reference and shrinks with each shown button; a hidden one uses no
    // room, so the next moves right. In a strip of 179, an own collection with sharing state 1
    // that is no favourites list gets 20, 70 and 30 from the right, leaving 59. For someone
    // else's, the copy-link button alone sits at the right end.
    const auto place = [&strip] (juce::Component& button, bool visible, int width)
    {
        button.setVisible (visible);

        if (visible)
            button.setBounds (strip.removeFromRight (juce::jmin (strip.getWidth(), width)));
    };

    place (editMenuButton, ownCollection, 20);
    place (shareButton, ownCollection && sharingState != curatedSharingState && !favouritesList, 70);
    place (copyLinkButton, sharingState != 0, 30);
}

void CollectionContentHeader::layoutCompact()
{
    const auto c = makeHeaderColumns (getWidth(), 128);

    if (purchasePanel != nullptr)
        purchasePanel->setBounds (headerPurchasePanelBounds (c, 18));

    if (cover != nullptr)
        cover->setBounds (17, 17, 83, 83);

    HeightWalk col{0, getHeight()};
    // The walk starts at 0, so the height taken by the gap is also the top of the row.
    const auto top = col.gap (10);
    // Below a height of 10 the request is negative, and take() turns it into 0.
    const auto rowHeight = col.take (juce::jmin (getHeight() - 10, 55));
    // The buttons have priority over the title: a middle of 400 leaves the title 221, and one of
    // 179 or less leaves it nothing.
    const auto strip = juce::jmin (c.middle, buttonStripWidth);
    layoutButtons ({c.left + c.middle - strip, top, strip, juce::jmax (rowHeight - buttonStripHeightReduction, 0)});
    title->setCompact (true);
    title->setBounds (c.left, top, c.middle - strip, rowHeight);

    layoutCompactRow (moreLessButton, miniSearch.get(), tagBar.get(), c, col, 2);
}

void CollectionContentHeader::layoutNormal() { layoutLarge (false); }

void CollectionContentHeader::layoutExpanded() { layoutLarge (true); }

void CollectionContentHeader::layoutLarge (bool expandedLayout)
{
    const auto c = makeHeaderColumns (getWidth(), 225);

    if (purchasePanel != nullptr)
        purchasePanel->setBounds (headerPurchasePanelBounds (c, 32));

    if (cover != nullptr)
        cover->setBounds (17, 21, 180, 180);

    HeightWalk col{0, getHeight()};
    const auto top = col.gap (24);
    // At full height the title row covers 24 to 89 and the buttons in it are 52 high.
    const auto rowHeight = col.take (juce::jmin (getHeight() - 24, 65));
    const auto strip = juce::jmin (c.middle, buttonStripWidth);
    layoutButtons ({c.left + c.middle - strip, top, strip, juce::jmax (rowHeight - buttonStripHeightReduction, 0)});
    title->setCompact (false);
    title->setBounds (c.left, top, c.middle - strip, rowHeight);

    const HeaderMiddleParts parts{descriptionViewport, *description,      moreLessButton,
                                  miniSearch.get(),    tagBar.get(), getScrollBarThickness()};

    if (expandedLayout)
        layoutExpandedBelowTitle (parts, c, col);
    else
        layoutNormalBelowTitle (parts, c, col, 6, 0);
}
