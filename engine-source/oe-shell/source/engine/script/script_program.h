#pragma once

#include <engine/script/script_builtins.h>
#include <engine/script/script_context.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace OndrelEngine
{
/** The callbacks a script may define, numbered as the events that run them. */
enum class ScriptCallback : int32_t
{
    init = 0,
    note = 1,
    release = 2,
    controller = 3,
    listener = 4,
    rpn = 5,
    nrpn = 6,
    newEvent = 7,
    pgsChanged = 8,
    ioChanged = 9,
    mappingChanged = 10,
    chordChanged = 11,
    sectionChanged = 12,
    polyAt = 13,
    programChange = 14,
    midiDrag = 15,
    resetRandomization = 16,
    phantomRelease = 17,
    uiControl = 18,
    count
};

/** The interpreter's instructions. The numbers that builtin rows name in place of a call (shifts,
    absolute value, increment and decrement, integer and real conversion) are theirs; the others
    are free. Operands follow the instruction word in the code. */
enum class ScriptOp : int32_t
{
    end = 0,           ///< the callback ends
    call = 1,          ///< operands: builtin row, argument cells
    pushInteger = 2,   ///< operand: the value (reals as float bits)
    pushText = 3,      ///< operand: the literal's number
    pushVariable = 4,  ///< operand: variable (see ScriptProgram::variableOperand)
    pushElement = 5,   ///< operand: variable; pops the index
    storeVariable = 6, ///< operand: variable; pops the value
    storeElement = 7,  ///< operand: variable; pops the value, then the index
    pop = 8,
    shiftLeft = 9,
    shiftRight = 10,
    jump = 11,       ///< operand: address
    jumpIfZero = 12, ///< operand: address; pops the condition
    add = 13,
    subtract = 14,
    multiply = 15,
    divide = 16,
    modulo = 17,
    negate = 18,
    absolute = 22,
    decrement = 23,
    increment = 24,
    setModuleParameter = 25, ///< pops five integers: a module parameter is set
    equal = 26,
    notEqual = 27,
    less = 28,
    lessOrEqual = 29,
    greater = 30,
    greaterOrEqual = 31,
    intToReal = 32,
    realToInt = 33,
    addReal = 34,
    subtractReal = 35,
    multiplyReal = 36,
    divideReal = 37,
    negateReal = 38,
    equalReal = 39,
    notEqualReal = 40,
    lessReal = 41,
    lessOrEqualReal = 42,
    greaterReal = 43,
    greaterOrEqualReal = 44,
    logicalAnd = 45,
    logicalOr = 46,
    logicalNot = 47,
    join = 48
};

/** The value type of a variable or an expression. */
enum class ScriptType : int32_t
{
    none,
    integer,
    real,
    text
};

/** A text of a control that the script sets while other threads read it (the name and the
    category the host shows for the control's parameter). The script writes from the audio thread,
    so a write neither locks nor allocates: every character is one atomic access, and a version
    that is odd while a write runs lets a reader retry a copy that a write overlapped. One writer
    at a time (the scripts of an instrument never run at once). */
class SharedControlText
{
public:
    static constexpr int32_t size = 128;

    SharedControlText() = default;
    SharedControlText (const SharedControlText& other) noexcept { *this = other; }

    /** Copies what other holds now. */
    SharedControlText& operator= (const SharedControlText& other) noexcept
    {
        if (this != &other)
        {
            char copy[size];
            other.copyTo (copy);
            write (copy);
        }

        return *this;
    }

    /** Stores at most size - 1 characters of text (null: the empty text). Never allocates. */
    void write (const char* text) noexcept
    {
        const auto started = version.load (std::memory_order_relaxed) + 1;
        version.store (started, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        int32_t i = 0;

        for (; text != nullptr && text[i] != 0 && i < size - 1; ++i)
            characters[i].store (text[i], std::memory_order_relaxed);

        characters[i].store (0, std::memory_order_relaxed);
        version.store (started + 1, std::memory_order_release);
    }

    /** A whole copy into out (size bytes, NUL-terminated). Never allocates. Any thread. */
    void copyTo (char* out) const noexcept
    {
        for (;;)
        {
            const auto before = version.load (std::memory_order_acquire);

            if ((before & 1u) == 0)
            {
                for (int32_t i = 0; i < size; ++i)
                    out[i] = characters[i].load (std::memory_order_relaxed);

                std::atomic_thread_fence (std::memory_order_acquire);

                if (version.load (std::memory_order_relaxed) == before)
                {
                    out[size - 1] = 0;
                    return;
                }
            }

            std::this_thread::yield();
        }
    }

    /** The text as it stands. Any thread but the audio thread (it allocates). */
    std::string read() const
    {
        char copy[size];
        copyTo (copy);
        return copy;
    }

    /** Whether the text is empty now. */
    bool isEmpty() const noexcept { return characters[0].load (std::memory_order_relaxed) == 0; }

private:
    std::atomic<uint32_t> version{0};
    std::atomic<char> characters[size] = {};
};

/** A user-interface control a script declared in "on init": the compiler fills the declaration,
    "on init" may reshape it, and the script module builds a parameter row from it. The texts are
    fixed buffers so that the builtins change them without allocating. */
struct ScriptControl
{
    static constexpr int32_t unitSize = 16;
    static constexpr int32_t textSize = 128;

    /** Value types: what the row holds. */
    enum ValueType : int32_t
    {
        switchValue = 0,
        continuousValue = 1,
        integerValue = 2,
        menuValue = 3,
        labelValue = 4,
        timeValue = 5,
        rangedValue = 6,
        meterValue = 7,
        textEditValue = 8,
        waveformValue = 9
    };

    /** Control kinds: what the user interface shows. */
    enum Kind : int32_t
    {
        button = 1,
        display = 2,
        knob = 3,
        levelMeter = 5,
        menu = 6,
        slider = 7,
        switchControl = 8,
        table = 9,
        valueEdit = 10,
        textEdit = 11,
        waveform = 12
    };

    /** Flags bits. */
    static constexpr uint32_t readOnlyFlag = 2u;
    static constexpr uint32_t persistentFlag = 4u;
    static constexpr uint32_t displayOnlyFlag = 8u;
    /** Saved with the plug-in state (the host's session). */
    static constexpr uint32_t sessionFlag = 0x10u;
    /** Shown to the host, which may automate it. */
    static constexpr uint32_t automatableFlag = 0x20u;

    ScriptControl() = default;
    ScriptControl (const ScriptControl& other) { *this = other; }
    ScriptControl& operator= (const ScriptControl& other);

    std::string name;
    /** The bound variable of the program. */
    int32_t variable = -1;
    /** The row's unit points here, so that a script changes it later. */
    char unit[unitSize] = {};
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t defaultValue = 0;
    /** The second range pair (times and ranged numbers). */
    int32_t secondMinimum = 0;
    int32_t secondMaximum = 0;
    int32_t displayDivisor = 0;
    int32_t displayMaximum = 0;
    int32_t valueType = switchValue;
    int32_t kind = switchControl;
    uint32_t flags = 0;
    /** Menu items, valued 0, 1, 2 ... in order. */
    std::vector<std::string> items;
    /** A text shown whatever the value (empty: none). */
    char displayText[textSize] = {};
    /** The "on ui_control" callback's address, or -1. */
    int32_t callbackAddress = -1;
    /** The callback runs at once on a change instead of at the next event processing. */
    bool synchronous = false;
    /** Changes set from outside whose callback has not run yet. */
    std::atomic<int32_t> pendingChanges{0};
    /** A pending change came from a recalled parameter state: its callback sees
        "RECALLING_PARAMETER_STATE" 1. */
    std::atomic<bool> pendingFromRecall{false};
    int32_t midiController = 0;
    bool meterRange = false;
    /** The normalised value of the control's row. */
    double normalized = 0.0;
    /** A waveform control's binding: the group it shows (-1: none) and the zone, by its
        identifier (0: none). */
    int32_t waveformGroup = -1;
    int32_t waveformZone = 0;
    /** What of the zone's sample a waveform control shows, in millionths as scripts give them:
        the start and end as fractions of the sample and the overview's gain (0: fit the peak). */
    int32_t waveformView[3] = {0, 1000000, 0};
    /** The parts of the control that the script hid ("HIDE_PART_..." bits; all eight bits: the
        whole control), which the windows showing the control's parameter leave out. Written by
        the script, read by other threads: one atomic access each. */
    int32_t hiddenParts = 0;
    /** The help text the script gave the control (empty: none). */
    char help[textSize] = {};
    /** How many steps add_step has filled in, from the table's first element. */
    int32_t stepsAdded = 0;
    /** The name the host shows for the control's parameter ("CONTROL_PAR_AUTOMATION_NAME",
        "PROP_NAME"; empty: the control's own name). */
    SharedControlText automationName;
    /** The category of the control's parameter ("PROP_GROUP"; empty: none). */
    SharedControlText category;
    /** A ranged row (prop_linear, prop_squared) that runs straight over its second range rather
        than along the square-law curve. */
    bool linear = false;
};

inline ScriptControl& ScriptControl::operator= (const ScriptControl& other)
{
    if (this == &other)
        return *this;

    name = other.name;
    variable = other.variable;
    std::copy (std::begin (other.unit), std::end (other.unit), std::begin (unit));
    minimum = other.minimum;
    maximum = other.maximum;
    defaultValue = other.defaultValue;
    secondMinimum = other.secondMinimum;
    secondMaximum = other.secondMaximum;
    displayDivisor = other.displayDivisor;
    displayMaximum = other.displayMaximum;
    valueType = other.valueType;
    kind = other.kind;
    flags = other.flags;
    items = other.items;
    std::copy (std::begin (other.displayText), std::end (other.displayText), std::begin (displayText));
    callbackAddress = other.callbackAddress;
    synchronous = other.synchronous;
    pendingChanges.store (other.pendingChanges.load());
    pendingFromRecall.store (other.pendingFromRecall.load());
    midiController = other.midiController;
    meterRange = other.meterRange;
    normalized = other.normalized;
    waveformGroup = other.waveformGroup;
    waveformZone = other.waveformZone;
    std::copy (std::begin (other.waveformView), std::end (other.waveformView), std::begin (waveformView));
    hiddenParts = other.hiddenParts;
    std::copy (std::begin (other.help), std::end (other.help), std::begin (help));
    stepsAdded = other.stepsAdded;
    automationName = other.automationName;
    category = other.category;
    linear = other.linear;
    return *this;
}

/** A compiled script: its code, its variables with their storage, and where each callback
    starts. Made by ScriptCompiler off the audio thread; running it never allocates. The storage is
    sized once at compile and never moves, so cells and controls may point into it. */
class ScriptProgram
{
public:
    /** What the compiler knew of a declared variable. */
    struct Declaration
    {
        std::string name;
        ScriptType type = ScriptType::integer;
        bool persistent = false;
        bool sync = false;
        /** A control of the variable is shown to the host. */
        bool automatable = false;
        /** A control of the variable is saved with the plug-in state. */
        bool session = false;
        /** The source line of the declaration. */
        int32_t line = 0;
    };

    /** A callback of a user-interface control's variable. */
    struct ControlCallback
    {
        int32_t variable;
        int32_t address;
    };

    ScriptProgram() = default;
    ScriptProgram (const ScriptProgram&) = delete;
    ScriptProgram& operator= (const ScriptProgram&) = delete;

    /** The address where a callback starts, or -1 when the script does not define it. */
    int32_t getCallbackAddress (ScriptCallback callback) const noexcept
    {
        const auto index = static_cast<int32_t> (callback);
        return index >= 0 && index < static_cast<int32_t> (ScriptCallback::count) ? callbacks[index] : -1;
    }

    /** The address of "on ui_control" of a variable, or -1. */
    int32_t getControlCallbackAddress (int32_t variable) const noexcept;

    /** The declared variable of that name (without "$" or "%"), or -1. */
    int32_t findVariable (const char* name) const noexcept;

    /** Sets every variable's values to zero and its texts to empty. */
    void clearValues() noexcept;

    /** The variable a code operand names: a declared variable from 0, a built-in variable of the
        context for -1 - ScriptBuiltInVariable. Null for a built-in variable nobody lent. */
    ScriptVariable* variableOperand (ScriptCallContext& context, int32_t operand) const noexcept
    {
        if (operand >= 0)
            return const_cast<ScriptVariable*> (&variables[static_cast<std::size_t> (operand)]);

        return context.builtInVariables[-1 - operand];
    }

    /** The source line of the instruction at an address. */
    int32_t getLine (int32_t address) const noexcept
    {
        return address >= 0 && address < static_cast<int32_t> (lines.size())
                   ? lines[static_cast<std::size_t> (address)]
                   : 0;
    }

    std::vector<int32_t> code;
    /** The source line of each code word. */
    std::vector<int32_t> lines;
    std::vector<ScriptVariable> variables;
    std::vector<Declaration> declarations;
    std::vector<ControlCallback> controlCallbacks;
    /** The declared controls in source order; sized at compile, never resized afterwards. */
    std::vector<ScriptControl> controls;
    /** The text literals, one text element each (literal 0 is the empty text). */
    ScriptVariable literals;
    const ScriptBuiltin* builtins = nullptr;
    int32_t callbacks[static_cast<int32_t> (ScriptCallback::count)] = {};

    std::vector<int32_t> integerStorage;
    std::vector<char> textStorage;
    std::vector<char> literalStorage;
};
} // namespace OndrelEngine
