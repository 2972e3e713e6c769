#include "product_element_reader.h"
#include "product_information_database.h"
#include "sv_api_detail.h"

#include "generic_api.h"

#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_file_cleanup.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_scoped_log_timer.h>
#include <juce_cryptography/juce_cryptography.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_file_replacement.h>
#include <zel/zel_listener_calls.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
/** Server seconds that must pass before the change list is asked for again. */
constexpr juce::int64 minimumSecondsBetweenChangeLists = 1800;

/** How far before the archive's import the first change list reaches back: the archive may have
    been made up to a week before it was downloaded.
*/
constexpr juce::int64 archiveAgeAllowanceSeconds = 604800;

/** The names the update gives its downloads; nothing else in the temporary folder is its own. */
constexpr const char* catalogueDownloadWildcard = "*.pid";

/**
    Keeps the downloads in the temporary folder apart from its cleaning. A download holds the
    folder's lock file shared while its files are in use; a cleaning round runs only when it
    gets the lock alone, and does not wait for it. The folder is shared by every database of
    this process and by every copy of the program running beside it, and the system lock is
    taken per open of the file, so one's cleaning never deletes another's download.
*/
class DownloadFolderHold
{
public:
    enum class Use
    {
        download,
        cleaning
    };

    DownloadFolderHold (const juce::File& folder, Use use)
    {
        const auto lockFile = folder.getChildFile ("downloads.lock");
        descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

        if (descriptor < 0)
            return;

        const int operation = use == Use::download ? LOCK_SH : (LOCK_EX | LOCK_NB);
        int result = 0;

        while ((result = ::flock (descriptor, operation)) != 0 && errno == EINTR)
        {
        }

        held = result == 0;
    }

    ~DownloadFolderHold()
    {
        // Closing the descriptor releases the system lock.
        if (descriptor >= 0)
            ::close (descriptor);
    }

    bool isHeld() const noexcept { return held; }

private:
    int descriptor = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (DownloadFolderHold)
};

/** True when the file holds one gzip stream that decompresses to exactly the length its trailer
    records. A file cut short ends inside the compressed data, whose last four bytes then next to
    never equal the length that came out; a cut between two products would otherwise read as a
    whole archive that lacks the products after it.
*/
bool isWholeGzipFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    constexpr juce::int64 smallestGzipBytes = 18; // header and trailer

    if (in.failedToOpen() || in.getTotalLength() < smallestGzipBytes ||
        !in.setPosition (in.getTotalLength() - 4))
        return false;

    const auto recordedLength = (juce::uint32)in.readInt(); // little-endian: the length modulo 2^32
    in.setPosition (0);

    juce::GZIPDecompressorInputStream unzipped (&in, false, juce::GZIPDecompressorInputStream::gzipFormat);
    juce::HeapBlock<char> buffer (65536);
    juce::uint64 length = 0;

    for (;;)
    {
        const auto got = unzipped.read (buffer, 65536);

        if (got <= 0)
            break;

        length += (juce::uint64)got;
    }

    return (juce::uint32)length == recordedLength;
}

/** The id and deletion mark of a catalogue record; the id is -1 when the record has none. */
struct RecordIdentity
{
    explicit RecordIdentity (const juce::XmlElement& record)
    {
        if (auto* idElement = sv_api_detail::firstChild (record, "id"))
            id = idElement->getAllSubText().getIntValue();

        if (auto* deletedElement = sv_api_detail::firstChild (record, "deleted"))
            deleted = deletedElement->getAllSubText() == "true";
    }

    int id = -1;
    bool deleted = false;
};
} // namespace

//==============================================================================
juce::File ProductInformationDatabase::getTemporaryFolder()
{
    return zel::getUserAppDataFolder().getChildFile ("temp");
}

juce::File ProductInformationDatabase::getChecksumFile() const
{
    return zel::getUserAppDataFolder().getChildFile (baseName + ".hash");
}

juce::int64 ProductInformationDatabase::readUpdateTimestamp() const
{
    return updateTimestampFile.loadFileAsString().trim().getLargeIntValue();
}

void ProductInformationDatabase::writeUpdateTimestamp (juce::int64 serverTime)
{
    // Replaced whole (through a file beside it), so a reader sees the old or the new time.
    const auto text = juce::String (serverTime);

    if (!zel::replaceFileContents (updateTimestampFile, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        log.logWarning ("could not write " + updateTimestampFile.getFullPathName());
}

void ProductInformationDatabase::addAwaitedProductId (int productId)
{
    const std::lock_guard<std::mutex> guard (awaitedProductIdsLock);
    awaitedProductIds.insert (productId);
}

//==============================================================================
void ProductInformationDatabase::updateDatabaseFromRecordBasedApi (juce::int64 serverTime)
{
    const ScopedLogTimer timer ("ProductInformationDatabase -update Database From Record Based API", 1000,
                                &log);
    const ConnectionRetirer retirer (database);

    auto storedTime = readUpdateTimestamp();

    if (serverTime - storedTime < minimumSecondsBetweenChangeLists)
        return;

    log.log ("start updating PID from Inbound Sync");

    if (storedTime == 0)
    {
        log.log ("No last timestamp found, doing full update");

        if (!updateDatabaseFromPidZip())
        {
            log.log ("PID update failed");
            return;
        }

        storedTime = serverTime - archiveAgeAllowanceSeconds;
        writeUpdateTimestamp (storedTime);
        log.log ("PID update complete, setting last timestamp to " + juce::String (storedTime));
    }

    std::set<int> deletions;
    log.log ("getting pid changes since " + juce::String (storedTime) + " from server");

    bool succeeded = false;
    {
        ScopedTransaction transaction (database);
        succeeded = api.getCloudProductsSince (storedTime, [this, &deletions] (const juce::XmlElement& record)
                                               { return handleProductRecord (record, deletions); }) ==
                    ServerOutcome::success;
    }

    // The deletions run after the whole list was read, in a transaction of their own; those
    // read before a failure are applied too.
    ScopedTransaction transaction (database);

    for (auto id : deletions)
    {
        StatementResetter statement (database.prepare ("delete from products where id = ?"));
        statement->bindInt64 (1, id);
        statement->step();
        log.logWarning ("Removed product id " + juce::String (id));
    }

    if (succeeded)
    {
        writeUpdateTimestamp (serverTime);
        notifyListenersOfUpdate();
    }
}

void ProductInformationDatabase::notifyListenersOfUpdate()
{
    messageThreadCalls.callOnMessageThread (
        [this]
        {
            log.log ("notifying listeners of pid update");
            zel::callListeners (listeners, [] (Listener& listener) { listener.productInformationUpdated(); });
        });
}

bool ProductInformationDatabase::handleProductRecord (const juce::XmlElement& record,
                                                      std::set<int>& deletions)
{
    if (juce::Thread::currentThreadShouldExit())
        return false;

    const RecordIdentity identity (record);

    if (identity.id != -1)
    {
        if (identity.deleted)
        {
            log.log ("Product scheduled for deletion after update completes: " + juce::String (identity.id));
            deletions.insert (identity.id);
        }
        else
        {
            log.log ("Product update received: " + juce::String (identity.id));
            storeProductRecord (record);
        }
    }

    return !juce::Thread::currentThreadShouldExit();
}

void ProductInformationDatabase::storeProductRecord (const juce::XmlElement& record)
{
    if (fieldMapping == nullptr)
        fieldMapping = ProductFieldMapping::createForProductTable();

    fieldMapping->insertRecord (database, record, log);
}

//==============================================================================
bool ProductInformationDatabase::checkPidZipMd5 (juce::String& checksum)
{
    checksum = {};

    if (api.getProductsArchiveMd5 (&checksum) == ServerOutcome::noConnection)
        log.log ("Could not get ProductInformationDatabase Md5.");

    const auto storedFile = getChecksumFile();

    // A failed request leaves the text empty, which differs from any stored checksum: the
    // archive is then downloaded rather than trusted blindly.
    return !storedFile.existsAsFile() || storedFile.loadFileAsString() != checksum.replace ("\n", "\r\n");
}

bool ProductInformationDatabase::updateDatabaseFromPidZip()
{
    juce::String checksum;

    if (!checkPidZipMd5 (checksum))
    {
        log.log ("skipping load of identical product info.");
        return true;
    }

    bool imported = false;
    {
        const auto folder = getTemporaryFolder();
        folder.createDirectory();

        // Keeps every cleaning away from the download while it is in use. Without the lock file
        // (a folder that cannot be written) the download below fails and says so itself.
        const DownloadFolderHold hold (folder, DownloadFolderHold::Use::download);

        // The archive goes to the application's own folder: the system's temporary folder is
        // shared with other programs, whose files the cleaning must never meet.
        juce::TemporaryFile download (
            juce::File(), folder.getNonexistentChildFile (
                              "temp_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()),
                              ".pid", false));

        log.log ("getting pid zip");

        if (api.downloadProductsArchive (download.getFile()) == ServerOutcome::success)
        {
            log.log ("pid zip downloaded");

            const auto trimmedChecksum = checksum.trim();

            if (trimmedChecksum.isNotEmpty() &&
                !juce::MD5 (download.getFile()).toHexString().equalsIgnoreCase (trimmedChecksum))
            {
                // Importing a damaged or short archive would delete every product it lacks.
                log.logWarning ("product information archive does not match its checksum");
            }
            else if (!isWholeGzipFile (download.getFile()))
            {
                log.logWarning ("product information archive is incomplete");
            }
            else if (auto fileStream = download.getFile().createInputStream())
            {
                log.log ("zip input stream opened");
                juce::GZIPDecompressorInputStream unzipped (fileStream.release(), true,
                                                            juce::GZIPDecompressorInputStream::gzipFormat);
                {
                    const ScopedLogTimer importTimer (
                        "ProductInformationDatabase::updateDatabaseFromZipStream + zip", 1000, &log);
                    imported = updateDatabaseFromZipStream (unzipped);
                }
                log.log ("finished with zip");
            }
            else
            {
                log.logError ("cannot read product information database from download");
            }

            if (!download.deleteTemporaryFile())
                log.logWarning ("failed to delete " + download.getFile().getFullPathName());
        }
    }

    if (!imported)
    {
        log.log ("PID zip update encountered a problem, and has not updated this time");
        return false;
    }

    if (checksum.isNotEmpty() && !getChecksumFile().replaceWithText (checksum, false, false, "\r\n"))
        log.logWarning ("could not save hash");

    log.log ("PID zip update complete, further data should be requested from the timestamp based api");
    return true;
}

bool ProductInformationDatabase::updateDatabaseFromZipStream (juce::InputStream& stream)
{
    ProductElementReader reader (stream, (size_t)maxProductElementBytes);
    ScopedTransaction transaction (database);
    std::set<int> idsSeen;

    auto result = ProductElementReader::Result::end;

    while ((result = reader.readNext()) == ProductElementReader::Result::element)
    {
        const auto record = readBoundedXml (reader.getElement());

        if (record == nullptr)
            continue;

        const RecordIdentity identity (*record);

        if (identity.id != -1 && !identity.deleted)
        {
            storeProductRecord (*record);
            idsSeen.insert (identity.id);
        }
    }

    log.log ("product count in pid zip:" + juce::String ((int)idsSeen.size()));

    // A damaged archive keeps what it stored but deletes nothing: the products it seems to lack
    // are most likely only cut off.
    if (result == ProductElementReader::Result::truncated)
        return false;

    if (result == ProductElementReader::Result::oversized)
    {
        log.logWarning ("product element larger than " + juce::String (maxProductElementBytes) +
                        " bytes in the product information archive");
        return false;
    }

    if (idsSeen.empty())
    {
        log.logError ("unexpected error in ProductInformationDatabase");
        return false;
    }

    std::vector<int> stale;
    {
        StatementResetter statement (database.prepare ("select id from products"));

        while (statement->step() && !statement->done)
            if (idsSeen.count (statement->getInt (0)) == 0)
                stale.push_back (statement->getInt (0));
    }

    for (auto id : stale)
    {
        StatementResetter statement (database.prepare ("delete from products where id = ?"));
        statement->bindInt64 (1, id);
        statement->step();
        log.logWarning ("removed product id " + juce::String (id));
    }

    bool postAwaited = false;
    {
        const std::lock_guard<std::mutex> guard (awaitedProductIdsLock);
        postAwaited = !awaitedProductIds.empty();
        awaitedProductIds.clear();
    }

    if (postAwaited)
        messageBus.post<AwaitedProductsArrived>();

    return true;
}

//==============================================================================
void ProductInformationDatabase::prepareCacheFolder()
{
    if (!cacheFolder.isDirectory() && cacheFolder.createDirectory().failed())
        SV_LOG_EVENT ({}, Criticality::error, "error creating: " + cacheFolder.getFullPathName()).post();

    deleteFilesOlderThan45Days (cacheFolder, "*");
}

void ProductInformationDatabase::clearCacheFolder()
{
    cacheFolder.deleteRecursively();
    prepareCacheFolder();
}

bool ProductInformationDatabase::cleanTemporaryFiles()
{
    const auto folder = getTemporaryFolder();

    if (!folder.isDirectory())
        return true;

    const DownloadFolderHold hold (folder, DownloadFolderHold::Use::cleaning);

    // An update, of this database or another, is using its download; the next hourly round
    // cleans up after it.
    if (!hold.isHeld())
        return false;

    // Only this folder and only the update's own names: never a sweep of a folder other
    // programs share.
    const auto found =
        folder.findChildFiles (juce::File::findFiles, false, catalogueDownloadWildcard);

    int deleted = 0;
    juce::int64 bytesLeft = 0;

    for (auto& file : found)
    {
        const auto size = file.getSize();

        if (file.deleteFile())
            ++deleted;
        else
            bytesLeft += size;
    }

    if ((deleted == 0 && found.size() > 1) || bytesLeft > 1048576)
        SV_LOG_EVENT ({}, Criticality::warning,
                      "could not clean cache " + juce::String (found.size() - deleted) +
                          " items remain. Total " + juce::String (bytesLeft / 1024) + " kB")
            .post();

    return true;
}
