#include "sv_toolbar_stack.h"

#include <algorithm>

SvToolbar::SvToolbar()
{
    setName ("SvToolbar");
}

SvToolbar::~SvToolbar()
{
    for (auto& child : watched)
        if (child != nullptr)
            child->removeComponentListener (this);
}

int SvToolbar::getHeightOfVisibleChildren() const
{
    int total = 0;

    for (auto* child : getChildren())
        if (child->isVisible())
            total += child->getHeight();

    return total;
}

void SvToolbar::listenToChildren()
{
    // Children that left the stack (or were deleted) are no longer followed.
    watched.erase (std::remove_if (watched.begin(), watched.end(),
                                   [this] (juce::Component::SafePointer<juce::Component>& child)
                                   {
                                       if (child == nullptr)
                                           return true;

                                       if (child->getParentComponent() == this)
                                           return false;

                                       child->removeComponentListener (this);
                                       return true;
                                   }),
                   watched.end());

    for (auto* child : getChildren())
    {
        const auto known = std::any_of (watched.begin(), watched.end(),
                                        [child] (const auto& w) { return w.getComponent() == child; });

        if (!known)
        {
            child->addComponentListener (this);
            watched.emplace_back (child);
        }
    }
}

void SvToolbar::layOut (const juce::Component* leaving)
{
    // Placing the children moves them, which tells this stack again: one pass is enough.
    if (layingOut)
        return;

    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    int total = 0;

    for (auto* child : getChildren())
        if (child != leaving && child->isVisible())
            total += child->getHeight();

    setSize (getWidth(), total);

    int y = 0;

    for (auto* child : getChildren())
    {
        if (child == leaving || !child->isVisible())
            continue;

        const auto height = child->getHeight();
        child->setBounds (0, y, getWidth(), height);
        y += height;
    }
}

void SvToolbar::resized()
{
    layOut();
}

void SvToolbar::childrenChanged()
{
    listenToChildren();
    layOut();
}

void SvToolbar::componentMovedOrResized (juce::Component&, bool, bool)
{
    layOut();
}

void SvToolbar::componentVisibilityChanged (juce::Component&)
{
    layOut();
}

void SvToolbar::componentParentHierarchyChanged (juce::Component& child)
{
    // The toolkit tells a parent that is not on screen nothing when a child leaves it; the child
    // itself still hears of it.
    if (child.getParentComponent() != this)
        childrenChanged();
}

void SvToolbar::componentBeingDeleted (juce::Component& child)
{
    // Still a child at this moment: it is left out of the column it is about to leave.
    child.removeComponentListener (this);
    watched.erase (std::remove_if (watched.begin(), watched.end(),
                                   [&child] (const auto& w) { return w.getComponent() == &child; }),
                   watched.end());
    layOut (&child);
}
