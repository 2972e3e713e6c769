#pragma once

#include <controls/control_model.h>

#include <ui/clickable.h>
#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/has_font.h>
#include <ui/has_margin.h>
#include <ui/keyable.h>
#include <ui/ui_model_base.h>
#include <ui/ui_property.h>

#include <atomic>
#include <mutex>
#include <string>

/**
    The model of a label ("label" in the description, the script class "Label"): one line of
    text, either a plain text or, when "value&" or "text&" binds the text, the label's format
    with the bound value put in for its placeholders (expandLabelFormat).

    Which of the two a label is, is settled once, as its description's bindings are registered:
    a later script write of "text" to a formatted label changes the property but not what it
    shows. A formatted label whose binding could not be made still shows its format, with the
    values of an entry without value (-1.00 for "$.2VALUE", nothing for "$VALUE").

    Own properties: "text" (also read as "value" from the description, which wins), "format"
    ("$VALUE" unless told) and "stretch_text" / "stretchText" (the text may be squeezed
    horizontally to fit). Every one of them can be bound.

    Threads: the script thread and binding deliveries write the texts (under a lock) and the
    flag; the message thread reads them when a notification reaches the control. A burst of
    changes brings the control one refresh of each kind (one pending flag each); the play
    edition posts one refresh per change instead, also from the message thread.
*/
class JSLabelModel : public UiModelBase,
                     public HasBounds<JSLabelModel>,
                     public HasBackground<JSLabelModel>,
                     public HasMargin<JSLabelModel>,
                     public HasFont<JSLabelModel>,
                     public Clickable<JSLabelModel>,
                     public Keyable<JSLabelModel>
{
public:
    /** The control's side: told on the message thread that the shown text or the stretch flag
        may have changed; it reads the model's current values then. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Shows the text again (shownText). */
        virtual void refreshText() = 0;

        /** Applies the stretch flag, then shows the text again. */
        virtual void applyStretchText() = 0;
    };

    /** A plain label without text, with the format "$VALUE" and no stretching; the bounds start
        at 0, 0, 20, 20. Script thread. */
    JSLabelModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    //==============================================================================
    /** The accessors "text", "format" and "stretchText". Script thread. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** Reads "text", "value" (both into the text, so "value" wins), "format" and "stretch_text"
        (a YAML boolean; anything else keeps the flag), binds the "&" keys, runs the base's and the
        mixins' readers, stopping at the first that fails, and registers the label's bindings.
        @returns whether every step succeeded. Script thread. */
    bool readFromYaml (const YAML::Node& node);

    /** The same from the options of OndrelEngine.UI.Label: own "text" and "value" (as texts),
        "format" (as text) and "stretchText" (its truthiness); every step runs. Script thread. */
    void readFromJs (v8::Local<v8::Object> options);

    juce::Component* createControl() override;

    //==============================================================================
    std::string getText() const;
    std::string getFormat() const;
    bool getStretchText() const noexcept { return stretchText.load(); }

    /** Store the value and bring the change to the control: the text refreshes the shown text,
        the format and the flag apply the flag and refresh the text. Any thread. */
    void setText (std::string newText);
    void setFormat (std::string newFormat);
    void setStretchText (bool shouldStretch);

    /** Whether the label shows its format (its text is bound) rather than its text. */
    bool isFormatted() const noexcept { return valueSource.load() != nullptr; }

    /** The entry that feeds the format, or null for a plain label. */
    const UiProperty* getValueSource() const noexcept { return valueSource.load(); }

    /** What the label shows now: the text for a plain label, else the format with the value
        source's current value put in. Any thread that may read the value source. */
    std::string shownText() const;

    //==============================================================================
    /** Bring JSLabelModel::Listener::refreshText and applyStretchText to the control (see the
        class comment for the threads). Any thread. */
    void updateControlText();
    void updateStretchText();

    Listener* getLabelListener() const noexcept { return labelListener.load(); }
    void setLabelListener (Listener* newListener) noexcept { labelListener = newListener; }

private:
    /** The label's own bindings: the format group, and the text group that also makes the label
        formatted. @returns true */
    bool registerBindings (const BoundKeys& boundKeys);

    /** Stores the text without telling the control (the readers, before any control exists). */
    void setTextQuietly (std::string newText);

    /** Reads the text group ("text", then "value") from the property table, then refreshes. */
    void reloadText();

    /** Reads the format group ("format", "stretch_text"), then applies the flag. */
    void reloadFormat();

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    /** Guards text and format. */
    mutable std::mutex textLock;
    std::string text;
    std::string format{"$VALUE"};
    std::atomic<bool> stretchText{false};

    /** An entry of the property table (whose entries never move), or unboundSource; set while the
        description is read, before any control exists. */
    std::atomic<const UiProperty*> valueSource{nullptr};
    const UiProperty unboundSource;

    std::atomic<Listener*> labelListener{nullptr};
    ControlPattern::CoalescedNotification textUpdate, stretchUpdate;
};
