#pragma once

#include <svsdk/sv_tag.h>

#include <foundation/sv_tag_manager_api_interface.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace svsdk
{

//==============================================================================
/**
    Where the tag catalogue's records come from: the web service's tag document, downloaded once
    on a thread of its own, and the cache file that keeps the catalogue between runs.

    The thread waits until the service is ready, makes up to three attempts, keeps the document of
    the first that succeeds and then calls the finished callback, after failures too. The owner
    takes the document with takeDownloadedDocument() and turns it into records with
    readTagDocument(); it reads and writes the cache file through readCache() and writeCache().

    Threads: the constructor, start(), the destructor and the cache operations belong to the
    owner's thread (the message thread for the catalogue). The kept document is shared with the
    download thread and guarded by its own lock.
*/
class TagDownload : private juce::Thread
{
public:
    /** How long the download thread waits. The defaults are the product's; tests shorten them. */
    struct Timing
    {
        int servicePollMs = 200;    ///< between two questions whether the service is ready
        int retryWaitStepMs = 1500; ///< attempt n that failed waits n times this
    };

    /** Does not start the thread: see start().

        @param api         the web service's tag interface; must outlive this object
        @param cacheFile   "tags.cache" in the account's data folder; an empty File keeps no cache
        @param onFinished  called once on the download thread when it is done, whether or not it
                           kept a document; it must not wait for the owner's thread, whose
                           destructor of this object waits for the download thread
        @param timing      the download thread's waits
    */
    TagDownload (TagManagerApiInterface& api, const juce::File& cacheFile, std::function<void()> onFinished,
                 Timing timing);

    /** Stops the download thread (waiting up to 20 s), which may still be inside the service
        client. The thread calls the finished callback on its way out, so whatever the callback
        touches must outlive this call: an owner destroys this object first.
    */
    ~TagDownload() override;

    //==============================================================================
    /** Starts the download thread. Call once. */
    void start();

    /** True from start() until the thread has called the finished callback and ended. */
    bool isDownloading() const;

    /** True once the thread is done with its attempts, whether or not it kept a document: set
        before the finished callback, after the kept document, so that an owner that reads this
        first and then takes the document has everything the download brought.
    */
    bool hasFinished() const noexcept { return finished.load(); }

    /** The document the last download kept, handed over once: null when there is none, or when
        it was taken already.
    */
    std::unique_ptr<juce::XmlElement> takeDownloadedDocument();

    /** The tags of a downloaded tag document, in document order: each child element named "tag"
        with a uuid, name, colour (hexadecimal RGB, always opaque), read_only ("true") and
        parent/uuid (no "parent" element: the top root). Elements without a usable uuid or with
        an empty name are left out.
    */
    static std::vector<SvTag> readTagDocument (const juce::XmlElement& document);

    //==============================================================================
    /** The records of the cache file as they are stored, without checks: one per child element
        of the root, whatever its name; missing attributes give null uuids, empty names, false,
        0 and transparent black. No path, a missing file or one that is not XML give none.
        Hidden flags are never stored, so they read as false.
    */
    std::vector<SvTag> readCache() const;

    /** Replaces the cache file with the records, as "SvTag" elements inside a "cache" element,
        lines ending in CR LF. Returns false only when the file could not be written; with no
        path it writes nothing and returns true.
    */
    bool writeCache (const std::vector<SvTag>& records) const;

    /** Report lines for the library validator: "cache file missing" when there is no path or no
        file there (a folder counts as none), then always "cache age: " and the time since the
        file's last write ("0" without a file).
    */
    juce::StringArray describeCache() const;

    /** A record in the form the cache file stores it: an "SvTag" element as text. */
    static juce::String toCacheText (const SvTag& tag);

private:
    //==============================================================================
    void run() override;
    static std::unique_ptr<juce::XmlElement> makeCacheElement (const SvTag& tag);

    //==============================================================================
    TagManagerApiInterface& api;
    const juce::File cacheFile;
    const std::function<void()> finishedCallback;
    const Timing timing;
    std::atomic<bool> finished{false};

    juce::CriticalSection documentLock;
    std::unique_ptr<juce::XmlElement> downloadedDocument; // guarded by documentLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagDownload)
};

} // namespace svsdk
