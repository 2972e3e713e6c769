#include "search_candidate_condition.h"

#include "z_search_nodes.h"

#include <database/sv_item_name_index.h>

#include <cmath>

namespace
{
//==============================================================================
// A NOT turns "every match satisfies this" into "every row satisfying this matches", so each
// node is described by two conditions: a necessary one (each row the node accepts satisfies it)
// and a sufficient one (each row satisfying it is accepted). NOT swaps and negates them; AND and
// OR combine each kind with itself. A condition is written so that it is never NULL (a NULL under
// NOT would drop the row), or NULL only for rows that the term rejects (folderBounds()), where
// SQL treats it as false wherever it stands; constants are folded so that terms SQL cannot
// decide vanish.

/** Past these sizes the condition is dropped (it then narrows nothing): SQLite refuses
    expressions nested deeper than 1000 levels, and a huge text costs more to compile than the
    narrowing saves.
*/
constexpr int maxConditionDepth = 64;
constexpr int maxConditionTerms = 256;

struct Condition
{
    enum class Kind
    {
        always,
        never,
        sometimes
    };

    Kind kind = Kind::always;
    juce::String sql;
    juce::Array<juce::var> values;

    static Condition constant (bool value) { return {value ? Kind::always : Kind::never, {}, {}}; }

    static Condition of (const juce::String& text, juce::Array<juce::var> parameters = {})
    {
        return {Kind::sometimes, text, std::move (parameters)};
    }
};

struct Bounds
{
    Condition necessary, sufficient;

    /** A term that SQL cannot decide: every row may match, none is known to. */
    static Bounds unknown() { return {Condition::constant (true), Condition::constant (false)}; }

    static Bounds exact (const Condition& c) { return {c, c}; }
};

Condition conjunction (Condition a, Condition b)
{
    if (a.kind == Condition::Kind::never || b.kind == Condition::Kind::never)
        return Condition::constant (false);

    if (a.kind == Condition::Kind::always)
        return b;

    if (b.kind == Condition::Kind::always)
        return a;

    a.values.addArray (b.values);
    return Condition::of ("(" + a.sql + " AND " + b.sql + ")", a.values);
}

Condition disjunction (Condition a, Condition b)
{
    if (a.kind == Condition::Kind::always || b.kind == Condition::Kind::always)
        return Condition::constant (true);

    if (a.kind == Condition::Kind::never)
        return b;

    if (b.kind == Condition::Kind::never)
        return a;

    a.values.addArray (b.values);
    return Condition::of ("(" + a.sql + " OR " + b.sql + ")", a.values);
}

Condition negation (Condition c)
{
    if (c.kind != Condition::Kind::sometimes)
        return Condition::constant (c.kind == Condition::Kind::never);

    return Condition::of ("NOT " + c.sql, c.values);
}

//==============================================================================
bool isPlainAscii (const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p > 127)
            return false;

    return true;
}

juce::String escapeForLike (const juce::String& text)
{
    return text.replace ("\\", "\\\\").replace ("%", "\\%").replace ("_", "\\_");
}

/** The name LIKE a pattern, folding ASCII case; a NULL name reads as "". A pattern without a
    backslash has nothing escaped and goes without the ESCAPE clause, which costs time on every
    row it is tested on.
*/
Condition nameLike (const juce::String& pattern)
{
    if (!pattern.containsChar ('\\'))
        return Condition::of ("(ifnull (name, '') LIKE ?)", {pattern});

    return Condition::of ("(ifnull (name, '') LIKE ? ESCAPE '\\')", {pattern});
}

/** The characters beyond ASCII that caseless matching takes for an ASCII letter of the text: the
    Kelvin sign for k and the long s for s (no other character folds to an ASCII letter). A name
    holding one of them may match where LIKE, which folds ASCII only, says it does not.
*/
Condition nameMayFoldOtherwise (const juce::String& asciiText, bool useNameIndex)
{
    const auto lower = asciiText.toLowerCase();

    if (!lower.containsChar ('k') && !lower.containsChar ('s'))
        return Condition::constant (false);

    // The name index's partial index holds just these rows, which SQLite then reads once rather
    // than searching every name for the two characters.
    if (useNameIndex)
        return Condition::of ("(CLOUDITEMS.rowid IN (" + juce::String (ItemNameIndex::rowsWithFoldableNames) +
                              "))");

    // Nearly every row that reaches this test fails the LIKE before it, so it runs once per row:
    // the program's own function looks for the characters' bytes, where instr() or a LIKE with a
    // character beyond ASCII would step through every name character by character.
    juce::StringArray characters;

    if (lower.containsChar ('k'))
        characters.add ("8490");

    if (lower.containsChar ('s'))
        characters.add ("383");

    return Condition::of ("(" + juce::String (nameHoldsAnyOfFunction) + " (name, char (" +
                          characters.joinIntoString (", ") + ")))");
}

/** A term on the name that LIKE decides, except for names that caseless matching folds otherwise. */
Bounds nameTest (const Condition& likeTest, const juce::String& asciiText, bool useNameIndex)
{
    return {disjunction (likeTest, nameMayFoldOtherwise (asciiText, useNameIndex)), likeTest};
}

//==============================================================================
Bounds wordBounds (const juce::String& word, bool useNameIndex)
{
    if (word.isEmpty())
        return Bounds::exact (Condition::constant (true));

    if (!isPlainAscii (word))
        return Bounds::unknown();

    const auto like = nameLike ("%" + escapeForLike (word) + "%");

    // The index answers the same LIKE, tested against the same names, from the rows that hold the
    // word's trigrams, so the statement reads only those (and the few names that fold otherwise).
    // Under a NOT the plain test serves better: nearly every row passes it.
    if (useNameIndex && ItemNameIndex::canFindWord (word))
    {
        juce::String rows ("(CLOUDITEMS.rowid IN (" + juce::String (ItemNameIndex::rowsWithNameLike));
        const auto lower = word.toLowerCase();

        if (lower.containsChar ('k') || lower.containsChar ('s'))
            rows << " UNION ALL " << ItemNameIndex::rowsWithFoldableNames;

        return {Condition::of (rows + "))", {"%" + word + "%"}), like};
    }

    return nameTest (like, word, useNameIndex);
}

Bounds extensionBounds (const juce::String& extension, bool useNameIndex)
{
    // The extension is what follows the name's last dot, or the whole name when it has none.
    if (extension.isEmpty() || !isPlainAscii (extension))
        return Bounds::unknown();

    // What follows the last dot holds no dot, and a name without one cannot equal a text with one.
    if (extension.containsChar ('.'))
        return Bounds::exact (Condition::constant (false));

    // Every name that ends in ".ext" or is "ext" ends in "ext": one LIKE narrows the rows, and the
    // exact test, which takes a second, decides only the rows that pass it.
    const auto escaped = escapeForLike (extension);
    const auto exact = disjunction (nameLike ("%." + escaped), nameLike (escaped));
    return {disjunction (nameLike ("%" + escaped), nameMayFoldOtherwise (extension, useNameIndex)), exact};
}

Bounds bpmBounds (const ZSearchString::SearchBpmRange& node)
{
    if (node.isInvalid())
        return Bounds::exact (Condition::constant (true));

    // The expression reads a stored tempo through its text, which SQLite writes with 15
    // significant digits, so a value just outside a bound can read as the bound itself. The
    // necessary range is widened and the sufficient one narrowed by more than that rounding;
    // the expression decides the rows in between. A row without a tempo reads as 0, and any
    // other stored type is left to the expression.
    //
    // Written with comparisons only (typeof() and CASE cost as much as the scan itself): SQLite
    // orders every number before every text and every text before every blob, so "bpm >= ''"
    // holds exactly for the stored types that are not numbers, and no part is ever NULL once the
    // NULL tempo has been dealt with first.
    const auto margin = [] (double bound) { return std::abs (bound) * 1.0e-13 + 1.0e-300; };
    const auto low = node.getLow(), high = node.getHigh();
    const bool missingMatches = low <= 0.0 && 0.0 <= high;
    const juce::String nullTempo (missingMatches ? "bpm IS NULL OR " : "bpm IS NOT NULL AND ");

    const auto necessary = Condition::of ("(" + nullTempo + "((bpm >= ? AND bpm <= ?) OR bpm >= ''))",
                                          {low - margin (low), high + margin (high)});
    const auto sufficient = Condition::of ("(" + nullTempo + "(bpm >= ? AND bpm <= ? AND bpm < ''))",
                                           {low + margin (low), high - margin (high)});
    return {necessary, sufficient};
}

Bounds flagBounds (const ZSearchString::SearchFlags& node)
{
    // The mask is sign-extended, as the expression reads it; a row without flags has none set.
    const auto mask = (juce::int64)node.getMask();
    const juce::String missing (mask == 0 ? "1" : "0");
    const auto test = [&] (const char* otherTypes)
    {
        return Condition::of (
            "(CASE typeof (syncFlag) WHEN 'integer' THEN (syncFlag & ?) = ? WHEN 'null' THEN " + missing +
                " ELSE " + otherTypes + " END)",
            {mask, mask});
    };

    return {test ("1"), test ("0")};
}

Bounds folderBounds (const juce::String& text, bool includeDirectories, bool useNameIndex)
{
    if (text.isEmpty())
        return Bounds::exact (Condition::constant (true));

    // The path is the folder names from the library root down, each after a "/": a text without
    // "/" lies inside one name, so the item's folder is one of the folders below a folder whose
    // name holds the text (or holds letters that LIKE cannot fold).
    if (!isPlainAscii (text) || text.containsChar ('/'))
        return Bounds::unknown();

    const auto seed =
        disjunction (nameLike ("%" + escapeForLike (text) + "%"), nameMayFoldOtherwise (text, useNameIndex));
    const auto folders =
        "(WITH RECURSIVE scope (uuid) AS (SELECT itemuuid FROM CLOUDITEMS WHERE isDirectory = 1 AND " +
        seed.sql +
        " UNION SELECT child.itemuuid FROM CLOUDITEMS AS child JOIN scope ON child.parentuuid = scope.uuid "
        "WHERE child.isDirectory = 1) SELECT uuid FROM scope)";

    // A folder's own path is tested for a folder; the statement reads folders only when asked to.
    // The test is left bare so that SQLite reads the rows through the parent index: it is NULL
    // only for a row without a parent, whose path holds nothing, and no NOT ever turns it into a
    // sufficient condition (the sufficient one is "never").
    if (!includeDirectories)
        return {Condition::of ("(CLOUDITEMS.parentuuid IN " + folders + ")", seed.values),
                Condition::constant (false)};

    auto values = seed.values;
    values.addArray (seed.values);
    return {
        Condition::of ("(CLOUDITEMS.parentuuid IN " + folders + " OR CLOUDITEMS.itemuuid IN " + folders + ")",
                       values),
        Condition::constant (false)};
}

Bounds regexBounds (const ZSearchString::SearchFilenameRegex& node)
{
    const juce::var pattern (new SearchRegexParameter (node.getRegex()));
    const auto call = juce::String (nameMatchesRegexFunction) + " (?, name)";

    // Without the function's answer (no pattern) the row is left to the expression.
    return {Condition::of ("(ifnull (" + call + ", 1))", {pattern}),
            Condition::of ("(ifnull (" + call + ", 0))", {pattern})};
}

//==============================================================================
struct Builder
{
    SearchCandidateOptions options;
    int terms = 0;
    bool tooLarge = false;

    Bounds visit (ZSearchString::Expression* node, int depth)
    {
        using Z = ZSearchString;

        if (node == nullptr || depth > maxConditionDepth || ++terms > maxConditionTerms)
        {
            tooLarge = true;
            return Bounds::unknown();
        }

        if (auto* both = dynamic_cast<Z::SearchAND*> (node))
        {
            const auto right = visit (&both->getRight(), depth + 1);
            const auto left = visit (&both->getLeft(), depth + 1);

            // SQLite tests the parts in the order written and stops at the first false one. A NOT
            // holds for nearly every row, so in "kick AND NOT punchy" the word goes first and the
            // NOT is tested only on the few rows that hold it.
            if (dynamic_cast<Z::SearchNOT*> (&both->getRight()) != nullptr &&
                dynamic_cast<Z::SearchNOT*> (&both->getLeft()) == nullptr)
                return {conjunction (left.necessary, right.necessary),
                        conjunction (left.sufficient, right.sufficient)};

            return {conjunction (right.necessary, left.necessary),
                    conjunction (right.sufficient, left.sufficient)};
        }

        if (auto* either = dynamic_cast<Z::SearchOR*> (node))
        {
            const auto right = visit (&either->getRight(), depth + 1);
            const auto left = visit (&either->getLeft(), depth + 1);
            return {disjunction (right.necessary, left.necessary),
                    disjunction (right.sufficient, left.sufficient)};
        }

        if (auto* inverse = dynamic_cast<Z::SearchNOT*> (node))
        {
            const auto operand = visit (&inverse->getOperand(), depth + 1);
            return {negation (operand.sufficient), negation (operand.necessary)};
        }

        if (auto* word = dynamic_cast<Z::SearchFilenameContains*> (node))
            return wordBounds (word->getText(), options.useNameIndex);

        if (auto* extension = dynamic_cast<Z::SearchExtensionMatches*> (node))
            return extensionBounds (extension->getText(), options.useNameIndex);

        if (auto* folder = dynamic_cast<Z::SearchFolderNameContains*> (node))
            return folderBounds (folder->getText(), options.includeDirectories, options.useNameIndex);

        if (auto* regex = dynamic_cast<Z::SearchFilenameRegex*> (node))
            return regexBounds (*regex);

        if (auto* bpm = dynamic_cast<Z::SearchBpmRange*> (node))
            return bpmBounds (*bpm);

        if (auto* flags = dynamic_cast<Z::SearchFlags*> (node))
            return flagBounds (*flags);

        if (auto* everything = dynamic_cast<Z::MatchesEverything*> (node))
            return Bounds::exact (Condition::constant (everything->getResult()));

        return Bounds::unknown();
    }
};
} // namespace

//==============================================================================
SearchCandidateCondition buildSearchCandidateCondition (ZSearchString::Expression* root,
                                                        const SearchCandidateOptions& options)
{
    SearchCandidateCondition result;

    if (root == nullptr)
        return result;

    Builder builder;
    builder.options = options;
    const auto bounds = builder.visit (root, 0);

    if (builder.tooLarge)
        return result;

    const auto& necessary = bounds.necessary;
    const auto& sufficient = bounds.sufficient;

    if (necessary.kind == Condition::Kind::never)
        result.sql = "0";
    else if (necessary.kind == Condition::Kind::sometimes)
    {
        result.sql = necessary.sql;
        result.values = necessary.values;
    }

    if (sufficient.kind == Condition::Kind::always)
        result.everyRowMatches = true;
    else if (sufficient.kind == Condition::Kind::sometimes)
    {
        result.decided = sufficient.sql;
        result.decidedValues = sufficient.values;
    }

    return result;
}
