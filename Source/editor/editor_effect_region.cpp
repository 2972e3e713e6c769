/*
 * Builds a region's modulation list on the "param" child of its tree and decides, at each access,
 * whether that list or the effect's shared one applies. The link flag lives in the effect, so
 * switching it redirects every region that points at this effect without touching their own lists.
 * Edits from chooseModulationKind() follow the link, while resetModulation() and
 * adoptSharedModulation() work on the own list.
 */
#include "editor_effect_region.h"

#include "editor_effect.h"

#include <cmath>

namespace
{
const juce::Identifier effectRegionParamType { "param" };

/** A periodic kind with a smaller absolute amount than this gets a visible one when chosen. */
constexpr double effectRegionInvisibleAmount = 0.02;
constexpr double effectRegionVisibleAmount = 0.2;

juce::UndoManager* effectRegionBuildUndoManager (juce::UndoManager* um) noexcept
{
    // A region can be rebuilt in the middle of an undo or redo; the null manager then lets the
    // child be added without recording an action.
    return um != nullptr && um->isPerformingUndoRedo() ? nullptr : um;
}
} // namespace

//==============================================================================
EditorEffectRegion::EditorEffectRegion (juce::ValueTree regionState, juce::UndoManager* um, EditorEffect* regionEffect,
                                        EditorTrackEffect* owner)
    : EditorRegion (std::move (regionState), um), trackEffect (owner), effect (regionEffect)
{
    auto param = state.getChildWithName (effectRegionParamType);

    if (! param.isValid())
    {
        param = juce::ValueTree (effectRegionParamType);
        state.appendChild (param, effectRegionBuildUndoManager (undoManager));
    }

    // Made last, since the list works on the "param" child, which must exist by now.
    modulations = std::make_unique<EffectModulationList> (undoManager, param,
                                                          effect != nullptr ? effect->getNumAutomatableParameters() : 0);
}

// The own list is destroyed before the base destructor calls regionBeingDeleted(), so listeners
// can't read modulation from there.
EditorEffectRegion::~EditorEffectRegion() = default;

//==============================================================================
std::unique_ptr<EditorRegion> EditorEffectRegion::clone (bool detached) const
{
    auto copy = std::make_unique<EditorEffectRegion> (state.createCopy(), detached ? nullptr : undoManager,
                                                      detached ? nullptr : effect, detached ? nullptr : trackEffect);

    // A detached copy has no effect and so reads its own list, which may differ from the shared
    // settings shown while linked.
    if (detached && isLinked())
        copy->getOwnModulationList().copyFrom (effect->getModulations());

    copy->colour = colour;
    return copy;
}

void EditorEffectRegion::renderInto (EditorAudio&) {}

void EditorEffectRegion::setOwner (EditorTrackEffect* owner, EditorEffect* effectOfOwner) noexcept
{
    trackEffect = owner;
    effect = effectOfOwner;
}

//==============================================================================
bool EditorEffectRegion::isLinked() const
{
    return effect != nullptr && effect->isLinkedModulation();
}

void EditorEffectRegion::setLinked (bool shouldBeLinked)
{
    if (effect != nullptr)
        effect->setLinkedModulation (shouldBeLinked);
}

const EffectModulationList& EditorEffectRegion::getModulationList() const
{
    // Asked afresh on each call: a reference kept across a link change would still name the
    // previous list.
    if (isLinked())
        return effect->getModulations();

    return *modulations;
}

void EditorEffectRegion::adoptSharedModulation()
{
    if (effect != nullptr)
        modulations->copyFrom (effect->getModulations());
}

EffectModulationSettings* EditorEffectRegion::getParameterPoint (int parameterIndex) const
{
    return getModulationList().getEntry (parameterIndex);
}

void EditorEffectRegion::resetModulation()
{
    // The smaller count keeps every index inside the list, as the entries are used without a null
    // check.
    const auto count = juce::jmin (modulations->getDeclaredCount(), modulations->size());

    for (int i = 0; i < count; ++i)
        modulations->getEntry (i)->setDefaults();

    notifyNeedsRepaint();
}

void EditorEffectRegion::chooseModulationKind (int kind)
{
    if (effect == nullptr || effect->getNumAutomatableParameters() <= 0)
        return;

    // While linked this is the shared entry, so the new kind shows in all regions of the effect.
    auto* point = getParameterPoint (effect->getSelectedParameter());

    if (point == nullptr)
        return;

    point->setKind (kind);

    // Tests the kind read back from the entry, not the argument.
    const auto periodic = point->getKind() >= EffectModulationSettings::Sine
                          && point->getKind() <= EffectModulationSettings::Triangle;

    // The sign is not kept: an amount of -0.01 becomes 0.2, while -0.5 stays as it is.
    if (periodic && std::abs (point->getAmount()) < effectRegionInvisibleAmount)
        point->setAmount (effectRegionVisibleAmount);

    notifyNeedsRepaint();
}

