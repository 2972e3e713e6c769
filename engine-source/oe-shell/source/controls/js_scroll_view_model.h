#pragma once

#include <ui/has_bounds.h>
#include <ui/ui_model_base.h>

#include <atomic>
#include <mutex>
#include <string>

//==============================================================================
/**
    The model of a scroll view (YAML type "scroll_view", script class "ScrollView"): a container
    whose child controls sit in a content area as large as its visible children need, seen
    through a view with a vertical and a horizontal scrollbar.

    The scrollbars' colours (a "scrollbar" map of background, track and thumb; the script's
    `scrollbar` object), thickness (0 or less: the look and feel's default) and visibility come
    from the model; a hidden bar still lets the wheel scroll. "ignore_keypress_event" leaves key
    presses to the parents. Each change of the visible area reports the horizontal position,
    x / (content width - view width) and 0 while the content is no wider than the view, to the
    bound "scroll_position&" and to the script's "scrollPosition" callback; the script brings a
    child into view with scrollChildIntoView (index). The play edition has neither the key nor the
    method: its view always handles keys.

    Threads: the script thread writes the settings (accessors, readers), binding callbacks on
    whatever thread delivers a change; the message thread reads them. They sit behind one lock.
*/
class JSScrollViewModel : public UiModelBase, public HasBounds<JSScrollViewModel>
{
public:
    struct Settings
    {
        std::string background;
        std::string track;
        std::string thumb;
        int scrollbarThickness = 8;
        bool hideVerticalScrollbar = false;
        bool hideHorizontalScrollbar = false;
        bool ignoreKeypressEvent = false;
    };

    /** How the model reaches its control; every call comes on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void applySettings() = 0;
        virtual void scrollChildIntoView (int index) = 0;
    };

    JSScrollViewModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    juce::Component* createControl() override;

    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);
    static void forgetOwnTemplates (v8::Isolate* isolate);

    bool readFromYaml (const YAML::Node& node);
    void readFromJs (v8::Local<v8::Object> options);
    bool registerBindings (const BoundKeys& boundKeys);

    Settings getSettings() const;

    /** Brings the settings to the control: at once on the message thread, else posted. */
    void settingsChanged();

    /** Asks the control to bring the child at that index of its content into view. */
    void scrollChildIntoView (int index);

    /** The control's new horizontal position: written to the bound "scroll_position", then
        posted to the script's "scrollPosition". Message thread. */
    void setScrollPosition (double position);

    Listener* getScrollViewListener() const noexcept { return scrollViewListener.load(); }
    void setScrollViewListener (Listener* newListener) noexcept { scrollViewListener = newListener; }

    static constexpr const char* scrollChildError =
        "JSScrollViewModel#scrollChildIntoView expects one arguments of type number.";

private:
    void rereadBoundSettings();
    void storeJsSetting (v8::Isolate* isolate, const std::string& name, v8::Local<v8::Value> value);

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);
    static void getColourAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setColourAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                   const v8::PropertyCallbackInfo<void>& info);
    static void scrollChildIntoViewFromJs (const v8::FunctionCallbackInfo<v8::Value>& info);

    mutable std::mutex settingsLock;
    Settings settings;

    /** The "scroll_position" entry of the property table, when the description has one. */
    std::atomic<UiProperty*> scrollPositionProperty{nullptr};
    std::atomic<Listener*> scrollViewListener{nullptr};
    v8::Global<v8::Object> scrollbarObject;

    JUCE_DECLARE_NON_COPYABLE (JSScrollViewModel)
};
