/*
 * Runs the page's search and shows what it finds in a table. A query change goes through
 * searchQueryChanged() to runSearch(); the batches that come back wait in incoming, reach the list
 * slice by slice in showNextSlice(), and completeSearch() ends the search after the last one. A
 * sort asked for meanwhile waits in pendingSort, then runs in a ResultsSorter and is taken over by
 * handleAsyncUpdate(). Listeners may start a new search in the middle of these steps, so
 * sliceGeneration is compared after calling them. A silent search collects in silentResults and
 * replaces the shown list only when the items differ.
 */
#include "sv_filter_results_view.h"

#include "results_context_menu.h"
#include "results_table_header.h"

#include <api/sv_api.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_scoped_log_timer.h>
#include <search/database_search.h>
#include <search/store_search.h>
#include <search/z_search.h>
#include <collections/sv_collections.h>
#include <database/sv_history.h>
#include <svsdk/sv_tag_manager.h>
#include <sync/sv_waveform_preview_cache.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_icon_glyphs.h>
#include <ui/sv_scrollbar_style.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace
{
/** Tag types named by the tag catalogue of the web service; the view only compares them. */
const juce::Uuid resultsViewAttributeTagType ("85f12d84-b241-4f11-91fc-12c9f7935440");
const juce::Uuid resultsViewSecondTitleTagType ("cb9aa318-458b-41b7-a733-0688a46bf347");
const juce::Uuid resultsViewThirdTitleTagType ("1d98ead0-398b-4b8b-bb36-e183fc45703c");
const juce::Uuid resultsViewFileTypeTagType ("a60bd27a-6ce5-47bb-bd49-1ea8a34c7ccd");
const juce::Uuid resultsViewAudioFileTag ("21fc4739-4222-42c9-91b6-6a27603a4fc7");

// paintOverChildren() takes -1 for no icon, so this message is drawn as centred text alone.
constexpr int resultsViewSearchingIcon = -1;
constexpr int resultsViewSimilarityIcon = -975;
constexpr int resultsViewCollectionIcon = -952;

/** The page's record, given the view's services when its owner named none, so that the tag
    suggestions find the catalogue.
*/
PageSearchContext& withSuggesterServices (PageSearchContext& context, const SystemContext& services)
{
    // What is stored is the address of the view's own member, so the destructor has to take it
    // back from the record.
    if (context.services == nullptr)
        context.services = &services;

    return context;
}

// "HIP HOP" gives "Hip hop"; an empty name stays empty.
juce::String capitaliseTagName (const juce::String& name)
{
    return name.substring (0, 1).toUpperCase() + name.substring (1).toLowerCase();
}
} // namespace

//==============================================================================
size_t SvFilterResultsView::UuidHash::operator() (const juce::Uuid& uuid) const noexcept
{
    // Mixes in all 16 bytes one after the other. The sum may overflow, which simply wraps for an
    // unsigned type and gives the same hash for equal ids every time.
    size_t h = 0;

    for (int i = 0; i < 16; ++i)
        h = 101 * h + uuid.getRawData()[i];

    return h;
}

void SvFilterResultsView::UpdateNotifier::ListenerImplementation::cloudItemChanged (int)
{
    // The callback renews the listeners, which may delete this one: nothing of it is touched
    // afterwards.
    auto callback = owner.callback;
    const auto changedItem = getItemUuid();

    if (callback != nullptr)
        callback (changedItem);
}

//==============================================================================
SvFilterResultsView::SvFilterResultsView (const SystemContext& servicesToUse, PageSearchContext& context,
                                          int initialHeight, Options optionsToUse)
    : CloudItemSelectionProvider (servicesToUse.itemOperations), services (servicesToUse),
      lastQuery (nullptr, servicesToUse.tagManager), searchContext (withSuggesterServices (context, services)),
      autoSearch (optionsToUse.autoSearch), searchSummary (servicesToUse.tagManager),
      tagSuggester (searchContext, searchSummary), options (optionsToUse)
{
    setName ("SvFilterResultsView");
    setSize (0, initialHeight);

    // Only someone who made the file wants these records.
    similarityDebugFile =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("similarity-debug.log");

    if (similarityDebugFile.existsAsFile())
        similarityDebugLog = std::make_unique<juce::FileLogger> (similarityDebugFile, "Similarity Debug Log");

    // Done before the view listens to the query, so setting the tag starts no search of its own;
    // the call of searchQueryChanged() below picks it up. A query that already names a file type
    // keeps its choice.
    if (options.audioOnlyFilter && searchContext.query != nullptr &&
        !queryHasTagOfType (resultsViewFileTypeTagType) &&
        (bool)getOptions().getValue (SettingsKeys::show_only_audio_files))
        searchContext.query->setTagState (resultsViewAudioFileTag, 1);

    combinedSearch = std::make_unique<CombinedCloudItemSearch>();
    combinedSearch->setSeed ((int)options.randomSeed);

    // Has to exist before applyRowHeight() and refreshTableHeader(), which both use it.
    renderer = std::make_unique<ResultsCellRenderer> (services, &searchContext, similarityDistances.get());
    renderer->cellActions.showItemMenu = [this] (const CloudItem& item, juce::Component& target)
    { showResultsContextMenu (makeMenuContext(), {item}, 0, ResultsMenuOrigin::resultsList, &target); };
    table.setColour (juce::ListBox::backgroundColourId, SvColours::searchRowBg);
    table.setMultipleSelectionEnabled (true);
    addAndMakeVisible (table);
    setOpaque (true);

    prefetchState.count = (int)getOptions().getValue (SettingsKeys::number_of_predownloads);
    productResults = (bool)getOptions().getValue (SettingsKeys::show_product_search_results);

    // The layout (compact or not) is known once the view has a size; until then the header is
    // the wide one.
    headerState.detailedRows = wantsDetailedRows();
    applyRowHeight();
    refreshTableHeader();
    randomOrder = (bool)getOptions().getValue (SettingsKeys::show_randomized_search_results);

    updateNotifier.callback = [this] (const juce::Uuid& changedItem) { watchedItemChanged (changedItem); };

    // Hover, drags and the keys of the list pass through the view.
    table.addMouseListener (this, true);
    table.addKeyListener (this);
    applyScrollbarStyle();
    registerCommands();

    if (searchContext.query != nullptr)
        searchContext.query->addListener (this);

    // The query's present content causes no notice, so the first round is run by hand. With
    // autoSearch off it prepares the view but leaves the search itself to startSearching().
    searchQueryChanged();
    getOptions().addListener (this);
}

SvFilterResultsView::~SvFilterResultsView()
{
    // The page's record outlives the view: it must not keep naming the services that go with it.
    if (searchContext.services == &services)
        searchContext.services = nullptr;

    // Its result would be dropped: it need not run to the end while the page closes.
    if (currentSorter != nullptr)
        currentSorter->cancel();

    // Releasing the sorter waits for its thread. Only then is a pending update cancelled, because
    // the sorter could still trigger one while it ends.
    currentSorter.reset();
    cancelPendingUpdate();
    stopTimer (fastScrollTimer);
    stopTimer (waveformPrefetchTimer);
    dropQueuedSlices();
    revealAction.stopTimer();
    sortDialog.reset();
    waitDialog.reset();

    table.removeKeyListener (this);
    table.removeMouseListener (this);
    // The table is a member and outlives this function body; without a model it can no longer ask
    // a view that is being taken apart.
    table.setModel (nullptr);
    updateNotifier.listeners.clear();

    // The flag is set at each search start and cleared by the first change of selection, so it is
    // still set when nothing was picked from the last search.
    if (searchUnused)
        postUsageEvent ("search_abandoned");

    if (searchContext.query != nullptr)
    {
        // The listener goes first: clearing the query would otherwise call back into this view and
        // could start a search during its destruction.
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
    // Services without options of their own fall back on the application's global ones, which have
    // to exist by then.
    return services.appOptions != nullptr ? *services.appOptions : *zel::getAppOptions();
}

LocalSampleDatabase* SvFilterResultsView::getLibrary() const
{
    // This is the database that rows are resolved against and watched in. runSearch() searches the
    // page's database instead, which is used here only when the services name none.
    return services.localDatabase != nullptr ? services.localDatabase : searchContext.database;
}

CloudItemNotifier* SvFilterResultsView::getItemNotifier() const
{
    // The library's own notifier comes first, since the rows are its records; the one of the
    // services stands in when there is no library.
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
    // Looks at included tags only, so an excluded tag of the type does not count. Without a query
    // or a tag manager the answer is false.
    if (searchContext.query == nullptr || services.tagManager == nullptr)
        return false;

    for (auto& tag : searchContext.query->getIncludedTags())
        if (services.tagManager->isTagOrDescendantOf (tag, tagType))
            return true;

    return false;
}

CloudItem SvFilterResultsView::getDeliveredItem (const juce::Uuid& item) const
{
    // Gives a null item when the list shows the item just as the search delivered it, because only
    // replaced items are kept in this map.
    const auto found = deliveredItems.find (item);
    return found != deliveredItems.end() ? found->second : CloudItem();
}

//==============================================================================
void SvFilterResultsView::searchQueryChanged()
{
    // Posted before any of the checks, so others hear of the change even when no search follows
    // from it.
    postBus (std::make_unique<QueryChangedMessage>());

    auto* query = searchContext.query;

    if (query == nullptr)
        return;

    // Set before the search starts, because the sort that follows a similarity search measures
    // against this reference.
    setSimilarityReference (query->getProperty (svsdk::Ids::similarityOrigin).toString());

    // Only a search page refuses an empty query. A collection page without criteria goes on and
    // lists its whole content.
    if (searchContext.pageKind == PageSearchContext::searchPage && !query->hasAnyCriteria())
    {
        LogEvent ({}, 3, "not running empty search query in store", __FILE__, __LINE__).post();
        return;
    }


    if (autoSearch)
        runSearch (false, false, false);

    // Opened at most once in the view's life, so a sidebar the user has closed is not opened again
    // by the next query change.
    if (!audioAttributesSidebarShown && queryHasTagOfType (resultsViewAttributeTagType))
    {
        audioAttributesSidebarShown = true;
        showSidebar ("audioAttributes");
    }

    // The header shows columns for the audio attributes the query filters on, so it is rebuilt
    // with every change.
    refreshTableHeader();
}

void SvFilterResultsView::startSearching()
{
    // Stays on from here, so later changes of the query search by themselves as well.
    autoSearch = true;
    searchQueryChanged();
}

void SvFilterResultsView::randomizeResults()
{
    // A new seed gives a new order; with the option off the seed stays. The search has to be
    // forced, since the query has not changed and would otherwise be skipped as identical.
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
    // Counts every call, while searchesStarted below counts only those that get past the checks.
    ++searchCount;
    ScopedLogTimer timer ("SvFilterResultsView::runSearch (startup)", 200);

    auto* query = searchContext.query;

    if (query == nullptr)
        return;

    // hasSearched lets the very first search through: a page may start with an empty query, which
    // could equal the still unused lastQuery.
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

    searchSummary.clear();

    // A sort of the previous list must not come back over the new one.
    if (currentSorter != nullptr)
    {
        currentSorter->cancel();
        currentSorter.reset();
        clearPendingSort();
    }

    combinedSearch->reset();
    // Empties the queue of the previous search and raises the generation, so that a
    // showNextSlice() or completeSearch() still running further up the stack stops at its next
    // check.
    dropQueuedSlices();
    combinedSearch->setFirstBatchCount (20);
    combinedSearch->setResultsAvailableCallback ([this] { resultsAvailableCallback(); });

    if (keepScrollPosition)
    {
        // The position is kept as a share of the scrollable range, because the new list may have
        // another length. Position 600 in rows 2600 high and a view 600 high gives 600 / 2000 =
        // 0.3, which completeSearch() turns back into a position.
        const auto* viewport = table.getViewport();
        const auto range = viewport->getViewedComponent() != nullptr
                               ? viewport->getViewedComponent()->getHeight() - viewport->getViewHeight()
                               : 0;
        savedScrollProportion = range >= 1 ? viewport->getViewPositionY() / (double)range : 0.0;
    }

    silentResults.clear();

    // A silent search leaves the shown rows and the selection as they are until completeSearch()
    // has compared the two lists.
    if (!silent)
    {
        resized();
        results.clear();
        deliveredItems.clear();
        refreshRows();
        table.deselectAllRows();
    }

    auto* database = searchContext.database;
    // The library needs a database and the query's flag. The store is asked only from a search
    // page, and not when the query is limited to downloaded items.
    bool library = database != nullptr && query->getPropertyAsBool (svsdk::Ids::searchDatabase);
    bool store = searchContext.pageKind == PageSearchContext::searchPage &&
                 query->getPropertyAsBool (svsdk::Ids::searchStore) &&
                 !query->getPropertyAsBool (svsdk::Ids::downloadedItems);

    if (!library && !store)
        LogEvent ({}, 2, "neither searching store nor database - is this an error", __FILE__, __LINE__)
            .post();

    if (query->isJamahookSearch())
    {
        // This kind of search goes to the store whatever the query's flags say. The search mode
        // below comes later and still has the last word.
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
        // Overrides the flags and the page kind, so the store is searched even from a page where
        // it was ruled out above. Any mode other than 1 and 2 leaves the choice as it stands.
        store = true;
        library = false;
    }

    if (library)
    {
        const auto showHidden = (bool)getOptions().getValue (SettingsKeys::show_hidden_items_in_library);
        auto search = std::make_unique<BackgroundSearchDatabase> (
            *database, ZSearchString::fromSearchQuery (*query, services.tagManager, nullptr), randomOrder,
            showHidden ? HiddenItemsMode::includeHidden : HiddenItemsMode::excludeHidden, false);
        // The library search keeps a fixed seed; the one that randomizeResults() changes belongs
        // to combinedSearch.
        search->setSeed (0);
        combinedSearch->addSearch (std::move (search));
    }

    if (store && services.apiClient != nullptr)
    {
        // Made with the first store search: a view that only searches the library, and a page
        // restored with many tabs, do not pay for a database of its own up front.
        if (storeItemDatabase == nullptr)
            storeItemDatabase = std::make_unique<LocalSampleDatabase> (juce::File(), juce::File(), nullptr, false,
                                                                       services.messageManager, nullptr);

        const auto storeResults = (int)getOptions().getValue (SettingsKeys::number_of_store_results_2);
        // The status function uses this view, so the search must not outlive it; the destructor
        // clears the callbacks and deletes combinedSearch for that reason.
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
    // Both callbacks are in place before start(), so that a search with an early result is heard.
    combinedSearch->setFinishedCallback ([this] { searchCompleted(); });
    combinedSearch->start();
    searching = true;

    if (query->hasSimilarityOrigin())
    {
        // Asks for a forward sort by similarity with a limit of 250 results and a limit per
        // product, to run when the search completes. While it is pending showNextSlice() does not
        // show the table, so the user does not see the unsorted rows.
        pendingSort = {true, similarityColumnId, true, 250, true};
        table.setVisible (false);
        message = {resultsViewSimilarityIcon, "Searching for similar items (beta).  Please wait..."};
        repaint();
    }

    if (searchContext.pageKind == PageSearchContext::collectionPage)
    {
        // The column id is 2000 plus the attribute's index, so index 3 gives 2003; an attribute
        // not known gives -1. The sort runs backwards by the date of adding and without a limit,
        // and replaces a similarity sort set just above.
        const auto index = getAttributeColumnIndex ("added_to_collection_at");
        pendingSort = {true, index >= 0 ? 2000 + index : -1, false, -1, false};

        if (silent)
        {
            // The old list stays visible during a silent search, so neither the table nor the
            // message is touched.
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
    auto batch = combinedSearch->takeNewResults();

    // Items before incomingShown have been moved out by earlier slices but still hold their
    // places. Appending behind them keeps that mark valid.
    if (incoming.empty())
        incoming = std::move (batch);
    else
        incoming.insert (incoming.end(), std::make_move_iterator (batch.begin()),
                         std::make_move_iterator (batch.end()));

    // The first items of a search show at once; later ones wait for the slice timer, behind
    // the items still waiting, in delivery order.
    const auto& target = silentSearch ? silentResults : results;

    // A timer that is already running is not started again, because a steady flow of batches could
    // otherwise keep pushing the next slice back.
    if (target.empty() && !isTimerRunning (resultsSliceTimer))
        showNextSlice();
    else if (!isTimerRunning (resultsSliceTimer))
        startTimer (resultsSliceTimer, resultsSliceIntervalMs);
}

void SvFilterResultsView::showNextSlice()
{
    stopTimer (resultsSliceTimer);
    // Remembered before anything is called that may start another search; the check near the end
    // compares it.
    const auto generation = sliceGeneration;

    if (!pendingSort.pending)
        table.setVisible (true);

    startTimer (waveformPrefetchTimer, waveformPrefetchDelayMs);
    passLinkableItems();

    const auto sliceSize =
        searchSummary.getItemCount() < SearchSummary::maxItems ? countedResultsPerSlice : resultsPerSlice;
    // With 50 items queued, 40 shown and a slice size of 20, the last 10 are taken. With an empty
    // queue count is 0 and the call only refreshes the view.
    const auto count = juce::jmin (incoming.size() - incomingShown, (size_t)sliceSize);
    const auto first = incoming.begin() + (std::ptrdiff_t)incomingShown;
    std::vector<CloudItem> slice (std::make_move_iterator (first),
                                  std::make_move_iterator (first + (std::ptrdiff_t)count));
    incomingShown += count;

    // The queue is cleared in one go after its last item, which saves moving the remaining items
    // forward after each slice.
    if (incomingShown == incoming.size())
    {
        incoming.clear();
        incomingShown = 0;
    }

    auto* library = getLibrary();

    for (auto& item : slice)
    {
        if (library != nullptr && !item.isNull() && item.getDatabase() != library)
        {
            auto resolved = item.resolve (*library);

            // An item from another database is replaced by the library's own record if there is a
            // valid one; if not, the list shows it as delivered.
            if (resolved.getDatabase() == library && resolved.isValid())
            {
                // The delivered record is kept before it is replaced, because the collection's
                // date of adding is read from it by paintCell() and handed to the sorter.
                deliveredItems[item.getUuid()] = item;
                item = resolved;
            }
            else if (searchContext.pageKind == PageSearchContext::collectionPage && item.isUserContent())
            {
                // The user's own file is listed in this collection but the library has no record
                // under its id, so the collections service is asked to look for it by fingerprint.
                queueForCollection (item, item.getAttribute ("fingerprint"), searchContext.collectionId);
            }
        }
    }

    // Has to come before the insertion below, which moves the items out of the slice.
    searchSummary.addItems (slice);

    auto& target = silentSearch ? silentResults : results;

    if (silentSearch)
        debugLog.log ("resultsAvailableCallback isSilentSearch");

    target.insert (target.end(), std::make_move_iterator (slice.begin()),
                   std::make_move_iterator (slice.end()));

    refreshRows();
    notifyListeners();
    repaint();

    // A listener may have started another search, which dropped what was left of this one.
    if (generation != sliceGeneration)
        return;

    // The next slice waits for a later turn of the message loop, after what the system queued
    // meanwhile (input, painting). A posted message would not do: on Linux one turn runs every
    // queued message, also those queued while it runs.
    if (!incoming.empty() || completionPending)
        startTimer (resultsSliceTimer, resultsSliceIntervalMs);
}

void SvFilterResultsView::dropQueuedSlices()
{
    // Any step of the old search that is still on the stack sees the changed number and stops.
    // completionPending is cleared too, or the old search's end would be carried out on the new
    // one.
    ++sliceGeneration;
    stopTimer (resultsSliceTimer);
    incoming.clear();
    incomingShown = 0;
    completionPending = false;
}

void SvFilterResultsView::searchCompleted()
{
    // The search is over for the user only once its last item is shown.
    if (!incoming.empty() || isTimerRunning (resultsSliceTimer))
    {
        // timerCallback() calls completeSearch() once the queue is empty. A running timer is
        // enough to wait for, even when nothing is queued, so the end gets a turn of its own.
        completionPending = true;
        return;
    }

    completeSearch();
}

void SvFilterResultsView::completeSearch()
{
    // The refresh of the rows (through the selection) and the result count's notice may start
    // the next search: its start drops the queued slices, and nothing of this search's end may
    // then reach it, neither the empty list's message over its "Looking for sounds...", nor the
    // pending sort or the silent swap it set up for itself.
    const auto generation = sliceGeneration;

    // Set before refreshRows(), because getNumRows() adds a row for the button when more can be
    // fetched.
    moreResultsAvailable =
        combinedSearch->canFetchMore() && searchContext.pageKind == PageSearchContext::searchPage;
    searching = false;
    refreshRows();
    repaint();
    notifyListeners();

    if (generation != sliceGeneration)
        return;

    refreshTableHeader();

    if (pendingSort.pending)
    {
        // Cleared first, and searching is already false, so sortOrderChanged() starts the sort
        // instead of queueing it again. The limits stay in pendingSort, where that call reads
        // them.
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

        // Order does not count: A, B against B, A leaves the list alone. The sizes are compared as
        // well, since a set folds duplicates together and A, A, B would look the same as A, B.
        if (shown != refreshed || results.size() != silentResults.size())
        {
            // The selected items keep their selection in their new rows; only items that are
            // gone leave it, and only then do the listeners hear of a change.
            std::set<juce::Uuid> selectedBefore, selectedAfter;
            const auto rows = table.getSelectedRows();

            for (int i = 0; i < rows.size(); ++i)
                if (juce::isPositiveAndBelow (rows[i], (int)results.size()) && !results[(size_t)rows[i]].isNull())
                    selectedBefore.insert (results[(size_t)rows[i]].getUuid());

            // The table holds its selection by row number, so it is emptied before the rows
            // change; otherwise it would point at other items for a moment.
            table.setSelectedRows ({}, juce::dontSendNotification);
            results = silentResults;
            refreshRows();

            juce::SparseSet<int> selection;

            for (size_t i = 0; i < results.size(); ++i)
                if (!results[i].isNull() && selectedBefore.count (results[i].getUuid()) > 0)
                {
                    selection.addRange ({(int)i, (int)i + 1});
                    selectedAfter.insert (results[i].getUuid());
                }

            table.setSelectedRows (selection, selectedAfter == selectedBefore ? juce::dontSendNotification
                                                                            : juce::sendNotification);
        }

        silentSearch = false;
    }

    // Needed because the message still says that a search is running, and nothing covers it when
    // there are no rows.
    if (results.empty())
        showEmptyListMessage();

    resized();

    if (savedScrollProportion > 0.0 && !results.empty())
    {
        auto* viewport = table.getViewport();
        const auto range = viewport->getViewedComponent() != nullptr
                               ? viewport->getViewedComponent()->getHeight() - viewport->getViewHeight()
                               : 0;
        // Runs after resized(), when the rows have their final height. A share of 0.3 over a range
        // of 3000 gives position 900. Rows shorter than the view give a negative range, which ends
        // up as 0.
        viewport->setViewPosition (viewport->getViewPositionX(),
                                   juce::jmax (0, juce::roundToInt (range * savedScrollProportion)));
    }
}

void SvFilterResultsView::showEmptyListMessage()
{
    // A collection without criteria that lists nothing really is empty; with criteria it only
    // means that nothing matched. Just the text is changed, so an icon set by runSearch() stays.
    const auto emptyCollection = searchContext.pageKind == PageSearchContext::collectionPage &&
                                 (searchContext.query == nullptr || !searchContext.query->hasAnyCriteria());
    message.text = emptyCollection ? "Empty collection.  Add items by dragging them to the sidebar."
                                   : "No results found. Try a different search.";
    repaint();
}

void SvFilterResultsView::passLinkableItems()
{
    // Both lists are built anew at each call, for every slice and once more at the end. One entry
    // can add a product, a collection or both; a product id of -1 means that it has no product.
    std::vector<SvPageLinkableItem> products;
    std::vector<juce::Uuid> collections;

    for (auto& entry : combinedSearch->getRelatedItems())
    {
        if (entry.productId != -1)
        {
            SvPageLinkableItem product;
            product.productId = entry.productId;
            product.productInformation = services.productDatabase;
            products.push_back (product);
        }

        if (!entry.collection.isNull())
            collections.push_back (entry.collection);
    }

    if (linkableItemsCallback != nullptr)
        linkableItemsCallback (products, collections);
}

//==============================================================================
void SvFilterResultsView::refreshRows()
{
    // The list reports its own refresh as a scroll; only the user's scrolling counts towards
    // fast-scroll mode.
    const juce::ScopedValueSetter<bool> refreshing (refreshingRows, true);
    table.updateContent();
    // Comes after the update of the content, which may correct the scroll position that decides
    // which rows are watched.
    renewWatchedItems();
}

void SvFilterResultsView::renewWatchedItems()
{
    // The rows still shown keep their listeners: the notifier does not call a listener removed
    // during its delivery, so one made anew while the notices of several rows are being told
    // (the list is refreshed after the first) would miss the rest of them. The others go at the
    // end of this call.
    auto* notifier = getItemNotifier();
    auto previous = std::move (updateNotifier.listeners);
    updateNotifier.listeners.clear();

    // Listeners belong to the notifier they were added to. When it has changed none of them can be
    // kept, and every visible row gets a new one.
    if (notifier != std::exchange (updateNotifier.notifier, notifier))
        previous.clear();

    const auto* viewport = table.getViewport();
    const auto rowHeight = juce::jmax (1, table.getRowHeight());

    if (notifier == nullptr || viewport->getViewHeight() <= 0 || results.empty())
        return;

    // With the view at 220, a height of 100 and rows of 22, the rows are 220 / 22 = 10 to 319 / 22
    // = 14. The 1 taken off keeps out a row that begins exactly at the lower edge.
    const auto first = viewport->getViewPositionY() / rowHeight;
    const auto last = juce::jmin ((int)results.size() - 1,
                                  (viewport->getViewPositionY() + viewport->getViewHeight() - 1) / rowHeight);

    for (int row = first; row <= last; ++row)
    {
        if (results[(size_t)row].isNull())
            continue;

        const auto uuid = results[(size_t)row].getUuid();
        // Entries already taken over are null in previous, hence the first test. Two visible rows
        // with the same item therefore get a listener each.
        const auto kept = std::find_if (previous.begin(), previous.end(),
                                        [&] (const auto& listener)
                                        {
                                            return listener != nullptr && listener->isRegistered() &&
                                                   listener->getItemUuid() == uuid;
                                        });

        if (kept != previous.end())
        {
            updateNotifier.listeners.push_back (std::move (*kept));
            continue;
        }

        auto listener = std::make_unique<UpdateNotifier::ListenerImplementation> (updateNotifier);
        listener->setItemUuid (uuid);
        notifier->addItemListener (*listener);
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

void SvFilterResultsView::watchedItemChanged (const juce::Uuid& changedItem)
{
    // The change was made through whichever handle of the row its writer held, and another
    // holder of the list's handle (a cell, the properties sidebar) may have read the row again
    // while the writer's transaction was still open, putting back the state from before. The
    // notice comes once that transaction has ended: the stored row is what the list goes by.
    if (auto* library = getLibrary(); library != nullptr && !changedItem.isNull())
        for (auto& item : results)
            if (!item.isNull() && item.getDatabase() == library && item.getUuid() == changedItem)
                item.refresh();

    // The change may have been the hiding of the item, which then has to leave the list unless
    // hidden items are shown.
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

    if (results.size() == before)
        return;

    // The rows behind a removed item move up, so the whole selection is dropped rather than left
    // on other items.
    table.deselectAllRows();

    // The message of the search that filled the list was only covered by its rows: with the
    // last of them gone it would show again, as if a search were still running.
    if (results.empty() && !searching)
        showEmptyListMessage();
}

//==============================================================================
void SvFilterResultsView::optionsChanged (const juce::Identifier& key)
{
    // The query is the same as before, so the search has to be forced. The scroll position is
    // kept, because most of the list is usually unchanged for the user.
    if (key == SettingsKeys::show_hidden_items_in_library)
        runSearch (true, true, false);
    else if (key == SettingsKeys::scrollbar_style)
        applyScrollbarStyle();
}

void SvFilterResultsView::applyScrollbarStyle()
{
    // The option is a text such as "style2": its trailing number names the style.
    const auto text = getOptions().getValue (SettingsKeys::scrollbar_style).toString();
    // "style2" without its digits is 5 characters long, so the text from position 5 is "2". A text
    // without a number at its end leaves the scroll bar as it is.
    const auto digits = text.substring (text.trimCharactersAtEnd ("0123456789").length());

    if (digits.isNotEmpty())
        SvScrollbarStyle::apply (*table.getViewport(), digits.getIntValue());

    table.resized();
    resized();
}

juce::String SvFilterResultsView::getResultText()
{
    // A status from the store search comes before any count; runSearch() clears it for the next
    // search. The form "20 results of 340" appears only while more can be fetched.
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

        // The outer loop goes over the types, so names appear in the order of the types and not in
        // that of the query. A tag that falls under two of them is named twice.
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
    // The joined names are cut at 30 characters. Names KICK and DRY, found in that order, give
    // "Search - Kick, Dry".
    return tagText.isEmpty() ? base : base + " - " + tagText.substring (0, 30);
}

void SvFilterResultsView::setScrollProportion (double proportion)
{
    // Only stored here and applied when a search completes. A value that is not finite becomes 0,
    // others are held between 0 and 1.
    savedScrollProportion = std::isfinite (proportion) ? juce::jlimit (0.0, 1.0, proportion) : 0.0;
}

double SvFilterResultsView::getScrollProportion() const
{
    // Reads the current position, in the form that setScrollProportion() takes back; rows that
    // need no scrolling give 0.
    const auto* viewport = table.getViewport();
    const auto range = viewport->getViewedComponent() != nullptr
                           ? viewport->getViewedComponent()->getHeight() - viewport->getViewHeight()
                           : 0;
    return range > 0 ? viewport->getViewPositionY() / (double)range : 0.0;
}

void SvFilterResultsView::postUsageEvent (const juce::String& name)
{
    // The description is the one taken when the last search started, so the event tells of that
    // search even if the query has changed since.
    LogEvent ({}, 3, name, __FILE__, __LINE__).withArrayData (searchDescription).post();
}

//==============================================================================
void SvFilterResultsView::getMoreResults()
{
    if (searching || searchContext.query == nullptr)
        return;

    if (searchContext.query->getPropertyAsBool (svsdk::Ids::searchStore))
    {
        // Continues the same search, whose end comes through the finished callback already set.
        // Clearing moreResultsAvailable removes the button's row, and searching keeps a second
        // call out until then.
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
    // Reads the query as it is when the button is made. The longer text tells the user that the
    // click will add the store to a search that has so far left it out.
    const auto storeIncluded = (owner.searchContext.query != nullptr &&
                                owner.searchContext.query->getPropertyAsBool (svsdk::Ids::searchStore)) ||
                               owner.searchMode == 2;
    setButtonText (storeIncluded ? "Get more results" : "Get more results from the store");
}

void SvFilterResultsView::GetMoreResultsButton::clicked()
{
    // The list is refreshed by this call, which may delete this button, so nothing may follow it.
    owner.getMoreResults();
}

void SvFilterResultsView::GetMoreResultsButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    const auto accent = SvColours::accent;
    const auto r = accent.getFloatRed(), gr = accent.getFloatGreen(), b = accent.getFloatBlue();
    // A weighted brightness between 0 and 1, as the three weights add up to 1. A bright accent
    // gets a dark overlay under the mouse and a dark accent a light one, so the change shows on
    // both.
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
        waitDialog.reset();

        // Without a layout holder there is no notice, but the sort stays queued all the same.
        if (auto* overlay = services.getLayoutHolder())
        {
            waitDialog = std::make_unique<SvCancelLargeSortDialog> (
                *overlay, "Sonivault is currently gathering search results. Your sort will run when the "
                          "search has finished.");
            waitDialog->onCancel = [this]
            {
                clearPendingSort();
                refreshTableHeader();
                // Has to come last, since it destroys the dialog and with it this very function.
                waitDialog.reset();
            };
        }

        return;
    }

    requestSort (newSortColumnId, isForwards, pendingSort.maxResults, pendingSort.limitPerProduct);
}

void SvFilterResultsView::requestSort (int columnId, bool forwards, int maxResults, bool limitPerProduct)
{
    // The search it waited for is over.
    waitDialog.reset();

    // What the sort was asked with is what the hand-over reads when it is done.
    pendingSort.maxResults = maxResults;
    pendingSort.limitPerProduct = limitPerProduct;

    // Rows change their numbers in a sort, so the selection is remembered by item id. A null item
    // is entered under the null id, and the row of the more button is left out.
    savedSelection.clear();
    const auto rows = table.getSelectedRows();

    for (int i = 0; i < rows.size(); ++i)
        if (juce::isPositiveAndBelow (rows[i], (int)results.size()))
            savedSelection.insert (results[(size_t)rows[i]].isNull() ? juce::Uuid::null()
                                                                     : results[(size_t)rows[i]].getUuid());

    sortDialog.reset();

    // Smaller lists are sorted without a notice; only the large ones offer a way to cancel.
    if ((int)results.size() >= largeSortThreshold)
    {
        if (auto* overlay = services.getLayoutHolder())
        {
            sortDialog = std::make_unique<SvCancelLargeSortDialog> (
                *overlay, "Sorting " + juce::String ((juce::int64)results.size()) + " items. This may take some time.");
            sortDialog->onCancel = [this]
            {
                // The sorter is only told to stop, not released. handleAsyncUpdate() then finds an
                // empty result, keeps the order and lets go of it.
                if (currentSorter != nullptr)
                    currentSorter->cancel();

                refreshTableHeader();
                clearPendingSort();
                // The table may have been hidden by runSearch() to wait for this sort, so it has
                // to be shown again in the order it has.
                table.setVisible (true);
            };
        }
    }

    // completeSearch() starts a pending sort before it compares the lists, so the fresh items of a
    // silent search are still in silentResults.
    const auto& list = silentSearch ? silentResults : results;
    // A copy for the sorter, which works on a thread of its own while the message thread may go on
    // changing the map.
    ResultsSorter::DeliveredItems delivered (deliveredItems.begin(), deliveredItems.end());

    // An older sort's result would be ignored: it is cancelled, so that releasing it (which
    // waits for its thread) does not hold the message thread for a whole sort.
    if (currentSorter != nullptr)
        currentSorter->cancel();

    // The member names the new sorter before the old one is released. An update the old one has
    // left behind is therefore checked against the new one and ignored until that has finished.
    auto previous = std::exchange (
        currentSorter, std::make_shared<ResultsSorter> (services, *this, list, std::move (delivered), columnId,
                                                        forwards, maxResults, similarityDistances, renderer.get(),
                                                        limitPerProduct, savedSelection));
    previous.reset();
}

void SvFilterResultsView::handleAsyncUpdate()
{
    repaint();

    // A new search has dropped the sorter since the update was triggered; only its notice may be
    // left to remove.
    if (currentSorter == nullptr)
    {
        sortDialog.reset();
        return;
    }

    // An update left by a sorter that was replaced since: the current one triggers its own.
    if (!currentSorter->hasFinished())
        return;

    // While this is set selectedRowsChanged() returns at once, so the steps below neither play an
    // item nor count as use of the search.
    applyingSort = true;
    auto sorted = currentSorter->takeResults();
    juce::SparseSet<int> selection;

    // An empty list is a cancelled sort: the order stays as it was, and so do the selected
    // items' rows. The sorter found the rows of a new order on its own thread.
    if (!sorted.empty())
    {
        results = std::move (sorted);
        selection = currentSorter->takeSelectedRows();
    }
    else
    {
        // The items kept their order, but the rows are looked up again from the saved ids. Each
        // match is added as a range of one row.
        for (size_t i = 0; i < results.size(); ++i)
            if (savedSelection.count (results[i].isNull() ? juce::Uuid::null() : results[i].getUuid()) > 0)
                selection.addRange ({(int)i, (int)i + 1});
    }

    table.setVisible (true);
    table.updateContent();

    // Putting the user's selection back is no change of the user's: no listener hears of it
    // (applyingSort). The list keeps its last selected row when that is still selected, else
    // takes the first selected one.
    table.setSelectedRows (selection, juce::dontSendNotification);

    if (!selection.isEmpty())
        table.scrollToEnsureRowIsOnscreen (selection[0]);

    // The rows were refreshed for the new order above (and again where the selection and the
    // scroll changed them): only the watched items follow the new rows.
    currentSorter.reset();
    renewWatchedItems();
    repaint();
    applyingSort = false;

    // A sort with a limit may have shortened the list, so the count is announced anew and the row
    // offering more goes. It is asked before clearPendingSort(), which sets the limit back to -1,
    // meaning none.
    if (pendingSort.maxResults > 0)
    {
        moreResultsAvailable = false;
        refreshRows();
        notifyListeners();
    }

    clearPendingSort();
    sortDialog.reset();
}

void SvFilterResultsView::clearPendingSort()
{
    pendingSort = {false, 0, false, -1, false};
}

int SvFilterResultsView::getAttributeColumnIndex (const juce::String& attributeName)
{
    // The names are shared with the renderer and are read under its lock. The result is -1 when no
    // column has that name.
    const juce::ScopedLock guard (renderer->attributeNamesLock);
    return renderer->attributeColumnNames.indexOf (attributeName);
}

void SvFilterResultsView::showSidebar (const juce::Identifier& sidebarName)
{
    if (showSidebarCallback != nullptr)
        showSidebarCallback (sidebarName);
}

void SvFilterResultsView::setSimilarityReference (const juce::String& similarityOrigin)
{
    // An empty text leaves the last position in similarityReference, while similarityDistances is
    // told of it in any case.
    if (similarityOrigin.isNotEmpty())
        similarityReference = svsdk::SimilaritySearchPosition::fromXmlText (similarityOrigin);

    similarityDistances->setReference (similarityOrigin);
}

bool SvFilterResultsView::wantsDetailedRows() const
{
    return options.detailedRowsAllowed && (bool)getOptions().getValue (SettingsKeys::double_height_rows);
}

void SvFilterResultsView::applyRowHeight()
{
    // The two heights also decide on the divider: paintRowBackground() draws it only in rows
    // higher than 30. The vertical scroll step follows the height, so one step moves by one row.
    const auto rowHeight = headerState.detailedRows ? 65 : 22;
    table.setRowHeight (rowHeight);
    table.getViewport()->setSingleStepSizes (20, rowHeight);
    renderer->largeRows = headerState.detailedRows;
}

void SvFilterResultsView::refreshTableHeader()
{
    // The null test keeps a page without a collection id from matching when there is no favourites
    // collection either.
    const bool showsFavourites = searchContext.pageKind == PageSearchContext::collectionPage
                                 && services.collections != nullptr && !searchContext.collectionId.isNull()
                                 && searchContext.collectionId == services.collections->getUserFavouritesCollectionId();
    // The columns depend on the query, the layout and the attributes known by now, so a new header
    // is built each time. The table owns it and deletes the one before.
    auto header = std::make_unique<ResultsCellRenderer::HeaderComponent> (
        *renderer, headerState.compact, true, headerState.detailedRows, searchContext.query, showsFavourites);
    table.setHeader (std::move (header));
    table.resized();
}

void SvFilterResultsView::queueForCollection (const CloudItem& item, const juce::String&,
                                              const juce::Uuid& collection)
{
    // The store reads the fingerprint from the item itself, as its worker's lookups do.
    if (services.collections != nullptr)
        services.collections->queueFingerprintLookup (item, collection);
}

//==============================================================================
CloudItem SvFilterResultsView::libraryRecordFor (const CloudItem& item) const
{
    auto* library = getLibrary();

    if (library == nullptr || item.isNull() || item.getUuid().isNull() || item.getDatabase() == library)
        return item;

    // A folder counts as held when the library contains files of it, a file when its own id is
    // there.
    const auto held = item.isDirectory() ? CloudItem::containsFiles (*library, item)
                                         : library->containsItem (item.getUuid());

    if (!held)
        return item;

    // The record may still turn out invalid, and then the caller gets its own item back instead of
    // an unusable one.
    auto record = CloudItem::forUuid (*library, item.getUuid());
    return record.isValid() ? record : item;
}

double SvFilterResultsView::getSelectedBpm()
{
    // Gives the tempo only when every selected row agrees on it. No selection, a row without an
    // item, differing values or a value that is not above 0 give -1.
    const auto rows = table.getSelectedRows();
    juce::String tempo;

    for (int i = 0; i < rows.size(); ++i)
    {
        if (!juce::isPositiveAndBelow (rows[i], (int)results.size()) || results[(size_t)rows[i]].isNull())
            return -1.0;

        const auto text = libraryRecordFor (results[(size_t)rows[i]]).getAttribute ("bpm");

        // Compares the texts, so "120" and "120.0" count as different tempos.
        if (i > 0 && text != tempo)
            return -1.0;

        tempo = text;
    }

    const auto value = tempo.getDoubleValue();
    return rows.isEmpty() || value <= 0.0 ? -1.0 : value;
}

bool SvFilterResultsView::selectItem (const juce::Uuid& uuid, int)
{
    // The first row with the id wins. The result tells DelayedRevealAction whether to go on
    // trying.
    for (size_t i = 0; i < results.size(); ++i)
    {
        if (!results[i].isNull() && results[i].getUuid() == uuid)
        {
            selectRowAlone ((int)i);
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
            selected.push_back (libraryRecordFor (results[(size_t)rows[i]]));

    return selected;
}

//==============================================================================
void SvFilterResultsView::selectRowAlone (int row)
{
    // Selects without the table's own scrolling and drops all other rows; the next call does the
    // scrolling.
    table.selectRow (row, true, true);
    table.scrollToEnsureRowIsOnscreen (row);
}

void SvFilterResultsView::selectNextRow()
{
    const auto numRows = getNumRows();

    if (numRows <= 0)
        return;

    const auto last = table.getLastRowSelected();
    // With 5 rows, nothing selected gives row 1 and row 4 stays at 4. With a single row the limit
    // brings it back to 0.
    selectRowAlone (juce::jmin (numRows - 1, last < 0 ? 1 : last + 1));
}

void SvFilterResultsView::selectPreviousRow()
{
    if (getNumRows() <= 0)
        return;

    const auto last = table.getLastRowSelected();
    // Nothing selected, row 0 and row 1 all lead to row 0; row 3 leads to row 2.
    selectRowAlone (last <= 1 ? 0 : last - 1);
}

bool SvFilterResultsView::replayLastSelectedRow()
{
    const auto row = table.getLastRowSelected();

    if (!juce::isPositiveAndBelow (row, (int)results.size()))
        return false;

    // Tells the listeners of the item again without changing the selection or fetching any rows
    // ahead.
    callItemListeners (ItemReference::forItem (results[(size_t)row]), {});
    return true;
}

bool SvFilterResultsView::removeSelectionFromOwnCollection()
{
    if (currentPageContentUuid == nullptr || removeFromCollection == nullptr || services.collections == nullptr)
        return false;

    const auto pageUuid = currentPageContentUuid();

    if (pageUuid.isNull())
        return false;

    const auto row = services.collections->getCollectionRow (pageUuid);

    // Items may be taken out only of a collection that the user owns and that has not been
    // deleted; other pages end here.
    if (!row.has_value() || !row->owned || row->deleted)
        return false;

    const auto items = getSelectedItems (0);

    if (items.empty())
        return false;

    removeFromCollection (*row, items);
    return true;
}

void SvFilterResultsView::revealItem (const juce::Uuid& uuid)
{
    revealAction.start (uuid);
}

void SvFilterResultsView::DelayedRevealAction::start (const juce::Uuid& uuid)
{
    // A new request replaces the one still running. The item is tried at once and then at
    // intervals, because it may arrive only with a later slice of the search.
    attempts = 0;
    target = uuid;
    stopTimer();

    if (!owner.selectItem (target, 0))
        startTimer (revealIntervalMs);
}

void SvFilterResultsView::DelayedRevealAction::timerCallback()
{
    ++attempts;

    // The tick is counted before the test, so with a maximum of 10 the eleventh tick is the last.
    if (owner.selectItem (target, 0) || attempts > revealMaxAttempts)
        stopTimer();
}

//==============================================================================
int SvFilterResultsView::getNumRows()
{
    // 20 results with more to fetch make 21 rows, and the extra one has the index results.size().
    // Code that reads results by row has to check against that size, not against this number.
    return (int)results.size() + (moreResultsAvailable ? 1 : 0);
}

juce::Component* SvFilterResultsView::OpaqueRowsTable::refreshComponentForRow (int row, bool isRowSelected,
                                                                              juce::Component* existing)
{
    auto* component = juce::TableListBox::refreshComponentForRow (row, isRowSelected, existing);

    // JUCE does not paint what lies behind an opaque component, which saves work while scrolling.
    // In return paintRowBackground() has to fill the whole row.
    if (component != nullptr)
        component->setOpaque (true);

    return component;
}

void SvFilterResultsView::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    const auto colour = selected ? SvColours::searchRowBgHighlighted
                                 : (row == hoverRow ? SvColours::searchRowBgAlt : SvColours::searchRowBg);

    // The row is opaque, so what would show through a translucent row colour is painted here:
    // the list's background, and the view's beneath a translucent one.
    if (!colour.isOpaque())
    {
        const auto listColour = table.findColour (juce::ListBox::backgroundColourId);

        // Up to three layers are laid over each other: the view's colour, the list's and then the
        // row's. The lowest is needed only when the list's own colour lets it through.
        if (!listColour.isOpaque())
            g.fillAll (SvColours::searchRowBg);

        g.fillAll (listColour);
    }

    // Drawn first, so that only a translucent row colour lets the divider show.
    if (height > 30 && width > 0)
    {
        g.setColour (SvColours::searchRowDivider);
        g.fillRect (0, height - 1, width, 1);
    }

    g.setColour (colour);
    g.fillRect (0, 0, width, height);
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

    prefetchRowsAround (row);
    renderer->paintCell (g, {0, 0, width, height}, *item, columnId, false);
}

void SvFilterResultsView::prefetchRowsAround (int row)
{
    auto& cache = *renderer->performanceCache;

    // Painting and the making of cell components both come here for each cell; once the row is
    // held the call returns at once, so one pass costs one read.
    if (!juce::isPositiveAndBelow (row, (int)results.size()) || cache.holds (results[(size_t)row]))
        return;

    // The rows on screen and one either side, read together: the rest of this pass finds them
    // held. What is held is forgotten at the next turn, and a turn rarely scrolls twice, so a
    // wider margin would mostly be read for nothing (a quarter of a screen either side makes
    // every read half as long again).
    const auto* viewport = table.getViewport();
    const auto rowHeight = juce::jmax (1, table.getRowHeight());
    // A view 440 high with rows of 22 gives 21 rows per screen. With row 10 at the top of a long
    // list, rows 9 to 32 are read. A row outside that span widens it, so the row asked for is
    // always included.
    const auto perScreen = juce::jmax (1, viewport->getViewHeight() / rowHeight + 1);
    const auto margin = 1;
    const auto first = viewport->getViewPositionY() / rowHeight;
    const auto from = juce::jmax (0, juce::jmin (row, first) - margin);
    const auto to = juce::jmin ((int)results.size() - 1, juce::jmax (row, first + perScreen) + margin);

    std::vector<CloudItem> items;
    items.reserve ((size_t)(to - from + 1));

    for (int i = from; i <= to; ++i)
        items.push_back (results[(size_t)i]);

    cache.prefetch (items);
}

juce::Component* SvFilterResultsView::refreshComponentForCell (int row, int columnId, bool,
                                                               juce::Component* existing)
{
    // Only the name column of this extra row gets a button; the other cells stay empty.
    if (moreResultsAvailable && row == (int)results.size())
    {
        // The table hands over the old component, and whatever is not returned to it has to be
        // deleted here.
        delete existing;
        return columnId == nameColumnId ? new GetMoreResultsButton (*this) : nullptr;
    }

    // While the list is scrolled fast only the cells that say most get components.
    const auto wanted = !fastScroll || columnId == ResultsCellRenderer::nameColumn ||
                        columnId == ResultsCellRenderer::stateColumn ||
                        columnId == ResultsCellRenderer::waveformColumn;

    if (!wanted || !juce::isPositiveAndBelow (row, (int)results.size()))
    {
        // endFastScroll() refreshes the rows, and the cells left empty here get their components
        // then.
        delete existing;
        return nullptr;
    }

    prefetchRowsAround (row);
    // A copy, resolved once more because the library may have gained a record of the item since
    // its slice was shown. The entry in results stays as it is.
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
        // The first selection after a search marks it as used; later ones are not reported, and
        // the destructor does not report it as abandoned.
        postUsageEvent ("search_used");
        searchUnused = false;
    }

    const auto row = table.getSelectedRow();

    if (table.getNumSelectedRows() == 1 && juce::isPositiveAndBelow (row, (int)results.size()))
    {
        auto& state = prefetchState;
        // The distance from the row selected before tells walking from jumping: 1 for down, -1 for
        // up.
        state.step = row - state.lastRow;
        state.lastRow = row;
        state.rowCount = (int)results.size();

        // Walking the list row by row fetches the rows ahead; a jump fetches nothing.
        std::vector<ItemReference> prefetch;

        // Going from row 4 to row 5 with a count of 3 hands over rows 6, 7 and 8; going up to row
        // 3 would give 2, 1 and 0. Rows beyond either end are left out.
        if ((state.step == 1 || state.step == -1) && juce::isPositiveAndBelow (row + state.step, state.rowCount))
            for (int i = 1; i <= state.count; ++i)
                if (const auto next = row + i * state.step; juce::isPositiveAndBelow (next, (int)results.size()))
                    prefetch.push_back (ItemReference::forItem (results[(size_t)next]));

        const auto item = libraryRecordFor (results[(size_t)row]);
        callItemListeners (ItemReference::forItem (item), prefetch);

        if (services.history != nullptr && item.isValid())
            services.history->add (CloudItem::collectInfo (item));

        // Clicks that arrive with this change must not play the item a second time.
        selectionBusy = true;
        asyncCalls.callOnMessageThread ([this] { selectionBusy = false; });
    }

    // Sent for every change, also with several rows selected, where no single item is handed over
    // above. The argument is true when nothing is selected any more.
    callListeners (table.getNumSelectedRows() == 0);
}

void SvFilterResultsView::cellClicked (int row, int, const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
    {
        showContextMenu (event);
        return;
    }

    if (selectionBusy || !juce::isPositiveAndBelow (row, (int)results.size()))
        return;

    // A click on the row that is already selected changes no selection, so this call is what tells
    // the listeners of the item again.
    callItemListeners (ItemReference::forItem (results[(size_t)row]), {});
}

void SvFilterResultsView::showContextMenu (const juce::MouseEvent& event)
{
    const auto items = getSelectedItems (0);

    if (items.empty())
        return;

    showResultsContextMenu (makeMenuContext(), items, event.mods.getRawFlags(), ResultsMenuOrigin::resultsList,
                            nullptr);
}

ResultsMenuContext SvFilterResultsView::makeMenuContext() const
{
    auto context = ResultsMenuContext::fromServices (services);
    context.currentPageContentUuid = currentPageContentUuid;
    context.removeFromCollection = removeFromCollection;

    // Comes last, so that the owner sees the filled context and can add to it or replace parts of
    // it.
    if (completeMenuContext != nullptr)
        completeMenuContext (context);

    return context;
}

void SvFilterResultsView::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    if (selectionBusy || openSessionFile == nullptr || !juce::isPositiveAndBelow (row, (int)results.size()))
        return;

    const auto& item = results[(size_t)row];

    if (item.isNull() || item.getFileExtension() != "svsession")
        return;

    // The attribute names a file to open in place of the item's own; without it the item's own
    // file is used.
    const auto donor = item.getAttribute ("_donorFile");
    const auto file = donor.isNotEmpty() ? juce::File (donor) : item.getFile();

    if (file != juce::File())
        openSessionFile (file);
}

void SvFilterResultsView::deleteKeyPressed (int)
{
    removeSelectionFromOwnCollection();
}

bool SvFilterResultsView::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Keys that reach the table come here because the view is its key listener; both ways lead to
    // the same handling.
    return keyPressed (key);
}

bool SvFilterResultsView::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Keys with a modifier are left to the list and to the commands.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    // Up and down are the view's commands rather than the list's own moves: down with nothing
    // selected starts at the second row.
    if (key.isKeyCode (juce::KeyPress::downKey))
    {
        selectNextRow();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::upKey))
    {
        selectPreviousRow();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::rightKey))
    {
        replayLastSelectedRow();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::backspaceKey) || key.isKeyCode (juce::KeyPress::deleteKey))
    {
        removeSelectionFromOwnCollection();
        return true; // the list would otherwise report the same key once more
    }

    return false;
}

void SvFilterResultsView::listWasScrolled()
{
    // The list also reports refreshes and layouts as scrolls: only a move of the rows counts.
    const auto position = table.getViewport()->getViewPosition();

    if (refreshingRows || position == lastScrollPosition)
        return;

    // The rows moved, so other items are visible and have to be watched.
    lastScrollPosition = position;
    renewWatchedItems();

    if (!fastScroll && ++scrollCount >= fastScrollEventCount)
        fastScroll = true;

    // Every move starts this timer again, so fast mode ends only after a pause of fastScrollEndMs.
    // The waveform timer works the same way and fetches nothing while the list is still moving.
    startTimer (fastScrollTimer, fastScrollEndMs);
    startTimer (waveformPrefetchTimer, waveformPrefetchDelayMs);
}

void SvFilterResultsView::endFastScroll()
{
    stopTimer (fastScrollTimer);

    if (!fastScroll)
        return;

    fastScroll = false;
    scrollCount = 0;
    // Makes the cell components that refreshComponentForCell() left out during the fast scroll, so
    // fastScroll has to be false before this.
    refreshRows();
    repaint();
}

void SvFilterResultsView::timerCallback (int timerId)
{
    if (timerId == fastScrollTimer)
    {
        if (fastScroll)
            endFastScroll();
    }
    else if (timerId == waveformPrefetchTimer)
    {
        // A JUCE timer repeats until it is stopped, and one fetch per start is wanted.
        stopTimer (waveformPrefetchTimer);
        prefetchWaveforms();
    }
    else if (timerId == resultsSliceTimer)
    {
        stopTimer (resultsSliceTimer);

        // The completion of a search gets a turn of its own after the last slice.
        if (incoming.empty() && completionPending)
        {
            completionPending = false;
            completeSearch();
        }
        else
        {
            showNextSlice();
        }
    }
}

void SvFilterResultsView::prefetchWaveforms()
{
    const auto* viewport = table.getViewport();
    const auto rowHeight = juce::jmax (1, table.getRowHeight());
    const auto bottom = viewport->getViewPositionY() + viewport->getViewHeight() - 1;
    const auto last = results.empty() || viewport->getViewHeight() <= 0
                          ? -1
                          : juce::jmin (getNumRows() - 1, bottom / rowHeight);

    // prefetchMark is the last visible row at the latest fetch, and a new one waits until the view
    // is more than 16 rows further down. From a mark of 10, row 26 fetches nothing and row 27
    // does. Scrolling up only lowers the mark.
    if (last - prefetchMark <= 16)
    {
        if (last < prefetchMark)
            prefetchMark = last;

        return;
    }

    const auto size = (int)results.size();

    if (auto* cache = services.waveformPreviewCache)
    {
        // Starts after the rows the last fetch has covered. Were waveformPrefetchRows 50, a mark
        // of 10 and a last visible row of 30 would ask for rows 60 to 79, as those up to 59 were
        // asked for before.
        for (int i = juce::jmax (last + 1, prefetchMark + waveformPrefetchRows);
             i < juce::jmin (last + waveformPrefetchRows, size); ++i)
        {
            const auto& item = results[(size_t)i];

            if (item.isNull())
                continue;

            juce::MemoryBlock hash;
            hash.loadFromHexString (item.getAttribute ("fingerprint"));

            // An item without a fingerprint gives an empty hash and cannot be asked for.
            if (hash.getSize() > 0)
                cache->requestPreview (item, hash);
        }
    }

    // The mark moves only when the whole span lay within the list. Near the end it stays, so that
    // rows still to arrive are asked for later.
    if (last + waveformPrefetchRows < size)
        prefetchMark = last;
}

//==============================================================================
void SvFilterResultsView::updateHoverRow (const juce::MouseEvent& event)
{
    const auto position = event.getEventRelativeTo (&table).getPosition();
    const auto* viewport = table.getViewport();
    const auto rowHeight = juce::jmax (1, table.getRowHeight());
    auto row = -1;

    // The header lies above the viewport, so a position over it belongs to no row.
    if (juce::isPositiveAndBelow (position.x, table.getWidth()) && position.y >= viewport->getY())
    {
        // With the view scrolled to 220, the viewport at y 24, the mouse at 50 and rows of 22,
        // this is 246 / 22, row 11.
        row = (viewport->getViewPositionY() + position.y - viewport->getY()) / rowHeight;

        if (row >= getNumRows())
            row = -1;
    }

    if (row != hoverRow)
    {
        // Repaints only when the row has changed, as this runs for every mouse move over the
        // table.
        hoverRow = row;
        table.repaint();
    }
}

void SvFilterResultsView::mouseMove (const juce::MouseEvent& event)
{
    updateHoverRow (event);
}

void SvFilterResultsView::mouseExit (const juce::MouseEvent& event)
{
    updateHoverRow (event);
    repaint();
}

bool SvFilterResultsView::isOverTableHeader() const
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumMouseSources(); ++i)
    {
        auto* source = desktop.getMouseSource (i);

        // A mouse counts only while it drags; touch and pen count at any time.
        if (source == nullptr || !(source->isDragging() || source->isTouch() || source->isPen()))
            continue;

        if (auto* under = source->getComponentUnderMouse())
            if (under == &table.getHeader() || table.getHeader().isParentOf (under))
                return true;
    }

    return false;
}

bool SvFilterResultsView::isOutsideAllWindows (juce::Point<int> screenPosition)
{
    auto& desktop = juce::Desktop::getInstance();

    // Goes through the program's own windows on the desktop. Only visible ones count, so a hidden
    // window does not pass for a place to drop.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing() &&
                                                     window->getScreenBounds().contains (screenPosition))
            return false;

    return true;
}

void SvFilterResultsView::mouseDown (const juce::MouseEvent&)
{
    dragging = false;
    externalDrag = false;
    outsideSince = 0;
}

void SvFilterResultsView::mouseDrag (const juce::MouseEvent& event)
{
    // Dragging in the header moves or resizes columns and must not carry the selected items along.
    if (isOverTableHeader())
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (!dragging)
    {
        // A small movement during a click must not start a drag; the distance is measured from
        // where the button went down.
        const auto distance = juce::roundToInt (event.mouseDownPosition.getDistanceFrom (event.position));

        if (!isEnabled() || distance <= dragStartDistance || event.mods.isRightButtonDown() ||
            table.getNumSelectedRows() == 0 || (container != nullptr && container->isDragAndDropActive()))
            return;

        dragging = true;

        if (container != nullptr)
        {
            int x = 0, y = 0;
            const auto image = table.createSnapshotOfRows (table.getSelectedRows(), x, y);
            // The image's place in the table less the mouse's place there. With the image at (0,
            // 44) and the mouse at (30, 50) the offset is (-30, -6), so the image stays under the
            // cursor where the rows were.
            const auto imageOffset = juce::Point<int> (x, y) - event.getEventRelativeTo (&table).getPosition();
            container->startDragging ("cloudItemSelection", &table, juce::ScaledImage (image), true, &imageOffset,
                                      &event.source);
        }

        // This event only starts the drag inside the program; whether it goes to another
        // application is decided by the next ones.
        return;
    }

    if (!externalDrag)
    {
        const auto now = juce::Time::currentTimeMillis();

        // outsideSince holds the time the pointer left the windows and 0 while it is inside.
        // Coming back sets it to 0, so only an unbroken stay outside counts towards the export.
        if (isOutsideAllWindows (event.getScreenPosition()))
        {
            if (outsideSince == 0)
                outsideSince = now;
        }
        else
        {
            outsideSince = 0;
        }

        // Ctrl or Alt start the export at once. After that the drag stays external until the
        // button is released.
        if (event.mods.isCtrlDown() || event.mods.isAltDown() ||
            (outsideSince != 0 && now - outsideSince > exportAfterOutsideMs))
            externalDrag = true;
    }

    if (externalDrag)
    {
        // The files go to the other application; the drag image inside ours goes.
        if (container != nullptr && container->isDragAndDropActive())
            container->setCurrentDragImage (juce::ScaledImage());

        auto* source = event.eventComponent;
        // The view also hears the mouse events of the table's header and scroll bars; a drag begun
        // there exports no files.
        const auto fromHeaderOrBar = source != nullptr &&
                                     (source == &table.getHeader() || table.getHeader().isParentOf (source) ||
                                      dynamic_cast<juce::ScrollBar*> (source) != nullptr);

        if (!fromHeaderOrBar)
            dragExport.handleDrag (getSelectedItems (0), event);
    }
}

void SvFilterResultsView::mouseUp (const juce::MouseEvent& event)
{
    // Another application may have come to the front during the drag, so the export is told of the
    // release in that case too, even if it was not marked external.
    if (externalDrag || (dragging && !juce::Process::isForegroundProcess()))
        dragExport.mouseUp (event);

    dragging = false;
    externalDrag = false;
    outsideSince = 0;
}

//==============================================================================
void SvFilterResultsView::setNextCommandTarget (juce::ApplicationCommandTarget* target)
{
    if (commands != nullptr)
        commands->setNextCommandTarget (target);
}

void SvFilterResultsView::registerCommands()
{
    if (services.commandManager == nullptr)
        return;

    commands = std::make_unique<ApplicationCommands> (*services.commandManager, "SEARCH RESULTS");
    commands->addCommand (randomizeCommand, "Randomize search results", nullptr, [this] { randomizeResults(); },
                          'r', juce::ModifierKeys::commandModifier);

    // The command exists only where double-height rows are allowed, and wantsDetailedRows()
    // applies the same condition.
    if (options.detailedRowsAllowed)
    {
        commands->addCommand (detailedResultsCommand, "Show detailed results", nullptr,
                              [this] { toggleDetailedRows(); });
        commands->setTicked (detailedResultsCommand, wantsDetailedRows());
    }

    commands->addCommand (productResultsCommand, "Show product results", nullptr,
                          [this] { toggleProductResults(); });
    commands->setTicked (productResultsCommand, productResults);
    commands->addCommand (selectNextCommand, "Select next item", nullptr, [this] { selectNextRow(); },
                          juce::KeyPress::downKey);
    commands->addCommand (selectPreviousCommand, "Select previous item", nullptr,
                          [this] { selectPreviousRow(); }, juce::KeyPress::upKey);
}

void SvFilterResultsView::toggleDetailedRows()
{
    const auto detailed = !wantsDetailedRows();
    getOptions().setValue (SettingsKeys::double_height_rows, detailed);

    if (commands != nullptr)
        commands->setTicked (detailedResultsCommand, detailed);

    // Changes the rows as well: resized() compares the option with headerState and, on a
    // difference, sets the row height and builds a new header.
    resized();
}

void SvFilterResultsView::toggleProductResults()
{
    productResults = !productResults;
    getOptions().setValue (SettingsKeys::show_product_search_results, productResults);

    if (commands != nullptr)
        commands->setTicked (productResultsCommand, productResults);

    resized();
}

//==============================================================================
void SvFilterResultsView::resized()
{
    if (getWidth() > 0 && getHeight() > 0)
    {
        const auto* top = getTopLevelComponent();
        // The narrow layout depends on the width of the whole window, not of this view. It is
        // decided only once the view has a size.
        const HeaderState wanted{top->getWidth() < 700, wantsDetailedRows()};

        // This function is also called at the start and end of each search, so the header is built
        // anew only when the layout really differs.
        if (wanted.compact != headerState.compact || wanted.detailedRows != headerState.detailedRows)
        {
            const auto rowsChanged = wanted.detailedRows != headerState.detailedRows;
            // Stored before the two calls below, because both read it.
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
    g.fillAll (SvColours::searchRowBg);
}

SvFilterResultsView::MessageLayout SvFilterResultsView::layOutPageMessage (int width, int height, bool hasIcon)
{
    // The block is 330 x 80 and centred. In 800 x 600 it starts at (235, 260), with an icon of 80,
    // a gap of 10 and a text 240 wide from x = 325; without an icon the text takes the full 330.
    const auto top = (height - 80) / 2;
    const auto left = (width - 330) / 2;

    if (!hasIcon)
        return {{}, {left, top, 330, 80}};

    return {{left, top, 80, 80}, {left + 90, top, 240, 80}};
}

void SvFilterResultsView::paintOverChildren (juce::Graphics& g)
{
    // The message shows while the list is empty or while the table is hidden to wait for a sort,
    // even if rows have already arrived.
    if (table.isVisible() && !results.empty())
        return;

    if (message.text.isEmpty())
        return;

    const auto hasIcon = message.iconCode != -1;
    const auto layout = layOutPageMessage (getWidth(), getHeight(), hasIcon);

    if (hasIcon)
        drawIconFontGlyphAtSize (g, message.iconCode, layout.icon.toFloat(), SvColours::accent);

    juce::AttributedString text;
    text.append (message.text, juce::Font (15.0f), SvColours::searchRowTextFg);
    text.setJustification (hasIcon ? juce::Justification::centredLeft : juce::Justification::centred);
    text.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout textLayout;
    textLayout.createLayout (text, (float)layout.text.getWidth());
    const auto textHeight = textLayout.getHeight();
    // A text higher than the 80 of its box makes the box grow evenly up and down around its
    // centre, so that it is not cut.
    textLayout.draw (g, layout.text.toFloat().withSizeKeepingCentre ((float)layout.text.getWidth(),
                                                                     juce::jmax (textHeight, (float)layout.text.getHeight())));
}
