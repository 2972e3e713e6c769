#pragma once

// A GenericApi whose every request answers "no connection" without sending, for tests of the
// services that talk to the client; tests override the requests they script.

#include <api/generic_api.h>

class FakeGenericApi : public GenericApi
{
public:
    using GenericApi::GenericApi;

    bool isReady() const override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return ServerOutcome::noConnection; }

    int downloadPage (int, int&, int&, std::vector<CloudItemData>&, DownloadSpecification&,
                      std::set<juce::Uuid>*) override
    {
        return ServerOutcome::noConnection;
    }

    bool setVersionCheckResult (bool) override { return true; }
    bool isApiEnabled() override { return true; }
    SvURL getPointsShopUrl() override { return {}; }
    SvURL getProductShopUrl (int) override { return {}; }
    SvURL getMyAccountUrl() override { return {}; }
    int checkClientVersion (ClientVersionInfo&) override { return ServerOutcome::noConnection; }

    int downloadProductsArchive (const juce::File&) override { return ServerOutcome::noConnection; }
    int getProductsArchiveMd5 (juce::String*) override { return ServerOutcome::noConnection; }
    int getAllShopTagUuids (std::vector<juce::Uuid>*) override { return ServerOutcome::noConnection; }
    juce::String getProductDescription (int) override { return {}; }
    juce::Image getProductCoverImage (int) override { return {}; }
    int favouriteProduct (int) override { return ServerOutcome::noConnection; }
    int unfavouriteProduct (int) override { return ServerOutcome::noConnection; }
    int getFavouriteProducts (std::vector<FavouriteProduct>*) override { return ServerOutcome::noConnection; }
    int getProductIdsForView (const juce::String&, std::vector<int>*) override
    {
        return ServerOutcome::noConnection;
    }
    ShopResult buyItems (const juce::StringArray&, std::vector<CloudItemData>&) override
    {
        return {ServerOutcome::noConnection, {}};
    }
    ShopResult buyProduct (int, int&) override { return {ServerOutcome::noConnection, {}}; }
    int buyProductItems (int, std::vector<CloudItemData>*) override { return ServerOutcome::noConnection; }
    int getPackPriceInfo (int, PackPriceInfo*) override { return ServerOutcome::noConnection; }
    int getCloudProductsXml (juce::int64, std::unique_ptr<juce::XmlElement>&) override
    {
        return ServerOutcome::noConnection;
    }
    int getCloudProductsSince (juce::int64, std::function<bool (const juce::XmlElement&)>) override
    {
        return ServerOutcome::noConnection;
    }

    int requestUserData (std::unique_ptr<juce::XmlElement>&) override { return ServerOutcome::noConnection; }
    int getLayout (const juce::String&, std::unique_ptr<juce::XmlElement>*) override
    {
        return ServerOutcome::noConnection;
    }
    int getSidebarLayout (const juce::String&, std::unique_ptr<juce::XmlElement>*) override
    {
        return ServerOutcome::noConnection;
    }
    int getSupportSidebarLayout (std::unique_ptr<juce::XmlElement>*) override
    {
        return ServerOutcome::noConnection;
    }
    int getServerTimestamp (juce::int64&) override { return ServerOutcome::noConnection; }
    int getNewsImage (NewsImage&) override { return ServerOutcome::noConnection; }
    int markNewsItemRead (int) override { return ServerOutcome::noConnection; }

    int createTag (const juce::String&, const juce::String&, const juce::String&, juce::uint32) override
    {
        return ServerOutcome::noConnection;
    }
    int deleteTag (const juce::String&) override { return ServerOutcome::noConnection; }
    int updateTag (const svsdk::SvTag&) override { return ServerOutcome::noConnection; }
    int addTagsToItem (const juce::String&, const juce::StringArray&) override
    {
        return ServerOutcome::noConnection;
    }
    int massTagItems (const juce::StringArray&, const juce::String&, bool) override
    {
        return ServerOutcome::noConnection;
    }
    int removeTagsFromItem (const juce::String&, const juce::StringArray&) override
    {
        return ServerOutcome::noConnection;
    }

    int downloadCollectionImage (const juce::String&, juce::MemoryBlock&) override
    {
        return ServerOutcome::noConnection;
    }
    int getCollectionsSince (std::vector<SvCollectionRow>&, juce::int64) override
    {
        return ServerOutcome::noConnection;
    }
    int getCollectionList (std::vector<SvCollectionRow>&, const juce::String&) override
    {
        return ServerOutcome::noConnection;
    }
    int createCollection (const SvCollectionRow&) override { return ServerOutcome::noConnection; }
    int postUserFavourites() override { return ServerOutcome::noConnection; }
    int updateCollection (const SvCollectionRow&, const juce::String&) override
    {
        return ServerOutcome::noConnection;
    }
    int deleteCollection (const juce::Uuid&) override { return ServerOutcome::noConnection; }
    int favouriteCollection (const juce::Uuid&) override { return ServerOutcome::noConnection; }
    int unfavouriteCollection (const juce::Uuid&) override { return ServerOutcome::noConnection; }
    int addItemsToCollection (const juce::Uuid&, const std::vector<juce::Uuid>&) override
    {
        return ServerOutcome::noConnection;
    }
    int removeItemsFromCollection (const juce::Uuid&, const std::vector<juce::Uuid>&) override
    {
        return ServerOutcome::noConnection;
    }
    int getCollectionsByIds (const std::vector<juce::Uuid>&, std::vector<SvCollectionRow>&) override
    {
        return ServerOutcome::noConnection;
    }
    int shareCollection (const juce::Uuid&, juce::String&) override { return ServerOutcome::noConnection; }
    int searchCollections (std::vector<SvCollectionRow>&, int*, int*, int, int, const juce::String&,
                           const juce::Uuid&, int, int, bool) override
    {
        return ServerOutcome::noConnection;
    }

    int getWaveform (const juce::String&, juce::String&) override { return ServerOutcome::noConnection; }
    int getWaveforms (const juce::StringArray&, std::vector<WaveformInfo>*) override
    {
        return ServerOutcome::noConnection;
    }
    int uploadCloudData (const juce::String&, const juce::String&) override
    {
        return ServerOutcome::noConnection;
    }
    CloudDataExistsResult cloudDataExists (const juce::String&) override { return {}; }
    int getFingerprint (const juce::String&, juce::String&) override { return ServerOutcome::noConnection; }
    int createCloudItemFull (const juce::String&, const juce::String&, const juce::String&,
                             const juce::String&, const juce::String&, bool, ItemAttributes) override
    {
        return ServerOutcome::noConnection;
    }
    int createCloudItem (const juce::String&, const juce::String&, const juce::String&) override
    {
        return ServerOutcome::noConnection;
    }
    int getCloudItem (const juce::String&, CloudItemData*) override { return ServerOutcome::noConnection; }
    int getCloudItems (const juce::StringArray&, std::vector<CloudItemData>*, juce::Thread*) override
    {
        return ServerOutcome::noConnection;
    }
    int getMatchingCloudItems (const juce::String&, std::vector<CloudItemData>*, juce::Thread*, bool) override
    {
        return ServerOutcome::noConnection;
    }
    int setCloudItemField (const juce::String&, const juce::String&, const juce::String&) override
    {
        return ServerOutcome::noConnection;
    }
    int deleteCloudItem (const juce::String&) override { return ServerOutcome::noConnection; }
    int getPreviewUrl (const juce::String&, SvURL&, bool&) override { return ServerOutcome::noConnection; }
    int getPreviewUrls (const juce::StringArray&, std::vector<PreviewLink>&) override
    {
        return ServerOutcome::noConnection;
    }
    int getDownloadUrl (const juce::String&, juce::String&) override { return ServerOutcome::noConnection; }
    int downloadToFile (const juce::String&, const juce::String&, DownloadProgressCallback*, void*,
                        RequestError*) override
    {
        return ServerOutcome::noConnection;
    }
    int addDemo (const juce::String&) override { return ServerOutcome::noConnection; }
    int getProductUrl (const juce::String&, juce::String&) override { return ServerOutcome::noConnection; }
};
