#include <ui/ui_model_base.h>

#include <ui/js_ui_wrapper.h>

UiModelBase::UiModelBase (v8::Isolate* isolateToUse, std::string typeText, std::string idText)
    : isolate (isolateToUse), type (std::move (typeText)), id (std::move (idText))
{
}

UiModelBase::~UiModelBase()
{
    for (auto* child : children)
        if (child != nullptr)
            child->parent = nullptr;

    children.clear();

    if (! id.empty())
        JSUiWrapper::unregisterModel (isolate, *this);
}

bool UiModelBase::appendChild (UiModelBase* child, bool notify)
{
    if (child == nullptr)
        return false;

    JSUiWrapper::registerModel (isolate, *child);

    child->parent = this;
    children.push_back (child);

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
    juce::MessageManager::callAsync ([this, child] {
        JSUiWrapper::withWrapperOf (isolate, [this, child] (JSUiWrapper&) {
            if (! visible || ! child->visible || control == nullptr || ! control->isVisible())
                return;

            if (childrenListener != nullptr)
                childrenListener->childAdded (control, child);
        });
    });
}
