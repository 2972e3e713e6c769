#pragma once

// What the tests of the title blocks, the description and the tag bar share: a catalogue, a
// record the test writes, and stand-ins for the browser's grid opener and collections helper.

#include "database/library_test_rows.h"
#include "store/store_test_support.h"

#include <browser/sv_browser_actions.h>
#include <browser/sv_system_context.h>
#include <collections/sv_advanced_product_database.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_lazy_data.h>
#include <product_content/sv_tag_bar.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <store/sv_product_grid_opener.h>
#include <svsdk/sv_tag_manager.h>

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

    void showEditDialog (const juce::Uuid& collection, int mode) override
    {
        opened.push_back ({collection, mode});
    }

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

//==============================================================================
/** A small tag tree: instruments, content types, a special family, genres and formats. */
namespace Tags
{
inline const juce::Uuid instruments = SpecialUuids::instrumentCategory;
inline const juce::Uuid contentTypes = SpecialUuids::contentTypeCategory;
inline const juce::Uuid drums ("7a000000-0000-0000-0000-000000000001");
inline const juce::Uuid kick ("7a000000-0000-0000-0000-000000000002");
inline const juce::Uuid snare ("7a000000-0000-0000-0000-000000000003");
inline const juce::Uuid bass ("7a000000-0000-0000-0000-000000000004");
inline const juce::Uuid special ("7a000000-0000-0000-0000-000000000005");
inline const juce::Uuid genres = SpecialUuids::genreCategory;
inline const juce::Uuid house ("7a000000-0000-0000-0000-000000000007");
inline const juce::Uuid formats = SpecialUuids::formatCategory;
inline const juce::Uuid wav ("7a000000-0000-0000-0000-000000000009");
inline const juce::Uuid loopA ("7a000000-0000-0000-0000-00000000000a"); // a parent cycle
inline const juce::Uuid loopB ("7a000000-0000-0000-0000-00000000000b");
inline const juce::Uuid otherInstruments ("7a000000-0000-0000-0000-00000000000c");
inline const juce::Uuid guitar ("7a000000-0000-0000-0000-00000000000d");
inline const juce::Uuid freeTag = SpecialUuids::freeContent;
inline const juce::Uuid loop = SpecialUuids::loop;
inline const juce::Uuid oneShot = SpecialUuids::oneShot;
inline const juce::Uuid audioOnly = SpecialUuids::showOnlyAudioFiles;
} // namespace Tags

/** A catalogue that refuses the download, holding the tags added by hand. */
class TagFixture : public HeaderPartsFixture
{
protected:
    struct RefusingTagService : public svsdk::TagManagerApiInterface
    {
        bool isTagServiceReady() override { return true; }
        int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
    };

    void SetUp() override
    {
        HeaderPartsFixture::SetUp();
        using namespace Tags;
        // As on the web service, the tag types hang below the system location of the tree.
        const auto root = SpecialUuids::tagTreeSystemLocation;
        addTag (root, SpecialUuids::tagTreeRoot, "SYSTEM");
        addTag (instruments, root, "INSTRUMENT", 2);
        addTag (drums, instruments, "DRUMS");
        addTag (kick, drums, "kick");
        addTag (snare, drums, "Snare");
        addTag (bass, instruments, "BASS");
        addTag (contentTypes, root, "CONTENT TYPE", 5);
        addTag (loop, contentTypes, "loop");
        addTag (oneShot, contentTypes, "one shot");
        addTag (special, root, "SPECIAL");
        addTag (audioOnly, special, "audio only");
        addTag (freeTag, special, "free");
        addTag (genres, root, "GENRE");
        addTag (house, genres, "house");
        addTag (formats, root, "FORMAT");
        addTag (wav, formats, "wav");
        addTag (loopA, loopB, "circle a");
        addTag (loopB, loopA, "circle b");
        addTag (otherInstruments, root, "Instruments");
        addTag (guitar, otherInstruments, "guitar");

        context.tagManager = &catalogue;
        context.tagLookAndFeel = &tagPainter;
        context.localDatabase = &content;
    }

    void addTag (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name,
                 int paletteIndex = 0)
    {
        svsdk::SvTag tag;
        tag.uuid = uuid;
        tag.parentId = parent;
        tag.name = name;
        tag.colour = juce::Colour (SvTagLookAndFeel::colourNumberForPaletteIndex (paletteIndex));
        catalogue.addTag (tag, false);
    }

    /** A file of the page's content carrying the tags (and the "wav" tag unless told not to). */
    void addItem (std::initializer_list<juce::Uuid> tags, bool wav = true)
    {
        const juce::Uuid item;
        ASSERT_TRUE (
            svtest::insertLibraryRow (content.getDb(), item, SpecialUuids::rootItem, "a.wav", false));
        const auto rowId = CloudItem::forUuid (content, item).getRowId();

        for (const auto& tag : tags)
            assign (rowId, tag);

        if (wav)
            assign (rowId, Tags::wav);
    }

    void assign (juce::int64 rowId, const juce::Uuid& tag)
    {
        StatementResetter insert (
            content.getDb().prepare ("insert into AssignedTags (itemrowid, tagid) values (?, ?)"));
        insert->bindInt64 (1, rowId);
        insert->bindInt64 (2, content.getTagIds().getId (tag, true));

        while (insert->step() && !insert->done)
        {
        }

        ASSERT_FALSE (insert->failed) << insert->errorText;
    }

    void removeAllTagAssignments()
    {
        StatementResetter remove (content.getDb().prepare ("delete from AssignedTags"));

        while (remove->step() && !remove->done)
        {
        }
    }

    ProductHeaderTagBar::Content pageContent() { return {&content, &query}; }

    /** The tags of the bar's buttons, in display order. */
    static std::vector<juce::Uuid> buttonTags (const ProductHeaderTagBar& bar)
    {
        std::vector<juce::Uuid> tags;

        for (int i = 0; i < bar.getNumButtons(); ++i)
            tags.push_back (bar.getButton (i)->getTagId());

        return tags;
    }

    RefusingTagService tagService;
    svsdk::TagManager catalogue{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    SvTagLookAndFeel tagPainter{catalogue, bus};
    CloudItemNotifier notifier;
    LocalSampleDatabase content{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    svsdk::SearchQuery query{nullptr, &catalogue};
};
} // namespace headerpartstest
