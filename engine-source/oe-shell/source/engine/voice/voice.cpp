#include <engine/voice/voice.h>

#include <engine/audio_bus.h>
#include <engine/containers/container_support.h>
#include <engine/containers/group.h>
#include <engine/containers/mod_routing.h>
#include <engine/containers/zone.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/filter.h>
#include <engine/random.h>
#include <engine/sample_pool.h>
#include <engine/script_runtime.h>
#include <engine/stream_server.h>
#include <engine/streamed_sample.h>
#include <engine/voice/play_host.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OndrelEngine
{
namespace
{
constexpr float centreFactor = 0.70710677f;
/** ln 2 / 1200: cents to the exponent of e. */
constexpr double centsToExponent = 0.0005776226504666211;
constexpr float silence = 1e-6f;
/** The first instrument version with loop crossfades. */
constexpr int32_t crossfadeVersion = 2 << 24 | 0 << 16 | 4;

enum LoopFollowsStart : int32_t
{
    loopFollowsOff = 0,
    loopFollowsOn,
    loopFollowsQuantized,
    loopFollowsQuantPhase
};

/** The factor of a key or velocity fade at value inside [low, high] with fades lowFade and
    highFade, or 1 outside both fades. */
float fadeFactor (int32_t value, int32_t low, int32_t high, int32_t lowFade, int32_t highFade, float curve,
                  bool& applies) noexcept
{
    applies = false;

    // The zone's rows are stored as a state text gave them: as counts and corners they are
    // limited to the keyboard here.
    lowFade = limitRowInteger (lowFade, 0, 127);
    highFade = limitRowInteger (highFade, 0, 127);
    low = limitRowInteger (low, 0, 127);
    high = limitRowInteger (high, 0, 127);

    if (lowFade == 0 && highFade == 0)
        return 1.0f;

    float w = 1.0f;

    if (lowFade != 0 && value < low + lowFade)
    {
        w = static_cast<float> (value - low + 1) / static_cast<float> (lowFade + 1);
        applies = true;
    }
    else if (highFade != 0 && value > high - highFade)
    {
        w = static_cast<float> (high - value + 1) / static_cast<float> (highFade + 1);
        applies = true;
    }

    return applies ? w * curve * (w - 1.0f) + w : 1.0f;
}

/** The children of a module's "ModRoutings" list, or none. */
struct ChildRange
{
    Module* const* items = nullptr;
    int32_t count = 0;
};

ChildRange findRoutings (const Module& module) noexcept
{
    for (int32_t row = 0; row < module.parameterCount; ++row)
    {
        const auto& param = module.parameters[row];

        if (param.type == ParameterType::ModuleRef && param.name != nullptr &&
            std::strcmp (param.name, "ModRoutings") == 0 && module.values != nullptr)
            return {static_cast<Module* const*> (module.values[row].values), module.values[row].count};
    }

    return {};
}

StreamChunk* findChunkHolding (const StreamedSample& sample, int32_t frame) noexcept
{
    for (auto* chunk = sample.preloads; chunk != nullptr; chunk = chunk->nextInSample)
        if (chunk->start <= frame && frame < chunk->end)
            return chunk;

    return nullptr;
}

bool isLoaded (const StreamChunk& chunk) noexcept
{
    return chunk.state.load (std::memory_order_acquire) == StreamChunk::loaded;
}

/** Where a routing of the group's own list goes, by its "Dest" and "Custom Dest". */
struct GroupTarget
{
    enum Kind
    {
        voiceValue,
        sourceInput,
        filterParameter,
        spare
    };

    Kind kind = spare;
    /** The voice value (0 gain .. 3 start modulation), or the 0-based source or filter. */
    int32_t index = 0;
    /** The input or the parameter number. */
    int32_t entry = 0;
};

GroupTarget classify (const ModRouting& routing) noexcept
{
    if (routing.dest >= 0 && routing.dest < ModRouting::customDest)
        return {GroupTarget::voiceValue, routing.dest, 0};

    const int32_t code = routing.customDestCode;
    const int32_t position = (code >> 8) & 0xff;
    const int32_t entry = code & 0xff;

    if ((code & 0x80000) != 0 && position > 0)
        return {GroupTarget::sourceInput, position - 1, entry};

    if ((code & 0x80000) == 0 && position > 0)
        return {GroupTarget::filterParameter, position - 1, entry};

    if (position == 0 && entry >= 1 && entry <= 4)
        return {GroupTarget::voiceValue, entry - 1, 0};

    return {};
}

/** A group routing's code reaches the entries 0..8 of a source. */
constexpr int32_t groupSourceEntries = 9;

bool multipliesByCode (const ModRouting& routing) noexcept
{
    return routing.dest == ModRouting::customDest && (routing.customDestCode & 0x40000) != 0;
}
} // namespace

//==================================================================================================
float* const* VoiceWorkBuffers::pointers() noexcept
{
    for (int i = 0; i < maxChannels; ++i)
        channelPointers[i] = channels[i];

    return channelPointers;
}

Voice::~Voice() = default;

EngineContext* Voice::getContext() const noexcept
{
    return group != nullptr ? group->context : nullptr;
}

float Voice::getSampleRate() const noexcept
{
    auto* context = getContext();
    return context != nullptr ? context->sampleRate : 44100.0f;
}

uint32_t Voice::getClock() const noexcept
{
    auto* context = getContext();
    return context != nullptr ? context->sampleClock.load (std::memory_order_relaxed) : 0;
}

float Voice::releaseTimerAt (uint32_t clock) const noexcept
{
    if (group == nullptr || group->releaseTimer <= 0.0 || event == nullptr)
        return 0.0f;

    const double held = static_cast<double> (clock - event->noteOnClock) / getSampleRate();
    const double x = held * group->releaseTimerReciprocal;
    return x < 1.0 ? static_cast<float> (1.0 - x) : 0.0f;
}

//==================================================================================================
void Voice::start (ScriptEvent& note, Zone& playedZone, bool releaseTriggered) noexcept
{
    // 1. The event's voice list and the plain state.
    nextOfEvent = note.voices;
    note.voices = this;
    event = &note;
    zone = &playedZone;
    key = std::clamp (note.note, 0, 127);
    state = playing;
    reader.startDelay = note.startDelayFrames;
    reader.quality = group != nullptr ? std::clamp (group->quality, 0, 6) : SampleReaderState::lagrange;
    reader.loopChunk = nullptr;
    reader.chunk = nullptr;
    reader.nextChunk = nullptr;
    ampEnvelope = nullptr;
    releasePending = false;
    freezeOnRelease = false;
    modSourceCount = 0;
    routingCount = 0;
    firstPlainRouting = 0;
    stretch = nullptr;
    stretchOutput = nullptr;
    stretchFrames = 0;

    // 2. Without a sample nothing sounds, and the first render ends the voice.
    sample = playedZone.sample;
    filterCount = 0;

    if (sample == nullptr)
    {
        controls.crossfadeGain = 0.0f;
        controls.gain = 0.0f;
        return;
    }

    // 3.
    reader.inverseLength = sample->frames > 0 ? 1.0f / static_cast<float> (sample->frames) : 0.0f;
    reader.channels = std::max (1, static_cast<int32_t> (sample->channels));
    reader.outChannels = std::min (reader.channels, SampleReaderState::maxChannels);
    reader.streamServer = sample->pool != nullptr ? &sample->pool->getServer() : nullptr;

    // 4. Fades: a fade-in starts at minus its rate, so the first update lands on 0.
    fadeRate = note.fadeInStep;
    isDying = note.dying;
    hasSounded = false;
    fadeInApplied = false;
    fadeLevel = note.fadeInStep <= 0.0f ? 1.0f : -note.fadeInStep;
    generating = false;
    controls.age = 0.0f;
    centreGain = leftGain = rightGain = 0.0f;
    centreStep = leftStep = rightStep = 0.0f;
    arenaUsed = 0;

    // 5. Built-in source values.
    controls.keyValue = static_cast<float> (key - 60) * 0.083333336f;
    controls.velocityValue = static_cast<float> (note.value - 1) * 0.007936508f;
    controls.releaseVelocityValue = 0.0f;
    controls.releaseTimerValue = releaseTriggered ? releaseTimerAt (getClock()) : 0.0f;
    controls.glideValue = std::isfinite (note.glide) ? note.glide : 0.0f;

    // 6. The increment at the zone's pitch.
    // "Tracking" as stored may be anything; the increment stays finite within the row's range.
    const double tracking = group != nullptr ? limitRowReal (group->tracking, -200.0, 200.0, 100.0) : 100.0;
    auto* context = getContext();
    const double period = context != nullptr ? context->samplePeriod : 1.0 / 44100.0;
    controls.baseIncrement = static_cast<float> (
        std::exp (static_cast<double> (key - limitRowInteger (playedZone.rootKey, 0, 127)) * tracking *
                  centsToExponent) *
        static_cast<double> (sample->sampleRate) * period);

    // 7.
    reader.reverse = (playedZone.reverse != 0) != note.reverse;

    // 8. Key and velocity crossfades.
    bool keyFade = false;
    bool velocityFade = false;
    const float keyFactor = fadeFactor (key, playedZone.lowKey, playedZone.highKey, playedZone.lowKeyFade,
                                        playedZone.highKeyFade, playedZone.fadeCurveFactor, keyFade);
    const float velocityFactor =
        fadeFactor (note.value, playedZone.lowVel, playedZone.highVel, playedZone.lowVelFade,
                    playedZone.highVelFade, playedZone.fadeCurveFactor, velocityFade);
    controls.crossfadeGain = keyFactor * velocityFactor * centreFactor;

    // 9.
    setupModulation (releaseTriggered);

    // 10. Start offset.
    const int32_t modRange = playedZone.startModRange;
    const int32_t follows = group != nullptr ? group->loopFollowsStart : loopFollowsOff;
    int32_t offset = 0;

    if (follows == loopFollowsOff)
    {
        // The loop stays where the zone has it.
        loopBounds();
        const double wanted =
            static_cast<double> (note.startOffset) * static_cast<double> (sample->sampleRate) +
            static_cast<double> (modRange) * static_cast<double> (controls.startModulation);
        offset = static_cast<int32_t> (
            std::clamp (wanted, -static_cast<double> (modRange), static_cast<double> (modRange)));
    }
    else
    {
        offset = loopBounds();

        if (follows == loopFollowsQuantPhase && reader.loopEnd - offset > 0)
        {
            const auto draw = getEdition() == Edition::play ? static_cast<uint32_t> (drawRandom15())
                                                            : drawEngineRandom() & 0x7fffffffu;
            offset += static_cast<int32_t> (draw % static_cast<uint32_t> (reader.loopEnd - offset));
        }
    }

    // 11. The first frame.
    if (!reader.reverse)
    {
        int64_t position = static_cast<int64_t> (playedZone.start) + offset;

        if (playedZone.loop != 0 && position >= playedZone.loopEnd &&
            playedZone.loopStart < playedZone.loopEnd)
            position = playedZone.loopStart +
                       (position - playedZone.loopStart) % (playedZone.loopEnd - playedZone.loopStart);

        reader.position = static_cast<int32_t> (std::max<int64_t> (position, 0));
    }
    else
    {
        const int64_t position = static_cast<int64_t> (playedZone.end) - offset - 1;
        reader.position = static_cast<int32_t> (std::min<int64_t> (position, sample->frames - 1));
    }

    // 12. The chunk holding the loop start, for the loop crossfade.
    const int32_t version = group != nullptr && group->playHost != nullptr
                                ? group->playHost->getInstrumentVersion()
                                : crossfadeVersion;

    if (getEdition() != Edition::play && version >= crossfadeVersion && !reader.reverse &&
        playedZone.loop != 0 && playedZone.loopCrossfade > 0)
    {
        for (auto* chunk = sample->preloads; chunk != nullptr; chunk = chunk->nextInSample)
        {
            if (chunk->start < playedZone.loopStart && playedZone.loopStart <= chunk->end)
            {
                chunk->refCount.fetch_add (1, std::memory_order_acq_rel);
                reader.loopChunk = chunk;
                break;
            }
        }
    }

    // 13.
    reader.durationLeft =
        note.duration > 0.0f ? static_cast<int32_t> (static_cast<double> (note.duration) * sample->sampleRate)
                             : 0;
    reader.phase = 0.0f;
    reader.fill = SampleReaderState::emptyFill;

    for (int c = 0; c < reader.outChannels; ++c)
        reader.emphasis[c] = 0.0f;

    stretchOutput = nullptr;
    stretchFrames = 0;

    // 14. The first chunk, or a request for the whole sample when none is in memory. The pool
    // may have learnt of the sample since the zone was bound.
    playedZone.refreshStatus();

    if (auto* chunk = findChunkHolding (*sample, reader.position))
    {
        if (isLoaded (*chunk))
        {
            reader.chunk = chunk;
            SampleReader::beginReading (*this);
        }
    }
    else if (sample->frames > 0 && playedZone.status != 0)
    {
        auto& descriptor = reader.descriptors[reader.descriptorToggle];

        // A descriptor the server has not passed yet keeps its fields: the request waits for the
        // zone's next voice.
        if (!playedZone.askedForData && reader.streamServer != nullptr &&
            !descriptor.queued.load (std::memory_order_acquire))
        {
            reader.descriptorToggle ^= 1;
            descriptor.sample = sample;
            descriptor.start = 0;
            descriptor.end = sample->frames;
            descriptor.state.store (StreamChunk::wholeSampleRequest, std::memory_order_release);
            playedZone.askedForData = reader.streamServer->queueRequest (&descriptor);
        }

        reader.startDelay = -1;
    }

    // 15.
    if (reader.quality >= SampleReaderState::lagrange)
        SampleReader::primeInterpolator (*this);
    else if (reader.quality == SampleReaderState::high)
        std::memset (reader.halfBand, 0, sizeof (reader.halfBand));
}

bool Voice::startRouting (const ModRouting& routing, float* destination, float blockTime,
                          bool multiply) noexcept
{
    // Routings past the voice's 64 states, and those without a destination, are left out.
    if (routingCount >= maxRoutings || destination == nullptr)
        return false;

    auto& slot = routingSlots[routingCount++];
    slot.start (routing, *this, destination, blockTime, multiply);

    if (routing.freezeInRelease != 0)
        freezeOnRelease = true;

    return true;
}

void Voice::setupModulation (bool releaseTriggered) noexcept
{
    auto* context = getContext();
    // The routings are applied once per block of 64 frames; their smoothing counts in that time.
    const float blockTime = static_cast<float> (EngineContext::engineBlockSize) *
                            (context != nullptr ? context->samplePeriod : 1.0f / 44100.0f);
    float* voiceValues[] = {&controls.gain, &controls.pan, &controls.pitch, &controls.startModulation};

    // 1.
    routingCount = 0;
    intensityRoutingCount = 0;
    firstPlainRouting = 0;
    freezeOnRelease = false;
    ampEnvelope = nullptr;

    // 2. The sources, at most 16, in their order.
    const int32_t sourceCount = group != nullptr ? std::min (group->modSources.size(), maxModSources) : 0;
    modSourceCount = sourceCount;

    for (int32_t i = 0; i < maxModSources; ++i)
        modSlots[i] = ModSourceVoiceState{};

    for (int32_t i = 0; i < sourceCount; ++i)
    {
        auto& slot = modSlots[i];

        if (auto* source = dynamic_cast<ModSource*> (group->modSources[i]);
            source != nullptr && context != nullptr)
            slot.start (*source, *context);

        slot.ignoreSustain = event->noSustain;
        slot.released = releaseTriggered;
    }

    // Each source's own routings whose "Dest" entry is 0 ("Intensity": its output) or not.
    auto startSourceRoutings = [&] (bool intensity)
    {
        for (int32_t i = 0; i < sourceCount; ++i)
        {
            const auto routings = findRoutings (*group->modSources[i]);

            for (int32_t r = 0; r < routings.count; ++r)
            {
                auto* routing = dynamic_cast<const ModRouting*> (routings.items[r]);

                if (routing != nullptr && (routing->dest == 0) == intensity &&
                    startRouting (*routing, modSlots[i].getDestination (routing->dest), blockTime))
                    routingSlots[routingCount - 1].apply();
            }
        }
    };

    const int32_t groupRoutings = group != nullptr ? group->modRoutings.size() : 0;

    auto groupRouting = [&] (int32_t r) { return dynamic_cast<const ModRouting*> (group->modRoutings[r]); };

    // 3a. The intensities, applied at once.
    startSourceRoutings (true);
    intensityRoutingCount = routingCount;

    // 3b. The group's routings onto a source (its output, entry 0, or one of its inputs), when
    // the code names a started source and one of its nine entries; applied at once.
    for (int32_t r = 0; r < groupRoutings; ++r)
    {
        auto* routing = groupRouting (r);

        if (routing == nullptr)
            continue;

        const auto target = classify (*routing);

        if (target.kind == GroupTarget::sourceInput && target.index < sourceCount &&
            target.entry < groupSourceEntries &&
            startRouting (*routing, modSlots[target.index].getDestination (target.entry), blockTime,
                          multipliesByCode (*routing)))
            routingSlots[routingCount - 1].apply();
    }

    // 3c. The sources' routings onto their inputs, applied at once; then every source takes its
    // starting point with those inputs (a velocity onto an attack time shapes the first segment,
    // another source onto a rate counts from the first block).
    startSourceRoutings (false);

    for (int32_t i = 0; i < sourceCount; ++i)
        if (modSlots[i].source != nullptr)
            modSlots[i].begin();

    // 3d. The intensities again, onto the starting outputs.
    for (int32_t r = 0; r < intensityRoutingCount; ++r)
        routingSlots[r].apply();

    // 3e. The group's routings onto the voice's own values; a "Custom" one without a code the
    // voice reads writes where nothing reads.
    firstPlainRouting = routingCount;

    for (int32_t r = 0; r < groupRoutings; ++r)
    {
        auto* routing = groupRouting (r);

        if (routing == nullptr)
            continue;

        const auto target = classify (*routing);

        if (target.kind == GroupTarget::voiceValue)
            startRouting (*routing, voiceValues[target.index], blockTime, multipliesByCode (*routing));
        else if (target.kind == GroupTarget::spare)
            startRouting (*routing, &spareValue, blockTime);
    }

    // 3f. A first update; the gains start at their targets.
    updateModulation (0);
    centreGain = centreTarget;
    leftGain = leftTarget;
    rightGain = rightTarget;
    centreStep = leftStep = rightStep = 0.0f;

    // 3g. The voice-level modules and their own routings, onto their modulation targets.
    const int32_t filters = group != nullptr ? std::min (group->filters.size(), maxFilters) : 0;
    const float period = context != nullptr ? context->samplePeriod : 1.0f / 44100.0f;

    auto targetsOf = [&] (int32_t filter)
    { return filter < Group::maxVoiceModules ? group->modulationTargets[filter] : 0; };

    for (int32_t i = 0; i < filters; ++i)
    {
        auto& slot = filterSlots[i];
        slot.filter = dynamic_cast<Filter*> (group->filters[i]);
        slot.state = nullptr;
        filterCount = i + 1;

        if (slot.filter == nullptr)
            continue;

        slot.filter->startVoice (slot.state, *this, period);

        const auto routings = findRoutings (*slot.filter);

        for (int32_t r = 0; r < routings.count; ++r)
        {
            auto* routing = dynamic_cast<const ModRouting*> (routings.items[r]);

            if (routing != nullptr && routing->dest >= 0 && routing->dest < targetsOf (i))
                startRouting (*routing, slot.filter->getModulationDestination (slot.state, routing->dest),
                              blockTime);
        }
    }

    // 3h. The group's routings onto a module's target, when the code names a module the voice
    // runs and one of its targets.
    for (int32_t r = 0; r < groupRoutings; ++r)
    {
        auto* routing = groupRouting (r);

        if (routing == nullptr)
            continue;

        const auto target = classify (*routing);

        if (target.kind != GroupTarget::filterParameter || target.index >= filterCount)
            continue;

        auto& slot = filterSlots[target.index];

        if (slot.filter != nullptr && target.entry < targetsOf (target.index))
            startRouting (*routing, slot.filter->getModulationDestination (slot.state, target.entry),
                          blockTime, multipliesByCode (*routing));
    }

    // Every routing of the "Glide" source starts at the pitch offset to the note glided from;
    // from the first block on the source reads 0, so each routing carries the pitch over to
    // this note at its own "Smooth" time (the longest smoothing holds the offset).
    controls.glideValue = 0.0f;
}

//==================================================================================================
int32_t Voice::loopBounds() noexcept
{
    const int32_t follows = group != nullptr ? group->loopFollowsStart : loopFollowsOff;
    const int32_t loopStart = zone != nullptr ? zone->loopStart : 0;
    const int32_t loopEndRow = zone != nullptr ? zone->loopEnd : 0;
    const double modRange = zone != nullptr ? zone->startModRange : 0;

    if (follows == loopFollowsOff)
    {
        reader.loopEnd = loopEndRow;
        return loopStart;
    }

    const int32_t loopLength = loopEndRow - loopStart;
    int64_t bound = 0;

    if (follows == loopFollowsOn)
    {
        bound = static_cast<int64_t> (modRange * static_cast<double> (controls.startModulation));
    }
    else if (loopLength > 0)
    {
        // A loop without length cannot be quantised to: the start stays at the sample's start.
        bound = static_cast<int64_t> (loopLength) *
                static_cast<int64_t> (modRange / loopLength * static_cast<double> (controls.startModulation));
    }

    const int32_t result = static_cast<int32_t> (std::clamp<int64_t> (bound, 0, std::max (loopStart, 0)));
    reader.loopEnd = result + loopLength;
    return result;
}

void Voice::updateModulation (int frames) noexcept
{
    if (event == nullptr)
        return;

    auto* context = getContext();
    const double period = context != nullptr ? context->samplePeriod : 1.0 / 44100.0;
    const double beatsPerFrame = context != nullptr ? context->beatsPerSample : 0.0;

    // 1.
    const double seconds = frames * period;
    controls.age += static_cast<float> (seconds);

    for (int32_t i = 0; i < modSourceCount; ++i)
        if (modSlots[i].source != nullptr)
            modSlots[i].advance (seconds, frames * beatsPerFrame);

    // 2.
    const float zoneGain = zone != nullptr ? zone->gain : 1.0f;
    const float zonePan = zone != nullptr ? zone->panOffset : 0.0f;
    controls.gain = zoneGain * event->volume * controls.crossfadeGain;
    controls.pan = (group != nullptr ? group->getPanModulation() : 0.5f) + zonePan + event->pan;
    controls.pitch =
        (group != nullptr ? group->getTuneModulation() + static_cast<float> (group->tuneOctaves) : 0.0f) +
        controls.keyValue + event->tune;
    controls.startModulation = group != nullptr ? group->getSampleStartModulation() : 0.0f;

    // 3. A release moves the sources to their release sections from the values their intensities
    // give, with the inputs their own routings have just written (a modulated release time holds
    // from the release's first frame); the voice's and the modules' routings then read them.
    if (releasePending)
    {
        releasePending = false;

        for (int32_t r = 0; r < firstPlainRouting; ++r)
            routingSlots[r].apply();

        for (int32_t i = 0; i < modSourceCount; ++i)
            if (modSlots[i].source != nullptr && modSlots[i].hasReleaseSection())
                modSlots[i].enterSegment (modSlots[i].getReleaseSegment(), true);

        for (int32_t r = firstPlainRouting; r < routingCount; ++r)
            routingSlots[r].apply();
    }
    else
    {
        for (int32_t r = 0; r < routingCount; ++r)
            routingSlots[r].apply();
    }

    // 4.
    const float zoneTune = zone != nullptr ? zone->tuneOctaves : 0.0f;
    reader.ratio = std::exp2 (controls.pitch - controls.keyValue + zoneTune) * controls.baseIncrement;

    // 5.
    controls.pan = std::clamp (controls.pan, 0.0f, 1.0f);
    controls.gain = std::max (controls.gain, 0.0f);

    // 6. The fade: a rising one ends at 1, a falling one holds at 0.
    if (fadeRate != 0.0f)
    {
        float step = fadeRate;

        if (frames < EngineContext::engineBlockSize)
            step = std::max (fadeRate, -1.0f) * static_cast<float> (frames) / 64.0f;

        fadeLevel += step;

        if (fadeLevel >= 1.0f)
        {
            fadeLevel = 1.0f;
            fadeRate = 0.0f;
        }
        else if (fadeLevel <= 0.0f && fadeRate < 0.0f)
        {
            fadeLevel = 0.0f;
        }
    }

    // A fade-in starts below 0 so that its first step lands on silence; the level itself never
    // turns the signal's polarity.
    controls.gain *= std::max (fadeLevel, 0.0f);

    // 7. Targets, reached over 64 frames.
    const float pan = controls.pan;
    const float k = (pan - pan * pan) * 0.828427f;
    centreTarget = controls.gain * centreFactor;
    leftTarget = (1.0f - pan + k) * controls.gain;
    rightTarget = (pan + k) * controls.gain;
    centreStep = (centreTarget - centreGain) / 64.0f;
    leftStep = (leftTarget - leftGain) / 64.0f;
    rightStep = (rightTarget - rightGain) / 64.0f;
}

//==================================================================================================
void Voice::startFadeOut() noexcept
{
    if (fadeTimeMs <= 0)
    {
        // No fade time: silent at the next update.
        fadeLevel = 0.0f;
        fadeRate = std::min (fadeRate, -1.0f);
    }
    else
    {
        const float rate = -64.0f * 1000.0f / (static_cast<float> (fadeTimeMs) * getSampleRate());
        fadeRate = std::min (fadeRate, rate);
    }

    isDying = true;
}

void Voice::release() noexcept
{
    // 1.
    state = released;
    releaseStamp = getClock();

    if (event != nullptr)
        controls.releaseVelocityValue = static_cast<float> (event->releaseVelocity) / 64.0f - 1.0f;

    if (group != nullptr && group->releaseTimer > 0.0)
        controls.releaseTimerValue = releaseTimerAt (releaseStamp);

    // 2.
    if (freezeOnRelease)
        for (int32_t r = 0; r < routingCount; ++r)
            if (routingSlots[r].routing != nullptr && routingSlots[r].routing->freezeInRelease != 0)
                routingSlots[r].freeze();

    // 3.
    releasePending = true;

    // 4. Without an envelope of its own the voice fades out over the voice group's time.
    if (ampEnvelope == nullptr)
        startFadeOut();
}

void Voice::kill() noexcept
{
    state = dying;
    startFadeOut();
}

//==================================================================================================
bool Voice::render (VoiceWorkBuffers& work, AudioBus& bus, int frames) noexcept
{
    if (sample == nullptr || event == nullptr)
        return false;

    // 1. Waiting for a start delay or for the sample's data.
    if (reader.startDelay < 0)
    {
        reader.startDelay -= frames;
        const int32_t waited = -reader.startDelay - 1;

        if (waited < event->startDelayFrames)
            return true;

        auto* chunk = findChunkHolding (*sample, reader.position);

        if (chunk != nullptr && isLoaded (*chunk))
        {
            reader.startDelay = 0;
            reader.chunk = chunk;
            SampleReader::beginReading (*this);
        }
        else
        {
            const bool givenUp = (state != playing && event->startDelayFrames > 0) ||
                                 static_cast<float> (waited) > getSampleRate();
            return !givenUp;
        }
    }
    else if (reader.startDelay > 0)
    {
        if (state != playing || isDying)
            return false;

        if (reader.startDelay >= frames)
        {
            reader.startDelay -= frames;
            return true;
        }

        reader.startDelay = 0;
    }

    // 2. From its first sounding block on, the voice's fade-in is under way.
    if (!hasSounded)
    {
        hasSounded = true;
        fadeInApplied = true;
    }

    updateModulation (frames);

    // 3.
    bus.usedMask |= ((1u << reader.outChannels) - 1u) | 2u;

    // 4.
    auto* const* outputs = work.pointers();
    int delivered = 0;

    if (reader.chunk != nullptr || stretchFrames > 0 || stretch != nullptr)
        delivered = std::clamp (SampleReader::render (*this, outputs, frames), 0, frames);

    for (int c = 0; c < reader.outChannels; ++c)
        std::fill (outputs[c] + delivered, outputs[c] + frames, 0.0f);

    // 5.
    int channels = reader.outChannels;

    for (int32_t i = 0; i < filterCount; ++i)
        if (auto* filter = filterSlots[i].filter)
            filter->processVoice (filterSlots[i].state, work, frames, channels);

    channels = std::clamp (channels, 1, VoiceWorkBuffers::maxChannels);
    bus.usedMask |= (1u << channels) - 1u;

    // 6.
    const float* left = outputs[0];
    const float* right = channels > 1 ? outputs[1] : outputs[0];
    float* busLeft = bus.channelPointers[0];
    float* busRight = bus.channelPointers[1];
    float l = leftGain;
    float r = rightGain;

    for (int i = 0; i < frames; ++i)
    {
        busLeft[i] += l * left[i];
        busRight[i] += r * right[i];
        l += leftStep;
        r += rightStep;
    }

    leftGain = l;
    rightGain = r;

    float centre = centreGain;

    for (int c = 2; c < channels && c < AudioBus::maxChannels; ++c)
    {
        float* out = bus.channelPointers[c];
        const float* in = outputs[c];
        centre = centreGain;

        if (out == nullptr)
            continue;

        for (int i = 0; i < frames; ++i)
        {
            out[i] += centre * in[i];
            centre += centreStep;
        }
    }

    centreGain += centreStep * static_cast<float> (frames);

    // 7. The end test.
    if (ampEnvelope != nullptr && ampEnvelope->finished)
    {
        if (controls.gain < silence)
            return false;

        if (state == released && !isDying)
            startFadeOut();
        else if (isDying && fadeLevel + controls.gain < silence)
            return false;
    }
    else if (isDying && fadeLevel + controls.gain < silence)
    {
        return false;
    }

    if (delivered > 0 || generating)
        return true;

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            if (std::abs (outputs[c][i]) > silence)
                return true;

    return false;
}

//==================================================================================================
VoiceControls& Voice::getControlBlock (int32_t flags) noexcept
{
    generating = generating || flags != 0;
    return controls;
}

intptr_t Voice::getInfo (int32_t kind) const noexcept
{
    switch (kind)
    {
        case engineContextInfo:
            return reinterpret_cast<intptr_t> (getContext());
        case noteEventInfo:
            return reinterpret_cast<intptr_t> (event);
        case keyInfo:
            return key;
        case velocityInfo:
            return event != nullptr ? event->value : 0;
        default:
            return 0;
    }
}

void* Voice::allocate (int32_t bytes) noexcept
{
    if (bytes < 0 || arena == nullptr)
        return nullptr;

    const int32_t rounded = (bytes + 7) & ~7;

    if (rounded > arenaCapacity - arenaUsed)
        return nullptr;

    void* start = arena + arenaUsed;
    arenaUsed += rounded;
    return start;
}

void Voice::setValue (int32_t index, float value) noexcept
{
    if (index < 0)
    {
        // -1 - k names event parameter k (0..7); anything further names none.
        const int32_t parameter = -1 - index;

        if (event != nullptr && parameter < 8)
        {
            event->userValues[parameter] = value;
            event->userIntegers[parameter] = static_cast<int32_t> (value * 1000000.0f);
        }

        return;
    }

    if (group != nullptr && group->playHost != nullptr)
        group->playHost->setControllerValue (index, value);
}

void Voice::read (float* frames, int& count) noexcept
{
    // Raw frames at the sample's own rate through the reader's direct mode, chunk after chunk.
    const int wanted = std::max (count, 0);
    const int width = reader.outChannels;
    int delivered = 0;

    while (delivered < wanted && reader.chunk != nullptr)
    {
        int part = wanted - delivered;

        if (!SampleReader::fillInput (*this, frames + delivered * width, part) || part <= 0)
            break;

        delivered += std::min (part, wanted - delivered);
    }

    std::fill (frames + delivered * width, frames + wanted * width, 0.0f);
    count = delivered;
}
} // namespace OndrelEngine
