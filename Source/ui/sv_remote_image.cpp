/*
 * Fetches images from web addresses into a disk cache on pool threads and shows them in
 * components. A component derives its cache file from the address's hash, shows that file if it
 * exists, and hands a job to the shared pool when it is missing or too old. The job fills a
 * temporary file that it shares with the component. A message-thread timer polls the pool, then
 * moves the result into the cache and rebuilds the child that draws it. Jobs hold no pointer to
 * the component, so either may end first. Blocking callers run the same download on their own
 * thread, with the cache file itself as the target.
 */
#include "sv_remote_image.h"

#include "sv_colour_scheme.h"
#include "sv_fonts.h"

#include <foundation/sv_file_cleanup.h>
#include <foundation/sv_log_event.h>
#include <network/sv_web_input_stream.h>
#include <zel/zel_data_folders.h>

namespace
{
constexpr int remoteImageTimeoutMs = 10000;
constexpr int remoteImageCopyPieceBytes = 65536;
constexpr int remoteImageWriteBufferBytes = 32768;
constexpr int remoteImageMaxDownloads = 8;
// A component notices a finished job by polling, so a new image can appear up to about this long
// after its download ended.
constexpr int remoteImagePollMs = 500;

// The option whose change means the colour table is being replaced.
const juce::Identifier colourSchemeOptionKey ("colour_scheme_2");

// Returns true while neither the job nor the current thread has been asked to stop, the reverse of
// what the name suggests. The untyped pointer must be a DownloadJob, as the cast checks nothing;
// download() passes itself.
bool abortWhenJobStops (void* job, int, int)
{
    return !static_cast<DownloadJob*> (job)->shouldExit() && !juce::Thread::currentThreadShouldExit();
}

// The folder look lightens the row colour a little, keeping its alpha.
juce::Colour lightenedFolderColour (juce::Colour c)
{
    // Shrinks the distance to white by about 5 percent and truncates: 0 becomes 12, 100 becomes
    // 107 and 255 stays 255, so the result cannot leave the byte range.
    const auto lighten = [] (juce::uint8 v) { return (juce::uint8) (int)(255.0 - (255.0 - v) * 0.952381); };
    return juce::Colour (lighten (c.getRed()), lighten (c.getGreen()), lighten (c.getBlue()), c.getAlpha());
}
} // namespace

//==============================================================================
RemoteImageCache::RemoteImageCache()
    : folder (zel::getUserAppDataFolder().getChildFile ("image_cache")),
      pool (juce::jmin (juce::SystemStats::getNumCpus(), remoteImageMaxDownloads))
{
    if (!folder.isDirectory() && !folder.createDirectory())
        SV_LOG_EVENT ({}, Criticality::error, "error creating: " + folder.getFullPathName()).post();

    deleteFilesOlderThan45Days (folder, "*");
}

RemoteImageCache::~RemoteImageCache()
{
    pool.removeAllJobs (true, 20000);
}

// For "ab" the hash is 97 * 101 + 98 = 9895. The sum is kept unsigned because long texts overflow,
// which wraps for unsigned numbers but is undefined for signed ones. The result names files on
// disk, so a changed formula would no longer find the copies already there.
juce::int64 RemoteImageCache::hashText (const juce::String& text) noexcept
{
    juce::uint64 h = 0;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
        h = h * 101 + (juce::uint64)p.getAndAdvance();

    return (juce::int64)h;
}

juce::File RemoteImageCache::getFileForUrl (const SvURL& url) const
{
    // The parameters are part of the hashed text, so two addresses that differ only in their query
    // get separate files.
    return folder.getChildFile (juce::String (hashText (url.toString (true))));
}

//==============================================================================
DownloadJob::DownloadJob (const juce::File& targetFile, const SvURL& address)
    : juce::ThreadPoolJob ("download job"), target (targetFile), url (address)
{
}

// The target is read from the member, not from the parameter, which has been moved from by then.
// This relies on sharedTarget being declared before target in the class.
DownloadJob::DownloadJob (std::shared_ptr<juce::TemporaryFile> sharedTargetFile, const SvURL& address)
    : juce::ThreadPoolJob ("download job"), sharedTarget (std::move (sharedTargetFile)),
      target (sharedTarget->getFile()), url (address)
{
}

DownloadJob::~DownloadJob() = default;

juce::ThreadPoolJob::JobStatus DownloadJob::runJob()
{
    download();
    // Reported after a failure too, so the pool does not run the job again; whoever queued it
    // learns the outcome from the target file.
    return jobHasFinished;
}

bool DownloadJob::shouldStop() const
{
    // The first test answers a pool that removes the job. A job run directly by
    // downloadImageToCache() is in no pool, so there the second test, on the calling thread, is
    // what can stop it.
    return shouldExit() || juce::Thread::currentThreadShouldExit();
}

// With 8000 bytes announced, 5000 copied is refused even if the reads ended quietly. With -1
// announced there is nothing to compare, and any non-empty copy that finished passes.
bool DownloadJob::isCompleteCopy (int status, bool finished, juce::int64 bytesCopied,
                                  juce::int64 announcedLength)
{
    // Anything short of a whole, non-empty 200 answer would sit in the cache as a broken image
    // that later lookups take for a good one.
    return status == 200 && finished && bytesCopied > 0 &&
           (announcedLength < 0 || bytesCopied == announcedLength);
}

bool DownloadJob::download()
{
    jassert (!juce::MessageManager::existsAndIsCurrentThread()); // a blocking transfer

    int status = 0;
    bool finished = false;
    juce::int64 copied = 0;
    juce::int64 announced = -1;

    {
        // Both streams live in this inner block so that they are closed before the file is moved
        // below; Windows, for one, normally refuses to move a file that is still open for writing.
        auto fileStream =
            std::make_unique<juce::FileOutputStream> (downloadFile.getFile(), remoteImageWriteBufferBytes);

        // Turns a file that could not be opened into a null pointer, so one test below covers both
        // streams.
        if (!fileStream->openedOk())
            fileStream.reset();

        auto webStream = url.createInputStream (false, abortWhenJobStops, this, {}, remoteImageTimeoutMs,
                                                nullptr, &status);

        if (fileStream == nullptr || webStream == nullptr)
        {
            SV_LOG_EVENT ({}, Criticality::warning, "failed to open stream")
                .withUrl (url.toString (true))
                .post();
        }
        else if (!shouldStop())
        {
            announced = webStream->getTotalLength();
            juce::HeapBlock<char> piece ((size_t)remoteImageCopyPieceBytes);
            // An announced length over the limit skips the loop without reading a byte and leaves
            // the copy marked unfinished. An unknown length of -1 passes here and is held to the
            // limit by the running count inside the loop.
            finished = announced <= maxBytes;

            while (finished)
            {
                if (shouldStop())
                {
                    finished = false;
                    break;
                }

                const auto numRead = webStream->read (piece.get(), remoteImageCopyPieceBytes);

                // Leaves finished true, because the end of the body and a broken connection look
                // alike here; the stream's error state, checked after the loop, tells them apart.
                if (numRead <= 0)
                    break;

                // Tested before writing, so the temporary file never grows past maxBytes; a body
                // of exactly maxBytes is still accepted.
                if (copied + numRead > maxBytes)
                {
                    finished = false;
                    break;
                }

                if (!fileStream->write (piece.get(), (size_t)numRead))
                {
                    finished = false;
                    break;
                }

                copied += numRead;
            }

            // A connection that broke off mid-body ends the reads just like a finished one.
            if (webStream->isError())
                finished = false;

            // Up to 32768 bytes may still sit in the write buffer. Flushing first lets the status
            // check below catch a disk that filled up on the last piece.
            fileStream->flush();

            if (fileStream->getStatus().failed())
                finished = false;
        }
    }

    if (isCompleteCopy (status, finished, copied, announced))
    {
        target.deleteFile();

        if (downloadFile.getFile().moveFileTo (target))
            return true;
    }

    SV_LOG_EVENT ({}, Criticality::warning, "image not found")
        .withUrl (url.toString (true))
        .withHttpErrorCode (status)
        .post();

    // A status of 0 means no answer was received, for instance while offline, which says nothing
    // about the image, so the target stays. For a component's job the target is the shared
    // temporary file, so an error answer such as 404 does not remove the older cached copy on
    // display.
    if (status != 200 && status != 0)
    {
        SV_LOG_EVENT ({}, Criticality::warning, "downloading error")
            .withHttpErrorCode (status)
            .withUrl (url.toString (true))
            .post();

        // The address answers with an error, so whatever copy the target held is gone there too.
        target.deleteFile();
    }

    return false;
}

//==============================================================================
juce::File getCachedImageFileForUrl (const SvURL& url)
{
    // If nobody else holds the cache, this makes one and destroys it on return, including the
    // folder check and the deletion of old files. Code that asks often should hold a pointer of
    // its own.
    const juce::SharedResourcePointer<RemoteImageCache> cache;
    return cache->getFileForUrl (url);
}

std::pair<juce::File, juce::String> downloadImageToCache (const SvURL& url)
{
    jassert (!juce::MessageManager::existsAndIsCurrentThread()); // blocks for the whole transfer

    const juce::SharedResourcePointer<RemoteImageCache> cache;
    const auto file = cache->getFileForUrl (url);

    if (!file.existsAsFile())
    {
        // Run directly and never added to the pool, so it blocks this thread and does not count
        // towards the pool's limit of simultaneous downloads.
        DownloadJob job (file, url);

        if (!job.download())
            return {juce::File(), "download failed"};
    }

    return {file, {}};
}

//==============================================================================
DefaultCoverImage::CachedSvgData& DefaultCoverImage::CachedSvgData::getInstance()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Deleted at shutdown, which is when it lets go of the options too.
    static CachedSvgData* instance = nullptr;

    if (instance == nullptr)
        instance = new CachedSvgData();

    return *instance;
}

DefaultCoverImage::CachedSvgData::CachedSvgData() : options (zel::getAppOptions())
{
    reload();

    if (options != nullptr)
        options->addListener (this);
}

DefaultCoverImage::CachedSvgData::~CachedSvgData()
{
    if (options != nullptr)
        options->removeListener (this);

    drawable.reset();
}

void DefaultCoverImage::CachedSvgData::optionsChanged (const juce::Identifier& key)
{
    if (key == colourSchemeOptionKey)
        reload();
}

void DefaultCoverImage::CachedSvgData::reload()
{
    // Recorded before loading and whether or not the asset can be read, so a missing asset is not
    // looked for again at every paint, only after the next colour change or an explicit reload.
    drawnColour = SvColours::defaultArtworkFg;
    drawable = juce::Drawable::createFromImageFile (zel::getAssetFile ("transport", "default_cover.svg"));

    if (drawable != nullptr)
        drawable->replaceColour (juce::Colour (0xff000000), drawnColour);
}

juce::Drawable* DefaultCoverImage::CachedSvgData::getDrawable()
{
    if (drawnColour != SvColours::defaultArtworkFg)
        reload();

    return drawable.get();
}

//==============================================================================
DefaultCoverImage::DefaultCoverImage (SimpleMessageManager* bus, int styleToUse) : style (styleToUse)
{
    setInterceptsMouseClicks (false, false);

    if (bus != nullptr)
        repaintHandler = std::make_unique<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> (
            *bus, [this] { repaint(); });
}

DefaultCoverImage::~DefaultCoverImage() = default;

void DefaultCoverImage::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    if (style == folderStyle)
    {
        g.setColour (lightenedFolderColour (SvColours::searchRowBg));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
        g.setColour (SvColours::searchRowTextFg.withAlpha ((juce::uint8)76));
        // The margins come from the width on both axes: at 100 by 120 the glyph gets a box at (20,
        // 20) of 60 by 80. A component lower than 0.4 of its width would give a negative height,
        // which is clamped to 0.
        drawIconGlyph (g, 0xF07B,
                       {0.2f * w, 0.2f * w, juce::jmax (0.0f, 0.6f * w), juce::jmax (0.0f, h - 0.4f * w)}, 0);
        return;
    }

    g.fillAll (SvColours::defaultArtworkBg);

    if (auto* artwork = CachedSvgData::getInstance().getDrawable())
        artwork->drawWithin (g, {0.0f, 0.0f, w, h}, juce::RectanglePlacement::stretchToFit, 1.0f);
}

//==============================================================================
namespace
{
/** A download through the owner's own fetch function, into a temporary file shared with it. */
class FetchJob : public juce::ThreadPoolJob
{
public:
    FetchJob (std::shared_ptr<juce::TemporaryFile> targetToFill, const SvURL& address,
              BackgroundLoadingRemoteImage::Fetch fetchToUse)
        : juce::ThreadPoolJob ("fetch job"), target (std::move (targetToFill)), url (address),
          fetch (std::move (fetchToUse))
    {
    }

    JobStatus runJob() override
    {
        // Catches a job that was told to stop before it began. Once the fetch function is running,
        // nothing here interrupts it.
        if (shouldExit())
            return jobHasFinished;

        // The owner only ever takes a non-empty file, so a failure leaves none behind.
        if (!fetch (url, target->getFile()))
        {
            target->getFile().deleteFile();
            SV_LOG_EVENT ({}, Criticality::warning, "image not found").withUrl (url.toString (true)).post();
        }

        return jobHasFinished;
    }

private:
    // Keeps the temporary file's owner alive while the job runs, even if the component that queued
    // it has been deleted.
    const std::shared_ptr<juce::TemporaryFile> target;
    const SvURL url;
    const BackgroundLoadingRemoteImage::Fetch fetch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FetchJob)
};
} // namespace

BackgroundLoadingRemoteImage::BackgroundLoadingRemoteImage (const SvURL& url, int styleToUse, int coverMode,
                                                            int diskCache)
    : BackgroundLoadingRemoteImage (url, styleToUse, coverMode, diskCache, {})
{
}

BackgroundLoadingRemoteImage::BackgroundLoadingRemoteImage (const SvURL& url, int styleToUse, int coverMode,
                                                            int diskCache, Fetch fetch)
    : style (styleToUse), defaultCoverMode (coverMode), sourceUrl (url),
      cacheFile (cache->getFileForUrl (url)),
      downloadFile (std::make_shared<juce::TemporaryFile> (".sonivault")), diskCacheMode (diskCache)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (sourceUrl.toString (true).isEmpty())
    {
        SV_LOG_EVENT ({}, Criticality::warning, "sourceUrl empty for BackgroundLoadingRemoteImage").post();
        return;
    }

    setInterceptsMouseClicks (false, false);

    const auto age = juce::Time::getCurrentTime() - cacheFile.getLastModificationTime();
    // The limit is inclusive: a copy exactly 432000 seconds old is still fresh, and one second
    // more queues a download. A stale copy is nevertheless shown below while its replacement is
    // fetched.
    const bool isFresh = cacheFile.existsAsFile() && age.inSeconds() <= (double)refreshAfterSeconds;

    if (!isFresh)
    {
        std::unique_ptr<juce::ThreadPoolJob> newJob;

        if (fetch != nullptr)
            newJob = std::make_unique<FetchJob> (downloadFile, sourceUrl, std::move (fetch));
        else
            newJob = std::make_unique<DownloadJob> (downloadFile, sourceUrl);

        // The raw pointer has to be taken before release() gives the job away. From then on the
        // pool may delete the job at any moment, so the pointer may be compared but not
        // dereferenced.
        job = newJob.get();
        cache->getPool().addJob (newJob.release(), true); // the pool deletes it when finished
        // The running timer is also what isRefreshing() reports, so it must run exactly as long as
        // a job is awaited.
        startTimer (remoteImagePollMs);
    }

    if (cacheFile.existsAsFile())
        showCacheFile();
    else if (defaultCoverMode == 1 && style != DefaultCoverImage::folderStyle)
    {
        defaultCover = std::make_unique<DefaultCoverImage> (nullptr, style);
        addAndMakeVisible (*defaultCover);
    }
}

BackgroundLoadingRemoteImage::~BackgroundLoadingRemoteImage()
{
    stopTimer();

    // The pool looks the pointer up among its jobs, so one that has finished and been deleted is
    // simply not found. A job still running after 50 ms carries on alone, using only its own
    // members and the shared temporary file.
    if (job != nullptr)
        cache->getPool().removeJob (job, true, 50);

    // downloadFile's file goes with the last of this component and a job still finishing.
}

void BackgroundLoadingRemoteImage::resized()
{
    if (drawable != nullptr)
        drawable->setBounds (getLocalBounds());

    if (defaultCover != nullptr)
        defaultCover->setBounds (getLocalBounds());
}

void BackgroundLoadingRemoteImage::addListener (SvDrawableImage::Listener* listener)
{
    listeners.add (listener);
}

void BackgroundLoadingRemoteImage::removeListener (SvDrawableImage::Listener* listener)
{
    listeners.remove (listener);
}

void BackgroundLoadingRemoteImage::drawableImageChanged (SvDrawableImage* image)
{
    // Must stay the last statement: a listener may delete this component during the call, after
    // which no member can be touched.
    listeners.notify (image, *this);
}

void BackgroundLoadingRemoteImage::timerCallback()
{
    // True for a job still waiting in the queue as well as for a running one, so a full pool only
    // means more polls.
    if (job != nullptr && cache->getPool().contains (job))
        return;

    stopTimer();
    job = nullptr;

    const auto downloaded = downloadFile->getFile();

    // The file is the only sign of success, since neither kind of job hands back a result. On
    // failure the method returns with the old image or the default cover still in place, and the
    // stopped timer means no second attempt.
    if (!downloaded.existsAsFile() || downloaded.getSize() < 1)
    {
        SV_LOG_EVENT ({}, Criticality::warning, "Job finished but failed to create an image")
            .withFilename (cacheFile.getFullPathName())
            .withAdditionalData ("Temp File " + downloaded.getFullPathName() +
                                 (downloaded.exists() ? " exists" : " does not exist"))
            .post();
        repaint();
        return;
    }

    if (!downloaded.moveFileTo (cacheFile))
        SV_LOG_EVENT ({}, Criticality::warning, "image move failed")
            .withFilename (cacheFile.getFullPathName())
            .post();

    showCacheFile();
    // The component's own size has not changed, so nothing else would give the newly made child
    // its bounds.
    resized();
    defaultCover.reset();
    repaint();
}

void BackgroundLoadingRemoteImage::showCacheFile()
{
    // A new component rather than a new source: the old one may still be waiting for the
    // scaled copy of the file as it was before the refresh.
    if (drawable != nullptr)
        drawable->removeListener (this);

    // The child gets no bounds here. After construction they come from the first resize of the
    // component, while timerCallback() has to call resized() itself.
    drawable = std::make_unique<SvDrawableImage> (cacheFile, style, diskCacheMode);
    drawable->addListener (this);
    setName (cacheFile.getFileName());
    addAndMakeVisible (*drawable);
}
