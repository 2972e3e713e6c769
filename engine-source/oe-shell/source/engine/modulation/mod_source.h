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

    Owned by the modulation work: fields and operations are filled in there; the voice uses
    ModSourceVoiceState's start, advance, enterSegment and value. */
class ModSource : public Module
{
public:
    explicit ModSource (void* owner) noexcept;
    ~ModSource() override;

    struct Segment
    {
        double level = 0.0, time = 0.0, curve = 0.0;
    };

    static constexpr int32_t noInput = 99;
    static constexpr int32_t numInputs = 8;

    /** A beat length snapped to a musical fraction (1.33 → 4/3, 0.02 → 1/64); others unchanged. */
    static double snapBeats (double beats) noexcept;

    /** The curve coefficient of a curve percentage: 5.3 × tan(-1.25 × percent / 100), at least
        0.001 in magnitude. */
    static double curveCoefficient (double percent) noexcept;
};

/** One voice's running state of one modulation source. */
struct ModSourceVoiceState
{
    const ModSource* source = nullptr;
    /** The source's value now. */
    float value = 0.0f;
    /** The modulation inputs (routings onto the source's inputs add into them). */
    float inputs[ModSource::numInputs] = {};
    /** Runs on past the sustain point (a note without sustain). */
    bool ignoreSustain = false;
    bool finished = false;

    /** From the source's description at the start of a voice. */
    void start (const ModSource& source, const EngineContext& context) noexcept;

    /** Moves on by seconds and beats. */
    void advance (double seconds, double beats) noexcept;

    /** Jumps to a segment (the release segment), from the current value or its level. */
    void enterSegment (int32_t index, bool fromCurrentValue) noexcept;

    /** The envelope has a release section after its sustain (release moves it there). */
    bool hasReleaseSection() const noexcept;
    int32_t getReleaseSegment() const noexcept;

    /** Holds at its sustain point (an envelope: a multiplying routing makes it the voice's
        amplitude envelope). */
    bool holdsAtSustain() const noexcept;
};
} // namespace OndrelEngine
