/*
 * Renders a sample window with SvLookAndFeel, saves the picture as a PNG in the test output folder
 * and checks colours and size after reading it back. SampleContent lays out the controls, and
 * SampleWindow puts a title bar around them. The test keeps only the snapshot and two positions,
 * and destroys the window before it works on the file. The look and feel must be the default
 * before the window is built, and must outlive it.
 */
#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_look_and_feel.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** A small dialog-like page with one of each control the look and feel styles. */
class SampleContent : public juce::Component
{
public:
    SampleContent()
    {
        primary.getProperties().set (SvLookAndFeel::styleProperty, SvLookAndFeel::primaryStyle);
        alternate.getProperties().set (SvLookAndFeel::styleProperty, SvLookAndFeel::alternateStyle);
        link.getProperties().set (SvLookAndFeel::styleProperty, SvLookAndFeel::linkStyle);

        editor.setText ("Drum Breaks Vol. 2", juce::dontSendNotification);
        toggle.setToggleState (true, juce::dontSendNotification);
        toggle.setColour (juce::ToggleButton::textColourId, SvColours::dialogTextBody);

        // Item ids count up from 1, so Dark is 1 and Light is 2; 0 would mean that nothing is
        // selected.
        combo.addItemList ({"Dark", "Light"}, 1);
        combo.setSelectedId (1, juce::dontSendNotification);

        // The list type is spelled out because pointers to different classes would not deduce a
        // common one.
        for (auto* c : std::initializer_list<juce::Component*>{&label, &editor, &toggle, &combo, &primary,
                                                               &alternate, &link})
            addAndMakeVisible (c);

        setSize (420, 230);
    }

    void paint (juce::Graphics& g) override { g.fillAll (SvColours::dialogBg); }

    void resized() override
    {
        label.setBounds (20, 20, 120, 26);
        editor.setBounds (140, 20, 260, 26);
        toggle.setBounds (20, 60, 200, 26);
        combo.setBounds (240, 60, 160, 26);
        link.setBounds (20, 120, 120, 30);
        alternate.setBounds (200, 120, 95, 30);
        primary.setBounds (305, 120, 95, 30);
    }

    /** A point of the page that no control covers. */
    static constexpr juce::Point<int> emptySpot{400, 200};

private:
    juce::Label label{{}, "Library name"};
    juce::TextEditor editor;
    juce::ToggleButton toggle{"Show hidden packs"};
    juce::ComboBox combo;
    juce::TextButton primary{"SAVE"}, alternate{"CANCEL"}, link{"Learn more"};
};

class SampleWindow : public juce::DocumentWindow
{
public:
    SampleWindow() : juce::DocumentWindow ("Sonivault", SvColours::pageBg, juce::DocumentWindow::allButtons)
    {
        // A native title bar would lie outside the component and be missing from the snapshot.
        setUsingNativeTitleBar (false);
        setResizable (true, false);
        // The content is a member, so the window must not delete it; the window takes its size
        // from it.
        setContentNonOwned (&content, true);
    }

    void closeButtonPressed() override {}

    SampleContent content;
};
} // namespace

//==============================================================================
TEST (LookAndFeelScreenshot, SampleWindowOnTheVirtualDisplay)
{
    SvLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    juce::Image snapshot;
    juce::Point<int> emptySpot;
    juce::Rectangle<int> titleBar;

    {
        SampleWindow window;
        window.centreWithSize (window.getWidth(), window.getHeight());
        window.setVisible (true);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return window.isShowing(); }));
        svtest::pumpMessagesFor (200);

        snapshot = window.createComponentSnapshot (window.getLocalBounds());
        // Turns content coordinates into window coordinates, which also count the frame and title
        // bar. The spot at y 200 lies below the lowest controls, which end at 150.
        emptySpot = window.getLocalPoint (&window.content, SampleContent::emptySpot);
        titleBar = window.getTitleBarArea();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    const auto folder = svtest::getTestOutputFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk()) << folder.getFullPathName();
    const auto file = folder.getChildFile ("look_and_feel_window.png");
    // A FileOutputStream appends to an existing file, so an old picture must be removed first.
    file.deleteFile();

    {
        // The block closes the stream, so the whole picture is written before it is read back.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (snapshot, out));
    }

    const auto decoded = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (decoded.isValid()) << file.getFullPathName();
    EXPECT_EQ (decoded.getBounds(), snapshot.getBounds());
    // The content alone is 420 by 230, so a larger picture shows that the frame was captured too.
    EXPECT_GT (decoded.getWidth(), 420);
    EXPECT_GT (decoded.getHeight(), 230);

    EXPECT_EQ (decoded.getPixelAt (emptySpot.x, emptySpot.y).getARGB(), SvColours::dialogBg.getARGB());
    EXPECT_EQ (decoded.getPixelAt (titleBar.getX() + 5, titleBar.getCentreY()).getARGB(),
               SvColours::navigationToolbarBg.getARGB());
}
