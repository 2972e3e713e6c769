#pragma once

#include <cstdint>

namespace OndrelEngine
{
class ModuleMeter;
class ScriptRuntime;
struct ScriptControl;

/** A script variable as the interpreter and the builtins see it. Its storage belongs to the
    program that declared it (or, for the built-in variables, to whoever lends them), so copying a
    variable never copies its values. */
struct ScriptVariable
{
    /** Bytes of one text element; a stored text holds at most maxTextLength characters. */
    static constexpr int32_t textSize = 128;
    static constexpr int32_t maxTextLength = 126;

    /** What a variable bound to a user-interface control tells that control. */
    class Control
    {
    public:
        virtual ~Control() = default;

        /** The script changed the variable's values. */
        virtual void variableChanged() noexcept = 0;

        /** The meter a module may be attached to for this control (a level meter's), or null. */
        virtual ModuleMeter* getMeter() noexcept { return nullptr; }

        /** The control's declaration record, which the waveform builtins bind to groups and
            zones; null when the control has none. */
        virtual ScriptControl* getDeclaration() noexcept { return nullptr; }

        /** The control's current value as the variable's first element holds it; false when the
            control keeps no value of its own (its row is the variable itself). */
        virtual bool readValue (int32_t& value) noexcept
        {
            (void) value;
            return false;
        }
    };

    /** 1 integer values (also reals, as float bits), 2 or more text, 3 a text array as loaded from
        a file, 0 values bound to a control. */
    int32_t kind = 1;
    /** Number of elements; 0 for a single value, which still has one element. */
    int32_t count = 0;
    /** The control bound to the variable, or null. */
    Control* control = nullptr;
    /** Set by the persistence builtins. */
    bool keyFlag = false;
    /** The integer elements (max (count, 1) of them). */
    int32_t* integers = nullptr;
    /** The text elements, textSize bytes each, for text kinds; null otherwise. */
    char* texts = nullptr;

    /** Number of elements a script may address. */
    int32_t getNumElements() const noexcept { return count > 0 ? count : 1; }

    bool isText() const noexcept { return kind >= 2; }

    /** True when `index` names an element. */
    bool holdsIndex (int64_t index) const noexcept { return index >= 0 && index < getNumElements(); }
};

/** One cell of the interpreter's value stack. */
struct ScriptCell
{
    /** An integer, or a real as the bits of a 32-bit float; a text's first character. */
    int32_t value;
    /** The element a cell refers to, or the text slot that holds a computed text; else 0. */
    int32_t index;
    /** The variable the cell refers to, the context's text register, or null for a plain value. */
    ScriptVariable* reference;
};

static_assert (sizeof (void*) != 8 || sizeof (ScriptCell) == 16, "a stack cell is 16 bytes");

/** Where the built-in variables of the current event and of the host are found. The runtime
    points each at a variable of its own (or leaves it null: a read gives 0). */
enum class ScriptBuiltInVariable : int32_t
{
    eventId,
    eventNote,
    eventVelocity,
    hostChord,
    hostChordNext,
    hostChordLength,
    hostSection,
    hostSectionNext,
    hostSectionLength,
    midiDragData,
    count
};

/** The execution context of a running script callback, one per script module: the value stack,
    its text register, the message buffer and the link to the runtime. Builtins receive it with
    the stack index by reference.

    Callbacks run while events are processed use cells 0..15; callbacks the runtime starts directly
    (a control's callback after a parameter change) use cells 16..31, so a direct callback may run
    while an event callback is suspended. A push past the half's last cell stops the callback
    with "Stack overflow". */
struct ScriptCallContext
{
    static constexpr int32_t numCells = 32;
    static constexpr int32_t cellsPerHalf = 16;
    static constexpr int32_t numBuiltInVariables = static_cast<int32_t> (ScriptBuiltInVariable::count);

    ScriptCallContext() noexcept;

    ScriptCallContext (const ScriptCallContext&) = delete;
    ScriptCallContext& operator= (const ScriptCallContext&) = delete;

    /** The text of a cell: a text element it refers to, else the empty text (call cellAsText
        first to see an integer as text). */
    const char* cellText (int32_t cellIndex) const noexcept;

    /** Makes a cell hold a text result: copies at most maxTextLength characters into the cell's
        own text slot and points the cell at it. */
    void setCellText (int32_t cellIndex, const char* text) noexcept;

    /** Makes a cell hold a plain integer (or real bits). */
    void setCellValue (int32_t cellIndex, int32_t value) noexcept { cells[cellIndex] = {value, 0, nullptr}; }

    ScriptCell cells[numCells] = {};
    /** One text slot per cell; textRegister is the variable that names them. */
    char textSlots[numCells][ScriptVariable::textSize] = {};
    ScriptVariable textRegister;
    /** The last text a "message" call was given. */
    char message[ScriptVariable::textSize] = {};
    ScriptRuntime* runtime = nullptr;
    /** The running script's slot number (shown by "message" as its number plus one). */
    int32_t scriptSlot = 0;
    /** True while a directly started callback runs (it uses the upper half of the cells). */
    bool direct = false;
    /** The built-in variables, by ScriptBuiltInVariable; null ones read as 0. */
    ScriptVariable* builtInVariables[numBuiltInVariables] = {};
};

/** When the cell does not refer to a text, writes the decimal text of its integer value into the
    cell's own text slot and makes the cell refer to the text register with its own number as
    index. Every builtin that takes a text argument calls it first. */
void cellAsText (ScriptCallContext& context, int32_t cellIndex) noexcept;
} // namespace OndrelEngine
