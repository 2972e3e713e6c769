/*
 * Shows the list model's rows in a juce::ListBox and hands the user's clicks, selections and
 * return key back to the model. The list asks its row model for counts and painting, and the row
 * model reads the texts from the list model at each call, so no row text is kept here. Changes
 * travel the other way through valueChanged and applyColours, which the control receives while
 * registered as listener. A flag raised during valueChanged stops a selection set by the model
 * from being reported back to it.
 */
#include <controls/js_list_box_control.h>

#include <ui/ui_context.h>

#include <algorithm>

namespace
{
/** The colour a text stands for, when it stands for one. */
bool parseColour (const std::string& text, juce::Colour& colour)
{
    // The output is written only on success, so a caller's colour survives a text that does not
    // parse.
    bool understood = false;
    const auto parsed = colourFromString (text, understood);

    if (understood)
        colour = parsed;

    return understood;
}
} // namespace

//==============================================================================
JSListBoxControl::JSListBoxControl (JSListBoxModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse, juce::String(), nullptr), model (modelToShow)
{
    // A right click lands on a row, a child of the list's viewport: the learn listener hears the
    // nested components too. A listener registered once is not registered again, so it goes first.
    auto* learn = static_cast<juce::MouseListener*> (static_cast<CanMIDILearn<JSListBoxModel>::Ui*> (this));
    juce::Component::removeMouseListener (learn);
    juce::Component::addMouseListener (learn, true);

    applyColours();
    setModel (&rows);
    model.setListBoxListener (this);
    valueChanged (model.getSelectedRow());
}

JSListBoxControl::~JSListBoxControl()
{
    // Nothing may reach the control once it starts to go.
    model.setListBoxListener (nullptr);
    detachFromModel();
    // The row model is a member and is destroyed before the ListBox base, so the base must drop
    // its pointer to it here.
    setModel (nullptr);
}

//==============================================================================
void JSListBoxControl::valueChanged (int row)
{
    // The flag must cover updateContent too: when the list has shrunk, that call itself drops
    // selected rows and reports the change.
    const juce::ScopedValueSetter<bool> showing (showingModel, true);
    // The list has to recount its rows first, because selectRow ignores a row beyond the count it
    // last took.
    updateContent();

    // A row the list does not have selects nothing.
    if (row < 0 || row >= rows.getNumRows())
        deselectAllRows();
    else
        selectRow (row);

    repaint();
}

void JSListBoxControl::applyColours()
{
    const auto looks = model.getLooks();

    for (auto* bar : {&getVerticalScrollBar(), &getHorizontalScrollBar()})
    {
        // One variable serves three texts, but each setColour runs only after its own parse
        // succeeded, so a bad text leaves that part of the bar as it was.
        juce::Colour colour;

        if (parseColour (looks.scrollbarBackground, colour))
            bar->setColour (juce::ScrollBar::backgroundColourId, colour);

        if (parseColour (looks.scrollbarTrack, colour))
            bar->setColour (juce::ScrollBar::trackColourId, colour);

        if (parseColour (looks.scrollbarThumb, colour))
            bar->setColour (juce::ScrollBar::thumbColourId, colour);
    }

    // These parse straight into the members, so a text that fails keeps the colour of the previous
    // call.
    parseColour (looks.cellColor, cellColour);
    parseColour (looks.cellColorSelected, selectedCellColour);
    parseColour (looks.textColorSelected, selectedTextColour);
    horizontalMargin = looks.horizontalMargin;
    repaint();
}

//==============================================================================
void JSListBoxControl::paint (juce::Graphics& g)
{
    paintBackground (g, *this);
    juce::ListBox::paint (g);
}

bool JSListBoxControl::hitTest (int x, int y)
{
    if (UiModelBase::isPlayEdition())
        return juce::ListBox::hitTest (x, y);

    return hitTestWithMask (x, y);
}

void JSListBoxControl::fontChanged (UiAssets* assetsToUse, const FontValues& values)
{
    ControlComponent::fontChanged (assetsToUse, values);
    repaint();
}

juce::Rectangle<float> JSListBoxControl::rowTextArea (int width, int height, int margin) noexcept
{
    // Width 100 with margin 10 gives 92, 82, then 72, starting at x 14 and ending at 86. Width 20
    // with the same margin gives 12, 2, then 0 instead of -8.
    const auto textWidth = std::max (0, std::max (0, std::max (0, width - 8) - margin) - margin);
    return {(float)(margin + 4), 0.0f, (float)textWidth, (float)std::max (0, height)};
}

//==============================================================================
int JSListBoxControl::RowModel::getNumRows()
{
    return control.model.getNumItems();
}

void JSListBoxControl::RowModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                   bool selected)
{
    const auto& look = static_cast<const FontLook&> (control);
    g.fillAll (selected ? control.selectedCellColour : control.cellColour);

    // The rows may have shrunk since the list counted them: such a row is only its cell.
    const auto text = control.model.getItem (row);

    if (!text.has_value())
        return;

    g.setColour (selected ? control.selectedTextColour : look.textColour);
    g.setFont (*look.font);
    // The bytes are decoded as UTF-8 explicitly, since juce::String's plain char pointer
    // constructor expects ASCII.
    g.drawText (juce::String::fromUTF8 (text->c_str()), rowTextArea (width, height, control.horizontalMargin),
                juce::Justification::centredLeft, true);
}

void JSListBoxControl::RowModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    control.model.onRowClicked (row);
}

void JSListBoxControl::RowModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    control.model.onRowDoubleClicked (row);
}

void JSListBoxControl::RowModel::selectedRowsChanged (int lastRowSelected)
{
    // Skips changes made by valueChanged, which would otherwise return to the model as a user's
    // choice.
    if (!control.showingModel)
        control.model.onSelectionChanged (lastRowSelected);
}

void JSListBoxControl::RowModel::returnKeyPressed (int lastRowSelected)
{
    control.model.onReturnPressed (lastRowSelected);
}
