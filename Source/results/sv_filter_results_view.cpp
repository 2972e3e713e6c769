#include "sv_filter_results_view.h"

#include "results_table_header.h"

#include <api/sv_api.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_scoped_log_timer.h>
#include <search/database_search.h>
#include <search/store_search.h>
#include <search/z_search.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_settings_keys.h>

#include <cmath>
#include <set>

namespace
{
/** Tag types named by the tag catalogue of the web service; the view only compares them. */
const juce::Uuid resultsViewAttributeTagType ("85f12d84-b241-4f11-91fc-12c9f7935440");
const juce::Uuid resultsViewSecondTitleTagType ("cb9aa318-458b-41b7-a733-0688a46bf347");
const juce::Uuid resultsViewThirdTitleTagType ("1d98ead0-398b-4b8b-bb36-e183fc45703c");
const juce::Uuid resultsViewFileTypeTagType ("a60bd27a-6ce5-47bb-bd49-1ea8a34c7ccd");
const juce::Uuid resultsViewAudioFileTag ("21fc4739-4222-42c9-91b6-6a27603a4fc7");

constexpr int resultsViewSearchingIcon = -1;
constexpr int resultsViewSimilarityIcon = -975;
constexpr int resultsViewCollectionIcon = -952;

juce::String capitaliseTagName (const juce::String& name)
{
    return name.substring (0, 1).toUpperCase() + name.substring (1).toLowerCase();
}
} // namespace

//==============================================================================
size_t SvFilterResultsView::UuidHash::operator() (const juce::Uuid& uuid) const noexcept
{
    size_t h = 0;

    for (int i = 0; i < 16; ++i)
        h = 101 * h + uuid.getRawData()[i];

    return h;
}

void SvFilterResultsView::UpdateNotifier::ListenerImplementation::cloudItemChanged (int)
{
    // The callback renews the listeners, deleting this one: nothing of it is touched afterwards.
    auto callback = owner.callback;

    if (callback != nullptr)
        callback();
}

//==============================================================================
SvFilterResultsView::SvFilterResultsView (const SystemContext& servicesToUse, PageSearchContext& context,
                                          int initialHeight, Options optionsToUse)
    : CloudItemSelectionProvider (nullptr), services (servicesToUse),
      lastQuery (nullptr, servicesToUse.tagManager), searchContext (context),
      autoSearch (optionsToUse.autoSearch), tagTally (servicesToUse.tagManager),
      tagSuggester (tagTally, servicesToUse.tagManager), options (optionsToUse)
{
    setName ("SvFilterResultsView");
    setSize (0, initialHeight);

    // Only someone who made the file wants these records.
    similarityDebugFile =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("similarity-debug.log");

    if (similarityDebugFile.existsAsFile())
        similarityDebugLog = std::make_unique<juce::FileLogger> (similarityDebugFile, "Similarity Debug Log");

    storeItemDatabase = std::make_unique<LocalSampleDatabase> (juce::File(), juce::File(), nullptr, false,
                                                               services.messageManager, nullptr);

    if (options.audioOnlyFilter && searchContext.query != nullptr &&
        !queryHasTagOfType (resultsViewFileTypeTagType) &&
        (bool)getOptions().getValue (SettingsKeys::show_only_audio_files))
        searchContext.query->setTagState (resultsViewAudioFileTag, 1);

    combinedSearch = std::make_unique<CombinedCloudItemSearch>();
    combinedSearch->setSeed ((int)options.randomSeed);

    renderer = std::make_unique<ResultsCellRenderer> (services, &searchContext, similarityScores.get());
    table.setColour (juce::ListBox::backgroundColourId, SvColours::searchRowBg);
    table.setMultipleSelectionEnabled (true);
    addAndMakeVisible (table);
    setOpaque (true);

    // The layout (compact or not) is known once the view has a size; until then the header is
    // the wide one.
    headerState.detailedRows = wantsDetailedRows();
    applyRowHeight();
    refreshTableHeader();
    randomOrder = (bool)getOptions().getValue (SettingsKeys::show_randomized_search_results);

    updateNotifier.callback = [this] { watchedItemChanged(); };

    if (searchContext.query != nullptr)
        searchContext.query->addListener (this);

    searchQueryChanged();
    getOptions().addListener (this);
}

SvFilterResultsView::~SvFilterResultsView()
{
    // Its result would be dropped: it need not run to the end while the page closes.
    if (currentSorter != nullptr)
        currentSorter->cancel();

    currentSorter.reset();
    cancelPendingUpdate();

    table.setModel (nullptr);
    updateNotifier.listeners.clear();

    if (searchUnused)
        postUsageEvent ("search_abandoned");

    if (searchContext.query != nullptr)
    {
        searchContext.query->removeListener (this);
        searchContext.query->clear();
    }

    postBus (std::make_unique<QueryChangedMessage>());
    getOptions().removeListener (this);

    // Its searches read the local members below.
    combinedSearch->clearCallbacks();
    combinedSearch.reset();
}

//==============================================================================
zel::AppOptions& SvFilterResultsView::getOptions() const
{
    return services.appOptions != nullptr ? *services.appOptions : *zel::getAppOptions();
}

LocalSampleDatabase* SvFilterResultsView::getLibrary() const
{
    return services.localDatabase != nullptr ? services.localDatabase : searchContext.database;
}

CloudItemNotifier* SvFilterResultsView::getItemNotifier() const
{
    if (auto* library = getLibrary())
        return library->getNotifier();

    return services.itemNotifier;
}

void SvFilterResultsView::postBus (std::unique_ptr<SimpleMessageManager::MessageBase> busMessage)
{
    if (services.messageManager != nullptr)
        services.messageManager->post (std::move (busMessage));
}

bool SvFilterResultsView::queryHasTagOfType (const juce::Uuid& tagType) const
{
    if (searchContext.query == nullptr || services.tagManager == nullptr)
        return false;

    for (auto& tag : searchContext.query->getIncludedTags())
        if (services.tagManager->isTagOrDescendantOf (tag, tagType))
            return true;

    return false;
}

CloudItem SvFilterResultsView::getDeliveredItem (const juce::Uuid& item) const
{
    const auto found = deliveredItems.find (item);
    return found != deliveredItems.end() ? found->second : CloudItem();
}

//==============================================================================
void SvFilterResultsView::searchQueryChanged()
{
    postBus (std::make_unique<QueryChangedMessage>());

    auto* query = searchContext.query;

    if (query == nullptr)
        return;

    if (searchContext.pageKind == PageSearchContext::searchPage && !query->hasAnyCriteria())
    {
        LogEvent ({}, 3, "not running empty search query in store", __FILE__, __LINE__).post();
        return;
    }

    const auto origin = query->getProperty (svsdk::Ids::similarityOrigin).toString();

    if (origin.isNotEmpty())
        setSimilarityReference (svsdk::SimilaritySearchPosition::fromXmlText (origin));

    if (autoSearch)
        runSearch (false, false, false);

    if (!audioAttributesSidebarShown && queryHasTagOfType (resultsViewAttributeTagType))
    {
        audioAttributesSidebarShown = true;
        showSidebar ("audioAttributes");
    }

    refreshTableHeader();
}

void SvFilterResultsView::startSearching()
{
    autoSearch = true;
    searchQueryChanged();
}

void SvFilterResultsView::randomizeResults()
{
    if ((bool)getOptions().getValue (SettingsKeys::show_randomized_search_results))
        combinedSearch->setSeed (juce::Random::getSystemRandom().nextInt());

    runSearch (true, false, false);
}

void SvFilterResultsView::runSilentSearch()
{
    runSearch (true, false, true);
}

juce::StringPairArray SvFilterResultsView::describeSearch() const
{
    juce::StringPairArray description (true);
    auto* query = searchContext.query;

    if (query != nullptr)
        description.addArray (query->describeForAnalytics ((bool)getOptions().getValue (SettingsKeys::narrow_search2)));

    description.set ("pack_search", searchContext.pageKind == PageSearchContext::packPage ? "true" : "false");
    description.set ("collection_search",
                     searchContext.pageKind == PageSearchContext::collectionPage ? "true" : "false");
    return description;
}

//==============================================================================
void SvFilterResultsView::runSearch (bool force, bool keepScrollPosition, bool silent)
{
    ++searchCount;
    ScopedLogTimer timer ("SvFilterResultsView::runSearch (startup)", 200);

    auto* query = searchContext.query;

    if (query == nullptr)
        return;

    if (*query == lastQuery && !force && hasSearched)
    {
        debugLog.log ("not re-running identical search");
        return;
    }

    ++searchesStarted;
    hasSearched = true;
    storeStatusText.clear();
    notifyListeners();
    silentSearch = silent;

    message = {resultsViewSearchingIcon,
               searchMode == 1 ? "Searching your library..." : "Looking for sounds..."};
    repaint();

    searchUnused = true;
    searchDescription = describeSearch();
    lastQuery = *query;

    debugLog.log ("starting search");

    if (silent)
        debugLog.log ("runSearch isSilentSearch 1");
    else
        postBus (std::make_unique<SearchStartedMessage> ("search_started"));

    if (tagTally.getNumItems() > 0)
        tagTally.reset();

    // A sort of the previous list must not come back over the new one.
    if (currentSorter != nullptr)
    {
        currentSorter->cancel();
        currentSorter.reset();
        clearPendingSort();
    }

    combinedSearch->reset();
    combinedSearch->setFirstBatchCount (20);
    combinedSearch->setResultsAvailableCallback ([this] { resultsAvailableCallback(); });

    if (keepScrollPosition)
    {
        const auto* viewport = table.getViewport();
        const auto range = viewport->getViewedComponent() != nullptr
                               ? viewport->getViewedComponent()->getHeight() - viewport->getViewHeight()
                               : 0;
        savedScrollProportion = range >= 1 ? viewport->getViewPositionY() / (double)range : 0.0;
    }

    silentResults.clear();

    if (!silent)
    {
        resized();
        results.clear();
        deliveredItems.clear();
        refreshRows();
        table.deselectAllRows();
    }

    auto* database = searchContext.database;
    bool library = database != nullptr && query->getPropertyAsBool (svsdk::Ids::searchDatabase);
    bool store = searchContext.pageKind == PageSearchContext::searchPage &&
                 query->getPropertyAsBool (svsdk::Ids::searchStore) &&
                 !query->getPropertyAsBool (svsdk::Ids::downloadedItems);

    if (!library && !store)
        LogEvent ({}, 2, "neither searching store nor database - is this an error", __FILE__, __LINE__)
            .post();

    if (query->isJamahookSearch())
    {
        library = false;
        store = true;
        message = {resultsViewSimilarityIcon, "Searching using Jamahook AI.  Please wait..."};
        repaint();
    }

    // A page without a library has nothing to search in library-only mode.
    if (searchMode == 1)
    {
        store = false;
        library = database != nullptr;
    }
    else if (searchMode == 2)
    {
        store = true;
        library = false;
    }

    if (library)
    {
        const auto showHidden = (bool)getOptions().getValue (SettingsKeys::show_hidden_items_in_library);
        auto search = std::make_unique<BackgroundSearchDatabase> (
            *database, ZSearchString::fromSearchQuery (*query, services.tagManager, nullptr), randomOrder,
            showHidden ? HiddenItemsMode::includeHidden : HiddenItemsMode::excludeHidden, false);
        search->setSeed (0);
        combinedSearch->addSearch (std::move (search));
    }

    if (store && services.apiClient != nullptr)
    {
        const auto storeResults = (int)getOptions().getValue (SettingsKeys::number_of_store_results_2);
        auto search = std::make_unique<StoreBackgroundSearch> (
            *services.apiClient, services.tagManager, *storeItemDatabase, *query, storeResults, randomOrder,
            [this] (const juce::String& status)
            {
                storeStatusText = status;
                notifyListeners();
            });
        combinedSearch->addSearch (std::move (search));
    }
    else if (store)
    {
        debugLog.log ("store search skipped: no web API");
    }

    moreResultsAvailable = false;
    combinedSearch->setFinishedCallback ([this] { searchCompleted(); });
    combinedSearch->start();
    searching = true;

    if (query->hasSimilarityOrigin())
    {
        pendingSort = {true, similarityColumnId, true, 250, true};
        table.setVisible (false);
        message = {resultsViewSimilarityIcon, "Searching for similar items (beta).  Please wait..."};
        repaint();
    }

    if (searchContext.pageKind == PageSearchContext::collectionPage)
    {
        const auto index = getAttributeColumnIndex ("added_to_collection_at");
        pendingSort = {true, index >= 0 ? 2000 + index : -1, false, -1, false};

        if (silent)
        {
            debugLog.log ("runSearch isSilentSearch 2");
        }
        else
        {
            table.setVisible (false);
            message = {resultsViewCollectionIcon, "Loading collection..."};
            repaint();
        }
    }

    notifyListeners();
    resized();
    repaint();
}

void SvFilterResultsView::resultsAvailableCallback()
{
    if (!pendingSort.pending)
        table.setVisible (true);

    passLinkableItems();

    auto batch = combinedSearch->takeNewResults();
    auto* library = getLibrary();
    bool tallyChanged = false;

    for (auto& item : batch)
    {
        if (library != nullptr && !item.isNull() && item.getDatabase() != library)
        {
            auto resolved = item.resolve (*library);

            if (resolved.getDatabase() == library && resolved.isValid())
            {
                deliveredItems[item.getUuid()] = item;
                item = resolved;
            }
            else if (searchContext.pageKind == PageSearchContext::collectionPage && item.isUserContent())
            {
                queueForCollection (item, item.getAttribute ("fingerprint"), searchContext.collectionId);
            }
        }

        tallyChanged = tagTally.add (item) || tallyChanged;
    }

    if (tallyChanged)
        tagTally.notify();

    auto& target = silentSearch ? silentResults : results;

    if (silentSearch)
        debugLog.log ("resultsAvailableCallback isSilentSearch");

    target.insert (target.end(), std::make_move_iterator (batch.begin()),
                   std::make_move_iterator (batch.end()));

    refreshRows();
    notifyListeners();
    repaint();
}

void SvFilterResultsView::searchCompleted()
{
    moreResultsAvailable =
        combinedSearch->canFetchMore() && searchContext.pageKind == PageSearchContext::searchPage;
    searching = false;
    refreshRows();
    repaint();
    notifyListeners();
    refreshTableHeader();

    if (pendingSort.pending)
    {
        pendingSort.pending = false;
        sortOrderChanged (pendingSort.columnId, pendingSort.isForwards);
    }

    passLinkableItems();

    if (silentSearch)
    {
        debugLog.log ("searchCompletedCallback isSilentSearch");

        std::set<juce::Uuid> shown, refreshed;

        for (auto& item : results)
            shown.insert (item.getUuid());

        for (auto& item : silentResults)
            refreshed.insert (item.getUuid());

        if (shown != refreshed || results.size() != silentResults.size())
        {
            results = silentResults;
            refreshRows();
        }

        silentSearch = false;
    }

    if (results.empty())
    {
        const auto emptyCollection =
            searchContext.pageKind == PageSearchContext::collectionPage &&
            (searchContext.query == nullptr || !searchContext.query->hasAnyCriteria());
        message.text = emptyCollection ? "Empty collection.  Add items by dragging them to the sidebar."
                                       : "No results found. Try a different search.";
        repaint();
    }

    resized();

    if (savedScrollProportion > 0.0)
    {
        auto* viewport = table.getViewport();
        const auto range = viewport->getViewedComponent() != nullptr
                               ? viewport->getViewedComponent()->getHeight() - viewport->getViewHeight()
                               : 0;
        viewport->setViewPosition (viewport->getViewPositionX(),
                                   juce::jmax (0, juce::roundToInt (range * savedScrollProportion)));
    }
}

void SvFilterResultsView::passLinkableItems()
{
    std::vector<SvPageLinkableItem> products;
    std::vector<juce::Uuid> collections;

    for (auto& entry : combinedSearch->getRelatedItems())
    {
        if (entry.productId != -1)
            products.push_back ({entry.productId, services.productDatabase});

        if (!entry.collection.isNull())
            collections.push_back (entry.collection);
    }

    if (linkableItemsCallback != nullptr)
        linkableItemsCallback (products, collections);
}

//==============================================================================
void SvFilterResultsView::refreshRows()
{
    table.updateContent();
    renewWatchedItems();
}

void SvFilterResultsView::renewWatchedItems()
{
    updateNotifier.listeners.clear();
    auto* notifier = getItemNotifier();
    const auto* viewport = table.getViewport();
    const auto rowHeight = juce::jmax (1, table.getRowHeight());

    if (notifier == nullptr || viewport->getViewHeight() <= 0 || results.empty())
        return;

    const auto first = viewport->getViewPositionY() / rowHeight;
    const auto last = juce::jmin ((int)results.size() - 1,
                                  (viewport->getViewPositionY() + viewport->getViewHeight() - 1) / rowHeight);

    for (int row = first; row <= last; ++row)
    {
        if (results[(size_t)row].isNull())
            continue;

        auto listener = std::make_unique<UpdateNotifier::ListenerImplementation> (updateNotifier);
        notifier->registerItemListener (*listener, results[(size_t)row].getUuid());
        updateNotifier.listeners.push_back (std::move (listener));
    }
}

std::vector<juce::Uuid> SvFilterResultsView::getWatchedItems() const
{
    std::vector<juce::Uuid> watched;

    for (auto& listener : updateNotifier.listeners)
        watched.push_back (listener->getItemUuid());

    return watched;
}

void SvFilterResultsView::watchedItemChanged()
{
    if (!(bool)getOptions().getValue (SettingsKeys::show_hidden_items_in_library))
        removeHiddenResults();

    refreshRows();
    repaint();
}

void SvFilterResultsView::removeHiddenResults()
{
    const auto before = results.size();
    results.erase (std::remove_if (results.begin(), results.end(),
                                   [] (const CloudItem& item) { return !item.isNull() && item.isHidden(); }),
                   results.end());

    if (results.size() != before)
        table.deselectAllRows();
}

//==============================================================================
void SvFilterResultsView::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::show_hidden_items_in_library)
        runSearch (true, true, false);
}

juce::String SvFilterResultsView::getResultText()
{
    if (storeStatusText.isNotEmpty())
        return storeStatusText;

    if (moreResultsAvailable)
        return juce::String ((juce::int64)results.size()) + " results of " +
               juce::String (combinedSearch->getResultCount());

    return juce::String ((juce::int64)results.size()) + " results";
}

juce::String SvFilterResultsView::getTitle()
{
    auto* query = searchContext.query;

    if (query == nullptr)
        return "Search";

    juce::StringArray names;

    if (services.tagManager != nullptr)
    {
        const auto included = query->getIncludedTags();

        for (auto& type : {resultsViewAttributeTagType, resultsViewSecondTitleTagType,
                           resultsViewThirdTitleTagType, resultsViewFileTypeTagType})
            for (auto& tag : included)
                if (services.tagManager->isTagOrDescendantOf (tag, type))
                    names.add (capitaliseTagName (services.tagManager->getTag (tag).name));
    }

    if (query->isJamahookSearch())
    {
        const auto mode = query->getJamahookReference().mode;

        if (mode == 1)
            return "Matching - Harmonic Matches";

        if (mode == 2)
            return "Matching - Rhythmic Matches";
    }

    const juce::String base = query->hasSimilarityOrigin() ? "Similar" : "Search";
    const auto tagText = names.joinIntoString (", ");
    return tagText.isEmpty() ? base : base + " - " + tagText.substring (0, 30);
}

double SvFilterResultsView::getScrollProportion() const
{
    const auto* viewport = table.getViewport();
    const auto range = viewport->getViewedComponent() != nullptr
                           ? viewport->getViewedComponent()->getHeight() - viewport->getViewHeight()
                           : 0;
    return range > 0 ? viewport->getViewPositionY() / (double)range : 0.0;
}

void SvFilterResultsView::postUsageEvent (const juce::String& name)
{
    LogEvent ({}, 3, name, __FILE__, __LINE__).withArrayData (searchDescription).post();
}

//==============================================================================
void SvFilterResultsView::getMoreResults()
{
    if (searching || searchContext.query == nullptr)
        return;

    if (searchContext.query->getPropertyAsBool (svsdk::Ids::searchStore))
    {
        combinedSearch->fetchMore();
        moreResultsAvailable = false;
        searching = true;
        notifyListeners();
        refreshRows();
    }
    else
    {
        // The query change starts the new search, with the store included.
        searchContext.query->setProperty (svsdk::Ids::searchStore, true);
    }
}

SvFilterResultsView::GetMoreResultsButton::GetMoreResultsButton (SvFilterResultsView& ownerToUse)
    : juce::Button ("Get more results"), owner (ownerToUse)
{
    updateText();
}

void SvFilterResultsView::GetMoreResultsButton::updateText()
{
    const auto storeIncluded = (owner.searchContext.query != nullptr &&
                                owner.searchContext.query->getPropertyAsBool (svsdk::Ids::searchStore)) ||
                               owner.searchMode == 2;
    setButtonText (storeIncluded ? "Get more results" : "Get more results from the store");
}

void SvFilterResultsView::GetMoreResultsButton::clicked()
{
    owner.getMoreResults();
}

void SvFilterResultsView::GetMoreResultsButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    const auto accent = SvColours::accent;
    const auto r = accent.getFloatRed(), gr = accent.getFloatGreen(), b = accent.getFloatBlue();
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * gr * gr + 0.068f * b * b);
    const auto overlay = (brightness >= 0.5f ? juce::Colours::black : juce::Colours::white)
                             .withAlpha (isMouseOver ? 0.2f : 0.0f);

    g.setColour (accent.overlaidWith (overlay));
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1);
}

//==============================================================================
void SvFilterResultsView::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    if (searching)
    {
        // Run when the search completes, with the column asked for last; the count limit of a
        // similarity search stays.
        pendingSort.pending = true;
        pendingSort.columnId = newSortColumnId;
        pendingSort.isForwards = isForwards;
        return;
    }

    requestSort (newSortColumnId, isForwards, pendingSort.maxResults, pendingSort.limitPerProduct);
}

void SvFilterResultsView::requestSort (int columnId, bool forwards, int maxResults, bool limitPerProduct)
{
    // What the sort was asked with is what the hand-over reads when it is done.
    pendingSort.maxResults = maxResults;
    pendingSort.limitPerProduct = limitPerProduct;

    savedSelection.clear();
    const auto rows = table.getSelectedRows();

    for (int i = 0; i < rows.size(); ++i)
        if (juce::isPositiveAndBelow (rows[i], (int)results.size()))
            savedSelection.insert (results[(size_t)rows[i]].isNull() ? juce::Uuid::null()
                                                                     : results[(size_t)rows[i]].getUuid());

    const auto& list = silentSearch ? silentResults : results;
    ResultsSorter::DeliveredItems delivered (deliveredItems.begin(), deliveredItems.end());

    // An older sort's result would be ignored: it is cancelled, so that releasing it (which
    // waits for its thread) does not hold the message thread for a whole sort.
    if (currentSorter != nullptr)
        currentSorter->cancel();

    auto previous = std::exchange (
        currentSorter, std::make_shared<ResultsSorter> (services, *this, list, std::move (delivered), columnId,
                                                        forwards, maxResults, similarityScores, renderer.get(),
                                                        limitPerProduct));
    previous.reset();
}

void SvFilterResultsView::handleAsyncUpdate()
{
    repaint();

    // An update left by a sorter that was replaced since: the current one triggers its own.
    if (currentSorter == nullptr || !currentSorter->hasFinished())
        return;

    applyingSort = true;
    auto sorted = currentSorter->takeResults();

    // An empty list is a cancelled sort: the order stays as it was.
    if (!sorted.empty())
        results = std::move (sorted);

    table.setVisible (true);
    table.updateContent();

    juce::SparseSet<int> selection;

    for (size_t i = 0; i < results.size(); ++i)
        if (savedSelection.count (results[i].isNull() ? juce::Uuid::null() : results[i].getUuid()) > 0)
            selection.addRange ({(int)i, (int)i + 1});

    table.setSelectedRows (selection, juce::dontSendNotification);

    if (!selection.isEmpty())
        table.scrollToEnsureRowIsOnscreen (selection[0]);

    currentSorter.reset();
    refreshRows();
    repaint();
    applyingSort = false;

    if (pendingSort.maxResults > 0)
    {
        moreResultsAvailable = false;
        refreshRows();
        notifyListeners();
    }

    clearPendingSort();
}

void SvFilterResultsView::clearPendingSort()
{
    pendingSort = {false, 0, false, -1, false};
}

int SvFilterResultsView::getAttributeColumnIndex (const juce::String& attributeName)
{
    const juce::ScopedLock guard (renderer->attributeNamesLock);
    return renderer->attributeColumnNames.indexOf (attributeName);
}

void SvFilterResultsView::showSidebar (const juce::Identifier& sidebarName)
{
    if (showSidebarCallback != nullptr)
        showSidebarCallback (sidebarName);
}

void SvFilterResultsView::setSimilarityReference (const svsdk::SimilaritySearchPosition& position)
{
    similarityReference = position;
    similarityScores->setReference (position);
}

bool SvFilterResultsView::wantsDetailedRows() const
{
    return options.detailedRowsAllowed && (bool)getOptions().getValue (SettingsKeys::double_height_rows);
}

void SvFilterResultsView::applyRowHeight()
{
    const auto rowHeight = headerState.detailedRows ? 65 : 22;
    table.setRowHeight (rowHeight);
    table.getViewport()->setSingleStepSizes (20, rowHeight);
    renderer->largeRows = headerState.detailedRows;
}

void SvFilterResultsView::refreshTableHeader()
{
    auto header = std::make_unique<ResultsCellRenderer::HeaderComponent> (
        *renderer, headerState.compact, true, headerState.detailedRows, searchContext.query);
    table.setHeader (std::move (header));
    table.resized();
}

void SvFilterResultsView::queueForCollection (const CloudItem&, const juce::String&, const juce::Uuid&) {}

//==============================================================================
double SvFilterResultsView::getSelectedBpm()
{
    const auto row = table.getSelectedRow();

    if (!juce::isPositiveAndBelow (row, (int)results.size()) || results[(size_t)row].isNull())
        return -1.0;

    return results[(size_t)row].getAttributeDouble ("bpm");
}

bool SvFilterResultsView::selectItem (const juce::Uuid& uuid, int)
{
    for (size_t i = 0; i < results.size(); ++i)
    {
        if (!results[i].isNull() && results[i].getUuid() == uuid)
        {
            table.selectRow ((int)i);
            return true;
        }
    }

    return false;
}

std::vector<CloudItem> SvFilterResultsView::getSelectedItems (int)
{
    std::vector<CloudItem> selected;
    const auto rows = table.getSelectedRows();

    for (int i = 0; i < rows.size(); ++i)
        if (juce::isPositiveAndBelow (rows[i], (int)results.size()))
            selected.push_back (results[(size_t)rows[i]]);

    return selected;
}

int SvFilterResultsView::getNumRows()
{
    return (int)results.size() + (moreResultsAvailable ? 1 : 0);
}

void SvFilterResultsView::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    g.fillAll (selected ? SvColours::accent.withAlpha (0.3f) : SvColours::pageBg);
}

void SvFilterResultsView::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (!juce::isPositiveAndBelow (row, (int)results.size()))
        return;

    const auto* item = &results[(size_t)row];

    // A collection's dates belong to the collection's own record of the item.
    if (columnId >= ResultsCellRenderer::firstStoredAttributeColumn &&
        columnId < ResultsCellRenderer::firstAudioAttributeColumn && !item->isNull() &&
        renderer->getAttributeForColumn (columnId) == juce::Identifier ("added_to_collection_at"))
    {
        const auto delivered = deliveredItems.find (item->getUuid());

        if (delivered != deliveredItems.end())
            item = &delivered->second;
    }

    renderer->paintCell (g, {0, 0, width, height}, *item, columnId, false);
}

juce::Component* SvFilterResultsView::refreshComponentForCell (int row, int columnId, bool,
                                                               juce::Component* existing)
{
    if (moreResultsAvailable && row == (int)results.size())
    {
        delete existing;
        return columnId == nameColumnId ? new GetMoreResultsButton (*this) : nullptr;
    }

    if (!juce::isPositiveAndBelow (row, (int)results.size()))
    {
        delete existing;
        return nullptr;
    }

    auto item = results[(size_t)row];

    if (auto* library = getLibrary(); library != nullptr && !item.isNull() && item.getDatabase() != library)
        if (auto resolved = item.resolve (*library); resolved.getDatabase() == library && resolved.isValid())
            item = resolved;

    return renderer->refreshComponentForCell (item, columnId, existing, false, this,
                                              [this, row] { table.selectRow (row); });
}

void SvFilterResultsView::selectedRowsChanged (int)
{
    // Putting back the selection of a sorted list is no change of the user's.
    if (applyingSort)
        return;

    if (searchUnused)
    {
        postUsageEvent ("search_used");
        searchUnused = false;
    }

    callListeners (table.getNumSelectedRows() == 0);
}

void SvFilterResultsView::listWasScrolled()
{
    renewWatchedItems();
}

void SvFilterResultsView::resized()
{
    if (getWidth() > 0 && getHeight() > 0)
    {
        const auto* top = getTopLevelComponent();
        const HeaderState wanted{top->getWidth() < 700, wantsDetailedRows()};

        if (wanted.compact != headerState.compact || wanted.detailedRows != headerState.detailedRows)
        {
            const auto rowsChanged = wanted.detailedRows != headerState.detailedRows;
            headerState = wanted;

            if (rowsChanged)
                applyRowHeight();

            refreshTableHeader();
        }
    }

    table.setBounds (8, 0, juce::jmax (0, getWidth() - 8), getHeight());
}

void SvFilterResultsView::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::pageBg);

    if (results.empty() && message.text.isNotEmpty())
    {
        g.setColour (SvColours::searchRowTextFg);
        g.drawFittedText (message.text, getLocalBounds(), juce::Justification::centred, 2);
    }
}
