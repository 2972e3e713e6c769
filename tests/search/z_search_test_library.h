#pragma once

// A small library for the search language tests: an in-memory library database with a dozen
// items in three folders, their tags, tempos, flags and attributes, and the tag catalogue the
// tags come from.

#include <database/cloud_item_shared_object.h>
#include <search/z_search.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/tag_test_helpers.h>

#include <gtest/gtest.h>

#include <map>

namespace searchtest
{

namespace Tags
{
inline const juce::Uuid drums = uuidFromText ("20000000-0000-4000-8000-000000000001");
inline const juce::Uuid kick = uuidFromText ("21000000-0000-4000-8000-000000000001");
inline const juce::Uuid snare = uuidFromText ("22000000-0000-4000-8000-000000000001");
inline const juce::Uuid kickRavu = uuidFromText ("23000000-0000-4000-8000-000000000001");
inline const juce::Uuid bass = uuidFromText ("24000000-0000-4000-8000-000000000001");
inline const juce::Uuid house = uuidFromText ("30000000-0000-4000-8000-000000000001");
inline const juce::Uuid mine = uuidFromText ("50000000-0000-4000-8000-000000000001");
inline const juce::Uuid stray =
    uuidFromText ("60000000-0000-4000-8000-000000000001"); ///< not in the catalogue
} // namespace Tags

/**
    system root
      INSTRUMENT: Drums (Kick (Kick Ravu), Snare), Bass
      GENRE: House
    User Tags: Mine
*/
class Catalogue : public svtagtest::HandMadeCatalogue
{
public:
    Catalogue()
    {
        add (SpecialUuids::tagTreeSystemLocation, SpecialUuids::tagTreeRoot, "System");
        add (SpecialUuids::instrumentCategory, SpecialUuids::tagTreeSystemLocation, "INSTRUMENT");
        add (Tags::drums, SpecialUuids::instrumentCategory, "Drums");
        add (Tags::kick, Tags::drums, "Kick");
        add (Tags::kickRavu, Tags::kick, "Kick Ravu");
        add (Tags::snare, Tags::drums, "Snare");
        add (Tags::bass, SpecialUuids::instrumentCategory, "Bass");
        add (SpecialUuids::genreCategory, SpecialUuids::tagTreeSystemLocation, "GENRE");
        add (Tags::house, SpecialUuids::genreCategory, "House");
        add (SpecialUuids::userTagsParent, SpecialUuids::tagTreeRoot, "User Tags");
        add (Tags::mine, SpecialUuids::userTagsParent, "Mine");
    }
};

/** Release times by product id, counting the questions. */
struct FakeProducts : public ProductInformationInterface
{
    juce::int64 getReleaseTime (int productId) override
    {
        ++numLookups;
        const auto found = releaseTimes.find (productId);
        return found != releaseTimes.end() ? found->second : 0;
    }

    std::map<int, juce::int64> releaseTimes;
    int numLookups = 0;
};

/** Flag words of the fixture. */
namespace Flags
{
constexpr juce::uint64 userContent = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;
constexpr juce::uint64 downloaded = (juce::uint64)1 << CloudItemFlags::localFileStateShift;
constexpr juce::uint64 downloading = (juce::uint64)2 << CloudItemFlags::localFileStateShift;
constexpr juce::uint64 failed = (juce::uint64)3 << CloudItemFlags::localFileStateShift;
constexpr juce::uint64 high = (juce::uint64)1 << 40;
} // namespace Flags

/**
    The fixture library:

    Drums Pack/              product 7
        Kick 01.wav          Kick                      downloaded
        Snare 02.WAV         Snare                     downloading
        kick clap.aif        Kick, Snare               bpm 90
        Kick Snare Loop.wav  Kick Ravu                 bpm 120, bit 40
    Bass Pack/               product 8
        kick hat.wav                                   bpm 128, download error
        Bass 128 Am.wav      Bass, House               bpm 128
        Sub Bass.mp3         Bass, Mine                bpm 130.5
    My Samples/              user content
        Field/
            Rain.wav                                   user content, added now
        foo:bar.wav                                    user content, added 10 days ago
        Big Kick.wav         Drums                     user content
        kick                                           user content (no extension)
        Käse Kick.flac                                 user content
*/
struct Library
{
    Library()
    {
        EXPECT_TRUE (db.isReady());

        const auto now = juce::Time::currentTimeMillis();

        auto drumsPack = addItem ("Drums Pack", SpecialUuids::rootItem, true);
        drumsPack.setAttribute ("product_id", "7");
        add ("Kick 01.wav", drumsPack, 0.0, Flags::downloaded, {Tags::kick});
        add ("Snare 02.WAV", drumsPack, 0.0, Flags::downloading, {Tags::snare});
        add ("kick clap.aif", drumsPack, 90.0, 0, {Tags::kick, Tags::snare});
        add ("Kick Snare Loop.wav", drumsPack, 120.0, Flags::high, {Tags::kickRavu});

        auto bassPack = addItem ("Bass Pack", SpecialUuids::rootItem, true);
        bassPack.setAttribute ("product_id", "8");
        add ("kick hat.wav", bassPack, 128.0, Flags::failed, {});
        add ("Bass 128 Am.wav", bassPack, 128.0, 0, {Tags::bass, Tags::house});
        add ("Sub Bass.mp3", bassPack, 130.5, 0, {Tags::bass, Tags::mine});

        auto mySamples = addItem ("My Samples", SpecialUuids::rootItem, true, 0.0, Flags::userContent);
        auto field = addItem ("Field", mySamples.getUuid(), true, 0.0, Flags::userContent);
        add ("Rain.wav", field, 0.0, Flags::userContent, {}).setAttribute ("added_date", juce::String (now));
        add ("foo:bar.wav", mySamples, 0.0, Flags::userContent, {})
            .setAttribute ("added_date", juce::String (now - (juce::int64)10 * 86400 * 1000));
        add ("Big Kick.wav", mySamples, 0.0, Flags::userContent, {Tags::drums});
        add ("kick", mySamples, 0.0, Flags::userContent, {});
        add (juce::String::fromUTF8 ("K\xc3\xa4se Kick.flac"), mySamples, 0.0, Flags::userContent, {});
    }

    CloudItem addItem (const juce::String& name, const juce::Uuid& parent, bool isDirectory, double bpm = 0.0,
                       juce::uint64 flags = 0)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, parent, name, isDirectory, flags, bpm);
        return CloudItem::forUuid (db, uuid);
    }

    CloudItem add (const juce::String& name, const CloudItem& folder, double bpm, juce::uint64 flags,
                   std::initializer_list<juce::Uuid> tags)
    {
        auto item = addItem (name, folder.getUuid(), false, bpm, flags);

        for (const auto& tag : tags)
            item.getObject()->assignTag (tag);

        files.push_back (item);
        return item;
    }

    /** The names of the files the expression accepts, sorted and joined with "|"; "(fails)" when
        the text does not compile.
    */
    juce::String find (ZSearchString& expression)
    {
        if (!expression.compile (nullptr, &db))
            return "(fails)";

        juce::StringArray names;

        for (const auto& item : files)
            if (expression.getRoot()->matches (item))
                names.add (item.getName());

        names.sort (false);
        return names.joinIntoString ("|");
    }

    juce::String find (const juce::String& text, svsdk::TagManager* tagManager = nullptr,
                       ProductInformationInterface* products = nullptr)
    {
        ZSearchString expression (tagManager, products);
        expression.setText (text);
        return find (expression);
    }

    CloudItem file (const juce::String& name) const
    {
        for (const auto& item : files)
            if (item.getName() == name)
                return item;

        ADD_FAILURE() << "no file " << name;
        return {};
    }

    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    std::vector<CloudItem> files;
};

/** The expected names of a search, sorted as Library::find() gives them. */
inline juce::String names (std::initializer_list<const char*> list)
{
    juce::StringArray result;

    for (auto* name : list)
        result.add (juce::String::fromUTF8 (name));

    result.sort (false);
    return result.joinIntoString ("|");
}

} // namespace searchtest
