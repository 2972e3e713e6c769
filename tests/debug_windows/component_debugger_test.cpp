/*
 * Runs the component debugger on a small fixed interface and checks what its tree shows, how
 * selecting an item frames the component and how edited bounds are applied. Each test creates the
 * interface before the debugger, so the debugger is destroyed while its root still exists. itemAt
 * then finds the tree items by child index. Button clicks and edits are followed by pumping
 * messages until their effect shows. The last test renders the windows to PNG files and counts
 * coloured pixels.
 */
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <debug_windows/sv_component_debugger.h>

#include <gtest/gtest.h>

namespace
{
/** A class of the test's own, so that its demangled name is known. */
class DebuggedPanel : public juce::Component
{
public:
    using juce::Component::Component;
};

/** root (300 x 200) holding "panel" (a DebuggedPanel at 5, 6, 70 x 80, id "p1") with "inner",
    a zero-width "flat", a hidden "hidden" and "wide", which sticks out on the right.
*/
struct DebuggedInterface
{
    DebuggedInterface()
    {
        root.setBounds (0, 0, 300, 200);
        root.setVisible (true);
        panel.setComponentID ("p1");
        panel.setBounds (5, 6, 70, 80);
        inner.setBounds (10, 10, 20, 20);
        // No width, which is what turns its line red in the tree.
        flat.setBounds (0, 100, 0, 30);
        hidden.setBounds (0, 150, 30, 30);
        // Ends at 250 + 60 = 310, ten pixels past the root's width of 300, which turns its line
        // yellow.
        wide.setBounds (250, 0, 60, 20);

        // The order of these calls sets the indices passed to itemAt: panel is {0}, flat {1},
        // hidden {2} and wide {3}, with inner at {0, 0}. A component added in between would shift
        // the later ones.
        root.addAndMakeVisible (panel);
        panel.addAndMakeVisible (inner);
        root.addAndMakeVisible (flat);
        // addChildComponent leaves the component invisible, unlike the calls around it.
        root.addChildComponent (hidden);
        root.addAndMakeVisible (wide);
    }

    // Declared first and so destroyed last, after the children have taken themselves out of it.
    juce::Component root{"root"};
    DebuggedPanel panel{"panel"};
    juce::Component inner{"inner"}, flat{"flat"}, hidden{"hidden"};
    std::unique_ptr<juce::Component> extra;
    juce::TextButton wide{"wide"};
};

// Walks down from the root item: {} is the root itself and {0, 1} the second child of its first
// child. The path must exist, as nothing is checked on the way. Items need not be open, so the
// debugger has to build its sub-items in advance.
ComponentDebugger::ComponentTreeViewItem& itemAt (ComponentDebugger::Debugger& debugger,
                                                 std::initializer_list<int> path)
{
    juce::TreeViewItem* item = debugger.getTree().getRootItem();

    for (auto index : path)
        item = item->getSubItem (index);

    return *dynamic_cast<ComponentDebugger::ComponentTreeViewItem*> (item);
}
} // namespace

TEST (ComponentDebugger, LinesNameTheClassAndMarkSizeParentAndVisibility)
{
    DebuggedInterface ui;
    ComponentDebugger::Debugger debugger (ui.root);

    const auto clear = juce::Colours::transparentBlack;
    const auto red = juce::Colours::red.withAlpha (0.5f);
    const auto yellow = juce::Colour (0xffffff00).withAlpha (0.5f);
    const auto black = juce::Colour (0xff000000), grey = juce::Colour (0xff808080);

    // Background and text colour are separate marks: size and position change the background,
    // invisibility only the text. Each of the last three rows has a single mark.
    const struct
    {
        std::initializer_list<int> path;
        const char* line;
        juce::Colour background, text;
    } lines[] = {
        {{}, "juce::Component name=[root] id=[] bounds=[0 0 300 200]", clear, black},
        {{0}, "(anonymous namespace)::DebuggedPanel name=[panel] id=[p1] bounds=[5 6 70 80]", clear, black},
        {{0, 0}, "juce::Component name=[inner] id=[] bounds=[10 10 20 20]", clear, black},
        {{1}, "juce::Component name=[flat] id=[] bounds=[0 100 0 30]", red, black},
        {{2}, "juce::Component name=[hidden] id=[] bounds=[0 150 30 30]", clear, grey},
        {{3}, "juce::TextButton name=[wide] id=[] bounds=[250 0 60 20]", yellow, black},
    };

    for (auto& l : lines)
    {
        SCOPED_TRACE (l.line);
        auto& item = itemAt (debugger, l.path);
        EXPECT_EQ (item.getLineText(), l.line);
        EXPECT_EQ (item.getBackgroundColour(), l.background);
        EXPECT_EQ (item.getTextColour(), l.text);
    }

    EXPECT_TRUE (itemAt (debugger, {0}).mightContainSubItems());
    EXPECT_FALSE (itemAt (debugger, {1}).mightContainSubItems());
}

TEST (ComponentDebugger, DeletedComponentsReadDeletedAndRefreshShowsTheTreeAsItIsNow)
{
    DebuggedInterface ui;
    auto extra = std::make_unique<juce::Component> ("extra");
    extra->setBounds (1, 2, 3, 4);
    // Becomes the fifth child of the root, hence the path {4}.
    ui.root.addAndMakeVisible (*extra);

    ComponentDebugger::Debugger debugger (ui.root);
    // The item outlives its component but not the refresh further down, after which this reference
    // must not be used.
    auto& gone = itemAt (debugger, {4});
    EXPECT_EQ (gone.getLineText(), "juce::Component name=[extra] id=[] bounds=[1 2 3 4]");

    extra.reset();
    // Class, name and id are still shown although the component is gone, so the item has to keep
    // them itself; only the bounds are replaced.
    EXPECT_EQ (gone.getLineText(), "juce::Component name=[extra] id=[] bounds=[Component Deleted]");

    // Selecting it does nothing: no frame, nothing loaded into the editor.
    gone.setSelected (true, true);
    EXPECT_EQ (debugger.getHighlighter(), nullptr);
    EXPECT_EQ (debugger.getBoundsEditor().getBoundsText(), "0, 0, 0, 0");

    // A refresh drops the old item and shows what was added since.
    juce::Component added ("added");
    ui.panel.addAndMakeVisible (added);
    debugger.getRefreshButton().triggerClick();
    // The click is handled later, by the message loop. The root item going from five sub-items to
    // four, as extra is gone, is the sign that the refresh has run. The new items must exist
    // before itemAt walks to them.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return debugger.getTree().getRootItem()->getNumSubItems() == 4; }));
    EXPECT_EQ (itemAt (debugger, {0}).getNumSubItems(), 2);
    EXPECT_EQ (itemAt (debugger, {0, 1}).getLineText(), "juce::Component name=[added] id=[] bounds=[0 0 0 0]");
}

TEST (ComponentDebugger, SelectionFramesTheComponentInTheRootAndEditsApplyAtOnce)
{
    DebuggedInterface ui;
    ComponentDebugger::Debugger debugger (ui.root);

    // "Hide Highlight" with no frame does nothing.
    debugger.hideHighlight();
    EXPECT_EQ (debugger.getHighlighter(), nullptr);

    itemAt (debugger, {0, 0}).setSelected (true, true);
    auto* frame = debugger.getHighlighter();
    ASSERT_NE (frame, nullptr);
    EXPECT_EQ (frame->getParentComponent(), &ui.root);
    EXPECT_EQ (ui.root.getIndexOfChildComponent (frame), ui.root.getNumChildComponents() - 1) << "in front";
    // The panel is at (5, 6) in the root and inner at (10, 10) in the panel: 5 + 10 = 15 and 6 +
    // 10 = 16.
    EXPECT_EQ (frame->getBounds(), juce::Rectangle<int> (15, 16, 20, 20)) << "inner, in the root's coordinates";
    // Both start as true, so only the call below can make the check pass.
    bool clicksSelf = true, clicksChildren = true;
    frame->getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf || clicksChildren);

    // Selecting the panel moves the frame and loads the editor; "Copy Bounds" copies its text.
    juce::Component::SafePointer<juce::Component> oldFrame (frame);
    // Deletes the first frame, so the raw pointer dangles from here on. The SafePointer becomes
    // null instead, which makes the deletion testable.
    itemAt (debugger, {0}).setSelected (true, true);
    EXPECT_EQ (oldFrame, nullptr) << "the earlier frame is deleted";
    EXPECT_EQ (debugger.getHighlighter()->getBounds(), juce::Rectangle<int> (5, 6, 70, 80));
    EXPECT_EQ (debugger.getBoundsEditor().getBoundsText(), "5, 6, 70, 80");

    // A known text, so that the check cannot pass on something already in the clipboard.
    juce::SystemClipboard::copyTextToClipboard ("before");
    debugger.getCopyButton().triggerClick();
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return juce::SystemClipboard::getTextFromClipboard() == "5, 6, 70, 80"; }));

    // Typing into "x" moves the panel at once, and the frame with it; nonsense reads 0.
    svtest::pumpMessagesFor (20);
    debugger.getBoundsEditor().getValue ("x") = "10";
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return ui.panel.getX() == 10; }));
    // Only x was edited; y, width and height have to keep the values that the selection loaded.
    EXPECT_EQ (ui.panel.getBounds(), juce::Rectangle<int> (10, 6, 70, 80));
    EXPECT_EQ (debugger.getHighlighter()->getBounds(), juce::Rectangle<int> (10, 6, 70, 80));

    debugger.getBoundsEditor().getValue ("h") = "tall";
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return ui.panel.getHeight() == 0; }));
    // The text is made from the numbers as read, so it shows 0 and not the word that was typed.
    EXPECT_EQ (debugger.getBoundsEditor().getBoundsText(), "10, 6, 70, 0");

    // The frame stays after the debugger is hidden, until "Hide Highlight".
    debugger.getHideButton().triggerClick();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return debugger.getHighlighter() == nullptr; }));
    // Back to the four children of the interface: the frame has left the root as well.
    EXPECT_EQ (ui.root.getNumChildComponents(), 4);
}

TEST (ComponentDebugger, LaysOutButtonsTreeAndEditorAndHidesOnClose)
{
    DebuggedInterface ui;
    ComponentDebugger window (ui.root);
    auto& debugger = window.getDebugger();

    EXPECT_EQ (window.getName(), "Component Debugger");
    EXPECT_EQ (window.getContentComponent(), &debugger);
    EXPECT_EQ (debugger.getWidth(), 400);
    EXPECT_EQ (debugger.getHeight(), 400);
    // The buttons are 100 wide with a gap of 5 between them, so they start at 0, 105 and 210.
    EXPECT_EQ (debugger.getRefreshButton().getBounds(), juce::Rectangle<int> (0, 0, 100, 20));
    EXPECT_EQ (debugger.getCopyButton().getBounds(), juce::Rectangle<int> (105, 0, 100, 20));
    EXPECT_EQ (debugger.getHideButton().getBounds(), juce::Rectangle<int> (210, 0, 100, 20));
    // The tree gets what the buttons and the editor leave: 400 - 20 - 110 = 270, from y = 20 down
    // to 290.
    EXPECT_EQ (debugger.getTree().getBounds(), juce::Rectangle<int> (0, 20, 400, 270));
    EXPECT_EQ (debugger.getBoundsEditor().getBounds(), juce::Rectangle<int> (0, 290, 400, 110));
    EXPECT_NE (dynamic_cast<juce::LookAndFeel_V3*> (&debugger.getTree().getLookAndFeel()), nullptr);

    // The frame belongs to the root and goes with the debugger.
    itemAt (debugger, {0}).setSelected (true, true);
    // The four children of the interface and the frame.
    ASSERT_EQ (ui.root.getNumChildComponents(), 5);

    window.setVisible (true);
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (ui.root.getNumChildComponents(), 5) << "hidden, the frame stays";
}

TEST (ComponentDebuggerScreenshot, TreeOfAWindowWithAFrameOverTheSelection)
{
    DebuggedInterface ui;
    ui.root.setOpaque (true);
    ui.root.addToDesktop (0);
    ui.root.setTopLeftPosition (20, 20);
    ui.root.setVisible (true);

    ComponentDebugger window (ui.root);
    window.setTopLeftPosition (400, 20);
    window.setVisible (true);
    auto& debugger = window.getDebugger();
    // Lines are painted only below open items; without this the red and yellow lines counted
    // further down would not appear.
    debugger.getTree().getRootItem()->setOpen (true);
    itemAt (debugger, {0}).setOpen (true);
    itemAt (debugger, {0}).setSelected (true, true);
    svtest::pumpMessagesUntil ([&] { return window.isShowing(); });
    svtest::pumpMessagesFor (200);

    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();

    for (auto [component, fileName] : {std::pair<juce::Component*, const char*> {&debugger, "component_debugger.png"},
                                       {&ui.root, "component_debugger_frame.png"}})
    {
        const auto image = component->createComponentSnapshot (component->getLocalBounds());
        const auto file = folder.getChildFile (fileName);
        // juce::FileOutputStream appends to a file that exists, so an older picture has to go
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    const auto tree = debugger.createComponentSnapshot (debugger.getTree().getBounds());
    // The point (350, 5) lies to the right of the last button, which ends at 310, and above the
    // tree, so it shows the debugger's own background.
    EXPECT_EQ (debugger.createComponentSnapshot ({350, 5, 1, 1}).getPixelAt (0, 0), juce::Colour (0xffd3d3d3));

    int redPixels = 0, yellowPixels = 0;

    for (int y = 0; y < tree.getHeight(); ++y)
        for (int x = 0; x < tree.getWidth(); ++x)
        {
            const auto c = tree.getPixelAt (x, y);
            // The marks are half transparent. Over white, red becomes about (255, 128, 128) and
            // yellow about (255, 255, 128), which is why the limit for the weak channels is 150
            // and not near 0. Green tells the two apart, so no pixel counts as both.
            redPixels += c.getRed() > 200 && c.getGreen() < 150 && c.getBlue() < 150 ? 1 : 0;
            yellowPixels += c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() < 150 ? 1 : 0;
        }

    EXPECT_GT (redPixels, 100) << "the zero-size line";
    EXPECT_GT (yellowPixels, 100) << "the line of the component outside its parent";

    const auto framed = ui.root.createComponentSnapshot (ui.root.getLocalBounds());
    // The panel starts at x = 5 and covers y from 6 to 86, so this point is on its left edge, away
    // from the corners.
    EXPECT_EQ (framed.getPixelAt (5, 30), juce::Colour (0xffff0000)) << "the frame's left edge";

    ui.root.removeFromDesktop();
}
