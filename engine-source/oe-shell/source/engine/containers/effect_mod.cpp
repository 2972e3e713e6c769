#include <engine/containers/effect_mod.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
constexpr double twoPi = 6.283185307179586;
} // namespace

// clang-format off
const Param EffectMod::table[] = {
    moduleTypeRow ("EffectMod"),
    {"Active", nullptr, 0, 1, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Source", nullptr, 0, 0, 5, 0, 1, PT::Integer, 0,
     "Constant|Pitch Bend|Aftertouch|MIDI CC|Env Follower|Prev Mod", nullptr},
    {"CC", nullptr, 0, 1, 127, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"Smooth", "s", 0.01, 0, 10, 0, 1, PT::Normalized, 11, nullptr, nullptr},
    {"LFO", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Steps", nullptr, -1, 0, 1, 0, 0, PT::Real, 23, nullptr, nullptr},
    {"Start", nullptr, 0, 0, 128, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"Length", nullptr, 1, 16, 128, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"Rate", nullptr, 0.01, 0.5, 100, 0, 1, PT::Normalized, 12, nullptr, nullptr},
    {"Sync", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "per sec|per beat", nullptr},
    {"Retrig", nullptr, 0, 1, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Randomize", "%", 0, 0, 100, 0, 1, PT::Normalized, 21, nullptr, nullptr},
    {"Ramp", "%", 0, 1, 100, 0, 1, PT::Normalized, 21, nullptr, nullptr},
    {"Rate Mod", "x", 0.01, 0.5, 100, 0, 1, PT::Normalized, 12, nullptr, nullptr},
    {"Depth Mod", "%", -100, 0.5, 100, 0, 1, PT::Normalized, 21, nullptr, nullptr},
    {"Invert", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Depth", "%", 0, 0.5, 100, 0, 1, PT::Normalized, 5, nullptr, nullptr},
    {"Dest", nullptr, 0, 0, 0, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"Curve Active", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Curve", nullptr, -1, 0, 1, 0, curvePoints, PT::Real, 24, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectMod::EffectMod (void* parentObject) noexcept : EffectModBase (parentObject)
{
    std::copy (std::begin (table), std::end (table), rows);
    buildDestList (static_cast<const Module*> (parentObject));

    void* storage[] = {nullptr,  &active,   &source, &cc,    &smooth, &lfo,         steps,
                       &start,   &length,   &rate,   &sync,  &retrig, &randomize,   &ramp,
                       &rateMod, &depthMod, &invert, &depth, &dest,   &curveActive, curve};
    setupParameters (rows, storage, false);

    // A new modulator starts with one sine cycle of 16 steps.
    for (int32_t k = 0; k < 16; ++k)
        steps[k] = std::sin (twoPi * k / 16.0);

    stepCount = 16;
    values[stepsRow].values = steps;
    values[stepsRow].count = stepCount;
    deriveAll();
}

EffectMod::~EffectMod()
{
    freeTexts();
    delete[] destListHeap;
}

void EffectMod::buildDestList (const Module* effect) noexcept
{
    size_t textLength = 0;
    int32_t entries = 0;

    auto walk = [&] (char* out)
    {
        textLength = 0;
        entries = 0;

        for (int32_t row = 0; effect != nullptr && row < effect->parameterCount; ++row)
        {
            const auto& param = effect->parameters[row];

            if (param.type != ParameterType::Normalized)
                continue;

            const size_t nameLength = std::strlen (param.name);
            const size_t separator = entries > 0 ? 1 : 0;

            if (out != nullptr)
            {
                if (separator != 0)
                    out[textLength] = '|';

                std::memcpy (out + textLength + separator, param.name, nameLength);
            }

            textLength += separator + nameLength;
            ++entries;
        }
    };

    walk (nullptr);
    char* text = destListInline;

    if (entries > 0 && textLength + 1 > sizeof (destListInline))
    {
        destListHeap = new (std::nothrow) char[textLength + 1];
        text = destListHeap;
    }

    if (entries == 0 || text == nullptr)
    {
        rows[destRow].items = "-";
        rows[destRow].maximum = 0;
        return;
    }

    walk (text);
    text[textLength] = 0;
    rows[destRow].items = text;
    rows[destRow].maximum = entries - 1;
}

void EffectMod::deriveAll() noexcept
{
    rateModExponent =
        std::abs (rateMod - 0.5) > 0.0005 ? static_cast<float> ((rateMod - 0.5) * 9.21034) : 0.0f;
    depthModFactor = static_cast<float> ((6.0 - 4.0 * depthMod) * depthMod * depthMod - 1.0);
    depthFactor = static_cast<float> (depth * depth);

    if (invert != 0)
        depthFactor = -depthFactor;
}

void EffectMod::bindToEffect()
{
    attached = true;
    attachedRow = 0;
    auto* effect = static_cast<const Module*> (parent);

    if (effect == nullptr || dest < 0 || rows[destRow].items[0] == '-')
        return;

    int32_t normalised = 0;

    for (int32_t row = 0; row < effect->parameterCount; ++row)
    {
        if (effect->parameters[row].type != ParameterType::Normalized)
            continue;

        if (normalised++ == dest)
        {
            attachedRow = row;
            return;
        }
    }
}

bool EffectMod::setParameter (int32_t row, const ValueRef& ref)
{
    if (row == stepsRow && row < parameterCount)
    {
        if (ref.slot < 0 || ref.slot >= maxSteps)
            return true; // steps past the last are ignored entirely

        if (ref.slot >= stepCount)
        {
            for (int32_t i = stepCount; i < ref.slot; ++i)
                steps[i] = 0.0;

            stepCount = ref.slot + 1;
            values[stepsRow].count = stepCount;
        }
    }

    if (!EffectModBase::setParameter (row, ref))
        return false;

    switch (row)
    {
        case rateModRow:
        case depthModRow:
        case invertRow:
        case depthRow:
            deriveAll();
            break;

        case destRow:
            if (attached)
                bindToEffect();
            break;

        default:
            break;
    }

    return true;
}

} // namespace OndrelEngine
