/*
 * Exercises the loading, saving, save-before-closing and default-folder logic of a document base
 * class. A scripted subclass writes real files in temporary folders but answers choosers and
 * windows from fields set beforehand. A test sets those answers, makes a call, then compares the
 * returned value, the recorded requests, the files on disk and the changed flag. Saving and asking
 * return an int: 0 for done or go on, 1 for cancelled, 2 for failed. The tests at the end open
 * real modal windows, which block the caller, so the code that answers them must be queued before
 * the call that shows them.
 */
#include <common/sv_scoped_environment.h>
#include <common/sv_test_support.h>
#include <foundation/sv_file_based_document.h>
#include <ui/sv_alert_window.h>
#include <ui/sv_document_dialogs.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace
{
// Holds the arguments of one chooser request, so that a test can check where the chooser would
// have started even when the scripted answer is a dismissal.
struct ChooserCall
{
    juce::String title;
    juce::File startFile;
    juce::String pattern;
};

// Holds the exact texts of one overwrite question, in the order in which showOverwriteQuestion()
// receives them.
struct OverwriteQuestion
{
    juce::String title, message, overwriteText, cancelText;
};

/**
    A session-like document on temporary files whose choosers and windows are answered by the
    test: every one of them is recorded, and the answers are set beforehand.
*/
class ScriptedDocument : public SvFileBasedDocument
{
public:
    // The extension is given without a dot here, yet the names proposed for saving are expected to
    // end in ".svsession". The wildcard is a parameter so that empty and blank patterns can be
    // tried.
    explicit ScriptedDocument (const juce::String& wildcard = "*.svsession")
        : SvFileBasedDocument ("svsession", wildcard, "Open session", "Save session")
    {
    }

    juce::String getDocumentTitle() override { return title; }

    // The file is recorded before the scripted error is looked at, so loadedFiles shows that the
    // reader was reached even when the load then fails. A failing load leaves loadedText as it
    // was.
    juce::Result loadDocument (const juce::File& file) override
    {
        loadedFiles.push_back (file);

        if (loadError.has_value())
            return juce::Result::fail (*loadError);

        loadedText = file.loadFileAsString();
        return juce::Result::ok();
    }

    juce::Result saveDocument (const juce::File& file) override
    {
        savedFiles.push_back (file);
        // Samples the document's own file in the middle of the save, because after a failed save
        // getFile() gives the previous file again and the switch could no longer be seen.
        fileDuringSave = getFile();

        if (saveError.has_value())
            return juce::Result::fail (*saveError);

        return file.replaceWithText (text) ? juce::Result::ok() : juce::Result::fail ("Could not write");
    }

    juce::File getLastDocumentOpened() override { return lastOpened; }
    void setLastDocumentOpened (const juce::File& file) override { lastOpened = file; }

    // With no folder set, the base class looks up the user's own documents folder. Tests whose
    // result depends on the start folder therefore set defaultDirectory first.
    juce::File getDefaultDirectory() override
    {
        return defaultDirectory.has_value() ? *defaultDirectory : SvFileBasedDocument::getDefaultDirectory();
    }

    /** Calls the real default folder, whatever defaultDirectory says. */
    juce::File getBaseDefaultDirectory() { return SvFileBasedDocument::getDefaultDirectory(); }

    // The answers
    juce::String title = "My Song";
    // The content that a successful save writes. It differs from the "old" that existing files
    // hold, so reading the file back tells whether it was written.
    juce::String text = "session text";
    // A value makes the next loads or saves fail with that message, and nothing lets them succeed.
    // Being optional, they keep "no error" apart from an error with an empty text.
    std::optional<juce::String> loadError, saveError;
    // A default-constructed File means that no document has been opened yet. Tests compare against
    // it to show that a failed or cancelled operation remembered nothing.
    juce::File lastOpened;
    std::optional<juce::File> defaultDirectory;
    std::optional<juce::File> openAnswer, saveAnswer; // nothing: the chooser is dismissed
    bool overwriteAnswer = false;
    // The index of the button pressed in any alert: for the save question 0 is Save, 1 is Discard
    // Changes and 2 is Cancel, while -1 stands for a window closed without a button.
    int alertAnswer = 0;

    // What happened
    std::vector<juce::File> loadedFiles, savedFiles;
    juce::File fileDuringSave;
    juce::String loadedText;
    std::vector<ChooserCall> openChoosers, saveChoosers;
    std::vector<OverwriteQuestion> overwriteQuestions;
    // Save questions and failure messages share this list in the order they were shown, so when a
    // save fails after the question, the question is at index 0 and the failure follows it.
    std::vector<NotifyRequest> alerts;

protected:
    // Returning an empty optional means that the user dismissed the chooser. An optional that
    // holds an empty File is a different answer, tried for saving in
    // AChooserThatReturnsNoFileSavesNothing.
    std::optional<juce::File> browseForFileToOpen (const juce::String& chooserTitle,
                                                   const juce::File& startFile,
                                                   const juce::String& pattern) override
    {
        openChoosers.push_back ({chooserTitle, startFile, pattern});
        return openAnswer;
    }

    std::optional<juce::File> browseForFileToSave (const juce::String& chooserTitle,
                                                   const juce::File& startFile,
                                                   const juce::String& pattern) override
    {
        saveChoosers.push_back ({chooserTitle, startFile, pattern});
        return saveAnswer;
    }

    // True means overwrite. The preset answer is false, so a test that forgets to set it gets a
    // cancelled save and not a replaced file.
    bool showOverwriteQuestion (const juce::String& questionTitle, const juce::String& message,
                                const juce::String& overwriteText, const juce::String& cancelText) override
    {
        overwriteQuestions.push_back ({questionTitle, message, overwriteText, cancelText});
        return overwriteAnswer;
    }

    // Nothing blocks here: the request is copied into alerts and the preset index comes back at
    // once, for one-button failure messages as well as for the three-button question.
    int runModalAlert (const NotifyRequest& request) override
    {
        alerts.push_back (request);
        return alertAnswer;
    }
};

/** The same document with the real choosers and windows. */
class RealWindowsDocument : public SvFileBasedDocument
{
public:
    RealWindowsDocument() : SvFileBasedDocument (".svsession", "*.svsession", "Open session", "Save session")
    {
        // This class overrides none of the chooser and window hooks, so the windows set here are
        // the ones that the base class shows.
        setDocumentWindows (&SvDocumentDialogs::getRealWindows());
    }

    juce::String getDocumentTitle() override { return "Song"; }
    // Loading and saving succeed without touching the file, so that what a test sees depends on
    // the window's answer and not on the disk.
    juce::Result loadDocument (const juce::File&) override { return juce::Result::ok(); }
    juce::Result saveDocument (const juce::File&) override { return juce::Result::ok(); }
    juce::File getLastDocumentOpened() override { return {}; }
    void setLastDocumentOpened (const juce::File&) override {}
};

// Counts delivered callbacks, not changes. A juce::ChangeBroadcaster merges the messages sent
// before a delivery, so several changes in a row add one to the count.
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Pins the whole layout of a failure message, shared by loading and saving: one "OK" button, the
// other captions empty, layout 0. Callers first assert that the alert exists, since they pass an
// element of a vector.
void expectFailureAlert (const NotifyRequest& alert, const juce::String& title, const juce::String& message)
{
    EXPECT_EQ (alert.errorCode, 0);
    EXPECT_EQ (alert.kind, 1);
    EXPECT_EQ (alert.title, title);
    EXPECT_EQ (alert.message, message);
    EXPECT_EQ (alert.button1Text, "OK");
    EXPECT_TRUE (alert.button2Text.isEmpty());
    EXPECT_TRUE (alert.button3Text.isEmpty());
    EXPECT_EQ (alert.layout, 0);
    EXPECT_EQ (alert.width, 500);
}

class FileBasedDocumentTest : public ::testing::Test
{
protected:
    // Points the document at a temporary folder before each test. The tests that build their own
    // ScriptedDocument get no such preset and set the folder themselves where it matters.
    void SetUp() override { document.defaultDirectory = defaultFolder(); }

    // Creating a folder that already exists succeeds, so this can be called again just to get the
    // path for a comparison.
    juce::File defaultFolder() const
    {
        auto folder = temp / "Documents";
        folder.createDirectory();
        return folder;
    }

    // Creates missing parent folders first, so relativePath may name a file in a subfolder. The
    // content is "old" unless given, which lets a later read tell an untouched file from a saved
    // one.
    juce::File makeFile (const juce::String& relativePath, const juce::String& content = "old")
    {
        auto file = temp.get().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        return file;
    }

    // Declared before the document so that it is destroyed after it: the folder outlives the
    // document whose paths lie inside it.
    svtest::TempFolder temp;
    ScriptedDocument document;
};
} // namespace

//==============================================================================
TEST_F (FileBasedDocumentTest, FlagAndFileChangesAreAnnouncedLaterNotDuringTheCall)
{
    ChangeCounter counter;
    document.addChangeListener (&counter);

    const auto file = temp / "a.svsession";
    // Setting a file changes both the path and the changed flag, yet the delivery below brings the
    // count to 1, not 2, because the messages are merged.
    document.setFile (file);
    EXPECT_EQ (document.getFile(), file);
    EXPECT_TRUE (document.hasChangedSinceSaved());
    EXPECT_EQ (counter.count, 0) << "change messages are asynchronous";

    svtest::deliverPendingMessages();
    EXPECT_EQ (counter.count, 1);

    // Going from changed to unchanged is itself an announced change, which takes the count from 1
    // to 2.
    document.clearChangedFlag();
    EXPECT_FALSE (document.hasChangedSinceSaved());
    svtest::deliverPendingMessages();
    EXPECT_EQ (counter.count, 2);

    // Neither the same path nor an unchanged flag announces anything.
    document.setFile (juce::File (file.getFullPathName()));
    document.clearChangedFlag();
    svtest::deliverPendingMessages();
    EXPECT_EQ (counter.count, 2);
    EXPECT_FALSE (document.hasChangedSinceSaved());

    // The counter is a local variable while the document belongs to the fixture and lives longer,
    // so it has to be unregistered before it goes out of scope.
    document.removeChangeListener (&counter);
}

//==============================================================================
TEST_F (FileBasedDocumentTest, LoadFromFileOutcomes)
{
    // The cases name a kind of target and not a path, because the paths depend on the temporary
    // folder and are built inside the loop.
    enum Target
    {
        existingFile,
        missingFile,
        folder,
        emptyPath
    };

    struct Case
    {
        const char* name;
        Target target;
        std::optional<juce::String> loadError;
        bool showMessage;
        bool expectOk;
        juce::String expectedError;
        bool expectAlert;
    };

    // The reader error "User cancelled" still comes back as a failure, but unlike "Corrupt header"
    // it raises no alert. The last case fails on a missing file with showMessage off, so the
    // caller gets the error and the user sees nothing.
    const Case cases[] = {
        {"loaded", existingFile, {}, true, true, {}, false},
        {"missing file", missingFile, {}, true, false, "The file doesn't exist", true},
        {"folder", folder, {}, true, false, "The file doesn't exist", true},
        {"empty path", emptyPath, {}, true, false, "The file doesn't exist", true},
        {"reader fails", existingFile, juce::String ("Corrupt header"), true, false, "Corrupt header", true},
        {"reader cancelled", existingFile, juce::String ("User cancelled"), true, false, "User cancelled",
         false},
        {"no message wanted", missingFile, {}, false, false, "The file doesn't exist", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedDocument doc;
        const auto previous = temp / "previous.svsession";
        doc.setFile (previous); // also marks the document as changed
        doc.loadError = c.loadError;

        // Stays a default File for the emptyPath case, which is why that branch of the switch
        // assigns nothing.
        juce::File target;

        switch (c.target)
        {
            case existingFile:
                target = makeFile ("song.svsession", "content");
                break;
            case missingFile:
                target = temp / "nowhere.svsession";
                break;
            case folder:
                // The path exists but is a folder, and the expected error is the same as for a
                // missing file: existence alone is not enough.
                target = temp.get();
                break;
            case emptyPath:
                break;
        }

        const auto result = doc.loadFromFile (target, c.showMessage);

        EXPECT_EQ (result.wasOk(), c.expectOk);
        EXPECT_EQ (result.getErrorMessage(), c.expectedError);

        if (c.expectOk)
        {
            EXPECT_EQ (doc.getFile(), target);
            EXPECT_EQ (doc.lastOpened, target);
            EXPECT_FALSE (doc.hasChangedSinceSaved());
            EXPECT_EQ (doc.loadedText, "content");
        }
        else
        {
            // A failed load must leave the document as it was: still the earlier file, nothing
            // remembered as last opened, and the changed flag still set.
            EXPECT_EQ (doc.getFile(), previous);
            EXPECT_EQ (doc.lastOpened, juce::File());
            EXPECT_TRUE (doc.hasChangedSinceSaved());
        }

        // A path that is not a readable file never reaches the reader.
        EXPECT_EQ (doc.loadedFiles.size(), c.target == existingFile ? 1u : 0u);

        // An assertion and not an expectation, because the code below reads alerts[0], which would
        // be out of bounds if the alert were missing.
        ASSERT_EQ (doc.alerts.size(), c.expectAlert ? 1u : 0u);

        if (c.expectAlert)
            expectFailureAlert (doc.alerts[0], "Failed to open file...",
                                "There was an error while trying to load the file: " +
                                    target.getFullPathName() + "\n\n" + c.expectedError);
    }
}

//==============================================================================
TEST_F (FileBasedDocumentTest, OpenChooserStartsAtTheLastDocumentOrTheDefaultFolder)
{
    struct Case
    {
        const char* name;
        juce::String wildcard;
        bool hasLastDocument;
        juce::String expectedPattern;
    };

    // An empty wildcard and one of two spaces must both reach the chooser as "*", so a pattern
    // made of blanks counts as no pattern.
    const Case cases[] = {
        {"last document", "*.svsession", true, "*.svsession"},
        {"default folder", "*.svsession", false, "*.svsession"},
        {"empty wildcard", "", false, "*"},
        {"blank wildcard", "  ", true, "*"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedDocument doc (c.wildcard);
        doc.defaultDirectory = defaultFolder();

        // Neither this file nor its folder is created, so the open chooser is expected to start at
        // the remembered path even when it no longer exists.
        if (c.hasLastDocument)
            doc.lastOpened = temp / "Sessions/last.svsession";

        // No openAnswer was set, so the chooser counts as dismissed. That is reported as a failed
        // result with this text, not as success.
        EXPECT_EQ (doc.loadFromUserSpecifiedFile().getErrorMessage(), "User cancelled");

        ASSERT_EQ (doc.openChoosers.size(), 1u);
        EXPECT_EQ (doc.openChoosers[0].title, "Open session");
        EXPECT_EQ (doc.openChoosers[0].startFile, c.hasLastDocument ? doc.lastOpened : defaultFolder());
        EXPECT_EQ (doc.openChoosers[0].pattern, c.expectedPattern);
        EXPECT_TRUE (doc.alerts.empty()) << "a dismissed chooser is not reported";
    }
}

TEST_F (FileBasedDocumentTest, ChooserLoadReturnsItsResultWithoutShowingIt)
{
    // The chooser can hand back a file that does not exist. The result must carry the error while
    // alerts stays empty, which leaves it to the caller to show it.
    document.openAnswer = temp / "missing.svsession";
    const auto missing = document.loadFromUserSpecifiedFile();
    EXPECT_EQ (missing.getErrorMessage(), "The file doesn't exist");
    EXPECT_TRUE (document.alerts.empty());

    const auto song = makeFile ("song.svsession", "picked");
    document.openAnswer = song;
    EXPECT_TRUE (document.loadFromUserSpecifiedFile().wasOk());
    EXPECT_EQ (document.getFile(), song);
    EXPECT_EQ (document.loadedText, "picked");
    EXPECT_EQ (document.lastOpened, song);
}

//==============================================================================
TEST_F (FileBasedDocumentTest, SaveChooserProposesTheTitleInTheRightFolder)
{
    // Says which folders the document could start from: its own file's, the last document's, or
    // neither, in which case the default folder is used.
    enum Place
    {
        nothingYet,
        documentFileExists,
        lastDocumentInExistingFolder,
        lastDocumentInMissingFolder
    };

    struct Case
    {
        const char* name;
        juce::String title;
        Place place;
        std::vector<juce::String> existing; // relative to the temporary folder
        juce::String expectedStart;         // relative to the temporary folder
    };

    // The start name is the title without the characters a file name may not hold: "Mix: A/B?"
    // loses the colon, slash and question mark and becomes "Mix AB". If nothing is left, as with
    // "?*", it becomes "unnamed". If unnamed.svsession is already there, the proposal is
    // "unnamed(2).svsession".
    const Case cases[] = {
        {"new document", "My Song", nothingYet, {}, "Documents/My Song.svsession"},
        {"illegal characters", "Mix: A/B?", nothingYet, {}, "Documents/Mix AB.svsession"},
        {"no title", "", nothingYet, {}, "Documents/unnamed.svsession"},
        {"only illegal characters", "?*", nothingYet, {}, "Documents/unnamed.svsession"},
        {"name taken", "", nothingYet, {"Documents/unnamed.svsession"}, "Documents/unnamed(2).svsession"},
        {"beside the document", "Take", documentFileExists, {}, "Work/Take.svsession"},
        {"beside the last document", "Take", lastDocumentInExistingFolder, {}, "Old/Take.svsession"},
        {"last folder gone", "Take", lastDocumentInMissingFolder, {}, "Documents/Take.svsession"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case needs its own folder, because a file left by one case would change the name
        // proposed in the next, as "unnamed" turns into "unnamed(2)".
        svtest::TempFolder caseFolder;
        ScriptedDocument doc;
        doc.title = c.title;
        doc.defaultDirectory = caseFolder / "Documents";
        doc.defaultDirectory->createDirectory();

        for (const auto& path : c.existing)
            caseFolder.get().getChildFile (path).create();

        switch (c.place)
        {
            case nothingYet:
                break;
            case documentFileExists:
                doc.setFile (caseFolder / "Work/current.svsession");
                // The file itself has to exist, and create() also makes the missing Work folder.
                // The last document points to Old, yet Work is expected.
                doc.getFile().create();
                doc.lastOpened = caseFolder / "Old/last.svsession";
                break;
            case lastDocumentInExistingFolder:
                (caseFolder / "Old").createDirectory();
                doc.lastOpened = caseFolder / "Old/last.svsession";
                break;
            case lastDocumentInMissingFolder:
                // The Gone folder is deliberately not created, so the proposal has to fall back to
                // Documents.
                doc.lastOpened = caseFolder / "Gone/last.svsession";
                break;
        }

        // A new document saved through saveToCurrentFile() goes through the chooser too.
        EXPECT_EQ (c.place == documentFileExists ? doc.saveAsInteractive() : doc.saveToCurrentFile(), 1);

        ASSERT_EQ (doc.saveChoosers.size(), 1u);
        EXPECT_EQ (doc.saveChoosers[0].title, "Save session");
        EXPECT_EQ (doc.saveChoosers[0].pattern, "*.svsession");
        // The start file is a full proposed path, folder and name together, not just a folder as
        // it can be when opening.
        EXPECT_EQ (doc.saveChoosers[0].startFile.getFullPathName(),
                   caseFolder.get().getChildFile (c.expectedStart).getFullPathName());
        EXPECT_TRUE (doc.savedFiles.empty()) << "a dismissed chooser writes nothing";
    }
}

TEST_F (FileBasedDocumentTest, ChosenNameWithoutExtension)
{
    struct Case
    {
        const char* name;
        juce::String chosen; // relative to the temporary folder
        bool targetExists;   // the file with the extension put on
        bool overwriteAnswer;
        int expectedResult;
        bool expectQuestion;
    };

    // "take" becomes take.svsession after the chooser has closed, so the chooser cannot have asked
    // about that file and the document must. When the extension was already typed, no second
    // question is expected: the file is replaced although overwriteAnswer is false.
    const Case cases[] = {
        {"new name", "take", false, false, 0, false},
        {"existing, cancelled", "take", true, false, 1, true},
        {"existing, overwritten", "take", true, true, 0, true},
        {"own extension, the chooser asked", "take.svsession", true, false, 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        svtest::TempFolder caseFolder;
        ScriptedDocument doc;
        doc.defaultDirectory = caseFolder.get();
        // Sets the flag beforehand, so that a successful save has something to clear and a
        // cancelled one has something to keep.
        doc.changed();
        doc.overwriteAnswer = c.overwriteAnswer;
        doc.saveAnswer = caseFolder / c.chosen;

        // Both "take" and "take.svsession" must end up at this file, so it serves as the expected
        // result for every case.
        const auto target = caseFolder / "take.svsession";

        if (c.targetExists)
            target.replaceWithText ("old");

        EXPECT_EQ (doc.saveAsInteractive(), c.expectedResult);

        ASSERT_EQ (doc.overwriteQuestions.size(), c.expectQuestion ? 1u : 0u);

        if (c.expectQuestion)
        {
            EXPECT_EQ (doc.overwriteQuestions[0].title, "File already exists");
            EXPECT_EQ (doc.overwriteQuestions[0].message,
                       "There's already a file called: " + target.getFullPathName() +
                           "\n\nAre you sure you want to overwrite it?");
            EXPECT_EQ (doc.overwriteQuestions[0].overwriteText, "Overwrite");
            EXPECT_EQ (doc.overwriteQuestions[0].cancelText, "Cancel");
        }

        if (c.expectedResult == 0)
        {
            EXPECT_EQ (target.loadFileAsString(), "session text");
            EXPECT_EQ (doc.getFile(), target);
            EXPECT_EQ (doc.lastOpened, target);
            EXPECT_FALSE (doc.hasChangedSinceSaved());
        }
        else
        {
            // Refusing to overwrite must stop before the writer is called: the old content, the
            // last opened file and the changed flag all stay as they were.
            EXPECT_TRUE (doc.savedFiles.empty());
            EXPECT_EQ (target.loadFileAsString(), "old");
            EXPECT_EQ (doc.lastOpened, juce::File());
            EXPECT_TRUE (doc.hasChangedSinceSaved());
        }
    }
}

TEST_F (FileBasedDocumentTest, AChooserThatReturnsNoFileSavesNothing)
{
    // Putting the extension on an empty answer would name a file at the root of the file system.
    document.saveAnswer = juce::File();
    // The optional holds a value, so this is not a dismissal, and the result is 2 for failed where
    // a dismissed chooser gives 1.
    EXPECT_EQ (document.saveAsInteractive(), 2);
    EXPECT_TRUE (document.savedFiles.empty());
    EXPECT_TRUE (document.overwriteQuestions.empty());
    EXPECT_EQ (document.lastOpened, juce::File());
}

//==============================================================================
TEST_F (FileBasedDocumentTest, FailedSavePutsTheFileBackAndKeepsTheFlag)
{
    const auto previous = makeFile ("previous.svsession");
    document.setFile (previous);
    document.saveError = juce::String ("Disk full");
    document.title = "Groove";

    ChangeCounter counter;
    // Delivers the message that setFile() left pending before the counter is attached. Otherwise
    // it would be counted together with the one from the failed save.
    svtest::deliverPendingMessages();
    document.addChangeListener (&counter);

    const auto target = temp / "other.svsession";
    // The false asks for no chooser when the file is missing. Here a file is given, so the save
    // goes straight to the writer and fails there.
    EXPECT_EQ (document.save (target, false), 2);

    EXPECT_EQ (document.fileDuringSave, target) << "the writer sees the file it writes to";
    EXPECT_EQ (document.getFile(), previous);
    EXPECT_TRUE (document.hasChangedSinceSaved());
    ASSERT_EQ (document.alerts.size(), 1u);
    expectFailureAlert (document.alerts[0], "Error writing to file...",
                        "An error occurred while trying to save Groove to the file " +
                            target.getFullPathName() + "\n\nDisk full");

    svtest::deliverPendingMessages();
    // The file is switched to the target and then back to the previous one, but the listener hears
    // of it once because the messages are merged.
    EXPECT_EQ (counter.count, 1) << "a failed save is announced too";
    document.removeChangeListener (&counter);
}

TEST_F (FileBasedDocumentTest, SavingToNoFileWithoutAskingFailsQuietly)
{
    // With no path and no permission to ask for one, the save returns 2 before it reaches a
    // chooser, the writer or an alert.
    EXPECT_EQ (document.save (juce::File(), false), 2);
    EXPECT_TRUE (document.saveChoosers.empty());
    EXPECT_TRUE (document.alerts.empty());
    EXPECT_TRUE (document.savedFiles.empty());
}

TEST_F (FileBasedDocumentTest, SaveToCurrentFileWritesTheDocumentsFile)
{
    const auto file = makeFile ("song.svsession");
    document.setFile (file);
    // Setting a file marks the document as changed. Without this check, the cleared flag expected
    // after the save could have been clear from the start.
    ASSERT_TRUE (document.hasChangedSinceSaved());

    EXPECT_EQ (document.saveToCurrentFile(), 0);
    EXPECT_EQ (file.loadFileAsString(), "session text");
    EXPECT_FALSE (document.hasChangedSinceSaved());
    EXPECT_TRUE (document.saveChoosers.empty());
}

//==============================================================================
TEST_F (FileBasedDocumentTest, SaveChangesAnswers)
{
    struct Case
    {
        const char* name;
        bool changed;
        bool hasFile;
        int answer;
        bool saveFails;
        int expectedResult;
        bool expectWritten;
    };

    // The expected results tell the caller whether to go on: 0 after a save or a discard, 1 when
    // the user backs out, 2 when writing fails. In the last case Save is pressed, the document has
    // no file, the chooser opens with no saveAnswer, and the dismissal gives 1.
    const Case cases[] = {
        {"unchanged: not asked", false, true, 0, false, 0, false},
        {"save", true, true, 0, false, 0, true},
        {"save fails", true, true, 0, true, 2, false},
        {"discard", true, true, 1, false, 0, false},
        {"cancel", true, true, 2, false, 1, false},
        {"window closed", true, true, -1, false, 1, false},
        {"save a new document: chooser dismissed", true, false, 0, false, 1, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        svtest::TempFolder caseFolder;
        ScriptedDocument doc;
        doc.defaultDirectory = caseFolder.get();
        doc.title = "Night Drive";
        const auto file = caseFolder / "night.svsession";

        if (c.hasFile)
        {
            file.replaceWithText ("old");
            doc.setFile (file);
        }

        // Has to come after setFile(), which marks the document as changed. The unchanged case
        // would otherwise be asked after all.
        if (c.changed)
            doc.changed();
        else
            doc.clearChangedFlag();

        doc.alertAnswer = c.answer;

        if (c.saveFails)
            doc.saveError = juce::String ("Read-only");

        EXPECT_EQ (doc.askToSaveChanges(), c.expectedResult);
        // Reading a file that does not exist gives an empty string, which is the value expected
        // for the new document that was never written.
        EXPECT_EQ (file.loadFileAsString(), c.expectWritten ? "session text" : (c.hasFile ? "old" : ""));
        EXPECT_EQ (doc.saveChoosers.size(), c.hasFile ? 0u : 1u);

        if (!c.changed)
        {
            EXPECT_TRUE (doc.alerts.empty());
            continue;
        }

        // At least one and not exactly one: when the save fails, the failure message is recorded
        // behind the question.
        ASSERT_GE (doc.alerts.size(), 1u);
        const auto& question = doc.alerts[0];
        EXPECT_EQ (question.errorCode, 0);
        EXPECT_EQ (question.kind, 1);
        EXPECT_TRUE (question.title.isEmpty());
        EXPECT_EQ (question.message, "Save changes to the multi-track session \"Night Drive\" ?");
        EXPECT_EQ (question.button1Text, "Save");
        EXPECT_EQ (question.button2Text, "Discard Changes");
        EXPECT_EQ (question.button3Text, "Cancel");
        // The question uses layout 1, where failure messages use 0.
        // SaveChangesWindowIsTheVerticalAlert checks the window that the real dialogs show for it.
        EXPECT_EQ (question.layout, 1);
        EXPECT_EQ (question.width, 500);
    }
}

//==============================================================================
TEST_F (FileBasedDocumentTest, DefaultFolderIsTheXdgDocumentsFolder)
{
    svtest::TempFolder homeFolder;
    // The lookup goes through HOME, so pointing it at an empty temporary folder keeps the user's
    // real folders out of the test.
    const svtest::ScopedEnvironmentVariable home ("HOME", homeFolder.get().getFullPathName());
    ScriptedDocument doc;

    (homeFolder / ".config").createDirectory();
    (homeFolder / ".config/user-dirs.dirs")
        .replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ (doc.getBaseDefaultDirectory(), juce::File()) << "neither Papers nor Documents exists yet";

    (homeFolder / "Documents").createDirectory();
    EXPECT_EQ (doc.getBaseDefaultDirectory(), homeFolder / "Documents")
        << "the fallback while Papers is missing";

    (homeFolder / "Papers").createDirectory();
    // The configured Papers folder wins over Documents as soon as it exists. The same object gave
    // a different answer before, so the folder has to be looked up on every call and not
    // remembered.
    EXPECT_EQ (doc.getBaseDefaultDirectory(), homeFolder / "Papers");
}

//==============================================================================
namespace
{
int numModalComponents()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

// Looks at direct children only and compares the caption exactly. It returns nullptr when no
// button matches, so callers check before clicking.
juce::TextButton* findButton (juce::Component& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == text)
                return button;

    return nullptr;
}

/** Cancels every modal window should a test fail to answer one, so that it cannot hang. */
void guardAgainstHangingWindows (std::shared_ptr<bool> finished)
{
    // The timer fires 20 seconds later, possibly long after the test has ended, so it owns a share
    // of the flag instead of referring to a local. Each loop round makes its own flag, so the
    // timer of a finished round cannot cancel the window of a later one.
    juce::Timer::callAfterDelay (
        20000,
        [finished]
        {
            if (!*finished)
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        });
}
} // namespace

TEST (FileBasedDocumentWindowsTest, OverwriteQuestionIsJucesWarningAlert)
{
    const std::pair<const char*, bool> answers[] = {{"Overwrite", true}, {"Cancel", false}};

    for (const auto& [buttonText, expected] : answers)
    {
        SCOPED_TRACE (buttonText);
        RealWindowsDocument doc;
        auto seen = std::make_shared<juce::String>();

        // Queued before askToOverwriteFile() blocks, so it runs inside the modal loop once the
        // window is up. The strings are captured as a shared pointer and a copy, which keeps them
        // valid whenever the callback runs.
        juce::MessageManager::callAsync (
            [seen, text = juce::String (buttonText)]
            {
                if (auto* window = dynamic_cast<juce::AlertWindow*> (
                        juce::ModalComponentManager::getInstance()->getModalComponent (0)))
                {
                    *seen = window->getName() + "|" + juce::String (window->getNumButtons());

                    if (auto* button = findButton (*window, text))
                        button->triggerClick();
                }
            });

        auto finished = std::make_shared<bool> (false);
        guardAgainstHangingWindows (finished);
        EXPECT_EQ (doc.askToOverwriteFile (juce::File ("/tmp/some.svsession")), expected);
        *finished = true;

        EXPECT_EQ (*seen, "File already exists|2");
        // Waits until the answered window has left the modal stack. The next round looks at modal
        // component 0 and could otherwise find the old window.
        svtest::pumpMessagesUntil ([] { return numModalComponents() == 0; });
    }
}

TEST (FileBasedDocumentWindowsTest, SaveChangesWindowIsTheVerticalAlert)
{
    // -1 closes the window without a button.
    const std::pair<int, int> answers[] = {{1, 0}, {2, 1}, {-1, 1}};

    for (const auto& [button, expected] : answers)
    {
        SCOPED_TRACE (button);
        RealWindowsDocument doc;
        // An unchanged document is not asked about, so without this no window would open and the
        // captions would stay empty.
        doc.changed();
        auto captions = std::make_shared<juce::StringArray>();

        juce::MessageManager::callAsync (
            [captions, button = button]
            {
                if (auto* window = dynamic_cast<SvAlertWindowVertical*> (
                        juce::ModalComponentManager::getInstance()->getModalComponent (0)))
                {
                    // The captions are collected before the window is answered, while its buttons
                    // are certain to exist.
                    for (int i = 0; i < window->getNumButtons(); ++i)
                        captions->add (window->getButton (i)->getButtonText());

                    if (button >= 0)
                        window->getButton (button)->triggerClick();
                    else
                        window->dismiss();
                }
            });

        auto finished = std::make_shared<bool> (false);
        guardAgainstHangingWindows (finished);
        EXPECT_EQ (doc.askToSaveChanges(), expected);
        *finished = true;

        EXPECT_EQ (*captions, juce::StringArray ({"Save", "Discard Changes", "Cancel"}));
        // No waiting here, unlike for the overwrite question: the window must be off the modal
        // stack by the time the call returns.
        EXPECT_EQ (numModalComponents(), 0);
    }
}
