/*
 * Attaches a time-stretching reader to a voice and steers it block by block; the audio buffers
 * themselves are never touched here. When a voice starts, a small record and the reader state are
 * taken from its arena, the parameter rows are converted to the reader's units, and the reader is
 * handed to the voice through its stretch pointer. In each block the rate and the formant factor
 * are worked out again from live pitch, tempo and routing sums, then pushed into the reader within
 * fixed limits.
 */
#include <modules/filter_timestretch.h>

#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

constexpr int32_t decimals3 = 24;
constexpr float maxRate = 16.0f;

// The row order is a contract with the storage array in the constructor, which pairs pointers with
// rows by position.
constexpr Param table[] = {
    moduleTypeRow ("FilterTimestretch"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Speed", "%", 0.0, 0.5, 200.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Keytrack", nullptr, 0.0, 1.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Tempo Track", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Smoothing", "%", 0.0, 25.0, 100.0, 0u, 1, PT::Real, PK::Decimals0, nullptr, nullptr},
    {"Formant Shift", nullptr, -12.0, 0.5, 12.0, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    {"Formant Track", "%", 0.0, 100.0, 100.0, 0u, 1, PT::Real, PK::Decimals0, nullptr, nullptr},
    {"End Decay", "dB/sec", -100.0, 0.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"End Damping", "Hz", 20.0, 1.0, 25000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Formant Resolution", nullptr, 0.0, 75.0, 100.0, 0u, 1, PT::Real, decimals3, nullptr, nullptr},
    endOfParams};

/** `value` held to low..high, NaN giving `otherwise`. */
float limited (double value, float low, float high, float otherwise) noexcept
{
    // Tested first because std::clamp passes NaN through: its comparisons with the limits are all
    // false.
    if (std::isnan (value))
        return otherwise;

    return static_cast<float> (std::clamp (value, static_cast<double> (low), static_cast<double> (high)));
}
} // namespace

//==================================================================================================
void TimeStretchState::applyToReader() noexcept
{
    reader.rate = limited (rate, 0.0f, maxRate, 0.0f);
    reader.formantRatio = limited (formantFactor, 1.0f / 1024.0f, 1024.0f, 1.0f);
    reader.envelopeSmoothing = limited (resolution, 0.0f, 1.0f, 0.0f);
    // The fallback 0.2 equals what startVoice derives from a "Smoothing" of 0; a row of 100 gives
    // 101.2, well inside the limit.
    reader.resetThreshold = limited (smoothing, 0.0f, 1000.0f, 0.2f);

    // Without the switch the tail values set by start() stay in force.
    if (endDecaySwitch)
    {
        reader.tailDecay = limited (endDecay, 0.0f, 1.0f, 0.0f);
        reader.tailTilt = limited (endDamping, 0.0f, 1.0f, 0.0f);
    }
}

void TimeStretchState::start() noexcept
{
    // The neutral tail values must precede applyToReader(), which overwrites them only when the
    // end decay is switched on.
    reader.tailAllowed = endDecaySwitch;
    reader.tailDecay = 0.0f;
    reader.tailTilt = 1.0f;
    applyToReader();
}

//==================================================================================================
FilterTimestretch::FilterTimestretch (void* owner) noexcept : VoiceFilterBase (owner)
{
    void* storage[] = {nullptr,    nullptr,       nullptr,       &speed,    &keytrack,   &tempoTrack,
                       &smoothing, &formantShift, &formantTrack, &endDecay, &endDamping, &formantResolution};
    bindParameters (table, storage);
}

Module* FilterTimestretch::create (const char*, void* parent)
{
    return new FilterTimestretch (parent);
}

bool FilterTimestretch::setParameter (int32_t row, const ValueRef& ref)
{
    const bool stored = VoiceFilterBase::setParameter (row, ref);

    // Runs after the base class has stored the row, so formantTrack is already the new value. 100
    // % gives a weight of 0, so pitch leaves the formants alone; 0 % gives 0.5.
    if (stored && row == formantTrackRow)
        formantTracking = 0.5 - formantTrack * 0.005;

    return stored;
}

int32_t FilterTimestretch::getVoiceStateBytes() const noexcept
{
    // Each of the two takes is rounded up to 8 bytes by the arena.
    const auto rounded = [] (size_t bytes) { return static_cast<int32_t> ((bytes + 7) & ~size_t{7}); };
    // Must cover both takes of startVoice, including the spare bytes it needs to align the second
    // one.
    return rounded (sizeof (VoiceState)) +
           rounded (sizeof (TimeStretchState) + alignof (TimeStretchState) - 1);
}

// Turns a shift around 0 into a ratio: 0.5 gives 0.5, -0.5 gives 2. Tiny shifts snap to exactly 1,
// and NaN also ends as 1.
float FilterTimestretch::formantFactorOf (double f) noexcept
{
    if (std::abs (f) < 0.001)
        return 1.0f;

    return limited (std::exp2 (-2.0 * f), 1.0f / 1024.0f, 1024.0f, 1.0f);
}

// Scales the base rate by a power of two and, with "Tempo Track", by the tempo over 120. For a
// zone at 100 BPM the base is 2.4; with "Speed" at 0.5, a host tempo of 100 and no other shift,
// the rate is 2.4 * 0.5 * 100 / 120 = 1.
double FilterTimestretch::rateFor (const VoiceState& state, float difference, float speedSum) const noexcept
{
    const double base = static_cast<double> (state.speedBase) * speed;
    const double a =
        static_cast<double> (speedSum) + (keytrack != 0 ? static_cast<double> (difference) : 0.0);

    if (a == 0.0 && tempoTrack == 0)
        return base;

    const double tempo = state.tempo != nullptr ? *state.tempo : 120.0;
    return base * std::exp2 (a) * (tempoTrack != 0 ? tempo / 120.0 : 1.0);
}

//==================================================================================================
void FilterTimestretch::startVoice (void*& slotState, Voice& voice, float) noexcept
{
    auto* state = static_cast<VoiceState*> (
        takeVoiceState (slotState, voice, static_cast<int32_t> (sizeof (VoiceState))));

    // The reader takes one or two channels; a second stretch in the same voice would fight the
    // first over it.
    if (state == nullptr || isBypassed() || voice.reader.channels >= 3 || voice.stretch != nullptr)
        return;

    constexpr auto alignment = alignof (TimeStretchState);
    // The arena aligns less strictly than the type may need, so alignment - 1 spare bytes leave
    // room to move the start up.
    auto* raw = static_cast<uint8_t*> (
        voice.allocate (static_cast<int32_t> (sizeof (TimeStretchState) + alignment - 1)));

    if (raw == nullptr)
        return;

    const auto address = reinterpret_cast<uintptr_t> (raw);
    // The outer modulo keeps an already aligned address in place instead of skipping a whole step.
    void* aligned = raw + ((alignment - address % alignment) % alignment);
    auto* reader = new (aligned) TimeStretchState();
    state->reader = reader;

    // 1. The voice's pitch (without keeping the voice alive) and the host tempo.
    state->pitch = &voice.getControlBlock (0).pitch;
    auto* context = voice.getContext();
    state->tempo = context != nullptr ? &context->tempo : nullptr;
    const Zone* zone = voice.zone;
    // In octaves from key 60, so root key 72 gives 1; this matches the unit of the pitch it is
    // compared with.
    state->root = zone != nullptr ? static_cast<float> (zone->rootKey - 60) / 12.0f : 0.0f;

    // 2.
    state->speedBase = tempoTrack != 0 && zone != nullptr && zone->origTempo > 0.0
                           ? static_cast<float> (240.0 / zone->origTempo)
                           : 2.0f;
    reader->rate = static_cast<float> (static_cast<double> (state->speedBase) * speed);

    // 3.
    reader->smoothing = static_cast<float> ((smoothing + 1.0) * smoothing * 0.01 + 0.2);
    reader->resolution = static_cast<float> (formantResolution * 0.0027);
    // Decided once per voice: raising "End Decay" later does not switch the tail on for a voice
    // already sounding.
    reader->endDecaySwitch = endDecay > 0.0;
    reader->endDecay = static_cast<float> (endDecay);
    reader->endDamping = static_cast<float> (endDamping);

    // 4.
    const double difference = static_cast<double> (state->root) - static_cast<double> (*state->pitch);
    reader->formantFactor = formantFactorOf (difference * formantTracking + formantShift - 0.5);

    reader->start();
    // Published only after start() has filled the reader; a non-null pointer also keeps a second
    // stretch off this voice.
    voice.stretch = &reader->reader;
}

void FilterTimestretch::processVoice (void* slotState, VoiceWorkBuffers&, int, int&) noexcept
{
    auto* state = static_cast<VoiceState*> (slotState);

    if (state == nullptr)
        return;

    if (!isBypassed() && state->reader != nullptr)
    {
        auto& reader = *state->reader;
        const float difference = state->root - *state->pitch;
        // Limited while still a double, so a huge power of two cannot overflow in the narrowing to
        // float.
        reader.rate = limited (rateFor (*state, difference, state->sums[speedTarget]), 0.0f, maxRate, 0.0f);
        reader.formantFactor =
            formantFactorOf (static_cast<double> (state->sums[formantShiftTarget]) + formantShift +
                             static_cast<double> (difference) * formantTracking - 0.5);

        if (reader.endDecaySwitch)
        {
            reader.endDecay =
                static_cast<float> (endDecay + static_cast<double> (state->sums[endDecayTarget]));
            reader.endDamping =
                static_cast<float> (endDamping + static_cast<double> (state->sums[endDampingTarget]));
        }

        reader.applyToReader();
    }

    // Also reached when bypassed or without a reader, so that routing sums never carry over into
    // the next block.
    resetSums (state->sums);
}

} // namespace OndrelEngine
