#include "zel_label_zl.h"

namespace zel
{

LabelZL::LabelZL (const juce::String& name, const juce::String& labelText) : juce::Label (name, labelText) {}

LabelZL::~LabelZL()
{
    child.reset();
    sharedObject = nullptr;
}

void LabelZL::setChild (std::unique_ptr<juce::Component> newChild)
{
    child = std::move (newChild);

    if (child != nullptr)
    {
        addAndMakeVisible (*child);
        resized();
    }
}

void LabelZL::setSharedObject (juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> object)
{
    sharedObject = std::move (object);
}

void LabelZL::resized()
{
    juce::Label::resized();

    if (child != nullptr)
        child->setSize (getWidth(), getHeight());
}

void LabelZL::componentMovedOrResized (juce::Component& owner, bool, bool)
{
    const auto height = juce::roundToInt (getLookAndFeel().getLabelFont (*this).getHeight()) + 8;
    setBounds (owner.getX(), owner.getBottom() - 3, owner.getWidth(), height);
}

} // namespace zel
