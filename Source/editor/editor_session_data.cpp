#include "editor_session_data.h"

#include "displayed_track_list.h"

#include <charconv>
#include <cmath>

namespace
{
/** The number a text starts with ("120", " 98.5 bpm"), 0 when it starts with none. JUCE's own
    reader overflows a signed int (undefined behaviour) on an exponent of many digits, which a
    damaged or hostile file may hold; from_chars reads any text safely and ignores the locale. */
double readLeadingNumber (const juce::String& text)
{
    auto utf8 = text.trimStart().toStdString();

    if (!utf8.empty() && utf8.front() == '+')
        utf8.erase (0, 1);

    double value = 0.0;
    const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);
    return error == std::errc() && std::isfinite (value) ? value : 0.0;
}

const juce::StringArray& sessionKeyNames()
{
    static const juce::StringArray names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names;
}

/** True for a property that holds a whole number, also in the text form a file gives it. */
bool sessionVarIsInteger (const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return true;

    if (!value.isString())
        return false;

    const auto text = value.toString();
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    return digits.isNotEmpty() && digits.containsOnly ("0123456789");
}
} // namespace

//==============================================================================
EditorSessionData EditorSessionData::read (const juce::ValueTree& tree)
{
    EditorSessionData data;

    // The records are taken out before the tracks are counted: they may come first.
    const auto records = tree.getChildWithName (EditorSessionIds::itemRecords);

    if (records.isValid())
        data.itemRecords = records.createCopy();

    const auto recordsIndex = tree.indexOf (records);

    for (int i = 0; i < numTracks; ++i)
    {
        const auto child = tree.getChild (recordsIndex >= 0 && i >= recordsIndex ? i + 1 : i);

        if (child.hasType (EditorTrackIds::editorTrack))
            data.tracks[(size_t)i] = EditorTrackData::read (child, false);
    }

    const auto tempo = tree[EditorSessionIds::tempo];

    if (tempo.isString() || tempo.isDouble() || tempo.isInt() || tempo.isInt64())
    {
        const auto bpm = tempo.isString() ? readLeadingNumber (tempo.toString()) : (double)tempo;

        if (bpm >= minimumTempo && bpm <= maximumTempo)
            data.tempo = bpm;
    }

    if (tree.hasProperty (EditorSessionIds::key))
        data.key = readKey (tree[EditorSessionIds::key]);

    if (tree.hasProperty (EditorSessionIds::mode))
        data.mode = tree[EditorSessionIds::mode];

    if (const auto shown = tree[EditorSessionIds::displayedTracks]; shown.isString())
        data.displayedTracks = DisplayedTrackList::parseText (shown.toString());

    return data;
}

//==============================================================================
juce::String EditorSessionData::getKeyName (int keyIndex)
{
    return juce::isPositiveAndBelow (keyIndex, 12) ? sessionKeyNames()[keyIndex] : juce::String();
}

int EditorSessionData::parseKeyName (const juce::String& name)
{
    const auto sharp = sessionKeyNames().indexOf (name, false);

    if (sharp >= 0)
        return sharp;

    static const std::pair<const char*, int> otherNames[] = {
        {"Db", 1}, {"Eb", 3}, {"Gb", 6}, {"Ab", 8}, {"Bb", 10}, {"B#", 0}, {"Fb", 4}, {"E#", 5}, {"Cb", 11},
    };

    for (auto& [text, key] : otherNames)
        if (name == text)
            return key;

    return -1;
}

int EditorSessionData::readKey (const juce::var& value)
{
    if (sessionVarIsInteger (value))
        return keyFromInteger (value.isString() ? value.toString().getLargeIntValue() : (juce::int64)value);

    if (value.isString())
        return parseKeyName (value.toString());

    return -1;
}

int EditorSessionData::keyFromInteger (juce::int64 value)
{
    if ((juce::uint64)value > 127)
        return -1;

    return (int)(value % 12);
}
