#pragma once

#include <atomic>

#include "sv_typeahead_tag_editor.h"

#include <browser/sv_system_context.h>
#include <foundation/sv_message_manager.h>
#include <searchbox/sv_tag_chip.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/sv_tag_state_holder.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

//==============================================================================
/**
    Edits the tags of one tag category for whatever a tag state holder stands for (the selected
    items of the properties sidebar, say).

    It shows the category's tags that the holder marks as chips with a close button (state 1,
    every item has the tag, coloured; state 2, some have it, faded) and a typeahead box
    ("add tag...") that completes from the names of the category's tags. Return adds the tag
    whose name matches the text, letter case ignored, with state 1, and tells the holder's
    listeners, which apply it; a chip's close button removes its tag from the holder. The create
    row of the completion list makes a new tag below the category (or below the creation parent)
    through the selector's own undo manager and applies it at once.

    The holder's changes rebuild the chips, the catalogue's changes the name lists. Message
    thread only; the holder, the look-and-feel and the services' catalogue and bus must outlive
    the selector.
*/
class SamplePropertiesTagSelector2 : public juce::Component,
                                     public juce::TextEditor::Listener,
                                     public juce::KeyListener,
                                     public juce::AsyncUpdater,
                                     public svsdk::TagStateHolder::Listener,
                                     public svsdk::TagManager::Listener,
                                     public svsdk::TagComponentWithCloseButton::Listener
{
public:
    //==============================================================================
    /** A painted plus sign that lets the mouse through. */
    class PlusSign : public juce::Component
    {
    public:
        PlusSign();
        /** @internal */
        void paint (juce::Graphics& g) override;
    };

    //==============================================================================
    /**
        @param services         the catalogue, the message bus and the server sync queue
        @param lookAndFeel      chip widths, names, order and drawing
        @param holder           tag uuid -> state; nonzero states are shown
        @param category         the tag category covered: chips and names of it and below
        @param creationParent   the parent of new tags; the null uuid means the category
    */
    SamplePropertiesTagSelector2 (const SystemContext& services, svsdk::TagLookAndFeel& lookAndFeel,
                                  svsdk::TagStateHolder& holder, const juce::Uuid& category,
                                  const juce::Uuid& creationParent);
    ~SamplePropertiesTagSelector2() override;

    //==============================================================================
    /** Places the chips, the plus sign and the editor for a width; returns the height needed. */
    int layoutTags (int width);

    /** Makes a tag of this name below the creation parent, unless the name is taken (letter case
        ignored) or the parent is the root or the system location: those are only logged. The
        name is trimmed first; a blank name makes nothing.
    */
    void createTag (const juce::String& name);

    /** Whether the backward delete key in an empty editor removes the last chip (off at first). */
    void setDeleteKeyRemovesTags (bool shouldRemove) noexcept { deleteKeyRemovesTags = shouldRemove; }

    /** Shows the plus sign while the editor is hidden; the row under the pointer sets it. */
    void setShowPlusSign (bool shouldShow);
    bool isShowingPlusSign() const noexcept { return plusSignEnabled; }

    /** Creates (or replaces) the typeahead editor, hidden. */
    void createEditor();

    /** Shows the editor and gives it the keyboard focus, creating it when there is none. */
    void showEditor();

    //==============================================================================
    ZTypeaheadEditor* getEditor() const noexcept { return editor.get(); }
    const juce::OwnedArray<svsdk::TagComponentWithCloseButton>& getChips() const noexcept { return chips; }
    PlusSign& getPlusSign() noexcept { return plusSign; }
    const juce::StringArray& getAllNames() const noexcept { return allNames; }
    const juce::StringArray& getOfferedNames() const noexcept { return offeredNames; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    const juce::Uuid& getCategory() const noexcept { return category; }

    static constexpr int chipHeight = 20;
    static constexpr int gap = 4;
    static constexpr int popupWidth = 250;

    /** The parents below which no tag may be made. */
    static const juce::Uuid rootTag, systemCategory;

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void handleAsyncUpdate() override;
    /** @internal */
    void textEditorTextChanged (juce::TextEditor&) override;
    /** @internal */
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    /** @internal */
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    /** @internal */
    void textEditorFocusLost (juce::TextEditor&) override;
    /** @internal */
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    /** @internal */
    void tagStatesChanged() override;
    /** Any thread (an undone update calls it on the undo thread): the names are rebuilt on the
        message thread.
    */
    void tagsChanged() override;
    /** @internal */
    void tagCloseButtonClicked (svsdk::TagComponentWithCloseButton* chip) override;

private:
    void rebuildNames();
    void addTag (const juce::Uuid& tag, int state);
    void removeChip (svsdk::TagComponentWithCloseButton* chip);
    void setPrompt();
    void setHeightFromLayout();
    void paintRow (juce::Graphics& g, int width, int height, const juce::String& row, bool highlighted);
    void addNameOfNewTag (const juce::String& name, const juce::Uuid& tag);
    bool isNameTaken (const juce::String& name) const;

    const SystemContext services;
    svsdk::TagLookAndFeel& tagLookAndFeel;
    svsdk::TagStateHolder& holder;
    const juce::Uuid category, creationParent;
    bool deleteKeyRemovesTags = false;
    juce::OwnedArray<svsdk::TagComponentWithCloseButton> chips;
    std::unique_ptr<ZTypeaheadEditor> editor;
    juce::StringArray allNames, offeredNames;
    std::map<juce::String, juce::Uuid> nameIndex;
    PlusSign plusSign;
    bool plusSignEnabled = false;
    juce::UndoManager undoManager;
    std::unique_ptr<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> coloursChangedHandler;

    std::atomic<bool> namesOutOfDate{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePropertiesTagSelector2)
};
