/*
 * Performs real file operations in temporary folders and compares what the inotify watcher reports
 * with what was done. Three layers are covered: the FW classes with their numbered watches, the
 * application's watcher with its path based callback, and the holder that remembers the folders. A
 * test usually builds its tree, starts the watch, acts, and then calls processEvents(), which
 * hands the changes to a recorder that simply appends them to a vector. The order matters: what
 * exists before the watch starts is not reported, and nothing is recorded until events are
 * processed. The overflow tests additionally run the message loop while they wait.
 */
#include "common/sv_test_support.h"

#include <zel/zel_file_watcher_linux.h>
#include <zel/zel_problem_reporter.h>
#include <zel/zel_sv_file_watcher.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

//==============================================================================
struct Change
{
    // The number given to fileSystemChanged(). WatchScene builds its expectations with 1 for
    // added, 2 for deleted, 3 for modified and 4 for renamed.
    int kind;
    // Which of the two is filled depends on the kind: an addition has only newPath, a deletion, a
    // modification or a rescan request only path, and a rename has both.
    juce::String path, newPath;

    bool operator== (const Change& other) const
    {
        return kind == other.kind && path == other.path && newPath == other.newPath;
    }

    // Compares the same three fields as operator==, so two sorted lists are equal exactly when
    // they hold the same changes equally often.
    bool operator<(const Change& other) const
    {
        return std::tie (kind, path, newPath) < std::tie (other.kind, other.path, other.newPath);
    }
};

// Lets GoogleTest print a change readably when a comparison fails, instead of dumping its bytes.
std::ostream& operator<< (std::ostream& out, const Change& change)
{
    return out << "(" << change.kind << ", \"" << change.path << "\", \"" << change.newPath << "\")";
}

// Works on a copy, so the recorder keeps its order of arrival for tests that check it.
std::vector<Change> sorted (std::vector<Change> changes)
{
    std::sort (changes.begin(), changes.end());
    return changes;
}

class RecordingCallback : public zel::SvFileWatcherCallback
{
public:
    void fileSystemChanged (int kind, const juce::String& path, const juce::String& newPath) override
    {
        // Recorded before onChange runs, so a change whose callback removes the watch is still in
        // the list.
        changes.push_back ({kind, path, newPath});

        if (onChange != nullptr)
            onChange();
    }

    std::vector<Change> changes;
    // Optional: left empty it is skipped, as calling an empty std::function would throw.
    std::function<void()> onChange;
};

// Installs itself as the reporter's one static sink for as long as it lives. The destructor sets
// no sink instead of restoring a previous one, so two of these must not overlap.
class RecordingSink : public zel::ProblemReporter::Sink
{
public:
    RecordingSink() { zel::ProblemReporter::setSink (this); }
    ~RecordingSink() override { zel::ProblemReporter::setSink (nullptr); }

    void problemReported (const juce::String& title, const juce::String& message) override
    {
        reports.add (title + ": " + message);
    }

    juce::StringArray reports;
};

/** Records the library layer's calls with their watch numbers. */
class RecordingListener : public FW::FileWatchListener
{
public:
    struct Call
    {
        FW::WatchID id;
        std::string folder, name;
        FW::Action action;
    };

    void onFileAction (FW::WatchID id, const std::string& folder, const std::string& name,
                       FW::Action action) override
    {
        calls.push_back ({id, folder, name, action});
    }

    // The old name is ignored; a rename is stored under its new name with the action renamed,
    // which lets both callbacks share one list.
    void onFileRenamed (FW::WatchID id, const std::string& folder, const std::string&,
                        const std::string& name) override
    {
        calls.push_back ({id, folder, name, FW::Action::renamed});
    }

    std::vector<Call> calls;
};

//==============================================================================
// Real file operations, each one system call where that matters, so the events are predictable.
void writeFile (const juce::File& file, const std::string& text)
{
    // The stream is a temporary, so the file is written and closed when the statement ends. Events
    // can then be processed right after the call without meeting a half written file.
    std::ofstream (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc) << text;
}

void appendToFile (const juce::File& file, const std::string& text)
{
    // Opening in append mode leaves the old contents alone, so on an existing file this causes a
    // modification and nothing else.
    std::ofstream (file.getFullPathName().toStdString(), std::ios::binary | std::ios::app) << text;
}

void makeFolders (const juce::File& folder)
{
    // A failed assertion in these helpers leaves only the helper. The failure is recorded, but the
    // calling test continues with its next line.
    ASSERT_TRUE (folder.createDirectory().wasOk()) << folder.getFullPathName();
}

void move (const juce::File& from, const juce::File& to)
{
    // A plain rename() is one system call and works only within one file system, which is why the
    // folders involved all lie below the same temporary folder.
    ASSERT_EQ (::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()), 0)
        << from.getFullPathName() << " -> " << to.getFullPathName();
}

/** Makes files and folders below a folder: "a/b.wav" a file (with its folders), "a/b/" a folder. */
void makeTree (const juce::File& folder, const std::vector<const char*>& entries)
{
    for (juce::String entry : entries)
    {
        // The closing slash marks a folder and is cut off before use. For a file the parent comes
        // first: "pack/one/a.wav" makes "pack/one" and then writes the file into it.
        if (entry.endsWithChar ('/'))
        {
            makeFolders (folder.getChildFile (entry.dropLastCharacters (1)));
        }
        else
        {
            makeFolders (folder.getChildFile (entry).getParentDirectory());
            writeFile (folder.getChildFile (entry), "RIFF");
        }
    }
}

//==============================================================================
/** A library folder, a folder outside it, and the application's watcher with a recording callback. */
class WatchScene
{
public:
    // Creates the folders but starts no watch, so a test can fill the library first without those
    // files being reported.
    WatchScene()
    {
        root.createDirectory();
        outside.createDirectory();
        watcher.setCallback (&recorder);
    }

    // Success is zel::SvFileWatcherBase::watching, which some tests write as 0.
    int watch() { return watcher.addFolderWatch (root.getFullPathName()); }

    juce::File file (const juce::String& relativePath) const { return root.getChildFile (relativePath); }
    juce::String pathOf (const juce::String& relativePath) const
    {
        // Joined as text, not through juce::File, so the reported path has to match character for
        // character. An empty relative path would leave a slash at the end, which is why tests
        // about the library folder itself do not use this.
        return root.getFullPathName() + "/" + relativePath;
    }

    Change added (const juce::String& p) const { return {1, {}, pathOf (p)}; }
    Change deleted (const juce::String& p) const { return {2, pathOf (p), {}}; }
    Change modified (const juce::String& p) const { return {3, pathOf (p), {}}; }
    Change renamed (const juce::String& from, const juce::String& to) const
    {
        return {4, pathOf (from), pathOf (to)};
    }

    /** A change written short, relative to the library: "+added", "-deleted", "*modified", "from>to". */
    Change expect (const juce::String& text) const
    {
        // The first character selects the kind, and text without one of the three signs is read as
        // a rename: "old>new" becomes kind 4 with both full paths. A file name that begins with a
        // sign or contains '>' cannot be expressed this way.
        if (text.startsWithChar ('+'))
            return added (text.substring (1));

        if (text.startsWithChar ('-'))
            return deleted (text.substring (1));

        if (text.startsWithChar ('*'))
            return modified (text.substring (1));

        return renamed (text.upToFirstOccurrenceOf (">", false, false),
                        text.fromFirstOccurrenceOf (">", false, false));
    }

    /** Processes until at least the given number of changes arrived (false when the generous limit
        passed first), then drains whatever else is queued so that extra changes show up too.
    */
    bool processUntil (size_t count)
    {
        // The limit of 20 seconds only bounds a failing test; a passing one leaves the loop as
        // soon as enough changes have arrived.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        while (recorder.changes.size() < count)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            watcher.processEvents();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        // Reaching the count is not enough: a duplicate or unexpected change still in the queue
        // would otherwise go unnoticed by the comparison that follows.
        processQueued();
        return true;
    }

    /** The system queues an event before the call that caused it returns, so this sees all of
        them; calling twice makes sure nothing was left for a second read.
    */
    void processQueued()
    {
        watcher.processEvents();
        watcher.processEvents();
    }

    // The order of these members matters. The two folders are initialised from temp, and the
    // watcher comes last so that it is destroyed first, while the recorder it points to and the
    // folders still exist.
    svtest::TempFolder temp;
    const juce::File root{temp / "library"};
    const juce::File outside{temp / "elsewhere"};
    RecordingCallback recorder;
    zel::SvFileWatcherLinux watcher;
};

//==============================================================================
TEST (SvFileWatcher, ReportsEachKindOfChangeWithFullPaths)
{
    struct Case
    {
        const char* description;
        // Paths relative to the library and to the folder outside it.
        std::vector<const char*> library, elsewhere; // made before the watch starts, see makeTree()
        std::function<void (WatchScene&)> act;
        std::vector<const char*> expected; // see WatchScene::expect()
    };

    const Case cases[] = {
        {"new file with contents",
         {},
         {},
         [] (auto& s) { writeFile (s.file ("kick.wav"), "RIFF"); },
         {"+kick.wav"}},

        {"new file in an existing sub-folder",
         {"drums/loops/"},
         {},
         [] (auto& s) { writeFile (s.file ("drums/loops/a.wav"), "RIFF"); },
         {"+drums/loops/a.wav"}},

        {"file deleted", {"a.wav"}, {}, [] (auto& s) { s.file ("a.wav").deleteFile(); }, {"-a.wav"}},

        {"writes to two files in turn, which the system cannot merge: once each",
         {"a.wav", "b.wav"},
         {},
         [] (auto& s)
         {
             // The alternation keeps neighbouring events different, so the system queues the eight
             // writes separately. That only one change per file is expected shows that the watcher
             // itself merges repeated modifications within a round of processing.
             for (int i = 0; i < 4; ++i)
             {
                 appendToFile (s.file ("a.wav"), "2");
                 appendToFile (s.file ("b.wav"), "2");
             }
         },
         {"*a.wav", "*b.wav"}},

        {"file renamed in its folder",
         {"sub/a.wav"},
         {},
         [] (auto& s) { move (s.file ("sub/a.wav"), s.file ("sub/b.wav")); },
         {"sub/a.wav>sub/b.wav"}},

        {"file moved to another folder of the tree",
         {"a.wav", "sub/"},
         {},
         [] (auto& s) { move (s.file ("a.wav"), s.file ("sub/a.wav")); },
         {"a.wav>sub/a.wav"}},

        {"file moved in from outside",
         {},
         {"a.wav"},
         [] (auto& s) { move (s.outside.getChildFile ("a.wav"), s.file ("a.wav")); },
         {"+a.wav"}},

        {"file moved out",
         {"a.wav"},
         {},
         [] (auto& s) { move (s.file ("a.wav"), s.outside.getChildFile ("a.wav")); },
         {"-a.wav"}},

        {"folder with contents renamed: nothing for its contents",
         {"old/deep/a.wav"},
         {},
         [] (auto& s) { move (s.file ("old"), s.file ("new")); },
         {"old>new"}},

        {"nested folders made at once, file at the bottom",
         {},
         {},
         [] (auto& s)
         {
             // An inotify watch covers a single folder, not what lies below. When the event for
             // "x" is read, "y", "z" and the file already exist and no watch saw them appear, so
             // the watcher has to look inside and report what it finds, once per entry.
             makeFolders (s.file ("x/y/z"));
             writeFile (s.file ("x/y/z/f.wav"), "RIFF");
         },
         {"+x", "+x/y", "+x/y/z", "+x/y/z/f.wav"}},

        {"folder with contents moved in from outside",
         {},
         {"pack/one/a.wav", "pack/b.wav"},
         [] (auto& s) { move (s.outside.getChildFile ("pack"), s.file ("pack")); },
         {"+pack", "+pack/one", "+pack/one/a.wav", "+pack/b.wav"}},

        {"folder with contents moved out: only the folder",
         {"pack/one/a.wav"},
         {},
         [] (auto& s) { move (s.file ("pack"), s.outside.getChildFile ("pack")); },
         {"-pack"}},

        {"folder with contents deleted: everything, as the system removes it one entry at a time",
         {"pack/one/a.wav", "pack/b.wav"},
         {},
         [] (auto& s) { s.file ("pack").deleteRecursively(); },
         {"-pack/one/a.wav", "-pack/one", "-pack/b.wav", "-pack"}},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // A fresh scene per case keeps folders, watches and recorded changes from leaking into the
        // next one.
        WatchScene scene;
        // Has to precede watch(), or the prepared entries would be reported as additions.
        makeTree (scene.root, c.library);
        makeTree (scene.outside, c.elsewhere);

        ASSERT_EQ (scene.watch(), zel::SvFileWatcherBase::watching);
        c.act (scene);

        std::vector<Change> expected;

        for (auto* e : c.expected)
            expected.push_back (scene.expect (e));

        // Not an assertion: if too few changes arrive in time, the comparison below still runs and
        // prints the ones that did.
        EXPECT_TRUE (scene.processUntil (expected.size()));
        // Sorted because the order among siblings is left open here; the next test checks the
        // order that is promised.
        EXPECT_EQ (sorted (scene.recorder.changes), sorted (expected));
    }
}

TEST (SvFileWatcher, FolderIsReportedBeforeWhatItHolds)
{
    WatchScene scene;
    ASSERT_EQ (scene.watch(), 0);

    makeFolders (scene.file ("x/y/z"));
    writeFile (scene.file ("x/y/z/f.wav"), "RIFF");
    ASSERT_TRUE (scene.processUntil (4));

    auto& changes = scene.recorder.changes;
    // Gives the position in order of arrival, starting at 0, so the recorded list must not be
    // sorted here.
    const auto indexOf = [&] (const Change& change)
    { return std::find (changes.begin(), changes.end(), change) - changes.begin(); };

    EXPECT_LT (indexOf (scene.added ("x")), indexOf (scene.added ("x/y")));
    EXPECT_LT (indexOf (scene.added ("x/y")), indexOf (scene.added ("x/y/z")));
    EXPECT_LT (indexOf (scene.added ("x/y/z")), indexOf (scene.added ("x/y/z/f.wav")));
}

//==============================================================================
// The watches of a tree have to follow its folders as they come, go and move.
TEST (SvFileWatcher, NewFoldersAreWatchedFromTheMomentTheyAreReported)
{
    WatchScene scene;
    ASSERT_EQ (scene.watch(), 0);

    // Covers both ways a nested folder can appear: created in one go inside the library, and moved
    // in complete. The four changes waited for are the two outer and the two inner folders.
    makeFolders (scene.file ("made/deeper"));
    makeFolders (scene.outside.getChildFile ("pack/inner"));
    move (scene.outside.getChildFile ("pack"), scene.file ("pack"));
    ASSERT_TRUE (scene.processUntil (4));
    scene.recorder.changes.clear();

    // Written only after the folders were reported. Without a watch of its own on the deepest
    // folder, the system would send no event for these files.
    writeFile (scene.file ("made/deeper/late.wav"), "RIFF");
    writeFile (scene.file ("pack/inner/late.wav"), "RIFF");

    EXPECT_TRUE (scene.processUntil (2));
    EXPECT_EQ (sorted (scene.recorder.changes),
               sorted ({scene.added ("made/deeper/late.wav"), scene.added ("pack/inner/late.wav")}));
}

TEST (SvFileWatcher, FolderCreatedAndRenamedBeforeProcessingIsWatchedUnderItsNewName)
{
    WatchScene scene;
    ASSERT_EQ (scene.watch(), 0);

    // Three steps pass before any event is read. By then "draft" no longer exists under that name,
    // and the file was written before the folder could be watched, so it can only be found by
    // looking into "final".
    makeFolders (scene.file ("draft"));
    writeFile (scene.file ("draft/a.wav"), "RIFF");
    move (scene.file ("draft"), scene.file ("final"));

    ASSERT_TRUE (scene.processUntil (3));
    // Compared unsorted: the addition and the rename must arrive in that order, and the file has
    // to carry the folder's new name, since "draft/a.wav" is no longer a valid path.
    EXPECT_EQ (scene.recorder.changes,
               (std::vector<Change>{scene.added ("draft"), scene.renamed ("draft", "final"),
                                    scene.added ("final/a.wav")}));

    scene.recorder.changes.clear();
    writeFile (scene.file ("final/b.wav"), "RIFF");
    EXPECT_TRUE (scene.processUntil (1));
    EXPECT_EQ (scene.recorder.changes, std::vector<Change>{scene.added ("final/b.wav")});
}

TEST (SvFileWatcher, RenamedFolderReportsUnderItsNewName)
{
    WatchScene scene;
    makeFolders (scene.file ("old/deep"));
    ASSERT_EQ (scene.watch(), 0);

    move (scene.file ("old"), scene.file ("new"));
    ASSERT_TRUE (scene.processUntil (1));
    scene.recorder.changes.clear();

    // Only "old" was renamed; the system sent nothing for "deep", whose watch stays in place. The
    // watcher has to correct the stored paths of subfolders too, or this file would be reported
    // below "old".
    writeFile (scene.file ("new/deep/a.wav"), "RIFF");
    EXPECT_TRUE (scene.processUntil (1));
    EXPECT_EQ (scene.recorder.changes, std::vector<Change>{scene.added ("new/deep/a.wav")});
}

TEST (SvFileWatcher, FoldersMovedOutOrDeletedAreNoLongerWatched)
{
    // Uses the Linux class of the library layer directly, because the test asks it how many
    // folders are being watched.
    FW::FileWatcherLinux watcher;
    RecordingListener listener;

    svtest::TempFolder temp;
    const auto root = temp / "library";
    const auto outside = temp / "elsewhere";
    makeFolders (root.getChildFile ("gone/inner"));
    makeFolders (root.getChildFile ("deleted/inner"));
    makeFolders (root.getChildFile ("kept"));
    makeFolders (outside);

    const auto id = watcher.addFolderWatch (root.getFullPathName().toStdString(), &listener);
    // The six are the library itself, "gone", "gone/inner", "deleted", "deleted/inner" and "kept".
    // After the move and the deletion only the library and "kept" remain, which gives the 2 below.
    EXPECT_EQ (watcher.getNumWatchedFolders (id), 6);

    move (root.getChildFile ("gone"), outside.getChildFile ("gone"));
    root.getChildFile ("deleted").deleteRecursively();
    watcher.processEvents();
    watcher.processEvents();

    EXPECT_EQ (watcher.getNumWatchedFolders (id), 2);

    // Without dropping its watch, the moved folder would go on reporting as if still inside.
    listener.calls.clear();
    writeFile (outside.getChildFile ("gone/inner/a.wav"), "RIFF");
    writeFile (root.getChildFile ("kept/a.wav"), "RIFF");
    watcher.processEvents();

    // Exactly one call: a second would come from the folder that has left the tree.
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].name, "kept/a.wav");
}

//==============================================================================
// Nothing watches the folder above a watched one, so only the watched folder's own system watch
// can tell that it went; the client hears of it as the deletion of the watched folder's path.
TEST (SvFileWatcher, TheWatchedFolderItselfGoingIsReportedAsItsDeletionOnce)
{
    struct Case
    {
        const char* description;
        std::vector<const char*> library;
        std::function<void (WatchScene&)> act;
        // Lists only what is reported besides the deletion of the library folder, which the loop
        // adds for all four cases.
        std::vector<const char*> expectedBelow; // see WatchScene::expect()
        const char* whereItIsNow;               // below the scene's temporary folder, or nullptr
    };

    // Deleting and moving differ in what they report. A deletion removes the entries one by one
    // and so names them too, whereas a move is one step for the whole folder and leaves only the
    // folder's own deletion to report.
    const Case cases[] = {
        {"deleted with its contents, each of which the system reports first",
         {"a.wav", "sub/b.wav"},
         [] (auto& s) { ASSERT_TRUE (s.root.deleteRecursively()); },
         {"-a.wav", "-sub/b.wav", "-sub"},
         nullptr},

        {"empty and removed", {}, [] (auto& s) { ASSERT_TRUE (s.root.deleteFile()); }, {}, nullptr},

        {"renamed in its parent folder: its contents stay quiet",
         {"a.wav", "sub/b.wav"},
         [] (auto& s) { move (s.root, s.temp / "library renamed"); },
         {},
         "library renamed"},

        {"moved into another folder",
         {"sub/b.wav"},
         [] (auto& s) { move (s.root, s.outside.getChildFile ("library")); },
         {},
         "elsewhere/library"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        WatchScene scene;
        makeTree (scene.root, c.library);
        ASSERT_EQ (scene.watch(), zel::SvFileWatcherBase::watching);

        c.act (scene);

        // Built by hand because the folder's own path has no slash at the end, while expect() puts
        // one behind the library path.
        std::vector<Change> expected{{zel::SvFileWatcherCallback::deleted, scene.root.getFullPathName(), {}}};

        for (auto* e : c.expectedBelow)
            expected.push_back (scene.expect (e));

        EXPECT_TRUE (scene.processUntil (expected.size()));
        EXPECT_EQ (sorted (scene.recorder.changes), sorted (expected));

        // The watches of a folder that went do not follow it to its new place, where they would
        // report its changes under the old name.
        if (c.whereItIsNow != nullptr)
        {
            scene.recorder.changes.clear();
            const auto movedTo = scene.temp / c.whereItIsNow;
            // Tries the watches at both levels: the moved folder, its subfolder and a file that
            // existed before the move.
            writeFile (movedTo.getChildFile ("late.wav"), "RIFF");
            writeFile (movedTo.getChildFile ("sub/late.wav"), "RIFF");
            appendToFile (movedTo.getChildFile ("sub/b.wav"), "more");
            // With no change expected there is no count to wait for, so the queue is drained once
            // and the list must stay empty.
            scene.processQueued();
            EXPECT_TRUE (scene.recorder.changes.empty()) << ::testing::PrintToString (scene.recorder.changes);
        }
    }
}

TEST (SvFileWatcher, AWatchedFolderThatWentAndCameBackIsWatchedAgainWhenAddedAgain)
{
    WatchScene scene;
    ASSERT_EQ (scene.watch(), 0);

    const auto away = scene.outside.getChildFile ("library");
    move (scene.root, away);
    // Used twice, for the move now and for the deletion at the end, since both look the same to
    // the client.
    const Change gone{zel::SvFileWatcherCallback::deleted, scene.root.getFullPathName(), {}};
    ASSERT_TRUE (scene.processUntil (1));
    EXPECT_EQ (scene.recorder.changes, std::vector<Change>{gone});

    move (away, scene.root);
    scene.recorder.changes.clear();
    // The path is the one watched before. The watcher must have dropped the old watch completely,
    // so that adding the folder starts a new one that works.
    ASSERT_EQ (scene.watch(), 0);

    writeFile (scene.file ("a.wav"), "RIFF");
    EXPECT_TRUE (scene.processUntil (1));
    EXPECT_EQ (scene.recorder.changes, std::vector<Change>{scene.added ("a.wav")});

    // And it can go a second time.
    scene.recorder.changes.clear();
    ASSERT_TRUE (scene.root.deleteRecursively());
    // Two changes: the file inside goes first, then the folder itself.
    EXPECT_TRUE (scene.processUntil (2));
    EXPECT_EQ (sorted (scene.recorder.changes), sorted ({scene.deleted ("a.wav"), gone}));
}

TEST (FileWatcher, AFolderWatchedInsideAnotherIsGoneForItsOwnWatchAndASubFolderForTheOther)
{
    svtest::TempFolder temp;
    makeFolders (temp / "outer/inner/deep");
    const auto outer = (temp / "outer").getFullPathName().toStdString();
    const auto inner = (temp / "outer/inner").getFullPathName().toStdString();
    RecordingListener listener;
    FW::FileWatcher watcher;

    // Both orders: the folder's system watch is shared, and the second watch to ask for it must
    // not take the first one's view of it away.
    for (const auto innerFirst : {false, true})
    {
        SCOPED_TRACE (innerFirst ? "inner watch added first" : "outer watch added first");
        listener.calls.clear();
        // The first round deletes "inner", so the second has to make it again; on the first round
        // this changes nothing.
        makeFolders (temp / "outer/inner/deep");

        // The 0 is a filler for the round in which the inner folder is added second; innerIdNow
        // then holds the real number in either order.
        const auto innerId = innerFirst ? watcher.addFolderWatch (inner, &listener) : 0;
        const auto outerId = watcher.addFolderWatch (outer, &listener);
        const auto innerIdNow = innerFirst ? innerId : watcher.addFolderWatch (inner, &listener);

        ASSERT_TRUE ((temp / "outer/inner").deleteRecursively());
        watcher.processEvents();
        watcher.processEvents();

        // Reduced to number, name and action so that the calls can be sorted. Names are relative
        // to the watch they belong to: the one deleted folder is "inner" for the outer watch and
        // an empty name for its own.
        std::vector<std::tuple<FW::WatchID, std::string, int>> calls;

        for (auto& call : listener.calls)
            calls.emplace_back (call.id, call.name, (int)call.action);

        std::sort (calls.begin(), calls.end());
        const auto deleted = (int)FW::Action::deleted;
        std::vector<std::tuple<FW::WatchID, std::string, int>> expected{{outerId, "inner", deleted},
                                                                        {outerId, "inner/deep", deleted},
                                                                        {innerIdNow, "", deleted},
                                                                        {innerIdNow, "deep", deleted}};
        // The expectation is sorted as well, since the order of the two numbers depends on which
        // watch was added first.
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (calls, expected);

        // Both watches end here, so the next round starts without any and adds them in the other
        // order.
        watcher.removeFolderWatch (outerId);
        watcher.removeFolderWatch (innerIdNow);
    }
}

//==============================================================================
/** Fills the system's event queue beyond its limit with writes to a.bin and b.bin of the scene. */
void overflowTheSystemQueue (WatchScene& scene, int limit)
{
    // Writes to two files in turn: the system merges only an event equal to the last one
    // queued, so each write takes a place in the queue.
    const auto a = ::open (scene.file ("a.bin").getFullPathName().toRawUTF8(), O_WRONLY);
    const auto b = ::open (scene.file ("b.bin").getFullPathName().toRawUTF8(), O_WRONLY);
    ASSERT_GE (a, 0);
    ASSERT_GE (b, 0);

    // Nothing is read in between, so the queue can only grow. With a limit of 16384, for example,
    // 16400 writes are made and the last ones no longer fit.
    for (int i = 0; i < limit + 16; ++i)
        ASSERT_EQ (::write ((i % 2) == 0 ? a : b, "x", 1), 1);

    ::close (a);
    ::close (b);
}

TEST (SvFileWatcher, QueueOverflowAsksForARescanAndWatchingGoesOn)
{
    const auto limit = juce::File ("/proc/sys/fs/inotify/max_queued_events").loadFileAsString().getIntValue();

    // A file that cannot be read gives empty text and therefore 0. The upper bound of 1048576
    // keeps the number of single byte writes reasonable.
    if (limit <= 0 || limit > (1 << 20))
        GTEST_SKIP() << "the system's event queue limit is unknown or too large to overflow here";

    WatchScene scene;
    // Made before the watch starts, so that the writes count as modifications of known files and
    // not as additions.
    writeFile (scene.file ("a.bin"), "");
    writeFile (scene.file ("b.bin"), "");
    ASSERT_EQ (scene.watch(), 0);
    overflowTheSystemQueue (scene, limit);

    // Its events are lost in the overflow: only the rescan can find this folder.
    makeFolders (scene.file ("during"));

    // What the client receives instead of the lost events: an unspecified change for the whole
    // watched folder, telling it to compare the contents itself.
    const Change rescan{zel::SvFileWatcherCallback::unspecifiedChange, scene.root.getFullPathName(), {}};
    const auto& changes = scene.recorder.changes;
    // Waits for one particular change because the number that arrives before it is not known in
    // advance, which rules out processUntil(). The message loop runs along with the processing.
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            scene.watcher.processEvents();
            return std::find (changes.begin(), changes.end(), rescan) != changes.end();
        }));

    EXPECT_EQ (std::count (changes.begin(), changes.end(), rescan), 1);
    // Thousands of queued writes to this file still end up as a single modification.
    EXPECT_EQ (std::count (changes.begin(), changes.end(), scene.modified ("a.bin")), 1);

    scene.recorder.changes.clear();
    writeFile (scene.file ("after.wav"), "RIFF");
    // The creation of "during" was lost, so no event could have led to a watch on it. This file is
    // reported only if the watcher went through the tree again after the overflow.
    writeFile (scene.file ("during/after.wav"), "RIFF");

    EXPECT_TRUE (scene.processUntil (2));
    EXPECT_EQ (sorted (scene.recorder.changes),
               sorted ({scene.added ("after.wav"), scene.added ("during/after.wav")}));
}

TEST (SvFileWatcher, AWatchedFolderDeletedWhileEventsWereLostIsReportedDeleted)
{
    const auto limit = juce::File ("/proc/sys/fs/inotify/max_queued_events").loadFileAsString().getIntValue();

    if (limit <= 0 || limit > (1 << 20))
        GTEST_SKIP() << "the system's event queue limit is unknown or too large to overflow here";

    WatchScene scene;
    writeFile (scene.file ("a.bin"), "");
    writeFile (scene.file ("b.bin"), "");
    ASSERT_EQ (scene.watch(), 0);
    overflowTheSystemQueue (scene, limit);

    // The queue is full: the folder's own event is among those lost.
    ASSERT_TRUE (scene.root.deleteRecursively());

    const Change rescan{zel::SvFileWatcherCallback::unspecifiedChange, scene.root.getFullPathName(), {}};
    const Change gone{zel::SvFileWatcherCallback::deleted, scene.root.getFullPathName(), {}};
    const auto& changes = scene.recorder.changes;
    // Waits for the deletion, which no event announces. The watcher has to notice by itself, after
    // the overflow, that the folder no longer exists.
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            scene.watcher.processEvents();
            return std::find (changes.begin(), changes.end(), gone) != changes.end();
        }));

    // Drains the rest before counting, so a second deletion or rescan request would show up in the
    // counts.
    scene.processQueued();
    EXPECT_EQ (std::count (changes.begin(), changes.end(), gone), 1);
    EXPECT_EQ (std::count (changes.begin(), changes.end(), rescan), 1);
}

//==============================================================================
TEST (SvFileWatcher, RemovedWatchDropsEvenChangesMadeBeforeTheRemoval)
{
    WatchScene scene;
    ASSERT_EQ (scene.watch(), 0);

    writeFile (scene.file ("a.wav"), "RIFF");
    // The event for "a.wav" is already in the system's queue at this point. Removing the watch has
    // to discard it too, so the client hears nothing about a folder it has let go.
    scene.watcher.removeFolderWatch (scene.root.getFullPathName());
    writeFile (scene.file ("b.wav"), "RIFF");
    scene.processQueued();

    EXPECT_TRUE (scene.recorder.changes.empty());
}

TEST (SvFileWatcher, CallbackThatRemovesTheWatchHearsNothingMore)
{
    WatchScene scene;
    ASSERT_EQ (scene.watch(), 0);

    // Removes the watch from within the callback, while processEvents() is still working through
    // the changes of that very watch. The watcher must cope with losing it in the middle of the
    // loop.
    scene.recorder.onChange = [&] { scene.watcher.removeFolderWatch (scene.root.getFullPathName()); };
    makeFolders (scene.file ("pack/one"));
    writeFile (scene.file ("pack/one/a.wav"), "RIFF");
    writeFile (scene.file ("b.wav"), "RIFF");
    scene.processQueued();

    // Four entries were made but only the first is reported: "pack/one", the file in it and
    // "b.wav" come after the removal.
    EXPECT_EQ (scene.recorder.changes, std::vector<Change>{scene.added ("pack")});
}

TEST (SvFileWatcher, FolderMovedAwayCanStillBeRemovedByItsOldPath)
{
    WatchScene scene;
    ASSERT_EQ (scene.watch(), 0);

    // The system's watch follows the folder to its new place.
    const auto movedRoot = scene.outside.getChildFile ("library");
    move (scene.root, movedRoot);
    // Called before the move has been processed, so the watcher still knows the folder by its old
    // path. Since the watch is removed, not even the folder's own deletion is reported afterwards.
    scene.watcher.removeFolderWatch (scene.root.getFullPathName());

    writeFile (movedRoot.getChildFile ("a.wav"), "RIFF");
    scene.processQueued();

    EXPECT_TRUE (scene.recorder.changes.empty());
}

TEST (SvFileWatcher, SeparatorsAreNormalisedForWatchingAndRemoving)
{
    WatchScene scene;
    // The extra slash must not find its way into reported paths: the change expected below has a
    // single one between folder and file.
    ASSERT_EQ (scene.watcher.addFolderWatch (scene.root.getFullPathName() + "/"), 0);

    writeFile (scene.file ("a.wav"), "RIFF");
    ASSERT_TRUE (scene.processUntil (1));
    EXPECT_EQ (scene.recorder.changes, std::vector<Change>{scene.added ("a.wav")});

    scene.recorder.changes.clear();
    // The same folder with backslashes and without the closing slash has to match the watch added
    // above.
    scene.watcher.removeFolderWatch (scene.root.getFullPathName().replaceCharacter ('/', '\\'));
    writeFile (scene.file ("b.wav"), "RIFF");
    scene.processQueued();
    EXPECT_TRUE (scene.recorder.changes.empty());
}

//==============================================================================
TEST (FileWatcher, AddingAFolderAgainLeavesOneWatchWithANewNumber)
{
    svtest::TempFolder temp;
    const auto folder = temp.get().getFullPathName().toStdString();
    RecordingListener listener;
    FW::FileWatcher watcher;

    const auto first = watcher.addFolderWatch (folder, &listener);
    // Adding the folder again replaces the first watch. One write therefore gives one call,
    // carrying the second number, and not one call per number.
    const auto second = watcher.addFolderWatch (folder, &listener);
    EXPECT_NE (first, second);

    writeFile (temp / "a.wav", "RIFF");
    watcher.processEvents();

    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].id, second);
    EXPECT_EQ (listener.calls[0].name, "a.wav");
    EXPECT_EQ (listener.calls[0].folder, folder);

    // Neither number belongs to a watch now: the first was replaced and the other was never given
    // out. Both removals must do nothing.
    watcher.removeFolderWatch (first);
    watcher.removeFolderWatch (second + 100);
    writeFile (temp / "b.wav", "RIFF");
    watcher.processEvents();

    ASSERT_EQ (listener.calls.size(), 2u) << "removing unknown numbers must leave the watch alone";
    EXPECT_EQ (listener.calls[1].name, "b.wav");
}

TEST (FileWatcher, OverlappingWatchesShareFoldersAndLetGoIndependently)
{
    svtest::TempFolder temp;
    makeFolders (temp / "sub");
    const auto outer = temp.get().getFullPathName().toStdString();
    const auto inner = (temp / "sub").getFullPathName().toStdString();
    RecordingListener listener;
    FW::FileWatcher watcher;

    const auto outerId = watcher.addFolderWatch (outer, &listener);
    const auto innerId = watcher.addFolderWatch (inner, &listener);

    writeFile (temp / "sub/a.wav", "RIFF");
    watcher.processEvents();

    // One write, two calls. Each watch gets the name relative to its own folder, "sub/a.wav" for
    // the outer and "a.wav" for the inner one.
    ASSERT_EQ (listener.calls.size(), 2u);
    EXPECT_EQ (listener.calls[0].id, outerId);
    EXPECT_EQ (listener.calls[0].name, "sub/a.wav");
    EXPECT_EQ (listener.calls[1].id, innerId);
    EXPECT_EQ (listener.calls[1].name, "a.wav");

    // The folder's system watch is shared: removing one watch must not silence the other.
    listener.calls.clear();
    // Removes by path here, where other tests remove by number.
    watcher.removeFolderWatch (inner);
    writeFile (temp / "sub/b.wav", "RIFF");
    watcher.processEvents();

    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].id, outerId);
    EXPECT_EQ (listener.calls[0].name, "sub/b.wav");
}

TEST (FileWatcher, FailuresThrowTheirExceptionAndStillUseUpANumber)
{
    svtest::TempFolder temp;
    RecordingListener listener;
    FW::FileWatcher watcher;
    writeFile (temp / "file.wav", "RIFF");

    const auto missing = (temp / "missing").getFullPathName().toStdString();
    const auto notAFolder = (temp / "file.wav").getFullPathName().toStdString();

    const auto first = watcher.addFolderWatch (temp.get().getFullPathName().toStdString(), &listener);

    // Caught by hand because the text of the exception is checked too, which EXPECT_THROW would
    // not allow.
    try
    {
        watcher.addFolderWatch (missing, &listener);
        ADD_FAILURE() << "a missing folder was watched";
    }
    catch (const FW::FileNotFoundException& e)
    {
        EXPECT_EQ (std::string (e.what()), "File not found (" + missing + ")");
    }

    try
    {
        watcher.addFolderWatch (notAFolder, &listener);
        ADD_FAILURE() << "a file was watched as a folder";
    }
    catch (const FW::UnknownFolderWatchException& e)
    {
        // The system's own error number is passed on, so a caller can tell a file from other
        // reasons for the failure.
        EXPECT_EQ (e.getErrorCode(), ENOTDIR);
        EXPECT_EQ (std::string (e.what()), "Unknown Watcher Exception related to (" + notAFolder + ")");
    }

    makeFolders (temp / "sub");
    const auto next = watcher.addFolderWatch ((temp / "sub").getFullPathName().toStdString(), &listener);
    // The two failed attempts used up first + 1 and first + 2, so the next successful watch gets
    // first + 3.
    EXPECT_EQ (next, first + 3);
}

//==============================================================================
TEST (SvFileWatcher, InvalidFoldersAreRefusedWithoutBotheringTheUser)
{
    WatchScene scene;
    RecordingSink sink;
    writeFile (scene.file ("a.wav"), "RIFF");

    struct Case
    {
        const char* description;
        juce::String path;
    };

    // Four ways to name something that cannot be watched. All give the same result, and the check
    // after the loop makes sure that none of them led to a message.
    const Case cases[] = {
        {"missing folder", scene.pathOf ("missing")},
        {"a file", scene.pathOf ("a.wav")},
        {"relative path", "library"},
        {"empty", {}},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        EXPECT_EQ (scene.watcher.addFolderWatch (c.path), zel::SvFileWatcherBase::notAFolderOrFailed);
    }

    EXPECT_TRUE (sink.reports.isEmpty()) << sink.reports.joinIntoString ("\n");
}

TEST (SvFileWatcher, FolderThatMayNotBeReadIsRefusedWithTheAccessText)
{
    // Root may read a folder whatever its permissions are, so the refusal could not be provoked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";

    WatchScene scene;
    RecordingSink sink;
    ASSERT_EQ (::chmod (scene.root.getFullPathName().toRawUTF8(), 0), 0);

    // The result is kept and the permissions are restored before anything is checked, so the
    // temporary folder can be removed even when an expectation fails.
    const auto result = scene.watcher.addFolderWatch (scene.root.getFullPathName());
    ::chmod (scene.root.getFullPathName().toRawUTF8(), 0755);

    EXPECT_EQ (result, zel::SvFileWatcherBase::accessDenied);
    // Here, unlike for invalid folders, the user does get a message, exactly one, with the path in
    // it.
    EXPECT_EQ (sink.reports,
               juce::StringArray ("Error: Problem scanning folder: " + scene.root.getFullPathName() +
                                  "\nAccess to this folder is denied. Once permissions are "
                                  "corrected you will need to restart sonivault."));
}

TEST (SvFileWatcher, RunningOutOfDescriptorsAsksForARetryWithoutAMessage)
{
    WatchScene scene;
    RecordingSink sink;

    // The system hands out the lowest free descriptor; a limit just at it makes the next one fail.
    const auto lowestFree = ::open ("/dev/null", O_RDONLY);
    ASSERT_GE (lowestFree, 0);
    ::close (lowestFree);

    rlimit original{};
    ASSERT_EQ (::getrlimit (RLIMIT_NOFILE, &original), 0);
    auto lowered = original;
    // The limit is one more than the highest descriptor allowed. If 7 is the lowest free one, a
    // limit of 7 permits only 0 to 6, so the next open fails while those already in use keep
    // working.
    lowered.rlim_cur = (rlim_t)lowestFree;
    // Only the soft limit was changed. The hard limit stays as it was, which lets an ordinary
    // process raise the soft one again.
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &lowered), 0);

    const auto whileExhausted = scene.watch();
    // Restored before the checks, as reporting a failure or making files may itself need
    // descriptors.
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &original), 0);

    EXPECT_EQ (whileExhausted, zel::SvFileWatcherBase::watchLimitReached);
    EXPECT_TRUE (sink.reports.isEmpty()) << sink.reports.joinIntoString ("\n");

    // The failed attempt must leave nothing behind that stands in the way of a second try with the
    // same folder.
    ASSERT_EQ (scene.watch(), zel::SvFileWatcherBase::watching);
    writeFile (scene.file ("a.wav"), "RIFF");
    EXPECT_TRUE (scene.processUntil (1));
    EXPECT_EQ (scene.recorder.changes, std::vector<Change>{scene.added ("a.wav")});
}

//==============================================================================
TEST (SvFileWatcherHolder, RemembersEveryFolderWithForwardSlashesEvenWhenTheWatchFails)
{
    svtest::TempFolder temp;
    RecordingCallback recorder;
    zel::SvFileWatcherHolder holder;
    holder.getWatcher().setCallback (&recorder);

    const auto folder = temp.get().getFullPathName();
    // Mixes a backslash into the path to show that the remembered list uses forward slashes
    // throughout.
    const auto missing = folder + "\\missing";

    EXPECT_EQ (holder.addFolder (folder), zel::SvFileWatcherBase::watching);
    EXPECT_EQ (holder.addFolder (missing), zel::SvFileWatcherBase::notAFolderOrFailed);
    // The missing folder is listed too, so the list says what was asked for and not what is being
    // watched.
    EXPECT_EQ (holder.getFolders(), juce::StringArray (folder, folder + "/missing"));

    writeFile (temp / "a.wav", "RIFF");
    holder.getWatcher().processEvents();
    const Change expected{zel::SvFileWatcherCallback::added, {}, folder + "/a.wav"};
    EXPECT_EQ (recorder.changes, std::vector<Change>{expected});
}

/** A watcher that answers what it is told to and remembers what it was asked. */
class ScriptedWatcher : public zel::SvFileWatcherBase
{
public:
    int addFolderWatch (const juce::String& path) override
    {
        calls.add ("add " + path);
        // Takes the prepared answers from the front, one per call, and reports success once they
        // are used up.
        return answers.isEmpty() ? watching : answers.removeAndReturn (0);
    }

    void removeFolderWatch (const juce::String& path) override { calls.add ("remove " + path); }

    void processEvents() override
    {
        // Sends one fixed change through whatever callback is set, and does nothing without one.
        // This shows whether a callback set through the holder reaches the watcher.
        if (auto* listener = getCallback())
            listener->fileSystemChanged (zel::SvFileWatcherCallback::unspecifiedChange, "/Samples", {});
    }

    juce::Array<int> answers;
    juce::StringArray calls;
};

TEST (SvFileWatcherHolder, UsesTheWatcherItIsGivenAndListsARetriedFolderOnce)
{
    auto scripted = std::make_unique<ScriptedWatcher>();
    // Taken before ownership moves to the holder. The object itself stays where it is, so the
    // reference remains usable as long as the holder lives.
    auto& watcher = *scripted;
    watcher.answers = {zel::SvFileWatcherBase::watchLimitReached, zel::SvFileWatcherBase::watching,
                       zel::SvFileWatcherBase::notAFolderOrFailed};

    zel::SvFileWatcherHolder holder (std::move (scripted));
    RecordingCallback recorder;
    holder.getWatcher().setCallback (&recorder);

    EXPECT_EQ (holder.addFolder ("/Samples"), zel::SvFileWatcherBase::watchLimitReached);
    EXPECT_EQ (holder.addFolder ("/Samples"), zel::SvFileWatcherBase::watching);
    EXPECT_EQ (holder.addFolder ("\\Loops"), zel::SvFileWatcherBase::notAFolderOrFailed);
    // "/Samples" was added twice, first without success, and appears once. The call list below
    // still has both attempts, so the retry did reach the watcher.
    EXPECT_EQ (holder.getFolders(), juce::StringArray ("/Samples", "/Loops"));

    holder.getWatcher().processEvents();
    const Change lost{zel::SvFileWatcherCallback::unspecifiedChange, "/Samples", {}};
    EXPECT_EQ (recorder.changes, std::vector<Change>{lost});
    EXPECT_EQ (watcher.calls, juce::StringArray ("add /Samples", "add /Samples", "add /Loops"));
}

TEST (SvFileWatcherHolder, RemovingAFolderStopsItsWatchAndForgetsItHoweverItWasWritten)
{
    auto scripted = std::make_unique<ScriptedWatcher>();
    auto& watcher = *scripted;
    zel::SvFileWatcherHolder holder (std::move (scripted));

    holder.addFolder ("/Samples/");
    holder.addFolder ("/Loops");
    // Forgets the two additions, so that only the removals are compared at the end.
    watcher.calls.clear();

    holder.removeFolder (juce::File ("/Samples"));
    // A folder that was never added causes no call to the watcher and leaves the list alone.
    holder.removeFolder (juce::File ("/Never/Added"));
    EXPECT_EQ (holder.getFolders(), juce::StringArray ("/Loops"));
    // The File given had no closing slash, but the watcher is asked to remove the path in the form
    // in which it was added.
    EXPECT_EQ (watcher.calls, juce::StringArray ("remove /Samples/"));
}

TEST (SvFileWatcherHolder, TheSystemsWatcherLetsGoOfARemovedFolder)
{
    svtest::TempFolder temp;
    RecordingCallback recorder;
    zel::SvFileWatcherHolder holder;
    holder.getWatcher().setCallback (&recorder);

    ASSERT_EQ (holder.addFolder (temp.get().getFullPathName()), zel::SvFileWatcherBase::watching);
    // Passes a File where the folder was added as text; both must lead to the same entry, in the
    // list and in the real watcher.
    holder.removeFolder (temp.get());
    EXPECT_TRUE (holder.getFolders().isEmpty());

    writeFile (temp / "a.wav", "RIFF");
    holder.getWatcher().processEvents();
    EXPECT_TRUE (recorder.changes.empty());
}

} // namespace
