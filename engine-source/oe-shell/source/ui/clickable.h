#pragma once

#include <ui/keyable.h>
#include <ui/property_mixin.h>
#include <ui/ui_assets.h>
#include <ui/ui_context.h>
#include <ui/ui_model_base.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

//==============================================================================
/** The names a script receives for the pressed mouse buttons and modifier keys, in this order:
    "left", "middle", "right", "shift", "ctrl", "command", "alt". Where the command key is the
    Ctrl key (Windows, Linux) Ctrl gives both "ctrl" and "command". */
std::vector<std::string> modifierNames (juce::ModifierKeys modifiers);

/** The cursors a description or a script may name ("none", "normal", "IBeam", "pointing hand",
    ...): 19 names, each matched exactly, none giving the parent's cursor. */
const std::map<std::string, juce::MouseCursor::StandardCursorType>& clickCursorTypes();

/** Sets cursor to the cursor of that name and answers true; false, leaving it alone, for a name
    that is not in clickCursorTypes(). */
bool findClickCursor (const std::string& name, juce::MouseCursor& cursor);

/** Draws a click mask: an opaque image of width by height, black where the drawable leaves it
    unpainted, with the drawable fitted into it with its aspect ratio kept and centred. The fit is
    given to this drawing only; the drawable (shared by every user of its asset) keeps its own
    transform. A size of 0 gives an image without pixels. Message thread. */
juce::Image drawClickMask (const juce::Drawable& drawable, int width, int height);

/** The click-mask hit test: baseHit (the toolkit's hit test, which honours the click flags and the
    children) stands when it misses or there is no mask; a point outside the mask is a hit; inside
    it only pixels whose red, green and blue are all 0 are. */
bool clickMaskHitTest (bool baseHit, const juce::Image* mask, int x, int y);

/** Posts to the script thread a call of the model's "on" listener of that name with one script
    array of the texts (nothing when there is none; a throw is reported as an uncaught UI
    exception). Any thread. */
void postEventWithList (UiModelBase& model, const std::string& eventName, std::vector<std::string> texts);

/** The same with one script object that has a property set to true for each text. */
void postEventWithFlags (UiModelBase& model, const std::string& eventName, std::vector<std::string> texts);

/** Posts a call of the script's trigger function name with one script array of the texts, or,
    without texts, without argument, through the model's queue to the script thread: it runs only
    while the model lives, after what the model posted before. Nothing for an empty name or a
    model without UI context. */
void postClickAction (UiModelBase& model, const std::string& name, const std::vector<std::string>* texts);

//==============================================================================
/**
    The click mixin of a control model M: which script functions the control's mouse events call,
    whether the control and its children take clicks, the control's mouse cursor and its click
    mask (an image whose black parts are the clickable area).

    Values (YAML key / script name; the script reads and writes the last six):
    - mouseDownAction "mouse_down_action", modifiedClickAction "modified_click_action",
      doubleClickAction "double_click_action", mouseEnterAction "mouse_enter_action",
      mouseExitAction "mouse_exit_action": names of trigger functions ("object.function"), empty
      for none;
    - interceptsMouseClicks "intercepts_mouse_clicks", allowClicksOnChildren
      "allow_clicks_on_children": the component's click flags, true by default;
    - mouseCursorType "mouse_cursor_type": a name of clickCursorTypes(), "normal" by default;
    - clickMask "click_mask": the asset name of the mask, empty for none.
    "mouseDownAction", "interceptsMouseClicks" and "allowClicksOnChildren" are read from an
    options object only. Values are stored as given; the control converts them.

    Bindings: "intercepts_mouse_clicks&" or "allow_clicks_on_children&" binds both flags,
    "mouse_cursor_type&" the cursor, "click_mask&" the mask; each delivery re-reads its values and
    posts its own message to the control (nothing is merged). Assigning "clickMask" posts the mask
    to the control too; assigning "mouseCursorType" only stores it.

    Mouse events (message thread) become tasks of the script thread: first the trigger function
    named by the matching action, then the model's "on" listener: "mouseDown" and "click" with the
    modifier list, "mouseUp", "doubleClick", "mouseEnter" and "mouseExit" without argument.

    The play edition has no click mask (no key, binding, accessor or hit test); its "mouseUp"
    is never sent, "mouseDown" goes without argument and the "click" listener gets an object of
    flags ({shift: true, ...}).

    The texts are written on the script thread and by the bindings and read on the message
    thread: a lock guards them and every reader takes a copy.
*/
template <typename M> class Clickable
{
public:
    /** What the control does with the mixin's values: applies the click flags, the cursor and
        the click mask. The control derives from it and sets component to itself. Message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void clickFlagsChanged (bool interceptsClicks, bool allowClicksOnChildren)
        {
            component->setInterceptsMouseClicks (interceptsClicks, allowClicksOnChildren);
        }

        virtual void mouseCursorChanged (std::string cursorName)
        {
            juce::MouseCursor cursor;

            if (findClickCursor (cursorName, cursor))
                component->setMouseCursor (cursor);
        }

        /** Draws the mask named by the text at the component's current size; an empty text, or
            one that loads no drawable, leaves the control without mask. */
        virtual void clickMaskChanged (UiAssets* assets, const std::string& clickMask)
        {
            EnhancedDrawable* loaded = nullptr;

            if (!clickMask.empty() && assets != nullptr)
                loaded = EnhancedDrawable::load (*assets, juce::String::fromUTF8 (clickMask.c_str()));

            if (loaded == nullptr || loaded->drawable == nullptr)
            {
                maskImage.reset();
                return;
            }

            maskImage = std::make_unique<juce::Image> (
                drawClickMask (*loaded->drawable, component->getWidth(), component->getHeight()));
        }

        /** The control's hit test: call it from its juce::Component::hitTest override. */
        bool hitTestWithMask (int x, int y) const
        {
            return clickMaskHitTest (component->juce::Component::hitTest (x, y), maskImage.get(), x, y);
        }

        /** The rendered mask, null for none. */
        std::unique_ptr<juce::Image> maskImage;

        /** The control itself. */
        juce::Component* component = nullptr;
    };

    /**
        The control's mouse listener, registered on the control itself: press, release, double
        click, enter and exit go to the send operations. A release without drag also sends
        "click". Each event is sent once even when the handler hears it twice (a control's own
        mouse operation that also fills the handler's slot, a second registration).
    */
    class Handler : public juce::MouseListener
    {
    public:
        void mouseEnter (const juce::MouseEvent& event) override
        {
            if (clickable != nullptr && firstHearing (Kind::enter, event))
                clickable->sendMouseEnter();
        }

        void mouseExit (const juce::MouseEvent& event) override
        {
            if (clickable != nullptr && firstHearing (Kind::exit, event))
                clickable->sendMouseExit();
        }

        void mouseDown (const juce::MouseEvent& event) override
        {
            if (clickable != nullptr && firstHearing (Kind::down, event))
                clickable->sendMouseDown (juce::ModifierKeys::currentModifiers);
        }

        void mouseUp (const juce::MouseEvent& event) override
        {
            if (clickable == nullptr || !firstHearing (Kind::up, event))
                return;

            clickable->sendMouseUp();

            if (!event.mouseWasDraggedSinceMouseDown())
                clickable->sendClick (juce::ModifierKeys::currentModifiers);
        }

        void mouseDoubleClick (const juce::MouseEvent& event) override
        {
            if (clickable != nullptr && firstHearing (Kind::doubleClick, event))
                clickable->sendDoubleClick();
        }

        /** The model's mixin part, set by the control; not owned. */
        Clickable* clickable = nullptr;

    private:
        enum class Kind
        {
            none,
            enter,
            exit,
            down,
            up,
            doubleClick
        };

        /** False for the second hearing of one event: the toolkit hands a component's own
            operation and each listener of it (or of a parent) the same event, from the same
            source, at the same time and screen position. Events of one kind never follow each
            other otherwise: an exit or a release lies between two enters or two presses. */
        bool firstHearing (Kind kind, const juce::MouseEvent& event)
        {
            const auto time = event.eventTime.toMilliseconds();
            const auto source = event.source.getIndex();
            const auto position = event.getScreenPosition();

            if (kind == lastKind && time == lastTime && source == lastSource && position == lastPosition &&
                event.originalComponent == lastComponent)
                return false;

            lastKind = kind;
            lastTime = time;
            lastSource = source;
            lastPosition = position;
            lastComponent = event.originalComponent;
            return true;
        }

        Kind lastKind = Kind::none;
        juce::int64 lastTime = 0;
        int lastSource = -1;
        juce::Point<int> lastPosition;
        const juce::Component* lastComponent = nullptr;
    };

    Clickable() = default;

    //==============================================================================
    /** Adds "modifiedClickAction", "doubleClickAction", "mouseEnterAction", "mouseExitAction",
        "mouseCursorType" and (outside the play edition) "clickMask" to the class's instances.
        Script thread. */
    static void initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** Reads the nine keys (texts from scalars, flags from YAML booleans; anything else keeps the
        value), then registers the bindings. @returns true */
    bool readFromYaml (const YAML::Node& node, const BoundKeys& boundKeys);

    /** Reads the options' own properties (texts by the script's string conversion, flags by
        truthiness), then registers the bindings. Script thread. @returns true */
    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys);

    /** One binding per group whose key is in the set: the flags, the cursor, the mask.
        @returns true, also when a binding cannot be made */
    bool registerBindings (const BoundKeys& boundKeys);

    /** Both flags from the bound properties (else they stay), then the flags to the control. */
    void reloadClickFlags (std::vector<std::string> changedNames);
    /** The cursor name from the bound property, then to the control. */
    void reloadMouseCursor (std::vector<std::string> changedNames);
    /** The mask name from the bound property, then postClickMaskChanged. */
    void reloadClickMask (std::vector<std::string> changedNames);

    /** Posts the drawing of the current mask to the control (each call its own). Any thread. */
    void postClickMaskChanged();

    //==============================================================================
    // Send operations: the control's mouse events. Message thread; they post and return.

    void sendMouseDown (juce::ModifierKeys modifiers);
    void sendClick (juce::ModifierKeys modifiers);
    void sendMouseUp();
    void sendDoubleClick();
    void sendMouseEnter();
    void sendMouseExit();

    //==============================================================================
    /** The control's listener; the control sets it when it is built and clears it first when it
        goes. Message thread. */
    void setClickListener (Listener* newListener) noexcept { clickListener = newListener; }
    Listener* getClickListener() const noexcept { return clickListener.load(); }

    /** What a control applies when it is built: the flags, the cursor (when it is a name of the
        table) and the mask, at once. Message thread. */
    void applyClickSettings (Listener& target);

    /** Stores the modified-click action without telling anybody: a model's reader that fills it
        from a key of its own before the mixin's reader runs (which a later key overrides). */
    void setModifiedClickAction (std::string action) { write (modifiedClickAction, std::move (action)); }

    std::string getMouseDownAction() const { return read (mouseDownAction); }
    std::string getModifiedClickAction() const { return read (modifiedClickAction); }
    std::string getDoubleClickAction() const { return read (doubleClickAction); }
    std::string getMouseEnterAction() const { return read (mouseEnterAction); }
    std::string getMouseExitAction() const { return read (mouseExitAction); }
    std::string getMouseCursorType() const { return read (mouseCursorType); }
    std::string getClickMask() const { return read (clickMask); }
    bool getInterceptsMouseClicks() const noexcept { return interceptsMouseClicks.load(); }
    bool getAllowClicksOnChildren() const noexcept { return allowClicksOnChildren.load(); }

private:
    M& model() noexcept { return static_cast<M&> (*this); }
    static Clickable& mixinOf (UiModelBase& base) { return static_cast<M&> (base); }

    static bool hasClickMask() noexcept { return !UiModelBase::isPlayEdition(); }

    std::string read (const std::string& text) const
    {
        const std::lock_guard<std::mutex> guard (textLock);
        return text;
    }

    void write (std::string& text, std::string value)
    {
        const std::lock_guard<std::mutex> guard (textLock);
        text = std::move (value);
    }

    /** The text member an accessor or options name selects, or null. */
    std::string* textNamed (const std::string& name, bool optionsToo);

    /** Stores a value converted to text under the name; false for a value whose conversion threw
        (the exception stays pending for the script). */
    bool storeText (v8::Isolate* isolate, std::string& member, v8::Local<v8::Value> value);

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    /** Guards the texts. */
    mutable std::mutex textLock;
    std::string clickMask;
    std::string modifiedClickAction;
    std::string mouseCursorType{"normal"};
    std::atomic<bool> interceptsMouseClicks{true};
    std::atomic<bool> allowClicksOnChildren{true};
    std::string mouseDownAction;
    std::string doubleClickAction;
    std::string mouseEnterAction;
    std::string mouseExitAction;
    std::atomic<Listener*> clickListener{nullptr};

    Clickable (const Clickable&) = delete;
    Clickable& operator= (const Clickable&) = delete;
};

//==============================================================================
template <typename M>
void Clickable<M>::initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    for (const auto* name : {"modifiedClickAction", "doubleClickAction", "mouseEnterAction",
                             "mouseExitAction", "mouseCursorType"})
        type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(),
                                               &getAccessor, &setAccessor);

    if (hasClickMask())
        type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "clickMask"),
                                               &getAccessor, &setAccessor);
}

template <typename M> bool Clickable<M>::readFromYaml (const YAML::Node& node, const BoundKeys& boundKeys)
{
    if (node.IsDefined() && node.IsMap())
    {
        const auto readText = [&] (const char* key, std::string& member)
        {
            const auto entry = node[key];

            if (entry.IsDefined() && entry.IsScalar())
                write (member, entry.Scalar());
        };

        readText ("mouse_down_action", mouseDownAction);
        readText ("modified_click_action", modifiedClickAction);
        readText ("double_click_action", doubleClickAction);
        readText ("mouse_enter_action", mouseEnterAction);
        readText ("mouse_exit_action", mouseExitAction);

        bool flag = false;

        if (readYamlFlag (node["intercepts_mouse_clicks"], flag))
            interceptsMouseClicks = flag;

        if (readYamlFlag (node["allow_clicks_on_children"], flag))
            allowClicksOnChildren = flag;

        readText ("mouse_cursor_type", mouseCursorType);

        if (hasClickMask())
            readText ("click_mask", clickMask);
    }

    return registerBindings (boundKeys);
}

template <typename M>
bool Clickable<M>::readFromJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys)
{
    auto* isolate = model().getIsolate();

    for (const auto* name : {"mouseDownAction", "modifiedClickAction", "doubleClickAction",
                             "mouseEnterAction", "mouseExitAction", "interceptsMouseClicks",
                             "allowClicksOnChildren", "mouseCursorType", "clickMask"})
    {
        v8::Local<v8::Value> value;

        // A property whose reading or conversion throws keeps the value.
        if (!PropertyMixin::readOwnProperty (isolate, options, name, value))
            continue;

        const v8::TryCatch failure (isolate);
        const std::string key (name);

        if (key == "interceptsMouseClicks")
            interceptsMouseClicks = value->BooleanValue (isolate);
        else if (key == "allowClicksOnChildren")
            allowClicksOnChildren = value->BooleanValue (isolate);
        else if (auto* member = textNamed (key, true))
            storeText (isolate, *member, value);
    }

    return registerBindings (boundKeys);
}

template <typename M> bool Clickable<M>::registerBindings (const BoundKeys& boundKeys)
{
    auto& self = model();

    if (PropertyMixin::firstBoundKey (boundKeys, {"intercepts_mouse_clicks&", "allow_clicks_on_children&"}) !=
        nullptr)
        self.bindProperties ({"intercepts_mouse_clicks", "allow_clicks_on_children"},
                             [] (UiModelBase& base) { mixinOf (base).reloadClickFlags ({}); });

    if (boundKeys.count ("mouse_cursor_type&") > 0)
        self.bindProperties ({"mouse_cursor_type"},
                             [] (UiModelBase& base) { mixinOf (base).reloadMouseCursor ({}); });

    if (hasClickMask() && boundKeys.count ("click_mask&") > 0)
        self.bindProperties ({"click_mask"}, [] (UiModelBase& base) { mixinOf (base).reloadClickMask ({}); });

    return true;
}

template <typename M> void Clickable<M>::reloadClickFlags (std::vector<std::string>)
{
    auto& self = model();
    interceptsMouseClicks = self.getBool ("intercepts_mouse_clicks", interceptsMouseClicks.load());
    allowClicksOnChildren = self.getBool ("allow_clicks_on_children", allowClicksOnChildren.load());

    self.postToMessageThread (
        [] (UiModelBase& base)
        {
            auto& mixin = mixinOf (base);

            if (auto* listener = mixin.getClickListener())
                listener->clickFlagsChanged (mixin.getInterceptsMouseClicks(),
                                             mixin.getAllowClicksOnChildren());
        });
}

template <typename M> void Clickable<M>::reloadMouseCursor (std::vector<std::string>)
{
    auto& self = model();
    write (mouseCursorType, self.getString ("mouse_cursor_type", getMouseCursorType()));

    self.postToMessageThread (
        [] (UiModelBase& base)
        {
            auto& mixin = mixinOf (base);

            if (auto* listener = mixin.getClickListener())
                listener->mouseCursorChanged (mixin.getMouseCursorType());
        });
}

template <typename M> void Clickable<M>::reloadClickMask (std::vector<std::string>)
{
    write (clickMask, model().getString ("click_mask", getClickMask()));
    postClickMaskChanged();
}

template <typename M> void Clickable<M>::postClickMaskChanged()
{
    if (!hasClickMask())
        return;

    // The assets are looked up when the task runs: the task runs only while the isolate's user
    // interface, and with it the context, lives.
    model().postToMessageThread (
        [] (UiModelBase& base)
        {
            auto& mixin = mixinOf (base);

            if (auto* listener = mixin.getClickListener())
            {
                auto* context = base.getUiContext();
                listener->clickMaskChanged (context != nullptr ? context->getAssets() : nullptr,
                                            mixin.getClickMask());
            }
        });
}

template <typename M> void Clickable<M>::applyClickSettings (Listener& target)
{
    target.clickFlagsChanged (getInterceptsMouseClicks(), getAllowClicksOnChildren());
    target.mouseCursorChanged (getMouseCursorType());

    if (hasClickMask())
    {
        auto* context = model().getUiContext();
        target.clickMaskChanged (context != nullptr ? context->getAssets() : nullptr, getClickMask());
    }
}

//==============================================================================
template <typename M> void Clickable<M>::sendMouseDown (juce::ModifierKeys modifiers)
{
    auto& self = model();

    if (UiModelBase::isPlayEdition())
    {
        postClickAction (self, getMouseDownAction(), nullptr);
        self.postJsCallback ("mouseDown");
        return;
    }

    const auto names = modifierNames (modifiers);
    postClickAction (self, getMouseDownAction(), &names);
    postEventWithList (self, "mouseDown", names);
}

template <typename M> void Clickable<M>::sendClick (juce::ModifierKeys modifiers)
{
    auto& self = model();
    const auto names = modifierNames (modifiers);
    postClickAction (self, getModifiedClickAction(), &names);

    if (UiModelBase::isPlayEdition())
        postEventWithFlags (self, "click", names);
    else
        postEventWithList (self, "click", names);
}

template <typename M> void Clickable<M>::sendMouseUp()
{
    if (!UiModelBase::isPlayEdition())
        model().postJsCallback ("mouseUp");
}

template <typename M> void Clickable<M>::sendDoubleClick()
{
    postClickAction (model(), getDoubleClickAction(), nullptr);
    model().postJsCallback ("doubleClick");
}

template <typename M> void Clickable<M>::sendMouseEnter()
{
    postClickAction (model(), getMouseEnterAction(), nullptr);
    model().postJsCallback ("mouseEnter");
}

template <typename M> void Clickable<M>::sendMouseExit()
{
    postClickAction (model(), getMouseExitAction(), nullptr);
    model().postJsCallback ("mouseExit");
}

//==============================================================================
template <typename M> std::string* Clickable<M>::textNamed (const std::string& name, bool optionsToo)
{
    if (name == "modifiedClickAction")
        return &modifiedClickAction;
    if (name == "doubleClickAction")
        return &doubleClickAction;
    if (name == "mouseEnterAction")
        return &mouseEnterAction;
    if (name == "mouseExitAction")
        return &mouseExitAction;
    if (name == "mouseCursorType")
        return &mouseCursorType;
    if (name == "clickMask")
        return hasClickMask() ? &clickMask : nullptr;
    if (name == "mouseDownAction")
        return optionsToo ? &mouseDownAction : nullptr;

    return nullptr;
}

template <typename M>
bool Clickable<M>::storeText (v8::Isolate* isolate, std::string& member, v8::Local<v8::Value> value)
{
    // A symbol, or an object whose conversion throws, has no text: the value stays.
    v8::Local<v8::String> converted;

    if (!value->ToString (isolate->GetCurrentContext()).ToLocal (&converted))
        return false;

    const v8::String::Utf8Value text (isolate, converted);
    const auto* bytes = *text != nullptr ? *text : "";
    // Up to the first NUL, as the text goes on to C strings (asset and function names).
    write (member, std::string (bytes, std::char_traits<char>::length (bytes)));
    return true;
}

template <typename M>
void Clickable<M>::getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (
        info,
        [&]
        {
            auto* base = PropertyMixin::mixinModelOf<M> (info.Holder());

            if (base == nullptr)
                return;

            auto* isolate = info.GetIsolate();
            auto& mixin = mixinOf (*base);
            auto* member = mixin.textNamed (PropertyMixin::accessorName (isolate, name), false);

            if (member == nullptr)
                return;

            const auto text = mixin.read (*member);
            info.GetReturnValue().Set (v8::String::NewFromUtf8 (isolate, text.c_str()).ToLocalChecked());
        });
}

template <typename M>
void Clickable<M>::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                const v8::PropertyCallbackInfo<void>& info)
{
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    auto* base = PropertyMixin::mixinModelOf<M> (info.Holder());

                                    if (base == nullptr)
                                        return;

                                    auto* isolate = info.GetIsolate();
                                    auto& mixin = mixinOf (*base);
                                    const auto accessor = PropertyMixin::accessorName (isolate, name);
                                    auto* member = mixin.textNamed (accessor, false);

                                    if (member != nullptr && mixin.storeText (isolate, *member, value) &&
                                        accessor == "clickMask")
                                        mixin.postClickMaskChanged();
                                });
}
