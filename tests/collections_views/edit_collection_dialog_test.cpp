// The collection edit dialog: where it opens and what it dims, the ways it closes (each one
// undimming the browser and deleting the window only after the close has returned), what a save
// hands to the collections helper, the field each opening mode focuses, the cover cut from an
// uploaded picture and the files an upload refuses, and pictures of the dialog in its modes.

#include <collections/collections_test_store.h>
#include <common/sv_message_pump.h>
#include <common/sv_recording_status.h>
#include <common/sv_test_support.h>
#include <svsdk/tag_test_helpers.h>
#include <ui/colour_table_guard.h>
#include <ui/image_checks.h>

#include <api/fake_generic_api.h>
#include <api/product_information_database.h>
#include <browser/sv_browser_actions.h>
#include <browser/sv_selection_manager.h>
#include <collections/sv_collection_image_library.h>
#include <collections_views/sv_edit_collection_dialog.h>
#include <database/local_sample_database_schema.h>
#include <help/firststeps/sv_first_steps_model.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <sidebars/properties/sv_tag_selector.h>
#include <store/sv_upload_cover_button.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_drawable_image.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <zlib.h>

namespace editdialogtest
{
// The fixture's SetUp builds a two-level tag tree from these ids: instruments and genres sit under
// the tree root, kick and bass under instruments, house under genres. Tests compare the saved tags
// with the same constants.
const juce::Uuid instruments ("85f12d84-b241-4f11-91fc-12c9f7935440");
const juce::Uuid genres ("cb9aa318-458b-41b7-a733-0688a46bf347");
const juce::Uuid kick ("d1000000-0000-0000-0000-000000000002");
const juce::Uuid bass ("d1000000-0000-0000-0000-000000000004");
const juce::Uuid house ("d1000000-0000-0000-0000-000000000005");

/** Records what the dialog saves; every other operation is not the dialog's. */
class RecordingCollectionsUtils : public CollectionsUtils
{
public:
    // One call's arguments, held by value, so a test can still read them after the dialog has
    // deleted itself.
    struct Saved
    {
        juce::Uuid collection;
        juce::String name, description;
        juce::Array<juce::Uuid> tags;
        juce::String imageName;
        bool userImage;
    };

    void addCloudItemLiteToCollection (const SvCollectionRow&, const std::vector<CloudItemLite>&) override {}
    void addSelectionToCollection (const SvCollectionRow&, bool) override {}
    void addToLastCollection (const std::vector<CloudItemLite>&) override {}
    void addToNewCollection (const std::vector<CloudItemLite>&) override {}
    void addOrRemoveItems (const std::vector<CloudItem>&, const SvCollectionRow&, bool) override {}
    void setFavourite (const CloudItem&, bool) override {}
    // A default-constructed juce::Uuid is a new random id, not a null one, so this names a
    // collection that exists nowhere.
    juce::Uuid createNewCollection() override { return {}; }
    void confirmAndDeleteCollection (const juce::Uuid&) override {}
    void setFollowing (const juce::Uuid&, bool) override {}
    void toggleShared (const juce::Uuid&) override {}
    void copySharingLink (const juce::Uuid&) override {}
    void showEditDialog (const juce::Uuid&, int) override {}
    void generateCoverImage (const juce::Uuid&) override {}

    // Appends the call and leaves the store untouched. After a "save" the stored row therefore
    // still has its old values, which lets tests reopen the same collection and compare against
    // the unchanged row. Calls pile up until a test clears them.
    void saveCollectionEdits (const juce::Uuid& collection, const juce::String& name,
                              const juce::String& description, const juce::Array<juce::Uuid>& tags,
                              const juce::String& imageName, bool userImage) override
    {
        saved.push_back ({collection, name, description, tags, imageName, userImage});
    }

    std::vector<Saved> saved;
};

/** The browser's dimming, as the sample browser offers it to the windows over it. */
class DimmableBrowser : public juce::Component, public FirstStepsBrowser
{
public:
    juce::Component& getBrowserComponent() override { return *this; }
    void highlightComponent (const juce::String&, int) override {}
    // A plain flag, not a counter: the last call wins, and one undimming call is enough however
    // often the browser was dimmed.
    void setDimmed (bool shouldBeDimmed) override { dimmed = shouldBeDimmed; }
    bool isDimmed() const noexcept override { return dimmed; }
    SelectionManager& getSelectionManager() override { return selection; }
    RemotePreviewPlayerInterface* getRemotePreviewPlayer() override { return nullptr; }

private:
    SelectionManager selection;
    bool dimmed = false;
};

/** An image of the given size whose centred square shows four quadrant colours, and whose
    strips outside that square are red.
*/
juce::Image makeQuadrantImage (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::red);

    // For 3000 x 2000 the side is 2000, the square starts at (500, 0) and each quadrant is 1000
    // wide, leaving red strips 500 wide at the left and right. The shorter side must be even: with
    // an odd one, half is rounded down and a red row and column would remain inside the square.
    const auto side = juce::jmin (width, height);
    const juce::Rectangle<int> square ((width - side) / 2, (height - side) / 2, side, side);
    const auto half = side / 2;
    const std::pair<juce::Point<int>, juce::Colour> quadrants[] = {
        {{0, 0}, juce::Colours::blue},
        {{half, 0}, juce::Colours::lime},
        {{0, half}, juce::Colours::yellow},
        {{half, half}, juce::Colours::white},
    };

    for (const auto& [offset, colour] : quadrants)
    {
        g.setColour (colour);
        g.fillRect (square.getX() + offset.x, square.getY() + offset.y, half, half);
    }

    return image;
}

void writePng (const juce::Image& image, const juce::File& file)
{
    // A juce::FileOutputStream opens an existing file at its end, so without the deletion a second
    // picture would be appended after the first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    // A failed ASSERT leaves just this helper; the calling test records the failure and carries
    // on.
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

/** The start of a PNG file that says it holds an RGBA image of the given size, without the
    pixels: what a small file describing a huge picture looks like to a reader.
*/
void writePngHeaderOnly (const juce::File& file, juce::uint32 width, juce::uint32 height)
{
    juce::MemoryOutputStream out;
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.write (signature, sizeof (signature));

    // Type and data are gathered apart from the output because a PNG chunk's checksum covers these
    // two but not the length in front of them.
    juce::MemoryOutputStream chunk;
    chunk.write ("IHDR", 4);
    chunk.writeIntBigEndian ((int)width);
    chunk.writeIntBigEndian ((int)height);
    // Eight bits per channel and colour type 6 (RGBA), then the default compression and filter
    // methods and no interlacing.
    const unsigned char depthTypeAndMethods[] = {8, 6, 0, 0, 0};
    chunk.write (depthTypeAndMethods, sizeof (depthTypeAndMethods));

    // The length counts the data alone: 4 bytes of width, 4 of height and the 5 above make 13,
    // without the 4 of "IHDR". With signature, length, type and checksum the whole file is 33
    // bytes, whatever size it claims.
    out.writeIntBigEndian (13);
    out.write (chunk.getData(), chunk.getDataSize());
    out.writeIntBigEndian (
        (int)crc32 (0, static_cast<const Bytef*> (chunk.getData()), (uInt)chunk.getDataSize()));
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

/** The pixels of a component's window as a person sees them, kept as a PNG in the test output. */
juce::Image keepScreenshot (juce::Component& window, const juce::String& pngName)
{
    svtest::pumpMessagesFor (300); // covers scale on worker threads
    const auto shot = window.createComponentSnapshot (window.getLocalBounds());
    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    writePng (shot, folder.getChildFile (pngName));
    return shot;
}

// Builds a single left click at the middle of the component, which is both the event's target and
// its originator. Tests pass it straight to a mouse handler, so neither the window system nor hit
// testing takes part.
juce::MouseEvent eventOn (juce::Component& target)
{
    const auto now = juce::Time::getCurrentTime();
    const auto centre = target.getLocalBounds().getCentre().toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre,
                             juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target,
                             &target, now, centre, now, 1, false);
}

/**
    A collections store with one own collection, a catalogue of a few tags, the product catalogue
    that draws covers, a main window with the browser in it, and the recording helper: the
    services the browser hands its dialogs.
*/
class EditCollectionDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using svtagtest::makeTag;
        auto& tags = store.getTags();
        tags.addTag (makeTag (instruments, SpecialUuids::tagTreeRoot, "Instruments"), false);
        tags.addTag (makeTag (genres, SpecialUuids::tagTreeRoot, "Genres"), false);
        tags.addTag (makeTag (kick, instruments, "Kick", juce::Colour (0xffdee350)), false);
        tags.addTag (makeTag (bass, instruments, "Bass", juce::Colour (0xffdee350)), false);
        tags.addTag (makeTag (house, genres, "House", juce::Colour (0xfff883ff)), false);
        tags.enableSortOrders();

        // The context holds plain pointers to fixture members. They stay valid for the dialog's
        // whole life because TearDown deletes any dialog still open before the members are
        // destroyed.
        services.collections = &store.get();
        services.messageManager = &store.getBus();
        services.tagManager = &tags;
        services.tagLookAndFeel = &tagDrawing;
        services.productDatabase = &products;
        services.collectionsUtils = &utils;
        services.sampleBrowser = &browser;
        services.mainContentComponent = &mainWindow;

        // The icon has to lie where zel::getAssetFile looks for it. That folder may not exist yet,
        // so it is created before the copy from the repository's assets.
        const auto icon = zel::getAssetFile ("collections", "editCover.svg");
        icon.getParentDirectory().createDirectory();
        ASSERT_TRUE (
            svtest::getRepositoryAssetsFolder().getChildFile ("collections/editCover.svg").copyFileTo (icon));

        mainWindow.setBounds (60, 40, 1100, 760);
        mainWindow.addAndMakeVisible (browser);
        browser.setBounds (mainWindow.getLocalBounds());
        mainWindow.addToDesktop (0);
        mainWindow.setVisible (true);
        // The main window must be on screen before a dialog opens, since tests compare the
        // dialog's screen position with it.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return mainWindow.isShowing(); }));
    }

    void TearDown() override
    {
        // The pointer is null when the dialog has closed itself, and deleting null does nothing.
        // It is still set when a test ends with its window open or stops early at a failed ASSERT.
        delete dialog.getComponent();
        // Messages still queued are delivered here, while the store, the helper and the browser
        // they may refer to exist.
        svtest::deliverPendingMessages();
        mainWindow.removeFromDesktop();
    }

    /** An own collection "Night Drums" tagged Kick and House, with a stored cover of the user's. */
    juce::Uuid putCollection()
    {
        // Default construction gives a new random id, so each call adds a separate collection.
        const juce::Uuid id;
        store.putRow (id, "Night Drums", 0);
        // This is a copy: the edits below reach the store through updateCollectionRow, not by
        // changing the row in place.
        auto row = *store.get().getCollectionRow (id);
        row.description = "Dark kicks";
        row.tags = {kick, house};
        juce::Image picture (juce::Image::RGB, 64, 64, true);
        picture.clear (picture.getBounds(), juce::Colour (0xff306080));
        // The library stores the picture and returns the name the row then carries, so the dialog
        // finds a real file behind the cover.
        row.imageUrl.set (store.get().getImageLibrary().cacheImage (picture));
        row.userImage = true;
        EXPECT_TRUE (store.get().updateCollectionRow (row));
        return id;
    }

    /** Opens the dialog as the collections helper does and waits until its mode is applied. */
    EditCollectionDialog& open (const juce::Uuid& collection, int mode)
    {
        dialog = new EditCollectionDialog (services, collection, mode); // deletes itself when closed
        EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return dialog->isShowing(); }));
        settle();
        return *dialog;
    }

    // Handling one message can post another, so several rounds are run to let short chains finish,
    // such as a tag change followed by a new layout of the chips.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            svtest::deliverPendingMessages();
    }

    static EditCollectionDialogInner::BodyComponent::CollectionInfoComponent& info (EditCollectionDialog& d)
    {
        return d.getInner().getBody().getInfo();
    }

    static EditCollectionDialogInner::BodyComponent::CoverImageComponent& cover (EditCollectionDialog& d)
    {
        return d.getInner().getBody().getCover();
    }

    /** The tags the editor shows, in reading order (rows top down, each left to right). */
    static juce::Array<juce::Uuid> tagsInReadingOrder (EditCollectionDialog& d)
    {
        std::vector<svsdk::TagComponentWithCloseButton*> chips;

        for (auto* chip : info (d).getTagSelector().getTagEditor()->getChips())
            chips.push_back (chip);

        // Comparing (y, x) pairs puts rows first: chips at x 60, y 0, at x 5, y 0 and at x 0, y 24
        // come out as 5, 60, 0. This relies on the chips of one row having exactly the same y.
        std::sort (chips.begin(), chips.end(),
                   [] (auto* a, auto* b)
                   { return std::make_pair (a->getY(), a->getX()) < std::make_pair (b->getY(), b->getX()); });

        juce::Array<juce::Uuid> tags;

        for (auto* chip : chips)
            tags.add (chip->getTag());

        return tags;
    }

    // Counts the files directly in the folder, not in subfolders. Taken before and after a refused
    // upload, the two numbers show whether anything was written.
    int countLibraryFiles() const
    {
        return SvCollections::getImageLibraryFolder().getNumberOfChildFiles (juce::File::findFiles, "*.jpg");
    }

    // The order of these members matters. The tag drawing and the products are built from parts of
    // the store, and the api from the status, so each must come after what it uses; destruction
    // runs the other way round.
    svtest::CollectionsTestStore store;
    svtest::TempFolder folder;
    SvTagLookAndFeel tagDrawing{store.getTags(), store.getBus()};
    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    ProductInformationDatabase products{api, store.getBus()};
    RecordingCollectionsUtils utils;
    DimmableBrowser browser;
    juce::Component mainWindow;
    SystemContext services;
    // Does not own the window. It turns null when the dialog is deleted by whatever route, which
    // is how tests wait for a close to complete.
    juce::Component::SafePointer<EditCollectionDialog> dialog;
};
} // namespace editdialogtest

using namespace editdialogtest;

//==============================================================================
TEST_F (EditCollectionDialogTest, OpensOverTheDimmedBrowserAndEveryCloseUndimsAndDeletesItAfterwards)
{
    // One way of closing: a label for the failure trace, the action itself, and whether it must
    // lead to exactly one save or to none.
    struct Case
    {
        const char* how;
        std::function<void (EditCollectionDialog&)> close;
        bool saves;
    };

    const std::vector<Case> cases{
        {"the cross",
         [] (EditCollectionDialog& d)
         {
             // The cross is pressed by calling its handler directly, so the close starts inside
             // this call. The buttons below use triggerClick, which posts the click, and nothing
             // happens there until messages are pumped.
             auto& cross = d.getInner().getTitle().getCloseButton();
             cross.mouseDown (eventOn (cross));
         },
         false},
        {"cancel",
         [] (EditCollectionDialog& d) { d.getInner().getBottom().getCancelButton().triggerClick(); }, false},
        {"save", [] (EditCollectionDialog& d) { d.getInner().getBottom().getSaveButton().triggerClick(); },
         true},
        {"Return in the name",
         [] (EditCollectionDialog& d)
         { info (d).getNameEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
         true},
    };

    const auto collection = putCollection();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        // The recorder keeps adding, so without this the count at the end of the loop would
        // include the saves of earlier cases.
        utils.saved.clear();
        auto& window = open (collection, 0);

        EXPECT_EQ (window.getBounds().getWidth(), EditCollectionDialog::dialogWidth);
        EXPECT_EQ (window.getBounds().getHeight(), EditCollectionDialog::dialogHeight);
        EXPECT_TRUE (window.isAlwaysOnTop());
        EXPECT_EQ (window.getScreenBounds().getCentre(), mainWindow.getScreenBounds().getCentre());
        EXPECT_TRUE (browser.isDimmed());

        // The close returns into the dialog's own code: the window must outlive it.
        window.getInner().onClose = [this, previous = window.getInner().onClose]
        {
            // The dialog's own handler was copied into the capture before the assignment replaced
            // it, so the normal close still runs. The check follows directly, when a deferred
            // deletion must not have happened yet.
            previous();
            EXPECT_NE (dialog.getComponent(), nullptr) << "deleted inside its close callback";
        };

        c.close (window);
        // The deletion arrives through the message queue, so it can be seen only after pumping.
        // The reference to the window is dead from here on.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return dialog == nullptr; }));

        EXPECT_FALSE (browser.isDimmed());
        EXPECT_EQ (utils.saved.size(), c.saves ? 1u : 0u);
    }

    // An owner that deletes the window itself (the browser going first) leaves no dimming either.
    delete &open (collection, 0);
    // No message is pumped between the delete and this check, and the close callback was not used:
    // the undimming has to happen during destruction.
    EXPECT_FALSE (browser.isDimmed());
}

TEST_F (EditCollectionDialogTest, PressesOnTheTitleAndTheBodysGapsReachTheDialogToDragIt)
{
    // Mode 2 gives neither field the focus and opens no file chooser, so the window is at rest.
    auto& window = open (putCollection(), 2);
    auto& inner = window.getInner();
    const auto bodyTop = EditCollectionDialogInner::titleHeight;

    for (const auto point : {juce::Point<int> (300, 20), juce::Point<int> (10, bodyTop + 100),
                             juce::Point<int> (260, bodyTop + 100), juce::Point<int> (400, bodyTop + 227)})
    {
        SCOPED_TRACE (point.toString());
        // Hit testing returns the deepest component that accepts the point. Getting the inner
        // component, not the title or the body lying over it, shows that those two let presses
        // fall through to the one that drags the window.
        EXPECT_EQ (window.getComponentAt (point), &inner);
    }

    // The fields, the cover and the buttons take their own presses.
    EXPECT_EQ (window.getComponentAt (135, bodyTop + 100), &cover (window));
    // The body's offsets start below the title, hence bodyTop. A juce::TextEditor has child
    // components of its own, so the hit may be one of them and a descendant of the name field
    // counts as well.
    auto* inName = window.getComponentAt (300, bodyTop + 5 + 30);
    EXPECT_TRUE (inName == &info (window).getNameEditor() ||
                 info (window).getNameEditor().isParentOf (inName));
    // The button's bounds are relative to the bottom strip. Adding the heights of title and body
    // turns its centre into the window's coordinates.
    EXPECT_EQ (window.getComponentAt (window.getInner().getBottom().getSaveButton().getBounds().getCentre() +
                                      juce::Point<int> (0, EditCollectionDialogInner::titleHeight +
                                                               EditCollectionDialogInner::bodyHeight)),
               &window.getInner().getBottom().getSaveButton());
}

/** Runs xdotool with the arguments, never through a shell; false when it is missing or fails. */
static bool runXdotool (const juce::StringArray& arguments)
{
    juce::StringArray command{"xdotool"};
    command.addArray (arguments);
    juce::ChildProcess tool;
    // The conditions run in order: the exit code is read only once the process has started and
    // finished within ten seconds. A missing program fails at the first step or gives a non-zero
    // code.
    return tool.start (command) && tool.waitForProcessToFinish (10000) && tool.getExitCode() == 0;
}

TEST_F (EditCollectionDialogTest, DraggingTheTitleMovesTheWindow)
{
    // Asking for the version is a harmless probe: without the tool the test is skipped, not
    // failed.
    if (!runXdotool ({"version"}))
        GTEST_SKIP() << "xdotool is not installed";

    auto& window = open (putCollection(), 2);
    // Kept as the fixed reference for the checks below, which compare the window with its starting
    // place and not with its last position.
    const auto before = window.getScreenPosition();
    const auto from = before + juce::Point<int> (300, 20);
    const auto to = from + juce::Point<int> (60, 40);

    // Each step waits for the window to have taken the one before: the press, then the first
    // stretch of the drag, which moves the window with the pointer.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return window.isShowing(); }));
    ASSERT_TRUE (runXdotool ({"mousemove", juce::String (from.x), juce::String (from.y), "mousedown", "1"}));
    // Passing true also counts a press held on a child, which is needed because the pointer is
    // over the title, inside the window.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return window.isMouseButtonDown (true); }))
        << "the window never saw the press";
    // Half of the way, (30, 20) of (60, 40). The window must follow while the button is still
    // down, so a move made only on release would be caught here.
    ASSERT_TRUE (runXdotool ({"mousemove", juce::String (from.x + 30), juce::String (from.y + 20)}));
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return window.getScreenPosition() == before + juce::Point<int> (30, 20); }))
        << "the drag's first stretch left the window at " << window.getScreenPosition().toString();
    // The last stretch and the release go in one command. The window must end at the full (60, 40)
    // from its start, so the first stretch may be neither lost nor counted twice.
    ASSERT_TRUE (runXdotool ({"mousemove", juce::String (to.x), juce::String (to.y), "mouseup", "1"}));

    EXPECT_TRUE (
        svtest::pumpMessagesUntil ([&] { return window.getScreenPosition() == before + (to - from); }))
        << window.getScreenPosition().toString() << " from " << before.toString();
}

TEST_F (EditCollectionDialogTest, SaveHandsTheFieldsTheShownTagsAndTheCoverToTheHelper)
{
    const auto collection = putCollection();
    auto& window = open (collection, 0);
    auto& fields = info (window);

    // Mode 0 selects the whole name: typing replaces it.
    auto& name = fields.getNameEditor();
    // Both conditions are needed: insertTextAtCaret replaces the selection, so without the whole
    // name selected the new text would be mixed into the old.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            return name.hasKeyboardFocus (false) &&
                   name.getHighlightedRegion().getLength() == name.getTotalNumChars();
        }));
    name.insertTextAtCaret ("Night Drums II");
    fields.getDescriptionEditor().setText ("Dark kicks\nand basses");

    auto* tagEditor = fields.getTagSelector().getTagEditor();
    ASSERT_NE (tagEditor, nullptr);
    ASSERT_EQ (tagEditor->getChips().size(), 2);

    // The loop is left right after the chip is closed, because closing it can change the very list
    // being walked.
    for (auto* chip : tagEditor->getChips())
        if (chip->getTag() == house)
        {
            tagEditor->tagCloseButtonClicked (chip);
            break;
        }

    // Bass is switched on through the tag states and not through the editor; the editor has to
    // pick it up from there. Settling gives it time to show the new chip before the order is read.
    fields.getTagStates().setTagState (bass, svsdk::TagStateHolder::includedState);
    settle();
    // Read before the save, since the chips disappear with the window.
    const auto shown = tagsInReadingOrder (window);
    ASSERT_EQ (shown.size(), 2);

    window.getInner().getBottom().getSaveButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return dialog == nullptr; }));

    ASSERT_EQ (utils.saved.size(), 1u);
    const auto& saved = utils.saved.front();
    // The recorder did not write to the store, so this row still holds the cover the collection
    // was created with.
    const auto row = *store.get().getCollectionRow (collection);
    EXPECT_EQ (saved.collection, collection);
    EXPECT_EQ (saved.name, "Night Drums II");
    EXPECT_EQ (saved.description, "Dark kicks\nand basses");
    // Array equality includes the order, so the tags must be saved as they are shown, not merely
    // as the same set.
    EXPECT_EQ (saved.tags, shown);
    // Guards the comparison above against a wrong expected list. Two tags in all, kick and bass
    // among them, also proves that house is gone.
    EXPECT_TRUE (saved.tags.contains (kick) && saved.tags.contains (bass));
    EXPECT_EQ (saved.imageName, row.imageUrl.get()) << "the cover was not touched";
    EXPECT_TRUE (saved.userImage);
}

TEST_F (EditCollectionDialogTest, AMissingCollectionOpensEmptyAndStillSavesThroughTheHelper)
{
    // A default-constructed Uuid is random, so it is a well-formed id that matches no row, not a
    // null id.
    auto& window = open (juce::Uuid(), 0);

    EXPECT_TRUE (info (window).getNameEditor().isEmpty());
    EXPECT_TRUE (info (window).getDescriptionEditor().isEmpty());
    EXPECT_EQ (info (window).getTagStates().countActiveTags(), 0);
    EXPECT_EQ (cover (window).getDisplayedCover(), nullptr);

    // The helper finds no row and changes nothing; the dialog just closes.
    window.getInner().save();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return dialog == nullptr; }));
    ASSERT_EQ (utils.saved.size(), 1u);
    EXPECT_TRUE (utils.saved.front().imageName.isEmpty());
    EXPECT_FALSE (utils.saved.front().userImage);
}

TEST_F (EditCollectionDialogTest, EachModeFocusesItsField)
{
    const auto collection = putCollection();

    for (const int mode : {0, 1, 2, 3})
    {
        SCOPED_TRACE (mode);
        auto& window = open (collection, mode);
        auto& name = info (window).getNameEditor();
        auto& description = info (window).getDescriptionEditor();

        // The window system hands a new window the focus in its own time.
        svtest::pumpMessagesUntil (
            [&] { return name.hasKeyboardFocus (false) || description.hasKeyboardFocus (false); },
            mode == 0 || mode == 1 ? 5000 : 300);

        // The result of the wait is ignored on purpose. In modes 2 and 3 no field should gain the
        // focus, so the wait is expected to run out at its shorter limit, which gives an unwanted
        // focus time to appear before these checks.
        EXPECT_EQ (name.hasKeyboardFocus (false), mode == 0);
        // Only mode 0 selects text: "Night Drums" gives the range 0 to 11. In mode 1 the
        // description has the focus while the name stays unselected.
        if (mode == 0)
            EXPECT_EQ (name.getHighlightedRegion(), juce::Range<int> (0, name.getTotalNumChars()));
        else
            EXPECT_TRUE (name.getHighlightedRegion().isEmpty());
        EXPECT_EQ (description.hasKeyboardFocus (false), mode == 1);
        // Mode 3 has the file chooser open as soon as the dialog is up, so the close below also
        // covers closing with a choice still pending.
        EXPECT_EQ (cover (window).isChoosingFile(), mode == 3);

        window.getInner().close();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return dialog == nullptr; }));
    }
}

TEST_F (EditCollectionDialogTest, AnEditorLosingTheFocusLosesItsSelection)
{
    auto& window = open (putCollection(), 0);
    auto& name = info (window).getNameEditor();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return name.hasKeyboardFocus (false); }));
    // The selection must exist first, otherwise the final check would pass without proving
    // anything.
    ASSERT_FALSE (name.getHighlightedRegion().isEmpty());

    info (window).getDescriptionEditor().grabKeyboardFocus();
    settle();

    EXPECT_TRUE (name.getHighlightedRegion().isEmpty());
}

//==============================================================================
TEST (EditCollectionDialogCover, CutsTheCentredSquareAndScalesItDownToAThousandPixels)
{
    // The expected side is the smallest of width, height and 1000: 3000 x 2000 is cut to 2000 and
    // scaled to 1000, while 600 x 800 is cut to 600 and not enlarged.
    struct Case
    {
        int width, height, side;
    };

    for (const auto& c : std::vector<Case>{
             {3000, 2000, 1000},
             {2000, 3000, 1000},
             {600, 800, 600},
             {800, 600, 600},
             {1200, 1200, 1000},
             {1000, 1000, 1000},
             {64, 64, 64},
         })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto cover = EditCollectionDialogInner::BodyComponent::CoverImageComponent::makeSquareCover (
            makeQuadrantImage (c.width, c.height));

        ASSERT_EQ (cover.getBounds(), juce::Rectangle<int> (c.side, c.side));

        // The quadrants in their places, and nothing of the red strips left at any edge.
        const auto quarter = c.side / 4, threeQuarters = c.side * 3 / 4;
        // A quarter and three quarters of the side are the centres of the quadrants, 250 and 750
        // for a side of 1000. They lie far from the borders where scaling blends colours, so exact
        // equality can be asked for.
        EXPECT_EQ (cover.getPixelAt (quarter, quarter), juce::Colours::blue);
        EXPECT_EQ (cover.getPixelAt (threeQuarters, quarter), juce::Colours::lime);
        EXPECT_EQ (cover.getPixelAt (quarter, threeQuarters), juce::Colours::yellow);
        EXPECT_EQ (cover.getPixelAt (threeQuarters, threeQuarters), juce::Colours::white);

        for (const auto edge : {juce::Point<int> (0, c.side / 2), juce::Point<int> (c.side - 1, c.side / 2),
                                juce::Point<int> (c.side / 2, 0), juce::Point<int> (c.side / 2, c.side - 1)})
        {
            // Pixels at an edge may be blended by the scaling, so red is recognised by ranges and
            // not by equality. Yellow and white also have full red but fail the limit on green.
            const auto pixel = cover.getPixelAt (edge.x, edge.y);
            EXPECT_FALSE (pixel.getRed() > 200 && pixel.getGreen() < 100 && pixel.getBlue() < 100)
                << "red at " << edge.toString();
        }
    }

    // An empty image gives an empty cover back, which callers can detect with isValid.
    EXPECT_FALSE (
        EditCollectionDialogInner::BodyComponent::CoverImageComponent::makeSquareCover ({}).isValid());
}

/** The texts of a menu's items, in order. */
static juce::StringArray itemTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;

    // The iterator starts before the first item, so next must be called before getItem. By default
    // it does not go into submenus.
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        texts.add (items.getItem().text);

    return texts;
}

TEST_F (EditCollectionDialogTest, AnUploadIsStoredInTheLibraryAndBecomesTheUsersCoverOnlyWhenSaved)
{
    const juce::Uuid collection;
    store.putRow (collection, "Plain", 0); // no cover yet
    const auto picture = folder / "holiday.png";
    writePng (makeQuadrantImage (3000, 2000), picture);

    // Cancel comes first, and the second round starts by checking again that there is no user's
    // cover: an upload that leaked into the row without a save would fail there.
    for (const bool save : {false, true})
    {
        SCOPED_TRACE (save ? "saved" : "cancelled");
        utils.saved.clear();
        auto& window = open (collection, 2);
        auto& shown = cover (window);
        ASSERT_FALSE (shown.isUserImage());
        EXPECT_EQ (itemTexts (shown.createMenu()), juce::StringArray ("Upload Image"));

        // Hands the file over directly, in place of a choice made in the file chooser.
        ASSERT_TRUE (shown.uploadFile (picture));

        // Copied now because the dialog is gone when the name is used again after the close.
        const auto name = shown.getImageName();
        EXPECT_TRUE (SvCollectionImageLibrary::isCacheName (name));
        // Loaded back from disk, so the size check covers what was really written: 3000 x 2000 cut
        // to 2000 and scaled to 1000.
        const auto stored =
            juce::ImageFileFormat::loadFrom (store.get().getImageLibrary().getImageFile (name));
        EXPECT_EQ (stored.getBounds(), juce::Rectangle<int> (1000, 1000));
        EXPECT_TRUE (shown.isUserImage());
        // A dynamic_cast of a null pointer gives null, so this also fails when no cover is
        // displayed.
        EXPECT_NE (dynamic_cast<SvDrawableImage*> (shown.getDisplayedCover()), nullptr);
        EXPECT_EQ (itemTexts (shown.createMenu()), juce::StringArray ("Upload Image", "Delete Image"));

        if (save)
            window.getInner().getBottom().getSaveButton().triggerClick();
        else
            window.getInner().getBottom().getCancelButton().triggerClick();

        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return dialog == nullptr; }));
        // Holds for the cancelled round too: the file is written at the upload, and cancelling
        // does not take it away.
        EXPECT_TRUE (store.get().getImageLibrary().getImageFile (name).existsAsFile())
            << "kept in the library";
        ASSERT_EQ (utils.saved.size(), save ? 1u : 0u);

        if (save)
        {
            EXPECT_EQ (utils.saved.front().imageName, name);
            EXPECT_TRUE (utils.saved.front().userImage);
        }
    }
}

TEST_F (EditCollectionDialogTest, DeleteImageIsOfferedForTheUsersCoverAndSavesNoImage)
{
    auto& window = open (putCollection(), 2);
    auto& shown = cover (window);
    ASSERT_TRUE (shown.isUserImage());
    ASSERT_NE (shown.getDisplayedCover(), nullptr);

    const auto menu = shown.createMenu();
    ASSERT_EQ (itemTexts (menu), juce::StringArray ("Upload Image", "Delete Image"));

    // Runs the item's action without showing the menu, which would need a person to answer it.
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        if (items.getItem().text == "Delete Image")
            items.getItem().action();

    EXPECT_EQ (shown.getDisplayedCover(), nullptr);
    EXPECT_EQ (itemTexts (shown.createMenu()), juce::StringArray ("Upload Image"));

    window.getInner().save();
    // Checked without pumping messages: save must call the helper before it returns.
    ASSERT_EQ (utils.saved.size(), 1u);
    EXPECT_TRUE (utils.saved.front().imageName.isEmpty());
    EXPECT_FALSE (utils.saved.front().userImage);
}

TEST_F (EditCollectionDialogTest, AFileThatIsNoImageOrTooLargeChangesNothingAndSaysSo)
{
    // Writes a small valid picture. With paddedTo at 0 the file stays as encoded; otherwise it is
    // extended to exactly that many bytes.
    const auto png = [] (const juce::File& file, juce::int64 paddedTo)
    {
        writePng (makeQuadrantImage (40, 30), file);

        // Bytes after the image's end do not stop it decoding: only the size can refuse it.
        if (paddedTo > 0)
            std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t)paddedTo);
    };

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        bool accepted;
    };

    // The limit itself is allowed: the cases below expect exactly this many bytes to be accepted
    // and one more to be refused.
    const auto limit = EditCollectionDialogInner::BodyComponent::CoverImageComponent::maxUploadBytes;
    const std::vector<Case> cases{
        {"text.png", [] (const juce::File& f) { f.replaceWithText ("not a picture"); }, false},
        {"truncated.png",
         [&] (const juce::File& f)
         {
             png (f, 0);
             // The signature and the header chunk take 33 bytes, so a cut at 40 leaves the
             // dimensions readable while every pixel is missing.
             std::filesystem::resize_file (f.getFullPathName().toStdString(), 40);
         },
         false},
        {"truncated.jpg",
         [] (const juce::File& f)
         {
             juce::MemoryOutputStream jpeg;
             ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (makeQuadrantImage (40, 30), jpeg));
             f.replaceWithData (jpeg.getData(), jpeg.getDataSize() / 2);
         },
         false},
        {"huge.png", [] (const juce::File& f) { writePngHeaderOnly (f, 30000, 30000); }, false},
        {"missing.png", [] (const juce::File&) {}, false},
        {"over50.png", [&] (const juce::File& f) { png (f, limit + 1); }, false},
        {"exactly50.png", [&] (const juce::File& f) { png (f, limit); }, true},
    };

    const auto collection = putCollection();
    // A copy of the stored row, the expected state after each refusal. The recording helper
    // changes no rows, so it holds for every case.
    const auto row = *store.get().getCollectionRow (collection);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Created anew for each case, so the count of one message below belongs to this upload
        // alone.
        svtest::RecordingNotify notify;
        auto& window = open (collection, 2);
        auto& shown = cover (window);
        // The pointer is kept for comparison: after a refusal the same object must still be
        // displayed, not an equal cover loaded again.
        auto* coverBefore = shown.getDisplayedCover();
        const auto filesBefore = countLibraryFiles();
        const auto file = folder / c.name;
        c.make (file);

        EXPECT_EQ (shown.uploadFile (file), c.accepted);
        // Removed as soon as the upload returns, since the padded files are as large as the limit.
        // From here on the dialog has to manage without the source file.
        file.deleteFile();

        if (c.accepted)
        {
            EXPECT_TRUE (notify.shown.empty());
            EXPECT_NE (shown.getImageName(), row.imageUrl.get());
        }
        else
        {
            ASSERT_EQ (notify.shown.size(), 1u);
            EXPECT_EQ (notify.shown.front().mode, SvNotify::kindError);
            EXPECT_TRUE (notify.shown.front().message.contains (c.name));
            EXPECT_EQ (shown.getImageName(), row.imageUrl.get());
            EXPECT_TRUE (shown.isUserImage());
            EXPECT_EQ (shown.getDisplayedCover(), coverBefore);
            EXPECT_EQ (countLibraryFiles(), filesBefore);
        }

        window.getInner().close();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return dialog == nullptr; }));
    }
}

//==============================================================================
TEST_F (EditCollectionDialogTest, ScreenshotsInItsModes)
{
    const svtest::ColourTableGuard colours;
    const auto collection = putCollection();

    for (const int mode : {0, 1})
    {
        SCOPED_TRACE (mode);
        auto& window = open (collection, mode);
        auto& inner = window.getInner();
        auto& shownCover = cover (window);

        if (mode == 1) // the pointer over the cover shows the upload overlay
            shownCover.mouseEnter (eventOn (shownCover));

        const auto shot =
            keepScreenshot (window, "edit_collection_dialog_mode" + juce::String (mode) + ".png");
        ASSERT_EQ (shot.getBounds(), window.getLocalBounds());

        // Turns an offset inside a control into a position in the picture. It goes through the
        // inner component, so it relies on that component starting at the window's top left
        // corner.
        const auto at = [&] (juce::Component& c, juce::Point<int> offset)
        { return shot.getPixelAt (inner.getLocalPoint (&c, offset).x, inner.getLocalPoint (&c, offset).y); };

        auto& bottom = inner.getBottom();
        EXPECT_EQ (shot.getPixelAt (3, 3), SvColours::collectionsDialogBg);
        EXPECT_EQ (shot.getPixelAt (3, 397), SvColours::collectionsDialogBg);
        EXPECT_EQ (at (bottom.getSaveButton(), {6, 6}), SvColours::collectionsDialogNextButtonBg);
        EXPECT_EQ (at (bottom.getCancelButton(), {6, 6}), SvColours::collectionsDialogBackButtonBg);
        EXPECT_EQ (at (info (window).getDescriptionEditor(),
                       {info (window).getDescriptionEditor().getWidth() - 3, 20}),
                   SvColours::collectionsDialogTextEditorBg);
        EXPECT_EQ (at (info (window).getTagSelector(), {info (window).getTagSelector().getWidth() - 4, 50}),
                   SvColours::collectionsDialogTextEditorBg);

        // The title's text and the cross are drawn in their colours.
        const auto titleArea = shot.getClippedImage ({25, 16, 250, 35});
        // Glyph edges are blended with the background, so only fully covered pixels have the exact
        // colour; a minimum count shows that text is there without fixing its shape.
        EXPECT_GT (imagecheck::countPixels (titleArea, [] (juce::Colour c)
                                            { return c == SvColours::collectionsDialogTitle; }),
                   50);
        const auto cross = shot.getClippedImage ({window.getWidth() - 42, 22, 17, 17});
        // The strokes of the cross are thin and mostly blended, hence the tolerance on the colour
        // and the lower count.
        EXPECT_GT (imagecheck::countPixels (cross,
                                            [] (juce::Colour c) {
                                                return imagecheck::coloursAreClose (
                                                    c, SvColours::collectionsDialogCloseButton, 8);
                                            }),
                   10);

        // The cover's top left quadrant is blue; the overlay's white shows only under the pointer.
        EXPECT_EQ (shownCover.getUploadButton().isVisible(), mode == 1);
        // A button that has not been laid out has empty bounds. The middle of the cover, 50 pixels
        // in from each side, is then examined instead, so that mode 0 does not pass merely by
        // counting in an empty area.
        const auto overlay = shot.getClippedImage (
            inner.getLocalArea (&shownCover, shownCover.getUploadButton().getBounds().isEmpty()
                                                 ? shownCover.getLocalBounds().reduced (50)
                                                 : shownCover.getUploadButton().getBounds()));
        const auto whites =
            imagecheck::countPixels (overlay, [] (juce::Colour c) { return c == juce::Colours::white; });
        // Tests both directions: mode 1 needs more than 200 white pixels and mode 0 at most 200.
        // The fixture's cover is one flat blue-grey, so white there does not come from the
        // picture.
        EXPECT_EQ (whites > 200, mode == 1) << whites << " white pixels";

        window.getInner().close();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return dialog == nullptr; }));
    }
}

TEST_F (EditCollectionDialogTest, AChangedColourSchemeShowsAtOnce)
{
    const svtest::ColourTableGuard colours;
    // The window is opened with the old colours first, so the test covers a change under an open
    // dialog and not just a fresh one.
    auto& window = open (putCollection(), 2);
    auto& fields = info (window);
    auto& save = window.getInner().getBottom().getSaveButton();

    SvColours::collectionsDialogBg = juce::Colour (0xff102030);
    SvColours::collectionsDialogNextButtonBg = juce::Colour (0xff00a060);
    SvColours::collectionsDialogTextLabel = juce::Colour (0xffff8000);
    SvColours::collectionsDialogTextEditorBg = juce::Colour (0xff505000);
    // Plain assignments notify nobody. The message goes out on the bus the dialog was given in its
    // services, and after all four values are set, so whatever reacts to it reads the complete new
    // table.
    store.getBus().post<SimpleMessageManager::MessageNoContent<3>>();
    settle();

    const auto shot = keepScreenshot (window, "edit_collection_dialog_recoloured.png");
    const auto at = [&] (juce::Component& c, juce::Point<int> offset)
    {
        const auto p = window.getInner().getLocalPoint (&c, offset);
        return shot.getPixelAt (p.x, p.y);
    };

    EXPECT_EQ (shot.getPixelAt (3, 3), SvColours::collectionsDialogBg);
    EXPECT_EQ (at (save, {6, 6}), SvColours::collectionsDialogNextButtonBg);
    EXPECT_EQ (at (fields.getNameEditor(), {fields.getNameEditor().getWidth() - 3, 3}),
               SvColours::collectionsDialogTextEditorBg);
    EXPECT_EQ (at (fields.getTagSelector(), {fields.getTagSelector().getWidth() - 4, 50}),
               SvColours::collectionsDialogTextEditorBg);

    const auto labels =
        shot.getClippedImage (window.getInner().getLocalArea (&fields, fields.getLocalBounds()));
    // Searches the whole area of the fields, since the labels' exact places do not matter here.
    // The tolerance of 24 admits slightly blended glyph pixels, and the orange is far from both
    // new background colours.
    EXPECT_GT (
        imagecheck::countPixels (labels, [] (juce::Colour c)
                                 { return imagecheck::coloursAreClose (c, juce::Colour (0xffff8000), 24); }),
        20)
        << "the labels in the new colour";
}
