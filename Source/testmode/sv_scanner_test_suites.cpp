/*
 * Builds a private copy of the scanner services over temporary databases, runs test steps against
 * it and takes it down again. The initialise() call builds and wires the services on the message
 * thread, with the worker started last. A step then changes the folder tree, queues an
 * instruction, which wakes the worker, and polls until the worker rests. After that the library
 * and the archive can be counted from the test thread. The shutdown() call gives up that thread's
 * connections first, then deletes the services on the message thread, users before what they use.
 */
#include "sv_scanner_test_suites.h"

#include <database/cloud_item.h>
#include <database/z_sqlite.h>
#include <ui/sv_notify_windows.h>

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

namespace
{
/** Runs the work on the message thread and waits for it (at once when already there).
    @returns false when it could not run there.
*/
bool scannerTestOnMessageThread (std::function<void()> work)
{
    return SvNotifyWindows::callOnMessageThreadUnlessStopped (std::move (work));
}

// Runs a query that gives one number. Returns -1 when the statement can't be prepared or gives no
// row, so a failed query can't pass for a count of 0. With a hash, the query must have two
// parameters: the hash goes to the first and the number 1 to the second.
int scannerTestCount (SqliteDB& database, const juce::String& sql, const juce::String& hash = {})
{
    auto* statement = database.prepare (sql);

    if (statement == nullptr)
        return -1;

    StatementResetter resetter (statement);

    if (hash.isNotEmpty())
    {
        statement->bindText (1, hash);
        statement->bindInt (2, 1);
    }

    if (!statement->step() || statement->done)
        return -1;

    return statement->getInt (0);
}

// Each failed attempt in shutdown() is followed by a 50 ms sleep, so the sleeps add up to 250 ms
// at most.
constexpr int scannerTestDeleteAttempts = 5;
} // namespace

//==============================================================================
ScannerTestEnvironment::ScannerTestEnvironment()
    : archive (archiveFile.getFile()),
      // Opened as the program's own library, as the application opens local.db: the items of
      // any other library have no place on disk, so their files could never be hashed.
      database (databaseFile.getFile(), juce::File(), nullptr, true, &bus, &itemNotifier),
      options (optionsFile.getFile())
{
    // The ".*" pattern matters to keepRootFolderInUse(): its ".svkeep" file has to be one the
    // scanner ignores, or it would upset the item counts.
    options.setValue (SettingsKeys::ignoredFiles, ".*;*.zip;*.asd;*.reapeaks");

    // Three files with four endings give twelve paths. withFileExtension() replaces the extension,
    // so the old one is put in front again: "x.svtemp" gives "x.svtemp-wal" and "x.svtemp.lock".
    for (auto* file : {&archiveFile, &databaseFile, &optionsFile})
        for (auto* ending : {"-wal", "-shm", "-journal", ".lock"})
            companions.files.add (file->getFile().withFileExtension (file->getFile().getFileExtension() + ending));
}

// The members go in reverse order: options, library, archive, the files, then their companions.
ScannerTestEnvironment::~ScannerTestEnvironment() = default;

ScannerTestEnvironment::CompanionFiles::~CompanionFiles()
{
    // Some of these files may never have been made; deleteFile() on a missing file does no harm.
    for (auto& file : files)
        file.deleteFile();
}

int ScannerTestEnvironment::countItems()
{
    return scannerTestCount (database.getDb(), "select count(itemuuid) from CLOUDITEMS");
}

int ScannerTestEnvironment::countFileItems()
{
    // With one folder row and two file rows this gives 2, while countItems() gives 3.
    return scannerTestCount (database.getDb(), "select count(itemuuid) from CLOUDITEMS where isDirectory=0");
}

int ScannerTestEnvironment::countArchivedHashes()
{
    return scannerTestCount (archive, "select count(hash) from files");
}

int ScannerTestEnvironment::countArchivedTags (const juce::String& hash)
{
    // SQLite numbers named parameters by first appearance, so :hash_str is 1 and :source is 2, as
    // scannerTestCount() binds them. Swapping the two conditions would break the binding.
    return scannerTestCount (archive,
                             "SELECT COUNT(taguuid) FROM ArchivedTags WHERE ArchivedTags.itemHASH =:hash_str "
                             "and source = :source",
                             hash);
}

int ScannerTestEnvironment::countArchivedAttributes (const juce::String& hash)
{
    return scannerTestCount (archive,
                             "SELECT COUNT(attribute) FROM ArchivedAttribs WHERE ArchivedAttribs.itemHASH "
                             "=:hash_str and source = :source",
                             hash);
}

//==============================================================================
BaseScannerTest::SvUnitTestLogger::SvUnitTestLogger (BaseScannerTest& ownerToUse)
    : SvDebugLogger ("Unit Test Logging"), owner (ownerToUse)
{
}

// The services share this logger, so an error can arrive from the worker's thread as well as from
// the test's; hence the atomic flag and the lock around the held list.
void BaseScannerTest::SvUnitTestLogger::logError (const juce::String& text)
{
    log (text);

    // JUCE's runner can only count a failure inside a sub-test; an error from the set-up is
    // held and fails the first step instead.
    if (stepRunning.load())
    {
        owner.expect (false, "Logger an error:  " + text);
        return;
    }

    const juce::ScopedLock sl (heldLock);
    heldErrors.add (text);
}

juce::StringArray BaseScannerTest::SvUnitTestLogger::takeHeldErrors()
{
    // Copying and clearing under one lock keeps an error added in between from being lost.
    const juce::ScopedLock sl (heldLock);
    auto taken = heldErrors;
    heldErrors.clear();
    return taken;
}

//==============================================================================
BaseScannerTest::BaseScannerTest (const juce::String& testName, ScannerTestSettings settingsToUse)
    : juce::UnitTest (testName, {}), settings (std::move (settingsToUse)),
      replacedNotifications (SvNotify::getInstance())
{
    // The double installs itself when made; making a suite must not take over from the
    // notification interface in use, only running it does.
    restoreNotifications();
}

BaseScannerTest::~BaseScannerTest()
{
    // Called directly and not passed to the message thread, so the suite has to be deleted there.
    // After a normal shutdown() the pointers are already null and this does nothing.
    deleteServices();
    restoreNotifications();

    if (rootFolder.getFile().exists())
        rootFolder.getFile().deleteRecursively();
}

bool BaseScannerTest::shouldRun()
{
    const auto parameters = settings.commandLine != nullptr
                                ? settings.commandLine()
                                : juce::JUCEApplicationBase::getCommandLineParameterArray();
    return isTestModeRequested (parameters);
}

bool BaseScannerTest::readyToRun()
{
    if (!shouldRun())
        return false;

    if (isSetUp())
        return true;

    // A sub-test has to be open for the failure to count. Opening it through beginStep() also
    // reports the errors held since the set-up, which tell why it failed.
    beginStep ("Set-up");
    expect (false, "The scanner services could not be set up");
    return false;
}

void BaseScannerTest::installNotifications()
{
    auto* current = SvNotify::getInstance();

    // Without this check a second call would record the double as the interface it replaced, and
    // restoreNotifications() could no longer put the real one back.
    if (current == &notifications)
        return;

    replacedNotifications = current;
    SvNotify::setInstance (&notifications);
}

void BaseScannerTest::restoreNotifications()
{
    // Acts only while the double is still installed, so an interface set by someone else since
    // then stays, and repeated calls are harmless.
    if (SvNotify::getInstance() == &notifications)
        SvNotify::setInstance (replacedNotifications);
}

void BaseScannerTest::initialise()
{
    if (!shouldRun())
        return;

    if (!scannerTestOnMessageThread ([this] { buildServices(); }))
        logger.logError ("The scanner services could not be made on the message thread");

    installNotifications();
}

// The order follows the constructor arguments: each service takes references to ones made before
// it. The queue and the pool need to wake a worker that doesn't exist yet, so they go through
// workerForWakes, which is null until the worker is made.
void BaseScannerTest::buildServices()
{
    environment = std::make_unique<ScannerTestEnvironment>();

    auto& database = environment->database;
    auto& options = environment->options;

    // As in the application: every addition wakes the worker, which otherwise only looks at the
    // queue after its timed waits.
    queue = std::make_unique<UserContentQueue> (options, database,
                                                [this]
                                                {
                                                    if (auto* w = workerForWakes.load())
                                                        w->wake();
                                                });

    metrics = std::make_unique<UcMetrics>();
    counts = std::make_unique<user_content::UiStats>();

    indexer = std::make_unique<UcIndexing> (noOwner, database, bus, options, *queue, logger, *metrics, *counts);

    previewTags = std::make_unique<UcPreviewTags>();
    analysisPool = std::make_unique<UcAnalysisPool> (database, environment->archive, logger, *metrics, nullptr,
                                                     *previewTags);

    worker = std::make_unique<UcWorkerThread> (database, environment->archive, options, nullptr, logger, *queue,
                                               *indexer, analysisPool.get(), *counts, *metrics);

    analysisPool->setWorkWanted (
        [this]
        {
            if (auto* w = workerForWakes.load())
                w->wake();
        });

    // Runs on the message thread whenever the worker comes to rest.
    worker->setStatusCallback ([this] (user_content::Status, bool) { waiting = false; });

    workerForWakes = worker.get();

    // Comes last, so the thread starts with its callback and the wake pointer in place.
    if (settings.startWorker)
        worker->startThread (juce::Thread::Priority::low);
}

void BaseScannerTest::shutdown()
{
    if (!shouldRun())
        return;

    // This thread's connections go before the databases do.
    if (environment != nullptr)
    {
        // The key is that of the calling thread, the one that ran the counting queries. Inside the
        // lambda below it would name the message thread instead.
        environment->database.getDb().retireConnection (SqliteDB::getCurrentThreadKey());
        environment->archive.retireConnection (SqliteDB::getCurrentThreadKey());
    }

    if (!scannerTestOnMessageThread ([this] { deleteServices(); }))
        logger.logError ("The scanner services could not be deleted on the message thread");

    // Cleared only after the services are gone, so an error logged while they are being deleted
    // still fails the last sub-test.
    logger.stepRunning = false;
    restoreNotifications();

    const auto folder = rootFolder.getFile();

    for (int attempt = 0; attempt < scannerTestDeleteAttempts && folder.exists(); ++attempt)
        if (!folder.deleteRecursively())
            juce::Thread::sleep (50);
}

void BaseScannerTest::deleteServices()
{
    // Cleared first, so that later wakes from the queue or the pool find null and not a deleted
    // worker.
    workerForWakes = nullptr;

    if (worker != nullptr)
    {
        // The exit flag is set before the wake, so a worker roused from a timed wait finds it at
        // once.
        worker->signalThreadShouldExit();
        worker->wake();
        worker.reset();
    }

    if (analysisPool != nullptr)
    {
        analysisPool->setWorkWanted (nullptr);
        analysisPool->cleanOut();
    }

    // Users go before what they refer to: the pool holds the preview tags and metrics, the indexer
    // holds the queue, counts and metrics, and the databases in the environment serve them all.
    analysisPool.reset();
    previewTags.reset();
    indexer.reset();
    queue.reset();
    counts.reset();
    metrics.reset();
    environment.reset();
}

//==============================================================================
void BaseScannerTest::beginStep (const juce::String& title)
{
    beginTest (title);
    // Set before the held errors are taken, so that errors logged during the loop go straight to
    // this sub-test.
    logger.stepRunning = true;

    for (auto& error : logger.takeHeldErrors())
        expect (false, "Logger an error:  " + error);
}

bool BaseScannerTest::waitForScanner()
{
    waiting = true;

    if (settings.wait == ScannerTestSettings::Wait::firstIdleReading)
    {
        // The worker is read before the first sleep, so one that is idle already ends the wait at
        // once.
        for (int waited = 0; worker->isBusy() && waited < settings.waitLimitMs; waited += settings.pollMs)
            juce::Thread::sleep (settings.pollMs);

        const auto notBusy = !worker->isBusy();
        expect (notBusy, "Scanner took too long to come back.");
        return notBusy;
    }

    // The worker takes an instruction from the queue an instant before it reads busy, so a
    // single reading of an empty queue and an idle worker can come from that instant: only two
    // in a row count.
    bool settledBefore = worker->isSettled();
    bool settled = false;

    // Readings of settled, busy, settled, settled end the wait after three sleeps, 300 ms by
    // default. The limit counts sleeps only, and pollMs must be above 0 or the count never grows.
    // With a limit of 0 the loop is skipped and the check below fails.
    for (int waited = 0; waited < settings.waitLimitMs; waited += settings.pollMs)
    {
        juce::Thread::sleep (settings.pollMs);
        settled = worker->isSettled();

        if (settled && settledBefore)
            break;

        settledBefore = settled;
    }

    expect (settled && !worker->isBusy(), "Scanner took too long to come back.");
    return settled;
}

juce::var BaseScannerTest::getArchivedBpm (const juce::MemoryBlock& hash)
{
    // A group size of 0 leaves out the spaces, so bytes 0a ff become "0aff" and 32 bytes give the
    // 64 characters used as the archive's key.
    const auto text = juce::String::toHexString (hash.getData(), (int)hash.getSize(), 0).toLowerCase();
    const auto data = environment->archive.getArchivedData (text);
    const auto found = data.attributes.find ("bpm");

    expect (found != data.attributes.end(), "bpm attribute should be in archive");
    // A failed check doesn't stop the test, so the missing case still needs a value to return.
    return found != data.attributes.end() ? found->second : juce::var();
}

//==============================================================================
juce::File BaseScannerTest::pathOf (const juce::String& relative) const
{
    return rootFolder.getFile().getChildFile (relative);
}

void BaseScannerTest::create (const juce::String& relative)
{
    // Makes missing parent folders too, the suite's root among them.
    pathOf (relative).createDirectory();
}

void BaseScannerTest::write (const juce::String& relative, float frequencyHz)
{
    writeTestWavFile (pathOf (relative), frequencyHz);
}

void BaseScannerTest::keepRootFolderInUse (const juce::String& relative)
{
    pathOf (relative).getChildFile (".svkeep").replaceWithText ("kept");
}

// Returns once the worker has settled or the wait has run out, so a step can count items straight
// away. A timeout is already recorded as a failed check, which is why the result is dropped here
// and in rescan() and remove().
void BaseScannerTest::add (const juce::String& relative)
{
    queue->addRoot (pathOf (relative).getFullPathName());
    waitForScanner();
}

void BaseScannerTest::rescan (const juce::String& relative)
{
    // The scanner works on folders and passes over an instruction naming a file: a file is
    // rescanned through the folder that holds it.
    auto target = pathOf (relative);

    // "a/b.wav" becomes "a" only while the file is on disk. After deleting or renaming a file,
    // pass its folder, since the old path would go to the queue unchanged.
    if (target.existsAsFile())
        target = target.getParentDirectory();

    queue->addScanInstruction (target.getFullPathName(), 1);
    waitForScanner();
}

void BaseScannerTest::remove (const juce::String& relative)
{
    // The root is looked up in the library by its path, so this also works for a folder that is
    // gone from disk but still recorded.
    queue->removeRoot (findItem (relative));
    waitForScanner();
}

juce::Uuid BaseScannerTest::findItem (const juce::String& relative)
{
    return environment->database.findItemByPath (pathOf (relative).getFullPathName(), nullptr);
}

CloudItem BaseScannerTest::itemOf (const juce::String& relative)
{
    return CloudItem::forUuid (environment->database, findItem (relative));
}

// Gives what the scanner recorded, while contentHashText() reads the file itself; comparing the
// two shows whether the item is up to date.
juce::String BaseScannerTest::hashOf (const juce::String& relative)
{
    const auto item = itemOf (relative);
    return item.isNull() ? juce::String() : item.getAttribute ("fingerprint");
}

juce::MemoryBlock BaseScannerTest::contentHash (const juce::File& file)
{
    return juce::SHA256 (file).getRawData();
}

juce::String BaseScannerTest::contentHashText (const juce::File& file)
{
    return juce::SHA256 (file).toHexString().toLowerCase();
}

//==============================================================================
ScannerTestSuites::ScannerTestSuites (const ScannerTestSettings& settings)
    : folderAdd (settings), fileAdd (settings), removal (settings), archive (settings), rename (settings)
{
}
