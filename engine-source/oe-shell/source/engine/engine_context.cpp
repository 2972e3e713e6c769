/*
 * Owns the scratch buses' memory and derives beat timing from the tempo.
 */
#include <engine/engine_context.h>

namespace OndrelEngine
{
EngineContext::EngineContext()
{
    scratchBuses[0].channels = AudioBus::maxChannels;
    scratchBuses[0].allocate (128);
    scratchBuses[1].channels = AudioBus::maxChannels;
    scratchBuses[1].allocate (64);
}

EngineContext::~EngineContext()
{
    for (auto& bus : scratchBuses)
        bus.free();
}

void EngineContext::setTempo (double beatsPerMinute) noexcept
{
    ++changeCount;
    tempo = beatsPerMinute;
    // At 120 and 44100 Hz, 2 beats a second give 22050 samples per beat; a later rate change needs
    // another call.
    beatsPerSample = beatsPerMinute / 60.0 / static_cast<double> (sampleRate);
    samplesPerBeat = 1.0 / beatsPerSample;
}
} // namespace OndrelEngine
