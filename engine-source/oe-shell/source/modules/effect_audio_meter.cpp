#include <modules/effect_audio_meter.h>

#include <engine/audio/buffer_ops.h>
#include <engine/engine_context.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;

/** The analyser's two allpass branches. */
constexpr float branchP = 0.155f;
constexpr float branchQ = 0.611f;
} // namespace

// clang-format off
const Param EffectAudioMeter::table[] = {
    moduleTypeRow ("EffectAudioMeter"),
    effectBypassParam,
    effectModsParam,
    {"Mode", nullptr, 0.0, 0.0, 2.0, 0u, 1, PT::Integer, 0, "Peak Level|Correlation|Spectrum", nullptr},
    endOfParams,
};
// clang-format on

EffectAudioMeter::EffectAudioMeter (void* owner) noexcept : Effect (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &mode};
    bindParameters (table, storage);
}

void EffectAudioMeter::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    levelSum = 0.0f;

    for (auto& band : bands)
        band = Band{};

    sampleCounter = 0;
    lastLowOutput = 0.0f;
    const float rate = engineContext.sampleRate;
    topBand = rate <= 64000.0f ? 9 : (rate <= 128000.0f ? 10 : 11);
    period = 1 << (topBand - 1);

    if (meter != nullptr && meter->values != nullptr)
        std::fill (meter->values, meter->values + std::max (meter->valueCount, 0), 0.0);
}

void EffectAudioMeter::process (AudioBus& bus, int32_t frames)
{
    // It writes into the meter's values itself; the meter only refreshes.
    const MeterShownAtEnd shown (*this, nullptr, 0);

    const int n = effectBlockLength (frames);

    if (meter == nullptr || meter->values == nullptr || meter->valueCount <= 0 || context == nullptr ||
        n == 0 || bus.channels < 1)
        return;

    const int channels = std::min (bus.channels, static_cast<int> (AudioBus::maxChannels));
    const uint32_t valid = (1u << channels) - 1u;

    // 1. A silent bus: the values fall until they are all but gone, then they are cleared.
    if ((bus.usedMask & valid) == 0)
    {
        if (levelSum < 1.0e-4f)
        {
            std::fill (meter->values, meter->values + meter->valueCount, 0.0);
            return;
        }

        bus.usedMask |= channels > 1 ? 3u : 1u;
    }

    // 2. The fall per block: 1 - 0.1 × (60 × T) × n.
    const double decay = 1.0 - 0.1 * static_cast<double> (minuteFactor) * n;

    switch (limitRowInteger (mode, peakLevel, spectrum))
    {
        case correlation:
            measureCorrelation (bus, n, decay);
            break;
        case spectrum:
            measureSpectrum (bus, n);
            break;
        default:
            measurePeaks (bus, n, decay);
            break;
    }
}

void EffectAudioMeter::measurePeaks (const AudioBus& bus, int n, double decay) noexcept
{
    double* shown = meter->values;
    const int count = meter->valueCount;
    const int channels = std::min (bus.channels, static_cast<int> (AudioBus::maxChannels));
    const auto carries = [&] (int c)
    { return c < channels && (bus.usedMask & (1u << c)) != 0 && bus.channelPointers[c] != nullptr; };

    if (count == 1)
    {
        double v = shown[0] * decay + 1.0e-10;

        for (int c = 0; c < channels; ++c)
            if (carries (c))
                v = std::max (v, static_cast<double> (sparsePeak (bus.channelPointers[c], n)));

        shown[0] = v;
        levelSum = static_cast<float> (v);
        return;
    }

    // One value a channel; values beyond the bus's channels have no channel to follow and only
    // fall.
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
    {
        double v = shown[i] * decay + 1.0e-10;

        if (carries (i))
            v = std::max (v, static_cast<double> (sparsePeak (bus.channelPointers[i], n)));

        shown[i] = v;
        sum += v;
    }

    levelSum = static_cast<float> (sum);
}

void EffectAudioMeter::measureCorrelation (const AudioBus& bus, int n, double decay) noexcept
{
    const float* left = bus.channelPointers[0];
    const float* right =
        bus.channels > 1 && bus.channelPointers[1] != nullptr ? bus.channelPointers[1] : left;

    if (left == nullptr)
        return;

    double mid = 1.0e-10, side = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double l = left[i], r = right[i];
        mid += (l + r) * (l + r);
        side += (l - r) * (l - r);
    }

    const double p = std::max ({decay * levelSum + 1.0e-10, static_cast<double> (peak (left, n)),
                                static_cast<double> (peak (right, n))});
    const double m = std::sqrt (mid), s = std::sqrt (side);
    // 0 for identical channels, 0.5 for equal mid and side energy, 1 for opposite channels.
    const double value = s > m ? 1.0 - 0.5 * m / s : 0.5 * s / m;

    double* shown = meter->values;
    shown[0] += (value - shown[0]) * 4.0 * (1.0 - decay);
    levelSum = static_cast<float> (p);

    if (meter->valueCount >= 2)
        shown[1] = p;
}

void EffectAudioMeter::measureSpectrum (const AudioBus& bus, int n) noexcept
{
    const float* left = bus.channelPointers[0];
    const float* right =
        bus.channels > 1 && bus.channelPointers[1] != nullptr ? bus.channelPointers[1] : nullptr;

    if (left == nullptr)
        return;

    const float a = 1.0f - 12.0f * context->samplePeriod;
    // Band 0 is refreshed once a period: its fall is a raised to 2^L.
    float bottomFall = a;

    for (int i = 0; i < topBand; ++i)
        bottomFall *= bottomFall;

    for (int j = 0; j < n; ++j)
    {
        float s = left[j] + (right != nullptr ? right[j] : 0.0f);
        float fall = a;

        // Band L runs every sample, band L - 1 every second, band L - 2 every fourth …
        for (int i = 0, k = topBand; k >= 1; ++i, --k)
        {
            auto& band = bands[k];
            const float A = branchP * s + band.p1;
            band.p1 = band.p2;
            band.p2 = s - branchP * A;
            const float B = branchQ * band.held + band.q1;
            band.q1 = band.q2;
            band.q2 = band.held - branchQ * B;
            band.held = s;

            const float high = std::abs (A - B);
            band.peak = high > band.peak ? high : band.peak * fall + 1.0e-8f;
            s = A + B;

            if (k == 1)
                lastLowOutput = s;

            if (((sampleCounter >> i) & 1) == 0)
                break;

            fall *= fall;
        }

        if (++sampleCounter >= period)
        {
            sampleCounter = 0;
            auto& bottom = bands[0];
            const float low = 2.0f * lastLowOutput;
            bottom.peak = low > bottom.peak ? low : bottom.peak * bottomFall + 1.0e-8f;
        }
    }

    // Each stage doubles its outputs: 2^k / N undoes that, so the values are in signal units.
    const double unit = 0.25 / static_cast<double> (period);
    const int published = std::min (meter->valueCount, publishedBands);
    double sum = 0.0;

    for (int k = 0; k < published; ++k)
    {
        const double v = unit * static_cast<double> (1 << k) * bands[k].peak;
        meter->values[k] = v;
        sum += v;
    }

    levelSum = static_cast<float> (sum);
}

} // namespace OndrelEngine
