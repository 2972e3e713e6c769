/*
 * Supplies empty defaults, so an effect editor with no modulated values to show overrides neither.
 */
#include "editor_effect_component.h"

EditorEffectComponent::EditorEffectComponent() = default;
EditorEffectComponent::~EditorEffectComponent() = default;

void EditorEffectComponent::showModulatedValue (double, double, const EffectModulationList&) {}

void EditorEffectComponent::clearModulatedValue() {}
