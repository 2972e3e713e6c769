#include <engine/vst/custom_module_vst.h>

#include <engine/audio_bus.h>
#include <engine/engine_context.h>
#include <engine/engine_text.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace OndrelEngine
{

namespace
{
/** Plug-ins write their texts into a buffer the host gives; many write past the published
    limits, so the buffer is generous and whatever they write is cut well inside it. */
constexpr int32_t textBufferSize = 256;
constexpr int32_t longestPluginText = 127;

/** Asks the plug-in for a text into a zeroed buffer and terminates it where the host keeps it. */
void askText (VstEffectRecord& plugin, int32_t opcode, int32_t index, char (&buffer)[textBufferSize]) noexcept
{
    std::memset (buffer, 0, sizeof (buffer));
    plugin.dispatcher (&plugin, opcode, index, 0, buffer, 0.0f);
    buffer[longestPluginText] = 0;
}

/** The record's counts fit the row table and the bus's channel pointers. */
bool fitsModule (const VstEffectRecord& record) noexcept
{
    return record.numParams >= 0 && record.numParams <= CustomModuleVST::maxPluginParameters &&
           record.numInputs >= 0 && record.numInputs <= AudioBus::maxChannels && record.numOutputs >= 0 &&
           record.numOutputs <= AudioBus::maxChannels;
}

constexpr int32_t pluginTimeFlags = VstTimeFlags::ppqPositionValid | VstTimeFlags::tempoValid |
                                    VstTimeFlags::barsValid | VstTimeFlags::timeSignatureValid;
} // namespace

//==============================================================================
void CustomDisplayVST::getText (char* out, double)
{
    out[0] = 0;

    if (plugin == nullptr)
        return;

    char display[textBufferSize];
    char label[textBufferSize];
    askText (*plugin, VstEffectOpcode::getParameterDisplay, index, display);
    askText (*plugin, VstEffectOpcode::getParameterLabel, index, label);

    int32_t length = copyText (out, display, CustomModuleVST::maxTextLength);

    if (label[0] != 0 && length < CustomModuleVST::maxTextLength)
    {
        out[length++] = ' ';
        copyText (out + length, label, CustomModuleVST::maxTextLength - length);
    }
}

double CustomDisplayVST::valueFromText (const char*)
{
    return 0.5;
}

//==============================================================================
CustomModuleVST::CustomModuleVST (const char* moduleTypeName, void* parentObject,
                                  VstEffectRecord* effectRecord) noexcept
    : Effect (parentObject), pluginTypeName (duplicateText (moduleTypeName)), plugin (effectRecord)
{
}

CustomModuleVST* CustomModuleVST::create (const char* moduleTypeName, void* parentObject,
                                          VstEffectRecord* effectRecord) noexcept
{
    if (effectRecord == nullptr || effectRecord->magic != vstEffectMagic)
        return nullptr;

    const auto& record = *effectRecord;
    const bool fits = record.dispatcher != nullptr && record.processReplacing != nullptr &&
                      record.setParameter != nullptr && record.getParameter != nullptr && fitsModule (record);

    if (!fits)
    {
        // Closing is how a plug-in is let go, whether or not it was opened.
        if (record.dispatcher != nullptr)
            record.dispatcher (effectRecord, VstEffectOpcode::close, 0, 0, nullptr, 0.0f);

        return nullptr;
    }

    auto* module = new (std::nothrow)
        CustomModuleVST (moduleTypeName != nullptr ? moduleTypeName : "", parentObject, effectRecord);

    if (module == nullptr)
    {
        record.dispatcher (effectRecord, VstEffectOpcode::close, 0, 0, nullptr, 0.0f);
        return nullptr;
    }

    if (!module->open())
    {
        delete module;
        return nullptr;
    }

    return module;
}

bool CustomModuleVST::open() noexcept
{
    plugin->hostPointer = reinterpret_cast<intptr_t> (this);
    dispatch (VstEffectOpcode::open, 0, 0, nullptr, 0.0f);

    timeInfo = {};
    timeInfo.flags = pluginTimeFlags;

    if (pluginTypeName == nullptr)
        return false;

    // The counts are read again once the plug-in is open: it may settle them then.
    if (!fitsModule (*plugin))
        return false;

    numPluginParameters = plugin->numParams;
    pluginChannels = std::max (plugin->numInputs, plugin->numOutputs);

    const auto count = static_cast<std::size_t> (numPluginParameters);
    const auto rows = count + static_cast<std::size_t> (firstPluginRow);
    rowTable.reset (new (std::nothrow) Param[rows + 1]);
    displays.reset (new (std::nothrow) CustomDisplayVST[count]);
    nameTexts.reset (new (std::nothrow) char[count * static_cast<std::size_t> (maxTextLength + 1) + 1]);
    std::unique_ptr<void*[]> storage (new (std::nothrow) void*[rows]);

    if (rowTable == nullptr || displays == nullptr || nameTexts == nullptr || storage == nullptr)
        return false;

    rowTable[0] = moduleTypeRow (pluginTypeName);
    rowTable[1] = effectBypassParam;
    rowTable[2] = effectModsParam;
    rowTable[rows] = endOfParams;

    for (std::size_t i = 0; i < rows; ++i)
        storage[i] = nullptr;

    for (int32_t i = 0; i < numPluginParameters; ++i)
    {
        auto& display = displays[static_cast<std::size_t> (i)];
        display.plugin = plugin;
        display.index = i;

        char buffer[textBufferSize];
        askText (*plugin, VstEffectOpcode::getParameterName, i, buffer);
        char* name =
            nameTexts.get() + static_cast<std::size_t> (i) * static_cast<std::size_t> (maxTextLength + 1);
        copyText (name, buffer, maxTextLength);

        const auto row = static_cast<std::size_t> (firstPluginRow + i);
        const double current = static_cast<double> (plugin->getParameter (plugin, i));
        rowTable[row] = {name,
                         nullptr,
                         0.0,
                         std::isfinite (current) ? current : 0.0,
                         100.0,
                         0u,
                         1,
                         ParameterType::Normalized,
                         ParameterKind::Custom,
                         nullptr,
                         &display};
        storage[row] = &display.value;
    }

    return bindParameters (rowTable.get(), storage.get());
}

CustomModuleVST::~CustomModuleVST()
{
    // The modulators go before the rows they are bound to.
    destroying = true;
    effectMods.clear();
    hasModulators = false;

    // The entry table stays for the bases (the modulator list keeps its entry up to date to the
    // end); the rows it was made from go now.
    freeTexts();
    parameters = nullptr;
    parameterCount = 0;
    displays.reset();
    rowTable.reset();

    if (plugin != nullptr)
    {
        // A call back from the plug-in while it closes finds no module.
        plugin->hostPointer = 0;
        plugin->dispatcher (plugin, VstEffectOpcode::close, 0, 0, nullptr, 0.0f);
    }

    freeText (pluginTypeName);
}

//==============================================================================
intptr_t CustomModuleVST::dispatch (int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt) noexcept
{
    return plugin->dispatcher (plugin, opcode, index, value, ptr, opt);
}

bool CustomModuleVST::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    if (row >= firstPluginRow && row < firstPluginRow + numPluginParameters)
    {
        const double value = displays[static_cast<std::size_t> (row - firstPluginRow)].value;
        // Plug-ins take values in 0..1 only; NaN goes to 0.
        const float clamped = value > 0.0 ? static_cast<float> (std::min (value, 1.0)) : 0.0f;
        plugin->setParameter (plugin, row - firstPluginRow, clamped);
    }

    return true;
}

void CustomModuleVST::prepare (EngineContext& engineContext)
{
    if (active)
        dispatch (VstEffectOpcode::switchMains, 0, 0, nullptr, 0.0f);

    Effect::prepare (engineContext);
    tailLeft = -1;
    timeInfo.sampleRate = static_cast<double> (engineContext.sampleRate);

    dispatch (VstEffectOpcode::setSampleRate, 0, 0, nullptr, engineContext.sampleRate);
    dispatch (VstEffectOpcode::setBlockSize, 0, engineContext.blockSize, nullptr, 0.0f);
    dispatch (VstEffectOpcode::switchMains, 0, 1, nullptr, 0.0f);

    const intptr_t tail = dispatch (VstEffectOpcode::getTailSize, 0, 0, nullptr, 0.0f);
    constexpr auto longest = static_cast<intptr_t> (std::numeric_limits<int32_t>::max());

    if (tail > 0)
        tailLength = static_cast<int32_t> (std::min (tail, longest));
    else
        tailLength = static_cast<int32_t> (engineContext.sampleRate);

    active = true;
}

void CustomModuleVST::process (AudioBus& bus, int32_t frames) noexcept
{
    if (frames <= 0 || bus.channels < pluginChannels)
        return;

    const bool hasInput = bus.usedMask != 0;

    if (hasInput)
        tailLeft = tailLength;
    else if (tailLeft < 0)
        return;
    else
        tailLeft -= frames;

    plugin->processReplacing (plugin, bus.channelPointers, bus.channelPointers, frames);

    // The plug-in writes its outputs whatever the input held: a channel left marked unused would
    // drop what it wrote there and hand it back to the plug-in as the next block's input.
    const int32_t outputs = std::min (pluginChannels, 2);
    bus.usedMask |= (1u << outputs) - 1u;

    if (hasInput)
        return;

    for (int32_t n = 0; n < frames; ++n)
    {
        float level = 0.0f;

        for (int32_t c = 0; c < outputs; ++c)
            level += std::abs (bus.channelPointers[c][n]);

        if (level > 1.0e-6f)
        {
            // Still sounding: the tail starts again.
            tailLeft = tailLength;
            break;
        }
    }
}

VstTimeInfo* CustomModuleVST::refreshTimeInfo() noexcept
{
    if (context == nullptr)
        return &timeInfo;

    const auto& engineContext = *context;
    timeInfo.samplePosition =
        static_cast<double> (engineContext.sampleClock.load (std::memory_order_relaxed));
    timeInfo.ppqPosition = engineContext.beatPosition;
    timeInfo.tempo = engineContext.tempo;
    timeInfo.barStartPosition =
        engineContext.scriptBarStart > 0.0 ? engineContext.scriptBarStart : engineContext.barStart;
    timeInfo.timeSigNumerator = engineContext.beatsPerBar;
    timeInfo.timeSigDenominator = engineContext.beatUnit;

    int32_t flags = timeInfo.flags & ~(VstTimeFlags::transportChanged | VstTimeFlags::transportPlaying);

    if (engineContext.playing != 0)
        flags |= VstTimeFlags::transportPlaying;

    // The marker starts at all ones after prepare, so the first query reports a change too.
    const auto changes = static_cast<uint32_t> (engineContext.changeCount);

    if (changes != preparedMarker)
    {
        flags |= VstTimeFlags::transportChanged;
        preparedMarker = changes;
    }

    timeInfo.flags = flags;
    return &timeInfo;
}

//==============================================================================
intptr_t vstHostCallback (VstEffectRecord* effect, int32_t opcode, int32_t, intptr_t, void*, float)
{
    if (opcode == VstHostOpcode::version)
        return vstHostVersion;

    if (effect == nullptr || effect->hostPointer == 0)
        return 0;

    if (opcode == VstHostOpcode::getTime)
    {
        auto* module = reinterpret_cast<CustomModuleVST*> (effect->hostPointer);
        return reinterpret_cast<intptr_t> (module->refreshTimeInfo());
    }

    return 0;
}

} // namespace OndrelEngine
