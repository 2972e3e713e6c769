#include "sv_advanced_product_database.h"
#include "sv_collections.h"

#include <api/generic_api.h>
#include <api/product_information_database.h>

//==============================================================================
AdvancedProductDatabase::Record::Record (const SvCollectionRow& row)
    : title (row.name), description (row.description), shared (row.shared), author (row.author),
      authorImageUrl (row.authorImageUrl), owned (row.owned), favourited (row.favourited),
      userFavouritesList (row.userFavouritesList), imageUrl (row.imageUrl.get()), collectionId (row.id)
{
}

bool AdvancedProductDatabase::Record::operator== (const Record& other) const noexcept
{
    // Every field is shown by some part of a content page's header (the follow and edit buttons
    // read the ownership and favourite flags, the titles the author, label and genre), so a
    // change of any one of them alone has to reach the page.
    return collectionId == other.collectionId && productId == other.productId && title == other.title &&
           description == other.description && mainGenre == other.mainGenre && labelName == other.labelName &&
           shared == other.shared && author == other.author && authorImageUrl == other.authorImageUrl &&
           owned == other.owned && favourited == other.favourited &&
           userFavouritesList == other.userFavouritesList && labelId == other.labelId && tags == other.tags &&
           imageUrl == other.imageUrl;
}

//==============================================================================
AdvancedProductDatabase::CollectionApiAgent::CollectionApiAgent (juce::ThreadPool& threadPool,
                                                                 GenericApi& apiToUse)
    : LazyDataBackgroundAgent (threadPool), api (apiToUse)
{
}

AdvancedProductDatabase::CollectionApiAgent::~CollectionApiAgent()
{
    // The jobs run populate(), which uses this object's members.
    shutdownJobs();
}

bool AdvancedProductDatabase::CollectionApiAgent::populate (const SourceMap& batch,
                                                            const std::function<bool()>& shouldExit)
{
    // A source held only by the batch has no viewer left: it is not worth a place in the request.
    // The first is always asked for, so that a batch never makes an empty request.
    auto isWanted = [&batch] (SourceMap::const_iterator entry)
    { return entry == batch.begin() || entry->second.use_count() > 1; };

    std::vector<juce::Uuid> ids;

    for (auto entry = batch.begin(); entry != batch.end(); ++entry)
    {
        if (shouldExit())
            return false;

        if (isWanted (entry))
            ids.push_back (entry->first.collectionUuid);
    }

    std::vector<SvCollectionRow> rows;
    const auto outcome = api.getCollectionsByIds (ids, rows);

    // Rows that came back are delivered even when the request as a whole failed.
    for (auto entry = batch.begin(); entry != batch.end(); ++entry)
    {
        if (shouldExit())
            return false;

        if (!isWanted (entry))
            continue;

        for (auto& row : rows)
        {
            if (row.id == entry->first.collectionUuid)
            {
                entry->second->setValue (Record (row));
                break;
            }
        }
    }

    return outcome == ServerOutcome::success;
}

//==============================================================================
AdvancedProductDatabase::AdvancedProductDatabase (juce::ThreadPool& pool,
                                                  ProductInformationDatabase& products,
                                                  SvCollections& collectionsStore, GenericApi& apiToUse)
    : threadPool (pool), collectionAgent (std::make_unique<CollectionApiAgent> (pool, apiToUse)),
      productDatabase (products), collections (collectionsStore), api (apiToUse)
{
}

AdvancedProductDatabase::~AdvancedProductDatabase() = default;

void AdvancedProductDatabase::setCollectionApiAgent (std::unique_ptr<CollectionApiAgent> agent)
{
    if (agent != nullptr)
        collectionAgent = std::move (agent);
}

LazyData<AdvancedProductDatabase::Record>
AdvancedProductDatabase::getRecord (const ProductOrCollectionId& key)
{
    LazyData<Record> data;

    if (key.productId != -1)
    {
        const ProductInfo product (key.productId, productDatabase);
        Record record;
        record.title = product.getProductTitle();
        record.description = product.getDescription();
        record.mainGenre = product.getMainGenre();
        record.labelName = product.getLabelName();
        record.labelId = product.getLabelId();
        record.productId = key.productId;
        data.getSource()->setValue (record);
        return LazyData<Record> (data);
    }

    if (auto row = collections.getCollectionRow (key.collectionUuid))
        data.getSource()->setValue (Record (*row));
    else
        collectionAgent->request (key, data);

    // The copy announces itself once on the message thread, after the caller has had the chance
    // to listen to it.
    return LazyData<Record> (data);
}
