#pragma once

#include <api/product_or_collection_id.h>
#include <api/sv_collection_row.h>
#include <foundation/sv_lazy_data.h>

#include <juce_core/juce_core.h>

#include <vector>

class GenericApi;
class ProductInformationDatabase;
class SvCollections;

//==============================================================================
/**
    One record type for what a store content page shows, a product of the catalogue or a
    collection, handed out as lazy values that fill in when the data arrives.

    Products are read from the product information database at once. A collection comes from
    the user's collections store when it is there; otherwise it shows the default record until the
    collection agent has fetched it from the web service, in batches, on the thread pool.
    Message thread.
*/
class AdvancedProductDatabase
{
public:
    /** What a content page shows of a product or a collection. */
    struct Record
    {
        /** The default record: empty texts, a label id of -1, no collection and no product. */
        Record() = default;

        /** The record of a collection. */
        explicit Record (const SvCollectionRow& row);

        juce::String title, description, mainGenre, labelName;
        int shared = 0; ///< a collection's visibility (SvCollectionRow::Visibility)
        juce::String author, authorImageUrl;
        bool owned = false, favourited = false, userFavouritesList = false;
        int labelId = -1;
        std::vector<juce::Uuid> tags;
        juce::String imageUrl;
        juce::Uuid collectionId{juce::Uuid::null()};
        int productId = -1;

        /** Records are the same value, and a new one is neither stored nor announced, when every
            field is equal: a content page's header shows each of them, so a change of the owned or
            favourite flags, the author, the label or the tags alone is a new value.
        */
        bool operator== (const Record& other) const noexcept;
        bool operator!= (const Record& other) const noexcept { return !operator== (other); }
    };

    //==============================================================================
    /** Fetches the collections that the store lacks, batching every key asked for between two
        dispatches into one request.
    */
    class CollectionApiAgent : public LazyDataBackgroundAgent<Record, ProductOrCollectionId>
    {
    public:
        /** Both are borrowed and must outlive the agent. */
        CollectionApiAgent (juce::ThreadPool& threadPool, GenericApi& api);
        ~CollectionApiAgent() override;

    protected:
        bool populate (const SourceMap& batch, const std::function<bool()>& shouldExit) override;

    private:
        GenericApi& api;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionApiAgent)
    };

    //==============================================================================
    /** Every argument is borrowed and must outlive this object. */
    AdvancedProductDatabase (juce::ThreadPool& threadPool, ProductInformationDatabase& productDatabase,
                             SvCollections& collections, GenericApi& api);
    ~AdvancedProductDatabase();

    /** Replaces the agent that fetches missing collections (the start-up agents make one). */
    void setCollectionApiAgent (std::unique_ptr<CollectionApiAgent> agent);

    /** The record of a product or a collection. A product's record is complete at once (empty
        texts and label id 0 for a product the catalogue lacks); a collection missing from the
        store shows the default record until the agent delivers it.
    */
    LazyData<Record> getRecord (const ProductOrCollectionId& key);

private:
    juce::ThreadPool& threadPool;
    std::unique_ptr<CollectionApiAgent> collectionAgent;
    ProductInformationDatabase& productDatabase;
    SvCollections& collections;
    GenericApi& api;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedProductDatabase)
};
