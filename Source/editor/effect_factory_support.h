#pragma once

#include "editor_effect.h"

//==============================================================================
/**
    The editor every effect class hands out until its own skinned editor exists: an empty
    component that only knows the width the effect's editor takes in the dock.
*/
class PlainEffectEditor : public EditorEffectComponent
{
public:
    explicit PlainEffectEditor (int preferredWidth);
    ~PlainEffectEditor() override;

    int getPreferredWidth() const override { return width; }

private:
    int width;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlainEffectEditor)
};

/** The identity of one of the ten effect classes by its type identifier. The type must be one
    of the table's: the effect classes ask only for their own.
*/
const EffectIdentity& requireEffectIdentity (const char* type);
