#pragma once

#include <browser/sv_system_context.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_message_manager.h>
#include <network/sv_url.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AuditionPlayer;
class SavedSearchStore;
class SvFilterResultsViewContainer;
class SvLaunchPage;
class ViewStack;

namespace svsdk
{
class SearchQuery;
}

//==============================================================================
/**
    The browser's navigation: it follows the internal addresses (bus message 8) that web pages,
    the DAW plug-in, the local API and the browser's own pages send, and opens the pages and
    items they lead to on the view stack: product and collection pages, product and collection
    searches, the library, results pages, store pages, previews and the first-steps tutorial. It
    also opens loop editor session files into the audition player.

    Addresses may come from any web page, so every part of one is treated as hostile: numbers are
    read strictly, uuids must be uuid text, page paths are checked before they become a layout
    request, only https previews are played, and addresses are logged without their secrets.

    The sample browser makes one over its parts, which must outlive it, and fills its Host with
    what only the browser holds. Message thread only.
*/
class Navigator
{
public:
    /** Bus message 20: shows an item in the library page. */
    using ShowItemInLibrary = SimpleMessageManager::Message<20, juce::Uuid>;
    /** Bus message 6: a page the browser follows was opened. */
    using BrowserCreatedMessage = SimpleMessageManager::MessageNoContent<6>;

    /** What the navigation reaches of the browser that holds it. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** Shows the audition player, for a preview a link started. */
        virtual void showAuditionPlayer() = 0;

        /** Takes the docked component away. */
        virtual void removeDock() = 0;

        /** Makes the library page current with the item selected; false when the library does
            not hold it.
        */
        virtual bool showInUserLibrary (const juce::Uuid& item) = 0;

        /** A results page has taken the query as it is now. */
        virtual void noteQueryTakenOver() = 0;

        /** The sidebar (under its header) of that title; null when none. */
        virtual juce::Component* findSidebar (const juce::String& title) const = 0;

        /** The launch page, which a page address without a path brings back; null when none. */
        virtual SvLaunchPage* getLaunchPage() const = 0;

        /** Opens the first-steps tutorial, unless it is open already. */
        virtual void showFirstSteps() = 0;
    };

    /** The browser's parts the navigation opens pages with. */
    struct Parts
    {
        ViewStack& pages;
        const SystemContext& services;
        const AppServices& pageEnvironment;
        svsdk::SearchQuery& query;
        SavedSearchStore* savedSearches;
        AuditionPlayer& player;
        SimpleMessageManager& bus;
        juce::ApplicationCommandManager& commands;
        juce::Component& window; // brought to the front, through its peer or its window's
    };

    Navigator (const Parts& parts, Host& host);

    /** What a product content page shows: a product (null uuid and its id) or a collection (its
        uuid and -1).
    */
    struct ProductContentKey
    {
        juce::Uuid uuid = juce::Uuid::null(); // juce::Uuid's own default is a random one
        int productId = -1;
    };

    /** Follows an internal address (bus message 8): opens the page, search or item it names and
        brings the window forward. Other schemes: http(s) goes to the web browser, the rest is
        ignored.
    */
    void handleInternalUrl (const SvURL& url);

    /** Un-minimises the browser's window, or brings it to the front with the keyboard focus. */
    void bringToFront();

    /** How many times the browser was asked to come to the front, window or not. */
    int getNumBringToFrontRequests() const noexcept { return numBringToFrontRequests; }

    /** Opens a "Packs" product grid page with a search, as the current page. */
    void showProductSearch (const juce::String& text, const juce::Uuid& genre, int order, int direction);

    /** Opens a product grid page listing the products in the order given, titled as asked, as
        the current page; products the catalogue lacks are listed without a title.
    */
    void openProductsById (const std::vector<int>& productIds, const juce::String& title);

    /** Opens a collection search page, as the current page. */
    void showCollectionSearch (const juce::String& text, const juce::Uuid& tag, int order, int direction);

    /** Opens the content page of a product or collection, or makes an open one current when
        duplicates are not allowed; a new page selects the item when one is given, otherwise
        scrolls to the vertical position when it is above 0.
    */
    void showProductContent (const ProductContentKey& key, bool allowDuplicates, const juce::Uuid& itemToSelect,
                             double verticalPosition, int sortSeed);

    /** Bus message 59: shows an item wherever it can be found (a results page, the library, its
        product's page).
    */
    void revealItem (const juce::Uuid& item, int productId);

    /** Opens a loop editor session file, given by its full path, into the audition player's session
        (which reports its own failures to the user). The start-up, the command line and a
        double-click on a session file in the results or the library tree come here.
        @returns false when there is no session, the path is not a full one or the file did not load
    */
    bool openSessionFile (const juce::String& path);

    /** Opens a results page for the browser's query as it is now, as the current page, and
        starts its searches; null without a tag catalogue or when the stack refuses the page.
    */
    SvFilterResultsViewContainer* openResultsPageForSearchQuery();

private:
    void showProductOrCollectionFromUrl (const SvURL& url, bool isProduct);
    void showCollectionSearchFromUrl (const SvURL& url);
    void showProductSearchFromUrl (const SvURL& url);
    void showLibraryFromUrl (const SvURL& url);
    void searchFromUrl (const SvURL& url);
    void showPageFromUrl (const SvURL& url);
    void playPreviewFromUrl (const SvURL& url);
    void openSupportSidebar();
    bool isGenreTag (const juce::Uuid& tag) const;

    Parts parts;
    Host& host;
    int numBringToFrontRequests = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Navigator)
};
