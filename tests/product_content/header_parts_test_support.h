#pragma once

// What the tests of the title blocks, the description and the tag bar share: a catalogue, a
// record the test writes, and stand-ins for the browser's grid opener and collections helper.

#include "store/store_test_support.h"

#include <browser/sv_browser_actions.h>
#include <browser/sv_system_context.h>
#include <collections/sv_advanced_product_database.h>
#include <foundation/sv_lazy_data.h>
#include <store/sv_product_grid_opener.h>

#include <vector>

namespace headerpartstest
{
using Record = AdvancedProductDatabase::Record;

/** Stands where the sample browser does: records the grid pages it is asked to open. */
struct RecordingBrowser : public juce::Component, public ProductGridOpener
{
    struct Page
    {
        std::vector<int> ids;
        juce::String title;
    };

    void openProductsById (const std::vector<int>& productIds, const juce::String& title) override
    {
        pages.push_back ({productIds, title});
    }

    std::vector<Page> pages;
};

/** Records the edit dialogs asked for; nothing else is the header parts' business. */
class RecordingCollectionsUtils : public CollectionsUtils
{
public:
    struct Opened
    {
        juce::Uuid collection;
        int mode;
    };

    void addCloudItemLiteToCollection (const SvCollectionRow&, const std::vector<CloudItemLite>&) override {}
    void addSelectionToCollection (const SvCollectionRow&, bool) override {}
    void addToLastCollection (const std::vector<CloudItemLite>&) override {}
    void addToNewCollection (const std::vector<CloudItemLite>&) override {}
    void addOrRemoveItems (const std::vector<CloudItem>&, const SvCollectionRow&, bool) override {}
    void setFavourite (const CloudItem&, bool) override {}
    juce::Uuid createNewCollection() override { return {}; }
    void confirmAndDeleteCollection (const juce::Uuid&) override {}
    void setFollowing (const juce::Uuid&, bool) override {}
    void toggleShared (const juce::Uuid&) override {}
    void copySharingLink (const juce::Uuid&) override {}
    void generateCoverImage (const juce::Uuid&) override {}
    void saveCollectionEdits (const juce::Uuid&, const juce::String&, const juce::String&,
                              const juce::Array<juce::Uuid>&, const juce::String&, bool) override
    {
    }

    void showEditDialog (const juce::Uuid& collection, int mode) override { opened.push_back ({collection, mode}); }

    std::vector<Opened> opened;
};

/** A product record as the catalogue gives one. */
inline Record productRecord (int productId, const juce::String& title, const juce::String& labelName,
                             int labelId, const juce::String& genre, const juce::String& description = {})
{
    Record r;
    r.productId = productId;
    r.title = title;
    r.labelName = labelName;
    r.labelId = labelId;
    r.mainGenre = genre;
    r.description = description;
    return r;
}

/** A collection record: owned or not, the favourites list or not. */
inline Record collectionRecord (const juce::String& name, const juce::String& author, bool owned,
                                bool favouritesList, const juce::String& description = {})
{
    Record r;
    r.collectionId = juce::Uuid ("c0110000-0000-0000-0000-000000000001");
    r.title = name;
    r.author = author;
    r.owned = owned;
    r.userFavouritesList = favouritesList;
    r.description = description;
    return r;
}

/** The catalogue and the bus of the store tests, with the browser's services around them. */
class HeaderPartsFixture : public storetest::CatalogueFixture
{
protected:
    void SetUp() override
    {
        storetest::CatalogueFixture::SetUp();
        context.productDatabase = &catalogue;
        context.messageManager = &bus;
        context.collectionsUtils = &collectionsUtils;
        context.sampleBrowser = &browser;
    }

    /** Gives the page's record a new value; its watchers hear it at once. */
    void setRecord (const Record& r) { record.getSource()->setValue (r); }

    SystemContext context;
    RecordingBrowser browser;
    RecordingCollectionsUtils collectionsUtils;
    storetest::FollowedLinks followed{bus};
    LazyData<Record> record;
};
} // namespace headerpartstest
