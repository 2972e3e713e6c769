/*
 * Connects the interface controls of a script isolate with the engine's parameters and the
 * script's bindings. Each UiContext is found by its isolate; it reaches parameters through its
 * UiContextOwner and the script through its ScriptHostContext, and copes with either being null.
 * Controls bind named properties to a callback. A write goes to the engine and raises the entry's
 * changeCount; parameterChanged or the next pollParameterChanges compares that with the count last
 * seen and calls the bindings. Bindings are filed under the address of their property table, so
 * unbindModel has to run before the table goes.
 */
#include <ui/ui_context.h>

#include <engine/engine_text.h>
#include <engine/module.h>
#include <engine/oe_parameter.h>

#include <juce_events/juce_events.h>
#include <node.h>

#include <cmath>

namespace
{
/** The contexts by isolate: made and deleted on the script threads, looked up from any thread. */
struct Contexts
{
    // Held for access to the map alone; the owners are told of changes after it is released.
    std::mutex lock;
    // The map owns the contexts, so a pointer from forIsolate is good until destroy or a new
    // create for that isolate.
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
    // The owners are not owned here: one has to register null for its engine before it is
    // destroyed.
    std::map<const OndrelEngine::OEPub*, UiContextOwner*> byEngine;
};

Owners& getOwners()
{
    static Owners owners;
    return owners;
}

/** The entry's engine parameter, or null for an id without one. */
OndrelEngine::OEParameter* parameterOf (const ParameterEntry* entry)
{
    return entry != nullptr ? entry->parameter : nullptr;
}

/** Above this a step count stands for no steps. */
constexpr int maxStepCount = 199999;

/** Value i of a row with several values set to a plain value, in the row's own form (an integer
    rounded to the nearest, a Normalized value over the parameter's range); the module stores it
    (a script's row runs its control's callback). False when the row already held it or refused. */
bool setRowElement (const OndrelEngine::OEParameter& parameter, int i, double plain)
{
    using PT = OndrelEngine::ParameterType;
    auto* module = parameter.getModule();
    const auto* row = parameter.getRow();

    if (module == nullptr || row == nullptr)
        return false;

    const auto& entry = module->getValueEntries()[parameter.getRowNumber()];

    // An index outside the row is refused before the stored values are touched.
    if (i < 0 || i >= entry.count || entry.values == nullptr)
        return false;

    if (row->type == PT::Integer)
    {
        // Halves go up: 2.5 gives 3 and -2.5 gives -2. A whole number such as -1 stays as it is.
        const auto value = OndrelEngine::truncateToInt (std::floor (plain + 0.5));

        // The atomic read keeps a write by another thread from being seen half done. Relaxed order
        // is enough, as no other memory is read on the strength of this value.
        if (__atomic_load_n (static_cast<const int32_t*> (entry.values) + i, __ATOMIC_RELAXED) == value)
            return false;

        return module->setParameter (parameter.getRowNumber(), {&value, i});
    }

    if (row->type == PT::Real || row->type == PT::Normalized)
    {
        // Converted before the comparison, so that the new value and the held one are compared in
        // the same form.
        const auto value = row->type == PT::Normalized ? parameter.toNormalized (plain) : plain;
        double held;
        // The generic form of the builtin is used because the "_n" form does not take
        // floating-point types.
        __atomic_load (static_cast<const double*> (entry.values) + i, &held, __ATOMIC_RELAXED);

        if (held == value)
            return false;

        return module->setParameter (parameter.getRowNumber(), {&value, i});
    }

    // Rows of other types are left untouched and count as unchanged.
    return false;
}
} // namespace

UiContext::UiContext (v8::Isolate* isolateToUse, UiContextOwner* ownerToUse, OndrelEngine::ScriptHostContext* hostToUse)
    : isolate (isolateToUse), owner (ownerToUse), host (hostToUse)
{
}

UiContext::~UiContext() = default;

UiContext& UiContext::create (v8::Isolate* isolate, UiContextOwner* owner, OndrelEngine::ScriptHostContext* host)
{
    // An isolate has one context at a time. The earlier one goes first, so its owner hears null
    // before the new owner hears of the new context.
    destroy (isolate);

    auto made = std::unique_ptr<UiContext> (new UiContext (isolate, owner, host));
    // Taken before the pointer moves into the map; the object itself does not move, so the
    // reference stays good.
    auto& context = *made;

    {
        auto& contexts = getContexts();
        const std::lock_guard<std::mutex> guard (contexts.lock);
        contexts.byIsolate[isolate] = std::move (made);
    }

    // Called once the context is in the map and the lock is free: the owner may call forIsolate,
    // which would deadlock on this non-recursive mutex if it were still held.
    if (owner != nullptr)
        owner->uiContextChanged (&context);

    return context;
}

void UiContext::destroy (v8::Isolate* isolate)
{
    // Declared outside the block so that the context is destroyed after the lock is released.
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

    // By now forIsolate no longer finds the context, but the object still exists until this
    // function returns, so the owner can drop its pointer in good time.
    if (going->owner != nullptr)
        going->owner->uiContextChanged (nullptr);
}

// Gives null for an isolate without a context. The lock protects the lookup, not the use of the
// result, which destroy can end.
UiContext* UiContext::forIsolate (v8::Isolate* isolate)
{
    auto& contexts = getContexts();
    const std::lock_guard<std::mutex> guard (contexts.lock);
    const auto found = contexts.byIsolate.find (isolate);
    return found != contexts.byIsolate.end() ? found->second.get() : nullptr;
}
UiAssets* UiContext::getAssets() const
{
    return owner != nullptr ? owner->getUiAssets() : nullptr;
}

const std::vector<OndrelEngine::OEPub*>& UiContext::instruments() const
{
    // Static because the function returns a reference; a local vector would be gone on return.
    static const std::vector<OndrelEngine::OEPub*> none;
    return owner != nullptr ? owner->getInstruments() : none;
}

ParameterEntry* UiContext::findParameter (const std::string& name) const
{
    return owner != nullptr ? owner->findParameterEntry (name) : nullptr;
}

//==============================================================================
bool UiContext::bindProperties (UiContext& context, UiPropertyTable& properties, std::vector<std::string> names,
                                ChangeCallback callback)
{
    // Collects the names that exist, without their "!" marks, for the single call at the end.
    std::vector<std::string> found;

    for (auto name : names)
    {
        // A trailing "!" marks a required name: "volume!" looks for "volume" and makes the whole
        // call fail when it is absent, while a plain "volume" is passed over.
        const bool required = !name.empty() && name.back() == '!';

        if (required)
            name.pop_back();

        const auto property = properties.find (name);

        if (property == properties.end())
        {
            // The closing callback is not made in this case. Bindings already made for earlier
            // names stay filed under the table until unbindModel removes them.
            if (required)
                return false;

            continue;
        }

        switch (property->second.getKind())
        {
            case UiProperty::Kind::parameter:
            {
                // The binding is filed twice: by parameter id for delivering changes, and by the
                // table's address for removal. The second entry holds the position of the first,
                // so unbindModel erases exactly the bindings of its table even when several tables
                // share an id.
                const std::lock_guard<std::recursive_mutex> guard (context.bindingLock);
                const auto binding =
                    context.parameterBindings.emplace (property->second.getParameterId(), ParameterBinding{name, callback});
                context.parameterBindingsByModel.emplace (&properties, binding);
                break;
            }

            case UiProperty::Kind::scriptBinding:
            {
                // A script binding has nothing to listen to without a host, so this fails even for
                // a name without "!".
                if (context.host == nullptr)
                    return false;

                const auto key = property->second.getBindingObject() + "." + property->second.getBindingProperty();
                // The listener drops the value it is given and passes on the property name alone;
                // a control reads the value itself, for example through scriptBindingValue.
                const auto added = context.host->getEnvironment().addBindingListener (
                    key, [callback, name] (const OndrelEngine::ScriptValue&) { callback ({name}); });

                if (!added.second)
                    return false;

                // Taken after the environment has been called, so that bindingLock is not held
                // during that call; unbindModel keeps to the same rule.
                const std::lock_guard<std::recursive_mutex> guard (context.bindingLock);
                context.scriptBindingsByModel.emplace (&properties, added.first);
                break;
            }

            // A plain property has no source of changes, so its name goes into the first callback
            // and nothing is registered.
            case UiProperty::Kind::plain:
                break;
        }

        found.push_back (name);
    }

    // One immediate call with the names found lets the control take its starting values. The list
    // is empty when none of the optional names exists.
    callback (std::move (found));
    return true;
}

bool UiContext::bindProperties (UiContext& context, VarnholtModelControl& model, std::vector<std::string> names,
                                ChangeCallback callback)
{
    return bindProperties (context, model.getProperties(), std::move (names), std::move (callback));
}

void UiContext::unbindModel (VarnholtModelControl& model)
{
    unbindModel (model.getProperties());
}

void UiContext::bindParameterShape (UiPropertyTable& properties, int32_t id,
                                    std::function<void (bool)> callback)
{
    if (callback == nullptr)
        return;

    // Held during the first callback as well; being recursive, it lets that callback bind or
    // unbind.
    const std::lock_guard<std::recursive_mutex> guard (bindingLock);
    const auto* parameter = parameterOf (parameterEntry (id));
    // The version is noted before the callback runs, so a reshape during the callback is reported
    // by the next poll. Without a parameter the count starts at 0.
    const auto binding = shapeBindings.emplace (
        id, ShapeBinding{callback, parameter != nullptr ? parameter->getShapeVersion() : 0u});
    shapeBindingsByModel.emplace (&properties, binding);
    // True marks this first call; pollParameterChanges passes false for later reshapes.
    callback (true);
}

void UiContext::unbindModel (UiPropertyTable& properties)
{
    // Script listeners are gathered under the lock but removed after it, so the script environment
    // is not called with bindingLock held.
    std::vector<OndrelEngine::JavascriptEnvironment::BindingListenerPosition> listeners;

    {
        const std::lock_guard<std::recursive_mutex> guard (bindingLock);
        const auto models = parameterBindingsByModel.equal_range (&properties);

        // The registrations hold the positions of the bindings, so the bindings are erased first,
        // while those positions are still at hand.
        for (auto registration = models.first; registration != models.second; ++registration)
            parameterBindings.erase (registration->second);

        parameterBindingsByModel.erase (models.first, models.second);

        const auto shapes = shapeBindingsByModel.equal_range (&properties);

        for (auto registration = shapes.first; registration != shapes.second; ++registration)
            shapeBindings.erase (registration->second);

        shapeBindingsByModel.erase (shapes.first, shapes.second);

        const auto scripts = scriptBindingsByModel.equal_range (&properties);

        for (auto registration = scripts.first; registration != scripts.second; ++registration)
            listeners.push_back (registration->second);

        scriptBindingsByModel.erase (scripts.first, scripts.second);
    }

    // bindProperties adds script listeners only when there is a host, so without one there is
    // nothing to remove.
    if (host != nullptr)
        for (const auto position : listeners)
            host->getEnvironment().removeBindingListener (position);
}

void UiContext::postTriggerCall (const std::string& name, const std::string& text)
{
    // An empty name or a missing host drops the call silently; the other overloads do the same.
    if (host != nullptr && !name.empty())
        host->postTriggerCall (name, OndrelEngine::ScriptValue (text));
}

void UiContext::postTriggerCall (const std::string& name, std::vector<std::string> list)
{
    if (host != nullptr && !name.empty())
        host->postTriggerCall (name, OndrelEngine::ScriptValue (std::move (list)));
}

void UiContext::postTriggerCall (const std::string& name)
{
    if (host != nullptr && !name.empty())
        host->postTriggerCall (name);
}

void UiContext::postBindingValue (const std::string& name, double value)
{
    // The number travels to the script as the argument of a trigger call, by the same route as the
    // texts and lists above.
    if (host != nullptr && !name.empty())
        host->postTriggerCall (name, OndrelEngine::ScriptValue (value));
}

void UiContext::postBindingText (const std::string& name, const std::string& text)
{
    postTriggerCall (name, text);
}

OndrelEngine::ScriptValue UiContext::scriptBindingValue (const std::string& objectName,
                                                         const std::string& propertyName) const
{
    // Without a host the result is a default-constructed ScriptValue.
    return host != nullptr ? host->bindingValue (objectName, propertyName) : OndrelEngine::ScriptValue();
}

//==============================================================================
ParameterEntry* UiContext::parameterEntry (int32_t id) const
{
    // Looked up by id at each use and not kept, because the published parameters can be rebuilt. A
    // non-null entry also proves that there is an owner, which the setters below rely on.
    return owner != nullptr ? owner->getParameterEntry (id) : nullptr;
}

int UiContext::parameterHiddenParts (int32_t id) const
{
    const auto* parameter = parameterOf (parameterEntry (id));
    return parameter != nullptr ? parameter->hiddenParts.load() : 0;
}

bool UiContext::isParameterExposed (int32_t id) const
{
    const auto* parameter = parameterOf (parameterEntry (id));
    return parameter != nullptr && parameter->automatable;
}

bool UiContext::isParameterInverted (int32_t id) const
{
    const auto* parameter = parameterOf (parameterEntry (id));
    return parameter != nullptr && parameter->inverted;
}

int32_t UiContext::parameterInterval (int32_t id) const
{
    // The result -1 stands for no interval throughout this method.
    const auto* parameter = parameterOf (parameterEntry (id));

    if (parameter == nullptr)
        return -1;

    // Copied once, so that the tests and the division below work with the same number.
    const int steps = parameter->stepCount;

    // One step has no interval between steps: dividing by steps - 1 would divide by zero.
    if (steps < 2 || steps > maxStepCount || parameter->getName().find ("reserved") == std::string::npos)
        return -1;

    // The range is divided by the gaps between steps, not by the steps: 0 to 100 in 11 steps gives
    // 100 / 10 = 10.
    const auto interval = (float)((parameter->maximum - parameter->minimum) / (steps - 1));

    // Converting a float that does not fit int32_t is undefined. As a float the limit rounds to
    // 2147483648, the first value that is too large, hence the ">=". An infinite or NaN range is
    // dropped too.
    if (!std::isfinite (interval) || std::abs (interval) >= 2147483647.0f)
        return -1;

    // Cuts the fraction off: a range of 0 to 1 in 5 steps has the interval 0.25 and gives 0.
    return (int32_t)interval;
}

std::pair<double, double> UiContext::parameterRange (int32_t id) const
{
    const auto* parameter = parameterOf (parameterEntry (id));
    return parameter != nullptr ? std::make_pair (parameter->minimum.load(), parameter->maximum.load())
                                : std::make_pair (0.0, 0.0);
}

std::string UiContext::parameterLabel (int32_t) const
{
    return {};
}

std::vector<std::string> UiContext::parameterValueNames (int32_t id) const
{
    const auto* parameter = parameterOf (parameterEntry (id));
    return parameter != nullptr ? parameter->stepNames : std::vector<std::string>();
}

std::string UiContext::parameterValueText (int32_t id) const
{
    const auto* parameter = parameterOf (parameterEntry (id));
    return parameter != nullptr ? parameter->getTextForValue ((float)parameter->getNormalizedValue()) : std::string();
}

UiPropertyValue UiContext::parameterValue (int32_t id) const
{
    const auto* parameter = parameterOf (parameterEntry (id));

    // An unknown id reads as the number 0, not as an empty value.
    if (parameter == nullptr)
        return 0.0;

    // A non-empty text is returned in place of numbers; an empty one falls through to the numeric
    // value.
    auto text = parameter->getText();

    if (!text.empty())
        return text;

    // The range is read once, ahead of the loop, so the elements of a list are scaled alike even
    // if a script reshapes the parameter meanwhile.
    const double minimum = parameter->minimum;
    const double range = parameter->maximum - parameter->minimum;
    const int count = parameter->getCount();

    // An integer row holds whole numbers. Taken through its range they can come back a little
    // below themselves, and a control that truncates one (an index) would name the one before.
    const auto* row = parameter->getRow();
    const bool whole = row != nullptr && row->type == OndrelEngine::ParameterType::Integer;
    const auto plain = [minimum, range, whole] (double normalised)
    {
        const auto value = minimum + range * normalised;
        // For an integer row 2.9999998 comes back as 3, where truncation would give 2.
        return whole ? std::round (value) : value;
    };

    // Several values are returned as a list in row order, a single one as a plain number.
    if (count > 1)
    {
        std::vector<double> values;
        values.reserve ((size_t)count);

        for (int i = 0; i < count; ++i)
            values.push_back (plain (parameter->getNormalizedValueAt (i)));

        return values;
    }

    return plain (parameter->getNormalizedValue());
}

void UiContext::resetParameterToDefault (int32_t id)
{
    auto* entry = parameterEntry (id);
    auto* parameter = parameterOf (entry);

    if (parameter == nullptr)
        return;

    // The default goes in as a normalised value, without a conversion from the plain range.
    parameter->setNormalizedValue ((float)parameter->getDefaultValue());

    if (entry->processor != nullptr)
        entry->processor->setParametersDirty (true);

    // Raised after the value is written, so whoever sees the new count reads the new value. The
    // bindings are not called from here; the next poll finds the raised count and calls them.
    ++entry->changeCount;

    // The value is read back from the parameter, so the script gets what it now holds.
    if (host != nullptr)
        host->postParameterValue (parameter->key, (float)parameter->getNormalizedValue());
}

void UiContext::beginParameterGesture (int32_t id)
{
    auto* entry = parameterEntry (id);

    // endParameterGesture tests the same conditions, so a parameter that has no host parameter or
    // is not exposed gets neither the beginning nor the end of a gesture.
    if (entry != nullptr && entry->processor != nullptr && entry->hostParameter != nullptr && isParameterExposed (id))
        entry->processor->beginHostGesture (*entry);
}

void UiContext::endParameterGesture (int32_t id)
{
    auto* entry = parameterEntry (id);

    if (entry != nullptr && entry->processor != nullptr && entry->hostParameter != nullptr && isParameterExposed (id))
        entry->processor->endHostGesture (*entry);
}

void UiContext::setParameterValue (int32_t id, double value)
{
    auto* entry = parameterEntry (id);
    auto* parameter = parameterOf (entry);

    if (parameter == nullptr)
        return;

    // Both routes below take a normalised value, whereas the caller gives one in the parameter's
    // plain range.
    const auto normalised = (float)parameter->toNormalized (value);

    // Exactly one of the two routes runs, so that one write is not counted twice.
    if (parameter->automatable && entry->hostParameter != nullptr)
    {
        // The host parameter writes the engine and counts the change.
        owner->setHostParameterValue (*entry, normalised);
    }
    else
    {
        parameter->setNormalizedValue (normalised);
        owner->setParametersDirty (true);
        ++entry->changeCount;
    }

    // On the message thread this calls the bindings before returning; from another thread the
    // change waits for the next poll.
    parameterChanged (id);
}

void UiContext::setParameterValues (int32_t id, const std::vector<double>& values)
{
    auto* entry = parameterEntry (id);
    auto* parameter = parameterOf (entry);

    if (parameter == nullptr)
        return;

    const auto count = parameter->getCount();

    // A parameter with one value takes the last of the list: {1, 2, 3} sets 3. An empty list
    // changes nothing.
    if (count <= 1)
    {
        if (!values.empty())
            setParameterValue (id, values.back());

        return;
    }

    bool changed = false;

    // Places beyond the end of the list are set to a plain -1, and surplus values are ignored:
    // four places given {5, 6} are set from 5, 6, -1, -1. The call stands before "|| changed"
    // because, the other way round, the first change would stop the remaining writes.
    for (int i = 0; i < count; ++i)
        changed = setRowElement (*parameter, i, i < (int)values.size() ? values[(size_t)i] : -1.0) || changed;

    if (changed)
        owner->setParametersDirty (true);

    // Counted also when nothing changed, as a single value's write is: the bindings read back
    // what the value holds, which differs from a list longer than the value.
    ++entry->changeCount;
    parameterChanged (id);
}

void UiContext::setParameterValue (int32_t id, int value)
{
    setParameterValue (id, (double)value);
}

void UiContext::setParameterValue (int32_t id, bool value)
{
    setParameterValue (id, value ? 1.0 : 0.0);
}

//==============================================================================
bool UiContext::takeChange (ParameterEntry& entry)
{
    // With a changeCount of 7 and a last seen count of 5, the first call stores 7 and answers
    // true, the next answers false. Several writes between two calls therefore become one
    // delivery.
    const auto count = entry.changeCount.load();

    // Reading the old count and storing the new one is a single atomic step, so two callers that
    // read the same count cannot both take the change.
    if (entry.lastSeenChangeCount.exchange (count) == count)
        return false;

    // The script hears of the change here, once for each change taken, however many bindings the
    // parameter has.
    if (host != nullptr && entry.parameter != nullptr)
        host->postParameterValue (entry.parameter->key, (float)entry.parameter->getNormalizedValue());

    return true;
}

void UiContext::parameterChanged (int32_t id)
{
    // Off the message thread (the engine reports a change on the audio or the script thread) the
    // bindings are not called: their callbacks allocate and may race the poll. The change stays
    // unseen, so the next poll delivers it.
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return;

    auto* entry = parameterEntry (id);

    // Taking the change marks it as seen, so the next poll does not deliver it again.
    if (entry == nullptr || !takeChange (*entry))
        return;

    // The callbacks run under the lock, so that unbindModel, once it has returned, knows that no
    // callback of the model runs any more. They are copied first: a callback may bind or unbind.
    const std::lock_guard<std::recursive_mutex> guard (bindingLock);
    std::vector<ParameterBinding> bindings;
    const auto range = parameterBindings.equal_range (id);

    for (auto binding = range.first; binding != range.second; ++binding)
        bindings.push_back (binding->second);

    for (auto& binding : bindings)
        binding.callback ({binding.propertyName});
}

void UiContext::pollParameterChanges()
{
    // Under the lock throughout, as in parameterChanged.
    const std::lock_guard<std::recursive_mutex> guard (bindingLock);
    // Filled completely before a callback runs, since a callback may bind or unbind and so alter
    // the map being walked.
    std::vector<ParameterBinding> due;

    {
        bool first = true;
        int32_t previousId = 0;
        bool changed = false;

        for (const auto& [id, binding] : parameterBindings)
        {
            // Bindings of one id lie next to each other. takeChange answers true just once per
            // change, so it is asked at the first binding of an id and its answer is reused for
            // the others. "first" is needed because 0, the starting previousId, may itself be an
            // id.
            if (first || id != previousId)
            {
                first = false;
                previousId = id;

                // An id whose parameter is gone (the published parameters were rebuilt) stays
                // bound until its model goes; the ids after it are still delivered.
                auto* entry = parameterEntry (id);
                changed = entry != nullptr && takeChange (*entry);
            }

            if (changed)
                due.push_back (binding);
        }
    }

    // A control may write a parameter from its callback; the recursive lock lets parameterChanged
    // run inside this loop.
    for (auto& binding : due)
        binding.callback ({binding.propertyName});

    // The parameters whose scripts reshaped them (a range, a default, hidden parts) since.
    std::vector<std::function<void (bool)>> reshaped;

    for (auto& [id, binding] : shapeBindings)
        if (const auto* parameter = parameterOf (parameterEntry (id)))
            if (const auto version = parameter->getShapeVersion(); version != binding.versionSeen)
            {
                // Noted before the callback runs, so a reshape made by the callback shows up in
                // the next poll. Several reshapes between two polls give one call.
                binding.versionSeen = version;
                reshaped.push_back (binding.callback);
            }

    // False tells the callback that this is a later change and not the first call made by
    // bindParameterShape.
    for (auto& callback : reshaped)
        callback (false);
}

//==============================================================================
void UiContext::installScriptFunctions (v8::Local<v8::Context> context, v8::Local<v8::Object> engineObject)
{
    // Kept in a persistent handle so that postParametersDirty can enter the same context later,
    // from a posted task.
    scriptContext.Reset (isolate, context);

    // V8 takes a plain function pointer, so the functions added below cannot capture "this"; they
    // find their context through the isolate at each call. A failure in creating or setting one
    // ends the process, through ToLocalChecked or Check.
    const auto add = [&] (const char* name, v8::FunctionCallback function)
    {
        auto made = v8::Function::New (context, function).ToLocalChecked();
        engineObject->Set (context, v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), made).Check();
    };

    add ("setParametersDirtyCallback",
         [] (const v8::FunctionCallbackInfo<v8::Value>& info)
         {
             // Null once the context has been destroyed: the script may still hold the function,
             // and calling it then does nothing.
             auto* self = forIsolate (info.GetIsolate());

             if (self == nullptr)
                 return;

             // Calling it without a function, or with no argument, removes the callback set
             // before.
             if (info.Length() > 0 && info[0]->IsFunction())
                 self->parametersDirtyCallback.Reset (info.GetIsolate(), info[0].As<v8::Function>());
             else
                 self->parametersDirtyCallback.Reset();
         });

    add ("setParametersDirty",
         [] (const v8::FunctionCallbackInfo<v8::Value>& info)
         {
             auto* self = forIsolate (info.GetIsolate());

             // The argument is judged by JavaScript truthiness, and a missing one counts as false.
             if (self != nullptr && self->owner != nullptr)
                 self->owner->setParametersDirty (info.Length() > 0 && info[0]->BooleanValue (info.GetIsolate()));
         });

    add ("areParametersDirty",
         [] (const v8::FunctionCallbackInfo<v8::Value>& info)
         {
             auto* self = forIsolate (info.GetIsolate());
             // Without a context or an owner the script is told false.
             info.GetReturnValue().Set (self != nullptr && self->owner != nullptr && self->owner->areParametersDirty());
         });
}

void UiContext::postParametersDirty (bool dirty)
{
    if (host == nullptr)
        return;

    // The task captures the isolate and not "this": if the context is destroyed before the task
    // runs, forIsolate gives null and the task ends quietly.
    host->post (
        [isolate = isolate, dirty]
        {
            auto* self = forIsolate (isolate);

            if (self == nullptr || self->parametersDirtyCallback.IsEmpty() || self->scriptContext.IsEmpty())
                return;

            // The task may run with no script on the stack, so it opens its own handle scope and
            // enters the stored context before it makes or calls anything in V8.
            const v8::HandleScope handleScope (isolate);
            const auto context = self->scriptContext.Get (isolate);
            const v8::Context::Scope contextScope (context);
            // When this scope closes, Node runs the pending ticks and microtasks, so promises
            // settled by the callback are followed up.
            const node::CallbackScope callbackScope (isolate, v8::Object::New (isolate), {0, 0});
            v8::TryCatch tryCatch (isolate);
            v8::Local<v8::Value> arguments[] = {v8::Boolean::New (isolate, dirty)};

            // An empty result means that the callback threw or was terminated. Termination is a
            // deliberate stop and is not reported as an uncaught exception.
            if (self->parametersDirtyCallback.Get (isolate)
                    ->Call (context, v8::Undefined (isolate), 1, arguments)
                    .IsEmpty() &&
                tryCatch.HasCaught() && !tryCatch.HasTerminated() && self->host != nullptr)
                OndrelEngine::reportUncaughtUiException (*self->host, OndrelEngine::describeJsException (tryCatch, isolate));
        });
}

void UiContextOwner::registerForEngine (const OndrelEngine::OEPub* engine, UiContextOwner* owner)
{
    auto& owners = getOwners();
    const std::lock_guard<std::mutex> guard (owners.lock);

    // A second owner for the same engine replaces the first, and null removes the entry, which is
    // how an owner signs off.
    if (owner != nullptr)
        owners.byEngine[engine] = owner;
    else
        owners.byEngine.erase (engine);
}

UiContextOwner* UiContextOwner::forEngine (const OndrelEngine::OEPub* engine)
{
    // A null engine has no owner, even if one were filed under null.
    if (engine == nullptr)
        return nullptr;

    auto& owners = getOwners();
    const std::lock_guard<std::mutex> guard (owners.lock);
    // The lock ends with the lookup, so the caller relies on the owner staying registered while it
    // uses the pointer.
    const auto found = owners.byEngine.find (engine);
    return found != owners.byEngine.end() ? found->second : nullptr;
}

//==============================================================================
void UiContext::writeUiNoteSlot (uint32_t word) const
{
    if (owner != nullptr)
        owner->writeUiNoteSlot (word);
}

uint32_t UiContext::readUiNoteSlot() const { return owner != nullptr ? owner->readUiNoteSlot() : 0; }

int UiContext::addNoteStateCallback (std::function<void()> callback) const
{
    // Without an owner the callback is discarded and the handle is 0.
    return owner != nullptr ? owner->addNoteStateCallback (std::move (callback)) : 0;
}

void UiContext::removeNoteStateCallback (int handle) const
{
    if (owner != nullptr)
        owner->removeNoteStateCallback (handle);
}

bool UiContext::isNoteHeld (int note) const { return owner != nullptr && owner->isNoteHeld (note); }

std::optional<uint32_t> UiContext::keyColourOf (int note) const
{
    // An empty optional is returned without an owner, which keeps "no colour" apart from a colour
    // whose value is 0.
    return owner != nullptr ? owner->keyColourOf (note) : std::nullopt;
}

bool UiContext::isKeySelected (int note) const { return owner != nullptr && owner->isKeySelected (note); }
