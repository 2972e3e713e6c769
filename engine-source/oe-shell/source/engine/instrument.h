#pragma once

#include <engine/script_runtime.h>

#include <cstdint>
#include <vector>

namespace OndrelEngine
{
class AudioRenderLock;
class SamplePool;
struct EngineContext;

/** The root of an instrument's module tree. */
class Instrument
{
public:
    explicit Instrument (SamplePool* pool);
    ~Instrument();

    /** Prepares for playback with context, or with the current one when null. */
    void prepare (EngineContext* context) noexcept;

    /** Audio thread, under the render lock: one MIDI message. */
    void handleMidi (int status, int data1, int data2, float offset) noexcept;

    /** Audio thread, under the render lock: a slice of the current block (0 frames ends the
        block's event processing). Writes into the context's output buses. */
    void render (int offset, int frames) noexcept;

    /** Audio thread, under the render lock: once per block after rendering. */
    void advance (int frames) noexcept;

    void setRenderLock (AudioRenderLock* lock) noexcept { renderLock = lock; }
    AudioRenderLock* getRenderLock() const noexcept { return renderLock; }

    EngineContext* getEngineContext() const noexcept { return engineContext; }
    ScriptRuntime& getScriptRuntime() noexcept { return runtime; }

    /** The instrument's additional state, empty when there is nothing to save. */
    std::vector<uint8_t> getAdditionalState (int option) const;

    /** The first voice group's voice count. */
    int getVoiceCount() const noexcept { return 0; }

private:
    SamplePool* pool = nullptr;
    EngineContext* engineContext = nullptr;
    AudioRenderLock* renderLock = nullptr;
    ScriptRuntime runtime;

    Instrument (const Instrument&) = delete;
    Instrument& operator= (const Instrument&) = delete;
};
} // namespace OndrelEngine
