#include <ui/ui_context.h>

#include <engine/oe_parameter.h>

namespace
{
/** The contexts by isolate: made and deleted on the script threads, looked up from any thread. */
struct Contexts
{
    std::mutex lock;
    std::map<v8::Isolate*, std::unique_ptr<UiContext>> byIsolate;
};

Contexts& getContexts()
{
    static Contexts contexts;
    return contexts;
}

/** The owners by the engine instance their script environment loads into. */
struct Owners
{
    std::mutex lock;
    std::map<const OndrelEngine::OEPub*, UiContextOwner*> byEngine;
};

Owners& getOwners()
{
    static Owners owners;
    return owners;
}
} // namespace

UiContext::UiContext (v8::Isolate* isolateToUse, UiContextOwner* ownerToUse, OndrelEngine::ScriptHostContext* hostToUse)
    : isolate (isolateToUse), owner (ownerToUse), host (hostToUse)
{
}

UiContext::~UiContext() = default;

UiContext& UiContext::create (v8::Isolate* isolate, UiContextOwner* owner, OndrelEngine::ScriptHostContext* host)
{
    destroy (isolate);

    auto made = std::unique_ptr<UiContext> (new UiContext (isolate, owner, host));
    auto& context = *made;

    {
        auto& contexts = getContexts();
        const std::lock_guard<std::mutex> guard (contexts.lock);
        contexts.byIsolate[isolate] = std::move (made);
    }

    if (owner != nullptr)
        owner->uiContextChanged (&context);

    return context;
}

void UiContext::destroy (v8::Isolate* isolate)
{
    std::unique_ptr<UiContext> going;

    {
        auto& contexts = getContexts();
        const std::lock_guard<std::mutex> guard (contexts.lock);
        const auto found = contexts.byIsolate.find (isolate);

        if (found == contexts.byIsolate.end())
            return;

        going = std::move (found->second);
        contexts.byIsolate.erase (found);
    }

    if (going->owner != nullptr)
        going->owner->uiContextChanged (nullptr);
}

UiContext* UiContext::forIsolate (v8::Isolate* isolate)
{
    auto& contexts = getContexts();
    const std::lock_guard<std::mutex> guard (contexts.lock);
    const auto found = contexts.byIsolate.find (isolate);
    return found != contexts.byIsolate.end() ? found->second.get() : nullptr;
}
UiAssets* UiContext::getAssets() const { return nullptr; }

const std::vector<OndrelEngine::OEPub*>& UiContext::instruments() const
{
    static const std::vector<OndrelEngine::OEPub*> none;
    return none;
}

ParameterEntry* UiContext::findParameter (const std::string&) const { return nullptr; }
bool UiContext::bindProperties (UiContext&, UiPropertyTable&, std::vector<std::string>, ChangeCallback) { return false; }
void UiContext::unbindModel (UiPropertyTable&) {}
void UiContext::postTriggerCall (const std::string&, const std::string&) {}
void UiContext::postBindingValue (const std::string&, double) {}
void UiContext::postBindingText (const std::string&, const std::string&) {}
OndrelEngine::ScriptValue UiContext::scriptBindingValue (const std::string&, const std::string&) const { return {}; }
ParameterEntry* UiContext::parameterEntry (int32_t) const { return nullptr; }
bool UiContext::isParameterExposed (int32_t) const { return false; }
bool UiContext::isParameterInverted (int32_t) const { return false; }
int32_t UiContext::parameterInterval (int32_t) const { return -1; }
std::pair<double, double> UiContext::parameterRange (int32_t) const { return {0.0, 0.0}; }
std::string UiContext::parameterLabel (int32_t) const { return {}; }
std::vector<std::string> UiContext::parameterValueNames (int32_t) const { return {}; }
std::string UiContext::parameterValueText (int32_t) const { return {}; }
UiPropertyValue UiContext::parameterValue (int32_t) const { return 0.0; }
void UiContext::resetParameterToDefault (int32_t) {}
void UiContext::beginParameterGesture (int32_t) {}
void UiContext::endParameterGesture (int32_t) {}
void UiContext::setParameterValue (int32_t, double) {}
void UiContext::setParameterValue (int32_t, int) {}
void UiContext::setParameterValue (int32_t, bool) {}
void UiContext::parameterChanged (int32_t) {}
void UiContext::pollParameterChanges() {}
void UiContext::setParametersDirtyCallback (v8::Local<v8::Function>) {}
void UiContext::postParametersDirty (bool) {}

void UiContextOwner::registerForEngine (const OndrelEngine::OEPub* engine, UiContextOwner* owner)
{
    auto& owners = getOwners();
    const std::lock_guard<std::mutex> guard (owners.lock);

    if (owner != nullptr)
        owners.byEngine[engine] = owner;
    else
        owners.byEngine.erase (engine);
}

UiContextOwner* UiContextOwner::forEngine (const OndrelEngine::OEPub* engine)
{
    if (engine == nullptr)
        return nullptr;

    auto& owners = getOwners();
    const std::lock_guard<std::mutex> guard (owners.lock);
    const auto found = owners.byEngine.find (engine);
    return found != owners.byEngine.end() ? found->second : nullptr;
}
