// The drag container and the drag target: their script classes, description keys and bindings,
// what a drag gesture through the window tells the script (start, positions, end), the drop on a
// target of the same group, and the files a drag leaving the window offers.

#include "controls_test_support.h"

#include <controls/js_drag_container_control.h>
#include <controls/js_drag_container_files.h>
#include <controls/js_drag_container_model.h>
#include <controls/js_drag_target_control.h>
#include <controls/js_drag_target_model.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace oecontrolstest;

namespace
{
// Run by SetUp before each test. describe() joins the six settings with '|' and writes the file
// list as JSON. Since join() writes a real undefined as nothing, an "undefined" in its answer is a
// text the accessor returned. thrown() marks only a TypeError with its name and cuts the message
// at " for control", so the expected texts need not name the control.
const char* const describeContainer =
    "globalThis.describe = (c) => [c.dragGroup, c.dragContent, c.externalDragStartAction,"
    " c.externalDragEndAction, c.destinationCanMoveDraggedFiles, "
    "JSON.stringify(c.externallyDraggedFiles)].join('|');"
    "globalThis.thrown = f => { try { f(); return 'nothing'; }"
    "  catch (e) { return (e instanceof TypeError ? 'TypeError: ' : '') +"
    "    String(e instanceof Error ? e.message : e).split(' for control')[0]; } };"
    "'ok'";

// Fixture of one container and one target in a shared window. showPair() loads both models and
// places their controls, at() and gesture() send mouse events through the window, listen() lets
// the script note what the models report, and the base's heardAfter() collects it. Tests that need
// no window load their models directly.
class DragContainerTest : public ButtonScriptTest
{
protected:
    void SetUp() override
    {
        // The base has to come first: it starts the script environment that run() evaluates in.
        ButtonScriptTest::SetUp();
        ASSERT_EQ (run (describeContainer), "ok");
    }

    /** A container at (0, 0) and a target at (100, 0), each 80 x 90, in one window; the models
        are the script's "source" and "target". */
    void showPair (const std::string& containerYaml, const std::string& targetYaml)
    {
        source = load<JSDragContainerModel> ("drag_container", containerYaml);
        ASSERT_NE (source, nullptr);
        // Kept under its own name at once, because the next load makes "box" the target.
        run ("globalThis.source = box");
        target = load<JSDragTargetModel> ("drag_target", targetYaml);
        ASSERT_NE (target, nullptr);
        run ("globalThis.target = box");

        window = std::make_unique<juce::Component>();
        window->setBounds (0, 0, 200, 100);
        sourceControl.reset (dynamic_cast<JSDragContainerControl*> (source->createControl()));
        targetControl.reset (dynamic_cast<JSDragTargetControl*> (target->createControl()));
        ASSERT_NE (sourceControl, nullptr);
        ASSERT_NE (targetControl, nullptr);
        sourceControl->setBounds (0, 0, 80, 90);
        targetControl->setBounds (100, 0, 80, 90);
        window->addAndMakeVisible (*sourceControl);
        window->addAndMakeVisible (*targetControl);
        // Only the window goes on the desktop, so it has the peer that mouse() sends events
        // through. The events are in window coordinates and reach the container or the target by
        // where they lie: x 0 to 79 is the container, x 100 to 179 the target.
        window->addToDesktop (0);
        window->setVisible (true);
    }

    void TearDown() override
    {
        // The controls go before the window that shows them, and all three before the base stops
        // the script environment. The two model pointers are not owned here, so nothing deletes
        // them.
        sourceControl.reset();
        targetControl.reset();
        window.reset();
        ButtonScriptTest::TearDown();
    }

    // One event at a window position. There is no separate call for press, move and release: the
    // first held event is the press, further held ones are moves, and the first one not held is
    // the release.
    void at (float x, float y, bool held)
    {
        mouse (*window, {x, y}, held ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys());
    }

    /** Press at the first point, move through the others and release at the last. */
    void gesture (std::vector<juce::Point<float>> points)
    {
        at (points.front().x, points.front().y, true);

        // The loop starts at the first point again, so the press position is sent twice; the
        // repeat is no movement. A list of one point is therefore a press and a release in place.
        // The list must not be empty, as front() and back() are read unchecked.
        for (const auto& point : points)
            at (point.x, point.y, true);

        at (points.back().x, points.back().y, false);
        leave (*window);
    }

    /** Notes every callback and binding of both models in `heard`. */
    void listen()
    {
        // Needs showPair() first, as it uses the script's "source" and "target". The bound
        // functions and the callbacks note different words ("start action" against "started",
        // "bound" against "drop"), so a test can tell which path spoke and in which order. A bound
        // function is heard only if the description names it, for example demo.started.
        run ("_registerTriggerFunction(globalThis, 'demo', 'started', (g) => note('start action ' + g));"
             "_registerTriggerFunction(globalThis, 'demo', 'ended', (g) => note('end action ' + g));"
             "_registerTriggerFunction(globalThis, 'demo', 'dropped', (c) => note('bound ' + c));"
             "source.on('dragStarted', (g) => note('started ' + g));"
             "source.on('dragEnded', (g) => note('ended ' + g));"
             "source.on('dragPosition', (p) => note('at ' + p.x + ',' + p.y));"
             "target.on('drop', (c) => note('drop ' + c)); 0");
    }

    JSDragContainerModel* source = nullptr;
    JSDragTargetModel* target = nullptr;
    // Declared before the controls, so that member destruction, which runs in reverse order, would
    // also take the controls before their window.
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<JSDragContainerControl> sourceControl;
    std::unique_ptr<JSDragTargetControl> targetControl;
};

/** A folder of its own with an "exports" folder, a file in each and a link in the exports folder
    to the file outside. */
struct FileFixture
{
    // Runs after the member initializers have made the root folder and the paths. Each folder must
    // exist before a file is written into it, hence "exports" first and then the parent of the
    // deeper file.
    FileFixture()
    {
        exports.createDirectory();
        inside.replaceWithText ("inside");
        deeper.getParentDirectory().createDirectory();
        deeper.replaceWithText ("deeper");
        outside.replaceWithText ("outside");
        // The link's own path lies in the exports folder while the file it leads to does not,
        // which tells a check of the resolved file from a check of the path's text. symlink()
        // returns 0 on success.
        EXPECT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    }

    ~FileFixture() { root.deleteRecursively(); }

    static std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

    // Must stay the first member: the paths below are built from it in declaration order. An
    // unused name is picked, so a folder left by another run is not reused.
    const juce::File root = []
    {
        auto made = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("drag-files", "", false);
        made.createDirectory();
        return made;
    }();
    const juce::File exports = root.getChildFile ("exports");
    const juce::File inside = exports.getChildFile ("beat.mid");
    const juce::File deeper = exports.getChildFile ("kits/kick.wav");
    const juce::File outside = root.getChildFile ("private.txt");
    const juce::File link = exports.getChildFile ("link.txt");
};
} // namespace

//==============================================================================
TEST_F (DragContainerTest, TheClassesRefuseAnythingButOneObject)
{
    for (const auto* className : {"DragContainer", "DragTarget"})
    {
        SCOPED_TRACE (className);
        // The class itself is taken from an instance's constructor property, so the cases can call
        // it directly, with and without "new", besides going through the factory ui[C.name].
        run (std::string ("globalThis.C = ui.") + className + "({}).constructor");

        // Two errors are told apart. A wrong number of arguments, or a call without "new", gives
        // the "Argument Error"; one argument that is no object gives the "Type Error". The factory
        // called with nothing gives the second, not the first.
        const std::pair<const char*, const char*> cases[] = {
            {"new C()", "Argument Error: Expected exactly 1 Object arguments"},
            {"new C({}, {})", "Argument Error: Expected exactly 1 Object arguments"},
            {"C({})", "Argument Error: Expected exactly 1 Object arguments"},
            {"new C('kits')", "Type Error: Expected exactly 1 Object argument"},
            // The factory hands the constructor's error to the script and makes no control.
            {"ui[C.name]()", "Type Error: Expected exactly 1 Object argument"},
            {"ui[C.name](5)", "Type Error: Expected exactly 1 Object argument"},
        };

        for (const auto& [call, error] : cases)
        {
            SCOPED_TRACE (call);
            // The errors are thrown as plain strings and not as Error objects, which typeof shows.
            // Had the call succeeded, the answer would be "made" and the comparison would fail.
            EXPECT_EQ (run (std::string ("try { ") + call + "; 'made' } catch (e) { typeof e + ': ' + e }"),
                       std::string ("string: ") + error);
        }
    }
}

TEST_F (DragContainerTest, SettingsFromOptionsAccessorsAndDescriptions)
{
    // The empty places between "default" and "false" are the content, the start action and the end
    // action, which start as empty texts.
    EXPECT_EQ (run ("describe(ui.DragContainer({}))"), "default||||false|[]");
    EXPECT_EQ (run ("const t = ui.DragTarget({}); t.dragGroup + '|' + t.onDrop"), "default|");

    struct Case
    {
        const char* script;
        const char* expected;
    };

    // Values are converted as the script language does it: 7 becomes "7", undefined the text
    // "undefined", 1 and 'yes' become true, and the 2 in the list "2". Only the options object's
    // own properties count, so an inherited dragGroup is passed over. The setter is stricter than
    // the options: a list that is no array throws a TypeError and leaves the old list, while an
    // empty array clears it.
    const Case cases[] = {
        {"describe(ui.DragContainer({dragGroup: 'kits', dragContent: 7, externalDragStartAction: 'a.b',"
         " externalDragEndAction: undefined, destinationCanMoveDraggedFiles: 1, externallyDraggedFiles: "
         "['/x', 2]}))",
         "kits|7|a.b|undefined|true|[\"/x\",\"2\"]"},
        // An options object whose list is no array keeps the list, without an error.
        {"describe(ui.DragContainer({externallyDraggedFiles: '/x'}))", "default||||false|[]"},
        {"describe(ui.DragContainer(Object.create({dragGroup: 'inherited'})))", "default||||false|[]"},
        {"(() => { const c = ui.DragContainer({}); c.dragGroup = 5; c.destinationCanMoveDraggedFiles = 'yes';"
         " c.externallyDraggedFiles = ['/a', '/b']; return describe(c); })()",
         "5||||true|[\"/a\",\"/b\"]"},
        {"(() => { const c = ui.DragContainer({externallyDraggedFiles: ['/a']});"
         " return thrown(() => c.externallyDraggedFiles = '/b') + ' ' + describe(c); })()",
         "TypeError: Expected an array default||||false|[\"/a\"]"},
        {"(() => { const c = ui.DragContainer({externallyDraggedFiles: ['/a']}); c.externallyDraggedFiles = "
         "[];"
         " return describe(c); })()",
         "default||||false|[]"},
        {"(() => { const t = ui.DragTarget({dragGroup: 'kits', onDrop: 'a.b'}); t.dragGroup = 5;"
         " return t.dragGroup + '|' + t.onDrop; })()",
         "5|a.b"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        EXPECT_EQ (run (c.script), c.expected);
    }
}

TEST_F (DragContainerTest, DescriptionKeysOfTheRightKindAreRead)
{
    struct Case
    {
        const char* yaml;
        const char* expected;
    };

    // One entry of the wrong kind drops the whole list: [/a, [/b]] leaves it empty and does not
    // keep "/a".
    const Case cases[] = {
        {"{drag_container: ~, drag_group: kits, drag_content: Kick 1, external_drag_start_action: "
         "demo.started,"
         " external_drag_end_action: demo.ended, destination_can_move_dragged_files: true,"
         " externally_dragged_files: [/a/kick.wav, /a/snare.wav]}",
         "kits|Kick 1|demo.started|demo.ended|true|[\"/a/kick.wav\",\"/a/snare.wav\"]"},
        // Values of the wrong kind keep what is there.
        {"{drag_container: ~, drag_group: [kits], drag_content: {a: 1}, destination_can_move_dragged_files: "
         "maybe,"
         " externally_dragged_files: /a/kick.wav}",
         "default||||false|[]"},
        {"{drag_container: ~, externally_dragged_files: [/a, [/b]]}", "default||||false|[]"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.yaml);
        ASSERT_NE (load<JSDragContainerModel> ("drag_container", c.yaml), nullptr);
        EXPECT_EQ (run ("describe(box)"), c.expected);
    }

    ASSERT_NE (
        load<JSDragTargetModel> ("drag_target", "{drag_target: ~, drag_group: kits, on_drop: demo.dropped}"),
        nullptr);
    EXPECT_EQ (run ("box.dragGroup + '|' + box.onDrop"), "kits|demo.dropped");
    ASSERT_NE (load<JSDragTargetModel> ("drag_target", "{drag_target: ~, drag_group: [kits], on_drop: ~}"),
               nullptr);
    EXPECT_EQ (run ("box.dragGroup + '|' + box.onDrop"), "default|");
}

TEST_F (DragContainerTest, BoundSettingsFollowTheirScriptValues)
{
    // A key ending in "&" names a script value instead of holding one. Both values are registered
    // before the descriptions load, so the first check can read them without waiting.
    run ("_registerBinding('state', 'group', 'kits'); _registerBinding('state', 'files', ['/a']); 0");
    ASSERT_NE (load<JSDragContainerModel> ("drag_container",
                                           "{drag_container: ~, drag_content: Kick, drag_group&: state.group,"
                                           " externally_dragged_files&: state.files}"),
               nullptr);
    // The next load replaces "box", so the container is kept as "c".
    run ("globalThis.c = box");
    ASSERT_NE (load<JSDragTargetModel> ("drag_target",
                                        "{drag_target: ~, on_drop: demo.dropped, drag_group&: state.group}"),
               nullptr);
    EXPECT_EQ (run ("describe(c) + ' ' + box.dragGroup + ' ' + box.onDrop"),
               "kits|Kick|||false|[\"/a\"] kits demo.dropped");

    run ("_updateBinding('state', 'group', 'loops'); _updateBinding('state', 'files', ['/b', '/c']); 0");
    // Updates may reach the models later, so the check is repeated until both controls show the
    // new values. If they never do, the message gives the last state.
    EXPECT_TRUE (OndrelEngine::testing::eventually (
        [&]
        { return run ("describe(c) + ' ' + box.dragGroup") == "loops|Kick|||false|[\"/b\",\"/c\"] loops"; }))
        << run ("describe(c) + ' ' + box.dragGroup");
}

//==============================================================================
TEST_F (DragContainerTest, AGestureReportsItsStartPositionsEndAndTheDrop)
{
    showPair ("{drag_container: ~, drag_content: Kick 1, external_drag_start_action: demo.started,"
              " external_drag_end_action: demo.ended}",
              "{drag_target: ~, on_drop: demo.dropped}");
    listen();

    // The first movement starts the drag; the same position again is not reported twice.
    gesture ({{10.0f, 10.0f}, {11.0f, 10.0f}, {11.0f, 10.0f}, {60.0f, 20.0f}, {140.0f, 20.0f}});

    // The press at 10,10 is not reported; the move to 11,10 is, ahead of the start. The release
    // reports the end, then the position -1,-1, and only then the drop, as 140,20 lies over the
    // target. That makes ten notes: four positions, two for the start, two for the end and two for
    // the drop.
    EXPECT_EQ (heardAfter (10),
               "at 11,10 | start action default | started default | at 60,20 | at 140,20"
               " | end action default | ended default | at -1,-1 | bound Kick 1 | drop Kick 1");
    EXPECT_EQ (source->getDragX(), -1);
    EXPECT_EQ (source->getDragY(), -1);
    EXPECT_FALSE (sourceControl->isDragging());
}

TEST_F (DragContainerTest, BoundPositionsFollowTheDragAndEndAtMinusOne)
{
    showPair ("{drag_container: ~, drag_position: {x&: demo.px, y&: demo.py}}", "{drag_target: ~}");
    // Registered after the description was loaded and still heard, so the bound names need no
    // function at load time.
    run ("_registerTriggerFunction(globalThis, 'demo', 'px', (v) => note('x ' + v));"
         "_registerTriggerFunction(globalThis, 'demo', 'py', (v) => note('y ' + v)); 0");

    gesture ({{10.0f, 10.0f}, {11.0f, 10.0f}, {60.0f, 20.0f}});

    EXPECT_EQ (heardAfter (6), "x 11 | y 10 | x 60 | y 20 | x -1 | y -1");
}

TEST_F (DragContainerTest, APressAndReleaseWithoutMovementReportNothing)
{
    showPair ("{drag_container: ~, drag_content: Kick 1}", "{drag_target: ~}");
    listen();
    // The press must be heard, or silence about the drag would only show that no event reached the
    // control.
    run ("source.on('mouseDown', () => note('down')); 0");

    gesture ({{10.0f, 10.0f}});

    // Only the click handler's press: no start, no end, no position.
    EXPECT_EQ (heardAfter (1), "down");
    EXPECT_FALSE (sourceControl->isDragging());
}

TEST_F (DragContainerTest, TheGroupTextAtTheEndIsTheCurrentOne)
{
    showPair ("{drag_container: ~, drag_group: kits}", "{drag_target: ~, drag_group: loops}");
    listen();

    at (10.0f, 10.0f, true);
    at (12.0f, 10.0f, true);
    // The drag is already running here, which is why the events are sent singly and not by
    // gesture(). The start told the group of that moment, "kits"; the end reads the setting anew
    // and tells "loops".
    run ("source.dragGroup = 'loops'; 0");
    at (140.0f, 20.0f, false);
    leave (*window);

    // The drag carried "kits", so the target of "loops" takes no drop.
    EXPECT_EQ (heardAfter (4), "at 12,10 | started kits | ended loops | at -1,-1");
}

TEST_F (DragContainerTest, AContainerThatGoesDuringADragTakesItsDragAlong)
{
    showPair ("{drag_container: ~, drag_content: Kick 1}", "{drag_target: ~, on_drop: demo.dropped}");
    listen();

    at (10.0f, 10.0f, true);
    at (12.0f, 10.0f, true);
    // Without a running drag, destroying the control would prove nothing.
    ASSERT_TRUE (sourceControl->isDragAndDropActive());
    sourceControl.reset();
    // The window still gets a move and a release over the target after the control is gone, which
    // is where a leftover drag image would deliver its drop.
    at (140.0f, 20.0f, true);
    at (140.0f, 20.0f, false);
    leave (*window);
    run ("note('end'); 0");

    // Its drag image went with it: the target saw no drop, and no end was reported.
    EXPECT_EQ (heardAfter (3), "at 12,10 | started default | end");
    EXPECT_EQ (source->getControl(), nullptr);
}

TEST_F (DragContainerTest, ATargetTakesDropsOfItsExactGroupFromContainersOnly)
{
    showPair ("{drag_container: ~, drag_content: Kick 1}", "{drag_target: ~, on_drop: demo.dropped}");
    listen();

    struct Case
    {
        const char* targetGroup;
        const char* dragGroup;
        bool fromContainer;
        const char* heard;
    };

    // The groups must match to the letter: a different case or a trailing blank is another group.
    const Case cases[] = {
        {"default", "default", true, "bound Kick 1 | drop Kick 1"},
        {"kits", "kits", true, "bound Kick 1 | drop Kick 1"},
        {"kits", "Kits", true, ""},
        {"kits", "kits ", true, ""},
        {"5", "5", true, "bound Kick 1 | drop Kick 1"},
        // A drag of the group from elsewhere is taken (its image shows) but hands nothing over.
        {"kits", "kits", false, ""},
    };

    juce::Component stranger;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.targetGroup) + " / " + c.dragGroup);
        run (std::string ("target.dragGroup = ") + oeuitest::quoted (c.targetGroup) + "; 0");

        // Built by hand in place of a live drag: the description is the dragged group and the
        // source component tells who started it. itemDropped() is called below even when the
        // target is not interested, so the rows that expect nothing show that the drop itself
        // checks the group again.
        const juce::DragAndDropTarget::SourceDetails details (
            juce::String (c.dragGroup),
            c.fromContainer ? static_cast<juce::Component*> (sourceControl.get()) : &stranger, {10, 10});
        const auto interested = targetControl->isInterestedInDragSource (details);
        EXPECT_EQ (interested, std::string (c.targetGroup) == c.dragGroup);
        targetControl->itemDropped (details);

        // A marker after the drop shows that nothing else was queued before it.
        run ("note('end'); 0");
        // One note is the marker alone; three are the bound function, the callback and the marker.
        const auto heard = heardAfter (std::string (c.heard).empty() ? 1 : 3);
        EXPECT_EQ (heard,
                   std::string (c.heard).empty() ? std::string ("end") : std::string (c.heard) + " | end");
    }

    // Without a binding only the callback hears it; an empty content is still handed over.
    run ("target.dragGroup = 'default'; target.onDrop = ''; source.dragContent = ''; 0");
    targetControl->itemDropped ({juce::String ("default"), sourceControl.get(), {10, 10}});
    EXPECT_EQ (heardAfter (1), "drop ");
}

//==============================================================================
TEST (DragContainerFiles, OnlyExistingRegularFilesByAbsolutePathsAreOffered)
{
    FileFixture files;
    const auto folder = FileFixture::path (files.exports);

    struct Case
    {
        const char* what;
        std::vector<std::string> listed;
        bool moveRequested;
        std::vector<std::string> offered;
        bool canMove;
    };

    const auto inside = FileFixture::path (files.inside);
    const auto deeper = FileFixture::path (files.deeper);
    const auto outside = FileFixture::path (files.outside);
    const auto link = FileFixture::path (files.link);
    const auto climbing = folder + "/../private.txt";

    // The folder decides only whether files may move, not whether they are offered, and the answer
    // holds for the whole offer. Paths are offered as they were listed, even when they lead
    // elsewhere: the climbing path begins with the folder's text but ends outside, so comparing
    // the beginnings of the texts would not do. With no file left to offer, canMove is false
    // although a move was asked for.
    const Case cases[] = {
        {"files of the export folder move", {inside, deeper}, true, {inside, deeper}, true},
        {"no move unless asked", {inside}, false, {inside}, false},
        {"a file outside is copied", {outside}, true, {outside}, false},
        {"one file from outside makes the drag a copy", {inside, outside}, true, {inside, outside}, false},
        {"a link in the folder to a file outside is copied", {link}, true, {link}, false},
        {"a path climbing out of the folder is copied", {climbing}, true, {climbing}, false},
        {"missing files, folders and relative paths are not offered",
         {folder + "/gone.mid", folder, "beat.mid", "", "exports/beat.mid"},
         true,
         {},
         false},
        {"the missing ones are left out, the others kept in order",
         {deeper, folder + "/gone.mid", inside},
         true,
         {deeper, inside},
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto offer = DragContainerFileOffer::choose (c.listed, c.moveRequested, folder);
        EXPECT_EQ (offer.files, c.offered);
        EXPECT_EQ (offer.canMove, c.canMove);
    }

    // Without a known export folder nothing moves.
    EXPECT_FALSE (DragContainerFileOffer::choose ({inside}, true, {}).canMove);
    // A trailing slash names the same folder.
    EXPECT_TRUE (DragContainerFileOffer::choose ({inside}, true, folder + "/").canMove);
}

TEST_F (DragContainerTest, ADragLeavingTheWindowOffersTheSiftedFiles)
{
    FileFixture files;
    const auto inside = FileFixture::path (files.inside);
    const auto outside = FileFixture::path (files.outside);

    showPair ("{drag_container: ~}", "{drag_target: ~}");
    sourceControl->setExportFolder (FileFixture::path (files.exports));

    struct Case
    {
        const char* settings;
        bool dropsFiles;
        juce::StringArray offered;
        bool canMove;
    };

    // An offer needs a start action and at least one file that passes the sifting. The action only
    // has to be a non-empty text here, since no function is registered as demo.started in this
    // test.
    const Case cases[] = {
        {"startAction = ''; files = [inside]; move = true", false, {}, false},
        {"startAction = 'demo.started'; files = []; move = true", false, {}, false},
        {"startAction = 'demo.started'; files = [inside]; move = true", true, {inside.c_str()}, true},
        {"startAction = 'demo.started'; files = [inside]; move = false", true, {inside.c_str()}, false},
        {"startAction = 'demo.started'; files = [outside]; move = true", true, {outside.c_str()}, false},
        {"startAction = 'demo.started'; files = [inside, outside]; move = true",
         true,
         {inside.c_str(), outside.c_str()},
         false},
        {"startAction = 'demo.started'; files = ['relative.mid', '/no/such/file']; move = true",
         false,
         {},
         false},
    };

    run ("globalThis.inside = " + oeuitest::quoted (inside) +
         "; globalThis.outside = " + oeuitest::quoted (outside) + "; 0");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settings);
        // The function gives each case its own three variables, so declaring them again does not
        // clash. A case must set all three before they are copied into the model.
        run (std::string ("(() => { let startAction, files, move; ") + c.settings +
             "; source.externalDragStartAction = startAction; source.externallyDraggedFiles = files;"
             " source.destinationCanMoveDraggedFiles = move; })(); 0");

        juce::StringArray offered;
        auto canMove = false;
        const auto drops = sourceControl->shouldDropFilesWhenDraggedExternally (
            {juce::String ("default"), sourceControl.get(), {}}, offered, canMove);

        EXPECT_EQ (drops, c.dropsFiles);
        EXPECT_EQ (offered, c.offered);
        EXPECT_EQ (canMove, c.canMove);
    }
}

TEST_F (DragContainerTest, AControlThatGoesLeavesNoListenerInItsModel)
{
    auto* model = load<JSDragContainerModel> ("drag_container", "{drag_container: ~}");
    ASSERT_NE (model, nullptr);
    auto* targetModel = load<JSDragTargetModel> ("drag_target", "{drag_target: ~}");
    ASSERT_NE (targetModel, nullptr);

    std::unique_ptr<juce::Component> made (model->createControl());
    std::unique_ptr<juce::Component> madeTarget (targetModel->createControl());
    // Shows that the control did register itself, so the null pointers checked below come from its
    // destruction. The models outlive both controls.
    ASSERT_NE (model->getClickListener(), nullptr);
    made.reset();
    madeTarget.reset();

    EXPECT_EQ (model->getListener(), nullptr);
    EXPECT_EQ (model->getBoundsListener(), nullptr);
    EXPECT_EQ (model->getClickListener(), nullptr);
    EXPECT_EQ (model->getControl(), nullptr);
    EXPECT_EQ (targetModel->getClickListener(), nullptr);
    EXPECT_EQ (targetModel->getControl(), nullptr);
}

TEST_F (DragContainerTest, AClickMaskLetsPressesPassWhereItIsNotBlack)
{
    for (const auto* type : {"drag_container", "drag_target"})
    {
        SCOPED_TRACE (type);
        // Loaded through the base model so that one body serves both types. The size equals that
        // of mask.svg, so a point in the control is the same point in the mask; the black half
        // starts at x 20.
        auto* model = oeuitest::loadBox<UiModelBase> (
            *container, type, std::string ("{") + type + ": ~, width: 40, height: 20, click_mask: mask.svg}");
        ASSERT_NE (model, nullptr);
        std::unique_ptr<juce::Component> made (model->createControl());

        // The mask is white on its left half, black on its right.
        EXPECT_FALSE (made->hitTest (5, 5));
        EXPECT_TRUE (made->hitTest (30, 5));
    }
}

TEST_F (DragContainerTest, SettingsTheScriptWritesDuringADragAreReadWhole)
{
    auto* model = load<JSDragContainerModel> ("drag_container", "{drag_container: ~}");
    ASSERT_NE (model, nullptr);
    run ("globalThis.c = box; 0");

    // The values differ greatly in length, one character list entry against fifty paths and
    // "short" against 200 letters, so a copy taken in the middle of a write would match none of
    // them.
    const std::string longGroup (200, 'g');
    const std::vector<std::string> fewFiles{"/a"};
    const std::vector<std::string> manyFiles (50, "/some/longer/path/to/a/file.wav");

    // The script thread rewrites the texts and the list while this thread reads them as a drag
    // does: every copy is one of the values written, never a mixture.
    auto writer = std::async (std::launch::async,
                              [&]
                              {
                                  return run ("for (let i = 0; i < 4000; ++i) {"
                                              "  c.dragGroup = i % 2 ? 'short' : 'g'.repeat(200);"
                                              "  c.externallyDraggedFiles = i % 2 ? ['/a']"
                                              "    : Array(50).fill('/some/longer/path/to/a/file.wav');"
                                              "  c.dragContent = String(i); } 'written'");
                              });

    // Reads at least once, even if the writer is already done. The defaults are accepted because a
    // read may come before the first write. Group and list are checked separately, as the script
    // sets them in two steps and a read may fall between. If a check fails and the test returns
    // early, the future's destructor still waits for the writer, which uses this fixture.
    do
    {
        const auto settings = model->getSettings();
        ASSERT_TRUE (settings.dragGroup == "default" || settings.dragGroup == "short" ||
                     settings.dragGroup == longGroup);
        ASSERT_TRUE (settings.externallyDraggedFiles.empty() || settings.externallyDraggedFiles == fewFiles ||
                     settings.externallyDraggedFiles == manyFiles);
    } while (writer.wait_for (std::chrono::seconds (0)) != std::future_status::ready);

    EXPECT_EQ (writer.get(), "written");
    // The last round is i = 3999, an odd number, so it leaves "short", the list of one file and
    // the content "3999".
    EXPECT_EQ (run ("c.dragGroup + ' ' + c.externallyDraggedFiles.length + ' ' + c.dragContent"),
               "short 1 3999");
}
