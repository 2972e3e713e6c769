#include <modules/effect_grain_pitch.h>

#include <engine/audio/mix_gains.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/random.h>
#include <modules/ringing_tail.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** "Snap To Grid" in beats: Off, 4, 4T, 8, 8T, 16, 16T, 32. */
constexpr double gridBeats[] = {0.0, 1.0, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

/** The rate the line and the tail are sized for, whatever the context claims. */
constexpr int32_t largestRate = 768000;

/** The low 31 bits of a fresh draw from the engine's generator, or a draw of the 15-bit one as
    it comes (the random direction reads one bit of it). */
inline uint32_t drawBits (bool small) noexcept
{
    return small ? static_cast<uint32_t> (drawRandom15()) : drawEngineRandom() & 0x7fffffffu;
}

/** A draw over 0 to 2^31 for the random ranges below, whose constants centre each range for a
    31-bit draw. A 15-bit draw is spread over the same span, so that the play edition's random
    pan, pitch, size and delay swing to both sides as the drum edition's do instead of staying at
    the bottom of their ranges. */
inline double draw31 (bool small) noexcept
{
    return small ? static_cast<double> (drawRandom15()) * 65536.0 : static_cast<double> (drawBits (false));
}
} // namespace

// clang-format off
const Param EffectGrainPitch::table[] = {
    moduleTypeRow ("EffectGrainPitch"),
    effectBypassParam,
    effectModsParam,
    {"Delay", nullptr, 0.0, 0.0, 4.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Sync", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "sec|beats", nullptr},
    {"Random Delay", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Feedback", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Grain Size", "ms", 8.0, 0.6, 800.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Tempo Track", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Random Size", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Density", "x", 0.0, 0.5, 4.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Snap To Grid", nullptr, 0.0, 0.0, 7.0, 0u, 1, PT::Integer, 0, "Off|4|4T|8|8T|16|16T|32", nullptr},
    {"Direction", nullptr, 0.0, 0.0, 3.0, 0u, 1, PT::Integer, 0, "Forward|Reverse|Alt.|Random", nullptr},
    {"Pitch", "semi", -24.0, 0.5, 24.0, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    {"De-Glitch", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Alt. Pitch", "semi", 0.0, 0.0, 12.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Random Pitch", "semi", 0.0, 0.0, 12.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Alt. Pan", "%", -100.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Random Pan", "%", 0.0, 0.0, 200.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Low Cut", "Hz", 20.0, 0.0, 2000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Limiter", "s", 0.01, 1.0, 1.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Dry", "dB", -100.0, 0.629960525, 12.04, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Wet", "dB", -100.0, 0.629960525, 12.04, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectGrainPitch::EffectGrainPitch (void* owner) noexcept
    : Effect (owner), playEdition (getEdition() == Edition::play)
{
    void* storage[] = {nullptr,    nullptr,    nullptr,     &delay,      &sync,        &randomDelay,
                       &feedback,  &grainSize, &tempoTrack, &randomSize, &density,     &snapToGrid,
                       &direction, &pitch,     &deGlitch,   &altPitch,   &randomPitch, &altPan,
                       &randomPan, &lowCut,    &limiter,    &dry,        &wet,         &mix};
    bindParameters (table, storage);
}

//==============================================================================
bool EffectGrainPitch::setParameter (int32_t row, const ValueRef& ref)
{
    const bool wasBypassed = bypass != 0;

    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case bypassRow:
            // The play edition keeps what the line holds when it is switched back on.
            if (wasBypassed && bypass == 0 && !playEdition)
                clearPending.store (true, std::memory_order_relaxed);
            break;
        case delayRow:
        case syncRow:
            if (context != nullptr)
                updateDelay();
            break;
        case feedbackRow:
            feedbackRamp.target = unitValue (feedback);
            break;
        case snapToGridRow:
            grid = gridBeats[limitRowInteger (snapToGrid, 0, 7)];
            break;
        case lowCutRow:
        case limiterRow:
            if (context != nullptr)
                updateFilters();
            break;
        case mixRow:
            dryMixGain = mixGains (unitValue (mix), wetMixGain);
            updateGains();
            break;
        case dryRow:
        case wetRow:
            updateGains();
            break;
        default:
            break;
    }

    return true;
}

void EffectGrainPitch::updateDelay() noexcept
{
    const double rate = context->sampleRate;
    const double x = clampNormalised (delay);
    delayBeatLength = context->samplesPerBeat;
    const double span = limitRowInteger (sync, 0, 1) != 0 ? 4.0 * delayBeatLength : 4.0 * rate;
    double d = x * x * span;

    // Beats at a slow tempo can ask for more than the four seconds the line is meant for; a tempo
    // without a finite beat length leaves the longest delay.
    if (x > 0.0 && !std::isfinite (d))
        d = 4.0 * rate;

    while (d > 4.0 * rate)
        d *= 0.5;

    delaySamples = d >= 0.0 ? d : 0.0;
}

void EffectGrainPitch::updateFilters() noexcept
{
    const double rate = context->sampleRate;
    // Past a coefficient of 1 (a 2 kHz corner below about 12.6 kHz) the one-pole would overshoot
    // and, from 2 on, grow; 1 is the corner at which the state follows the input at once.
    const double c = 2.0 * 3.141592653589793 * 20.0 * std::exp (4.60517 * clampNormalised (lowCut)) / rate;
    lowCutCoefficient = static_cast<float> (std::min (c, 1.0));

    const double x = clampNormalised (limiter);
    double q = std::exp (-std::exp (6.7 - 6.7 * x) / rate);

    if (x < 0.01)
        q *= 100.0 * x;

    release = static_cast<float> (1.0 - q);
}

void EffectGrainPitch::updateGains() noexcept
{
    const float d = unitValue (dry);
    const float w = unitValue (wet);
    dryRamp.target = 4.0f * d * d * d * dryMixGain;
    wetRamp.target = 4.0f * w * w * w * wetMixGain;
}

float EffectGrainPitch::overlap() const noexcept
{
    const float x = unitValue (density);
    return 4.0f * x * x;
}

void EffectGrainPitch::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    const int32_t rate = positionToIndex (engineContext.sampleRate, 1, largestRate);
    tail.counter = -1;
    tail.length = 6 * rate;
    line.setSize (12 * rate, 2);
    updateDelay();
    updateFilters();

    grainCount = 0;
    samplesToNextGrain = 0;
    sign = 1.0f;
    previousLeft = previousRight = 0.0f;
    lowCutLeft = lowCutRight = 0.0f;
    envelope = 0.0f;
    outputLeft = outputRight = 0.0f;
    clearPending.store (false, std::memory_order_relaxed);

    std::fill (std::begin (history), std::end (history), 0.0f);
    historyEntry = 0.0f;
    historyIndex = 1;
    decimationCounter = 1;
    const float sr = engineContext.sampleRate;
    decimation = sr <= 64000.0f ? 2 : (sr <= 128000.0f ? 4 : 8);
    smoothedMono = 0.0f;
    smoothing = 1000.0f / sr;
    deGlitchPosition = 0;
}

//==============================================================================
int32_t EffectGrainPitch::wrapIndex (int64_t index) const noexcept
{
    const int64_t size = line.getSize();
    index %= size;
    return static_cast<int32_t> (index < 0 ? index + size : index);
}

double EffectGrainPitch::grainDelay (const Grain& grain) const noexcept
{
    int32_t distance = grain.position - line.position;

    if (distance < 0)
        distance += line.getSize();

    return 0.5 * static_cast<double> (distance) + static_cast<double> (grain.fraction);
}

bool EffectGrainPitch::Grain::render (const float* samples, int32_t size, float& left, float& right) noexcept
{
    phase += increment;

    if (phase >= 1.0)
        return false;

    float sumLeft = 0.0f, sumRight = 0.0f;

    for (int read = 0; read < 2; ++read)
    {
        const float* frame = samples + position;
        sumLeft += frame[0] + (frame[2] - frame[0]) * fraction;
        sumRight += frame[1] + (frame[3] - frame[1]) * fraction;
        fraction += step;

        while (fraction >= 1.0f)
        {
            fraction -= 1.0f;
            position += 2;

            if (position >= size)
                position -= size;
        }

        while (fraction < 0.0f)
        {
            fraction += 1.0f;
            position -= 2;

            if (position < 0)
                position += size;
        }
    }

    const auto p = static_cast<float> (phase);
    const float window = 1.0f - (3.0f - 2.0f * std::abs (p)) * p * p;
    left += sumLeft * window * leftGain;
    right += sumRight * window * rightGain;
    return true;
}

double EffectGrainPitch::detectPeriod() const noexcept
{
    if (context == nullptr)
        return 0.0;

    const float* recent = history + historyIndex; // the last historyLength values, oldest first
    double lag = static_cast<double> (context->sampleRate) * 0.03636363636363636 / decimation;
    bool recording = false;
    double best = 0.0;
    int32_t bestLag = 0;

    for (int k = 0; k < 32; ++k, lag *= 0.9438743126816893)
    {
        const auto whole = static_cast<int32_t> (std::lround (std::min (lag, 1.0e9)));

        if (whole < 1)
            break;

        // Four running sums, so that the products do not wait on one another.
        double sums[4] = {};
        const int32_t count = std::max (historyLength - whole, 0);
        int32_t i = 0;

        for (; i + 4 <= count; i += 4)
            for (int32_t j = 0; j < 4; ++j)
                sums[j] += static_cast<double> (recent[i + j]) * recent[i + j + whole];

        for (; i < count; ++i)
            sums[0] += static_cast<double> (recent[i]) * recent[i + whole];

        const double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);

        // Long lags agree with any slowly moving signal; the search only counts from the first
        // lag at which the signal disagrees with itself.
        if (!recording)
        {
            recording = sum < 0.0;
            continue;
        }

        if (bestLag == 0 || sum > best)
        {
            best = sum;
            bestLag = whole;
        }
    }

    return static_cast<double> (decimation) * bestLag;
}

void EffectGrainPitch::addToHistory (const float* data, int32_t size) noexcept
{
    const float* frame = data + deGlitchPosition;
    smoothedMono += (frame[0] + frame[1] + 1.0e-8f - smoothedMono) * smoothing;
    deGlitchPosition -= 2;

    if (deGlitchPosition < 0)
        deGlitchPosition += size;

    if (decimationCounter <= 1)
    {
        decimationCounter = decimation;
        history[historyIndex] = history[historyIndex + historyLength] = historyEntry;
        historyIndex = historyIndex + 1 < historyLength ? historyIndex + 1 : 0;
        historyEntry = smoothedMono;
    }
    else
    {
        --decimationCounter;
        historyEntry += smoothedMono;
    }
}

//==============================================================================
int64_t EffectGrainPitch::nextGrainWait (double spacingBase, double length, float m,
                                         double songPosition) const noexcept
{
    if (m <= 0.0001f)
        return never; // Density 0 ends the grains, with or without a grid

    double spacing = std::trunc (spacingBase * 0.5 / m);

    if (grid > 0.0)
    {
        const double anchor = context->scriptBarStart;
        double reference = anchor >= 0.0 ? anchor : context->barStart;

        if (!(songPosition > reference))
            reference = songPosition;

        const double samplesPerBeat = context->samplesPerBeat;
        const double t =
            std::fmod ((0.2 * length + spacing) * context->beatsPerSample + songPosition - reference, grid);
        spacing += std::trunc ((grid - t) * samplesPerBeat);

        // At extreme tempos a grid step rounds to no samples at all; it still moves one on.
        const double gridStep = std::max (1.0, std::trunc (grid * samplesPerBeat + 0.5));

        while (spacing < 1.0)
            spacing += gridStep;
    }

    if (!(spacing >= 0.0))
        return 0;

    return spacing < 9.0e18 ? static_cast<int64_t> (spacing) : never;
}

void EffectGrainPitch::spawnGrain (double songPosition) noexcept
{
    const double rate = context->sampleRate;
    const float m = overlap();

    // Length and spacing, with the random size offset.
    const double e = (draw31 (playEdition) * 1.2910831e-9 - 1.38629) * unitValue (randomSize);
    double nominal = 0.008 * std::exp (4.60517 * unitValue (grainSize)) * rate;

    if (limitRowInteger (tempoTrack, 0, 1) != 0)
        nominal *= 120.0 / context->tempo;

    const double scaled = nominal * std::exp (e);
    double g = m > 0.95f ? scaled : nominal;
    samplesToNextGrain = nextGrainWait (scaled, g, m, songPosition);

    // The alternation advances even when every slot is taken.
    sign = -sign;

    if (grainCount >= maxGrains)
        return;

    auto& grain = grains[grainCount];
    const float base = m > 1.0f ? 0.575f - 0.075f * m : 0.5f;

    // Pan.
    float v = (2.0f * unitValue (altPan) - 1.0f) * sign;
    const float t = unitValue (randomPan);

    if (t > 0.0f)
        v += static_cast<float> (draw31 (playEdition) * 3.7252902984619140625e-9) * t * t - 4.0f * t * t;

    if (v != 0.0f)
    {
        v = std::clamp (v, -1.0f, 1.0f);
        grain.leftGain = (1.0f + v + 0.2929f * v * v) * base;
        grain.rightGain = (1.0f - v + 0.2929f * v * v) * base;
    }
    else
    {
        grain.leftGain = grain.rightGain = base;
    }

    // Pitch and direction: D frames per sample, negative toward newer audio.
    const double a = unitValue (altPitch);
    const double w = unitValue (randomPitch);
    double octaves = sign * a * a;

    if (w != 0.0)
        octaves += (draw31 (playEdition) * 9.31322574615478515625e-10 - 1.0) * w * w;

    const double ratio = std::exp (2.77258 * unitValue (pitch) + 0.69315 * octaves - 1.38629);
    double way = -1.0;

    switch (limitRowInteger (direction, forward, random))
    {
        case reverse:
            way = 1.0;
            break;
        case alternate:
            way = sign;
            break;
        case random:
            way = (drawBits (playEdition) & 0x40u) != 0 ? 1.0 : -1.0;
            break;
        default:
            break;
    }

    const double D = ratio * way;

    // Every read stays inside the line: the newest frame at delay 0, the oldest `frames` - 1
    // behind it, with room for the second read and the interpolation. A grain whose travel
    // |D + 1| × length would not fit is shortened to fit.
    const double frames = 0.5 * line.getSize();
    const double room = std::max (frames - 4.0 - std::abs (D), 0.0);
    const double travel = std::abs (D + 1.0);

    if (!(g <= frames))
        g = frames;

    if (!(g > 0.0))
        g = 0.0; // a grain without length ends before its first sample

    if (travel * g > room)
        g = room / travel;

    // Start delay: the grain's middle sits at the delay; a grain faster than real time starts far
    // enough back never to overtake the write position.
    double d = delaySamples;
    const double rd = unitValue (randomDelay);

    if (rd > 0.0)
        d *= 1.0 - draw31 (playEdition) * 4.656612873077392578125e-10 * rd;

    const double G = -(D + 1.0) * g;
    double H = d + 0.5 * G;
    const double lowest = D >= -1.0 ? 0.0 : G;
    const double highest = D >= -1.0 ? room - travel * g : room;
    H = std::clamp (std::max (H, lowest), lowest, std::max (highest, lowest));

    if (limitRowInteger (deGlitch, 0, 1) != 0)
    {
        for (int32_t k = grainCount - 1; k >= 0; --k)
        {
            const double older = 2.0 * grains[k].step;

            if (std::abs (older - D) > 0.01 * std::abs (D))
                continue;

            const double E = grainDelay (grains[k]);
            const double P = detectPeriod();

            if (E >= 0.0 && P > 0.0)
            {
                H = H > E ? H + P - std::fmod (H - E, P) : H + std::fmod (E - H, P);

                // Back by whole periods when the alignment took it past the line's end.
                if (H > highest)
                    H -= P * std::ceil ((H - highest) / P);

                H = std::max (H, lowest);
            }

            break;
        }
    }

    grain.increment = 2.0 / g;
    grain.phase = grain.increment - 1.0;
    grain.step = static_cast<float> (0.5 * D);
    const double whole = std::trunc (H);
    grain.fraction = static_cast<float> (H - whole);
    grain.position = wrapIndex (static_cast<int64_t> (line.position) + 2 * static_cast<int64_t> (whole));
    ++grainCount;
}

//==============================================================================
void EffectGrainPitch::process (AudioBus& bus, int32_t frames)
{
    if (context == nullptr || line.getData() == nullptr)
        return;

    if (clearPending.exchange (false, std::memory_order_relaxed))
        std::memset (line.getData(), 0,
                     sizeof (float) * static_cast<size_t> (line.getSize() + line.getGuardSize()));

    const bool signal = (bus.usedMask & 3u) != 0;
    bool restart = false;
    const int32_t n = startStereoBlock (*this, tail, bus, frames, restart);

    if (n == 0)
        return;

    if (restart)
    {
        grainCount = 0;
        samplesToNextGrain = 0;
        sign = 1.0f;

        for (auto* ramp : {&feedbackRamp, &wetRamp, &dryRamp})
            ramp->current = ramp->target;
    }

    // A long wait (a coarse grid, a low density) is cut to a quarter second over the overlap.
    const double quarter = 0.25 * static_cast<double> (context->sampleRate);
    const float m = overlap();

    if (m > 0.0001f)
    {
        const auto longest = static_cast<int64_t> (std::min (quarter / m, 9.0e18));

        if (samplesToNextGrain > longest && static_cast<double> (samplesToNextGrain) > quarter)
            samplesToNextGrain = longest;
    }

    for (auto* ramp : {&feedbackRamp, &wetRamp, &dryRamp})
        ramp->start (minuteFactor);

    // A delay in beats follows a tempo change at the next block.
    if (limitRowInteger (sync, 0, 1) != 0 && context->samplesPerBeat != delayBeatLength)
        updateDelay();

    float* data = line.getData();
    const int32_t size = line.getSize();
    const bool aligning = limitRowInteger (deGlitch, 0, 1) != 0;

    if (aligning)
        deGlitchPosition = wrapIndex (static_cast<int64_t> (line.position) +
                                      2 * static_cast<int64_t> (std::trunc (delaySamples)));

    float* left = bus.channelPointers[0];
    float* right = bus.channelPointers[1];
    const double songPosition = context->beatPosition;
    const double beatsPerSample = context->beatsPerSample;

    for (int32_t i = 0; i < n; ++i)
    {
        const float inLeft = left[i];
        const float inRight = right[i];

        // A grain that starts inside the block sees the song position of its own sample.
        if (--samplesToNextGrain < 0)
            spawnGrain (songPosition + i * beatsPerSample);

        feedbackRamp.current += feedbackRamp.step;
        line.push (feedbackRamp.current * previousRight + inRight);
        line.push (feedbackRamp.current * previousLeft + inLeft);

        if (aligning)
            addToHistory (data, size);

        float sumLeft = -lowCutLeft;
        float sumRight = -lowCutRight;

        for (int32_t k = 0; k < grainCount;)
        {
            if (grains[k].render (data, size, sumLeft, sumRight))
                ++k;
            else
                grains[k] = grains[--grainCount];
        }

        lowCutLeft += (sumLeft + 1.0e-8f) * lowCutCoefficient;
        lowCutRight += (sumRight + 1.0e-8f) * lowCutCoefficient;

        const float peak = std::max (std::abs (sumLeft), std::abs (sumRight));
        envelope += (peak - envelope) * (peak > envelope ? 0.1f : release);
        const float gain = envelope >= 1.5f ? 1.0f / envelope : 1.0f - 0.14814815f * envelope * envelope;
        previousLeft = sumLeft * gain;
        previousRight = sumRight * gain;

        outputLeft += (previousLeft - outputLeft) * 1.31f + 1.31e-8f;
        outputRight += (previousRight - outputRight) * 1.31f + 1.31e-8f;

        dryRamp.current += dryRamp.step;
        wetRamp.current += wetRamp.step;
        left[i] = dryRamp.current * inLeft + wetRamp.current * outputLeft;
        right[i] = dryRamp.current * inRight + wetRamp.current * outputRight;
    }

    bus.usedMask |= 3u;

    if (!signal)
        holdTailWhileRinging (tail, bus, 3u, n);
}

} // namespace OndrelEngine
