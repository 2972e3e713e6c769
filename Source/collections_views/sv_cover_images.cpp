#include "sv_cover_images.h"
#include <foundation/sv_safe_image_reading.h>
#include "sv_picture_header.h"

#include <collections/sv_collection_image_library.h>
#include <collections/sv_collections.h>
#include <database/local_sample_database.h>
#include <database/z_sqlite.h>
#include <store/sv_product_images.h>

#include <zel/zel_data_folders.h>

#include <cstring>
#include <limits>
#include <optional>

// Named rather than anonymous: the room's files are compiled in batches, and their file-local
// helpers must not meet.
namespace AutomaticCoverSteps
{
bool isUsableSize (juce::Point<int> size)
{
    return size.x > 0 && size.y > 0 && size.x <= CollectionCovers::maxCoverSide &&
           size.y <= CollectionCovers::maxCoverSide;
}

/** Closes the calling thread's connection to a database at the end of the scope: pool threads
    live long and serve everybody. The message thread keeps its connections, which the store's
    own work on it goes on using.
*/
class WorkerConnection
{
public:
    explicit WorkerConnection (SqliteDB& database)
    {
        if (!juce::MessageManager::existsAndIsCurrentThread())
            retirer.emplace (database);
    }

private:
    std::optional<ConnectionRetirer> retirer;
};

bool shouldStop()
{
    const auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}

} // namespace AutomaticCoverSteps

//==============================================================================
juce::Image CollectionCovers::loadCover (const juce::File& file)
{
    if (file == juce::File() || !file.existsAsFile())
        return {};

    juce::FileInputStream in (file);

    if (!in.openedOk())
        return {};

    // A decoded picture takes width × height × 4 bytes whatever its file's size, so the size is
    // checked before the decoder runs.
    const auto size = readPictureSize (in);

    if (!size.has_value() || !AutomaticCoverSteps::isUsableSize (*size) || !in.setPosition (0))
        return {};

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data);
    auto image = readImageSafely (data.getData(), data.getSize(), (juce::int64)maxCoverSide * maxCoverSide);

    // The decoder has the last word on the size: a header can lie.
    if (!image.isValid() || !AutomaticCoverSteps::isUsableSize ({image.getWidth(), image.getHeight()}))
        return {};

    return image;
}

std::vector<size_t> CollectionCovers::pickQuadrants (size_t numPacks)
{
    switch (numPacks)
    {
        case 0:
            return {};
        case 1:
            return {0, 0, 0, 0};
        case 2:
            return {0, 1, 1, 0};
        case 3:
            return {0, 1, 2, 0};
        default:
            return {0, 1, 2, 3};
    }
}

juce::Image CollectionCovers::compose (const std::vector<juce::Image>& covers)
{
    if (covers.empty() || !covers.front().isValid())
        return {};

    const auto side = covers.front().getWidth();
    juce::Image composed (juce::Image::RGB, 2 * side, 2 * side, true);
    juce::Graphics g (composed);

    const juce::Point<int> corners[] = {{0, 0}, {side, 0}, {0, side}, {side, side}};
    const auto picked = pickQuadrants (covers.size());

    for (size_t quadrant = 0; quadrant < picked.size(); ++quadrant)
    {
        const auto& cover = covers[picked[quadrant]];

        if (cover.isValid())
            g.drawImageAt (cover, corners[quadrant].x, corners[quadrant].y);
    }

    return composed;
}

juce::String CollectionCovers::makeAndStore (SvCollections& collections, const juce::Uuid& collection,
                                             const CoverFetcher& fetchCover)
{
    const AutomaticCoverSteps::WorkerConnection collectionsConnection (collections.getCollectionsDatabase());

    const auto row = collections.getCollectionRow (collection);

    if (!row.has_value() || row->deleted)
        return {};

    std::vector<int> products;
    {
        SvCollections::CollectionDatabaseLease lease (collections, collection);
        auto* database = lease.getDatabase();

        // A database that cannot be read says nothing about the packs: the cover stays.
        if (database == nullptr)
            return {};

        const AutomaticCoverSteps::WorkerConnection itemsConnection (database->getDb());
        products = database->getDistinctAttributeValues();
    }

    juce::Image cover;

    if (products.empty())
    {
        cover = juce::ImageFileFormat::loadFrom (
            zel::getAssetFile ("collections", "empty_collection_cover_v2.png"));
    }
    else
    {
        // Every pack's cover is had before the four are picked, in the database's order.
        std::vector<juce::Image> covers;
        covers.reserve (products.size());

        for (const auto productId : products)
        {
            if (AutomaticCoverSteps::shouldStop())
                return {};

            covers.push_back (fetchCover != nullptr ? loadCover (fetchCover (productId)) : juce::Image());
        }

        cover = products.size() == 1 ? covers.front() : compose (covers);
    }

    // An empty picture (the first pack's cover missing, no asset) would replace a real cover
    // with nothing: the row keeps what it has.
    if (!cover.isValid() || AutomaticCoverSteps::shouldStop())
        return {};

    return collections.getImageLibrary().cacheImage (cover);
}

//==============================================================================
juce::String makeAutomaticCollectionCover (const SystemContext& services, const juce::Uuid& collection)
{
    if (services.collections == nullptr)
        return {};

    auto* products = services.productDatabase;

    return CollectionCovers::makeAndStore (
        *services.collections, collection,
        [products] (int productId) {
            return products != nullptr ? ProductImages::fetchCoverImage (*products, productId) : juce::File();
        });
}
