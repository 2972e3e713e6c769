/*
 * Saves and loads presets through a small test effect and compares its state tree, undo history
 * and listener count before and after. The presets are XML files in a temporary folder, written by
 * hand where the input must be malformed or partial, and by savePreset for the round trip. A
 * refused load or save has to leave the state as it was, and a load that works has to be undone in
 * one step. The folder names at the end come from the display name and two environment variables.
 */
#include <editor/editor_effect.h>
#include <editor/effect_preset.h>

#include "../common/sv_test_support.h"

#include <gtest/gtest.h>

namespace
{
/** A stand-in effect of a chosen type and display name with two automatable parameters. */
class PresetTestEffect : public EditorEffect
{
public:
    // The base takes the tree first, so the body works on state and not on the moved-from
    // argument. Children that exist are kept, so a clone built from a copied tree gets no second
    // "size" or "mix".
    PresetTestEffect (juce::ValueTree&& tree, juce::UndoManager* um, juce::String displayName = "Reverb")
        : EditorEffect (std::move (tree), um, 2), name (std::move (displayName))
    {
        // Parameter children as a real effect makes them, after "param".
        state.getOrCreateChildWithName ("size", um);
        state.getOrCreateChildWithName ("mix", um);
    }

    void process (EditorAudio&, int, const EditorEffectRegion&) override {}
    bool crossfadesAtRegionEdges() const override { return true; }
    juce::String getName() const override { return name; }
    juce::Identifier getType() const override { return state.getType(); }
    juce::Colour getColour() const override { return juce::Colours::orange; }
    juce::String getParameterName (int) const override { return "?"; }
    // createCopy is deep, so changes to the clone do not reach this effect. The name is passed on
    // separately because it is not part of the state.
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* um) const override
    {
        return std::make_unique<PresetTestEffect> (state.createCopy(), um, name);
    }

    void setPosition (const char* id, double position)
    {
        // Goes through the undo manager and so leaves an undoable change. Tests that look at undo
        // clear the history or begin a new transaction afterwards.
        state.getChildWithName (id).setProperty ("value", position, undoManager);
    }

    // An absent child or value reads as 0, because an empty var converts to 0.
    double getPosition (const char* id) const { return state.getChildWithName (id)["value"]; }

private:
    juce::String name;
};

// Counts save notifications. The tests declare it after the effect, so it is destroyed first and
// has to be removed from the effect before the scope ends.
struct SaveCounter : public EditorEffect::Listener
{
    void effectDeleted (EditorEffect*) override {}
    void presetSaved (EditorEffect*) override { ++saves; }
    void effectParametersChanged (EditorEffect*) override {}
    int saves = 0;
};

juce::ValueTree makeReverbTree()
{
    return juce::ValueTree ("REVERB1");
}

void writeText (const juce::File& file, const juce::String& text)
{
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE (file.replaceWithText (text));
}
} // namespace

//==============================================================================
TEST (EffectPreset, LoadErrorsChangeNothing)
{
    svtest::TempFolder folder;
    (folder / "folder.preset").createDirectory();
    // The content would load, so only the extension can cause the refusal. The next file is the
    // reverse case: a good extension with another effect's root tag.
    writeText (folder / "warm.txt", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<REVERB1 _presetname=\"warm\"/>");
    writeText (folder / "delay.preset", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DELAY _presetname=\"warm\"/>");
    writeText (folder / "broken.preset", "<REVERB1 _presetname=");
    writeText (folder / "empty.preset", "");
    // Begins with the right root tag and breaks off before the closing tags, so a check of the
    // first tag alone would accept it.
    writeText (folder / "cut.preset", "<REVERB1 _presetname=\"a\"><param><mod mod_id=\"0\"/>");

    struct Case
    {
        juce::String path;
        juce::String expected;
    };

    // A folder, an empty path and a relative path get the same message as an absent file. Messages
    // name only the last part of the path, which leaves two spaces in the row with the empty path.
    const Case cases[] = {
        { (folder / "absent.preset").getFullPathName(), "Error, file absent.preset does not exist!" },
        { (folder / "folder.preset").getFullPathName(), "Error, file folder.preset does not exist!" },
        { {}, "Error, file  does not exist!" },
        { "relative.preset", "Error, file relative.preset does not exist!" },
        // a backslash is part of a file name here, not a separator
        { (folder / "a\\b.preset").getFullPathName(), "Error, file a\\b.preset does not exist!" },
        { (folder / "warm.txt").getFullPathName(), "Error, file warm.txt is not a .preset file!" },
        { (folder / "delay.preset").getFullPathName(), "Error, file delay.preset preset type mismatch!" },
        { (folder / "broken.preset").getFullPathName(), "Error, file broken.preset preset type mismatch!" },
        { (folder / "empty.preset").getFullPathName(), "Error, file empty.preset preset type mismatch!" },
        { (folder / "cut.preset").getFullPathName(), "Error, file cut.preset preset type mismatch!" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        juce::UndoManager um;
        PresetTestEffect effect (makeReverbTree(), &um);
        effect.setPosition ("size", 0.25);
        // setPosition has just recorded a change. Without this, canUndo would be true whether or
        // not the failed load recorded anything.
        um.clearUndoHistory();
        // A ValueTree is a shared handle: a plain assignment would follow later changes and
        // compare equal to itself.
        const auto before = effect.getState().createCopy();

        EXPECT_EQ (effect.loadPreset (c.path), c.expected);
        EXPECT_TRUE (effect.getState().isEquivalentTo (before));
        EXPECT_FALSE (um.canUndo());
    }
}

TEST (EffectPreset, SaveThenLoadRoundTripsAndUndoes)
{
    svtest::TempFolder folder;
    const auto file = folder / "warm.preset";

    juce::UndoManager um;
    PresetTestEffect effect (makeReverbTree(), &um);
    SaveCounter counter;
    effect.addListener (&counter);
    effect.setPosition ("size", 0.3);
    effect.getModulation (1)->setAmount (0.4);

    ASSERT_EQ (effect.savePreset (file.getFullPathName()), "");
    EXPECT_EQ (counter.saves, 1);
    EXPECT_EQ (effect.getPresetName(), "warm");
    EXPECT_EQ (effect.getPresetFile(), file.getFullPathName());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<REVERB1 ")) << text;
    EXPECT_TRUE (text.contains ("_presetname=\"warm\""));
    // The file records its own name and path, so a save needs both in place before it writes.
    EXPECT_TRUE (text.contains ("_presetfile=\"" + file.getFullPathName() + "\""));

    // Change everything the file holds, then load it back in one undoable step.
    effect.setPosition ("size", 0.9);
    effect.getModulation (1)->setAmount (-0.2);
    effect.setLinkedModulation (true);
    effect.getState().setProperty ("_presetname", "other", &um);
    // Separates the changes above from the load, so that the single undo below takes back the load
    // alone.
    um.beginNewTransaction();
    const auto beforeLoad = effect.getState().createCopy();

    ASSERT_EQ (effect.loadPreset (file.getFullPathName()), "");
    // Compared exactly: the double has to survive the way through text and back.
    EXPECT_EQ (effect.getPosition ("size"), 0.3);
    EXPECT_EQ (effect.getModulation (1)->getAmount(), 0.4);
    EXPECT_FALSE (effect.isLinkedModulation());
    EXPECT_EQ (effect.getPresetName(), "warm");

    um.undo();
    EXPECT_TRUE (effect.getState().isEquivalentTo (beforeLoad));
    effect.removeListener (&counter);
}

TEST (EffectPreset, LoadTakesTheNameFromTheFile)
{
    svtest::TempFolder folder;
    // The extension is compared without case; a backslash belongs to the name.
    const auto file = folder / "Dark\\Room.PRESET";
    // The name and path inside the file are deliberately wrong; the load has to replace both with
    // those of the file it read.
    writeText (file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<REVERB1 _presetname=\"someone else\" _presetfile=\"/elsewhere/x.preset\"/>");

    juce::UndoManager um;
    PresetTestEffect effect (makeReverbTree(), &um);
    // The constructor added children through the same undo manager. In one transaction with the
    // load they would be undone too.
    um.beginNewTransaction();

    ASSERT_EQ (effect.loadPreset (file.getFullPathName()), "");
    EXPECT_EQ (effect.getPresetName(), "Dark\\Room");
    EXPECT_EQ (effect.getPresetFile(), file.getFullPathName());

    um.undo();
    // With both properties gone again, the getters give their defaults.
    EXPECT_EQ (effect.getPresetName(), "untitled");
    EXPECT_EQ (effect.getPresetFile(), "");
}

TEST (EffectPreset, PartialAndLargerPresetsMatchChildrenByPosition)
{
    svtest::TempFolder folder;
    const auto file = folder / "partial.preset";

    // Only the first modulation entry, properties the effect lacks, and a child too many.
    writeText (file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<REVERB1 _presetname=\"x\" extra=\"1\">\n"
                     "  <param><mod mod_id=\"0\" mod_type=\"2\" mod_amp=\"0.7\"/></param>\n"
                     "  <size value=\"0.6\"/>\n"
                     "  <mix value=\"0.1\"/>\n"
                     "  <tone value=\"0.5\"/>\n"
                     "</REVERB1>");

    juce::UndoManager um;
    PresetTestEffect effect (makeReverbTree(), &um);
    effect.getModulation (1)->setAmount (0.35);
    effect.setMuted (true);
    const auto childrenBefore = effect.getState().getNumChildren();

    ASSERT_EQ (effect.loadPreset (file.getFullPathName()), "");
    // The file's mod_type comes back as the kind and its mod_amp as the amount.
    EXPECT_EQ (effect.getModulation (0)->getKind(), 2);
    EXPECT_EQ (effect.getModulation (0)->getAmount(), 0.7);
    EXPECT_EQ (effect.getModulation (0)->getPeriod(), 0.0); // the file had none: removed
    EXPECT_EQ (effect.getModulation (1)->getAmount(), 0.35); // no entry in the file: kept
    EXPECT_EQ (effect.getPosition ("size"), 0.6);
    EXPECT_EQ (effect.getPosition ("mix"), 0.1);
    // The file has param, size, mix and tone; the first three meet a child of the effect, the
    // fourth has no partner and is dropped.
    EXPECT_EQ (effect.getState().getNumChildren(), childrenBefore);
    EXPECT_FALSE (effect.getState().getChildWithName ("tone").isValid());
    // Unknown properties are copied too. They arrive as text, since XML attributes carry no type.
    EXPECT_EQ (effect.getState()["extra"].toString(), "1");
    EXPECT_FALSE (effect.isMuted()); // the file has no "_muted": the property is removed
}

TEST (EffectPreset, SaveRefusesWhatExists)
{
    svtest::TempFolder folder;
    const auto file = folder / "taken.preset";
    // The content is no preset at all: existence alone is enough to refuse.
    writeText (file, "keep me");
    (folder / "dir.preset").createDirectory();

    juce::UndoManager um;
    PresetTestEffect effect (makeReverbTree(), &um);
    SaveCounter counter;
    effect.addListener (&counter);
    const auto before = effect.getState().createCopy();

    EXPECT_EQ (effect.savePreset (file.getFullPathName()), "Error, file taken.preset already exists!");
    EXPECT_EQ (effect.savePreset ((folder / "dir.preset").getFullPathName()),
               "Error, file dir.preset already exists!");
    EXPECT_EQ (file.loadFileAsString(), "keep me");
    EXPECT_TRUE (effect.getState().isEquivalentTo (before));
    // A refusal is not announced to listeners, unlike a write that was tried and failed.
    EXPECT_EQ (counter.saves, 0);
    effect.removeListener (&counter);
}

TEST (EffectPreset, FailedSaveRestoresNameAndFile)
{
    svtest::TempFolder folder;
    // The folder "missing" is not created, so the write cannot succeed.
    const auto target = folder.get().getChildFile ("missing").getChildFile ("new.preset");

    struct Case
    {
        juce::var previousName, previousFile; // void: absent
    };

    const Case cases[] = {
        { "old", "/presets/old.preset" },
        { juce::var(), juce::var() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.previousName.toString());
        juce::ValueTree tree ("REVERB1");

        if (! c.previousName.isVoid())
        {
            tree.setProperty ("_presetname", c.previousName, nullptr);
            tree.setProperty ("_presetfile", c.previousFile, nullptr);
        }

        juce::UndoManager um;
        PresetTestEffect effect (std::move (tree), &um);
        SaveCounter counter;
        effect.addListener (&counter);
        const auto before = effect.getState().createCopy();

        // This message gives the path as it was passed in, not just the file name as the load
        // errors do.
        EXPECT_EQ (effect.savePreset (target.getFullPathName()), "Save failed to " + target.getFullPathName());
        EXPECT_FALSE (target.exists());
        // In the second case the properties must be gone again, not merely empty: the comparison
        // tells an empty property from an absent one.
        EXPECT_TRUE (effect.getState().isEquivalentTo (before));
        EXPECT_EQ (counter.saves, 1); // told either way, so preset menus look again
        effect.removeListener (&counter);
    }

    juce::UndoManager um;
    PresetTestEffect effect (makeReverbTree(), &um);
    const auto before = effect.getState().createCopy();
    EXPECT_EQ (effect.savePreset ("relative.preset"), "Save failed to relative.preset");
    EXPECT_TRUE (effect.getState().isEquivalentTo (before));
}

TEST (EffectPreset, FoldersAreNamedAfterTheDisplayName)
{
    // The tree type is all capitals, so the expected "GrainStretch" can only come from the display
    // name with its space removed.
    PresetTestEffect effect (juce::ValueTree ("GRAINSTRETCH"), nullptr, "Grain Stretch");

    EXPECT_EQ (getEffectPresetFolderName ("Grain Stretch"), "GrainStretch");
    EXPECT_EQ (getEffectPresetFolderName ("Tape Stop"), "TapeStop");
    EXPECT_EQ (getEffectPresetFolderName ("ToneBox"), "ToneBox");

    const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));
    EXPECT_EQ (getFactoryEffectPresetFolder (effect),
               assets.getChildFile ("loop_editor54").getChildFile ("presets").getChildFile ("GrainStretch"));

    const juce::File data (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_DATA_DIR", {}));
    const auto user = getUserEffectPresetFolder (effect);
    EXPECT_EQ (user.getFileName(), "GrainStretch");
    EXPECT_EQ (user.getParentDirectory().getFileName(), "loop_editor_presets");
    // Accepts any depth below the data folder, so the levels in between may change.
    EXPECT_TRUE (user.isAChildOf (data));
    // Asking for the folder must not create it.
    EXPECT_FALSE (user.exists());
    EXPECT_EQ (getDefaultEffectPresetFileName(), "_default.preset");
}
