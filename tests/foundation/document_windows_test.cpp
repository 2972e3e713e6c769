// The document bases' flows with the windows handed in, and without any: a document that no view
// gave windows shows nothing and answers every chooser and question as dismissed, so a headless
// session never blocks on a window and never writes a file the user did not choose.

#include <common/sv_test_support.h>
#include <foundation/sv_file_based_document.h>
#include <foundation/sv_preset_based_document.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
/** Windows that answer from a script and write down what they were asked to show. */
class ScriptedWindows : public SvDocumentWindows
{
public:
    // One answer serves both choosers. While it is empty, each chooser acts as if the user
    // dismissed it.
    std::optional<juce::File> chosenFile;
    // False refuses the overwrite, so a test that wants the save to go ahead has to set it to
    // true.
    bool overwriteAnswer = false;
    int alertAnswer = -1;
    // One entry per window, in the order asked for. The prefix tells which method was called and
    // the rest is the title; message texts and button labels are not kept.
    std::vector<juce::String> shown;
    // The depth goes up and down and must end at 0, while the count of shows never falls. The two
    // together tell a balanced cursor from one that was never shown.
    int waitCursorDepth = 0, waitCursorShows = 0;

    std::optional<juce::File> browseForFileToOpen (const juce::String& title, const juce::File&,
                                                   const juce::String&) override
    {
        shown.push_back ("open: " + title);
        return chosenFile;
    }

    std::optional<juce::File> browseForFileToSave (const juce::String& title, const juce::File&,
                                                   const juce::String&) override
    {
        shown.push_back ("save: " + title);
        return chosenFile;
    }

    bool askOkCancelWithWarning (const juce::String& title, const juce::String&, const juce::String&,
                                 const juce::String&) override
    {
        shown.push_back ("question: " + title);
        return overwriteAnswer;
    }

    int runModalAlert (const NotifyRequest& request) override
    {
        shown.push_back ("alert: " + request.title);
        return alertAnswer;
    }

    void showFailureMessageAsync (const juce::String& title, const juce::String&) override
    {
        shown.push_back ("failure: " + title);
    }

    void showWaitCursor() override
    {
        ++waitCursorDepth;
        ++waitCursorShows;
    }

    void hideWaitCursor() override { --waitCursorDepth; }
};

/** A session-like document that writes its text and can be told to fail. */
class TextDocument : public SvFileBasedDocument
{
public:
    // The last two strings are the chooser titles that later turn up in the recorded list as
    // "open: Open session" and "save: Save session".
    TextDocument() : SvFileBasedDocument ("svsession", "*.svsession", "Open session", "Save session") {}

    // Set by a test to make the next saves fail before the disk is touched.
    bool failSaves = false;
    juce::File lastOpened;

    juce::String getDocumentTitle() override { return "Song"; }
    // Succeeds without reading, so a failed load in these tests comes from the base class, for
    // example for a file that does not exist.
    juce::Result loadDocument (const juce::File&) override { return juce::Result::ok(); }

    juce::Result saveDocument (const juce::File& file) override
    {
        // Returning before the write means a failed save leaves no file behind.
        if (failSaves)
            return juce::Result::fail ("No space");

        return file.replaceWithText ("song") ? juce::Result::ok() : juce::Result::fail ("unwritable");
    }

    juce::File getLastDocumentOpened() override { return lastOpened; }
    void setLastDocumentOpened (const juce::File& file) override { lastOpened = file; }
};

/** A preset that writes its text and can be told to fail. */
class TextPreset : public PresetBasedDocument
{
public:
    // The same folder is passed for both folder arguments, which keeps the preset inside the
    // test's temporary folder.
    explicit TextPreset (const juce::File& folder)
        : PresetBasedDocument ("editorpreset", "*.editorpreset", "Open preset", "Save preset", folder, folder)
    {
    }

    bool failSaves = false;

    juce::Result loadDocument (const juce::File&) override { return juce::Result::ok(); }

    juce::Result saveDocument (const juce::File& file) override
    {
        if (failSaves)
            return juce::Result::fail ("No space");

        return file.replaceWithText ("preset") ? juce::Result::ok() : juce::Result::fail ("unwritable");
    }

    // A preset here remembers no last file: the getter gives an empty file and the setter drops
    // what it is told.
    juce::File getLastDocumentOpened() override { return {}; }
    void setLastDocumentOpened (const juce::File&) override {}
};
} // namespace

//==============================================================================
TEST (DocumentWindowsTest, ADocumentWithoutWindowsShowsNothingAndTakesEveryChooserAsDismissed)
{
    svtest::TempFolder folder;
    // This file must survive the whole test; its text is compared again at the end.
    const auto existing = folder / "old.svsession";
    ASSERT_TRUE (existing.replaceWithText ("old"));

    TextDocument document;
    ASSERT_EQ (document.getDocumentWindows(), nullptr);

    EXPECT_EQ (document.loadFromUserSpecifiedFile().getErrorMessage(), "User cancelled");
    EXPECT_EQ (document.saveAsInteractive(), SvFileBasedDocument::userCancelledSave);
    EXPECT_EQ (document.save ({}, true), SvFileBasedDocument::userCancelledSave);
    EXPECT_FALSE (document.askToOverwriteFile (existing));

    // Marks the document as having unsaved changes, so the check after the question can tell
    // whether a dismissed question kept them.
    document.changed();
    EXPECT_EQ (document.askToSaveChanges(), SvFileBasedDocument::userCancelledSave)
        << "a question nobody can answer keeps the changes";
    EXPECT_TRUE (document.hasChangedSinceSaved());

    // Failures are only returned, and the previous file is kept.
    EXPECT_FALSE (document.loadFromFile (folder / "missing.svsession", true).wasOk());
    // From here the write itself fails, so the result must be failedToWriteToFile and no longer a
    // cancelled save.
    document.failSaves = true;
    EXPECT_EQ (document.save (folder / "new.svsession", false), SvFileBasedDocument::failedToWriteToFile);
    // The document never had a file, so after the failed save it must be back at the empty file
    // and not at new.svsession.
    EXPECT_EQ (document.getFile(), juce::File());

    TextPreset preset (folder.get());
    EXPECT_EQ (preset.saveAsInteractive(), PresetBasedDocument::userCancelledSave);
    preset.failSaves = true;
    EXPECT_EQ (preset.save (folder / "p.editorpreset"), PresetBasedDocument::failedToWriteToFile);
    EXPECT_FALSE (preset.loadFromFile (folder / "missing.editorpreset").wasOk());
    // The overwrite question was put about this file and went unanswered, so its old text must
    // still be there.
    EXPECT_EQ (existing.loadFileAsString(), "old");
}

TEST (DocumentWindowsTest, TheFlowsShowTheWindowsHandedInWithTheWaitCursorAroundEachLoadAndSave)
{
    svtest::TempFolder folder;
    ScriptedWindows windows;
    TextDocument document;
    // The document is handed a plain pointer. The windows are declared before the document and so
    // are destroyed after it.
    document.setDocumentWindows (&windows);

    // The chosen name gets the extension; its existing file is put to the overwrite question.
    const auto chosen = folder / "song";
    // The chooser will return "song", without an extension. The file placed here is
    // "song.svsession", so the overwrite question arises only if the extension is added before the
    // check for an existing file.
    ASSERT_TRUE (chosen.withFileExtension ("svsession").replaceWithText ("old"));
    windows.chosenFile = chosen;
    windows.overwriteAnswer = true;
    ASSERT_EQ (document.saveAsInteractive(), SvFileBasedDocument::savedOk);
    // The document must take the name with the extension, and the file must now hold "song" in
    // place of "old".
    EXPECT_EQ (document.getFile(), chosen.withFileExtension ("svsession"));
    EXPECT_EQ (document.getFile().loadFileAsString(), "song");

    // The script has one answer for both choosers, so it is changed to the file just saved, which
    // exists and can be opened.
    windows.chosenFile = document.getFile();
    EXPECT_TRUE (document.loadFromUserSpecifiedFile().wasOk());

    document.failSaves = true;
    // This failure has a window to go to, unlike in the test above, and adds the alert that ends
    // the expected list.
    EXPECT_EQ (document.save (folder / "other.svsession", false), SvFileBasedDocument::failedToWriteToFile);

    // The comparison checks order as well as content: chooser and question from the first save,
    // then the chooser of the load, then the alert of the failed save. A further window anywhere
    // would break it.
    const std::vector<juce::String> expected{"save: Save session", "question: File already exists",
                                             "open: Open session", "alert: Error writing to file..."};
    EXPECT_EQ (windows.shown, expected);
    // One for the save, one for the load and one for the save that failed.
    EXPECT_EQ (windows.waitCursorShows, 3);
    EXPECT_EQ (windows.waitCursorDepth, 0) << "every wait cursor shown is hidden again";

    // A preset reports its failure without waiting.
    ScriptedWindows presetWindows;
    // It gets windows of its own, so its list and cursor counts start from nothing.
    TextPreset preset (folder.get());
    preset.setDocumentWindows (&presetWindows);
    preset.failSaves = true;
    EXPECT_EQ (preset.save (folder / "p.editorpreset"), PresetBasedDocument::failedToWriteToFile);
    // The prefix "failure" shows that the message went through showFailureMessageAsync(), where
    // the session document above used runModalAlert().
    EXPECT_EQ (presetWindows.shown, std::vector<juce::String>{"failure: Error writing to file..."});
    EXPECT_EQ (presetWindows.waitCursorDepth, 0);
    // The failed save still showed the cursor once, and the depth of 0 shows it was hidden again.
    EXPECT_EQ (presetWindows.waitCursorShows, 1);
}
