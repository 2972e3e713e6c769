#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

/**
    How a combo box turns its item list into the pop-up menu of its juce::ComboBox, kept apart
    from the component so that the menu trees can be checked without opening a pop-up.

    The item at index i of the list carries the identifier i + 1, in the flat list and in the
    nested menus alike, so the model's "value" v always names the identifier v + 1; sub-menu
    entries carry 0 and cannot be chosen.

    With a level separator character (not NUL) each item text is a path: it is cut at that
    character, every part but the last opens a sub-menu, and entries inside a sub-menu get the
    sub-item marker ("sub" and the character) in front of their names, so that the look can tell
    them apart from top-level entries and the shown text can drop the path. The character alone
    decides the cutting, the marker and the shown text.
*/
namespace ComboBoxMenu
{
/** The special path part that stands for a separator line. */
inline constexpr const char* separatorName = "{{separator}}";

/** One level of the tree a nested menu is built from. It lives only during a rebuild. */
struct ItemNode
{
    std::string name;
    int itemId = -1; // a leaf's own identifier; for an inner node the item that made it
    bool ticked = false;
    std::vector<ItemNode> children;

    /** The first child called exactly name, or a new childless child with that name and
        identifier appended at the end. */
    ItemNode& findOrAddChild (const std::string& name, int identifier);
};

/** The parts of an item text cut at separator, as line reading with that delimiter cuts them:
    two separators in a row give an empty part, a separator at the very end gives no trailing
    empty part, and an empty text gives no parts. */
std::vector<std::string> splitItemText (const std::string& text, char separator);

/** Inserts the parts under node: every part but the last finds or makes an inner node; the last
    is always appended as a new leaf (two equal items stay two entries). An item whose text gave
    no parts is skipped. A leaf that later receives children becomes an inner node, so its own
    item is no longer choosable. */
void insertItemPath (const std::vector<std::string>& parts, ItemNode& node, int identifier);

/** The tree of a nested menu: a root (identifier -1) with the items' paths in list order. */
ItemNode buildItemTree (const std::vector<std::string>& items, char separator);

/** Whether a top-level entry is a section header: longer than 4 characters, "{{" at the start
    and "}}" at the end. "{{}}" alone is an ordinary entry. */
bool isSectionHeaderText (const std::string& text);

/** The marker that entries of sub-menus carry in front of their names. */
juce::String subItemMarkerFor (char separator);

/** Adds the items to menu: a flat list when separator is NUL (an empty text adds nothing and the
    later items keep their identifiers), else the nested menus of buildItemTree. In the nested
    form a part "{{separator}}" makes a separator, a top-level "{{title}}" a section header, and
    a sub-menu entry is enabled only when its sub-menu holds something other than separators. */
void addItemsToMenu (juce::PopupMenu& menu, const std::vector<std::string>& items, char separator);

/** Ticks every sub-menu entry of menu (at any depth) whose sub-menu holds selectedId, and
    unticks the others; plain items are left as they are. Returns whether menu holds selectedId. */
bool tickSubMenuPath (juce::PopupMenu& menu, int selectedId);

/** The text the box and the pop-up show for a menu text: the text after the last separator
    character when the text carries marker (an empty marker counts as carried by every text),
    else the text itself; the whole text when separator is NUL. */
juce::String displayTextFor (const juce::String& menuText, const juce::String& marker, char separator);
} // namespace ComboBoxMenu
