#pragma once

#include <engine/module.h>

#include <cstdint>

namespace OndrelEngine
{

/** A voice budget shared by the groups that name it ("Voice Group", 0-based): the most voices,
    voices per key, which voice to steal, the fade of stolen voices and an exclusive group. The
    instrument keeps them in "Voice Groups"; entry 0 is also the budget of every voice. The voice
    group only stores its rows; the voice allocator applies them. */
class VoiceGroup : public Module
{
public:
    explicit VoiceGroup (void* parent) noexcept;
    ~VoiceGroup() override;

    /** Stores a row; "Voices", the allocator's count, is a read-out and refuses a value. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    enum Row : int32_t
    {
        nameRow = 1,
        maxVoicesRow,
        perKeyVoicesRow,
        voicesRow,
        voiceStealingRow,
        preferReleasedRow,
        exclusiveGroupRow,
        fadeTimeRow
    };

    static const Param table[];

    char* name = nullptr;
    int32_t maxVoices = 32, perKeyVoices = 0, preferReleased = 1, exclusiveGroup = 0, fadeTime = 10;
    int32_t voiceStealing = 0;
    /** Newest first; kept by the voice allocator. */
    void* firstVoice = nullptr;
    /** "Voices": the number of voices, kept by the voice allocator (the instrument's "Voices" row
        shows the first voice group's). */
    int32_t voices = 0;
};

} // namespace OndrelEngine
