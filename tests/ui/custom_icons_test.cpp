#include "image_checks.h"

#include <common/sv_test_support.h>
#include <foundation/z_crash_submitter.h>
#include <ui/sv_custom_icons.h>

#include <cstdlib>
#include <memory>

// The icons of the shared instance come from the test run's asset folder, which is empty: its
// names are registered regardless, but its drawables are all missing. The drawing tests
// therefore load a private instance from the repository's assets.

namespace
{
juce::File getRepositoryAssets()
{
    return svtest::getRepositoryAssetsFolder();
}

juce::Image renderDrawable (const juce::Drawable& drawable)
{
    auto image = imagecheck::makeClearImage (48, 48);
    juce::Graphics g (image);
    drawable.drawWithin (g, {0.0f, 0.0f, 48.0f, 48.0f}, juce::RectanglePlacement::centred, 1.0f);
    return image;
}

juce::Image renderIcon (const SvCustomIcons& icons, int iconId, juce::Rectangle<float> area,
                        const juce::Colour* colour, int width = 48, int height = 48)
{
    auto image = imagecheck::makeClearImage (width, height);
    juce::Graphics g (image);
    icons.drawIcon (g, iconId, area, colour);
    return image;
}

/** The lines of an app.log whose message is an icon warning. */
juce::StringArray getIconWarnings (const juce::File& appLog)
{
    juce::StringArray warnings;

    for (const auto& line : svtest::readLines (appLog))
        if (line.contains ("could not load icon"))
            warnings.add (line);

    return warnings;
}
} // namespace

//==============================================================================
/** Loads the shipped icons once for all its tests. */
class IconRegistry : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shipped = std::make_unique<SvCustomIcons> (getRepositoryAssets()); }

    // Before the JUCE shutdown: an instance still alive then would be deleted by it, as every
    // juce::DeletedAtShutdown is, and again by its owner.
    static void TearDownTestSuite() { shipped.reset(); }

    static const SvCustomIcons& getShippedIcons() { return *shipped; }

private:
    static inline std::unique_ptr<SvCustomIcons> shipped;
};

TEST_F (IconRegistry, RegistersEveryIdentifierFromMinus999ToMinus880OnceAndShipsAFileForEach)
{
    ASSERT_TRUE (getRepositoryAssets().isDirectory());
    const auto& icons = getShippedIcons();

    juce::Array<int> expected;

    for (int id = -999; id <= -880; ++id)
        expected.add (id);

    EXPECT_EQ (icons.getIconIds(), expected);

    for (int id = -999; id <= -880; ++id)
    {
        SCOPED_TRACE (id);
        const auto drawable = icons.getDrawable (id);
        ASSERT_NE (drawable, nullptr);
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());
    }

    for (int id : {-1000, -879, 0, 1})
        EXPECT_EQ (icons.getDrawable (id), nullptr) << id;
}

TEST_F (IconRegistry, NamesIgnoreCaseAndTheLastRegistrationWins)
{
    const struct
    {
        const char* name;
        int expected;
    } cases[] = {
        {"cloudOutline", -988},
        {"cloudoutline", -988},
        {"CLOUDOUTLINE", -988},
        {"CloudOUTline", -988},
        {"cloud", -965}, // registered in "icons" (-989), then in "icons_v5"
        {"Cloud", -965},
        {"arrow_left", -973},
        {"arrow_right", -972},
        {"detach", -963},
        {"disk", -962},
        {"randomize", -933},
        {"user", -926},
        {"jh_ying", -916}, // twice in "icons_v5": -919, then -916
        {"arrow_big_down", -999},
        {"tick-black", -892},
        {"help-toolbar-icon", -977},
        {"save", -901},
        {"elektron", -880},
        {"sonic_coloured", -930},
        {"unknown", 0},
        {"", 0},
        {"cloud.svg", 0},
        {"icons/cloud", 0},
        {" cloud", 0},
    };

    const auto* shared = SvCustomIcons::getInstance();
    ASSERT_NE (shared, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (getShippedIcons().findIconId (c.name), c.expected);

        // The shared instance's files are all missing here, yet its names are registered.
        EXPECT_EQ (SvCustomIcons::getIconIdForName (c.name), c.expected);
        EXPECT_EQ (shared->findIconId (c.name), c.expected);
    }
}

TEST_F (IconRegistry, EveryRegistrationKeepsItsOwnFile)
{
    const struct
    {
        int iconId;
        const char* folder;
        const char* name;
    } cases[] = {
        {-989, "icons", "cloud"}, // the name "cloud" now maps to -965, but -989 keeps its icon
        {-965, "icons_v5", "cloud"},    {-997, "icons", "arrow_left"},   {-973, "icons_v5", "arrow_left"},
        {-888, "icons", "user"},        {-926, "icons_v5", "user"},      {-919, "icons_v5", "jh_ying"},
        {-916, "icons_v5", "jh_ying"},  {-988, "icons", "cloudOutline"}, {-999, "icons", "arrow_big_down"},
        {-880, "icons_v5", "elektron"},
    };

    const auto& icons = getShippedIcons();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.iconId);
        const auto file =
            getRepositoryAssets().getChildFile (c.folder).getChildFile (juce::String (c.name) + ".svg");
        EXPECT_EQ (icons.getIconFile (c.name, juce::String (c.folder) == "icons_v5" ? 1 : 0), file);

        const auto fromFile = juce::Drawable::createFromImageFile (file);
        const auto stored = icons.getDrawable (c.iconId);
        ASSERT_NE (fromFile, nullptr);
        ASSERT_NE (stored, nullptr);
        EXPECT_TRUE (imagecheck::imagesAreEqual (renderDrawable (*stored), renderDrawable (*fromFile)));
    }

    // The two clouds differ, so the comparison above can tell them apart.
    EXPECT_FALSE (imagecheck::imagesAreEqual (renderDrawable (*icons.getDrawable (-989)),
                                              renderDrawable (*icons.getDrawable (-965))));
}

//==============================================================================
class IconRegistryWithBrokenFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto* folder : {"icons", "icons_v5"})
            ASSERT_TRUE (getRepositoryAssets().getChildFile (folder).copyDirectoryTo (assets / folder));

        ASSERT_TRUE ((assets / "icons/save.svg").deleteFile());
        ASSERT_TRUE ((assets / "icons_v5/pitch.svg").replaceWithText ("not a picture"));
    }

    svtest::TempFolder assets, data;
};

TEST_F (IconRegistryWithBrokenFiles, EachBrokenFileLogsOneWarningWithItsPathAndTheRestLoad)
{
    std::unique_ptr<SvCustomIcons> icons;

    {
        SvAnalyticsManager manager (data.get(), "Sonivault");
        icons = std::make_unique<SvCustomIcons> (assets.get());
    } // the manager writes every queued record before it goes

    const auto warnings = getIconWarnings (data / "app.log");
    ASSERT_EQ (warnings.size(), 2) << warnings.joinIntoString ("\n");

    const juce::String expected[] = {
        "criticality=WARNING;; ",
        "message=could not load icon;; additional_data=" + (assets / "icons/save.svg").getFullPathName(),
        "message=could not load icon;; additional_data=" + (assets / "icons_v5/pitch.svg").getFullPathName(),
    };

    for (const auto& warning : warnings)
        EXPECT_TRUE (warning.contains (expected[0])) << warning;

    EXPECT_TRUE (warnings[0].endsWith (expected[1])) << warnings[0];
    EXPECT_TRUE (warnings[1].endsWith (expected[2])) << warnings[1];

    for (int id = -999; id <= -880; ++id)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (icons->getDrawable (id) == nullptr, id == -901 || id == -936);
    }

    // A broken icon keeps its name and draws nothing.
    EXPECT_EQ (icons->findIconId ("save"), -901);
    EXPECT_EQ (icons->findIconId ("pitch"), -936);
    const auto red = juce::Colours::red;
    EXPECT_TRUE (imagecheck::isBlank (renderIcon (*icons, -901, {0.0f, 0.0f, 48.0f, 48.0f}, &red)));
}

TEST_F (IconRegistry, AnEmptyAssetFolderLeavesEveryIconUndrawableButNamed)
{
    svtest::TempFolder emptyAssets, data;
    std::unique_ptr<SvCustomIcons> icons;

    {
        SvAnalyticsManager manager (data.get(), "Sonivault");
        icons = std::make_unique<SvCustomIcons> (emptyAssets.get());
    }

    EXPECT_EQ (getIconWarnings (data / "app.log").size(), 120);
    EXPECT_EQ (icons->getIconIds().size(), 120);
    EXPECT_EQ (icons->getDrawable (-908), nullptr);
    EXPECT_EQ (icons->findIconId ("play"), -908);
}

//==============================================================================
TEST_F (IconRegistry, DrawIconFitsTheIconsCanvasCentredInTheArea)
{
    const auto& icons = getShippedIcons();
    const juce::Rectangle<float> area (30.0f, 4.0f, 40.0f, 20.0f);
    const juce::Rectangle<int> square (40, 4, 20, 20); // the 24 x 24 canvas, fitted and centred
    const auto black = juce::Colours::black;

    for (int id = -999; id <= -880; ++id)
    {
        SCOPED_TRACE (id);
        const auto ink = imagecheck::getInkBounds (renderIcon (icons, id, area, &black, 100, 28));
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_TRUE (square.contains (ink)) << ink.toString();
    }

    // Two dots drawn in the middle of the same canvas, one of radius 8, one of radius 3: each
    // keeps its size rather than both being blown up to the area.
    auto inkOf = [&] (const char* name)
    { return imagecheck::getInkBounds (renderIcon (icons, icons.findIconId (name), area, &black, 100, 28)); };

    const auto big = inkOf ("point_bg");
    const auto small = inkOf ("point_text");

    EXPECT_NEAR (big.getWidth(), 16.0 * 20.0 / 24.0, 1.5);
    EXPECT_NEAR (small.getWidth(), 6.0 * 20.0 / 24.0, 1.5);

    for (const auto& dot : {big, small})
    {
        EXPECT_NEAR (dot.toFloat().getCentreX(), area.getCentreX(), 0.6f) << dot.toString();
        EXPECT_NEAR (dot.toFloat().getCentreY(), area.getCentreY(), 0.6f) << dot.toString();
    }
}

TEST_F (IconRegistry, DrawIconReplacesBlackByTheColour)
{
    const auto& icons = getShippedIcons();
    const juce::Colour colours[] = {juce::Colour (0xff3080c0), juce::Colour (0xffd3d3d3),
                                    juce::Colour (0xfff0f0f0)};

    // Filled and outlined icons from both folders.
    for (int id : {-908, -909, -991, -953, -950, -916, -881, -927})
    {
        SCOPED_TRACE (id);

        for (const auto& colour : colours)
        {
            SCOPED_TRACE (colour.toDisplayString (true));
            const auto image = renderIcon (icons, id, {0.0f, 0.0f, 48.0f, 48.0f}, &colour);

            EXPECT_GT (imagecheck::countPixels (image, [&] (juce::Colour p) { return p == colour; }), 20);

            // Overlapping shapes may round a step off where their edges meet; black would be far off.
            EXPECT_EQ (imagecheck::countPixels (
                           image, [&] (juce::Colour p)
                           { return p.isOpaque() && !imagecheck::coloursAreClose (p, colour, 2); }),
                       0);
        }
    }
}

TEST_F (IconRegistry, DrawIconLeavesTheStoredIconBlack)
{
    const auto& icons = getShippedIcons();
    const juce::Rectangle<float> area (0.0f, 0.0f, 48.0f, 48.0f);
    const auto before = renderIcon (icons, -908, area, nullptr);

    const auto red = juce::Colours::red;
    renderIcon (icons, -908, area, &red);

    const auto after = renderIcon (icons, -908, area, nullptr);
    EXPECT_TRUE (imagecheck::imagesAreEqual (after, before));
    EXPECT_GT (imagecheck::countPixels (after, [] (juce::Colour p) { return p == juce::Colours::black; }),
               100);
}

TEST_F (IconRegistry, UnknownIdentifiersDrawNothing)
{
    const auto white = juce::Colours::white;

    for (int id : {0, -1, -1000, -879, 42})
        EXPECT_TRUE (imagecheck::isBlank (renderIcon (getShippedIcons(), id, {0, 0, 48, 48}, &white))) << id;
}

//==============================================================================
TEST_F (IconRegistry, TheSharedInstanceIsMadeOnceAndIsGoneForGoodOnceDeleted)
{
    auto* shared = SvCustomIcons::getInstance();
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (SvCustomIcons::getInstance(), shared);

    // A private instance is not the shared one, and taking it down leaves the shared one alone.
    std::make_unique<SvCustomIcons> (svtest::TempFolder().get()).reset();
    EXPECT_EQ (SvCustomIcons::getInstance(), shared);

    // Deleting the shared instance (as the shutdown does) must not let a late caller make a
    // second one; this runs in a child process so that the other tests keep theirs.
    EXPECT_EXIT (
        {
            delete SvCustomIcons::getInstance();
            const bool gone =
                SvCustomIcons::getInstance() == nullptr && SvCustomIcons::getIconIdForName ("cloud") == 0;
            std::_Exit (gone ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");

    EXPECT_EQ (SvCustomIcons::getInstance(), shared);
}
