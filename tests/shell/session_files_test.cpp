// Loop editor session files in the running browser: opened into the audition player's session
// from the library tree, its results pane, the results lists and the command line; refused when
// the path is not a full one or the file does not load; and the sessions folder the editor makes
// for its first save, which joins the user's own content.

#include "sample_browser_fixture.h"

#include <common/sv_test_support.h>
#include <editor/editor_session.h>
#include <librarytree/sv_double_pane.h>
#include <results/sv_filter_results_view_container.h>
#include <usercontent/sv_user_content.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace samplebrowsertest
{
namespace
{
/** Points HOME (and so the Documents folder) at a temporary folder for one test. */
class ScopedSessionsHome
{
public:
    explicit ScopedSessionsHome (const juce::File& home)
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedSessionsHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }

private:
    const juce::String previous;
};

/** Answers the modal windows that a document's failures run, as a user would close them, and
    keeps their titles.
*/
class ModalWindowAnswerer : private juce::Timer
{
public:
    ModalWindowAnswerer() { startTimer (50); }
    ~ModalWindowAnswerer() override { stopTimer(); }

    juce::StringArray titles;

private:
    void timerCallback() override
    {
        auto* manager = juce::ModalComponentManager::getInstance();

        if (auto* window = manager->getModalComponent (0))
        {
            titles.add (window->getName());
            window->exitModalState (-1);
        }
    }
};
} // namespace

class SessionFilesTest : public SampleBrowserTest
{
protected:
    EditorSession& session() { return *browser->getAuditionPlayer().getEditorSession(); }

    /** A session file whose only setting is its key, so that each one is told apart by it. */
    juce::File writeSession (const juce::String& name, const juce::String& key)
    {
        const auto file = files / name;
        EXPECT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<editorSession key=\"" + key +
                                           "\"/>\n"));
        return file;
    }

    /** Whether the session now holds the file: its document, the front of the recent list and
        the key the file set.
    */
    ::testing::AssertionResult holds (const juce::File& file, int key)
    {
        if (session().getFile() != file)
            return ::testing::AssertionFailure() << "the session's file is " << session().getFile().getFullPathName();

        if (session().getRecentSessions().getFile (0) != file)
            return ::testing::AssertionFailure() << "not at the front of the recent sessions";

        if (session().getKey() != key)
            return ::testing::AssertionFailure() << "key " << session().getKey() << ", not " << key;

        return ::testing::AssertionSuccess();
    }

    svtest::TempFolder files, homes;
    svtest::RecordingNotify notifications;
};

TEST_F (SessionFilesTest, TheTreeItsResultsPaneTheResultsListsAndTheCommandLineOpenSessionsInThePlayer)
{
    auto* library = browser->getLibraryPage();
    ASSERT_NE (library, nullptr);
    auto& tree = library->getTree();
    ASSERT_NE (tree.openSessionFile, nullptr) << "the library tree cannot open session files";

    const auto fromTree = writeSession ("tree.svsession", "D");
    tree.openSessionFile (fromTree);
    EXPECT_TRUE (holds (fromTree, 2));

    // The double-pane layout lists the files in its results pane, which opens them the same way.
    library->setDoublePaneView (true);
    ASSERT_NE (tree.getResultsColumn(), nullptr);
    auto& pane = tree.getResultsColumn()->getResultsView();
    ASSERT_NE (pane.openSessionFile, nullptr) << "the results pane cannot open session files";

    const auto fromPane = writeSession ("pane.svsession", "E");
    pane.openSessionFile (fromPane);
    EXPECT_TRUE (holds (fromPane, 4));
    library->setDoublePaneView (false);

    // Both lists of a search tab.
    auto* search = browser->openNewSearchTab();
    ASSERT_NE (search, nullptr);

    for (auto* view : {&search->getLibraryView(), &search->getStoreView()})
    {
        ASSERT_NE (view->openSessionFile, nullptr) << "a results list cannot open session files";
        const auto file = writeSession (view == &search->getLibraryView() ? "library.svsession" : "store.svsession",
                                        view == &search->getLibraryView() ? "F" : "G");
        view->openSessionFile (file);
        EXPECT_TRUE (holds (file, view == &search->getLibraryView() ? 5 : 7));
    }

    // A file named at start-up, or on the command line of a second start.
    const auto atStartup = writeSession ("startup.svsession", "A");
    content->pendingFile = atStartup.getFullPathName();
    browser->openStartupTarget();
    svtest::deliverPendingMessages();
    EXPECT_TRUE (content->pendingFile.isEmpty());
    EXPECT_TRUE (holds (atStartup, 9));

    EXPECT_TRUE (notifications.shown.empty()) << notifications.shown[0].title << ": " << notifications.shown[0].message;
}

TEST_F (SessionFilesTest, OnlyFullPathsOfSessionFilesOpenAndAFileThatFailsIsReported)
{
    const auto good = writeSession ("good.svsession", "B");
    ASSERT_TRUE (browser->getNavigator().openSessionFile (good.getFullPathName()));
    ASSERT_TRUE (holds (good, 11));

    const auto notSession = files / "other.svsession";
    ASSERT_TRUE (notSession.replaceWithText ("<?xml version=\"1.0\"?>\n<workspace/>\n"));

    const struct
    {
        const char* what;
        juce::String path;
        bool reported; // the user is told that it failed
    } cases[] = {
        {"a relative path", "good.svsession", false},
        {"a path from the working folder", "./good.svsession", false},
        {"an empty path", "", false},
        {"a missing file", (files / "gone.svsession").getFullPathName(), true},
        {"a folder", files.get().getFullPathName(), true},
        {"not a session", notSession.getFullPathName(), true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ModalWindowAnswerer answerer;

        EXPECT_FALSE (browser->getNavigator().openSessionFile (c.path));
        EXPECT_TRUE (holds (good, 11)) << "the session changed";
        EXPECT_EQ (answerer.titles, c.reported ? juce::StringArray{"Failed to open file..."} : juce::StringArray());
    }
}

TEST_F (SessionFilesTest, TheSessionsFolderMadeForTheFirstSaveBecomesUserContentUnlessItAlreadyIs)
{
    auto* manager = content->getServices().userContent.get();
    ASSERT_NE (manager, nullptr);
    const auto isRoot = [manager] (const juce::File& folder)
    { return manager->classifyPath (folder.getFullPathName()) == UserContent::pathIsRoot; };

    // The homes outlive the browser: a root that vanished while it runs would be asked about.
    {
        const auto home = homes / "first";
        const ScopedSessionsHome scopedHome (home);
        const auto documents = home.getChildFile ("Documents");
        ASSERT_TRUE (documents.createDirectory());

        const auto sessions = session().getDefaultDirectory();
        ASSERT_EQ (sessions, documents.getChildFile ("Sonivault Sessions"));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return isRoot (sessions); }))
            << "the new sessions folder is not a root of the user's content";

        // A folder that exists already is the user's own business.
        const auto rootsBefore = database->getUserContentRoots().size();
        EXPECT_EQ (session().getDefaultDirectory(), sessions);
        svtest::pumpMessagesFor (500);
        EXPECT_EQ (database->getUserContentRoots().size(), rootsBefore);
    }

    // Inside a folder that is user content already, a new sessions folder is found through that
    // folder, and nobody is told that it could not be added twice.
    const auto home = homes / "second";
    const ScopedSessionsHome scopedHome (home);
    const auto documents = home.getChildFile ("Documents");
    ASSERT_TRUE (documents.createDirectory());
    manager->addNewUserContentRoot (documents);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return isRoot (documents); }));
    notifications.shown.clear();

    const auto sessions = session().getDefaultDirectory();
    EXPECT_EQ (sessions, documents.getChildFile ("Sonivault Sessions"));
    EXPECT_TRUE (sessions.isDirectory());
    svtest::pumpMessagesFor (500);
    EXPECT_EQ (manager->classifyPath (sessions.getFullPathName()), UserContent::pathInsideRoot);
    EXPECT_TRUE (notifications.shown.empty()) << notifications.shown[0].title << ": " << notifications.shown[0].message;
}
} // namespace samplebrowsertest
