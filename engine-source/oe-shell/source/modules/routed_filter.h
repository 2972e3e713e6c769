#pragma once

#include <modules/voice_filter_base.h>

#include <cstdint>

namespace OndrelEngine
{

/** The per-voice base of the sends, shapers, channel utilities, limiter, lo-fi and frequency
    shifter: VoiceFilterBase with a typed start of the voice's state. */
class RoutedFilter : public VoiceFilterBase
{
public:
    using VoiceFilterBase::VoiceFilterBase;

protected:
    /** Takes a zeroed State from the voice's arena into slotState, with its modulation sums at
        their start values; null (slotState too) when the arena cannot hold it. State begins with
        `float sums[...]`, one a target. */
    template <typename State> State* startState (void*& slotState, Voice& voice) noexcept
    {
        auto* state =
            static_cast<State*> (takeVoiceState (slotState, voice, static_cast<int32_t> (sizeof (State))));

        if (state != nullptr)
            resetSums (state->sums);

        return state;
    }
};

} // namespace OndrelEngine
