#include <ui/js_ui_wrapper.h>

#include <ui/control_type_registry.h>
#include <ui/ui_hierarchy.h>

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

std::string describePosition (const YAML::Mark& mark)
{
    if (mark.is_null())
        return {};

    return " at line " + std::to_string (mark.line + 1) + ", column " + std::to_string (mark.column + 1);
}
} // namespace

JSUiWrapper::JSUiWrapper (v8::Isolate* isolateToUse) : isolate (isolateToUse)
{
}

JSUiWrapper::~JSUiWrapper() = default;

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
    std::unique_ptr<JSUiWrapper> wrapper;

    {
        auto& wrappers = getWrappers();
        const std::lock_guard<std::recursive_mutex> guard (wrappers.lock);
        const auto found = wrappers.byIsolate.find (isolate);

        if (found == wrappers.byIsolate.end())
            return;

        wrapper = std::move (found->second);
        wrappers.byIsolate.erase (found);
    }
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

    if (! wrapper->modelsById.emplace (id, &model).second)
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
    return loadNode (node, parent, 0);
}

bool JSUiWrapper::loadNode (const YAML::Node& node, UiModelBase* parent, int depth)
{
    if (! node.IsMap())
    {
        raiseScriptError ("Malformed YAML, not a map" + describePosition (node.Mark()));
        return false;
    }

    if (depth > maxNestingDepth)
    {
        raiseScriptError ("Malformed YAML, controls nested deeper than " + std::to_string (maxNestingDepth)
                          + " levels" + describePosition (node.Mark()));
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
        parent->appendChild (model, false);
    else
        windowModel = model;

    const auto children = node["children"];

    if (! children.IsDefined() || ! children.IsSequence())
        return true;

    for (const auto& child : children)
        if (! loadNode (child, model, depth + 1))
            return false;

    return true;
}

//==============================================================================
void JSUiWrapper::raiseScriptError (std::string text)
{
    if (! pendingScriptError.has_value())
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

    if (model == nullptr)
        return;

    if (! model->isVisible())
    {
        UiHierarchy::deleteControl (model->getControl());
        return;
    }

    auto* parent = model->getParent();

    if (parent == nullptr || parent->getControl() == nullptr)
        return;

    int visibleSiblingsBefore = 0;

    for (auto* sibling : parent->getChildren())
    {
        if (sibling == model)
            break;

        if (sibling != nullptr && sibling->isVisible())
            ++visibleSiblingsBefore;
    }

    if (UiHierarchy::attachControl (*parent->getControl(), *model, visibleSiblingsBefore)
        && model->getControl() != nullptr)
        UiHierarchy::applyToChildren (*model, *model->getControl());
}
