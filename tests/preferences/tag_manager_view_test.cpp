// The tag manager: which tags its tree shows and in what order, what a rebuild keeps, creating,
// renaming and deleting tags through the edit panel into the catalogue and the sync queue, moving
// a tag by dropping it, what a click on a row does, the context menu, and pictures of it all.

#include <api/fake_generic_api.h>
#include <common/sv_message_pump.h>
#include <common/sv_recording_status.h>
#include <common/sv_test_support.h>
#include <database/library_test_rows.h>
#include <svsdk/tag_test_helpers.h>
#include <sync/library_queue_support.h>
#include <ui/image_checks.h>

#include <browser/sv_tag_shortcut_map.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_undo_manager_thread.h>
#include <database/z_sqlite.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_crash_submitter.h>
#include <preferences/sv_tag_manager_item.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace juce
{
/** Rows in a failure message as text, not bytes. */
inline void PrintTo (const StringArray& lines, std::ostream* out)
{
    *out << "{" << lines.joinIntoString (" | ") << "}";
}
} // namespace juce

namespace tagmanagerviewtest
{
using Row = SvTagManagerView::Item::ItemComponent;

/** A client that is switched off: the queue stores its actions and never sends them. */
class OfflineApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;
    // Because nothing is sent, the actions stay in the disk queue, where storedActions reads them
    // back.
    bool isApiEnabled() override { return false; }
};

// Pumps several times because handling one message can post another: a click on SAVE changes the
// catalogue, and that change schedules a rebuild of the tree.
void settle()
{
    for (int i = 0; i < 4; ++i)
        svtest::deliverPendingMessages();
}

/** The tree's items, depth first, a dot per level before each name. */
juce::StringArray rowsOf (SvTagManagerView& view)
{
    juce::StringArray rows;
    // A std::function, because the lambda has to call itself. It walks the items and not the row
    // components, so the tags in closed branches are listed too.
    std::function<void (juce::TreeViewItem&, int)> add = [&] (juce::TreeViewItem& item, int depth)
    {
        for (int i = 0; i < item.getNumSubItems(); ++i)
        {
            auto* child = dynamic_cast<SvTagManagerView::Item*> (item.getSubItem (i));
            rows.add (juce::String::repeatedString (".", depth) + child->getTag().name);
            add (*child, depth + 1);
        }
    };

    // The root item itself gets no line, so its children have no dot. A tree without a root gives
    // an empty list.
    if (auto* root = view.getTree().getRootItem())
        add (*root, 0);

    return rows;
}

/** A menu as lines: "text", "text (off)" when disabled, "text [x]" when ticked, "-" for a
    separator, and a submenu's entries indented below it.
*/
juce::StringArray describe (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    juce::StringArray lines;

    // This iterator stays on one level; the recursion below goes into the submenus so that it can
    // indent their lines.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
        {
            lines.add (indent + "-");
            continue;
        }

        lines.add (indent + item.text + (item.isEnabled ? "" : " (off)") + (item.isTicked ? " [x]" : ""));

        // Of a submenu only the ticked lines are kept. The shortcut submenu therefore adds "  K
        // [x]" for an assigned key and nothing for all the keys that are not assigned.
        if (item.subMenu != nullptr)
            for (const auto& line : describe (*item.subMenu, indent + "  "))
                if (line.contains ("[x]"))
                    lines.add (line);
    }

    return lines;
}

/** Runs the action of the entry with this text (searching submenus too). */
bool choose (const juce::PopupMenu& menu, const juce::String& text)
{
    // Passing true makes the iterator go into submenus, which is how a single key such as "Q" is
    // found below its parent entry.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        // The text must match exactly, and an entry without an action is passed over. Whether the
        // entry is enabled is not looked at here; the tests read that from describe.
        if (item.text == text && item.action != nullptr)
        {
            item.action();
            return true;
        }
    }

    return false;
}

// The press position comes before the current one in the parameters. When the two differ, the
// event is marked as dragged. The last parameter makes the event appear to come from another
// component, such as a button inside the row.
juce::MouseEvent makeEvent (juce::Component& component, juce::ModifierKeys mods,
                            juce::Point<float> downAt = {5, 5}, juce::Point<float> at = {5, 5},
                            juce::Component* eventComponent = nullptr)
{
    auto* target = eventComponent != nullptr ? eventComponent : &component;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, target, target, juce::Time::getCurrentTime(), downAt,
                             juce::Time::getCurrentTime(), 1, at != downAt);
}

//==============================================================================
class TagManagerViewTest : public ::testing::Test
{
protected:
    // Fills the catalogue first, then connects the undo thread and the queue to the database, and
    // last puts the pointers into the context. A view can be made only after that, since it gets
    // everything it works with through the context.
    TagManagerViewTest()
    {
        // The frame tags and categories as the service's catalogue has them: the categories
        // below the system location, the user tags' parent below the top root.
        add (SpecialUuids::tagTreeSystemLocation, SpecialUuids::tagTreeRoot, "System Tags", 0, true);
        // The sort orders of the categories, 1, 2 and 3, fix the order of the top rows in the
        // expected lists, even though ADDITIONAL hangs below a different parent than the other
        // two.
        add (SpecialUuids::instrumentCategory, SpecialUuids::tagTreeSystemLocation, "INSTRUMENT", 1, true,
             0xffffb4a1);
        add (SpecialUuids::genreCategory, SpecialUuids::tagTreeSystemLocation, "GENRE", 2, true, 0xfff883ff);
        add (SpecialUuids::userTagsParent, SpecialUuids::tagTreeRoot, "ADDITIONAL", 3, true, 0xffdee350);
        add (bass, SpecialUuids::instrumentCategory, "Bass", 9);
        add (percussion, SpecialUuids::instrumentCategory, "Percussion", 10, false, 0xffffb4a1);
        add (kick, percussion, "Kick", 11);
        add (snare, percussion, "Snare", 12);
        add (house, SpecialUuids::genreCategory, "House", 20);
        add (hiddenTag, SpecialUuids::genreCategory, "Hidden", 21).hidden = true;
        // This tag is not hidden itself; only its parent is. It shows that hiding a tag takes its
        // whole branch out of the tree.
        add (underHidden, hiddenTag, "Under Hidden", 22);
        add (loops, SpecialUuids::userTagsParent, "Loops", 30, false, 0xff50e3c2);
        add (loopChild, loops, "Loop Child", 31);
        add (mine, SpecialUuids::userTagsParent, "Mine", 32, false, 0xff21bbef);
        // From here on the catalogue holds its own records, so changing the entries a test adds
        // later has no effect until it publishes again.
        publish();

        EXPECT_TRUE (db.isReady());
        undoThread->setDatabase (&db);
        queue = svsynctest::makeLibraryQueue (api, db, queueFolder.get());

        context.tagManager = catalogue.get();
        context.appOptions = &options;
        context.messageManager = &bus;
        context.serverQueue = queue.get();
        context.localDatabase = &db;
        context.tagShortcuts = &shortcuts;
    }

    ~TagManagerViewTest() override
    {
        // The queue goes before the database it was made with. The undo thread must then let go of
        // its pointer, because the database is a member and is destroyed right after this body.
        queue.reset();
        undoThread->setDatabase (nullptr);
    }

    // The reference points into the vector, so it is good only until the next call, which may move
    // the elements. Use it at once, as the line that sets the hidden flag does.
    svsdk::SvTag& add (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name,
                       int sortOrder, bool readOnly = false, juce::uint32 colour = 0xffdee350)
    {
        auto tag = svtagtest::makeTag (uuid, parent, name, juce::Colour (colour));
        tag.sortOrder = sortOrder;
        tag.readOnly = readOnly;
        records.push_back (tag);
        return records.back();
    }

    /** Hands the records to the catalogue (their sort orders as given: none are computed). */
    void publish()
    {
        // Records are handed over in the order they were added, so a test has to add a parent
        // before its children to keep that order in the catalogue.
        for (const auto& record : records)
            catalogue.get()->addTag (record, false);

        // Emptying the list lets a test add more tags and publish again without handing over the
        // first set twice.
        records.clear();
    }

    // The option and the set of used tags are put in place before the view exists, and the
    // explicit rebuild makes its tree complete on return, with no messages pumped.
    std::unique_ptr<SvTagManagerView> makeView (std::vector<juce::Uuid> used, bool showUnused)
    {
        options.setValue (SettingsKeys::show_unused_tags, showUnused);
        inUse.setAvailableTags (used);
        auto view = std::make_unique<SvTagManagerView> (context, inUse);
        view->setSize (260, 400);
        view->rebuildTree();
        return view;
    }

    /** The stored catalogue actions, in order, as "type: name below parent-name". */
    juce::StringArray storedActions (int expected)
    {
        // Waits until at least the expected number of actions is stored, as they may reach the
        // disk later than the edit. The whole list is returned, so an additional action makes the
        // caller's comparison fail.
        EXPECT_TRUE (svtest::pumpMessagesUntil (
            [&] { return queue->getDiskQueue().count (ServerQueuePriority::catalogue) >= expected; }));

        juce::StringArray actions;
        // Reading by ascending id gives the order of storing. In the expected lines below, type 2
        // is a created tag, 3 a renamed or moved one and 4 a deleted one.
        auto* select = queue->getDiskQueue().getDb().prepare (
            "select type, change from priorityqueue where priority = 2 order by id");
        StatementResetter resetter (select);

        while (select->step() && !select->done)
        {
            // The change column holds the tag as XML. Only the parent's id comes from it; the
            // parent's name is looked up in the catalogue at the time of the call, so the parent
            // must still exist there.
            const auto record = svsdk::tagFromTree (juce::ValueTree::fromXml (select->getText (1)));
            actions.add (juce::String (select->getInt (0)) + ": " + record.name + " below " +
                         catalogue.get()->getTag (record.parentId).name + " " +
                         juce::String::toHexString (record.colour.getARGB()));
        }

        return actions;
    }

    // Gives null when the tag is not in the tree and also when the tree has made no component for
    // it, as for a row in a closed branch. Open the branch and settle first, and fetch the row
    // again after a rebuild, which replaces it.
    Row* rowOf (SvTagManagerView& view, const juce::Uuid& tag)
    {
        // The tree wraps each row in a component of its own.
        auto* item = view.findItem (tag);
        auto* wrapper = item != nullptr ? view.getTree().getItemComponent (item) : nullptr;
        return wrapper != nullptr && wrapper->getNumChildComponents() > 0
                   ? dynamic_cast<Row*> (wrapper->getChildComponent (0))
                   : nullptr;
    }

    // Each of these is a new random id, created before the constructor body uses it to build the
    // tree.
    const juce::Uuid bass, percussion, kick, snare, house, hiddenTag, underHidden, loops, loopChild, mine;
    std::vector<svsdk::SvTag> records;
    svtagtest::HandMadeCatalogue catalogue;
    // Declared before the options, shortcuts and database that keep files in them, so the folders
    // are removed only after those members are gone.
    svtest::TempFolder folder, queueFolder;
    zel::AppOptions options{folder / "app_options.xml"};
    SimpleMessageManager bus;
    TagShortcutMap shortcuts{folder / "keymappings.dat"};
    CloudItemNotifier notifier;
    LocalSampleDatabase db{
        folder / "local.db", folder / "child_info_cache.db", nullptr, true, nullptr, &notifier};
    SvUndoManagerThread::Reference undoThread;
    svtest::RecordingStatus status;
    OfflineApi api{status, nullptr};
    // Held by pointer because it can be made only in the constructor body, once the database has
    // been checked and given to the undo thread.
    std::unique_ptr<ServerQueue> queue;
    svsdk::TagStateCache inUse;
    SystemContext context;
    // Keeps the notices that the view raises, so that a test can check their texts or check that
    // there were none.
    svtest::RecordingNotify notices;
};

//==============================================================================
TEST_F (TagManagerViewTest, TheTreeShowsTheTagsInUseWithTheirAncestorsOrEveryTagButHiddenOnes)
{
    // The frame tag "System Tags" never appears as a row: its categories stand at the top level
    // beside ADDITIONAL. With Kick and House in use, Percussion, INSTRUMENT and GENRE come in as
    // ancestors, while Bass and Snare stay out.
    const struct
    {
        const char* name;
        std::vector<juce::Uuid> used;
        bool showUnused;
        // When the only used tag lies below a hidden one, the hidden tag cuts the branch, but
        // GENRE above it still counts as an ancestor and remains as a row without children.
        juce::StringArray rows;
    } cases[] = {
        {"in use, with ancestors, in sort order",
         {kick, house},
         false,
         {"INSTRUMENT", ".Percussion", "..Kick", "GENRE", ".House"}},
        {"every tag but the hidden one and its child",
         {kick},
         true,
         {"INSTRUMENT", ".Bass", ".Percussion", "..Kick", "..Snare", "GENRE", ".House", "ADDITIONAL",
          ".Loops", "..Loop Child", ".Mine"}},
        {"nothing in use", {}, false, {}},
        {"a used tag below a hidden one shows only the ancestors above it", {underHidden}, false, {"GENRE"}},
        {"a user tag below the top root's child", {mine}, false, {"ADDITIONAL", ".Mine"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto view = makeView (c.used, c.showUnused);
        EXPECT_EQ (rowsOf (*view), c.rows);
    }
}

TEST_F (TagManagerViewTest, TheFlagRebuildsAtOnceOnlyWhenItChangesAndCatalogueNoticesOnlyScheduleARebuild)
{
    auto view = makeView ({kick}, false);
    EXPECT_EQ (rowsOf (*view), juce::StringArray ({"INSTRUMENT", ".Percussion", "..Kick"}));

    view->setShowUnusedTags (true);
    // Nothing is pumped between setting the flag and counting, so the rebuild has to happen inside
    // the call. The eleven rows are all the fixture's tags apart from the frame, the hidden tag
    // and its child.
    EXPECT_EQ (rowsOf (*view).size(), 11) << "rebuilt at once";

    // A rebuild makes a new root item, so comparing the pointer tells whether one took place.
    auto* rootBefore = view->getTree().getRootItem();
    view->setShowUnusedTags (true);
    EXPECT_EQ (view->getTree().getRootItem(), rootBefore) << "the same value rebuilds nothing";

    // An update told on another thread (as an undone edit is) only schedules the rebuild.
    auto renamed = catalogue.get()->getTag (mine);
    renamed.name = "Mine Too";
    std::thread other ([&] { catalogue.get()->updateTag (renamed); });
    // Once the thread has been joined, the catalogue has sent its notice. The same root and a
    // pending update then show that the work was left for the message thread.
    other.join();
    EXPECT_EQ (view->getTree().getRootItem(), rootBefore);
    EXPECT_TRUE (view->isUpdatePending());
    settle();
    EXPECT_TRUE (rowsOf (*view).contains (".Mine Too"));
}

TEST_F (TagManagerViewTest, SiblingsWithEqualSortOrdersAllShowAndTheTreeEndsFortyLevelsDown)
{
    // Sorting must not treat equal sort orders as equal tags: a container keyed by the order alone
    // would keep just one of the two.
    add (juce::Uuid(), SpecialUuids::userTagsParent, "Twin A", 40);
    add (juce::Uuid(), SpecialUuids::userTagsParent, "Twin B", 40);

    auto parent = SpecialUuids::userTagsParent;

    // Builds a single chain of 45 tags below ADDITIONAL, each the parent of the next, so that it
    // reaches past the depth at which the tree stops.
    for (int level = 0; level < 45; ++level)
    {
        const juce::Uuid next;
        add (next, parent, "Level " + juce::String (level), 100 + level);
        parent = next;
    }

    publish();
    auto view = makeView ({}, true);
    const auto rows = rowsOf (*view);

    EXPECT_TRUE (rows.contains (".Twin A") && rows.contains (".Twin B"));

    int deepest = 0;

    // The number of leading dots is the length of the row less its length without them: "..Kick"
    // gives 6 - 4 = 2.
    for (const auto& row : rows)
        deepest = juce::jmax (deepest, row.length() - row.trimCharactersAtStart (".").length());

    EXPECT_EQ (deepest, 39) << "40 levels below the root: ADDITIONAL and 39 levels of its descendants";
    // ADDITIONAL has no dot and Level 0 has one, so Level 38 has 39. Levels 39 to 44 are in the
    // catalogue but get no row.
    EXPECT_TRUE (rows.contains (juce::String::repeatedString (".", 39) + "Level 38"));
    EXPECT_TRUE (view->findItem (SpecialUuids::instrumentCategory)->isOpen()) << "INSTRUMENT opens";
}

TEST_F (TagManagerViewTest, ARebuildKeepsTheOpenBranchesTheSelectionAndTheScrollPosition)
{
    // Forty more children make the opened branch far taller than the view, so there is enough
    // content to scroll down by 300 pixels.
    for (int i = 0; i < 40; ++i)
        add (juce::Uuid(), loops, "Loop " + juce::String (i).paddedLeft ('0', 2), 100 + i);

    publish();
    auto view = makeView ({}, true);
    view->findItem (SpecialUuids::userTagsParent)->setOpen (true);
    view->findItem (loops)->setOpen (true);
    // INSTRUMENT opens by itself in a new tree. Closing it here shows that the rebuild restores
    // the state it found and does not just apply the default.
    view->findItem (SpecialUuids::instrumentCategory)->setOpen (false);
    view->findItem (mine)->setSelected (true, true);
    // The tree has to lay out the opened branches before it is scrolled, because the viewport
    // limits the position to the height of its content.
    settle();
    view->getTree().getViewport()->setViewPosition (0, 300);
    ASSERT_EQ (view->getTree().getViewport()->getViewPositionY(), 300);

    view->rebuildTree();
    settle();

    // Everything is looked up again by id from here on, since the rebuild deleted the items used
    // above.
    EXPECT_TRUE (view->findItem (loops)->isOpen());
    EXPECT_FALSE (view->findItem (SpecialUuids::instrumentCategory)->isOpen());
    ASSERT_EQ (view->getTree().getNumSelectedItems(), 1);
    EXPECT_EQ (dynamic_cast<SvTagManagerView::Item*> (view->getTree().getSelectedItem (0))->getTag().uuid,
               mine);
    EXPECT_EQ (view->getTree().getViewport()->getViewPositionY(), 300);
}

//==============================================================================
TEST_F (TagManagerViewTest, CreatingATagBelowTheSelectionQueuesItAndPostsTheTagCreatedMessage)
{
    // The usage log gets a folder of its own and has to exist before the refused attempt, whose
    // line is read back from it below.
    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    int created = 0;
    SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<61>> handler (bus, [&] { ++created; });
    auto view = makeView ({kick}, false);

    view->createTagUnderSelection();
    EXPECT_EQ (view->getEditDialog(), nullptr) << "nothing selected";

    // Selecting the root item stands for selecting the frame, which is not allowed to receive
    // tags. The refusal goes to the usage log only, and the user gets no notice.
    view->getTree().getRootItem()->setSelected (true, true);
    view->createTagUnderSelection();
    EXPECT_EQ (view->getEditDialog(), nullptr) << "not below the frame";
    EXPECT_EQ (
        svtest::usageLogLinesWith (logFolder.get(), "cannot add tag to root or system location").size(), 1);
    EXPECT_TRUE (notices.shown.empty());

    // The second argument deselects the other items, so Percussion replaces the root as the only
    // selection and becomes the parent of the new tag.
    view->findItem (percussion)->setSelected (true, true);
    view->createTagUnderSelection();
    auto* dialog = view->getEditDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_NE (view->getOverlay(), nullptr);
    EXPECT_EQ (dialog->getNameEditor().getText(), "");
    EXPECT_FALSE (dialog->getSaveButton().isEnabled());
    EXPECT_EQ (dialog->getColourSelector().getSelectedColourNumber(), 0xffffb4a1u) << "the parent's colour";

    // The panel above, the tree below it, the overlay over the tree.
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (5, 10, 250, 180));
    // The tree keeps 13 pixels above and below and 17 at the sides. With the panel open it starts
    // at 218 and is 164 high, ending at 382, the same lower edge as without the panel.
    EXPECT_EQ (view->getTreeBounds(), juce::Rectangle<int> (17, 5 + 190 + 10 + 13, 226, 395 - 205 - 26));
    EXPECT_EQ (view->getOverlay()->getBounds(), juce::Rectangle<int> (0, 205, 260, 190));
    EXPECT_EQ (view->getTree().getBounds(), view->getTreeBounds());
    // getComponentAt finds nothing in a component that is not visible, and the view was never
    // shown.
    view->setVisible (true);
    EXPECT_EQ (view->getComponentAt (view->getTreeBounds().getCentre()), view->getOverlay())
        << "the overlay takes the clicks meant for the tree";

    dialog->getNameEditor().setText ("Conga", true);
    // The button reacts to the text only when the change notification has arrived, so this must
    // come before the click.
    settle();
    ASSERT_TRUE (dialog->getSaveButton().isEnabled());
    dialog->getSaveButton().triggerClick();
    settle();

    EXPECT_EQ (view->getEditDialog(), nullptr);
    EXPECT_EQ (view->getOverlay(), nullptr);
    EXPECT_EQ (view->getTree().getBounds(), juce::Rectangle<int> (17, 13, 226, 395 - 26));
    EXPECT_EQ (created, 1) << "message 61";
    // The test cannot know the id in advance, because the new tag gets one of its own; it finds
    // the tag by name.
    const auto conga = catalogue.get()->findTagByName ("Conga");
    ASSERT_TRUE (catalogue.get()->containsTag (conga));
    EXPECT_EQ (catalogue.get()->getTag (conga).parentId, percussion);
    EXPECT_EQ (storedActions (1), juce::StringArray ({"2: Conga below Percussion ffffb4a1"}));
}

TEST_F (TagManagerViewTest, RenamingStartsFromTheRecordAsTheDialogOpenedAndRefusesReadOnlyTags)
{
    auto view = makeView ({kick, mine}, false);

    // The constructor marked this category as read-only, so asking for the rename panel must leave
    // the view without one.
    view->showRenameDialog (SpecialUuids::instrumentCategory);
    EXPECT_EQ (view->getEditDialog(), nullptr) << "read-only";

    view->showRenameDialog (mine);
    auto* dialog = view->getEditDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getNameEditor().getText(), "Mine");

    dialog->getNameEditor().setText ("Ours", true);
    // The fifth button stands for 0xff50e3c2, the colour expected in the stored action below. The
    // notification is needed for the selector to take note of the change.
    dialog->getColourSelector().getButton (4)->setToggleState (true, juce::sendNotification);
    settle();
    dialog->getSaveButton().triggerClick();
    settle();

    EXPECT_EQ (view->getEditDialog(), nullptr);
    EXPECT_EQ (catalogue.get()->getTag (mine).name, "Ours");
    EXPECT_EQ (storedActions (1), juce::StringArray ({"3: Ours below ADDITIONAL ff50e3c2"}));
    EXPECT_TRUE (rowsOf (*view).contains (".Ours")) << "rebuilt";

    // The undo puts back the record the panel opened with.
    ASSERT_TRUE (view->getUndoManager().undo());
    // A single undo step restores both the name and the colour, so saving the panel must form one
    // edit and not one for each field.
    EXPECT_EQ (catalogue.get()->getTag (mine).name, "Mine");
    EXPECT_EQ (catalogue.get()->getTag (mine).colour.getARGB(), 0xff21bbefu);
}

TEST_F (TagManagerViewTest, DeletingIsRefusedForTagsInUseAndTagsWithChildrenEvenWhenTheTreeHidesThem)
{
    // Puts a sample into the library and assigns Mine to it. The deletion check has to find this
    // row in the database.
    juce::Uuid item;
    ASSERT_TRUE (svtest::insertLibraryRow (db.getDb(), item, SpecialUuids::rootItem, "a.wav", false, 0));
    auto* insert = db.getDb().prepare ("insert into AssignedTags (itemrowid, tagid) values (?, ?)");
    {
        // The block ends the resetter's scope before the view is made, so the insert statement is
        // finished by the time the view reads the database.
        StatementResetter resetter (insert);
        insert->bindVar (1, CloudItem::forUuid (db, item).getRowId());
        insert->bindVar (2, db.getTagIds().getId (mine, true));
        // Executing the insert is all the loop is for, so its body has nothing to do.
        while (insert->step() && !insert->done)
        {
        }
    }

    // Snare is listed as used here as well, yet it can be deleted further down. What blocks a
    // deletion is an assignment in the database and not this set.
    auto view = makeView ({loops, mine, snare}, false);
    // The refusal for Loops proves something only if its child is missing from the tree: the view
    // must then ask the catalogue, not its own rows.
    ASSERT_FALSE (rowsOf (*view).contains ("..Loop Child")) << "the child is not shown";

    view->deleteTag (catalogue.get()->getTag (mine));
    view->deleteTag (catalogue.get()->getTag (loops));

    // One notice for each refused tag, in the order of the calls: first the one in use, then the
    // one with a child.
    ASSERT_EQ (notices.shown.size(), 2u);
    const struct
    {
        const char* title;
        const char* text;
    } expected[] = {{"You cannot delete a tag that is being used",
                     "Remove the tag from all samples and other items before deleting it"},
                    {"You cannot delete a tag with child tags",
                     "Move or delete the child tag before deleting this tag."}};

    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (notices.shown[i].kind, 0) << "error code";
        EXPECT_EQ (notices.shown[i].mode, 1) << "kind";
        EXPECT_EQ (notices.shown[i].title, expected[i].title);
        EXPECT_EQ (notices.shown[i].message, expected[i].text);
        EXPECT_EQ (notices.shown[i].width, 0);
    }

    EXPECT_TRUE (catalogue.get()->containsTag (mine) && catalogue.get()->containsTag (loops));

    // Snare has no children and no assigned sample. The catalogue loses it within the call, but
    // the tree drops its row only after the messages have been pumped.
    view->deleteTag (catalogue.get()->getTag (snare));
    EXPECT_FALSE (catalogue.get()->containsTag (snare));
    EXPECT_EQ (storedActions (1), juce::StringArray ({"4: Snare below Percussion ffdee350"}));
    settle();
    EXPECT_FALSE (rowsOf (*view).contains ("..Snare"));
}

//==============================================================================
TEST_F (TagManagerViewTest, DropsMoveOnlyWritableTagsBelowTagsOutsideTheirOwnBranch)
{
    auto view = makeView ({}, true);

    // Only the first drop may change anything. No messages are pumped between the cases, so the
    // items found for the later ones still come from the tree as first built.
    const struct
    {
        const char* name;
        juce::Uuid dragged, target;
        juce::String description;
        bool moves;
    } cases[] = {
        {"onto a sibling's branch", snare, bass, "Tag", true},
        {"onto itself", kick, kick, "Tag", false},
        {"onto its own descendant", percussion, kick, "Tag", false},
        {"onto the top level", kick, SpecialUuids::tagTreeRoot, "Tag", false},
        {"a read-only tag", SpecialUuids::genreCategory, mine, "Tag", false},
        {"something that is no tag", kick, mine, "Files", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* source = view->findItem (c.dragged);
        // The top level is not a tag row, so its item is taken straight from the tree. Every other
        // target is found by its id.
        auto* target = c.target == SpecialUuids::tagTreeRoot
                           ? dynamic_cast<SvTagManagerView::Item*> (view->getTree().getRootItem())
                           : view->findItem (c.target);
        ASSERT_TRUE (source != nullptr && target != nullptr);
        // A row made by hand serves as the source of the drag, so the branches need not be open.
        // It must stay alive until the drop is done, since the details point to it.
        Row row (*source, *view, source->getTag());
        const juce::DragAndDropTarget::SourceDetails details (c.description, &row, {});
        const auto parentBefore = catalogue.get()->getTag (c.dragged).parentId;
        const auto editsBefore = view->getUndoManager().getNumberOfUnitsTakenUpByStoredCommands();

        // Interest depends only on the description and the target. Dropping Kick onto itself is
        // therefore still of interest, and it is the drop itself that refuses the move.
        EXPECT_EQ (target->isInterestedInDragSource (details),
                   c.description == "Tag" && c.target != SpecialUuids::tagTreeRoot);
        target->itemDropped (details, 0);

        EXPECT_EQ (catalogue.get()->getTag (c.dragged).parentId, c.moves ? c.target : parentBefore);
        // A refused drop must leave no undo step behind, or the next undo would appear to do
        // nothing.
        EXPECT_EQ (view->getUndoManager().getNumberOfUnitsTakenUpByStoredCommands() > editsBefore, c.moves);

        if (c.moves)
        {
            EXPECT_TRUE (target->isOpen());
        }
    }

    // Six drops leave one stored action, a change of the existing tag rather than a deletion and a
    // new tag.
    EXPECT_EQ (storedActions (1), juce::StringArray ({"3: Snare below Bass ffdee350"}));
    settle();
    EXPECT_TRUE (rowsOf (*view).contains ("..Snare")) << "shown below Bass after the rebuild";
    EXPECT_EQ (rowsOf (*view).indexOf ("..Snare"), rowsOf (*view).indexOf (".Bass") + 1);
}

TEST_F (TagManagerViewTest, ADropKeepsARenameMadeSinceTheLastRebuild)
{
    auto view = makeView ({}, true);
    auto* source = view->findItem (kick);
    // The row takes its copy of the tag before the rename, so it holds the old name and colour at
    // the time of the drop.
    Row row (*source, *view, source->getTag());

    auto renamed = catalogue.get()->getTag (kick);
    renamed.name = "Kick Drum";
    renamed.colour = juce::Colour (0xff83e8ffu);
    catalogue.get()->addTag (renamed, false); // no rebuild: the row still holds "Kick"

    // The drop must use the row only to learn which tag is meant and fetch the current record from
    // the catalogue. Writing back the row's copy with a new parent would undo the rename.
    view->findItem (mine)->itemDropped ({"Tag", &row, {}}, 0);

    const auto moved = catalogue.get()->getTag (kick);
    EXPECT_EQ (moved.parentId, mine);
    EXPECT_EQ (moved.name, "Kick Drum");
    EXPECT_EQ (moved.colour.getARGB(), 0xff83e8ffu);
    EXPECT_EQ (storedActions (1), juce::StringArray ({"3: Kick Drum below Mine ff83e8ff"}));
}

TEST_F (TagManagerViewTest, ReadOnlyRowsDoNotDragAndWritableOnesOnlyAfterTenPixels)
{
    auto view = makeView ({}, true);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    // Ten pixels exactly is still a click; the drag starts beyond that. The read-only category
    // does not start one even at thirty.
    const struct
    {
        juce::Uuid tag;
        float distance;
        bool drags;
    } cases[] = {{kick, 10.0f, false}, {kick, 11.0f, true}, {SpecialUuids::genreCategory, 30.0f, false}};

    for (const auto& c : cases)
    {
        auto* item = view->findItem (c.tag);
        // Each case gets a new row, so a drag begun in one cannot carry over into the next.
        Row row (*item, *view, item->getTag());
        row.setSize (200, 22);
        row.mouseDrag (makeEvent (row, left, {5, 5}, {5 + c.distance, 5}));
        EXPECT_EQ (row.isDragging(), c.drags) << item->getTag().name << " " << c.distance;
    }
}

TEST_F (TagManagerViewTest, TheRowLaysOutItsDotNameMenuButtonAndKeyCap)
{
    auto view = makeView ({}, true);
    auto* item = view->findItem (percussion);
    Row row (*item, *view, item->getTag());
    // The text width depends on the machine's fonts, so the expected width is measured here. It is
    // rounded up and gets one more pixel, so the name is not cut short.
    const auto nameWidth = (int)std::ceil (juce::Font().getStringWidthFloat ("Percussion")) + 1;

    // The key cap is placed first, then the dot, and the rest is shared by name and button. At 60
    // wide the cap leaves 38 pixels: the dot takes 22, the name 16 and the button none. At 30 only
    // 8 are left and all go to the dot; at 10 the cap itself shrinks to 8.
    const struct
    {
        int width, height;
        juce::Rectangle<int> keyCap, dot, name, button;
    } cases[] = {
        {200, 22, {179, 1, 20, 20}, {0, 0, 22, 22}, {22, 0, nameWidth, 22}, {178 - 22, 0, 22, 22}},
        {60, 22, {39, 1, 20, 20}, {0, 0, 22, 22}, {22, 0, 16, 22}, {38, 0, 0, 22}},
        {30, 22, {9, 1, 20, 20}, {0, 0, 8, 22}, {8, 0, 0, 22}, {8, 0, 0, 22}},
        {10, 22, {1, 1, 8, 20}, {0, 0, 0, 22}, {0, 0, 0, 22}, {0, 0, 0, 22}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        row.setSize (c.width, c.height);
        EXPECT_EQ (row.getKeyCapArea(), c.keyCap);
        EXPECT_EQ (row.getDotArea(), c.dot);
        EXPECT_EQ (row.getNameArea(), c.name);
        EXPECT_EQ (row.getMenuButton().getBounds(), c.button);
    }
}

//==============================================================================
TEST_F (TagManagerViewTest, APressSelectsTheRowAloneAndAPlainLeftReleaseAddsTheTagToTheSearch)
{
    svsdk::SearchQuery query{nullptr, catalogue.get()};
    auto view = makeView ({}, true);
    auto* item = view->findItem (kick);
    Row row (*item, *view, item->getTag());
    row.setSize (200, 22);

    // Another row is selected beforehand, so the count of one shows that the press also cleared
    // the old selection.
    view->findItem (house)->setSelected (true, true);
    row.mouseDown (makeEvent (row, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE (item->isSelected());
    EXPECT_EQ (view->getTree().getNumSelectedItems(), 1);

    // With no query to add to, the release must not record that the tag view was used either.
    row.mouseUp (makeEvent (row, {}));
    EXPECT_FALSE ((bool)options.getValue (SettingsKeys::has_opened_tag_view)) << "no query followed";

    view->followQuery (&query);

    // The plain release comes last because it is the one that changes the query and the option.
    // Each case before it must find both untouched.
    const struct
    {
        const char* name;
        juce::ModifierKeys mods;
        juce::Component* from;
        bool adds;
    } cases[] = {
        {"shift", juce::ModifierKeys::shiftModifier, nullptr, false},
        {"control", juce::ModifierKeys::ctrlModifier, nullptr, false},
        {"alt", juce::ModifierKeys::altModifier, nullptr, false},
        {"right button", juce::ModifierKeys::rightButtonModifier, nullptr, false},
        {"on the menu button", {}, &row.getMenuButton(), false},
        {"plain", {}, nullptr, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        row.mouseUp (makeEvent (row, c.mods, {5, 5}, {5, 5}, c.from));
        EXPECT_EQ (query.getTagState (kick), c.adds ? 1 : 0);
        EXPECT_EQ ((bool)options.getValue (SettingsKeys::has_opened_tag_view), c.adds);
    }

    // The release that ends a drag moved the tag: it adds nothing.
    query.setTagState (kick, 0);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    row.mouseDown (makeEvent (row, left));
    // Moves 25 pixels, more than the ten needed to start a drag, so the release that follows ends
    // a drag and is not a click.
    row.mouseDrag (makeEvent (row, left, {5, 5}, {5, 30}));
    ASSERT_TRUE (row.isDragging());
    row.mouseUp (makeEvent (row, {}, {5, 5}, {5, 30}));
    EXPECT_EQ (query.getTagState (kick), 0);

    // The view stops following the query before either of the two local objects is destroyed.
    view->followQuery (nullptr);
}

TEST_F (TagManagerViewTest, TheContextMenuFollowsTheTagTheQueryTheShortcutAndTheAltKey)
{
    svsdk::SearchQuery query{nullptr, catalogue.get()};
    // One key is a letter and one is not. The submenu can tick K, but it has no entry for F1, so
    // for Loops only the entry that removes the shortcut shows that a key is set.
    shortcuts.setKeyForTag (mine, 0, 'K');
    shortcuts.setKeyForTag (loops, 0, juce::KeyPress::F1Key);
    auto view = makeView ({}, true);

    // The expected menus are put together from these parts. Without a query, the two search
    // entries and the separator after them are missing, so that case spells out the rest of the
    // first part.
    const juce::StringArray start{"Add to search", "Exclude from search", "-", "Create tag...", "-"};
    const juce::StringArray writable{"Rename...", "-", "Delete", "-", "Set apply-tag shortcut"};
    const juce::StringArray readOnly{"Rename... (off)", "-", "Delete (off)", "-", "Set apply-tag shortcut"};

    const auto join = [] (std::initializer_list<juce::StringArray> parts)
    {
        juce::StringArray all;
        for (const auto& part : parts)
            all.addArray (part);
        return all;
    };

    const struct
    {
        const char* name;
        juce::Uuid tag;
        bool followQuery, alt;
        juce::StringArray lines;
    } cases[] = {
        {"a user tag", kick, true, false, join ({start, writable})},
        {"read-only", SpecialUuids::genreCategory, true, false, join ({start, readOnly})},
        {"no query", kick, false, false, join ({{"Create tag...", "-"}, writable})},
        {"a letter key", mine, true, false,
         join ({start, writable, {"  K [x]", "Remove keyboard shortcut"}})},
        {"a key that is no letter", loops, true, false,
         join ({start, writable, {"Remove keyboard shortcut"}})},
        {"alt", kick, true, true, join ({start, writable, {"-", "Copy uuid to clipboard"}})},
    };

    // Every case sets or clears the query itself, so the order of the cases does not matter. The
    // state of the alt key is passed in as an argument and needs no real key press.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        view->followQuery (c.followQuery ? &query : nullptr);
        auto* item = view->findItem (c.tag);
        Row row (*item, *view, item->getTag());
        EXPECT_EQ (describe (row.createContextMenu (c.alt)), c.lines);
    }

    view->followQuery (nullptr);
}

TEST_F (TagManagerViewTest, MenuActionsEditTheQueryTheShortcutsAndTheTagEvenAfterTheirRowWasDeleted)
{
    svsdk::SearchQuery query{nullptr, catalogue.get()};
    auto view = makeView ({}, true);
    view->followQuery (&query);
    // The tree makes components only for rows in open branches, and the menu has to come from the
    // row the tree really owns.
    view->findItem (percussion)->setOpen (true);
    settle();

    auto* row = rowOf (*view, kick);
    ASSERT_NE (row, nullptr) << "the tree made the row";
    // The menu is kept by value, so it survives the row it came from. Passing true adds the entry
    // that copies the uuid.
    const auto menu = row->createContextMenu (true);

    view->rebuildTree();
    settle();
    ASSERT_NE (rowOf (*view, kick), nullptr);

    // The row the menu was made from is gone: its actions still reach the view and the tag.
    query.setTagState (percussion, 1);
    ASSERT_TRUE (choose (menu, "Exclude from search"));
    // State 3 is an excluded tag and state 1 an added one, as the next choice shows.
    EXPECT_EQ (query.getTagState (kick), 3);
    EXPECT_EQ (query.getTagState (percussion), 1) << "the ancestors are left alone";

    ASSERT_TRUE (choose (menu, "Add to search"));
    EXPECT_EQ (query.getTagState (kick), 1);
    EXPECT_FALSE ((bool)options.getValue (SettingsKeys::has_opened_tag_view))
        << "only a click sets the option";

    ASSERT_TRUE (choose (menu, "Q"));
    EXPECT_EQ (shortcuts.getKeyForTag (kick).getKeyCode(), 'Q');

    // A new menu is needed: the first was made when Kick had no shortcut, so it has no entry for
    // removing one.
    const auto removing = rowOf (*view, kick)->createContextMenu (false);
    ASSERT_TRUE (choose (removing, "Remove keyboard shortcut"));
    EXPECT_FALSE (shortcuts.getKeyForTag (kick).isValid());

    ASSERT_TRUE (choose (menu, "Copy uuid to clipboard"));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), kick.toDashedString());

    ASSERT_TRUE (choose (menu, "Rename..."));
    ASSERT_NE (view->getEditDialog(), nullptr);
    EXPECT_EQ (view->getEditDialog()->getNameEditor().getText(), "Kick");

    view->findItem (kick)->setSelected (true, true); // as the press that opened the menu did
    // The rename panel is still open at this point. The empty name shows that the panel for a new
    // tag has taken its place.
    ASSERT_TRUE (choose (menu, "Create tag..."));
    ASSERT_NE (view->getEditDialog(), nullptr);
    EXPECT_EQ (view->getEditDialog()->getNameEditor().getText(), "");
    // The parent is opened together with the panel, so the new tag will be in sight once it is
    // saved.
    EXPECT_TRUE (view->findItem (kick)->isOpen());
    view->getEditDialog()->getNameEditor().setText ("Tom", true);
    settle();
    view->getEditDialog()->getSaveButton().triggerClick();
    settle();
    EXPECT_EQ (catalogue.get()->getTag (catalogue.get()->findTagByName ("Tom")).parentId, kick);

    view.reset();
    // The entry is found and its action really runs, which is why this returns true. The action
    // has to notice by itself that the view no longer exists.
    EXPECT_TRUE (choose (menu, "Delete")) << "a menu outliving the view does nothing";
    EXPECT_TRUE (catalogue.get()->containsTag (kick));
}

//==============================================================================
TEST_F (TagManagerViewTest, PicturesOfTheTreeAHoveredRowTheDialogAndTheMenu)
{
    // Declared before the view and put into the context before the view is made, so the view has
    // it from the start and is destroyed before it.
    SvTagLookAndFeel tagLook (*catalogue.get(), bus);
    context.tagLookAndFeel = &tagLook;
    shortcuts.setKeyForTag (kick, 0, 'K');
    auto view = makeView ({}, true);
    view->setSize (260, 330);
    view->findItem (percussion)->setOpen (true);
    view->findItem (SpecialUuids::userTagsParent)->setOpen (true);
    settle();

    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    // An assertion inside a lambda leaves only the lambda. A picture that cannot be written is
    // reported as a failure, and the test goes on with the next one.
    const auto save = [&] (const juce::Image& image, const char* name)
    {
        const auto file = output.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
    };

    const auto tree = view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f);
    save (tree, "tag_manager_tree.png");
    auto* kickRow = rowOf (*view, kick);
    ASSERT_NE (kickRow, nullptr);
    // Subtracting the two screen positions turns the row's coordinates into those of the view,
    // which match the pixels of the picture because it is taken at scale 1.
    const auto keyCap = kickRow->getKeyCapArea() + kickRow->getScreenPosition() - view->getScreenPosition();
    // The letter stands out from its cap, the name's colour at half alpha over the panel.
    const auto cap = SvColours::propertiesSidebarFilenameAndWaveformBg.overlaidWith (
        SvColours::propertiesSidebarItemText.withAlpha ((juce::uint8)128));
    // Trims two pixels from each side so that the edge of the cap is not counted, then looks for
    // pixels with a contrast of at least 4.5. More than five of them are taken as the letter.
    EXPECT_GT (imagecheck::countPixels (tree.getClippedImage (keyCap.reduced (2)), [cap] (juce::Colour p)
                                        { return imagecheck::contrastRatio (p, cap) >= 4.5; }),
               5)
        << "the key cap's letter";

    // The names are drawn on the tree's dark panel: they must read there.
    const auto nameArea = kickRow->getNameArea() + kickRow->getScreenPosition() - view->getScreenPosition();
    // An empty area would give an image without pixels, and the contrast check below would then
    // say nothing about the name.
    ASSERT_FALSE (nameArea.isEmpty());
    EXPECT_GE (imagecheck::inkContrastAgainst (tree.getClippedImage (nameArea),
                                               SvColours::propertiesSidebarFilenameAndWaveformBg),
               4.5)
        << "the row's name against the panel";

    // So must the chevron of an opened tag, in the indent just left of its row.
    auto* openedRow = rowOf (*view, percussion);
    ASSERT_NE (openedRow, nullptr);
    const auto openedInView = view->getLocalArea (openedRow, openedRow->getLocalBounds());
    // The strip is 14 pixels wide and as high as the row, and it ends where the row begins, so
    // neither the dot nor the name can supply the contrast.
    const juce::Rectangle<int> chevron (openedInView.getX() - 14, openedInView.getY(), 14,
                                        openedInView.getHeight());
    EXPECT_GE (imagecheck::inkContrastAgainst (tree.getClippedImage (chevron),
                                               SvColours::propertiesSidebarFilenameAndWaveformBg),
               4.5)
        << "the open tag's chevron against the panel";

    const auto dotArea = kickRow->getDotArea() + kickRow->getScreenPosition() - view->getScreenPosition();
    // Kick is stored with 0xffdee350, but the dot is expected in the scheme's own shade for that
    // number. The tolerance of 30 allows for the blended pixels at the dot's edge.
    EXPECT_GT (
        imagecheck::countPixels (tree.getClippedImage (dotArea), [] (juce::Colour p)
                                 { return imagecheck::coloursAreClose (p, SvColours::tagInstrument, 30); }),
        10)
        << "the dot in the shown colour of the tag's code";

    // The hover tracker shows the menu button while the pointer is over the row.
    auto* percussionRow = rowOf (*view, percussion);
    ASSERT_NE (percussionRow, nullptr);
    EXPECT_FALSE (percussionRow->getMenuButton().isVisible());
    // No pointer moves in this test, so the button is shown by hand. Its bounds are already set
    // while it is hidden.
    percussionRow->getMenuButton().setVisible (true);
    EXPECT_FALSE (percussionRow->getMenuButton().getBounds().isEmpty());
    const auto rowInView = view->getLocalArea (percussionRow, percussionRow->getLocalBounds());
    save (view->createComponentSnapshot (rowInView, true, 2.0f), "tag_manager_hovered_row.png");

    view->findItem (percussion)->setSelected (true, true);
    view->createTagUnderSelection();
    ASSERT_NE (view->getEditDialog(), nullptr);
    const auto dialog = view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f);
    save (dialog, "tag_manager_dialog.png");
    // Three pixels from the left edge there is only background, as the tree starts at 17. The
    // colour is thus the sidebar's with nothing but the overlay on it.
    const auto dimmed = dialog.getPixelAt (3, view->getOverlay()->getBottom() - 3);
    EXPECT_TRUE (imagecheck::coloursAreClose (
        dimmed, juce::Colour (SvColours::sidebarBg).interpolatedWith (juce::Colours::black, 0.4f), 3))
        << "the sidebar's background below the overlay, darkened: " << dimmed.toDisplayString (true);
    // Puts the tree back to its full height and removes the overlay before the menu is opened.
    view->closeEditDialog();

    // The menu opens in a window of its own next to the row, and goes when a rebuild deletes the row.
    const auto countMenus = []
    {
        // A popup menu is a desktop window of its own, so every showing desktop component other
        // than the view counts as one. The check for zero before opening makes sure nothing else
        // is counted.
        int menus = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i);
                c != nullptr && c->isShowing() && dynamic_cast<SvTagManagerView*> (c) == nullptr)
                ++menus;
        return menus;
    };

    // The view needs a window on the screen, since the menu is placed beside the row's position
    // there.
    view->addToDesktop (0);
    view->setVisible (true);
    ASSERT_EQ (countMenus(), 0);
    rowOf (*view, kick)->showTagContextMenu();
    // The menu may appear only after some messages, so this waits for it instead of checking once.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return countMenus() == 1; }));

    // With exactly one menu open, the only desktop component besides the view is that menu, so the
    // file is written once.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != view.get())
            save (c->createComponentSnapshot (c->getLocalBounds(), true, 1.0f), "tag_manager_menu.png");

    // The rebuild deletes the row that the menu belongs to, and the menu must then close without a
    // click.
    view->rebuildTree();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return countMenus() == 0; })) << "dismissed with its row";
    view->removeFromDesktop();
}
} // namespace tagmanagerviewtest
