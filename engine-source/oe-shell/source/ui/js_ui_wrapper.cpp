#include <ui/js_ui_wrapper.h>

#include <ui/control_type_registry.h>
#include <ui/ui_context.h>
#include <ui/ui_description.h>
#include <ui/ui_hierarchy.h>
#include <ui/ui_text_width.h>
#include <ui/window_proxy_model.h>

#include <memory>
#include <mutex>

namespace
{
/** The wrappers by isolate. Written on the script threads, read by message-thread tasks, which
    hold the lock while they use a wrapper so that a tear-down waits for them. Recursive, as such a
    task may look a wrapper up again. */
struct Wrappers
{
    std::recursive_mutex lock;
    std::map<v8::Isolate*, std::unique_ptr<JSUiWrapper>> byIsolate;
};

Wrappers& getWrappers()
{
    static Wrappers wrappers;
    return wrappers;
}

/** The "UserInterface" constructor of each isolate. Each script thread reaches its own isolate's
    entry; the lock guards the map, which the threads of several instruments share. */
struct UserInterfaceClasses
{
    std::mutex lock;
    std::map<v8::Isolate*, v8::Global<v8::Function>> byIsolate;
};

UserInterfaceClasses& getUserInterfaceClasses()
{
    static UserInterfaceClasses classes;
    return classes;
}

v8::Local<v8::Function> getUserInterfaceConstructor (v8::Isolate* isolate)
{
    auto& classes = getUserInterfaceClasses();
    const std::lock_guard<std::mutex> guard (classes.lock);
    const auto found = classes.byIsolate.find (isolate);
    return found != classes.byIsolate.end() ? found->second.Get (isolate) : v8::Local<v8::Function>();
}

/** The control model classes in the order of addition; filled by static initialisers before any
    script runs, read afterwards. */
std::vector<JSUiWrapper::ModelClass>& getModelClasses()
{
    static std::vector<JSUiWrapper::ModelClass> classes;
    return classes;
}

std::string toText (v8::Isolate* isolate, v8::Local<v8::Value> value)
{
    const v8::String::Utf8Value text (isolate, value);
    return *text != nullptr ? std::string (*text, (size_t)text.length()) : std::string();
}

void setMethod (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type, const char* name,
                v8::FunctionCallback callback)
{
    type->PrototypeTemplate()->Set (isolate, name, v8::FunctionTemplate::New (isolate, callback));
}
} // namespace

JSUiWrapper::JSUiWrapper (v8::Isolate* isolateToUse) : isolate (isolateToUse) {}

JSUiWrapper::~JSUiWrapper()
{
    windowObject.Reset();
}

//==============================================================================
void JSUiWrapper::installInScriptHost()
{
    OndrelEngine::JavascriptEnvironment::UiClassHooks hooks;
    hooks.registerClasses = &JSUiWrapper::registerClasses;
    hooks.setUpEngineObject = &JSUiWrapper::setUpEngineObject;
    hooks.releaseUiClassTemplates = &releaseUiClassTemplates;
    OndrelEngine::JavascriptEnvironment::setUiClassHooks (hooks);
}

void JSUiWrapper::registerClasses (v8::Isolate* isolate)
{
    const v8::HandleScope handleScope (isolate);
    auto context = isolate->GetCurrentContext();

    // The object is made once, by setUpEngineObject; its methods find the wrapper through the
    // isolate, so an object a script makes with the constructor works the same.
    auto type = v8::FunctionTemplate::New (isolate);
    type->SetClassName (v8::String::NewFromUtf8Literal (isolate, "UserInterface"));
    setMethod (isolate, type, "loadUIfromYAML", &JSUiWrapper::loadUiFromYaml);
    setMethod (isolate, type, "getControlById", &JSUiWrapper::getControlByIdFromScript);

    // The control model classes set themselves up, each once, before the class is made: a class
    // may add its factory method to it.
    for (const auto& modelClass : getModelClasses())
        if (modelClass.setUp)
            modelClass.setUp (isolate, type);

    {
        auto& classes = getUserInterfaceClasses();
        const std::lock_guard<std::mutex> guard (classes.lock);
        classes.byIsolate[isolate].Reset (isolate, type->GetFunction (context).ToLocalChecked());
    }

    installTextWidthFunction (isolate);
}

bool JSUiWrapper::addModelClass (ModelClass modelClass)
{
    getModelClasses().push_back (std::move (modelClass));
    return true;
}

void JSUiWrapper::setUpEngineObject (v8::Isolate* isolate, v8::Local<v8::Context> context,
                                     v8::Local<v8::Object> engine)
{
    const v8::HandleScope handleScope (isolate);
    createFor (isolate);

    // The UI context links this script's user interface to the processor whose engine instance
    // the script loads into (none on the command line).
    auto* host = OndrelEngine::ScriptHostContext::forIsolate (isolate);
    auto* owner = host != nullptr ? UiContextOwner::forEngine (host->getTargetEngine()) : nullptr;
    UiContext::create (isolate, owner, host).installScriptFunctions (context, engine);

    const auto constructor = getUserInterfaceConstructor (isolate);
    v8::Local<v8::Object> userInterface;

    if (constructor.IsEmpty() || !constructor->NewInstance (context).ToLocal (&userInterface))
        return;

    engine->Set (context, v8::String::NewFromUtf8Literal (isolate, "UI"), userInterface).Check();
}

void releaseUiClassTemplates (v8::Isolate* isolate)
{
    // The models reach the wrapper and the context as they go, so they go first.
    UiModelBase::deleteRemainingModels (isolate);
    JSUiWrapper::tearDown (isolate);
    UiContext::destroy (isolate);
}

//==============================================================================
void JSUiWrapper::loadUiFromYaml (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    OndrelEngine::runNativeCallback (
        info,
        [&info]
        {
            auto* isolate = info.GetIsolate();
            auto* wrapper = forIsolate (isolate);

            if (wrapper == nullptr)
                return;

            // The models' constructors run inside: their errors wait for the load's end.
            const NativeCallScope scope (isolate);

            if (info.Length() != 1 || !info[0]->IsString())
                return OndrelEngine::throwScriptString (
                    isolate,
                    "loadUIfromYAML failed: Expected exactly 1 string argument (the YAML description)");

            const auto description = readUiDescription (toText (isolate, info[0]));

            if (!description.error.empty())
                return OndrelEngine::throwScriptString (isolate, description.error);

            // An open editor lets go of the old window while its models still live.
            WindowProxyModel::releaseFromEditor (wrapper->getWindowModel());

            const auto loaded = wrapper->loadFromYaml (description.window, nullptr);
            WindowProxyModel::announceToHost (isolate);
            info.GetReturnValue().Set (loaded);
            wrapper->throwPendingScriptError();
        });
}

void JSUiWrapper::getControlByIdFromScript (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    OndrelEngine::runNativeCallback (info,
                                     [&info]
                                     {
                                         auto* isolate = info.GetIsolate();
                                         auto* wrapper = forIsolate (isolate);

                                         if (wrapper == nullptr || info.Length() < 1)
                                             return;

                                         auto* model = wrapper->getControlById (toText (isolate, info[0]));

                                         if (model != nullptr && !model->persistent().IsEmpty())
                                             info.GetReturnValue().Set (model->handle (isolate));
                                     });
}

void JSUiWrapper::enterNativeCall() noexcept
{
    ++nativeCallDepth;
}

void JSUiWrapper::leaveNativeCall() noexcept
{
    if (nativeCallDepth > 0 && --nativeCallDepth == 0)
        throwPendingScriptError();
}

JSUiWrapper::NativeCallScope::NativeCallScope (v8::Isolate* isolateToUse) : isolate (isolateToUse)
{
    if (auto* wrapper = forIsolate (isolate))
        wrapper->enterNativeCall();
}

JSUiWrapper::NativeCallScope::~NativeCallScope()
{
    if (auto* wrapper = forIsolate (isolate))
        wrapper->leaveNativeCall();
}

void JSUiWrapper::throwPendingScriptError()
{
    if (auto error = takeScriptError())
        OndrelEngine::throwScriptString (isolate, *error);
}

JSUiWrapper& JSUiWrapper::createFor (v8::Isolate* isolate)
{
    auto& wrappers = getWrappers();
    const std::lock_guard<std::recursive_mutex> guard (wrappers.lock);
    auto& wrapper = wrappers.byIsolate[isolate];

    if (wrapper == nullptr)
        wrapper.reset (new JSUiWrapper (isolate));

    return *wrapper;
}

JSUiWrapper* JSUiWrapper::forIsolate (v8::Isolate* isolate)
{
    auto& wrappers = getWrappers();
    const std::lock_guard<std::recursive_mutex> guard (wrappers.lock);
    const auto found = wrappers.byIsolate.find (isolate);
    return found != wrappers.byIsolate.end() ? found->second.get() : nullptr;
}

void JSUiWrapper::tearDown (v8::Isolate* isolate)
{
    // Deleted after the lock is left: its window model handle goes on this (the script) thread.
    std::unique_ptr<JSUiWrapper> wrapper;

    {
        auto& wrappers = getWrappers();
        const std::lock_guard<std::recursive_mutex> guard (wrappers.lock);
        const auto found = wrappers.byIsolate.find (isolate);

        if (found != wrappers.byIsolate.end())
        {
            wrapper = std::move (found->second);
            wrappers.byIsolate.erase (found);
        }
    }

    for (const auto& modelClass : getModelClasses())
        if (modelClass.release)
            modelClass.release (isolate);

    auto& classes = getUserInterfaceClasses();
    const std::lock_guard<std::mutex> guard (classes.lock);
    classes.byIsolate.erase (isolate);
}

void JSUiWrapper::withWrapperOf (v8::Isolate* isolate, const std::function<void (JSUiWrapper&)>& function)
{
    auto& wrappers = getWrappers();
    const std::lock_guard<std::recursive_mutex> guard (wrappers.lock);
    const auto found = wrappers.byIsolate.find (isolate);

    if (found != wrappers.byIsolate.end())
        function (*found->second);
}

//==============================================================================
void JSUiWrapper::registerModel (v8::Isolate* isolate, UiModelBase& model)
{
    auto* wrapper = forIsolate (isolate);

    if (wrapper == nullptr)
        return;

    model.setChildrenUpdatedListener (wrapper);

    const auto& id = model.getId();

    if (id.empty())
        return;

    // The same model registered again (constructed and then appended) keeps its entry.
    const auto entered = wrapper->modelsById.emplace (id, &model);

    if (!entered.second && entered.first->second != &model)
        wrapper->raiseScriptError ("Control with ID " + id + " already exists");
}

void JSUiWrapper::unregisterModel (v8::Isolate* isolate, UiModelBase& model)
{
    auto* wrapper = forIsolate (isolate);

    if (wrapper == nullptr)
        return;

    // Only this model's entry: a model that was refused its taken id must not take the id away
    // from the model that holds it.
    const auto found = wrapper->modelsById.find (model.getId());

    if (found != wrapper->modelsById.end() && found->second == &model)
        wrapper->modelsById.erase (found);
}

UiModelBase* JSUiWrapper::getControlById (const std::string& id) const
{
    const auto found = modelsById.find (id);
    return found != modelsById.end() ? found->second : nullptr;
}

//==============================================================================
bool JSUiWrapper::loadFromYaml (const YAML::Node& node, UiModelBase* parent)
{
    if (parent == nullptr)
        dropWindowModel();

    nodesLoaded = 0;
    return loadNode (node, parent, 0);
}

void JSUiWrapper::dropWindowModel()
{
    // The old tree's models live on until the script engine collects them, which may be long
    // after the new tree registered the same ids: they give their ids up now.
    std::function<void (UiModelBase&)> unregisterTree = [this, &unregisterTree] (UiModelBase& model)
    {
        unregisterModel (isolate, model);

        for (auto* child : model.getChildren())
            if (child != nullptr)
                unregisterTree (*child);
    };

    if (windowModel != nullptr)
        unregisterTree (*windowModel);

    windowModel = nullptr;
    windowObject.Reset();
}

bool JSUiWrapper::loadNode (const YAML::Node& node, UiModelBase* parent, int depth)
{
    if (!node.IsMap())
    {
        raiseScriptError ("Malformed YAML, not a map" + describeYamlPosition (node.Mark()));
        return false;
    }

    if (depth > maxNestingDepth)
    {
        raiseScriptError ("Malformed YAML, controls nested deeper than " + std::to_string (maxNestingDepth) +
                          " levels" + describeYamlPosition (node.Mark()));
        return false;
    }

    if (++nodesLoaded > maxControls)
    {
        raiseScriptError ("Malformed YAML, more than " + std::to_string (maxControls) + " controls" +
                          describeYamlPosition (node.Mark()));
        return false;
    }

    UiModelBase* model = nullptr;

    // A factory reads values of the instrument's description; whatever it throws must not cross
    // the script engine's frames.
    try
    {
        model = ControlTypeRegistry::create (firstPresentYamlKey (node), isolate, node);
    }
    catch (const std::exception&)
    {
        model = nullptr;
    }

    if (model == nullptr)
    {
        raiseScriptError ("Failed to create control from YAML Node: " + YAML::Dump (node));
        return false;
    }

    if (parent != nullptr)
    {
        parent->appendChild (model, false);
    }
    else
    {
        windowModel = model;
        windowObject.Reset();

        if (!model->persistent().IsEmpty())
            windowObject.Reset (isolate, model->persistent());
    }

    const auto children = node["children"];

    if (!children.IsDefined() || !children.IsSequence())
        return true;

    for (const auto& child : children)
        if (!loadNode (child, model, depth + 1))
            return false;

    return true;
}

//==============================================================================
void JSUiWrapper::raiseScriptError (std::string text)
{
    if (!pendingScriptError.has_value())
        pendingScriptError = std::move (text);
}

std::optional<std::string> JSUiWrapper::takeScriptError()
{
    auto error = std::move (pendingScriptError);
    pendingScriptError.reset();
    return error;
}

//==============================================================================
void JSUiWrapper::childAdded (juce::Component* parentControl, UiModelBase* child)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (parentControl == nullptr || child == nullptr)
        return;

    if (UiHierarchy::attachControl (*parentControl, *child, -1) && child->getControl() != nullptr)
        UiHierarchy::applyToChildren (*child, *child->getControl());
}

void JSUiWrapper::childRemoved (UiModelBase* parentModel, juce::Component* childControl)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (parentModel != nullptr && childControl != nullptr)
        UiHierarchy::deleteControl (childControl);
}

void JSUiWrapper::childVisibilityChanged (UiModelBase* model)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A model without parent is the window, whose control is the plug-in editor that its host
    // owns (or a detached model, which has no control): neither is ours to delete or build.
    auto* parent = model != nullptr ? model->getParent() : nullptr;

    if (parent == nullptr)
        return;

    if (!model->isVisible())
    {
        UiHierarchy::deleteControl (model->getControl());
        return;
    }

    if (parent->getControl() == nullptr)
        return;

    int visibleSiblingsBefore = 0;

    for (auto* sibling : parent->getChildren())
    {
        if (sibling == model)
            break;

        if (sibling != nullptr && sibling->isVisible())
            ++visibleSiblingsBefore;
    }

    if (UiHierarchy::attachControl (*parent->getControl(), *model, visibleSiblingsBefore) &&
        model->getControl() != nullptr)
        UiHierarchy::applyToChildren (*model, *model->getControl());
}
