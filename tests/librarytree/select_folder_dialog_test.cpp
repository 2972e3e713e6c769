// The cloud storage folder chooser over a real library: which folders its tree lists, what each
// button does with the chosen folder and the opener's answer, and how it looks over a browser.

#include <ui/desktop_snapshot.h>
#include <ui/image_checks.h>

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <librarytree/sv_select_folder_dialog.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_layout_holder.h>
#include <ui/sv_look_and_feel.h>

#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <optional>

namespace selectfoldertest
{
// Builds a small temporary library under one storage folder and drives the folder chooser over it
// with real button clicks and hand-made mouse events. Each test opens a dialog into the layout
// holder's overlay slot, reads the tree's rows back as indented names, and picks rows by name. The
// function handed to the dialog records the folder's id and counts its calls, so a test learns
// what the dialog passed on without looking inside it. Button clicks take effect only once the
// pending messages are delivered, so checks on their outcome come after that.
class SelectFolderDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs on a library that
        // did not open.
        ASSERT_TRUE (db.isReady());
        browser.setSize (900, 650);

        storage = addRow (SpecialUuids::rootItem, "Cloud Storage", true);
        // Loops goes in before drums on purpose: a sort that ignores case would put drums first,
        // so the row order expected later shows whether the tree sorts.
        loops = addRow (storage.getUuid(), "Loops", true);
        drums = addRow (storage.getUuid(), "drums", true);
        kicks = addRow (drums.getUuid(), "Kicks", true);
        // Gives Kicks a folder of its own, so that the tree has a fourth level; the tests reach it
        // by name and need no handle.
        addRow (kicks.getUuid(), "Deep", true);
        // The files lie beside folders, in a folder with no subfolder and in one with a subfolder.
        // Loops thus has a child but no child folder, which is what its missing open button is
        // checked against.
        addRow (storage.getUuid(), "Top.wav", false);
        addRow (loops.getUuid(), "Loop.wav", false);
        addRow (drums.getUuid(), "Snare.wav", false);
    }

    CloudItem addRow (const juce::Uuid& parent, const juce::String& name, bool isFolder)
    {
        // A default constructed juce::Uuid is random, not null, so each row gets an id of its own.
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, parent, name, isFolder, cloudStorage);
        return CloudItem::forUuid (db, uuid);
    }

    /** Opens a dialog whose function records the folder and gives the answer. */
    void open (bool answer = true)
    {
        // The new dialog is built before the assignment deletes an older one, so a test opening
        // several resets the pointer between them; otherwise two would exist for a moment.
        dialog = std::make_unique<SelectFolderAndApplyFullScreenDialog> (
            storage,
            [this, answer] (const CloudItem& folder)
            {
                // Runs when the dialog hands over a folder, long after open() has returned. That
                // is why the answer is captured by value: a reference to the parameter would
                // dangle.
                chosen = folder.getUuid();
                ++calls;
                return answer;
            },
            layoutHolder);
        dialog->show();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ (layoutHolder.getOverlay(), dialog.get());
    }

    /** The names of the tree's rows, top to bottom, indented two blanks per level. */
    juce::StringArray rowNames()
    {
        auto& tree = dialog->getTree();
        juce::StringArray names;

        // Counts just the rows now showing: folders below a closed one are absent, which lets the
        // tests see opening and closing in the list.
        for (int i = 0; i < tree.getNumRowsInTree(); ++i)
        {
            auto* row = dynamic_cast<FolderSelectionTreeItem*> (tree.getItemOnRow (i));

            if (row == nullptr)
            {
                // An unexpected kind of row is listed as a question mark rather than skipped, so
                // it makes the comparison fail visibly.
                names.add ("?");
                continue;
            }

            // The depth is the number of ancestors: the root has none, and Kicks has drums and
            // Cloud Storage, so its name is indented by four blanks.
            int depth = 0;

            for (auto* parent = row->getParentItem(); parent != nullptr; parent = parent->getParentItem())
                ++depth;

            names.add (juce::String::repeatedString ("  ", depth) + row->getFolder().getName());
        }

        return names;
    }

    // Finds the first showing row of that name, or null. A folder inside a closed one is not
    // found, so its ancestors must be opened before a caller uses the result.
    FolderSelectionTreeItem* rowNamed (const juce::String& name)
    {
        auto& tree = dialog->getTree();

        for (int i = 0; i < tree.getNumRowsInTree(); ++i)
            if (auto* row = dynamic_cast<FolderSelectionTreeItem*> (tree.getItemOnRow (i)))
                if (row->getFolder().getName() == name)
                    return row;

        return nullptr;
    }

    /** Presses and releases the mouse on the named row, as the user choosing it. */
    void clickRow (const juce::String& name)
    {
        auto* row = rowNamed (name);
        ASSERT_NE (row, nullptr) << name;

        auto* content = dialog->getTree().getContentComponent();
        // Passing false gives the position within the tree's content, which is the component that
        // receives the events. The offset moves the point from the row's corner into the row.
        const auto at = row->getItemPosition (false).getPosition() + juce::Point<int> (10, 5);
        const auto event = [&] (juce::ModifierKeys mods)
        {
            // Press and release share one point and count as a single click without a drag, so the
            // tree sees neither a drag nor a double click.
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods, 0.0f,
                                     0.0f, 0.0f, 0.0f, 0.0f, content, content, juce::Time (2000), at.toFloat(),
                                     juce::Time (1000), 1, false);
        };
        content->mouseDown (event (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
        content->mouseUp (event (juce::ModifierKeys()));
    }

    // The cast comes before the shift, so the shift is done in 64 bits and a high flag number does
    // not overflow an int.
    static constexpr juce::uint64 cloudStorage = (juce::uint64)1 << CloudItemFlags::CLOUD_STORAGE;

    svtest::TempFolder libraryFolder;
    // Members are built in the order declared: the folder must exist before the option names it,
    // and the option must be set before the database below is constructed.
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    juce::Component browser;
    LayoutHolder layoutHolder{browser, [this]
                              {
                                  // Reads the very member it is passed to, so it relies on being
                                  // called after the holder is constructed.
                                  if (auto* overlay = layoutHolder.getOverlay())
                                      overlay->setBounds (browser.getLocalBounds());
                              }};
    CloudItem storage, loops, drums, kicks;
    // Declared after the holder, so a dialog still open when a test ends is destroyed while its
    // holder exists.
    std::unique_ptr<SelectFolderAndApplyFullScreenDialog> dialog;
    // Empty until the dialog's function has run, so an uncalled function cannot be mistaken for a
    // chosen folder.
    std::optional<juce::Uuid> chosen;
    int calls = 0;
};

//==============================================================================
TEST_F (SelectFolderDialogTest, TheTreeListsTheRootAndItsFoldersNestedButNoFiles)
{
    open();
    EXPECT_EQ (dialog->getTitle(), "Choose cloud storage folder");
    EXPECT_EQ (dialog->getTree().getWidth(), 400);
    EXPECT_EQ (dialog->getTree().getHeight(), 400);

    // The root is open; its folders come in the library's order, not sorted; files are left out.
    EXPECT_EQ (rowNames(), juce::StringArray ({"Cloud Storage", "  Loops", "  drums"}));

    // Only a folder holding folders offers to open: a folder of files alone does not.
    EXPECT_TRUE (rowNamed ("drums")->mightContainSubItems());
    EXPECT_FALSE (rowNamed ("Loops")->mightContainSubItems());

    // The order matters: Kicks has no row to find until drums is open.
    rowNamed ("drums")->setOpen (true);
    rowNamed ("Kicks")->setOpen (true);
    EXPECT_EQ (rowNames(), juce::StringArray ({"Cloud Storage", "  Loops", "  drums", "    Kicks", "      Deep"}));

    // Closing keeps the rows read; opening again, twice over, lists each folder once.
    rowNamed ("drums")->setOpen (false);
    EXPECT_EQ (rowNamed ("drums")->getNumSubItems(), 1);
    EXPECT_EQ (rowNames(), juce::StringArray ({"Cloud Storage", "  Loops", "  drums"}));

    for (int opening = 0; opening < 2; ++opening)
    {
        rowNamed ("drums")->setOpen (true);
        // Deep shows again although only drums was reopened: Kicks stays open while its parent is
        // closed.
        EXPECT_EQ (rowNames(), juce::StringArray ({"Cloud Storage", "  Loops", "  drums", "    Kicks", "      Deep"}));
        rowNamed ("drums")->setOpen (false);
    }

    // A folder added after the first opening is not read again: the rows are read once.
    addRow (drums.getUuid(), "Late", true);
    rowNamed ("drums")->setOpen (true);
    EXPECT_EQ (rowNamed ("drums")->getNumSubItems(), 1);
}

TEST_F (SelectFolderDialogTest, EachButtonAndAnswerDecidesWhetherTheDialogCloses)
{
    // OK with nothing selected closes the dialog without calling the function, just as CANCEL
    // does. The one case that keeps it open is a folder the function refuses.
    const struct
    {
        const char* what;
        const char* select; // nullptr: nothing selected
        int button;
        bool answer;
        bool called;
        bool staysOpen;
    } cases[] = {
        {"OK with a folder, taken", "Kicks", FullScreenDialogWithButtons::okResult, true, true, false},
        {"OK with a folder, refused", "Kicks", FullScreenDialogWithButtons::okResult, false, true, true},
        {"OK with the root", "Cloud Storage", FullScreenDialogWithButtons::okResult, true, true, false},
        {"OK with nothing selected", nullptr, FullScreenDialogWithButtons::okResult, true, false, false},
        {"CANCEL with a folder", "Kicks", FullScreenDialogWithButtons::cancelResult, true, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared for each case, or a case expecting no call would see the folder and count of the
        // one before.
        chosen.reset();
        calls = 0;
        open (c.answer);
        rowNamed ("drums")->setOpen (true);

        if (c.select != nullptr)
            clickRow (c.select);

        // Button 0 is CANCEL and button 1 is OK. The click is only posted here and handled when
        // the messages are delivered on the next line.
        dialog->getButton (c.button == FullScreenDialogWithButtons::cancelResult ? 0 : 1)->triggerClick();
        svtest::deliverPendingMessages();

        EXPECT_EQ (calls, c.called ? 1 : 0);

        if (c.called)
        {
            EXPECT_EQ (chosen, juce::String (c.select) == "Kicks" ? kicks.getUuid() : storage.getUuid());
        }

        // The fixture still owns the dialog after it closes: closing empties the overlay slot but
        // does not delete the object, so the pointer can be compared.
        EXPECT_EQ (layoutHolder.getOverlay() == dialog.get(), c.staysOpen);

        // A refused folder leaves the choice as it was, so the user can try again.
        if (c.staysOpen)
        {
            ASSERT_NE (dialog->getSelectedFolderItem(), nullptr);
            EXPECT_EQ (dialog->getSelectedFolderItem()->getFolder().getUuid(), kicks.getUuid());
        }

        dialog.reset();
        EXPECT_EQ (layoutHolder.getOverlay(), nullptr) << "a dialog deleted while shown leaves the slot";
    }
}

TEST_F (SelectFolderDialogTest, ScreenshotOfTheChooserOverTheBrowser)
{
    SvLookAndFeel lookAndFeel;
    // JUCE keeps only the pointer, so the default must be put back before this local object is
    // destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    {
        open();
        rowNamed ("drums")->setOpen (true);
        clickRow ("Kicks");

        const auto image = svtest::snapshotOnDesktop (browser, "select_folder_dialog.png");
        ASSERT_TRUE (image.isValid());

        // The selected row is marked in the dialog's text colour, faintly, inside the panel.
        const auto rowArea = rowNamed ("Kicks")->getItemPosition (true).translated (
            dialog->getTree().getX() + dialog->getX(), dialog->getTree().getY() + dialog->getY());
        // Tells text by brightness instead of an exact colour, because smoothed letter edges blend
        // with what lies behind them.
        const auto isText = [] (juce::Colour c) { return c.getBrightness() > 0.6f; };
        EXPECT_GT (imagecheck::countPixels (image.getClippedImage (rowArea), isText), 20) << "the name is drawn";
        EXPECT_TRUE (dialog->getPanelBounds().contains (dialog->getContentBounds()));
        EXPECT_EQ (dialog->getContentBounds().getWidth(), 400);
        // The dialog goes while the look and feel it was drawn with is still the default.
        dialog.reset();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
} // namespace selectfoldertest
