#pragma once

#include <controls/control_component.h>
#include <controls/js_list_box_model.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The list box's component: a juce::ListBox over the model's background whose rows are drawn
    and answered by its own row model (RowModel). Rows are 22 pixels high and one row at a time
    is selected.

    A row is filled with the cell colour (the selected cell colour when selected) and its text
    drawn left-aligned and vertically centred in the font's colour (the selected text colour when
    selected), inset 4 pixels plus the horizontal margin on each side and shortened with an
    ellipsis when it does not fit.

    The MIDI-learn listener hears the rows too, so a right click on a row offers the learn menu.

    Message thread only. Its destructor detaches it from the model before anything else goes.
*/
class JSListBoxControl : public ControlPattern::ControlComponent<JSListBoxModel, juce::ListBox>,
                         public JSListBoxModel::Listener
{
public:
    /** Applies the model's colours, then fills the rows and attaches to the model. */
    JSListBoxControl (JSListBoxModel& modelToShow, UiAssets* assetsToUse);
    ~JSListBoxControl() override;

    //==============================================================================
    void valueChanged (int row) override;
    void applyColours() override;

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void fontChanged (UiAssets* assetsToUse, const FontValues& values) override;

    //==============================================================================
    /** Where a row's text goes in a row of that size: margin + 4 pixels in from the left, as wide
        as the row less 8 pixels and twice the margin, no size below 0. */
    static juce::Rectangle<float> rowTextArea (int width, int height, int margin) noexcept;

    /** The parsed cell colours (transparent black until one parses). */
    juce::Colour getCellColour() const noexcept { return cellColour; }
    juce::Colour getSelectedCellColour() const noexcept { return selectedCellColour; }
    juce::Colour getSelectedTextColour() const noexcept { return selectedTextColour; }

    /** The rows as the list asks for them. */
    class RowModel : public juce::ListBoxModel
    {
    public:
        explicit RowModel (JSListBoxControl& owner) : control (owner) {}

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent& event) override;
        void selectedRowsChanged (int lastRowSelected) override;
        void returnKeyPressed (int lastRowSelected) override;

    private:
        JSListBoxControl& control;
    };

    RowModel& getRowModel() noexcept { return rows; }

private:
    JSListBoxModel& model;
    RowModel rows{*this};
    juce::Colour cellColour, selectedCellColour, selectedTextColour;
    /** The horizontal margin as the last applyColours found it. */
    int horizontalMargin = 0;
    /** Set while the model's rows and selection are shown, so what the list does then to its
        selection is not taken for the user's choice. */
    bool showingModel = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSListBoxControl)
};
