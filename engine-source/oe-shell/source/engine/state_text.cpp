/*
 * Reads a module tree from a lenient JSON-like text and writes one back. For reading, nextToken
 * cuts the text into tokens and Reader descends recursively, creating each module by its type name
 * and storing members through its parameter table. For writing, writeModule and writeMembers walk
 * the same tables and collect the text in TextBuilder. Both directions share maxModuleDepth,
 * because each nesting level is a nested call. Problems are reported through EngineOutput, and a
 * failed read deletes the modules it had built.
 */
#include <engine/state_text.h>

#include <engine/engine_output.h>
#include <engine/engine_text.h>

#include <cctype>
#include <cstring>
#include <new>

namespace OndrelEngine
{

namespace
{
void printLine (const char* text)
{
    EngineOutput::printLine (text);
}

bool isWord (const char* cursor, const char* word, std::size_t length)
{
    // strncmp stops at a terminator, so a word cut off at the end of the text is compared without
    // running past it.
    return std::strncmp (cursor, word, length) == 0;
}

/** Reads past the rest of a value whose first token has been read: when it opens an object or
    an array, up to its matching end (counted, not nested calls, so any depth is safe). */
void skipNested (const char*& cursor, const StateToken& first) noexcept
{
    // A scalar starts with depth 0 and is already complete, so nothing more is read.
    int64_t depth = first.kind == StateToken::ObjectStart || first.kind == StateToken::ArrayStart ? 1 : 0;

    while (depth > 0)
    {
        const auto token = nextToken (cursor);

        // Ends the loop on truncated text, where the closing brackets never come.
        if (token.kind == StateToken::End)
            return;

        // Objects and arrays share one counter, so the kind of a closing bracket is not checked
        // against its opener.
        if (token.kind == StateToken::ObjectStart || token.kind == StateToken::ArrayStart)
            ++depth;
        else if (token.kind == StateToken::ObjectEnd || token.kind == StateToken::ArrayEnd)
            --depth;
    }
}

//==============================================================================
class Reader
{
public:
    explicit Reader (const char* cursorStart) : cursor (cursorStart) {}

    // Public because readModuleTree reads the first token through it and, after a failure, uses
    // where it stopped to locate the error.
    const char* cursor;

    /** Reads one module object whose "{" has been read; null on failure (after its messages). */
    Module* readModule (void* parent, int32_t depth)
    {
        // The type has to be known first: the members can be interpreted only with the table of
        // the created module.
        auto* module = createModule (parent, depth);

        if (module == nullptr)
            return nullptr;

        if (readMembers (*module, depth))
            return module;

        printLine (" missing }");
        // Also deletes the children already attached, because the module owns them.
        delete module;
        return nullptr;
    }

private:
    Module* createModule (void* parent, int32_t depth)
    {
        auto key = nextToken (cursor);
        StateToken type;

        // The "Module" key must be the first member. With any other key type stays without a
        // string, and creation is refused below.
        if (key.kind == StateToken::String && key.length == 6 && std::memcmp (key.start, "Module", 6) == 0)
            type = nextToken (cursor);

        Module* module = nullptr;

        // Deeper trees are refused rather than read: each level is a nested call.
        if (type.kind == StateToken::String && depth <= maxModuleDepth)
        {
            char typeName[256];
            char raw[256];
            // Type names are cut at 255 bytes. Unescaping never lengthens text, so the terminator
            // still fits.
            const auto rawLength = type.length < 255 ? type.length : 255;
            std::memcpy (raw, type.start, rawLength);
            typeName[unescapeText (typeName, raw, rawLength)] = 0;
            module = Module::create (typeName, parent);
        }

        if (module == nullptr)
            printLine ("could not create module");

        return module;
    }

    // Reads name and value pairs up to the closing brace. Unknown names are reported and skipped,
    // so a text with extra members still loads; a value that cannot be stored ends the whole read.
    bool readMembers (Module& module, int32_t depth)
    {
        const Param* table = module.parameters;
        // Texts mostly list the members in row order, as the writer does: the row after the last
        // one read is tried first.
        int32_t expectedRow = 1;

        for (;;)
        {
            const auto token = nextToken (cursor);

            if (token.kind == StateToken::ObjectEnd)
                return true;

            if (token.kind != StateToken::String)
                return false;

            // findParameter takes an int32_t length, so a longer name is capped rather than
            // wrapped to a negative one.
            const auto nameLength =
                static_cast<int32_t> (token.length < 0x7fffffff ? token.length : 0x7fffffff);
            auto row = isExactRowName (table, expectedRow, token)
                           ? expectedRow
                           : Module::findParameter (table, token.start, nameLength);

            // The table in use is searched first; the module's present one is tried only for names
            // the former lacks, and the read stays with it once it matched.
            if (row < 0 && module.parameters != table)
            {
                // The module changed its table while earlier members were read.
                row = Module::findParameter (module.parameters, token.start, nameLength);

                if (row >= 0)
                    table = module.parameters;
            }

            if (row >= 0)
            {
                if (!readParameterValue (module, table[row], row, depth))
                    return false;

                // Left unchanged after an unknown name, so a foreign member between two known ones
                // does not spoil the guess.
                expectedRow = row + 1;
                continue;
            }

            printNotFound (token, table);
            // The value has to be consumed, or its tokens would be taken for member names.
            skipValue (cursor);
        }
    }

    /** True when the name is byte for byte the name of `row`, and findParameter would find that row
        for it: no earlier row of the table matches the row's own name. */
    bool isExactRowName (const Param* table, int32_t row, const StateToken& name)
    {
        // The row follows one that was found in this table, so it is at most its end row.
        if (row <= 0 || table[row].name == nullptr)
            return false;

        const char* rowName = table[row].name;

        // The second test may index rowName only because the first one found name.length equal
        // characters. It rejects longer row names: "Gain" must not match a row called "GainB".
        if (std::strncmp (rowName, name.start, name.length) != 0 || rowName[name.length] != 0)
            return false;

        return ownNamesFindTheirRows (table);
    }

    /** Whether every row of a table is the first match of its own name; worked out once a table
        for each read. */
    bool ownNamesFindTheirRows (const Param* table)
    {
        // Tables are recognised by address, so their contents must not change during a read.
        for (int i = 0; i < checkedTableCount; ++i)
            if (checkedTables[i].table == table)
                return checkedTables[i].ownNamesFirst;

        bool ownNamesFirst = true;

        // A failure here means some row's name leads findParameter to a different row. The
        // shortcut is then off for the whole table, so both ways of looking up give the same row.
        for (int32_t row = 0; table[row].name != nullptr && ownNamesFirst; ++row)
            ownNamesFirst = Module::findParameter (table, table[row].name, -1) == row;

        // Once the list is full, further tables are worked out again each time; that costs speed
        // but not correctness.
        if (checkedTableCount < maxCheckedTables)
            checkedTables[checkedTableCount++] = {table, ownNamesFirst};

        return ownNamesFirst;
    }

    struct CheckedTable
    {
        const Param* table;
        bool ownNamesFirst;
    };

    static constexpr int maxCheckedTables = 32;
    CheckedTable checkedTables[maxCheckedTables]{};
    int checkedTableCount = 0;

    void printNotFound (const StateToken& name, const Param* table)
    {
        char message[128];
        std::size_t length = 0;
        const auto append = [&] (const char* text, std::size_t count)
        {
            // Stops at 127 characters to leave room for the terminator, so a very long name pushes
            // the rest of the message out.
            for (std::size_t i = 0; i < count && length < 127; ++i)
                message[length++] = text[i];
        };
        // Row 0 carries the type name in its items, and an empty text stands in when it has none.
        const char* type =
            table != nullptr && table[0].name != nullptr && table[0].items != nullptr ? table[0].items : "";

        append (name.start, name.length);
        append (" parameter not found in ", 24);
        append (type, std::strlen (type));
        append (" module!", 8);
        message[length] = 0;
        printLine (message);
    }

    // Reads a single value or an array into consecutive slots. The text decides the form, not the
    // table: a lone value fills slot 0 of a list, and an array given to a single parameter stores
    // its first element and skips the rest.
    bool readParameterValue (Module& module, const Param& param, int32_t row, int32_t depth)
    {
        auto token = nextToken (cursor);
        const bool isArray = token.kind == StateToken::ArrayStart;

        if (isArray)
            token = nextToken (cursor);

        const bool ignoredKind = ParameterKind::isSkippedByReader (param.kind);
        const bool isNumeric = param.type == ParameterType::Normalized || param.type == ParameterType::Real ||
                               param.type == ParameterType::Integer;

        for (int32_t slot = 0;; ++slot)
        {
            // Text that ends inside an array counts as finished here. The end token is not
            // consumed, so readMembers meets it next and fails.
            if (isArray && (token.kind == StateToken::ArrayEnd || token.kind == StateToken::End))
                return true;

            // For a parameter with count 3, the text [1, 2, 3, 4] stores slots 0 to 2 and passes
            // over the 4.
            const bool beyondFixed = param.count > 0 && slot >= param.count;
            // Only numeric lists of variable length have this limit; texts and modules are stored
            // without it.
            const bool beyondVariable = param.count == 0 && isNumeric && slot >= maxVariableValues;

            if (ignoredKind || beyondFixed || beyondVariable)
            {
                // Even unwanted elements are read to their end, nested content included, so the
                // next token is again an element or the closing bracket.
                skipRestOf (token);
            }
            else if (!storeElement (module, param, row, slot, token, depth))
            {
                return false;
            }

            if (!isArray)
                return true;

            token = nextToken (cursor);

            // A list longer than the slot counter can hold stops being read.
            if (slot == 0x7ffffffe)
                return true;
        }
    }

    /** After an ignored element's first token, reads past the rest of it. */
    void skipRestOf (const StateToken& token) { skipNested (cursor, token); }

    bool storeElement (Module& module, const Param& param, int32_t row, int32_t slot, const StateToken& token,
                       int32_t depth)
    {
        switch (token.kind)
        {
            case StateToken::String:
                return storeString (module, param, row, slot, token);

            // A number goes to setParameter in the row's own storage type, which is why real and
            // integer rows are handled apart.
            case StateToken::Number:
                if (param.type == ParameterType::Normalized || param.type == ParameterType::Real)
                {
                    const double value = token.number;
                    module.setParameter (row, {&value, slot});
                    return true;
                }

                if (param.type == ParameterType::Integer)
                {
                    const int32_t value = truncateToInt (token.number);
                    module.setParameter (row, {&value, slot});
                    return true;
                }

                printLine ("not a numeric param");
                return false;

            case StateToken::ObjectStart:
            {
                if (param.type != ParameterType::ModuleRef)
                {
                    printLine ("not a module param");
                    return false;
                }

                // The opening brace is already consumed, as readModule expects. The child is read
                // completely before it is offered to the owner.
                auto* child = readModule (&module, depth + 1);

                if (child == nullptr)
                    return false;

                // The owner refuses a child of the wrong type for the list (or a slot outside
                // it): the read fails rather than lose the child's content silently.
                if (!module.setParameter (row, {&child, slot}))
                {
                    // Ownership passes only when the owner accepts the child, so a refused one is
                    // still ours to delete.
                    delete child;
                    return false;
                }

                return true;
            }

            // null clears a text or a module slot. Numbers have no empty state, so there it is an
            // error.
            case StateToken::Null:
                if (param.type == ParameterType::Text)
                {
                    const char* none = nullptr;
                    module.setParameter (row, {&none, slot});
                    return true;
                }

                if (param.type == ParameterType::ModuleRef)
                {
                    Module* none = nullptr;
                    module.setParameter (row, {&none, slot});
                    return true;
                }

                printLine ("not a nullable param");
                return false;

            // Reached by true and false too, which no parameter type accepts.
            default:
                printLine ("expected a parameter value");
                return false;
        }
    }

    bool storeString (Module& module, const Param& param, int32_t row, int32_t slot, const StateToken& token)
    {
        if (param.type == ParameterType::Text)
        {
            // The raw length plus a terminator is always enough, since unescaping only shortens
            // text.
            auto* text = new (std::nothrow) char[token.length + 1];

            if (text == nullptr)
                return false;

            text[unescapeText (text, token.start, token.length)] = 0;
            const char* value = text;
            module.setParameter (row, {&value, slot});
            // Freed straight after the call, so setParameter must not keep the pointer.
            delete[] text;
            return true;
        }

        if (param.type == ParameterType::Integer)
        {
            int32_t value = 0;

            // A string for an integer row names one of its items. The length is tested first so
            // that the cast cannot overflow.
            if (token.length > 2147483647u
                || !Param::itemValue (param, token.start, static_cast<int32_t> (token.length), value))
            {
                char message[160] = " no value matches string: ";
                const auto prefix = std::strlen (message);
                // With 26 characters of prefix and at most 100 shown, the message takes 127 bytes
                // with its terminator.
                const auto shown = token.length < 100 ? token.length : 100;
                std::memcpy (message + prefix, token.start, shown);
                message[prefix + shown] = 0;
                printLine (message);
                // An unknown item name is not fatal: it is reported, the row gets its default and
                // the read goes on.
                value = static_cast<int32_t> (param.defaultValue);
            }

            module.setParameter (row, {&value, slot});
            return true;
        }

        printLine ("not a string param");
        return false;
    }
};

//==============================================================================
/** A growing text buffer; after a failed allocation it keeps failing and the result is null. */
class TextBuilder
{
public:
    ~TextBuilder() { delete[] data; }

    void append (const char* text, std::size_t count)
    {
        // A failed reserve sets a lasting flag, so writers can append without checking and the
        // loss shows up in release.
        if (!reserve (count))
            return;

        std::memcpy (data + length, text, count);
        length += count;
    }

    void append (const char* text) { append (text, std::strlen (text)); }

    void append (char c) { append (&c, 1); }

    void appendSpaces (int32_t count)
    {
        static const char spaces[] = "                                ";
        // Capped at the 32 spaces of the literal, so deeper levels stop moving to the right.
        const auto shown = count < 0 ? 0 : (count > 32 ? 32 : count);
        append (spaces, static_cast<std::size_t> (shown));
    }

    void lineBreak (int32_t indentation)
    {
        append ("\r\n", 2);
        appendSpaces (indentation);
    }

    /** Makes the result null: the tree cannot be written. */
    void fail() noexcept { failed = true; }

    /** How many modules deep the writer is. */
    int32_t depth = 0;

    /** Hands over the NUL-terminated text, or null when memory ran out or the tree could not be
        written. */
    char* release (std::size_t* textLength)
    {
        // Room for the terminator goes through reserve as well, so a failure at this last step
        // also gives null. textLength does not include it.
        if (failed || !reserve (1))
        {
            if (textLength != nullptr)
                *textLength = 0;

            return nullptr;
        }

        data[length] = 0;

        if (textLength != nullptr)
            *textLength = length;

        auto* text = data;
        // Lets go of the buffer so the destructor does not free it; the caller has to release it
        // with delete[].
        data = nullptr;
        return text;
    }

private:
    char* data = nullptr;
    std::size_t length = 0;
    std::size_t capacity = 0;
    bool failed = false;

    bool reserve (std::size_t count)
    {
        if (failed)
            return false;

        const auto needed = length + count;

        if (needed <= capacity)
            return true;

        // Grows by half above the need, so many small appends cause few copies: a need of 100
        // allocates 151.
        const auto grown = needed + needed / 2 + 1;
        auto* bigger = new (std::nothrow) char[grown];

        if (bigger == nullptr)
        {
            // The old buffer is kept for the destructor to free, while the flag blocks all later
            // use.
            failed = true;
            return false;
        }

        if (length > 0)
            std::memcpy (bigger, data, length);

        delete[] data;
        data = bigger;
        capacity = grown;
        return true;
    }
};

void writeModule (TextBuilder& out, Module* module, int32_t indentation);
void writeMembers (TextBuilder& out, Module& module, int32_t indentation);

// Writes ten decimals and trims the zeros at the end: 0.5000000000 becomes 0.5.
void writeNumber (TextBuilder& out, double value)
{
    char text[48];
    auto length = static_cast<std::size_t> (formatFixed (text, value, 10));

    while (length > 0 && text[length - 1] == '0')
        --length;

    // A whole number keeps one decimal, so 2.0000000000 is cut to "2." and completed to 2.0.
    if (length > 0 && text[length - 1] == '.')
        text[length++] = '0';

    out.append (text, length);
}

// Escapes what nextToken and unescapeText need to get the text back. Line ends are unified, so a
// CR LF returns as a single LF, and other control characters are dropped.
void writeQuotedText (TextBuilder& out, const char* text)
{
    out.append ('"');

    for (const char* p = text; *p != 0; ++p)
    {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, pass the test for 0x20 and are
        // kept where char is signed.
        const auto c = static_cast<unsigned char> (*p);

        if (c == '\n' || c == '\r')
        {
            // A CR LF or LF CR pair is one line end.
            const auto next = static_cast<unsigned char> (p[1]);

            // The next byte must be the other character of the pair: two LFs in a row remain two
            // line ends.
            if ((next == '\n' || next == '\r') && next != c)
                ++p;

            out.append ("\\n", 2);
        }
        else if (c == '\t')
            out.append ("\\t", 2);
        else if (c == '"')
            out.append ("\\\"", 2);
        else if (c == '\\')
            out.append ("\\\\", 2);
        else if (c >= 0x20)
            out.append (*p);
    }

    out.append ('"');
}

// The parameter type decides how entry.values is read, so it has to match the storage, and slot
// must lie within the entry.
void writeValue (TextBuilder& out, const Param& param, const ValueEntry& entry, int32_t slot,
                 int32_t indentation)
{
    switch (param.type)
    {
        case ParameterType::Normalized:
        case ParameterType::Real:
            writeNumber (out, static_cast<const double*> (entry.values)[slot]);
            break;

        case ParameterType::Integer:
        {
            const auto value = static_cast<const int32_t*> (entry.values)[slot];
            const char* item = nullptr;
            int32_t itemLength = 0;

            // A value with an item name is written as that name, which storeString turns back into
            // the number; others go out as plain digits.
            if (Param::itemText (param, value, item, itemLength))
            {
                out.append ('"');
                out.append (item, static_cast<std::size_t> (itemLength));
                out.append ('"');
            }
            else
            {
                char text[12];
                out.append (text, static_cast<std::size_t> (formatInt (text, value)));
            }
            break;
        }

        case ParameterType::Text:
        {
            const auto* text = static_cast<char* const*> (entry.values)[slot];

            if (text == nullptr)
                out.append ("null");
            else
                writeQuotedText (out, text);
            break;
        }

        case ParameterType::ModuleRef:
            writeModule (out, static_cast<Module* const*> (entry.values)[slot], indentation);
            break;

        default:
            out.append ("null");
            break;
    }
}

void writeModule (TextBuilder& out, Module* module, int32_t indentation)
{
    if (module == nullptr)
    {
        out.append ("null");
        return;
    }

    // Edits can nest read subtrees below each other; a tree deeper than a text may hold is not
    // written (each level is a nested call), and would not read back either.
    if (out.depth >= maxModuleDepth)
    {
        // The walk still returns through all its levels, but nothing more is appended and release
        // gives null.
        out.fail();
        return;
    }

    ++out.depth;
    writeMembers (out, *module, indentation);
    --out.depth;
}

// indentation is the column of the members; the closing brace goes two columns to the left of it.
void writeMembers (TextBuilder& out, Module& moduleToWrite, int32_t indentation)
{
    auto* module = &moduleToWrite;

    const auto* entries = module->getValueEntries();
    const char* type = module->getText (0);
    // Modules of type Zone are kept on one line each, with their members separated by a space.
    const bool oneLine = type != nullptr && std::strcmp (type, "Zone") == 0;
    bool first = true;

    out.append ('{');

    for (int32_t row = 0; row < module->parameterCount; ++row)
    {
        const auto& param = module->parameters[row];
        const auto& entry = entries[row];

        // A row without a stored form has nothing to write.
        if (param.type < 0 || param.type > ParameterType::ModuleRef ||
            (entry.values == nullptr && entry.count > 0))
            continue;

        // A flag rather than row > 0, because skipped rows would otherwise leave a comma before
        // the first member.
        if (!first)
            out.append (',');

        first = false;

        if (oneLine)
            out.append (' ');
        else
            out.lineBreak (indentation);

        out.append ('"');
        out.append (param.name);
        out.append ("\": ", 3);

        // The form follows the declared count, not the present one, so a list that holds one value
        // still gets its brackets.
        if (param.count == 1)
        {
            writeValue (out, param, entry, 0, indentation + 2);
        }
        else if (param.type == ParameterType::ModuleRef)
        {
            out.append ('[');

            for (int32_t slot = 0; slot < entry.count; ++slot)
            {
                if (slot > 0)
                    out.append (',');

                out.lineBreak (indentation + 2);
                // Two columns more than the element's own line, so that its closing brace comes
                // back under its opening one.
                writeValue (out, param, entry, slot, indentation + 4);
            }

            out.lineBreak (indentation);
            out.append (']');
        }
        else
        {
            out.append ("[ ", 2);

            for (int32_t slot = 0; slot < entry.count; ++slot)
            {
                if (slot > 0)
                    out.append (", ", 2);

                writeValue (out, param, entry, slot, indentation + 2);
            }

            out.append (" ]", 2);
        }
    }

    if (oneLine)
    {
        out.append (" }", 2);
    }
    else
    {
        out.lineBreak (indentation - 2);
        out.append ('}');
    }
}
} // namespace

//==============================================================================
StateToken nextToken (const char*& cursor) noexcept
{
    const char* p = cursor;

    // Commas and colons count as blank space, so [1 2] reads like [1, 2] and missing or extra
    // separators do no harm. The terminator is not skipped, which keeps the scan inside the text.
    while ((static_cast<unsigned char> (*p) >= 0x01 && static_cast<unsigned char> (*p) <= 0x20) ||
           *p == ',' || *p == ':')
        ++p;

    StateToken token;
    token.start = p;
    const char c = *p;

    if (c == '"' || c == '\'')
    {
        // The token points into the source between the quotes, escapes included. Nothing is
        // copied, so the text must outlive the token, and users that need the plain form call
        // unescapeText.
        const char* start = ++p;

        while (*p != 0 && *p != c)
        {
            // Steps over the escaped character so that \" does not end the string. A backslash
            // right before the terminator is not stepped over, or the scan would leave the text.
            if (*p == '\\' && p[1] != 0)
                ++p;

            ++p;
        }

        token.kind = StateToken::String;
        token.start = start;
        token.length = static_cast<std::size_t> (p - start);

        // An unterminated string still becomes a token that reaches to the end of the text, and
        // there is no closing quote to pass.
        if (*p == c)
            ++p;
    }
    else if (c == '-' || (c >= '0' && c <= '9'))
    {
        token.kind = StateToken::Number;
        token.number = parseNumber (p, &p);
    }
    else if (c == '{' || c == '}' || c == '[' || c == ']')
    {
        token.kind = c == '{'   ? StateToken::ObjectStart
                     : c == '}' ? StateToken::ObjectEnd
                     : c == '[' ? StateToken::ArrayStart
                                : StateToken::ArrayEnd;
        ++p;
    }
    else if (isWord (p, "true", 4))
    {
        token.kind = StateToken::True;
        p += 4;
    }
    else if (isWord (p, "false", 5))
    {
        token.kind = StateToken::False;
        p += 5;
    }
    else if (isWord (p, "null", 4))
    {
        token.kind = StateToken::Null;
        p += 4;
    }

    // At the terminator, or at a character none of the branches accepts, the token keeps its
    // initial kind and the cursor stays there, so calling again gives the same answer.
    cursor = p;

    return token;
}

// Writes at most rawLength bytes and adds no terminator; callers place one at the returned length.
std::size_t unescapeText (char* out, const char* raw, std::size_t rawLength) noexcept
{
    std::size_t length = 0;

    for (std::size_t i = 0; i < rawLength; ++i)
    {
        if (raw[i] != '\\')
        {
            out[length++] = raw[i];
            continue;
        }

        // A lone backslash at the very end is dropped.
        if (++i >= rawLength)
            break;

        switch (raw[i])
        {
            case 'b':
                out[length++] = '\b';
                break;
            case 'f':
                out[length++] = '\f';
                break;
            case 'n':
                out[length++] = '\n';
                break;
            case 'r':
                out[length++] = '\r';
                break;
            case 't':
                out[length++] = '\t';
                break;
            case 'u':
            {
                // The code point is dropped with its digits.
                std::size_t digits = 0;

                while (digits < 4 && i + 1 < rawLength &&
                       std::isxdigit (static_cast<unsigned char> (raw[i + 1])))
                {
                    ++i;
                    ++digits;
                }
                break;
            }
            // Covers escaped quotes, backslashes and slashes, and keeps the character of an
            // unknown escape.
            default:
                out[length++] = raw[i];
                break;
        }
    }

    return length;
}

void skipValue (const char*& cursor) noexcept
{
    // skipNested takes the cursor by reference, so it continues behind the token that was read for
    // its second argument.
    skipNested (cursor, nextToken (cursor));
}

// Returns a tree the caller owns, or null. depthAbove is the number of levels already above
// parent, so a subtree read into a deep tree still counts towards the common limit. Text after the
// root object is not looked at.
Module* readModuleTree (const char* text, void* parent, int32_t depthAbove)
{
    if (text == nullptr)
        return nullptr;

    // Skips a UTF-8 byte order mark. The tests stop at the first mismatch, so a text shorter than
    // three bytes is not read past its end.
    if (static_cast<unsigned char> (text[0]) == 0xef && static_cast<unsigned char> (text[1]) == 0xbb &&
        static_cast<unsigned char> (text[2]) == 0xbf)
        text += 3;

    Reader reader (text);

    // A text that does not open with an object gives null without a message.
    if (nextToken (reader.cursor).kind != StateToken::ObjectStart)
        return nullptr;

    if (depthAbove < 0)
        depthAbove = 0;

    // The cap keeps the + 1 below from overflowing, and a root placed under a full tree is still
    // one level too deep and refused.
    if (depthAbove > maxModuleDepth)
        depthAbove = maxModuleDepth;

    if (auto* root = reader.readModule (parent, depthAbove + 1))
        return root;

    const char* failure = reader.cursor;
    int32_t line = 1;

    // Counted up to where reading stopped, so the line is that of the last token read.
    for (const char* p = text; p < failure; ++p)
        if (*p == '\n')
            ++line;

    // Shows up to 50 bytes before the stop. With 28 characters of prefix, ten digits, two
    // separators and the terminator, the message needs 91 bytes at most.
    const char* shownStart = failure - text > 50 ? failure - 50 : text;
    char message[128] = " deserialize failed at line ";
    auto length = std::strlen (message);
    length += static_cast<std::size_t> (formatInt (message + length, line));
    message[length++] = ':';
    message[length++] = ' ';
    std::memcpy (message + length, shownStart, static_cast<std::size_t> (failure - shownStart));
    length += static_cast<std::size_t> (failure - shownStart);
    message[length] = 0;
    printLine (message);
    return nullptr;
}

// The caller gets the buffer and frees it with delete[]. A null module, a failed allocation or a
// tree that is too deep gives null and a length of 0.
char* writeModuleTree (Module* module, std::size_t* length)
{
    if (module == nullptr)
    {
        if (length != nullptr)
            *length = 0;

        return nullptr;
    }

    TextBuilder out;
    // Starting at 2 puts the root's members in column 2 and its closing brace in column 0.
    writeModule (out, module, 2);
    out.append ("\r\n", 2);
    return out.release (length);
}

} // namespace OndrelEngine
