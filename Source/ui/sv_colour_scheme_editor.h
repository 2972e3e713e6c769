#pragma once

#include "sv_colour_scheme.h"

#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/**
    A floating window in which a designer edits the colour table while the application runs:
    pick an entry, change it with a colour selector and watch every view repaint; flash an entry
    to see where it is used; save the whole table as a scheme file (".sv5colours") and load one.

    The window is independent of every other window: each "Edit colour scheme" makes another one.
    It never deletes itself; its close button calls onCloseButtonPressed, in which the owner
    deletes it. The owner must delete it before the message bus goes, since the editor posts on
    the bus until its last moment (a flash in progress is ended, and announced, when it goes).

    Message thread only.
*/
class SvColourEditor : public juce::DocumentWindow
{
public:
    /** The window's title. */
    static constexpr const char* windowTitle = "Colour Editor";

    /** Makes the window on the desktop, hidden, sized to a new content that posts on the bus.
        The bus must outlive the window.
    */
    explicit SvColourEditor (SimpleMessageManager& bus);

    /** Deletes the content, which puts back an entry it was flashing. */
    ~SvColourEditor() override;

    //==============================================================================
    /** Called when the close button is pressed; the owner deletes the window here. Nothing
        happens without one. The callback may delete this window.
    */
    std::function<void()> onCloseButtonPressed;

    class Content;

    /** The content the window owns. */
    Content& getEditorContent() const noexcept { return *content; }

    /** @internal */
    void closeButtonPressed() override;

private:
    Content* content = nullptr; // owned by the window through setContentOwned()

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvColourEditor)
};

//==============================================================================
/**
    The editor itself: a filtered list of the colour table on the left, a colour selector on the
    right, the buttons "SAVE", "LOAD", "COPY HEX", "IDENTIFY" and "PASTE HEX".

    Editing is live: a change in the selector goes into the selected entry at once, and message 3
    (colours changed) follows 250 ms after the last change, so that dragging in the selector does
    not repaint the whole application on every step.

    Selecting a row flashes its entry hot pink for 250 ms. A flash always ends with the entry's
    real value back, also when two editors flash one entry, when the entry is edited or a scheme
    is loaded during the flash, or when the editor goes mid-flash.
*/
class SvColourEditor::Content : public juce::ListBoxModel,
                                public juce::ChangeListener,
                                public juce::Component,
                                public juce::Button::Listener,
                                public juce::MultiTimer,
                                public juce::TextEditor::Listener
{
public:
    /** Builds the editor at 600 x 640 showing every entry. The bus must outlive it. */
    explicit Content (SimpleMessageManager& bus);

    /** Ends a flash in progress and posts a live update still pending, so that no entry stays
        pink and no edit goes unannounced.
    */
    ~Content() override;

    //==============================================================================
    /** The colour of a flashed entry. */
    static constexpr juce::uint32 flashArgb = 0xffff69b4;

    /** How long a flash lasts, and how long the live update waits after the last change. */
    static constexpr int flashMs = 250, liveUpdateDelayMs = 250;

    /** The timers of juce::MultiTimer. */
    enum TimerIds
    {
        liveUpdateTimer = 1,
        flashTimer = 2
    };

    //==============================================================================
    /**
        A colour selector with 20 swatches kept in a value tree ("swatches" with a "swatch" child
        per index asked for, holding "id" and "colour"), which scheme files carry along.
    */
    class CustomColourSelector : public juce::ColourSelector
    {
    public:
        /** Alpha channel, colour at the top, sliders and colour space; no swatch made yet. */
        CustomColourSelector();
        ~CustomColourSelector() override;

        /** The swatches asked for so far, in the order they were first asked for. */
        juce::ValueTree& getSwatches() const noexcept { return *swatches; }

        /** The "swatch" child with that id, appended (with only its id) when there is none. */
        juce::ValueTree getSwatch (int index) const;

        /** 20. */
        int getNumSwatches() const override;
        /** The swatch's colour; transparent black when it was never set. */
        juce::Colour getSwatchColour (int index) const override;
        /** Stores the colour as lower-case hexadecimal ARGB, without undo. */
        void setSwatchColour (int index, const juce::Colour& newColour) override;

    private:
        // Held on the heap so that the const swatch queries of the selector can add children.
        std::unique_ptr<juce::ValueTree> swatches;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomColourSelector)
    };

    //==============================================================================
    /** Lists every entry whose name contains the search text, ignoring case, in table order.
        The selection stays on the entry it was on, or goes when that entry is filtered out.
    */
    void filterEntries();

    /** The rows shown now. */
    const std::vector<Sv::ColourSchemeEntry>& getVisibleEntries() const noexcept { return visibleEntries; }

    /** Ends a flash in progress (putting its entry back), then flashes the selected entry, if
        any, for flashMs. Posts message 3 at each change of colour.
    */
    void identifySelected();

    /** True while this editor is flashing an entry. */
    bool isFlashing() const { return isTimerRunning (flashTimer); }

    /** True while an edit waits for its message 3. */
    bool isLiveUpdatePending() const { return isTimerRunning (liveUpdateTimer); }

    /** Copies the selector's colour to the clipboard as six upper-case digits RRGGBB. */
    void copyHex();

    /** Sets the selector, and so the selected entry, to the opaque colour whose red, green and
        blue are the low 24 bits of the clipboard's text read as hexadecimal (opaque black for
        text without digits).
    */
    void pasteHex();

    //==============================================================================
    /** Asks for a file (the chooser runs asynchronously) and saves the scheme to it; a failure
        shows the "Error" / "save failed" box. Cancelling does nothing.
    */
    void saveScheme();

    /** Asks for a file (asynchronously) and loads the scheme from it. Cancelling does nothing. */
    void loadScheme();

    /**
        The whole colour table as a scheme: a "sonivault_theme" tree with one property per entry
        in table order (lower-case hexadecimal ARGB without leading zeros), followed by a copy of
        the swatches. A flashed entry is written with its real value, not the pink.
    */
    juce::ValueTree makeSchemeTree() const;

    /** Writes makeSchemeTree() to the file, replacing it. Nothing is shown: saveScheme() tells
        the user about a failure.
    */
    juce::Result saveSchemeToFile (const juce::File& file) const;

    /**
        Reads a scheme file: its swatches replace the selector's, the colours it names take its
        values and the others keep theirs; then message 3 is posted. A missing or malformed file
        changes no colour, silently, but message 3 is still posted.
    */
    void loadSchemeFromFile (const juce::File& file);

    //==============================================================================
    /** The search box, holding the filter text. */
    juce::TextEditor& getSearchBox() noexcept { return searchBox; }

    /** The list of visible entries. */
    juce::ListBox& getListBox() noexcept { return listBox; }

    /** The selector editing the selected entry. */
    CustomColourSelector& getColourSelector() noexcept { return colourSelector; }

    //==============================================================================
    /** @internal */
    int getNumRows() override;
    /** @internal */
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height,
                           bool rowIsSelected) override;
    /** @internal */
    void selectedRowsChanged (int lastRowSelected) override;
    /** @internal */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** @internal */
    void buttonClicked (juce::Button* button) override;
    /** @internal */
    void timerCallback (int timerID) override;
    /** @internal */
    void textEditorTextChanged (juce::TextEditor& editor) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    juce::TextEditor searchBox;
    juce::Colour* identifiedColour = nullptr; // the entry this editor flashes, while it does
    juce::Colour* selectorEntry = nullptr;    // the selected entry, whose colour the selector shows
    juce::FileChooser fileChooser{"Scheme", juce::File(), "*.sv5colours", true};
    juce::ListBox listBox;
    CustomColourSelector colourSelector;
    const std::vector<Sv::ColourSchemeEntry>& colourTable;
    std::vector<Sv::ColourSchemeEntry> visibleEntries;
    SimpleMessageManager& messageBus;
    juce::TextButton saveButton{"SAVE"}, loadButton{"LOAD"}, copyHexButton{"COPY HEX"},
        identifyButton{"IDENTIFY"}, pasteHexButton{"PASTE HEX"};

    // Another editor or a scheme change may recolour the entries this list shows.
    SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>> coloursChangedHandler;

    //==============================================================================
    void endFlash();
    void postColoursChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};

//==============================================================================
/**
    Makes a colour editor posting on the bus and shows it. The caller owns the window, deletes it
    from its onCloseButtonPressed, and must delete it before the bus goes.
*/
std::unique_ptr<SvColourEditor> openColourEditor (SimpleMessageManager& bus);
