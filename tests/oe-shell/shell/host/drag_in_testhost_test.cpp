// A drag container and a drag target in sonivault-testhost, in a window of Sonivault Dadi's demo
// content that holds them where the demo's drop zone was (the demo itself, which writes no MIDI
// files, offers none to drag): the card and the slot drawn in their own areas only, and, from
// outside, the card dragged out of the window with the mouse arriving in another program as the
// groove file of the instrument's export folder.

#include "testhost_runs.h"

#include <common/sv_child_program.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>
#include <utility>

#include <signal.h>
#include <sys/wait.h>

namespace
{
using namespace oehosttest;

const juce::Rectangle<int> cardArea (610, 690, 80, 90);
const juce::Rectangle<int> slotArea (700, 690, 80, 90);
const juce::Colour cardColour (0xff40c7b8);
const juce::Colour slotColour (0xff2a2c33);

/** The groove card and its slot, and their script: the card offers the groove file of the
    instrument's export folder (the folder its MIDI files go to) to other programs. */
const char* const grooveControls = R"yaml(
    - drag_container: ~
      id: demo_drag_container
      x: 610
      y: 690
      width: 80
      height: 90
      drag_group: demo_grooves
      drag_content: Groove 1
      external_drag_start_action: demoDrag.started
      external_drag_end_action: demoDrag.ended
      destination_can_move_dragged_files: false
      children:
        - label: ~
          id: demo_drag_card
          x: 0
          y: 0
          width: 80
          height: 90
          text: Groove 1
          font_size: 13
          text_color: FF101114
          text_align: center
          background_color: FF40C7B8
          corner_radius: 6
          intercepts_mouse_clicks: false
    - drag_target: ~
      id: demo_drag_target
      x: 700
      y: 690
      width: 80
      height: 90
      drag_group: demo_grooves
      on_drop: demoDrag.dropped
      children:
        - label: ~
          id: demo_drag_slot
          x: 0
          y: 0
          width: 80
          height: 90
          text: Drop here
          font_size: 13
          text_color: FFF2E6D8
          text_align: center
          background_color: FF2A2C33
          corner_radius: 6
          intercepts_mouse_clicks: false
)yaml";

const char* const grooveScript = R"js(
(function () {
    const ui = OndrelEngine.UI;
    const container = ui.getControlById("demo_drag_container");
    const card = ui.getControlById("demo_drag_card");
    const slot = ui.getControlById("demo_drag_slot");

    if (!container || !card || !slot)
        return;

    const env = (typeof process === "object" && process.env) || {};
    const dataHome = (env.XDG_DATA_HOME || "").startsWith("/") ? env.XDG_DATA_HOME : (env.HOME || "") + "/.local/share";
    container.externallyDraggedFiles = [dataHome.replace(/\/+$/, "") + "/Sonivault Dadi/exports/Groove 1.mid"];

    const demoDrag = {};
    _registerTriggerFunction(demoDrag, "demoDrag", "started", function () { card.text = "Dragging"; });
    _registerTriggerFunction(demoDrag, "demoDrag", "ended", function () { card.text = container.dragContent; });
    _registerTriggerFunction(demoDrag, "demoDrag", "dropped", function (content) { slot.text = "Got " + content; });
})();
)js";

/** A copy of Sonivault Dadi's demo content in a folder of instruments, its window holding the
    groove card and its slot in place of the drop zone; the environment that makes the plug-in
    load it. Empty when the copy failed. */
std::map<std::string, std::string> grooveWindow (const juce::File& instruments)
{
    const auto demo = juce::File (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_INSTRUMENTS_DIR", {}))
                          .getChildFile ("Sonivault Dadi");
    const auto copy = instruments.getChildFile ("Sonivault Dadi");

    if (!demo.isDirectory() || !instruments.createDirectory() || !demo.copyDirectoryTo (copy))
        return {};

    const auto description = copy.getChildFile ("interface.yaml");
    const auto text = description.loadFileAsString();
    const auto dropZone = text.indexOf ("\n    # The drop zone");

    if (dropZone < 0 || !description.replaceWithText (text.substring (0, dropZone + 1) + grooveControls) ||
        !copy.getChildFile ("interface.js").appendText (juce::String ("\n") + grooveScript))
        return {};

    return {{"SONIVAULT_INSTRUMENTS_DIR", instruments.getFullPathName().toStdString()}};
}

/** How many pixels of the area are alike the colour. */
int pixelsOfColour (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour colour)
{
    juce::Image filled (juce::Image::RGB, shot.getWidth(), shot.getHeight(), false);
    filled.clear (filled.getBounds(), colour);
    return area.getWidth() * area.getHeight() - countDifferingPixels (shot, filled, area);
}

// The card and the slot against the same window without controls: each fills most of its area
// in its colour, and every pixel of a ring around the pair is the window's own.
TEST (DragInTestHost, TheCardAndSlotDrawInTheirAreasOnly)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    ASSERT_TRUE (svtest::getTestOutputFolder().createDirectory());
    svtest::TempFolder folder;
    const auto bare = demoWindowWithoutControls (folder / "instruments", "Sonivault Dadi");
    ASSERT_FALSE (bare.empty()) << "the demo content was not copied";
    const auto withCard = grooveWindow (folder / "groove");
    ASSERT_FALSE (withCard.empty()) << "the demo content was not copied";

    const auto output = svtest::getTestOutputFolder();
    const auto reference = editorScreenshot (folder.get(), OE_SHELL_DADI_BUNDLE,
                                             output.getChildFile ("Sonivault_Dadi_drag_bare.png"), {}, bare);
    const auto shot = editorScreenshot (folder.get(), OE_SHELL_DADI_BUNDLE,
                                        output.getChildFile ("Sonivault_Dadi_drag_card.png"), {}, withCard);
    ASSERT_TRUE (reference.isValid() && shot.isValid());
    ASSERT_EQ (shot.getBounds(), demoWindowBounds);

    for (const auto& [area, colour, what] :
         {std::tuple (cardArea, cardColour, "card"), std::tuple (slotArea, slotColour, "slot")})
    {
        SCOPED_TRACE (what);
        EXPECT_GT (pixelsOfColour (shot, area, colour), area.getWidth() * area.getHeight() / 2);
        EXPECT_GT (countDifferingPixels (shot, reference, area), area.getWidth() * area.getHeight() / 2);
    }

    const auto ring = cardArea.getUnion (slotArea).expanded (4);
    int outside = 0;

    for (const auto& side : {ring.withHeight (4), ring.withTop (ring.getBottom() - 4), ring.withWidth (4),
                             ring.withLeft (ring.getRight() - 4)})
        outside += countDifferingPixels (shot, reference, side);

    EXPECT_EQ (outside, 0) << "the drag controls draw outside their areas";
}

//==============================================================================
// The drop target must be another program: JUCE's X11 file drag does not drop into the process
// that drags.
const char* const dropChildVariable = "SV_DRAG_OUT_DROP_TARGET_FOLDER";
const juce::Rectangle<int> dropTargetBounds{1750, 100, 300, 200};

/** A window of the child program that notes in its folder when a file drag has reached it
    ("entered.txt": the drag's file list has arrived, so the dragging program has its answer that
    the drop is welcome) and writes the paths of the first drop on it, one a line, to
    "dropped.txt". */
struct DragOutDropTarget : public juce::Component, public juce::FileDragAndDropTarget
{
    explicit DragOutDropTarget (juce::File folderToWrite) : folder (std::move (folderToWrite)) {}

    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }

    void fileDragEnter (const juce::StringArray&, int, int) override
    {
        folder.getChildFile ("entered.txt").replaceWithText ("entered");
    }

    void filesDropped (const juce::StringArray& files, int, int) override
    {
        if (!written)
            written = folder.getChildFile ("dropped.txt").replaceWithText (files.joinIntoString ("\n"));
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::slategrey); }

    const juce::File folder;
    bool written = false;
};

TEST (DragOutDropTargetChild, WritesTheFirstDrop)
{
    const juce::File folder (juce::SystemStats::getEnvironmentVariable (dropChildVariable, {}));

    if (folder == juce::File())
        GTEST_SKIP() << "the drop target of DragInTestHost's drag out of the window, started by it";

    DragOutDropTarget target (folder);
    target.setBounds (dropTargetBounds);
    target.addToDesktop (0);
    target.setVisible (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return target.isShowing(); }));
    ASSERT_TRUE (folder.getChildFile ("ready.txt").replaceWithText ("ready"));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return target.written; }, 120000));
    target.removeFromDesktop();
}

// The mouse presses the card, moves a little (the drag starts), leaves the window in steps
// towards a drop target in another program and lets go there: the target receives the groove
// file that waits in the instrument's export folder, and the file stays where it was (the card
// offers it for copying).
TEST (DragInTestHost, TheCardDraggedOutArrivesAsTheGrooveFile)
{
    if (!svtest::canStartVirtualDisplay() || !juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";

    svtest::TempFolder folder;
    const auto dataHome = folder / "data";
    const auto groove = dataHome.getChildFile ("Sonivault Dadi/exports/Groove 1.mid");
    ASSERT_TRUE (groove.getParentDirectory().createDirectory());
    ASSERT_TRUE (groove.replaceWithText ("MThd"));
    const auto childFolder = folder / "child";
    ASSERT_TRUE (childFolder.createDirectory());
    auto environment = grooveWindow (folder / "instruments");
    ASSERT_FALSE (environment.empty()) << "the demo content was not copied";
    environment["XDG_DATA_HOME"] = dataHome.getFullPathName().toStdString();
    environment[dropChildVariable] = childFolder.getFullPathName().toStdString();

    // Each gesture waits for what it can see rather than for a time: the release comes only
    // once the target has seen the drag, and a gesture that never reached it (the window was
    // not yet taking the mouse) is let go and made again.
    const auto script = juce::String (stopChildrenFunction) + R"script(
        "$1" "$2" --editor --seconds 120 &
        host=$!
        "$3" --gtest_filter=DragOutDropTargetChild.WritesTheFirstDrop &
        child=$!
        window="$(timeout 60 xdotool search --sync --onlyvisible --name "^Sonivault Dadi\$" | head -n 1)"
        for i in $(seq 600); do [ -f "$4/ready.txt" ] && break; sleep 0.1; done
        eval "$(xdotool getwindowgeometry --shell "$window")"
        fromX=$(( X + $5 )); fromY=$(( Y + $6 ))
        for attempt in 1 2 3 4 5 6; do
            xdotool mousemove --sync "$fromX" "$fromY"
            sleep 0.2
            xdotool mousedown 1
            xdotool mousemove --sync $(( fromX + 6 )) "$fromY"
            for step in 1 2 3 4 5 6 7 8 9 10 11 12; do
                sleep 0.05
                xdotool mousemove --sync $(( fromX + ($7 - fromX) * step / 12 )) $(( fromY + ($8 - fromY) * step / 12 ))
            done
            for nudge in $(seq 100); do
                [ -f "$4/entered.txt" ] && break
                xdotool mousemove --sync $(( $7 + nudge % 2 * 4 )) "$8"
                sleep 0.1
            done
            xdotool mouseup 1
            [ -f "$4/entered.txt" ] && break
            sleep 1
        done
        for i in $(seq 300); do [ -f "$4/dropped.txt" ] && break; sleep 0.1; done
        stop_children "$host" "$child"
        wait "$host"
        wait "$child"
        true
    )script";

    const auto outFile = folder / "stdout.txt";
    const auto errFile = folder / "stderr.txt";
    const auto card = cardArea.getCentre();
    const auto drop = dropTargetBounds.getCentre();
    const auto pid = svtest::spawnProgram (
        svtest::virtualDisplayRunner(),
        {"-a", "-s", "-screen 0 2560x1600x24", "/bin/bash", "-c", script, "bash", OE_SHELL_TESTHOST,
         OE_SHELL_DADI_BUNDLE,
         juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
         childFolder.getFullPathName(), juce::String (card.x), juce::String (card.y), juce::String (drop.x),
         juce::String (drop.y)},
        outFile, errFile, environment);
    ASSERT_NE (pid, 0);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);

    const auto dropped = childFolder.getChildFile ("dropped.txt");
    ASSERT_TRUE (dropped.existsAsFile())
        << "nothing arrived at the target: " << outFile.loadFileAsString() << errFile.loadFileAsString();
    EXPECT_EQ (dropped.loadFileAsString(), groove.getFullPathName());
    EXPECT_TRUE (groove.existsAsFile());
}
} // namespace
