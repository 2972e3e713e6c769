#pragma once

#include <engine/effect.h>
#include <engine/vst/vst_effect_record.h>

#include <cstdint>
#include <memory>

namespace OndrelEngine
{

/** The value text of one hosted plug-in parameter: the plug-in's own display text and label.
    Its `value` is the row's storage, the parameter's normalised value. */
class CustomDisplayVST : public Param::CustomDisplay
{
public:
    CustomDisplayVST() = default;

    /** The plug-in's display text of the parameter and, after one blank, its label when that is
        not empty, cut to 32 characters. The plug-in shows its current value, so `value` is not
        used. Asks the plug-in, so not for the audio thread. */
    void getText (char* out, double value) override;

    /** Plug-in texts cannot be read back into values: always 0.5. */
    double valueFromText (const char* text) override;

    VstEffectRecord* plugin = nullptr;
    double value = 0.0; ///< row storage: the normalised value
    int32_t index = 0;  ///< the plug-in's parameter number
};

//==============================================================================
/** An effect module around a VST 2 effect plug-in. Rows 0 to 2 are the effect rows; row 3 + i is
    the plug-in's parameter i (Normalized, shown through its CustomDisplayVST). The module opens
    the plug-in when made, switches it off and on around every prepare, runs it in place on its
    bus and keeps running it for its tail after the input stops, and closes it when destroyed.

    The plug-in record is not owned: its library belongs to whoever registered it. The plug-in must
    accept calls from the audio thread (process) and from the editing thread (parameters) as in
    any VST 2 host. */
class CustomModuleVST : public Effect
{
public:
    /** Makes the module of an effect record that has the VST 2 magic, or returns null: for
        another record, for a parameter count outside 0..maxPluginParameters, for more than
        AudioBus::maxChannels inputs or outputs, or when memory runs out. A refused record is
        closed without being opened (closing may free it); a taken one belongs to the module
        until it is destroyed. */
    static CustomModuleVST* create (const char* moduleTypeName, void* parentObject,
                                    VstEffectRecord* effectRecord) noexcept;

    /** Closes the plug-in after its modulators and rows are gone. */
    ~CustomModuleVST() override;

    //==============================================================================
    /** Stores through the effect; a parameter row then goes on to the plug-in at once as a
        32-bit float, kept within 0..1 (a state text may hold any number). */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** Switches the plug-in off when it is on, does the effect's preparation, tells the plug-in
        the rate and block size, switches it on and asks its tail: the answer, or one second of
        frames when it reports none. */
    void prepare (EngineContext& engineContext) override;

    /** Runs the plug-in in place over the bus's channel buffers. Without input (no used channel)
        it keeps running while its tail lasts and while it still sounds, then is not called again
        until input returns. A bus with fewer channels than the plug-in uses is left as it is. */
    void process (AudioBus& bus, int32_t frames) noexcept override;

    /** The time record brought up to date from the engine context (after prepare): the
        transport-changed flag is set for the first query after each tempo or transport change.
        Answers the host callback's time queries; on the thread that calls the plug-in. */
    VstTimeInfo* refreshTimeInfo() noexcept;

    //==============================================================================
    /** The most parameters the row table takes. */
    static constexpr int32_t maxPluginParameters = 16384;

    /** The first row of a plug-in parameter. */
    static constexpr int32_t firstPluginRow = 3;

    /** Longest plug-in name or text kept. */
    static constexpr int32_t maxTextLength = 32;

    char* pluginTypeName = nullptr;    ///< copy of the type name the module was made under
    VstEffectRecord* plugin = nullptr; ///< not owned
    bool active = false;               ///< the plug-in is switched on
    VstTimeInfo timeInfo{};
    int32_t tailLeft = -1;  ///< frames to keep running without input; -1: finished
    int32_t tailLength = 0; ///< frames of tail after the input stops

private:
    CustomModuleVST (const char* moduleTypeName, void* parentObject, VstEffectRecord* effectRecord) noexcept;

    /** Opens the plug-in and builds and binds the rows; false when memory runs out. */
    bool open() noexcept;

    intptr_t dispatch (int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) noexcept;

    std::unique_ptr<Param[]> rowTable;
    std::unique_ptr<CustomDisplayVST[]> displays;
    std::unique_ptr<char[]> nameTexts;
    int32_t numPluginParameters = 0;
    int32_t pluginChannels = 0;
};

//==============================================================================
/** The host callback handed to every plug-in: a version query answers 2400, a time query the
    calling module's refreshed time record; any other call, or a record that no module holds,
    answers 0. */
intptr_t vstHostCallback (VstEffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                          float opt);

} // namespace OndrelEngine
