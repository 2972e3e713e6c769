#include <modules/filter_teleport.h>

#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/script_runtime.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

constexpr Param levelRow (const char* name, double defaultValue) noexcept
{
    return {name,           "%",           0.0,     defaultValue, 100.0, ParameterFlags::Modulated, 1,
            PT::Normalized, PK::Decimals0, nullptr, nullptr};
}

constexpr const char* eventIdItems =
    "Self|Event Param 0|Event Param 1|Event Param 2|Event Param 3|Event Param 4|Event Param 5|Event Param "
    "6|Event Param 7";

constexpr Param drumTable[] = {
    moduleTypeRow ("FilterTeleport"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Event ID", nullptr, 0.0, 0.0, 8.0, 0u, 1, PT::Integer, 0, eventIdItems, nullptr},
    levelRow ("Keep On Bus", 1.0),
    levelRow ("Send To Bus", 1.0),
    levelRow ("From Bus", 0.0),
    levelRow ("Thru", 0.0),
    {"Phase Invert", nullptr, 0.0, 0.0, 3.0, 0u, 1, PT::Integer, 0, "Off|Send|From|Send+From", nullptr},
    endOfParams};

constexpr Param playTable[] = {
    moduleTypeRow ("FilterTeleport"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Event ID", nullptr, 0.0, 0.0, 8.0, 0u, 1, PT::Integer, 0, eventIdItems, nullptr},
    levelRow ("Keep On Bus", 1.0),
    levelRow ("Send To Bus", 1.0),
    levelRow ("From Bus", 0.0),
    levelRow ("Thru", 0.0),
    endOfParams};

//==================================================================================================
// Every teleport, so that one prepared with an engine context finds the buses another teleport
// of that context (one instrument) already uses. Touched only where modules are made, prepared and
// destroyed, never on the audio thread.
std::mutex& teleportsLock()
{
    static std::mutex lock;
    return lock;
}

FilterTeleport*& firstTeleport()
{
    static FilterTeleport* first = nullptr;
    return first;
}
} // namespace

int32_t TeleportBuses::slotFor (int64_t value) noexcept
{
    const int64_t slot = value % numSlots;
    return static_cast<int32_t> (slot < 0 ? slot + numSlots : slot);
}

//==================================================================================================
FilterTeleport::FilterTeleport (void* owner) noexcept
    : VoiceFilterBase (owner), playEdition (getEdition() == Edition::play)
{
    void* storage[] = {nullptr,    nullptr,  nullptr, &eventId,    &keepOnBus,
                       &sendToBus, &fromBus, &thru,   &phaseInvert};
    bindParameters (playEdition ? playTable : drumTable, storage);

    // The buses this teleport brings; it gives them up for those of an earlier teleport of the
    // same instrument when it is prepared.
    try
    {
        buses = std::make_shared<TeleportBuses>();
    }
    catch (const std::bad_alloc&)
    {
    }

    const std::lock_guard<std::mutex> guard (teleportsLock());
    nextTeleport = firstTeleport();
    firstTeleport() = this;
}

FilterTeleport::~FilterTeleport()
{
    const std::lock_guard<std::mutex> guard (teleportsLock());

    for (auto** link = &firstTeleport(); *link != nullptr; link = &(*link)->nextTeleport)
    {
        if (*link == this)
        {
            *link = nextTeleport;
            break;
        }
    }
}

Module* FilterTeleport::create (const char*, void* parent)
{
    return new FilterTeleport (parent);
}

void FilterTeleport::prepare (EngineContext& engineContext, int, int, int) noexcept
{
    const std::lock_guard<std::mutex> guard (teleportsLock());

    if (context == &engineContext && buses != nullptr)
        return;

    context = &engineContext;

    for (auto* other = firstTeleport(); other != nullptr; other = other->nextTeleport)
    {
        if (other != this && other->context == &engineContext && other->buses != nullptr)
        {
            buses = other->buses;
            return;
        }
    }

    // The first of its instrument: its own buses, unless it shares them with another
    // instrument's teleports, which keep them.
    try
    {
        if (buses == nullptr || buses.use_count() > 1)
            buses = std::make_shared<TeleportBuses>();
    }
    catch (const std::bad_alloc&)
    {
        buses = nullptr;
    }
}

int32_t FilterTeleport::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (VoiceState));
}

void FilterTeleport::rowGains (float gains[numTargets]) const noexcept
{
    const int32_t invert = playEdition ? 0 : limitRowInteger (phaseInvert, 0, 3);
    const auto send = static_cast<float> (clampNormalised (sendToBus));
    const auto from = static_cast<float> (clampNormalised (fromBus));
    gains[keepTarget] = static_cast<float> (clampNormalised (keepOnBus));
    gains[sendTarget] = (invert & invertSend) != 0 ? send : -send;
    gains[fromTarget] = (invert & invertFrom) != 0 ? from : -from;
    gains[thruTarget] = static_cast<float> (clampNormalised (thru));
}

void FilterTeleport::startVoice (void*& slotState, Voice& voice, float) noexcept
{
    auto* state = static_cast<VoiceState*> (takeVoiceState (slotState, voice, getVoiceStateBytes()));

    if (state == nullptr)
        return;

    resetSums (state->sums);

    // "Self" is the voice's own event; "Event Param n" the event named by its parameter n.
    const auto* event = voice.event;
    const int32_t source = limitRowInteger (eventId, 0, 8);
    int64_t value = 0;

    if (event != nullptr)
        value = source == 0 ? event->id : event->userIntegers[source - 1];

    state->slot = TeleportBuses::slotFor (value);

    // A receiving voice may have no sample audio of its own: it renders on for what it receives.
    if (fromBus > 0.0)
        voice.getControlBlock (1);
}

void FilterTeleport::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                   int& channels) noexcept
{
    auto* state = static_cast<VoiceState*> (slotState);

    if (state == nullptr)
        return;

    if (isBypassed() || buses == nullptr || channels < 1)
    {
        resetSums (state->sums);
        return;
    }

    frames = std::clamp (frames, 0, TeleportBuses::maxFrames);
    const uint32_t stamp = context->sampleClock.load (std::memory_order_relaxed) +
                           static_cast<uint32_t> (std::max (context->blockOffset, 0));
    auto& slot = buses->slots[state->slot];
    // The routings' factors on the rows' gains, with the sign rules applied. Each gain stays
    // within ±1 (a NaN factor silences its path), so that voices adding up on a slot within one
    // sub-block never leave finite numbers.
    float gains[numTargets];
    rowGains (gains);

    for (int t = 0; t < numTargets; ++t)
    {
        const float gain = gains[t] * state->sums[t];
        gains[t] = gain >= -1.0f ? (gain <= 1.0f ? gain : 1.0f) : (std::isnan (gain) ? 0.0f : -1.0f);
    }

    resetSums (state->sums);
    const float keep = gains[keepTarget];
    const float send = gains[sendTarget];
    const float from = gains[fromTarget];
    const float through = gains[thruTarget];

    if (slot.channels == 0 || slot.stamp != stamp)
    {
        // The first voice of the sub-block on this slot.
        slot.stamp = stamp;
        slot.channels = channels >= 2 ? 2 : 1;

        for (int c = 0; c < slot.channels; ++c)
        {
            float* x = work.channels[c];
            float* bus = slot.audio[c];

            for (int i = 0; i < frames; ++i)
            {
                bus[i] = send * x[i];
                x[i] *= through;
            }
        }
    }
    else
    {
        if (channels == 1 && slot.channels == 2)
        {
            // A mono voice meeting a stereo slot becomes stereo on its one input.
            std::copy_n (work.channels[0], frames, work.channels[1]);
            channels = 2;
        }
        else if (channels >= 2 && slot.channels == 1)
        {
            std::copy_n (slot.audio[0], frames, slot.audio[1]);
            slot.channels = 2;
        }

        for (int c = 0; c < slot.channels; ++c)
        {
            float* x = work.channels[c];
            float* bus = slot.audio[c];

            for (int i = 0; i < frames; ++i)
            {
                const float input = x[i];
                x[i] = from * bus[i] + through * input;
                bus[i] = keep * bus[i] + send * input;
            }
        }
    }
}

} // namespace OndrelEngine
