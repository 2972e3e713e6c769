#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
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
