// The two option rows that choose a place on disk: the library folder (asked first, checked,
// created, written) and the default user-content image (checked, copied into the account
// folder, written; cleared without deleting the copy). Pictures of the option pages and the
// image row.
#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <preferences/sv_advanced_app_options.h>
#include <preferences/sv_app_configuration_options.h>
#include <preferences/sv_library_folder_rows.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_preferences_laf.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
namespace Keys = SettingsKeys;

/** A PNG image of one colour. */
juce::MemoryBlock pngBytes()
{
    // Encoded in memory, so a test can write the same valid bytes under fitting and unfitting file
    // names.
    juce::Image image (juce::Image::RGB, 8, 8, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Runs the two rows without real dialogs: the environment's functions answer from members that a
// test sets beforehand, and notices are recorded instead of shown.
class LocationRowsTest : public ::testing::Test
{
protected:
    // The functions that capture this read the members when they are called, so a test can change
    // overlaps or nextChoice after its row has been built. A fatal failure here keeps the test
    // body from running.
    void SetUp() override
    {
        environment.isAltDown = [] { return false; };
        environment.getDisplaysUserArea = [] { return juce::Rectangle<int> (0, 0, 1920, 1080); };
        environment.hasBetaFeatures = [] { return false; };
        // A path with no entry gives 0, because operator[] on the map adds a zero. In these tests
        // 0 means no overlap.
        environment.findRootOverlap = [this] (const juce::String& path) { return overlaps[path]; };
        // The callback runs before the chooser returns, so the outcome of a click can be checked
        // on the next line. An empty nextChoice plays a cancelled chooser.
        environment.chooseFolder = [this] (const juce::String&, const juce::File&, auto onChosen) { onChosen (nextChoice); };
        environment.chooseFile = [this] (const juce::String&, const juce::File&, const juce::String&, auto onChosen)
        { onChosen (nextChoice); };
        environment.getAccountFolder = [this] { return account; };
        ASSERT_TRUE (account.createDirectory().wasOk());
    }

    /** The error texts shown to the user since the last call. */
    juce::StringArray shownErrors()
    {
        // Posted notices must arrive first, or an error would be counted against the next case.
        svtest::deliverPendingMessages();
        juce::StringArray texts;

        // Notices with another title, such as the library question, are not errors; they are left
        // out here and dropped by the clear below.
        for (const auto& shown : notices.shown)
            if (shown.title == "Message")
                texts.add (shown.message);

        notices.shown.clear();
        return texts;
    }

    svtest::TempFolder folder;
    // Built from folder, so it has to be declared after it.
    juce::File account = folder.get().getChildFile ("account");
    std::map<juce::String, int> overlaps;
    juce::File nextChoice;
    SystemContext services;
    PreferencesPageEnvironment environment;
    svtest::RecordingNotify notices;
};
} // namespace

TEST_F (LocationRowsTest, TheLibraryFolderIsCheckedCreatedAndWritten)
{
    // Set before the row is built, because the button text is expected to show the stored folder
    // from the start.
    const svtest::ScopedAppOption library (Keys::libraryLocation, folder.get().getChildFile ("old library").getFullPathName());
    LibraryButtonClickedProperty row (services, environment);
    EXPECT_EQ (row.getButtonText(), folder.get().getChildFile ("old library").getFullPathName());

    // Used twice: as a choice that is refused for being a file, and as a parent in which no folder
    // can be made.
    const auto plainFile = folder.get().getChildFile ("plain file");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    const auto root = folder.get().getChildFile ("my sounds");

    // The cases share one row and one store and depend on their order: "the same folder again"
    // needs the folder made by the case before it. The overlap codes 1, 2 and 3 must all be
    // refused with the same text.
    const struct
    {
        const char* what;
        juce::File chosen;
        int overlap;
        bool written;
        juce::String error;
    } cases[] = {
        {"a file", plainFile, 0, false, "That location already exists and is a file.  The library must be a folder."},
        {"a user-content root", root, 1, false, "This folder cannot overalap a User Content folder."},
        {"inside a root", root.getChildFile ("drums"), 2, false, "This folder cannot overalap a User Content folder."},
        {"holding a root", folder.get(), 3, false, "This folder cannot overalap a User Content folder."},
        {"a folder that cannot be made", plainFile.getChildFile ("library"), 0, false, "Could not create the directory: "},
        {"a new folder with its parents", folder.get().getChildFile ("a/b/library"), 0, true, {}},
        {"the same folder again", folder.get().getChildFile ("a/b/library"), 0, true, {}},
    };

    for (const auto& c : cases)
    {
        // Tells the fake overlap check what to answer for this path, so the case does not depend
        // on real user-content folders.
        overlaps[c.chosen.getFullPathName()] = c.overlap;
        // A refused choice must leave this value alone. For the first five cases it is still the
        // "old library" path.
        const auto before = zel::getAppOptions()->getValue (Keys::libraryLocation);
        EXPECT_EQ (row.useChosenFolder (c.chosen), c.written) << c.what;
        EXPECT_EQ (zel::getAppOptions()->getValue (Keys::libraryLocation),
                   c.written ? juce::var (c.chosen.getFullPathName()) : before) << c.what;

        // Exactly one notice is expected for a refusal. Only its beginning is compared, so what
        // follows "Could not create the directory: " is left open.
        const auto errors = shownErrors();

        if (c.error.isEmpty())
        {
            EXPECT_TRUE (errors.isEmpty()) << c.what;
        }
        else
        {
            EXPECT_TRUE (errors.size() == 1 && errors[0].startsWith (c.error)) << c.what << ": " << errors.joinIntoString ("|");
        }
    }

    // The option alone would not show that the folder is on disk. Neither "a" nor "b" existed
    // before, so the parents were made as well.
    EXPECT_TRUE (folder.get().getChildFile ("a/b/library").isDirectory());
    EXPECT_TRUE (folder.get().getChildFile ("old library").getFullPathName().isNotEmpty());
}

TEST_F (LocationRowsTest, TheLibraryQuestionComesFirstAndOnlyOkChooses)
{
    const svtest::ScopedAppOption library (Keys::libraryLocation, folder.get().getFullPathName());
    LibraryButtonClickedProperty row (services, environment);
    // Set before the first click on purpose: if CANCEL were ignored, the option would change to
    // this folder and the check below would fail.
    nextChoice = folder.get().getChildFile ("chosen");

    notices.nextAnswer = false;
    row.buttonClicked();
    // Fatal, because the next lines read the first element.
    ASSERT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ (notices.shown[0].title, "Library folder - important information");
    EXPECT_EQ (notices.shown[0].message, LibraryButtonClickedProperty::helpText);
    EXPECT_EQ (zel::getAppOptions()->getValue (Keys::libraryLocation).toString(), folder.get().getFullPathName())
        << "CANCEL chooses nothing";

    // From here the question is accepted, so the last click below tests the chooser being
    // cancelled and not the question.
    notices.nextAnswer = true;
    row.buttonClicked();
    EXPECT_EQ (zel::getAppOptions()->getValue (Keys::libraryLocation).toString(), nextChoice.getFullPathName());
    EXPECT_EQ (row.getButtonText(), nextChoice.getFullPathName());

    nextChoice = juce::File();
    row.buttonClicked();
    // The expected path is spelled out because nextChoice is empty by now; the option must still
    // hold the folder from the second click.
    EXPECT_EQ (zel::getAppOptions()->getValue (Keys::libraryLocation).toString(),
               folder.get().getChildFile ("chosen").getFullPathName()) << "a cancelled chooser changes nothing";
}

TEST_F (LocationRowsTest, TheDefaultImageIsCheckedCopiedIntoTheAccountFolderAndCleared)
{
    // An empty option stands for no image, which is why the button starts as "Click to select".
    const svtest::ScopedAppOption image (Keys::defaultUcImage, juce::String());
    const auto png = pngBytes();
    // Returns the file, so it uses EXPECT: the fatal gtest assertions need a function that returns
    // void.
    const auto write = [&] (const juce::String& name, const void* data, size_t size)
    {
        const auto file = folder.get().getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (data, size));
        return file;
    };

    const auto picture = write ("cover.png", png.getData(), png.getSize());
    const auto shouting = write ("COVER2.PNG", png.getData(), png.getSize());
    // Valid bytes under a wrong extension; the next file has the right extension and wrong bytes.
    // Both must be refused, so neither the name nor the content is enough alone.
    const auto misnamed = write ("cover.txt", png.getData(), png.getSize());
    // 13 is the length of the text without its terminating zero.
    const auto notAnImage = write ("fake.png", "not a picture", 13);

    UcFolderImageButtonClickedProperty row (services, environment);
    EXPECT_EQ (row.getInner().getButton().getButtonText(), "Click to select");

    // The copy is named "default_image" plus the extension of the chosen file with its case kept:
    // "COVER2.PNG" becomes "default_image.PNG". The last case chooses the copy made by the case
    // before it, so copying a file onto itself must not lose it.
    const struct
    {
        const char* what;
        juce::File chosen;
        juce::String error;
        juce::File copy;
    } cases[] = {
        {"missing", folder.get().getChildFile ("missing.png"), "No such file", {}},
        {"a PNG named .txt", misnamed, "Cannot interpret chosen file as image", {}},
        {"a PNG that is not one", notAnImage, "Cannot interpret chosen file as image", {}},
        {"upper-case extension", shouting, {}, account.getChildFile ("default_image.PNG")},
        {"a PNG", picture, {}, account.getChildFile ("default_image.png")},
        {"the copy itself", account.getChildFile ("default_image.png"), {}, account.getChildFile ("default_image.png")},
    };

    for (const auto& c : cases)
    {
        const auto before = zel::getAppOptions()->getValue (Keys::defaultUcImage).toString();
        EXPECT_EQ (row.useChosenImage (c.chosen), c.error.isEmpty()) << c.what;
        // Comparing the whole list means that a success shows no error and a refusal shows exactly
        // one.
        EXPECT_EQ (shownErrors(), c.error.isEmpty() ? juce::StringArray() : juce::StringArray (c.error)) << c.what;
        EXPECT_EQ (zel::getAppOptions()->getValue (Keys::defaultUcImage).toString(),
                   c.error.isEmpty() ? c.copy.getFullPathName() : before) << c.what;

        if (c.error.isEmpty())
        {
            EXPECT_TRUE (c.copy.existsAsFile()) << c.what;
        }
    }

    row.refresh();
    // The one button has two roles, and its text tells which applies. With an image set, the click
    // further down clears it instead of opening the chooser.
    EXPECT_EQ (row.getInner().getButton().getButtonText(), "Clear");
    EXPECT_TRUE (row.getInner().getThumbnail().isValid());

    // A copy that fails keeps the image the option names, and is logged without being shown.
    if (::geteuid() != 0)
    {
        account.setReadOnly (true);
        EXPECT_FALSE (row.useChosenImage (shouting));
        // Write permission returns right after the attempt, so that the temporary folder can be
        // removed at the end.
        account.setReadOnly (false);
        EXPECT_TRUE (shownErrors().isEmpty());
        EXPECT_EQ (zel::getAppOptions()->getValue (Keys::defaultUcImage).toString(),
                   account.getChildFile ("default_image.png").getFullPathName());
    }

    row.buttonClicked(); // "Clear"
    EXPECT_EQ (zel::getAppOptions()->getValue (Keys::defaultUcImage).toString(), "");
    EXPECT_TRUE (account.getChildFile ("default_image.png").existsAsFile()) << "the copy stays";
    // There is no refresh() before this, so the click itself has to update the text and the
    // thumbnail.
    EXPECT_EQ (row.getInner().getButton().getButtonText(), "Click to select");
    EXPECT_FALSE (row.getInner().getThumbnail().isValid());
}

TEST_F (LocationRowsTest, PicturesOfBothPagesAndTheImageRow)
{
    const auto png = pngBytes();
    const auto picture = account.getChildFile ("default_image.png");
    // The image and the option naming it are in place before the page is built, so the image row
    // has something to show.
    ASSERT_TRUE (picture.replaceWithData (png.getData(), png.getSize()));
    const svtest::ScopedAppOption image (Keys::defaultUcImage, picture.getFullPathName());
    // Fixed values for what the rows show, so the pictures do not depend on what the store held
    // before.
    const svtest::ScopedAppOption library (Keys::libraryLocation, "/home/producer/Sonivault");
    const svtest::ScopedAppOption results (Keys::number_of_store_results_2, 200);
    const svtest::ScopedAppOption zoom (Keys::scaling_factor, 1.0);
    const svtest::ScopedAppOption speed (Keys::analysis_speed, 1);
    const svtest::ScopedAppOption backups (Keys::perform_backups, true);
    const svtest::ScopedAppOption scheme (Keys::colour_scheme_2, "Dark");
    const svtest::ScopedAppOption waveforms (Keys::spectrum_waveforms_2, 1);

    SvPreferencesLAF lookAndFeel (350);
    lookAndFeel.applyPreferencesColours();
    const auto out = svtest::getTestOutputFolder();
    ASSERT_TRUE (out.createDirectory().wasOk());

    // Drawn over the window's background, as the preferences window shows its pages.
    const auto save = [&] (juce::Component& component, const juce::String& name)
    {
        juce::Image sheet (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (sheet);
        g.fillAll (SvColours::preferencesBg);
        g.drawImageAt (component.createComponentSnapshot (component.getLocalBounds()), 0, 0);

        const auto file = out.getChildFile (name);
        // An output stream appends to an existing file, so the old picture is removed first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        // A fatal assertion in the lambda leaves only the lambda, so the remaining pictures are
        // still attempted.
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, stream));
    };

    AppConfigurationOptions options (services, environment);
    options.setLookAndFeel (&lookAndFeel);
    options.setSize (730, 600);
    save (options, "preferences_options_top.png");
    // Puts the end of the list at the bottom edge of the 600 high page: a list 881 high is
    // scrolled to 881 - 600 = 281.
    options.getViewport().setViewPosition (0, options.getViewport().getInner().getHeight() - 600);
    save (options, "preferences_options_scrolled.png");

    AdvancedAppOptions internal (services, environment);
    internal.setLookAndFeel (&lookAndFeel);
    internal.setSize (730, 600);
    save (internal, "preferences_internal_top.png");
    internal.getViewport().setViewPosition (0, internal.getViewport().getInner().getHeight() - 600);
    save (internal, "preferences_internal_scrolled.png");

    // A component does not own its look and feel, so the pages let go of it before it is
    // destroyed.
    options.setLookAndFeel (nullptr);
    internal.setLookAndFeel (nullptr);
}
