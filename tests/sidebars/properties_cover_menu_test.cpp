// "Edit Cover" of the properties header on one of the user's own folders: the menu's two entries
// reach the cover editor the sidebar was given (and owns), and the header is rebuilt once the
// editor is done. A picture of the open menu goes to the test output folder.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <browser/sv_items_background_operation.h>
#include <browser/sv_selection_manager.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <sidebars/properties/sv_properties_header.h>
#include <sidebars/properties/sv_sidebar_inner.h>
#include <browser/sv_tag_shortcut_map.h>

#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

namespace propertiescovermenutest
{
/** Records what the menu asks for and finishes at once. */
class RecordingCoverEditor : public ItemCoverEditor
{
public:
    struct Call
    {
        juce::Uuid item;
        bool add;
    };

    explicit RecordingCoverEditor (bool& destroyedFlag) : destroyed (destroyedFlag) {}
    ~RecordingCoverEditor() override { destroyed = true; }

    void addUserCoverImage (const CloudItem& item, std::function<void()> done) override
    {
        calls.push_back ({item.getUuid(), true});
        done();
    }

    void removeUserCoverImage (const CloudItem& item, std::function<void()> done) override
    {
        calls.push_back ({item.getUuid(), false});
        done();
    }

    std::vector<Call> calls;

private:
    bool& destroyed;
};

class SingleSelection : public CloudItemSelectionProvider
{
public:
    using CloudItemSelectionProvider::CloudItemSelectionProvider;

    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    std::vector<CloudItem> getSelectedItems (int) override { return selected; }

    std::vector<CloudItem> selected;
};

/** Clicks the header's edit button and waits for its menu. A click is a message to the button,
    which the header may not be ready for when it arrives: a rebuild that the last edit still had
    pending deletes the button and the click with it, or gives the header its items only later.
    A click that was lost, or that ran and opened nothing, goes again to the button that stands
    there then. */
juce::Component* openEditMenu (FilanameAndWaveformComponent& header)
{
    struct ClickSeen : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { seen = true; }
        bool seen = false;
    };

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // The menu is of the items the header shows.
        svtest::pumpMessagesUntil ([&] { return !header.getItems().empty() && header.getEditButton() != nullptr; });
        auto* const edit = header.getEditButton();

        if (edit == nullptr)
            return nullptr;

        const juce::Component::SafePointer<juce::Component> button (edit);
        ClickSeen click;
        edit->addListener (&click);
        edit->triggerClick();
        juce::Component* menu = nullptr;
        svtest::pumpMessagesUntil (
            [&]
            {
                menu = juce::Component::getCurrentlyModalComponent();
                return (menu != nullptr && menu->isShowing()) || button == nullptr || click.seen;
            });

        if (button != nullptr)
            edit->removeListener (&click);

        // The menu shows within the click itself.
        menu = juce::Component::getCurrentlyModalComponent();

        if (menu != nullptr && menu->isShowing())
            return menu;
    }

    return nullptr;
}

//==============================================================================
TEST (PropertiesCoverMenuTest, TheMenuEntriesReachTheSidebarsCoverEditorAndRebuildTheHeader)
{
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase db{
        folder / "local.db", folder / "child_info_cache.db", nullptr, true, nullptr, &notifier};
    SelectionManager selectionManager;
    juce::Component browser;
    juce::UndoManager undoManager;
    SvItemsBackgroundOperationManager operations{db, browser, undoManager};
    TagShortcutMap shortcuts;

    AppServices appServices;
    appServices.options = zel::getAppOptions();
    appServices.selectionManager = &selectionManager;
    appServices.database = &db;
    SystemContext services;
    services.localDatabase = &db;
    services.itemNotifier = &notifier;
    services.itemOperations = &operations;
    services.tagShortcuts = &shortcuts;

    const juce::Uuid own;
    ASSERT_TRUE (svtest::insertLibraryRow (db.getDb(), own, SpecialUuids::rootItem, "My Drums", true,
                                           CloudItemFlags::mask (CloudItemFlags::USER_CONTENT)));

    browser.setSize (320, 600);
    auto sidebar = std::make_unique<PropertiesSidebar> (appServices, services, browser);
    sidebar->setBounds (0, 0, 320, 600);
    browser.addAndMakeVisible (*sidebar);
    browser.addToDesktop (0);
    browser.setVisible (true);

    bool editorDestroyed = false;
    auto editor = std::make_unique<RecordingCoverEditor> (editorDestroyed);
    auto* recorder = editor.get();
    sidebar->setCoverEditor (std::move (editor));
    EXPECT_EQ (sidebar->getCoverEditor(), recorder);

    SingleSelection selection{&operations};
    selection.selected = {CloudItem::forUuid (db, own)};
    sidebar->getInner().selectionChanged (&selection);
    sidebar->resized();
    auto& header = sidebar->getInner().getHeader();

    // Down once picks "add cover image", twice "remove cover image".
    for (const bool add : {true, false})
    {
        SCOPED_TRACE (add ? "add" : "remove");
        ASSERT_NE (header.getEditButton(), nullptr);
        auto* menu = openEditMenu (header);
        ASSERT_NE (menu, nullptr);
        juce::Component::SafePointer<juce::Component> editButton (header.getEditButton());

        if (add)
        {
            // The header with its menu open, for a person to look at.
            const auto headerPicture = header.createComponentSnapshot (header.getLocalBounds());
            const auto menuPicture = menu->createComponentSnapshot (menu->getLocalBounds());
            juce::Image picture (juce::Image::ARGB,
                                 juce::jmax (headerPicture.getWidth(), menuPicture.getWidth()),
                                 headerPicture.getHeight() + menuPicture.getHeight(), true);
            {
                juce::Graphics g (picture);
                g.drawImageAt (headerPicture, 0, 0);
                g.drawImageAt (menuPicture, 0, headerPicture.getHeight());
            }

            const auto file = svtest::getTestOutputFolder().getChildFile ("properties_cover_menu.png");
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out));
        }

        for (int step = 0; step < (add ? 1 : 2); ++step)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder->calls.size() == (add ? 1u : 2u); }));
        EXPECT_EQ (recorder->calls.back().item, own);
        EXPECT_EQ (recorder->calls.back().add, add);

        // Done: the header was rebuilt, so its children are new.
        EXPECT_EQ (editButton, nullptr);
    }

    // The sidebar owns its editor.
    sidebar.reset();
    EXPECT_TRUE (editorDestroyed);
    browser.removeFromDesktop();
}
} // namespace propertiescovermenutest
