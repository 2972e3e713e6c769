#pragma once

#include <string>

class UiProperty;

/**
    The text a formatted label shows: its format with the placeholders replaced by the value of
    the entry that feeds it.

    - "$." + decimal digits + "VALUE": the value as a number (a double, or an integer converted)
      in fixed notation with that many decimals; a count above 15, including one too long for
      any integer, gives 15 decimals. A flag, a text or a list has no number and shows -1.0 with
      the placeholder's decimals, as does an entry without a value.
    - "$VALUE": the value's text (UiProperty::getString: six decimals for a double); empty
      without a value.
    - "$TEXT_VALUE": the display text (UiProperty::getDisplayText: a parameter's own text for
      its value); empty without a value.
    - "$UNIT": the unit text (UiProperty::getUnitText), which is empty.

    The format is read once from left to right: every placeholder is replaced where it stands,
    each decimal placeholder with its own count, and the replacing text is never searched again,
    so a bound text that holds a placeholder shows as it is. Anything else, a misspelt
    placeholder or a "$." without digits, stays as written. Never throws for any format.

    The format's own words are the label's title and the placeholders' texts its value: without
    withTitle only the placeholders' texts are shown, without withValue only the words (the parts
    that the script of the parameter behind the label hid).

    The entry is read as the call runs (for a parameter: its current value); any thread that may
    read the entry.
*/
std::string expandLabelFormat (const std::string& format, const UiProperty& source, bool withTitle = true,
                               bool withValue = true);

/** The value in fixed notation with that many decimals (0: no point) in the classic locale,
    rounded to nearest; decimals above 15 are taken as 15. */
std::string fixedDecimalText (double value, int decimals);
