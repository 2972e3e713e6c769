#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace svsdk
{

class SearchBox;

//==============================================================================
/**
    One row of the search box's suggestion menu: a section title, or a suggestion with what
    choosing it does.
*/
struct SearchBoxMenuItem
{
    /** What a row suggests; the look-and-feel draws tag rows as chips. */
    enum Kind
    {
        plainKind = 0, ///< an advanced text search
        tagKind = 1,
        productKind = 2,
        bpmKind = 4,
        toggleKind = 32 ///< a switch with a tick, such as the auto-complete option
    };

    juce::String text;                      ///< the row's text, or the section's title for headers
    juce::Uuid tagUuid{juce::Uuid::null()}; ///< the suggested tag; null for other rows
    int kind = plainKind;
    bool isHeader = false;                                 ///< a section title: never selected or chosen
    bool isExclude = false;                                ///< a tag row that excludes its tag
    double score = 0.0;                                    ///< ranking within its section, higher first
    std::function<void (const SearchBoxMenuItem&)> action; ///< run when the row is chosen
    std::function<bool()> isTicked = [] { return false; }; ///< tick of toggle rows
};

//==============================================================================
/** How the suggestion menu draws its rows and its background. */
class SearchBoxMenuLookAndFeelFunctions
{
public:
    virtual ~SearchBoxMenuLookAndFeelFunctions() = default;

    /** Draws one row into bounds (the row's own coordinates). */
    virtual void drawSearchBoxMenuItem (juce::Graphics& g, const SearchBoxMenuItem& item,
                                        juce::Rectangle<int> bounds, bool isSelected) = 0;

    /** Draws the menu's background behind its rows. */
    virtual void drawSearchBoxMenuBackground (juce::Graphics& g, juce::Rectangle<int> bounds) = 0;
};

//==============================================================================
/** How the search box draws its saved-searches button. */
class SearchBoxLookAndFeelFunctions
{
public:
    virtual ~SearchBoxLookAndFeelFunctions() = default;

    /** Draws the magnifier of the saved-searches button, with the menu's arrow when the menu
        is enabled; the icon takes the box's icon colour.
    */
    virtual void drawSearchBoxMenuButton (juce::Graphics& g, juce::Rectangle<int> bounds, bool isHighlighted,
                                          const SearchBox& searchBox, bool isEnabled) = 0;
};

} // namespace svsdk
