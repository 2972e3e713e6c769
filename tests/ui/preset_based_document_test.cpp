/*
 * Drives PresetBasedDocument through a scripted subclass whose save chooser, overwrite question
 * and failure window are answered from plain fields and recorded in vectors. A test sets the
 * answers, calls a load or save entry point, then checks the result code together with the
 * document's file, its changed flag, the last opened file and the listener log. The fixture gives
 * each test its own factory and user folder, and table-driven tests build a new preset per case so
 * that no state carries over. File contents tell what happened on disk: "old" is what a test put
 * there, "preset" is what a save wrote. The last test uses the real message boxes instead and
 * therefore has to pump the message loop.
 */
#include <common/sv_test_support.h>
#include <foundation/sv_preset_based_document.h>
#include <ui/sv_document_dialogs.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace
{
// The arguments of one save chooser, kept so that a test can check what was proposed after the
// call has returned.
struct PresetChooserCall
{
    juce::String title;
    juce::File startFile;
    juce::String pattern;
};

struct PresetMessage
{
    juce::String title, message;
};

/**
    A track-like preset document on temporary folders whose chooser and windows are answered by
    the test; everything shown is recorded.
*/
class ScriptedPreset : public PresetBasedDocument
{
public:
    // The factory folder goes before the user folder; both are juce::File, so swapping them would
    // still compile. "Save preset" and "*.editorpreset" come back as arguments of
    // browseForFileToSave, where the chooser test checks them.
    ScriptedPreset (const juce::File& factoryFolder, const juce::File& userFolder)
        : PresetBasedDocument ("editorpreset", "*.editorpreset", "Open preset", "Save preset", factoryFolder,
                               userFolder)
    {
    }

    // Without a scripted title the base class supplies one: for previous.editorpreset the save
    // messages below expect "previous".
    juce::String getDocumentTitle() override
    {
        return title.has_value() ? *title : PresetBasedDocument::getDocumentTitle();
    }

    // Stores getFile() as it stands during the call. After a failed load the document is back on
    // its previous file, so this is the one chance to see which file the reader was given as
    // current.
    juce::Result loadDocument (const juce::File& file) override
    {
        loadedFiles.push_back (file);
        fileDuringLoad = getFile();
        return loadError.has_value() ? juce::Result::fail (*loadError) : juce::Result::ok();
    }

    // The attempt is recorded before the scripted error is looked at, so savedFiles counts calls,
    // not successes. On success the text "preset" really lands on disk, which lets a test tell a
    // written file from one holding "old".
    juce::Result saveDocument (const juce::File& file) override
    {
        savedFiles.push_back (file);

        if (saveError.has_value())
            return juce::Result::fail (*saveError);

        return file.replaceWithText ("preset") ? juce::Result::ok() : juce::Result::fail ("Could not write");
    }

    // Kept in memory only. It starts as an empty File, so a test can prove that a failed load or
    // save did not set it.
    juce::File getLastDocumentOpened() override { return lastOpened; }
    void setLastDocumentOpened (const juce::File& file) override { lastOpened = file; }

    // The answers
    std::optional<juce::String> title; // nothing: the base title, from the preset file
    // Empty means success. With an error set, loadDocument and saveDocument fail with exactly that
    // text, which the tests then look for at the end of the failure message.
    std::optional<juce::String> loadError, saveError;
    juce::File lastOpened;
    // Two kinds of "no file" exist here. An empty optional is a dismissed chooser, for which
    // saveAsInteractive returns 1; an optional holding an empty File is an answer without a usable
    // file, for which it returns 2.
    std::optional<juce::File> saveAnswer; // nothing: the chooser is dismissed
    // Refuses by default, so an overwrite goes ahead only in a case that asks for it.
    bool overwriteAnswer = false;

    // What happened
    std::vector<juce::File> loadedFiles, savedFiles;
    juce::File fileDuringLoad;
    std::vector<PresetChooserCall> saveChoosers;
    std::vector<juce::String> overwriteQuestions;
    std::vector<PresetMessage> messages;

protected:
    std::optional<juce::File> browseForFileToSave (const juce::String& chooserTitle,
                                                   const juce::File& startFile,
                                                   const juce::String& pattern) override
    {
        saveChoosers.push_back ({chooserTitle, startFile, pattern});
        return saveAnswer;
    }

    // Joins the four texts with "|" into one string, so a single comparison covers the title, the
    // message and both button texts.
    bool showOverwriteQuestion (const juce::String& questionTitle, const juce::String& message,
                                const juce::String& overwriteText, const juce::String& cancelText) override
    {
        overwriteQuestions.push_back (questionTitle + "|" + message + "|" + overwriteText + "|" + cancelText);
        return overwriteAnswer;
    }

    // Returns straight away without a window, so failing calls can be checked without pumping
    // messages.
    void showFailureMessage (const juce::String& messageTitle, const juce::String& message) override
    {
        messages.push_back ({messageTitle, message});
    }
};

/** Records each notification under a name, and can act while it is told. */
class NamedListener : public PresetBasedDocument::Listener
{
public:
    // The log is held by reference and shared between listeners, which is what makes their
    // relative order visible. It must outlive them.
    NamedListener (const juce::String& listenerName, juce::StringArray& callLog)
        : name (listenerName), log (callLog)
    {
    }

    // The name is logged before onCall runs, so a listener that removes itself in the callback
    // still shows up as told.
    void presetDocumentChanged (PresetBasedDocument* document) override
    {
        log.add (name);
        lastDocument = document;

        if (onCall)
            onCall();
    }

    juce::String name;
    juce::StringArray& log;
    PresetBasedDocument* lastDocument = nullptr;
    // May stay empty, in which case the listener only records.
    std::function<void()> onCall;
};

// Gives each test an existing factory and user folder inside a temporary folder of its own.
class PresetBasedDocumentTest : public ::testing::Test
{
protected:
    PresetBasedDocumentTest()
    {
        factory.createDirectory();
        user.createDirectory();
    }

    // Creates the parent folders first, so a nested path such as factory/Bass/Deep.editorpreset
    // works without preparation. An existing file has its content replaced.
    juce::File makeFile (const juce::File& file, const juce::String& content = "old")
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        return file;
    }

    // Must be declared before factory and user: members are initialised in declaration order and
    // both paths are built from it.
    svtest::TempFolder temp;
    juce::File factory = temp / "factory", user = temp / "user";
};
} // namespace

//==============================================================================
TEST_F (PresetBasedDocumentTest, ListenersAreToldAtOnceFromTheLastAddedToTheFirst)
{
    // The listeners are declared after the preset and so are destroyed before it. Those still
    // registered have to be removed before the test ends.
    ScriptedPreset preset (factory, user);
    juce::StringArray log;
    NamedListener first ("first", log), second ("second", log), third ("third", log);
    preset.addListener (&first);
    preset.addListener (&second);
    preset.addListener (&third);

    preset.changed();
    EXPECT_EQ (log, juce::StringArray ({"third", "second", "first"})) << "synchronous, newest first";
    EXPECT_EQ (first.lastDocument, &preset);

    // "second" removes "first", which has not been told yet, and itself.
    log.clear();
    // Changes the listener list in the middle of a notification. "third" has been told, "second"
    // is being told and "first" is still waiting; the log must then stop at "second", with the
    // removed "first" skipped.
    second.onCall = [&]
    {
        preset.removeListener (&first);
        preset.removeListener (&second);
    };
    // changed() above left the flag set, so clearing it is a real change and triggers the
    // notification.
    preset.setChangedFlag (false);
    EXPECT_EQ (log, juce::StringArray ({"third", "second"}));

    log.clear();
    preset.setChangedFlag (false); // no change, nobody told
    // The preset has had no file so far, so setting an empty one changes nothing and must stay
    // silent.
    preset.setFile (juce::File());
    EXPECT_TRUE (log.isEmpty());

    // A different file marks the document as changed and notifies. Only "third" is left to hear
    // it, as the other two were removed above.
    preset.setFile (user.getChildFile ("a.editorpreset"));
    EXPECT_EQ (log, juce::StringArray ({"third"}));
    EXPECT_TRUE (preset.hasChangedSinceSaved());

    // Taken off while both objects are alive, since "third" is destroyed before the preset.
    preset.removeListener (&third);
}

//==============================================================================
TEST_F (PresetBasedDocumentTest, LoadFromFileOutcomes)
{
    // What the path handed to loadFromFile points at. The last three kinds must be turned down
    // before the reader is called.
    enum Target
    {
        existingFile,
        missingFile,
        folder,
        emptyPath
    };

    // One load attempt. loadError is what the reader reports, expectedError what the caller gets
    // back; they differ when the path itself is refused.
    struct Case
    {
        const char* name;
        Target target;
        std::optional<juce::String> loadError;
        juce::String expectedError; // empty: loaded
    };

    // An existing folder and an empty path give the same error as a missing file. The text "User
    // cancelled" gets no special treatment: it is reported in a window like other reader errors.
    const Case cases[] = {
        {"loaded", existingFile, {}, {}},
        {"missing file", missingFile, {}, "The file doesn't exist"},
        {"folder", folder, {}, "The file doesn't exist"},
        {"empty path", emptyPath, {}, "The file doesn't exist"},
        {"reader fails", existingFile, juce::String ("Bad version"), "Bad version"},
        {"even a cancel is shown", existingFile, juce::String ("User cancelled"), "User cancelled"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedPreset preset (factory, user);
        const auto previous = user.getChildFile ("previous.editorpreset");
        // Gives the document a file to fall back on, so the failing cases can show that it is
        // restored.
        preset.setFile (previous); // also sets the changed flag
        preset.loadError = c.loadError;

        // The listener is added after setFile, so the log holds only what the load itself causes.
        juce::StringArray log;
        NamedListener listener ("listener", log);
        preset.addListener (&listener);

        juce::File target;

        switch (c.target)
        {
            case existingFile:
                target = makeFile (factory.getChildFile ("Bass/Deep.editorpreset"));
                break;
            case missingFile:
                target = factory.getChildFile ("Missing.editorpreset");
                break;
            case folder:
                // Exists on disk, but as a directory, so a check for mere existence would let it
                // through.
                target = factory;
                break;
            // The target stays an empty File.
            case emptyPath:
                break;
        }

        const auto result = preset.loadFromFile (target);
        EXPECT_EQ (result.getErrorMessage(), c.expectedError);
        // The reader runs once for an existing file, also when it then fails, and not at all for
        // the other targets.
        EXPECT_EQ (preset.loadedFiles.size(), c.target == existingFile ? 1u : 0u);

        if (c.target == existingFile)
        {
            EXPECT_EQ (preset.fileDuringLoad, target) << "the reader sees the file it reads";
        }

        if (c.expectedError.isEmpty())
        {
            EXPECT_EQ (preset.getFile(), target);
            EXPECT_FALSE (preset.hasChangedSinceSaved());
            EXPECT_EQ (preset.lastOpened, target);
            EXPECT_EQ (log.size(), 1) << "told that the flag was cleared";
            EXPECT_TRUE (preset.messages.empty());
        }
        else
        {
            // A failed load leaves no trace: the earlier file is current again, although the
            // reader saw the new one, and the changed flag and last opened file are as before.
            EXPECT_EQ (preset.getFile(), previous);
            EXPECT_TRUE (preset.hasChangedSinceSaved());
            EXPECT_EQ (preset.lastOpened, juce::File());
            ASSERT_EQ (preset.messages.size(), 1u);
            EXPECT_EQ (preset.messages[0].title, "Failed to open file");
            // For the empty path getFullPathName() is empty too, so the text reads "...load the
            // file: \n", then "\n\n", then "The file doesn't exist".
            EXPECT_EQ (preset.messages[0].message, "There was an error while trying to load the file: \n" +
                                                       target.getFullPathName() + "\n\n" + c.expectedError);
        }

        preset.removeListener (&listener);
    }
}

//==============================================================================
TEST_F (PresetBasedDocumentTest, SaveOutcomes)
{
    // One save attempt. In these tests a result of 0 means saved, 1 that the user backed out and 2
    // that it failed.
    struct Case
    {
        const char* name;
        bool emptyTarget;
        std::optional<juce::String> saveError;
        std::optional<juce::String> title;
        int expectedResult;
        juce::String expectedMessage; // with TARGET for the target's full path; empty: none
    };

    // The title "FLNM Beat" has to reach the message unaltered. Filling in the file path by
    // replacing text after the title was inserted could hit the title as well.
    const Case cases[] = {
        {"saved", false, {}, {}, 0, {}},
        {"no file: nothing shown", true, {}, {}, 2, {}},
        {"write fails",
         false,
         juce::String ("Disk full"),
         {},
         2,
         "An error occurred while trying to save \"previous\" to the file: \nTARGET\n\nDisk full"},
        {"title with a placeholder in it", false, juce::String ("Disk full"), juce::String ("FLNM Beat"), 2,
         "An error occurred while trying to save \"FLNM Beat\" to the file: \nTARGET\n\nDisk full"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedPreset preset (factory, user);
        const auto previous = user.getChildFile ("previous.editorpreset");
        // Also sets the changed flag, so a successful save has something to clear and a failed one
        // something to keep.
        preset.setFile (previous);
        preset.saveError = c.saveError;
        preset.title = c.title;

        juce::StringArray log;
        NamedListener listener ("listener", log);
        preset.addListener (&listener);

        const auto target = c.emptyTarget ? juce::File() : user.getChildFile ("Saved.editorpreset");
        EXPECT_EQ (preset.save (target), c.expectedResult);

        if (c.expectedResult == 0)
        {
            EXPECT_EQ (target.loadFileAsString(), "preset");
            EXPECT_EQ (preset.getFile(), target);
            EXPECT_FALSE (preset.hasChangedSinceSaved());
        }
        else
        {
            // The document must not stay on the target when writing failed, or later saves would
            // go to a file that was not written.
            EXPECT_EQ (preset.getFile(), previous);
            EXPECT_TRUE (preset.hasChangedSinceSaved());
        }

        // An empty target is given up before anything starts: result 2, but no call to
        // saveDocument, no notification and no window.
        if (c.emptyTarget)
        {
            EXPECT_TRUE (preset.savedFiles.empty());
            EXPECT_TRUE (log.isEmpty());
        }
        else
        {
            EXPECT_FALSE (log.isEmpty()) << "every save attempt is told";
        }

        if (c.expectedMessage.isEmpty())
        {
            EXPECT_TRUE (preset.messages.empty());
        }
        else
        {
            ASSERT_EQ (preset.messages.size(), 1u);
            EXPECT_EQ (preset.messages[0].title, "Error writing to file...");
            // The table cannot know the temporary path, so TARGET stands in for it until here.
            EXPECT_EQ (preset.messages[0].message,
                       c.expectedMessage.replace ("TARGET", target.getFullPathName()));
        }

        preset.removeListener (&listener);
    }
}

//==============================================================================
TEST_F (PresetBasedDocumentTest, SaveChooserNeverProposesTheFactoryFolder)
{
    // Where the preset comes from before "save as" is called; this decides which folder and name
    // the chooser proposes.
    enum Start
    {
        newPreset,
        loadedFromFactory,
        loadedFromUser,
        lastPresetElsewhere
    };

    // One proposal. The files in existing are created before the preset is loaded, so they can
    // occupy the name that would otherwise be proposed.
    struct Case
    {
        const char* name;
        Start start;
        std::vector<juce::String> existing; // relative to the temporary folder
        bool userFolderExists;
        juce::String expectedStart; // relative to the temporary folder
    };

    // A factory preset moves to the user folder and loses its subfolder: factory/Bass/Deep becomes
    // user/Deep, or user/Deep(2) if that is taken. The user preset needs no entry in existing,
    // because loading it creates Lead.editorpreset, which already occupies the name.
    const Case cases[] = {
        {"factory preset", loadedFromFactory, {}, true, "user/Deep.editorpreset"},
        {"factory preset, name taken",
         loadedFromFactory,
         {"user/Deep.editorpreset"},
         true,
         "user/Deep(2).editorpreset"},
        {"new preset", newPreset, {}, true, "user/unnamed.editorpreset"},
        {"new preset, name taken",
         newPreset,
         {"user/unnamed.editorpreset"},
         true,
         "user/unnamed(2).editorpreset"},
        {"new preset, no user folder yet", newPreset, {}, false, "user/unnamed.editorpreset"},
        {"user preset", loadedFromUser, {}, true, "user/Lead(2).editorpreset"},
        {"beside the last preset", lastPresetElsewhere, {}, true, "elsewhere/unnamed.editorpreset"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A folder per case: a user/unnamed.editorpreset left by one case would turn the next
        // proposal into unnamed(2).
        svtest::TempFolder caseFolder;
        const auto caseFactory = caseFolder / "factory";
        const auto caseUser = caseFolder / "user";
        caseFactory.createDirectory();

        // Without the user folder the proposal must still point into it.
        if (c.userFolderExists)
            caseUser.createDirectory();

        ScriptedPreset preset (caseFactory, caseUser);

        for (const auto& path : c.existing)
            makeFile (caseFolder.get().getChildFile (path));

        switch (c.start)
        {
            case newPreset:
                break;
            case loadedFromFactory:
                // A successful load also makes this file the last opened one, so the proposal must
                // not simply follow that file's folder back into factory.
                ASSERT_TRUE (
                    preset.loadFromFile (makeFile (caseFolder / "factory/Bass/Deep.editorpreset")).wasOk());
                break;
            case loadedFromUser:
                ASSERT_TRUE (preset.loadFromFile (makeFile (caseFolder / "user/Lead.editorpreset")).wasOk());
                break;
            case lastPresetElsewhere:
                // Sets only the last opened file; the document itself has none, so the name is
                // "unnamed" and just the folder is taken over.
                preset.lastOpened = makeFile (caseFolder / "elsewhere/last.editorpreset");
                break;
        }

        // saveAnswer is unset, so the chooser counts as dismissed: the result is 1 and nothing is
        // written.
        EXPECT_EQ (preset.saveAsInteractive(), 1);

        ASSERT_EQ (preset.saveChoosers.size(), 1u);
        EXPECT_EQ (preset.saveChoosers[0].title, "Save preset");
        EXPECT_EQ (preset.saveChoosers[0].pattern, "*.editorpreset");
        EXPECT_EQ (preset.saveChoosers[0].startFile.getFullPathName(),
                   caseFolder.get().getChildFile (c.expectedStart).getFullPathName());
        EXPECT_TRUE (preset.savedFiles.empty());
    }
}

// A name typed without extension must get it before the check for an existing file. Otherwise
// "Pad" would look free while Pad.editorpreset is about to be replaced.
TEST_F (PresetBasedDocumentTest, ChosenNameWithoutExtension)
{
    // One answer of the chooser, together with the state of the target and the reply to the
    // overwrite question.
    struct Case
    {
        const char* name;
        std::optional<juce::String> chosen; // relative to the user folder; nothing: no file came back
        bool targetExists;
        bool overwriteAnswer;
        int expectedResult;
        bool expectQuestion;
    };

    const Case cases[] = {
        {"new name", juce::String ("Pad"), false, false, 0, false},
        {"existing, cancelled", juce::String ("Pad"), true, false, 1, true},
        {"existing, overwritten", juce::String ("Pad"), true, true, 0, true},
        {"no file came back", std::nullopt, false, false, 2, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        svtest::TempFolder caseFolder;
        ScriptedPreset preset (caseFolder / "factory", caseFolder.get());
        // Sets the changed flag, so the cases that end without saving can show it is still set.
        preset.changed();
        preset.overwriteAnswer = c.overwriteAnswer;
        // The answer is always set here. With nothing chosen it holds an empty File, which must
        // give 2, not the 1 of a dismissed chooser.
        preset.saveAnswer = c.chosen.has_value() ? caseFolder / *c.chosen : juce::File();

        const auto target = caseFolder / "Pad.editorpreset";

        if (c.targetExists)
            makeFile (target);

        EXPECT_EQ (preset.saveAsInteractive(), c.expectedResult);

        ASSERT_EQ (preset.overwriteQuestions.size(), c.expectQuestion ? 1u : 0u);

        if (c.expectQuestion)
        {
            // The question names the path with the extension added, not the "Pad" that was chosen.
            EXPECT_EQ (preset.overwriteQuestions[0],
                       "File already exists|There's already a file called: " + target.getFullPathName() +
                           "\n\nAre you sure you want to overwrite it?|Overwrite|Cancel");
        }

        if (c.expectedResult == 0)
        {
            EXPECT_EQ (target.loadFileAsString(), "preset");
            EXPECT_EQ (preset.getFile(), target);
            EXPECT_EQ (preset.lastOpened, target);
            EXPECT_FALSE (preset.hasChangedSinceSaved());
        }
        else
        {
            // Neither a refused overwrite nor a missing file opens a failure window, even though
            // the latter returns 2.
            EXPECT_TRUE (preset.savedFiles.empty());
            EXPECT_EQ (preset.lastOpened, juce::File());
            EXPECT_TRUE (preset.hasChangedSinceSaved());
            EXPECT_TRUE (preset.messages.empty());
        }

        if (c.targetExists && c.expectedResult != 0)
        {
            // A refused overwrite must leave the existing file as it was.
            EXPECT_EQ (target.loadFileAsString(), "old");
        }
    }
}

//==============================================================================
namespace
{
/** A preset with the real message box. */
class RealMessagePreset : public PresetBasedDocument
{
public:
    // One folder serves as both factory and user folder; no save chooser is opened with this
    // class.
    explicit RealMessagePreset (const juce::File& folder)
        : PresetBasedDocument ("editorpreset", "*.editorpreset", "Open preset", "Save preset", folder, folder)
    {
        setDocumentWindows (&SvDocumentDialogs::getRealWindows());
    }

    juce::Result loadDocument (const juce::File&) override { return juce::Result::ok(); }
    // Fails for any file, so a save is sure to reach the message box.
    juce::Result saveDocument (const juce::File&) override { return juce::Result::fail ("No space"); }
    juce::File getLastDocumentOpened() override { return {}; }
    void setLastDocumentOpened (const juce::File&) override {}
};

// Joins the names of the open alert windows in the manager's order, front window first. Modal
// components of other kinds fail the cast and are left out.
juce::String modalAlertTitles()
{
    juce::StringArray titles;
    auto* manager = juce::ModalComponentManager::getInstance();

    for (int i = 0; i < manager->getNumModalComponents(); ++i)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (i)))
            titles.add (window->getName());

    return titles.joinIntoString ("|");
}
} // namespace

TEST_F (PresetBasedDocumentTest, FailuresShowTheMessageBoxWithoutWaitingForIt)
{
    // Uses the real windows, so a call that waited for an answer would hang here: the test gives
    // none until both calls have returned.
    RealMessagePreset preset (user);

    // Both calls return with their windows still open: nobody has answered them.
    EXPECT_FALSE (preset.loadFromFile (user.getChildFile ("missing.editorpreset")).wasOk());
    EXPECT_EQ (preset.save (user.getChildFile ("a.editorpreset")), 2);

    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 2; }));
    // The save failed second, so its window is in front and comes first.
    EXPECT_EQ (modalAlertTitles(), "Error writing to file...|Failed to open file");

    // Closing takes effect through the message loop, hence the second wait. Windows left open
    // would still be counted by later tests in the same process.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
}
