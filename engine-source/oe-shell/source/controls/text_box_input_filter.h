#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>
#include <string>
#include <variant>

//==============================================================================
/** What a text box accepts: whole numbers, decimal numbers or any text. The numbers are the
    stored values the model keeps. */
enum class TextBoxDataType
{
    integer = 0,
    floatingPoint = 1,
    string = 2
};

/** The type a name selects: "integer" or "int", "float", "string", compared exactly (no case
    folding, no trimming); nothing for any other text, the empty one included. */
std::optional<TextBoxDataType> parseTextBoxDataType (const std::string& name);

/** The name a script reads back: "integer", "float" or "string". */
std::string getTextBoxDataTypeName (TextBoxDataType type);

/** The characters a box of this type lets through: "-0123456789" for integers, "-.0123456789"
    for decimals (the play edition has no minus sign), and the empty text (no restriction) for
    strings. */
juce::String getTextBoxAcceptedCharacters (TextBoxDataType type, bool playEdition);

//==============================================================================
/** The model's values that decide what may be typed into a text box. */
struct TextBoxFilterRules
{
    TextBoxDataType dataType = TextBoxDataType::string;

    /** Most characters the box holds; 0 or less means no limit. */
    int maxLength = 0;

    double minValue = std::numeric_limits<double>::lowest();
    double maxValue = std::numeric_limits<double>::max();

    /** The play edition has no minus sign and does not hold typing to the minimum. */
    bool playEdition = false;
};

/** The editor as it is just before an insertion. */
struct TextBoxEditorState
{
    juce::String text;
    int caretPosition = 0;
    juce::Range<int> selection;
};

/**
    The part of newText that may go into the editor at its caret (typing or pasting); the empty
    text inserts nothing. Text set by a script or a binding is never filtered, and deleting is not
    filtered either, so the box can still hold a value outside the range.

    In order: characters the type does not accept go; a decimal box refuses a lone point when it
    already has one or is empty; the rest is cut to the room maxLength leaves (the selection
    counts as free). A number box then refuses a minus sign except at the very start of a text
    without one, anything typed in front of a minus sign, and an insertion that would leave a
    second point or a minus sign that is not first. Last, the candidate value is computed (the
    new text alone when the whole text is selected, appended when the caret is at the end,
    inserted at the caret otherwise, a partial selection staying in) and read as a leading
    number; above maxValue, or below minValue outside the play edition, nothing is inserted. So
    with a minimum of 10 the digit 1 cannot be typed into an empty box, but 50 can be pasted.
*/
juce::String filterTextBoxInsertion (const TextBoxFilterRules& rules, const TextBoxEditorState& editor,
                                     const juce::String& newText);

//==============================================================================
/** What the box reports to its text-changed binding for a text: nothing, a number or a text. */
using TextBoxBindingValue = std::variant<std::monostate, int, double, std::string>;

/**
    The value a box of this type posts for text when Enter is pressed or it loses focus: an
    integer box reads a leading whole number as std::stoi does, a decimal box a leading number as
    std::stod does (the play edition truncates it toward zero to an int), a string box the text
    itself. A text without a leading number, a number outside the int range for an int result,
    and a decimal that is not finite (infinity or NaN are no values a binding can hold) give
    nothing.
*/
TextBoxBindingValue convertTextBoxTextForBinding (TextBoxDataType type, bool playEdition,
                                                  const std::string& text);
