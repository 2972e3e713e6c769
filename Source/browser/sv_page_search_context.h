#pragma once

#include <juce_core/juce_core.h>

class LocalSampleDatabase;
struct SystemContext;

namespace svsdk
{
class SearchQuery;
class TagStateCache;
}

//==============================================================================
/**
    What a page searches: the record a page's creator owns and shares with the page's results
    view, the tag filter sidebar and the recent-search recorder (the page's filter source).

    None of the pointers is owned; the creator keeps the database and the query alive for as
    long as the page exists.
*/
struct PageSearchContext
{
    /** Page kinds. */
    enum PageKind
    {
        searchPage = 0,
        packPage = 1,
        collectionPage = 2
    };

    /** The user's library, or null for a page that searches the store only. */
    LocalSampleDatabase* database = nullptr;

    /** searchPage, packPage or collectionPage. */
    int pageKind = searchPage;

    /** The collection a collection page shows; null otherwise. */
    juce::Uuid collectionId = juce::Uuid::null();

    /** The product a pack page shows; -1 otherwise. */
    int productId = -1;

    /** The query the page searches for. */
    svsdk::SearchQuery* query = nullptr;

    /** The services of the browser the page lives in: the tag catalogue and the browser's recent
        searches are read through it. Null until the page's owner sets it.
    */
    const SystemContext* services = nullptr;

    /** The tags available where the page searches (what its search box and tag filter offer);
        null when the page keeps no such set.
    */
    svsdk::TagStateCache* availableTags = nullptr;
};
