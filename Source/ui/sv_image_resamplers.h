#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

//==============================================================================
/**
    One entry of the resampling filter registry: a kernel and its reach.

    The kernel takes the distance from the filter's centre in source pixels (at scale 1) and gives
    the weight there; it is zero at and beyond the support.
*/
struct ResamplingFilter
{
    /** The name the filter is looked up by, exactly and case-sensitively, e.g. "lanczos4". */
    const char* name;

    /** The weight at a signed distance from the centre. */
    float (*kernel) (float distance);

    /** Half the width of the kernel in source pixels at scale 1. */
    float support;
};

/** The 16 filters in their fixed order, from "box" to "quadratic_mix". */
const std::vector<ResamplingFilter>& getResamplingFilters();

/** The first filter whose name equals the given one exactly, or nullptr when none does. */
const ResamplingFilter* findResamplingFilter (const juce::String& name);

//==============================================================================
/** One tap of a resampling filter: the weight a source pixel contributes to a destination pixel. */
struct Contributor
{
    float weight;

    /** The source pixel, already clamped to the source; 16 bits, which is why a source axis may
        not be longer than 65535 pixels.
    */
    std::uint16_t sourceIndex;
};

/** The taps of one destination position, pointing into its table's pool. */
struct ContributorList
{
    std::uint16_t count = 0;
    const Contributor* first = nullptr;
};

/**
    The taps of every destination position along one axis.

    The lists point into the pool, which is filled once and never grows again, so the pointers
    stay valid for the table's lifetime. Tables are shared read-only between the engines of the
    channels of one image.
*/
struct ContributorTable
{
    /** One list per destination position. */
    std::vector<ContributorList> lists;

    /** The taps of all positions, in position order. */
    std::vector<Contributor> pool;

    /**
        Builds the table of an axis of sourceSize pixels resampled to destinationSize pixels with
        the filter, taps falling outside the source clamped to its edges.

        @returns nullptr when a size is below 1, the source is longer than 65535 pixels, a
                 position would get more than 65535 taps or no tap at all, or memory runs out
    */
    static std::unique_ptr<ContributorTable> build (int sourceSize, int destinationSize,
                                                    const ResamplingFilter& filter);

    /** The number of multiplications one line along this axis costs: the taps of all lists. */
    std::int64_t getNumTaps() const noexcept { return (std::int64_t)pool.size(); }

private:
    JUCE_LEAK_DETECTOR (ContributorTable)
};

//==============================================================================
/**
    Resamples one channel of float samples from one size to another with a separable filter.

    Source rows go in one at a time, top to bottom, through addSourceRow(); after each, call
    takeDestinationRow() until it gives nullptr, which means it needs more source rows. Only the
    source rows within the vertical filter's reach are held at once. Results are clamped to 0..1.

    The two passes run in whichever order needs fewer multiplications. One engine serves one
    rescale and one thread; the engines of the other channels of the same image can share this
    one's tables, which must then outlive them.
*/
class SeparableImageResampler
{
public:
    /** What stopped the engine. Once the status is not ok, every row is refused. */
    enum Status
    {
        ok = 0,
        outOfMemory = 1,
        unknownFilter = 2,
        rowBufferFull = 3, // more than maxBufferedRows source rows were needed at once
        badSize = 4        // a size below 1 or a source axis over 65535 pixels
    };

    /**
        Sets up the resampling of a sourceWidth x sourceHeight channel to destinationWidth x
        destinationHeight.

        @param sharedHorizontal  a table to use as it is instead of building one (not owned: it
                                 must outlive the engine), or nullptr
        @param sharedVertical    likewise for the vertical axis
        @param filterName        the filter of the registry; every caller uses "lanczos4"

        Check getStatus() afterwards: a failure here is not reported otherwise.
    */
    SeparableImageResampler (int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight,
                             const ContributorTable* sharedHorizontal = nullptr,
                             const ContributorTable* sharedVertical = nullptr,
                             const juce::String& filterName = "lanczos4");

    ~SeparableImageResampler();

    //==============================================================================
    /** The outcome so far; see Status. */
    int getStatus() const noexcept { return status; }

    /**
        Feeds the next source row of sourceWidth samples, top to bottom.

        @returns false when every source row was already given or the engine has failed (the
                 status then says why); the row is not taken
    */
    bool addSourceRow (const float* row);

    /**
        The next destination row of destinationWidth samples, each within 0..1, or nullptr when
        more source rows are needed, every row has been given, or the engine has failed. The row
        stays valid until the next call.
    */
    const float* takeDestinationRow();

    /** The horizontal table, for the engines of the other channels of the same image; nullptr
        when the engine failed before it had one.
    */
    const ContributorTable* horizontalTable() const noexcept { return horizontal; }

    /** The vertical table, as horizontalTable(). */
    const ContributorTable* verticalTable() const noexcept { return vertical; }

    /** True when the vertical pass runs first (it is cheaper for this pair of sizes). */
    bool isVerticalFirst() const noexcept { return verticalFirst; }

    /** The most source rows held at once; a reduction that needs more fails with rowBufferFull. */
    static constexpr int maxBufferedRows = 16384;

private:
    //==============================================================================
    struct BufferSlot
    {
        int sourceRow = -1;               // -1 when free
        std::unique_ptr<float[]> samples; // intermediateWidth floats, made on first use and kept
    };

    int status = ok;
    int intermediateWidth = 0;
    int sourceWidth, sourceHeight, destinationWidth, destinationHeight;
    std::vector<float> outputRow, temporaryRow;
    std::unique_ptr<ContributorTable> ownHorizontal, ownVertical;
    const ContributorTable* horizontal = nullptr;
    const ContributorTable* vertical = nullptr;
    bool verticalFirst = false;
    std::vector<int> rowUseCount;
    std::vector<bool> rowPresent;
    std::vector<BufferSlot> rowBuffer;
    int nextSourceRow = 0, nextDestinationRow = 0;
    const float low = 0.0f, high = 1.0f;

    void setUp (const ContributorTable* sharedHorizontal, const ContributorTable* sharedVertical,
                const juce::String& filterName);
    static void resampleHorizontally (const ContributorTable& table, const float* in, float* out);
    BufferSlot* findSlotHolding (int sourceRow) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeparableImageResampler)
};

//==============================================================================
/**
    A copy of an image at another pixel size, made with a windowed-sinc filter channel by channel
    in floating point; the result has the source's pixel format. Safe to call from several
    threads at once.

    ARGB images are scaled with their colours unpremultiplied, so transparent pixels do not
    darken their neighbours; a result pixel with alpha 0 has colour 0.

    When the process was started with the argument "--no-resizer", every call returns the source
    itself (sharing its pixels) at its own size.

    @param filterName   a name of the registry; callers use "lanczos4"
    @param filterScale  callers use 1.0; the filter always works at scale 1
    @returns a null image when the source is null, a new size is below 1, a source side is longer
             than 65535 pixels, the filter is unknown or memory runs out
*/
juce::Image rescaleImage (const juce::Image& source, int newWidth, int newHeight,
                          const juce::String& filterName = "lanczos4", float filterScale = 1.0f);

/** True when the arguments hold "--no-resizer" exactly, which turns rescaleImage() off. */
bool isResizerDisabledBy (const juce::StringArray& commandLineArguments);

//==============================================================================
/**
    The number of BackgroundImageCacheAndRescaler::ScaleJob objects that exist, queued or
    running. Views that are off screen hold back their requests while it is high.
*/
extern std::atomic<int> liveScaleJobCount;

/**
    Makes, on worker threads, the copy of an image file that a view draws: scaled to the view's
    exact pixel size and given one of the looks of an ImageStyle (0 to 11).

    Finished images go into JUCE's ImageCache under makeScaledImageKey(), and, when the caller
    asks, into a disk cache of PNG files that survives restarts for 7 days. A request for an image
    that is not ready gives a null image at once and starts at most one job per key; the caller
    asks again later (SvDrawableImage polls).

    The styles (an ImageStyle is an int), for a requested width w and height h:
    - 0: the source scaled to cover w x h, centred and cropped (w or h below 1: a clear 1 x 1);
    - 1: scaled to fit, right-aligned, centred vertically; 2: not scaled, left-aligned, centred
      vertically (both with the 1 x 1 rule of 0);
    - 3, and any value outside 0 to 11: rescaleImage() to w x h;
    - 4 and 5: the rescaled source with the top corners rounded by 14 or 28 pixels; 8: the left
      corners by 14; 9 and 11: all four corners by 14; 10: clipped to the inscribed ellipse;
    - 6: a darkened, blurred 150 x 150 backdrop whatever the size asked for;
    - 7: a tilted backdrop faded into the "bg" colour, w x h.

    One instance per process (getInstance()), deleted at shutdown; the constructor is public so
    that tests can make instances of their own with a private disk cache folder.
*/
class BackgroundImageCacheAndRescaler : public juce::DeletedAtShutdown
{
public:
    /**
        Makes the worker pool (one thread per logical processor, 1 to 4) and the disk cache in
        the given folder, expiring its files that are more than 7 days older than now.
    */
    explicit BackgroundImageCacheAndRescaler (const juce::File& diskCacheFolder,
                                              juce::Time now = juce::Time::getCurrentTime());

    /** Stops every job, interrupting running ones and waiting at most 20 s for them, so no job
        outlives the cache.
    */
    ~BackgroundImageCacheAndRescaler() override;

    /** The process-wide instance, made on first use with the folder "resized_image_cache" of the
        per-user data folder. Message thread.
    */
    static BackgroundImageCacheAndRescaler* getInstance();

    //==============================================================================
    /**
        The source file scaled to width x height pixels in a style, or a null image when it is not
        ready yet. Message thread.

        A null result queues a job for the key unless one is already pending; ask again later.
        A source that cannot be decoded or scaled never gives an image: each later request tries
        again. The key depends on the path, size and style only, so a file replaced in place
        keeps its old scaled copies while they are cached.

        @param useDiskCache  also look for and store the result as a PNG in the disk cache
    */
    juce::Image getScaledImage (const juce::File& source, int width, int height, int style,
                                bool useDiskCache);

    /**
        The cache key of a source at a size and style: JUCE's 64-bit hash of the full path of the
        file beside the source named <name without extension><width>x<height>xx<style> with the
        source's extension (/art/cover.jpg at 200 x 120 in style 9: "/art/cover200x120xx9.jpg").
    */
    static juce::int64 makeScaledImageKey (const juce::File& source, int width, int height, int style);

    /**
        The source given the look of a style at the target's size (see the class comment). The
        tilted backdrop (style 7) is painted over backdropColour. Safe on any thread.

        @returns a null image when the style needs a rescaled source that cannot be made
    */
    static juce::Image renderStyledImage (const juce::Image& source, juce::Rectangle<int> target, int style,
                                          juce::Colour backdropColour);

    /** As above, with the colour table's current "bg" as backdrop. Message thread only, as the
        colour table is.
    */
    static juce::Image renderStyledImage (const juce::Image& source, juce::Rectangle<int> target, int style);

    //==============================================================================
    /**
        The folder of scaled PNG files kept across runs.

        The constructor makes the folder usable: a file in its place is moved aside (to the name
        with "(2)" or the next free number appended) and a missing folder is created; if that
        fails an error is logged and the cache goes on without files (writes then fail quietly).
        It then deletes every file directly in the folder last written more than 7 days before
        now, or whose time cannot be read.
    */
    class DiskCache
    {
    public:
        /** Prepares and expires the folder as described above. */
        DiskCache (const juce::File& folder, juce::Time now);

        /** The file of a key: <source name without extension>_<key in signed decimal>. */
        juce::File getDiskCacheFile (juce::int64 key, const juce::File& source) const;

        /** The stored image of a key, or null. A file that does not decode as PNG is deleted so
            that it is made again. Any thread.
        */
        juce::Image loadFromDiskCache (juce::int64 key, const juce::File& source) const;

        /** The folder of the files. */
        const juce::File& getFolder() const noexcept { return folder; }

    private:
        juce::File folder;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiskCache)
    };

    //==============================================================================
    /**
        The job that makes one key's image on a pool thread: from the disk cache when asked and
        present, else by decoding the source and rendering its style. It always finishes, never
        throws, and takes its key out of the pending set when it is destroyed, whether it ran or
        was removed from the pool.
    */
    class ScaleJob : public juce::ThreadPoolJob
    {
    public:
        /** Counts itself in liveScaleJobCount. The owner must outlive the job; it does, as the
            owner's destructor removes every job first.
        */
        ScaleJob (BackgroundImageCacheAndRescaler& owner, juce::int64 key, const juce::File& source,
                  juce::Rectangle<int> target, int style, bool useDiskCache, juce::Colour backdropColour);
        ~ScaleJob() override;

        /** Makes and caches the image; see the class comment. Pool thread. */
        JobStatus runJob() override;

    private:
        const DiskCache& diskCache;
        const bool useDiskCache;
        const juce::int64 key;
        const juce::File source;
        const juce::Rectangle<int> target;
        const int style;
        const juce::Colour backdropColour; // the colour table's "bg", read on the message thread
        BackgroundImageCacheAndRescaler& owner;

        void makeImage();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleJob)
    };

private:
    //==============================================================================
    juce::CriticalSection lock;
    std::set<juce::int64> pendingKeys; // keys whose job is queued or running; guarded by lock
    std::unique_ptr<juce::ThreadPool> pool;
    std::unique_ptr<DiskCache> diskCache;

    void finishKey (juce::int64 key);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundImageCacheAndRescaler)
};
