#pragma once

#include <controls/text_box_input_filter.h>

#include <ui/clickable.h>
#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/has_font.h>
#include <ui/has_margin.h>
#include <ui/keyable.h>
#include <ui/ui_model_base.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

//==============================================================================
/**
    The model of a text box (YAML type "text_box", script class "TextBox"): an editable field,
    single or multi-line, optionally read-only or masked with a password character, restricted
    to whole or decimal numbers within a range, with a placeholder, a unit and its own colours
    for the placeholder, the selection and the caret.

    The script reads and writes every property (camel case: "placeholderColor", "maxLength",
    "acceptedDataType" …); the description uses snake case, except "maxLength", and a script's
    options object names the placeholder colour "placeHolderColor". Every property but the two
    actions binds with a trailing "&"; the bound "text" is two-way: what the user types is
    written to the bound value.

    Events for the script, each with the box's text: "text" on every change of the text by the
    user or by a "text&" binding (not by the script's own writes), "enterPressed" and
    "focusLost". On Enter and on focus loss the text also goes, as the type's value, to the
    trigger function named by textChangedAction.

    Threads: the script thread writes the values (accessors, readers), binding callbacks write
    them on whatever thread delivers the change, and the message thread writes the text the user
    types and reads everything while it draws and filters. All own values therefore sit behind
    one lock and are handed out as copies; the control reaches them only through getValues().
*/
class JSTextBoxModel : public UiModelBase,
                       public HasBounds<JSTextBoxModel>,
                       public HasBackground<JSTextBoxModel>,
                       public HasMargin<JSTextBoxModel>,
                       public HasFont<JSTextBoxModel>,
                       public Clickable<JSTextBoxModel>,
                       public Keyable<JSTextBoxModel>
{
public:
    /** The model's own values, as the description names them. */
    struct Values
    {
        std::string text;
        std::string placeholder;
        std::string unit;
        std::string placeholderColor = "FFAAAAAA";
        std::string highlightTextColor = "FFFFFFFF";
        std::string highlightColor = "FF000000";
        std::string caretColor = "FF000000";
        /** Most characters the box takes; 0 or less: no limit. */
        int maxLength = 0;
        /** Masks the text only while it is exactly one character (byte) long. */
        std::string passwordCharacter;
        bool multiLine = false;
        bool readOnly = false;
        TextBoxDataType acceptedDataType = TextBoxDataType::string;
        double minValue = std::numeric_limits<double>::lowest();
        double maxValue = std::numeric_limits<double>::max();
        /** Whether losing the keyboard focus reports the text. */
        bool focusLostUpdate = true;
        int highlightStart = 0;
        int highlightEnd = 0;
        /** Stored and given back only: key presses reach the script through the key mixin. */
        std::string keyDownAction;
        std::string textChangedAction;
    };

    /** How the model reaches its control; every call comes on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Re-reads every value but the text and the selection. */
        virtual void applyProperties() = 0;

        /** Selects start .. max (start, end). */
        virtual void setHighlightedRegion (int start, int end) = 0;

        /** Shows the text without telling anybody of a change. */
        virtual void setTextFromModel (const std::string& text) = 0;
    };

    /** The script class's constructor callback makes it: the defaults, "type" and "id" only.
        Script thread. */
    JSTextBoxModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    juce::Component* createControl() override;

    //==============================================================================
    /** The own accessors, in their order. Script thread. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** Reads the own keys in order, then the "&" keys, the base and the mixins, then the
        bindings. A password character longer than one byte, and a data type other than the four
        names (the empty one keeps the type), raise their error and stop the reading with false,
        keeping what was read before. */
    bool readFromYaml (const YAML::Node& node);

    /** The same from an options object's own properties, where the empty data type is an error
        too; after the own keys every mixin reader runs. */
    void readFromJs (v8::Local<v8::Object> options);

    /** Registers the three groups whose binding keys the set holds: the appearance and rules,
        the highlight range and the text. @returns true */
    bool registerBindings (const BoundKeys& boundKeys);

    //==============================================================================
    /** A copy of the values. Any thread. */
    Values getValues() const;

    /** What the control's input filter needs of the values, for this edition. Any thread. */
    TextBoxFilterRules getFilterRules() const;

    //==============================================================================
    // The user's side (message thread)

    /** The user changed the text: nothing when it is the text held; else it is stored, written to
        the bound "text" and reported as "text". */
    void setTextFromControl (const std::string& newText);

    /** Reports "enterPressed" with the text, then the text's value to textChangedAction. */
    void onEnterPressed (const std::string& currentText);

    /** Reports "focusLost" with the text, then the text's value to textChangedAction. */
    void onFocusLost (const std::string& currentText);

    //==============================================================================
    // The model's side: each brings one change to the control, at once on the message thread
    // (outside the play edition), else posted.

    void updateControl();
    void updateHighlight();
    void updateControlText();

    Listener* getTextBoxListener() const noexcept { return textBoxListener.load(); }
    void setTextBoxListener (Listener* newListener) noexcept { textBoxListener = newListener; }

private:
    template <typename Change> void tellControl (Change change);

    void reloadProperties();
    void reloadHighlight();
    void reloadText();
    void postTypedValue (const std::string& currentText) const;

    /** Reads one own property of the options object; false after an error was raised. */
    bool readOwnJsProperty (v8::Isolate* isolate, const std::string& name, v8::Local<v8::Value> value);

    /** Stores a converted value under its script name; a data type that names none is dropped. */
    void storeJsValue (v8::Isolate* isolate, const std::string& name, v8::Local<v8::Value> value);

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    /** Guards values: see the class comment. */
    mutable std::mutex valuesLock;
    Values values;

    /** The bound "text" entry of the property table, set while the model is read; not owned. */
    std::atomic<UiProperty*> textBinding{nullptr};
    std::atomic<Listener*> textBoxListener{nullptr};

    JUCE_DECLARE_NON_COPYABLE (JSTextBoxModel)
};
