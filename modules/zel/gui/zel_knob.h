#pragma once

#include "zel_slider_base.h"

#include <memory>

namespace zel
{

//==============================================================================
/**
    A SliderBase that owns one object tied to it, typically something that refers to the knob
    (a parameter attachment, a listener), and deletes that object before anything of the knob
    goes.
*/
class Knob : public SliderBase
{
public:
    /** Anything the knob can own; deleted through this virtual destructor. */
    struct OwnedObject
    {
        virtual ~OwnedObject() = default;
    };

    /** Makes a knob that owns nothing yet. */
    explicit Knob (const juce::String& name = {});

    /** Deletes the owned object first, while the knob is still whole. */
    ~Knob() override;

    /** Gives the knob its object, deleting an earlier one. */
    void setOwnedObject (std::unique_ptr<OwnedObject> newObject);

    /** The owned object, or null. */
    OwnedObject* getOwnedObject() const noexcept { return ownedObject.get(); }

private:
    std::unique_ptr<OwnedObject> ownedObject;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace zel
