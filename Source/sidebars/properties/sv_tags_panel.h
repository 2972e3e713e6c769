#pragma once

#include "sv_tag_selector.h"

#include <browser/sv_system_context.h>
#include <svsdk/sv_tag_state_holder.h>
#include <ui/sv_listbox_mouse_enter_handler.h>
#include <ui/sv_vertical_layout.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class PropertiesSidebar;

//==============================================================================
/**
    The "Tags" section of the properties sidebar: a titled panel with a "Manage Tags" button and
    one row per fixed tag category, each with a tag selector for the selection's tags of that
    category.

    The tag states it edits belong to the sidebar's frame, which applies what the user adds and
    removes to the selected items. The panel's height follows its rows; a change of it reaches
    the layout the panel belongs to. Message thread only.
*/
class PropertiesSidebarTags : public juce::Component, public VerticalLayout::VariableHeightItem
{
public:
    //==============================================================================
    /**
        One category: its name on the left (35 % of the width) and its tag selector on the right
        (65 %). The selector shows its plus sign while the pointer is over the row.
    */
    class Row : public juce::Component, public VerticalLayout::VariableHeightItem, public juce::ComponentListener
    {
    public:
        Row (const SystemContext& services, svsdk::TagStateHolder& tagStates, const juce::Uuid& category,
             PropertiesSidebarTags& section);
        ~Row() override;

        /** The label's width for the row's current width. */
        int getLabelWidth() const;

        /** The label's text: the category's name, or "Types" for the type category when narrow. */
        juce::String getLabelText() const;

        SamplePropertiesTagSelector2& getSelector() noexcept { return selector; }
        const juce::Uuid& getCategory() const noexcept { return category; }

        /** Sets the selector's plus sign and lays the row out again. */
        void setPointerOver (bool isOver);

        /** Parts of the width; in double precision, so that 200 pixels give exactly 70 and 130. */
        static constexpr double labelShare = 0.35;
        static constexpr double selectorShare = 0.65;

        /** The category named "Types" in narrow rows, and how narrow. */
        static const juce::Uuid typeCategory;
        static constexpr int shortLabelBelow = 85;

        /** @internal */
        int getHeightForWidth (int width) override;
        /** @internal */
        void resized() override;
        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    private:
        int selectorWidthFor (int width) const;

        std::unique_ptr<ListboxMouseEnterHandler> hoverHandler;
        const SystemContext services;
        svsdk::TagStateHolder* tagStates;
        const juce::Uuid category;
        SamplePropertiesTagSelector2 selector;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
    };

    //==============================================================================
    /** Paints "Manage Tags"; a click shows the sidebar's tag management page. */
    class ManageTagsButton : public juce::Button
    {
    public:
        explicit ManageTagsButton (PropertiesSidebarTags& section);
        /** @internal */
        void clicked() override;
        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    private:
        PropertiesSidebarTags& section;
    };

    //==============================================================================
    /** Builds the button and the seven rows. The look-and-feel and catalogue of the services must
        be set; the sidebar may be null (the button then does nothing).
    */
    PropertiesSidebarTags (const SystemContext& services, svsdk::TagStateHolder& tagStates,
                           PropertiesSidebar* sidebar);
    ~PropertiesSidebarTags() override;

    /** The tag categories of the rows, top to bottom. */
    static const std::array<juce::Uuid, 7> categories;

    static constexpr int headerHeight = 34;
    static constexpr int margin = 10;
    static constexpr int buttonWidth = 80;

    /** Where the button and the rows go at a width, and the height this takes. */
    struct Placement
    {
        juce::Rectangle<int> button;
        std::vector<juce::Rectangle<int>> rows;
        int height = 0;
    };

    /** The arrangement for rows of the given heights: the header band, then each row followed by
        a gap of 2, then 12 below the last.
    */
    static Placement placeRows (int width, const std::vector<int>& rowHeights);

    Row& getRow (int index) { return *rows[index]; }
    int getNumRows() const noexcept { return rows.size(); }
    ManageTagsButton& getManageButton() noexcept { return manageButton; }
    PropertiesSidebar* getSidebar() const noexcept { return sidebar; }

    /** @internal */
    int getHeightForWidth (int width) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    PropertiesSidebar* const sidebar;
    ManageTagsButton manageButton{*this};
    juce::OwnedArray<Row> rows;
    VerticalLayout rowLayout{*this};
    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesSidebarTags)
};
