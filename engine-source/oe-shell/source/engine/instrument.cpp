#include <engine/instrument.h>

#include <engine/engine_context.h>

namespace OndrelEngine
{
Instrument::Instrument (SamplePool* parentPool) : pool (parentPool)
{
    runtime.setInstrument (this);
}

Instrument::~Instrument() = default;

void Instrument::prepare (EngineContext* context) noexcept
{
    if (context != nullptr)
        engineContext = context;

    if (engineContext != nullptr)
        engineContext->preparedClock = engineContext->sampleClock;

    runtime.prepare (engineContext);
}

void Instrument::handleMidi (int status, int data1, int data2, float offset) noexcept
{
    runtime.processMidi (status, data1, data2, offset);
}

void Instrument::render (int offset, int frames) noexcept
{
    if (frames <= 0)
    {
        runtime.runScheduler (0);
        return;
    }

    // No group plays yet: the slices stay silent, but scheduled script events still run.
    while (frames > 0)
    {
        if (engineContext != nullptr)
            engineContext->blockOffset = offset;

        const auto n = runtime.runScheduler (frames);

        if (n <= 0)
            break;

        offset += n;
        frames -= n;
    }

    if (engineContext != nullptr)
        engineContext->blockOffset = 0;
}

void Instrument::advance (int frames) noexcept
{
    (void) frames;
}

std::vector<uint8_t> Instrument::getAdditionalState (int option) const
{
    (void) option;
    return {};
}
} // namespace OndrelEngine
