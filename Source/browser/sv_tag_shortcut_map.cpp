#include "sv_tag_shortcut_map.h"

#include <foundation/sv_bounded_xml_reader.h>

#include <algorithm>

namespace
{
bool sameKeyIgnoringText (const TagShortcut& shortcut, int modifiers, int keyCode)
{
    if (shortcut.modifiers != modifiers)
        return false;

    if (shortcut.keyCode == keyCode)
        return true;

    return shortcut.keyCode < 256 && keyCode < 256
           && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar)shortcut.keyCode)
                  == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar)keyCode);
}
} // namespace

//==============================================================================
juce::KeyPress TagShortcut::getKeyPress() const
{
    return juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), (juce::juce_wchar)textCharacter);
}

//==============================================================================
TagShortcutMap::TagShortcutMap (juce::File fileToUse) : file (std::move (fileToUse)) {}

void TagShortcutMap::loadFromValueTree (const juce::ValueTree& tree)
{
    if (!tree.hasType ("shortcuts"))
        return;

    shortcuts.clear();

    for (const auto& child : tree)
    {
        // Attributes come back from XML as text: read them as decimal integers, 0 when missing.
        TagShortcut shortcut;
        shortcut.keyCode = child.getProperty ("keycode").toString().getIntValue();
        shortcut.modifiers = child.getProperty ("mods").toString().getIntValue();
        shortcut.textCharacter = child.getProperty ("keychar").toString().getIntValue();

        // juce::Uuid reads the hexadecimal digits and skips the dashes; empty gives the null id.
        const auto uuidText = child.getProperty ("uuid").toString();
        shortcut.tagUuid = uuidText.isEmpty() ? juce::Uuid::null() : juce::Uuid (uuidText);
        shortcuts.push_back (shortcut);
    }
}

juce::ValueTree TagShortcutMap::toValueTree() const
{
    juce::ValueTree tree ("shortcuts");

    for (const auto& shortcut : shortcuts)
    {
        juce::ValueTree mapping ("mapping");
        mapping.setProperty ("keycode", shortcut.keyCode, nullptr);
        mapping.setProperty ("mods", shortcut.modifiers, nullptr);
        mapping.setProperty ("keychar", shortcut.textCharacter, nullptr);
        mapping.setProperty ("uuid", shortcut.tagUuid.toDashedString(), nullptr);
        tree.appendChild (mapping, nullptr);
    }

    return tree;
}

void TagShortcutMap::loadFromFile (const juce::File& fileToRead)
{
    if (auto xml = readBoundedXml (fileToRead))
        loadFromValueTree (valueTreeFromBoundedXml (*xml));
}

bool TagShortcutMap::saveToFile (const juce::File& fileToWrite) const
{
    if (fileToWrite == juce::File())
        return false;

    // JUCE's default text format: the XML header and an empty line, CR LF, lines wrapped at 60.
    const auto text = toValueTree().toXmlString();

    // Written beside the target and moved over it, so a crash leaves the old file or the new
    // one, never a part of either.
    fileToWrite.getParentDirectory().createDirectory();
    juce::TemporaryFile temporary (fileToWrite);

    if (!temporary.getFile().replaceWithText (text, false, false, "\r\n"))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

//==============================================================================
void TagShortcutMap::setKeyForTag (const juce::Uuid& tag, int modifiers, int keyCode)
{
    // The new binding has no text character, so the old ones are matched without it.
    shortcuts.erase (std::remove_if (shortcuts.begin(), shortcuts.end(),
                                     [&] (const TagShortcut& s) { return sameKeyIgnoringText (s, modifiers, keyCode); }),
                     shortcuts.end());
    removeTag (tag);
    shortcuts.push_back ({keyCode, modifiers, 0, tag});

    // A failed write is not the user's concern here: the agent writes the map again when it stops.
    saveToFile (file);
}

void TagShortcutMap::removeTag (const juce::Uuid& tag)
{
    shortcuts.erase (std::remove_if (shortcuts.begin(), shortcuts.end(),
                                     [&] (const TagShortcut& s) { return s.tagUuid == tag; }),
                     shortcuts.end());
}

void TagShortcutMap::removeKey (const juce::KeyPress& key)
{
    shortcuts.erase (std::remove_if (shortcuts.begin(), shortcuts.end(),
                                     [&] (const TagShortcut& s) { return s.getKeyPress() == key; }),
                     shortcuts.end());
}

juce::Uuid TagShortcutMap::getTagForKey (const juce::KeyPress& key) const
{
    for (const auto& shortcut : shortcuts)
        if (shortcut.getKeyPress() == key)
            return shortcut.tagUuid;

    return juce::Uuid::null();
}

juce::KeyPress TagShortcutMap::getKeyForTag (const juce::Uuid& tag) const
{
    for (const auto& shortcut : shortcuts)
        if (shortcut.tagUuid == tag)
            return shortcut.getKeyPress();

    return {};
}
