#pragma once

#include <svsdk/sv_tag.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    Filters what goes into a tag name editor: quotes and colons are dropped and the name never
    grows beyond 32 characters, the text an insertion replaces not counted.
*/
class TagInputRestrictions : public juce::TextEditor::InputFilter
{
public:
    static constexpr int maxNameLength = 32;

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;
};

//==============================================================================
/**
    The small panel in which the user names a tag and picks its colour, when creating a tag and
    when changing one: "Name" with its editor, "Colour" with eight colour buttons, "SAVE" and
    "CANCEL".

    SAVE is enabled only for a trimmed name of at least 3 characters that no other tag of the
    catalogue has, ignoring case (the tag's own name stays acceptable while renaming). SAVE calls
    onSave once with the record, its name and colour replaced; CANCEL asks the owner to close the
    panel. Return, Escape and focus loss do nothing. Message thread only.
*/
class TagEditMiniDialog : public juce::Component, private juce::Button::Listener, private juce::TextEditor::Listener
{
public:
    /** The view that shows the panel and closes it again. */
    struct Owner
    {
        virtual ~Owner() = default;

        /** Closes (and deletes) the panel. */
        virtual void closeEditDialog() = 0;

        /** The catalogue whose names a new name must not repeat; may be null. */
        virtual svsdk::TagManager* getTagCatalogue() = 0;
    };

    //==============================================================================
    /** The eight colour choices, in palette order, of which one at most is selected. */
    class TagColourSelector : public juce::Component
    {
    public:
        /** One palette entry: its colour, filling the button while selected and inset by 3 px
            otherwise, slightly transparent while the pointer is over it.
        */
        class ColourButton : public juce::Button
        {
        public:
            explicit ColourButton (int paletteIndex);

            int getPaletteIndex() const noexcept { return index; }

            /** @internal */
            void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

        private:
            const int index;
        };

        TagColourSelector();

        /** Selects the button of this palette index, and none for an index outside the palette;
            tells nobody.
        */
        void selectPaletteIndex (int paletteIndex);

        /** The colour number of the first selected button, 0xffff69b4 when none is. */
        juce::uint32 getSelectedColourNumber() const;

        ColourButton* getButton (int paletteIndex) const { return buttons[paletteIndex]; }

        /** @internal */
        void resized() override;

    private:
        juce::OwnedArray<ColourButton> buttons;
    };

    //==============================================================================
    TagEditMiniDialog (Owner& owner, const svsdk::SvTag& record);
    ~TagEditMiniDialog() override;

    /** Called once with the edited record when SAVE is clicked. */
    std::function<void (const svsdk::SvTag&)> onSave;

    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    TagColourSelector& getColourSelector() noexcept { return colourSelector; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::Label& getColourLabel() noexcept { return colourLabel; }

    /** The width of the two buttons for a panel of this width. */
    static int getButtonWidth (int dialogWidth);

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}
    void textEditorFocusLost (juce::TextEditor&) override {}

    juce::String getTrimmedName() const;
    bool isNameAcceptable (const juce::String& name) const;

    Owner& owner;
    svsdk::SvTag record;
    juce::Label nameLabel{{}, "Name"}, colourLabel{{}, "Colour"};
    juce::TextEditor nameEditor;
    TagColourSelector colourSelector;
    juce::TextButton saveButton{"SAVE"}, cancelButton{"CANCEL"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagEditMiniDialog)
};
