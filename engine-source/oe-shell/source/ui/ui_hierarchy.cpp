#include <ui/ui_hierarchy.h>

#include <ui/ui_model_base.h>

juce::Component& UiHierarchy::getChildControlHolder (juce::Component& control)
{
    if (auto* host = dynamic_cast<ChildControlHost*> (&control))
        return host->getChildControlHolder();

    return control;
}

bool UiHierarchy::attachControl (juce::Component& parentControl, UiModelBase& model, int zOrderIndex)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* parent = model.getParent();

    if (!model.isVisible() || parent == nullptr || !parent->isVisible())
        return false;

    if (model.getControl() != nullptr)
        return true;

    auto* control = model.createControl();

    if (control == nullptr)
    {
        jassertfalse; // every model class builds a control
        return false;
    }

    // Past the end (and negative) is the last place, as juce::Component takes it.
    getChildControlHolder (parentControl).addChildComponent (control, zOrderIndex);
    return true;
}

bool UiHierarchy::applyToChildren (UiModelBase& model, juce::Component& control)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A copy: building a control may change the model's children.
    const auto children = model.getChildren();
    auto allAttached = true;

    for (size_t index = 0; index < children.size(); ++index)
    {
        auto* child = children[index];

        if (child == nullptr || !child->isVisible())
            continue;

        if (attachControl (control, *child, (int)index) && child->getControl() != nullptr)
            allAttached = applyToChildren (*child, *child->getControl()) && allAttached;
        else
            allAttached = false;
    }

    return allAttached;
}

void UiHierarchy::deleteControl (juce::Component* control)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (control == nullptr)
        return;

    auto& holder = getChildControlHolder (*control);

    // The controls of child models first, last first; everything else is the control's own.
    for (int index = holder.getNumChildComponents(); --index >= 0;)
    {
        auto* child = holder.getChildComponent (index);

        if (dynamic_cast<UiModelBase::Listener*> (child) != nullptr)
            deleteControl (child);
    }

    if (auto* parentComponent = control->getParentComponent())
        parentComponent->removeChildComponent (control);

    // The control was made by its model's createControl for the tree, which owns it.
    delete control;
}
