#pragma once

#include "sv_api_request_sender.h"
#include "sv_collection_row.h"

//==============================================================================
/**
    The collection requests of the cloud API client: listing, searching and changing the user's
    collections, and reading the collection records of the answers. The contracts are those of
    the GenericApi operations of the same names.

    The changes succeed only with an XML answer and status 200; an XML error answer goes to the
    API log whole.
*/
class SvCollectionRequests
{
public:
    /** The sender must outlive this object. */
    explicit SvCollectionRequests (SvApiRequestSender& sender);

    //==============================================================================
    /** Appends the collections changed since a time, walking the pages until the announced
        count or an empty page; stops with ServerOutcome::cancelled when the thread is asked to.
    */
    int getCollectionsSince (std::vector<SvCollectionRow>& rows, juce::int64 since);

    /** Appends the first page of a list of collections (the user's list for an empty address). */
    int getCollectionList (std::vector<SvCollectionRow>& rows, const juce::String& address);

    /** Creates a collection; an empty name is refused and a null id cancelled, without sending. */
    int createCollection (const SvCollectionRow& row);

    /** Creates the user's list of favourite items. */
    int postUserFavourites();

    /** Changes a collection and uploads a new cover when an absolute image path is given; an
        empty name, a null id or a relative image path is refused without sending.
    */
    int updateCollection (const SvCollectionRow& row, const juce::String& imageFilePath);

    /** Deletes a collection. */
    int deleteCollection (const juce::Uuid& collection);

    /** Follows a collection. */
    int favouriteCollection (const juce::Uuid& collection);

    /** Stops following a collection. */
    int unfavouriteCollection (const juce::Uuid& collection);

    /** Adds items to a collection. */
    int addItemsToCollection (const juce::Uuid& collection, const std::vector<juce::Uuid>& items);

    /** Removes items from a collection. */
    int removeItemsFromCollection (const juce::Uuid& collection, const std::vector<juce::Uuid>& items);

    /** Appends the records of the collections with these ids. */
    int getCollectionsByIds (const std::vector<juce::Uuid>& collections, std::vector<SvCollectionRow>& rows);

    /** Asks for a link that shares a collection; link is left alone when none came. */
    int shareCollection (const juce::Uuid& collection, juce::String& link);

    /** Appends one page of a collection search and writes the counts it announces (either
        count may be null).
    */
    int searchCollections (std::vector<SvCollectionRow>& rows, int* totalCount, int* pagesCount, int page,
                           int pageSize, const juce::String& query, const juce::Uuid& genre, int orderField,
                           int orderDirection, bool withoutPublic);

    /** Reads a collection cover: https only, the token only to the service's own addresses,
        at most SvProductRequests::maxCoverBytes (see GenericApi::downloadCollectionImage()).
    */
    int downloadCollectionImage (const juce::String& address, juce::MemoryBlock& body);

    /** The connection time-out of a cover read from an address outside the service. */
    static constexpr int imageTimeoutMs = 10000;

    /** Reads one collection element of an answer. A collection with a private cover image names
        an address of the service that tells the image's address: it is asked for at once, on
        the calling thread.
    */
    SvCollectionRow parseCollectionRow (const juce::XmlElement& element);

private:
    SvApiRequestSender& sender;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCollectionRequests)
};
