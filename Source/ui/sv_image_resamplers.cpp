/*
 * Resizes images with separable filters and keeps scaled, styled versions of image files ready for
 * drawing. Each axis is first turned into a table of weighted source pixels per destination pixel;
 * a resampler then takes source rows from the top and gives back destination rows once their
 * contributors have arrived, with one resampler per colour channel. Above that, a request on the
 * message thread is answered from JUCE's image cache or queues a job on a small thread pool and
 * returns a null image for now. The job looks in a disk folder, otherwise decodes, renders the
 * style and stores the result, under the same key in both caches. A locked set of pending keys,
 * shared by requests and jobs, holds back a second job while the first is under way.
 */
#include "sv_image_resamplers.h"

#include "sv_colour_scheme.h"
#include <foundation/sv_safe_image_reading.h>

#include <foundation/sv_log_event.h>
#include <zel/zel_data_folders.h>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <new>

namespace
{
//==============================================================================
// The kernels. The windowed sincs are worked out in double precision and tiny values are
// flushed to zero, so that at scale 1 a pixel's neighbours drop out of its tap list entirely.

constexpr double resamplerPi = 3.14159265358979323846;

float flushTinyWeight (double value)
{
    // At a whole-number distance the sinc comes out near 4e-17 instead of 0. Returning an exact 0
    // matters because ContributorTable::build() drops entries by comparing with 0.0f.
    return std::abs (value) < 0.0000125f ? 0.0f : (float)value;
}

double resamplerSinc (double x)
{
    x *= resamplerPi;

    // Near zero sin (x) / x would end in 0 / 0, so the series 1 - x^2 / 6 + x^4 / 120 is used. x
    // already includes the factor pi here, so this covers arguments up to about 0.0032.
    if (x < 0.01f && x > -0.01f)
        return 1.0 + x * x * (-1.0 / 6.0 + x * x * 1.0 / 120.0);

    return std::sin (x) / x;
}

// Expects x as a fraction of the half width: 0 at the centre, where the coefficients add up to 1,
// and 1 at the edge, where 0.4266 - 0.4966 + 0.0768 leaves about 0.007 rather than 0.
double resamplerBlackmanWindow (double x)
{
    return 0.42659071f + 0.49656063f * std::cos (resamplerPi * x) +
           0.07684867f * std::cos (2.0 * resamplerPi * x);
}

float boxKernel (float t)
{
    // Half open on purpose: -0.5 counts and 0.5 does not, so two source pixels lying exactly on
    // the two edges are not both taken.
    return (t >= -0.5f && t < 0.5f) ? 1.0f : 0.0f;
}

float tentKernel (float t)
{
    const auto x = std::abs (t);
    return x < 1.0f ? 1.0f - x : 0.0f;
}

float bellKernel (float t)
{
    // The two pieces meet at 0.5, where both give 0.5, and the outer one falls to 0 at 1.5. A
    // change to one piece has to keep that join, or the weights jump.
    const auto x = std::abs (t);

    if (x < 0.5f)
        return 0.75f - x * x;

    if (x < 1.5f)
        return 0.5f * (x - 1.5f) * (x - 1.5f);

    return 0.0f;
}

float bSplineKernel (float t)
{
    // The value at 0 is 2/3 and at 1 it is 1/6, so even at scale 1 each pixel is mixed with its
    // neighbours as 1/6, 2/3, 1/6: this filter softens an image it does not resize.
    const auto x = std::abs (t);

    if (x < 1.0f)
        return 0.5f * x * x * x - x * x + 2.0f / 3.0f;

    if (x < 2.0f)
    {
        const auto u = 2.0f - x;
        return u * u * u / 6.0f;
    }

    return 0.0f;
}

// The two-parameter cubic behind the Mitchell and Catmull-Rom kernels. It gives (6 - 2b) / 6 at 0
// and b / 6 at 1 from either piece. With b = 0 that is 1 and 0, so scale 1 leaves pixels
// unchanged; with b = 1/3 it is 8/9 and 1/18, a slight blur.
float resamplerCubic (float t, float b, float c)
{
    const auto x = std::abs (t);
    const auto oneSixth = 0.16666667f;

    if (x < 1.0f)
        return ((12.0f - 9.0f * b - 6.0f * c) * (x * x * x) + (-18.0f + 12.0f * b + 6.0f * c) * (x * x) +
                (6.0f - 2.0f * b)) *
               oneSixth;

    if (x < 2.0f)
        return ((-b - 6.0f * c) * (x * x * x) + (6.0f * b + 30.0f * c) * (x * x) +
                (-12.0f * b - 48.0f * c) * x + (8.0f * b + 24.0f * c)) *
               oneSixth;

    return 0.0f;
}

float mitchellKernel (float t)
{
    return resamplerCubic (t, 0.33333334f, 0.33333334f);
}

float catmullRomKernel (float t)
{
    return resamplerCubic (t, 0.0f, 0.5f);
}

float resamplerQuadratic (float t, float r)
{
    const auto x = std::abs (t);

    if (x <= 0.5f)
        return (r + 1.0f) * 0.5f - 2.0f * r * x * x;

    if (x < 1.5f)
        return r * x * x - (2.0f * r + 0.5f) * x + 0.75f * (r + 1.0f);

    return 0.0f;
}

float quadraticInterpKernel (float t)
{
    return resamplerQuadratic (t, 1.0f);
}

float quadraticApproxKernel (float t)
{
    return resamplerQuadratic (t, 0.5f);
}

float quadraticMixKernel (float t)
{
    return resamplerQuadratic (t, 0.8f);
}

// The window is a second sinc stretched by the number of lobes, so it reaches its first zero just
// where the kernel is cut off. The support in the filter table has to equal lobes.
template <int lobes> float lanczosKernel (float t)
{
    const double x = std::abs (t);
    return x < lobes ? flushTinyWeight (resamplerSinc (x) * resamplerSinc (x / lobes)) : 0.0f;
}

float blackmanKernel (float t)
{
    const double x = std::abs (t);
    return x < 3.0 ? flushTinyWeight (resamplerSinc (x) * resamplerBlackmanWindow (x / 3.0)) : 0.0f;
}

// Sums the squares of (y / 2)^k / k! until a new square no longer matters beside the sum. For y =
// 0 the first added term is 0, so the loop ends after one round and the result is 1.
double resamplerBesselI0 (double y)
{
    double sum = 1.0, term = 1.0, k = 0.0, termSquared = 1.0;

    do
    {
        k += 1.0;
        term *= (y * 0.5) / k;
        termSquared = term * term;
        sum += termSquared;
    } while (termSquared > sum * 1e-16);

    return sum;
}

float kaiserKernel (float t)
{
    const double x = std::abs (t);

    // This has to come before the square root below: a ratio above 1 would make its argument
    // negative and the weight not a number.
    if (x >= 3.0)
        return 0.0f;

    const double alpha = 2.0 * (double)2.0612938f;
    const double ratio = x / 3.0;
    // Dividing by the value at alpha makes the window exactly 1 at the centre, where the square
    // root is 1 and both Bessel calls get the same argument.
    return flushTinyWeight (resamplerSinc (x) * resamplerBesselI0 (alpha * std::sqrt (1.0 - ratio * ratio)) /
                            resamplerBesselI0 (alpha));
}

float gaussianKernel (float t)
{
    const double x = std::abs (t);

    if (x >= 1.25)
        return 0.0f;

    // The Blackman window with the gaussian's factor sqrt (2 / pi) folded into its coefficients.
    const double w = x / 1.25;
    // At 0 the coefficients add up to about 0.798 rather than 1. The kernel therefore has no unit
    // height, which is made up for when ContributorTable::build() divides by the total.
    const double window = 0.3403701419917721 + 0.39619806271883223 * std::cos (resamplerPi * w) +
                          0.06131636798166751 * std::cos (2.0 * resamplerPi * w);
    return flushTinyWeight (std::exp (-2.0 * x * x) * window);
}

//==============================================================================
// Byte and float conversions of the colour channels: gamma 1, and 4096 levels on the way back.

struct ResamplerChannelTables
{
    // Entry k of toByte stands for the value k / 4096 and is rounded to nearest: 2048 gives 127.5
    // + 0.5, so 128, and the last entry 4095 gives 255. Byte 128 becomes 0.50196, lands on entry
    // 2056 and comes back as 128.
    ResamplerChannelTables()
    {
        for (int b = 0; b < 256; ++b)
            toFloat[b] = (float)std::pow (b / 255.0f, 1.0f);

        for (int k = 0; k < 4096; ++k)
            toByte[k] = (std::uint8_t)juce::jlimit (0, 255, (int)((255.0f * (float)k) / 4096.0f + 0.5f));
    }

    float toFloat[256];
    std::uint8_t toByte[4096];
};

const ResamplerChannelTables& getResamplerChannelTables()
{
    // Built at the first call. C++ makes this initialisation wait for other threads, which is
    // needed because both pool jobs and direct callers of rescaleImage() arrive here.
    static const ResamplerChannelTables tables;
    return tables;
}

bool isResizerDisabledForProcess()
{
    // The command line is looked at once; the answer then holds until the process ends.
    static const bool disabled =
        isResizerDisabledBy (juce::JUCEApplicationBase::getCommandLineParameterArray());
    return disabled;
}

// Contributors store their source index in 16 bits, so the largest index, 65534, has to fit.
// Raising this limit means widening that field first.
constexpr int maxResamplerSourceSize = 65535;

} // namespace

//==============================================================================
const std::vector<ResamplingFilter>& getResamplingFilters()
{
    // The last value is the support, the distance beyond which the kernel gives 0. build()
    // evaluates the kernel only within it, so a value too small cuts the curve off and one too
    // large only costs time. The list is not changed after its creation, so pointers handed out by
    // findResamplingFilter() stay valid.
    static const std::vector<ResamplingFilter> filters{
        {"box", boxKernel, 0.5f},
        {"tent", tentKernel, 1.0f},
        {"bell", bellKernel, 1.5f},
        {"b-spline", bSplineKernel, 2.0f},
        {"mitchell", mitchellKernel, 2.0f},
        {"lanczos3", lanczosKernel<3>, 3.0f},
        {"blackman", blackmanKernel, 3.0f},
        {"lanczos4", lanczosKernel<4>, 4.0f},
        {"lanczos6", lanczosKernel<6>, 6.0f},
        {"lanczos12", lanczosKernel<12>, 12.0f},
        {"kaiser", kaiserKernel, 3.0f},
        {"gaussian", gaussianKernel, 1.25f},
        {"catmullrom", catmullRomKernel, 2.0f},
        {"quadratic_interp", quadraticInterpKernel, 1.5f},
        {"quadratic_approx", quadraticApproxKernel, 1.5f},
        {"quadratic_mix", quadraticMixKernel, 1.5f},
    };

    return filters;
}

// The name has to match exactly, case included. A null result makes setUp() report unknownFilter.
const ResamplingFilter* findResamplingFilter (const juce::String& name)
{
    for (auto& filter : getResamplingFilters())
        if (name == filter.name)
            return &filter;

    return nullptr;
}

//==============================================================================
std::unique_ptr<ContributorTable> ContributorTable::build (int sourceSize, int destinationSize,
                                                           const ResamplingFilter& filter)
{
    if (sourceSize < 1 || destinationSize < 1 || sourceSize > maxResamplerSourceSize)
        return {};

    const auto scale = (float)destinationSize / (float)sourceSize;
    const bool reducing = scale < 1.0f;
    // When reducing, the kernel is stretched over the source so that each source pixel
    // contributes; otherwise detail would be skipped and alias. Going from 100 to 50 with lanczos3
    // reaches 3 / 0.5 = 6 source pixels to each side. When enlarging, the kernel keeps its own
    // width.
    const auto halfWidth = reducing ? filter.support / scale : filter.support;

    // Maps pixel centres rather than pixel corners, which keeps the picture from shifting. At
    // scale 0.5 position 0 lands on 0.5, midway between source pixels 0 and 1; at scale 2 it lands
    // on -0.25.
    auto centreOf = [scale] (int position) { return ((float)position + 0.5f) / scale - 0.5f; };

    try
    {
        auto table = std::make_unique<ContributorTable>();

        std::size_t poolSize = 0;

        for (int i = 0; i < destinationSize; ++i)
        {
            const auto centre = centreOf (i);
            // An upper bound for the entries, since the second pass drops those with weight 0. It
            // has to use the same floor and ceil as that pass, or the reserved space could be
            // exceeded.
            poolSize += (std::size_t) ((int)std::ceil (centre + halfWidth) -
                                       (int)std::floor (centre - halfWidth) + 1);
        }

        // Reserved once so that the lists' pointers into the pool never move.
        table->pool.reserve (poolSize);
        table->lists.resize ((std::size_t)destinationSize);

        // Reducing 4 pixels to 2 with the box filter: pixel 0 has centre 0.5 and half width 1, so
        // p runs from -1 to 2. The scaled distances are 0.75, 0.25, -0.25 and -0.75, the raw
        // weights 0, 1, 1 and 0, and the list becomes pixels 0 and 1 with weight 0.5 each.
        for (int i = 0; i < destinationSize; ++i)
        {
            const auto centre = centreOf (i);
            const auto left = (int)std::floor (centre - halfWidth);
            const auto right = (int)std::ceil (centre + halfWidth);

            auto weightAt = [&] (int p)
            {
                const auto distance = centre - (float)p;
                // Brings a source distance back into the kernel's own units when it was stretched:
                // with scale 0.5 a distance of 6 is looked up at 3.
                return filter.kernel (reducing ? distance * scale : distance);
            };

            float total = 0.0f;

            for (int p = left; p <= right; ++p)
                total += weightAt (p);

            // The raw weights seldom add up to exactly 1; without this division flat areas would
            // change brightness with the position of the pixel.
            const auto norm = 1.0f / total;
            const auto firstEntry = table->pool.size();
            std::size_t largestEntry = firstEntry;
            float largestWeight = -1e20f, sum = 0.0f;

            for (int p = left; p <= right; ++p)
            {
                const auto weight = norm * weightAt (p);

                // Dropping zero weights shortens the lists and also keeps unneeded rows out of the
                // resampler's use counts, so they are not buffered.
                if (weight == 0.0f)
                    continue;

                if (weight > largestWeight)
                {
                    largestWeight = weight;
                    largestEntry = table->pool.size();
                }

                // Positions outside the image repeat its edge pixel: p = -1 is stored as index 0.
                // The same index can thus occur several times in one list, which the row use
                // counts have to allow for.
                table->pool.push_back ({weight, (std::uint16_t)juce::jlimit (0, sourceSize - 1, p)});
                sum += weight;
            }

            const auto count = table->pool.size() - firstEntry;

            // The count is stored in 16 bits, so a longer list is refused as a whole rather than
            // cut short.
            if (count == 0 || count > 65535)
                return {};

            // What float rounding leaves over goes to the largest weight, where it changes least
            // in proportion. A flat area then keeps its value more exactly.
            if (sum != 1.0f)
                table->pool[largestEntry].weight += 1.0f - sum;

            table->lists[(std::size_t)i] = {(std::uint16_t)count, table->pool.data() + firstEntry};
        }

        return table;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

//==============================================================================
SeparableImageResampler::SeparableImageResampler (int sourceWidthToUse, int sourceHeightToUse,
                                                  int destinationWidthToUse, int destinationHeightToUse,
                                                  const ContributorTable* sharedHorizontal,
                                                  const ContributorTable* sharedVertical,
                                                  const juce::String& filterName)
    : sourceWidth (sourceWidthToUse), sourceHeight (sourceHeightToUse),
      destinationWidth (destinationWidthToUse), destinationHeight (destinationHeightToUse)
{
    // Failures in the constructor end up in the status instead of an exception. addSourceRow() and
    // takeDestinationRow() refuse to work unless it is ok.
    try
    {
        setUp (sharedHorizontal, sharedVertical, filterName);
    }
    catch (const std::bad_alloc&)
    {
        status = outOfMemory;
    }
}

SeparableImageResampler::~SeparableImageResampler() = default;

// Checks the sizes and filter, gets both tables, chooses the order of the two passes and counts
// how often each source row is needed. Each early return leaves a status other than ok, so the
// half-built state is not used afterwards.
void SeparableImageResampler::setUp (const ContributorTable* sharedHorizontal,
                                     const ContributorTable* sharedVertical, const juce::String& filterName)
{
    if (sourceWidth < 1 || sourceHeight < 1 || destinationWidth < 1 || destinationHeight < 1 ||
        sourceWidth > maxResamplerSourceSize || sourceHeight > maxResamplerSourceSize)
    {
        status = badSize;
        return;
    }

    const auto* filter = findResamplingFilter (filterName);

    if (filter == nullptr)
    {
        status = unknownFilter;
        return;
    }

    outputRow.resize ((std::size_t)destinationWidth);

    // Shared tables are borrowed, not copied: their owner has to outlive this object, and they
    // have to be built for the same sizes and filter.
    horizontal = sharedHorizontal;
    vertical = sharedVertical;

    if (horizontal == nullptr)
    {
        ownHorizontal = ContributorTable::build (sourceWidth, destinationWidth, *filter);
        horizontal = ownHorizontal.get();
    }

    if (vertical == nullptr)
    {
        ownVertical = ContributorTable::build (sourceHeight, destinationHeight, *filter);
        vertical = ownVertical.get();
    }

    // build() tells no reasons apart, so a null table is reported as outOfMemory whatever caused
    // it.
    if (horizontal == nullptr || vertical == nullptr)
    {
        status = outOfMemory;
        return;
    }

    // Vertical work is weighted by 4/3: it walks several buffered rows rather than one.
    const auto xOps = horizontal->getNumTaps();
    const auto yOps = vertical->getNumTaps();
    // An example with 600 taps per axis, from 100 x 100 to 50 x 50: horizontal first costs 60000 +
    // 40000 = 100000, vertical first 80000 + 30000 = 110000, so the rows are narrowed before they
    // are buffered.
    const auto horizontalFirstCost = xOps * sourceHeight + (4 * yOps * destinationWidth) / 3;
    const auto verticalFirstCost = (4 * yOps * sourceWidth) / 3 + xOps * destinationHeight;

    verticalFirst = horizontalFirstCost > verticalFirstCost ||
                    (horizontalFirstCost == verticalFirstCost && sourceWidth < destinationWidth);

    // With the vertical pass first, the buffer holds untouched source rows and temporaryRow takes
    // their weighted sum before it is resized across. Otherwise rows are resized on arrival and
    // the buffer holds rows of the destination width.
    if (verticalFirst)
    {
        intermediateWidth = sourceWidth;
        temporaryRow.resize ((std::size_t)sourceWidth);
    }
    else
    {
        intermediateWidth = destinationWidth;
    }

    rowUseCount.assign ((std::size_t)sourceHeight, 0);
    rowPresent.assign ((std::size_t)sourceHeight, false);

    // Counts list entries, not destination rows. A row that edge clamping put into one list three
    // times counts three times, matching the three decrements in takeDestinationRow().
    for (auto& list : vertical->lists)
        for (int j = 0; j < list.count; ++j)
            ++rowUseCount[list.first[j].sourceIndex];

    // Only the slots are made here; their sample arrays are allocated when first needed, so a
    // small filter does not pay for the full buffer.
    rowBuffer.resize ((std::size_t)maxBufferedRows);
}

// Writes one value per list of the table. in and out have to be separate arrays, because a later
// output pixel may still read an input that an earlier one would have overwritten.
void SeparableImageResampler::resampleHorizontally (const ContributorTable& table, const float* in,
                                                    float* out)
{
    for (std::size_t i = 0; i < table.lists.size(); ++i)
    {
        const auto& list = table.lists[i];
        float total = 0.0f;

        for (int j = 0; j < list.count; ++j)
            total += in[list.first[j].sourceIndex] * list.first[j].weight;

        out[i] = total;
    }
}

// A sourceRow of -1 marks a free slot, so looking for -1 finds room for a new row.
SeparableImageResampler::BufferSlot* SeparableImageResampler::findSlotHolding (int sourceRow) noexcept
{
    for (auto& slot : rowBuffer)
        if (slot.sourceRow == sourceRow)
            return &slot;

    return nullptr;
}

// Takes the next source row; rows have to come from the top, each once. The caller has to fetch
// the finished destination rows between calls, because only takeDestinationRow() frees slots, and
// a full buffer sets rowBufferFull for good. A call after the last row returns false without
// changing the status.
bool SeparableImageResampler::addSourceRow (const float* row)
{
    if (status != ok || nextSourceRow >= sourceHeight)
        return false;

    // No destination row needs this one, so it takes no slot, but it still has to be counted for
    // the following rows to keep their numbers.
    if (rowUseCount[(std::size_t)nextSourceRow] == 0)
    {
        ++nextSourceRow;
        return true;
    }

    auto* slot = findSlotHolding (-1);

    if (slot == nullptr)
    {
        status = rowBufferFull;
        return false;
    }

    // A freed slot keeps its array for the next row, so at most one allocation is made per slot.
    // The nothrow form lets a failure become a status instead of an exception.
    if (slot->samples == nullptr)
    {
        slot->samples.reset (new (std::nothrow) float[(std::size_t)intermediateWidth]);

        if (slot->samples == nullptr)
        {
            status = outOfMemory;
            return false;
        }
    }

    rowPresent[(std::size_t)nextSourceRow] = true;
    slot->sourceRow = nextSourceRow;

    if (verticalFirst)
        std::copy (row, row + sourceWidth, slot->samples.get());
    else
        resampleHorizontally (*horizontal, row, slot->samples.get());

    ++nextSourceRow;
    return true;
}

// Builds the next destination row, or returns null when contributors are still to come, when the
// image is complete or after a failure. The pointer leads into outputRow, so its content lasts
// only until the next successful call.
const float* SeparableImageResampler::takeDestinationRow()
{
    if (status != ok || nextDestinationRow >= destinationHeight)
        return nullptr;

    const auto& list = vertical->lists[(std::size_t)nextDestinationRow];

    // All contributors are checked before any is used: the loop below lowers use counts and frees
    // slots, which could not be taken back halfway through.
    for (int j = 0; j < list.count; ++j)
        if (!rowPresent[list.first[j].sourceIndex])
            return nullptr;

    auto* accumulator = verticalFirst ? temporaryRow.data() : outputRow.data();

    for (int j = 0; j < list.count; ++j)
    {
        const auto& contributor = list.first[j];
        auto* slot = findSlotHolding (contributor.sourceIndex);
        jassert (slot != nullptr); // every present row sits in a slot
        const auto* samples = slot->samples.get();

        // The first contributor overwrites the accumulator, which still holds the previous row,
        // and saves clearing it.
        if (j == 0)
            for (int x = 0; x < intermediateWidth; ++x)
                accumulator[x] = samples[x] * contributor.weight;
        else
            for (int x = 0; x < intermediateWidth; ++x)
                accumulator[x] += samples[x] * contributor.weight;

        // Frees the slot at the row's last use in the whole image, after its samples have been
        // added. If the first list names row 0 twice and no other list does, the count goes 2, 1,
        // 0 and the slot is freed at the second entry.
        if (--rowUseCount[contributor.sourceIndex] == 0)
        {
            slot->sourceRow = -1;
            rowPresent[contributor.sourceIndex] = false;
        }
    }

    if (verticalFirst)
        resampleHorizontally (*horizontal, temporaryRow.data(), outputRow.data());

    // Kernels with negative lobes, such as lanczos3, overshoot beside sharp edges, so sums can
    // leave the range of the source values.
    for (auto& value : outputRow)
        value = juce::jlimit (low, high, value);

    ++nextDestinationRow;
    return outputRow.data();
}

//==============================================================================
bool isResizerDisabledBy (const juce::StringArray& commandLineArguments)
{
    return commandLineArguments.contains ("--no-resizer");
}

// Returns a new image in the source's format, or a null image for an invalid source, a bad size,
// an unknown filter or lack of memory. When the resizer is switched off the source itself comes
// back, so callers cannot rely on the requested size.
juce::Image rescaleImage (const juce::Image& source, int newWidth, int newHeight,
                          const juce::String& filterName, float filterScale)
{
    juce::ignoreUnused (filterScale);

    if (isResizerDisabledForProcess())
        return source;

    if (!source.isValid() || newWidth < 1 || newHeight < 1 || source.getWidth() > maxResamplerSourceSize ||
        source.getHeight() > maxResamplerSourceSize)
        return {};

    const auto format = source.getFormat();
    // Any format other than RGB and ARGB is handled as a single channel.
    const int numChannels = format == juce::Image::RGB ? 3 : (format == juce::Image::ARGB ? 4 : 1);
    const auto sourceWidth = source.getWidth();
    const auto& tables = getResamplerChannelTables();

    try
    {
        // The pixels are left uncleared because each destination row is written in full below.
        juce::Image destination (format, newWidth, newHeight, false);
        const juce::Image::BitmapData out (destination, juce::Image::BitmapData::writeOnly);

        if (out.data == nullptr)
            return {};

        std::vector<std::unique_ptr<SeparableImageResampler>> engines;

        for (int c = 0; c < numChannels; ++c)
        {
            // The first engine builds the two tables and the others borrow them, which saves
            // working out the weights per channel. The engines sit behind unique_ptr, so a growing
            // vector does not move them, and all of them last until the function ends.
            auto* first = engines.empty() ? nullptr : engines.front().get();
            engines.push_back (std::make_unique<SeparableImageResampler> (
                sourceWidth, source.getHeight(), newWidth, newHeight,
                first != nullptr ? first->horizontalTable() : nullptr,
                first != nullptr ? first->verticalTable() : nullptr, filterName));
        }

        std::vector<std::vector<float>> channelRows ((std::size_t)numChannels,
                                                     std::vector<float> ((std::size_t)sourceWidth));
        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        int destinationRow = 0;

        for (int y = 0; y < source.getHeight(); ++y)
        {
            const auto* pixel = in.getLinePointer (y);

            for (int x = 0; x < sourceWidth; ++x, pixel += in.pixelStride)
            {
                // JUCE stores ARGB colours multiplied by alpha; they are divided out here and
                // multiplied back in after filtering. With alpha 128 a stored 64 becomes 64 * 255
                // / 128 = 127.
                if (numChannels == 4)
                {
                    const int alpha = pixel[3];

                    for (int c = 0; c < 3; ++c)
                    {
                        int value = pixel[c];

                        // Alpha 0 is handled apart to avoid a division by zero. The cap at 255
                        // covers a colour larger than its alpha, which would otherwise index past
                        // the end of toFloat.
                        if (alpha < 255)
                            value = alpha == 0 ? 0 : std::min (255, value * 255 / alpha);

                        channelRows[(std::size_t)c][(std::size_t)x] = tables.toFloat[value];
                    }

                    channelRows[3][(std::size_t)x] = (float)alpha * 0.003921569f;
                }
                else
                {
                    for (int c = 0; c < numChannels; ++c)
                        channelRows[(std::size_t)c][(std::size_t)x] = tables.toFloat[pixel[c]];
                }
            }

            for (int c = 0; c < numChannels; ++c)
            {
                // Any engine status other than ok leads here, one set during construction
                // included, and the partly written destination is dropped.
                if (!engines[(std::size_t)c]->addSourceRow (channelRows[(std::size_t)c].data()))
                {
                    std::fputs ("Out of memory!\n", stdout);
                    return {};
                }
            }

            // One source row can complete several destination rows when enlarging, or none when
            // reducing, so rows are fetched until one is not ready. This also empties the row
            // buffer before the next source row comes.
            for (;;)
            {
                bool gotRow = true;

                // The engines share their tables and get the same number of rows, so they become
                // ready together: if the first has no row yet, nothing has been written for this
                // line.
                for (int c = 0; c < numChannels && gotRow; ++c)
                {
                    const auto* row = engines[(std::size_t)c]->takeDestinationRow();

                    if (row == nullptr)
                    {
                        gotRow = false;
                        break;
                    }

                    auto* target = out.getLinePointer (destinationRow) + c;
                    const bool isAlpha = numChannels == 4 && c == 3;

                    for (int x = 0; x < newWidth; ++x, target += out.pixelStride)
                    {
                        *target = isAlpha
                                      ? (std::uint8_t)juce::jlimit (0, 255, (int)(row[x] * 255.0f + 0.5f))
                                      : tables.toByte[juce::jlimit (0, 4095, (int)(row[x] * 4096.0f + 0.5f))];
                    }
                }

                if (!gotRow)
                    break;

                // Has to wait until all four channels of the row are written, since it reads the
                // new alpha. Colour 255 with alpha 128 gives (32640 + 127) >> 8 = 127. The result
                // does not exceed alpha, as premultiplied pixels require.
                if (numChannels == 4)
                {
                    auto* target = out.getLinePointer (destinationRow);

                    for (int x = 0; x < newWidth; ++x, target += out.pixelStride)
                    {
                        const int alpha = target[3];

                        if (alpha < 255)
                            for (int c = 0; c < 3; ++c)
                                target[c] = alpha == 0 ? 0 : (std::uint8_t) ((target[c] * alpha + 127) >> 8);
                    }
                }

                ++destinationRow;
            }
        }

        return destination;
    }
    catch (const std::bad_alloc&)
    {
        std::fputs ("Out of memory!\n", stdout);
        return {};
    }
}

//==============================================================================
std::atomic<int> liveScaleJobCount{0};

namespace
{
// Atomic so that getInstance() can read it without taking its creation lock.
std::atomic<BackgroundImageCacheAndRescaler*> scaledImageCacheInstance{nullptr};

constexpr double diskCacheMaxAgeSeconds = 604800.0; // 7 days


/** The whole content of a file, read to its end rather than to the size the file system gives,
    which is 0 for a pipe.
*/
bool readScaledCacheInput (const juce::File& file, juce::MemoryBlock& data)
{
    juce::FileInputStream stream (file);
    // An empty file counts as unreadable, like one that cannot be opened.
    return stream.openedOk() && stream.readIntoMemoryBlock (data) > 0;
}

/** An image file decoded without handing damaged PNG data to JUCE; null when it does not decode. */
juce::Image decodeScaledCacheSource (const juce::File& file)
{
    juce::MemoryBlock data;

    if (!readScaledCacheInput (file, data))
        return {};

    // The content decides, not the file extension. The limit is written with LL because 65535 *
    // 65535 = 4294836225 does not fit into a 32-bit int.
    if (hasPngSignature (data))
        return readPngSafely (data.getData(), data.getSize(), 65535LL * 65535LL);

    return readImageSafely (data.getData(), data.getSize());
}

/** The decoded source, shared through JUCE's image cache under the hash of its path as
    ImageCache::getFromFile() keeps it, so that the sizes and styles of one file decode it once.
*/
juce::Image loadScaledCacheSource (const juce::File& file)
{
    // The hash covers the path only, so a file changed on disk keeps showing its old picture while
    // the decoded image stays in the cache.
    const auto hash = file.hashCode64();
    auto image = juce::ImageCache::getFromHashCode (hash);

    if (!image.isValid())
    {
        image = decodeScaledCacheSource (file);

        // Only a successful decode is kept, so a file that was unreadable this time is tried again
        // by the next job.
        if (image.isValid())
            juce::ImageCache::addImageToCache (image, hash);
    }

    return image;
}

/** A cleared ARGB image, or null when its pixels could not be allocated. */
juce::Image makeStyledCanvas (int width, int height, bool clear = true)
{
    juce::Image image (juce::Image::ARGB, width, height, clear);
    // An image object can exist although its pixel memory does not, so the data pointer is what
    // has to be tested.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return data.data != nullptr ? image : juce::Image();
}

juce::Image renderPlacedStyle (const juce::Image& source, int width, int height,
                               juce::RectanglePlacement placement)
{
    // An empty target gives a 1 x 1 clear image rather than a null one, so the job still has a
    // result to cache and the request is not repeated again and again.
    if (width < 1 || height < 1)
        return makeStyledCanvas (1, 1);

    auto image = makeStyledCanvas (width, height);

    if (image.isValid())
    {
        juce::Graphics g (image);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (source, juce::Rectangle<float> (0.0f, 0.0f, (float)width, (float)height), placement);
    }

    return image;
}

/** The rescaled source drawn at the origin of a clear w x h image, inside the clip path. */
juce::Image renderClippedStyle (const juce::Image& source, int width, int height, const juce::Path& clip)
{
    const auto scaled = rescaleImage (source, width, height);

    if (!scaled.isValid())
        return {};

    auto image = makeStyledCanvas (width, height);

    if (image.isValid())
    {
        juce::Graphics g (image);
        g.reduceClipRegion (clip);
        g.drawImageAt (scaled, 0, 0);
    }

    return image;
}

juce::Image renderRoundedStyle (const juce::Image& source, int width, int height, float cornerSize,
                                bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
{
    juce::Path clip;
    clip.addRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, cornerSize, cornerSize, topLeft,
                              topRight, bottomLeft, bottomRight);
    return renderClippedStyle (source, width, height, clip);
}

// The result is 150 x 150 whatever size was asked for; the caller stretches it when drawing.
juce::Image renderBlurredBackdropStyle (const juce::Image& source)
{
    auto image = makeStyledCanvas (150, 150);

    if (!image.isValid())
        return {};

    {
        // The inner scope ends this graphics context before the blur works on the pixels directly,
        // so that all drawing has reached the image by then.
        juce::Graphics g (image);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (source, juce::Rectangle<float> (0.0f, 0.0f, 150.0f, 150.0f),
                     juce::RectanglePlacement::fillDestination);
    }

    juce::ImageConvolutionKernel blur (41);
    blur.createGaussianBlur (10.0f);
    blur.applyToImage (image, image, image.getBounds());

    juce::Graphics g (image);
    // Darkens the blurred picture by about a tenth, 26 of 255.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8)26));
    return image;
}

juce::Image renderTiltedBackdropStyle (const juce::Image& source, int width, int height,
                                       juce::Colour backdrop)
{
    // Not cleared, because fillAll() covers the whole canvas. This relies on an opaque backdrop: a
    // translucent one would blend with whatever the memory held.
    auto image = makeStyledCanvas (width, height, false);

    if (!image.isValid())
        return {};

    {
        juce::Graphics g (image);
        g.fillAll (backdrop);

        // Guards the divisions by the source size; without a valid source only the backdrop and
        // gradients are drawn.
        if (source.isValid())
        {
            const auto sx = (float)width / (float)source.getWidth();
            const auto sy = (float)height / (float)source.getHeight();
            const auto r = juce::AffineTransform::rotation (-0.21991149f);
            // The source is first turned by about 12.6 degrees anticlockwise in its own pixels,
            // then scaled on each axis to the target and shifted 20 right and 20 up. Scaling first
            // would give a different slant for targets of other proportions.
            g.drawImageTransformed (source,
                                    juce::AffineTransform (sx * r.mat00, sx * r.mat01, sx * r.mat02 + 20.0f,
                                                           sy * r.mat10, sy * r.mat11, sy * r.mat12 - 20.0f));
        }

        const auto w = (float)width, h = (float)height;
        // Two fades into the backdrop: this one grows towards the bottom, the next from clear at
        // the right edge to full at the left.
        g.setGradientFill (juce::ColourGradient (backdrop.withAlpha (0.0f), 0.48f * w, 0.09f * h, backdrop,
                                                 0.53f * w, 0.7f * h, false));
        g.fillRect (0, 0, width, height);
        g.setGradientFill (
            juce::ColourGradient (backdrop.withAlpha (0.0f), w, 0.0f, backdrop, 0.1f, 0.0f, false));
        g.fillRect (0, 0, width, height);
    }

    juce::ImageConvolutionKernel blur (14);
    blur.createGaussianBlur (6.0f);
    blur.applyToImage (image, image, image.getBounds());
    return image;
}

} // namespace

//==============================================================================
BackgroundImageCacheAndRescaler::BackgroundImageCacheAndRescaler (const juce::File& diskCacheFolder,
                                                                  juce::Time now)
    : pool (std::make_unique<juce::ThreadPool> (juce::jlimit (1, 4, juce::SystemStats::getNumCpus()))),
      diskCache (std::make_unique<DiskCache> (diskCacheFolder, now))
{
}

BackgroundImageCacheAndRescaler::~BackgroundImageCacheAndRescaler()
{
    // compare_exchange_strong() writes to its first argument on failure, hence the copy of this.
    // The global pointer is cleared only if it names this object, so deleting a separately made
    // instance leaves the shared one in place.
    auto* self = this;
    scaledImageCacheInstance.compare_exchange_strong (self, nullptr);

    // The jobs hold references to this object and its disk cache and call finishKey() as they end,
    // so the pool has to go before the other members do. Running jobs are asked to stop and given
    // up to 20 seconds.
    pool->removeAllJobs (true, 20000);
    pool.reset();
}

BackgroundImageCacheAndRescaler* BackgroundImageCacheAndRescaler::getInstance()
{
    if (auto* existing = scaledImageCacheInstance.load())
        return existing;

    static juce::CriticalSection creationLock;
    static bool creating = false;
    // The instance is checked again below, since another thread may have made it while this one
    // waited. The lock is re-entrant, so it does not stop a nested call on the same thread; the
    // creating flag is there for that.
    const juce::ScopedLock sl (creationLock);

    if (auto* existing = scaledImageCacheInstance.load())
        return existing;

    // Creation logs and may show an error, which must not ask for the instance again.
    if (creating)
    {
        jassertfalse;
        return nullptr;
    }

    creating = true;
    // DeletedAtShutdown takes ownership of the instance and deletes it at shutdown.
    auto* instance = new BackgroundImageCacheAndRescaler (
        zel::getUserAppDataFolder().getChildFile ("resized_image_cache"));
    scaledImageCacheInstance = instance;
    creating = false;
    return instance;
}

//==============================================================================
juce::int64 BackgroundImageCacheAndRescaler::makeScaledImageKey (const juce::File& source, int width,
                                                                 int height, int style)
{
    // Size and style are worked into the file name before hashing: cover.jpg at 300 x 200 in style
    // 4 becomes cover300x200xx4.jpg in the same folder. The key also names the files in the disk
    // cache, so a change to this scheme leaves those already written unused.
    const auto keyFile = source.getParentDirectory()
                             .getChildFile (source.getFileNameWithoutExtension() + juce::String (width) +
                                            "x" + juce::String (height) + "xx" + juce::String (style))
                             .withFileExtension (source.getFileExtension());

    // JUCE's String::hashCode64, worked out unsigned so that its wrap-around is defined.
    std::uint64_t hash = 0;

    for (auto t = keyFile.getFullPathName().getCharPointer(); !t.isEmpty();)
        hash = hash * 101 + (std::uint64_t)t.getAndAdvance();

    return (juce::int64)hash;
}

// Does not wait: a null image means the picture is not ready and the caller has to ask again
// later. A failed job frees its key, so a later request starts a new one.
juce::Image BackgroundImageCacheAndRescaler::getScaledImage (const juce::File& source, int width, int height,
                                                             int style, bool useDiskCache)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto key = makeScaledImageKey (source, width, height, style);
    auto cached = juce::ImageCache::getFromHashCode (key);

    if (cached.isValid())
        return cached;

    // Held over the test, the insertion and the queueing, so that a quick job cannot remove its
    // key in the middle of them.
    const juce::ScopedLock sl (lock);

    if (pendingKeys.count (key) == 0)
    {
        pendingKeys.insert (key);
        // The backdrop colour is read here, on the message thread, and handed to the job, which
        // runs on another thread. The last argument lets the pool delete the job.
        pool->addJob (
            new ScaleJob (*this, key, source, {0, 0, width, height}, style, useDiskCache, SvColours::bg),
            true);
    }

    return {};
}

// Called both at the end of runJob() and from the job's destructor; erasing a key that is no
// longer there does nothing.
void BackgroundImageCacheAndRescaler::finishKey (juce::int64 key)
{
    const juce::ScopedLock sl (lock);
    pendingKeys.erase (key);
}

//==============================================================================
juce::Image BackgroundImageCacheAndRescaler::renderStyledImage (const juce::Image& source,
                                                                juce::Rectangle<int> target, int style)
{
    // This form reads the current scheme colour and is therefore tied to the message thread. Pool
    // jobs use the form below with the colour they were given.
    JUCE_ASSERT_MESSAGE_THREAD
    return renderStyledImage (source, target, style, SvColours::bg);
}

juce::Image BackgroundImageCacheAndRescaler::renderStyledImage (const juce::Image& source,
                                                                juce::Rectangle<int> target, int style,
                                                                juce::Colour backdropColour)
{
    const auto w = target.getWidth(), h = target.getHeight();

    // Styles without a case of their own, 3 among them, get the plain rescaled image.
    switch (style)
    {
        case 0:
            return renderPlacedStyle (source, w, h, juce::RectanglePlacement::fillDestination);
        case 1:
            return renderPlacedStyle (source, w, h, juce::RectanglePlacement (34));
        case 2:
            return renderPlacedStyle (source, w, h, juce::RectanglePlacement (801));
        case 4:
            return renderRoundedStyle (source, w, h, 14.0f, true, true, false, false);
        case 5:
            return renderRoundedStyle (source, w, h, 28.0f, true, true, false, false);
        case 6:
            return renderBlurredBackdropStyle (source);
        case 7:
            // The size is checked here because renderTiltedBackdropStyle() does not do it; the
            // other renderers deal with empty targets themselves or, like style 6, ignore the
            // target.
            return w < 1 || h < 1 ? juce::Image() : renderTiltedBackdropStyle (source, w, h, backdropColour);
        case 8:
            return renderRoundedStyle (source, w, h, 14.0f, true, false, true, false);
        case 9:
        case 11:
            return renderRoundedStyle (source, w, h, 14.0f, true, true, true, true);
        case 10:
        {
            juce::Path ellipse;
            ellipse.addEllipse (0.0f, 0.0f, (float)w, (float)h);
            return renderClippedStyle (source, w, h, ellipse);
        }
        default:
            return rescaleImage (source, w, h);
    }
}

//==============================================================================
BackgroundImageCacheAndRescaler::DiskCache::DiskCache (const juce::File& folderToUse, juce::Time now)
    : folder (folderToUse)
{
    // Both records keep the source and line under which the usage-event analysis files them.
    if (folder.existsAsFile())
    {
        LogEvent ({}, Criticality::warning,
                  "BackgroundImageCacheAndRescaler::DiskCache: cache folder exists as file, deleting",
                  "sv_image_resamplers", 381)
            .post();
        // The file is moved to an unused name beside it, its content kept, so that a folder can be
        // created under the wanted name.
        folder.moveFileTo (folder.getNonexistentSibling (true));
    }

    // A failure is only logged. Without the folder, loads find nothing and output streams do not
    // open, so jobs render each picture anew and keep it in memory only.
    if (!folder.exists() && !folder.createDirectory())
    {
        LogEvent (
            {}, Criticality::error,
            "BackgroundImageCacheAndRescaler::DiskCache: could not create cache folder.  This may affect "
            "performance.  Contact support.",
            "sv_image_resamplers", 394)
            .withFilename (folder.getFullPathName())
            .post();
    }

    // Old entries are removed only here, when the cache object is made, and only directly inside
    // the folder.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto written = entry.getFile().getLastModificationTime();
        const auto ageSeconds = (double)(now.toMilliseconds() - written.toMilliseconds()) * 0.001;

        // The age counts from writing, as loading a file does not renew it: 8 days are 691200
        // seconds, above the limit, so the entry goes. A time of 0 or less means no usable date
        // and also removes the file, while a date in the future gives a negative age and keeps it.
        if (written.toMilliseconds() <= 0 || ageSeconds > diskCacheMaxAgeSeconds)
            entry.getFile().deleteFile();
    }
}

juce::File BackgroundImageCacheAndRescaler::DiskCache::getDiskCacheFile (juce::int64 key,
                                                                         const juce::File& source) const
{
    // The key tells entries apart; the source's name is only a readable prefix. The extension is
    // left out, and the content is PNG whatever the source format was.
    return folder.getChildFile (source.getFileNameWithoutExtension() + "_" + juce::String (key));
}

juce::Image BackgroundImageCacheAndRescaler::DiskCache::loadFromDiskCache (juce::int64 key,
                                                                           const juce::File& source) const
{
    const auto file = getDiskCacheFile (key, source);

    // Has to come before the clean-up below, which would otherwise try to delete a folder of that
    // name.
    if (file.isDirectory())
        return {};

    juce::MemoryBlock data;
    juce::Image image;

    if (readScaledCacheInput (file, data) && hasPngSignature (data))
        image = readPngSafely (data.getData(), data.getSize(), 65535LL * 65535LL);

    // An entry that does not decode, such as one cut off while being written, is removed so that
    // the job can render and store it again. For a missing file this has no effect.
    if (!image.isValid())
        file.deleteFile();

    return image;
}

//==============================================================================
BackgroundImageCacheAndRescaler::ScaleJob::ScaleJob (BackgroundImageCacheAndRescaler& ownerToUse,
                                                     juce::int64 keyToUse, const juce::File& sourceToUse,
                                                     juce::Rectangle<int> targetToUse, int styleToUse,
                                                     bool shouldUseDiskCache, juce::Colour backdrop)
    : juce::ThreadPoolJob ("ScaleJob"), diskCache (*ownerToUse.diskCache), useDiskCache (shouldUseDiskCache),
      key (keyToUse), source (sourceToUse), target (targetToUse), style (styleToUse),
      backdropColour (backdrop), owner (ownerToUse)
{
    ++liveScaleJobCount;
}

BackgroundImageCacheAndRescaler::ScaleJob::~ScaleJob()
{
    // A job dropped from the queue does not reach runJob(), so its key has to be released here
    // too; otherwise that picture could not be requested again.
    owner.finishKey (key);
    --liveScaleJobCount;
}

juce::ThreadPoolJob::JobStatus BackgroundImageCacheAndRescaler::ScaleJob::runJob()
{
    // A job must never take the pool thread down: whatever fails, it leaves nothing cached and
    // the next request tries again.
    try
    {
        makeImage();
    }
    catch (const abi::__forced_unwind&)
    {
        throw; // a pool thread being killed at shutdown must be allowed to end
    }
    catch (...)
    {
    }

    // Comes after makeImage() so that a finished picture is in the image cache before its key is
    // free. The other way round, a request in between would queue the same work again.
    owner.finishKey (key);
    return jobHasFinished;
}

// Tries the stored result first, then decodes, renders and stores. Each return without a cached
// image just leaves the request unanswered.
void BackgroundImageCacheAndRescaler::ScaleJob::makeImage()
{
    if (useDiskCache)
    {
        const auto stored = diskCache.loadFromDiskCache (key, source);

        if (stored.isValid())
        {
            juce::ImageCache::addImageToCache (stored, key);
            return;
        }
    }

    const auto sourceImage = loadScaledCacheSource (source);

    // Asked between the slow steps, so that shutdown does not have to wait for the whole job.
    if (!sourceImage.isValid() || shouldExit())
        return;

    const auto result = renderStyledImage (sourceImage, target, style, backdropColour);

    if (!result.isValid() || shouldExit())
        return;

    if (useDiskCache)
    {
        juce::FileOutputStream stream (diskCache.getDiskCacheFile (key, source), 16384);

        if (stream.openedOk())
        {
            // JUCE opens an existing file for appending, so an old entry has to be rewound and cut
            // to nothing first; otherwise the new PNG would follow the old data.
            stream.setPosition (0);
            stream.truncate();
            juce::PNGImageFormat().writeImageToStream (result, stream);
        }
    }

    // Reached whether or not the disk write worked, so a full or read-only disk does not keep the
    // picture from being shown.
    juce::ImageCache::addImageToCache (result, key);
}
