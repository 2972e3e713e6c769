#pragma once

#include <ui/varnholt_model_control.h>

#include <scripting/script_host.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <node_object_wrap.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class UiContext;

//==============================================================================
/**
    Script handles of one kind kept per isolate: a model class's constructor function, or the
    object template of a nested script object that a mixin exposes. Filled while an isolate's
    classes are set up, erased when its user interface is torn down; a lock makes the table safe
    for the several script threads of several instruments.
*/
template <typename Handle> class PerIsolateHandles
{
public:
    void set (v8::Isolate* isolate, v8::Local<Handle> handle)
    {
        const std::lock_guard<std::mutex> guard (lock);
        byIsolate[isolate].Reset (isolate, handle);
    }

    /** The isolate's handle, empty when it has none. Script thread of that isolate. */
    v8::Local<Handle> get (v8::Isolate* isolate) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = byIsolate.find (isolate);
        return found != byIsolate.end() ? found->second.Get (isolate) : v8::Local<Handle>();
    }

    void erase (v8::Isolate* isolate)
    {
        const std::lock_guard<std::mutex> guard (lock);
        byIsolate.erase (isolate);
    }

private:
    mutable std::mutex lock;
    std::map<v8::Isolate*, v8::Global<Handle>> byIsolate;
};

using ObjectTemplateTable = PerIsolateHandles<v8::ObjectTemplate>;
using ConstructorTable = PerIsolateHandles<v8::Function>;

//==============================================================================
/**
    The base of every script-visible control model: one model per control of the instrument's
    window, made and changed by the instrument's script on the script thread, drawn by a control
    (a juce::Component) that lives on the message thread.

    It holds what all models share: the tree (parent and ordered children), the common properties
    (visible, enabled, alpha, the two keyboard-focus flags, always-on-top), the control and its
    listener, the wrapper that builds and removes controls, the named script callbacks, and
    (through VarnholtModelControl) the property table of its bound properties.

    The script object owns its model: wrapModel ties them (the model in internal field 0), and the
    model goes when the object is collected. A parent keeps its children's script objects alive
    while they are attached, and the UI wrapper keeps the window model's.

    THE LIFETIME RULE, which every mixin and every model class follows:
    - Work for the message thread is posted with postToMessageThread, work for the script thread
      with postToScriptThread. Each task gets the model as its argument and runs only while the
      model lives (and, on the message thread, while the isolate's user interface does). A task
      never captures `this` or a model pointer of its own.
    - Teardown begins before the first member of the model class goes: beginTeardown (which the
      script object's collection runs first, and the destructor runs again for a model deleted
      directly) removes the model's bindings, so that no binding callback runs from then on, and
      marks the model gone, waiting for a task that is running to finish. A model class never
      needs its own destructor for this.
    - V8 handles are touched on the script thread only; a message-thread task that must reach the
      script posts a script-thread task (postJsCallback, onPropertyChanged).
    - What a message-thread task reads of the model is an atomic field (the common properties,
      the tree links) or a copy handed to the task; the children list is behind a lock, as the
      removal of a child changes it on the message thread.
    - Binding callbacks (bindProperties) may run on the message thread; they only read the
      property table and the fields and post.

    Native callbacks: every script method and accessor runs its body through guardCallback, so
    that no C++ exception crosses into the script engine; an exception turns into a script error
    thrown as throwScriptError does.
*/
class UiModelBase : public node::ObjectWrap, public VarnholtModelControl
{
public:
    class Listener;
    class ChildrenUpdatedListener;
    struct Lifetime;

    /** The work of a posted task; it gets the model it was posted for. */
    using ModelTask = std::function<void (UiModelBase& model)>;

    /** Makes a detached, visible and enabled model without children or control.
        @param isolate  the script engine instance the model belongs to
        @param type     the description's "type" text, used in error messages
        @param id       the description's "id" when it is a text, else empty; the key under which
                        the UI wrapper finds the model
    */
    UiModelBase (v8::Isolate* isolate, std::string type, std::string id);

    /** Makes a model from a script description, as a model class's constructor callback does:
        the type is the description's "type" converted to a text ("undefined" when absent), the id
        its "id" when that is a text. Script thread, inside a handle scope and a context. */
    UiModelBase (v8::Local<v8::Object> description, v8::Isolate* isolate);

    /** Begins the teardown when nobody did (beginTeardown), detaches the children and releases
        their script objects, frees the callbacks and takes the id out of the UI wrapper's table.
        Script thread. Leaves the control alone: a model with a control is always held. */
    ~UiModelBase() override;

    /** Deletes the models of isolate that are still alive, parents before their children, as its
        script environment ends: a model goes when the script engine collects its object, and an
        engine that is disposed of collects nothing more. A model that still has a control is
        left alone, as its control refers to it, and so is one whose collection has begun, which the
        collection deletes. Script thread, before the isolate's UI wrapper
        and UI context are torn down, which the models' teardown still reaches. */
    static void deleteRemainingModels (v8::Isolate* isolate);

    /** The models alive in the process, of every isolate. */
    static size_t getNumLiveModels();

    //==============================================================================
    /** Builds this model's control on the message thread (with the UiAssets of the isolate's UI
        context), stores it with setControl and returns it. The control applies the model's
        common properties and stores its listener; its destructor clears both again. */
    virtual juce::Component* createControl() = 0;

    juce::Component* getControl() const noexcept { return control.load(); }
    void setControl (juce::Component* newControl) noexcept { control = newControl; }

    Listener* getListener() const noexcept { return listener.load(); }
    void setListener (Listener* newListener) noexcept { listener = newListener; }

    //==============================================================================
    // Script class set-up and wrapping

    /** Installs the common script interface on a model class's function template: the methods
        "appendChild", "insertBefore", "removeChild", "on", "grabKeyboardFocus",
        "unfocusAllControls", the read-only "parent", "children", "id" and the accessors of the
        common properties. Sets the instance template's internal fields. Script thread. */
    static void initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** Ties the model to its new script object (a model class's constructor callback calls it
        with info.This(), an instance of a template that initTemplate set up); from then on the
        object owns the model. */
    void wrapModel (v8::Local<v8::Object> object);

    /** The model a script value holds, or null for anything else (a nested mixin object, a plain
        object, a number). Script thread. */
    static UiModelBase* fromJs (v8::Local<v8::Value> value);

    /** The model's script object, empty before wrapModel or after collection. Script thread. */
    v8::Local<v8::Object> getJsObject() const;

    /** Makes an instance of the isolate's template in the table with the model in internal field
        0 (as a v8::External): the nested script objects of the mixins. Empty when the table has
        no template for the isolate. Script thread. */
    static v8::Local<v8::Object> newJsInstance (v8::Isolate* isolate, const ObjectTemplateTable& templates,
                                                UiModelBase& model);

    /** The model that a nested object of newJsInstance holds, or null, also once the model's
        teardown has begun (a script may keep a nested object longer than its model). */
    static UiModelBase* fromJsInstance (v8::Local<v8::Object> object);

    /** Runs the body of a native script callback (method or accessor) of a model: a C++
        exception becomes a script error, with the model's suffix when the receiver holds one. */
    template <typename Info, typename Body>
    static void guardCallback (const Info& info, Body&& body) noexcept;

    //==============================================================================
    // Readers

    /** Reads "visible", "enabled", "alpha", "wants_keyboard_focus", "click_grabs_keyboard_focus"
        and "always_on_top" (a boolean as yaml-cpp decodes one, alpha as a number; anything else
        keeps the field), then bindCommonProperties. @returns true */
    bool readBaseFromYaml (const YAML::Node& node, const BoundKeys& boundKeys);

    /** The same with the script description's own properties "visible", "enabled", "alpha",
        "wantsKeyboardFocus", "clickGrabsKeyboardFocus", "alwaysOnTop" (booleans by truthiness,
        alpha by number conversion). Script thread. @returns true */
    bool readBaseFromJs (v8::Local<v8::Object> description, const BoundKeys& boundKeys);

    /** Registers the change tasks of the common properties whose binding keys are in the set.
        @returns true */
    bool bindCommonProperties (const BoundKeys& boundKeys);

    /** Binds one property to a source path: "instrument.<parameter path>" binds an instrument
        parameter, "<object>.<property>" a script binding (a path without "." binds the whole
        path as object and as property). An unknown parameter binds nothing and raises "Tried to
        bind to instrument property <path> but it doesn't exist." with the model's suffix.
        Script thread. */
    void bindProperty (const std::string& propertyName, const std::string& sourcePath);

    /** The script of the parameter the model shows changed its range or default: a model that
        takes its range from the parameter takes it again (the knob does). Message thread, from
        the UI context's poll. */
    virtual void shownParameterReshaped() {}

    /** UiContext::bindProperties for this model with the isolate's context: registers onChange
        for the named properties (a trailing "!" marks a required one) and runs it once at once.
        onChange runs, under the lifetime rule, on the thread that reports a source change.
        @returns false without a context, for a required name the table lacks, and for a script
                 binding the script does not have */
    bool bindProperties (std::vector<std::string> names, ModelTask onChange);

    //==============================================================================
    // Tree (script thread, the removal aside)

    /** Appends a child: registers it with the isolate's UI wrapper (a taken id is raised and the
        append goes on), makes this model its parent and, when notify is set and both models are
        visible, posts the building of the child's control.
        @returns false, changing nothing, for a null child and for one that may not be adopted
                 (canAdopt); else true */
    bool appendChild (UiModelBase* child, bool notify);

    /** Inserts newChild before referenceChild and posts its control's building at its place.
        @returns false, changing nothing, when referenceChild is no child or newChild may not be
                 adopted */
    bool insertBefore (UiModelBase* newChild, UiModelBase* referenceChild);

    /** Removes a child: unregisters the ids of its subtree and posts the removal to the message
        thread, waiting for it in 5 ms slices up to 251 ms (the play edition removes at once and
        posts only the removal of the control).
        @returns whether the child was found and removed in time */
    bool removeChild (UiModelBase* child);

    /** removeChild for the child at the index: false for an index outside the children or an
        empty entry, else true whatever the removal gave. */
    bool removeChildAt (int index);

    /** Whether child may be appended or inserted here: not null, without a parent, and neither
        this model nor one of its ancestors (which would make a cycle). */
    bool canAdopt (const UiModelBase* child) const;

    /** A copy of the children in order (the list may change on the message thread meanwhile). */
    std::vector<UiModelBase*> getChildren() const;
    int getNumChildren() const;

    /** The model whose children hold this one; null for the window model and detached models. */
    UiModelBase* getParent() const noexcept { return parent.load(); }

    //==============================================================================
    // Common properties; written on the script thread, read anywhere.

    bool isVisible() const noexcept { return visible.load(); }
    bool isEnabled() const noexcept { return enabled.load(); }
    double getAlpha() const noexcept { return alpha.load(); }
    bool getWantsKeyboardFocus() const noexcept { return wantsKeyboardFocus.load(); }
    bool getClickGrabsKeyboardFocus() const noexcept { return clickGrabsKeyboardFocus.load(); }
    bool isAlwaysOnTop() const noexcept { return alwaysOnTop.load(); }

    //==============================================================================
    // The parts of the control that the script of the instrument parameter it shows hid
    // ("HIDE_PART_" bits of the instrument script language); the parameter is the one its "value"
    // is bound to, else the first property bound to one. Read anywhere.

    static constexpr int valuePart = 1;
    static constexpr int titlePart = 2;
    static constexpr int backgroundPart = 8;
    static constexpr int wholeControl = 255;

    int getHiddenParts() const noexcept { return hiddenParts.load(); }
    bool isPartHidden (int part) const noexcept { return (hiddenParts.load() & part) == part; }

    /** Whether the control shows: the model is visible and its script did not hide it whole. */
    bool isShown() const noexcept { return isVisible() && getHiddenParts() != wholeControl; }

    //==============================================================================
    const std::string& getId() const noexcept { return id; }
    const std::string& getType() const noexcept { return type; }
    v8::Isolate* getIsolate() const noexcept { return modelIsolate; }

    /** The isolate's UI context, or null. */
    UiContext* getUiContext() const;

    /** True in the play edition, which has no always-on-top property and removes children at
        once. */
    static bool isPlayEdition() noexcept;

    //==============================================================================
    ChildrenUpdatedListener* getChildrenUpdatedListener() const noexcept { return childrenListener.load(); }

    /** Stores the wrapper; storing the one already held changes nothing. */
    void setChildrenUpdatedListener (ChildrenUpdatedListener* newListener) noexcept;

    //==============================================================================
    // Posting (see the lifetime rule above)

    /** Posts a task to the message thread (juce::MessageManager::callAsync): it runs with this
        model while the model and the isolate's user interface live, else not at all. One task per
        call, never merged. Any thread. */
    void postToMessageThread (ModelTask task);

    /** Posts a task to the script thread (the script host's queue and its wake-up): it runs with
        this model while the model lives. Nothing happens for an isolate without script host.
        Any thread. */
    void postToScriptThread (ModelTask task);

    /**
        A weak reference to a model that its holder keeps across calls (the editor keeps its
        window model): use runs a task with the model at once, on the calling thread, only while
        the model lives, and the model's teardown waits for a task that runs. The task must not
        wait for the script thread. An empty reference refers to nothing.
    */
    class ModelReference
    {
    public:
        ModelReference() = default;

        /** Runs the task with the model now. @returns false, running nothing, when it is gone */
        bool use (const ModelTask& task) const;

        /** Whether the model still lives (it may go at once afterwards: use use()). */
        bool isAlive() const;

    private:
        friend class UiModelBase;
        std::shared_ptr<Lifetime> token;
        UiModelBase* model = nullptr;
    };

    /** A weak reference to this model. */
    ModelReference getReference();

    /** Marks the model gone for its posted tasks and removes its bindings; idempotent. Waits for
        a task of this model that is running. Script thread. */
    void beginTeardown() noexcept;

    /** Whether teardown has not begun. */
    bool isAlive() const noexcept;

    //==============================================================================
    // Named script callbacks

    /** Whether "on" stored a callback under the name. Script thread. */
    bool hasCallback (const std::string& name) const;

    /** Posts callJsCallback (name) to the script thread. The task carries the name (and, in the
        forms below, a copy of the value): the callback is looked up and the script value made
        when the task runs there, so no script handle is touched on the calling thread. Nothing is
        queued for an isolate without a script host. Any thread. */
    void postJsCallback (const std::string& name);

    /** The same with one number argument, which the script gets as an integer. */
    void postJsCallback (const std::string& name, int value);

    /** The same with one boolean argument (true or false). */
    void postJsCallback (const std::string& name, bool value);

    /** The same with one value argument. */
    void postJsCallbackValue (const std::string& name, OndrelEngine::ScriptValue value);

    /** The same with one number argument. */
    void postJsCallbackValue (const std::string& name, double value);

    /** The same with one array of numbers as the argument. */
    void postJsCallbackArray (const std::string& name, std::vector<double> values);

    /** Calls the stored callback, when there is one and it is callable, with the global object as
        receiver; a throw is described and handed to reportUncaughtUiException. Script thread. */
    void callJsCallback (const std::string& name, int argc, v8::Local<v8::Value>* argv);

    /** Posts a call of the callback stored under the name with the text as its argument; nothing
        when there is none. Any thread. */
    void onPropertyChanged (const std::string& name, const std::string& text);

    //==============================================================================
    /** Throws message + " for control with id: <id> of type: <type>" into the script as a plain
        string, in the given isolate or the model's own. The calling native function goes on and
        returns normally. Script thread. */
    void throwScriptError (const std::string& message, v8::Isolate* isolateToUse = nullptr) const;

    /** Reports an error of a reader or a binding: with the isolate's UI wrapper the text
        (with the model's suffix) is kept and thrown when the outermost native call returns, so
        that a load goes on; without one it is thrown at once. Script thread. */
    void raiseScriptError (const std::string& message) const;

    /** The text throwScriptError throws. */
    std::string describeError (const std::string& message) const;

    //==============================================================================
    // Posting the common properties' changes: each task reads the fields when it runs.

    void notifyVisibilityChanged();
    void notifyEnablementChanged();
    void notifyAlphaChanged();
    void notifyKeyboardFocusFlagsChanged();
    void notifyAlwaysOnTopChanged();
    void notifyHiddenPartsChanged();

    /** Posts the building of child's control, which happens only when both models are still
        visible and this model's control is. */
    void notifyChildAdded (UiModelBase* child);

    /** Posts owner's childVisibilityChanged (model): the model's control is built at its place
        among its visible siblings, or removed. */
    void notifyChildVisibility (UiModelBase* owner, UiModelBase* model);

    //==============================================================================
    /**
        How a model reaches its control; every control derives from it and sets component to
        itself. The defaults apply a change of a common property to the component; no control
        replaces them.
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void visibilityChanged (bool isNowVisible) { component->setVisible (isNowVisible); }
        virtual void enablementChanged (bool isNowEnabled) { component->setEnabled (isNowEnabled); }
        virtual void alphaChanged (double newAlpha) { component->setAlpha ((float)newAlpha); }

        virtual void keyboardFocusFlagsChanged (bool wantsFocus, bool clickGrabsFocus)
        {
            component->setWantsKeyboardFocus (wantsFocus);
            component->setMouseClickGrabsKeyboardFocus (clickGrabsFocus);
        }

        virtual void alwaysOnTopChanged (bool shouldBeOnTop) { component->setAlwaysOnTop (shouldBeOnTop); }

        /** The script of the parameter the control shows hid other parts (the model's
            getHiddenParts): a control hidden whole is not shown, the others draw again without
            the parts hidden now (each control's paint leaves them out). */
        virtual void hiddenPartsChanged (bool isNowShown)
        {
            component->setVisible (isNowShown);
            component->repaint();
        }

        /** The control itself. */
        juce::Component* component = nullptr;
    };

    /** How the model tree asks the UI wrapper to build or remove controls; every operation runs
        on the message thread. */
    class ChildrenUpdatedListener
    {
    public:
        virtual ~ChildrenUpdatedListener() = default;

        /** A child was appended below a model whose control is parentControl: builds the child's
            control, last among parentControl's children, and those of its visible descendants. */
        virtual void childAdded (juce::Component* parentControl, UiModelBase* child) = 0;

        /** A child is being removed from parentModel: removes and deletes childControl (either may
            be null), which deletes the controls below it. */
        virtual void childRemoved (UiModelBase* parentModel, juce::Component* childControl) = 0;

        /** The model was shown, hidden or inserted: builds its control at its place among its
            visible siblings, or removes and deletes it. */
        virtual void childVisibilityChanged (UiModelBase* model) = 0;
    };

    void Unref() override;

    /** Applies the common properties to a new control's component (visible, enabled, alpha,
        focus flags, always-on-top outside the play edition). Message thread. */
    void applyCommonProperties (juce::Component& component) const;

protected:
    // The common properties; the script thread writes them, the message thread reads them.
    std::atomic<bool> visible{true};
    std::atomic<bool> enabled{true};
    std::atomic<double> alpha{1.0};
    std::atomic<bool> wantsKeyboardFocus{false};
    std::atomic<bool> clickGrabsKeyboardFocus{false};
    std::atomic<bool> alwaysOnTop{false};
    std::atomic<int> hiddenParts{0};

private:
    friend struct UiModelBaseAccess;
    struct InstanceLink;
    struct Removal;

    static void enterNativeCall (v8::Isolate* isolate) noexcept;
    static void leaveNativeCall (v8::Isolate* isolate) noexcept;
    static void collected (const v8::WeakCallbackInfo<UiModelBase>& data);
    void installWeakCallback();
    void attach (UiModelBase& child);
    void removeOnMessageThread (UiModelBase* child, const std::shared_ptr<Removal>& removal);
    /** Takes child out of the lists (parent cleared, its handle kept for release). */
    bool detachChild (UiModelBase* child);
    void releaseDetachedHandles();

    // Script methods and accessors (initTemplate).
    static void appendChildFromJs (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void insertBeforeFromJs (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void removeChildFromJs (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void onFromJs (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void grabKeyboardFocusFromJs (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void unfocusAllControlsFromJs (const v8::FunctionCallbackInfo<v8::Value>& info);

    /** Follows the hidden parts of the parameter with this id (bindProperty does it). */
    void followParameterShape (int32_t parameterId);

    std::shared_ptr<Lifetime> lifetime;
    /** The id of the parameter whose hidden parts the control takes, -1 for none. Script thread
        (read by its shape callbacks under the binding lock). */
    std::atomic<int32_t> shownParameter{-1};
    std::atomic<juce::Component*> control{nullptr};
    std::atomic<UiModelBase*> parent{nullptr};
    v8::Isolate* const modelIsolate;
    /** Set when the script engine has collected the object and its second pass will delete the
        model. Script thread only. */
    bool deletionPending = false;

    /** Guards children and childObjects: the removal changes them on the message thread. */
    mutable std::mutex childrenLock;
    std::vector<UiModelBase*> children;
    /** One strong handle per child, at the child's index; the script thread alone makes and
        releases them (a handle a removal takes out is released on the script thread). */
    std::vector<std::unique_ptr<v8::Global<v8::Object>>> childObjects;
    /** Handles of removed children, waiting for the script thread to release them. */
    std::vector<std::unique_ptr<v8::Global<v8::Object>>> handlesToRelease;

    /** Script thread only. */
    std::map<std::string, v8::Global<v8::Function>> callbacks;

    std::atomic<Listener*> listener{nullptr};
    std::atomic<ChildrenUpdatedListener*> childrenListener{nullptr};
    const std::string type;
    const std::string id;

    // No leak detector: a model lives as long as its script object, which the script engine may
    // still hold when the program ends.
    JUCE_DECLARE_NON_COPYABLE (UiModelBase)
};

using ModelReference = UiModelBase::ModelReference;

//==============================================================================
/** Calls a function held in a strong handle with one argument and the global object as receiver,
    inside a try-catch scope; a throw is described and handed to reportUncaughtUiException. An
    empty handle or a value that is not callable does nothing. Script thread. */
void invokeJsFunction (const v8::Global<v8::Function>& function, v8::Isolate* isolate,
                       v8::Local<v8::Value> argument);

/** Whether the object has an own property of that name; a test that throws counts as absent.
    Script thread. */
bool hasOwnJsProperty (v8::Local<v8::Object> object, v8::Isolate* isolate, const std::string& name);

/** The text of a script value (empty when it does not convert). Script thread. */
std::string jsToText (v8::Isolate* isolate, v8::Local<v8::Value> value);

//==============================================================================
template <typename Info, typename Body>
void UiModelBase::guardCallback (const Info& info, Body&& body) noexcept
{
    std::string failure;
    auto* isolate = info.GetIsolate();
    enterNativeCall (isolate);

    try
    {
        body();
        leaveNativeCall (isolate);
        return;
    }
    catch (const std::exception& e)
    {
        failure = e.what();
    }
    catch (...)
    {
        failure = "unknown native error";
    }

    if (auto* model = fromJs (info.This()))
        model->throwScriptError (failure, isolate);
    else
        OndrelEngine::throwScriptString (isolate, failure);

    leaveNativeCall (isolate);
}
