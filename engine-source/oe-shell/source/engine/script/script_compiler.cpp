/*
 * Turns a script's source text into a ScriptProgram: a flat vector of 32-bit words plus the
 * storage its variables and literals point into. The source is read in one pass, line by line:
 * each line becomes tokens, and a recursive-descent parser emits stack code straight from them,
 * without a syntax tree. Open blocks wait on a stack until their jump targets are known, and
 * expressions carry their type and any constant value upwards. Storage is laid out once the last
 * line is compiled. The first error throws, and the compile call turns it into a message with its
 * line number.
 */
#include <engine/script/script_compiler.h>

#include <engine/edition.h>
#include <engine/engine_text.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

namespace OndrelEngine
{

namespace
{
/** The first error of a compile: it ends the compile. */
struct CompileError
{
    // Holds the text without a line number; ScriptCompiler::compile puts "Line N: " in front from
    // the compiler's current line.
    std::string reason;
};

// Being noreturn lets functions such as compilePrimary end in a call to it without a return value.
// The exception unwinds out of the nested parser calls at once, so no caller checks for errors on
// the way.
[[noreturn]] void fail (std::string reason)
{
    throw CompileError{std::move (reason)};
}

// One lexical unit of a line. Keywords have no kind of their own: they come out as names and are
// told apart by spelling. A default-made token has the kind "end", which tokenize uses as its
// terminator.
struct Token
{
    enum Kind
    {
        end,
        name,
        integer,
        real,
        text,
        symbol
    };

    Kind kind = end;
    /** A name as written (with its "$" or "%"), a text's characters, or a symbol. */
    std::string spelling;
    /** A name without its "$" or "%". */
    std::string bare;
    int32_t integerValue = 0;
    float realValue = 0.0f;
};

bool isNameStart (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9');
}

/** Splits one source line into tokens; a "//" comment ends it. */
std::vector<Token> tokenize (const std::string& line)
{
    std::vector<Token> tokens;
    std::size_t i = 0;

    while (i < line.size())
    {
        const char c = line[i];

        if (c == ' ' || c == '\t' || c == '\r')
        {
            ++i;
            continue;
        }

        // Quoted texts are consumed whole further down, so a "//" inside quotes never reaches this
        // test and stays part of the text.
        if (c == '/' && i + 1 < line.size() && line[i + 1] == '/')
            break;

        Token token;
        const std::size_t start = i;

        // A "$" or "%" counts as part of a name only when a name start follows directly. On its
        // own it falls through to the symbol branch and fails there as unexpected.
        if (isNameStart (c) || ((c == '$' || c == '%') && i + 1 < line.size() && isNameStart (line[i + 1])))
        {
            if (!isNameStart (c))
                ++i;

            const std::size_t bareStart = i;

            while (i < line.size() && isNameChar (line[i]))
                ++i;

            token.kind = Token::name;
            token.spelling = line.substr (start, i - start);
            token.bare = line.substr (bareStart, i - bareStart);
        }
        else if (isDigit (c))
        {
            while (i < line.size() && isDigit (line[i]))
                ++i;

            // Digits after the point are optional, so "1." is a real. A leading point is not
            // accepted: ".5" fails as an unexpected character, because numbers start with a digit
            // and "." is not a symbol.
            if (i < line.size() && line[i] == '.')
            {
                ++i;

                while (i < line.size() && isDigit (line[i]))
                    ++i;

                token.kind = Token::real;
                token.spelling = line.substr (start, i - start);
                token.realValue = std::strtof (token.spelling.c_str(), nullptr);
            }
            else
            {
                token.kind = Token::integer;
                token.spelling = line.substr (start, i - start);
                // The sum is kept in 64 bits and tested after each digit, so it cannot overflow
                // however long the number is. 2147483647 passes and 2147483648 fails. The minus
                // sign is a separate operator, so "-2147483648" fails as well.
                int64_t value = 0;

                for (const char digit : token.spelling)
                {
                    value = value * 10 + (digit - '0');

                    if (value > 2147483647)
                        fail ("the number " + token.spelling + " does not fit in 32 bits");
                }

                token.integerValue = static_cast<int32_t> (value);
            }

            // Without this test "12abc" would silently become the number 12 followed by the name
            // abc.
            if (i < line.size() && isNameChar (line[i]))
                fail ("unexpected \"" + std::string (1, line[i]) + "\" after a number");
        }
        else if (c == '"')
        {
            // There are no escape sequences: the next quote closes the text, and a text cannot run
            // on to the following line.
            const auto close = line.find ('"', i + 1);

            if (close == std::string::npos)
                fail ("a text has no closing quote");

            token.kind = Token::text;
            token.spelling = line.substr (i + 1, close - i - 1);

            // Longer texts are cut, not refused. allocateStorage later copies each literal into a
            // cell of fixed size without a length test of its own, so this cut is what bounds that
            // copy.
            if (token.spelling.size() > static_cast<std::size_t> (ScriptVariable::maxTextLength))
                token.spelling.resize (static_cast<std::size_t> (ScriptVariable::maxTextLength));

            i = close + 1;
        }
        else
        {
            static const char* const pairs[] = {"==", "!=", "<=", ">="};
            token.kind = Token::symbol;

            // Two-character symbols are tried first, otherwise "<=" would split into "<" and "=".
            // At the last character of a line the compare sees one character only and cannot match
            // a pair. The token's length then decides how far the scan moves on.
            for (const char* pair : pairs)
                if (line.compare (i, 2, pair) == 0)
                    token.spelling = pair;

            if (token.spelling.empty())
            {
                if (std::strchr ("=<>()[],&+-*/", c) == nullptr)
                    fail ("unexpected \"" + std::string (1, c) + "\"");

                token.spelling = std::string (1, c);
            }

            i += token.spelling.size();
        }

        tokens.push_back (std::move (token));
    }

    // The closing end token is what peek and next rely on: a line has at least one token, even
    // when it is empty, and the parser can look at the current token without a bounds test.
    tokens.emplace_back();
    return tokens;
}

// None of these can name a variable. The test in compileDeclaration uses the name without its "$"
// or "%", so "$if" is refused too, although a line starting with "$if" would not be read as an
// "if".
const char* const keywords[] = {"on",   "end", "declare", "persistent", "sync", "automatable", "session", "real",
                                "text", "if",  "else",    "while",      "and",  "or",          "not",     "mod"};

bool isKeyword (const std::string& name)
{
    for (const char* keyword : keywords)
        if (name == keyword)
            return true;

    return false;
}

struct CallbackName
{
    const char* name;
    ScriptCallback callback;
};

// The "ui_control" callback is not in this table because it takes a variable in parentheses and
// may occur once per variable; compileCallbackStart handles it apart.
const CallbackName callbackNames[] = {
    {"init", ScriptCallback::init},
    {"note", ScriptCallback::note},
    {"release", ScriptCallback::release},
    {"controller", ScriptCallback::controller},
    {"listener", ScriptCallback::listener},
    {"rpn", ScriptCallback::rpn},
    {"nrpn", ScriptCallback::nrpn},
    {"new_event", ScriptCallback::newEvent},
    {"pgs_changed", ScriptCallback::pgsChanged},
    {"io_changed", ScriptCallback::ioChanged},
    {"mapping_changed", ScriptCallback::mappingChanged},
    {"chord_changed", ScriptCallback::chordChanged},
    {"section_changed", ScriptCallback::sectionChanged},
    {"poly_at", ScriptCallback::polyAt},
    {"program_change", ScriptCallback::programChange},
    {"midi_drag", ScriptCallback::midiDrag},
    {"reset_randomization", ScriptCallback::resetRandomization},
    {"phantom_release", ScriptCallback::phantomRelease},
};

// The table carries no type, because findVariable reports each built-in variable as an integer, or
// as an array of integers when isArray is set.
struct BuiltInVariableName
{
    const char* name;
    ScriptBuiltInVariable variable;
    bool isArray;
    bool writable;
};

const BuiltInVariableName builtInVariableNames[] = {
    {"EVENT_ID", ScriptBuiltInVariable::eventId, false, false},
    {"EVENT_NOTE", ScriptBuiltInVariable::eventNote, false, false},
    {"EVENT_VELOCITY", ScriptBuiltInVariable::eventVelocity, false, false},
    {"HOST_CHORD", ScriptBuiltInVariable::hostChord, false, false},
    {"HOST_CHORD_NEXT", ScriptBuiltInVariable::hostChordNext, false, false},
    {"HOST_CHORD_LENGTH", ScriptBuiltInVariable::hostChordLength, false, false},
    {"HOST_SECTION", ScriptBuiltInVariable::hostSection, false, false},
    {"HOST_SECTION_NEXT", ScriptBuiltInVariable::hostSectionNext, false, false},
    {"HOST_SECTION_LENGTH", ScriptBuiltInVariable::hostSectionLength, false, false},
    {"MIDI_DRAG_DATA", ScriptBuiltInVariable::midiDragData, true, true},
};

/** The constants that hold the bits of a real. */
bool isRealConstant (const char* name)
{
    return std::strcmp (name, "NI_MATH_E") == 0 || std::strcmp (name, "NI_MATH_PI") == 0;
}

// The names carry their article so that they fit straight into messages such as "takes an integer,
// not a real".
const char* typeName (ScriptType type)
{
    switch (type)
    {
        case ScriptType::integer:
            return "an integer";
        case ScriptType::real:
            return "a real";
        case ScriptType::text:
            return "a text";
        case ScriptType::none:
            break;
    }

    return "no value";
}

/** A variable as the compiler resolves a name: a declared one or a built-in one. */
struct VariableRef
{
    // Zero and above is an index into the program's variables; below zero is a built-in variable.
    int32_t operand = 0; ///< as ScriptProgram::variableOperand takes it
    ScriptType type = ScriptType::integer;
    bool isArray = false;
    bool writable = true;
    std::string name;
};

/** The type of a compiled expression, and its value when the compiler knows it. */
struct Expression
{
    ScriptType type = ScriptType::none;
    // Set for integers only. Real values are never marked constant, so they cannot serve as an
    // array size or as a constant argument of a control.
    bool constant = false;
    // Read this only when constant is set. Operators fold it without looking at the flag, so for
    // other expressions it holds a leftover that means nothing.
    int32_t value = 0;
    /** A text literal's number when the expression is one, else -1. */
    int32_t literal = -1;
};

/** What the compiler knows of one argument of a call that may declare a control. */
struct CallArgument
{
    /** A bare declared variable, else -1. */
    int32_t variable = -1;
    Expression expression;
};

// Parser and code generator in one, good for a single run, since run gives the program away. Each
// compile method starts at the current token, emits the code for what it reads and leaves the
// position behind it. Expression code leaves its result on the stack for the instruction emitted
// next.
class Compiler
{
public:
    Compiler (const ScriptBuiltin* builtinTable, const ScriptConstant* constantTable)
        : builtins (builtinTable), constants (constantTable), program (new ScriptProgram())
    {
        // Call instructions hold an index into this table, so the program needs the very table it
        // was compiled with, in the same order and for as long as the calls are used.
        program->builtins = builtins;

        // An address below zero means the callback is not defined. compileCallbackStart uses the
        // same test to find a second definition.
        for (auto& address : program->callbacks)
            address = -1;

        literals.emplace_back(); // literal 0: the empty text, read for an element outside a text array
    }

    std::unique_ptr<ScriptProgram> run (const char* source)
    {
        std::string lineText;
        // A null source is compiled like an empty one and gives a program without code or
        // callbacks.
        const char* cursor = source != nullptr ? source : "";

        for (;;)
        {
            const char* lineEnd = std::strchr (cursor, '\n');
            const std::size_t length =
                lineEnd != nullptr ? static_cast<std::size_t> (lineEnd - cursor) : std::strlen (cursor);
            // Counted before the line is compiled, so lines are numbered from 1 and an error
            // thrown inside compileLine finds its own line here.
            ++line;
            compileLine (tokenize (std::string (cursor, length)));

            if (lineEnd == nullptr)
                break;

            cursor = lineEnd + 1;
        }

        // Any block still open has no end line of its own, so the error is moved back to the line
        // that opened the innermost one.
        if (!blocks.empty())
        {
            line = blocks.back().line;
            fail (std::string (blockName (blocks.back().kind)) + " has no \"end " +
                  blockName (blocks.back().kind) + "\"");
        }

        // This waits for the last line because literals are still being added until then, and
        // because variables get raw pointers into the storage, which must have its final size
        // first.
        allocateStorage();

        // Controls are declared in "on init", before any "on ui_control" can appear, so their
        // callback addresses are only known now. A control without a callback gets -1.
        for (auto& control : program->controls)
            control.callbackAddress = program->getControlCallbackAddress (control.variable);

        // Ownership passes to the caller, and this compiler is left without a program.
        return std::move (program);
    }

    // Public because ScriptCompiler::compile reads it after an error has ended the run.
    int32_t line = 0;

private:
    enum class BlockKind
    {
        callback,
        ifBlock,
        whileBlock
    };

    // An open "on", "if" or "while". The blocks form a stack, so an "end" or "else" always refers
    // to the innermost one.
    struct Block
    {
        BlockKind kind;
        int32_t line;
        int32_t patch = -1;     ///< the operand to set to where the block's code continues
        int32_t loopStart = -1; ///< where a while loop tests its condition
        bool hasElse = false;
    };

    // Serves both the messages and the check in compileEnd, so these words must stay the same as
    // the ones written after "end" in a script.
    static const char* blockName (BlockKind kind)
    {
        return kind == BlockKind::callback ? "on" : (kind == BlockKind::ifBlock ? "if" : "while");
    }

    //==============================================================================
    const Token& peek() const { return tokens[position]; }
    // Returns the current token and moves on, but stays on the closing end token, so reading past
    // the end of a line keeps yielding "end". The reference is valid until compileLine replaces
    // the tokens.
    const Token& next() { return tokens[position < tokens.size() - 1 ? position++ : position]; }

    bool isSymbol (const char* symbol) const
    {
        return peek().kind == Token::symbol && peek().spelling == symbol;
    }

    // Compares the full spelling, so "$mod" or "%and" is never taken for an operator.
    bool isWord (const char* word) const { return peek().kind == Token::name && peek().spelling == word; }

    void expectSymbol (const char* symbol)
    {
        if (!isSymbol (symbol))
            fail (std::string ("\"") + symbol + "\" expected" + found());

        next();
    }

    std::string found() const
    {
        const auto& token = peek();

        if (token.kind == Token::end)
            return " at the end of the line";

        if (token.kind == Token::text)
            return ", found a text";

        return ", found \"" + token.spelling + "\"";
    }

    void expectEnd()
    {
        if (peek().kind != Token::end)
            fail ("unexpected \"" + peek().spelling + "\"");
    }

    //==============================================================================
    int32_t emit (int32_t word)
    {
        // The code and lines vectors grow together, so lines[n] is the source line of code[n], for
        // operands as well as instructions. Whoever shortens one must shorten the other. The
        // returned index is what patch takes later.
        program->code.push_back (word);
        program->lines.push_back (line);
        return static_cast<int32_t> (program->code.size()) - 1;
    }

    int32_t emit (ScriptOp op) { return emit (static_cast<int32_t> (op)); }

    int32_t here() const { return static_cast<int32_t> (program->code.size()); }

    // Overwrites an operand that was emitted as 0 while its jump target was still ahead.
    void patch (int32_t at, int32_t address) { program->code[static_cast<std::size_t> (at)] = address; }

    //==============================================================================
    void compileLine (std::vector<Token> lineTokens)
    {
        tokens = std::move (lineTokens);
        position = 0;

        // Empty lines and lines holding only a comment leave just the end token.
        if (peek().kind == Token::end)
            return;

        if (peek().kind != Token::name)
            fail ("a line starts with a name or a keyword");

        const std::string word = peek().spelling;

        if (word == "on")
            return compileCallbackStart();

        if (word == "end")
            return compileEnd();

        // Only "on" and "end" get past this point outside a callback. It also guarantees that the
        // "else" branch below finds a block to look at.
        if (blocks.empty())
            fail ("\"" + word + "\" outside a callback");

        if (word == "declare")
            return compileDeclaration();

        // The jump is taken when the condition is 0. Its target lies ahead, so a 0 is emitted in
        // its place and the operand's position is kept in the block until "else" or "end if" fills
        // it in.
        if (word == "if")
        {
            next();
            compileCondition();
            Block block{BlockKind::ifBlock, line};
            emit (ScriptOp::jumpIfZero);
            block.patch = emit (0);
            blocks.push_back (block);
            return;
        }

        // Nothing may follow "else" on its line, so "else if" is an error and a chain of
        // conditions needs nested blocks.
        if (word == "else")
        {
            next();
            expectEnd();

            if (blocks.back().kind != BlockKind::ifBlock || blocks.back().hasElse)
                fail ("\"else\" without \"if\"");

            // The true branch must jump over the else branch, so this jump comes before the patch.
            // If the condition's jump operand is word 6 and the true branch ends at word 13, the
            // new jump takes words 14 and 15, word 6 is set to 16, and word 15 stays open for "end
            // if".
            emit (ScriptOp::jump);
            const int32_t skipElse = emit (0);
            patch (blocks.back().patch, here());
            blocks.back().patch = skipElse;
            blocks.back().hasElse = true;
            return;
        }

        if (word == "while")
        {
            next();
            Block block{BlockKind::whileBlock, line};
            // Taken before the condition is compiled, because each round has to evaluate the
            // condition again.
            block.loopStart = here();
            compileCondition();
            emit (ScriptOp::jumpIfZero);
            block.patch = emit (0);
            blocks.push_back (block);
            return;
        }

        compileAssignmentOrCall();
    }

    void compileCondition()
    {
        const auto condition = compileExpression();

        // Reals and texts are not converted to a truth value; a script has to compare them or use
        // an integer.
        if (condition.type != ScriptType::integer)
            fail ("a condition is an integer, not " + std::string (typeName (condition.type)));

        expectEnd();
    }

    void compileCallbackStart()
    {
        next();

        if (!blocks.empty())
            fail ("\"on\" inside a callback (\"end on\" missing)");

        if (peek().kind != Token::name)
            fail ("a callback name expected" + found());

        const std::string name = next().spelling;

        if (name == "ui_control")
        {
            expectSymbol ("(");

            if (peek().kind != Token::name)
                fail ("a variable expected" + found());

            const std::string variableName = next().bare;
            // Only variables declared on earlier lines are found, so the "on init" that declares
            // them has to come before this callback.
            const int32_t variable = program->findVariable (variableName.c_str());

            if (variable < 0)
                fail ("\"" + variableName + "\" is not a declared variable");

            // Several variables may each have a callback, but one variable has at most one.
            if (program->getControlCallbackAddress (variable) >= 0)
                fail ("\"on ui_control(" + variableName + ")\" is defined twice");

            expectSymbol (")");
            expectEnd();
            program->controlCallbacks.push_back ({variable, here()});
        }
        else
        {
            const CallbackName* found = nullptr;

            for (const auto& candidate : callbackNames)
                if (name == candidate.name)
                    found = &candidate;

            if (found == nullptr)
                fail ("\"" + name + "\" is not a callback");

            expectEnd();
            auto& address = program->callbacks[static_cast<int32_t> (found->callback)];

            // The address is a reference into the program's table, so the assignment below records
            // the callback where its body is about to begin.
            if (address >= 0)
                fail ("\"on " + name + "\" is defined twice");

            // The "init" callback has to be the first, since declarations made there must be known
            // when the other callbacks are compiled.
            if (found->callback == ScriptCallback::init && anyCallback)
                fail ("\"on init\" comes before the other callbacks");

            address = here();
            // Opens the callback for declarations and for the controls found by declareControl.
            // compileEnd clears it again.
            inInit = found->callback == ScriptCallback::init;
        }

        anyCallback = true;
        blocks.push_back ({BlockKind::callback, line});
    }

    void compileEnd()
    {
        next();

        if (peek().kind != Token::name)
            fail ("\"end on\", \"end if\" or \"end while\" expected");

        const std::string what = next().spelling;
        expectEnd();

        if (blocks.empty())
            fail ("\"end " + what + "\" without \"" + what + "\"");

        // Copied, because the entry is popped before its addresses are used below.
        const Block block = blocks.back();

        if (what != blockName (block.kind))
            fail ("\"end " + what + "\" where \"end " + blockName (block.kind) + "\" belongs");

        blocks.pop_back();

        switch (block.kind)
        {
            case BlockKind::callback:
                emit (ScriptOp::end);
                inInit = false;
                break;

            case BlockKind::ifBlock:
                patch (block.patch, here());
                break;

            // The order matters: the jump back belongs to the loop, and the exit address lies
            // behind it. With the condition in words 0 to 4, its jump in 5 and 6 and the body in 7
            // to 13, the jump back to 0 fills words 14 and 15, and word 6 is set to 16.
            case BlockKind::whileBlock:
                emit (ScriptOp::jump);
                emit (block.loopStart);
                patch (block.patch, here());
                break;
        }
    }

    //==============================================================================
    void compileDeclaration()
    {
        // A declaration emits no code; it only adds to the program's tables. There is no initial
        // value in the syntax, so setting one takes an assignment of its own.
        next();

        if (!inInit)
            fail ("variables are declared in \"on init\"");

        ScriptProgram::Declaration declaration;
        declaration.line = line;

        // The modifiers may come in any order and may repeat. If both "real" and "text" are given,
        // the later one decides the type.
        for (;;)
        {
            if (isWord ("persistent"))
                declaration.persistent = true;
            else if (isWord ("sync"))
                declaration.sync = true;
            else if (isWord ("automatable"))
                declaration.automatable = true;
            else if (isWord ("session"))
                declaration.session = true;
            else if (isWord ("real"))
                declaration.type = ScriptType::real;
            else if (isWord ("text"))
                declaration.type = ScriptType::text;
            else
                break;

            next();
        }

        if (peek().kind != Token::name)
            fail ("a variable name expected" + found());

        // The "$" or "%" is dropped, so "$x" and "%x" name the same variable and the second
        // declaration fails. The type comes from the modifiers and the array form from the
        // brackets, not from the sign.
        declaration.name = next().bare;
        const auto& name = declaration.name;

        if (isKeyword (name))
            fail ("\"" + name + "\" is a keyword");

        // These checks keep declared variables, built-in variables and builtins apart, so the
        // order in which other methods search them cannot change what a name means.
        if (program->findVariable (name.c_str()) >= 0)
            fail ("\"" + name + "\" is declared twice");

        if (findBuiltInVariable (name) != nullptr)
            fail ("\"" + name + "\" is a built-in variable");

        if (findScriptBuiltin (builtins, name.c_str(), static_cast<int32_t> (name.size())) >= 0)
            fail ("\"" + name + "\" is a builtin");

        ScriptVariable variable;
        variable.kind = declaration.type == ScriptType::text ? 2 : 1;

        if (isSymbol ("["))
        {
            next();
            // The size is needed at compile time only, but compileExpression emits code as it
            // goes. That code is cut off again, together with its line entries. For "[4 * 8]" the
            // folded value is 32 and the five words emitted for it are removed.
            const int32_t codeStart = here();
            const auto size = compileExpression();
            program->code.resize (static_cast<std::size_t> (codeStart));
            program->lines.resize (static_cast<std::size_t> (codeStart));

            if (size.type != ScriptType::integer || !size.constant)
                fail ("an array size is a constant integer");

            // The lower bound also keeps arrays recognisable: findVariable takes a count above 0
            // as the mark of an array.
            if (size.value < 1 || size.value > ScriptCompiler::maxArraySize)
                fail ("an array holds 1 to 1000000 elements, not " + std::to_string (size.value));

            expectSymbol ("]");
            variable.count = size.value;
        }

        expectEnd();
        // Variables and declarations are parallel: the same index in both describes one variable,
        // and that index is also its operand in the code. They must always grow together.
        program->variables.push_back (variable);
        program->declarations.push_back (std::move (declaration));
        // The name is read back from the stored declaration, because the local one has just been
        // moved from and the reference to its name no longer holds the text.
        variableIndex[program->declarations.back().name] =
            static_cast<int32_t> (program->variables.size()) - 1;
    }

    //==============================================================================
    const BuiltInVariableName* findBuiltInVariable (const std::string& name) const
    {
        for (const auto& candidate : builtInVariableNames)
            if (name == candidate.name)
                return &candidate;

        return nullptr;
    }

    // Fills ref and returns true, or leaves ref alone and returns false so that the caller can try
    // the name as something else.
    bool findVariable (const std::string& name, VariableRef& ref) const
    {
        const auto found = variableIndex.find (name);

        if (found != variableIndex.end())
        {
            const auto index = found->second;
            const auto& declaration = program->declarations[static_cast<std::size_t> (index)];
            ref = {index, declaration.type, program->variables[static_cast<std::size_t> (index)].count > 0,
                   true, name};
            return true;
        }

        if (const auto* builtIn = findBuiltInVariable (name))
        {
            // Built-in variables map to negative operands so that they never meet an index of a
            // declared variable: an enum value of 0 becomes -1 and a value of 3 becomes -4.
            ref = {-1 - static_cast<int32_t> (builtIn->variable), ScriptType::integer, builtIn->isArray,
                   builtIn->writable, name};
            return true;
        }

        return false;
    }

    int32_t findBuiltin (const std::string& name) const
    {
        return findScriptBuiltin (builtins, name.c_str(), static_cast<int32_t> (name.size()));
    }

    //==============================================================================
    void compileAssignmentOrCall()
    {
        // A name is tried as a variable first and then as a builtin, in both cases without its "$"
        // or "%".
        const Token nameToken = next();
        VariableRef variable;

        if (findVariable (nameToken.bare, variable))
        {
            if (!variable.writable)
                fail ("\"" + variable.name + "\" is read-only");

            // The index code is emitted before the value's code, so at run time the index lies
            // below the value when storeElement runs.
            const bool element = compileElementIndex (variable);

            if (!element && variable.isArray)
                fail ("the array \"" + variable.name + "\" needs an index");

            expectSymbol ("=");
            const auto value = compileExpression();
            expectEnd();
            checkAssignable (variable, value.type);
            emit (element ? ScriptOp::storeElement : ScriptOp::storeVariable);
            emit (variable.operand);
            return;
        }

        const int32_t builtin = findBuiltin (nameToken.bare);

        if (builtin < 0)
            fail ("\"" + nameToken.spelling + "\" is not a variable or a builtin");

        const auto result = compileCall (builtin, line);
        expectEnd();

        // A call used as a statement drops its result; otherwise each such call would leave one
        // more value on the stack.
        if (result != ScriptType::none)
            emit (ScriptOp::pop);
    }

    // A text variable also takes an integer, but nothing else is converted: a real variable
    // refuses an integer and an integer variable refuses a real.
    static void checkAssignable (const VariableRef& variable, ScriptType type)
    {
        const bool fits = variable.type == ScriptType::text
                              ? (type == ScriptType::text || type == ScriptType::integer)
                              : type == variable.type;

        if (!fits)
            fail ("\"" + variable.name + "\" takes " + typeName (variable.type) + ", not " + typeName (type));
    }

    void compileIndex()
    {
        const auto index = compileExpression();

        if (index.type != ScriptType::integer)
            fail ("an index is an integer, not " + std::string (typeName (index.type)));
    }

    /** Compiles "[index]" when it follows a variable's name and returns true; false, reading
        nothing, when no "[" follows. A "[" after a variable that is not an array fails. */
    bool compileElementIndex (const VariableRef& variable)
    {
        if (!isSymbol ("["))
            return false;

        if (!variable.isArray)
            fail ("\"" + variable.name + "\" is not an array");

        next();
        compileIndex();
        expectSymbol ("]");
        return true;
    }

    /** Compiles the call of a builtin whose name has been read; returns its result type. */
    ScriptType compileCall (int32_t builtinIndex, int32_t callLine)
    {
        const auto& builtin = builtins[builtinIndex];
        // The first letter of a signature is the result type and each further letter is one
        // argument, so the length of the rest is the number of arguments expected.
        const char* arguments = builtin.signature + 1;
        std::vector<CallArgument> callArguments;
        const auto expected = static_cast<int32_t> (std::strlen (arguments));
        int32_t given = 0;

        // The parentheses may be left out for a builtin without arguments. For others the count
        // test below reports the missing ones.
        if (isSymbol ("("))
        {
            next();

            if (!isSymbol (")"))
            {
                for (;;)
                {
                    // Tested before the argument is compiled, because arguments[given] would
                    // otherwise be read past the last letter.
                    if (given >= expected)
                        fail (std::string ("\"") + builtin.name + "\" takes " + std::to_string (expected) +
                              " arguments");

                    CallArgument argument;

                    // Looks one token ahead: a name followed directly by "," or ")" is the whole
                    // argument. In "$x + 1" the name is only part of an expression, so variable
                    // stays -1. Built-in variables are not found here and give -1 too.
                    if (peek().kind == Token::name && position + 1 < tokens.size() &&
                        tokens[position + 1].kind == Token::symbol &&
                        (tokens[position + 1].spelling == "," || tokens[position + 1].spelling == ")"))
                        argument.variable = program->findVariable (peek().bare.c_str());

                    argument.expression = compileArgument (builtin, arguments[given]);
                    callArguments.push_back (argument);
                    ++given;

                    if (!isSymbol (","))
                        break;

                    next();
                }
            }

            expectSymbol (")");
        }

        if (given != expected)
            fail (std::string ("\"") + builtin.name + "\" takes " + std::to_string (expected) +
                  " arguments, not " + std::to_string (given));

        // This runs in addition to the call, not in its place: the code for the call is emitted
        // below whether or not a control was declared.
        if (inInit)
            declareControl (builtin.name, callArguments);

        int32_t cells = expected;

        // The messages show the line of their call.
        if (std::strcmp (builtin.name, "message") == 0 || std::strcmp (builtin.name, "print") == 0)
        {
            // The line is pushed behind the script's own arguments as one extra cell, so a call
            // with one argument passes two. The signature does not list it, which is why the count
            // is raised by hand.
            emit (ScriptOp::pushInteger);
            emit (callLine);
            ++cells;
        }

        // Some builtins are a single instruction that finds its arguments on the stack. The others
        // go through a call, which also needs the table index and the number of cells pushed.
        if (builtin.instruction == ScriptBuiltin::callsFunction)
        {
            emit (ScriptOp::call);
            emit (builtinIndex);
            emit (cells);
        }
        else
        {
            emit (builtin.instruction);
        }

        switch (builtin.signature[0])
        {
            case 'i':
                return ScriptType::integer;
            case 'f':
                return ScriptType::real;
            case 's':
                return ScriptType::text;
            default:
                return ScriptType::none;
        }
    }

    // Compiles one argument by its signature letter. The letters "v" and "a" demand a variable by
    // name, and "a" lets an element index follow; the other letters take an expression.
    Expression compileArgument (const ScriptBuiltin& builtin, char letter)
    {
        const std::string where = std::string (" for \"") + builtin.name + "\"";

        if (letter == 'v' || letter == 'a')
        {
            VariableRef variable;

            if (peek().kind != Token::name || !findVariable (peek().bare, variable))
                fail ("a variable expected" + where + found());

            next();

            if (letter == 'a' && compileElementIndex (variable))
            {
                emit (ScriptOp::pushElement);
            }
            else
            {
                emit (ScriptOp::pushVariable);
            }

            emit (variable.operand);
            return {variable.type, false, 0};
        }

        const auto argument = compileExpression();
        bool fits = false;

        switch (letter)
        {
            case 'f':
                fits = argument.type == ScriptType::real;
                break;
            // Integers and texts are accepted for both letters, while a real fits only "f". A
            // letter not listed here accepts no expression at all.
            case 'i':
            case 's':
                fits = argument.type == ScriptType::integer || argument.type == ScriptType::text;
                break;
            default:
                break;
        }

        if (!fits)
            fail (std::string ("\"") + builtin.name + "\" does not take " + typeName (argument.type));

        // Returned unchanged, so the caller still sees a constant's value or a literal's number.
        return argument;
    }

    //==============================================================================
    /** A user-interface call in "on init" whose first argument is a declared variable and whose
        other arguments are constants declares a control bound to that variable, once. */
    void declareControl (const char* builtinName, const std::vector<CallArgument>& callArguments)
    {
        const std::string name (builtinName);

        // A call that does not fit is no error here. The method returns and the call remains an
        // ordinary one.
        if (callArguments.empty() || callArguments[0].variable < 0)
            return;

        const auto variable = callArguments[0].variable;
        const auto& declaration = program->declarations[static_cast<std::size_t> (variable)];

        if (name == "add_menu_item")
        {
            if (callArguments.size() < 2 || callArguments[1].expression.literal < 0)
                return;

            // The menu must already be declared, so items added before their "ui_menu" call do not
            // reach a control. The maximum is the last item's position: after three items it is 2.
            for (auto& control : program->controls)
                if (control.variable == variable && control.valueType == ScriptControl::menuValue)
                {
                    control.items.push_back (literals[static_cast<std::size_t> (callArguments[1].expression.literal)]);
                    control.maximum = static_cast<int32_t> (control.items.size()) - 1;
                }

            return;
        }

        if (name.rfind ("ui_", 0) != 0)
            return;

        int32_t given[4] = {};

        // One argument that is neither a constant nor a text literal stops the declaration.
        // Arguments beyond the fourth are still tested but not kept. A literal leaves 0 in its
        // slot.
        for (std::size_t i = 1; i < callArguments.size(); ++i)
        {
            const auto& expression = callArguments[i].expression;

            if (!expression.constant && expression.literal < 0)
                return;

            // The controlled variable is argument 0 and is skipped, so given[0] is the first
            // argument after it.
            if (i - 1 < 4)
                given[i - 1] = expression.value;
        }

        // Ties a builtin's name to the control it declares. The text flag tells whether the
        // variable must be a text; a real variable passes as not being one.
        struct Shape
        {
            const char* name;
            int32_t valueType;
            int32_t kind;
            bool text;
        };

        static const Shape shapes[] = {
            {"ui_button", ScriptControl::switchValue, ScriptControl::button, false},
            {"ui_switch", ScriptControl::switchValue, ScriptControl::switchControl, false},
            {"ui_knob", ScriptControl::integerValue, ScriptControl::knob, false},
            {"ui_value_edit", ScriptControl::integerValue, ScriptControl::valueEdit, false},
            {"ui_display", ScriptControl::integerValue, ScriptControl::display, false},
            {"ui_slider", ScriptControl::integerValue, ScriptControl::slider, false},
            {"ui_table", ScriptControl::integerValue, ScriptControl::table, false},
            {"ui_menu", ScriptControl::menuValue, ScriptControl::menu, false},
            {"ui_label", ScriptControl::labelValue, ScriptControl::display, false},
            {"ui_level_meter", ScriptControl::meterValue, ScriptControl::levelMeter, false},
            {"ui_text_edit", ScriptControl::textEditValue, ScriptControl::textEdit, true},
            {"ui_waveform", ScriptControl::waveformValue, ScriptControl::waveform, false},
        };

        const Shape* shape = nullptr;

        for (const auto& candidate : shapes)
            if (name == candidate.name)
                shape = &candidate;

        if (shape == nullptr || (declaration.type == ScriptType::text) != shape->text)
            return;

        // The first declaration of a control for a variable stays in force, and later calls for
        // the same variable change nothing.
        for (const auto& control : program->controls)
            if (control.variable == variable)
                return;

        ScriptControl control;
        control.name = declaration.name;
        control.variable = variable;
        control.valueType = shape->valueType;
        control.kind = shape->kind;
        control.flags = (declaration.persistent ? ScriptControl::persistentFlag : 0u) |
                        (declaration.automatable ? ScriptControl::automatableFlag : 0u) |
                        (declaration.session ? ScriptControl::sessionFlag : 0u);
        control.synchronous = declaration.sync;

        // Only integer and switch controls are sorted by kind. A "ui_label" shares the display
        // kind with "ui_display", and without this test its arguments would be taken as a range.
        switch (shape->valueType == ScriptControl::integerValue || shape->valueType == ScriptControl::switchValue
                    ? shape->kind
                    : 0)
        {
            case ScriptControl::button:
                break;
            case ScriptControl::switchControl:
                control.maximum = 1;
                break;
            case ScriptControl::knob:
            case ScriptControl::valueEdit:
            case ScriptControl::display:
                // For a knob called with the constants 0, 100 and 1 after its variable, this gives
                // a minimum of 0, a maximum of 100 and a display divisor of 1.
                control.minimum = given[0];
                control.maximum = given[1];
                control.displayDivisor = given[2];
                break;
            case ScriptControl::slider:
                control.minimum = given[0];
                control.maximum = given[1];
                break;
            case ScriptControl::table:
                control.maximum = given[2];
                break;
            default:
                break;
        }

        // Comes after the switch because the minimum is settled there. A control that runs from 20
        // to 80 starts at 20.
        control.defaultValue = control.minimum;
        program->controls.push_back (control);
    }

    //==============================================================================
    // Expressions, loosest first.

    /** Bounds the compiler's recursion: a source is outside input, and a line of ten thousand
        parentheses must not exhaust the thread's stack. */
    struct NestingGuard
    {
        explicit NestingGuard (int32_t& levelToCount) : level (levelToCount)
        {
            // The 256th level still passes and the 257th fails. Chains such as "1 + 1 + 1" are
            // loops in the parser and do not count.
            if (++level > maxNesting)
                fail ("an expression nested too deeply");
        }

        ~NestingGuard() { --level; }

        static constexpr int32_t maxNesting = 256;
        // Refers to the compiler's counter, which is back at 0 after each complete expression.
        int32_t& level;
    };

    Expression compileExpression()
    {
        const NestingGuard guard (nesting);
        return compileOr();
    }

    // Checks the types and prepares the result; the caller fills in the value, since only it knows
    // the operator.
    Expression integerOperands (const Expression& left, const Expression& right, const char* op)
    {
        if (left.type != ScriptType::integer || right.type != ScriptType::integer)
            fail (std::string ("\"") + op + "\" needs two integers");

        return {ScriptType::integer, left.constant && right.constant, 0};
    }

    Expression compileOr()
    {
        auto left = compileAnd();

        // Both operands are compiled in full and no jump is emitted, so the right side runs even
        // when the left side already decides the result. A call on the right therefore always
        // takes place. The same holds for "and".
        while (isWord ("or"))
        {
            next();
            const auto right = compileAnd();
            auto result = integerOperands (left, right, "or");
            result.value = (left.value != 0 || right.value != 0) ? 1 : 0;
            emit (ScriptOp::logicalOr);
            left = result;
        }

        return left;
    }

    Expression compileAnd()
    {
        auto left = compileNot();

        // Binds tighter than "or": "a or b and c" means "a or (b and c)".
        while (isWord ("and"))
        {
            next();
            const auto right = compileNot();
            auto result = integerOperands (left, right, "and");
            result.value = (left.value != 0 && right.value != 0) ? 1 : 0;
            emit (ScriptOp::logicalAnd);
            left = result;
        }

        return left;
    }

    Expression compileNot()
    {
        // Sits above comparisons, so "not a == b" negates the whole comparison.
        if (!isWord ("not"))
            return compileComparison();

        next();
        // A chain of "not" recurses here without passing through compileExpression, so it has to
        // count its own levels.
        const NestingGuard guard (nesting);
        auto operand = compileNot();

        if (operand.type != ScriptType::integer)
            fail ("\"not\" needs an integer");

        emit (ScriptOp::logicalNot);
        operand.value = operand.value == 0 ? 1 : 0;
        return operand;
    }

    Expression compileComparison()
    {
        // These symbols, both instruction tables and the outcomes below share one index, so a
        // change of order has to be made in all four.
        static const char* const symbols[] = {"==", "!=", "<", "<=", ">", ">="};
        static const ScriptOp integerOps[] = {ScriptOp::equal,   ScriptOp::notEqual,
                                              ScriptOp::less,    ScriptOp::lessOrEqual,
                                              ScriptOp::greater, ScriptOp::greaterOrEqual};
        static const ScriptOp realOps[] = {ScriptOp::equalReal,   ScriptOp::notEqualReal,
                                           ScriptOp::lessReal,    ScriptOp::lessOrEqualReal,
                                           ScriptOp::greaterReal, ScriptOp::greaterOrEqualReal};
        auto left = compileJoin();

        // Comparisons chain from the left with 0 or 1 as the intermediate result: "3 > 2 > 1"
        // compares 1 with 1 and gives 0.
        for (;;)
        {
            int found = -1;

            for (int i = 0; i < 6; ++i)
                if (isSymbol (symbols[i]))
                    found = i;

            if (found < 0)
                return left;

            next();
            const auto right = compileJoin();

            if (left.type != right.type ||
                (left.type != ScriptType::integer && left.type != ScriptType::real))
                fail (std::string ("\"") + symbols[found] + "\" compares two integers or two reals, not " +
                      typeName (left.type) + " and " + typeName (right.type));

            emit (left.type == ScriptType::integer ? integerOps[found] : realOps[found]);
            Expression result{ScriptType::integer, left.constant && right.constant, 0};

            if (result.constant)
            {
                const int32_t a = left.value, b = right.value;
                const bool outcomes[] = {a == b, a != b, a<b, a <= b, a> b, a >= b};
                result.value = outcomes[found] ? 1 : 0;
            }

            left = result;
        }
    }

    Expression compileJoin()
    {
        auto left = compileAdditive();

        // Looser than "+" but tighter than comparisons: in "a" & 1 + 2 the sum 3 is joined to the
        // text.
        while (isSymbol ("&"))
        {
            next();
            const auto right = compileAdditive();

            for (const ScriptType type : {left.type, right.type})
                if (type != ScriptType::text && type != ScriptType::integer)
                    fail (std::string ("\"&\" joins texts and integers, not ") + typeName (type));

            emit (ScriptOp::join);
            // The result is no longer a literal, even when both sides were, so a joined text
            // cannot name a menu item.
            left = {ScriptType::text, false, 0};
        }

        return left;
    }

    Expression arithmetic (const Expression& left, const Expression& right, const char* op)
    {
        if (left.type != right.type || (left.type != ScriptType::integer && left.type != ScriptType::real))
            fail (std::string ("\"") + op + "\" needs two integers or two reals, not " +
                  typeName (left.type) + " and " + typeName (right.type));

        // Integers and reals do not mix, and a real result is never constant, which keeps the
        // integer folding away from real bits.
        return {left.type, left.type == ScriptType::integer && left.constant && right.constant, 0};
    }

    Expression compileAdditive()
    {
        auto left = compileTerm();

        for (;;)
        {
            const bool plus = isSymbol ("+");

            if (!plus && !isSymbol ("-"))
                return left;

            next();
            const auto right = compileTerm();
            auto result = arithmetic (left, right, plus ? "+" : "-");
            const bool real = result.type == ScriptType::real;
            emit (plus ? (real ? ScriptOp::addReal : ScriptOp::add)
                       : (real ? ScriptOp::subtractReal : ScriptOp::subtract));
            // Folding runs beside the emitted code and does not replace it: "1 + 2" still pushes
            // both numbers and adds them at run time. The loop groups from the left, so "10 - 3 -
            // 2" gives 5.
            result.value = plus ? ScriptArithmetic::add (left.value, right.value)
                                : ScriptArithmetic::subtract (left.value, right.value);
            left = result;
        }
    }

    Expression compileTerm()
    {
        auto left = compileUnary();

        for (;;)
        {
            const char* op =
                isSymbol ("*") ? "*" : (isSymbol ("/") ? "/" : (isWord ("mod") ? "mod" : nullptr));

            if (op == nullptr)
                return left;

            next();
            const auto right = compileUnary();
            Expression result;

            if (op[0] == 'm')
            {
                result = integerOperands (left, right, "mod");
                emit (ScriptOp::modulo);
                // The fold also runs when an operand is not constant and its value is 0, so the
                // helpers for modulo and division have to accept a divisor of 0. The constant flag
                // tells whether the outcome counts.
                result.value = ScriptArithmetic::modulo (left.value, right.value);
            }
            else
            {
                result = arithmetic (left, right, op);
                const bool real = result.type == ScriptType::real;

                if (op[0] == '*')
                {
                    emit (real ? ScriptOp::multiplyReal : ScriptOp::multiply);
                    result.value = ScriptArithmetic::multiply (left.value, right.value);
                }
                else
                {
                    emit (real ? ScriptOp::divideReal : ScriptOp::divide);
                    result.value = ScriptArithmetic::divide (left.value, right.value);
                }
            }

            left = result;
        }
    }

    Expression compileUnary()
    {
        if (!isSymbol ("-"))
            return compilePrimary();

        next();
        const NestingGuard guard (nesting);
        // Recurses for repeated signs such as "- - 1", again outside compileExpression, hence the
        // guard. The sign binds tighter than "*", so "-2 * 3" is (-2) * 3.
        auto operand = compileUnary();

        if (operand.type == ScriptType::integer)
            emit (ScriptOp::negate);
        else if (operand.type == ScriptType::real)
            emit (ScriptOp::negateReal);
        else
            fail (std::string ("\"-\" needs an integer or a real, not ") + typeName (operand.type));

        operand.value = ScriptArithmetic::negate (operand.value);
        return operand;
    }

    Expression compilePrimary()
    {
        const Token token = next();

        switch (token.kind)
        {
            case Token::integer:
                emit (ScriptOp::pushInteger);
                emit (token.integerValue);
                return {ScriptType::integer, true, token.integerValue};

            case Token::real:
            {
                // A real travels in the same 32-bit cell as an integer. Its bits are copied
                // unchanged and pushed as an integer, and the choice of instruction, such as
                // addReal, makes them a real again.
                int32_t bits;
                std::memcpy (&bits, &token.realValue, sizeof (bits));
                emit (ScriptOp::pushInteger);
                emit (bits);
                return {ScriptType::real, false, 0};
            }

            case Token::text:
            {
                const auto literal = addLiteral (token.spelling);
                emit (ScriptOp::pushText);
                emit (literal);
                return {ScriptType::text, false, 0, literal};
            }

            case Token::symbol:
                if (token.spelling == "(")
                {
                    const auto inner = compileExpression();
                    expectSymbol (")");
                    return inner;
                }

                fail ("a value expected, found \"" + token.spelling + "\"");

            case Token::end:
                fail ("a value expected at the end of the line");

            case Token::name:
                break;
        }

        // Keywords are refused first, so a stray "else" or "mod" is reported as a missing value
        // and not as an unknown name.
        if (isKeyword (token.bare))
            fail ("a value expected, found \"" + token.spelling + "\"");

        VariableRef variable;

        if (findVariable (token.bare, variable))
        {
            if (compileElementIndex (variable))
            {
                emit (ScriptOp::pushElement);
            }
            else
            {
                if (variable.isArray)
                    fail ("the array \"" + variable.name + "\" needs an index");

                emit (ScriptOp::pushVariable);
            }

            emit (variable.operand);
            return {variable.type, false, 0};
        }

        const int32_t builtin = findBuiltin (token.bare);

        if (builtin >= 0)
        {
            const auto result = compileCall (builtin, line);

            if (result == ScriptType::none)
                fail ("\"" + token.bare + "\" gives no value");

            // A call's result is known at run time only, so it is never constant.
            return {result, false, 0};
        }

        // Constants are looked up as written, with any "$" or "%", while variables and builtins
        // are found without it.
        if (const auto* constant = lookupConstant (constants, token.spelling.c_str(),
                                                   static_cast<int32_t> (token.spelling.size())))
        {
            emit (ScriptOp::pushInteger);
            emit (constant->value);

            // The table holds plain 32-bit values, so these constants need their type set by name.
            // Marked as integers, they would take part in integer arithmetic with their raw bits.
            if (isRealConstant (constant->name))
                return {ScriptType::real, false, 0};

            return {ScriptType::integer, true, constant->value};
        }

        fail ("unknown name \"" + token.spelling + "\"");
    }

    // Returns the literal's number, which is its position in the list. A text used twice shares
    // one entry, so the search costs time but saves a whole text cell.
    int32_t addLiteral (const std::string& text)
    {
        for (std::size_t i = 0; i < literals.size(); ++i)
            if (literals[i] == text)
                return static_cast<int32_t> (i);

        literals.push_back (text);
        return static_cast<int32_t> (literals.size()) - 1;
    }

    //==============================================================================
    void allocateStorage()
    {
        // The first pass only adds up sizes and the second hands out pointers. Pointers taken
        // while the vectors still grew would be left dangling by a reallocation, and so the
        // storage must not be resized afterwards either.
        std::size_t integers = 0;
        std::size_t texts = 0;

        for (const auto& variable : program->variables)
        {
            const auto elements = static_cast<std::size_t> (variable.getNumElements());
            integers += elements;

            // Text variables get integer cells as well as text cells. With an integer array of 4
            // followed by a text array of 2, there are 6 integer cells; the second array's
            // integers start at cell 4 and its texts at the front of the text storage.
            if (variable.isText())
                texts += elements * ScriptVariable::textSize;
        }

        program->integerStorage.assign (integers, 0);
        program->textStorage.assign (texts, 0);
        std::size_t integerAt = 0;
        std::size_t textAt = 0;

        for (auto& variable : program->variables)
        {
            const auto elements = static_cast<std::size_t> (variable.getNumElements());
            variable.integers = program->integerStorage.data() + integerAt;
            integerAt += elements;

            if (variable.isText())
            {
                variable.texts = program->textStorage.data() + textAt;
                textAt += elements * ScriptVariable::textSize;
            }
        }

        // Filled with zeros first, so the part of a cell behind a shorter literal stays zero.
        program->literalStorage.assign (literals.size() * ScriptVariable::textSize, 0);

        for (std::size_t i = 0; i < literals.size(); ++i)
            std::memcpy (program->literalStorage.data() + i * ScriptVariable::textSize, literals[i].data(),
                         literals[i].size());

        // The literals take the form of one text array, with the same kind as a declared text
        // variable, so a literal's number is its element index. They have no integer cells.
        program->literals.kind = 2;
        program->literals.count = static_cast<int32_t> (literals.size());
        program->literals.texts = program->literalStorage.data();
        program->literals.integers = nullptr;
    }

    const ScriptBuiltin* builtins;
    const ScriptConstant* constants;
    std::unique_ptr<ScriptProgram> program;
    std::vector<Token> tokens;
    std::size_t position = 0;
    std::vector<Block> blocks;
    std::vector<std::string> literals;
    std::unordered_map<std::string, int32_t> variableIndex;
    bool inInit = false;
    bool anyCallback = false;
    int32_t nesting = 0;
};
} // namespace

//==============================================================================
std::unique_ptr<ScriptProgram> ScriptCompiler::compile (const char* source, std::string& message,
                                                        const ScriptBuiltin* builtins,
                                                        const ScriptConstant* constants)
{
    // Null tables are replaced by those of the current edition. The compiler stands outside the
    // try block so that the handlers below can still read its line.
    Compiler compiler (builtins != nullptr ? builtins : getScriptBuiltins (getEdition()),
                       constants != nullptr ? constants : getScriptConstants (getEdition()));

    try
    {
        auto program = compiler.run (source);
        // A message left from an earlier failed compile must not outlive a successful one.
        message.clear();
        return program;
    }
    catch (const CompileError& error)
    {
        message = "Line " + std::to_string (compiler.line) + ": " + error.reason;
    }
    catch (const std::bad_alloc&)
    {
        message = "Line " + std::to_string (compiler.line) + ": out of memory";
    }

    // Reached only after an error: the caller gets null and finds the reason in message. The
    // half-built program is released with the compiler.
    return nullptr;
}

//==============================================================================
int32_t ScriptProgram::getControlCallbackAddress (int32_t variable) const noexcept
{
    // Gives -1 when the variable has no callback. The compiler uses it both to find duplicates and
    // to fill in the controls' addresses.
    for (const auto& callback : controlCallbacks)
        if (callback.variable == variable)
            return callback.address;

    return -1;
}

int32_t ScriptProgram::findVariable (const char* name) const noexcept
{
    // Declared names are stored without their sign, so one leading "$" or "%" is skipped and both
    // "$x" and "x" find the same variable.
    if (name != nullptr && (name[0] == '$' || name[0] == '%'))
        ++name;

    for (std::size_t i = 0; i < declarations.size(); ++i)
        if (declarations[i].name == name)
            return static_cast<int32_t> (i);

    // The index found above also applies to the variables vector; -1 means the name was not
    // declared.
    return -1;
}

void ScriptProgram::clearValues() noexcept
{
    // Only the contents are reset. The sizes stay as they are, so the pointers held by the
    // variables remain valid, and the literals are not touched.
    std::fill (integerStorage.begin(), integerStorage.end(), 0);
    std::fill (textStorage.begin(), textStorage.end(), 0);
}
} // namespace OndrelEngine
