#include "sv_image_resamplers.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace
{
//==============================================================================
// The kernels. The windowed sincs are worked out in double precision and tiny values are
// flushed to zero, so that at scale 1 a pixel's neighbours drop out of its tap list entirely.

constexpr double resamplerPi = 3.14159265358979323846;

float flushTinyWeight (double value)
{
    return std::abs (value) < 0.0000125f ? 0.0f : (float)value;
}

double resamplerSinc (double x)
{
    x *= resamplerPi;

    if (x < 0.01f && x > -0.01f)
        return 1.0 + x * x * (-1.0 / 6.0 + x * x * 1.0 / 120.0);

    return std::sin (x) / x;
}

double blackmanWindow (double x)
{
    return 0.42659071f + 0.49656063f * std::cos (resamplerPi * x) +
           0.07684867f * std::cos (2.0 * resamplerPi * x);
}

float boxKernel (float t)
{
    return (t >= -0.5f && t < 0.5f) ? 1.0f : 0.0f;
}

float tentKernel (float t)
{
    const auto x = std::abs (t);
    return x < 1.0f ? 1.0f - x : 0.0f;
}

float bellKernel (float t)
{
    const auto x = std::abs (t);

    if (x < 0.5f)
        return 0.75f - x * x;

    if (x < 1.5f)
        return 0.5f * (x - 1.5f) * (x - 1.5f);

    return 0.0f;
}

float bSplineKernel (float t)
{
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

float mitchellNetravali (float t, float b, float c)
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
    return mitchellNetravali (t, 0.33333334f, 0.33333334f);
}

float catmullRomKernel (float t)
{
    return mitchellNetravali (t, 0.0f, 0.5f);
}

float quadraticKernel (float t, float r)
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
    return quadraticKernel (t, 1.0f);
}

float quadraticApproxKernel (float t)
{
    return quadraticKernel (t, 0.5f);
}

float quadraticMixKernel (float t)
{
    return quadraticKernel (t, 0.8f);
}

template <int lobes> float lanczosKernel (float t)
{
    const double x = std::abs (t);
    return x < lobes ? flushTinyWeight (resamplerSinc (x) * resamplerSinc (x / lobes)) : 0.0f;
}

float blackmanKernel (float t)
{
    const double x = std::abs (t);
    return x < 3.0 ? flushTinyWeight (resamplerSinc (x) * blackmanWindow (x / 3.0)) : 0.0f;
}

double besselI0 (double y)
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

    if (x >= 3.0)
        return 0.0f;

    const double alpha = 2.0 * (double)2.0612938f;
    const double ratio = x / 3.0;
    return flushTinyWeight (resamplerSinc (x) * besselI0 (alpha * std::sqrt (1.0 - ratio * ratio)) /
                            besselI0 (alpha));
}

float gaussianKernel (float t)
{
    const double x = std::abs (t);

    if (x >= 1.25)
        return 0.0f;

    // The Blackman window with the gaussian's factor sqrt (2 / pi) folded into its coefficients.
    const double w = x / 1.25;
    const double window = 0.3403701419917721 + 0.39619806271883223 * std::cos (resamplerPi * w) +
                          0.06131636798166751 * std::cos (2.0 * resamplerPi * w);
    return flushTinyWeight (std::exp (-2.0 * x * x) * window);
}

//==============================================================================
// Byte and float conversions of the colour channels: gamma 1, and 4096 levels on the way back.

struct ChannelTables
{
    ChannelTables()
    {
        for (int b = 0; b < 256; ++b)
            toFloat[b] = (float)std::pow (b / 255.0f, 1.0f);

        for (int k = 0; k < 4096; ++k)
            toByte[k] = (std::uint8_t)juce::jlimit (0, 255, (int)((255.0f * (float)k) / 4096.0f + 0.5f));
    }

    float toFloat[256];
    std::uint8_t toByte[4096];
};

const ChannelTables& getChannelTables()
{
    static const ChannelTables tables;
    return tables;
}

bool isResizerDisabled()
{
    static const bool disabled =
        isResizerDisabledBy (juce::JUCEApplicationBase::getCommandLineParameterArray());
    return disabled;
}

constexpr int maxResamplerSourceSize = 65535;

} // namespace

//==============================================================================
const std::vector<ResamplingFilter>& getResamplingFilters()
{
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
    const auto halfWidth = reducing ? filter.support / scale : filter.support;

    auto centreOf = [scale] (int position) { return ((float)position + 0.5f) / scale - 0.5f; };

    try
    {
        auto table = std::make_unique<ContributorTable>();

        std::size_t poolSize = 0;

        for (int i = 0; i < destinationSize; ++i)
        {
            const auto centre = centreOf (i);
            poolSize += (std::size_t) ((int)std::ceil (centre + halfWidth) -
                                       (int)std::floor (centre - halfWidth) + 1);
        }

        // Reserved once so that the lists' pointers into the pool never move.
        table->pool.reserve (poolSize);
        table->lists.resize ((std::size_t)destinationSize);

        for (int i = 0; i < destinationSize; ++i)
        {
            const auto centre = centreOf (i);
            const auto left = (int)std::floor (centre - halfWidth);
            const auto right = (int)std::ceil (centre + halfWidth);

            auto weightAt = [&] (int p)
            {
                const auto distance = centre - (float)p;
                return filter.kernel (reducing ? distance * scale : distance);
            };

            float total = 0.0f;

            for (int p = left; p <= right; ++p)
                total += weightAt (p);

            const auto norm = 1.0f / total;
            const auto firstEntry = table->pool.size();
            std::size_t largestEntry = firstEntry;
            float largestWeight = -1e20f, sum = 0.0f;

            for (int p = left; p <= right; ++p)
            {
                const auto weight = norm * weightAt (p);

                if (weight == 0.0f)
                    continue;

                if (weight > largestWeight)
                {
                    largestWeight = weight;
                    largestEntry = table->pool.size();
                }

                table->pool.push_back ({weight, (std::uint16_t)juce::jlimit (0, sourceSize - 1, p)});
                sum += weight;
            }

            const auto count = table->pool.size() - firstEntry;

            if (count == 0 || count > 65535)
                return {};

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

    if (horizontal == nullptr || vertical == nullptr)
    {
        status = outOfMemory;
        return;
    }

    // Vertical work is weighted by 4/3: it walks several buffered rows rather than one.
    const auto xOps = horizontal->getNumTaps();
    const auto yOps = vertical->getNumTaps();
    const auto horizontalFirstCost = xOps * sourceHeight + (4 * yOps * destinationWidth) / 3;
    const auto verticalFirstCost = (4 * yOps * sourceWidth) / 3 + xOps * destinationHeight;

    verticalFirst = horizontalFirstCost > verticalFirstCost ||
                    (horizontalFirstCost == verticalFirstCost && sourceWidth < destinationWidth);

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

    for (auto& list : vertical->lists)
        for (int j = 0; j < list.count; ++j)
            ++rowUseCount[list.first[j].sourceIndex];

    rowBuffer.resize ((std::size_t)maxBufferedRows);
}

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

SeparableImageResampler::BufferSlot* SeparableImageResampler::findSlotHolding (int sourceRow) noexcept
{
    for (auto& slot : rowBuffer)
        if (slot.sourceRow == sourceRow)
            return &slot;

    return nullptr;
}

bool SeparableImageResampler::addSourceRow (const float* row)
{
    if (status != ok || nextSourceRow >= sourceHeight)
        return false;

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

const float* SeparableImageResampler::takeDestinationRow()
{
    if (status != ok || nextDestinationRow >= destinationHeight)
        return nullptr;

    const auto& list = vertical->lists[(std::size_t)nextDestinationRow];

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

        if (j == 0)
            for (int x = 0; x < intermediateWidth; ++x)
                accumulator[x] = samples[x] * contributor.weight;
        else
            for (int x = 0; x < intermediateWidth; ++x)
                accumulator[x] += samples[x] * contributor.weight;

        if (--rowUseCount[contributor.sourceIndex] == 0)
        {
            slot->sourceRow = -1;
            rowPresent[contributor.sourceIndex] = false;
        }
    }

    if (verticalFirst)
        resampleHorizontally (*horizontal, temporaryRow.data(), outputRow.data());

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

juce::Image rescaleImage (const juce::Image& source, int newWidth, int newHeight,
                          const juce::String& filterName, float filterScale)
{
    juce::ignoreUnused (filterScale);

    if (isResizerDisabled())
        return source;

    if (!source.isValid() || newWidth < 1 || newHeight < 1 || source.getWidth() > maxResamplerSourceSize ||
        source.getHeight() > maxResamplerSourceSize)
        return {};

    const auto format = source.getFormat();
    const int numChannels = format == juce::Image::RGB ? 3 : (format == juce::Image::ARGB ? 4 : 1);
    const auto sourceWidth = source.getWidth();
    const auto& tables = getChannelTables();

    try
    {
        juce::Image destination (format, newWidth, newHeight, false);
        const juce::Image::BitmapData out (destination, juce::Image::BitmapData::writeOnly);

        if (out.data == nullptr)
            return {};

        std::vector<std::unique_ptr<SeparableImageResampler>> engines;

        for (int c = 0; c < numChannels; ++c)
        {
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
                if (numChannels == 4)
                {
                    const int alpha = pixel[3];

                    for (int c = 0; c < 3; ++c)
                    {
                        int value = pixel[c];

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
                if (!engines[(std::size_t)c]->addSourceRow (channelRows[(std::size_t)c].data()))
                {
                    std::fputs ("Out of memory!\n", stdout);
                    return {};
                }
            }

            for (;;)
            {
                bool gotRow = true;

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
