#pragma once

#include <ui/ui_model_base.h>

#include <atomic>
#include <string>
#include <vector>

/**
    The model of the instrument's editor window itself: the root of every user-interface
    description (the root "window" node, read as a control of the type "windowproxy"), reached by
    scripts as an object of the class "Window" through the model tree or getControlById, never
    constructed by them.

    It carries the window's base size (640 x 480 unless told), its interface scale (the editor
    shows at base size x scale, its children scaled by it) and the lower and upper limits of that
    scale for the editor's resize corner (both 1: a fixed size, no corner), besides the common
    model properties. It makes no control: the plug-in editor attaches itself to it, takes its
    size, scale, alpha and focus flags, and writes the scale back after the user resized it
    (setUiScale), which passes it on to a bound "ui_scale" and to the script's "uiScale" callback.

    Values are stored as the script or the description gives them, without a range test: a scale
    outside the limits, zero, negative or not finite is stored; the editor decides what it can
    show.

    Threads: the script thread writes the fields through the accessors and the readers, the
    message thread through setUiScale; all five are atomics that the editor reads when its posted
    notification runs. The notification and the "uiScale" call are posted under the model base's
    lifetime rule, so they do nothing once the model is gone.
*/
class WindowProxyModel : public UiModelBase
{
public:
    /** The attached editor's link: told on the message thread whenever the window's values may
        have changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The window's values may have changed: the editor reads them all again. */
        virtual void windowChanged() = 0;

        /** The script's description is replacing this window: the editor lets go of the model
            and deletes the controls below it while the models still live. */
        virtual void windowModelGoing() = 0;
    };

    /** What shows an isolate's window (the plug-in editor): told on the message thread when the
        script's description gave the isolate a window model, so that an open editor shows it. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** The script may have a window model the host does not show yet. */
        virtual void windowModelReplaced() = 0;

        /** The isolate's user interface is being torn down: the host lets go of the window it
            shows while the models still live. */
        virtual void windowModelsGoing() = 0;
    };

    /** Makes a window model from a "Window" constructor's description ("type" and "id"), with
        the default size, scale and limits and, outside the play edition, both keyboard-focus
        flags set. Script thread. */
    WindowProxyModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    //==============================================================================
    /** Builds the script class "Window" for the isolate (accessors "width", "height", "uiScale",
        "uiScaleMin", "uiScaleMax" and the common interface), replacing one built before. Script
        thread. */
    static void initClass (v8::Isolate* isolate);

    /** Forgets the isolate's "Window" constructor. As the isolate's user interface is torn down,
        the isolate's host lets go of its window first (waited for as releaseFromEditor waits).
        Script thread. */
    static void releaseClass (v8::Isolate* isolate);

    /** The factory of the "windowproxy" type: constructs a "Window" with the node's type and id,
        reads the node into it and gives it; null when no window came out, which is also the case
        for an id that another model holds (the wrapper keeps that error for the loader's caller).
        Script thread, inside a handle scope with the context entered. */
    static UiModelBase* createFromYaml (v8::Isolate* isolate, const YAML::Node& node);

    //==============================================================================
    /** Reads "width" and "height" (a scalar that is wholly a decimal 32-bit integer, else the
        current value stays), "ui_scale", "ui_scale_min" and "ui_scale_max" (numbers as YAML reads
        them, else the current value stays), then the common properties and the bindings.
        @returns true when every step succeeded */
    bool readFromYaml (const YAML::Node& node);

    /** Binds all five of "width", "height", "ui_scale", "ui_scale_min" and "ui_scale_max" when
        the description bound any of them; a change of a bound value re-reads all five.
        @returns true */
    bool readBindings (const BoundKeys& boundKeys);

    /** Re-reads the five values from the property table (the current values as defaults) and
        tells the editor. */
    void onBoundValuesChanged();

    //==============================================================================
    int getWidth() const noexcept { return width.load(); }
    int getHeight() const noexcept { return height.load(); }
    double getUiScale() const noexcept { return uiScale.load(); }
    double getUiScaleMin() const noexcept { return uiScaleMin.load(); }
    double getUiScaleMax() const noexcept { return uiScaleMax.load(); }

    /** The scale the user gave the window by resizing it: stores it, and posts to the script
        thread the write through a bound "ui_scale" and the script's "uiScale" callback, which
        gets the scale the model holds when it runs. The editor's own resizing never calls it.
        Message thread. */
    void setUiScale (double newScale);

    /** Posts a call of the listener's windowChanged to the message thread: one per call, also
        from the message thread, never merged; it reads the values when it runs and does nothing
        without a listener then, or once the model is gone. Any thread. */
    void notifyWindowChanged();

    //==============================================================================
    /** Stores the attached editor's link, or clears it with null. Message thread. */
    void setWindowListener (Listener* newListener) noexcept { windowListener = newListener; }
    Listener* getWindowListener() const noexcept { return windowListener.load(); }

    /** Shows or hides the window model: the editor makes it visible while it is attached. */
    void setShownInEditor (bool shouldBeShown) noexcept { visible = shouldBeShown; }

    /** The component the editor recorded as the window's control (setControl), or null: the
        window makes none. */
    juce::Component* createControl() override { return getControl(); }

    //==============================================================================
    /** Makes host the host of the isolate's windows (the editor opened last). Message thread. */
    static void setHost (v8::Isolate* isolate, Host& host);

    /** Forgets host, when it is the isolate's host. Message thread. */
    static void removeHost (v8::Isolate* isolate, Host& host);

    /** Before the loader replaces the isolate's window model: an editor attached to the old one
        lets go of it on the message thread, which the call waits for in 5 ms slices up to 251 ms.
        When that time passes, the old window's script object is kept until the script
        environment goes, so that its models outlive the controls the editor still shows.
        Nothing happens for a model that is no window or has no editor. Script thread. */
    static void releaseFromEditor (UiModelBase* oldWindow);

    /** After the loader gave the isolate a window model: posts the host's windowModelReplaced to
        the message thread. Any thread. */
    static void announceToHost (v8::Isolate* isolate);

    //==============================================================================
    static constexpr int defaultWidth = 640;
    static constexpr int defaultHeight = 480;

private:
    static void constructorCallback (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    std::atomic<int> width{defaultWidth};
    std::atomic<int> height{defaultHeight};
    std::atomic<double> uiScale{1.0};
    std::atomic<double> uiScaleMin{1.0};
    std::atomic<double> uiScaleMax{1.0};
    std::atomic<Listener*> windowListener{nullptr};

    JUCE_DECLARE_NON_COPYABLE (WindowProxyModel)
};
