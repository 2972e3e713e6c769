#include <engine/voice/voice_pool.h>

#include <engine/containers/group.h>
#include <engine/containers/voice_group.h>
#include <engine/engine_context.h>
#include <engine/filter.h>
#include <engine/module.h>
#include <engine/script_runtime.h>
#include <engine/stream_chunk.h>
#include <engine/voice/play_host.h>

#include <cstring>

namespace OndrelEngine
{
namespace
{
enum Stealing : int32_t
{
    stealOldest = 0,
    stealNewest,
    stealHighest,
    stealLowest,
    stealQuietest
};

/** Voices held only by the sustain pedal carry this mark in their event. */
constexpr int32_t heldByPedal = 129;

bool isLive (const Voice& voice) noexcept
{
    return voice.state != Voice::dying && !voice.isDying;
}

/** The loudness the quietest-first order compares: the gain now, a voice still fading in counting
    as louder by the part of the fade it has not reached yet. */
float loudness (const Voice& voice) noexcept
{
    float measure = voice.controls.gain;

    if (voice.fadeRate > 0.0f)
        measure += 1.0f - voice.fadeLevel;

    return measure;
}

bool hasRequestInFlight (const Voice& voice) noexcept
{
    for (const auto& descriptor : voice.reader.descriptors)
    {
        const auto state = descriptor.state.load (std::memory_order_acquire);

        if (state == StreamChunk::requested || state == StreamChunk::wholeSampleRequest)
            return true;
    }

    return false;
}

Voice*& voiceGroupHead (VoiceGroup& voiceGroup) noexcept
{
    return *reinterpret_cast<Voice**> (&voiceGroup.firstVoice);
}

void releaseChunk (StreamChunk*& chunk) noexcept
{
    if (chunk != nullptr)
        chunk->refCount.fetch_sub (1, std::memory_order_acq_rel);

    chunk = nullptr;
}
} // namespace

VoicePool::VoicePool() = default;

VoicePool::~VoicePool() = default;

void VoicePool::setVoiceGroups (const ModuleList* newVoiceGroups) noexcept
{
    voiceGroupList = newVoiceGroups;
    update();
}

void VoicePool::update() noexcept
{
    // The voice groups' lists mirror the voices they count: rebuild them from the voices, so an
    // edit of the list (a voice group added or removed) leaves no voice counted twice or lost.
    if (voiceGroupList != nullptr)
    {
        for (auto* module : *voiceGroupList)
        {
            auto& voiceGroup = *static_cast<VoiceGroup*> (module);
            voiceGroupHead (voiceGroup) = nullptr;
            voiceGroup.voices = 0;
        }
    }

    auto* defaultGroup = getVoiceGroup (0);

    for (auto* voice = activeHead; voice != nullptr; voice = voice->nextInDefault)
    {
        if (voice->voiceGroup != nullptr && !holdsVoiceGroup (voice->voiceGroup))
            voice->voiceGroup = nullptr;

        if (auto* own = voice->voiceGroup; own != nullptr && own != defaultGroup)
        {
            voice->previousInVoiceGroup = nullptr;
            voice->nextInVoiceGroup = voiceGroupHead (*own);

            if (voice->nextInVoiceGroup != nullptr)
                voice->nextInVoiceGroup->previousInVoiceGroup = voice;

            voiceGroupHead (*own) = voice;
            ++own->voices;
        }
    }

    if (defaultGroup != nullptr)
    {
        voiceGroupHead (*defaultGroup) = activeHead;
        defaultGroup->voices = activeCount;
    }
}

void VoicePool::grow (int count, int newArenaBytes)
{
    const bool largerArenas = newArenaBytes > arenaBytes;

    if (largerArenas)
    {
        for (size_t i = 0; i < voices.size(); ++i)
        {
            auto bigger = std::make_unique<uint8_t[]> (static_cast<size_t> (newArenaBytes));
            std::memset (bigger.get(), 0, static_cast<size_t> (newArenaBytes));
            voices[i]->arena = bigger.get();
            voices[i]->arenaCapacity = newArenaBytes;
            arenas[i] = std::move (bigger);
        }

        arenaBytes = newArenaBytes;
    }

    while (static_cast<int> (voices.size()) < count)
    {
        auto voice = std::make_unique<Voice>();
        std::unique_ptr<uint8_t[]> arena;

        if (arenaBytes > 0)
        {
            arena = std::make_unique<uint8_t[]> (static_cast<size_t> (arenaBytes));
            std::memset (arena.get(), 0, static_cast<size_t> (arenaBytes));
        }

        voice->arena = arena.get();
        voice->arenaCapacity = arenaBytes;
        voice->nextIdle = idle;
        idle = voice.get();
        voices.push_back (std::move (voice));
        arenas.push_back (std::move (arena));
    }
}

int VoicePool::getNumVoiceGroups() const noexcept
{
    return voiceGroupList != nullptr ? voiceGroupList->size() : 0;
}

VoiceGroup* VoicePool::getVoiceGroup (int number) const noexcept
{
    if (number < 0 || number >= getNumVoiceGroups())
        return nullptr;

    return static_cast<VoiceGroup*> ((*voiceGroupList)[number]);
}

bool VoicePool::holdsVoiceGroup (const VoiceGroup* voiceGroup) const noexcept
{
    for (int i = 0; i < getNumVoiceGroups(); ++i)
        if (getVoiceGroup (i) == voiceGroup)
            return true;

    return false;
}

//==================================================================================================
void VoicePool::applyExclusiveGroup (VoiceGroup& budget) noexcept
{
    auto* defaultGroup = getVoiceGroup (0);

    for (auto* voice = activeHead; voice != nullptr; voice = voice->nextInDefault)
    {
        auto* owner = voice->voiceGroup != nullptr ? voice->voiceGroup : defaultGroup;

        if (owner != &budget && owner != nullptr && owner->exclusiveGroup == budget.exclusiveGroup &&
            isLive (*voice))
            voice->kill();
    }
}

Voice* VoicePool::chooseVictim (Voice* first, bool inDefault, int32_t mode, bool preferReleased,
                                uint32_t clock) const noexcept
{
    // Lower is the better victim.
    auto measure = [mode, clock] (const Voice& voice, bool released) -> double
    {
        switch (mode)
        {
            case stealNewest:
                return static_cast<double> (clock - (released ? voice.releaseStamp : voice.startStamp));
            case stealHighest:
                return -static_cast<double> (voice.key);
            case stealLowest:
                return static_cast<double> (voice.key);
            case stealQuietest:
                return static_cast<double> (loudness (voice));
            case stealOldest:
            default:
                return -static_cast<double> (clock - (released ? voice.releaseStamp : voice.startStamp));
        }
    };

    Voice* best[3] = {};
    double bestMeasure[3] = {};

    for (auto* voice = first; voice != nullptr;
         voice = inDefault ? voice->nextInDefault : voice->nextInVoiceGroup)
    {
        if (!isLive (*voice))
            continue;

        int tier = 2;

        if (preferReleased && voice->state == Voice::released)
            tier = 0;
        else if (preferReleased && voice->event != nullptr && voice->event->source == heldByPedal)
            tier = 1;

        const double value = measure (*voice, tier == 0);

        if (best[tier] == nullptr || value < bestMeasure[tier])
        {
            best[tier] = voice;
            bestMeasure[tier] = value;
        }
    }

    for (auto* voice : best)
        if (voice != nullptr)
            return voice;

    return nullptr;
}

void VoicePool::applyBudget (VoiceGroup& budget, bool isDefault, int32_t key, uint32_t clock) noexcept
{
    const int32_t perKey = budget.perKeyVoices;
    const int32_t maxVoices = budget.maxVoices < 1 ? 1 : budget.maxVoices;
    Voice* first = isDefault ? activeHead : voiceGroupHead (budget);
    int live = 0;
    int liveOnKey = 0;

    for (auto* voice = first; voice != nullptr;
         voice = isDefault ? voice->nextInDefault : voice->nextInVoiceGroup)
    {
        if (!isLive (*voice))
            continue;

        ++live;

        if (voice->key == key)
            ++liveOnKey;
    }

    if (perKey > 0)
    {
        if (liveOnKey < perKey)
            return;

        // A released voice of the key goes first (the one released earliest), else its oldest.
        Voice* victim = nullptr;
        bool victimReleased = false;

        for (auto* voice = first; voice != nullptr;
             voice = isDefault ? voice->nextInDefault : voice->nextInVoiceGroup)
        {
            if (!isLive (*voice) || voice->key != key)
                continue;

            const bool released = budget.preferReleased != 0 && voice->state == Voice::released;

            if (victim == nullptr || (released && !victimReleased))
            {
                victim = voice;
                victimReleased = released;
                continue;
            }

            if (released != victimReleased)
                continue;

            const uint32_t age = clock - (released ? voice->releaseStamp : voice->startStamp);
            const uint32_t victimAge = clock - (released ? victim->releaseStamp : victim->startStamp);

            if (age > victimAge)
                victim = voice;
        }

        if (victim != nullptr)
            victim->kill();

        return;
    }

    if (live < maxVoices)
        return;

    if (auto* victim =
            chooseVictim (first, isDefault, budget.voiceStealing, budget.preferReleased != 0, clock))
        victim->kill();
}

Voice* VoicePool::takeIdle() noexcept
{
    if (idle == nullptr)
    {
        // Every voice is busy: free one that is fading out anyway, the first one already
        // inaudible, else the quietest, else the last one looked at.
        Voice* quietest = nullptr;
        Voice* last = nullptr;
        Voice* chosen = nullptr;

        for (auto* voice = activeHead; voice != nullptr; voice = voice->nextInDefault)
        {
            if (hasRequestInFlight (*voice))
                continue;

            last = voice;

            if (isLive (*voice))
                continue;

            if (voice->controls.gain < 0.0001f)
            {
                chosen = voice;
                break;
            }

            if (quietest == nullptr || voice->controls.gain < quietest->controls.gain)
                quietest = voice;
        }

        if (chosen == nullptr)
            chosen = quietest != nullptr ? quietest : last;

        if (chosen == nullptr)
            return nullptr;

        free (*chosen);
    }

    auto* voice = idle;
    idle = voice->nextIdle;
    voice->nextIdle = nullptr;
    return voice;
}

Voice* VoicePool::allocate (Group& group, int32_t voiceGroupNumber, int32_t key, uint32_t clock) noexcept
{
    auto* defaultGroup = getVoiceGroup (0);
    auto* own = voiceGroupNumber > 0 ? getVoiceGroup (voiceGroupNumber) : nullptr;
    auto* budget = own != nullptr ? own : defaultGroup;

    if (budget != nullptr && budget->exclusiveGroup > 0)
        applyExclusiveGroup (*budget);

    if (own != nullptr)
        applyBudget (*own, false, key, clock);

    if (defaultGroup != nullptr)
        applyBudget (*defaultGroup, true, key, clock);

    auto* voice = takeIdle();

    if (voice == nullptr)
        return nullptr;

    voice->group = &group;
    voice->voiceGroup = own;
    voice->key = key;
    voice->startStamp = clock;
    voice->state = Voice::playing;
    voice->isDying = false;
    voice->fadeTimeMs = budget != nullptr ? budget->fadeTime : 10;

    voice->previousInGroup = nullptr;
    voice->nextInGroup = group.firstVoice;

    if (group.firstVoice != nullptr)
        group.firstVoice->previousInGroup = voice;

    group.firstVoice = voice;
    ++group.voices;

    voice->previousInVoiceGroup = nullptr;
    voice->nextInVoiceGroup = nullptr;

    if (own != nullptr)
    {
        voice->nextInVoiceGroup = voiceGroupHead (*own);

        if (voice->nextInVoiceGroup != nullptr)
            voice->nextInVoiceGroup->previousInVoiceGroup = voice;

        voiceGroupHead (*own) = voice;
        ++own->voices;
    }

    voice->previousInDefault = nullptr;
    voice->nextInDefault = activeHead;

    if (activeHead != nullptr)
        activeHead->previousInDefault = voice;

    activeHead = voice;
    ++activeCount;

    if (defaultGroup != nullptr)
    {
        voiceGroupHead (*defaultGroup) = activeHead;
        defaultGroup->voices = activeCount;
    }

    return voice;
}

void VoicePool::free (Voice& voice) noexcept
{
    auto* group = voice.group;

    if (auto* event = voice.event)
    {
        for (auto** link = &event->voices; *link != nullptr; link = &(*link)->nextOfEvent)
        {
            if (*link == &voice)
            {
                *link = voice.nextOfEvent;
                break;
            }
        }

        if (event->voices == nullptr && group != nullptr && group->playHost != nullptr)
            group->playHost->eventVoicesEnded (*event, voice.isDying);
    }

    voice.event = nullptr;
    voice.nextOfEvent = nullptr;

    for (int i = 0; i < voice.filterCount; ++i)
        if (auto* filter = voice.filterSlots[i].filter)
            filter->endVoice (voice.filterSlots[i].state);

    voice.filterCount = 0;

    // The streaming thread skips abandoned descriptors; it may still be reading one.
    for (auto& descriptor : voice.reader.descriptors)
        if (descriptor.state.load (std::memory_order_acquire) != StreamChunk::empty)
            descriptor.state.store (StreamChunk::abandoned, std::memory_order_release);

    releaseChunk (voice.reader.chunk);
    releaseChunk (voice.reader.loopChunk);
    releaseChunk (voice.reader.nextChunk);

    if (group != nullptr)
    {
        if (voice.previousInGroup != nullptr)
            voice.previousInGroup->nextInGroup = voice.nextInGroup;
        else if (group->firstVoice == &voice)
            group->firstVoice = voice.nextInGroup;

        if (voice.nextInGroup != nullptr)
            voice.nextInGroup->previousInGroup = voice.previousInGroup;

        --group->voices;
    }

    if (auto* own = voice.voiceGroup)
    {
        if (voice.previousInVoiceGroup != nullptr)
            voice.previousInVoiceGroup->nextInVoiceGroup = voice.nextInVoiceGroup;
        else if (voiceGroupHead (*own) == &voice)
            voiceGroupHead (*own) = voice.nextInVoiceGroup;

        if (voice.nextInVoiceGroup != nullptr)
            voice.nextInVoiceGroup->previousInVoiceGroup = voice.previousInVoiceGroup;

        --own->voices;
    }

    if (voice.previousInDefault != nullptr)
        voice.previousInDefault->nextInDefault = voice.nextInDefault;
    else if (activeHead == &voice)
        activeHead = voice.nextInDefault;

    if (voice.nextInDefault != nullptr)
        voice.nextInDefault->previousInDefault = voice.previousInDefault;

    --activeCount;

    if (auto* defaultGroup = getVoiceGroup (0))
    {
        voiceGroupHead (*defaultGroup) = activeHead;
        defaultGroup->voices = activeCount;
    }

    voice.nextInGroup = voice.previousInGroup = nullptr;
    voice.nextInVoiceGroup = voice.previousInVoiceGroup = nullptr;
    voice.nextInDefault = voice.previousInDefault = nullptr;
    voice.group = nullptr;
    voice.voiceGroup = nullptr;
    voice.zone = nullptr;
    voice.sample = nullptr;
    voice.nextIdle = idle;
    idle = &voice;
}

void VoicePool::freeAll() noexcept
{
    while (activeHead != nullptr)
        free (*activeHead);
}
} // namespace OndrelEngine
