// The folder rename dialog: what each confirmed text does to the selected folders' display names
// (stored in the library only, never on disk), and what a cancelled or orphaned dialog leaves.

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <librarytree/sv_rename_user_content_folder_dialog.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_layout_holder.h>

#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <set>

namespace renamefoldertest
{
/** A view whose selection is a list the test sets. */
class ListSelection : public CloudItemSelectionProvider
{
public:
    using CloudItemSelectionProvider::CloudItemSelectionProvider;

    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    std::vector<CloudItem> getSelectedItems (int) override { return selected; }

    std::vector<CloudItem> selected;
};

/** Watches an item, as a view showing it does, and keeps whether it was told of a change of its
    own (flag 1).
*/
class ChangedItem : public CloudItemListener
{
public:
    void cloudItemChanged (int flags) override { told = told || (flags & 1) != 0; }

    bool told = false;
};

//==============================================================================
class RenameFolderDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        browser.setSize (1000, 700);

        drums = addFolder ("Drums");
        loops = addFolder ("Loops");
        selection.selected = {drums};
        changed.setItemUuid (drums.getUuid());
        notifier.addItemListener (changed);
    }

    void TearDown() override
    {
        svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); });
        notifier.removeItemListener (changed);
    }

    CloudItem addFolder (const juce::String& name)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, SpecialUuids::rootItem, name, true, userContent);
        return CloudItem::forUuid (db, uuid);
    }

    /** Opens the dialog for the selection, types the text and presses OK; waits for the rename. */
    void renameTo (const juce::String& text)
    {
        SvRenameUserContentFolderDialog dialog (context, selection);
        dialog.getTextEditor().setText (text, false);
        dialog.getOkButton().triggerClick();

        // The overlay closes as the operation starts, both on the click; then the work follows.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return layoutHolder.getOverlay() == nullptr; }));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); }));
    }

    /** The folder as the library holds it now, not as a handle loaded before the rename. */
    CloudItem reload (const CloudItem& item) { return CloudItem::forUuid (db, item.getUuid()); }

    static bool hasDisplayNameFlag (const CloudItem& item)
    {
        return item.testFlagBit (CloudItemFlags::DISPLAY_NAME);
    }

    static constexpr juce::uint64 userContent = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;

    svtest::TempFolder libraryFolder;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    CloudItemNotifier notifier;
    LocalSampleDatabase db{
        {}, {}, nullptr, true, nullptr, &notifier, LocalSampleDatabase::FolderFigures::leftOut};
    juce::Component browser;
    LayoutHolder layoutHolder{browser, [this]
                              {
                                  if (auto* overlay = layoutHolder.getOverlay())
                                      overlay->setBounds (browser.getLocalBounds());
                              }};
    SystemContext context = makeContext();
    juce::UndoManager undoManager;
    SvItemsBackgroundOperationManager operations{db, browser, undoManager};
    ListSelection selection{&operations};
    ChangedItem changed;
    CloudItem drums, loops;

private:
    SystemContext makeContext()
    {
        SystemContext services;
        services.sampleBrowser = &browser;
        services.layoutHolder = &layoutHolder;
        return services;
    }
};

//==============================================================================
TEST_F (RenameFolderDialogTest, ConfirmedTextsDecideTheFoldersShownName)
{
    const struct
    {
        const char* what;
        const char* renamedBefore; // nullptr: the folder shows its own name before
        const char* typed;
        bool flagAfter;
        const char* shownAfter;
    } cases[] = {
        {"a new name", nullptr, "Breaks", true, "Breaks"},
        {"the name unchanged is still stored", nullptr, "Drums", true, "Drums"},
        {"surrounding blanks are dropped", nullptr, " \t Breaks  ", true, "Breaks"},
        {"a second rename replaces the first", "Breaks", "Fills", true, "Fills"},
        {"an empty text restores the own name", "Breaks", "", false, "Drums"},
        {"blanks alone restore the own name", "Breaks", "  \t ", false, "Drums"},
        {"blanks alone on an unrenamed folder change nothing", nullptr, "   ", false, "Drums"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        drums.setDisplayName (c.renamedBefore != nullptr ? c.renamedBefore : "");
        notifier.handlePendingChanges(); // the set-up's own notices must not count
        changed.told = false;

        renameTo (c.typed);

        const auto folder = reload (drums);
        EXPECT_EQ (hasDisplayNameFlag (folder), c.flagAfter);
        EXPECT_EQ (folder.hasStoredAttribute (DatabaseIds::displayName), c.flagAfter);
        EXPECT_EQ (folder.getDisplayName(), juce::String (c.shownAfter));
        EXPECT_EQ (folder.getName(), "Drums") << "the folder's own name is never touched";

        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return changed.told; }))
            << "the views showing the folder must be told";
    }

    EXPECT_FALSE (hasDisplayNameFlag (reload (loops))) << "only the selected folder is renamed";
}

TEST_F (RenameFolderDialogTest, EveryFolderSelectedAtConfirmationGetsTheName)
{
    SvRenameUserContentFolderDialog dialog (context, selection);
    EXPECT_EQ (dialog.getFolder(), drums);

    // The selection grows while the dialog is open: the rename follows the selection of the
    // moment it is confirmed, not the one it was opened for.
    selection.selected = {drums, CloudItem(), loops};
    dialog.getTextEditor().setText ("Kit", false);
    dialog.getOkButton().triggerClick();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return layoutHolder.getOverlay() == nullptr; }));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); }));

    for (const auto& folder : {drums, loops})
        EXPECT_EQ (reload (folder).getDisplayName(), "Kit");
}

TEST_F (RenameFolderDialogTest, ProposesTheShownNameReadyToBeTypedOver)
{
    drums.setDisplayName ("Breaks");
    selection.selected = {reload (drums)};

    SvRenameUserContentFolderDialog dialog (context, selection);

    EXPECT_EQ (dialog.getText(), "Breaks");
    EXPECT_EQ (dialog.getTextEditor().getHighlightedText(), "Breaks");
    EXPECT_EQ (layoutHolder.getOverlay(), &dialog) << "the dialog shows itself over the browser";
    EXPECT_EQ (dialog.getBounds(), browser.getLocalBounds());
}

TEST_F (RenameFolderDialogTest, CancellingOrLosingTheViewRenamesNothing)
{
    {
        SvRenameUserContentFolderDialog dialog (context, selection);
        dialog.getTextEditor().setText ("Breaks", false);
        dialog.getCancelButton().triggerClick();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return layoutHolder.getOverlay() == nullptr; }));
    }

    {
        auto view = std::make_unique<ListSelection> (&operations);
        view->selected = {drums};
        SvRenameUserContentFolderDialog dialog (context, *view);
        dialog.getTextEditor().setText ("Breaks", false);

        view.reset(); // the page closed while the dialog was open
        dialog.getOkButton().triggerClick();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return layoutHolder.getOverlay() == nullptr; }));
        EXPECT_FALSE (operations.isRunning());
    }

    EXPECT_FALSE (hasDisplayNameFlag (reload (drums)));
    EXPECT_EQ (reload (drums).getDisplayName(), "Drums");
}

} // namespace renamefoldertest
