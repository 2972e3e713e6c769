#include "effect_factory_support.h"

const EffectIdentity& requireEffectIdentity (const char* type)
{
    const auto* identity = findEffectIdentity (type);
    jassert (identity != nullptr); // only the effect classes ask, each for its own type
    return identity != nullptr ? *identity : getEffectIdentities().front();
}
