/*
 * Turns property writes on an effect's state tree into listener calls, and moves that state to and
 * from preset files. The setters, preset loading and undo don't notify by themselves for a changed
 * property: the write comes back through valueTreePropertyChanged, which lets the derived class
 * react and then tells the listeners. Loading finishes its checks before its first write, while
 * saving writes the preset's name and path into the tree first and puts them back if the file
 * can't be written. A fixed table of effect identities, searched by type, stands apart from the
 * effect objects.
 */
#include "editor_effect.h"

#include "effect_preset.h"

#include <zel/zel_app_options.h>

namespace
{
// These strings are stored in the state trees and preset files, so changing one makes existing
// data look as if it lacked that property or child.
const juce::Identifier effectPresetNameId { "_presetname" };
const juce::Identifier effectPresetFileId { "_presetfile" };
const juce::Identifier effectParamTreeType { "param" };

/** The shared base colour that the reverb and the grain stretch turn in hue. */
constexpr juce::uint32 effectBaseColour = 0xffffa500;

// A colour of 0 selects the hue turn in the last column, so a row with its own colour leaves that
// at 0.0f. Unused label slots must be nullptr, which getParameterName() tests for.
const std::array<EffectIdentity, 10> effectIdentityTable { {
    { "ConvolutionEffect", "Convolution", "ToneBox", 2, { "DRIVE", "MIX", nullptr }, "?", true, 0xfff27f3f, 0.0f },
    { "DelayEffect", "DELAY", "Delay", 3, { "TIME", "FEEDBACK", "MIX" }, "?", true, 0xfff2ca74, 0.0f },
    { "ReverbEffect", "REVERB1", "Reverb", 2, { "SIZE", "MIX", nullptr }, "?", true, 0, 0.25f },
    { "CompressorTwoEffect", "COMPRESSOR_TWO", "Compressor", 0, { nullptr, nullptr, nullptr }, "?", true, 0xffff443f, 0.0f },
    { "PannerEffect", "PANNER", "Panner", 1, { "POSITION", nullptr, nullptr }, "POSITION", true, 0xff5ae7df, 0.0f },
    { "FilterEffect", "FILTER_SIMPLE", "Filter", 1, { "CUTOFF", nullptr, nullptr }, "?", true, 0xff6ee6de, 0.0f },
    { "GrainStretchEffect", "GRAINSTRETCH", "Grain Stretch", 2, { "STRETCH", "GRAIN SPEED", nullptr }, "", true, 0, 0.4f },
    { "StopAndReverseEffect", "STOPREVERSE", "Stop Reverse", 0, { nullptr, nullptr, nullptr }, "", false, 0xff8fa1af, 0.0f },
    { "VinylStopEffect", "TAPESTOP", "Tape Stop", 0, { nullptr, nullptr, nullptr }, "", true, 0xff9b9bd4, 0.0f },
    { "EqEffect", "Eq", "Eq", 0, { nullptr, nullptr, nullptr }, "?", true, 0xfff6a076, 0.0f },
} };
} // namespace

//==============================================================================
juce::String EffectIdentity::getParameterName (int index) const
{
    // The index must pass both the row's own count and the array's size. For "DELAY", index 1
    // gives "FEEDBACK" and index 3 gives "?"; "PANNER" answers "POSITION" for any index.
    if (index >= 0 && index < numAutomatableParameters && index < (int) parameterNames.size()
        && parameterNames[(size_t) index] != nullptr)
        return parameterNames[(size_t) index];

    return otherParameterName;
}

juce::Colour EffectIdentity::getColour() const
{
    if (colour != 0)
        return juce::Colour (colour);

    // The turn is a fraction of the full hue circle: 0.25 moves the orange base from about 39 to
    // about 129 degrees, a green. Its full saturation is then halved to 0.5.
    const auto turned = juce::Colour (effectBaseColour).withRotatedHue (hueTurn);
    return turned.withSaturation (juce::jmin (1.0f, turned.getSaturation() * 0.5f));
}

const std::array<EffectIdentity, 10>& getEffectIdentities()
{
    return effectIdentityTable;
}

const EffectIdentity* findEffectIdentity (const juce::Identifier& type)
{
    for (const auto& identity : effectIdentityTable)
        if (type.toString() == identity.type)
            return &identity;

    return nullptr;
}

//==============================================================================
EditorEffect::EditorEffect (juce::ValueTree&& stateToTakeOver, juce::UndoManager* um, int numParameters)
    : state (std::move (stateToTakeOver)), undoManager (um), numAutomatableParameters (juce::jmax (0, numParameters))
{
    // The child must exist before the modulation list is built over it.
    auto param = state.getOrCreateChildWithName (effectParamTreeType, undoManager);
    modulations = std::make_unique<EffectModulationList> (undoManager, param, numAutomatableParameters);

    if (! state.hasProperty (effectPresetNameId))
        state.setProperty (effectPresetNameId, "untitled", nullptr);

    if (! state.hasProperty (linkedModId))
        state.setProperty (linkedModId, false, nullptr);

    // Listening starts last, so the default values written above don't trigger stateChanged()
    // while the derived class is still unbuilt.
    state.addListener (this);
}

EditorEffect::~EditorEffect()
{
    state.removeListener (this);
}

//==============================================================================
void EditorEffect::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The derived class goes first, so listeners that read the effect find it already updated.
    stateChanged (tree, property);
    callListeners ([this] (Listener& l) { l.effectParametersChanged (this); });
}

juce::String EditorEffect::getPresetName() const
{
    return state.getProperty (effectPresetNameId).toString();
}

void EditorEffect::stateChanged (juce::ValueTree&, const juce::Identifier&) {}

//==============================================================================
bool EditorEffect::isMuted() const
{
    return (bool) state.getProperty (mutedId, false);
}

void EditorEffect::setMuted (bool shouldBeMuted)
{
    // A changed value still reaches the listeners through the tree callback; only undo is
    // bypassed.
    state.setProperty (mutedId, shouldBeMuted, nullptr);
}

bool EditorEffect::isLinkedModulation() const
{
    return (bool) state.getProperty (linkedModId, false);
}

void EditorEffect::setLinkedModulation (bool shouldBeLinked)
{
    // A real change notifies twice: with this effect from the tree callback, then with nullptr
    // below. Setting the value it already has gives only the nullptr call, and a later undo only
    // the first kind.
    state.setProperty (linkedModId, shouldBeLinked, undoManager);
    callListeners ([] (Listener& l) { l.effectParametersChanged (nullptr); });
}

juce::String EditorEffect::getPresetFile() const
{
    return state.getProperty (effectPresetFileId).toString();
}

EffectModulationSettings* EditorEffect::getModulation (int index) const noexcept
{
    return modulations->getEntry (index);
}

//==============================================================================
void EditorEffect::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    // The lock is re-entrant, so a callback may add a listener on the same thread; it is appended
    // behind the downward walk and first hears the next event.
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void EditorEffect::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
juce::String EditorEffect::loadPreset (const juce::String& path)
{
    // Names come from juce::File, so a path is split at the platform's separator and never at
    // a backslash that is part of a file name. A relative path names no file.
    const auto isAbsolute = juce::File::isAbsolutePath (path);
    // A juce::File must not be built from a relative path, so such a path gets an empty file and
    // appears in the error text as given.
    const auto file = isAbsolute ? juce::File (path) : juce::File();
    const auto name = isAbsolute ? file.getFileName() : path;

    if (! isAbsolute || ! file.existsAsFile())
        return "Error, file " + name + " does not exist!";

    if (! file.getFileExtension().equalsIgnoreCase (juce::String (".") + effectPresetExtension))
        return "Error, file " + name + " is not a .preset file!";

    const auto loaded = readEffectPresetFile (file);

    // An invalid tree stands for a file that gave no usable state. This is the last check before
    // the state is touched.
    if (! loaded.isValid() || loaded.getType() != getType())
        return "Error, file " + name + " preset type mismatch!";

    // The copy comes first because it also brings in, or removes, the name and path stored in the
    // preset. Setting them afterwards lets the actual file win: a preset saved as "Warm" and
    // renamed to "Wide" shows "Wide". Mute and linked modulation are replaced by the copy as well.
    copyStateFrom (loaded, state);
    state.setProperty (effectPresetNameId, file.getFileNameWithoutExtension(), undoManager);
    state.setProperty (effectPresetFileId, file.getFullPathName(), undoManager);
    return {};
}

juce::String EditorEffect::savePreset (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return "Save failed to " + path;

    const juce::File file (path);

    // Nothing is overwritten, and neither this return nor the one above calls presetSaved.
    if (file.exists())
        return "Error, file " + file.getFileName() + " already exists!";

    const auto oldName = state.getPropertyPointer (effectPresetNameId);
    const auto oldFile = state.getPropertyPointer (effectPresetFileId);
    const auto hadName = oldName != nullptr;
    const auto hadFile = oldFile != nullptr;
    // The values are copied because the pointers lead into the tree's own storage, which the
    // writes below change. The flags keep an absent property distinct from an empty one, so a
    // failed save can remove it again.
    const auto previousName = hadName ? *oldName : juce::var();
    const auto previousFile = hadFile ? *oldFile : juce::var();

    // Set before writing, so that the file itself contains its new name and path.
    state.setProperty (effectPresetNameId, file.getFileNameWithoutExtension(), undoManager);
    state.setProperty (effectPresetFileId, file.getFullPathName(), undoManager);

    const auto result = zel::writeXmlFile (file, state);

    if (result.failed())
    {
        // The effect must not claim a preset file that was never written.
        if (hadName)
            state.setProperty (effectPresetNameId, previousName, undoManager);
        else
            state.removeProperty (effectPresetNameId, undoManager);

        if (hadFile)
            state.setProperty (effectPresetFileId, previousFile, undoManager);
        else
            state.removeProperty (effectPresetFileId, undoManager);
    }

    // By now the name and path are settled: the new ones on success, the previous ones on failure.
    // The callback isn't told which.
    callListeners ([this] (Listener& l) { l.presetSaved (this); });
    return result.failed() ? result.getErrorMessage() : juce::String();
}

void EditorEffect::copyStateFrom (const juce::ValueTree& source, juce::ValueTree destination)
{
    // Runs backwards because a removal shifts later properties down: after removing index 1 of 3,
    // the old index 2 sits at 1 and has already been checked.
    for (int i = destination.getNumProperties(); --i >= 0;)
    {
        const auto property = destination.getPropertyName (i);

        if (! source.hasProperty (property))
            destination.removeProperty (property, undoManager);
    }

    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto property = source.getPropertyName (i);
        // Writing an equal value changes nothing and notifies nobody, so only real differences
        // reach the listeners.
        destination.setProperty (property, source.getProperty (property), undoManager);
    }

    for (int i = 0; i < destination.getNumChildren(); ++i)
    {
        // Past the source's last child this is an invalid tree, so the destination child is left
        // alone. No child is ever added or removed here, which keeps the nodes that other objects
        // are built on.
        const auto sourceChild = source.getChild (i);
        auto destinationChild = destination.getChild (i);

        if (sourceChild.isValid() && sourceChild.getType() == destinationChild.getType())
            copyStateFrom (sourceChild, destinationChild);
    }
}
