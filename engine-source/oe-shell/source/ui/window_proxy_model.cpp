#include <ui/window_proxy_model.h>

#include <ui/control_type_registry.h>
#include <ui/js_ui_wrapper.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
ConstructorTable& getConstructors()
{
    static ConstructorTable constructors;
    return constructors;
}

const auto registeredType =
    ControlTypeRegistry::registerType ("windowproxy", &WindowProxyModel::createFromYaml);

const auto addedClass = JSUiWrapper::addModelClass (
    {[] (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate>) { WindowProxyModel::initClass (isolate); },
     &WindowProxyModel::releaseClass});

/** The host of each isolate's windows. The message thread registers and calls them; a script
    thread only asks whether its isolate has one, under the lock. */
struct Hosts
{
    std::mutex lock;
    std::map<v8::Isolate*, WindowProxyModel::Host*> byIsolate;

    WindowProxyModel::Host* find (v8::Isolate* isolate)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = byIsolate.find (isolate);
        return found != byIsolate.end() ? found->second : nullptr;
    }
};

Hosts& getHosts()
{
    static Hosts hosts;
    return hosts;
}

/** Posts the work to the message thread and waits for it in 5 ms slices up to 251 ms, the bound of
    a child's removal: a message thread that waits for this script thread must not hold it long.
    @returns whether the work ran in that time */
bool runOnMessageThreadAndWait (std::function<void()> work)
{
    auto done = std::make_shared<std::atomic<bool>> (false);

    juce::MessageManager::callAsync (
        [done, work = std::move (work)]
        {
            work();
            done->store (true);
        });

    for (int waited = 0; waited < 251 && !done->load(); waited += 5)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    return done->load();
}

/** The value of a scalar that is wholly a decimal 32-bit integer ("800", "-3", "+12"); nothing
    for "800.5", "800px", "0x20", a word or a value out of range. */
std::optional<int> wholeInteger (const YAML::Node& node)
{
    if (!node.IsDefined() || !node.IsScalar())
        return std::nullopt;

    const auto& text = node.Scalar();

    if (text.empty() || text.find_first_not_of ("+-0123456789") != std::string::npos)
        return std::nullopt;

    errno = 0;
    char* end = nullptr;
    const auto value = std::strtoll (text.c_str(), &end, 10);

    if (errno != 0 || end != text.c_str() + text.size() || value < INT_MIN || value > INT_MAX)
        return std::nullopt;

    return static_cast<int> (value);
}

/** A number as YAML reads one (".inf" and ".nan" included), or the fallback for anything that
    reads as no number. */
double numberOr (const YAML::Node& node, double fallback)
{
    if (!node.IsDefined() || !node.IsScalar())
        return fallback;

    return node.as<double> (fallback);
}

WindowProxyModel* windowOf (const v8::PropertyCallbackInfo<v8::Value>& info)
{
    return dynamic_cast<WindowProxyModel*> (UiModelBase::fromJs (info.This()));
}

WindowProxyModel* windowOf (const v8::PropertyCallbackInfo<void>& info)
{
    return dynamic_cast<WindowProxyModel*> (UiModelBase::fromJs (info.This()));
}
} // namespace

WindowProxyModel::WindowProxyModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    // The editor takes these two flags; the play edition leaves them as every model starts.
    if (!isPlayEdition())
    {
        wantsKeyboardFocus = true;
        clickGrabsKeyboardFocus = true;
    }
}

//==============================================================================
void WindowProxyModel::initClass (v8::Isolate* isolate)
{
    const v8::HandleScope handleScope (isolate);
    auto context = isolate->GetCurrentContext();

    auto type = v8::FunctionTemplate::New (isolate, &WindowProxyModel::constructorCallback);
    type->SetClassName (v8::String::NewFromUtf8Literal (isolate, "Window"));

    for (const auto* name : {"width", "height", "uiScale", "uiScaleMin", "uiScaleMax"})
        type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(),
                                               &WindowProxyModel::getProperty,
                                               &WindowProxyModel::setProperty);

    UiModelBase::initTemplate (isolate, type);
    getConstructors().set (isolate, type->GetFunction (context).ToLocalChecked());
}

void WindowProxyModel::releaseClass (v8::Isolate* isolate)
{
    getConstructors().erase (isolate);

    // The user interface is being torn down while an editor may show its window: the editor lets
    // go of it (and deletes the controls below it) while the models still live.
    if (getHosts().find (isolate) != nullptr)
        runOnMessageThreadAndWait (
            [isolate]
            {
                if (auto* host = getHosts().find (isolate))
                    host->windowModelsGoing();
            });
}

void WindowProxyModel::constructorCallback (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&info]
                   {
                       auto* isolate = info.GetIsolate();

                       // Called as a plain function it constructs, which then has no argument.
                       if (!info.IsConstructCall())
                       {
                           const auto constructor = getConstructors().get (isolate);
                           v8::Local<v8::Object> made;

                           if (!constructor.IsEmpty() &&
                               constructor->NewInstance (isolate->GetCurrentContext()).ToLocal (&made))
                               info.GetReturnValue().Set (made);

                           return;
                       }

                       if (info.Length() != 1)
                           return OndrelEngine::throwScriptString (
                               isolate, "Argument Error: Expected exactly 1 Object arguments");

                       if (!info[0]->IsObject())
                           return OndrelEngine::throwScriptString (
                               isolate, "Type Error: Expected exactly 1 Object argument");

                       auto* model =
                           new WindowProxyModel (info[0].As<v8::Object>(), isolate); // owned by its object
                       model->wrapModel (info.This());

                       // A taken id is raised when the outermost native call ends: at once for a script's
                       // own construction, at the end of the load for the loader's.
                       JSUiWrapper::registerModel (isolate, *model);
                   });
}

UiModelBase* WindowProxyModel::createFromYaml (v8::Isolate* isolate, const YAML::Node& node)
{
    const auto constructor = getConstructors().get (isolate);

    if (constructor.IsEmpty())
        return nullptr;

    auto* model = dynamic_cast<WindowProxyModel*> (constructModelForNode (isolate, constructor, node));

    if (model == nullptr)
        return nullptr;

    // A window whose id another model holds is no window: the loader's caller gets the error the
    // registration raised, and the model goes with its object.
    if (!model->getId().empty())
        if (auto* wrapper = JSUiWrapper::forIsolate (isolate);
            wrapper != nullptr && wrapper->getControlById (model->getId()) != model)
            return nullptr;

    model->readFromYaml (node);
    return model;
}

//==============================================================================
bool WindowProxyModel::readFromYaml (const YAML::Node& node)
{
    const auto boundKeys = flattenYamlProperties (*this, node);

    if (const auto value = wholeInteger (node["width"]))
        width = *value;

    if (const auto value = wholeInteger (node["height"]))
        height = *value;

    uiScale = numberOr (node["ui_scale"], uiScale);
    uiScaleMin = numberOr (node["ui_scale_min"], uiScaleMin);
    uiScaleMax = numberOr (node["ui_scale_max"], uiScaleMax);

    return readBaseFromYaml (node, boundKeys) && readBindings (boundKeys);
}

bool WindowProxyModel::readBindings (const BoundKeys& boundKeys)
{
    static const char* const keys[] = {"width&", "height&", "ui_scale&", "ui_scale_min&", "ui_scale_max&"};

    const auto anyBound = std::any_of (std::begin (keys), std::end (keys),
                                       [&boundKeys] (const char* key) { return boundKeys.count (key) > 0; });

    // One change re-reads the whole window, so a bound scale never meets a stale size.
    if (anyBound)
        bindProperties ({"width", "height", "ui_scale", "ui_scale_min", "ui_scale_max"},
                        [] (UiModelBase& model)
                        { static_cast<WindowProxyModel&> (model).onBoundValuesChanged(); });

    return true;
}

void WindowProxyModel::onBoundValuesChanged()
{
    width = getInt ("width", width);
    height = getInt ("height", height);
    uiScale = getDouble ("ui_scale", uiScale);
    uiScaleMin = getDouble ("ui_scale_min", uiScaleMin);
    uiScaleMax = getDouble ("ui_scale_max", uiScaleMax);
    notifyWindowChanged();
}

//==============================================================================
void WindowProxyModel::setUiScale (double newScale)
{
    uiScale = newScale;

    // The bound value is written on the script thread, where no lock of the model is held: on the
    // message thread the editor holds its reference's lock, and a parameter's change would take
    // the binding registry's lock there, which a script binding's change holds while it waits
    // for the model's.
    postToScriptThread (
        [newScale] (UiModelBase& model)
        {
            auto& window = static_cast<WindowProxyModel&> (model);

            if (auto* bound = window.findBoundProperty ("ui_scale"))
                bound->setDouble (newScale);

            auto* isolateOfWindow = window.getIsolate();
            const v8::HandleScope handleScope (isolateOfWindow);
            v8::Local<v8::Value> argument = v8::Number::New (isolateOfWindow, window.getUiScale());
            window.callJsCallback ("uiScale", 1, &argument);
        });
}

void WindowProxyModel::notifyWindowChanged()
{
    postToMessageThread (
        [] (UiModelBase& model)
        {
            if (auto* editor = static_cast<WindowProxyModel&> (model).getWindowListener())
                editor->windowChanged();
        });
}

//==============================================================================
void WindowProxyModel::getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* window = windowOf (info);

                       if (window == nullptr)
                           return;

                       const auto key = jsToText (info.GetIsolate(), name);

                       if (key == "width")
                           info.GetReturnValue().Set (window->getWidth());
                       else if (key == "height")
                           info.GetReturnValue().Set (window->getHeight());
                       else if (key == "uiScale")
                           info.GetReturnValue().Set (window->getUiScale());
                       else if (key == "uiScaleMin")
                           info.GetReturnValue().Set (window->getUiScaleMin());
                       else if (key == "uiScaleMax")
                           info.GetReturnValue().Set (window->getUiScaleMax());
                   });
}

void WindowProxyModel::setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                    const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* window = windowOf (info);

                       if (window == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       auto context = isolate->GetCurrentContext();
                       const auto key = jsToText (isolate, name);

                       // A conversion that throws (a value whose valueOf throws) leaves the value.
                       if (key == "width" || key == "height")
                       {
                           int32_t number = 0;

                           if (!value->Int32Value (context).To (&number))
                               return;

                           (key == "width" ? window->width : window->height) = number;
                       }
                       else
                       {
                           double number = 0.0;

                           if (!value->NumberValue (context).To (&number))
                               return;

                           if (key == "uiScale")
                               window->uiScale = number;
                           else if (key == "uiScaleMin")
                               window->uiScaleMin = number;
                           else if (key == "uiScaleMax")
                               window->uiScaleMax = number;
                           else
                               return;
                       }

                       window->notifyWindowChanged();
                   });
}

//==============================================================================
void WindowProxyModel::setHost (v8::Isolate* isolate, Host& host)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& hosts = getHosts();
    const std::lock_guard<std::mutex> guard (hosts.lock);
    hosts.byIsolate[isolate] = &host;
}

void WindowProxyModel::removeHost (v8::Isolate* isolate, Host& host)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& hosts = getHosts();
    const std::lock_guard<std::mutex> guard (hosts.lock);
    const auto found = hosts.byIsolate.find (isolate);

    if (found != hosts.byIsolate.end() && found->second == &host)
        hosts.byIsolate.erase (found);
}

void WindowProxyModel::announceToHost (v8::Isolate* isolate)
{
    // The host is looked up when the call runs: it registers and unregisters on this thread.
    juce::MessageManager::callAsync (
        [isolate]
        {
            if (auto* host = getHosts().find (isolate))
                host->windowModelReplaced();
        });
}

void WindowProxyModel::releaseFromEditor (UiModelBase* oldWindow)
{
    auto* window = dynamic_cast<WindowProxyModel*> (oldWindow);

    if (window == nullptr || window->getWindowListener() == nullptr)
        return;

    auto reference = window->getReference();
    const auto released = runOnMessageThreadAndWait (
        [reference]
        {
            reference.use (
                [] (UiModelBase& model)
                {
                    if (auto* editor = static_cast<WindowProxyModel&> (model).getWindowListener())
                        editor->windowModelGoing();
                });
        });

    if (released)
        return;

    // Deliberately never deleted, so never reset: the handle keeps the old tree for as long as
    // the isolate lives, which drops it with every other handle when it goes.
    auto object = window->getJsObject();

    if (!object.IsEmpty())
        new v8::Global<v8::Object> (window->getIsolate(), object);
}
