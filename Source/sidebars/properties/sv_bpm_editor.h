#pragma once

#include <database/cloud_item.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

//==============================================================================
/**
    The tempo row of the properties sidebar's audio attributes: "BPM" with the tempo of the
    selected items, one number or the lowest and highest as a range, and an entry field that
    opens on a click.

    Return accepts a typed tempo of at least 10 and below 1000 (its leading number; other text
    reads as 0) and hands it to onBpmEntered, which edits the items; anything else is dropped.
    Escape and every new set of items close the field and drop what was typed; losing the focus
    leaves it open.

    Message thread only.
*/
class BpmComponent : public juce::Component, private juce::TextEditor::Listener
{
public:
    BpmComponent();
    ~BpmComponent() override;

    /** Stores the items and shows their tempo, read from the library here; closes the entry
        field.
    */
    void setItems (std::vector<CloudItem> newItems);

    /** Stores the items and shows the tempos given, one per item, already read elsewhere (the
        sidebar reads them on its loading thread); closes the entry field.
    */
    void setItems (std::vector<CloudItem> newItems, std::vector<double> tempos);

    const std::vector<CloudItem>& getItems() const noexcept { return items; }

    /** "-" without items, else the tempo or tempo range. */
    const juce::String& getValueText() const noexcept { return valueText; }

    /** The entry field (a hidden child until the row is clicked). */
    juce::TextEditor& getEditor() noexcept { return editor; }

    /** Called with an accepted tempo. */
    std::function<void (double)> onBpmEntered;

    /** The row's text for a set of tempos: "-" for none, else the lowest, or "L - H" when they
        differ. Values are taken in single precision and written with at most 6 significant
        digits; values that are not finite are left out.
    */
    static juce::String formatTempoRange (const std::vector<double>& tempos);

    /** True for a tempo the row accepts: 10 <= bpm < 1000. */
    static bool isAcceptedTempo (double bpm) noexcept { return bpm >= 10.0 && bpm < 1000.0; }

    /** Accepts what the entry field holds, as the return key does. */
    void acceptEnteredText();

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseDown (const juce::MouseEvent& event) override;

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void closeEditor();
    void refresh();

    std::vector<CloudItem> items;
    std::vector<double> itemTempos;
    juce::String valueText;
    juce::TextEditor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BpmComponent)
};
