// The drop zone through the real script host: which file drags interest it, what the script and
// the bound values hear of a drag as the toolkit delivers it to the zone's window (enter, move,
// exit, drop), its script class and readers, its click mask and its teardown.

#include "controls_test_support.h"

#include <controls/js_drop_zone_control.h>
#include <controls/js_drop_zone_model.h>

#include <ui/ui_hierarchy.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
using oecontrolstest::ButtonScriptTest;

class DropZoneTest : public ButtonScriptTest
{
protected:
    void SetUp() override
    {
        ButtonScriptTest::SetUp();
        ASSERT_EQ (run ("globalThis.listen = z => {"
                        "  z.on('dragPosition', p => note('position ' + p.x + ',' + p.y));"
                        "  z.on('draggedFiles', f => note('dragged [' + f.join() + ']'));"
                        "  z.on('droppedFiles', f => note('dropped [' + f.join() + ']')); };"
                        "globalThis.thrown = f => { try { f(); return 'nothing'; }"
                        "  catch (e) { return (e instanceof Error ? e.constructor.name : typeof e) + ': ' +"
                        "    (e instanceof Error ? e.message : e); } };"
                        "'ready'"),
                   "ready");
    }

    /** A zone of 100 by 50 from the description's further lines, shown, and the script's "box". */
    JSDropZoneControl* showZone (const std::string& lines = {})
    {
        auto* model = load<JSDropZoneModel> ("drop_zone", "drop_zone: ~\nwidth: 100\nheight: 50\n" + lines);

        if (model == nullptr)
            return nullptr;

        return show<JSDropZoneControl> (*model);
    }

    /** The toolkit's file drag over the zone's window, as the platform layer reports it. */
    static juce::ComponentPeer::DragInfo drag (const juce::StringArray& files, int x, int y)
    {
        juce::ComponentPeer::DragInfo info;
        info.files = files;
        info.position = {x, y};
        return info;
    }

    static bool moveOver (JSDropZoneControl& zone, const juce::StringArray& files, int x, int y)
    {
        return zone.getPeer()->handleDragMove (drag (files, x, y));
    }

    static void leave (JSDropZoneControl& zone, const juce::StringArray& files)
    {
        zone.getPeer()->handleDragExit (drag (files, -1, -1));
    }

    /** What the script heard, once it heard that many things, delivering the message thread's
        messages meanwhile (the toolkit posts a drop); then forgets it. */
    std::string heard (int count)
    {
        const auto counted =
            svtest::pumpMessagesUntil ([&] { return run ("heard.length") == std::to_string (count); });
        const auto text = run ("heard.join(' | ')");
        run ("heard.length = 0");
        return counted ? text : "only: " + text;
    }

    /** Drops the files; the toolkit delivers the drop itself as a posted message. */
    static bool dropOn (JSDropZoneControl& zone, const juce::StringArray& files, int x, int y)
    {
        return zone.getPeer()->handleDragDrop (drag (files, x, y));
    }
};

//==============================================================================
// Which drags interest the zone: the entries lose their asterisks and must end a path exactly
// (case counts); one entry "*" takes everything; one matching path is enough.
TEST_F (DropZoneTest, AcceptedFileTypesDecideByCaseSensitiveSuffix)
{
    auto* zone = showZone();
    ASSERT_NE (zone, nullptr);

    struct Case
    {
        const char* types;
        juce::StringArray paths;
        bool interested;
    };

    const Case cases[] = {
        {"['*']", {"/a/anything.mp3"}, true},
        {"['*.wav']", {"/a/kick.wav"}, true},
        {"['*.wav']", {"/a/kick.WAV"}, false},
        {"['*.wav']", {"/a/kick.mp3"}, false},
        {"['*.wav']", {"/a/kick.WAV", "/a/snare.wav"}, true},
        {"['.wav', '*.aif']", {"/x/y.aif"}, true},
        {"['.wav', '*.aif']", {"/a/kick.mp3"}, false},
        {"['wav']", {"/a/nowav"}, true},
        {"['*.*']", {"/a/ends with a dot."}, true},
        {"['*.*']", {"/a/kick.wav"}, false},
        {"['**']", {"/a/kick"}, true},
        {"['']", {"/a/kick"}, true},
        {"[]", {"/a/kick.wav"}, false},
        {"['.mp3', '*']", {"/a/kick.wav"}, true},
        // Re-read without the lone asterisk, the list no longer takes everything.
        {"['.mp3']", {"/a/kick.wav"}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.types);
        ASSERT_EQ (run (std::string ("box.acceptedFileTypes = ") + c.types + "; 'set'"), "set");
        EXPECT_EQ (zone->isInterestedInFileDrag (c.paths), c.interested);
        EXPECT_EQ (moveOver (*zone, c.paths, 10, 10), c.interested);
        leave (*zone, c.paths);
    }
}

// A drag as the toolkit delivers it: the zone hears every dragged path although only one is a
// WAV file, the position only when it changes, [] before the dropped paths, and nothing of a drag
// it refused.
TEST_F (DropZoneTest, ADragReportsItsPathsAndPositionsAndTheDropComesAfterAnEmptyList)
{
    auto* zone = showZone ("accepted_file_types: ['*.wav']\n");
    ASSERT_NE (zone, nullptr);
    run ("listen(box)");

    const juce::StringArray both{"/s/kick.wav", "/s/KICK.WAV"};
    EXPECT_FALSE (moveOver (*zone, {"/s/KICK.WAV"}, 5, 5));
    leave (*zone, {"/s/KICK.WAV"});

    ASSERT_TRUE (moveOver (*zone, both, 5, 5));
    moveOver (*zone, both, 5, 5);
    moveOver (*zone, both, 8, 9);
    ASSERT_TRUE (dropOn (*zone, both, 8, 9));
    EXPECT_EQ (heard (5), "position 5,5 | dragged [/s/kick.wav,/s/KICK.WAV] | position 8,9 | dragged [] | "
                          "dropped [/s/kick.wav,/s/KICK.WAV]");
    EXPECT_EQ (zone->getModel().getDragX(), 8) << "the position stays at the drop point";

    // A drag entering at the drop point has no new position; one that left is forgotten, so the
    // next drag reports its first position even where the last one was.
    moveOver (*zone, both, 8, 9);
    moveOver (*zone, both, 1, 2);
    leave (*zone, both);
    EXPECT_EQ (zone->getModel().getDragX(), -1);
    moveOver (*zone, both, 1, 2);
    EXPECT_EQ (heard (5), "dragged [/s/kick.wav,/s/KICK.WAV] | position 1,2 | dragged [] | position 1,2 | "
                          "dragged [/s/kick.wav,/s/KICK.WAV]");
}

// The zone holds the controls of its children: a drag over a child (a label, as the demo window
// has one over its whole zone) reaches the zone, with positions in the zone's coordinates.
TEST_F (DropZoneTest, ADragOverAChildControlReachesTheZone)
{
    ASSERT_EQ (run ("globalThis.box = ui.DropZone({width: 100, height: 50, acceptedFileTypes: ['.wav']});"
                    "box.appendChild(ui.Label({x: 10, y: 5, width: 80, height: 40, text: 'hint'}));"
                    "listen(box); box.children.length"),
               "1");
    auto* model = box<JSDropZoneModel>();
    ASSERT_NE (model, nullptr);
    auto* zone = show<JSDropZoneControl> (*model);
    ASSERT_NE (zone, nullptr);
    ASSERT_TRUE (UiHierarchy::applyToChildren (*model, *zone));
    ASSERT_EQ (zone->getNumChildComponents(), 1);
    ASSERT_EQ (zone->getComponentAt (30, 20), zone->getChildComponent (0));

    ASSERT_TRUE (moveOver (*zone, {"/a/kick.wav"}, 30, 20));
    ASSERT_TRUE (dropOn (*zone, {"/a/kick.wav"}, 31, 20));
    EXPECT_EQ (
        heard (5),
        "position 30,20 | dragged [/a/kick.wav] | position 31,20 | dragged [] | dropped [/a/kick.wav]");
}

// The bound values receive what the callbacks get: the list bound to a script binding follows it,
// the positions are written on each change and kept after an exit, the dragged files emptied by
// an exit and by a drop, which fills the dropped files.
TEST_F (DropZoneTest, BoundValuesFollowTheDragAndTheBoundListDecidesInterest)
{
    run ("_registerBinding('files', 'types', ['*.aif']);"
         "['dragged', 'dropped', 'x', 'y'].forEach("
         "  n => _registerTriggerFunction(globalThis, 'files', n, v => note(n + ' ' + JSON.stringify(v))));");

    auto* zone = showZone ("accepted_file_types&: files.types\n"
                           "dragged_files&: files.dragged\n"
                           "dropped_files&: files.dropped\n"
                           "drag_position:\n"
                           "  x&: files.x\n"
                           "  y&: files.y\n");
    ASSERT_NE (zone, nullptr);

    EXPECT_FALSE (zone->isInterestedInFileDrag ({"/a/kick.wav"}));
    EXPECT_TRUE (zone->isInterestedInFileDrag ({"/a/kick.aif"}));
    run ("_updateBinding('files', 'types', ['*.wav'])");
    EXPECT_TRUE (zone->isInterestedInFileDrag ({"/a/kick.wav"}));
    EXPECT_FALSE (zone->isInterestedInFileDrag ({"/a/kick.aif"}));
    EXPECT_EQ (run ("box.acceptedFileTypes.join()"), "*.wav");

    ASSERT_TRUE (moveOver (*zone, {"/a/kick.wav"}, 3, 4));
    leave (*zone, {"/a/kick.wav"});
    EXPECT_EQ (heard (4), "x 3 | y 4 | dragged [\"/a/kick.wav\"] | dragged []");

    ASSERT_TRUE (moveOver (*zone, {"/a/kick.wav"}, 3, 4));
    ASSERT_TRUE (dropOn (*zone, {"/a/kick.wav"}, 3, 7));
    EXPECT_EQ (heard (7), "x 3 | y 4 | dragged [\"/a/kick.wav\"] | x 3 | y 7 | dragged [] | "
                          "dropped [\"/a/kick.wav\"]");
}

// The script thread replaces the list (with texts long enough to live on the heap) while the
// message thread asks about a drag: every list of the loop takes a WAV file, so each answer read
// from a whole list is yes; afterwards the last list counts.
TEST_F (DropZoneTest, TheListChangesOnTheScriptThreadWhileTheMessageThreadReadsIt)
{
    auto* zone = showZone();
    ASSERT_NE (zone, nullptr);
    ASSERT_EQ (run ("globalThis.long = '.' + 'x'.repeat(200); 'ready'"), "ready");

    std::atomic<bool> finished{false};
    std::thread writer (
        [this, &finished]
        {
            run ("for (let i = 0; i < 3000; ++i)"
                 "  box.acceptedFileTypes = i % 2 ? [long, '*.wav', long + 'y'] : [long, '*'];");
            finished = true;
        });

    int refused = 0;

    while (!finished.load())
        refused += zone->isInterestedInFileDrag ({"/a/kick.wav"}) ? 0 : 1;

    writer.join();
    EXPECT_EQ (refused, 0);

    run ("box.acceptedFileTypes = [long]");
    EXPECT_FALSE (zone->isInterestedInFileDrag ({"/a/kick.wav"}));
    EXPECT_TRUE (zone->isInterestedInFileDrag ({"/a/kick." + juce::String::repeatedString ("x", 200)}));
}

//==============================================================================
// The list from a description (a sequence of texts; anything else keeps the list) and from the
// script (an array; the setter throws for anything else, a description passes it over).
TEST_F (DropZoneTest, TheListIsReadFromSequencesAndArraysOnly)
{
    struct Case
    {
        const char* yaml;
        const char* types;
    };

    const Case yamlCases[] = {
        {"", "*"},
        {"accepted_file_types: ['*.wav', .aif]\n", "*.wav|.aif"},
        {"accepted_file_types: []\n", ""},
        {"accepted_file_types: '*.wav'\n", "*"},
        {"accepted_file_types: ['*.wav', {a: b}]\n", "*"},
        {"accepted_file_types: ['*.wav', ~]\n", "*"},
    };

    for (const auto& c : yamlCases)
    {
        SCOPED_TRACE (c.yaml);
        auto* model = load<JSDropZoneModel> ("drop_zone", std::string ("drop_zone: ~\n") + c.yaml);
        ASSERT_NE (model, nullptr);
        EXPECT_EQ (run ("box.acceptedFileTypes.join('|')"), c.types);
        EXPECT_EQ (model->acceptsAllFiles(), std::string (c.types) == "*");
    }

    const Case scriptCases[] = {
        {"ui.DropZone({}).acceptedFileTypes", "*"},
        {"ui.DropZone({acceptedFileTypes: ['.wav', 7]}).acceptedFileTypes", ".wav|7"},
        {"ui.DropZone({acceptedFileTypes: '*.wav'}).acceptedFileTypes", "*"},
        {"(() => { const z = ui.DropZone({}); z.acceptedFileTypes = ['.aif']; return z.acceptedFileTypes; "
         "})()",
         ".aif"},
    };

    for (const auto& c : scriptCases)
        EXPECT_EQ (run (std::string (c.yaml) + ".join('|')"), c.types) << c.yaml;

    EXPECT_EQ (
        run ("globalThis.z = ui.DropZone({acceptedFileTypes: ['.wav']});"
             "thrown(() => { z.acceptedFileTypes = '*.aif'; }) + ' / ' + z.acceptedFileTypes.join('|')"),
        "TypeError: Expected an array / .wav");
}

// A factory whose construction fails gives the script the constructor's error and no control;
// the script environment goes on.
TEST_F (DropZoneTest, TheConstructorTakesExactlyOneObjectAndAFailedFactoryMakesNothing)
{
    ASSERT_EQ (run ("globalThis.DropZone = ui.DropZone({}).constructor; typeof DropZone"), "function");

    struct Case
    {
        const char* call;
        const char* answer;
    };

    const Case cases[] = {
        {"new DropZone()", "string: Argument Error: Expected exactly 1 Object arguments"},
        {"new DropZone({}, {})", "string: Argument Error: Expected exactly 1 Object arguments"},
        {"DropZone({})", "string: Argument Error: Expected exactly 1 Object arguments"},
        {"new DropZone(5)", "string: Type Error: Expected exactly 1 Object argument"},
        {"ui.DropZone()", "string: Type Error: Expected exactly 1 Object argument"},
        {"ui.DropZone('zone')", "string: Type Error: Expected exactly 1 Object argument"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (run (std::string ("try { globalThis.made = ") + c.call +
                        "; 'made ' + typeof made } catch (e) { typeof e + ': ' + e }"),
                   c.answer)
            << c.call;

    EXPECT_EQ (run ("ui.DropZone({id: 'after'}); typeof ui.DropZone({}).acceptedFileTypes"), "object");
}

//==============================================================================
// With a click mask only its black points belong to the zone (points past the mask do); the play
// edition has no mask and keeps the toolkit's hit test.
TEST_F (DropZoneTest, TheClickMaskDecidesTheHitTestOutsideThePlayEdition)
{
    auto* model =
        load<JSDropZoneModel> ("drop_zone", "drop_zone: ~\nwidth: 40\nheight: 20\nclick_mask: mask.svg\n");
    ASSERT_NE (model, nullptr);
    auto* zone = show<JSDropZoneControl> (*model);
    ASSERT_NE (zone, nullptr);

    EXPECT_FALSE (zone->hitTest (5, 5)) << "white half";
    EXPECT_TRUE (zone->hitTest (25, 5)) << "black half";
    zone->setSize (60, 20);
    EXPECT_TRUE (zone->hitTest (50, 5)) << "beyond the mask";

    const oecontrolstest::PlayEditionScope play;
    EXPECT_TRUE (zone->hitTest (5, 5));
}

// The control's teardown takes every pointer it left in the model; a drag report after it still
// reaches the script and the bound value (the model lives). Once the model's teardown has begun,
// a report reaches neither.
TEST_F (DropZoneTest, DestroyingTheControlLeavesNoPointerOfItInTheModelAndAGoneModelReportsNothing)
{
    run ("_registerTriggerFunction(globalThis, 'files', 'dragged', v => note('bound ' + v.join()))");
    auto* zone = showZone ("dragged_files&: files.dragged\n");
    ASSERT_NE (zone, nullptr);
    auto& model = zone->getModel();
    run ("listen(box)");
    EXPECT_EQ (model.getControl(), zone);

    controls.clear();
    EXPECT_EQ (model.getControl(), nullptr);
    EXPECT_EQ (model.getListener(), nullptr);
    EXPECT_EQ (model.getBoundsListener(), nullptr);
    EXPECT_EQ (model.getClickListener(), nullptr);

    model.dragEntered ({"/a/kick.wav"}, 2, 3);
    EXPECT_EQ (heard (3), "position 2,3 | bound /a/kick.wav | dragged [/a/kick.wav]");

    oeuitest::onScriptThread (*container,
                              [&model] (v8::Isolate*)
                              {
                                  model.beginTeardown();
                                  return true;
                              });
    model.dragExited();
    model.filesDropped ({"/a/snare.wav"}, 4, 5);
    run ("note('after')");
    EXPECT_EQ (heard (1), "after");
}
} // namespace
