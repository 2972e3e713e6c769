#pragma once

#include <api/sv_collection_row.h>
#include <foundation/sv_startup_class_interface.h>

#include <memory>
#include <optional>
#include <vector>

class LocalSampleDatabase;
class SimpleMessageManager;
class SonivaultApi;
class SqliteDB;
class SvAccountInformation;

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    The user's collections store: one row per collection in the table COLLECTION of
    "localCollections.db", in the per-account data folder.

    For now it prepares that table as the full store will (same statement, same columns, schema
    version 6) and reads rows from it. The rest of the store (the per-collection item databases,
    the edits, the synchronisation with the web service, the cover images) is still to come: no
    row is written here yet, so the table holds what the synchronisation or a test put in it.

    Created by the start-up agent "collections system" and deleted at log-out or quit.
*/
class SvCollections : public svsdk::StartupClassInterface
{
public:
    //==============================================================================
    /**
        Opens (creating when missing) the collections database and its table. A file that cannot
        be opened leaves the store empty: every read then answers nothing.

        @param databaseFile   "localCollections.db" of the per-account data folder
        The other services are those the full store works with; they must outlive it.
    */
    SvCollections (const juce::File& databaseFile, SimpleMessageManager& messageBus,
                   svsdk::TagManager& tagManager, LocalSampleDatabase& localDatabase, SonivaultApi& api,
                   SvAccountInformation& accountInformation);

    /** Closes the database. */
    ~SvCollections() override;

    /** True once constructed: the store has no work to finish before others may read it. */
    bool isReady() const override { return true; }

    //==============================================================================
    /**
        Every collection that is not deleted, in the table's own order (sort by position when
        the order matters). Empty when the table cannot be read. Any thread; blocking.
    */
    std::vector<SvCollectionRow> getAllCollectionRows() const;

    /**
        The row of a collection, deleted or not; nothing when there is no such row or the table
        cannot be read. Check the deleted flag before offering the collection to the user.
        Any thread; blocking.
    */
    std::optional<SvCollectionRow> getCollectionRow (const juce::Uuid& collectionId) const;

    /**
        The uuid of the signed-in user's favourites list: the first collection marked as a
        user's favourites list whose author is the account's user name. The null uuid when there
        is none or the table cannot be read. Deleted rows count: the service restores such a list
        rather than making a second one. Any thread; blocking.
    */
    juce::Uuid getUserFavouritesCollectionId() const;

    //==============================================================================
    /** Rewrites every stored column of the row's collection (found by its id). False when the
        statement fails. Any thread; blocking.
    */
    bool updateCollectionRow (const SvCollectionRow& row);

    //==============================================================================
    /**
        The uuid written in the text, or the null uuid unless the whole text is one uuid: 32
        hexadecimal digits, or the dashed form 8-4-4-4-12; either case.

        Stricter than juce::Uuid's own parsing, which skips every character that is not a hex
        digit and so makes some uuid of any text ("{...}", a file name, a half-written value).
    */
    static juce::Uuid parseUuid (const juce::String& text);

    /** The collection image library: the folder "collection_images" of the per-user data folder,
        where the covers of collections that name no web address are kept as "<name>.jpg".
    */
    static juce::File getImageLibraryFolder();

    //==============================================================================
    /** The schema version of the table ("PRAGMA user_version"); an older table is rebuilt. */
    static constexpr int schemaVersion = 6;

private:
    //==============================================================================
    SvAccountInformation& account;
    std::unique_ptr<SqliteDB> database;

    void prepareTable();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCollections)
};
