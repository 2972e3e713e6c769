#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/** One apply-tag key binding. */
struct TagShortcut
{
    int keyCode = 0;       ///< juce::KeyPress key code; letters use their upper-case code
    int modifiers = 0;     ///< juce::ModifierKeys raw flags
    int textCharacter = 0; ///< 0 when the binding came from the menu
    juce::Uuid tagUuid = juce::Uuid::null();

    /** The binding's key as a key press. */
    juce::KeyPress getKeyPress() const;
};

//==============================================================================
/**
    The apply-tag key bindings: an ordered list of (key, tag) pairs, looked up first match
    first, kept in "keymappings.dat" in the per-user data folder.

    Keys compare as juce::KeyPress does: equal modifiers, text characters equal or either 0, and
    key codes equal or, both below 256, equal after lower-casing.

    The file is an XML "shortcuts" tree of "mapping" children (attributes keycode, mods, keychar,
    uuid in that order) with JUCE's header, CR LF line ends and lines wrapped at 60 columns. It
    is written to a temporary file beside it and moved into place, so a crash while saving never
    leaves half a file.

    Message thread only; no lock.
*/
class TagShortcutMap
{
public:
    /** @param file  where setKeyForTag() saves; none saves nothing */
    explicit TagShortcutMap (juce::File file = {});

    //==============================================================================
    /** Replaces the bindings with the tree's children (whatever their type), unless the tree is
        not a "shortcuts" tree, which changes nothing.
    */
    void loadFromValueTree (const juce::ValueTree& tree);

    /** The "shortcuts" tree with one "mapping" child per binding. */
    juce::ValueTree toValueTree() const;

    /** Reads the file; a missing, empty or malformed file changes nothing. */
    void loadFromFile (const juce::File& fileToRead);

    /** Writes the bindings to the file through a temporary file; false when it failed. */
    bool saveToFile (const juce::File& fileToWrite) const;

    /** The file setKeyForTag() saves to. */
    const juce::File& getFile() const noexcept { return file; }

    //==============================================================================
    /** Binds the key to the tag, dropping bindings of the same key (text character not compared)
        and of the same tag, then saves at once. A failed save is not reported.
    */
    void setKeyForTag (const juce::Uuid& tag, int modifiers, int keyCode);

    /** Removes every binding of the tag; does not save. */
    void removeTag (const juce::Uuid& tag);

    /** Removes every binding whose key equals the key. */
    void removeKey (const juce::KeyPress& key);

    /** The tag of the first binding of the key, or the null uuid. */
    juce::Uuid getTagForKey (const juce::KeyPress& key) const;

    /** The key of the first binding of the tag, or an empty key press. */
    juce::KeyPress getKeyForTag (const juce::Uuid& tag) const;

    const std::vector<TagShortcut>& getShortcuts() const noexcept { return shortcuts; }

private:
    juce::File file;
    std::vector<TagShortcut> shortcuts;
};
