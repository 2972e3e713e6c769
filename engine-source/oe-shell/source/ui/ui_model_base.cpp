#include <ui/ui_model_base.h>

#include <ui/js_ui_wrapper.h>

namespace
{
/** A property of the description, undefined when it is absent or reading it throws. */
v8::Local<v8::Value> readProperty (v8::Isolate* isolate, v8::Local<v8::Object> description, const char* name)
{
    v8::TryCatch tryCatch (isolate);
    auto context = isolate->GetCurrentContext();
    v8::Local<v8::Value> value;

    if (!description->Get (context, v8::String::NewFromUtf8 (isolate, name).ToLocalChecked())
             .ToLocal (&value))
        return v8::Undefined (isolate);

    return value;
}

std::string toText (v8::Isolate* isolate, v8::Local<v8::Value> value)
{
    v8::TryCatch tryCatch (isolate); // a description's toString may throw: no text then
    const v8::String::Utf8Value text (isolate, value);
    return *text != nullptr ? std::string (*text, (size_t)text.length()) : std::string();
}

std::string typeOf (v8::Local<v8::Object> description, v8::Isolate* isolate)
{
    return toText (isolate, readProperty (isolate, description, "type"));
}

std::string idOf (v8::Local<v8::Object> description, v8::Isolate* isolate)
{
    const auto id = readProperty (isolate, description, "id");
    return id->IsString() ? toText (isolate, id) : std::string();
}
} // namespace

UiModelBase::UiModelBase (v8::Isolate* isolateToUse, std::string typeText, std::string idText)
    : isolate (isolateToUse), type (std::move (typeText)), id (std::move (idText))
{
}

UiModelBase::UiModelBase (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (isolateToUse, typeOf (description, isolateToUse), idOf (description, isolateToUse))
{
}

UiModelBase::~UiModelBase()
{
    for (auto* child : children)
        if (child != nullptr)
            child->parent = nullptr;

    children.clear();

    for (auto& childObject : childObjects)
        childObject.Reset();

    childObjects.clear();

    if (!id.empty())
        JSUiWrapper::unregisterModel (isolate, *this);
}

bool UiModelBase::appendChild (UiModelBase* child, bool notify)
{
    if (child == nullptr)
        return false;

    JSUiWrapper::registerModel (isolate, *child);

    child->parent = this;
    children.push_back (child);
    childObjects.emplace_back();

    if (!child->persistent().IsEmpty())
        childObjects.back().Reset (isolate, child->persistent());

    if (notify && visible && child->visible)
        notifyChildAdded (child);

    return true;
}

void UiModelBase::setChildrenUpdatedListener (ChildrenUpdatedListener* newListener) noexcept
{
    if (childrenListener != newListener)
        childrenListener = newListener;
}

void UiModelBase::notifyChildAdded (UiModelBase* child)
{
    // The models are read when the task runs, so the task sees the latest state of a burst of
    // changes. The wrapper is reached through the isolate: after the isolate's user interface is
    // torn down the task does nothing.
    juce::MessageManager::callAsync (
        [this, child]
        {
            JSUiWrapper::withWrapperOf (isolate,
                                        [this, child] (JSUiWrapper&)
                                        {
                                            if (!visible || !child->visible || control == nullptr ||
                                                !control->isVisible())
                                                return;

                                            if (childrenListener != nullptr)
                                                childrenListener->childAdded (control, child);
                                        });
        });
}
