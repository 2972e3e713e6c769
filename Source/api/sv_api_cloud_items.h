#pragma once

#include "preview_link.h"
#include "sv_api_request_sender.h"

#include <map>

//==============================================================================
/**
    The cloud item requests of the cloud API client: reading, creating, changing and deleting
    single items, their preview, download and product addresses, and copying a remote file to
    disk. The contracts are those of the GenericApi operations of the same names.

    Uuids that go into a request's path must be plain route segments
    (SvApiRequestSender::isPlainRouteSegment()): anything else is refused
    (ServerOutcome::rejected) without sending.
*/
class SvCloudItemRequests
{
public:
    /** The sender must outlive this object. */
    explicit SvCloudItemRequests (SvApiRequestSender& sender);

    //==============================================================================
    /** Creates or replaces an item with all its fields; a file's favourite time, tempo, format
        and fingerprint are sent even when empty, which clears them on the service.
    */
    int createCloudItemFull (const juce::String& uuid, const juce::String& parentUuid,
                             const juce::String& name, const juce::String& cloudDataFingerprint,
                             const juce::String& description, bool isDirectory,
                             GenericApi::ItemAttributes attributes);

    /** Creates an item with only its name and parent. */
    int createCloudItem (const juce::String& uuid, const juce::String& parentUuid, const juce::String& name);

    /** Reads one item (see readCloudItemXml()); a null record answers
        ServerOutcome::noConnection.
    */
    int getCloudItem (const juce::String& uuid, CloudItemData* item);

    /** Appends many items, asking in batches of SvApiRequestSender::maxUuidsPerRequest; an empty
        answer to a good request ends the lookup with what was found so far.
    */
    int getCloudItems (const juce::StringArray& uuids, std::vector<CloudItemData>* items,
                       juce::Thread* callingThread);

    /** Appends the items that sound like one item (its rhythm when asked, else its harmony). */
    int getMatchingCloudItems (const juce::String& uuid, std::vector<CloudItemData>* items,
                               juce::Thread* callingThread, bool rhythm);

    /** Sets one field of an item. */
    int setCloudItemField (const juce::String& uuid, const juce::String& fieldName,
                           const juce::String& value);

    /** Deletes an item; a missing answer is logged as a failure. */
    int deleteCloudItem (const juce::String& uuid);

    /** Reads an item's preview address: the plain one, or the noised one (noised set) when
        there is no plain one. Both outputs are cleared first.
    */
    int getPreviewUrl (const juce::String& uuid, SvURL& previewUrl, bool& noised);

    /** Reads the preview addresses of many items in one request; links is cleared first, and an
        entry without cloud data is skipped with a warning event.
    */
    int getPreviewUrls (const juce::StringArray& uuids, std::vector<PreviewLink>& links);

    /** Reads an item's download address; sends nothing while offline. */
    int getDownloadUrl (const juce::String& uuid, juce::String& address);

    /** Copies a remote file to an absolute target path through a hidden temporary file beside
        it, which replaces the target only once the whole body is in; see
        GenericApi::downloadToFile().
    */
    int downloadToFile (const juce::String& address, const juce::String& targetPath,
                        GenericApi::DownloadProgressCallback* callback, void* callbackContext,
                        RequestError* error);

    /** Adds an item's demo to the user's library; sends nothing while offline. */
    int addDemo (const juce::String& uuid);

    /** Reads the address of the product an item belongs to; sends nothing while offline. */
    int getProductUrl (const juce::String& uuid, juce::String& address);

    //==============================================================================
    /** True when another error event was posted less than ten seconds ago; every call counts as
        a new event.
    */
    bool isErrorReportThrottled();

    /** Serialises the creation of download folders. */
    juce::CriticalSection& getFolderLock() noexcept { return folderLock; }

private:
    SvApiRequestSender& sender;

    juce::CriticalSection throttleLock;
    std::map<int, juce::int64> lastErrorReports;
    static constexpr juce::int64 errorReportIntervalMs = 10000;

    juce::CriticalSection folderLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCloudItemRequests)
};

/** GETs the cloud item route "/api/cloud_items/<uuid><routeEnd>", hands a parsed answer to the
    reader and returns the status's outcome. A uuid that is not a plain route segment is refused
    (ServerOutcome::rejected) without sending.
*/
int readCloudItemAnswer (SvApiRequestSender& sender, const juce::String& uuid, const juce::String& routeEnd,
                         const std::function<void (const juce::XmlElement&)>& reader);
