#include "sv_api_cloud_items.h"
#include "sv_api_detail.h"

#include "api_answer_xml.h"
#include "cloud_item_xml.h"
#include "preview_link.h"

#include <foundation/sv_bounded_json_reader.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>

#include <cstdio>
#include <limits>

namespace
{
using sv_api_detail::namedChildText;
using sv_api_detail::plainLogLine;

constexpr int downloadTimeoutMs = 6000;
constexpr int downloadChunkBytes = 1024 * 1024;
constexpr int fileBufferBytes = 32768;

/** Byte counts as the progress callback takes them; -1 (nothing announced) stays. */
int toCallbackCount (juce::int64 count)
{
    return (int)juce::jlimit<juce::int64> (-1, std::numeric_limits<int>::max(), count);
}
} // namespace

//==============================================================================
SvCloudItemRequests::SvCloudItemRequests (SvApiRequestSender& senderToUse) : sender (senderToUse) {}

bool SvCloudItemRequests::isErrorReportThrottled()
{
    const juce::ScopedLock sl (throttleLock);
    const auto now = juce::Time::currentTimeMillis();
    auto& last = lastErrorReports[1];
    const bool throttled = last != 0 && last + errorReportIntervalMs > now;
    last = now;
    return throttled;
}

int readCloudItemAnswer (SvApiRequestSender& sender, const juce::String& uuid, const juce::String& routeEnd,
                         const std::function<void (const juce::XmlElement&)>& reader)
{
    if (!sender.acceptRouteSegment (uuid, "ask for an item whose uuid is not a plain name"))
        return ServerOutcome::rejected;

    int status = 0;
    const auto xml = sender.requestXml (sender.apiUrl ("/api/cloud_items/" + uuid + routeEnd), false, status,
                                        nullptr, "GET");

    if (xml != nullptr)
        reader (*xml);

    return ServerOutcome::fromStatus (status);
}

//==============================================================================
int SvCloudItemRequests::createCloudItemFull (const juce::String& uuid, const juce::String& parentUuid,
                                              const juce::String& name,
                                              const juce::String& cloudDataFingerprint,
                                              const juce::String& description, bool isDirectory,
                                              GenericApi::ItemAttributes attributes)
{
    auto address = sender.apiUrl ("/api/cloud_items.xml")
                       .withParameter ("cloud_item[uuid]", uuid)
                       .withParameter ("cloud_item[directory]", isDirectory ? "1" : "0")
                       .withParameter ("cloud_item[parent_uuid]", parentUuid)
                       .withParameter ("cloud_item[name]", name)
                       .withParameter ("cloud_item[description]", description);

    if (const auto pinned = attributes.find ("pinned"); pinned != attributes.end())
        address.addParameter ("cloud_item[pinned]", pinned->second);

    if (!isDirectory)
    {
        // Sent even when empty: the service then clears what an older version of the item had.
        address.addParameter ("cloud_item[favourited_at]", attributes["favourite_added_date"]);
        address.addParameter ("cloud_item[bpm]", attributes["bpm"]);
        address.addParameter ("cloud_item[format]", attributes["format"]);
        address.addParameter ("cloud_item[cloud_data_fingerprint]", cloudDataFingerprint);
    }

    return sender.sendForOutcome (address, true, "POST");
}

int SvCloudItemRequests::createCloudItem (const juce::String& uuid, const juce::String& parentUuid,
                                          const juce::String& name)
{
    const auto address = sender.apiUrl ("/api/cloud_items.xml")
                             .withParameter ("cloud_item[uuid]", uuid)
                             .withParameter ("cloud_item[parent_uuid]", parentUuid)
                             .withParameter ("cloud_item[name]", name);

    return sender.sendForOutcome (address, true, "POST");
}

int SvCloudItemRequests::getCloudItem (const juce::String& uuid, CloudItemData* item)
{
    if (item == nullptr)
        return ServerOutcome::noConnection;

    return readCloudItemAnswer (sender, uuid, ".xml",
                                [item] (const juce::XmlElement& xml) { *item = readCloudItemXml (&xml); });
}

int SvCloudItemRequests::getCloudItems (const juce::StringArray& uuids, std::vector<CloudItemData>* items,
                                        juce::Thread* callingThread)
{
    if (items == nullptr)
        return ServerOutcome::noConnection;

    for (int start = 0; start < uuids.size(); start += SvApiRequestSender::maxUuidsPerRequest)
    {
        auto address = sender.apiUrl ("/api/cloud_items/bulk_show.xml");
        const auto end = juce::jmin (start + SvApiRequestSender::maxUuidsPerRequest, uuids.size());

        for (int i = start; i < end; ++i)
            address.addParameter ("cloud_item[uuid][]", uuids[i]);

        int status = 0;
        const auto xml = sender.requestXml (address, false, status, nullptr, "GET");

        // An empty answer to a good request ends the lookup without an error: the items found
        // so far are all the caller gets.
        if (xml == nullptr)
            return status == 200 ? ServerOutcome::success : ServerOutcome::fromStatus (status);

        if (status != 200)
            return ServerOutcome::fromStatus (status);

        for (auto* element : xml->getChildIterator())
            items->push_back (readCloudItemXml (element));

        if (callingThread != nullptr && callingThread->threadShouldExit())
            return ServerOutcome::cancelled;
    }

    return ServerOutcome::success;
}

int SvCloudItemRequests::getMatchingCloudItems (const juce::String& uuid, std::vector<CloudItemData>* items,
                                                juce::Thread* callingThread, bool rhythm)
{
    if (items == nullptr)
        return ServerOutcome::noConnection;

    if (!sender.acceptRouteSegment (uuid, "ask for an item whose uuid is not a plain name"))
        return ServerOutcome::rejected;

    auto address = sender.apiUrl ("/api/cloud_items/" + uuid + "/match");

    if (rhythm)
        address.addParameter ("kind", "rhythm");

    int status = 0;
    const auto xml = sender.requestXml (address, false, status, nullptr, "GET");

    if (xml != nullptr)
        for (auto* element : xml->getChildIterator())
            items->push_back (readCloudItemXml (element));

    if (status != 200)
        return ServerOutcome::fromStatus (status);

    if (callingThread != nullptr && callingThread->threadShouldExit())
        return ServerOutcome::cancelled;

    return ServerOutcome::success;
}

int SvCloudItemRequests::setCloudItemField (const juce::String& uuid, const juce::String& fieldName,
                                            const juce::String& value)
{
    const auto address = sender.apiUrl ("/api/cloud_items.xml")
                             .withParameter ("cloud_item[" + fieldName + "]", value)
                             .withParameter ("cloud_item[uuid]", uuid);

    return sender.sendForOutcome (address, true, "POST");
}

//==============================================================================
int SvCloudItemRequests::deleteCloudItem (const juce::String& uuid)
{
    if (!sender.acceptRouteSegment (uuid, "delete an item whose uuid is not a plain name"))
        return ServerOutcome::rejected;

    return sender.sendForOutcome (sender.apiUrl ("/api/cloud_items/" + uuid + ".xml"), true, "DELETE",
                                  SvApiRequestSender::MissingAnswerLog::failure);
}

int SvCloudItemRequests::getPreviewUrl (const juce::String& uuid, SvURL& previewUrl, bool& noised)
{
    previewUrl = {};
    noised = false;

    if (!sender.acceptRouteSegment (uuid, "ask for the preview of an item whose uuid is not a plain name"))
        return ServerOutcome::rejected;

    int status = 0;
    const auto xml =
        sender.requestXmlPlain (sender.apiUrl ("/api/cloud_items/" + uuid + "/preview.xml"), status, "GET");

    if (xml != nullptr)
        readPreviewXml (*xml, previewUrl, noised);

    return ServerOutcome::fromStatus (status);
}

int SvCloudItemRequests::getPreviewUrls (const juce::StringArray& uuids, std::vector<PreviewLink>& links)
{
    links.clear();
    links.reserve ((size_t)uuids.size());

    auto address = sender.apiUrl ("/api/cloud_items/bulk_preview.xml");

    for (const auto& uuid : uuids)
        address.addParameter ("cloud_item[uuid][]", uuid);

    int status = 0;
    const auto xml = sender.requestXml (address, false, status, nullptr, "GET");

    if (xml == nullptr)
        return ServerOutcome::noConnection;

    int entriesWithoutData = 0;
    links = readPreviewLinksXml (*xml, entriesWithoutData);

    for (int i = 0; i < entriesWithoutData; ++i)
        logAnalyticsEvent (__FILE__, __LINE__, Criticality::warning, "unexpected xml error");

    return ServerOutcome::fromStatus (status);
}

//==============================================================================
int SvCloudItemRequests::getDownloadUrl (const juce::String& uuid, juce::String& address)
{
    if (sender.isOffline())
        return ServerOutcome::noConnection;

    return readCloudItemAnswer (sender, uuid, ".xml",
                                [&address] (const juce::XmlElement& xml)
                                { address = namedChildText (xml, "download"); });
}

int SvCloudItemRequests::downloadToFile (const juce::String& address, const juce::String& targetPath,
                                         GenericApi::DownloadProgressCallback* callback,
                                         void* callbackContext, RequestError* error)
{
    if (sender.isOffline())
        return ServerOutcome::noConnection;

    RequestError scratch;
    auto& record = error != nullptr ? *error : scratch;

    const auto fail = [this, &record] (const juce::String& text, int outcome, bool postEvent)
    {
        record.errorText = text;
        sender.log (0, text);

        if (postEvent && !isErrorReportThrottled())
            logAnalyticsEvent (__FILE__, __LINE__, Criticality::error, text);

        return outcome;
    };

    // A relative target would land in whatever folder the program happens to run in.
    if (!juce::File::isAbsolutePath (targetPath))
        return fail ("error: save failed for " + targetPath + " (not an absolute path)",
                     ServerOutcome::rejected, false);

    const auto start = juce::Time::getMillisecondCounter();
    const SvURL url (address);

    // The stream is opened here rather than through SvURL::createInputStream, which hands
    // over no stream at all when the transfer has already failed by the time the answer
    // starts: a body that broke off that early must be told from a complete one the same way
    // as one that broke off later, by the bytes that did arrive.
    auto stream = std::make_unique<SvWebInputStream> (url, false);
    stream->withConnectionTimeout (downloadTimeoutMs);
    const bool connected = stream->connect();
    const int status = stream->getStatusCode();
    record.statusCode = status;

    // No answer at all (the connection failed): the status tells why.
    if (!connected || (stream->isError() && status != 200))
        return ServerOutcome::fromStatus (status);

    if (status != 200)
    {
        // An error answer is a line or a small page; a longer one is not read on.
        if (const auto read = readTextWithinSize (*stream, 64 * 1024, record.responseText); read.failed())
            record.responseText = "Answer refused: " + read.getErrorMessage();

        sender.log (1, record.responseText);
        return ServerOutcome::fromStatus (status);
    }

    const auto totalLength = stream->getTotalLength();
    const juce::File target (targetPath);
    const auto folder = target.getParentDirectory();

    if (!folder.isDirectory())
    {
        const juce::ScopedLock sl (getFolderLock());
        const auto created = folder.createDirectory();

        if (created.failed())
            return fail ("error: create directory failed for " + targetPath + " with error " +
                             created.getErrorMessage(),
                         ServerOutcome::rejected, true);
    }

    // The body goes to a hidden file beside the target, which takes the target's place only
    // once the whole body is in: whatever goes wrong before, the target stays as it was. The
    // temporary file is deleted when this object goes, unless it has been moved by then.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto& temporaryFile = temporary.getFile();
    juce::int64 written = 0;

    {
        juce::FileOutputStream out (temporaryFile, fileBufferBytes);

        if (out.failedToOpen())
            return fail ("error: save failed for " + temporaryFile.getFullPathName(), ServerOutcome::rejected,
                         true);

        juce::HeapBlock<char> buffer ((size_t)downloadChunkBytes);

        for (;;)
        {
            int filled = 0;

            while (filled < downloadChunkBytes)
            {
                const auto got = stream->read (buffer + filled, downloadChunkBytes - filled);

                if (got <= 0)
                    break;

                filled += got;
            }

            if (filled == 0)
                break;

            if (!out.write (buffer, (size_t)filled))
                return fail ("error: write failed for " + temporaryFile.getFullPathName(),
                             ServerOutcome::rejected, false);

            written += filled;

            if (callback != nullptr &&
                !callback (callbackContext, toCallbackCount (written), toCallbackCount (totalLength)))
            {
                record.errorText = "User triggered abort";
                return ServerOutcome::cancelled;
            }
        }

        out.flush();

        if (out.getStatus().failed())
            return fail ("error: write failed for " + temporaryFile.getFullPathName(),
                         ServerOutcome::rejected, false);
    }

    // The stream gives no more bytes both at the end of the body and when the transfer broke
    // off: only a transfer without error that brought the whole announced length is complete.
    if (stream->isError() || (totalLength >= 0 && written != totalLength))
        return fail (
            "error: transfer broke off after " + juce::String (written) + " of " +
                (totalLength >= 0 ? juce::String (totalLength) : juce::String ("an unknown number of")) +
                " bytes from " + url.toLogString(),
            ServerOutcome::failed, false);

    // One rename that replaces the target in a single step: juce::TemporaryFile deletes the
    // target before it moves the temporary there, and a second download of the same file (or
    // anyone reading it) would find no file in between.
    if (!temporaryFile.existsAsFile() ||
        std::rename (temporaryFile.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return fail ("save failed - cannot write to " + targetPath, ServerOutcome::rejected, true);

    sender.log (plainLogLine,
                juce::String (status) + ": " + url.toLogString() + " written to " + targetPath + " GET" +
                    " open_duration=" + juce::String ((int)(juce::Time::getMillisecondCounter() - start)));
    return ServerOutcome::success;
}

int SvCloudItemRequests::addDemo (const juce::String& uuid)
{
    if (sender.isOffline())
        return ServerOutcome::noConnection;

    if (!sender.acceptRouteSegment (uuid, "add the demo of an item whose uuid is not a plain name"))
        return ServerOutcome::rejected;

    return sender.sendForOutcome (sender.apiUrl ("/api/cloud_items/" + uuid + "/add_demo.xml"), true, "POST");
}

int SvCloudItemRequests::getProductUrl (const juce::String& uuid, juce::String& address)
{
    if (sender.isOffline())
        return ServerOutcome::noConnection;

    return readCloudItemAnswer (sender, uuid, "/product_url.xml",
                                [&address] (const juce::XmlElement& xml)
                                { address = namedChildText (xml, "product_url"); });
}
