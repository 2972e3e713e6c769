/*
 * Plays a zone's sample into a voice's signal, either straight through or as two overlapping
 * grains. startVoice picks the zone, takes a reference on its preloaded chunk and builds the
 * per-voice state; processVoice then has renderBlock fill the grain buffers in short blocks, ramps
 * the level and adds the result to the voice. Each grain pairs a read position with a resampler,
 * and readGrain feeds it through SampleOscReader, which handles loops, loop crossfades and silence
 * outside the zone. The grain and read buffers belong to the module and are overwritten for each
 * voice, so nothing in them outlasts a block. endVoice must follow startVoice to give the chunk
 * reference back.
 */
#include <modules/filter_sample_osc.h>

#include <engine/containers/container_support.h>
#include <engine/containers/group.h>
#include <engine/containers/mapping.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/random.h>
#include <engine/sample_frames.h>
#include <engine/sample_pool.h>
#include <engine/stream_chunk.h>
#include <engine/stream_server.h>
#include <engine/streamed_sample.h>
#include <engine/voice/play_host.h>
#include <engine/voice/sample_reader.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace OndrelEngine
{
namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** Positions far beyond any sample, but well inside 64-bit integers, so that loop arithmetic on a
    position a state text or a long grain travel produced cannot overflow. */
constexpr double positionLimit = 4.0e15;

int64_t toPosition (double frame) noexcept
{
    // The negated comparison also catches NaN, which becomes frame 0; casting NaN to an integer
    // would be undefined.
    if (!(frame > -positionLimit))
        return std::isnan (frame) ? 0 : static_cast<int64_t> (-positionLimit);

    return static_cast<int64_t> (std::floor (std::min (frame, positionLimit)));
}

/** A ratio the resampler takes: NaN and anything not above its floor become the floor. */
double limitRatio (double ratio) noexcept
{
    return ratio > 1.0e-6 ? std::min (ratio, SampleOsc::maxRatio) : 1.0e-6;
}

/** A uniform draw in 0..1 from the engine's shared generator. */
double drawUnit() noexcept
{
    // 31 random bits divided by 2^31, so the largest draw is just below 1.
    return static_cast<double> (drawEngineRandom() & 0x7fffffffu) * (1.0 / 2147483648.0);
}
} // namespace

//==================================================================================================
void SampleOscReader::init (const StreamChunk& firstChunk, const StreamedSample& source, const Zone& zone,
                            BlockDataMapper* dataMapper) noexcept
{
    // The reader keeps bare pointers, so the chunk and the sample must outlive it; the voice's
    // chunk reference covers the chunk.
    chunk = &firstChunk;
    sample = &source;
    mapper = dataMapper;
    channels = std::max (1, static_cast<int32_t> (source.channels));

    // Zone points are clamped to the frames that both the chunk and the sample hold. high is kept
    // at or above low because std::clamp requires ordered bounds.
    const int64_t low = firstChunk.start;
    const int64_t high = std::max (low, std::min<int64_t> (firstChunk.end, source.frames));
    const auto limit = [low, high] (int64_t frame) { return std::clamp (frame, low, high); };

    const int64_t start = limit (zone.start);
    const int64_t zoneLoopStart = limit (zone.loopStart);
    const int64_t zoneLoopEnd = limit (zone.loopEnd);
    loopLength = 0;
    crossfadeLength = 0;

    // With a loop, endFrame is the last frame inside it: a loop from 1000 to 5000 gives endFrame
    // 4999 and loopLength 4000. Without one, endFrame is the exclusive bound that read stops at.
    // An empty or reversed loop is treated as no loop.
    if (zone.loop != 0 && zoneLoopEnd > zoneLoopStart)
    {
        startFrame = std::min (zoneLoopStart, start);
        endFrame = zoneLoopEnd - 1;
        loopStart = zoneLoopStart;
        loopLength = zoneLoopEnd - zoneLoopStart;

        // The crossfade takes frames before the loop start: no more than the chunk holds there.
        const int64_t length =
            std::min ({static_cast<int64_t> (zone.loopCrossfade), loopLength, loopStart - low});

        if (length > 0)
        {
            // Dividing by length + 1 keeps the weights off both 0 and 1: a crossfade of 3 frames
            // uses 0.25, 0.5 and 0.75.
            crossfadeLength = length;
            crossfadeStart = zoneLoopEnd - length;
            crossfadeCurve = static_cast<float> (clampNormalised (zone.crossfadeCurve / 100.0));
            crossfadeStep = static_cast<float> (1.0 / static_cast<double> (length + 1));
        }
    }
    else
    {
        startFrame = start;
        endFrame = limit (zone.end);
        loopStart = startFrame;
    }
}

// Folds a position into the loop. With a loop from 100 to 150, position 163 becomes 113, and
// reading backwards, 95 becomes 145. Going forwards, a position before the loop start is left
// alone so that the lead-in plays first. Both remainders are taken of non-negative numbers, as the
// guards ensure.
int64_t SampleOscReader::wrap (int64_t position, int direction) const noexcept
{
    if (loopLength <= 0)
        return position;

    const int64_t loopEnd = loopStart + loopLength;

    if (position >= loopEnd)
        return loopStart + (position - loopStart) % loopLength;

    if (direction < 0 && position < loopStart)
        return loopEnd - 1 - (loopStart - 1 - position) % loopLength;

    return position;
}

// Fills count interleaved frames in runs that are wholly audible or wholly silent, so callers get
// a full buffer even outside the zone. position is moved on by count frames and may be left one
// step past the loop, since wrapping happens at the start of the next run.
void SampleOscReader::read (float* destination, int count, int64_t& position, int direction) const noexcept
{
    direction = direction < 0 ? -1 : 1;
    // Exclusive upper bound of the audible frames in both cases.
    const int64_t limit = loopLength > 0 ? loopStart + loopLength : endFrame;
    // Reading backwards with a loop, the frames below the loop start are never reached.
    const int64_t lowest = loopLength > 0 && direction < 0 ? loopStart : startFrame;
    const auto stored = SampleReader::storedFrames (*chunk, *sample);
    int done = 0;

    while (done < count)
    {
        position = wrap (position, direction);
        const int64_t rest = count - done;
        int64_t run = rest;
        bool audible = false;

        if (direction > 0)
        {
            // Before the zone start the silence lasts just until the start. Past the limit, which
            // needs a voice without a loop, the rest of the request is silent.
            if (position < lowest)
                run = std::min (rest, lowest - position);
            else if (position < limit)
                run = std::min (rest, limit - position), audible = true;
        }
        else
        {
            // Position itself counts as a frame, hence the + 1: with limit 100 and position 102,
            // frames 102, 101 and 100 are silent and 99 is the first one heard.
            if (position >= limit)
                run = std::min (rest, position - limit + 1);
            else if (position >= lowest)
                run = std::min (rest, position - lowest + 1), audible = true;
        }

        float* out = destination + static_cast<int64_t> (done) * channels;
        const int frames = static_cast<int> (run);

        if (audible)
        {
            // The sign of the count carries the direction, so frame k of the run is position + k ×
            // direction, as the crossfade below relies on.
            readSampleFrames (stored, out, position, frames * direction, 1.0f, mapper, nullptr);

            if (crossfadeLength > 0)
            {
                for (int k = 0; k < frames; ++k)
                {
                    const int64_t frame = position + static_cast<int64_t> (k) * direction;

                    if (frame < crossfadeStart || frame >= limit)
                        continue;

                    // The frame as far before the loop start as this one lies before the loop end.
                    float before[2]{};
                    readSampleFrames (stored, before, frame - loopLength, 1, 1.0f, mapper, nullptr);
                    const float w = static_cast<float> (frame - crossfadeStart + 1) * crossfadeStep;
                    // The bend lifts both weights in the middle of the fade. At w = 0.5, a curve
                    // of 0 gives 0.5 and 0.5 (linear), while a curve of 1 adds 0.207 to each for
                    // 0.707 and 0.707 (equal power).
                    const float bend = 0.828427f * crossfadeCurve * w * (1.0f - w);

                    for (int c = 0; c < std::min (channels, 2); ++c)
                        out[k * channels + c] =
                            (1.0f - w + bend) * out[k * channels + c] + (w + bend) * before[c];
                }
            }
        }
        else
        {
            std::fill (out, out + static_cast<int64_t> (frames) * channels, 0.0f);
        }

        position += run * direction;
        done += frames;
    }
}

//==================================================================================================
/** Everything one voice of the module keeps, in the voice's scratch arena. */
struct FilterSampleOsc::VoiceData
{
    // A is the outgoing grain and B the incoming one. position is the next source frame to feed
    // in, the fraction between frames lives in the resampler's phase, and rateFactor is the
    // grain's random pitch.
    struct Grain
    {
        SampleOscResampler resampler;
        int64_t position = 0;
        int32_t direction = 1;
        double rateFactor = 1.0;
    };

    // Modulation sums by target, put back to their starting values after each processed block.
    float sums[numTargets]{};
    /** Where the "Mix" sum starts: the zone's gain. */
    float mixBase = 1.0f;
    /** The output level of the last block; -1 before the first. */
    float level = -1.0f;
    int32_t channels = 1;
    // Either the module's constant pitch or, with key tracking, the voice's live control value; it
    // is read anew in each block.
    const float* pitch = nullptr;
    /** Null when the voice found nothing to play: it only puts its sums back. */
    StreamChunk* chunk = nullptr;
    SampleOscReader reader;
    Grain a, b;
    /** Grain B has just started: it renders one frame more, whose first frame is dropped. */
    bool bJustStarted = false;
    bool grains = false;
    // Source frames per output frame at the recorded speed: a 44.1 kHz sample at 48 kHz gives
    // 0.91875.
    double unityRatio = 1.0;
    double baseRate = 1.0;
    double tempoFactor = 1.0 / 120.0;
    // Progress of the fade from A to B; reaching 1 ends A.
    double crossfade = 0.0;
    // Source frames the grain start has moved through the sample since the voice began.
    double travel = 0.0;
    double lastGrainStart = 0.0;
    // Waveform period used to align grains; 0 turns the alignment off.
    double period = 0.0;
    /** The position row with its modulation at the last block (for a meter). */
    double position = 0.0;
};

//==================================================================================================
const Param FilterSampleOsc::table[] = {
    moduleTypeRow ("FilterSampleOsc"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Mapping", nullptr, 1, 1, 9999, 0u, 1, PT::Integer, 0, nullptr, nullptr},
    {"Key Shift", nullptr, -128, 0, 128, 0u, 1, PT::Integer, 0, nullptr, nullptr},
    {"Tune", nullptr, -36, 0.5, 36, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    {"Keytrack", nullptr, 0, 1, 1, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Sample Pos", "%", 0, 0, 100, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Mix", "%", 0, 1, 100, ParameterFlags::Modulated, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Grain Mode", nullptr, 0, 0, 1, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Grain Size", "ms", 0.1, 0.75, 1000, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Sample Speed", "%", -200, 0.75, 200, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Tempo Track", nullptr, 0, 0, 1, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Random Pitch", "semi", 0, 0, 12, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Random Pos", "%", 0, 0, 100, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"De-Glitch", nullptr, 0, 0, 1, 0u, 1, PT::Integer, PK::Switch, "Off|Zone Tune", nullptr},
    {"Equal Power Fade", "%", 0, 0, 100, 0u, 1, PT::Real, 0, nullptr, nullptr},
    endOfParams,
};

FilterSampleOsc::FilterSampleOsc (void* owner) : VoiceFilterBase (owner)
{
    // One entry per table row, in the same order. The first three rows get no storage here, so a
    // row added to or moved in the table needs the same change in this list.
    void* const storage[] = {nullptr,     nullptr,      nullptr,    &mapping,   &keyShift,      &tune,
                             &keytrack,   &samplePos,   &mix,       &grainMode, &grainSize,     &sampleSpeed,
                             &tempoTrack, &randomPitch, &randomPos, &deGlitch,  &equalPowerFade};
    bindParameters (table, storage);
}

FilterSampleOsc::~FilterSampleOsc()
{
    freeTexts();
}

void FilterSampleOsc::prepare (EngineContext& engineContext, int, int, int) noexcept
{
    context = &engineContext;
    activeVoices = 0;
    // 0.1 ms in frames, 4.8 at 48 kHz, which matches the lower end of the "Grain Size" row.
    minimumGrain = static_cast<double> (engineContext.sampleRate) * 0.0001;
    grainScale = minimumGrain;
}

int32_t FilterSampleOsc::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (VoiceData));
}

// The pointer leads into the voice's own state and is null for a voice without state or an index
// outside the targets.
float* FilterSampleOsc::getModulationDestination (void* slotState, int32_t index) noexcept
{
    auto* state = static_cast<VoiceData*> (slotState);
    return state != nullptr && index >= 0 && index < numTargets ? &state->sums[index] : nullptr;
}

// The general reset comes first because it also writes the Mix entry, which must then start from
// the zone's gain.
void FilterSampleOsc::resetSums (VoiceData& state) noexcept
{
    resetModulationSums (table, state.sums);
    state.sums[mixTarget] = state.mixBase;
}

//==================================================================================================
void FilterSampleOsc::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    // Cleared before allocating, so that after a failed allocation the other methods see null and
    // do nothing.
    slotState = nullptr;
    void* memory = voice.allocate (static_cast<int32_t> (sizeof (VoiceData)));

    // Without room in the arena the voice plays on without the oscillator.
    if (memory == nullptr)
        return;

    auto& state = *new (memory) VoiceData();
    slotState = &state;
    // Counted before the early returns below: a voice that finds nothing to play still has state,
    // and endVoice counts it down again.
    ++activeVoices;
    state.pitch = &constantPitch;
    resetSums (state);

    // A "Mapping" below 1 names no mapping (the row counts from 1): the voice plays nothing from
    // the oscillator rather than reading before the instrument's list.
    auto* group = voice.group;
    auto* host = group != nullptr ? group->playHost : nullptr;

    if (mapping < 1 || host == nullptr || !(samplePeriod > 0.0f))
        return;

    auto* source = host->getMapping (mapping);

    if (source == nullptr)
        return;

    // Added in 64 bits so that a huge key shift cannot overflow before the clamp to 0..127.
    const int32_t key = static_cast<int32_t> (std::clamp<int64_t> (int64_t{voice.key} + keyShift, 0, 127));
    const auto velocity =
        static_cast<int32_t> (std::clamp<intptr_t> (voice.getInfo (VoiceInfo::velocityInfo), 0, 127));
    auto* zone = source->findZone (key, velocity);
    auto* sample = zone != nullptr ? zone->sample : nullptr;

    if (sample == nullptr || sample->channels < 1 || sample->channels > 2 || sample->frames <= 0)
        return;

    auto* chunk = sample->preloads;

    // The acquire load makes the frames written before the chunk was marked loaded visible to this
    // thread.
    if (chunk == nullptr || chunk->state.load (std::memory_order_acquire) != StreamChunk::loaded ||
        chunk->end <= chunk->start)
        return;

    // Held until endVoice. state.chunk is set together with it, so a non-null chunk means there is
    // one reference to release.
    chunk->refCount.fetch_add (1, std::memory_order_acq_rel);
    state.chunk = chunk;
    ++source->zoneStarts;
    // Packs a start counter above bit 16, the key from bit 8 and the velocity below. From 0, key
    // 60 at velocity 100 gives 65536 + 15360 + 100 = 80996, so a repeat of the same note still
    // changes the value.
    zone->lastPlayed = ((zone->lastPlayed >> 16) + 1) << 16 | static_cast<uint32_t> (key) << 8 |
                       static_cast<uint32_t> (velocity);
    state.channels = sample->channels;
    state.reader.init (*chunk, *sample, *zone,
                       sample->pool != nullptr ? &sample->pool->getServer() : nullptr);

    state.a.resampler.phase = 0.99;
    state.b.resampler.phase = 0.99;

    // The voice keeps rendering for the oscillator even when its own sample has ended.
    auto& controls = voice.getControlBlock (1);
    // Pitch is summed in octaves. renderBlock adds 6 × tune, which is 3 at the centre setting of
    // 0.5, and the - 3.0 cancels that. A tune of 0.75 therefore leaves 1.5 octaves, or 18
    // semitones.
    double offset = static_cast<double> (zone->tuneOctaves) - 3.0;

    if (keytrack != 0)
    {
        state.pitch = &controls.pitch;
        // A root key of 48 with no shift adds (0 - 48 + 60) / 12 = 1 octave. Without key tracking
        // the key shift affects only the choice of zone.
        offset += (static_cast<double> (keyShift) - zone->rootKey + 60.0) / 12.0;
    }

    state.unityRatio = static_cast<double> (samplePeriod) * static_cast<double> (sample->sampleRate);
    state.baseRate = std::exp2 (offset) * state.unityRatio;
    // resetSums has already run with the default base, so the current Mix sum has to be set as
    // well or the first block would miss the zone's gain.
    state.mixBase = zone->gain;
    state.sums[mixTarget] = zone->gain;
    state.grains = grainMode != 0;
    // Stored as a reciprocal so that multiplying by the current tempo gives the speed factor: 140
    // against an original 120 gives 1.167. An original tempo below 1 counts as 120.
    state.tempoFactor = zone->origTempo >= 1.0 ? 1.0 / zone->origTempo : 1.0 / 120.0;

    if (deGlitch != 0)
    {
        const double period = SampleOsc::deGlitchPeriod (sample->sampleRate, zone->rootKey, zone->tune);
        state.period = std::isfinite (period) && period > 0.0 ? period : 0.0;
    }

    if (!(minimumGrain > 0.0))
    {
        // Not prepared: the grain scale follows the voice's rate.
        minimumGrain = 0.0001 / static_cast<double> (samplePeriod);
        grainScale = minimumGrain;
    }
}

void FilterSampleOsc::endVoice (void* slotState) noexcept
{
    auto* state = static_cast<VoiceData*> (slotState);

    if (state == nullptr)
        return;

    if (state->chunk != nullptr)
        state->chunk->refCount.fetch_sub (1, std::memory_order_acq_rel);

    state->chunk = nullptr;
    // Held at 0 because prepare clears the count and a voice started before it may end afterwards.
    activeVoices = std::max (0, activeVoices - 1);

    if (activeVoices == 0 && meter != nullptr)
    {
        std::fill (std::begin (meterValues), std::end (meterValues), 0.0);
        showOnMeter (meterValues, 3);
    }
}

//==================================================================================================
void FilterSampleOsc::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                    int& channels) noexcept
{
    auto* state = static_cast<VoiceData*> (slotState);

    if (state == nullptr)
        return;

    if (bypass != 0 || state->chunk == nullptr)
    {
        // The sums are put back even when nothing is rendered, otherwise this block's modulation
        // would carry into the next.
        resetSums (*state);
        return;
    }

    frames = std::clamp (frames, 0, VoiceWorkBuffers::maxFrames);
    const bool stereoSample = state->channels == 2;
    // A mono voice takes a stereo sample by becoming stereo; its own signal stays on both sides.
    const bool raise = channels <= 1 && stereoSample;
    const bool monoVoice = channels <= 1 && !stereoSample;

    // Sums and controls are the same for all sub-blocks; only the voice's own playing state moves
    // on between them.
    for (int offset = 0; offset < frames; offset += maxBlock)
    {
        const int count = std::min (maxBlock, frames - offset);
        const float from = state->level;
        renderBlock (*state, count);
        const float to = state->level;
        // The ramp steps before each frame, so the last one lands exactly on the target: from 0.2
        // to 1.0 over 4 frames gives 0.4, 0.6, 0.8 and 1.0. The first block has no earlier level
        // and starts at its target without a fade.
        const float step = from < 0.0f ? 0.0f : (to - from) / static_cast<float> (count);
        float gain = from < 0.0f ? to : from;
        float* left = work.channels[0] + offset;
        float* right = work.channels[1] + offset;

        for (int i = 0; i < count; ++i)
        {
            gain += step;
            const float l = gain * grainALeft[i];
            const float r = stereoSample ? gain * grainARight[i] : l;

            if (monoVoice)
            {
                left[i] += l;
            }
            else if (raise)
            {
                // The right side is written first because it needs the left input before the
                // oscillator is added to it.
                right[i] = left[i] + r;
                left[i] += l;
            }
            else
            {
                left[i] += l;
                right[i] += r;
            }
        }
    }

    if (raise)
        channels = 2;

    // Must come after the last renderBlock, which reads the sums.
    resetSums (*state);

    // A meter shows the newest state once per render block.
    const uint32_t stamp = context != nullptr ? context->sampleClock.load (std::memory_order_relaxed) : 0u;

    // The stamp is shared by the module's voices, so the first one to get here in a render block
    // supplies the display.
    if (meter != nullptr && stamp != meterStamp)
    {
        meterStamp = stamp;
        const auto length = static_cast<double> (std::max (1, state->reader.sample->frames));
        meterValues[0] = std::clamp (static_cast<double> (state->a.position) / length, 0.0, 1.0);
        meterValues[1] = clampNormalised (state->position);
        meterValues[2] = state->level;
        showOnMeter (meterValues, 3);
    }
}

// The square law keeps the sign: a spread of 0.5 moves the position forward by up to 0.25, and
// -0.5 moves it back by up to 0.25. A spread of 0 draws no random number.
double FilterSampleOsc::randomisedPosition (const VoiceData& state, double position) const noexcept
{
    const double spread = randomPos + static_cast<double> (state.sums[randomPosTarget]);

    if (spread != 0.0)
        position += spread * std::abs (spread) * drawUnit();

    return position;
}

// Renders one block into the grain A buffers, which processVoice reads, and sets the level that it
// ramps to. Grain B's buffers are only mixed in here.
void FilterSampleOsc::renderBlock (VoiceData& state, int frames) noexcept
{
    const double ratio =
        limitRatio (std::exp2 (static_cast<double> (*state.pitch) + state.sums[tuneTarget] + 6.0 * tune) *
                    state.baseRate);
    const double position = samplePos + static_cast<double> (state.sums[samplePosTarget]);
    const float level = SampleOsc::levelTarget (static_cast<float> (mix) * state.sums[mixTarget]);
    state.position = position;

    // A negative level marks the first block, so this has to run before the level is stored below.
    // Both grains start on the same frame.
    if (state.level < 0.0f)
    {
        const auto first = SampleOsc::framePosition (randomisedPosition (state, position),
                                                     state.reader.startFrame, state.reader.endFrame);
        state.a.position = first;
        state.b.position = first;
        state.lastGrainStart = static_cast<double> (first);
    }

    state.level = level;

    // Without grains, only A runs and carries on from its own position, so the sample position and
    // its modulation matter only at the start.
    if (!state.grains)
    {
        readGrain (state, false, ratio, frames, 0);
        return;
    }

    const double speed = clampNormalised (sampleSpeed + static_cast<double> (state.sums[sampleSpeedTarget]));
    const double tempoFactor =
        tempoTrack != 0 && context != nullptr ? state.tempoFactor * context->tempo : 1.0;
    double travelStep = SampleOsc::grainStep (speed, state.unityRatio, tempoFactor);
    travelStep = std::isfinite (travelStep) ? travelStep : 0.0;
    // At least one frame, so that the crossfade step below stays finite and no larger than 1.
    const double grainFrames =
        std::max (1.0, SampleOsc::grainLength (grainSize + static_cast<double> (state.sums[grainSizeTarget]),
                                               grainScale, minimumGrain));
    const double phaseStep = 1.0 / grainFrames;
    const double equalPower = equalPowerFade > 0.0 ? std::min (equalPowerFade, 100.0) : 0.0;
    const bool stereo = state.channels == 2;

    for (int done = 0; done < frames;)
    {
        // Frames until the crossfade passes 1. With 100-frame grains at 0.25, this is floor(75) +
        // 1 = 76, which ends at 1.01. Cutting the block there lets each segment use one fixed pair
        // of grains.
        const double untilEnd = std::floor (grainFrames - state.crossfade * grainFrames) + 1.0;
        const int segment =
            static_cast<int> (std::clamp (untilEnd, 1.0, static_cast<double> (frames - done)));

        readGrain (state, false, ratio * state.a.rateFactor, segment, done);
        // A fresh B renders one frame more and is mixed from its second frame on, so its buffers
        // need room for one frame beyond the block.
        const int extra = state.bJustStarted ? 1 : 0;
        state.bJustStarted = false;
        readGrain (state, true, ratio * state.b.rateFactor, segment + extra, done);

        for (int i = done; i < done + segment; ++i)
        {
            float incoming = 0.0f, outgoing = 0.0f;
            SampleOsc::grainWeights (state.crossfade, equalPower, incoming, outgoing);
            grainALeft[i] = incoming * grainBLeft[i + extra] + outgoing * grainALeft[i];

            if (stereo)
                grainARight[i] = incoming * grainBRight[i + extra] + outgoing * grainARight[i];

            state.crossfade += phaseStep;
        }

        state.travel += segment * travelStep;
        done += segment;

        if (state.crossfade >= 1.0)
        {
            // Keeps the overshoot, 0.01 in the example above, so that grain timing does not drift.
            // B then becomes A with its resampler state intact and continues without a break, and
            // the B slot is free for the next grain.
            state.crossfade -= 1.0;
            state.a = state.b;
            planNextGrain (state, position, ratio, grainFrames);
        }
    }
}

// Reads the source frames one grain needs and resamples them into its buffers from index into.
// Returns the number of source frames consumed.
int FilterSampleOsc::readGrain (VoiceData& state, bool second, double ratio, int frames, int into) noexcept
{
    auto& grain = second ? state.b : state.a;
    // Limited again because the grain's random pitch was multiplied in after the first limit.
    ratio = limitRatio (ratio);
    // Source frames the resampler can reach: a ratio of 1.5 over 32 frames from phase 0.5 needs
    // floor(48.5) + 1 = 49.
    const int wanted = static_cast<int> (std::floor (ratio * frames + grain.resampler.phase)) + 1;
    const int count = std::clamp (wanted, 1, maxReadFrames);
    // A copy, because read moves it by all frames read while the grain may advance only by those
    // the resampler took; the rest are read again next time.
    int64_t position = grain.position;
    state.reader.read (readBuffer, count, position, grain.direction);

    const bool stereo = state.channels == 2;

    if (stereo)
    {
        for (int k = 0; k < count; ++k)
        {
            inputLeft[k] = readBuffer[2 * k];
            inputRight[k] = readBuffer[2 * k + 1];
        }
    }
    else
    {
        std::copy_n (readBuffer, count, inputLeft);
    }

    float* left = second ? grainBLeft : grainALeft;
    float* right = second ? grainBRight : grainARight;
    const int taken = grain.resampler.process (left + into, stereo ? right + into : nullptr, frames,
                                               inputLeft, stereo ? inputRight : nullptr, count, ratio);
    grain.position =
        state.reader.wrap (grain.position + static_cast<int64_t> (taken) * grain.direction, grain.direction);
    return taken;
}

// Sets up grain B after the old B has become A. Called with crossfade already reduced to its
// overshoot, which is used to place the start.
void FilterSampleOsc::planNextGrain (VoiceData& state, double position, double ratio,
                                     double grainFrames) noexcept
{
    const auto& reader = state.reader;
    const double h = state.crossfade;
    const double span = static_cast<double> (reader.endFrame - reader.startFrame);
    double target = span * clampNormalised (randomisedPosition (state, position)) +
                    static_cast<double> (reader.startFrame) + state.travel;
    target = std::clamp (target, -positionLimit, positionLimit);

    if (!(state.period > 0.0))
    {
        // The grain plays in the direction its start point travels. Moves of up to 10 frames leave
        // both the direction and the reference alone, so slow travel adds up: at 4 frames per
        // grain, the third grain is 12 away and updates them.
        const double moved = target - state.lastGrainStart;

        if (std::abs (moved) > 10.0)
        {
            state.lastGrainStart = target;
            state.b.direction = moved > 0.0 ? 1 : -1;
        }

        // Skips the source frames that belong to the part of the crossfade already passed.
        target += h * ratio * grainFrames;
    }
    else
    {
        const auto end = static_cast<double> (reader.endFrame);

        if (reader.loopLength > 0 && target > end)
        {
            const auto loop = static_cast<double> (reader.loopLength);
            // Removes whole loops until the target is at or below the end: with end 4999 and a
            // loop of 4000, target 10000 loses 2 loops and becomes 2000.
            target -= std::ceil ((target - end) / loop) * loop;
        }

        // Whole periods from where grain A plays keep the waveform's phase across the crossfade.
        target = SampleOsc::alignToPeriod (target, static_cast<double> (state.a.position), state.period);
        // The dropped first frame of B moves it on by about one ratio, so it starts that much
        // earlier to stay aligned.
        target -= ratio;
    }

    double phase = 0.0;

    if (state.b.direction > 0)
    {
        state.b.position = toPosition (target);
        phase = target - std::floor (target);
    }
    else
    {
        // A backward grain starts at the far end and plays down towards the target. It lives for
        // two crossfades, one in and one out: with 100-frame grains, ratio 1 and no overshoot, it
        // starts 200 frames above.
        target += 2.0 * grainFrames * ratio * (1.0 - h);
        state.b.position = toPosition (target);
        // Backwards, the fraction is counted downwards from the next frame up: target 10.25 gives
        // position 10 and phase 0.75.
        phase = 1.0 - (target - std::floor (target));
    }

    // Clears only the new grain's history; the outgoing one has its own copy.
    state.b.resampler.reset();
    state.b.resampler.phase = std::isfinite (phase) ? std::clamp (phase, 0.0, 1.0) : 0.0;

    const double spread = randomPitch + static_cast<double> (state.sums[randomPitchTarget]);
    // The squared spread is a range in octaves either way: 1 gives factors from 0.5 to 2, and 0.5
    // gives a quarter octave, or 3 semitones, up or down.
    state.b.rateFactor = spread > 0.0 ? std::exp2 (spread * spread * (2.0 * drawUnit() - 1.0)) : 1.0;
    state.bJustStarted = true;
}
} // namespace OndrelEngine
