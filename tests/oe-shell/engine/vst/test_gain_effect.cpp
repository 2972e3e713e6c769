// A small VST 2 effect library for the tests: a stereo gain with a "Hold" that keeps it sounding
// after its input stops. It is built as a loadable module and opened by its path, as a plug-in
// library is.

#include "test_effect_probe.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace OndrelEngine;
using test_effect::TestEffectProbe;

namespace
{
// The channel count declared in the record and looped over by processReplacing, so both buffer
// arrays must hold two channels.
constexpr int32_t numChannels = 2;
// The constant written while holding: 20 · log10(0.0005) is about -66 dB, quiet but not zero.
constexpr float holdLevel = 0.0005f;

// Allocated by VSTPluginMain and deleted by the close opcode. The record lives inside it, so the
// pointer the host holds is valid exactly as long as the effect.
struct GainEffect
{
    VstEffectRecord record{};
    VstHostCallback host = nullptr;
    float values[2] = {0.5f, 0.0f}; ///< gain (factor 2 × value), hold
    // Frames of hold still to sound; it carries over from one process call to the next.
    int32_t holdLeft = 0;
    TestEffectProbe* probe = nullptr;
};

// Relies on VSTPluginMain having stored the effect's own address in the record's object field.
GainEffect& effectOf (VstEffectRecord* record)
{
    return *static_cast<GainEffect*> (record->object);
}

void writeText (void* ptr, const char* text)
{
    // The host's buffer is large; the published limits are shorter than what plug-ins write.
    std::snprintf (static_cast<char*> (ptr), 200, "%s", text);
}

intptr_t dispatch (VstEffectRecord* record, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                   float opt)
{
    auto& effect = effectOf (record);
    auto* probe = effect.probe;

    // The private codes return before the recording step, so they neither appear in the probe's
    // list nor use up its entries.
    switch (opcode)
    {
        case test_effect::attachProbeOpcode:
            effect.probe = static_cast<TestEffectProbe*> (ptr);
            return 1;
        case test_effect::askHostTimeOpcode:
            return effect.host (record, VstHostOpcode::getTime, 0, 0, nullptr, 0.0f);
        case test_effect::askHostVersionOpcode:
            return effect.host (record, VstHostOpcode::version, 0, 0, nullptr, 0.0f);
        default:
            break;
    }

    // Calls after the 64th are still carried out but not recorded, and numOpcodes stays at 64.
    if (probe != nullptr && probe->numOpcodes < 64)
    {
        probe->opcodes[probe->numOpcodes] = opcode;
        probe->values[probe->numOpcodes] = value;
        ++probe->numOpcodes;
    }

    char text[64];

    switch (opcode)
    {
        case VstEffectOpcode::close:
            // The probe belongs to the test, so the flag can still be read once the effect is
            // gone.
            if (probe != nullptr)
                probe->closed = true;

            // This frees the record too, so the host must not use its pointer after close.
            delete &effect;
            return 1;

        case VstEffectOpcode::getParameterName:
            if (index == 0)
                writeText (ptr, "Gain");
            else if (index == 1)
                writeText (ptr, "Hold");
            else
            {
                std::snprintf (text, sizeof (text), "Parameter %d with a name past the row limit", index);
                writeText (ptr, text);
            }
            return 0;

        case VstEffectOpcode::getParameterDisplay:
            if (index == 0)
            {
                // A value of 0.5 is factor 1 and shows "0.0"; 1.0 shows "6.0"; 0 gives minus
                // infinity, which prints as text.
                std::snprintf (text, sizeof (text), "%.1f", 20.0 * std::log10 (2.0 * effect.values[0]));
                writeText (ptr, text);
            }
            else
            {
                writeText (ptr, probe != nullptr ? probe->holdDisplay : "hold");
            }
            return 0;

        case VstEffectOpcode::getParameterLabel:
            writeText (ptr, index == 0 && probe != nullptr ? probe->gainLabel : "");
            return 0;

        case VstEffectOpcode::setSampleRate:
            if (probe != nullptr)
                probe->sampleRate = opt;
            return 0;

        case VstEffectOpcode::setBlockSize:
            if (probe != nullptr)
                probe->blockSize = value;
            return 0;

        case VstEffectOpcode::switchMains:
            if (probe != nullptr)
                probe->mains = value;
            return 0;

        case VstEffectOpcode::getTailSize:
            return probe != nullptr ? probe->reportedTail : 0;

        default:
            return 0;
    }
}

void setParameter (VstEffectRecord* record, int32_t index, float value)
{
    auto& effect = effectOf (record);

    // Other indices are ignored, so neither array is written out of bounds.
    if (index >= 0 && index < 2)
    {
        effect.values[index] = value;

        if (effect.probe != nullptr)
            effect.probe->lastSetValue[index] = value;
    }
}

float getParameter (VstEffectRecord* record, int32_t index)
{
    // An index outside the two parameters reads as a fixed 0.25.
    return index >= 0 && index < 2 ? effectOf (record).values[index] : 0.25f;
}

void processReplacing (VstEffectRecord* record, float** inputs, float** outputs, int32_t frames)
{
    auto& effect = effectOf (record);
    const float gain = 2.0f * effect.values[0];
    bool silentInput = true;

    for (int32_t n = 0; n < frames; ++n)
    {
        bool frameHasInput = false;

        for (int32_t c = 0; c < numChannels; ++c)
            frameHasInput = frameHasInput || inputs[c][n] != 0.0f;

        // Each frame with input reloads the full count, whether or not Hold is on. With
        // soundingFrames at 3 and the last input at frame 10, frames 11 to 13 hold and frame 14 is
        // silent. Without a probe there is no hold.
        if (frameHasInput)
            effect.holdLeft = effect.probe != nullptr ? effect.probe->soundingFrames : 0;

        const bool holding = !frameHasInput && effect.values[1] > 0.0f && effect.holdLeft > 0;

        // The count runs down only while holding, so with Hold at 0 it stays ready for when Hold
        // is raised.
        if (holding)
            --effect.holdLeft;

        for (int32_t c = 0; c < numChannels; ++c)
            outputs[c][n] = holding ? holdLevel : gain * inputs[c][n];

        silentInput = silentInput && !frameHasInput;
    }

    if (auto* probe = effect.probe)
    {
        ++probe->processCalls;
        probe->framesProcessed += frames;

        // Decided for the block as a whole: one non-zero sample among 64 frames adds nothing here.
        if (silentInput)
            probe->framesWithoutInput += frames;
    }
}
} // namespace

// C linkage keeps the name unmangled and default visibility exports it, so a loader can look it up
// by name.
extern "C" __attribute__ ((visibility ("default"))) VstEffectRecord* VSTPluginMain (VstHostCallback host)
{
    // The version is asked with a null record because no effect exists yet; 2400 is accepted, 2399
    // refused.
    if (host == nullptr || host (nullptr, VstHostOpcode::version, 0, 0, nullptr, 0.0f) < 2400)
        return nullptr;

    auto* effect = new GainEffect();
    auto& record = effect->record;
    record.magic = vstEffectMagic;
    record.dispatcher = &dispatch;
    record.setParameter = &setParameter;
    record.getParameter = &getParameter;
    record.processReplacing = &processReplacing;
    record.numPrograms = 1;
    record.numParams = 2;
    record.numInputs = numChannels;
    record.numOutputs = numChannels;
    record.object = effect;
    effect->host = host;
    return &record;
}
