/*
 * Arranges suggestions into titled sections and shows them as a list that can be used by mouse or
 * keyboard. Items are first collected by section, and buildRows then flattens them into the rows
 * that rowAt reads, so it has to run after the last item is added and before setMenuData copies
 * the data. SvSearchListBox handles presses and keys and passes Return on to SearchBoxMenu, which
 * supplies the rows as the list's model. Clicks and Return both end in SearchBoxMenuData::invoke,
 * and section titles are kept out of both paths.
 */
#include "sv_search_box_menu.h"

#include <algorithm>

namespace svsdk
{

namespace
{
// The menu's rows sit inside a margin of 2 pixels left and right and 5 above and below.
constexpr int searchMenuSideMargin = 2;
constexpr int searchMenuTopMargin = 5;

// A row outside the data is reported as no title, because rowAt gives a blank row for it. Callers
// that need a real row must check the range themselves.
bool isSearchMenuHeaderRow (const SearchBoxMenuData& data, int row)
{
    return data.rowAt (row).isHeader;
}
} // namespace

//==============================================================================
SearchBoxMenuData::SearchBoxMenuData()
{
    // The category roots are the tag catalogue's fixed category tags.
    sections[instrumentSection] = {"INSTRUMENT", 5, juce::Uuid ("85f12d84-b241-4f11-91fc-12c9f7935440")};
    // The number is the most items the section shows; buildRows picks them by score. The uuid is
    // the root tag that addTagItem compares with an item's category.
    sections[genreSection] = {"GENRE", 4, juce::Uuid ("cb9aa318-458b-41b7-a733-0688a46bf347")};
    sections[labelSection] = {"LABEL", 3, juce::Uuid ("754e51e4-9cac-4760-8451-f339a5b32867")};
    sections[contentTypeSection] = {"CONTENT TYPE", 1, juce::Uuid ("e6bf4b37-d4a7-4438-9d93-62f35e3c61f3")};
    sections[formatSection] = {"FORMAT", 3, juce::Uuid ("a60bd27a-6ce5-47bb-bd49-1ea8a34c7ccd")};
    sections[additionalSection] = {"ADDITIONAL", 5, juce::Uuid ("1d98ead0-398b-4b8b-bb36-e183fc45703c")};
    sections[keySection] = {"KEY", 3, juce::Uuid ("8d9e6110-3e3a-435e-8ffd-b5144cf3f6f6")};
    // A limit of -1 means that the items are neither sorted nor cut: they appear in the order they
    // were added.
    sections[productsSection] = {"PRODUCTS", -1, juce::Uuid::null()};
    sections[bpmSection] = {"BPM", -1, juce::Uuid::null()};
    sections[advancedSection] = {"ADVANCED", -1, juce::Uuid::null()};
}

void SearchBoxMenuData::addTagItem (const juce::Uuid& category, const juce::Uuid& tag,
                                    const juce::String& text, bool isExclude, double score,
                                    std::function<void (const MenuData&)> action)
{
    for (const auto& [key, section] : sections)
    {
        // A tag whose root belongs to no section falls through the loop and is dropped without
        // notice.
        if (section.categoryRoot != category)
            continue;

        auto& sectionItems = items[key];

        // The same tag may be offered under several names. The first one added stays, even if a
        // later one has a higher score.
        const auto alreadyThere = std::any_of (sectionItems.begin(), sectionItems.end(),
                                               [&] (const MenuData& item) { return item.tagUuid == tag; });

        if (alreadyThere)
            return;

        MenuData item;
        item.text = text;
        item.tagUuid = tag;
        item.kind = MenuData::tagKind;
        item.isExclude = isExclude;
        item.score = score;
        // Moving the action inside the loop is possible because the function returns right after
        // this item is stored.
        item.action = std::move (action);
        sectionItems.push_back (std::move (item));
        return;
    }
}

void SearchBoxMenuData::addItem (int sectionKey, const juce::String& text, int kind,
                                 std::function<void (const MenuData&)> action)
{
    // A section the menu does not have would have no title to show the item under.
    if (sections.find (sectionKey) == sections.end())
    {
        jassertfalse;
        return;
    }

    MenuData item;
    item.text = text;
    item.kind = kind;
    item.action = std::move (action);
    items[sectionKey].push_back (std::move (item));
}

void SearchBoxMenuData::addToggleItem (const juce::String& text, std::function<void (const MenuData&)> action,
                                       std::function<bool()> isTicked)
{
    MenuData item;
    item.text = text;
    item.kind = MenuData::toggleKind;
    item.action = std::move (action);

    // An empty function leaves the default in place, which answers false; calling an empty
    // std::function would throw.
    if (isTicked)
        item.isTicked = std::move (isTicked);

    items[advancedSection].push_back (std::move (item));
}

void SearchBoxMenuData::buildRows()
{
    // Starting afresh lets the rows be built again after more items were added.
    rows.clear();

    for (const auto& [key, section] : sections)
    {
        const auto found = items.find (key);

        // Sections without items get no title either.
        if (found == items.end() || found->second.empty())
            continue;

        MenuData header;
        header.text = section.title;
        header.isHeader = true;
        rows.push_back (std::move (header));

        // Sorting and cutting work on a copy, so the collected items stay complete for a later
        // rebuild.
        auto sectionItems = found->second;

        if (section.limit >= 0)
        {
            // Sorting has to come before the cut, so that the best items remain: of six genres,
            // the four with the highest scores are kept. The sort is stable, which leaves items of
            // equal score in the order they were added.
            std::stable_sort (sectionItems.begin(), sectionItems.end(),
                              [] (const MenuData& a, const MenuData& b) { return a.score > b.score; });

            if ((int)sectionItems.size() > section.limit)
                sectionItems.resize ((size_t)section.limit);
        }

        for (auto& item : sectionItems)
            rows.push_back (std::move (item));
    }
}

SearchBoxMenuData::MenuData SearchBoxMenuData::rowAt (int index) const
{
    // The blank row is no title and has no action, so drawing it or invoking it does no harm to
    // the caller.
    if (!juce::isPositiveAndBelow (index, (int)rows.size()))
        return {};

    return rows[(size_t)index];
}

void SearchBoxMenuData::invoke (const MenuData& row)
{
    // Titles and blank rows carry no action, and calling an empty function would throw.
    if (!row.action)
        return;

    // The action often closes the menu that holds the row, so it runs on a copy of its own.
    const auto copy = row;
    copy.action (copy);
}

//==============================================================================
SvSearchListBox::SvSearchListBox (SearchBoxMenu& menuToUse) : menu (menuToUse) {}

bool SvSearchListBox::hitTest (int x, int y)
{
    // Below the last row (or outside the width) there is no row to choose, so the press goes to
    // the menu behind, as it does for a section title.
    const auto row = getRowContainingPosition (x, y);

    if (row < 0)
        return false;

    return !isSearchMenuHeaderRow (menu.getMenuData(), row);
}

bool SvSearchListBox::keyPressed (const juce::KeyPress& key)
{
    const auto& data = menu.getMenuData();
    const auto numRows = data.numRows();
    const auto selectedRow = getSelectedRow();

    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey))
    {
        const auto step = key.isKeyCode (juce::KeyPress::upKey) ? -1 : 1;

        // Titles are stepped over, and at either end the selection stays where it is. With nothing
        // selected, selectedRow is -1, so Down begins at row 0 and Up finds no row.
        for (auto row = selectedRow + step; row >= 0 && row < numRows; row += step)
        {
            if (!isSearchMenuHeaderRow (data, row))
            {
                selectRow (row);
                break;
            }
        }

        // The key counts as used even when the selection did not move, so it is not passed on to
        // the parent component.
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        // The range is checked first because an index of -1 would not be recognised as a title.
        if (selectedRow >= 0 && selectedRow < numRows && !isSearchMenuHeaderRow (data, selectedRow))
            menu.returnKeyPressed (selectedRow);

        return true;
    }

    // Typing goes on in the search box's text: the menu's owner listens for these keys.
    return false;
}

//==============================================================================
SearchBoxMenu::SearchBoxMenu (LookAndFeelFunctions& lookAndFeelToUse)
    : listBox (*this), lookAndFeel (lookAndFeelToUse)
{
    setAlwaysOnTop (true);
    setOpaque (false);

    listBox.setModel (this);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox.setRowHeight (rowHeight);
    addAndMakeVisible (listBox);

    setSize (300, 300);
}

SearchBoxMenu::~SearchBoxMenu()
{
    // The list box is a member and is destroyed after this body has run. Detaching the model keeps
    // it from calling back into a menu that is being torn down.
    listBox.setModel (nullptr);
}

void SearchBoxMenu::setMenuData (const SearchBoxMenuData& data)
{
    // The copy must be in place before updateContent, which asks getNumRows for the new count. The
    // call is made here explicitly because setSize leads to resized just when the size really
    // changes.
    menuData = data;
    listBox.updateContent();
    setSize (getWidth(), menuData.numRows() * rowHeight + 2 * searchMenuTopMargin);
    repaint();
}

void SearchBoxMenu::selectFirstItem()
{
    grabKeyboardFocus();

    // Rows built by buildRows begin with a title, so the first item is normally row 1. An empty
    // menu takes the focus but selects nothing.
    for (int row = 0; row < menuData.numRows(); ++row)
    {
        if (!isSearchMenuHeaderRow (menuData, row))
        {
            listBox.selectRow (row);
            return;
        }
    }
}

int SearchBoxMenu::getNumRows()
{
    return menuData.numRows();
}

void SearchBoxMenu::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected)
{
    lookAndFeel.drawSearchBoxMenuItem (g, menuData.rowAt (row), {0, 0, width, height}, isSelected);
}

void SearchBoxMenu::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // rowAt returns a copy, so the item stays valid even if its action replaces the menu's data.
    const auto item = menuData.rowAt (row);

    if (!item.isHeader)
        SearchBoxMenuData::invoke (item);
}

void SearchBoxMenu::returnKeyPressed (int lastRowSelected)
{
    const auto item = menuData.rowAt (lastRowSelected);

    if (!item.isHeader)
        SearchBoxMenuData::invoke (item);
}

void SearchBoxMenu::paint (juce::Graphics& g)
{
    lookAndFeel.drawSearchBoxMenuBackground (g, getLocalBounds());
}

void SearchBoxMenu::resized()
{
    // With the height set by setMenuData, what remains after the margins is exactly the height of
    // the rows, so the list has no need to scroll.
    listBox.setBounds (searchMenuSideMargin, searchMenuTopMargin, getWidth() - 2 * searchMenuSideMargin,
                       getHeight() - 2 * searchMenuTopMargin);
    listBox.updateContent();
}

} // namespace svsdk
