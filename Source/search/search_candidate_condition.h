#pragma once

#include "sv_safe_regex.h"
#include "z_search.h"

#include <juce_core/juce_core.h>

//==============================================================================
/**
    An SQL condition that every row matching a compiled search expression satisfies, so the
    database search can leave the other rows inside SQLite instead of reading each one out and
    testing it.

    The condition only narrows: a row it lets through is still tested by the expression, and no
    row that the expression would accept is ever left out. Name words, extensions and folder
    names are narrowed with LIKE, which folds ASCII case only; a name holding one of the two
    characters that Unicode folds to an ASCII letter (the Kelvin sign, the long s) always passes
    and is left to the expression, as does any term whose text is not plain ASCII. Terms that SQL
    cannot decide (tags, which the statement's join narrows, dates, downloads and the like)
    narrow nothing.

    Every value from the search text is a parameter; the text holds only the program's own SQL.
*/
struct SearchCandidateCondition
{
    /** The condition, or an empty text when it would narrow nothing ("0" when the expression
        can match no row at all, as "all:no" cannot).
    */
    juce::String sql;

    /** The values of its "?" parameters, in order: LIKE patterns as text, tempo bounds as double,
        flag masks as int64, regular expressions as a SearchRegexParameter.
    */
    juce::Array<juce::var> values;

    /** SQL that is true only for rows the expression certainly accepts, so that the search can
        take them without testing them again; empty when no row can be known so. It may be NULL
        for a row, which counts as not known.
    */
    juce::String decided;

    /** The values of the parameters of decided, in order. */
    juce::Array<juce::var> decidedValues;

    /** True when the expression accepts every row (it has no condition and nothing to test). */
    bool everyRowMatches = false;
};

/**
    What stands for a "regex:" term's compiled pattern among the values of a candidate condition:
    the statement passes it to the SQL function nameMatchesRegexFunction as a pointer value
    (which SQL text cannot forge), so the pattern runs inside the statement and rows that fail
    it are never read out. The node that owns the pattern must outlive the statement's use.
*/
class SearchRegexParameter : public juce::ReferenceCountedObject
{
public:
    explicit SearchRegexParameter (const SafeRegex& pattern) : regex (pattern) {}

    const SafeRegex& regex;

    /** The type name the pointer value is bound and read with. */
    static constexpr const char* pointerType = "sv_safe_regex";
};

/** The name of the SQL function (pattern, name) that answers 1 when the whole name matches the
    pattern, 0 when it does not, and NULL when the pattern is missing. Each connection that runs a
    candidate condition with a "regex:" term must have it (registerSearchFunctions() in the
    database search).
*/
inline constexpr const char* nameMatchesRegexFunction = "sv_name_matches_regex";

/** The name of the SQL function (name, characters) that answers 1 when the name holds any of the
    characters of the second text, else 0 (also for a NULL name). Each connection that runs a
    candidate condition naming it must have it (registerSearchFunctions() in the database search).
*/
inline constexpr const char* nameHoldsAnyOfFunction = "sv_name_holds_any_of";

/** What the candidate condition may assume of the statement and the library. */
struct SearchCandidateOptions
{
    /** Whether the statement reads folder rows too (a folder's own path is what "folder:" tests
        for it).
    */
    bool includeDirectories = false;

    /** Whether the library's name index is in step (ItemNameIndex::isUsable()): words of three
        or more characters are then looked up in it instead of testing every name.
    */
    bool useNameIndex = false;
};

/** Builds the candidate condition of a compiled expression; a null root narrows nothing. Pure:
    reads no database.
*/
SearchCandidateCondition buildSearchCandidateCondition (ZSearchString::Expression* root,
                                                        const SearchCandidateOptions& options);
