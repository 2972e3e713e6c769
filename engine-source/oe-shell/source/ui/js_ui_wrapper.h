#pragma once

#include <ui/ui_model_base.h>

#include <scripting/script_host.h>
#include <yaml-cpp/yaml.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

/**
    The user interface of one script isolate (the script's "UserInterface" object, which scripts
    reach as OndrelEngine.UI): the window model, the table that finds models by id, and the
    builder of the controls of the model tree. One per isolate, found through the isolate; made on
    the script thread with the script environment and torn down there when the environment goes.

    Script errors that its operations raise (a taken id, a description node that makes no
    control) are kept and thrown into the script when the script method that caused them returns:
    throwing in the middle of a load would leave the next model's construction to fail with the
    pending exception. The first error is kept.

    Threads: the id table, the window model and the errors are the script thread's; the
    children-updated operations run on the message thread.
*/
class JSUiWrapper : public UiModelBase::ChildrenUpdatedListener
{
public:
    ~JSUiWrapper() override;

    //==============================================================================
    /** Makes every script environment made from now on carry the user interface: its script
        classes and OndrelEngine.UI. Call it once at start-up, before any script host container
        starts. */
    static void installInScriptHost();

    /** Builds the script class "UserInterface" for the isolate (with "loadUIfromYAML" and
        "getControlById"), replacing one built before; then the class set-up of every control
        model class. Runs once per script environment, before the engine object is set up. */
    static void registerClasses (v8::Isolate* isolate);

    /** What a control model class gives the user interface: the set-up of its script class for
        an isolate (its constructor function, the templates of its mixins; it may add a factory
        method to the "UserInterface" class template it is given) and the release of what the
        set-up kept for the isolate. */
    struct ModelClass
    {
        std::function<void (v8::Isolate*, v8::Local<v8::FunctionTemplate> userInterfaceType)> setUp;
        std::function<void (v8::Isolate*)> release;
    };

    /** Adds a model class; every script environment made afterwards sets it up (registerClasses)
        and releases it (tearDown), in the order of addition. Call it from a static initialiser
        of the class's file, before any script runs.
        @returns true, so that a static initialiser can keep it */
    static bool addModelClass (ModelClass modelClass);

    /** Makes the isolate's wrapper and puts its script object on the engine object as "UI". */
    static void setUpEngineObject (v8::Isolate* isolate, v8::Local<v8::Context> context,
                                   v8::Local<v8::Object> engine);

    //==============================================================================
    /** Makes the isolate's wrapper; an isolate that has one keeps it. Script thread. */
    static JSUiWrapper& createFor (v8::Isolate* isolate);

    /** The isolate's wrapper, or null once it is torn down or before it is made. Script thread. */
    static JSUiWrapper* forIsolate (v8::Isolate* isolate);

    /** Deletes the isolate's wrapper (releasing the window model's script object) and its
        "UserInterface" class. Message-thread tasks that reach the wrapper through withWrapperOf do
        nothing afterwards; one that runs meanwhile finishes first. Script thread; harmless for an
        isolate without a wrapper. */
    static void tearDown (v8::Isolate* isolate);

    /** Runs the function with the isolate's wrapper, which tearDown waits for; does nothing when
        the isolate has none. For the message-thread tasks of the model tree. */
    static void withWrapperOf (v8::Isolate* isolate, const std::function<void (JSUiWrapper&)>& function);

    //==============================================================================
    /** Makes the isolate's wrapper the model's children-updated listener and enters a non-empty
        id in its table. An id another model holds raises "Control with ID <id> already exists"
        and leaves the table as it was; the model that holds it registering again changes
        nothing. The caller goes on all the same. Nothing happens for an isolate without a
        wrapper. Script thread.
    */
    static void registerModel (v8::Isolate* isolate, UiModelBase& model);

    /** Takes the model's id out of the table when the table holds this model under it. */
    static void unregisterModel (v8::Isolate* isolate, UiModelBase& model);

    /** The model registered under the id, or null. */
    UiModelBase* getControlById (const std::string& id) const;

    //==============================================================================
    /** Builds the models of a description node and of the nodes of its "children" sequence, with
        the factories of their types (firstPresentYamlKey). With a parent the model is appended to
        it without building controls (the editor builds them when it opens); without one it
        becomes the window model, and the models of the window it replaces give up their ids
        first (also when the load then fails).
        The first node that gives no model ends the load: the remaining children are skipped, the
        node's text is raised as "Failed to create control from YAML Node: <yaml>", or "Malformed
        YAML, not a map" with its position for a node that is no map; so does a node nested deeper
        than maxNestingDepth, and the node past the first maxControls.
        @returns true when every node gave its model
    */
    bool loadFromYaml (const YAML::Node& node, UiModelBase* parent);

    /** The model of the description's root, or null before a load. */
    UiModelBase* getWindowModel() const noexcept { return windowModel; }

    //==============================================================================
    /** Keeps a script error for the script method that runs; the first one is kept. */
    void raiseScriptError (std::string text);

    /** The kept script error, if any, which is cleared. */
    std::optional<std::string> takeScriptError();

    /** Throws the kept script error, if any, into the script as a plain string and clears it.
        Every script method that can raise errors (a load, an append, a model's construction)
        calls it before it returns. Script thread. */
    void throwPendingScriptError();

    /** Counts a native script call in and out (NativeCallScope); leaving the outermost throws
        the kept script error. */
    void enterNativeCall() noexcept;
    void leaveNativeCall() noexcept;

    /** Marks a native script call of the user interface in progress for the isolate. Calls nest
        (a load runs the models' constructors); when the outermost one ends it throws the kept
        script error. Nothing happens for an isolate without a wrapper. Script thread. */
    class NativeCallScope
    {
    public:
        explicit NativeCallScope (v8::Isolate* isolate);
        ~NativeCallScope();

    private:
        v8::Isolate* const isolate;

        NativeCallScope (const NativeCallScope&) = delete;
        NativeCallScope& operator= (const NativeCallScope&) = delete;
    };

    //==============================================================================
    void childAdded (juce::Component* parentControl, UiModelBase* child) override;
    void childRemoved (UiModelBase* parentModel, juce::Component* childControl) override;
    void childVisibilityChanged (UiModelBase* model) override;

    /** How deep description nodes may nest below the root: the description comes with the
        instrument, so its depth is bounded before the loader's recursion could run out of stack. */
    static constexpr int maxNestingDepth = 100;

    /** How many nodes one load may make models of. A YAML alias repeats the subtree of its anchor,
        and each repeat is built again: a description of a few lines whose children alias the
        level below twice would otherwise ask for millions of models. */
    static constexpr int maxControls = 10000;

private:
    explicit JSUiWrapper (v8::Isolate* isolate);

    static void loadUiFromYaml (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getControlByIdFromScript (const v8::FunctionCallbackInfo<v8::Value>& info);
    void dropWindowModel();

    bool loadNode (const YAML::Node& node, UiModelBase* parent, int depth);

    v8::Isolate* const isolate;
    std::map<std::string, UiModelBase*> modelsById;
    UiModelBase* windowModel = nullptr;
    v8::Global<v8::Object> windowObject; // keeps the window model alive
    std::optional<std::string> pendingScriptError;
    int nativeCallDepth = 0;
    int nodesLoaded = 0; // by the load under way


    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSUiWrapper)
};

/** Releases what JSUiWrapper::registerClasses built for the isolate and tears its user interface
    down (JSUiWrapper::tearDown). Runs as the isolate's script environment goes; harmless for an
    isolate without them. */
void releaseUiClassTemplates (v8::Isolate* isolate);
