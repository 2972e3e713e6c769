/*
 * Moves values between script or YAML and C++, and hands model changes over to the message thread.
 * The array and list readers fill a local list and replace the caller's only once every element
 * has converted. Both notification routes ask runsDirectly first: either the task runs at once on
 * the calling thread, or it goes through the model's postToMessageThread, where
 * CoalescedNotification can fold a burst into one task.
 */
#include <controls/control_model.h>

#include <ui/property_mixin.h>

namespace ControlPattern
{
namespace
{
void throwExpectedArray (v8::Isolate* isolate)
{
    isolate->ThrowException (
        v8::Exception::TypeError (v8::String::NewFromUtf8 (isolate, expectedArrayText).ToLocalChecked()));
}

/** Converts every element of the array with convert into a new list; false, with the
    conversion's exception pending, when one of them throws. */
template <typename Value, typename Convert>
bool readJsArray (v8::Isolate* isolate, v8::Local<v8::Value> value, std::vector<Value>& target,
                  Convert&& convert)
{
    // The empty check comes first, since IsArray may not be called on an empty handle.
    if (value.IsEmpty() || !value->IsArray())
    {
        throwExpectedArray (isolate);
        return false;
    }

    auto context = isolate->GetCurrentContext();
    auto array = value.As<v8::Array>();
    std::vector<Value> read;
    read.reserve (array->Length());

    // The length is asked again on each round because a getter or an element's conversion can run
    // script that resizes the array; the reserve above is only a hint.
    for (uint32_t index = 0; index < array->Length(); ++index)
    {
        v8::Local<v8::Value> element;

        if (!array->Get (context, index).ToLocal (&element))
            return false;

        Value converted{};

        if (!convert (element, converted))
            return false;

        read.push_back (std::move (converted));
    }

    target = std::move (read);
    return true;
}
} // namespace

v8::Local<v8::Array> makeJsStringArray (v8::Isolate* isolate, const std::vector<std::string>& texts)
{
    auto context = isolate->GetCurrentContext();
    auto array = v8::Array::New (isolate, (int)texts.size());

    for (size_t i = 0; i < texts.size(); ++i)
        array->Set (context, (uint32_t)i, PropertyMixin::scriptString (isolate, texts[i])).Check();

    return array;
}

v8::Local<v8::Array> makeJsNumberArray (v8::Isolate* isolate, const std::vector<double>& numbers)
{
    auto context = isolate->GetCurrentContext();
    auto array = v8::Array::New (isolate, (int)numbers.size());

    for (size_t i = 0; i < numbers.size(); ++i)
        array->Set (context, (uint32_t)i, v8::Number::New (isolate, numbers[i])).Check();

    return array;
}

v8::Local<v8::Object> makeJsPosition (v8::Isolate* isolate, int x, int y)
{
    auto context = isolate->GetCurrentContext();
    auto position = v8::Object::New (isolate);
    position->Set (context, v8::String::NewFromUtf8Literal (isolate, "x"), v8::Integer::New (isolate, x)).Check();
    position->Set (context, v8::String::NewFromUtf8Literal (isolate, "y"), v8::Integer::New (isolate, y)).Check();
    return position;
}

// Takes each scalar's text unconverted, so [a, 2] gives "a" and "2", while [a, {b: 1}] fails at
// its second element and leaves texts untouched.
bool readYamlTextList (const YAML::Node& entry, std::vector<std::string>& texts)
{
    if (!entry.IsDefined() || !entry.IsSequence())
        return false;

    std::vector<std::string> read;

    for (const auto& item : entry)
    {
        if (!item.IsScalar())
            return false;

        read.push_back (item.Scalar());
    }

    texts = std::move (read);
    return true;
}

bool readJsStringArray (v8::Isolate* isolate, v8::Local<v8::Value> value, std::vector<std::string>& target)
{
    return readJsArray (isolate, value, target,
                        [isolate] (v8::Local<v8::Value> element, std::string& text)
                        { return PropertyMixin::scriptValueText (isolate, element, text); });
}

bool readJsNumberArray (v8::Isolate* isolate, v8::Local<v8::Value> value, std::vector<double>& target)
{
    auto context = isolate->GetCurrentContext();
    return readJsArray (isolate, value, target,
                        [context] (v8::Local<v8::Value> element, double& number)
                        { return element->NumberValue (context).To (&number); });
}

//==============================================================================
bool runsDirectly (Delivery delivery)
{
    if (delivery == Delivery::alwaysPosted)
        return false;

    if (delivery == Delivery::postedInPlayEdition && UiModelBase::isPlayEdition())
        return false;

    // Asks without creating, so a call from another thread can't bring a message manager into
    // being. Without one the answer is false and the caller posts.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}

void notifyControl (UiModelBase& model, UiModelBase::ModelTask task, Delivery delivery)
{
    if (runsDirectly (delivery))
    {
        task (model);
        return;
    }

    model.postToMessageThread (std::move (task));
}

// A direct run leaves the flag alone, so a task posted earlier still runs afterwards. A call that
// finds the flag set drops its own task and relies on the one already posted, so one object should
// serve only one kind of change, with tasks that read current values.
void CoalescedNotification::notify (UiModelBase& model, UiModelBase::ModelTask task, Delivery delivery)
{
    if (runsDirectly (delivery))
    {
        task (model);
        return;
    }

    const auto coalesces = !(delivery == Delivery::postedInPlayEdition && UiModelBase::isPlayEdition());

    // exchange sets the flag and returns its old value in one step, so of two threads arriving
    // together only one posts.
    if (coalesces && pending->exchange (true))
        return;

    model.postToMessageThread (
        [flag = coalesces ? pending : nullptr, task = std::move (task)] (UiModelBase& shown)
        {
            // The flag is cleared before the values are read, so a change made from now on posts
            // the next task.
            if (flag != nullptr)
                *flag = false;

            task (shown);
        });
}
bool readNumberFromJs (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name, double& target)
{
    v8::Local<v8::Value> value;

    if (!PropertyMixin::readOwnProperty (isolate, object, name, value))
        return false;

    // Swallows an exception from the conversion, such as for a symbol, so the caller only sees
    // false; the array readers leave theirs pending instead. Text like "abc" doesn't throw: it
    // converts to NaN, which is stored and counts as success.
    const v8::TryCatch failure (isolate);
    return value->NumberValue (isolate->GetCurrentContext()).To (&target);
}

bool readInt32FromJs (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name, int& target)
{
    v8::Local<v8::Value> value;

    if (!PropertyMixin::readOwnProperty (isolate, object, name, value))
        return false;

    const v8::TryCatch failure (isolate);
    int32_t converted = 0;

    // ToInt32 truncates and wraps instead of failing: 3.9 gives 3, NaN gives 0 and 4294967297
    // gives 1. Callers that need a range must check it themselves.
    if (!value->Int32Value (isolate->GetCurrentContext()).To (&converted))
        return false;

    target = converted;
    return true;
}
} // namespace ControlPattern
