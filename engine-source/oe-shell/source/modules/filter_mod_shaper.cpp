/*
 * Three per-voice modules that publish control values through the voice's setValue and leave the
 * audio buffers unchanged: a sample reader, a curve shaper and a level follower. The constructors
 * tie table rows to fields, startVoice fills the voice's slot state, and processVoice then runs
 * per block. It combines the rows with the sums in that state, publishes the result and resets the
 * sums for the next block. The reader and the shaper keep their running data per voice, while the
 * follower also shares a record of its last controller write between voices.
 */
#include <modules/filter_mod_shaper.h>

#include <engine/containers/container_host.h>
#include <engine/containers/group.h>
#include <engine/containers/mapping.h>
#include <engine/containers/zone.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/sample_frames.h>
#include <engine/stream_chunk.h>
#include <engine/streamed_sample.h>
#include <engine/voice/play_host.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;
using PF = ParameterFlags;

// The position of an entry is the number that reaches eventParameterIndex, so the list has to stay
// in step with the 0 to 7 range of the rows that use it.
constexpr const char* eventParameterItems = "Event Param 0|Event Param 1|Event Param 2|Event Param 3|Event "
                                            "Param 4|Event Param 5|Event Param 6|Event Param 7";

/** The voice's setValue index of event parameter `number`, held to the event's eight parameters:
    a number outside them would reach past the event or, at -1 and below, a MIDI controller. */
int32_t eventParameterIndex (int32_t number) noexcept
{
    // Parameter 0 becomes -1 and parameter 7 becomes -8. Limiting before the negation keeps the
    // result below zero, away from the controller numbers.
    return -1 - limitRowInteger (number, 0, 7);
}

/** The voice's level after its routings times 1.414, and for "Volume" also its group's gain. */
float scalingFactor (const Voice& voice, int32_t scaling) noexcept
{
    // Any other scaling number, "None" included, leaves the value unscaled.
    if (scaling != FilterEnvFollower::volumeScaling && scaling != FilterEnvFollower::preFadeScaling)
        return 1.0f;

    float factor = voice.controls.gain * 1.414f;

    // A voice without a group gets the same factor as with "Pre-Fade Vol".
    if (scaling == FilterEnvFollower::volumeScaling && voice.group != nullptr)
        factor *= voice.group->gain;

    return factor;
}

//==============================================================================
struct WaveformState
{
    float sums[2]; ///< Start Pos (added), Speed (a factor)
    // Kept here because processVoice receives only the slot state, not the voice.
    Voice* voice;
    /** Source frames per output frame, negative until the first block. */
    float speedFactor;
    // 1 or 2, copied from the sample; also the number of event parameters written per block.
    int32_t channels;
    // Set only once startVoice has found a zone with a playable sample; processVoice takes null as
    // nothing to read.
    const StreamedSample* sample;
    /** The frames the reader plays: first .. last, and the loop (length 0: none) it wraps into. */
    int32_t first, last, loopStart, loopLength;
    // In source frames with a fraction, held to 0 .. last + 1. The upper end is where an unlooped
    // sample comes to rest, and both reads give zeros there.
    double position;
};

struct ShaperState
{
    float sums[1]; ///< Input
    Voice* voice;
};

// The envelope and the two coefficients carry over from block to block; the coefficients are
// recomputed only when their time differs from the remembered one.
struct FollowerState
{
    float sums[3]; ///< Attack, Release, Dest (the input, a factor)
    Voice* voice;
    float lastAttack, lastRelease;
    float attackCoefficient, releaseCoefficient;
    float envelope;
};
} // namespace

//==============================================================================
const Param FilterModWaveform::table[] = {
    moduleTypeRow ("FilterModWaveform"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Mapping", nullptr, 1.0, 1.0, 9999.0, 0u, 1, PT::Integer, 0, nullptr, nullptr},
    {"Key", nullptr, -1.0, -1.0, 127.0, 0u, 1, PT::Integer, 0, "As Played", nullptr},
    {"Keytrack", nullptr, 0.0, 1.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Tempo Track", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Start Pos", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Speed", "%", 0.0, 0.5, 400.0, PF::Modulated, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    endOfParams,
};

FilterModWaveform::FilterModWaveform (void* owner) noexcept : RoutedFilter (owner)
{
    // Entries pair with the table's rows by position, so a row added, removed or moved in the
    // table needs the same change here.
    void* storage[] = {nullptr, nullptr, nullptr, &mapping, &key, &keytrack, &tempoTrack, &startPos, &speed};
    bindParameters (table, storage);
}

// Must name the struct that startVoice and processVoice use on the slot.
int32_t FilterModWaveform::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (WaveformState));
}

// Searches the sample's chunks for a loaded one that covers the frame and reads from it without
// waiting. Returns false if there is none, and the caller then uses zeros.
bool FilterModWaveform::readFrame (const StreamedSample& sample, int32_t frame, float* out) noexcept
{
    // The output holds two floats, hence the limit; a mono sample leaves the second at zero.
    const int channels = std::clamp (static_cast<int> (sample.channels), 1, 2);
    out[0] = out[1] = 0.0f;

    for (auto* chunk = sample.preloads; chunk != nullptr; chunk = chunk->nextInSample)
    {
        // The end is exclusive. The acquire load keeps the reads after it from moving ahead of the
        // check that the chunk is loaded.
        if (frame < chunk->start || frame >= chunk->end || chunk->data == nullptr ||
            chunk->state.load (std::memory_order_acquire) != StreamChunk::loaded)
            continue;

        // Held while reading, so that the streaming thread does not release the region under it.
        chunk->refCount.fetch_add (1, std::memory_order_acq_rel);
        StoredFrames stored;
        stored.data = chunk->data;
        stored.bytes = chunk->bytes;
        stored.firstFrame = chunk->start;
        stored.channels = channels;
        stored.format = sample.format;
        stored.isFloat = chunk->isFloat;
        stored.sample = &sample;
        const bool read = readSampleFrames (stored, out, frame, 1, 1.0f) == 1;
        // Runs whether or not the read succeeded, which is why the result waits in a variable: a
        // return before this line would leave the chunk held.
        chunk->refCount.fetch_sub (1, std::memory_order_acq_rel);
        return read;
    }

    return false;
}

// Finds the zone for the voice's key and velocity and fixes the frame range and rate. An early
// return leaves the sample unset, so the voice publishes nothing.
void FilterModWaveform::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    auto* state = startState<WaveformState> (slotState, voice);

    if (state == nullptr)
        return;

    state->voice = &voice;
    auto* host = voice.group != nullptr ? voice.group->playHost : nullptr;
    auto* source = host != nullptr ? host->getMapping (mapping) : nullptr;

    if (source == nullptr)
        return;

    // "As Played" (-1) looks one key below the played note, as the row has always done.
    const auto lookupKey =
        static_cast<int32_t> (std::clamp<int64_t> (static_cast<int64_t> (voice.key) + key, 0, 127));
    const auto velocity = static_cast<int32_t> (voice.getInfo (VoiceInfo::velocityInfo));
    auto* zone = source->findZone (lookupKey, velocity);
    const StreamedSample* sample = zone != nullptr ? zone->sample : nullptr;

    // With no frames, lastFrame below would be -1 and the clamps would have reversed bounds. More
    // than two channels would not fit the two-float buffers in processVoice.
    if (sample == nullptr || sample->frames <= 0 || sample->channels < 1 || sample->channels > 2)
        return;

    // Packs a play count above bit 16, the key in bits 8 to 15 and the velocity in the low 8 bits.
    // Starting from 0, key 60 at velocity 100 gives 65536 + 15360 + 100 = 80996. The count makes a
    // repeat of the same note give a different value.
    zone->lastPlayed = ((zone->lastPlayed >> 16) + 1) << 16 | static_cast<uint32_t> (lookupKey) << 8 |
                       static_cast<uint32_t> (std::clamp (velocity, 0, 255));
    state->sample = sample;
    state->channels = sample->channels;

    // The reader's frames: a loop plays from the earlier of "Loop Start" and "Start" to "Loop End"
    // and wraps into the loop; otherwise "Start" to "End". All within the sample.
    const int32_t lastFrame = sample->frames - 1;

    if (zone->loop != 0 && zone->loopEnd > zone->loopStart)
    {
        state->loopStart = std::clamp (zone->loopStart, 0, lastFrame);
        // The end is exclusive and at least one frame past the start, so the fmod calls in
        // processVoice never divide by zero. A loop from 100 to 500 has length 400 and last frame
        // 499.
        const int32_t loopEnd = std::clamp (zone->loopEnd, state->loopStart + 1, sample->frames);
        state->loopLength = loopEnd - state->loopStart;
        state->first = std::clamp (std::min (zone->loopStart, zone->start), 0, lastFrame);
        state->last = loopEnd - 1;
    }
    else
    {
        state->first = std::clamp (zone->start, 0, lastFrame);
        // "End" is exclusive too: 1000 makes 999 the last frame, and 0 or less means the whole
        // sample.
        state->last = std::clamp (zone->end > 0 ? zone->end - 1 : lastFrame, state->first, lastFrame);
    }

    // Source frames per output frame: a 48000 Hz sample in a 44100 Hz voice advances about 1.088
    // frames.
    double factor = static_cast<double> (sample->sampleRate) * samplePeriod;

    // The ratio uses the "Key" row and the zone's root key, not the played key. With root 60,
    // "Key" 0 gives exp2(0) = 1 and "Key" 12 gives 2, an octave up.
    if (keytrack != 0)
        factor *=
            std::exp2 ((limitRowInteger (key, -1, 127) - std::clamp (zone->rootKey, 0, 127) + 60) / 12.0);

    // The minus sign tells processVoice that the start position is still to be set, which it does
    // in the first block that isn't bypassed, using the "Start Pos" sum of that block.
    state->speedFactor = -static_cast<float> (factor);
}

void FilterModWaveform::processVoice (void* slotState, VoiceWorkBuffers&, int frames, int&) noexcept
{
    auto* state = static_cast<WaveformState*> (slotState);

    if (state == nullptr)
        return;

    if (bypass != 0 || state->sample == nullptr)
    {
        // Reset here as well, so that modulation arriving meanwhile does not carry over into a
        // later block.
        resetModulationSums (parameters, state->sums);
        return;
    }

    const double end = state->last + 1;

    if (state->speedFactor < 0.0f)
    {
        state->speedFactor = -state->speedFactor;
        // The sum is added before scaling to frames: 0.5 with last = 999 gives frame 500.
        const double start = (static_cast<double> (state->sums[0]) + clampNormalised (startPos)) * end;
        state->position = start >= 0.0 ? std::min (start, end) : 0.0; // NaN too
    }

    // Two frames from trunc(position), the second wrapped into the loop.
    auto frameAt = [state] (double position) -> int32_t
    {
        // With a loop at 100 of length 400, position 500 wraps to 100. Without a loop, a position
        // past the end becomes index last + 1, which the tests below reject.
        if (state->loopLength > 0 && position >= state->loopStart + state->loopLength)
            position = state->loopStart +
                       std::fmod (position - state->loopStart, static_cast<double> (state->loopLength));

        return positionToIndex (position, 0, state->last + 1);
    };

    float a[2], b[2];
    const int32_t firstFrame = frameAt (state->position);
    // At position 499.25 in that loop the second frame is 500, wrapped to 100, so interpolation
    // runs smoothly across the loop point.
    const int32_t secondFrame = frameAt (std::floor (state->position) + 1.0);
    const bool hasFirst = firstFrame <= state->last && readFrame (*state->sample, firstFrame, a);
    const bool hasSecond = secondFrame <= state->last && readFrame (*state->sample, secondFrame, b);

    // When the range test fails, readFrame is not called and the array is still uninitialised.
    if (!hasFirst)
        a[0] = a[1] = 0.0f;

    if (!hasSecond)
        b[0] = b[1] = 0.0f;

    const auto fraction = static_cast<float> (state->position - std::floor (state->position));

    // The first channel goes to event parameter 0 and the second to 1, each as one interpolated
    // value per block.
    for (int c = 0; c < state->channels; ++c)
        state->voice->setValue (-1 - c, a[c] + (b[c] - a[c]) * fraction);

    // Speed 0.5 is the sample's own rate; the position stays inside the loop, or at the end.
    const auto v = clampNormalised (speed);
    const double step =
        v * v * 4.0 * static_cast<double> (state->sums[1]) * state->speedFactor * std::max (frames, 0);
    // An infinite or NaN step counts as no movement; otherwise it would spoil the stored position
    // for the blocks that follow.
    double position = state->position + (std::isfinite (step) ? step : 0.0);

    if (state->loopLength > 0 && position >= state->loopStart + state->loopLength)
        position = state->loopStart +
                   std::fmod (position - state->loopStart, static_cast<double> (state->loopLength));

    // A negative speed sum moves backwards and stops at 0; it does not wrap to the loop's end.
    state->position = position >= 0.0 ? std::min (position, end) : 0.0;
    resetModulationSums (parameters, state->sums);
}

//==============================================================================
const Param FilterModShaper::table[] = {
    moduleTypeRow ("FilterModShaper"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Input", "%", -100.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    {"Curve", nullptr, 0.0, 0.0, 2.0, 0u, 1, PT::Integer, 0, "Lin|Log|Exp", nullptr},
    {"Output", nullptr, 0.0, 0.0, 7.0, 0u, 1, PT::Integer, PK::Decimals2, eventParameterItems, nullptr},
    endOfParams,
};

FilterModShaper::FilterModShaper (void* owner) noexcept : RoutedFilter (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &input, &curve, &output};
    bindParameters (table, storage);
}

int32_t FilterModShaper::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (ShaperState));
}

float FilterModShaper::shape (int32_t curveNumber, float x) noexcept
{
    switch (curveNumber)
    {
        // The limit 6.4e-7 is 1/1250 squared, where the formula reaches -1, so the curve joins the
        // constant without a jump. Zero, negative and NaN inputs also give -1 instead of reaching
        // the logarithm.
        case logarithmic:
            // 1/1250 maps to 0 and 1 to 1.
            return x > 6.4e-7f ? 1.0f + 0.14023478f * std::log (x) : -1.0f;
        // Maps 0 to 0, 1 to 9 and -1 to -0.9; the result is not limited.
        case exponential:
            return std::pow (10.0f, x) - 1.0f;
        default:
            return x;
    }
}

void FilterModShaper::startVoice (void*& slotState, Voice& voice, float) noexcept
{
    if (auto* state = startState<ShaperState> (slotState, voice))
        state->voice = &voice;
}

void FilterModShaper::processVoice (void* slotState, VoiceWorkBuffers&, int, int&) noexcept
{
    auto* state = static_cast<ShaperState*> (slotState);

    if (state == nullptr)
        return;

    if (bypass == 0)
    {
        // The row's 0 .. 1 becomes -1 .. 1 before the sum is added, so x can leave that range.
        // Input 0.75 with a sum of 0.25 gives 0.5 + 0.25 = 0.75.
        const float x = 2.0f * static_cast<float> (clampNormalised (input)) - 1.0f + state->sums[0];
        state->voice->setValue (eventParameterIndex (output), shape (curve, x));
    }

    // Cleared under bypass too, where nothing is published.
    state->sums[0] = 0.0f;
}

//==============================================================================
const Param FilterEnvFollower::table[] = {
    moduleTypeRow ("FilterEnvFollower"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Attack", "s", 0.01, 0.5, 1.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Release", "s", 0.1, 0.5, 10.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Mode", nullptr, 0.0, 0.0, 2.0, 0u, 1, PT::Integer, 0, "Peak|RMS|Mod Input", nullptr},
    {"Range", "dB", 0.0, 0.0, 100.0, 0u, 1, PT::Integer, 0, "Linear", nullptr},
    {"Dest", nullptr, 0.0, 0.0, 7.0, PF::Modulated | PF::ModulationDestination, 1, PT::Integer, 0,
     eventParameterItems, nullptr},
    {"Output CC", nullptr, 0.0, 0.0, 127.0, 0u, 1, PT::Integer, 0, "-", nullptr},
    {"Scaling", nullptr, 0.0, 0.0, 2.0, 0u, 1, PT::Integer, 0, "None|Volume|Pre-Fade Vol", nullptr},
    endOfParams,
};

namespace
{
/** The play edition's follower: the same rows without "Scaling" (it never scales). */
const std::array<Param, 10> playFollowerRows = []
{
    std::array<Param, 10> rows{};

    // Copies the nine rows before "Scaling", which therefore has to remain the last row of the
    // full table. That table is defined earlier in this file, so it is ready when this runs.
    for (size_t i = 0; i < 9; ++i)
        rows[i] = FilterEnvFollower::table[i];

    rows[9] = endOfParams;
    return rows;
}();
} // namespace

const Param* FilterEnvFollower::getTable() noexcept
{
    return getEdition() == Edition::play ? playFollowerRows.data() : table;
}

FilterEnvFollower::FilterEnvFollower (void* owner) noexcept : RoutedFilter (owner)
{
    // Ordered like the full table; the last entry has no row in the play edition.
    void* storage[] = {nullptr, nullptr, nullptr, &attack,   &release,
                       &mode,   &range,  &dest,   &outputCc, &scaling};
    bindParameters (getTable(), storage);
}

int32_t FilterEnvFollower::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (FollowerState));
}

// exp(base - 6.7t) is a rate per second, turned into the share of the remaining distance covered
// per sample. An attack of 0.5 gives exp(4.45), about 86 per second, or roughly 0.00194 per sample
// at 44100 Hz. The period must be negative, or the result would be too.
float FilterEnvFollower::timeCoefficient (float t, float base, float negativeSamplePeriod) noexcept
{
    return 1.0f - std::exp (std::exp (base - 6.7f * t) * negativeSamplePeriod);
}

void FilterEnvFollower::prepare (EngineContext& engineContext, int, int, int) noexcept
{
    context = &engineContext;
}

void FilterEnvFollower::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    negativePeriod = -samplePeriod;

    // Looked up once and kept for later voices; while it is null, each voice start with a group
    // tries again.
    if (controllerValues == nullptr && voice.group != nullptr)
        if (auto* host = findContainerHost (voice.group))
            controllerValues = host->getControllerValues (-1);

    if (auto* state = startState<FollowerState> (slotState, voice))
    {
        state->voice = &voice;
        // Far outside the normal range of either time, so the first followed block finds a
        // difference and computes both coefficients.
        state->lastAttack = state->lastRelease = 9999.9f;
    }
}

void FilterEnvFollower::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                      int& channels) noexcept
{
    auto* state = static_cast<FollowerState*> (slotState);

    if (state == nullptr)
        return;

    if (bypass != 0)
    {
        // The envelope rises from zero again once bypass ends.
        state->envelope = 0.0f;
        resetModulationSums (parameters, state->sums);
        return;
    }

    const float input = state->sums[2];
    float a = 0.0f;

    if (mode == modInputMode)
    {
        // The routed input alone is published here: the audio, the times and "Range" play no part,
        // and the envelope stays as it was.
        a = input * scalingFactor (*state->voice, scaling);
    }
    else
    {
        const float attackTime = static_cast<float> (attack) + state->sums[0];
        const float releaseTime = static_cast<float> (release) + state->sums[1];

        if (attackTime != state->lastAttack)
        {
            state->lastAttack = attackTime;
            state->attackCoefficient = timeCoefficient (attackTime, 7.8f, negativePeriod);
        }

        if (releaseTime != state->lastRelease)
        {
            state->lastRelease = releaseTime;
            state->releaseCoefficient = timeCoefficient (releaseTime, 5.5f, negativePeriod);
        }

        const float n = static_cast<float> (std::max (frames, 0));
        // The envelope moves once per block, so the per-sample share is multiplied by the frame
        // count. At 0.00194, 64 frames give about 0.124, while 1024 would give 1.99; the limit of
        // 1 keeps the envelope from overshooting the level.
        const float attackStep = std::min (n * state->attackCoefficient, 1.0f);
        const float releaseStep = std::min (n * state->releaseCoefficient, 1.0f);
        const int k = std::clamp (channels, 1, VoiceWorkBuffers::maxChannels);
        float level = 0.0f;

        // An empty block takes the peak branch, as the mean below would divide by zero.
        if (mode == rmsMode && frames > 0)
        {
            double squares = 1.0e-8;

            for (int c = 0; c < k; ++c)
                for (int i = 0; i < frames; ++i)
                    squares += static_cast<double> (work.channels[c][i]) * work.channels[c][i];

            // The factor brings a full-scale sine, whose RMS is about 0.707, to nearly 1, in line
            // with its peak reading.
            level = static_cast<float> (std::sqrt (squares / (static_cast<double> (frames) * k)) * 1.414);
        }
        else
        {
            level = 1.0e-8f;

            for (int c = 0; c < k; ++c)
                for (int i = 0; i < frames; ++i)
                    level = std::max (level, std::abs (work.channels[c][i]));
        }

        state->envelope += (level - state->envelope) * (level > state->envelope ? attackStep : releaseStep);
        // Input and scaling apply after the envelope, so their changes are not smoothed. With
        // "Range" 60, a value of 0.1 (-20 dB) becomes 1 - 20/60, about 0.67, and anything at or
        // below -60 dB becomes 0. "Range" 0 keeps the linear value.
        a = state->envelope * input * scalingFactor (*state->voice, scaling);

        // -Range dB .. 0 dB of the level become 0 .. 1; a routed input is taken as it is.
        if (const int32_t r = limitRowInteger (range, 0, 100); r != 0)
            a = std::max (0.0f, 1.0f + 8.685833f * std::log (a) / static_cast<float> (r));
    }

    resetModulationSums (parameters, state->sums);
    // The event parameter gets the value unlimited; only the controller's copy is held to -1 .. 1.
    state->voice->setValue (eventParameterIndex (dest), a);

    // A controller beyond 127 would be the pitch bend or the aftertouch.
    const int32_t controller = limitRowInteger (outputCc, 0, 127);

    if (controller == 0)
        return;

    const float d = std::clamp (a, -1.0f, 1.0f);
    // Identifies the block, so that voices writing in the same block can be told from those of an
    // earlier one.
    const uint32_t clock = context != nullptr ? context->sampleClock.load (std::memory_order_relaxed) : 0u;

    // The first voice of a block writes; the others only when louder, so the loudest wins.
    const float current = controllerValues != nullptr ? controllerValues[controller] : lastWrittenValue;

    // If voices give 0.4, 0.3 and 0.7 at one clock value, the first writes, the second is skipped
    // and the third replaces it. These fields belong to the module, not the voice, which is what
    // makes the comparison work. Without a controller table the module's own last value is
    // compared.
    if (!hasWritten || clock != lastWriteClock || !(d < current))
    {
        hasWritten = true;
        lastWriteClock = clock;
        lastWrittenValue = d;
        state->voice->setValue (controller, d);
    }
}

} // namespace OndrelEngine
