#pragma once

#include <controls/js_tag_control.h>
#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/has_font.h>
#include <ui/js_tag_model.h>
#include <ui/ui_model_base.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

//==============================================================================
/**
    The model of a tag editor (YAML type "tag_editor", script class "TagEditor"): a list of short
    texts shown as tags that flow left to right and wrap onto new rows, of which the user's clicks
    keep at most one selected. With "editable" every tag carries an "X" button.

    The editor never changes its lists itself: a click on a tag posts the tag's index to the
    script binding named by "action" (for a selection and a deselection alike), a click on "X"
    posts it to "removeAction" ("remove_action"), and the script answers by setting "tags" and
    "value" (the indices shown selected). The tag style is JSTagModel's.

    Threads: the script thread writes the lists and names (accessors, readers), binding callbacks
    write them on whatever thread delivers the change, and the message thread reads them while it
    builds and selects the tags. They sit behind one lock and are handed out as copies. The tag
    font is the control's, on the message thread only.
*/
class JSTagEditorModel : public UiModelBase,
                         public HasBounds<JSTagEditorModel>,
                         public HasBackground<JSTagEditorModel>,
                         public HasFont<JSTagEditorModel>,
                         public JSTagModel<JSTagEditorModel>
{
public:
    /** How the model reaches its control. */
    using Listener = JSTagModelListener;

    /** The script class's constructor callback makes it: the defaults and the tag style's
        objects. Script thread. */
    JSTagEditorModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    juce::Component* createControl() override;

    //==============================================================================
    /** The tag style's `tag` and the own accessors "tags", "value", "action", "removeAction",
        "editable". Script thread. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);
    static void forgetOwnTemplates (v8::Isolate* isolate);

    /** Reads "tags", "value", "action", "remove_action", "editable", then the "&" keys, the base,
        bounds, background, font and tag style readers and the bindings, stopping at the first
        step that fails. */
    bool readFromYaml (const YAML::Node& node);

    /** The same from an options object's own properties ("tags" and "value" only as arrays,
        "removeAction"); every step runs. Tells the control nothing. */
    void readFromJs (v8::Local<v8::Object> options);

    /** The groups whose "&" keys the set holds: "value"; "tags" with "editable"; "action" with
        "remove_action". @returns true */
    bool registerBindings (const BoundKeys& boundKeys);

    //==============================================================================
    // Copies for the control. Any thread.

    std::vector<std::string> getTags() const;
    std::vector<double> getValue() const;
    std::string getAction() const;
    std::string getRemoveAction() const;
    bool isEditable() const;

    //==============================================================================
    /** Each brings the change to the control: at once on the message thread, else posted
        (always posted in the play edition). */
    void notifyValueChanged();
    void notifyTagsChanged();

    /** Posts the index to the script binding named by the action, or by the remove action;
        nothing for an empty name. Any thread. */
    void postTagClicked (int index);
    void postRemoveClicked (int index);

    //==============================================================================
    /** The font of the tags, which the control keeps from the font mixin. Message thread. */
    const juce::Font& getTagFont() const noexcept { return tagFont; }
    void setTagFont (const juce::Font& font) { tagFont = font; }

    Listener* getTagEditorListener() const noexcept { return tagEditorListener.load(); }
    void setTagEditorListener (Listener* newListener) noexcept { tagEditorListener = newListener; }

private:
    void readTags();
    void readActions();
    void readValue();

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    /** Guards tags, value, action, removeAction and editable: see the class comment. */
    mutable std::mutex listsLock;
    std::vector<std::string> tags;
    std::vector<double> value;
    std::string action;
    std::string removeAction;
    bool editable = false;

    /** Message thread only. */
    juce::Font tagFont;
    std::atomic<Listener*> tagEditorListener{nullptr};

    JUCE_DECLARE_NON_COPYABLE (JSTagEditorModel)
};
