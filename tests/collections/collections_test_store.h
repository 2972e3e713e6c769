#pragma once

#include <common/sv_recording_status.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <api/sv_api.h>
#include <collections/sv_collection_database_file.h>
#include <collections/sv_collections.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/z_sqlite.h>
#include <foundation/sv_message_manager.h>
#include <svsdk/sv_tag_manager.h>
#include <sync/sv_account_information.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <memory>

namespace svtest
{

/**
    A collections store on "localCollections.db" of a temporary folder, with the services its
    constructor takes (all offline), and a way to put rows into its table as the synchronisation
    will. The stored user is one of its own, so that its "collectionDbs" folder is too; the
    account folder goes with the object. Message thread.
*/
class CollectionsTestStore
{
public:
    CollectionsTestStore() { open(); }

    /** Leaves the store to open() when openNow is false, so that files can be laid out first. */
    explicit CollectionsTestStore (bool openNow)
    {
        if (openNow)
            open();
    }

    ~CollectionsTestStore()
    {
        close();
        zel::getUserAppDataFolder().getChildFile (userName).deleteRecursively();
    }

    /** Makes the store on the database file (again); rows already written stay. The worker
        runs only when runWorker is set, so that the tests that drive its tasks see every step.
    */
    void open()
    {
        store =
            std::make_unique<SvCollections> (getDatabaseFile(), bus, tags, library, api, account, runWorker);
    }

    /** Deletes the store, closing its database. */
    void close() { store.reset(); }

    SvCollections& get() { return *store; }
    SimpleMessageManager& getBus() { return bus; }
    svsdk::TagManager& getTags() { return tags; }
    LocalSampleDatabase& getLibrary() { return library; }
    SonivaultApi& getApi() { return api; }

    /** Whether open() starts the store's worker. */
    bool runWorker = false;
    juce::File getDatabaseFile() const { return folder / "localCollections.db"; }

    /** "collectionDbs" of the store's account, which need not exist. */
    static juce::File getCollectionFolder() { return getCollectionDatabaseFolder(); }

    /** Inserts or replaces a row with the given fields, leaving the others NULL. */
    void putRow (const juce::Uuid& id, const juce::String& name, int position, bool owned = true,
                 bool deleted = false)
    {
        SqliteDB db;
        ASSERT_TRUE (db.open (getDatabaseFile().getFullPathName(), SvCollections::schemaVersion).wasOk());
        auto* insert =
            db.prepare ("INSERT OR REPLACE INTO Collection (id, versionNumber, deleted, name, owned, "
                        "position) values (?, 1, ?, ?, ?, ?)");
        StatementResetter resetter (insert);
        insert->bindUuid (1, id);
        insert->bindInt (2, deleted ? 1 : 0);
        insert->bindText (3, name);
        insert->bindInt (4, owned ? 1 : 0);
        insert->bindInt (5, position);
        ASSERT_TRUE (insert->step()) << insert->errorText;
    }

    /** Runs fixed SQL on the database file. */
    void execute (const juce::String& sql)
    {
        SqliteDB db;
        ASSERT_TRUE (db.open (getDatabaseFile().getFullPathName(), SvCollections::schemaVersion).wasOk());
        ASSERT_TRUE (db.execOnMgmntConnection (sql).wasOk()) << sql;
    }

private:
    /** The catalogue stays empty: it is refused the download. */
    struct NoTagService : public svsdk::TagManagerApiInterface
    {
        bool isTagServiceReady() override { return true; }
        int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
    };

    const juce::String userName = "collections-" + juce::Uuid().toDashedString();
    const ScopedAppOption storedUser{SettingsKeys::username, userName};
    TempFolder folder;
    SimpleMessageManager bus;
    RecordingStatus status;
    SonivaultApi api{status};
    NoTagService tagService;
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    CloudItemNotifier notifier;
    LocalSampleDatabase library{
        folder / "local.db", folder / "child_info_cache.db", nullptr, true, &bus, &notifier};
    SvAccountInformation account{api, bus};
    std::unique_ptr<SvCollections> store;
};

} // namespace svtest
