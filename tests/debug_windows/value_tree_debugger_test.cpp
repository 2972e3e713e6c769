#include <common/sv_test_support.h>
#include <debug_windows/sv_value_tree_debugger.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace
{
using DebuggerItem = ValueTreeDebuggerMain::Item;

/** A loop-editor-like session: two tracks (the second with regions and an object property) and
    a node without properties.
*/
juce::ValueTree makeDebuggerSession()
{
    juce::ValueTree session ("session");
    session.setProperty ("name", "demo", nullptr);
    session.setProperty ("tempo", 120, nullptr);

    juce::ValueTree first ("track");
    first.setProperty ("gain", 0.5, nullptr);
    session.appendChild (first, nullptr);

    juce::ValueTree second ("track");
    second.setProperty ("index", 1, nullptr);
    second.setProperty ("plugin", new juce::DynamicObject(), nullptr);
    second.appendChild (juce::ValueTree ("region"), nullptr);
    second.appendChild (juce::ValueTree ("region"), nullptr);
    session.appendChild (second, nullptr);

    session.appendChild (juce::ValueTree ("markers"), nullptr);
    return session;
}

template <typename ComponentType> std::vector<ComponentType*> findDebuggerParts (juce::Component& parent)
{
    std::vector<ComponentType*> found;

    for (auto* child : parent.getChildren())
    {
        if (auto* match = dynamic_cast<ComponentType*> (child))
            found.push_back (match);

        const auto below = findDebuggerParts<ComponentType> (*child);
        found.insert (found.end(), below.begin(), below.end());
    }

    return found;
}

juce::TreeView& debuggerTreeView (ValueTreeDebuggerMain& main)
{
    return *findDebuggerParts<juce::TreeView> (main).front();
}

DebuggerItem* debuggerRoot (ValueTreeDebuggerMain& main)
{
    return dynamic_cast<DebuggerItem*> (debuggerTreeView (main).getRootItem());
}

DebuggerItem* debuggerSubItem (juce::TreeViewItem* item, int index)
{
    return item != nullptr ? dynamic_cast<DebuggerItem*> (item->getSubItem (index)) : nullptr;
}

/** The property lines the panel shows, by name. */
std::map<juce::String, juce::TextPropertyComponent*> debuggerPanelLines (ValueTreeDebuggerMain& main)
{
    std::map<juce::String, juce::TextPropertyComponent*> lines;

    for (auto* line : findDebuggerParts<juce::TextPropertyComponent> (main))
        lines[line->getName()] = line;

    return lines;
}

/** A line painted on its own, on a grey ground so that a white selection shows. */
juce::Image paintDebuggerLine (DebuggerItem& item, int width = 600, int height = 20)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::grey);
    item.paintItem (g, width, height);
    return image;
}

// Text is antialiased, so its pixels are told by their hue on the grey ground, not matched exactly.
bool isPropertyBlue (juce::Colour c)
{
    return c.getBlue() > c.getRed() + 60 && c.getBlue() > c.getGreen() + 60;
}

bool isTypeDark (juce::Colour c)
{
    return c.getRed() < 90 && c.getGreen() < 90 && c.getBlue() < 90 &&
           std::abs (c.getRed() - c.getBlue()) < 12;
}

bool isSelectionWhite (juce::Colour c)
{
    return c == juce::Colours::white;
}

/** The leftmost column holding a pixel that passes the test, or -1. */
int firstDebuggerColumnWhere (const juce::Image& image, bool (*test) (juce::Colour))
{
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (test (image.getPixelAt (x, y)))
                return x;

    return -1;
}

int countDebuggerPixelsWhere (const juce::Image& image, bool (*test) (juce::Colour))
{
    int n = 0;

    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;

    return n;
}
} // namespace

//==============================================================================
TEST (ValueTreeDebugger, LinesFollowTheTreeAsItChanges)
{
    auto session = makeDebuggerSession();
    ValueTreeDebuggerMain main;
    main.setSource (session);

    auto* root = debuggerRoot (main);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getUniqueName(), "1");
    EXPECT_TRUE (root->mightContainSubItems());

    root->setOpen (true);
    ASSERT_EQ (root->getNumSubItems(), 3);

    auto types = [&]
    {
        juce::StringArray t;

        for (int i = 0; i < root->getNumSubItems(); ++i)
            t.add (debuggerSubItem (root, i)->getNode().getType().toString());

        return t.joinIntoString (" ");
    };

    session.appendChild (juce::ValueTree ("tempo_map"), nullptr);
    EXPECT_EQ (types(), "track track markers tempo_map");

    session.moveChild (3, 0, nullptr);
    EXPECT_EQ (types(), "tempo_map track track markers");

    session.removeChild (1, nullptr);
    EXPECT_EQ (types(), "tempo_map track markers");

    // A change deep down rebuilds only its own node's lines.
    auto* track = debuggerSubItem (root, 1);
    track->setOpen (true);
    ASSERT_EQ (track->getNumSubItems(), 2);
    session.getChild (1).getChild (0).appendChild (juce::ValueTree ("note"), nullptr);
    EXPECT_EQ (debuggerSubItem (root, 1), track);
    EXPECT_TRUE (debuggerSubItem (track, 0)->mightContainSubItems());
    EXPECT_EQ (debuggerSubItem (track, 1)->getUniqueName(), "1");
}

TEST (ValueTreeDebugger, OpennessIsKeptWhenLinesAreRebuilt)
{
    auto session = makeDebuggerSession();
    ValueTreeDebuggerMain main;
    main.setSource (session);

    auto* root = debuggerRoot (main);
    root->setOpen (true);
    debuggerSubItem (root, 1)->setOpen (true);
    debuggerSubItem (debuggerSubItem (root, 1), 0)->setOpen (true);

    auto openness = [&]
    {
        juce::String s;

        for (int i = 0; i < root->getNumSubItems(); ++i)
        {
            auto* item = debuggerSubItem (root, i);
            s << item->getNode().getType().toString() << (item->isOpen() ? "+" : "-") << " ";
        }

        return s.trimEnd();
    };

    EXPECT_EQ (openness(), "track- track+ markers-");

    // Appending a line rebuilds the root's lines; the open track stays open, with its own open line.
    session.appendChild (juce::ValueTree ("tempo_map"), nullptr);
    EXPECT_EQ (openness(), "track- track+ markers- tempo_map-");
    ASSERT_EQ (debuggerSubItem (root, 1)->getNumSubItems(), 2);
    EXPECT_TRUE (debuggerSubItem (debuggerSubItem (root, 1), 0)->isOpen());

    // Lines are named by their node's place, read from the live tree, so moving the open track
    // takes its openness with it.
    session.moveChild (1, 3, nullptr);
    EXPECT_EQ (openness(), "track- markers- tempo_map- track+");

    // The same tree again keeps every line as it is; another tree starts afresh.
    main.setSource (session);
    EXPECT_EQ (debuggerRoot (main), root);
    EXPECT_EQ (openness(), "track- markers- tempo_map- track+");

    main.setSource (makeDebuggerSession());
    ASSERT_NE (debuggerRoot (main), nullptr);
    EXPECT_FALSE (debuggerRoot (main)->isOpen());

    main.setSource ({});
    EXPECT_EQ (debuggerRoot (main), nullptr);
}

TEST (ValueTreeDebugger, PanelEditsTheSelectedNodeAndRefusesObjects)
{
    auto session = makeDebuggerSession();
    ValueTreeDebuggerMain main;
    main.setSource (session);

    auto* root = debuggerRoot (main);
    root->setOpen (true);
    debuggerSubItem (root, 1)->setSelected (true, true);

    auto lines = debuggerPanelLines (main);
    ASSERT_EQ (lines.size(), 2u);

    // An object has no text form: shown as "not editable", and the line cannot be used.
    EXPECT_EQ (lines["plugin"]->getText(), "not editable");
    EXPECT_FALSE (lines["plugin"]->isEnabled());
    EXPECT_TRUE (session.getChild (1)["plugin"].isObject());

    // A number edited as text goes back to the node as text.
    ASSERT_TRUE (lines["index"]->isEnabled());
    EXPECT_EQ (lines["index"]->getText(), "1");
    lines["index"]->setText ("7");
    EXPECT_TRUE (session.getChild (1)["index"].isString());
    EXPECT_EQ (session.getChild (1)["index"].toString(), "7");

    // A change made elsewhere shows in the panel at once.
    session.getChild (1).setProperty ("index", 3, nullptr);
    EXPECT_EQ (lines["index"]->getText(), "3");

    // Selecting another node shows its properties instead.
    root->setSelected (true, true);
    lines = debuggerPanelLines (main);
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines["name"]->getText(), "demo");
    EXPECT_EQ (lines["tempo"]->getText(), "120");
}

TEST (ValueTreeDebugger, LinesPaintTypeThenPropertiesInBlue)
{
    auto session = makeDebuggerSession();
    ValueTreeDebuggerMain main;
    main.setSource (session);
    auto* root = debuggerRoot (main);
    root->setOpen (true);

    // A node without properties paints its type alone.
    const auto markers = paintDebuggerLine (*debuggerSubItem (root, 2));
    EXPECT_EQ (countDebuggerPixelsWhere (markers, isPropertyBlue), 0);
    EXPECT_GT (countDebuggerPixelsWhere (markers, isTypeDark), 0);
    EXPECT_EQ (countDebuggerPixelsWhere (markers, isSelectionWhite), 0);

    // The type in black at the left, the properties in blue from 20 pixels after the type's width.
    const auto typeWidth = juce::Font (11.0f).getStringWidth ("session");
    const auto line = paintDebuggerLine (*root);
    const auto firstBlue = firstDebuggerColumnWhere (line, isPropertyBlue);
    ASSERT_GE (firstBlue, 0);
    EXPECT_GE (firstBlue, typeWidth + 20);
    EXPECT_LT (firstBlue, typeWidth + 20 + 12); // past the leading blank, within the first letter
    EXPECT_LT (firstDebuggerColumnWhere (line, isTypeDark), typeWidth);

    // A property change shows in the line: a longer value paints further right.
    const auto lastBlue = [] (const juce::Image& image)
    {
        for (int x = image.getWidth(); --x >= 0;)
            for (int y = 0; y < image.getHeight(); ++y)
                if (isPropertyBlue (image.getPixelAt (x, y)))
                    return x;

        return -1;
    };

    const auto endBefore = lastBlue (line);
    session.setProperty ("name", "a much longer session name", nullptr);
    EXPECT_GT (lastBlue (paintDebuggerLine (*root)), endBefore + 50);

    // A selected line is white behind its text.
    root->setSelected (true, true);
    const auto selected = paintDebuggerLine (*root);
    EXPECT_TRUE (isSelectionWhite (selected.getPixelAt (599, 19)));
    EXPECT_TRUE (isSelectionWhite (selected.getPixelAt (0, 0)));
}

TEST (ValueTreeDebugger, LayoutStacksTheTreeTheBarAndThePanel)
{
    ValueTreeDebuggerMain main;
    EXPECT_EQ (main.getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));

    auto& tree = debuggerTreeView (main);
    auto* bar = findDebuggerParts<juce::StretchableLayoutResizerBar> (main).front();
    auto* panel = findDebuggerParts<juce::PropertyPanel> (main).front();

    // Preferred 60 % and 40 % of 700 leave no room for the bar, so its 5 pixels come out of the
    // two shares in proportion; the panel reaches the bottom.
    EXPECT_EQ (tree.getBounds(), juce::Rectangle<int> (0, 0, 1000, 417));
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, 417, 1000, 5));
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 422, 1000, 278));

    // A resize shares the new height the same way; the panel still takes the rest.
    main.setSize (1000, 500);
    EXPECT_EQ (bar->getY(), tree.getBottom());
    EXPECT_EQ (bar->getHeight(), 5);
    EXPECT_EQ (panel->getY(), bar->getBottom());
    EXPECT_EQ (panel->getBottom(), 500);
}

TEST (ValueTreeDebugger, WindowShowsTheTreeAndOnlyHidesOnClose)
{
    auto session = makeDebuggerSession();
    ValueTreeDebugger window (session);

    EXPECT_EQ (window.getName(), "Value Tree Debugger");
    EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xffd3d3d3));
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isResizable());
    EXPECT_EQ (window.getContentComponent()->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));

    auto* main = dynamic_cast<ValueTreeDebuggerMain*> (window.getContentComponent());
    ASSERT_NE (main, nullptr);
    auto* root = debuggerRoot (*main);
    ASSERT_NE (root, nullptr);
    root->setOpen (true);
    debuggerSubItem (root, 1)->setOpen (true);
    debuggerSubItem (root, 1)->setSelected (true, true);

    svtest::pumpMessagesUntil ([&] { return window.isShowing(); });
    svtest::pumpMessagesFor (200);

    const auto snapshot = window.createComponentSnapshot (window.getLocalBounds());
    const auto folder = svtest::getTestOutputFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("value_tree_debugger.png");
    file.deleteFile();

    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, out));
    }

    const auto written = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (written.isValid());
    EXPECT_EQ (written.getWidth(), 1000);
    EXPECT_GT (countDebuggerPixelsWhere (written, isPropertyBlue), 0);

    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_NE (debuggerRoot (*main), nullptr); // hidden, not torn down
}
