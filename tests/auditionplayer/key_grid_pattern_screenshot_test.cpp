// A picture of the pitch, pattern and grid toolbars side by side as the header shows them,
// written to the test output folder for a person to look at; the test checks what it must show.

#include <common/sv_test_support.h>

#include <auditionplayer/sv_grid_toolbar.h>
#include <auditionplayer/sv_key_toolbar.h>
#include <auditionplayer/sv_pattern_toolbar.h>
#include <editor/editor_session.h>
#include <editor/editor_track.h>
#include <foundation/sv_message_manager.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

TEST (KeyGridPatternScreenshot, PitchPatternAndGridToolbars)
{
    const auto savedForeground = SvColours::editorToolbarFg;
    SvColours::editorToolbarFg = juce::Colour (0xff272b2d);

    svtest::TempFolder folder;
    zel::AppOptions options (folder / "app_options.xml");
    juce::UndoManager undoManager;
    SimpleMessageManager bus;
    AppServices services;
    services.undoManager = &undoManager;
    services.messageBus = &bus;
    services.options = &options;

    {
        EditorSession session (services);
        auto& track = *session.getTrack (0);
        // Transposing an unlocked session moves its key along, so the key comes last.
        track.setTranspose (5.0, false);
        session.setKey (2);
        session.setMode (1);
        track.setKeyLock (true, false);

        juce::Component row;
        AuditionKeyToolbar key (&session, &track);
        AuditionPatternToolbar pattern (
            &track, nullptr, std::make_unique<PresetFolder> (folder / "user", juce::File(), "editorpreset", true));
        BeatBarRulerModel model;
        LoopEditorGridSettings settings;
        model.selectDivision (4);
        AuditionGridToolbar grid (model, settings);
        grid.getMenuButton().setModifierSource ([] { return juce::ModifierKeys(); });

        row.addAndMakeVisible (key);
        row.addAndMakeVisible (pattern);
        row.addAndMakeVisible (grid);
        row.setBounds (0, 0, 460, 44);
        key.setBounds (0, 0, 200, 44);
        pattern.setBounds (200, 0, 200, 44);
        grid.setBounds (400, 0, 60, 44);
        svtest::deliverPendingMessages();

        EXPECT_EQ (key.getKeyButton().getButtonText(), "D");
        EXPECT_EQ (key.getModeButton().getButtonText(), "Minor");
        EXPECT_EQ (grid.getMenuButton().getButtonText(), "1/16");
        EXPECT_TRUE (key.getLockButton().getToggleState());
        EXPECT_EQ (key.getTransposeBox().getValue(), track.getTranspose());

        const auto shot = row.createComponentSnapshot (row.getLocalBounds(), true, 1.0f);
        const auto outputFolder = svtest::getTestOutputFolder();
        ASSERT_TRUE (outputFolder.createDirectory());
        const auto file = outputFolder.getChildFile ("key_grid_pattern_toolbars.png");
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
        }

        const auto written = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (written.isValid());

        const auto near = [&] (int x, int y, juce::Colour colour)
        { return imagecheck::coloursAreClose (written.getPixelAt (x, y), colour, 3); };
        const auto ink = [&] (juce::Rectangle<int> area, juce::Colour colour)
        {
            return imagecheck::countPixels (written.getClippedImage (area), [colour] (juce::Colour p)
                                            { return imagecheck::coloursAreClose (p, colour, 40); });
        };
        const auto dark = [&] (juce::Rectangle<int> area)
        {
            return imagecheck::countPixels (written.getClippedImage (area),
                                            [] (juce::Colour p) { return p.getPerceivedBrightness() < 0.4f; });
        };

        // The border lines: between the rows, the 1-pixel gaps of the pitch row, each right edge.
        EXPECT_TRUE (near (20, 21, SvColours::editorToolbarBorders));
        EXPECT_TRUE (near (40, 30, SvColours::editorToolbarBorders));
        EXPECT_TRUE (near (101, 30, SvColours::editorToolbarBorders));
        EXPECT_TRUE (near (142, 30, SvColours::editorToolbarBorders));
        EXPECT_TRUE (near (199, 10, SvColours::editorToolbarBorders));
        EXPECT_TRUE (near (399, 10, SvColours::editorToolbarBorders));
        EXPECT_TRUE (near (459, 10, SvColours::editorToolbarBorders));

        // Titles in the title colour; "+5" in the box colour; LOCK with its toggle bar; the
        // texts of KEY, MODE, RESET, the pattern and the grid in the foreground.
        EXPECT_GT (ink ({0, 0, 199, 21}, SvColours::editorToolbarWidgetTitleLabel), 10);
        EXPECT_GT (ink ({200, 0, 100, 21}, SvColours::editorToolbarWidgetTitleLabel), 10);
        EXPECT_GT (ink ({400, 0, 59, 21}, SvColours::editorToolbarWidgetTitleLabel), 10);
        EXPECT_GT (ink ({0, 22, 40, 22}, SvColours::editorBpmFg), 10);
        EXPECT_GT (dark ({41, 42, 60, 2}), 100); // the 2-pixel bar under LOCK
        EXPECT_GT (dark ({102, 22, 40, 22}), 10);
        EXPECT_GT (dark ({143, 22, 56, 22}), 10);
        EXPECT_GT (dark ({300, 0, 99, 21}), 10);
        EXPECT_GT (dark ({222, 22, 133, 22}), 10);
        EXPECT_GT (dark ({400, 22, 59, 22}), 10);
    }

    SvColours::editorToolbarFg = savedForeground;
    svtest::deliverPendingMessages();
}
