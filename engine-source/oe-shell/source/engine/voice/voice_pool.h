#pragma once

#include <engine/voice/voice.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace OndrelEngine
{
class Group;
class ModuleList;
class VoiceGroup;
struct ScriptEvent;

/** The instrument's voices: made when it is prepared, taken and returned on the audio thread.

    Taking a voice applies the voice groups' budgets: exclusive groups, "Per-Key Voices",
    "Max Voices" with its "Voice Stealing" order and "Prefer Released"; when the idle list is
    empty an active voice is freed at once, so allocation never fails while the pool holds
    voices. */
class VoicePool
{
public:
    VoicePool();
    ~VoicePool();

    /** The instrument's "Voice Groups" list (entry 0 is the default budget of every voice). */
    void setVoiceGroups (const ModuleList* voiceGroups) noexcept;

    /** Re-reads the voice groups after a load or an edit. */
    void update() noexcept;

    /** Grows the pool to count voices, each with a zeroed arena of arenaBytes. Not on the audio
        thread. */
    void grow (int count, int arenaBytes);

    int getSize() const noexcept { return static_cast<int> (voices.size()); }
    int getArenaBytes() const noexcept { return arenaBytes; }

    /** A voice for group on key, counted against voice group number voiceGroupNumber (0-based;
        out of range: the default one), linked into the lists; null only for an empty pool. */
    Voice* allocate (Group& group, int32_t voiceGroupNumber, int32_t key, uint32_t clock) noexcept;

    /** Unlinks the voice from its event (telling the group's host when it was the event's last),
        ends its filters, abandons its stream descriptors, drops its chunks, unlinks it from its
        lists and makes it idle. */
    void free (Voice& voice) noexcept;

    /** Frees every active voice. */
    void freeAll() noexcept;

    int getNumActive() const noexcept { return activeCount; }

    /** The newest active voice; the others follow through Voice::nextInDefault. */
    Voice* getFirstActive() const noexcept { return activeHead; }

    /** Entry number of the instrument's "Voice Groups", or null. */
    VoiceGroup* getVoiceGroup (int number) const noexcept;
    int getNumVoiceGroups() const noexcept;

private:
    bool holdsVoiceGroup (const VoiceGroup* voiceGroup) const noexcept;
    void applyExclusiveGroup (VoiceGroup& budget) noexcept;
    void applyBudget (VoiceGroup& budget, bool isDefault, int32_t key, uint32_t clock) noexcept;
    Voice* chooseVictim (Voice* first, bool inDefault, int32_t mode, bool preferReleased,
                         uint32_t clock) const noexcept;
    Voice* takeIdle() noexcept;

    std::vector<std::unique_ptr<Voice>> voices;
    std::vector<std::unique_ptr<uint8_t[]>> arenas;
    const ModuleList* voiceGroupList = nullptr;
    Voice* idle = nullptr;
    Voice* activeHead = nullptr;
    int activeCount = 0;
    int arenaBytes = 0;
};
} // namespace OndrelEngine
