#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    What a search needs to know about the products of the catalogue: when each one was released.

    The product information database answers it; searches hold a pointer to one (which may be
    null) and never own it. Implementations must be safe to call from the thread that runs a
    search.
*/
class ProductInformationInterface
{
public:
    virtual ~ProductInformationInterface() = default;

    /** The release time of a product in milliseconds since 1970, or 0 when the product or its
        release time is not known.
    */
    virtual juce::int64 getReleaseTime (int productId) = 0;
};
