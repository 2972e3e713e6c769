#pragma once

#include "editor_effect.h"

//==============================================================================
/** The identity of one of the ten effect classes by its type identifier. The type must be one
    of the table's: the effect classes ask only for their own.
*/
const EffectIdentity& requireEffectIdentity (const char* type);
