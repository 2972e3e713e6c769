#pragma once

#include <database/sv_audio_attribute_columns.h>

#include <juce_core/juce_core.h>

#include <limits>
#include <vector>

class ZSearchString;

//==============================================================================
/** What the candidate statement of a database search is built from. */
struct DatabaseSearchStatementInput
{
    juce::Array<juce::Uuid> folders; ///< the folders the search is limited to; empty: all
    int hiddenItemsMode = 0;         ///< one of HiddenItemsMode
    bool includeDirectories = false;
    bool randomOrder = false;
    int seed = 1;                    ///< of the random order
    std::vector<juce::int64> tagIds; ///< ids of the optimise group's tags; empty: no tag join
    std::vector<AudioAttributeRange> attributeRanges; ///< empty: no attribute join
    juce::String
        candidateCondition; ///< SQL that narrows the rows (buildSearchCandidateCondition()); empty: none
    juce::Array<juce::var> candidateValues; ///< the values of its parameters
    juce::String decidedCondition;          ///< SQL true for rows that certainly match; empty: none
    juce::Array<juce::var> decidedValues;   ///< the values of its parameters

    /** Only rows whose rowid lies in this range, both ends included (a part of a scan that is
        read in parts); the default range leaves the rowid free.
    */
    juce::int64 firstRowId = std::numeric_limits<juce::int64>::min();
    juce::int64 lastRowId = std::numeric_limits<juce::int64>::max();
};

/**
    The statement that reads the candidate rows of a database search, and the values for its
    parameters.

    The text holds only the program's own SQL: every value that comes from the search (folders,
    tag ids, attribute bounds, the name word, the random order) is a parameter.
*/
struct DatabaseSearchStatement
{
    juce::String sql;

    /** The values in parameter order: a folder uuid as a juce::MemoryBlock of its 16 bytes, the
        values of the decided column, a tag id as int64, an attribute bound as double, the values
        of the candidate condition, the two ends of a rowid range as int64, and the random order
        factor as text.
    */
    juce::Array<juce::var> values;

    /** True when the statement itself limits the folders (1 to maxStatementFolders folders);
        with more folders, each row's folder is checked while reading.
    */
    bool limitsFolders = false;

    /** Failed when an attribute range can never be valid; sql and values are then empty. */
    juce::Result result = juce::Result::ok();
};

/** The most folders that the statement resolves itself, in a recursive folder query. */
constexpr int maxStatementFolders = 899;

/** How many folder values go into one VALUES list of the recursive folder query. */
constexpr int folderValuesChunkSize = 400;

/** The most tags of the optimise group that the statement joins on; a larger group is left out
    of the statement (it only narrows the candidates: the expression still tests every row), so
    the statement stays within SQLite's parameter limit.
*/
constexpr int maxJoinedTags = 10000;

/**
    Builds the candidate statement. Pure: reads no database.

    The columns are, in this order: itemuuid, bpm, parentuuid, isDirectory, syncFlag, name, rowid,
    and with a decided condition an eighth, decided: 1 for a row that certainly matches.
*/
DatabaseSearchStatement buildDatabaseSearchStatement (const DatabaseSearchStatementInput& input);

/**
    The factor of the seeded random order: the MD5 digest of the seed's decimal text as 32
    lower-case hexadecimal digits, with 0, a, b, c, d, e, f replaced by 7, 3, 1, 5, 9, 8, 4, after
    "0.". The statement orders the rows by the digits of rowid times this factor, so the same seed
    always gives the same order.
*/
juce::String seededOrderFactor (int seed);

/** The ORDER BY of the random order, with one parameter for seededOrderFactor(). */
extern const char* const seededOrderClause;
