#pragma once

#include "sv_search_box_look_and_feel.h"

#include <map>
#include <vector>

namespace svsdk
{

//==============================================================================
/**
    The suggestions of the search box, grouped in fixed sections (instruments, genres, labels,
    content types, formats, user tags, keys, products, bpm and advanced searches), and the flat
    list of rows built from them: a title row per section that has suggestions, followed by its
    best suggestions up to the section's limit.
*/
class SearchBoxMenuData
{
public:
    using MenuData = SearchBoxMenuItem;

    /** Section keys, in the order the sections are shown. */
    enum SectionKey
    {
        instrumentSection = 0,
        genreSection = 1,
        labelSection = 2,
        contentTypeSection = 3,
        formatSection = 4,
        additionalSection = 5,
        keySection = 6,
        productsSection = 7,
        bpmSection = 8,
        advancedSection = 9
    };

    struct Section
    {
        juce::String title;
        int limit = -1;                              ///< suggestions shown at most; -1 shows all
        juce::Uuid categoryRoot{juce::Uuid::null()}; ///< null for sections that are no tag category
    };

    SearchBoxMenuData();

    /** Adds a tag suggestion to the first section whose category root is the given category;
        a tag already suggested there, or a category of no section, adds nothing.
    */
    void addTagItem (const juce::Uuid& category, const juce::Uuid& tag, const juce::String& text,
                     bool isExclude, double score, std::function<void (const MenuData&)> action);

    /** Adds a plain suggestion (score 0) to a section. */
    void addItem (int sectionKey, const juce::String& text, int kind,
                  std::function<void (const MenuData&)> action);

    /** Adds a switch with a tick to the advanced section. */
    void addToggleItem (const juce::String& text, std::function<void (const MenuData&)> action,
                        std::function<bool()> isTicked);

    /** Rebuilds the rows from the suggestions added so far. */
    void buildRows();

    /** A copy of a row, or an empty row when the index is out of range. */
    MenuData rowAt (int index) const;
    int numRows() const noexcept { return (int)rows.size(); }

    /** Runs a row's action, when it has one. */
    static void invoke (const MenuData& row);

    const std::map<int, Section>& getSections() const noexcept { return sections; }

private:
    std::map<int, Section> sections;
    std::map<int, std::vector<MenuData>> items;
    std::vector<MenuData> rows;
};

class SearchBoxMenu;

//==============================================================================
/**
    The suggestion menu's list: section titles cannot be clicked or reached with the arrow keys,
    and Return chooses the selected suggestion.
*/
class SvSearchListBox : public juce::ListBox
{
public:
    explicit SvSearchListBox (SearchBoxMenu& menu);

    /** @internal */
    bool hitTest (int x, int y) override;
    /** @internal */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    SearchBoxMenu& menu;
};

//==============================================================================
/**
    The popup under the search box's text: the rows of a SearchBoxMenuData, 22 pixels each,
    drawn by the look-and-feel. Choosing a suggestion runs its action.
*/
class SearchBoxMenu : public juce::Component, public juce::ListBoxModel
{
public:
    using LookAndFeelFunctions = SearchBoxMenuLookAndFeelFunctions;

    static constexpr int rowHeight = 22;

    /** The look-and-feel must outlive the menu. */
    explicit SearchBoxMenu (LookAndFeelFunctions& lookAndFeel);
    ~SearchBoxMenu() override;

    /** Shows a copy of the data's rows (build them first); the menu takes their height plus 10
        pixels and keeps its position and width.
    */
    void setMenuData (const SearchBoxMenuData& data);
    const SearchBoxMenuData& getMenuData() const noexcept { return menuData; }

    /** Gives the menu the keyboard focus and selects the first row that is no section title. */
    void selectFirstItem();

    SvSearchListBox& getListBox() noexcept { return listBox; }

    //==============================================================================
    /** @internal */
    int getNumRows() override;
    /** @internal */
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected) override;
    /** @internal */
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    /** @internal */
    void returnKeyPressed (int lastRowSelected) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    SvSearchListBox listBox;
    SearchBoxMenuData menuData;
    LookAndFeelFunctions& lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBoxMenu)
};

} // namespace svsdk
