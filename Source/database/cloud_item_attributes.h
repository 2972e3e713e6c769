#pragma once

#include <juce_core/juce_core.h>

#include <map>

class CloudItemSharedObject;

//==============================================================================
/** How the values of an attribute are stored (the answers of classifyIdentifier()). */
struct AttributeValueKind
{
    static constexpr int wholeNumber = 1; // a 64-bit integer
    static constexpr int realNumber = 2;  // a double
    static constexpr int text = 3;        // a text
};

/** The kind in which an attribute's values are stored: 1 for "file_size", "swing", "sample_rate"
    and "channels"; 2 for "bpm", "rhythmic_density" and "duration"; 3 for every other name.
*/
int classifyIdentifier (juce::Identifier name);

/** An item's attributes by name, in name order. */
using CloudItemAttributeMap = std::map<juce::String, juce::var>;

//==============================================================================
/**
    The attribute access of one item: the tempo lives in the CLOUDITEMS.bpm column, every other
    name in the database's attribute rows. Reads convert what is stored to the type asked for;
    writes from text convert by the name's kind (classifyIdentifier()).

    A view made for the length of a call: it holds the item's row object without owning it, or
    none, in which case every read answers the neutral value (0, the empty text, an empty map)
    and every write does nothing. CloudItem's attribute members forward here.

    Any thread, as the row object it reads.
*/
class CloudItemAttributes
{
public:
    /** A view of the row object, which must outlive it; may be null. */
    explicit CloudItemAttributes (CloudItemSharedObject* object) noexcept;

    //==============================================================================
    /** The value as text: "bpm" is the column, read again from the database; any other name the
        stored attribute converted to text (empty when absent).
    */
    juce::String getText (const juce::Identifier& name) const;

    /** "bpm" truncated toward zero; any other value converted to a 32-bit integer. */
    int getInt (const juce::Identifier& name) const;

    /** "bpm" as read from the column; any other value converted to a double. */
    double getDouble (const juce::Identifier& name) const;

    /** "file_size" as a 64-bit integer; 0 when absent. */
    juce::int64 getFileSize() const;

    /** True when an attribute row holds the name for the item (an unknown name answers false
        without getting an id). False for an item without database.
    */
    bool isStored (const juce::Identifier& name) const;

    /** Every stored attribute by name ("bpm" is not among them), with the fast attribute values
        under their "audio_" names.
    */
    CloudItemAttributeMap getAll() const;

    //==============================================================================
    /** Writes an attribute from text, converted by classifyIdentifier() ("12abc" is the whole
        number 12); "bpm" writes the column of a file (a folder ignores it) and tells no one.
        Every other name tells the item's listeners (kind 1). False when nothing was written.
    */
    bool setFromText (const juce::Identifier& name, const juce::String& value) const;

    /** Removes an attribute ("bpm": the column is set to 0, and no one is told); every other
        name tells the item's listeners (kind 1). False when the write failed.
    */
    bool remove (const juce::Identifier& name) const;

private:
    //==============================================================================
    CloudItemSharedObject* const object;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemAttributes)
};
