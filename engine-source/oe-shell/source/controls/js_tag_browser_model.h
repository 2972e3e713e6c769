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
    The model of a tag browser (YAML type "tag_browser", script class "TagBrowser"): tags in
    columns filled top to bottom, grouped under header tags, of which the user selects any number.

    A tag text "Group|Tag" puts the tag into a group: the first text of each new group gives the
    group's header tag (its own tag name is not shown), the following texts of that group their
    tags. Opening each group with "Group|" alone keeps one tag per text, so that tag indices are
    indices into "tags".

    The selection is the model's: "value" holds the indices of the tags the user switched on, in
    the order of the clicks (a switch off removes the first occurrence). Each change by the user
    is written through the "value" entry of the property table (a plain entry stores the list, a
    script binding receives it, an instrument value takes the picks: one value the newest, a value
    of several elements one pick an element, UiContext::setParameterValues) and posted to the
    script's "value" callback as an array of numbers. Read back from an instrument value, the
    elements that hold no pick (-1) are left out.

    Threads: the script thread and binding callbacks write the lists, the message thread reads
    them and changes the value on a click. They sit behind one lock and are handed out as copies;
    a click changes the value under the lock, so a script's write and a click never interleave.
*/
class JSTagBrowserModel : public UiModelBase,
                          public HasBounds<JSTagBrowserModel>,
                          public HasBackground<JSTagBrowserModel>,
                          public HasFont<JSTagBrowserModel>,
                          public JSTagModel<JSTagBrowserModel>
{
public:
    /** How the model reaches its control. */
    using Listener = JSTagModelListener;

    /** The script class's constructor callback makes it: the defaults and the tag style's
        objects. Script thread. */
    JSTagBrowserModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    juce::Component* createControl() override;

    //==============================================================================
    /** The tag style's `tag` and the own accessors "tags" and "value". Script thread. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);
    static void forgetOwnTemplates (v8::Isolate* isolate);

    /** Reads "tags" and "value", then the "&" keys, the base, bounds, background, font and tag
        style readers and the bindings, stopping at the first step that fails. */
    bool readFromYaml (const YAML::Node& node);

    /** The same from an options object's own properties (the lists only as arrays); every step
        runs. */
    void readFromJs (v8::Local<v8::Object> options);

    /** "value" and "tags", each bound when its "&" key is in the set. @returns true */
    bool registerBindings (const BoundKeys& boundKeys);

    //==============================================================================
    std::vector<std::string> getTags() const;
    std::vector<double> getValue() const;

    /** The user switched the tag at the index on (appended to the value) or off (its first
        occurrence removed); then the value is written through and posted (postValue). Message
        thread. */
    void toggleTag (int index, bool isNowActive);

    /** Writes the value into the property table's "value" entry, when the table has one, with
        the list setter, then posts the "value" callback with the list. Any thread. */
    void postValue();

    void notifyValueChanged();
    void notifyTagsChanged();

    /** The font of the tags, which the control keeps from the font mixin. Message thread. */
    const juce::Font& getTagFont() const noexcept { return tagFont; }
    void setTagFont (const juce::Font& font) { tagFont = font; }

    Listener* getTagBrowserListener() const noexcept { return tagBrowserListener.load(); }
    void setTagBrowserListener (Listener* newListener) noexcept { tagBrowserListener = newListener; }

private:
    void readTags();
    void readValue();
    void writeAndPost (std::vector<double> list);

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    /** Guards tags and value: see the class comment. */
    mutable std::mutex listsLock;
    std::vector<std::string> tags;
    std::vector<double> value;

    /** Message thread only. */
    juce::Font tagFont;
    std::atomic<Listener*> tagBrowserListener{nullptr};

    JUCE_DECLARE_NON_COPYABLE (JSTagBrowserModel)
};
