#pragma once

#include <engine/containers/script_meter.h>
#include <engine/module.h>
#include <engine/script/script_interpreter.h>
#include <engine/script/script_program.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OndrelEngine
{
class ScriptRuntime;

/** The text of a script control with a display text: shown whatever the value. */
class ScriptCustomDisplay : public Param::CustomDisplay
{
public:
    explicit ScriptCustomDisplay (const char* textToShow) noexcept : text (textToShow) {}

    void getText (char* out, double value) override;
    double valueFromText (const char* text) override;

private:
    const char* text;
};

/** An instrument script: its source text, the messages of its last compile, and the compiled
    program with its context. The instrument keeps its scripts in "Scripts". The five fixed rows are
    the module's own; one row per control the compiled script declared follows them, so that the
    controls are addressable by value paths, stored in the instrument state and published.

    Setting "Script" recompiles (off the audio thread, under the render lock); the controls'
    values survive a recompile when their declaration stays the same. */
class Script : public Module
{
public:
    explicit Script (void* parent) noexcept;
    ~Script() override;

    /** Stores a row and reacts to it: "Bypass" switches callbacks, "Script" recompiles, a control
        row sets its variable and runs or counts its "on ui_control" callback. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    enum Row : int32_t
    {
        bypassRow = 1,
        scriptPathRow,
        scriptRow,
        statusRow,
        numFixedRows
    };

    /** The most control rows a script gets. */
    static constexpr int32_t maxControlRows = 1023;

    static const Param table[];

    int32_t bypass = 0;
    char* path = nullptr;
    char* source = nullptr;
    char* status = nullptr;

    //==============================================================================
    /** The compiled program, or null. */
    ScriptProgram* getProgram() const noexcept { return program.get(); }
    ScriptCallContext& getContext() noexcept { return context; }

    /** The address of the callback an event kind runs, or -1 when the script has none or
        "Bypass" switched it off. */
    int32_t getCallbackEntry (int32_t kind) const noexcept;

    /** The declared controls (empty without a program). */
    int32_t getNumControls() const noexcept;
    ScriptControl* getControl (int32_t index) noexcept;

    /** The row of control index. */
    static int32_t rowOfControl (int32_t index) noexcept { return numFixedRows + index; }

    /** Audio thread: runs the "on ui_control" callbacks of the controls changed from outside since
        the last call (only the synchronous ones when onlySynchronous). */
    void runPendingControls (bool onlySynchronous) noexcept;

    /** True while changes from outside wait for their callbacks. */
    bool hasPendingControls() const noexcept { return pendingControlChanges.load() > 0; }

    /** Directly started callbacks (controls, "on init") running now. */
    int32_t runningDirect = 0;

    //==============================================================================
    /** Whether the rows of the declared controls are built (after "on init" of the compile). */
    bool hasControlRows() const noexcept { return parameterCount > numFixedRows; }

    /** What a script changed of a declared control that its published parameter shows: the
        name, the category, the hidden parts, the range or the default. Counted on the thread that
        changed it (the audio thread among them); the engine instance takes the changes up off
        the audio thread (OEPub::updatePublishedDeclarations). */
    void declarationChanged() noexcept { declarationChanges.fetch_add (1, std::memory_order_release); }
    uint32_t getDeclarationChanges() const noexcept
    {
        return declarationChanges.load (std::memory_order_acquire);
    }

    /** A script changed the range or the default of control index once its row was built: the
        row takes them as buildRows would have given them, the value is held to the new range, the
        row's normalised value follows it, and the change callback hears that the row changed.
        Never allocates (the audio thread runs it). */
    void reshapeControlRow (int32_t index) noexcept;

    /** The builtins the script compiles against (null: the edition's). */
    const ScriptBuiltin* builtinTable = nullptr;

    /** Set while the runtime forces updates: a control row set to its current value still sets
        the variable and runs its callback. */
    bool forceUpdates = false;

private:
    void recompile();
    void buildRows();
    void carryValues (ScriptProgram& previous);
    void setBypass() noexcept;
    void controlChanged (int32_t index, bool fromRow);
    void runControlCallback (ScriptControl& control) noexcept;
    void installFixedRows();
    ScriptRuntime* findRuntime() const noexcept;

    /** Tells the controls of a program's variables of the script's changes, and hands out a
        level meter's meter. */
    struct ControlLink : ScriptVariable::Control
    {
        void variableChanged() noexcept override;
        ModuleMeter* getMeter() noexcept override { return meter; }
        ScriptControl* getDeclaration() noexcept override { return script->getControl (index); }
        bool readValue (int32_t& value) noexcept override;

        Script* script = nullptr;
        int32_t index = 0;
        ScriptMeter* meter = nullptr;
    };

    /** Makes the meters of the program's level-meter controls, before "on init" may attach them. */
    void makeMeters();

    ScriptCallContext context;
    std::unique_ptr<ScriptProgram> program;
    int32_t callbackEntries[static_cast<int32_t> (ScriptCallback::count)] = {};
    std::vector<Param> rows;
    std::vector<std::string> rowItems;
    std::vector<char*> rowTexts;
    std::vector<std::unique_ptr<ScriptCustomDisplay>> displays;
    std::vector<ControlLink> links;
    /** The meters of the current program's level meters (they detach from their modules as they
        go, with the program they belong to). */
    std::vector<std::unique_ptr<ScriptMeter>> meters;
    std::atomic<int32_t> pendingControlChanges{0};
    std::atomic<uint32_t> declarationChanges{0};
};

} // namespace OndrelEngine
