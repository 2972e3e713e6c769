/*
 * Checks what a text box lets through when text is typed or pasted, and how its text becomes a
 * binding value. The insertion tests are tables of rows that pass through one helper, which turns
 * each row into rules and an editor state, calls the filter and compares the text it lets in. A
 * flag picks the edition, so similar rows can expect different results in the drum and play
 * editions. The remaining tests cover the data type names and the conversion for bindings by
 * direct calls. No row depends on another, so rows can be added or reordered freely.
 */
#include <controls/text_box_input_filter.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
// This is the most negative double; min() would be the smallest positive normal one and would shut
// out zero and negative numbers.
constexpr auto lowest = std::numeric_limits<double>::lowest();
constexpr auto highest = std::numeric_limits<double>::max();

using Type = TextBoxDataType;

// Rows fill these fields by position, so a new or moved field means changing every table.
struct InsertionCase
{
    const char* what;
    Type type;
    double minValue;
    double maxValue;
    // Zero means no limit.
    int maxLength;
    const char* text;
    int caret;
    // An empty range means nothing is selected, and the caret alone then gives the position.
    juce::Range<int> selection;
    const char* typed;
    // The part of the typed text that is let in, not the resulting content of the box; empty means
    // that nothing is inserted.
    const char* expected;
};

/** The editor with the caret at `caret` and nothing selected. */
constexpr juce::Range<int> none{};

void checkInsertions (bool playEdition, const std::vector<InsertionCase>& cases)
{
    for (const auto& c : cases)
    {
        // A failure is reported at the shared expectation below, so only this trace tells which
        // row it came from.
        SCOPED_TRACE (c.what);

        TextBoxFilterRules rules;
        rules.dataType = c.type;
        rules.minValue = c.minValue;
        rules.maxValue = c.maxValue;
        rules.maxLength = c.maxLength;
        rules.playEdition = playEdition;

        // An unselected row holds the range 0 to 0, which would contradict a caret further on. It
        // is moved to the caret: with "12" and caret 2 the editor gets the empty range 2 to 2.
        const auto selection = c.selection.isEmpty() ? juce::Range<int> (c.caret, c.caret) : c.selection;
        const TextBoxEditorState editor{c.text, c.caret, selection};

        EXPECT_EQ (filterTextBoxInsertion (rules, editor, c.typed), juce::String (c.expected));
    }
}
} // namespace

//==============================================================================
TEST (TextBoxInputFilter, NumbersTypedAndPastedInTheDrumEdition)
{
    // Characters that cannot belong to a number are dropped one by one, so "a1b2" gives "12". A
    // misplaced minus or a second point refuses the whole insertion instead: "3-4" at caret 1 of
    // "12" lets in nothing, not even the digits.
    checkInsertions (
        false,
        {
            // what, type, minimum, maximum, maxLength, text, caret, selection, typed, inserted
            {"a digit after a digit", Type::integer, lowest, highest, 0, "1", 1, none, "2", "2"},
            {"a point in a whole number", Type::integer, lowest, highest, 0, "12", 2, none, ".", ""},
            {"a letter in a whole number", Type::integer, lowest, highest, 0, "12", 2, none, "a", ""},
            {"letters of a paste dropped", Type::integer, lowest, highest, 0, "", 0, none, "a1b2", "12"},
            {"minus at the start", Type::integer, lowest, highest, 0, "12", 0, none, "-", "-"},
            {"minus in the middle", Type::integer, lowest, highest, 0, "12", 1, none, "-", ""},
            {"a second minus at the start", Type::integer, lowest, highest, 0, "-12", 0, none, "-", ""},
            {"a digit in front of the minus", Type::integer, lowest, highest, 0, "-5", 0, none, "3", ""},
            {"a digit after the minus", Type::integer, lowest, highest, 0, "-5", 2, none, "3", "3"},
            {"a paste with a minus inside", Type::integer, lowest, highest, 0, "12", 1, none, "3-4", ""},
            {"a negative number pasted", Type::integer, lowest, highest, 0, "", 0, none, "-40", "-40"},
            {"zero without a minimum", Type::integer, lowest, highest, 0, "", 0, none, "0", "0"},
            {"a point into an empty box", Type::floatingPoint, lowest, highest, 0, "", 0, none, ".", ""},
            {"a point after a digit", Type::floatingPoint, lowest, highest, 0, "0", 1, none, ".", "."},
            {"a digit after the point", Type::floatingPoint, lowest, highest, 0, "0.", 2, none, "5", "5"},
            {"a second point typed", Type::floatingPoint, lowest, highest, 0, "0.5", 3, none, ".", ""},
            {"a second point pasted", Type::floatingPoint, lowest, highest, 0, "2.3", 3, none, "1.5", ""},
            {"a negative decimal pasted", Type::floatingPoint, lowest, highest, 0, "", 0, none, "-0.5",
             "-0.5"},
        });
}

TEST (TextBoxInputFilter, TheRangeIsTestedOnTheCandidateText)
{
    // The range applies to the text as it would read afterwards: "0" at caret 1 of "15" makes 105,
    // within 120. A partial selection is not taken out first, so "1" over the "1" of "15" is
    // tested as 115 and refused at a maximum of 100. Only a selection of the whole text leaves the
    // new text alone: "7" passes a maximum of 9, while appended to "5" it makes 57.
    checkInsertions (
        false,
        {
            {"a value below the minimum", Type::integer, 10, 100, 0, "", 0, none, "5", ""},
            {"the first digit of a value in range", Type::integer, 10, 100, 0, "", 0, none, "1", ""},
            {"a value in range pasted", Type::integer, 10, 100, 0, "", 0, none, "50", "50"},
            {"a digit that makes the value too big", Type::integer, 10, 100, 0, "99", 2, none, "0", ""},
            {"a lone minus reads as zero", Type::integer, 10, 100, 0, "", 0, none, "-", ""},
            {"the whole text selected: the new text alone",
             Type::integer,
             lowest,
             9,
             0,
             "5",
             1,
             {0, 1},
             "7",
             "7"},
            {"appended at the end", Type::integer, lowest, 9, 0, "5", 1, none, "7", ""},
            {"inserted at the caret", Type::integer, lowest, 120, 0, "15", 1, none, "0", "0"},
            {"a partial selection stays in", Type::integer, lowest, 100, 0, "15", 1, {0, 1}, "1", ""},
            {"decimal maximum", Type::floatingPoint, 0, 1, 0, "0.", 2, none, "5", "5"},
            {"decimal above the maximum", Type::floatingPoint, 0, 1, 0, "1.", 2, none, "5", ""},
            {"text boxes know no range", Type::string, 10, 100, 0, "", 0, none, "5", "5"},
        });
}

TEST (TextBoxInputFilter, MaxLengthCutsTypingAndPastes)
{
    // Free places are the limit less the text that stays: with "abc", two characters selected and
    // a limit of 4, one stays and three fit, so "defg" gives "def".
    checkInsertions (
        false,
        {
            {"one place left", Type::string, lowest, highest, 4, "abc", 3, none, "defg", "d"},
            {"the selection counts as free",
             Type::string,
             lowest,
             highest,
             4,
             "abc",
             3,
             {1, 3},
             "defg",
             "def"},
            {"a full box", Type::string, lowest, highest, 4, "abcd", 4, none, "e", ""},
            {"no limit", Type::string, lowest, highest, 0, "abcd", 4, none, "efgh", "efgh"},
            {"a string box keeps every character", Type::string, lowest, highest, 0, "ab", 2, none, "-.x",
             "-.x"},
            {"a number cut after the filter", Type::integer, lowest, highest, 2, "1", 1, none, "2x34", "2"},
        });
}

TEST (TextBoxInputFilter, ThePlayEditionHasNoMinusAndNoMinimum)
{
    // Here the minus is dropped like a letter, so "-3" gives "3" instead of being refused. The
    // minimum is not tested, but the maximum still is: "99" with "0" makes 990, above 100.
    checkInsertions (
        true,
        {
            {"a minus into an empty box", Type::integer, lowest, highest, 0, "", 0, none, "-", ""},
            {"the minus of a paste dropped", Type::integer, lowest, highest, 0, "12", 2, none, "-3", "3"},
            {"a decimal loses its minus", Type::floatingPoint, lowest, highest, 0, "", 0, none, "-0.5",
             "0.5"},
            {"below the minimum is typed", Type::integer, 10, 100, 0, "", 0, none, "5", "5"},
            {"above the maximum is refused", Type::integer, 10, 100, 0, "99", 2, none, "0", ""},
            {"in front of a minus the script set", Type::integer, lowest, highest, 0, "-5", 0, none, "3",
             "3"},
            {"a point into an empty box", Type::floatingPoint, lowest, highest, 0, "", 0, none, ".", ""},
            {"a second point", Type::floatingPoint, lowest, highest, 0, "1.5", 3, none, ".", ""},
            {"a point after a digit", Type::floatingPoint, lowest, highest, 0, "1", 1, none, ".", "."},
        });
}

//==============================================================================
TEST (TextBoxInputFilter, DataTypeNamesAreExact)
{
    const struct
    {
        const char* name;
        // Empty for a name that is not recognised; case and surrounding spaces count.
        std::optional<Type> type;
    } cases[] = {
        {"integer", Type::integer}, {"int", Type::integer},    {"float", Type::floatingPoint},
        {"string", Type::string},   {"Integer", std::nullopt}, {"", std::nullopt},
        {" int", std::nullopt},     {"double", std::nullopt},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (parseTextBoxDataType (c.name), c.type);

        // The way back compares types, not names, because "int" and "integer" share one type and
        // only one of them can be returned.
        if (c.type.has_value())
        {
            EXPECT_EQ (parseTextBoxDataType (getTextBoxDataTypeName (*c.type)), c.type);
        }
    }

    EXPECT_EQ (getTextBoxDataTypeName (*parseTextBoxDataType ("int")), "integer");
}

TEST (TextBoxInputFilter, BindingValuesForEachTypeAndEdition)
{
    // Whole numbers are read from the leading digits, so "42abc" gives 42, and 99999999999 gives
    // no value because it exceeds a 32-bit int. The play edition turns decimals into ints by
    // cutting towards zero, so "-2.7" gives -2, not -3; 1e300 is a finite double but fits no int.
    const struct
    {
        Type type;
        bool playEdition;
        const char* text;
        // The kind of value counts as well as its size: an int 2 does not equal a double 2.0. The
        // monostate stands for no value, which differs from the empty string that an empty string
        // box gives.
        TextBoxBindingValue expected;
    } cases[] = {
        {Type::integer, false, "42", 42},
        {Type::integer, false, "42abc", 42},
        {Type::integer, false, "-7", -7},
        {Type::integer, false, "abc", std::monostate{}},
        {Type::integer, false, "", std::monostate{}},
        {Type::integer, false, "99999999999", std::monostate{}},
        {Type::floatingPoint, false, "2.5", 2.5},
        {Type::floatingPoint, false, "2.7", 2.7},
        {Type::floatingPoint, false, "x", std::monostate{}},
        {Type::floatingPoint, false, "inf", std::monostate{}},
        {Type::floatingPoint, false, "nan", std::monostate{}},
        {Type::floatingPoint, false, "1e400", std::monostate{}},
        {Type::floatingPoint, true, "2.7", 2},
        {Type::floatingPoint, true, "-2.7", -2},
        {Type::floatingPoint, true, "1e300", std::monostate{}},
        {Type::integer, true, "7", 7},
        {Type::string, false, "abc", std::string ("abc")},
        {Type::string, true, "", std::string()},
    };

    for (const auto& c : cases)
    {
        // These rows have no description, so the trace is put together from type, edition and
        // text.
        SCOPED_TRACE (std::string (getTextBoxDataTypeName (c.type)) + (c.playEdition ? " play " : " drum ") +
                      c.text);
        EXPECT_EQ (convertTextBoxTextForBinding (c.type, c.playEdition, c.text), c.expected);
    }
}
