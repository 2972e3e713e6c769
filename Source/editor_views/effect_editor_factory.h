#pragma once

#include "editor_effect_component.h"

#include <memory>

class EditorEffect;

//==============================================================================
/**
    The editors of the effects. An effect knows nothing of its editor: the views make the one
    of its class here (the ten classes of the effect identities), so that the effects and their
    sound stay free of the user interface.

    Message thread only.
*/
struct EffectEditorFactory
{
    /** A new editor of the effect's class for the effect, owned by the caller; nullptr for an
        effect of a class that has no editor.
    */
    static std::unique_ptr<EditorEffectComponent> createEditor (EditorEffect& effect);

    /** The width the effect's editor asks for: makes one, asks it and deletes it; 0 for an
        effect without an editor.
    */
    static int getEditorWidth (EditorEffect& effect);
};
