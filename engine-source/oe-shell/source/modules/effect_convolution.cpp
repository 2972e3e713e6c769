/*
 * Convolves the audio of an effect bus with an impulse taken from a list of samples, and loads
 * that impulse in small steps between blocks. setParameter only stores values, sets ramp targets
 * or counts a load request; startImpulse takes up a request, and the loading steps then pull
 * frames through readImpulseFrames. prepare runs the same steps in a loop, while process makes at
 * most one per block and shares the turns with other reverbs through fields of the engine context.
 * The engine has to be configured for the longest and widest listed impulse before a load can
 * start, and the sample list may change only after the loader has let go of its sample.
 */
#include <modules/effect_convolution.h>

#include <engine/audio/mix_gains.h>
#include <engine/containers/effect_bus.h>
#include <engine/instrument.h>
#include <engine/sample_frames.h>
#include <engine/sample_pool.h>
#include <engine/stream_chunk.h>
#include <engine/stream_server.h>
#include <engine/voice/sample_reader.h>
#include <modules/effect_side_input.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

// The Size value that leaves the impulse at its own length: 50 % times 8 to the power 1/3 is 100
// %.
constexpr double unstretchedSize = 0.3333333;

// Two NaNs count as equal here. With a plain comparison a NaN in "Decay" or "Size" would differ
// from its own copy and every parameter change would request another load.
bool sameValue (double a, double b) noexcept
{
    return a == b || (std::isnan (a) && std::isnan (b));
}

/** The impulse's channels as the engine takes them: 1, 2 (also for 3) or 4 (for 4 and more). */
int layoutOf (int channels) noexcept
{
    return channels >= 4 ? 4 : channels >= 2 ? 2 : 1;
}

/** The names of a list text: lines separated by runs of control characters and the blanks
    around them. */
std::vector<std::string> splitNames (const char* text)
{
    std::vector<std::string> names;

    if (text == nullptr)
        return names;

    // The cast matters where char is signed: bytes from 128 up, as in UTF-8 names, would otherwise
    // be negative and count as breaks.
    const auto isBreak = [] (char c) { return static_cast<unsigned char> (c) < 32; };
    const char* p = text;

    while (*p != 0)
    {
        // Blanks inside a name survive, those around it do not: " a b \r\n\n c" gives "a b" and
        // "c". Empty lines are swallowed by this loop, so they yield no name and shift no index.
        while (*p != 0 && (isBreak (*p) || *p == ' '))
            ++p;

        const char* start = p;

        while (*p != 0 && !isBreak (*p))
            ++p;

        const char* end = p;

        while (end > start && end[-1] == ' ')
            --end;

        if (end > start)
            names.emplace_back (start, end);
    }

    return names;
}
} // namespace

// clang-format off
const Param EffectConvolution::table[] = {
    moduleTypeRow ("EffectConvolution"),
    effectBypassParam,
    effectModsParam,
    {"Impulse", nullptr, 0.0, 0.0, 0.0, 0x40000000u, 1, PT::Text, 20, nullptr, nullptr},
    {"Mode", nullptr, 0.0, 0.0, 4.0, 0u, 1, PT::Integer, PK::Status, "|Mono|Stereo|True Stereo|Calculating...", nullptr},
    {"Quality", "kHz", 2.0, 1.0, 20.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Input Width", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Pre Delay", "ms", 0.0, 0.0, 200.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Dry", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Wet", "dB", -100.0, 0.629960525, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Decay", "dB/sec", -100.0, 0.501, 18.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Select Impulse", nullptr, 1.0, 1.0, 999.0, 0u, 1, PT::Integer, 0, nullptr, nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Size", "%", 50.0, 0.3333333, 400.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectConvolution::EffectConvolution (void* owner) noexcept : Effect (owner)
{
    // One pointer per table row in the same order, which is also the order of the Row enum. The
    // first three rows get no storage from this class.
    void* storage[] = {nullptr,   nullptr, nullptr, &impulseText, &loaderState,   &quality, &inputWidth,
                       &preDelay, &dry,    &wet,    &decay,       &selectImpulse, &mix,     &size};
    bindParameters (table, storage);
    lastDecay = decay;
    lastSize = size;
    requestCounter = appliedRequest = 0;
    impulseInUse = -1;

    if (auto* instrument = owningInstrument (*this))
        instrument->usesConvolution = 1;
}

EffectConvolution::~EffectConvolution()
{
    releaseList (impulses, impulseCount);
    impulses = nullptr;
    impulseCount = 0;
    freeTexts();
}

void EffectConvolution::wakeBus() noexcept
{
    if (auto* bus = owningBus (*this))
        bus->wake();
}

// Several requests before the next block collapse into one load, because startImpulse copies the
// counter instead of counting it down. Only inequality is tested, so a wrap of the counter does no
// harm.
void EffectConvolution::requestLoad() noexcept
{
    wakeBus();
    ++requestCounter;
}

// Sets ramp targets only. The fader values are squared, so a "Dry" of 0.5 gives 0.25, which is
// then scaled by the dry share of "Mix"; that is why all three rows end up here.
void EffectConvolution::updateLevels() noexcept
{
    float wetMixGain = 1.0f;
    dryMix = mixGains (static_cast<float> (clampNormalised (mix)), wetMixGain);
    wetMix = wetMixGain;

    const auto squared = [] (double x)
    {
        const double c = clampNormalised (x);
        return static_cast<float> (c * c);
    };

    dryRamp.target = squared (dry) * dryMix;
    wetRamp.target = squared (wet) * wetMix;
}

bool EffectConvolution::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case impulseRow:
            // The list is rebound before the request is raised, so the load that follows picks
            // from the new names. Both rows return early and so skip the comparison of "Decay" and
            // "Size" below.
            setImpulseList();
            [[fallthrough]];
        case selectImpulseRow:
            requestLoad();
            impulseInUse = -1;
            return true;
        case qualityRow:
            setQuality (clampNormalised (quality));
            break;
        case inputWidthRow:
            widthRamp.target = static_cast<float> (0.5 - 0.5 * clampNormalised (inputWidth));
            break;
        case preDelayRow:
        {
            // The square gives short delays the finer control: 0.5 stands for 0.05 s, a quarter of
            // the 200 ms range.
            const double x = clampNormalised (preDelay);
            preDelaySeconds = 0.2 * x * x;
            break;
        }
        case dryRow:
        case wetRow:
        case mixRow:
            updateLevels();
            break;
        default:
            break;
    }

    // "Decay" and "Size" have no case of their own above. Their values are compared instead, so
    // setting the same value again does not restart the load.
    if (!sameValue (decay, lastDecay) || !sameValue (size, lastSize))
    {
        lastDecay = decay;
        lastSize = size;
        requestLoad();
    }

    return true;
}

//==============================================================================
void EffectConvolution::releaseList (SampleUser* list, int count) noexcept
{
    if (list == nullptr)
        return;

    // The records go back to the pool in boundPool, so that must still be the pool they were bound
    // in when this is called. The array itself outlives the call if a context exists.
    if (boundPool != nullptr)
        for (int i = 0; i < count; ++i)
            if (list[i].sample != nullptr)
                boundPool->releaseSampleUser (list[i]);

    // The audio thread may still hold the old records' samples for this block.
    RetiredStorage::retireOrFree (context != nullptr ? &context->retiredStorage : nullptr, list,
                                  [] (void* storage) noexcept
                                  { delete[] static_cast<SampleUser*> (storage); });
}

// Binds the new names before it gives up the old records, so a sample named in both lists has a
// user throughout. Without a pool, without names or when the allocation fails, the list is simply
// empty.
void EffectConvolution::setImpulseList()
{
    auto* instrument = owningInstrument (*this);
    SamplePool* pool = instrument != nullptr ? instrument->getPool() : nullptr;
    const auto names = splitNames (impulseText);

    SampleUser* list = nullptr;
    int count = 0;

    if (pool != nullptr && !names.empty())
    {
        list = new (std::nothrow) SampleUser[names.size()];

        if (list != nullptr)
        {
            count = static_cast<int> (names.size());

            for (int i = 0; i < count; ++i)
                pool->findOrCreateSample (names[static_cast<size_t> (i)].c_str(), list[i], false);
        }
    }

    SampleUser* old = impulses;
    const int oldCount = impulseCount;
    SamplePool* oldPool = boundPool;

    // The loader forgets what it was reading: it may belong to a sample released below.
    loadingSample = nullptr;
    loadingRegion = nullptr;
    impulses = list;
    impulseCount = count;
    listChanged = true;

    boundPool = oldPool;
    // releaseList reads boundPool, so the new pool may be stored only after the old list has been
    // returned.
    releaseList (old, oldCount);
    boundPool = pool;

    // Before the first prepare there is no sample rate to size the engine with. listChanged then
    // stays set and makes prepare do this work.
    if (context != nullptr)
        configureEngine();
}

// Sizes the engine for the largest impulse in the list rather than the selected one, so that
// changing "Select Impulse" needs no new configuration and can be handled from process.
void EffectConvolution::configureEngine()
{
    listChanged = false;

    if (context == nullptr)
        return;

    const double rate = context->sampleRate;
    int64_t longest = 0;
    int widest = 1;

    for (int i = 0; i < impulseCount; ++i)
    {
        auto* sample = impulses[i].sample;

        // The negated comparison also turns away a NaN rate, which would spoil the division below.
        if (sample == nullptr || !(sample->sampleRate > 0.0f) || sample->frames <= 0)
            continue;

        // Length at the engine rate, rounded: 44100 frames at 44.1 kHz become 48000 at 48 kHz. The
        // limit of 60 seconds, 2880000 frames at 48 kHz, also keeps the result within 32 bits.
        const double frames = static_cast<double> (sample->frames) / (sample->sampleRate / rate) + 0.5;
        longest = std::max (longest, static_cast<int64_t> (std::min (frames, longestImpulseSeconds * rate)));
        widest = std::max (widest, static_cast<int> (sample->channels));

        if (findWholeRegion (*sample) == nullptr)
            sample->updatePreloads (false);
    }

    longestImpulse = static_cast<int32_t> (longest);

    if (longest > 0)
    {
        configure (longestImpulse, layoutOf (widest), context->blockSize);
        engineConfigured = true;
    }
}

// Finds a loaded chunk that covers the sample from frame 0 to its end, or null. The state is read
// first and with acquire order, so that the range and data read after it belong to the published
// chunk.
const StreamChunk* EffectConvolution::findWholeRegion (const StreamedSample& sample) const noexcept
{
    for (const auto* chunk = sample.preloads; chunk != nullptr; chunk = chunk->nextInSample)
        if (chunk->state.load (std::memory_order_acquire) == StreamChunk::loaded && chunk->start == 0 &&
            chunk->end >= sample.frames && chunk->data != nullptr)
            return chunk;

    return nullptr;
}

void EffectConvolution::startImpulse() noexcept
{
    // The request counts as handled even if one of the checks below ends the call; otherwise an
    // unusable selection would be tried again in every block.
    appliedRequest = requestCounter;

    // Counted from 1; anything below names no impulse.
    const int64_t index = static_cast<int64_t> (selectImpulse) - 1;

    if (index < 0 || index >= impulseCount || !engineConfigured || context == nullptr)
        return;

    const auto* sample = impulses[index].sample;

    // A sample may have no more channels than readBuffer has elements, or not even one frame would
    // fit and reading could not advance.
    if (sample == nullptr || sample->frames <= 0 || !(sample->sampleRate > 0.0f) || sample->channels < 1 ||
        sample->channels > static_cast<int> (std::size (readBuffer)))
        return;

    const double rate = context->sampleRate;
    // Sample frames per engine frame: a 96 kHz impulse in a 48 kHz engine gives 2.
    double ratio = sample->sampleRate / rate;
    const double s = clampNormalised (size);

    if (std::abs (s - unstretchedSize) > 0.01)
    {
        // 8^(1/3 − Size): twice the size reads the impulse at half speed
        ratio *= std::exp ((unstretchedSize - s) * 2.07944175);
        // A stretched impulse outgrows the engine's length, so it is faded out by then. With a
        // size of 0.5 and a longest impulse of 48000 frames the fade starts at 39999 and lasts
        // 8001. Below the unstretched size the start lies past the end, and the length is held at
        // 1 to keep the division valid.
        const int fadeStart = static_cast<int> ((1.3333333 - s) * longestImpulse);
        const int fadeLength = std::max (1, longestImpulse - fadeStart);
        fadeGain = 1.0f;
        fadeStep = -1.0f / static_cast<float> (fadeLength);
        fadeCountdown = fadeStart > 0 ? fadeStart : -1;
    }
    else
    {
        fadeGain = 1.0f;
        fadeStep = 0.0f;
        fadeCountdown = 0;
    }

    frameStep = ratio;
    const double stretched =
        std::min (static_cast<double> (sample->frames) / ratio + 0.5, longestImpulseSeconds * rate);
    // The tail covers the delay line as well as the stretched impulse, so that the bus is not
    // stopped while delayed input still sounds.
    tail.length = static_cast<int32_t> (delayLine.size()) + static_cast<int32_t> (stretched);

    // Per second the envelope changes by the factor 8x³, spread over the frames: x = 0.5 gives 1
    // and no decay, 0.25 gives 1/8 or about -18 dB, 1 gives +18 dB. The lower bound keeps the
    // logarithm finite.
    const double x = std::max (clampNormalised (decay), 0.001);
    envelopeFactor = static_cast<float> (std::exp ((3.0000195471 * std::log (x) + 2.079455034) / rate));

    startImpulseLoad (sample->channels);
    envelope = 1.0f;
    limitThreshold = 0.25f;
    limitPeak = 0.0f;

    loadingSample = sample;
    loadingRegion = nullptr;
    loadingPosition = 0;
    impulseInUse = static_cast<int> (index);
}

// Hands the loader the next interleaved frames. A result of 0 with moreRemain set means "ask again
// later", and waitingForData tells prepare that the pool is the cause; 0 without moreRemain ends
// the load.
int EffectConvolution::readImpulseFrames (float* destination, int maxFrames, bool& moreRemain) noexcept
{
    waitingForData = false;
    const auto* sample = loadingSample;

    if (sample == nullptr)
    {
        moreRemain = false;
        return 0;
    }

    if (loadingRegion == nullptr)
    {
        loadingRegion = findWholeRegion (*sample);

        if (loadingRegion == nullptr)
        {
            // not in memory yet: asked again at the next step
            waitingForData = true;
            moreRemain = true;
            return 0;
        }
    }

    const int sampleChannels = sample->channels;
    const int wanted = getImpulseChannels();
    const int64_t remaining = static_cast<int64_t> (sample->frames) - loadingPosition;
    // Whole frames that fit in readBuffer: 512 for a stereo sample, 256 for four channels.
    const int room = static_cast<int> (std::size (readBuffer)) / sampleChannels;
    const int frames = static_cast<int> (std::min<int64_t> ({remaining, maxFrames, room}));

    if (frames <= 0)
    {
        moreRemain = false;
        return 0;
    }

    auto* mapper = boundPool != nullptr ? &boundPool->getServer() : nullptr;
    const int read = readSampleFrames (SampleReader::storedFrames (*loadingRegion, *sample), readBuffer,
                                       loadingPosition, frames, 1.0f, mapper, &decoder);

    // A short or failed read is filled up with silence. The position below still advances by the
    // full count, so the rest of the impulse keeps its timing and the load always comes to an end.
    if (read < frames)
        std::fill (readBuffer + std::max (read, 0) * sampleChannels, readBuffer + frames * sampleChannels,
                   0.0f);

    // the first channels of the sample as the engine lays the impulse out
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < wanted; ++c)
            destination[f * wanted + c] = c < sampleChannels ? readBuffer[f * sampleChannels + c] : 0.0f;

    loadingPosition += frames;
    moreRemain = loadingPosition < sample->frames;
    return frames;
}

//==============================================================================
void EffectConvolution::prepare (EngineContext& engineContext)
{
    // Worked out before the calls below, which take over the new context and rate and would hide
    // the difference.
    const bool changed = context == nullptr || static_cast<double> (engineContext.sampleRate) != sampleRate ||
                         isRequestPending() || listChanged;

    Effect::prepare (engineContext);
    tail.counter = -1;
    reset (engineContext.sampleRate);
    rampRate = static_cast<float> (60.0 / engineContext.sampleRate);
    updateLevels();

    if (changed)
    {
        // startImpulse refuses to run until the engine is configured, and its fade uses
        // longestImpulse, so this order is fixed.
        configureEngine();
        startImpulse();
        setQuality (clampNormalised (quality));

        // The impulse is whole when prepare returns, unless the pool does not deliver it in time:
        // then process goes on loading it, one step per block.
        const auto started = std::chrono::steady_clock::now();
        const auto bound = std::chrono::duration<double> (preparedWaitSeconds);

        while (getLoaderState() == loaderCalculating)
        {
            loadImpulseStep();

            // Only steps that wait for data are held to the time limit. Once the data is in memory
            // the loop runs to the end of the load.
            if (waitingForData)
            {
                if (std::chrono::steady_clock::now() - started >= bound)
                    break;

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }
    }

    // a load started at run time begins with the output limit instead
    limitThreshold = 0.0f;
}

// Grants one reverb per block the right to do loading work. With A and B both loading and A
// processed first, A steps in block 1 and B registers; in block 2 A yields and registers, and B
// steps; in block 3 A steps again.
bool EffectConvolution::takeLoadingTurn() noexcept
{
    auto& ctx = *context;
    const uint32_t clock = ctx.sampleClock.load (std::memory_order_relaxed);

    if (clock == ctx.convolutionStepClock)
    {
        // another reverb stepped in this block: ours comes next
        ctx.convolutionWaiting = this;
        return false;
    }

    // A reverb that made the last step lets one that waited go first.
    if (ctx.convolutionStepOwner == this && ctx.convolutionWaiting != nullptr &&
        ctx.convolutionWaiting != this)
    {
        // By registering itself the reverb gets past this test next time. If the one that waited
        // no longer loads, yielding costs a single block. The waiting pointer is only compared
        // here, never followed.
        ctx.convolutionWaiting = this;
        return false;
    }

    ctx.convolutionStepClock = clock;
    ctx.convolutionStepOwner = this;

    if (ctx.convolutionWaiting == this)
        ctx.convolutionWaiting = nullptr;

    return true;
}

void EffectConvolution::process (AudioBus& bus, int32_t frames)
{
    // Every frame is convolved, however the block is cut; a bus gives as many frames as it holds.
    const int n = std::max (frames, 0);

    if (context == nullptr || n == 0)
        return;

    if (isRequestPending() || getLoaderState() == loaderCalculating)
    {
        if (takeLoadingTurn())
        {
            // A new request goes before a load in progress, which is thereby started over.
            // Starting uses up the whole turn; the first step comes with a later one.
            if (isRequestPending())
                startImpulse();
            else
                loadImpulseStep();
        }
    }

    const uint32_t written = bus.channels > 1 ? 3u : 1u;

    bool restart = false;

    if (!tail.startBlock (bus, n, restart))
    {
        // An impulse still loading keeps the bus running, so that its steps go on.
        if (getLoaderState() == loaderCalculating && bus.channels > 0)
        {
            std::fill_n (bus.channelPointers[0], n, 0.0f);
            bus.usedMask |= written;
        }

        return;
    }

    if (restart)
    {
        // back from idle: no ramp is heard, the taps stand at the pre-delay
        widthRamp.current = widthRamp.target;
        dryRamp.current = dryRamp.target;
        wetRamp.current = wetRamp.target;
        // The delay line holds left and right alternately, so its frames are half its size and a
        // tap is twice the delay: 0.05 s at 48 kHz is 2400 frames, tap 4800. The inner maximum
        // keeps the clamp's bounds in order for an empty line.
        const int lineFrames = static_cast<int> (delayLine.size() / 2);
        const double delayFrames = std::clamp (sampleRate * preDelaySeconds, 0.0,
                                               static_cast<double> (std::max (lineFrames - 1, 0)));
        tapFrom = tapTo = 2 * static_cast<int> (delayFrames);
        tapFade = 1.0f;
        integrator[0] = integrator[1] = 0.0f;
    }

    const bool skip = bypass != 0 && effectScale < 0.01f;

    if (bus.channels >= 2)
    {
        const auto stereo = writableChannels (bus, spare, n);
        processBlock (stereo.left, stereo.right, n, skip);
    }
    else if (bus.channels == 1)
    {
        // a mono bus: the right side is silence, in pieces the spare channel holds
        for (int done = 0; done < n; done += EngineContext::engineBlockSize)
        {
            const int count = std::min (n - done, static_cast<int> (EngineContext::engineBlockSize));
            // Cleared for every piece, because processBlock receives it as a writable channel and
            // may have left output in it.
            std::fill_n (spare, count, 0.0f);
            processBlock (bus.channelPointers[0] + done, spare, count, skip);
        }
    }

    bus.usedMask |= written;
}

} // namespace OndrelEngine
