/*
 * Checks which entries buildAddToCollectionMenu offers and what each one does when chosen. The
 * fixture fills a test store with five collections, points a SystemContext at it and at a
 * recorder, and sets the option that names the last used collection. A test then builds the menu,
 * compares it as one line of text through describeMenu, or runs entries through choose and
 * compares the lines the recorder kept. The option, and any change to the context, must come
 * before the menu is built.
 */
#include <browser/sv_add_to_collection_menu.h>
#include <browser/sv_browser_actions.h>
#include <collections/collections_test_store.h>
#include <common/sv_scoped_app_option.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace
{
/** Records every call as one line. */
class RecordingCollectionsUtils : public CollectionsUtils
{
public:
    // Writes the id as well as the name, so a test can tell that the entry passed on the right row
    // and not just the right label.
    void addCloudItemLiteToCollection (const SvCollectionRow& collection,
                                       const std::vector<CloudItemLite>& items) override
    {
        calls.add ("add " + describe (items) + " to " + collection.name + " " +
                   collection.id.toDashedString());
    }

    void addSelectionToCollection (const SvCollectionRow& collection, bool remember) override
    {
        calls.add ("add selection to " + collection.name + (remember ? " remembered" : ""));
    }

    void addToLastCollection (const std::vector<CloudItemLite>& items) override
    {
        calls.add ("add " + describe (items) + " to last");
    }

    void addToNewCollection (const std::vector<CloudItemLite>& items) override
    {
        calls.add ("add " + describe (items) + " to new");
    }

    // The overrides from here on leave nothing in calls, so a menu entry that reached one of them
    // would show up only as a missing line.
    void addOrRemoveItems (const std::vector<CloudItem>&, const SvCollectionRow&, bool) override {}
    void setFavourite (const CloudItem&, bool) override {}
    juce::Uuid createNewCollection() override { return juce::Uuid::null(); }
    void confirmAndDeleteCollection (const juce::Uuid&) override {}
    void setFollowing (const juce::Uuid&, bool) override {}
    void toggleShared (const juce::Uuid&) override {}
    void copySharingLink (const juce::Uuid&) override {}
    void showEditDialog (const juce::Uuid&, int) override {}
    void saveCollectionEdits (const juce::Uuid&, const juce::String&, const juce::String&,
                              const juce::Array<juce::Uuid>&, const juce::String&, bool) override {}
    void generateCoverImage (const juce::Uuid&) override {}

    juce::StringArray calls;

private:
    // An empty list reads as "selection" and a filled one as its names, so {kick, snare} gives
    // "kick+snare". Ids are left out, which lets makeItems use random ones.
    static juce::String describe (const std::vector<CloudItemLite>& items)
    {
        if (items.empty())
            return "selection";

        juce::StringArray names;

        for (const auto& item : items)
            names.add (item.name);

        return names.joinIntoString ("+");
    }
};

/** The entries, each as its id and its text ("---" for a separator), joined by " | ". */
juce::String describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray lines;

    // The iterator does not enter submenus by default, so the text covers the top level only.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.add (item.isSeparator ? juce::String ("---") : juce::String (item.itemID) + " " + item.text);
    }

    return lines.joinIntoString (" | ");
}

/** Runs the action of the entry with the text, as choosing it does. */
void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    // Takes the first entry whose whole text matches, so "Drums" does not pick "Add to Drums".
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
        {
            // A failed assertion here leaves only this helper, before an empty std::function could
            // be called. The calling test goes on, marked as failed.
            ASSERT_TRUE (it.getItem().action != nullptr) << text;
            it.getItem().action();
            return;
        }

    FAIL() << "no entry " << text;
}

const juce::Uuid drumsId{"5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4f"};

class AddToCollectionMenu : public ::testing::Test
{
protected:
    AddToCollectionMenu()
    {
        // The numbers 3, 1, 2 differ from both the insertion order and the alphabet, so the
        // expected Bass, Keys, Drums can only come from sorting by them. The Followed and Gone
        // rows are there to be left out of every menu.
        store.putRow (drumsId, "Drums", 3);
        store.putRow (juce::Uuid ("11111111-2222-4333-8444-555555555555"), "Bass", 1);
        store.putRow (juce::Uuid ("21111111-2222-4333-8444-555555555555"), "Keys", 2);
        store.putRow (juce::Uuid ("31111111-2222-4333-8444-555555555555"), "Followed", 0, false);
        store.putRow (juce::Uuid ("41111111-2222-4333-8444-555555555555"), "Gone", 4, true, true);

        // The context holds plain pointers into the fixture, so a test can take the store away or
        // delete the browser without rebuilding the rest.
        context.sampleBrowser = browser.get();
        context.collectionsUtils = &utils;
        context.collections = &store.get();
        context.commandManager = &commands;
    }

    // The option keeps this value until the next call or the end of the fixture, because
    // lastCollection owns the scoped setting.
    void setLastCollection (const juce::String& text)
    {
        lastCollection.reset(); // puts the previous value back first, so it must go before the new one
        lastCollection =
            std::make_unique<svtest::ScopedAppOption> (SettingsKeys::last_collection_item_was_added_to, text);
    }

    static std::vector<CloudItemLite> makeItems (std::initializer_list<const char*> names)
    {
        std::vector<CloudItemLite> items;

        for (auto* name : names)
        {
            CloudItemLite item;
            item.uuid = juce::Uuid();
            item.name = name;
            items.push_back (item);
        }

        return items;
    }

    // Members are destroyed in reverse order, so the option is put back first and the context goes
    // before the objects it points to.
    svtest::CollectionsTestStore store;
    RecordingCollectionsUtils utils;
    std::unique_ptr<juce::Component> browser = std::make_unique<juce::Component>();
    juce::ApplicationCommandManager commands;
    SystemContext context;
    std::unique_ptr<svtest::ScopedAppOption> lastCollection;
};

/** A target that offers the command to add to the last collection. */
class LastCollectionCommandTarget : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        ids.add (addItemsToLastCollectionCommand);
    }

    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Add items to last collection", {}, "Collections", 0);
    }

    bool perform (const InvocationInfo&) override
    {
        ++performed;
        return true;
    }

    int performed = 0;
};
} // namespace

//==============================================================================
TEST_F (AddToCollectionMenu, OffersTheLastCollectionOnlyWhenTheOptionNamesALiveOne)
{
    // Both spellings of the id count, with dashes or as 32 plain digits, and upper case does too.
    // One extra character at either end is enough to drop the entry.
    const struct
    {
        juce::String option;
        bool offered;
    } cases[] = {
        {juce::String::repeatedString ("0", 32), false}, // the default: nothing added to yet
        {drumsId.toDashedString(), true},
        {drumsId.toString(), true},
        {drumsId.toDashedString().toUpperCase(), true},
        {"{" + drumsId.toDashedString() + "}", false}, // juce::Uuid would read this as Drums
        {"x" + drumsId.toString(), false},
        {drumsId.toDashedString() + " ", false},
        {juce::Uuid().toDashedString(), false},          // no such collection
        {"41111111-2222-4333-8444-555555555555", false}, // deleted
        {{}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("option \"" + c.option + "\"");
        setLastCollection (c.option);

        // Only the first entry and its separator depend on the option. Drums stays in the list
        // below even when it is also offered at the top.
        const juce::String expected = juce::String (c.offered ? "-1 Add to Drums | --- | " : "") +
                                      "-1 Add to New Collection | --- | -1 Bass | -1 Keys | -1 Drums";
        EXPECT_EQ (describeMenu (buildAddToCollectionMenu (context, makeItems ({"kick"}))), expected);
    }
}

TEST_F (AddToCollectionMenu, EntriesAddTheGivenItemsToTheirCollection)
{
    setLastCollection (drumsId.toDashedString());

    auto items = makeItems ({"kick", "snare"});
    const auto menu = buildAddToCollectionMenu (context, items);
    items.clear(); // the entries keep their own copies

    // The two entries for Drums take different routes: this one calls addToLastCollection, which
    // gets no collection, while "Drums" further down passes the row itself.
    choose (menu, "Add to Drums");
    choose (menu, "Add to New Collection");
    choose (menu, "Keys");
    choose (menu, "Drums");

    EXPECT_EQ (utils.calls.joinIntoString (" | "),
               "add kick+snare to last | add kick+snare to new | "
               "add kick+snare to Keys 21111111-2222-4333-8444-555555555555 | add kick+snare to Drums " +
                   drumsId.toDashedString());
}

TEST_F (AddToCollectionMenu, WithoutItemsTheEntriesActOnTheSelectionAndTheLastCollectionIsTheCommand)
{
    setLastCollection (drumsId.toDashedString());
    LastCollectionCommandTarget target;
    // The manager finds a command's details only after registration and its target through the
    // first target, so both are set before the menu is built.
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);

    const auto menu = buildAddToCollectionMenu (context, {});

    // With no items the top entry carries the command's id, 7024, where the others have -1.
    EXPECT_EQ (describeMenu (menu),
               "7024 Add to Drums | --- | -1 Add to New Collection | --- | -1 Bass | -1 Keys | -1 Drums");

    // The loop checks nothing if no entry has this id, but the comparison above has already pinned
    // it.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == addItemsToLastCollectionCommand)
        {
            EXPECT_EQ (it.getItem().commandManager, &commands);
            EXPECT_TRUE (it.getItem().isEnabled);
            EXPECT_EQ (it.getItem().image, nullptr);
        }

    choose (menu, "Add to New Collection");
    choose (menu, "Bass");
    // A named collection is passed with remember set to true, hence the suffix. The new collection
    // gets the empty list, which describe turns into "selection".
    EXPECT_EQ (utils.calls.joinIntoString (" | "), "add selection to new | add selection to Bass remembered");

    // The target is a local and goes before the fixture's command manager, which must not keep a
    // pointer to it.
    commands.setFirstCommandTarget (nullptr);
}

TEST_F (AddToCollectionMenu, WithoutAStoreOnlyANewCollectionIsOffered)
{
    // The option still names Drums, so its entry can be absent only because there is no store to
    // look it up in.
    setLastCollection (drumsId.toDashedString());
    context.collections = nullptr;

    EXPECT_EQ (describeMenu (buildAddToCollectionMenu (context, makeItems ({"kick"}))),
               "-1 Add to New Collection | ---");
}

TEST_F (AddToCollectionMenu, EntriesChosenAfterTheBrowserHasGoneDoNothing)
{
    setLastCollection (drumsId.toDashedString());
    const auto menu = buildAddToCollectionMenu (context, makeItems ({"kick"}));

    browser.reset(); // a log-out while the menu is open

    // Covers the last, the new and the listed collections. choose still insists on an action, so
    // each entry runs and has to notice by itself that the browser is gone.
    for (const auto* text : {"Add to Drums", "Add to New Collection", "Bass", "Drums"})
        choose (menu, text);

    EXPECT_EQ (utils.calls.joinIntoString (" | "), "");
}
