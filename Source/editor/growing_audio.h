#pragma once

#include "editor_audio.h"

#include <atomic>
#include <memory>

//==============================================================================
/**
    Editor audio that is still being made from its start on: a time stretch whose front may be
    played while the rest is stretched.

    The audio is allocated at its final length before the object is shared and never reallocated.
    One thread writes it, front to back, and publishes how far it got; frames below the published
    count never change again, so any thread may read them without a lock. Frames at or past it
    are not to be read.

    What the frames become in the end is the caller's to say: the audio itself, or a gain copy of
    it made from the final peak (the frames here are never scaled in place).
*/
class GrowingAudio
{
public:
    /** Takes audio already at its final length; it must not be resized after this. */
    explicit GrowingAudio (EditorAudio::Ptr fullLengthAudio) : audio (std::move (fullLengthAudio))
    {
        jassert (audio != nullptr);
    }

    //==============================================================================
    /** The audio at its final length; only the frames below getNumReadyFrames() may be read. */
    const EditorAudio& getAudio() const noexcept { return *audio; }

    /** The audio as a shared object, for writing by the one writer. */
    const EditorAudio::Ptr& getAudioForWriting() const noexcept { return audio; }

    /** The number of frames from the start that are final. Any thread. */
    int getNumReadyFrames() const noexcept { return readyFrames.load (std::memory_order_acquire); }

    /** True once every frame is final. Any thread. */
    bool isComplete() const noexcept { return complete.load (std::memory_order_acquire); }

    //==============================================================================
    /** Publishes that the frames below numFrames are written and final. The writer only, with
        counts that never fall; the frames must be written before the call.
    */
    void publish (int numFrames) noexcept
    {
        jassert (numFrames >= readyFrames.load (std::memory_order_relaxed));
        jassert (numFrames <= audio->getSamples().getNumSamples());
        readyFrames.store (numFrames, std::memory_order_release);
    }

    /** Publishes the whole length and marks the audio complete. The writer only. */
    void markComplete() noexcept
    {
        publish (audio->getSamples().getNumSamples());
        complete.store (true, std::memory_order_release);
    }

private:
    const EditorAudio::Ptr audio;
    std::atomic<int> readyFrames{0};
    std::atomic<bool> complete{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrowingAudio)
};
