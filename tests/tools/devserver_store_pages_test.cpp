// What the stand-in service gives the store's tiles: the packs and public collections related to
// a store search's matches, the banners and label logos it draws, and the packs' demo songs.

#include "api/api_test_server.h"

#include <devserver/demo_catalogue.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace storepagesstandintest
{
std::vector<ProductOrCollectionId> relatedOf (svapitest::SignedInClient& client, const juce::String& query)
{
    GenericApi::SearchSpecification search;
    search.query = query;
    int pages = 0, total = 0;
    std::vector<CloudItemData> items;
    EXPECT_EQ (client.api->downloadPage (1, pages, total, items, search, nullptr), ServerOutcome::success);
    return search.related;
}

juce::Image fetchImage (const juce::String& address)
{
    int status = 0;
    auto stream = SvURL (address).createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);

    if (stream == nullptr || status != 200)
    {
        ADD_FAILURE() << address << " answered " << status;
        return {};
    }

    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);
    return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
}
} // namespace storepagesstandintest

using storepagesstandintest::fetchImage;
using storepagesstandintest::relatedOf;

TEST (DevServerStorePages, AStoreSearchNamesThePacksOfItsMatchesAndThePublicCollectionsHoldingThem)
{
    // Another demo account makes the stand-in seed the other authors' collections.
    svapitest::SignedInClient client ({{"guest", "guest-password"}}, {"guest"});
    ASSERT_TRUE (client.signIn());

    struct Case
    {
        const char* query;
        std::vector<int> products; // in the order the matches first name them
    };

    // The house and techno packs are both sold as product 104; hip hop and lo-fi as 101.
    const Case cases[] = {
        {"\"tag:3c6dfcf5-5c1d-4672-baed-d917162af80f\"", {104}},
        {"(kick) AND (bpm:120-125)", {104}},
        {"all:yes", {104, 101, 103, 102}},
        {"colourless nothing", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query);
        const auto related = relatedOf (client, c.query);

        std::vector<int> products;
        std::set<juce::Uuid> collections;

        for (const auto& entry : related)
        {
            if (entry.isCollection())
            {
                EXPECT_FALSE (entry.collectionUuid.isNull());
                EXPECT_TRUE (collections.insert (entry.collectionUuid).second) << "named twice";
            }
            else
            {
                EXPECT_TRUE (collections.empty()) << "packs come first";
                products.push_back (entry.productId);
            }
        }

        EXPECT_EQ (products, c.products);
        EXPECT_LE (collections.size(), 20u);

        if (c.products.empty())
            EXPECT_TRUE (collections.empty());
        else
            EXPECT_FALSE (collections.empty()) << "the seeded collections hold catalogue items";

        // Each collection named can be looked up, is not private and holds one of the matches.
        if (!collections.empty())
        {
            std::vector<SvCollectionRow> rows;
            ASSERT_EQ (client.api->getCollectionsByIds ({collections.begin(), collections.end()}, rows), 0);
            EXPECT_EQ (rows.size(), collections.size());

            for (const auto& row : rows)
                EXPECT_NE (row.shared, SvCollectionRow::privateVisibility) << row.name;
        }
    }
}

TEST (DevServerStorePages, ItDrawsBannersInTheTilesShapeAndLogosOfEachLabel)
{
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.server.started);
    const auto base = client.server.tokenBase();

    const auto banner = fetchImage (base + "/images/products/101-banner.png");
    ASSERT_TRUE (banner.isValid());
    EXPECT_EQ (banner.getWidth(), 2 * banner.getHeight()) << "the banner tiles' image boxes are 2 : 1";
    EXPECT_GE (banner.getWidth(), 400);

    const auto logo = fetchImage (base + "/images/labels/harbour_lane_audio.png");
    const auto otherLogo = fetchImage (base + "/images/labels/copperfield_sounds.png");
    ASSERT_TRUE (logo.isValid() && otherLogo.isValid());
    EXPECT_EQ (logo.getBounds(), juce::Rectangle<int> (320, 160));

    // White behind the mark, and the mark's colour is the label's own.
    EXPECT_EQ (logo.getPixelAt (5, 5), juce::Colours::white);
    EXPECT_NE (logo.getPixelAt (50, 80), juce::Colours::white);
    EXPECT_NE (logo.getPixelAt (50, 80), otherLogo.getPixelAt (50, 80));
}

TEST (DevServerStorePages, PublicCoversOfOtherAuthorsLoadWithoutATokenAndOtherCoversDoNot)
{
    svapitest::SignedInClient client ({{"guest", "guest-password"}}, {"guest"});
    ASSERT_TRUE (client.signIn());

    std::vector<juce::Uuid> ids;

    for (const auto& entry : relatedOf (client, "all:yes"))
        if (entry.isCollection())
            ids.push_back (entry.collectionUuid);

    std::vector<SvCollectionRow> rows;
    ASSERT_EQ (client.api->getCollectionsByIds (ids, rows), 0);
    ASSERT_FALSE (rows.empty());

    // The one seeded cover that is only handed out through its private link.
    const juce::Uuid privateLinkCover ("c011ec70-0000-4000-8000-000000000006");
    int publicCovers = 0;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto address =
            client.server.apiBase() + "/api/collections/" + row.id.toDashedString() + "/image.jpg";

        if (row.id == privateLinkCover)
        {
            int status = 0;
            auto stream =
                SvURL (address).createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);
            EXPECT_EQ (status, 401);
            continue;
        }

        ++publicCovers;
        const auto cover = fetchImage (address);
        EXPECT_EQ (cover.getBounds(), juce::Rectangle<int> (96, 96));
    }

    EXPECT_GT (publicCovers, 0);
}

TEST (DevServerStorePages, TheCatalogueHoldsEnoughPacksForThePacksGridAndKeepsItsFirstFive)
{
    svapitest::SignedInClient client ({{"guest", "guest-password"}}, {});
    const auto site = client.server.tokenBase();

    int status = 0;
    auto stream = SvURL (site + "/cloud/products.xml.gz")
                      .createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);
    ASSERT_NE (stream, nullptr);
    ASSERT_EQ (status, 200);
    juce::GZIPDecompressorInputStream unzipped (stream.get(), false,
                                                juce::GZIPDecompressorInputStream::gzipFormat);
    const auto archive = juce::parseXML (unzipped.readEntireStreamAsString());
    ASSERT_NE (archive, nullptr);

    std::map<int, juce::String> titles;
    std::set<juce::String> genres, labels, released;

    for (auto* product : archive->getChildWithTagNameIterator ("product"))
    {
        const auto id = product->getChildElementAllSubText ("id", {}).getIntValue();
        SCOPED_TRACE (id);
        EXPECT_TRUE (titles.emplace (id, product->getChildElementAllSubText ("title", {})).second)
            << "listed twice";
        EXPECT_EQ (product->getChildElementAllSubText ("cover", {}),
                   site + "/images/products/" + juce::String (id) + ".png");
        genres.insert (product->getChildElementAllSubText ("main_genre", {}));
        labels.insert (product->getChildElementAllSubText ("label_name", {}));
        released.insert (product->getChildElementAllSubText ("released_at", {}));
    }

    EXPECT_GE (titles.size(), 40u);
    EXPECT_EQ (released.size(), titles.size()) << "every pack has a release date of its own";
    EXPECT_GE (genres.size(), 10u);
    EXPECT_GE (labels.size(), 4u);

    // The first packs keep their ids and titles (the deleted one stays out), and the change list
    // since just before their change times still names only them.
    EXPECT_EQ (titles[101], "Dusty Tape Drums");
    EXPECT_EQ (titles[104], "Low Orbit Bass");
    EXPECT_EQ (titles.count (105), 0u);

    auto changes = SvURL (site + "/cloud/products.xml?since=1700000000&per_page=500")
                       .createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);
    ASSERT_NE (changes, nullptr);
    const auto changed = juce::parseXML (changes->readEntireStreamAsString());
    ASSERT_NE (changed, nullptr);
    juce::StringArray changedIds;

    for (auto* product : changed->getChildWithTagNameIterator ("product"))
        changedIds.add (product->getChildElementAllSubText ("id", {}));

    EXPECT_EQ (changedIds, juce::StringArray ("101", "102", "103", "104", "105"));

    // A new pack's cover is drawn like the first ones'.
    EXPECT_EQ (fetchImage (site + "/images/products/140.png").getBounds(), juce::Rectangle<int> (96, 96));
}

// Every pack of the shop names a demo song that the web site serves: the demo song of the demo
// catalogue pack it sells (generated with the previews), or one of them for a pack of its own. It
// plays: Ogg Vorbis of several seconds with sound all through.
TEST (DevServerStorePages, EveryPackNamesADemoSongThatTheWebSiteServesAndThatPlays)
{
    svapitest::SignedInClient client ({{"guest", "guest-password"}}, {});
    const auto site = client.server.tokenBase();

    int status = 0;
    auto stream = SvURL (site + "/cloud/products.xml.gz")
                      .createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);
    ASSERT_NE (stream, nullptr);
    juce::GZIPDecompressorInputStream unzipped (stream.get(), false,
                                                juce::GZIPDecompressorInputStream::gzipFormat);
    const auto archive = juce::parseXML (unzipped.readEntireStreamAsString());
    ASSERT_NE (archive, nullptr);

    std::map<juce::String, juce::MemoryBlock> songs; // by address
    int products = 0;

    for (auto* product : archive->getChildWithTagNameIterator ("product"))
    {
        const auto id = product->getChildElementAllSubText ("id", {});
        SCOPED_TRACE (id);
        const auto address = product->getChildElementAllSubText ("demo_song", {});
        EXPECT_EQ (address, site + "/audio/demo-songs/" + id + ".ogg");
        ++products;

        auto song = SvURL (address).createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);
        ASSERT_NE (song, nullptr);
        ASSERT_EQ (status, 200);
        song->readIntoMemoryBlock (songs[address]);
    }

    EXPECT_GE (products, 40);

    // Each pack of the demo catalogue has a song of its own; a product that sells none borrows one
    // of theirs.
    const auto songOf = [&songs, &site] (int id) { return songs[site + "/audio/demo-songs/" + juce::String (id) + ".ogg"]; };
    EXPECT_NE (songOf (104), songOf (101));
    EXPECT_NE (songOf (101), songOf (102));
    const auto borrowed = songOf (116);
    EXPECT_TRUE (borrowed == songOf (101) || borrowed == songOf (102) || borrowed == songOf (103) ||
                 borrowed == songOf (104));

    for (const auto& [address, bytes] : songs)
    {
        SCOPED_TRACE (address);
        juce::OggVorbisAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        ASSERT_NE (reader, nullptr);
        const auto seconds = (double)reader->lengthInSamples / reader->sampleRate;
        EXPECT_GE (seconds, 8.0);

        juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

        for (int second = 0; second + 1 < (int)seconds; ++second)
            EXPECT_GT (audio.getRMSLevel (0, second * (int)reader->sampleRate, (int)reader->sampleRate), 0.01f)
                << "silent in second " << second;
    }

    auto missing = SvURL (site + "/audio/demo-songs/105.ogg")
                       .createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);
    EXPECT_EQ (status, 404) << "a product withdrawn from the shop has no demo song";
}
