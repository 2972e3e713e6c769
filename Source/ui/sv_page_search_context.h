#pragma once

#include <juce_core/juce_core.h>

class LocalSampleDatabase;

namespace svsdk
{
class SearchQuery;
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

    /** The query the page searches for. */
    svsdk::SearchQuery* query = nullptr;
};
