/*
 * Shows the contents of one pack or collection as a page: a header above a searchable list, and a
 * warning banner for shared collections that hold user files. A collection present on this machine
 * is read from its own database; anything else is downloaded on the page's thread into an
 * in-memory database that the list searches. Both ways end in handleAsyncUpdate() on the message
 * thread, which starts the first search. After that, bus messages about the page's own collection
 * refresh the header, the list and the banner. Teardown has two steps: prepareForDeletion()
 * detaches the page and signals the thread without waiting, and the destructor waits for the
 * thread before it frees what the thread uses.
 */
#include "sv_product_content_browser.h"

#include <api/product_information_database.h>
#include <browser/sv_view_stack.h>
#include <browser/sv_workspace_data.h>
#include <collections/sv_collections.h>
#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <network/curl_worker_thread.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <sync/cloud_item_inbound_synchroniser.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_page_painters.h>

#include <cmath>
#include <cstdio>

const juce::Uuid SvProductContentBrowser::instrumentContentTag ("3ad1b8df-d05b-4193-88ff-c5c14722f269");

namespace
{
using Record = AdvancedProductDatabase::Record;

/** Ends a download that was asked to stop, from inside it. */
struct DownloadStopped
{
};
} // namespace

//==============================================================================
SvProductContentBrowser::SvProductContentBrowser (const SystemContext& servicesToUse,
                                                  std::function<void()> clearPlayer, const ContentKey& keyToShow,
                                                  ViewStack& stack, int seed)
    : juce::Thread ("sv shop updater"),
      services (servicesToUse),
      clearAuditionPlayer (std::move (clearPlayer)),
      query (services.tagLookAndFeel, services.tagManager),
      pageStack (stack),
      key (keyToShow),
      sortSeed (seed)
{
    setName ("SvProductContentBrowser");
    // The bus is the one service the page cannot do without: it is dereferenced on the next line,
    // while the other services used here are tested for null first.
    jassert (services.messageManager != nullptr);
    auto& bus = *services.messageManager;

    // The handlers capture this and use header and resultsView without null tests. They are
    // therefore destroyed before those two, both in prepareForDeletion() and in the destructor.
    relayoutHandler = std::make_unique<SimpleHandlerNoContent<ContentHeader::RelayoutMessage>> (
        bus,
        [this]
        {
            resultsView->setVisible (header->getDisplayMode() != ContentHeader::expanded);
            resized();
            header->repaint();
        });
    deletedHandler = std::make_unique<SimpleHandler<SimpleMessageManager::Message<51, juce::Uuid>>> (
        bus,
        [this] (const juce::Uuid& collection)
        {
            // The stack deletes the page (through the garbage collector): nothing of it is
            // touched afterwards.
            if (isOwnCollectionMessage (collection))
                pageStack.removeLayer (this);
        });
    followHandler = std::make_unique<SimpleHandler<SimpleMessageManager::Message<53, juce::Uuid>>> (
        bus,
        [this] (const juce::Uuid& collection)
        {
            if (isOwnCollectionMessage (collection))
                header->refresh (false);
        });
    rowHandler = std::make_unique<SimpleHandler<SimpleMessageManager::Message<54, SvCollectionRow>>> (
        bus,
        [this] (const SvCollectionRow& row)
        {
            if (!isOwnCollectionMessage (row.id))
                return;

            collectionRowChanged (row);
            updateUserContentWarning();
        });
    itemsHandler = std::make_unique<SimpleHandler<SimpleMessageManager::Message<49, juce::Uuid>>> (
        bus,
        [this] (const juce::Uuid& collection)
        {
            if (!isOwnCollectionMessage (collection))
                return;

            // New or removed items change what a search finds and may add or remove user files, so
            // the list searches again and the banner is decided again, besides the header's
            // refresh.
            header->refresh (true);
            resultsView->runSearch (true, false, true);
            updateUserContentWarning();
        });
    syncedHandler = std::make_unique<SimpleHandler<SimpleMessageManager::Message<48, SvCollectionRow>>> (
        bus,
        [this] (const SvCollectionRow& row)
        {
            if (!isOwnCollectionMessage (row.id))
                return;

            collectionRowChanged (row);
            header->refresh (false);
            resultsView->runSearch (true, false, true);
            updateUserContentWarning();
        });

    const auto id = key.isCollection() ? ProductOrCollectionId::forCollection (key.collection)
                                       : ProductOrCollectionId::forProduct (key.productId);

    // Shares the database's value source instead of copying the record, so what
    // collectionRowChanged() writes to that source reaches everything else that refers to it. No
    // change is announced, as nothing is built yet that would need it.
    if (services.advancedProductDatabase != nullptr)
        record.setSource (services.advancedProductDatabase->getRecord (id).getSource(), juce::dontSendNotification);

    if (key.isCollection())
    {
        // Only a row that exists and is not deleted has its database opened. In the other cases
        // the pointer stays null and the collection is treated as one to download. An open here is
        // paired with releaseCollectionDatabase() in the destructor.
        if (services.collections != nullptr)
            if (const auto row = services.collections->getCollectionRow (key.collection); row && !row->deleted)
                collectionDatabase = services.collections->openCollectionDatabase (key.collection);

        sourceMode = collectionDatabase != nullptr ? localCollection : downloadedCollection;
    }
    else
    {
        // Instrument products open with this tag already set in the query, so it applies from the
        // first search on.
        if (services.productDatabase != nullptr && isInstrumentProduct (*services.productDatabase, key.productId))
            query.setTagState (instrumentContentTag, 1);

        sourceMode = downloadedProduct;
    }

    if (sourceMode == localCollection)
    {
        databaseInUse = collectionDatabase;
    }
    else
    {
        // One in-memory database that the download's thread and the message thread share: what
        // the download writes is what the list searches.
        // It takes no item notifier: a closed page may wait in the garbage collector beyond the
        // services, and its database must not reach back into them as it goes.
        pageDatabase = std::make_unique<LocalSampleDatabase> (juce::File(), juce::File(), nullptr, false,
                                                              services.messageManager, nullptr);
        // A plain pointer that owns nothing: the memory belongs either to pageDatabase or to the
        // collections helper. All later code goes through it, so it need not know which of the two
        // is in use.
        databaseInUse = pageDatabase.get();

        // Without an API client there is no synchroniser. The thread still starts, finds nothing
        // to do and ends the loading in the usual way, with an empty database.
        if (services.apiClient != nullptr)
        {
            CloudItemInboundSynchroniser::Services download;
            download.database = pageDatabase.get();
            download.api = services.apiClient;
            download.shouldStop = [this] { return threadShouldExit(); };
            download.beforeRetry = [this]
            {
                // Called by the download on its own thread, so the pause holds up neither painting
                // nor input.
                wait (retryPauseMs);

                // The download asks the service again after this without looking at the stop
                // test; a page that is going must not, since the client may be going too.
                if (threadShouldExit())
                    throw DownloadStopped();
            };
            synchroniser = std::make_unique<CloudItemInboundSynchroniser> (std::move (download));
        }
    }

    // The source is filled with raw pointers to the page's own members and database. The list and
    // the header built from it must go before those do, which the order of the resets in the
    // destructor ensures.
    resultsSource.database = databaseInUse;
    resultsSource.pageKind = key.isCollection() ? PageSearchContext::collectionPage : PageSearchContext::packPage;
    resultsSource.collectionId = key.collection;
    resultsSource.productId = key.productId;
    resultsSource.services = &services;
    resultsSource.query = &query;
    resultsSource.availableTags = &tagStateCache;

    SvFilterResultsView::Options options;
    // The caller supplies the seed, and describeSource() writes the list's seed into the page's
    // address, so a random order can be named again later.
    options.randomSeed = (juce::uint32)sortSeed;
    options.audioOnlyFilter = !key.isCollection();
    // The list must not search by itself yet, as the database may still be filling.
    // handleAsyncUpdate() starts the first search once loading has ended.
    options.autoSearch = false;
    options.detailedRowsAllowed = true;
    resultsView = std::make_unique<SvFilterResultsView> (services, resultsSource, pageStack.getHeight(), options);
    addAndMakeVisible (*resultsView);

    // A pack-only row of a content page (a pack's or a collection's) offers its pack without a way
    // to the pack's page: the rows are on a page of their own already.
    resultsView->getRenderer().cellActions.isInsideProductPage = [] (juce::Component& cell)
    { return cell.findParentComponentOfClass<SvProductContentBrowser>() != nullptr; };
    setForwardedSource (resultsView.get());

    // Built after the list because it is handed a pointer to it. For the same reason it is
    // destroyed first.
    if (key.isCollection())
        header = std::make_unique<CollectionContentHeader> (services, resultsSource, record, pageStack,
                                                            resultsView.get(), databaseInUse);
    else
        header = std::make_unique<ProductContentHeader> (services, resultsSource, record, pageStack,
                                                         resultsView.get());

    addAndMakeVisible (*header);

    banner = std::make_unique<CollectionHasUserContentWarning> (*this);
    // Added hidden: resized() shows it when updateUserContentWarning() has found it wanted.
    addChildComponent (*banner);

    loadReelLogo (*this);

    if (clearAuditionPlayer != nullptr)
        clearAuditionPlayer();

    databaseInUse->getChildInfo().addListener (this);
    refreshAvailableTags();

    if (sourceMode == localCollection)
    {
        // Nothing to download, so no thread is started. The call is still deferred, which lets the
        // constructor finish first and gives both kinds of page the same end of loading.
        triggerAsyncUpdate();
    }
    else
    {
        startThread();
        // The timer only drives the spinner; handleAsyncUpdate() stops it.
        startTimer (spinnerIntervalMs);
    }
}

// Works whether or not prepareForDeletion() ran before. If it did, the handlers, the header and
// the list are already gone and resetting them again does nothing.
SvProductContentBrowser::~SvProductContentBrowser()
{
    if (!preparedForDeletion)
    {
        prepareForDeletion();

        // prepareForDeletion() only signals the thread. run() may still be writing to pageDatabase
        // through the synchroniser, so nothing it uses may be freed until it has returned.
        while (isThreadRunning())
            juce::Thread::sleep (2);
    }

    stopThreadOrCrash (*this);
    stopTimer();
    // Must follow the end of the thread: run() finishes by triggering an update, and one triggered
    // after this call would arrive at a deleted page.
    cancelPendingUpdate();

    setForwardedSource (nullptr);

    relayoutHandler.reset();
    deletedHandler.reset();
    followHandler.reset();
    rowHandler.reset();
    itemsHandler.reset();
    syncedHandler.reset();

    // Users go before what they use: the header points to the list, both read the database, and
    // the synchroniser holds a raw pointer to pageDatabase.
    banner.reset();
    header.reset();
    resultsView.reset();
    synchroniser.reset();
    pageDatabase.reset();

    // Gives back what the constructor opened. This comes last, after everything that could still
    // read the collection's database has gone.
    if (collectionDatabase != nullptr && services.collections != nullptr)
        services.collections->releaseCollectionDatabase (key.collection);
}

//==============================================================================
bool SvProductContentBrowser::isInstrumentProduct (ProductInformationDatabase& catalogue, int productId)
{
    const ProductInfo product (productId, catalogue);

    if (ProductContentHeader::isInstrumentContent (product))
        return true;

    // Tried only when the product's own data does not say so. The title must start with one of the
    // two phrases, in any case; a phrase further along does not count.
    const auto title = product.getProductTitle();
    return title.startsWithIgnoreCase ("sonivault drum") || title.startsWithIgnoreCase ("sonivault play");
}

// Tells a filled database from an empty one. With a valid root, a count of 1 gives false and a
// count of 2 gives true; without a root, a single row is enough.
bool SvProductContentBrowser::holdsItems (LocalSampleDatabase& database)
{
    // The count includes the root row that every database has from its creation: an empty
    // download leaves exactly that one.
    const auto rootRows = database.getRoot().isValid() ? 1 : 0;
    return database.getItemCount() > rootRows;
}

// The bus delivers messages about every collection to every page, so each handler filters with
// this. A pack page answers false whatever its key holds as collection.
bool SvProductContentBrowser::isOwnCollectionMessage (const juce::Uuid& collection) const
{
    return key.isCollection() && collection == key.collection;
}

//==============================================================================
void SvProductContentBrowser::selectItemWhenLoaded (const juce::Uuid& item, int selectionFlags)
{
    // Remembers one item only: a second call before loading ends replaces the first. While
    // loading, handleAsyncUpdate() picks it up; afterwards it is handled at once.
    pendingItem = item;
    pendingSelectionFlags = selectionFlags;
    selectionPending = true;

    if (!loading)
        selectPendingItem();
}

void SvProductContentBrowser::selectPendingItem()
{
    // Cleared first, so each request is handed to the list once. From then on the list does the
    // waiting.
    selectionPending = false;
    // Retried every 500 ms by the list until the item is listed.
    resultsView->revealItem (pendingItem);
}

void SvProductContentBrowser::setInitialScrollProportion (double proportion)
{
    resultsView->setScrollProportion (proportion);
}

void SvProductContentBrowser::setNextCommandTarget (juce::ApplicationCommandTarget* target)
{
    resultsView->setNextCommandTarget (target);
}

//==============================================================================
void SvProductContentBrowser::run()
{
    // Declared outside the try block, so its destructor runs at the very end of the thread's work,
    // whether the download finished, was stopped or threw.
    const ConnectionRetirer retirer (databaseInUse->getDb());

    // Runs on the page's thread and touches only the key, the mode, the synchroniser and the
    // database. prepareForDeletion() leaves these four in place, and that has to stay so as long
    // as it does not wait for the thread.
    try
    {
        if (sourceMode != localCollection && synchroniser != nullptr)
            synchroniser->syncProductOrCollectionContent (
                key.isCollection() ? ProductOrCollectionId::forCollection (key.collection)
                                   : ProductOrCollectionId::forProduct (key.productId));
    }
    catch (const DownloadStopped&)
    {
    }
    catch (...)
    {
        // The download reports its own failures; loading still ends.
    }

    // Reached after success, stop and failure alike, and carries control to the message thread. No
    // result is passed along: handleAsyncUpdate() judges the outcome by whether the database holds
    // items.
    triggerAsyncUpdate();
}

void SvProductContentBrowser::handleAsyncUpdate()
{
    loading = false;
    stopTimer();

    // An update that was already queued can arrive after prepareForDeletion(), when header and
    // resultsView are null. Everything below would dereference them.
    if (preparedForDeletion)
        return;

    repaint();

    // An empty database ends the loading here: the failure is logged, no search starts and the
    // header is not told that content arrived.
    if (!holdsItems (*databaseInUse))
    {
        SV_LOG_EVENT ({}, Criticality::error, downloadFailedMessage).post();
        return;
    }

    if (header->getDisplayMode() == ContentHeader::expanded)
        resultsView->setVisible (false);

    updateUserContentWarning();

    if (selectionPending)
        selectPendingItem();

    resultsView->startSearching();
    header->contentLoaded();

    // The download's items are in: their tags are read now (while the search runs on its
    // thread) rather than when the child-info cache gets round to announcing the new counts, a
    // second or two later.
    if (sourceMode != localCollection)
    {
        refreshAvailableTags();

        // A header may have no tag bar. Where there is one, its tags are rebuilt from the cache
        // refreshed just above and then laid out, in that order.
        if (auto* tagBar = header->getTagBar())
        {
            tagBar->rebuildTags();
            tagBar->resized();
        }
    }
}

void SvProductContentBrowser::timerCallback()
{
    // Invalidates only the square around the spinner instead of the page. The turn itself happens
    // in paintOverChildren().
    if (loading && resultsView != nullptr)
        repaint (spinnerArea (spinnerRepaintSize));
}

void SvProductContentBrowser::childInfoChanged()
{
    refreshAvailableTags();
}

void SvProductContentBrowser::refreshAvailableTags()
{
    // Built anew each time rather than updated, so a tag whose last item went drops out. Without a
    // tag manager the set stays empty and no tag counts as available.
    std::set<juce::Uuid> present;

    if (services.tagManager != nullptr)
        for (const auto& [tag, count] : databaseInUse->getTagIdsForItems (*services.tagManager, false))
            if (count > 0)
                present.insert (tag);

    tagStateCache.setAvailableTags (present);
}

//==============================================================================
void SvProductContentBrowser::updateUserContentWarning()
{
    // Decides whether the banner is wanted: the collection is shared in some way (any state but 0)
    // and holds at least one user file. Both halves can change while the page is open, hence the
    // calls after each row, item or sync message.
    if (!key.isCollection())
        return;

    const auto copy = record.get();
    const auto wanted = copy.shared != 0 && databaseInUse->countUserContentFiles() > 0;

    // Lays out only when the answer changes. close() also clears bannerWanted, so the next call
    // that still finds the banner wanted brings it back.
    if (wanted != bannerWanted)
    {
        bannerWanted = wanted;
        resized();
    }
}

void SvProductContentBrowser::collectionRowChanged (const SvCollectionRow& row)
{
    // Writes through the shared source before the refresh, so the header reads the new row. The
    // message then tells the rest of the browser that a page changed, its title perhaps included.
    record.getSource()->setValue (Record (row));
    header->refresh (false);

    if (services.messageManager != nullptr)
        services.messageManager->post<ViewStack::PagesChangedMessage>();
}

//==============================================================================
juce::String SvProductContentBrowser::getTitle()
{
    return record.get().title;
}

void SvProductContentBrowser::addToWorkspace (WorkspaceData& workspace)
{
    workspace.addUrl (describeSource());
}

void SvProductContentBrowser::setShowing (bool isShowing)
{
    resultsView->setShowing (isShowing);
}

juce::String SvProductContentBrowser::describeSource() const
{
    // Without a viewport all three measures are 0, and the address is then written without a
    // scroll position.
    auto* viewport = resultsView->getTable().getViewport();
    auto* content = viewport != nullptr ? viewport->getViewedComponent() : nullptr;

    return describeSource (key, resultsView->getRandomSeed(), content != nullptr ? content->getHeight() : 0,
                           viewport != nullptr ? viewport->getViewHeight() : 0,
                           viewport != nullptr ? viewport->getViewPositionY() : 0);
}

// Builds the page's address from plain values, so it needs no live page. With a content height of
// 1000, a visible height of 600 and a view at 100, the range is 400 and the text ends in
// "&verticalPosition=0.25". A list at its top, or one that fits its view, gets no position.
juce::String SvProductContentBrowser::describeSource (const ContentKey& content, juce::uint32 seed, int contentHeight,
                                                      int visibleHeight, int viewY)
{
    auto text = juce::String ("sonivault") + "://" +
                (content.isCollection() ? "collection/" + content.collection.toDashedString()
                                    : "product/" + juce::String (content.productId));
    text << "?sortSeed=" << juce::String ((juce::int64)seed);

    if (contentHeight > visibleHeight && viewY > 0)
    {
        const auto range = contentHeight - visibleHeight;
        const auto proportion = range < 1 ? 0.0 : viewY / (double)range;
        char number[40];
        // Seventeen significant digits let a double be read back exactly, and the longest such
        // text fits easily in the 40 characters.
        std::snprintf (number, sizeof (number), "%.17g", proportion);
        text << "&verticalPosition=" << number;
    }

    return text;
}

//==============================================================================
void SvProductContentBrowser::prepareForDeletion()
{
    // Set before anything is taken apart: it makes a late handleAsyncUpdate() return early and
    // keeps the destructor from running this method again.
    preparedForDeletion = true;
    pageStack.getSidebarManager().removeSidebar ("product");
    setVisible (false);
    signalThreadShouldExit();

    // A transfer that is waiting for the service ends now, not when the service answers.
    if (isThreadRunning())
        if (auto* transfers = CurlWorkerThread::getInstanceWithoutCreating())
            if (auto id = getThreadId())
                transfers->cancelRequestsFor (id);

    // Nothing reaches the page any more while it waits to go. The header hands its buy panel to
    // the garbage collector as it goes, so it goes now: the collector may delete this page later
    // while it is itself going, when it takes no more objects.
    stopTimer();
    // The handlers go before the header and the list, so no message can reach a callback whose
    // targets are gone.
    relayoutHandler.reset();
    deletedHandler.reset();
    followHandler.reset();
    rowHandler.reset();
    itemsHandler.reset();
    syncedHandler.reset();

    if (header != nullptr)
    {
        removeChildComponent (header.get());
        header.reset();
    }

    // What watches the services goes too, for the same reason; the thread keeps only the page's
    // own database and download.
    databaseInUse->getChildInfo().removeListener (this);
    // The page forwards to the list through a raw pointer, which has to be cleared before the list
    // is deleted below.
    setForwardedSource (nullptr);

    if (resultsView != nullptr)
    {
        removeChildComponent (resultsView.get());
        resultsView.reset();
    }
}

//==============================================================================
int SvProductContentBrowser::getWindowWidth() const
{
    // Compactness depends on the whole window, not on the page: a narrow page in a wide window
    // keeps its header. The page's own top-level component stands in when the main content is not
    // there.
    const juce::Component* main = services.mainContentComponent.getComponent();
    const auto* top = main != nullptr ? main->getTopLevelComponent() : getTopLevelComponent();
    return top != nullptr ? top->getWidth() : getWidth();
}

// Works out the layout from numbers alone and touches no component; resized() applies the result.
// A compact window takes precedence over an expanded header, and an expanded header over the
// banner.
SvProductContentBrowser::Layout SvProductContentBrowser::computeLayout (int w, int h, int windowWidth,
                                                                        bool headerExpanded, bool withBanner)
{
    Layout layout;
    // Limited to the page's height. In a page shorter than the banner, the banner takes all of h
    // in the normal layout, and header and list get a height of 0 rather than a negative one.
    const auto bannerSize = juce::jmin (h, bannerHeight);

    if (windowWidth < compactWindowWidth)
    {
        // The list keeps the full height here, so the banner covers its lowest rows instead of
        // shortening it. This is why resized() brings the banner to the front. A window of exactly
        // compactWindowWidth is not compact.
        layout.resultsVisible = true;
        layout.results = {0, 0, w, h};
        layout.bannerVisible = withBanner;

        if (withBanner)
            layout.banner = {0, h - bannerSize, w, bannerSize};

        return layout;
    }

    layout.headerVisible = true;

    if (headerExpanded)
    {
        // The header takes the whole page and neither list nor banner shows. bannerWanted is
        // untouched, so the banner returns when the header collapses.
        layout.header = {0, 0, w, h};
        return layout;
    }

    auto rest = h;

    if (withBanner)
    {
        layout.bannerVisible = true;
        rest = h - bannerSize;
        layout.banner = {0, rest, w, bannerSize};
    }

    // Judged by the height left after the banner, so the banner's appearance alone can turn a
    // large header into a small one.
    layout.headerLarge = rest > largeHeaderThreshold;
    const auto headerHeight = juce::jmin (rest, layout.headerLarge ? largeHeaderHeight : smallHeaderHeight);
    layout.header = {0, 0, w, headerHeight};
    layout.resultsVisible = true;
    layout.results = {0, headerHeight, w, rest - headerHeight};
    return layout;
}

void SvProductContentBrowser::resized()
{
    const juce::ScopedLock sl (layoutLock);

    // A layout can be asked for while the constructor is still building the children, or after
    // prepareForDeletion() has removed the header and the list.
    if (header == nullptr || resultsView == nullptr || banner == nullptr)
        return;

    const auto layout = computeLayout (getWidth(), getHeight(), getWindowWidth(),
                                       header->getDisplayMode() == ContentHeader::expanded, bannerWanted);

    header->setVisible (layout.headerVisible);

    if (layout.headerVisible)
    {
        // Only the normal layout decides the header's size; an expanded header keeps the flag it
        // collapses back to.
        if (header->getDisplayMode() != ContentHeader::expanded)
            header->setLarge (layout.headerLarge);

        header->setBounds (layout.header);
        // setBounds() calls resized() only when the size changes. The header's mode or large flag
        // can change within the same bounds, so it is laid out explicitly.
        header->resized();
    }

    resultsView->setVisible (layout.resultsVisible);

    if (layout.resultsVisible)
        resultsView->setBounds (layout.results);

    banner->setVisible (layout.bannerVisible);

    if (layout.bannerVisible)
    {
        banner->setBounds (layout.banner);
        banner->toFront (false);
    }
}

void SvProductContentBrowser::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::explorePageReelIconFg);
    paintPageBackground (getReelLogo(), g, getWidth());
    g.fillAll (SvColours::collectionSearchReelHeaderFg.withAlpha ((juce::uint8)115));

    // The notice stands in for a hidden list. An expanded header hides the list as well, but
    // covers the page itself, so that case is left out.
    if (header != nullptr && resultsView != nullptr && !resultsView->isVisible()
        && header->getDisplayMode() != ContentHeader::expanded)
    {
        g.setColour (SvColours::searchRowTextFg.withAlpha ((juce::uint8)128));
        g.setFont (juce::Font (24.0f, juce::Font::bold));
        g.drawText ("downloading...", getLocalBounds(), juce::Justification::centred, false);
    }
}

juce::Rectangle<int> SvProductContentBrowser::spinnerArea (int size) const
{
    // Centred on the list, not the page, so the spinner stays clear of the header's share.
    // resultsView must exist; both callers test it first.
    return juce::Rectangle<int> (size, size).withCentre (resultsView->getBounds().getCentre());
}

void SvProductContentBrowser::paintOverChildren (juce::Graphics& g)
{
    if (!loading || resultsView == nullptr)
        return;

    const auto square = spinnerArea (100).toFloat();
    // Insets of 35 on each side of the 100 pixel square leave 30 for the spinner. The arc's radius
    // is 30 / 2 - 2 = 13, and half of the 3 pixel stroke brings it to 14.5, just inside the box.
    const juce::Rectangle<float> spinner (square.getX() + 35.0f, square.getY() + 35.0f, 30.0f, 30.0f);

    juce::Path arc;
    arc.addCentredArc (spinner.getCentreX(), spinner.getCentreY(), spinner.getWidth() * 0.5f - 2.0f,
                       spinner.getHeight() * 0.5f - 2.0f, spinnerAngle, 0.0f,
                       juce::MathConstants<float>::pi * 1.5f, true);
    g.setColour (SvColours::searchRowTextFg);
    g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The turn the next paint shows.
    spinnerAngle += 0.1f;

    // Keeps the angle from growing without end: at 0.05 it becomes about -6.23, which looks the
    // same. With 0.1 per paint a full turn takes about 63 paints, so the speed follows the
    // repaints, not the clock.
    if (spinnerAngle > 0.0f)
        spinnerAngle -= juce::MathConstants<float>::twoPi;
}

//==============================================================================
SvProductContentBrowser::CollectionHasUserContentWarning::CollectionHasUserContentWarning (
    SvProductContentBrowser& ownerPage)
    : owner (ownerPage)
{
    setName ("CollectionHasUserContentWarning");
    addAndMakeVisible (message);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (seeItemsButton);
    closeButton.onClick = [this] { close(); };
    seeItemsButton.onClick = [this] { seeItems(); };
}

void SvProductContentBrowser::CollectionHasUserContentWarning::seeItems()
{
    // Cleared first, so the flags filter stands alone and earlier search terms or tags cannot hide
    // some of the items.
    owner.query.clear();
    owner.query.setProperty ("string", "flags:256");
}

void SvProductContentBrowser::CollectionHasUserContentWarning::close()
{
    // Goes through the owner's layout rather than hiding the banner directly, so the list also
    // gets the banner's height back.
    owner.bannerWanted = false;
    owner.resized();
}

void SvProductContentBrowser::CollectionHasUserContentWarning::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::collectionContainsUserItemsWarningBg);
}

void SvProductContentBrowser::CollectionHasUserContentWarning::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Measured with the default font that MessageComponent::paint() draws with. If one changes,
    // the other must too, or the text is cut off or leaves a gap.
    const auto textWidth = (int)std::ceil (juce::Font().getStringWidthFloat (bannerText));
    const auto messageX = juce::jmin (w, 10);
    // The outer jmax covers banners narrower than the margin: at w = 5 the position is 5 and w -
    // 10 is -5, which becomes a width of 0.
    message.setBounds (messageX, 0, juce::jmax (0, juce::jmin (textWidth, w - 10)), h);

    auto x = message.getRight();
    // With w = 400 and a text 200 wide, the message covers 10 to 210, this gap puts the next
    // button at 220 to 340, and the close button takes 380 to 400. The gap shrinks to what is left
    // when space runs out.
    x += juce::jmin (10, juce::jmax (0, w - x));
    seeItemsButton.setBounds (x, 0, juce::jmin (120, juce::jmax (0, w - x)), h);

    const auto closeWidth = juce::jmin (w, 20);
    closeButton.setBounds (w - closeWidth, 0, closeWidth, h);
}

SvProductContentBrowser::CollectionHasUserContentWarning::MessageComponent::MessageComponent()
{
    // Clicks on the text fall through to the banner behind it, so only the two buttons react.
    setInterceptsMouseClicks (false, false);
}

void SvProductContentBrowser::CollectionHasUserContentWarning::MessageComponent::paint (juce::Graphics& g)
{
    g.setColour (SvColours::collectionContainsUserItemsWarningText);
    g.setFont (juce::Font());
    g.drawText (bannerText, getLocalBounds(), juce::Justification::centredLeft, true);
}

SvProductContentBrowser::CollectionHasUserContentWarning::SeeItemsButton::SeeItemsButton()
    : juce::Button ("see_items_button")
{
    setComponentID ("see_items_button");
}

void SvProductContentBrowser::CollectionHasUserContentWarning::SeeItemsButton::paintButton (juce::Graphics& g, bool,
                                                                                              bool)
{
    g.fillAll (SvColours::collectionContainsUserItemsWarningBg);
    g.setColour (SvColours::collectionContainsUserItemsWarningText);
    const juce::Font font;
    g.setFont (font);
    const juce::String label ("See items");
    g.drawText (label, getLocalBounds(), juce::Justification::centredLeft, true);
    // The underline is as long as the label but never longer than the button, where the label
    // itself is shortened.
    const auto textWidth = juce::jmin ((float)getWidth(), font.getStringWidthFloat (label));
    // The line lies at a fixed 17 pixels from the top while the label is centred vertically, so
    // the two fit together only for a matching banner height.
    g.drawLine (0.0f, 17.0f, textWidth, 17.0f);
}

SvProductContentBrowser::CollectionHasUserContentWarning::CloseButton::CloseButton() : juce::Button ("close_button")
{
    setComponentID ("close_button");
}

void SvProductContentBrowser::CollectionHasUserContentWarning::CloseButton::paintButton (juce::Graphics& g, bool, bool)
{
    // A fixed 10 pixel square in the middle of the button; at the full width of 20 it leaves 5
    // pixels on either side.
    const auto cross = juce::Rectangle<float> (10.0f, 10.0f).withCentre (getLocalBounds().toFloat().getCentre());
    g.setColour (SvColours::collectionContainsUserItemsWarningCloseButton);
    g.drawLine ({cross.getTopLeft(), cross.getBottomRight()}, 2.0f);
    g.drawLine ({cross.getTopRight(), cross.getBottomLeft()}, 2.0f);
}
