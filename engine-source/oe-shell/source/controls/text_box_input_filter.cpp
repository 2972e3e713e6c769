#include <controls/text_box_input_filter.h>

#include <cmath>
#include <stdexcept>

std::optional<TextBoxDataType> parseTextBoxDataType (const std::string& name)
{
    if (name == "integer" || name == "int")
        return TextBoxDataType::integer;

    if (name == "float")
        return TextBoxDataType::floatingPoint;

    if (name == "string")
        return TextBoxDataType::string;

    return std::nullopt;
}

std::string getTextBoxDataTypeName (TextBoxDataType type)
{
    switch (type)
    {
        case TextBoxDataType::integer:
            return "integer";
        case TextBoxDataType::floatingPoint:
            return "float";
        case TextBoxDataType::string:
            break;
    }

    return "string";
}

juce::String getTextBoxAcceptedCharacters (TextBoxDataType type, bool playEdition)
{
    switch (type)
    {
        case TextBoxDataType::integer:
            return playEdition ? "0123456789" : "-0123456789";
        case TextBoxDataType::floatingPoint:
            return playEdition ? ".0123456789" : "-.0123456789";
        case TextBoxDataType::string:
            break;
    }

    return {};
}

//==============================================================================
namespace
{
/** The editor's text once the insertion has replaced the selection, where the toolkit puts it. */
juce::String textAfterInsertion (const TextBoxEditorState& editor, const juce::String& insertion)
{
    const auto length = editor.text.length();
    const auto selection = editor.selection.getIntersectionWith ({0, length});

    if (selection.isEmpty())
    {
        const auto caret = juce::jlimit (0, length, editor.caretPosition);
        return editor.text.substring (0, caret) + insertion + editor.text.substring (caret);
    }

    return editor.text.substring (0, selection.getStart()) + insertion +
           editor.text.substring (selection.getEnd());
}

/** Whether the whole text would still read as one number: at most one point in a decimal box
    and a minus sign only as its first character. */
bool keepsNumberShape (TextBoxDataType type, const juce::String& result)
{
    if (result.lastIndexOfChar ('-') > 0)
        return false;

    return type != TextBoxDataType::floatingPoint || result.indexOfChar ('.') == result.lastIndexOfChar ('.');
}
} // namespace

juce::String filterTextBoxInsertion (const TextBoxFilterRules& rules, const TextBoxEditorState& editor,
                                     const juce::String& newText)
{
    const auto& current = editor.text;
    const auto isFloat = rules.dataType == TextBoxDataType::floatingPoint;
    auto insertion = newText;

    const auto accepted = getTextBoxAcceptedCharacters (rules.dataType, rules.playEdition);

    if (accepted.isNotEmpty())
        insertion = insertion.retainCharacters (accepted);

    // A number never starts with its point, and has only one.
    if (isFloat && insertion == "." && (current.containsChar ('.') || current.isEmpty()))
        return {};

    if (rules.maxLength > 0)
    {
        const auto selectedLength = editor.selection.getIntersectionWith ({0, current.length()}).getLength();
        const auto room = rules.maxLength - (current.length() - selectedLength);
        insertion = room > 0 ? insertion.substring (0, room) : juce::String();
    }

    if (rules.dataType == TextBoxDataType::string)
        return insertion;

    const auto caret = juce::jlimit (0, current.length(), editor.caretPosition);

    if (!rules.playEdition)
    {
        if (insertion == "-" && (caret != 0 || current.containsChar ('-')))
            return {};

        // Nothing goes in front of the minus sign.
        if (current.containsChar ('-') && caret == 0)
            return {};
    }

    // A pasted text could otherwise bring a second point or a minus sign in the middle, which the
    // single-character checks above do not see.
    if ((insertion.containsChar ('.') || insertion.containsChar ('-')) &&
        !keepsNumberShape (rules.dataType, textAfterInsertion (editor, insertion)))
        return {};

    const auto selectedText = current.substring (editor.selection.getStart(), editor.selection.getEnd());
    juce::String candidate;

    if (selectedText == current)
        candidate = insertion;
    else if (caret == current.length())
        candidate = current + insertion;
    else
        candidate = current.substring (0, caret) + insertion + current.substring (caret);

    const auto value = candidate.getDoubleValue();

    if (value > rules.maxValue)
        return {};

    if (rules.playEdition || value >= rules.minValue)
        return insertion;

    return {};
}

//==============================================================================
TextBoxBindingValue convertTextBoxTextForBinding (TextBoxDataType type, bool playEdition,
                                                  const std::string& text)
{
    if (type == TextBoxDataType::string)
        return text;

    try
    {
        if (type == TextBoxDataType::integer)
            return std::stoi (text);

        const auto value = std::stod (text);

        if (!std::isfinite (value))
            return {};

        if (!playEdition)
            return value;

        const auto truncated = std::trunc (value);

        // Out of the int range the conversion would be undefined; such a value has no int form.
        if (truncated < static_cast<double> (std::numeric_limits<int>::min()) ||
            truncated > static_cast<double> (std::numeric_limits<int>::max()))
            return {};

        return static_cast<int> (truncated);
    }
    catch (const std::logic_error&)
    {
        // invalid_argument (no leading number) and out_of_range both derive from logic_error.
        return {};
    }
}
