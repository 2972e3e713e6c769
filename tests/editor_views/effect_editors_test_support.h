#pragma once

// What the tests of the skinned effect editors share: the shipped pictures in this run's asset
// folder, a track to add effects to, regions that modulate them, and pixel counts.

#include "effects_dock_test_support.h"

#include <common/sv_test_support.h>

#include <editor/editor_effect_region.h>
#include <ui/image_checks.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace effecteditortest
{
/** Copies the shipped pictures of an effect into this run's asset folder. */
inline void installEffectPictures (const juce::String& subFolder)
{
    const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));
    const auto target = assets.getChildFile (subFolder);
    ASSERT_TRUE (target.createDirectory());

    for (const auto& file : svtest::getRepositoryAssetsFolder().getChildFile (subFolder).findChildFiles (
             juce::File::findFiles, false, "*.png"))
        ASSERT_TRUE (file.copyFileTo (target.getChildFile (file.getFileName())));
}

/** The component as it paints itself, at scale 1. */
inline juce::Image paintOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** How many pixels of the area are close to the colour. */
inline int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
{
    return imagecheck::countPixels (image.getClippedImage (area), [colour, tolerance] (juce::Colour p)
                                    { return imagecheck::coloursAreClose (p, colour, tolerance); });
}

/** A track on a session with an undo manager, to which effects are added as the dock adds them. */
struct EffectEditorFixture : public ::testing::Test
{
    EffectEditorFixture() { session.tracks = {&track}; }

    template <typename Effect> Effect& add (const char* type)
    {
        session.undoManager.beginNewTransaction ("add effect");
        auto* effect = dynamic_cast<Effect*> (docktest::addNamedEffect (track, type, "A"));
        EXPECT_NE (effect, nullptr);
        return *effect;
    }

    docktest::DockTestSession session;
    EditorTrack track{&session};
};

/** A region of the effect whose modulation entries shift their parameters by the amounts. */
inline std::unique_ptr<EditorEffectRegion> shiftingRegion (EditorEffect& effect, const std::vector<double>& shifts)
{
    auto region = std::make_unique<EditorEffectRegion> (
        juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr, &effect);
    int p = 0;

    for (auto shift : shifts)
    {
        auto* point = region->getParameterPoint (p++);
        point->setKind (EffectModulationSettings::Sweep);
        point->setStart (0.5 + shift);
        point->setAmount (0.0);
    }

    return region;
}
} // namespace effecteditortest
