#pragma once

#include <modules/voice_filter_base.h>

#include <cstdint>
#include <memory>

namespace OndrelEngine
{

/** The teleport buses of one instrument: a slot a script event slot, each holding the audio the
    voices addressing it left there in the current sub-block (the stamp tells which). Shared by
    every FilterTeleport prepared with the same engine context, used on the audio thread only. */
struct TeleportBuses
{
    static constexpr int numSlots = 512;
    static constexpr int maxFrames = 64;

    struct Slot
    {
        /** The sample clock plus the sub-block's offset when the slot was last written. */
        uint32_t stamp = 0;
        /** 1 or 2; 0 while never written. */
        int32_t channels = 0;
        float audio[2][maxFrames] = {};
    };

    Slot slots[numSlots];

    /** A slot number from an event id or an event parameter, reduced into 0..511 as a true
        modulo (a negative parameter addresses a slot from the top). */
    static int32_t slotFor (int64_t value) noexcept;
};

/** "FilterTeleport": passes audio between voices of different note events through the
    instrument's teleport buses. A voice addresses the slot of its own event ("Self") or of the
    event named by one of its event parameters; the first voice rendered in a sub-block starts the
    slot with what it sends, later voices receive what is there ("From Bus"), leave it ("Keep On
    Bus") and add theirs ("Send To Bus"); every voice also passes its own signal ("Thru").

    The bus holds the sent signal with its sign turned and the receiver turns it back, so the
    signal arrives as it was sent; "Phase Invert" skips one of the turns ("Send" or "From") or
    both. The play edition has no "Phase Invert". Routings multiply the four gains; each stays
    within ±1. */
class FilterTeleport final : public VoiceFilterBase
{
public:
    explicit FilterTeleport (void* owner) noexcept;

    /** Lets go of the buses (the last teleport of an instrument frees them). */
    ~FilterTeleport() override;

    /** Takes the buses of another teleport prepared with the same context (the same instrument),
        or keeps its own; not on the audio thread, and it allocates only when its own buses were
        left with another instrument. Without buses the module leaves its voices alone. */
    void prepare (EngineContext& context, int poolSize, int voiceCount, int ordinal) noexcept override;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    static Module* create (const char* typeName, void* parent);

    /** The buses in use (null before prepare). */
    TeleportBuses* getBuses() const noexcept { return buses.get(); }

    //==============================================================================
    enum Row : int32_t
    {
        eventIdRow = 3,
        keepOnBusRow,
        sendToBusRow,
        fromBusRow,
        thruRow,
        phaseInvertRow
    };

    enum Target : int32_t
    {
        keepTarget = 0,
        sendTarget,
        fromTarget,
        thruTarget,
        numTargets
    };

    enum PhaseInvert : int32_t
    {
        invertSend = 1,
        invertFrom = 2
    };

    struct VoiceState
    {
        /** What the routings multiply the keep, send, from and thru gains (the rows with the
            sign rules applied) by in this block; 1 again after it. */
        float sums[numTargets];
        int32_t slot;
    };

    int32_t eventId = 0;
    double keepOnBus = 1.0;
    double sendToBus = 1.0;
    double fromBus = 0.0;
    double thru = 0.0;
    int32_t phaseInvert = 0;

private:
    const bool playEdition;
    EngineContext* context = nullptr;
    std::shared_ptr<TeleportBuses> buses;
    /** The next of all teleports (guarded by their lock). */
    FilterTeleport* nextTeleport = nullptr;

    /** The rows' gains with the sign rules applied, NaN rows taken as 0. */
    void rowGains (float gains[numTargets]) const noexcept;
};

} // namespace OndrelEngine
