#pragma once

#include "sv_drawable_image.h"

#include <foundation/sv_message_manager.h>
#include <network/sv_url.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>

//==============================================================================
/**
    The disk cache of images downloaded from web addresses: the folder "image_cache" of the
    per-user data folder, one file per address, named by the address's hash.

    One instance is shared by everything that holds it through a juce::SharedResourcePointer;
    it is made when the first holder takes it and goes when the last lets it go. Making it
    creates the folder and deletes the files older than 45 days; destroying it stops its
    downloads (waiting at most 20 s for running ones).
*/
class RemoteImageCache
{
public:
    /** Creates the folder when missing (an ERROR record when that fails) and deletes the copies
        older than 45 days. Normally made on the message thread by the first holder.
    */
    RemoteImageCache();

    /** Removes every download, interrupting running ones, waiting at most 20000 ms. */
    ~RemoteImageCache();

    //==============================================================================
    /** The cache file of an address: the folder's child named by the signed decimal text of the
        64-bit hash of the full address with its parameters. The file need not exist.
    */
    juce::File getFileForUrl (const SvURL& url) const;

    /** The folder the copies live in. */
    const juce::File& getFolder() const noexcept { return folder; }

    /** The 64-bit hash of a text: h starts at 0 and becomes h * 101 + c for every code point,
        modulo 2^64, read as signed. The same hash keys the scaled images.
    */
    static juce::int64 hashText (const juce::String& text) noexcept;

    /** The downloads of the remote image components (at most 8 run at once). */
    juce::ThreadPool& getPool() noexcept { return pool; }

private:
    const juce::File folder;
    juce::ThreadPool pool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemoteImageCache)
};

//==============================================================================
/**
    Downloads one address into a file, through a temporary file of its own, so the target only
    ever receives a whole copy.

    A copy counts only when the server answered 200 and the body arrived complete and non-empty;
    anything else (an error status, no status, an interrupted or empty body) leaves the target
    alone, except that an error status deletes the target, since the address no longer has an
    image. The temporary file goes with the job. Every failure is a WARNING log record.
*/
class DownloadJob : public juce::ThreadPoolJob
{
public:
    /** @param target  where the finished download goes; its folder must exist
        @param url     the address to fetch
    */
    DownloadJob (const juce::File& target, const SvURL& url);

    /** Downloads into a temporary file that the caller shares: the file stays while either the
        caller or the job holds it, so a job that finishes after its owner has gone still removes
        what it wrote.
    */
    DownloadJob (std::shared_ptr<juce::TemporaryFile> sharedTarget, const SvURL& url);

    ~DownloadJob() override;

    /** Runs download(); the pool lets the job go afterwards. */
    JobStatus runJob() override;

    /** Fetches the address into the target, blocking until the transfer ends, fails or the job
        (or the calling juce::Thread) is asked to stop. Never call it on the message thread.
        @returns true when a whole copy was moved to the target
    */
    bool download();

    /** Whether the target can be replaced: the status, whether the copy ran to the end without a
        transfer error, the bytes copied and the announced length (-1 when none).
        Kept apart so the rule reads on its own.
    */
    static bool isCompleteCopy (int status, bool finished, juce::int64 bytesCopied,
                                juce::int64 announcedLength);

    /** The longest body an image may have; a longer one (announced or read) is refused like an
        interrupted transfer, so a server cannot fill the disk through an image address.
    */
    static constexpr juce::int64 defaultMaxBytes = 8 * 1024 * 1024;

    /** Sets the longest body this job accepts; call it before the download starts. */
    void setMaxBytes (juce::int64 newMaxBytes) noexcept { maxBytes = newMaxBytes; }

private:
    bool shouldStop() const;

    const std::shared_ptr<juce::TemporaryFile> sharedTarget;
    const juce::File target;
    juce::TemporaryFile downloadFile;
    const SvURL url;
    juce::int64 maxBytes = defaultMaxBytes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadJob)
};

//==============================================================================
/** The cache file of an address, without downloading anything. */
juce::File getCachedImageFileForUrl (const SvURL& url);

/**
    Returns the cache file of an address, downloading it first on the calling thread when there
    is none. A copy already there is returned whatever its age.

    @returns {the cache file, empty text}, or {juce::File(), "download failed"}
    Blocks for the whole transfer: never call it on the message thread.
*/
std::pair<juce::File, juce::String> downloadImageToCache (const SvURL& url);

//==============================================================================
/**
    The product's artwork for a cover that is missing or still loading: the SVG asset
    "transport/default_cover.svg" with its black parts in the scheme's default-artwork colour, on
    the default-artwork background. Style 11 (a folder) draws a folder glyph instead.

    It takes no mouse clicks. Given a bus, it repaints on message 3 (the colours changed); it
    also picks up new colours whenever it paints, so a cover never shows an old scheme.
    Message thread only.
*/
class DefaultCoverImage : public juce::Component
{
public:
    /** @param bus    repaints on its message 3 when given; may be null; must outlive this
        @param style  an image style (0 to 11)
    */
    DefaultCoverImage (SimpleMessageManager* bus, int style);
    ~DefaultCoverImage() override;

    /** Paints the cover for the component's size in the current colours. */
    void paint (juce::Graphics& g) override;

    /** The style index of the folder look. */
    static constexpr int folderStyle = 11;

    //==============================================================================
    /**
        The cover artwork shared by every cover, recoloured when the colour scheme changes.

        One process-wide instance listens to the application options and reloads the asset when
        "colour_scheme_2" changes; since the colour table may be updated after that option's other
        listeners, getDrawable() also re-colours when the default-artwork colour differs from the
        one it used. Message thread only.
    */
    class CachedSvgData : private juce::DeletedAtShutdown, private zel::AppOptions::Listener
    {
    public:
        /** The process-wide instance, made on first use. */
        static CachedSvgData& getInstance();

        /** The artwork in the current default-artwork colour, or null when the asset is missing or
            unreadable.
        */
        juce::Drawable* getDrawable();

        /** Loads the asset again, in the current colours. */
        void reload();

    private:
        CachedSvgData();
        ~CachedSvgData() override;

        void optionsChanged (const juce::Identifier& key) override;

        std::unique_ptr<juce::Drawable> drawable;
        juce::Colour drawnColour;
        zel::AppOptions* options = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CachedSvgData)
    };

private:
    const int style;
    std::unique_ptr<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> repaintHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultCoverImage)
};

//==============================================================================
/**
    A component that shows the image at a web address, through the disk cache.

    A cached copy at most 5 days old is used as it is; an older one is used at once and
    refreshed in the background, and a missing one is downloaded (showing the default cover
    meanwhile when asked to). A failed refresh keeps what was shown; there is no retry within the
    component's life.

    The file is drawn by an SvDrawableImage child, scaled to the component's pixels and in the
    style; the component takes the file's name. Its listeners hear when the scaled image has
    arrived, and may delete this component from their call.

    Message thread only. Destroying it stops its download.
*/
class BackgroundLoadingRemoteImage : public juce::Component,
                                     private juce::Timer,
                                     private SvDrawableImage::Listener
{
public:
    /**
        @param sourceUrl         the image's address; an empty one leaves the component empty
        @param style             the image style the image is drawn in (0 to 11)
        @param defaultCoverMode  1 shows the default cover while there is no file (not for
                                 style 11)
        @param diskCacheMode     1 keeps the scaled copies on disk too
    */
    BackgroundLoadingRemoteImage (const SvURL& sourceUrl, int style, int defaultCoverMode, int diskCacheMode);

    /** Writes the whole image at an address into a file, blocking; true when it did. A partial
        or failed transfer must leave the file empty or missing.
    */
    using Fetch = std::function<bool (const SvURL& address, const juce::File& target)>;

    /** The same, fetching through the given function instead of a plain request: for addresses
        that need what only the caller knows, such as the web service's authorization. The
        function runs on the image cache's pool, possibly after this component has gone, so
        whatever it uses must outlive the image cache's running downloads.
    */
    BackgroundLoadingRemoteImage (const SvURL& sourceUrl, int style, int defaultCoverMode, int diskCacheMode,
                                  Fetch fetch);

    /** Stops the download (waiting at most 50 ms). Its temporary file goes now, or with a job that
        is still finishing.
    */
    ~BackgroundLoadingRemoteImage() override;

    /** Lays the children over the whole component. */
    void resized() override;

    /** Adds a listener that hears when the image has arrived, unless it is there already. */
    void addListener (SvDrawableImage::Listener* listener);

    /** Removes a listener. */
    void removeListener (SvDrawableImage::Listener* listener);

    //==============================================================================
    /** The address the component shows; a caller keeps the component while this is unchanged. */
    const SvURL& getSourceUrl() const noexcept { return sourceUrl; }

    /** The cache file of the address. */
    const juce::File& getCacheFile() const noexcept { return cacheFile; }

    /** The file shown now: the cache file once it exists, else none. */
    juce::File getShownFile() const { return drawable != nullptr ? drawable->getSource() : juce::File(); }

    /** The component that draws the file, or null while there is no file. */
    SvDrawableImage* getDrawable() const noexcept { return drawable.get(); }

    /** True while a refresh is under way. */
    bool isRefreshing() const noexcept { return isTimerRunning(); }

    /** The default cover shown while there is no file, or null. */
    DefaultCoverImage* getDefaultCover() const noexcept { return defaultCover.get(); }

    /** How old a cached copy may be before it is refreshed: 5 days. */
    static constexpr juce::int64 refreshAfterSeconds = 432000;

private:
    void timerCallback() override;
    void drawableImageChanged (SvDrawableImage* image) override;
    void showCacheFile();

    SvDrawableImage::ListenerList listeners;
    juce::SharedResourcePointer<RemoteImageCache> cache;
    const int style;
    const int defaultCoverMode;
    std::unique_ptr<SvDrawableImage> drawable;
    std::unique_ptr<DefaultCoverImage> defaultCover;
    const SvURL sourceUrl;
    juce::ThreadPoolJob* job = nullptr; // owned by the pool; only used to ask the pool about it
    const juce::File cacheFile;
    // Shared with the job's target, so the file goes only when both the component and a job
    // still finishing after it are gone.
    const std::shared_ptr<juce::TemporaryFile> downloadFile;
    const int diskCacheMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundLoadingRemoteImage)
};
