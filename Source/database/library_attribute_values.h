#pragma once

#include "z_sqlite.h"

#include <juce_core/juce_core.h>

//==============================================================================
/*
    How attribute values are written to and read from a column declared INTEGER, which every
    attribute table of the program has (the library's AssignedAttributes, the archive's
    ARCHIVEDATTRIBS).

    Such a column turns any text that reads as a number into that number, so '007' would come
    back as 7 and '1.50' as 1.5. A text that SQLite would alter like that is stored as the bytes
    of its UTF-8 text instead, which the column leaves alone; a text that survives the conversion
    ('120', '-3', '2.5') is stored as the number, so that sums, orderings and numeric searches
    see it, and reads back as that number.
*/

/** Binds a text so that it reads back as the same text, or as the number it exactly spells. */
void bindAttributeText (SqliteStatement& statement, int index, const juce::String& text);

/** Binds an attribute value: an int, int64 or double var as a number (a NaN becomes NULL, as
    SQLite stores it), anything else (texts, bools, voids, objects) by bindAttributeText() with
    the var's text.
*/
void bindAttributeValue (SqliteStatement& statement, int index, const juce::var& value);

/** Reads a value column as bindAttributeValue() meant it: an integer as an int64 var, a real as
    a double var, a text or a kept-text blob as a String var; NULL, and a statement that has
    finished or failed, give the empty text. Never a void var.
*/
juce::var readAttributeValue (const SqliteStatement& statement, int column);

/** True when storing the text in an INTEGER column would change the text that reads back:
    '007', '1.50', '1e3', ' 12', '1.0', '+5', or a whole number beyond 64 bits.
*/
bool sqliteWouldAlterText (const juce::String& text);
