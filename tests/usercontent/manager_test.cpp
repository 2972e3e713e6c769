// The user-content manager's start-up pass: one watcher per root, attached one root at a time,
// with back-offs for a watch the system cannot give yet, one notice for the folders that are
// missing, and the re-checks when drives come and go. The file watcher is a scripted stand-in,
// and the pass is stepped by hand where the timer's 5 s back-off would only make the test wait.

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_archive_database.h>
#include <database/sv_database_ids.h>
#include <database/z_sqlite.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_file_logger.h>
#include <juce_cryptography/juce_cryptography.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/tag_test_helpers.h>
#include <usercontent/sv_user_content.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <map>
#include <memory>
#include <vector>

namespace
{
// USER_CONTENT is a bit position, not a mask. The cast comes before the shift, so the shift is
// done in 64 bits and a position above 31 would still give a valid mask.
constexpr juce::uint64 userContentFlagBit = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;
constexpr int watchLimit = zel::SvFileWatcherBase::watchLimitReached;

using svtest::ScopedAppOption;

//==============================================================================
/** What the scripted watcher was told and what it answers; kept by the test, as the manager
    owns the watcher itself.
*/
struct WatcherScript
{
    /** Answers per folder, one per attempt; the last answer repeats. Unlisted folders are watched. */
    std::map<juce::String, std::vector<int>> answers;
    // Calls per full path, counted for unlisted folders too, because the watcher counts before it
    // looks for an answer.
    std::map<juce::String, int> attempts;
    juce::StringArray removed;

    // The key is the full path, as in the answers. A folder the manager did not ask about reads as
    // 0, which the tests use to show that the watcher was left out altogether.
    int attemptsFor (const juce::File& folder) const
    {
        const auto found = attempts.find (folder.getFullPathName());
        return found != attempts.end() ? found->second : 0;
    }
};

// Writes what it is told into a script it holds by reference. The manager owns and destroys the
// watcher, so the script has to live outside it and outlast the manager; the fixture declares the
// script first for that reason.
class ScriptedWatcher : public zel::SvFileWatcherBase
{
public:
    explicit ScriptedWatcher (WatcherScript& scriptToUse) : script (scriptToUse) {}

    int addFolderWatch (const juce::String& path) override
    {
        // The post-increment yields the number of earlier calls, so the first attempt has index 0
        // while the stored count already reads 1.
        const auto attempt = script.attempts[path]++;
        const auto found = script.answers.find (path);

        // The test for an empty list also protects the index below, which would otherwise become
        // -1.
        if (found == script.answers.end() || found->second.empty())
            return watching;

        // Clamping makes the last answer repeat. With four answers the fourth call has index 3 and
        // gets the last one, and a fifth call has index 4, which is cut back to 3. A list with one
        // entry gives that answer to each attempt.
        return found->second[(size_t)juce::jmin (attempt, (int)found->second.size() - 1)];
    }

    void removeFolderWatch (const juce::String& path) override { script.removed.add (path); }
    void processEvents() override {}

private:
    WatcherScript& script;
};

//==============================================================================
class UserContentManagerTest : public ::testing::Test
{
protected:
    // Clears the log, waits for the library and subscribes to message 40 before a test body can
    // make a manager, so nothing the manager writes or posts is missed.
    UserContentManagerTest()
    {
        // The tests search the whole log text, so lines left by an earlier run would satisfy or
        // break their expectations.
        channelFile().deleteFile();
        // The database becomes ready through the message loop, so the wait has to pump messages; a
        // plain sleep would not let them run.
        svtest::pumpMessagesUntil ([this] { return database.isReady(); });
        advice = std::make_unique<SimpleHandler<SimpleMessageManager::Message<40, int>>> (
            bus, [this] (const int& value) { adviceValues.push_back (value); });
    }

    ~UserContentManagerTest() override
    {
        // The manager goes first, while the database, archive, bus and script it refers to still
        // exist. Then the handler leaves the bus, and the short pump lets messages already posted
        // run before the members are destroyed. The log is deleted once the manager no longer
        // writes to it.
        manager.reset();
        advice.reset();
        svtest::pumpMessagesFor (10);
        channelFile().deleteFile();
    }

    static juce::File channelFile() { return SvDebugLogger::getChannelFile ("User Content"); }

    static juce::String channelText() { return channelFile().loadFileAsString(); }

    /** A root recorded in the library for a folder below the test's folder, which is not made. */
    juce::Uuid addRoot (const juce::String& name)
    {
        // A default-constructed juce::Uuid is a new random id, so roots of the same name in
        // different cases are still different items.
        const juce::Uuid uuid;
        const auto path = (folder / name).getFullPathName();
        svtest::insertLibraryRow (database.getDb(), uuid, SpecialUuids::rootItem, name, true,
                                  userContentFlagBit);
        // The path is stored as an attribute of the row, found by its row id, so the row must be
        // inserted first. Folder and file helpers of the tests then read the path back through
        // item().getFile().
        database.setAttributeValue (item (uuid).getRowId(), DatabaseIds::localUserContentRoot, path);
        return uuid;
    }

    /** A file item below a root, as a scan of the folder would have left it. */
    void addRecordedFile (const juce::Uuid& root, const juce::String& name)
    {
        svtest::insertLibraryRow (database.getDb(), juce::Uuid(), root, name, false, userContentFlagBit);
    }

    /** Removes every root row, so that the next case starts with none. */
    void forgetRoots()
    {
        // Matches the direct children of the root item, which is where addRoot puts its rows. The
        // parent is bound as parameter 1, the single question mark.
        auto* remove = database.getDb().prepare ("delete from CLOUDITEMS where parentuuid = ?");
        StatementResetter resetter (remove);
        remove->bindUuid (1, SpecialUuids::rootItem);

        // A delete returns no rows, so the loop has no body. It ends when the statement is done or
        // when a step reports failure, and the assertion after it tells the two apart.
        while (remove->step() && !remove->done)
        {
        }

        ASSERT_FALSE (remove->failed) << remove->errorText;
    }

    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (database, uuid); }
    juce::File folderOf (const juce::Uuid& root) { return item (root).getFile(); }

    // Builds a manager without starting it, for the case that needs just its job pool. The watcher
    // is handed over as a unique_ptr, so the tests reach it afterwards through the script.
    void makeManager()
    {
        manager =
            std::make_unique<UserContent> (database, archive, *zel::getAppOptions(), nullptr, bus, nullptr,
                                           nullptr, std::make_unique<ScriptedWatcher> (script));
    }

    void startManager (const juce::StringArray& commandLine = {})
    {
        // The new manager is built before the assignment destroys a previous one. Tests that start
        // several in a loop therefore reset the manager at the end of each round, so that two
        // never share the database and the log.
        makeManager();
        manager->startUp (catalogue, commandLine);
    }

    /** Steps the pass in hand to its end as the timer would, without waiting for it. */
    void finishPass()
    {
        // An interval of 0 means that no pass is running. The limit of 100 steps turns a pass that
        // never ends into a failed assertion instead of a hanging test.
        for (int step = 0; step < 100 && manager->getAttachTimerInterval() != 0; ++step)
            manager->attachNextRootWatcher();

        // Tells a finished pass from a loop that ran out of steps. A fatal assertion in a helper
        // returns from the helper alone, so the calling test carries on with its own checks.
        ASSERT_EQ (manager->getAttachTimerInterval(), 0);
        ASSERT_TRUE (manager->isStarted());
    }

    /** The paths the roots report, in the order the pass works them: from the list's end. */
    juce::StringArray pathsInPassOrder()
    {
        juce::StringArray paths;

        // Inserting at index 0 reverses the list: roots stored as A, B, C come out as C, B, A. The
        // notices name folders in this order.
        for (auto& root : database.getUserContentRoots())
            paths.insert (0, folderOf (root).getFullPathName());

        return paths;
    }

    // Logging is read once, when the manager's channel is made.
    const ScopedAppOption logging{SettingsKeys::debug_logging, true};
    // Most cases are about the watchers alone; those about the scans that follow switch it on.
    const ScopedAppOption noStartupScans{SettingsKeys::scan_on_startup, false};

    // The order of the members from here on matters, since they are destroyed in reverse. The
    // temporary folder is declared before the databases whose files lie in it, so they are gone
    // before it is.
    svtest::TempFolder folder;
    svtest::RecordingNotify notices;
    // Declared before the database, which is given its address.
    CloudItemNotifier notifier;
    SimpleMessageManager bus;
    LocalSampleDatabase database{
        folder / "local.db", folder / "child_info_cache.db", nullptr, true, nullptr, &notifier};
    ArchiveDatabase archive{folder / "archive.db"};
    // Declared before the catalogue, which is constructed with it.
    svtagtest::RefusingTagService tagService;
    svsdk::TagManager catalogue{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    WatcherScript script;

    std::unique_ptr<SimpleHandler<SimpleMessageManager::Message<40, int>>> advice;
    std::vector<int> adviceValues;
    // Declared last, so that even without the explicit reset in the destructor it would be
    // destroyed before everything it refers to.
    std::unique_ptr<UserContent> manager;
};

//==============================================================================
TEST_F (UserContentManagerTest, WithoutRootsTheFirstTickEndsThePassQuietly)
{
    startManager();
    // startUp starts the worker thread at once but leaves the watchers to the timer, so the
    // manager does not count as started yet even with no roots to attach.
    EXPECT_FALSE (manager->isStarted());
    EXPECT_TRUE (manager->getWorker().isThreadRunning());

    // The real timer this time: the pass must end on its own.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return manager->isStarted(); }));
    // Messages still waiting in the queue are delivered first; otherwise the checks for no advice
    // and no notice could pass just because nothing had arrived yet.
    svtest::deliverPendingMessages();

    const auto log = channelText();
    EXPECT_TRUE (log.contains (
        "Starting up. 0 folders already exist that may have been modified whilst SV was offline."));
    EXPECT_TRUE (log.contains ("All rescan instructions issued. "));
    EXPECT_TRUE (adviceValues.empty());
    EXPECT_TRUE (notices.shown.empty());
    EXPECT_EQ (manager->getAttachTimerInterval(), 0);
}

// Runs the pass with 1, 2, 5 and 7 roots that have no folder on disk. The counts cover the
// single-folder wording, the plain list, the longest list shown in full and a list that is cut
// short.
TEST_F (UserContentManagerTest, MissingFoldersAreReportedInOneNotice)
{
    const juce::String reconnectAdvice =
        "If the folders are on an external drive, reconnect it and restart Sonivault.\n";

    struct Case
    {
        // The title, list introduction and ending are the parts of the notice that change with the
        // number of roots; the rest is put together in the loop.
        int roots;
        juce::String title, listIntro, ending;
    };

    // Five folders are the most that are listed. With 5 roots all are named and there is no
    // ending; with 7 the first five are named and 7 - 5 = 2 are left for the ending.
    const Case cases[]{
        {1, "Folder Missing", {}, {}},
        {2, "Folders missing", "The missing folders are: ", {}},
        {5, "Folders missing", "The missing folders are: ", {}},
        {7, "Folders missing", "The missing folders include: ", "\n ... and 2 others."},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.roots);
        // The library and the recorders are shared by all rounds, so the rows, notices and advice
        // of the previous round are removed before the next is set up.
        forgetRoots();
        notices.shown.clear();
        adviceValues.clear();

        for (int i = 0; i < c.roots; ++i)
            addRoot ("unplugged " + juce::String (i));

        startManager();
        finishPass();
        svtest::deliverPendingMessages();

        // Read from the library after the pass, so the expected text follows the library's own
        // order of roots and does not assume the order of insertion.
        const auto paths = pathsInPassOrder();
        ASSERT_EQ (notices.shown.size(), 1u);
        EXPECT_EQ (notices.shown[0].title, c.title);
        EXPECT_EQ (notices.shown[0].kind, 6);
        EXPECT_EQ (notices.shown[0].mode, 0);

        // A single missing folder has a message of its own: the path and reason come first and the
        // advice after a blank line. It leaves the introduction and ending of its case empty and
        // unused.
        if (c.roots == 1)
        {
            EXPECT_EQ (notices.shown[0].message,
                       paths[0] + " - could not access file" +
                           "\n\nIf the folder was on an external drive, reconnect it and restart Sonivault.");
        }
        else
        {
            auto expected =
                juce::String (c.roots) + " folders cannot be found. " + reconnectAdvice + c.listIntro;

            // For 7 roots this adds the five that the pass reaches first, which are the last five
            // of the library's list in reverse.
            for (int i = 0; i < juce::jmin (c.roots, 5); ++i)
                expected << "\n" << paths[i] << " - could not access file";

            EXPECT_EQ (notices.shown[0].message, expected + c.ending);
        }

        for (auto& root : database.getUserContentRoots())
            EXPECT_FALSE (database.isUserContentRootOnline (root));

        // One message with the value 1 is posted per pass, however many folders are missing.
        EXPECT_EQ (adviceValues, std::vector<int> ({1}));
        // The list is emptied once it has been reported, so a later pass does not name the same
        // folders again.
        EXPECT_TRUE (manager->getMissingFolders().isEmpty());
        manager.reset();
    }
}

TEST_F (UserContentManagerTest, AWatchThatKeepsHittingTheSystemLimitIsRetriedThreeTimes)
{
    const auto root = addRoot ("Samples");
    const auto rootFolder = folderOf (root);
    // Creating the file also creates the folder above it, so the root exists and is not empty. The
    // pass then gets as far as the watcher, whose answer decides the outcome.
    ASSERT_TRUE (rootFolder.getChildFile ("kick.wav").create());
    script.answers[rootFolder.getFullPathName()] = {watchLimit};

    startManager();

    // Attempts 1 to 3 each end in a 5000 ms back-off with the folder not yet listed as missing.
    // The test calls the step itself, so none of these waits is spent.
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        manager->attachNextRootWatcher();
        EXPECT_EQ (script.attemptsFor (rootFolder), attempt);
        EXPECT_EQ (manager->getAttachTimerInterval(), 5000) << "a back-off after attempt " << attempt;
        EXPECT_TRUE (manager->getMissingFolders().isEmpty());
    }

    // The fourth attempt is the first try plus three retries, and it gives up. The interval drops
    // from 5000 to 100, so the pass moves on without another back-off.
    manager->attachNextRootWatcher();
    EXPECT_EQ (script.attemptsFor (rootFolder), 4);
    EXPECT_EQ (manager->getAttachTimerInterval(), 100);
    EXPECT_EQ (manager->getMissingFolders(),
               juce::StringArray (rootFolder.getFullPathName() + " - could not add directory watcher"));
    EXPECT_TRUE (channelText().contains ("FileWatcher could not get watch after 3 retries. Error: 2Item: " +
                                         rootFolder.getFullPathName()));
    EXPECT_FALSE (database.isUserContentRootOnline (root));

    // The rest of the pass must not ask for this folder again, so the count stays at 4 while the
    // notice goes out.
    finishPass();
    EXPECT_EQ (script.attemptsFor (rootFolder), 4);
    ASSERT_EQ (notices.shown.size(), 1u);
    // Only the start is compared, since the advice about external drives follows the blank line.
    EXPECT_TRUE (notices.shown[0].message.startsWith (rootFolder.getFullPathName() +
                                                      " - could not add directory watcher\n\n"));
}

TEST_F (UserContentManagerTest, AWatchGrantedWithinTheRetriesPutsTheRootOnline)
{
    // The attempts include the first one, so three refusals and a success make 4. Only the limit
    // answer is retried: a denied access ends after 1 attempt with the root offline.
    struct Case
    {
        const char* what;
        std::vector<int> answers;
        int attempts;
        bool online;
    };

    const Case cases[]{
        {"at once", {zel::SvFileWatcherBase::watching}, 1, true},
        {"on the last retry",
         {watchLimit, watchLimit, watchLimit, zel::SvFileWatcherBase::watching},
         4,
         true},
        {"refused outright, not retried", {zel::SvFileWatcherBase::accessDenied}, 1, false},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The description doubles as the folder name, which gives each case its own path and so
        // its own answers and attempt count in the shared script.
        const auto root = addRoot (c.what);
        const auto rootFolder = folderOf (root);
        ASSERT_TRUE (rootFolder.getChildFile ("kick.wav").create());
        script.answers[rootFolder.getFullPathName()] = c.answers;
        notices.shown.clear();

        startManager();
        finishPass();

        EXPECT_EQ (script.attemptsFor (rootFolder), c.attempts);
        EXPECT_EQ (database.isUserContentRootOnline (root), c.online);
        // A root that ends up online causes no notice and one that stays offline causes exactly
        // one.
        EXPECT_EQ (notices.shown.size(), c.online ? 0u : 1u);

        // The manager is destroyed before the rows of its roots are deleted under it.
        manager.reset();
        forgetRoots();
    }
}

TEST_F (UserContentManagerTest, AnEmptyMountPointCountsAsMissingOnlyWhileTheLibraryRecordsItsFiles)
{
    // An unplugged drive leaves its mount point as an empty folder: watching and scanning it
    // would archive everything the library knows below it.
    const ScopedAppOption scans (SettingsKeys::scan_on_startup, true);
    // Both folders will exist and be empty on disk. The one difference between them is the
    // recorded file below the first, so that alone must decide which counts as missing.
    const auto unplugged = addRoot ("mnt-drive");
    const auto newFolder = addRoot ("new-and-empty");
    addRecordedFile (unplugged, "kick.wav");
    ASSERT_TRUE (folderOf (unplugged).createDirectory());
    ASSERT_TRUE (folderOf (newFolder).createDirectory());

    startManager();
    finishPass();

    // Zero attempts shows that the empty mount point is recognised before the watcher is asked,
    // not after a watch has been placed on it.
    EXPECT_EQ (script.attemptsFor (folderOf (unplugged)), 0);
    EXPECT_FALSE (database.isUserContentRootOnline (unplugged));
    ASSERT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ (notices.shown[0].message.upToFirstOccurrenceOf ("\n", false, false),
               folderOf (unplugged).getFullPathName() + " - could not access file");

    EXPECT_EQ (script.attemptsFor (folderOf (newFolder)), 1);
    EXPECT_TRUE (database.isUserContentRootOnline (newFolder));

    const auto log = channelText();
    // Equal first and last positions mean that the text does not occur twice. They would also be
    // equal at -1 if it were absent, so the next expectation, which needs the text to be there,
    // completes the proof.
    EXPECT_EQ (log.indexOf ("en-queuing scan"), log.lastIndexOf ("en-queuing scan"))
        << "only the available root is scanned";
    // Searching in the text after the watcher line also fixes the order: the watch is in place
    // before the scan is queued, so changes made during the scan can be noticed.
    EXPECT_TRUE (
        log.fromFirstOccurrenceOf ("Adding realtime filewatcher to " + folderOf (newFolder).getFullPathName(),
                                   false, false)
            .contains ("en-queuing scan"));
}

TEST_F (UserContentManagerTest, RootsFollowTheirDrivesComingAndGoing)
{
    const auto root = addRoot ("External");
    const auto rootFolder = folderOf (root);

    startManager();
    finishPass();
    ASSERT_FALSE (database.isUserContentRootOnline (root));
    // The start-up pass has reported the missing folder already. Clearing that notice lets the
    // final count belong to the unplugging alone.
    notices.shown.clear();

    // The drive is plugged in.
    ASSERT_TRUE (rootFolder.getChildFile ("kick.wav").create());
    manager->mountedVolumeListChanged();
    // A change in the volumes starts a new pass with a first interval of 500 ms rather than
    // working at once.
    EXPECT_EQ (manager->getAttachTimerInterval(), 500);
    finishPass();
    EXPECT_TRUE (database.isUserContentRootOnline (root));
    // The count is 1 after two passes, because the first found no folder and did not ask the
    // watcher.
    EXPECT_EQ (script.attemptsFor (rootFolder), 1);

    // Nothing changed: no re-check.
    manager->mountedVolumeListChanged();
    // The root is online and its folder is there, so no pass is started and the interval stays 0.
    EXPECT_EQ (manager->getAttachTimerInterval(), 0);

    // The drive is pulled: the root goes offline with one notice.
    ASSERT_TRUE (rootFolder.deleteRecursively());
    manager->mountedVolumeListChanged();
    finishPass();
    EXPECT_FALSE (database.isUserContentRootOnline (root));
    ASSERT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ (notices.shown[0].title, "Folder Missing");
    // The watch of a vanished folder is given back, so that a later return of the drive can set a
    // new one.
    EXPECT_TRUE (script.removed.contains (rootFolder.getFullPathName()));
}

TEST_F (UserContentManagerTest, TheNoUserContentSwitchKeepsEverythingStill)
{
    struct Case
    {
        juce::StringArray commandLine;
        bool skipped;
    };

    // The switch counts at any position but must match a whole argument exactly: other case or an
    // added value leaves user content running.
    const Case cases[]{
        {{"--noUserContent"}, true},
        {{"--quit-after-sync", "--noUserContent"}, true},
        {{"--nousercontent"}, false},
        {{"--noUserContent=1"}, false},
    };

    const auto root = addRoot ("Samples");
    ASSERT_TRUE (folderOf (root).getChildFile ("kick.wav").create());

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.commandLine.joinIntoString (" "));
        // All cases share one root, so its count from the previous case would otherwise be added
        // to this one.
        script.attempts.clear();
        startManager (c.commandLine);

        if (c.skipped)
        {
            EXPECT_FALSE (manager->getWorker().isThreadRunning());
            EXPECT_EQ (manager->getAttachTimerInterval(), 0);
            // Pumping for 300 ms gives a timer started by mistake the chance to fire, so the
            // checks below do not pass merely because they came too early.
            svtest::pumpMessagesFor (300);
            EXPECT_FALSE (manager->isStarted());
            EXPECT_EQ (script.attemptsFor (folderOf (root)), 0);
            EXPECT_TRUE (channelText().contains ("skipping User Content due to run option"));
        }
        else
        {
            EXPECT_TRUE (manager->getWorker().isThreadRunning());
            finishPass();
            EXPECT_EQ (script.attemptsFor (folderOf (root)), 1);
        }

        manager.reset();
        // The log is removed after each case, once its manager is gone, so that a skip message
        // found later was written by the case that looks for it.
        channelFile().deleteFile();
    }
}

TEST_F (UserContentManagerTest, DestructionWhileTheWorkerScansEndsCleanly)
{
    const ScopedAppOption scans (SettingsKeys::scan_on_startup, true);
    const auto root = addRoot ("Big");

    // 20 folders of 30 files make 600 files, enough work that the worker is likely to be in the
    // middle of its scan when the manager is destroyed. The outcome checked below has to hold at
    // whatever point it stops.
    for (int f = 0; f < 20; ++f)
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE (folderOf (root)
                             .getChildFile ("folder " + juce::String (f))
                             .getChildFile ("hit " + juce::String (i) + ".wav")
                             .create());

    startManager();
    finishPass();
    ASSERT_TRUE (manager->getWorker().isThreadRunning());

    manager.reset();

    // A worker stopped in the middle of a batch leaves no transaction open behind it.
    EXPECT_EQ (database.getDb().countOpenTransactions(), 0);
    // Stopping early must not make the root look deleted: its row is still in the library.
    EXPECT_TRUE (database.containsItem (root));
}

TEST_F (UserContentManagerTest, TheWorkerFeedsTheManagersAnalysisPool)
{
    const ScopedAppOption fullSpeed (SettingsKeys::analysis_speed, 1);
    const auto root = addRoot ("Sounds");
    const auto file = folderOf (root).getChildFile ("snare.wav");
    ASSERT_TRUE (folderOf (root).createDirectory());
    ASSERT_TRUE (file.replaceWithText ("a snare of its own"));

    const juce::Uuid fileItem;
    // The row already carries the request for a hash, so no scan is needed to find the file.
    // CloudItemFlags::mask turns the flag's position into the bit that is stored.
    svtest::insertLibraryRow (database.getDb(), fileItem, root, "snare.wav", false,
                              userContentFlagBit | CloudItemFlags::mask (CloudItemFlags::ANALYSE_HASH));

    startManager();
    finishPass();
    // The row was written straight to the database and start-up scans are off, so the worker is
    // told explicitly to look for work.
    manager->getWorker().wake();

    // The pool hashes the file on its own threads; the worker writes the result and, with
    // nothing left, rests idle.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return item (fileItem).getHash().isNotEmpty() && manager->getWorker().isSettled(); }));

    EXPECT_EQ (item (fileItem).getHash(), juce::SHA256 (file).toHexString());
    // Writing the result also clears the analysis bits; if they stayed set, the item would be
    // chosen for analysis again.
    EXPECT_EQ (item (fileItem).getSyncFlag() & CloudItemFlags::analysisMask(), 0u);
    EXPECT_EQ (manager->getWorker().getStatus(), user_content::Idle);
}

TEST_F (UserContentManagerTest, ADraggedInFileIsCopiedByTheJobPool)
{
    const auto root = addRoot ("Dropped");
    ASSERT_TRUE (folderOf (root).createDirectory().wasOk());
    const auto outside = folder / "kick.wav";
    ASSERT_TRUE (outside.replaceWithText ("kick"));
    // The root already holds a file of the same name with other content, so the copy has to take a
    // new name, kick(2).wav, and leave this one as it is.
    ASSERT_TRUE (folderOf (root).getChildFile ("kick.wav").replaceWithText ("mine"));
    // The manager is not started here: copying dropped files depends on the job pool and needs
    // neither the watchers nor the start-up pass.
    makeManager();

    manager->addDraggedIn (root, {juce::Uuid::null(), outside.getFullPathName(), false});

    const auto copy = folderOf (root).getChildFile ("kick(2).wav");
    // Waits for the copy and for an empty pool together, so the content is not read while the job
    // is still writing it.
    EXPECT_TRUE (
        svtest::pumpMessagesUntil ([&] { return manager->getJobPool().getNumJobs() == 0 && copy.exists(); }));
    EXPECT_EQ (copy.loadFileAsString(), "kick");
    EXPECT_EQ (folderOf (root).getChildFile ("kick.wav").loadFileAsString(), "mine");
}

} // namespace
