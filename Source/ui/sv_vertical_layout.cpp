#include "sv_vertical_layout.h"

//==============================================================================
void VerticalLayout::VariableHeightItem::heightChanged()
{
    if (layout != nullptr)
        layout->triggerResize();
}

//==============================================================================
VerticalLayout::VerticalLayout (juce::Component& ownerToLayOut) : owner (&ownerToLayOut) {}

VerticalLayout::~VerticalLayout()
{
    // Items usually outlive the layout by a little (both belong to the owner): leave none of them
    // pointing here.
    for (auto* item : items)
    {
        item->removeComponentListener (this);

        if (auto* variable = dynamic_cast<VariableHeightItem*> (item))
            if (variable->layout == this)
                variable->layout = nullptr;
    }
}

//==============================================================================
void VerticalLayout::addItem (juce::Component* component)
{
    if (component == nullptr)
        return;

    if (auto* variable = dynamic_cast<VariableHeightItem*> (component))
        variable->layout = this;

    if (!items.contains (component))
        component->addComponentListener (this);

    items.add (component);
}

void VerticalLayout::setWidth (int width)
{
    // By index: an item's own resized() may end up deleting items, which shortens the list.
    for (int i = 0; i < items.size(); ++i)
    {
        auto* item = items.getUnchecked (i);
        const int height = [&]
        {
            if (auto* variable = dynamic_cast<VariableHeightItem*> (item))
                return variable->getHeightForWidth (width);

            return item->getHeight();
        }();

        item->setBounds (item->getX(), item->getY(), width, height);
    }
}

void VerticalLayout::triggerResize()
{
    if (updating)
        return;

    // Restores the flag however resized() ends, an exception included, so that one failed layout
    // does not block all later ones.
    const juce::ScopedValueSetter<bool> guard (updating, true);
    owner->resized();
}

void VerticalLayout::componentBeingDeleted (juce::Component& component)
{
    for (int i = items.size(); --i >= 0;)
        if (items.getUnchecked (i) == &component)
            items.remove (i);
}
