#pragma once

#include <engine/audio_bus.h>
#include <engine/retired_storage.h>

#include <atomic>
#include <cstdint>

namespace OndrelEngine
{
/** Timing and output context shared by the instrument, its modules, voices and scripts. One per
    engine instance, which owns it; the instrument refers to it once prepared.

    Written by the audio thread (transport, clock) and by the host's set-up thread (rate, buses)
    without a lock: the host never runs both at once for one instance.
*/
struct EngineContext
{
    EngineContext();
    ~EngineContext();

    EngineContext (const EngineContext&) = delete;
    EngineContext& operator= (const EngineContext&) = delete;

    /** Stores the tempo (beats per minute), recomputes the beat timing from the sample rate and
        counts the change. The caller keeps the tempo positive and finite: it divides. */
    void setTempo (double beatsPerMinute) noexcept;

    /** Engine blocks are never longer than this many frames. */
    static constexpr int engineBlockSize = 64;

    AudioBus scratchBuses[2];

    /** The output buses (owned by the engine instance) and their count. */
    AudioBus* outputBuses = nullptr;
    int numOutputBuses = 0;

    float sampleRate = 44100.0f;
    float samplePeriod = 1.0f / 44100.0f;
    int32_t beatsPerBar = 4;
    int32_t beatUnit = 4;
    uint8_t playing = 0;
    int32_t blockSize = engineBlockSize;
    /** Frame offset of the slice being rendered inside the current block. */
    int32_t blockOffset = 0;
    double tempo = 120.0;
    double beatsPerSample = 120.0 / 60.0 / 44100.0;
    double samplesPerBeat = 22050.0;
    /** Quarter-note position of a bar start on the host's bar grid. */
    double barStart = 0.0;
    /** Set by scripts; -1 while unset. */
    double scriptBarStart = -1.0;
    /** Host position in quarter notes. */
    double beatPosition = 0.0;
    /** Frames rendered since creation. It wraps past 2^32 frames (about a day at 48 kHz), so
        compare clock values by their unsigned difference, never by order. The audio thread moves
        it even while a load holds the instrument, and the loading and set-up threads read it, so
        it is atomic (relaxed: it orders nothing else). */
    std::atomic<uint32_t> sampleClock{0};
    /** Shared by the convolution reverbs of an instance, so that all of them together load at most
        one impulse step per block: the sampleClock at the last step, the reverb that made it and
        the one that gave up its turn for another (identities only, never read through). */
    uint32_t convolutionStepClock = 0;
    const void* convolutionStepOwner = nullptr;
    const void* convolutionWaiting = nullptr;
    /** Counts every tempo or transport change. */
    int32_t changeCount = 1;
    /** The sampleClock at the last preparation of the instrument. */
    uint32_t preparedClock = 0;
    /** Storage the modules of this instance replaced while the audio thread may still read it;
        the audio thread marks the end of every block here. */
    RetiredStorage retiredStorage;
};
} // namespace OndrelEngine
