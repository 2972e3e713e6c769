// The install folders tab over a real registry and options store: its eight rows and labels, the
// folders it stores as it is built, reset, typing a folder, its layout and a picture of it.
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <import_formats/sv_content_install_registry.h>
#include <preferences/sv_preferences_install_locations_tab.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

namespace installtabtest
{
// Gives each test an options store and a registry of its own, with the files inside a temporary
// folder, so what one test stores cannot reach the next. The static helpers reach the tab's rows
// and their inner controls by walking the component tree.
class InstallLocationsTabTest : public ::testing::Test
{
protected:
    // Members are built in this order: documents and options take paths inside temp, and registry
    // takes options and documents. Moving temp or options below their users would hand over
    // members that are not built yet. Destruction runs the other way, so the folder goes last.
    svtest::TempFolder temp;
    juce::File documents = temp / "Documents";
    zel::AppOptions options{temp / "app_options.xml"};
    ContentInstallRegistry registry{options, documents};

    // Sizes the tab so that its rows are laid out, then lets posted changes arrive, so a test
    // starts from a settled store. The tab works on the fixture's registry and must go before it,
    // which a local variable in the test body ensures.
    std::unique_ptr<SvPreferencesInstallLocationsTab> open()
    {
        auto tab = std::make_unique<SvPreferencesInstallLocationsTab> (registry);
        tab->setSize (760, 420);
        svtest::deliverPendingMessages(); // the rows' folder boxes tell their folders
        return tab;
    }

    // The index is the row's position in the order that collect() finds them. The panel is walked
    // again at each call, so no list of rows is kept between calls.
    static FilenamePropertyComponent& row (SvPreferencesInstallLocationsTab& tab, int index)
    {
        auto* found = dynamic_cast<FilenamePropertyComponent*> (rows (tab)[index]);
        EXPECT_NE (found, nullptr);
        return *found;
    }

    static juce::Array<juce::Component*> rows (SvPreferencesInstallLocationsTab& tab)
    {
        juce::Array<juce::Component*> found;
        collect (tab.getPanel(), found);
        return found;
    }

    // Walks depth first in child order. A property row is added and not searched further, while
    // other components are passed through, so rows nested in sections are found too.
    static void collect (juce::Component& parent, juce::Array<juce::Component*>& found)
    {
        for (auto* child : parent.getChildren())
        {
            if (dynamic_cast<FilenamePropertyComponent*> (child) != nullptr)
                found.add (child);
            else
                collect (*child, found);
        }
    }

    // The box is an inner child of JUCE's FilenameComponent, so it is looked up by type among the
    // direct children. With a reference to return there is no null for "not found", hence the
    // exception, which gtest reports as a failed test.
    static juce::ComboBox& folderBox (FilenamePropertyComponent& r)
    {
        for (auto* child : r.getFilenameComponent().getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                return *box;

        throw std::runtime_error ("no folder box");
    }

    static juce::Button& browseButton (FilenamePropertyComponent& r)
    {
        for (auto* child : r.getFilenameComponent().getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                return *button;

        throw std::runtime_error ("no browse button");
    }
};
} // namespace installtabtest

using namespace installtabtest;

//==============================================================================
TEST_F (InstallLocationsTabTest, EightRowsInTableOrderAndEveryFolderStoredNormalised)
{
    // Nothing may be stored before the tab exists; otherwise the values found after open() would
    // not show that building the tab stored them.
    for (int i = 0; i < registry.getNumItems(); ++i)
        ASSERT_TRUE (options.getValue (registry.getItem (i).getOptionKey()).isVoid());

    auto tab = open();
    const auto found = rows (*tab);
    // An assertion that ends the test, because the loop below indexes rows 0 to 7.
    ASSERT_EQ (found.size(), 8);

    // The trailing spaces are part of the expected names: the comparison is exact, so trimming
    // them on one side fails.
    const char* labels[] = {"Massive  ", "Massive X  ",    "Serum  ", "Serum LFO Shapes ",
                            "Sylenth  ", "Sylenth Banks ", "Diva  ",  "PhasePlant  "};

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        auto& r = row (*tab, i);
        EXPECT_EQ (r.getName(), labels[i]);
        EXPECT_EQ (r.getPreferredHeight(), 40);

        // juce::File drops a trailing separator, so a default of "/x/presets/" becomes
        // "/x/presets". The store, the registry item and the row must all hold that form.
        const auto normalised = juce::File (registry.getItem (i).defaultFolder).getFullPathName();
        EXPECT_EQ (options.getValue (registry.getItem (i).getOptionKey()).toString(), normalised);
        EXPECT_EQ (registry.getItem (i).currentFolder, normalised);
        EXPECT_EQ (r.getFilenameComponent().getCurrentFile().getFullPathName(), normalised);
    }

    // Shows that at least one default really ends with a separator, so the comparison in the loop
    // has something to normalise.
    EXPECT_TRUE (registry.getItem (2).defaultFolder.endsWith ("/Sonivault/"));
    EXPECT_FALSE (registry.getItem (2).currentFolder.endsWith ("/"))
        << "stored without its trailing separator";
    EXPECT_EQ (tab->getTitle().getText(), "Preset Installation Folders");
    EXPECT_EQ (row (*tab, 0).getResetButton().getButtonText(), "Reset");
    // Both buttons carry the same text, so the icon code point is what tells them apart. The
    // reference cast throws if the button is of another type.
    EXPECT_EQ (browseButton (row (*tab, 0)).getButtonText(), "Reset");
    EXPECT_EQ (
        dynamic_cast<DefaultInstallationFoldersButton&> (browseButton (row (*tab, 0))).getIconCodePoint(),
        0xf07b);
    EXPECT_EQ (row (*tab, 0).getResetButton().getIconCodePoint(), 0xf0e2);
}

TEST_F (InstallLocationsTabTest, ResetStoresTheDefaultAndRefreshesEveryRow)
{
    auto tab = open();
    const auto chosen = (temp / "my shapes").getFullPathName();

    // Changed behind the tab's back: the rows show it only once they refresh.
    registry.setInstallFolder (3, chosen);
    registry.setInstallFolder (6, (temp / "diva").getFullPathName());
    // Proves that the row has not yet followed the registry, so its later change can be put down
    // to the reset.
    EXPECT_NE (row (*tab, 6).getFilenameComponent().getCurrentFile().getFullPathName(),
               (temp / "diva").getFullPathName());

    // triggerClick() posts the click instead of running it, so nothing is reset until the messages
    // are delivered.
    row (*tab, 3).getResetButton().triggerClick();
    svtest::deliverPendingMessages();

    const auto shapesDefault = juce::File (registry.getItem (3).defaultFolder).getFullPathName();
    EXPECT_EQ (options.getValue ("Serum.LFOShapes").toString(), shapesDefault);
    EXPECT_EQ (row (*tab, 3).getFilenameComponent().getCurrentFile().getFullPathName(), shapesDefault);
    // Row 6 was not clicked. It now shows the folder set behind its back, and that folder was not
    // itself reset to a default.
    EXPECT_EQ (row (*tab, 6).getFilenameComponent().getCurrentFile().getFullPathName(),
               (temp / "diva").getFullPathName())
        << "every row refreshed";
}

TEST_F (InstallLocationsTabTest, ATypedFolderIsStoredAndAnEmptyOneIsTheWorkingFolder)
{
    auto tab = open();

    // An absolute path is kept, and the other two are resolved against the working directory: from
    // "/work", an empty text gives "/work" and "relative/presets" gives "/work/relative/presets".
    const struct
    {
        juce::String typed;
        juce::String expected;
    } cases[] = {
        {(temp / "typed").getFullPathName(), (temp / "typed").getFullPathName()},
        {"", juce::File::getCurrentWorkingDirectory().getFullPathName()},
        {"relative/presets",
         juce::File::getCurrentWorkingDirectory().getChildFile ("relative/presets").getFullPathName()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The box reacts within setText(), but FilenameComponent tells its listeners through a
        // posted message, so the store is read only after delivery.
        folderBox (row (*tab, 4)).setText (c.typed, juce::sendNotificationSync);
        svtest::deliverPendingMessages();
        EXPECT_EQ (options.getValue ("Sylenth.").toString(), c.expected);
        EXPECT_EQ (registry.getItem (4).currentFolder, c.expected);
        EXPECT_FALSE ((temp / "typed").exists()) << "a chosen folder is not made here";
    }
}

TEST_F (InstallLocationsTabTest, LayoutOfTheTabAndItsRows)
{
    auto tab = open();
    // With a margin of 20 on each side, 760 leaves a width of 720. The title takes 30 from the
    // top, and the panel has the rest: 420 - 20 - 50 = 350.
    EXPECT_EQ (tab->getTitle().getBounds(), juce::Rectangle<int> (20, 20, 720, 30));
    EXPECT_EQ (tab->getPanel().getBounds(), juce::Rectangle<int> (20, 50, 720, 350));

    auto& r = row (*tab, 0);
    const auto rowWidth = r.getWidth();
    auto* content = r.getResetButton().getParentComponent();
    // The content starts at 130 and stops one pixel short of the right edge, hence 131. Of the
    // row's 40 pixels it leaves one above and two below.
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (130, 1, rowWidth - 131, 37));
    const auto cw = content->getWidth();
    // The button takes the last 40 pixels and the folder component ends 10 before it, which gives
    // cw - 50. The folder component divides its own width between box and browse button in the
    // same way.
    EXPECT_EQ (r.getResetButton().getBounds(), juce::Rectangle<int> (cw - 40, 0, 40, 30));
    EXPECT_EQ (r.getFilenameComponent().getBounds(), juce::Rectangle<int> (0, 0, cw - 50, 30));

    const auto fw = r.getFilenameComponent().getWidth();
    EXPECT_EQ (browseButton (r).getBounds(), juce::Rectangle<int> (fw - 40, 0, 40, 30));
    EXPECT_EQ (folderBox (r).getBounds(), juce::Rectangle<int> (0, 0, fw - 50, 30));

    // At height 40 the two margins use up everything; at 10 and 0 the remainder would be negative
    // and must be held at zero.
    for (auto height : {40, 10, 0})
    {
        tab->setSize (300, height);
        EXPECT_EQ (tab->getTitle().getHeight(), 0) << height;
        EXPECT_EQ (tab->getPanel().getHeight(), 0) << height;
    }

    // The width 30 - 40 is held at 0. The height leaves 55 - 40 = 15, less than the title's usual
    // 30, so the title takes it all and the panel starts at 35 with no height.
    tab->setSize (30, 55);
    EXPECT_EQ (tab->getTitle().getBounds(), juce::Rectangle<int> (20, 20, 0, 15));
    EXPECT_EQ (tab->getPanel().getBounds(), juce::Rectangle<int> (20, 35, 0, 0));
}

TEST_F (InstallLocationsTabTest, PictureOfTheEightRows)
{
    auto tab = open();
    const auto image = tab->createComponentSnapshot (tab->getLocalBounds());

    // The tab draws over the preferences window's background, as it does in the window.
    juce::Image picture (juce::Image::ARGB, tab->getWidth(), tab->getHeight(), true);
    {
        // The block ends the Graphics before the picture is encoded further down.
        juce::Graphics g (picture);
        g.fillAll (SvColours::preferencesBg);
        g.drawImageAt (image, 0, 0);
    }

    // Every row's reset button shows its white glyph on the box colour.
    auto& reset = row (*tab, 7).getResetButton();
    // Maps the button's rectangle into the tab's coordinates, which are also the pixel coordinates
    // of the snapshot.
    const auto area = tab->getLocalArea (&reset, reset.getLocalBounds());
    auto whitePixels = 0;

    // Counts in the snapshot of the tab alone, so the background painted into the saved picture
    // plays no part.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            whitePixels += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;

    EXPECT_GT (whitePixels, 20);

    const auto folder = svtest::getTestOutputFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("install_locations_tab.png");
    // FileOutputStream appends to an existing file, so a picture from an earlier run has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
}
