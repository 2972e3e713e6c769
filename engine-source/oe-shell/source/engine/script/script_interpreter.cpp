/*
 * Runs a compiled script callback as a stack machine: the loop in execute fetches one instruction
 * at a time from the program's code and works on the cells of the call context. Start and resume
 * both enter that loop; they share a ScriptPosition, which carries the code address and the chosen
 * stack half from one run to the next. A run ends as finished, failed or suspended, and only a
 * suspended one leaves an address to continue from. Variables are reached through pointers held in
 * the cells, so readElement and store do the bounds checks that keep a wrong script index out of
 * memory.
 */
#include <engine/script/script_interpreter.h>

#include <engine/engine_output.h>
#include <engine/engine_text.h>
#include <engine/script/script_compiler.h>

#include <cstdio>
#include <cstring>

namespace OndrelEngine
{

namespace
{
// Reals travel in the integer field of a cell, so their bits are copied and not converted:
// 1065353216 (0x3F800000) becomes 1.0f. The memcpy does this without breaking the aliasing rules.
float asReal (int32_t bits) noexcept
{
    float real;
    std::memcpy (&real, &bits, sizeof (real));
    return real;
}

int32_t realBits (float real) noexcept
{
    int32_t bits;
    std::memcpy (&bits, &real, sizeof (bits));
    return bits;
}

void report (const ScriptProgram& program, const ScriptCallContext& context, int32_t address,
             const char* what) noexcept
{
    char line[160];
    std::snprintf (line, sizeof (line), "%d:%d %s", context.scriptSlot + 1, program.getLine (address), what);
    EngineOutput::printLine (line);
}

/** Stores a cell's value into an element of a variable; an element outside the variable is
    dropped. */
void store (ScriptCallContext& context, ScriptVariable* variable, int32_t index, int32_t cellIndex) noexcept
{
    // Returning here also skips the control's notification, so a dropped store has no visible
    // effect at all.
    if (variable == nullptr || !variable->holdsIndex (index))
        return;

    if (variable->isText())
    {
        if (variable->texts == nullptr)
            return;

        // An integer stored into a text variable becomes its decimal text first: 42 is stored as
        // "42". This changes the cell itself, which then refers to its own text slot.
        cellAsText (context, cellIndex);
        char* element = variable->texts + static_cast<std::size_t> (index) * ScriptVariable::textSize;
        const char* text = context.cellText (cellIndex);

        // A text cell names the element it was read from and holds no copy, so assigning a
        // variable to itself arrives here with source and target at the same address; there is
        // nothing to copy then.
        if (text != element)
            copyText (element, text, ScriptVariable::maxTextLength);
    }
    else if (variable->integers != nullptr)
    {
        // Copies the 32 bits as they are, which serves integers and reals alike.
        variable->integers[index] = context.cells[cellIndex].value;
    }

    // Comes after the write, so a control that reads the variable back in this call finds the new
    // value.
    if (variable->control != nullptr)
        variable->control->variableChanged();
}

/** The cell that reads an element: its value (a text's first character), or 0 outside. */
ScriptCell readElement (ScriptVariable* variable, int32_t index) noexcept
{
    if (variable == nullptr)
        return {0, index, nullptr};

    // The cell reads as 0 but keeps the variable and the index, so a builtin given this cell can
    // still tell which variable was meant. It must therefore check the index itself before using
    // it.
    if (!variable->holdsIndex (index))
        return {0, index, variable};

    if (variable->isText())
    {
        const char* text = variable->texts != nullptr
                               ? variable->texts + static_cast<std::size_t> (index) * ScriptVariable::textSize
                               : "";
        // The cast fixes the sign on every platform: a first byte of 0xE9 reads as -23, whether
        // plain char is signed or not.
        return {static_cast<signed char> (text[0]), index, variable};
    }

    return {variable->integers != nullptr ? variable->integers[index] : 0, index, variable};
}

// Runs from position.address until the callback ends, fails or waits. The stack index is local and
// starts at the empty value on each entry, so no cell survives a wait; what a script needs
// afterwards must be in variables.
ScriptRunResult execute (const ScriptProgram& program, ScriptCallContext& context,
                         ScriptPosition& position) noexcept
{
    // The stack index of an empty stack: each half holds 16 cells.
    const int32_t base = position.direct ? ScriptCallContext::cellsPerHalf - 1 : -1;
    // The last usable cell of the half: -1 + 16 = 15 for event callbacks, 15 + 16 = 31 for direct
    // ones.
    const int32_t limit = base + ScriptCallContext::cellsPerHalf;
    const int32_t* code = program.code.data();
    const auto size = static_cast<int32_t> (program.code.size());
    // Cells hold non-const variable pointers, hence the cast; the instructions here only read the
    // literals.
    auto* literals = const_cast<ScriptVariable*> (&program.literals);
    ScriptCell* cells = context.cells;
    int32_t sp = base;
    int32_t pc = position.address;
    // Counts from zero on every start and resume, so the budget limits the stretch between two
    // waits and not the whole callback.
    int64_t executed = 0;
    // Set again on resume too, because a direct callback may have used the same context while this
    // one was suspended.
    context.direct = position.direct;

    const auto stop = [&] (int32_t address, const char* what)
    {
        report (program, context, address, what);
        position.address = -1;
        return ScriptRunResult{ScriptRunResult::failed, 0};
    };

    for (;;)
    {
        // Running past the last instruction ends the callback just as an end instruction does; an
        // empty program finishes at once.
        if (pc < 0 || pc >= size)
        {
            position.address = -1;
            return {ScriptRunResult::finished, 0};
        }

        if (++executed > ScriptInterpreter::instructionBudget)
            return stop (pc, "Too many instructions without a wait: callback stopped");

        // Remembers the instruction's own address for error reports, since pc moves on over the
        // operands before a failure is noticed.
        const int32_t at = pc;
        const auto op = static_cast<ScriptOp> (code[pc++]);

        // Every instruction that leaves one more cell on the stack checks for room first.
        const auto push = [&] (const ScriptCell& cell)
        {
            if (sp >= limit)
                return false;

            cells[++sp] = cell;
            return true;
        };

        // Replaces two operands by one plain result. The argument is evaluated before the call
        // lowers sp, so left and right still see both cells: for 7 - 2 the 5 overwrites the 7.
        // Clearing the reference matters, as otherwise the result would still count as the left
        // operand's variable or text.
        const auto binary = [&] (int32_t result) { cells[--sp] = {result, 0, nullptr}; };
        const auto left = [&] { return cells[sp - 1].value; };
        const auto right = [&] { return cells[sp].value; };
        const auto leftReal = [&] { return asReal (cells[sp - 1].value); };
        const auto rightReal = [&] { return asReal (cells[sp].value); };

        switch (op)
        {
            case ScriptOp::end:
                position.address = -1;
                return {ScriptRunResult::finished, 0};

            case ScriptOp::pushInteger:
                if (!push ({code[pc++], 0, nullptr}))
                    return stop (at, "Stack overflow");

                break;

            case ScriptOp::pushText:
            {
                const int32_t literal = code[pc++];

                if (!push (readElement (literals, literal)))
                    return stop (at, "Stack overflow");

                break;
            }

            case ScriptOp::pushVariable:
                if (!push (readElement (program.variableOperand (context, code[pc++]), 0)))
                    return stop (at, "Stack overflow");

                break;

            case ScriptOp::pushElement:
            {
                // The element takes the place of its index cell, so the stack does not grow and
                // needs no room check.
                auto* variable = program.variableOperand (context, code[pc++]);
                cells[sp] = readElement (variable, cells[sp].value);
                break;
            }

            case ScriptOp::storeVariable:
                store (context, program.variableOperand (context, code[pc++]), 0, sp);
                --sp;
                break;

            case ScriptOp::storeElement:
                // The index was pushed before the value and lies just below it; both cells are
                // removed.
                store (context, program.variableOperand (context, code[pc++]), cells[sp - 1].value, sp);
                sp -= 2;
                break;

            case ScriptOp::pop:
                --sp;
                break;

            case ScriptOp::jump:
                pc = code[pc];
                break;

            case ScriptOp::jumpIfZero:
            {
                // Stepping over the operand first makes pc right for the case where no jump is
                // taken. The condition is popped on both paths.
                const int32_t target = code[pc++];

                if (cells[sp--].value == 0)
                    pc = target;

                break;
            }

            case ScriptOp::add:
                // Goes through ScriptArithmetic because signed overflow is undefined in C++:
                // 2147483647 + 1 gives -2147483648 here.
                binary (ScriptArithmetic::add (left(), right()));
                break;
            case ScriptOp::subtract:
                binary (ScriptArithmetic::subtract (left(), right()));
                break;
            case ScriptOp::multiply:
                binary (ScriptArithmetic::multiply (left(), right()));
                break;
            case ScriptOp::divide:
                binary (ScriptArithmetic::divide (left(), right()));
                break;
            case ScriptOp::modulo:
                binary (ScriptArithmetic::modulo (left(), right()));
                break;
            case ScriptOp::negate:
                cells[sp] = {ScriptArithmetic::negate (cells[sp].value), 0, nullptr};
                break;

            case ScriptOp::equal:
                binary (left() == right() ? 1 : 0);
                break;
            case ScriptOp::notEqual:
                binary (left() != right() ? 1 : 0);
                break;
            case ScriptOp::less:
                binary (left() < right() ? 1 : 0);
                break;
            case ScriptOp::lessOrEqual:
                binary (left() <= right() ? 1 : 0);
                break;
            case ScriptOp::greater:
                binary (left() > right() ? 1 : 0);
                break;
            case ScriptOp::greaterOrEqual:
                binary (left() >= right() ? 1 : 0);
                break;

            case ScriptOp::addReal:
                binary (realBits (leftReal() + rightReal()));
                break;
            case ScriptOp::subtractReal:
                binary (realBits (leftReal() - rightReal()));
                break;
            case ScriptOp::multiplyReal:
                binary (realBits (leftReal() * rightReal()));
                break;
            case ScriptOp::divideReal:
                // A zero divisor gives 0.0, matching the integer rule; -0.0 compares equal to zero
                // and is caught too.
                binary (rightReal() == 0.0f ? realBits (0.0f) : realBits (leftReal() / rightReal()));
                break;
            case ScriptOp::negateReal:
                cells[sp] = {realBits (-asReal (cells[sp].value)), 0, nullptr};
                break;

            case ScriptOp::equalReal:
                // Reals need comparisons of their own because their bits order differently as
                // integers: -1.0 is 0xBF800000 and -2.0 is 0xC0000000, so an integer test would
                // call -1.0 the smaller. Likewise 0.0 and -0.0 are equal as reals but not as bits.
                binary (leftReal() == rightReal() ? 1 : 0);
                break;
            case ScriptOp::notEqualReal:
                binary (leftReal() != rightReal() ? 1 : 0);
                break;
            case ScriptOp::lessReal:
                binary (leftReal() < rightReal() ? 1 : 0);
                break;
            case ScriptOp::lessOrEqualReal:
                binary (leftReal() <= rightReal() ? 1 : 0);
                break;
            case ScriptOp::greaterReal:
                binary (leftReal() > rightReal() ? 1 : 0);
                break;
            case ScriptOp::greaterOrEqualReal:
                binary (leftReal() >= rightReal() ? 1 : 0);
                break;

            case ScriptOp::logicalAnd:
                // Both operands are already on the stack, so this instruction cannot skip
                // evaluating the right side. The result is exactly 0 or 1.
                binary (left() != 0 && right() != 0 ? 1 : 0);
                break;
            case ScriptOp::logicalOr:
                binary (left() != 0 || right() != 0 ? 1 : 0);
                break;
            case ScriptOp::logicalNot:
                cells[sp] = {cells[sp].value == 0 ? 1 : 0, 0, nullptr};
                break;

            case ScriptOp::join:
            {
                const int32_t first = sp - 1;
                cellAsText (context, first);
                cellAsText (context, sp);
                // A separate buffer is needed because the result goes into the left cell's slot,
                // which may also be where the left text lies. Two texts of 126 characters and a
                // terminator take 253 of its 256 bytes.
                char joined[ScriptVariable::textSize * 2];
                const int32_t length =
                    copyText (joined, context.cellText (first), ScriptVariable::maxTextLength);
                copyText (joined + length, context.cellText (sp), ScriptVariable::maxTextLength);
                --sp;
                context.setCellText (sp, joined); // cut to the slot's 126 characters
                break;
            }

            case ScriptOp::shiftLeft:
                // These builtins have their own instructions and get the stack index directly.
                // Nothing here checks for a wait afterwards, so a function that can suspend has to
                // go through call instead.
                scriptShiftLeft (context, sp);
                break;
            case ScriptOp::shiftRight:
                scriptShiftRight (context, sp);
                break;
            case ScriptOp::absolute:
                scriptAbsolute (context, sp);
                break;
            case ScriptOp::decrement:
                scriptDecrement (context, sp);
                break;
            case ScriptOp::increment:
                scriptIncrement (context, sp);
                break;
            case ScriptOp::setModuleParameter:
                scriptSetModuleParameter (context, sp);
                break;
            case ScriptOp::intToReal:
                scriptIntToReal (context, sp);
                break;
            case ScriptOp::realToInt:
                scriptRealToInt (context, sp);
                break;

            case ScriptOp::call:
            {
                // Two operands follow the instruction: the builtin's place in the table, then the
                // number of arguments.
                const auto& builtin = program.builtins[code[pc]];
                const int32_t arguments = code[pc + 1];
                pc += 2;

                // Without arguments a result takes a new cell.
                if (arguments == 0 && builtin.signature[0] != '-' && sp >= limit)
                    return stop (at, "Stack overflow");

                // The builtin works on a copy of the stack index, so sp takes the new value only
                // once it is known not to be a wait.
                int32_t index = sp;
                builtin.function (context, index);

                // A negative index is a wait in microseconds: the stack holds nothing else then (a
                // waiting builtin is a statement), so only the position is kept. An empty lower
                // stack is -1 too, which leaves a wait of one microsecond unseen: it is below a
                // frame at any rate.
                if (index < base)
                {
                    // pc is already past both operands, so resuming continues behind the call and
                    // does not wait again. An index of -5000 is returned as a wait of 5000.
                    position.address = pc;
                    return {ScriptRunResult::suspended, -index};
                }

                sp = index;
                break;
            }
        }
    }
}
} // namespace

//==============================================================================
ScriptRunResult ScriptInterpreter::start (const ScriptProgram& program, ScriptCallContext& context,
                                          int32_t address, bool direct, ScriptPosition& position) noexcept
{
    // Overwrites whatever the position held, so a callback suspended in it can no longer be
    // resumed.
    position.address = address;
    position.direct = direct;
    return execute (program, context, position);
}

ScriptRunResult ScriptInterpreter::resume (const ScriptProgram& program, ScriptCallContext& context,
                                           ScriptPosition& position) noexcept
{
    // Resuming a position that is not suspended runs nothing and reports finished. Otherwise the
    // stored direct flag picks the same stack half as before the wait.
    if (!position.isSuspended())
        return {ScriptRunResult::finished, 0};

    return execute (program, context, position);
}
} // namespace OndrelEngine
