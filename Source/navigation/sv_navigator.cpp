// The browser's navigation: following internal addresses, and the pages and items they lead to.
//
// Addresses reach the browser from web pages, the DAW plug-in and the local API, so every part of
// one is treated as hostile: numbers are read strictly, uuids must be uuid text, page paths are
// checked before they become a layout request, only https addresses are played, and addresses are
// logged without their secrets.

#include "sv_navigator.h"

#include <api/product_information_database.h>
#include <auditionplayer/sv_audition_player.h>
#include <browser/sv_custom_url_handler.h>
#include <browser/sv_view_stack.h>
#include <database/local_sample_database_schema.h>
#include <editor/editor_session.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <help/sv_context_help.h>
#include <product_content/sv_product_content_browser.h>
#include <results/sv_filter_results_view_container.h>
#include <store/sv_collection_search_page.h>
#include <store/sv_generic_page.h>
#include <store/sv_launch_page.h>
#include <store/sv_product_grid_view.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace
{
// Its records go with the rest of the browser's.
constexpr const char* navLogSource = "sample_browser";
constexpr juce::CommandID navSupportSidebarCommand = 7021;
constexpr int navMaxPagePathLength = 256;

using NavSupportSidebarOpened = SimpleMessageManager::Message<45, juce::String>;

/** A text from an address as it may be written to a log: one line, so that it cannot pass for
    records of its own.
*/
juce::String navOneLine (const juce::String& text)
{
    return text.removeCharacters ("\r\n");
}

/** The address as it may be written to a log: the values of secret-looking parameters removed. */
juce::String navLoggableAddress (const SvURL& url)
{
    return navOneLine (LogEvent::withoutSecrets (url.toString (true)));
}

/** A whole text of decimal digits, optionally signed, that fits an int; nothing else. JUCE's own
    reading takes the leading digits of any text and wraps what does not fit.
*/
std::optional<int> navReadInt (const juce::String& text)
{
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

    // Eighteen digits cannot overflow the 64-bit reading below.
    if (digits.isEmpty() || digits.length() > 18 || !digits.containsOnly ("0123456789"))
        return std::nullopt;

    const auto value = text.getLargeIntValue();

    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;

    return (int)value;
}

/** A whole text that is a finite floating-point number. */
std::optional<double> navReadFiniteDouble (const juce::String& text)
{
    const auto utf8 = text.toStdString();

    if (utf8.empty() || utf8.size() > 64)
        return std::nullopt;

    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || !std::isfinite (value))
        return std::nullopt;

    return value;
}

/** 32 hexadecimal digits, bare or with hyphens after the 8th, 12th, 16th and 20th. */
bool navIsUuidText (const juce::String& text)
{
    const auto isHex = [] (juce::juce_wchar c)
    { return juce::CharacterFunctions::getHexDigitValue (c) >= 0; };

    if (text.length() == 32)
    {
        for (auto c : text)
            if (!isHex (c))
                return false;

        return true;
    }

    if (text.length() != 36)
        return false;

    for (int i = 0; i < 36; ++i)
    {
        const auto c = text[i];
        const auto isHyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;

        if (isHyphenPosition ? c != '-' : !isHex (c))
            return false;
    }

    return true;
}

/** Reads a uuid text, logging the warning for anything else. */
std::optional<juce::Uuid> navReadUuidOrWarn (const juce::String& text)
{
    if (navIsUuidText (text))
        return juce::Uuid (text);

    logAnalyticsEvent (navLogSource, __LINE__, Criticality::warning, "invalid uuid? " + navOneLine (text));
    return std::nullopt;
}

/** A page path the store may be asked to lay out: letters, digits and "/_-." only, without "..",
    and not longer than navMaxPagePathLength.
*/
bool navIsSafePagePath (const juce::String& path)
{
    return path.length() <= navMaxPagePathLength &&
           path.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/_-.") &&
           !path.contains ("..");
}

/** The only previews played are https ones with a host: no local files, no other scheme. */
bool navIsPlayablePreview (const SvURL& url)
{
    return url.getScheme() == "https" && url.getDomain().isNotEmpty() &&
           !url.toString (true).containsAnyOf ("\r\n\t ");
}

juce::StringArray navSegmentsOf (const juce::String& subPath)
{
    juce::StringArray segments;
    segments.addTokens (subPath, "/", {});
    segments.removeEmptyStrings();
    return segments;
}

int navDrawSortSeed()
{
    return juce::Random::getSystemRandom().nextInt();
}
} // namespace

//==============================================================================
Navigator::Navigator (const Parts& partsToUse, Host& hostToUse) : parts (partsToUse), host (hostToUse)
{
}

void Navigator::handleInternalUrl (const SvURL& url)
{
    const auto scheme = url.getScheme();

    if (scheme != CustomUrl::scheme)
    {
        if (scheme == "http" || scheme == "https")
            url.launchInDefaultBrowser();

        return;
    }

    const auto verb = url.getDomain();

    if (verb.isEmpty())
        return;

    if (verb == CustomUrl::Kinds::showProductBrowser)
    {
        const auto id = navReadInt (url.getSubPath()).value_or (0);

        if (id < 1)
            LogEvent ({}, Criticality::warning, "invalid product id for " + navLoggableAddress (url),
                      navLogSource, __LINE__)
                .post();
        else
            showProductContent ({juce::Uuid::null(), id}, false, juce::Uuid::null(), 0.0, navDrawSortSeed());

        bringToFront();
    }
    else if (verb == CustomUrl::Kinds::pluginTriggered)
    {
        bringToFront();
    }
    else if (verb == CustomUrl::Kinds::collections)
    {
        showCollectionSearchFromUrl (url);
        bringToFront();
    }
    else if (verb == CustomUrl::Kinds::products)
    {
        showProductSearchFromUrl (url);
        bringToFront();
    }
    else if (verb == CustomUrl::Kinds::product || verb == CustomUrl::Kinds::collection)
    {
        showProductOrCollectionFromUrl (url, verb == CustomUrl::Kinds::product);
        bringToFront();
    }
    else if (verb == CustomUrl::Kinds::library)
    {
        showLibraryFromUrl (url);
    }
    else if (verb == CustomUrl::Kinds::search)
    {
        searchFromUrl (url);
        bringToFront();
    }
    else if (verb == CustomUrl::Kinds::page)
    {
        showPageFromUrl (url);
    }
    else if (verb == CustomUrl::Kinds::playPreview)
    {
        playPreviewFromUrl (url);
    }
    else if (verb == CustomUrl::Kinds::firstSteps)
    {
        host.showFirstSteps();
        bringToFront();
    }
    else if (verb == CustomUrl::Kinds::supportSidebar)
    {
        openSupportSidebar();
        bringToFront();
    }
    else
    {
        logAnalyticsEvent (navLogSource, __LINE__, Criticality::error,
                           "unsupported url - " + navLoggableAddress (url));
    }
}

void Navigator::bringToFront()
{
    ++numBringToFrontRequests;

    // The peer is the browser's own or that of the window it sits in.
    if (auto* peer = parts.window.getPeer())
    {
        if (peer->isMinimised())
            peer->setMinimised (false);
        else
            peer->getComponent().toFront (true);
    }
}

//==============================================================================
void Navigator::showProductOrCollectionFromUrl (const SvURL& url, bool isProduct)
{
    double verticalPosition = 0.0;
    int sortSeed = 0;
    bool allowDuplicates = false;

    const auto& names = url.getParameterNames();
    const auto& values = url.getParameterValues();

    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i] == "verticalPosition")
        {
            // A position that is no finite number would scroll the page into nowhere.
            if (auto position = navReadFiniteDouble (values[i]))
                verticalPosition = *position;
        }
        else if (names[i] == "sortSeed")
        {
            sortSeed = navReadInt (values[i]).value_or (0);
        }
        else if (names[i] == "allowDuplicates")
        {
            allowDuplicates = values[i] == "true";
        }
    }

    const auto segments = navSegmentsOf (url.getSubPath());

    if (segments.isEmpty())
        return;

    juce::Uuid itemToSelect = juce::Uuid::null();

    if (segments.size() == 2)
        if (auto item = navReadUuidOrWarn (segments[1]))
            itemToSelect = *item;

    // A default juce::Uuid is a fresh random one, not the null uuid a product is keyed by.
    ProductContentKey key{juce::Uuid::null(), -1};

    if (isProduct)
    {
        key.productId = navReadInt (segments[0]).value_or (0);

        if (key.productId < 1)
            return;
    }
    else
    {
        // JUCE reads any text as some uuid; only uuid text names a collection.
        auto collection = navReadUuidOrWarn (segments[0]);

        if (!collection || collection->isNull())
            return;

        key.uuid = *collection;
        key.productId = -1;
    }

    if (sortSeed == 0)
        sortSeed = navDrawSortSeed();

    showProductContent (key, allowDuplicates, itemToSelect, verticalPosition, sortSeed);
}

/** "normal" is 0 and "reversed" 1; any other value leaves the direction as it was. */
static void navReadDirection (const juce::String& value, int& direction)
{
    if (value == "normal")
        direction = 0;
    else if (value == "reversed")
        direction = 1;
}

void Navigator::showCollectionSearchFromUrl (const SvURL& url)
{
    juce::String text;
    juce::Uuid tag = juce::Uuid::null();
    int order = 1, direction = 1;

    const auto& names = url.getParameterNames();
    const auto& values = url.getParameterValues();

    for (int i = 0; i < names.size(); ++i)
    {
        const auto& value = values[i];

        if (names[i] == "text")
        {
            text = value;
        }
        else if (names[i] == "tag")
        {
            if (auto uuid = navReadUuidOrWarn (value))
            {
                if (isGenreTag (*uuid))
                    tag = *uuid;
                else
                    LogEvent ({}, Criticality::error, "Collections Search only filters by Genre tags",
                              navLogSource, __LINE__)
                        .post();
            }
        }
        else if (names[i] == "order")
        {
            if (value == "name")
                order = 2;
            else if (value == "modified")
                order = 1;
            else if (value == "created")
                order = 0;
        }
        else if (names[i] == "direction")
        {
            navReadDirection (value, direction);
        }
    }

    showCollectionSearch (text, tag, order, direction);
}

void Navigator::showProductSearchFromUrl (const SvURL& url)
{
    juce::String text;
    juce::Uuid genre = juce::Uuid::null();
    int order = 0, direction = 0;

    const auto& names = url.getParameterNames();
    const auto& values = url.getParameterValues();

    for (int i = 0; i < names.size(); ++i)
    {
        const auto& value = values[i];

        if (names[i] == "text")
        {
            text = value;
        }
        else if (names[i] == "genre")
        {
            const auto found = parts.services.tagManager != nullptr ? parts.services.tagManager->findTagByName (value)
                                                              : juce::Uuid::null();

            if (!found.isNull() && isGenreTag (found))
                genre = found;
            else
                LogEvent ({}, Criticality::error, "Products Search only filters by Genre tags", navLogSource,
                          __LINE__)
                    .post();
        }
        else if (names[i] == "order")
        {
            if (value == "name")
                order = 1;
            else if (value == "released")
                order = 0;
        }
        else if (names[i] == "direction")
        {
            navReadDirection (value, direction);
        }
    }

    showProductSearch (text, genre, order, direction);
}

bool Navigator::isGenreTag (const juce::Uuid& tag) const
{
    if (tag == SpecialUuids::genreCategory)
        return true;

    // Each call takes the catalogue's lock; an unknown tag is no genre.
    auto* tags = parts.services.tagManager;
    return tags != nullptr && tags->containsTag (tag) &&
           tags->isTagOrDescendantOf (tag, SpecialUuids::genreCategory);
}

void Navigator::showLibraryFromUrl (const SvURL& url)
{
    parts.pages.showLayerNamed ("UserLibraryBrowser");
    parts.bus.post<BrowserCreatedMessage>();

    const auto segments = navSegmentsOf (url.getSubPath());

    if (segments.isEmpty())
        return;

    if (auto item = navReadUuidOrWarn (segments[0]); item && !item->isNull())
        parts.bus.post<ShowItemInLibrary> (*item);

    bringToFront();
}

void Navigator::searchFromUrl (const SvURL& url)
{
    juce::String text;
    std::vector<juce::Uuid> tags;

    const auto& names = url.getParameterNames();
    const auto& values = url.getParameterValues();

    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i] == "text")
            text = values[i];
        else if (names[i] == "tag")
            if (auto tag = navReadUuidOrWarn (values[i]))
                tags.push_back (*tag);
    }

    // Added to what the query holds already: the address refines the search, it does not replace it.
    parts.query.setProperty (svsdk::Ids::string, text);

    for (const auto& tag : tags)
        parts.query.setTagState (tag, 1);

    LogEvent record ({}, Criticality::info, "navigation", navLogSource, __LINE__);
    record.withUrl (navOneLine (url.toString (true)));
    record.properties.set ("source_description", "searchQueryChanged");
    record.withUserActionCount (nextUserActionCount()).withAdditionalData ("url_search_startup").post();

    if (openResultsPageForSearchQuery() != nullptr)
    {
        host.noteQueryTakenOver();

        // A search that a link started: the filters that narrow it further are worth a hint.
        if (auto* audioFilters = host.findSidebar ("Audio Filters"))
            showHelpDialogAudioFilters (parts.services, *audioFilters);
    }
}

SvFilterResultsViewContainer* Navigator::openResultsPageForSearchQuery()
{
    if (parts.services.tagManager == nullptr || parts.services.tagLookAndFeel == nullptr ||
        parts.services.appOptions == nullptr)
        return nullptr;

    PageSearchContext context;
    context.database = parts.services.localDatabase;
    context.pageKind = PageSearchContext::searchPage;
    context.query = &parts.query;

    auto* page = new SvFilterResultsViewContainer (parts.services, context, juce::jmax (1, parts.pages.getHeight()),
                                                   navDrawSortSeed(), parts.savedSearches);
    page->setNextCommandTarget (&parts.player);

    // The stack owns its pages, also one it refuses, which it deletes at once.
    if (!parts.pages.addLayer (page, true))
        return nullptr;

    page->startSearches();
    return page;
}

void Navigator::showPageFromUrl (const SvURL& url)
{
    const auto path = url.getSubPath();

    if (path.isEmpty() || path == "/")
    {
        // The launch page cannot be closed, so while the stack holds it, it is found by its name; the
        // page the browser made counts only once the pages are gone, and then shows the first there is.
        if (parts.pages.showLayerNamed ("Launch Page") == nullptr && host.getLaunchPage() != nullptr)
            parts.pages.showLayer (host.getLaunchPage());

        bringToFront();
        return;
    }

    // The path becomes a layout request to the store: nothing that could climb out of the page
    // space or smuggle in a query.
    if (!navIsSafePagePath (path))
    {
        logAnalyticsEvent (navLogSource, __LINE__, Criticality::warning,
                           "invalid page path - " + navLoggableAddress (url));
        return;
    }

    parts.pages.addLayer (new SvGenericPage (parts.pageEnvironment, path), true);
    bringToFront();
}

void Navigator::playPreviewFromUrl (const SvURL& url)
{
    const auto subPath = url.getSubPath();
    SvURL preview;

    if (subPath.contains ("://"))
    {
        preview = SvURL (subPath);
    }
    else
    {
        const auto id = navReadInt (subPath).value_or (0);

        if (id < 1)
        {
            LogEvent ({}, Criticality::warning, "invalid product id for " + navLoggableAddress (url),
                      navLogSource, __LINE__)
                .post();
            return;
        }

        if (parts.services.productDatabase != nullptr)
            preview = SvURL (ProductInfo (id, *parts.services.productDatabase).getProductString ("demosong"));
    }

    // The address may come from any web page: no local files, no other scheme.
    if (!navIsPlayablePreview (preview))
    {
        logAnalyticsEvent (navLogSource, __LINE__, Criticality::warning,
                           "preview not played - " + (preview.isEmpty()
                                                          ? navLoggableAddress (url)
                                                          : navOneLine (preview.toLogString())));
        return;
    }

    parts.player.playUrl (juce::URL (preview.toString (true)));
    bringToFront();
    host.showAuditionPlayer();
}

void Navigator::openSupportSidebar()
{
    parts.commands.invoke (
        juce::ApplicationCommandTarget::InvocationInfo (navSupportSidebarCommand), true);
    parts.bus.post<NavSupportSidebarOpened> ("support_sidebar_opened");
}

//==============================================================================
void Navigator::showProductSearch (const juce::String& text, const juce::Uuid& genre, int order,
                                       int direction)
{
    parts.pages.addLayer (new ProductGridView (parts.pageEnvironment, text, genre, order, direction), true);
}

void Navigator::openProductsById (const std::vector<int>& productIds, const juce::String& title)
{
    std::vector<SvPageLinkableItem> items;
    items.reserve (productIds.size());

    for (const auto id : productIds)
    {
        SvPageLinkableItem item;
        item.productId = id;
        item.productInformation = parts.services.productDatabase;

        if (parts.services.productDatabase != nullptr)
            item.title = ProductInfo (id, *parts.services.productDatabase).getProductTitle();

        items.push_back (std::move (item));
    }

    parts.pages.addLayer (new ProductGridView (parts.pageEnvironment, title, std::move (items)), true);
}

void Navigator::showCollectionSearch (const juce::String& text, const juce::Uuid& tag, int order,
                                          int direction)
{
    parts.pages.addLayer (new SvCollectionSearchPage (parts.pageEnvironment, {}, text, tag, order, direction), true);
}

void Navigator::showProductContent (const ProductContentKey& key, bool allowDuplicates,
                                        const juce::Uuid& itemToSelect, double verticalPosition, int sortSeed)
{
    const SvProductContentBrowser::ContentKey pageKey{key.uuid, key.productId};

    if (!allowDuplicates)
    {
        for (int i = 0; i < parts.pages.getNumLayers(); ++i)
        {
            auto* open = dynamic_cast<SvProductContentBrowser*> (parts.pages.getLayer (i));

            if (open != nullptr && open->getKey() == pageKey)
            {
                juce::Component::unfocusAllComponents();
                parts.pages.showLayer (open);
                return;
            }
        }
    }

    juce::Component::unfocusAllComponents();
    juce::Component::SafePointer<AuditionPlayer> player (&parts.player);
    auto* page = new SvProductContentBrowser (
        parts.services,
        [player]
        {
            if (player != nullptr)
                player->clear();
        },
        pageKey, parts.pages, sortSeed);
    page->setNextCommandTarget (&parts.player);

    if (!itemToSelect.isNull())
        page->selectItemWhenLoaded (itemToSelect);
    else if (std::isfinite (verticalPosition) && verticalPosition > 0.0)
        page->setInitialScrollProportion (verticalPosition);

    // The stack owns its pages, also one it refuses, which it hands to the garbage collector.
    if (parts.pages.addLayer (page, true))
        parts.bus.post<BrowserCreatedMessage>();
}

void Navigator::revealItem (const juce::Uuid& item, int productId)
{
    host.removeDock();

    const auto selectsInResults = [&item] (ViewStackLayer* layer)
    {
        auto* results = dynamic_cast<SvFilterResultsViewContainer*> (layer);
        return results != nullptr && results->selectItem (item, 0);
    };

    if (selectsInResults (parts.pages.getCurrentLayer()))
        return;

    for (int i = 0; i < parts.pages.getNumLayers(); ++i)
    {
        if (auto* layer = parts.pages.getLayer (i); selectsInResults (layer))
        {
            parts.pages.showLayer (layer);
            return;
        }
    }

    if (host.showInUserLibrary (item))
        return;

    // No product is numbered 0 either: a page for it would show nothing.
    if (productId < 1)
    {
        LogEvent ({}, Criticality::error,
                  "Could not find this item.  It may be hidden. Or no longer in your library or the store.",
                  navLogSource, __LINE__)
            .post();
        return;
    }

    for (int i = 0; i < parts.pages.getNumLayers(); ++i)
    {
        if (auto* open = dynamic_cast<SvProductContentBrowser*> (parts.pages.getLayer (i));
            open != nullptr && open->getKey().productId == productId)
        {
            open->selectItemWhenLoaded (item);
            parts.pages.showLayer (open);
            return;
        }
    }

    showProductContent ({juce::Uuid::null(), productId}, false, item, 0.0, navDrawSortSeed());
}

bool Navigator::openSessionFile (const juce::String& path)
{
    auto* session = parts.player.getEditorSession();

    if (session == nullptr)
    {
        SV_LOG_EVENT ({}, Criticality::warning, "no loop editor session to open a file in")
            .withFilename (juce::File::isAbsolutePath (path) ? juce::File (path).getFileName() : path)
            .post();
        return false;
    }

    // The path may come from another program's command line, whose working folder is not ours:
    // only a full path names the file its sender meant.
    if (!juce::File::isAbsolutePath (path))
    {
        SV_LOG_EVENT ({}, Criticality::warning, "session file not opened: not a full path")
            .withFilename (path)
            .post();
        return false;
    }

    // The session tells the user itself why a file could not be opened.
    return session->openSessionFile (juce::File (path)).wasOk();
}
