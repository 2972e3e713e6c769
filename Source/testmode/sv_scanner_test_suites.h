#pragma once

#include "sv_test_mode.h"

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_archive_database.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_file_logger.h>
#include <usercontent/sv_uc_analysis_pool.h>
#include <usercontent/sv_uc_indexing.h>
#include <usercontent/sv_uc_queue.h>
#include <usercontent/sv_uc_utils.h>
#include <usercontent/sv_uc_worker.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

//==============================================================================
/**
    The private databases and options a scanner suite works on: an archive, a library and an
    options store, each on its own ".svtemp" file in the system's temporary folder, all deleted
    again with this object.

    Make and delete it on the message thread (the options store and the library use timers).
    The counting queries may run on any thread; each uses that thread's own connection.
*/
class ScannerTestEnvironment
{
public:
    ScannerTestEnvironment();
    ~ScannerTestEnvironment();

    /** "select count(itemuuid) from CLOUDITEMS" */
    int countItems();

    /** Items that are files, not folders. */
    int countFileItems();

    /** Hashes the archive holds. */
    int countArchivedHashes();

    /** Archived tags of the hash (64 lower-case hexadecimal characters). */
    int countArchivedTags (const juce::String& hash);

    /** Archived attributes of the hash. */
    int countArchivedAttributes (const juce::String& hash);

private:
    /** Deletes what the databases and the options store leave beside their files (journals,
        locks); the first member, so it goes last.
    */
    struct CompanionFiles
    {
        ~CompanionFiles();
        juce::Array<juce::File> files;
    } companions;

public:
    SimpleMessageManager bus;
    CloudItemNotifier itemNotifier;
    juce::TemporaryFile archiveFile{".svtemp"}, databaseFile{".svtemp"}, optionsFile{".svtemp"};
    ArchiveDatabase archive;
    LocalSampleDatabase database;
    zel::AppOptions options;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScannerTestEnvironment)
};

//==============================================================================
/**
    How a scanner suite runs. The defaults are those of test mode; the others exist so that the
    suites can be shown to catch a worker that never runs or a wait that ends too early.
*/
struct ScannerTestSettings
{
    /** How a suite waits for the worker after queueing an instruction. */
    enum class Wait
    {
        /** Until the queue is empty and the worker, past its start-up, rests idle (or paused):
            read so on two polls in a row, since the worker takes an instruction an instant
            before it reads busy.
        */
        untilSettled,

        /** Until the worker reads not busy, looked at straight away: an idle reading from
            before the worker has taken the instruction ends the wait. Ends too early; only for
            showing that the suites notice.
        */
        firstIdleReading
    };

    /** The program's arguments; the suites do nothing unless they hold "--test". Null: the
        application's own.
    */
    std::function<juce::StringArray()> commandLine;

    /** Starts the worker at low priority, as the application's user content does. */
    bool startWorker = true;

    Wait wait = Wait::untilSettled;

    /** The longest wait for one instruction, checked every pollMs. Two settled readings a tenth
        of a second apart would both have to fall between the worker taking an instruction and
        reading busy, which takes it an instant.
    */
    int waitLimitMs = 10000;
    int pollMs = 100;
};

//==============================================================================
/**
    The fixture of the scanner suites: the user-content services wired as the application wires
    them (queue, worker, scanner, analysis pool, metrics and counts) over a ScannerTestEnvironment,
    with the suite's own message bus, logger and notification double, and a folder tree of its
    own in the temporary folder.

    initialise() builds it all and installs the suite's notification double; shutdown() deletes
    it all, removes the folder tree and puts back the notification interface the double
    replaced. Deleting the suite does the same for whatever is left. Nothing happens unless the
    command line holds "--test".

    The suites run on a thread of their own while the message thread keeps running its loop:
    the services are made and deleted on the message thread, and the worker reports there.
*/
class BaseScannerTest : public juce::UnitTest
{
public:
    BaseScannerTest (const juce::String& testName, ScannerTestSettings settingsToUse);
    ~BaseScannerTest() override;

    void initialise() override;
    void shutdown() override;

    /** The suite's notification double. */
    SvNotifyTest& getNotifications() noexcept { return notifications; }

    /** The root of the suite's folder tree (it exists once a step has made a folder). */
    juce::File getRootFolder() const { return rootFolder.getFile(); }

    /** True between a completed initialise() and shutdown(). */
    bool isSetUp() const noexcept { return environment != nullptr && worker != nullptr; }

protected:
    /** Waits for the worker to finish what was queued (see ScannerTestSettings::Wait), then
        expects it not busy. @returns whether it is not busy.
    */
    bool waitForScanner();

    /** The archived "bpm" attribute of the content hash (32 raw bytes); void when none. */
    juce::var getArchivedBpm (const juce::MemoryBlock& hash);

    //==============================================================================
    /** False without "--test": then nothing at all happens. */
    bool shouldRun();

    /** shouldRun(), and the services are there; when they could not be made this fails one
        check and gives false.
    */
    bool readyToRun();

    /** Starts a sub-test; errors the logger saw outside a sub-test fail this one. */
    void beginStep (const juce::String& title);

    /** Puts the suite's double in place of the installed notification interface. */
    void installNotifications();

    juce::File pathOf (const juce::String& relative) const;
    void create (const juce::String& relative);
    void write (const juce::String& relative, float frequencyHz);
    void add (const juce::String& relative);

    /** Puts a hidden file (one the scanner ignores) into a root folder. The scanner does not
        scan a root whose folder is empty while the library records items below it (that is a
        drive that is not there); a step that empties a root on purpose keeps it in use this way.
    */
    void keepRootFolderInUse (const juce::String& relative);
    void rescan (const juce::String& relative);
    void remove (const juce::String& relative);
    juce::Uuid findItem (const juce::String& relative);
    CloudItem itemOf (const juce::String& relative);

    /** The item's "fingerprint" attribute; empty for a missing item. */
    juce::String hashOf (const juce::String& relative);

    /** The SHA-256 of the file's content, raw and as 64 lower-case hexadecimal characters. */
    static juce::MemoryBlock contentHash (const juce::File& file);
    static juce::String contentHashText (const juce::File& file);

    int countItems() { return environment->countItems(); }
    int countFiles() { return environment->countFileItems(); }
    int countHashes() { return environment->countArchivedHashes(); }

    /** The number of records the suite's double holds. */
    int numNotifications() const { return notifications.getNumRecords(); }

    //==============================================================================
    /** Writes to the channel; an error also fails the running sub-test. */
    class SvUnitTestLogger : public SvDebugLogger
    {
    public:
        explicit SvUnitTestLogger (BaseScannerTest& owner);

        void logError (const juce::String& text) override;

        /** The errors that came while no sub-test was running, then forgotten. */
        juce::StringArray takeHeldErrors();

        std::atomic<bool> stepRunning{false};

    private:
        BaseScannerTest& owner;
        juce::CriticalSection heldLock;
        juce::StringArray heldErrors;
    };

    const ScannerTestSettings settings;

    std::unique_ptr<ScannerTestEnvironment> environment;
    std::unique_ptr<UserContentQueue> queue;
    std::unique_ptr<UcMetrics> metrics;
    std::unique_ptr<user_content::UiStats> counts;
    std::unique_ptr<UcIndexing> indexer;
    std::unique_ptr<UcPreviewTags> previewTags;
    std::unique_ptr<UcAnalysisPool> analysisPool;
    std::unique_ptr<UcWorkerThread> worker;

    SvNotify* replacedNotifications = nullptr;
    SvNotifyTest notifications;
    SimpleMessageManager bus;
    juce::TemporaryFile rootFolder;
    SvUnitTestLogger logger{*this};
    std::atomic<bool> waiting{false};

private:
    class NoOwner : public UcIndexing::Owner
    {
        void clearCustomImageCache() override {}
    };

    void buildServices();
    void deleteServices();
    void restoreNotifications();

    NoOwner noOwner;
    std::atomic<UcWorkerThread*> workerForWakes{nullptr};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseScannerTest)
};

//==============================================================================
/** Adding folders as roots: new items, duplicates refused with a notice, children first. */
class UserContentBasicFolderAddTests : public BaseScannerTest
{
public:
    explicit UserContentBasicFolderAddTests (ScannerTestSettings settingsToUse = {});
    void runTest() override;
};

/** Adding files: items, content hashes, identical and different content. */
class UserContentBasicFileAddTests : public BaseScannerTest
{
public:
    explicit UserContentBasicFileAddTests (ScannerTestSettings settingsToUse = {});
    void runTest() override;
};

/** Folders deleted from disk or removed as roots take their items with them. */
class UserContentBasicRemoveTests : public BaseScannerTest
{
public:
    explicit UserContentBasicRemoveTests (ScannerTestSettings settingsToUse = {});
    void runTest() override;
};

/** Removed files leave their hash, tags and attributes in the archive. */
class UserContentArchiveDeletedItemTests : public BaseScannerTest
{
public:
    explicit UserContentArchiveDeletedItemTests (ScannerTestSettings settingsToUse = {});
    void runTest() override;
};

/** A file renamed on disk keeps its item. */
class UserContentRenameItemTests : public BaseScannerTest
{
public:
    explicit UserContentRenameItemTests (ScannerTestSettings settingsToUse = {});
    void runTest() override;
};

//==============================================================================
/**
    The five scanner suites, made in their run order: constructing them appends them to JUCE's
    test registry, after the tests registered before. Make and delete on the message thread,
    after registerBuiltInTests() and before the TestThread that runs them; delete it after the
    thread.
*/
class ScannerTestSuites
{
public:
    explicit ScannerTestSuites (const ScannerTestSettings& settings = {});

    UserContentBasicFolderAddTests folderAdd;
    UserContentBasicFileAddTests fileAdd;
    UserContentBasicRemoveTests removal;
    UserContentArchiveDeletedItemTests archive;
    UserContentRenameItemTests rename;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScannerTestSuites)
};
