#pragma once

#include <ui/can_midi_learn.h>
#include <ui/clickable.h>
#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/has_font.h>
#include <ui/ui_model_base.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

//==============================================================================
/**
    The model of a list box (YAML type "list_box", script class "ListBox"): a scrolling list of
    text rows of which the user selects one.

    The rows are "items" (in a description "value" is a synonym, "items" winning). The selected
    row (-1: none) has no accessor: the script learns it from the events, or binds it with
    "value&", which also makes it MIDI-learnable. Bound to an instrument parameter with step names
    the rows are the step names and the selection the parameter's step; a bound number selects
    the nearest row, halves upward (2.5 → 3, 2.4 → 2, -1 none).

    Events for the script, each with a row: "rowClicked", "rowDoubleClicked", "returnPressed"
    (the last selected row) and "selectionChanged" (only when the row differs from the model's).
    The first three also post the row to the script binding their action names, before the event.

    Threads: the script thread writes the rows and looks (accessors, readers), binding callbacks
    write them on whatever thread delivers the change, and the message thread reads them while it
    paints and writes the selection the user makes. The rows and texts therefore sit behind one
    lock and are handed out as copies; the selected row is an atomic.
*/
class JSListBoxModel : public UiModelBase,
                       public HasBounds<JSListBoxModel>,
                       public HasBackground<JSListBoxModel>,
                       public HasFont<JSListBoxModel>,
                       public Clickable<JSListBoxModel>,
                       public CanMIDILearn<JSListBoxModel>
{
public:
    /** The colours (texts, converted by the control) and the row text's inset. */
    struct Looks
    {
        std::string scrollbarBackground;
        std::string scrollbarTrack;
        std::string scrollbarThumb = "0000FF";
        std::string cellColor = "666666";
        std::string cellColorSelected = "999999";
        std::string textColorSelected = "FFFFFF";
        /** Extra inset of the row text on the left and on the right, in pixels. */
        int horizontalMargin = 0;
    };

    /** The names of the script bindings the events post their row to; empty: none. */
    struct Actions
    {
        std::string rowDoubleClicked;
        std::string returnKey;
        std::string rowClicked;
    };

    /** How the model reaches its control; every call comes on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Re-reads the rows, then selects the row (a negative one deselects all). */
        virtual void valueChanged (int row) = 0;

        /** Re-reads the colours. */
        virtual void applyColours() = 0;
    };

    /** The script class's constructor callback makes it: the defaults, "type" and "id" only.
        Script thread. */
    JSListBoxModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    juce::Component* createControl() override;

    //==============================================================================
    /** The own accessors and the scroll bar object's template. Script thread. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);
    static void forgetOwnTemplates (v8::Isolate* isolate);

    /** Reads the rows ("value", then "items"), the looks, the actions and the scroll bar
        colours (a "scrollbar" map, else the flat "scrollbar." keys), then the "&" keys, the base,
        the mixins and the bindings, stopping at the first step that fails. */
    bool readFromYaml (const YAML::Node& node);

    /** The same from an options object's own properties; every step runs. */
    void readFromJs (v8::Local<v8::Object> options);

    /** Registers the groups whose binding keys the set holds: the looks, the actions, and the
        rows with the selection ("value&" or "items&"). @returns true */
    bool registerBindings (const BoundKeys& boundKeys);

    //==============================================================================
    /** The row a number selects: the nearest whole number, halves upward. */
    static int rowForValue (double value) noexcept;

    //==============================================================================
    // Copies for the control. Any thread.

    std::vector<std::string> getItems() const;
    int getNumItems() const;
    /** The text of a row, nothing for a row the model does not hold. */
    std::optional<std::string> getItem (int row) const;
    Looks getLooks() const;
    Actions getActions() const;
    int getSelectedRow() const noexcept { return selectedRow.load(); }

    //==============================================================================
    // The user's side (message thread)

    /** Posts the row to the row-clicked binding, then "rowClicked". */
    void onRowClicked (int row);
    /** Posts the row to the row-double-clicked binding, then "rowDoubleClicked". */
    void onRowDoubleClicked (int row);
    /** Posts the row to the return-key binding, then "returnPressed". */
    void onReturnPressed (int lastSelectedRow);
    /** Nothing when the row is the model's; else stores it, writes it through the bound value
        and posts "selectionChanged". */
    void onSelectionChanged (int row);

    //==============================================================================
    // The model's side: each brings the change to the control, at once on the message thread
    // (outside the play edition), else posted.

    void updateContent();
    void updateColours();

    Listener* getListBoxListener() const noexcept { return listBoxListener.load(); }
    void setListBoxListener (Listener* newListener) noexcept { listBoxListener = newListener; }

private:
    void refreshBoundColours();
    void refreshBoundActions();
    void refreshBoundValue();

    /** Stores the row when it differs from the model's; whether it did. */
    bool exchangeSelection (int row) noexcept;
    void postAction (const std::string& action, const char* event, int row);

    void setItems (std::vector<std::string> newItems);
    void setLooks (const Looks& newLooks);

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);
    static void getScrollbarAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setScrollbarAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                      const v8::PropertyCallbackInfo<void>& info);

    /** Guards items, looks and actions: see the class comment. */
    mutable std::mutex valuesLock;
    std::vector<std::string> items;
    Looks looks;
    Actions actions;

    std::atomic<int> selectedRow{-1};
    /** The bound "value" entry of the property table, set while the model is read; not owned. */
    std::atomic<UiProperty*> valueProperty{nullptr};
    std::atomic<Listener*> listBoxListener{nullptr};

    /** The script's "scrollbar" object; script thread only. */
    v8::Global<v8::Object> scrollbarObject;

    JUCE_DECLARE_NON_COPYABLE (JSListBoxModel)
};
