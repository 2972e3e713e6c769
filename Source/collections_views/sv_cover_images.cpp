#include "sv_cover_images.h"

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
/** Width and height from a picture file's header, without decoding it; nothing for a format
    other than PNG, JPEG or GIF, or a header that says no size.
*/
std::optional<juce::Point<int>> readPictureSize (juce::InputStream& in)
{
    juce::uint8 head[24] = {};

    if (in.read (head, (int)sizeof (head)) < 10)
        return {};

    const auto bigEndian16 = [] (const juce::uint8* p) { return (p[0] << 8) | p[1]; };
    const auto bigEndian32 = [] (const juce::uint8* p)
    {
        return (juce::int64) (((juce::uint32)p[0] << 24) | ((juce::uint32)p[1] << 16) |
                              ((juce::uint32)p[2] << 8) | p[3]);
    };

    static const juce::uint8 pngSignature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};

    if (std::memcmp (head, pngSignature, sizeof (pngSignature)) == 0)
    {
        // The first chunk is always IHDR: width and height as 32-bit numbers.
        if (std::memcmp (head + 12, "IHDR", 4) != 0)
            return {};

        const auto width = bigEndian32 (head + 16), height = bigEndian32 (head + 20);

        if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
            return juce::Point<int> (std::numeric_limits<int>::max(), std::numeric_limits<int>::max());

        return juce::Point<int> ((int)width, (int)height);
    }

    if (std::memcmp (head, "GIF87a", 6) == 0 || std::memcmp (head, "GIF89a", 6) == 0)
        return juce::Point<int> (head[6] | (head[7] << 8), head[8] | (head[9] << 8));

    if (head[0] != 0xff || head[1] != 0xd8)
        return {};

    // JPEG: walk the segments to the first frame header (SOF0 to SOF15, apart from the DHT, JPG
    // and DAC markers that share the range), which holds the height and then the width.
    if (!in.setPosition (2))
        return {};

    for (;;)
    {
        juce::uint8 marker[2];

        if (in.read (marker, 2) != 2 || marker[0] != 0xff)
            return {};

        while (marker[1] == 0xff) // fill bytes
            if (in.read (marker + 1, 1) != 1)
                return {};

        const auto code = marker[1];

        if (code == 0x01 || (code >= 0xd0 && code <= 0xd8))
            continue; // markers without a length

        if (code == 0xd9 || code == 0xda)
            return {}; // the picture data begins (or ends) before any frame header

        juce::uint8 lengthBytes[2];

        if (in.read (lengthBytes, 2) != 2)
            return {};

        const auto length = bigEndian16 (lengthBytes);

        if (length < 2)
            return {};

        if (code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc)
        {
            juce::uint8 frame[5];

            if (length < 7 || in.read (frame, 5) != 5)
                return {};

            return juce::Point<int> (bigEndian16 (frame + 3), bigEndian16 (frame + 1));
        }

        if (!in.setPosition (in.getPosition() + length - 2))
            return {};
    }
}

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
    const auto size = AutomaticCoverSteps::readPictureSize (in);

    if (!size.has_value() || !AutomaticCoverSteps::isUsableSize (*size) || !in.setPosition (0))
        return {};

    auto image = juce::ImageFileFormat::loadFrom (in);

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
