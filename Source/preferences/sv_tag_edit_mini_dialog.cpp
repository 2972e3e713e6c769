/*
 * A small form that edits a tag's name and colour and hands the result to onSave. Typed text is
 * filtered on its way in; each change is then trimmed and judged, which switches the save button
 * on or off. That switch is the only check, since the click handler does not test the name again.
 * Saving fills a fresh copy of the record and leaves closing to the receiver, while cancelling
 * asks the owner to close the dialog.
 */
#include "sv_tag_edit_mini_dialog.h"

#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_full_screen_dialog.h>
#include <ui/sv_look_and_feel.h>

namespace
{
constexpr int numColours = 8;
constexpr int minNameLength = 3;
constexpr int margin = 10;
constexpr int colourButtonSize = 18;
// The step is 3 more than the size, which leaves a 3 pixel gap. Eight buttons need 7 * 21 + 18 =
// 165 pixels.
constexpr int colourButtonStep = 21;
// The uint8 type selects the withAlpha() overload that counts from 0 to 255, so this is about 90
// percent opaque.
constexpr juce::uint8 hoverAlpha = 230;
} // namespace

//==============================================================================
juce::String TagInputRestrictions::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    // Removed before the length is worked out, so that dropped characters do not use up room.
    const auto text = newInput.removeCharacters ("\"':");
    // The input replaces the selection, so selected characters do not count. With 10 characters, 4
    // of them selected, 6 are kept and maxNameLength - 6 may come in. The jmax below gives 0 when
    // the text is already over the limit.
    const auto kept = editor.getTotalNumChars() - editor.getHighlightedRegion().getLength();
    return text.substring (0, juce::jmax (0, maxNameLength - kept));
}

//==============================================================================
TagEditMiniDialog::TagColourSelector::ColourButton::ColourButton (int paletteIndex)
    : juce::Button ("colour " + juce::String (paletteIndex)), index (paletteIndex)
{
}

void TagEditMiniDialog::TagColourSelector::ColourButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    auto colour = SvTagLookAndFeel::tagColourFromNumber (SvTagLookAndFeel::colourNumberForPaletteIndex (index));

    if (isMouseOver)
        colour = colour.withAlpha (hoverAlpha);

    g.setColour (colour);
    // The selected colour fills its whole 18x18 box; the others are drawn as 12x12 squares in the
    // middle of theirs.
    g.fillRect (getToggleState() ? getLocalBounds() : getLocalBounds().reduced (3));
}

TagEditMiniDialog::TagColourSelector::TagColourSelector()
{
    for (int i = 0; i < numColours; ++i)
    {
        auto* button = buttons.add (new ColourButton (i));
        // Buttons of one group under the same parent exclude each other, so switching one on by a
        // click switches off the one before.
        button->setRadioGroupId (1);
        button->setClickingTogglesState (true);
        addAndMakeVisible (button);
    }
}

void TagEditMiniDialog::TagColourSelector::selectPaletteIndex (int paletteIndex)
{
    // An index that matches no button leaves them all off, and getSelectedColourNumber() then uses
    // its fallback. No notification is sent, because this is not a user's click.
    for (auto* button : buttons)
        button->setToggleState (button->getPaletteIndex() == paletteIndex, juce::dontSendNotification);
}

juce::uint32 TagEditMiniDialog::TagColourSelector::getSelectedColourNumber() const
{
    for (auto* button : buttons)
        if (button->getToggleState())
            return SvTagLookAndFeel::colourNumberForPaletteIndex (button->getPaletteIndex());

    // Nothing is selected: index 8 lies one past the last button, 7.
    return SvTagLookAndFeel::colourNumberForPaletteIndex (numColours);
}

void TagEditMiniDialog::TagColourSelector::resized()
{
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (colourButtonStep * i, 0, colourButtonSize, colourButtonSize);
}

//==============================================================================
TagEditMiniDialog::TagEditMiniDialog (Owner& ownerToUse, const svsdk::SvTag& recordToEdit)
    : owner (ownerToUse), record (recordToEdit)
{
    for (auto* child : std::initializer_list<juce::Component*>{&nameLabel, &colourLabel, &nameEditor, &colourSelector,
                                                                &saveButton, &cancelButton})
        addAndMakeVisible (child);

    nameLabel.setColour (juce::Label::textColourId, SvColours::dialogTextBody);
    colourSelector.selectPaletteIndex (SvTagLookAndFeel::paletteIndexForColourNumber (record.colour.getARGB()));

    nameEditor.addListener (this);
    // The true gives the filter to the editor, which deletes it.
    nameEditor.setInputFilter (new TagInputRestrictions(), true);
    nameEditor.setTextToShowWhenEmpty ("Enter name", SvColours::searchRowTextFg.withAlpha (0.5f));
    nameEditor.setText (record.name, true);
    textEditorTextChanged (nameEditor); // setText posts its notice: the first name is judged now

    setPrimaryButtonStyle (saveButton);
    saveButton.addListener (this);
    cancelButton.getProperties().set (SvLookAndFeel::styleProperty, SvLookAndFeel::alternateStyle);
    cancelButton.addListener (this);
}

TagEditMiniDialog::~TagEditMiniDialog()
{
    nameEditor.removeListener (this);
    saveButton.removeListener (this);
    cancelButton.removeListener (this);
}

juce::String TagEditMiniDialog::getTrimmedName() const
{
    return nameEditor.getText().trim();
}

bool TagEditMiniDialog::isNameAcceptable (const juce::String& name) const
{
    // The name arrives trimmed, so "ab" followed by a space has length 2 and is refused.
    if (name.length() < minNameLength)
        return false;

    auto* catalogue = owner.getTagCatalogue();
    // Without a catalogue, the length is the only test.
    return catalogue == nullptr || catalogue->isTagNameUnusedIgnoringCase (name, record.uuid);
}

void TagEditMiniDialog::textEditorTextChanged (juce::TextEditor&)
{
    saveButton.setEnabled (isNameAcceptable (getTrimmedName()));
}

void TagEditMiniDialog::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        // Starting from the record keeps its uuid and other fields, so that only the name and
        // colour differ.
        auto edited = record;
        edited.name = getTrimmedName();
        edited.colour = juce::Colour (colourSelector.getSelectedColourNumber());

        if (onSave != nullptr)
            onSave (edited);
    }
    else if (button == &cancelButton)
    {
        owner.closeEditDialog();
    }
}

//==============================================================================
int TagEditMiniDialog::getButtonWidth (int dialogWidth)
{
    const auto innerWidth = juce::jmax (0, dialogWidth - 2 * margin);
    // A width of 245 gives 80; 244 gives 224 / 3 - 2 = 72. At 20 the inner width is 0 and the
    // formula yields -2, which is limited to 0.
    return juce::jlimit (0, innerWidth, dialogWidth >= 245 ? 80 : innerWidth / 3 - 2);
}

void TagEditMiniDialog::paint (juce::Graphics& g)
{
    // The square fill comes first, so that the sidebar's colour shows outside the rounded corners.
    g.fillAll (SvColours::sidebarBg);
    g.setColour (SvColours::propertiesSidebarTagEditingDialogBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

void TagEditMiniDialog::resized()
{
    auto area = getLocalBounds().reduced (margin);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));

    nameLabel.setBounds (area.removeFromTop (20));
    area.removeFromTop (4);
    nameEditor.setBounds (area.removeFromTop (20));
    area.removeFromTop (10);
    colourLabel.setBounds (area.removeFromTop (20));
    area.removeFromTop (4);
    colourSelector.setBounds (area.removeFromTop (20));
    area.removeFromTop (5);

    // The rows above take 103 pixels and the margins 20, so the buttons reach their full height of
    // 30 from a dialog height of 153. At 140 they get 17.
    auto row = area.removeFromBottom (juce::jmin (30, area.getHeight()));
    const auto buttonWidth = getButtonWidth (getWidth());
    saveButton.setBounds (row.removeFromRight (buttonWidth));
    // Only row was cut, so area still has the full inner width. At a dialog width of 245 that
    // leaves 225 - 80 - 5 = 140, enough for 80; in a very narrow dialog the lower limit prevents a
    // negative width.
    cancelButton.setBounds (row.getX(), row.getY(), juce::jlimit (0, buttonWidth, area.getWidth() - buttonWidth - 5),
                            row.getHeight());
}
