#include "zel_knob.h"

namespace zel
{

Knob::Knob (const juce::String& name) : SliderBase (name) {}

Knob::~Knob()
{
    ownedObject.reset();
}

void Knob::setOwnedObject (std::unique_ptr<OwnedObject> newObject)
{
    ownedObject = std::move (newObject);
}

} // namespace zel
