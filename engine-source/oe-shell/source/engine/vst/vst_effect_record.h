#pragma once

#include <cstdint>

/** The binary interface between a host and a VST 2 effect plug-in, as the plug-in vendors publish
    it: the effect record a plug-in library hands out from its entry point, the host callback it
    calls back through, the time record that callback answers with, and the codes of the calls
    this engine makes or answers. The layout is that of the published interface, declared here
    by this engine; only the fields and codes the engine uses carry meaning in the names. It holds
    plain C types only, so that a plug-in library can include it without the engine. */
namespace OndrelEngine
{

struct VstEffectRecord;

/** The host side, called by the plug-in: (record, opcode, index, value, pointer, float). */
using VstHostCallback = intptr_t (*) (VstEffectRecord* effect, int32_t opcode, int32_t index, intptr_t value,
                                      void* ptr, float opt);

/** The plug-in's control entry: the same arguments as the host callback, the other way round. */
using VstDispatcher = intptr_t (*) (VstEffectRecord* effect, int32_t opcode, int32_t index, intptr_t value,
                                    void* ptr, float opt);

/** Processes `frames` frames from the input channel pointers into the output channel pointers;
    the engine passes the same pointers for both. */
using VstProcess = void (*) (VstEffectRecord* effect, float** inputs, float** outputs, int32_t frames);

using VstSetParameter = void (*) (VstEffectRecord* effect, int32_t index, float value);
using VstGetParameter = float (*) (VstEffectRecord* effect, int32_t index);

/** The library's entry point ("VSTPluginMain"): makes one effect record, or returns null. */
using VstPluginEntry = VstEffectRecord* (*)(VstHostCallback host);

/** The value of `magic` in every valid record: the characters "VstP" as a big-endian word. */
constexpr int32_t vstEffectMagic = ('V' << 24) | ('s' << 16) | ('t' << 8) | 'P';

/** The version the host reports to a version query. */
constexpr intptr_t vstHostVersion = 2400;

//==============================================================================
/** One plug-in instance as the plug-in library lays it out. The plug-in owns it; closing the
    plug-in (VstEffectOpcode::close) may free it. */
struct VstEffectRecord
{
    int32_t magic;                  ///< vstEffectMagic
    VstDispatcher dispatcher;       ///< control calls, VstEffectOpcode
    VstProcess accumulatingProcess; ///< an old adding process call, never used by this host
    VstSetParameter setParameter;   ///< sets parameter `index` to a value in 0..1
    VstGetParameter getParameter;   ///< the current value in 0..1 of parameter `index`
    int32_t numPrograms;
    int32_t numParams; ///< the number of parameters
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t hostPointer; ///< reserved for the host: this engine keeps its module there
    intptr_t reserved;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object; ///< the plug-in's own object
    void* user;
    int32_t uniqueId;
    int32_t version;
    VstProcess processReplacing; ///< processes in place: outputs replace the inputs
    void* processDoubleReplacing;
    char future[56];
};

//==============================================================================
/** The transport state a host hands out to a time query. */
struct VstTimeInfo
{
    double samplePosition; ///< frames since the host started
    double sampleRate;
    double nanoSeconds;
    double ppqPosition;      ///< position in quarter notes
    double tempo;            ///< beats per minute
    double barStartPosition; ///< quarter-note position of the current bar's start
    double cycleStartPosition;
    double cycleEndPosition;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags; ///< VstTimeFlags
};

/** Bits of VstTimeInfo::flags. */
struct VstTimeFlags
{
    enum : int32_t
    {
        transportChanged = 1,
        transportPlaying = 2,
        ppqPositionValid = 1 << 9,
        tempoValid = 1 << 10,
        barsValid = 1 << 11,
        timeSignatureValid = 1 << 13
    };
};

//==============================================================================
/** The dispatcher calls the host makes. Texts come back in a buffer the host provides. */
struct VstEffectOpcode
{
    enum : int32_t
    {
        open = 0,
        close = 1,               ///< the last call; the plug-in may free its record
        getParameterLabel = 6,   ///< index: parameter; ptr: text buffer (unit, "dB")
        getParameterDisplay = 7, ///< index: parameter; ptr: text buffer (value text, "12.5")
        getParameterName = 8,    ///< index: parameter; ptr: text buffer
        setSampleRate = 10,      ///< opt: the rate
        setBlockSize = 11,       ///< value: the largest block in frames
        switchMains = 12,        ///< value: 1 switches processing on, 0 off
        getTailSize = 52         ///< answers the frames of output after the input stops; 0: default
    };
};

/** The host callback calls this engine answers. */
struct VstHostOpcode
{
    enum : int32_t
    {
        version = 1, ///< answers vstHostVersion
        getTime = 7  ///< answers a VstTimeInfo pointer
    };
};

} // namespace OndrelEngine
