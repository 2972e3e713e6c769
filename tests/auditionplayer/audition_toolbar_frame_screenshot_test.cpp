// Pictures of the strip of audition toolbars in the compact and the multi-track view at three
// widths, of the overflow toolbar and of the tools panel, written to the test output folder for
// a person to look at; the checks say what each picture must show.

#include "audition_player_fixture.h"

#include <auditionplayer/sv_audition_toolbar_frame.h>
#include <auditionplayer/sv_grid_toolbar.h>
#include <auditionplayer/sv_key_toolbar.h>
#include <auditionplayer/sv_pattern_toolbar.h>
#include <auditionplayer/sv_tools_menu.h>

#include <common/sv_test_support.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_colour_scheme_loading.h>

#include <gtest/gtest.h>

namespace
{
class AuditionToolbarFrameScreenshot : public auditionplayertest::AuditionPlayerFixture
{
protected:
    void SetUp() override
    {
        // The pictures show the colours the application starts with: its default scheme file.
        for (const auto& entry : Sv::getColourSchemeEntries())
            savedColours.push_back (*entry.colour);

        ASSERT_TRUE (applyScheme ("Dark.xml"));
        MixSessionFixture::SetUp();
        session.reset();
        auto context = makePlayerContext();
        context.commandManager = &harness.commandManager;
        player = std::make_unique<AuditionPlayer> (context, harness.stack);
        strip = dynamic_cast<AuditionPlayerToolbar*> (player->getToolbar());
        ASSERT_NE (strip, nullptr);
    }

    void TearDown() override
    {
        player.reset();
        MixSessionFixture::TearDown();

        const auto& entries = Sv::getColourSchemeEntries();

        for (size_t i = 0; i < savedColours.size() && i < entries.size(); ++i)
            *entries[i].colour = savedColours[i];
    }

    static bool applyScheme (const char* fileName)
    {
        return applyColourSchemeFile (
            svtest::getRepositoryAssetsFolder().getChildFile ("views/schemes7").getChildFile (fileName));
    }

    /** The pixels of a child's area in the picture of the strip that stand out from the toolbar
        background: the ink of its text.
    */
    int countInk (const juce::Image& shot, juce::Component& child)
    {
        const auto area = strip->getLocalArea (&child, child.getLocalBounds()).reduced (2);
        const auto background = SvColours::editorToolbarBg.getPerceivedBrightness();
        return imagecheck::countPixels (shot.getClippedImage (area), [background] (juce::Colour p)
                                        { return std::abs (p.getPerceivedBrightness() - background) > 0.15f; });
    }

    juce::Image save (juce::Component& component, const juce::String& name)
    {
        const auto shot = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        const auto folder = svtest::getTestOutputFolder();
        EXPECT_TRUE (folder.createDirectory());
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
        return shot;
    }

    std::unique_ptr<AuditionPlayer> player;
    AuditionPlayerToolbar* strip = nullptr;
    std::vector<juce::Colour> savedColours;
};
} // namespace

TEST_F (AuditionToolbarFrameScreenshot, TheStripInBothViewsAtThreeWidths)
{
    const auto border = SvColours::editorToolbarBorders;

    for (const auto compact : {true, false})
    {
        for (const auto width : {900, 768, 500})
        {
            SCOPED_TRACE (testing::Message() << width << (compact ? " compact" : " multi-track"));
            strip->setCompact (compact);
            strip->setBounds (0, 0, width, 44);
            const auto shot = save (*strip, "audition_toolbar_strip_" + juce::String (compact ? "compact_" : "multi_")
                                                + juce::String (width) + ".png");

            // Every toolbar in the strip shows its dark border at its right edge.
            for (int i = 0; i < strip->getNumChildComponents(); ++i)
            {
                auto* child = strip->getChildComponent (i);

                if (child == &strip->getMoreButton())
                    continue;

                EXPECT_TRUE (imagecheck::coloursAreClose (shot.getPixelAt (child->getRight() - 1, 30), border, 3));
            }

            // The margin left of the row is the strip's background.
            EXPECT_TRUE (imagecheck::coloursAreClose (shot.getPixelAt (2, 20), SvColours::editorToolbarBg, 3));
            EXPECT_EQ (strip->getMoreButton().isVisible(), !compact && width < 769);
        }
    }

    // The overflow toolbar at 500: pattern, grid, zoom, tools and effects.
    auto& overflow = strip->getOverflowToolbar();
    ASSERT_EQ (overflow.getNumChildComponents(), 5);
    const auto shot = save (overflow, "audition_toolbar_overflow.png");
    EXPECT_EQ (shot.getWidth(), 446);
    EXPECT_EQ (shot.getHeight(), 52) << "the 8-pixel gap above the toolbars and their whole height";
    EXPECT_TRUE (imagecheck::coloursAreClose (shot.getPixelAt (2, 4), SvColours::editorToolbarBg, 3));
    EXPECT_TRUE (imagecheck::coloursAreClose (shot.getPixelAt (6 + 199, 30), border, 3));
}

TEST_F (AuditionToolbarFrameScreenshot, ToolbarTextsStandOutInBothShippedSchemes)
{
    strip->setCompact (false);

    for (const auto* scheme : {"Dark.xml", "Light.xml"})
    {
        SCOPED_TRACE (scheme);
        ASSERT_TRUE (applyScheme (scheme));
        strip->setBounds (0, 0, 900, 44);
        const auto shot = strip->createComponentSnapshot (strip->getLocalBounds(), true, 1.0f);

        // The texts in the toolbar foreground colour: "LOCK", "RESET" and the grid's "AUTO".
        EXPECT_GT (countInk (shot, strip->getKeyToolbar().getLockButton()), 20) << "LOCK";
        EXPECT_GT (countInk (shot, strip->getPatternToolbar().getResetButton()), 20) << "RESET";
        EXPECT_GT (countInk (shot, strip->getGridToolbar().getMenuButton()), 20) << "AUTO";
    }
}

TEST_F (AuditionToolbarFrameScreenshot, TheToolsPanel)
{
    // The loop editor answers the tool commands, so the buttons read its ticks.
    harness.commandManager.setFirstCommandTarget (&player->getLoopEditor());
    harness.commandManager.commandStatusChanged();
    svtest::deliverPendingMessages();

    auto& panel = strip->getToolsMenu().getPanel();
    panel.setSize (AuditionToolsMenu::panelWidth, AuditionToolsMenu::panelHeight);
    const auto shot = save (panel, "audition_tools_panel.png");

    // The current tool (the pointer) in the action colour, the others on the dialog colour.
    EXPECT_TRUE (imagecheck::coloursAreClose (shot.getPixelAt (24, 54), SvColours::dialogButtonActionBg, 3));
    EXPECT_FALSE (imagecheck::coloursAreClose (shot.getPixelAt (96, 54), SvColours::dialogButtonActionBg, 30));
    EXPECT_GT (imagecheck::countPixels (shot.getClippedImage ({20, 120, 500, 40}),
                                        [] (juce::Colour p) { return p.getPerceivedBrightness() > 0.6f; }),
               30)
        << "the help text \"Select a new tool\"";
    harness.commandManager.setFirstCommandTarget (nullptr);
}
