#pragma once

#include <engine/modulation/mod_source.h>
#include <engine/modulation/routing_voice_state.h>
#include <engine/voice/phase_vocoder.h>
#include <engine/voice/sample_reader.h>

#include <cstdint>

namespace OndrelEngine
{
class Filter;
class Group;
class ModRouting;
class VoiceGroup;
class Zone;
struct AudioBus;
struct EngineContext;
struct ScriptEvent;
struct StreamedSample;

/** A voice's control values, in this order; voice-level modules read them from pitch on. */
struct VoiceControls
{
    float crossfadeGain = 0.0f;
    float gain = 0.0f;
    /** 0 left .. 1 right. */
    float pan = 0.5f;
    /** Octaves. */
    float pitch = 0.0f;
    float startModulation = 0.0f;
    /** Source frames per output frame at the zone's pitch. */
    float baseIncrement = 1.0f;
    /** Seconds since the start. */
    float age = 0.0f;
    /** (key - 60) / 12 */
    float keyValue = 0.0f;
    /** (velocity - 1) / 126 */
    float velocityValue = 0.0f;
    /** release velocity / 64 - 1 */
    float releaseVelocityValue = 0.0f;
    float releaseTimerValue = 0.0f;
    /** What the "Glide" routing source reads: the note's glide (octaves to the pitch it glides
        from) while the routings are bound, 0 from the first block on. */
    float glideValue = 0.0f;
};

/** The group's work buffers a voice renders into before it mixes into the group's bus. */
struct VoiceWorkBuffers
{
    static constexpr int maxChannels = 8;
    static constexpr int maxFrames = 128;

    alignas (16) float channels[maxChannels][maxFrames] = {};

    float* const* pointers() noexcept;

private:
    float* channelPointers[maxChannels] = {};
};

/** What a voice-level module (oscillator, filter, phase vocoder) uses to reach its voice. */
class VoiceInfo
{
public:
    enum InfoKind : int32_t
    {
        engineContextInfo = 0,
        noteEventInfo = 1,
        keyInfo = 2,
        velocityInfo = 3
    };

    virtual ~VoiceInfo() = default;

    /** ORs flags into the voice's generating flag (a module with sound of its own keeps the voice
        alive) and gives the control block. */
    virtual VoiceControls& getControlBlock (int32_t flags) noexcept = 0;

    /** The engine context or the note event (as pointers), or the key or velocity; else 0. */
    virtual intptr_t getInfo (int32_t kind) const noexcept = 0;

    /** Bytes from the voice's scratch arena (rounded up to 8), or null when it is full. Emptied when
        the voice starts. */
    virtual void* allocate (int32_t bytes) noexcept = 0;

    /** A negative index -1 - k sets parameter k (0..7) of the note event (index -1 the first,
        -8 the last, further ones none); 0 or more sets MIDI controller index of the instrument to
        value (0..1). */
    virtual void setValue (int32_t index, float value) noexcept = 0;
};

/** One voice: plays one zone's sample for one note event through its group's voice-level modules
    and modulation into the group's bus. Preallocated by the pool when the instrument is
    prepared, reused, never created or freed on the audio thread. */
struct Voice final : public VoiceInfo, public PhaseVocInput
{
    enum State : int32_t
    {
        playing = 0,
        released = 1,
        dying = 2
    };

    static constexpr int maxModSources = 16;
    static constexpr int maxRoutings = 64;
    static constexpr int maxFilters = 16;

    Voice() = default;
    ~Voice() override;

    Voice (const Voice&) = delete;
    Voice& operator= (const Voice&) = delete;

    //==============================================================================================
    /** Right after the allocator gave the voice to group's note handling; releaseTriggered for a
        voice a note-off starts (its release timer value then counts the time the note was held). */
    void start (ScriptEvent& event, Zone& zone, bool releaseTriggered = false) noexcept;

    /** Note-off. */
    void release() noexcept;

    /** Stolen: fades over the voice group's "Fade Time" (0 ms: silent at the next update). */
    void kill() noexcept;

    /** Renders frames (at most 64) into bus through the work buffers; false once the voice ended. */
    bool render (VoiceWorkBuffers& work, AudioBus& bus, int frames) noexcept;

    /** The loop start in effect by the group's "Loop Follows Start" (also sets the reader's
        loopEnd). */
    int32_t loopBounds() noexcept;

    /** The control-rate update at the start of each render call. */
    void updateModulation (int frames) noexcept;

    // VoiceInfo
    VoiceControls& getControlBlock (int32_t flags) noexcept override;
    intptr_t getInfo (int32_t kind) const noexcept override;
    void* allocate (int32_t bytes) noexcept override;
    void setValue (int32_t index, float value) noexcept override;

    // PhaseVocInput
    void read (float* frames, int& count) noexcept override;

    /** The group's engine context, or null before the group is prepared. */
    EngineContext* getContext() const noexcept;

    //==============================================================================================
    Group* group = nullptr;
    ScriptEvent* event = nullptr;
    VoiceGroup* voiceGroup = nullptr;

    /** List links: the default voice group's voices, the group's voices, voiceGroup's voices. */
    Voice* nextInDefault = nullptr;
    Voice* previousInDefault = nullptr;
    Voice* nextInGroup = nullptr;
    Voice* previousInGroup = nullptr;
    Voice* nextInVoiceGroup = nullptr;
    Voice* previousInVoiceGroup = nullptr;
    /** The next voice of the same event. */
    Voice* nextOfEvent = nullptr;
    /** The pool's idle list. */
    Voice* nextIdle = nullptr;

    int32_t state = playing;
    int32_t key = 0;
    uint32_t releaseStamp = 0;
    /** The frame clock at the start (the allocator's age measure). */
    uint32_t startStamp = 0;
    Zone* zone = nullptr;
    StreamedSample* sample = nullptr;

    SampleReaderState reader;

    bool releasePending = false;
    bool freezeOnRelease = false;

    VoiceControls controls;

    ModSourceVoiceState modSlots[maxModSources];
    ModSourceVoiceState* ampEnvelope = nullptr;
    int32_t modSourceCount = 0;

    RoutingVoiceState routingSlots[maxRoutings];
    int32_t routingCount = 0;
    /** The states before it are the sources' own "Intensity" routings. */
    int32_t intensityRoutingCount = 0;
    /** The states before it write into the sources; from it on into the voice and its modules. */
    int32_t firstPlainRouting = 0;

    float fadeLevel = 1.0f;
    /** Change of fadeLevel per 64 frames. */
    float fadeRate = 0.0f;
    /** Ends once silent. */
    bool isDying = false;
    /** The voice has begun to sound: its waits for a start delay or for its sample's data are
        over and it renders. */
    bool hasSounded = false;
    /** Its fade-in has been applied: it began to sound with it (or without one), or took one
        while sounding. A later fade-in leaves it alone until a fade-out that does not stop it
        clears the flag, so that a fade-in may bring it back. */
    bool fadeInApplied = false;
    int32_t fadeTimeMs = 10;
    float centreGain = 0.0f, leftGain = 0.0f, rightGain = 0.0f;
    float centreStep = 0.0f, leftStep = 0.0f, rightStep = 0.0f;
    /** What the last control update aims the three gains at. */
    float centreTarget = 0.0f, leftTarget = 0.0f, rightTarget = 0.0f;
    /** Where a group routing without a destination writes; nothing reads it. */
    float spareValue = 0.0f;

    /** The scratch arena, a bump allocator emptied at each start. */
    uint8_t* arena = nullptr;
    int32_t arenaCapacity = 0;
    int32_t arenaUsed = 0;

    PhaseVocoder* stretch = nullptr;
    const float* stretchOutput = nullptr;
    int32_t stretchFrames = 0;

    bool generating = false;

    struct FilterSlot
    {
        Filter* filter = nullptr;
        void* state = nullptr;
    };

    FilterSlot filterSlots[maxFilters];
    int32_t filterCount = 0;

private:
    float getSampleRate() const noexcept;
    uint32_t getClock() const noexcept;
    float releaseTimerAt (uint32_t clock) const noexcept;
    void setupModulation (bool releaseTriggered) noexcept;
    /** Adds a routing state onto destination; false when the voice holds 64 already or there is
        no destination. */
    bool startRouting (const ModRouting& routing, float* destination, float blockTime,
                       bool multiply = false) noexcept;
    void startFadeOut() noexcept;
};
} // namespace OndrelEngine
