#include "sv_key_tag_table.h"

#include "sv_tag_tree.h"

namespace svsdk
{

namespace
{
const char* const sharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const char* const flatNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
const char* const displayNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
const char* const furtherNames[12] = {"B#", "", "", "", "Fb", "E#", "", "", "", "", "", "Cb"};

/** The table row of a key; keys above 11 wrap round. Only for keys >= 0. */
int rowOf (int key) noexcept
{
    return key % 12;
}
} // namespace

//==============================================================================
int keyFromMidiNote (int note) noexcept
{
    return (unsigned int)note <= 127u ? note % 12 : -1;
}

int keyToMidiNote (int key) noexcept
{
    return key == -1 ? 60 : key + 60;
}

// Without a key there is no relative key: the plain note arithmetic would turn "no key" into D or
// G#, which the key selectors would then show as the item's key.
int relativeMajorKey (int key) noexcept
{
    return key < 0 ? -1 : keyFromMidiNote (key + 3);
}

int relativeMinorKey (int key) noexcept
{
    return key < 0 ? -1 : keyFromMidiNote (key + 9);
}

int convertKeyToScale (int targetScale, int key, int scale) noexcept
{
    if (scale == 0 && targetScale == 1)
        return relativeMinorKey (key);

    if (scale == 1 && targetScale == 0)
        return relativeMajorKey (key);

    return key;
}

int keyDistance (int fromKey, int toKey) noexcept
{
    if (fromKey == -1 || toKey == -1)
        return 0;

    const auto steps = ((toKey - fromKey + 18) % 12 + 12) % 12;
    return steps - 6;
}

juce::String keyName (int key)
{
    if (key < 0)
        return {};

    return sharpNames[rowOf (key)];
}

juce::String keyDisplayName (int key)
{
    if (key < 0)
        return {};

    const auto row = rowOf (key);
    const juce::String display (displayNames[row]), sharp (sharpNames[row]), flat (flatNames[row]);

    if (display != sharp)
        return display + " | " + sharp;

    if (display != flat)
        return display + " | " + flat;

    return display;
}

int keyFromName (const juce::String& name)
{
    for (int i = 0; i < 12; ++i)
    {
        if (name == sharpNames[i] || name == flatNames[i])
            return i;

        const juce::String further (furtherNames[i]);

        if (further.isNotEmpty() && name == further)
            return i;
    }

    return -1;
}

int scaleFromName (const juce::String& text)
{
    if (text == "Minor")
        return 1;

    if (text == "Major")
        return 0;

    return 2;
}

juce::String scaleName (int scale)
{
    switch (scale)
    {
        case 0:
            return "Major";
        case 1:
            return "Minor";
        case 2:
            return "-";
        default:
            return {};
    }
}

//==============================================================================
KeyTagTable::KeyTagTable (const TagTree& tagTree) : tree (tagTree) {}

void KeyTagTable::rebuild()
{
    // Everything is read from the tree before the table's lock is taken, so this lock is never
    // held while waiting for the tree's: a listener that reads keys while the catalogue tells it
    // of an edit (holding the tree's lock) cannot deadlock with a rebuild.
    const auto children = tree.getChildTags (SpecialUuids::keyCategory);
    std::vector<std::pair<juce::Uuid, int>> keys;

    std::vector<std::pair<juce::Uuid, int>> otherSpellings;

    for (auto& tag : children)
    {
        const auto name = tree.getTag (tag).name;
        const auto key = keyFromName (name);

        // A catalogue may hold a key under both its names (D# and Eb). The sharp name, which the
        // key analysis writes, comes first, so that the tag found for a key does not depend on
        // the tree's order.
        if (key != -1)
            (name == keyName (key) ? keys : otherSpellings).emplace_back (tag, key);
    }

    keys.insert (keys.end(), otherSpellings.begin(), otherSpellings.end());

    const juce::ScopedLock sl (lock);
    keyTags = children;
    keyOfTag = std::move (keys);
    scaleOfTag = {{SpecialUuids::majorKey, 0}, {SpecialUuids::minorKey, 1}};
}

int KeyTagTable::getKeyOfTags (const std::vector<juce::Uuid>& tags) const
{
    const juce::ScopedLock sl (lock);

    for (auto& tag : tags)
        for (auto& entry : keyOfTag)
            if (entry.first == tag)
                return entry.second;

    return -1;
}

int KeyTagTable::getKeyOfTag (const juce::Uuid& tag) const
{
    return getKeyOfTags ({tag});
}

int KeyTagTable::getScaleOfTags (const std::vector<juce::Uuid>& tags) const
{
    const juce::ScopedLock sl (lock);

    for (auto& tag : tags)
        for (auto& entry : scaleOfTag)
            if (entry.first == tag)
                return entry.second;

    return 2;
}

int KeyTagTable::getScaleOfTag (const juce::Uuid& tag) const
{
    return getScaleOfTags ({tag});
}

juce::Uuid KeyTagTable::getKeyTag (int key) const
{
    const juce::ScopedLock sl (lock);

    for (auto& entry : keyOfTag)
        if (entry.second == key)
            return entry.first;

    return juce::Uuid();
}

std::vector<juce::Uuid> KeyTagTable::getKeyTags() const
{
    const juce::ScopedLock sl (lock);
    return keyTags;
}

} // namespace svsdk
