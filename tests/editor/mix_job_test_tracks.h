#pragma once

// Stand-ins for the tracks a mix job renders, so that the job and the render thread can be
// checked without the session's own tracks.

#include <editor/session_mix_job.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace mixtest
{

/** Adds a constant level to every sample of the mix, or calls a custom fill; can hold the render
    until released.
*/
class FakeMixTrack : public SessionMixJob::Track
{
public:
    FakeMixTrack (juce::Uuid source, float levelToAdd, bool usedFlag = true, bool mutedFlag = false,
                  int kind = 0)
        : uuid (source), level (levelToAdd), used (usedFlag), muted (mutedFlag), sourceKind (kind)
    {
    }

    juce::Uuid getSourceUuid() const override { return uuid; }
    bool isUsed() const override { return used; }
    bool isMuted() const override { return muted; }
    int getMaxSourceKind() const override { return sourceKind; }

    void renderInto (EditorAudio& mix) override
    {
        if (entered != nullptr)
            entered->signal();

        if (gate != nullptr)
            gate->wait (-1);

        if (renderCount != nullptr)
            ++*renderCount;

        if (muted)
            return;

        auto& samples = mix.getSamplesForWriting();

        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
            for (int i = 0; i < samples.getNumSamples(); ++i)
                samples.addSample (channel, i, level);
    }

    juce::Uuid uuid;
    float level;
    bool used, muted;
    int sourceKind;
    juce::WaitableEvent* entered = nullptr; // signalled when the render starts
    juce::WaitableEvent* gate = nullptr;    // the render waits for it
    std::atomic<int>* renderCount = nullptr;
};

} // namespace mixtest
