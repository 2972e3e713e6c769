#pragma once

#include <controls/control_model.h>

#include <ui/clickable.h>
#include <ui/has_bounds.h>
#include <ui/ui_model_base.h>

#include <mutex>
#include <string>

/**
    The model of a drag target ("drag_target" in the description, the script class "DragTarget"):
    an invisible rectangle that accepts drags from drag containers of its group and hands the
    container's content text to the script.

    Own properties (YAML key / script name, both bindable with "&"): "drag_group" / `dragGroup`
    ("default"; a drag is accepted only when its group text equals it byte for byte) and
    "on_drop" / `onDrop` (the name of the script binding that receives the content; empty for
    none). Script callback: "drop" with the content, after the binding.

    Threads: the script thread and binding deliveries write the two texts, the control reads them
    on the message thread at each drag; they sit behind a lock and are handed out as copies.
*/
class JSDragTargetModel : public UiModelBase,
                          public HasBounds<JSDragTargetModel>,
                          public Clickable<JSDragTargetModel>
{
public:
    /** A target of the group "default" without binding, 20 x 20 at the origin. */
    JSDragTargetModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse);

    //==============================================================================
    /** The accessors "dragGroup" and "onDrop" (any value, as its text). Script thread. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** "drag_group" and "on_drop" from scalars (anything else keeps the text), then the property
        table, the base, the bounds, the clicks and the bindings; the first step that fails ends
        the reading. */
    bool readFromYaml (const YAML::Node& node);

    /** The options' own "dragGroup" and "onDrop" as texts, then every common step and the
        bindings. Script thread. */
    void readFromJs (v8::Local<v8::Object> options);

    /** Both texts as one group when "drag_group&" or "on_drop&" is bound. @returns true */
    bool registerBindings (const BoundKeys& boundKeys);

    juce::Component* createControl() override;

    //==============================================================================
    std::string getDragGroup() const;
    std::string getOnDrop() const;

    /** Whether a drag with that group text is one for this target. Any thread. */
    bool acceptsGroup (const std::string& group) const { return group == getDragGroup(); }

    /** A drop of a container's content: the text to the binding named by "on_drop" (none when
        empty), then to the "drop" callback. Message thread; both are queued in that order. */
    void dropped (const std::string& content);

private:
    void reloadTexts();

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    /** Guards the texts. */
    mutable std::mutex textLock;
    std::string dragGroup{"default"};
    std::string onDrop;
};
