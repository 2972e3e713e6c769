/*
 * Builds the search page: one query and one search box over four sub-pages, two result lists and
 * two tile grids, with only one visible at a time. Both lists read the page's own copy of the
 * query, one for the store and one for the library; the store list also delivers the packs and
 * collections that fill the grids. showSubPage() is the hub: it creates the grids on first use and
 * moves the selection listeners and the forwarded result count to the visible list. The
 * collections grid fetches on its own thread and shares its state under a lock; the rest belongs
 * to the message thread. A page does not search until startSearches() is called.
 */
#include "sv_filter_results_view_container.h"

#include <api/generic_api.h>
#include <api/sv_api.h>
#include <api/sv_collection_row.h>
#include <browser/sv_view_stack.h>
#include <browser/sv_workspace_data.h>
#include <foundation/sv_message_manager.h>
#include <network/sv_url.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/sv_ids.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_page_painters.h>
#include <zel/zel_settings_keys.h>

#include <cmath>

namespace
{
constexpr int containerSearchLineHeight = 30;
// Header height beyond the search lines. After the two margins and the gap below the box, 120 of
// it remains for tag rows and buttons: four tag rows take 95 and leave 25, enough for buttons 24
// high.
constexpr int containerHeaderExtra = 150;
constexpr int containerMargin = 10;
// Includes 5 pixels of spacing, which computeLayout() takes off once because the last row has none
// below it: two rows need 45.
constexpr int containerTagRowHeight = 25;
constexpr int containerButtonHeight = 24;
constexpr int containerButtonWidth = 100;
constexpr int containerNarrowButtonWidth = 86;
constexpr int containerNarrowWindowWidth = 700;
constexpr int containerMaxSearchLines = 4;
// Bounds both the wait in fetch() and the stop in the grid's destructor, so a slow request can
// hold the calling thread for up to 20 seconds.
constexpr int containerThreadStopMs = 20000;

/** Bus message 8: an internal link to follow. */
using ContainerInternalLinkMessage = SimpleMessageManager::Message<8, SvURL>;

/** A saved scroll proportion as a view can take it: within 0..1, and 0 for what is no number. */
double containerClampedProportion (const juce::var& value)
{
    const auto proportion = value.isVoid() ? 0.0 : (double)value;
    // The finite test comes first because jlimit lets a NaN through: its comparisons are false for
    // it. So 1.7 becomes 1.0, -0.2 becomes 0, and NaN or infinity becomes 0.
    return std::isfinite (proportion) ? juce::jlimit (0.0, 1.0, proportion) : 0.0;
}

// Keeps hue and brightness and halves the saturation: 0.8 becomes 0.4.
juce::Colour containerHalfSaturation (juce::Colour colour)
{
    return colour.withSaturation (juce::jmin (1.0f, colour.getSaturation() * 0.5f));
}
} // namespace

//==============================================================================
void ForwardingResultCountSource::setForwardedSource (ResultCountSource* newSource)
{
    // Returning early for the same source keeps this object registered with it once and spares the
    // listeners a needless notice. The source is not owned, so whoever destroys it must first pass
    // another one or null here.
    if (forwarded == newSource)
        return;

    if (forwarded != nullptr)
        forwarded->removeResultCountListener (this);

    forwarded = newSource;

    if (forwarded != nullptr)
        forwarded->addResultCountListener (this);

    // Told even when the new source is null, so that a count shown for the old source does not
    // stay on screen.
    notifyListeners();
}

//==============================================================================
class SvFilterResultsViewContainer::SubPageButton : public juce::Button
{
public:
    SubPageButton (SvFilterResultsViewContainer& ownerToUse, int indexToShow, const juce::String& label)
        : juce::Button ({}), owner (ownerToUse), index (indexToShow)
    {
        setButtonText (label);
    }

    void clicked() override
    {
        owner.showSubPage (index);
        owner.repaint();
    }

    void paintButton (juce::Graphics& g, bool isMouseOver, bool) override
    {
        const auto isCurrent = owner.getSubPage() == index;
        const auto colour = isCurrent ? SvColours::filterResultsSubPageSelectedFg
                                      : SvColours::filterResultsSubPageFg;
        const juce::Font font (owner.isNarrow() ? 17.0f : 19.0f);

        g.setColour (colour);
        g.setFont (font);
        // The lowest 4 pixels stay free of text; the bar below the label is drawn in the last 2.
        const auto labelArea = juce::Rectangle<int> (0, 0, getWidth(), getHeight() - 4);
        g.drawText (getButtonText(), labelArea, juce::Justification::centred, true);

        if (isCurrent || isMouseOver)
        {
            // The bar is as wide as the label but never wider than the button. A label of 52.3 in
            // a button of 100 gives a bar of 53 starting at x = 23.
            const auto barWidth = juce::jmin (getWidth(), (int)std::ceil (font.getStringWidthFloat (getButtonText())));
            g.setColour (isCurrent ? colour : SvColours::filterResultsSubPageFg.withAlpha (0.5f));
            g.fillRect ((getWidth() - barWidth) / 2, getHeight() - 2, barWidth, 2);
        }
    }

    SvFilterResultsViewContainer& owner;
    const int index;
};

//==============================================================================
SvFilterResultsViewContainer::SvFilterResultsViewContainer (const SystemContext& servicesToUse,
                                                            const PageSearchContext& creatorContext,
                                                            int initialHeightToUse, int seed,
                                                            SavedSearchStore* savedSearches)
    : CloudItemSelectionProvider (servicesToUse.itemOperations),
      services (servicesToUse),
      query (creatorContext.query != nullptr ? *creatorContext.query
                                             : svsdk::SearchQuery (services.tagLookAndFeel, services.tagManager)),
      searchContext (creatorContext),
      initialHeight (initialHeightToUse),
      randomSortSeed (seed),
      collectionLookup (makeServiceCollectionLookup (services.apiClient))
{
    // Both are dereferenced below without a further check, so a page cannot be built without them.
    jassert (services.tagLookAndFeel != nullptr && services.tagManager != nullptr);
    setName ("SearchPage");
    // The copied record still points at the creator's query, which may be a local variable, as in
    // createFromState(). It must point at the page's copy before the views take their reference to
    // the record.
    searchContext.query = &query;
    // The page's own copies: a record copied from another page would point into that page.
    searchContext.services = &services;
    // The same cache goes to the search box below, so that the box and the page's record offer the
    // same tags.
    searchContext.availableTags = &getOfferedTags();

    SvFilterResultsView::Options options;
    options.randomSeed = (juce::uint32)randomSortSeed;
    options.audioOnlyFilter = audioOnlyFilter;
    options.autoSearch = autoSearch;
    options.detailedRowsAllowed = true;
    storeView = std::make_unique<SvFilterResultsView> (services, searchContext, initialHeight, options);
    libraryView = std::make_unique<SvFilterResultsView> (services, searchContext, initialHeight, options);

    query.addListener (this);
    // There is no search box yet, so the resized() call inside does nothing; the buttons get their
    // places from showSubPage() at the end of the constructor.
    rebuildSubPageButtons();
    getOptions().addListener (this);
    // Both views share the page's record and so its query; the search mode alone makes one list
    // the library and the other the store.
    libraryView->setSearchMode (1);
    libraryView->addListener (this);
    storeView->setSearchMode (2);
    storeView->addListener (this);

    offerCatalogueTags();
    services.tagManager->addListener (this);
    searchBox = std::make_unique<svsdk::SearchBox> (
        getOfferedTags(), query, &productProvider, *services.tagLookAndFeel, *services.tagManager, "resultsView", true,
        savedSearches, getOptions().getValueProxy (SettingsKeys::auto_find_tags_in_search), true);
    searchBox->addListener (this);

    applySearchBoxColours();
    addAndMakeVisible (*searchBox);

    // Must follow the creation of the store view, whose tag suggester the row keeps using.
    suggestedTags = std::make_unique<SuggestedTagsRow> (searchContext, *services.tagLookAndFeel,
                                                        *storeView->getTagSuggester());
    suggestedTags->addListener (this);
    addAndMakeVisible (*suggestedTags);
    addChildComponent (*storeView);
    addChildComponent (*libraryView);
    loadReelLogo (*this);

    // The callback holds a safe pointer, so a delivery that comes after the page has gone is
    // dropped.
    juce::Component::SafePointer<SvFilterResultsViewContainer> page (this);
    storeView->linkableItemsCallback = [page] (const std::vector<SvPageLinkableItem>& products,
                                               const std::vector<juce::Uuid>& collections)
    {
        if (page != nullptr)
            page->storeItemsArrived (products, collections);
    };

    // Showing the store page also writes the remembered sub-page, which the next statement reads.
    // In this mode the page therefore opens on the store, the only sub-page that has a button
    // then, even if the library was remembered.
    if ((int)query.getProperty (svsdk::Ids::jamahookMode) != 0)
        showSubPage (storePage);

    showSubPage (getOptions().getValue (SettingsKeys::last_search_subpage).toString() == librarySubPageName
                     ? libraryPage
                     : storePage);
}

// The order matters. The tag row goes before the store view whose suggester it uses, and the
// forwarded count is released while its view still exists. The page leaves the options and the
// query before the search box and the views go, because those callbacks use them.
SvFilterResultsViewContainer::~SvFilterResultsViewContainer()
{
    suggestedTags = nullptr; // follows the store view's suggester and the page's query
    setForwardedSource (nullptr);
    getOptions().removeListener (this);
    query.removeListener (this);
    services.tagManager->removeListener (this);
    storeView->removeListener (this);
    libraryView->removeListener (this);
    storeView->linkableItemsCallback = nullptr;
    productItems.clear();
    collectionIds.clear();
    searchBox->removeListener (this);
    searchBox = nullptr;
    // Destroying the grid waits for its thread, so no lookup started by this page runs on once the
    // grid is gone.
    collectionGrid = nullptr; // stops its thread
    productGrid = nullptr;
    subPageButtons.clear();
    storeView = nullptr;
    libraryView = nullptr;
}

zel::AppOptions& SvFilterResultsViewContainer::getOptions() const
{
    // The constructor, the destructor and showSubPage() all come through here, so the listener is
    // removed from the same store it was added to.
    return services.appOptions != nullptr ? *services.appOptions : *zel::getAppOptions();
}

//==============================================================================
void SvFilterResultsViewContainer::startSearches()
{
    // Kept apart from construction so that the creator can first set the scroll positions that the
    // first completed search restores.
    storeView->startSearching();
    libraryView->startSearching();
}

// The query decides which buttons exist: with jamahookMode set only the store, with a
// similarityOrigin the store and the library, otherwise all four. Runs again on each change of the
// query, because either property may have changed.
void SvFilterResultsViewContainer::rebuildSubPageButtons()
{
    subPageButtons.clear();

    const auto addButton = [this] (int index, const juce::String& label)
    { addAndMakeVisible (subPageButtons.add (new SubPageButton (*this, index, label))); };

    addButton (storePage, "Store");

    if ((int)query.getProperty (svsdk::Ids::jamahookMode) == 0)
    {
        addButton (libraryPage, "My Sounds");

        if (query.getProperty (svsdk::Ids::similarityOrigin).toString().isEmpty())
        {
            addButton (packsPage, "Packs");
            addButton (collectionsPage, "Collections");
        }
    }

    resized();
}

void SvFilterResultsViewContainer::showSubPage (int newSubPage)
{
    // Clamping relies on storePage being the lowest and collectionsPage the highest value of the
    // enumeration; an index outside them shows the nearest sub-page.
    subPage = juce::jlimit ((int)storePage, (int)collectionsPage, newSubPage);

    storeView->setVisible (subPage == storePage);
    libraryView->setVisible (subPage == libraryPage);

    // Only the visible view reports its selection as the page's.
    if (subPage == storePage)
        storeView->addListener (this);
    else
        storeView->removeListener (this);

    if (subPage == libraryPage)
        libraryView->addListener (this);
    else
        libraryView->removeListener (this);

    // The grid is made when its sub-page is first shown. Packs that arrived earlier were kept in
    // productItems and are handed over here, and the command target set earlier is passed on as
    // well.
    if (subPage == packsPage && productGrid == nullptr)
    {
        productGrid = std::make_unique<ProductSearchGrid> (services.getTileServices());
        productGrid->nextTarget = nextCommandTarget;
        productGrid->setItems (productItems);
        addAndMakeVisible (*productGrid);
        resized();
    }

    // Creating this grid late also puts off its requests: collections are not looked up until the
    // sub-page has been opened once. The ids kept from the last store search start the first
    // fetch.
    if (subPage == collectionsPage && collectionGrid == nullptr)
    {
        collectionGrid = std::make_unique<CollectionSearchGrid> (collectionLookup, services.getTileServices());
        collectionGrid->nextTarget = nextCommandTarget;
        addAndMakeVisible (*collectionGrid);
        collectionGrid->fetch (collectionIds);
        resized();
    }

    if (productGrid != nullptr)
        productGrid->setVisible (subPage == packsPage);

    if (collectionGrid != nullptr)
        collectionGrid->setVisible (subPage == collectionsPage);

    resized();

    // Only the two lists are remembered. Opening packs or collections leaves the option alone, so
    // a new page opens on the list that was shown last.
    if (subPage == storePage)
        getOptions().setValue (SettingsKeys::last_search_subpage, storeSubPageName);
    else if (subPage == libraryPage)
        getOptions().setValue (SettingsKeys::last_search_subpage, librarySubPageName);

    auto* visible = getVisibleView();
    // The selection of the page is that of the visible list, so a switch is reported as a
    // selection change. A grid has no selection to report and counts as empty.
    callListeners (visible == nullptr || visible->getSelectedItems (0).empty());
    // Null for the grids, which detaches the page's result count from both lists.
    setForwardedSource (visible);
    repaint();
}

SvFilterResultsView* SvFilterResultsViewContainer::getVisibleView() const
{
    if (subPage == storePage)
        return storeView.get();

    if (subPage == libraryPage)
        return libraryView.get();

    return nullptr;
}

void SvFilterResultsViewContainer::storeItemsArrived (const std::vector<SvPageLinkableItem>& products,
                                                      const std::vector<juce::Uuid>& collections)
{
    // Kept even while no grid exists, since showSubPage() fills a new grid from these copies. Each
    // delivery replaces the previous one as a whole.
    productItems = products;
    collectionIds = collections;

    if (productGrid != nullptr)
        productGrid->setItems (productItems);

    if (collectionGrid != nullptr)
        collectionGrid->fetch (collectionIds);
}

//==============================================================================
juce::ValueTree SvFilterResultsViewContainer::saveState() const
{
    // Holds the seed, both scroll positions and the query. The sub-page is not part of it: that is
    // remembered in the options, for all pages together.
    juce::ValueTree state (WorkspaceData::searchPageType);
    state.setProperty (randomSortSeedProperty, randomSortSeed, nullptr);
    state.setProperty (verticalPositionStoreProperty, storeView->getScrollProportion(), nullptr);
    state.setProperty (verticalPositionLibraryProperty, libraryView->getScrollProportion(), nullptr);
    state.appendChild (query.toValueTree(), nullptr);
    return state;
}

void SvFilterResultsViewContainer::addToWorkspace (WorkspaceData& workspace)
{
    workspace.addPageState (saveState());
}

std::unique_ptr<SvFilterResultsViewContainer>
    SvFilterResultsViewContainer::createFromState (const SystemContext& services, const juce::ValueTree& state,
                                                   int initialHeight, SavedSearchStore* savedSearches)
{
    const auto queryState = state.getChildWithName (svsdk::Ids::searchQuery);

    // Without a query there is nothing to restore, so the caller gets null and no page is built.
    if (!queryState.isValid())
        return nullptr;

    svsdk::SearchQuery savedQuery (services.tagLookAndFeel, services.tagManager, queryState);

    PageSearchContext context;
    context.database = services.localDatabase;
    context.pageKind = PageSearchContext::searchPage;
    context.collectionId = juce::Uuid::null();
    // Points at a local on purpose: the page's constructor copies the query and redirects its own
    // record, so the pointer is not used after this function.
    context.query = &savedQuery;

    const auto seed = (int)state.getProperty (randomSortSeedProperty, 0);
    auto page = std::make_unique<SvFilterResultsViewContainer> (services, context, initialHeight, seed,
                                                                 savedSearches);

    // A damaged or hand-edited file may hold any number here; the views scroll within 0..1.
    page->storeView->setScrollProportion (containerClampedProportion (state[verticalPositionStoreProperty]));
    page->libraryView->setScrollProportion (containerClampedProportion (state[verticalPositionLibraryProperty]));
    return page;
}

SvFilterResultsViewContainer* SvFilterResultsViewContainer::restoreFromState (const SystemContext& services,
                                                                              const juce::ValueTree& state,
                                                                              ViewStack& stack, int initialHeight,
                                                                              SavedSearchStore* savedSearches)
{
    auto page = createFromState (services, state, initialHeight, savedSearches);

    if (page == nullptr)
        return nullptr;

    // The stack takes ownership with addLayer(), whatever the answer, so the unique pointer must
    // let go first or the page would be deleted twice.
    auto* added = page.release();

    if (!stack.addLayer (added, true)) // the stack deleted the page
        return nullptr;

    // Comes last, so a page that the stack refused never starts a search, and the restored scroll
    // positions are already in place.
    added->startSearches();
    return added;
}

//==============================================================================
SvFilterResultsViewContainer::Layout SvFilterResultsViewContainer::computeLayout (int width, int height,
                                                                                  int lines, int tagRows,
                                                                                  int numButtons, bool narrow)
{
    // Shares out the header from top to bottom; each part takes what it needs from the remaining
    // room, so a small page shrinks parts to zero instead of giving negative sizes. For 800 x 600
    // with one line, one tag row and four wide buttons: the header is 180 high, the box lies at y
    // 10 (30 high), the tags at 50 (20 high), the buttons at 146 (24 high) and the content starts
    // at 180.
    Layout layout;
    width = juce::jmax (0, width);
    height = juce::jmax (0, height);

    const auto searchHeight = lines * containerSearchLineHeight;
    layout.headerHeight = juce::jmin (height, searchHeight + containerHeaderExtra);
    auto room = juce::jmax (0, layout.headerHeight - 2 * containerMargin);
    const auto innerWidth = juce::jmax (0, width - 2 * containerMargin);

    const auto boxHeight = juce::jmin (searchHeight, room);
    room -= boxHeight;
    layout.searchBox = {containerMargin, containerMargin, innerWidth, boxHeight};

    const auto gap = juce::jmin (containerMargin, room);
    room -= gap;
    // With no tag rows the wanted height is -5, which the lower limit turns into 0.
    const auto tagHeight = juce::jlimit (0, room, tagRows * containerTagRowHeight - 5);
    room -= tagHeight;
    layout.tagRow = {containerMargin, layout.searchBox.getBottom() + gap, innerWidth, tagHeight};

    const auto buttonHeight = juce::jmin (containerButtonHeight, room);
    // Buttons stand at the bottom of the header, one margin above the content; room left over lies
    // between them and the tags.
    const auto buttonTop = layout.tagRow.getBottom() + (room - buttonHeight);
    const auto maxButtonWidth = narrow ? containerNarrowButtonWidth : containerButtonWidth;
    auto x = containerMargin;

    for (int i = 0; i < numButtons; ++i)
    {
        // Buttons that reach the right margin are cut, and those beyond it get width 0. Every
        // button still gets an entry, because resized() indexes this list by button.
        const auto buttonWidth = juce::jlimit (0, maxButtonWidth, containerMargin + innerWidth - x);
        layout.buttons.push_back ({x, buttonTop, buttonWidth, buttonHeight});
        x += buttonWidth;
    }

    layout.content = {0, layout.headerHeight, width, height - layout.headerHeight};
    return layout;
}

bool SvFilterResultsViewContainer::isNarrow() const
{
    // Measures the window, not the page: 699 is narrow, 700 is not. Until the page has a parent it
    // is its own top-level component, so its own width counts.
    const auto* top = getTopLevelComponent();
    return top != nullptr && top->getWidth() < containerNarrowWindowWidth;
}

void SvFilterResultsViewContainer::resized()
{
    // Also covers the destructor, which drops the search box before the views that are used below
    // without a check.
    if (searchBox == nullptr)
        return; // still being built

    const auto layout = computeLayout (getWidth(), getHeight(), searchBoxLines, suggestedTagRows,
                                       subPageButtons.size(), isNarrow());
    searchBox->setBounds (layout.searchBox);

    if (suggestedTags != nullptr)
        suggestedTags->setBounds (layout.tagRow);

    for (int i = 0; i < subPageButtons.size(); ++i)
        subPageButtons[i]->setBounds (layout.buttons[(size_t)i]);

    // Hidden lists and grids are placed too, so each has its right size when it is shown.
    storeView->setBounds (layout.content);
    libraryView->setBounds (layout.content);

    if (productGrid != nullptr)
        productGrid->setBounds (layout.content);

    if (collectionGrid != nullptr)
        collectionGrid->setBounds (layout.content);
}

void SvFilterResultsViewContainer::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::explorePageReelIconFg);
    paintPageBackground (getReelLogo(), g, getWidth());
    // A translucent veil over the background just painted; drawn earlier it would be covered.
    g.fillAll (SvColours::collectionSearchReelHeaderFg.withAlpha (0.45f));
}

void SvFilterResultsViewContainer::applySearchBoxColours()
{
    // Runs after every option change, whatever the key, so the colours are read afresh each time.
    // The search box must exist.
    const juce::Colour foreground = SvColours::mainToolbarFg;

    svsdk::SearchBox::Style style;
    style.caretColour = foreground.getARGB();
    style.textColour = foreground.getARGB();
    style.backgroundColour = SvColours::mainToolbarSearchTextBg.getARGB();
    style.highlightColour = SvColours::accent.getARGB();
    style.highlightedTextColour = foreground.getARGB();
    style.placeholderColour = SvColours::filterBoxHintText.getARGB();
    // An alpha of 153 out of 255 draws the icons at 60 percent.
    style.iconColour = foreground.withAlpha ((juce::uint8)153).getARGB();
    style.lastColour = containerHalfSaturation (foreground).getARGB();
    searchBox->setStyle (style);
}

//==============================================================================
void SvFilterResultsViewContainer::numberOfLinesChanged (int numberOfLines)
{
    // Limits how far the header grows: a box that reports six lines is laid out with four, 120
    // pixels high.
    searchBoxLines = juce::jlimit (1, containerMaxSearchLines, numberOfLines);
    resized();
}

void SvFilterResultsViewContainer::suggestedTagRowsChanged (int rows)
{
    suggestedTagRows = rows;
    resized();
}

void SvFilterResultsViewContainer::suggestedTagsRowLinesChanged (SuggestedTagsRow&, int numLines)
{
    suggestedTagRowsChanged (numLines);
}

void SvFilterResultsViewContainer::appLinkEntered (const juce::String& text)
{
    if (services.messageManager != nullptr)
        services.messageManager->post<ContainerInternalLinkMessage> (SvURL (text));
}

void SvFilterResultsViewContainer::urlPasted (const juce::String& text)
{
    // Only web addresses go to the system browser: a pasted "file:" or script address must not
    // be started by the desktop's opener.
    const auto address = text.trim();

    // The scheme must be present: an address typed without one is ignored, while capitals in the
    // scheme and surrounding spaces are accepted.
    if (!address.startsWithIgnoreCase ("http://") && !address.startsWithIgnoreCase ("https://"))
        return;

    SvURL (address).launchInDefaultBrowserWithCampaign ("direct url paste");
}

void SvFilterResultsViewContainer::searchQueryChanged()
{
    rebuildSubPageButtons();
}

void SvFilterResultsViewContainer::optionsChanged (const juce::Identifier&)
{
    applySearchBoxColours();
}

void SvFilterResultsViewContainer::tagsChanged()
{
    // Catalogue changes can arrive on another thread holding the catalogue's lock.
    juce::Component::SafePointer<SvFilterResultsViewContainer> page (this);
    // Through the safe pointer, a page closed before the message is delivered is skipped.
    juce::MessageManager::callAsync (
        [page]
        {
            if (page != nullptr)
                page->offerCatalogueTags();
        });
}

void SvFilterResultsViewContainer::offerCatalogueTags()
{
    // A browser that shares its cache keeps it up to date itself; the page's own copy is unused then.
    if (services.availableTags == nullptr)
        availableTags.setAvailableTags (services.tagManager->getAllTags());
}

svsdk::TagStateCache& SvFilterResultsViewContainer::getOfferedTags() noexcept
{
    // Must choose by the same condition as offerCatalogueTags(), or the box would offer a cache
    // that nobody fills. The reference is handed out once, in the constructor, so the choice holds
    // for the page's life.
    return services.availableTags != nullptr ? *services.availableTags : availableTags;
}

//==============================================================================
juce::Uuid SvFilterResultsViewContainer::getContentUuid()
{
    auto* visible = getVisibleView();
    return visible != nullptr ? visible->getContentUuid() : juce::Uuid::null();
}

PageSearchContext* SvFilterResultsViewContainer::getFilterSource()
{
    // Always the store view's, whichever sub-page is shown; both lists were given the page's one
    // record, so the answer would be the same for the library.
    return storeView->getFilterSource();
}

BetterTagSuggester* SvFilterResultsViewContainer::getTagSuggester()
{
    // The suggestions follow the store results even while another sub-page is shown, as does the
    // row of suggested tags.
    return storeView->getTagSuggester();
}

PageSearchContext* SvFilterResultsViewContainer::getAttributeFilterSource()
{
    return storeView->getAttributeFilterSource();
}

juce::String SvFilterResultsViewContainer::getTitle()
{
    return storeView->getTitle();
}

double SvFilterResultsViewContainer::getSelectedBpm()
{
    auto* visible = getVisibleView();
    // -1.0 stands for no tempo when a grid is shown.
    return visible != nullptr ? visible->getSelectedBpm() : -1.0;
}

bool SvFilterResultsViewContainer::selectItem (const juce::Uuid& uuid, int selectFlags)
{
    // The store is asked first, so an item listed in both is selected there. The list may be
    // hidden at this point; showing its sub-page afterwards brings it up and reports the new
    // selection.
    if (storeView->selectItem (uuid, selectFlags))
    {
        showSubPage (storePage);
        return true;
    }

    if (libraryView->selectItem (uuid, selectFlags))
    {
        showSubPage (libraryPage);
        return true;
    }

    return false;
}

std::vector<CloudItem> SvFilterResultsViewContainer::getSelectedItems (int operationFlags)
{
    auto* visible = getVisibleView();
    return visible != nullptr ? visible->getSelectedItems (operationFlags) : std::vector<CloudItem>();
}

void SvFilterResultsViewContainer::selectionChanged (CloudItemSelectionProvider*, bool isEmpty)
{
    // Passes the event on in the page's own name. The sender is not checked because showSubPage()
    // keeps only the visible list registered.
    callListeners (isEmpty);
}

void SvFilterResultsViewContainer::itemsTriggered (CloudItemSelectionProvider*, ItemReference item,
                                                   std::vector<ItemReference> items)
{
    callItemListeners (item, items);
}

void SvFilterResultsViewContainer::setNextCommandTarget (juce::ApplicationCommandTarget* target)
{
    // Kept for the grids that do not exist yet; showSubPage() gives it to them when it makes them.
    nextCommandTarget = target;
    storeView->setNextCommandTarget (target);
    libraryView->setNextCommandTarget (target);

    for (auto* grid : std::initializer_list<SearchTileGrid*>{productGrid.get(), collectionGrid.get()})
        if (grid != nullptr)
            grid->nextTarget = target;
}

juce::ApplicationCommandTarget* SvFilterResultsViewContainer::getNextCommandTarget()
{
    // Commands go from the page to the visible sub-page and from there to the target set above.
    // The casts give null if a list is no command target, which ends the chain there.
    switch (subPage)
    {
        case storePage: return dynamic_cast<juce::ApplicationCommandTarget*> (storeView.get());
        case libraryPage: return dynamic_cast<juce::ApplicationCommandTarget*> (libraryView.get());
        case packsPage: return productGrid.get();
        case collectionsPage: return collectionGrid.get();
        default: return nullptr;
    }
}

//==============================================================================
SvFilterResultsViewContainer::CollectionLookup SvFilterResultsViewContainer::makeServiceCollectionLookup (GenericApi* api)
{
    // The function runs on the thread of the collections grid and holds the plain pointer, so the
    // service must outlive the grid. Any answer but 0 means failure, and then nothing is added to
    // the found items.
    return [api] (const std::vector<juce::Uuid>& ids, std::vector<SvPageLinkableItem>& found) -> int
    {
        if (api == nullptr)
            return -1;

        std::vector<SvCollectionRow> rows;
        const auto outcome = api->getCollectionsByIds (ids, rows);

        if (outcome == 0)
            for (auto& row : rows)
            {
                found.push_back (SvPageLinkableItem::fromCollection (row));
            }

        return outcome;
    };
}

//==============================================================================
SvFilterResultsViewContainer::SearchTileGrid::SearchTileGrid (const juce::String& gridName)
    : gridView (gridName, false, nullptr)
{
    // The model is attached by the subclass, once the grid can ask it for its tiles.
    addAndMakeVisible (gridView);
}

SvFilterResultsViewContainer::SearchTileGrid::~SearchTileGrid()
{
    // The subclass has let go of the grid already: the grid must not call a model that is gone.
    jassert (gridView.getModel() == nullptr);
}

void SvFilterResultsViewContainer::SearchTileGrid::resized()
{
    gridView.setBounds (getLocalBounds());
}

//==============================================================================
SvFilterResultsViewContainer::ProductSearchGrid::ProductSearchGrid (const AppServices& servicesToUse)
    : SearchTileGrid ("Products"), services (servicesToUse)
{
    // Attached here and not in the base constructor, since the grid may ask for tiles at once and
    // this class's overrides are only in place now.
    getGridView().setModel (this);
}

SvFilterResultsViewContainer::ProductSearchGrid::~ProductSearchGrid()
{
    // The items are destroyed before the base class and its grid, so the grid must stop asking for
    // them first.
    getGridView().setModel (nullptr);
}

void SvFilterResultsViewContainer::ProductSearchGrid::setItems (std::vector<SvPageLinkableItem> newItems)
{
    items = std::move (newItems);

    // The store search names its packs by number only.
    if (services.products != nullptr)
        for (auto& item : items)
            if (item.isProduct() && item.title.isEmpty())
                item.setProduct (item.productId, *services.products);

    // After the titles are filled in, so that tiles made by this update already show them.
    getGridView().updateContent();
}

std::unique_ptr<juce::Component> SvFilterResultsViewContainer::ProductSearchGrid::createItemComponent (int index,
                                                                                                       bool isLargeFirstItem)
{
    if (!juce::isPositiveAndBelow (index, (int)items.size()))
        return nullptr;

    const auto& item = items[(size_t)index];
    return isLargeFirstItem ? tileFactory.createLargeTile (item) : tileFactory.createTile (item);
}

//==============================================================================
SvFilterResultsViewContainer::CollectionSearchGrid::CollectionSearchGrid (CollectionLookup lookupToUse,
                                                                          const AppServices& servicesToUse)
    : SearchTileGrid ("Collections"), juce::Thread ("collection search"), services (servicesToUse),
      lookup (std::move (lookupToUse))
{
    getGridView().setModel (this);
}

SvFilterResultsViewContainer::CollectionSearchGrid::~CollectionSearchGrid()
{
    // The thread goes first because it can still trigger updates; only after it has stopped does
    // cancelling the pending one leave none behind.
    stopThread (containerThreadStopMs);
    cancelPendingUpdate();

    // Before the items the grid reads go.
    getGridView().setModel (nullptr);
}

void SvFilterResultsViewContainer::CollectionSearchGrid::fetch (std::vector<juce::Uuid> ids)
{
    // Replaces whatever is being fetched. The lock covers the ids, the request flag and the
    // running flag together, matching the check at the top of run(): either the running thread
    // sees the new request, or it has already marked itself ended and a new start is made here. A
    // second call during a fetch therefore only leaves its ids behind, and the last ids win.
    bool needsStart = false;

    {
        const juce::ScopedLock sl (lock);
        idsToFetch = std::move (ids);
        restartRequested = true;

        if (!fetchRunning)
            fetchRunning = needsStart = true;
    }

    if (needsStart)
    {
        // A fetch that has just ended may still be leaving run(); it holds no lock by then.
        waitForThreadToExit (containerThreadStopMs);
        startThread();
    }
}

std::vector<SvPageLinkableItem> SvFilterResultsViewContainer::CollectionSearchGrid::getItems() const
{
    // Hands out a copy, since the thread may clear or extend the list as soon as the lock is
    // released.
    const juce::ScopedLock sl (lock);
    return items;
}

bool SvFilterResultsViewContainer::CollectionSearchGrid::isFetching() const
{
    const juce::ScopedLock sl (lock);
    return fetchRunning;
}

int SvFilterResultsViewContainer::CollectionSearchGrid::getNumItems()
{
    const juce::ScopedLock sl (lock);
    return (int)items.size();
}

std::unique_ptr<juce::Component>
    SvFilterResultsViewContainer::CollectionSearchGrid::createItemComponent (int index, bool isLargeFirstItem)
{
    // Held for the whole call so that the index check and the read see the same list; the thread
    // may clear it in between otherwise.
    const juce::ScopedLock sl (lock);

    if (!juce::isPositiveAndBelow (index, (int)items.size()))
        return nullptr;

    // The grid deletes tiles that leave its rows; nothing of the grid waits for that.
    auto tile = std::make_unique<CleanCollectionTile> (services, items[(size_t)index], isLargeFirstItem, [] {});
    tile->setSize (tileWidth, tileHeight);
    return tile;
}

void SvFilterResultsViewContainer::CollectionSearchGrid::run()
{
    // Each turn serves one request, and the loop ends when no newer one is waiting. Clearing the
    // running flag under the lock that found no request is what keeps fetch() from leaving ids to
    // a thread that is about to end.
    for (;;)
    {
        std::vector<juce::Uuid> ids;

        {
            const juce::ScopedLock sl (lock);

            if (!restartRequested || threadShouldExit())
            {
                fetchRunning = false;
                return;
            }

            restartRequested = false;
            ids = idsToFetch;
            // The old tiles go at once. With an empty id list no lookup follows, so the grid
            // simply ends up empty.
            items.clear();
        }

        fetchFailed = false;
        // The grid may only be touched on the message thread, so this thread asks for an update;
        // several requests may merge into one.
        triggerAsyncUpdate();

        // Asks in blocks and shows each as it arrives. If collectionIdsPerRequest were 100, 250
        // ids would be fetched as 0 to 99, 100 to 199 and 200 to 249.
        for (size_t start = 0; start < ids.size(); start += (size_t)collectionIdsPerRequest)
        {
            {
                // New ids replace this fetch: its remaining requests are not sent.
                const juce::ScopedLock sl (lock);

                if (restartRequested)
                    break;
            }

            if (threadShouldExit())
                break;

            const auto end = juce::jmin (ids.size(), start + (size_t)collectionIdsPerRequest);
            const std::vector<juce::Uuid> run (ids.begin() + (std::ptrdiff_t)start, ids.begin() + (std::ptrdiff_t)end);
            std::vector<SvPageLinkableItem> found;

            // Called without the lock, so the message thread can read the items while a request is
            // under way. A failure ends this fetch and skips the remaining blocks, but the blocks
            // already received stay listed.
            if (lookup == nullptr || lookup (run, found) != 0)
            {
                fetchFailed = true;
                break;
            }

            {
                const juce::ScopedLock sl (lock);

                if (restartRequested)
                    break; // the answer belongs to ids that were replaced

                items.insert (items.end(), found.begin(), found.end());
            }

            triggerAsyncUpdate();
        }
    }
}

void SvFilterResultsViewContainer::CollectionSearchGrid::handleAsyncUpdate()
{
    // Takes no lock itself; the grid's calls back to getNumItems() and createItemComponent() each
    // take it.
    getGridView().updateContent();
}
