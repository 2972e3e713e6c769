#pragma once

#include "editor_effect.h"
#include "effect_value.h"
#include "eq_band.h"

#include <memory>
#include <vector>

//==============================================================================
/**
    The loop editor's four-band parametric equaliser.

    Each band is one second-order filter of five shapes ("Bell", "LowShelf", "HighShelf",
    "LowCut", "HighCut") with its frequency, gain, Q and on switch; a master gain follows the
    bands. Every parameter lives in the state tree as a child named by its id: "freq_1" ..
    "freq_4", "gain_1" .. "gain_4", "q_1" .. "q_4", "type_1" .. "type_4", "bandEnabled_1" ..
    "bandEnabled_4" and the master gain "gain_". The constructor writes no value: a tree without
    values reads as 20 Hz, -36 dB, Q 0.1, Bell, off and a master gain of -36 dB.

    Threads: built, edited and listened to on the message thread. process() runs on the render
    thread on a clone, reads only the values' cached copies and takes no lock.
*/
class EqEffect : public EditorEffect
{
public:
    class EqListener;

    /** The number of bands. */
    static constexpr int numBands = 4;

    /** The band type options, in index order. */
    static const juce::StringArray& getTypeNames();

    /** Builds the effect on the tree (taken over, the caller's handle is left empty). */
    EqEffect (juce::ValueTree&& stateToTakeOver, juce::UndoManager* undoManager);
    ~EqEffect() override;

    //==============================================================================
    /**
        Filters the whole buffer, pre-roll included, in place through every band that is on, then
        applies the master gain. Each call starts from silent filter states and applies the
        values it reads from its first sample on; the pre-roll and the region are not used.
        Audio without a positive sample rate skips the bands (no filter can be designed for it)
        but still gets the master gain.
    */
    void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion& region) override;

    bool crossfadesAtRegionEdges() const override;
    juce::String getName() const override;
    juce::Identifier getType() const override;
    juce::Colour getColour() const override;

    /** A new equaliser on a deep copy of the state, with the given undo manager. */
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* undoManagerToUse) const override;

    /** "?" for every index: effect regions modulate none of the equaliser's parameters. */
    juce::String getParameterName (int index) const override;

    /** Tells the EqListeners. */
    void stateChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    //==============================================================================
    /** The values of band 0 .. numBands - 1. */
    RangeMappedEffectValue& getFrequency (int band) const { return *frequencies[(size_t)band]; }
    RangeMappedEffectValue& getGain (int band) const { return *gains[(size_t)band]; }
    RangeMappedEffectValue& getQ (int band) const { return *qs[(size_t)band]; }
    EffectSelectionValue& getBandType (int band) const { return *types[(size_t)band]; }
    EffectToggleValue& getBandEnabled (int band) const { return *enabledSwitches[(size_t)band]; }

    /** The master gain in dB. */
    RangeMappedEffectValue& getMasterGain() const { return *masterGain; }

    /** The master gain factor of the last processing call; 1 before the first. */
    float getLastMasterGainFactor() const noexcept { return lastMasterGainFactor; }

    /** The filter of a band, as the last processing call left it. */
    const EqBandFilter& getBandFilter (int band) const { return bands[(size_t)band]; }

    //==============================================================================
    /** Adds a listener unless it is null or already present; safe during a notification. */
    void addEqListener (EqListener* listener);

    /** Removes a listener; safe during a notification. */
    void removeEqListener (EqListener* listener);

    /** Hears of every change of the equaliser's state, on the thread that changed it. */
    class EqListener
    {
    public:
        virtual ~EqListener() = default;
        virtual void eqChanged() = 0;
    };

private:
    std::vector<EqBandFilter> bands;
    std::vector<std::unique_ptr<RangeMappedEffectValue>> frequencies, gains, qs;
    std::vector<std::unique_ptr<EffectSelectionValue>> types;
    std::vector<std::unique_ptr<EffectToggleValue>> enabledSwitches;
    std::unique_ptr<RangeMappedEffectValue> masterGain;
    float lastMasterGainFactor = 1.0f;
    juce::ListenerList<EqListener, juce::Array<EqListener*, juce::CriticalSection>> eqListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqEffect)
};
