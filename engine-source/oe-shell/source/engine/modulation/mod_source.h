#pragma once

#include <engine/module.h>

#include <cstdint>

namespace OndrelEngine
{
class ModRouting;
struct EngineContext;

/** The base of the modulation sources (envelopes, LFOs, step sequencers, drawn curves): one shared
    description of segments with levels, times and curves, a sustain point and a loop, speed and
    randomness, that every voice's slot (ModSourceVoiceState) runs. A subclass only translates its
    own rows into the description and changes `generation`.

    Every subclass table begins with the rows "Module", "Name" and "ModRoutings" (see
    nameParam and modRoutingsParam), whose storage is the base's `name` and `routings`. */
class ModSource : public Module
{
public:
    /** The module's parent is owner (the group). The description starts empty: no segments,
        retriggering, speed 1, no inputs. */
    explicit ModSource (void* owner) noexcept;

    /** Frees the segments the base allocated, the child routings and the name (a subclass with
        texts of its own frees them in its destructor). */
    ~ModSource() override;

    /** Row 2 inserts the given ModRouting at the value's slot, or, with no module, removes the
        one at that slot and deletes it; anything but a routing is refused. Other rows are stored
        by the base. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    struct Segment
    {
        /** The level at the segment's start (the level of segment k + 1 is where k ends). */
        double level = 0.0;
        /** Duration in seconds, or beats when the source is synced to beats. */
        double time = 0.0;
        /** 0: holds its start level and jumps at its end; otherwise the coefficient of an
            exponential shape. */
        double curve = 0.0;
    };

    enum Row : int32_t
    {
        nameRow = 1,
        modRoutingsRow = 2
    };

    static constexpr int32_t noInput = 99;
    /** Inputs 0..8 are the "Dest" entries 1..9 of the source's routings (a drawn curve offers nine
        entries after "Intensity"). */
    static constexpr int32_t numInputs = 9;
    /** Entries of levelInputs and timeInputs. */
    static constexpr int32_t numMappedInputs = 5;

    /** Rows 1 and 2 of every modulation source table. */
    static constexpr Param nameParam{"Name", nullptr, 0.0,    0.0, 0.0, 0u, 1, ParameterType::Text,
                                     0,      nullptr, nullptr};
    static constexpr Param modRoutingsParam{"ModRoutings",
                                            nullptr,
                                            0.0,
                                            0.0,
                                            0.0,
                                            ParameterFlags::RebuildsRendering,
                                            0,
                                            ParameterType::ModuleRef,
                                            0,
                                            nullptr,
                                            nullptr};

    /** A beat length snapped to a musical fraction (1.33 → 4/3, 0.02 → 1/64); others unchanged. */
    static double snapBeats (double beats) noexcept;

    /** The curve coefficient of a curve percentage: 5.3 × tan(-1.25 × percent / 100), at least
        0.001 in magnitude (a tiny magnitude becomes +0.001, an almost straight line). */
    static double curveCoefficient (double percent) noexcept;

    /** Sets a point's curve from a fraction (-1..1 for -100..100 %): curveCoefficient of the
        percentage; a fraction that is not a number counts as 0 and one beyond ±1 as ±1, so that a
        stored value of any size gives a usable curve. */
    static void setCurveShape (Segment& point, double fraction) noexcept;

    /** A random level for a slot entering a segment: with a randomAmount of 0 or more a new draw
        u × amount (u in [0, 1) from the engine's generator); below 0 one draw -u × amount shared
        by every slot while the engine's song position stays where it was drawn. */
    double randomLevel() const noexcept;

    /** Gives the source count + 1 segments of its own (count segments and the level the last one
        ends at), zeroed, replacing those it had; false (the old ones kept) when memory runs out. */
    bool allocateSegments (int32_t count) noexcept;

    //==============================================================================================
    char* name = nullptr;
    /** The child routings (row 2): they modulate this source's output and inputs. */
    ModuleList routings;

    /** 1: segment times count in beats, else in seconds. */
    int32_t syncToBeats = 0;
    /** segmentCount + 1 entries: the last gives only the level the last segment ends at. */
    Segment* segments = nullptr;
    int32_t segmentCount = 0;
    /** Where the loop starts; an envelope's sustain. */
    int32_t sustainSegment = 0;
    /** Reaching it returns to sustainSegment; an envelope's release segment follows it. */
    int32_t loopEndSegment = 0;
    /** 1: every slot starts at segment 0; 0: slots run free from the song position. */
    int32_t retrigger = 1;
    /** Multiplies the speed of every slot. */
    double timeScale = 1.0;
    /** For free-running slots, the length the elapsed time wraps at (0: none). */
    double cycleLength = 0.0;
    /** When not 0, a slot starts at this fraction of the cycle. */
    double startPhase = 0.0;
    /** 0: none; above 0 a new random level up to it on every segment; below 0 one up to -amount,
        held while the song position stays. */
    float randomAmount = 0.0f;
    /** At loopEndSegment the slot stays at its value (an envelope's sustain); else it jumps back
        to the level of sustainSegment (a loop). */
    bool sustainHolds = false;
    /** The envelope is finished once it reaches its sustain at level 0 (a silent sustain). */
    bool stopsAtSustain = false;
    /** Changed with every change of the description: slots that see a new value start again. */
    int32_t generation = 0;

    /** Not part of the description but the state its slots share, which they change on the audio
        thread: the context of the last slot started (its song position holds the shared random
        level), the held level and the song position it was drawn at (-1 until first drawn). */
    mutable const EngineContext* engineContext = nullptr;
    mutable double heldRandom = 0.0;
    mutable double heldStamp = -1.0;

    /** Input numbers (0..8, noInput for none) added to the start level and to the end levels of
        segments 0 to 3. */
    int32_t levelInputs[numMappedInputs] = {noInput, noInput, noInput, noInput, noInput};
    /** Input numbers (0..8, noInput for none) scaling the times of segments 0 to 4. */
    int32_t timeInputs[numMappedInputs] = {noInput, noInput, noInput, noInput, noInput};

private:
    Segment* ownedSegments = nullptr;
    mutable bool hasHeldRandom = false;
};

/** One voice's running state of one modulation source. It never allocates: the audio thread
    starts, advances and reads it. */
struct ModSourceVoiceState
{
    const ModSource* source = nullptr;
    /** The source's value now. */
    float value = 0.0f;
    /** The modulation inputs: routings onto the source's inputs add into them after each advance,
        which reads and then clears them. Input 0 is the speed (×10^input). */
    float inputs[ModSource::numInputs] = {};
    /** Runs on past the sustain point (a note without sustain). */
    bool ignoreSustain = false;
    /** Released: an envelope that reaches its sustain goes on to its release. */
    bool released = false;
    bool finished = false;

    /** From the source's description at the start of a voice: clears the slot (inputs and marks
        too), then begin(). */
    void start (const ModSource& source, const EngineContext& context) noexcept;

    /** Puts the slot at its starting point with the inputs written so far: segment 0 at its
        level when the source retriggers, else the song position (beats, or seconds since the
        engine was prepared) times the speed, plus the start phase, wrapped by the cycle. */
    void begin() noexcept;

    /** Moves on by seconds and beats (beats when the source is synced), then clears the inputs.
        A source whose description changed starts again first. */
    void advance (double seconds, double beats) noexcept;

    /** Jumps to a segment (the release segment) at its beginning, from the current value or from
        the level the previous segment ended at. */
    void enterSegment (int32_t index, bool fromCurrentValue) noexcept;

    /** The envelope has a release section after its sustain (release moves it there). */
    bool hasReleaseSection() const noexcept;
    int32_t getReleaseSegment() const noexcept;

    /** Holds at its sustain point (an envelope: a multiplying routing makes it the voice's
        amplitude envelope). */
    bool holdsAtSustain() const noexcept;

    /** Where a routing owned by the source writes for its "Dest" entry: 0 the value
        ("Intensity", which multiplies), 1..9 the inputs 0..8; null for any other entry. */
    float* getDestination (int32_t entry) noexcept;

private:
    void enter (int32_t index, bool fromCurrentValue) noexcept;
    void moveOn() noexcept;
    double pointLevel (int32_t point) const noexcept;
    int32_t loopStart() const noexcept;
    float inputValue (int32_t input) const noexcept;
    void computeValue() noexcept;

    const EngineContext* context = nullptr;
    int32_t segment = 0;
    int32_t seenGeneration = 0;
    bool beats = false;
    double position = 0.0;
    double duration = 0.0;
    double segmentStart = 0.0;
    double target = 0.0;
    double curveFactor = 0.0;
    double curveRate = 0.0;
};
} // namespace OndrelEngine
