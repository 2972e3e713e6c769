/*
 * Turns a list of item texts into a juce::PopupMenu in two passes. The texts are first cut into
 * paths and merged into a temporary ItemNode tree, then addNode walks that tree recursively and
 * writes menu entries, filling each sub-menu before attaching it to its parent. Identifiers come
 * from list positions, which lets tickSubMenuPath find a selection later in the finished menu.
 * displayTextFor undoes the marker that addNode puts in front of nested names.
 */
#include "combo_box_menu.h"

#include <sstream>

namespace ComboBoxMenu
{
ItemNode& ItemNode::findOrAddChild (const std::string& childName, int identifier)
{
    for (auto& child : children)
        if (child.name == childName)
            return child;

    // May reallocate children, so a reference returned earlier for a sibling is invalid after this
    // call. insertItemPath stays valid because it only descends and never adds to a level it has
    // left.
    children.push_back ({childName, identifier, false, {}});
    return children.back();
}

std::vector<std::string> splitItemText (const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream stream (text);
    std::string part;

    while (std::getline (stream, part, separator))
        parts.push_back (part);

    return parts;
}

void insertItemPath (const std::vector<std::string>& parts, ItemNode& node, int identifier)
{
    auto* level = &node;

    for (size_t i = 0; i + 1 < parts.size(); ++i)
        level = &level->findOrAddChild (parts[i], identifier);

    if (! parts.empty())
        level->children.push_back ({parts.back(), identifier, false, {}});
}

ItemNode buildItemTree (const std::vector<std::string>& items, char separator)
{
    ItemNode root {"root", -1, false, {}};

    // The identifier counts list positions, including items that add nothing: for {"", "B"}, "B"
    // still gets 2.
    for (size_t i = 0; i < items.size(); ++i)
        insertItemPath (splitItemText (items[i], separator), root, (int)i + 1);

    return root;
}

bool isSectionHeaderText (const std::string& text)
{
    return text.size() > 4 && text.compare (0, 2, "{{") == 0 && text.compare (text.size() - 2, 2, "}}") == 0;
}

juce::String subItemMarkerFor (char separator)
{
    // Going through unsigned char keeps a character above 127 from turning negative where char is
    // signed.
    return "sub" + juce::String::charToString ((juce::juce_wchar)(unsigned char)separator);
}

namespace
{
    juce::String toMenuText (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), (int)text.size());
    }

    bool holdsChoosableEntry (const juce::PopupMenu& menu)
    {
        // Looks at one level only, so a nested sub-menu counts as an entry even if it is itself
        // disabled.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                return true;

        return false;
    }

    void addNode (const ItemNode& node, juce::PopupMenu& menu, const juce::String& marker, bool topLevel)
    {
        if (! node.children.empty())
        {
            juce::PopupMenu subMenu;

            for (const auto& child : node.children)
            {
                if (child.name == separatorName)
                {
                    subMenu.addSeparator();
                    continue;
                }

                // The marker goes in front before any special name is recognised, so a "{{title}}"
                // inside a sub-menu stays an ordinary entry.
                auto copy = child;
                copy.name = marker.toStdString() + child.name;
                addNode (copy, subMenu, marker, false);
            }

            // Must be worked out before subMenu is moved from on the next line.
            const auto enabled = holdsChoosableEntry (subMenu);
            menu.addSubMenu (toMenuText (node.name), std::move (subMenu), enabled, nullptr, node.ticked, 0);
            return;
        }

        if (node.name == separatorName)
            menu.addSeparator();
        else if (topLevel && isSectionHeaderText (node.name))
            menu.addSectionHeader (toMenuText (node.name.substr (2, node.name.size() - 4)));
        else
            menu.addItem (node.itemId, toMenuText (node.name), true, node.ticked);
    }
} // namespace

void addItemsToMenu (juce::PopupMenu& menu, const std::vector<std::string>& items, char separator)
{
    if (separator == '\0')
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (! items[i].empty())
                menu.addItem ((int)i + 1, toMenuText (items[i]), true, false);

        return;
    }

    const auto marker = subItemMarkerFor (separator);

    for (const auto& child : buildItemTree (items, separator).children)
        addNode (child, menu, marker, true);
}

bool tickSubMenuPath (juce::PopupMenu& menu, int selectedId)
{
    auto found = false;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();

        if (item.subMenu != nullptr)
        {
            // The recursion runs even after a match was found, because it also clears ticks left
            // by an earlier selection.
            item.isTicked = tickSubMenuPath (*item.subMenu, selectedId);
            found = found || item.isTicked;
        }
        else if (selectedId != 0 && item.itemID == selectedId)
        {
            found = true;
        }
    }

    return found;
}

juce::String displayTextFor (const juce::String& menuText, const juce::String& marker, char separator)
{
    if (separator == '\0' || (marker.isNotEmpty() && ! menuText.contains (marker)))
        return menuText;

    // With '/', "sub/B" has its last separator at index 3, so the text from index 4, "B", is
    // shown. Without a separator lastIndexOfChar gives -1 and the whole text remains.
    return menuText.substring (menuText.lastIndexOfChar ((juce::juce_wchar)(unsigned char)separator) + 1);
}
} // namespace ComboBoxMenu
