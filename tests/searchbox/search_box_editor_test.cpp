// The search box's text field: inline completion of tag names while typing, the names and
// aliases it completes, and the suggestion popup with what its rows do.

#include <searchbox/sv_search_box_editor.h>
#include <searchbox/sv_search_box_menu.h>
#include <searchbox/sv_tag_look_and_feel.h>
#include <svsdk/sv_product_information_provider_interface.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/sv_tag_state_holder.h>
#include <svsdk/tag_test_helpers.h>

#include <database/local_sample_database_schema.h>

#include "common/sv_message_pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <vector>

namespace
{
using svsdk::SearchBoxEditor;
using svsdk::SearchBoxMenuItem;
using svsdk::SearchQuery;
namespace Ids = svsdk::Ids;

// Puts n into the first byte of an otherwise fixed id, so 0x10 gives
// 10000000-0000-4000-8000-0000000000ee. Keep n between 0 and 0xff, because a larger value prints
// three digits and the text no longer has the shape of a uuid, and give each tag its own n.
juce::Uuid editorTestTag (int n)
{
    return uuidFromText (juce::String::formatted ("%02x000000-0000-4000-8000-0000000000ee", n));
}

/** The fixture's tags; their first bytes fix the order in which the word list meets them. */
namespace EditorTags
{
// Later tests make further tags from 0x60 and 0x70 upwards, so a new constant here should stay
// clear of those ranges. A changed number also changes the expected order of the completion words.
const juce::Uuid drums = editorTestTag (0x10);
const juce::Uuid kick = editorTestTag (0x11);
const juce::Uuid kickRavu = editorTestTag (0x12);
const juce::Uuid snare = editorTestTag (0x13);
const juce::Uuid hiHat = editorTestTag (0x14);
const juce::Uuid brass = editorTestTag (0x15);
const juce::Uuid crash = editorTestTag (0x16);
const juce::Uuid synth = editorTestTag (0x17);
const juce::Uuid fx = editorTestTag (0x18);
const juce::Uuid buzz = editorTestTag (0x19);
const juce::Uuid body = editorTestTag (0x1a);
// Named "Toy" to stand against Body: a y after a vowel just takes an s ("Toys"), while a y after a
// consonant becomes ies ("Bodies").
const juce::Uuid key = editorTestTag (0x1b);
const juce::Uuid bench = editorTestTag (0x1c);
const juce::Uuid deepHouse = editorTestTag (0x30);
const juce::Uuid hipHop = editorTestTag (0x31);
const juce::Uuid progressiveHouse = editorTestTag (0x32);
const juce::Uuid psyTrance = editorTestTag (0x33);
const juce::Uuid techHouse = editorTestTag (0x34);
const juce::Uuid psychedelicRock = editorTestTag (0x35);
const juce::Uuid oneShots = editorTestTag (0x40);
const juce::Uuid keyOfC = editorTestTag (0x50);
} // namespace EditorTags

/**
    system root
      INSTRUMENT: Drums (Kick, Kick Ravu, Snare, Hi Hat), Brass, Crash, Synth, Fx, Buzz, Body, Toy,
                  Bench
      GENRE: Deep House, Hip-Hop, Progressive House, Psy Trance, Tech House, Psychedelic Rock
      CONTENT TYPE: One Shots
      KEY: C
*/
class EditorCatalogue : public svtagtest::HandMadeCatalogue
{
public:
    // Each add gives a tag, its parent and its name. The catalogue knows every tag from the start,
    // but what the editor may suggest is decided by the tags the fixture puts into its cache.
    EditorCatalogue()
    {
        using namespace EditorTags;
        add (SpecialUuids::tagTreeSystemLocation, SpecialUuids::tagTreeRoot, "System");
        add (SpecialUuids::instrumentCategory, SpecialUuids::tagTreeSystemLocation, "INSTRUMENT");
        add (drums, SpecialUuids::instrumentCategory, "Drums");
        add (kick, drums, "Kick");
        add (kickRavu, drums, "Kick Ravu");
        add (snare, drums, "Snare");
        add (hiHat, drums, "Hi Hat");

        // The names differ in their endings so that each plural rule has an example: Brass, Crash,
        // Fx, Buzz and Bench take es, Body takes ies, and Synth and Toy take a plain s.
        for (const auto& [tag, name] : std::vector<std::pair<juce::Uuid, const char*>>{{brass, "Brass"},
                                                                                       {crash, "Crash"},
                                                                                       {synth, "Synth"},
                                                                                       {fx, "Fx"},
                                                                                       {buzz, "Buzz"},
                                                                                       {body, "Body"},
                                                                                       {key, "Toy"},
                                                                                       {bench, "Bench"}})
            add (tag, SpecialUuids::instrumentCategory, name);

        add (SpecialUuids::genreCategory, SpecialUuids::tagTreeSystemLocation, "GENRE");

        // These genres feed the alias tests: names with a space or a hyphen that are also found
        // written the other way or joined, "Progressive" shortened to "Prog", and "Psy" lengthened
        // to "Psychedelic". Psychedelic Rock is the counterexample, since it begins with "Psy" but
        // must gain no such alias.
        for (const auto& [tag, name] :
             std::vector<std::pair<juce::Uuid, const char*>>{{deepHouse, "Deep House"},
                                                             {hipHop, "Hip-Hop"},
                                                             {progressiveHouse, "Progressive House"},
                                                             {psyTrance, "Psy Trance"},
                                                             {techHouse, "Tech House"},
                                                             {psychedelicRock, "Psychedelic Rock"}})
            add (tag, SpecialUuids::genreCategory, name);

        add (SpecialUuids::contentTypeCategory, SpecialUuids::tagTreeSystemLocation, "CONTENT TYPE");
        add (oneShots, SpecialUuids::contentTypeCategory, "One Shots");
        add (SpecialUuids::keyCategory, SpecialUuids::tagTreeSystemLocation, "KEY");
        add (keyOfC, SpecialUuids::keyCategory, "C");
    }

    // Drums and the category tags are left out because they have children. They still become known
    // to the editor, since the word list also takes in the parents of the tags it is offered. A
    // leaf added to the constructor has to be added here too, or no test offers it by default.
    static std::set<juce::Uuid> everyLeaf()
    {
        using namespace EditorTags;
        return {kick,      kickRavu,  snare,
                hiHat,     brass,     crash,
                synth,     fx,        buzz,
                body,      key,       bench,
                deepHouse, hipHop,    progressiveHouse,
                psyTrance, techHouse, psychedelicRock,
                oneShots,  keyOfC};
    }
};

/** Names come from the catalogue; nothing is drawn. While held, a name asked for on another
    thread than the message thread (a word list being rebuilt) is given only once released, or
    once that thread is told to stop.
*/
class CatalogueNames : public svsdk::TagLookAndFeel
{
public:
    // Stores a reference, so the catalogue has to outlive this object; the fixture declares it
    // first for that reason.
    explicit CatalogueNames (svsdk::TagManager& catalogueToUse) : catalogue (catalogueToUse) {}

    void hold()
    {
        // The event is reset before the flag is set. In the other order a thread asking in between
        // would find the event still signalled by an earlier release and slip past the hold.
        released.reset();
        held = true;
    }

    void release()
    {
        // Clearing the flag lets later calls skip the wait altogether, and the signal wakes a
        // thread that is already waiting without letting its 5 ms slice run out.
        held = false;
        released.signal();
    }

    /** True once a rebuild waits for a held name. */
    bool isRebuildWaiting() const { return waiting; }

    /** True once a held rebuild was told to stop. */
    bool wasRebuildStopped() const { return stopped; }

    void drawTag (juce::Graphics&, juce::Rectangle<float>, juce::Rectangle<float>, const juce::Uuid&, bool,
                  int, bool, bool) override
    {
    }

    // A fixed width keeps the popup's layout independent of the fonts on the machine.
    int getTagTextWidth (const juce::Uuid&, int, bool) override { return 30; }
    juce::String getTagName (const juce::Uuid& tag, bool) override
    {
        // The message thread passes even while names are held. It runs the test and is the one
        // that calls release, so blocking it here would hang the test for good.
        if (held && !juce::MessageManager::existsAndIsCurrentThread())
        {
            // Neither this flag nor the stopped flag is ever cleared, so after a second hold in
            // the same fixture isRebuildWaiting would answer true at once, whatever the new
            // rebuild is doing.
            waiting = true;

            // Waiting in slices of 5 ms gives the thread a regular chance to notice that it was
            // told to stop. With one endless wait, closing the editor during a hold would never
            // finish.
            while (held && !released.wait (5))
                if (juce::Thread::currentThreadShouldExit())
                {
                    // After the break the name is still returned as usual, so a stopped rebuild
                    // gets a valid answer and can leave at its own next check.
                    stopped = true;
                    break;
                }
        }

        return catalogue.getTag (tag).name;
    }

    // Ordering by id rather than by name makes the order follow the first bytes chosen above,
    // whatever the tags are called.
    bool isTagBefore (const juce::Uuid& a, const juce::Uuid& b) override { return a < b; }
    void drawTagCloseButton (juce::Graphics&, juce::Rectangle<int>, bool, bool) override {}

private:
    svsdk::TagManager& catalogue;
    // Atomic because the test sets and reads these on the message thread while a rebuild reads and
    // sets them on its own.
    std::atomic<bool> held{false}, waiting{false}, stopped{false};
    // The true asks for a manual reset: once signalled, the event lets every waiting thread
    // through and stays open until hold resets it.
    juce::WaitableEvent released{true};
};

/** Products 1 to 4; every text of three letters or more finds all four. */
class FakeProducts : public svsdk::ProductInformationProvider
{
public:
    // Ignores the text and the limit and always returns four ids, so the minimum text length and
    // the cap on product rows that the tests see are the editor's own. Each call is recorded as
    // text and limit joined by a slash, for example "dru/500".
    std::vector<juce::int32> findProducts (const juce::String& text, int maxCount) override
    {
        searched.add (text + "/" + juce::String (maxCount));
        return {1, 2, 3, 4};
    }

    juce::String getProductTitle (juce::int32 productId) override { return "Product p" + juce::String (productId); }
    void selectProduct (juce::int32 productId) override { opened.add ("p" + juce::String (productId)); }
    void showProductsMatching (const juce::String& text) override { listed.add (text); }

    juce::StringArray searched, opened, listed;
};

/** Keeps a copy of the rows of every popup the editor builds, so a test reads them whatever the
    popup's own focus checks do with the window afterwards.
*/
class RecordingEditor : public SearchBoxEditor
{
public:
    using SearchBoxEditor::SearchBoxEditor;

    std::unique_ptr<juce::Component>
    createTypeaheadPopup (const juce::String& text, std::unique_ptr<juce::Component> previousPopup) override
    {
        // The base class does the real work and takes over the previous popup; this override only
        // looks at the result before handing it on.
        auto made = SearchBoxEditor::createTypeaheadPopup (text, std::move (previousPopup));
        // Cleared before the type check, so that when no menu is made the list is empty instead of
        // still showing the rows of the popup before.
        lastRows.clear();

        if (auto* menu = dynamic_cast<svsdk::SearchBoxMenu*> (made.get()))
            for (int i = 0; i < menu->getMenuData().numRows(); ++i)
                lastRows.push_back (menu->getMenuData().rowAt (i));

        ++popupsBuilt;
        return made;
    }

    // The rows are copies, so they can be read and invoked after the popup itself has closed. The
    // next call of createTypeaheadPopup replaces them.
    std::vector<SearchBoxMenuItem> lastRows;
    int popupsBuilt = 0;
};

/** Records the Return presses the editor reports, with the text at that moment. */
struct ReturnRecorder : public juce::TextEditor::Listener
{
    // The text is taken during the callback, because the editor may change or empty it right
    // afterwards.
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override { texts.add (editor.getText()); }
    juce::StringArray texts;
};

/** Lets every posted message run, including those that the delivered ones post in turn. */
void settleMessages()
{
    // Each round posts a marker and pumps until it arrives, by which time everything queued before
    // it has run. Messages posted during a round land behind its marker and are covered by the
    // next one, so a chain of messages can be about four links deep. A failed assertion leaves
    // this helper but does not end the calling test.
    for (int round = 0; round < 4; ++round)
    {
        bool delivered = false;
        juce::MessageManager::callAsync ([&delivered] { delivered = true; });
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&delivered] { return delivered; }));
    }
}

// Builds a complete search box on the desktop around the hand-made catalogue. The members depend
// on one another in the order of their declaration, and the tests reach into them directly to
// change the tags, hold names or read the query.
struct EditorFixture
{
    // An empty set stands for every leaf, so a box that starts with no tags cannot be asked for
    // here. The provider is not owned and must outlive the fixture.
    explicit EditorFixture (std::set<juce::Uuid> available = {}, bool autoCompleteOn = true,
                            svsdk::ProductInformationProvider* products = nullptr)
        : names (*catalogue.get()), query (&names, catalogue.get()), option (autoCompleteOn)
    {
        // Filled before the editor exists, so that its first word list is already built from these
        // tags.
        cache.setAvailableTags (available.empty() ? catalogue.everyLeaf() : available);
        editor = std::make_unique<RecordingEditor> (cache, query, products, names, *catalogue.get(), option);
        editor->setBounds (0, 0, 300, 24);
        // The editor needs a window of its own and has to be visible before it can take the
        // keyboard focus.
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->grabKeyboardFocus();
    }

    ~EditorFixture()
    {
        // The editor goes first, while the query, cache and names it refers to are still alive.
        // Messages it left behind are then run before those members are destroyed in their turn. A
        // test may already have closed the editor, which makes this a plain no-op.
        editor = nullptr;
        settleMessages();
    }

    /** Types each character as a key press would (replacing the selection), letting the editor
        see each change. "<tab>" and "<back>" act as the search box does with those keys;
        "<click>" clicks into the text.
    */
    void type (const std::vector<juce::String>& keys)
    {
        for (const auto& key : keys)
        {
            if (key == "<tab>")
                editor->acceptCompletion();
            else if (key == "<back>")
            {
                // A shown completion is dismissed first, and only when there is none does the key
                // delete a character. After "kic" the box shows "kick": the first "<back>" drops
                // the appended k, the second deletes the c and leaves "ki". The base class's
                // keyPressed is named outright so that the editor's own key handling is not run as
                // well.
                if (!editor->dismissCompletion (true))
                    editor->juce::TextEditor::keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
            }
            else if (key == "<click>")
                click();
            else
                for (auto c : key)
                {
                    // Inserting replaces the selection, which is how typing on works: after "ki"
                    // the box holds "kick" with "ck" selected, so c replaces those two and leaves
                    // "kic", which completes to "kick" again. The messages must settle after each
                    // character, or the next would arrive before the completion is in place.
                    editor->insertTextAtCaret (juce::String::charToString (c));
                    settleMessages();
                }

            settleMessages();
        }
    }

    void type (const juce::String& text) { type (std::vector<juce::String>{text}); }

    /** Makes the cache offer these tags and waits until the editor's word list is built from them. */
    void offer (const std::set<juce::Uuid>& tags)
    {
        // The list is rebuilt on another thread and handed over through the message loop, so a
        // test that went on without waiting would still see the previous words. Do not call this
        // while names are held, because the list cannot become current until they are released.
        cache.setAvailableTags (tags);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return editor->isWordListCurrent(); }));
    }

    void click()
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> where (3.0f, 5.0f);
        // A single left click near the start of the text, made by hand and passed straight to
        // mouseDown, so no real pointer is needed. Press and event share one place and time, and
        // the last argument says that nothing was dragged.
        const juce::MouseEvent event (
            juce::Desktop::getInstance().getMainMouseSource(), where,
            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, editor.get(), editor.get(), now, where, now, 1, false);
        editor->mouseDown (event);
    }

    // Finds a row by its exact text and passes over headings, which cannot be picked. The pointer
    // leads into lastRows and is valid only until the next popup is built, so fetch it again after
    // typing; null means that no such row was offered.
    const SearchBoxMenuItem* row (const juce::String& text) const
    {
        for (const auto& item : editor->lastRows)
            if (item.text == text && !item.isHeader)
                return &item;

        return nullptr;
    }

    // Like row, but by tag, which also tells apart rows whose texts are alike. The same limit on
    // the pointer's life applies.
    const SearchBoxMenuItem* rowFor (const juce::Uuid& tag) const
    {
        for (const auto& item : editor->lastRows)
            if (item.tagUuid == tag && !item.isHeader)
                return &item;

        return nullptr;
    }

    // Headings are included and the order is kept, so a test can compare the whole popup at once.
    juce::StringArray rowTexts() const
    {
        juce::StringArray texts;

        for (const auto& item : editor->lastRows)
            texts.add (item.text);

        return texts;
    }

    // Declared first because the names and the query take pointers or references to it in the
    // constructor's initialiser list, and members are built in the order of declaration.
    EditorCatalogue catalogue;
    CatalogueNames names;
    SearchQuery query;
    svsdk::TagStateCache cache;
    // Shared with the editor: the popup's toggle row changes this value, and the tests read it
    // here.
    juce::Value option;
    std::unique_ptr<RecordingEditor> editor;
};
} // namespace

//==============================================================================
TEST (SearchBoxEditor, TypingCompletesTagNamesAndOffersSuggestions)
{
    using namespace EditorTags;

    struct Case
    {
        const char* what;
        std::vector<juce::String> keys;
        juce::String text;               // the editor's text afterwards
        juce::String completion;         // the completion shown, empty for none
        // Empty also when the word was typed in full, in which case a completion may still be
        // shown.
        juce::String selected;           // the characters the completion appended
        std::vector<juce::Uuid> offered; // tags among the popup's rows
        std::vector<juce::Uuid> notOffered;
        juce::StringArray rows;                    // further row texts expected
        juce::StringArray absentRows;              // row texts that must be missing
        // Left null when the typing must leave the query without any included or excluded tag.
        juce::Uuid changedTag{juce::Uuid::null()}; // a tag whose state the typing set
        // The state the query must hold for that tag: 1 when it is included, 3 when it is
        // excluded.
        int changedState = 0;
        // Takes Kick Ravu out of the offered tags. With it, "kick " is still the beginning of a
        // longer name and the space stays in the text; without it, the space takes Kick.
        bool withoutKickRavu = false;
    };

    // Fields left off at the end keep their defaults. The tempo rows depend on both ends of the
    // range lying within 10 and 999: 12 +/- 2 is 10 to 14 and is offered, 12 +/- 5 would start at
    // 7 and is not, and 998 +/- 2 would reach 1000. In the completion cases the text keeps the
    // case the user typed, so "ki" becomes "kick" while the completion itself reads "Kick".
    const std::vector<Case> cases{
        {"the shorter name wins", {"ki"}, "kick", "Kick", "ck", {kick, kickRavu}, {}, {}, {}},
        {"a space after the only name that begins so takes the tag",
         {"kick", " "},
         "",
         "",
         "",
         {},
         {},
         {},
         {},
         kick,
         1,
         true},
        {"a space keeps the text while a longer name still begins so",
         {"kick", " "},
         "kick ",
         "Kick",
         "",
         {},
         {},
         {},
         {}},
        {"the longer name goes on completing after the space",
         {"kick", " r"},
         "kick ravu",
         "Kick Ravu",
         "avu",
         {},
         {},
         {},
         {}},
        {"a minus sign completes and offers an exclude",
         {"-sna"},
         "-snare",
         "-Snare",
         "re",
         {snare},
         {kick},
         {},
         {}},
        {"Tab excludes the completed tag and empties the text",
         {"-sna", "<tab>"},
         "",
         "",
         "",
         {},
         {},
         {},
         {},
         snare,
         3},
        {"Tab includes a completed tag", {"sn", "<tab>"}, "", "", "", {}, {}, {}, {}, snare, 1},
        {"a tempo gives three tempo rows",
         {"120"},
         "120",
         "",
         "",
         {},
         {},
         {"120 bpm exactly", "120 bpm +/- 2", "120 bpm +/- 5"},
         {}},
        {"a low tempo keeps the range above 10",
         {"12"},
         "12",
         "",
         "",
         {},
         {},
         {"12 bpm exactly", "12 bpm +/- 2"},
         {"12 bpm +/- 5"}},
        {"a high tempo keeps the range below 999",
         {"998"},
         "998",
         "",
         "",
         {},
         {},
         {"998 bpm exactly"},
         {"998 bpm +/- 2", "998 bpm +/- 5"}},
        {"a tempo below 10 gives none",
         {"9.5"},
         "9.5",
         "",
         "",
         {},
         {},
         {},
         {"9.5 bpm exactly", "9.5 bpm +/- 2"}},
        {"a fractional tempo is written as a stream writes it",
         {"92.5"},
         "92.5",
         "",
         "",
         {},
         {},
         {"92.5 bpm exactly", "92.5 bpm +/- 2"},
         {}},
        {"a tempo followed by a space gives none", {"120 "}, "120 ", "", "", {}, {}, {}, {"120 bpm exactly"}},
        {"text at the start of a later word finds the tag",
         {"hou"},
         "hou",
         "",
         "",
         {deepHouse, progressiveHouse},
         {},
         {},
         {}},
        {"text inside a word does not", {"ouse"}, "ouse", "", "", {}, {deepHouse, progressiveHouse}, {}, {}},
        {"a genre alias without the hyphen", {"HipHop", " "}, "", "", "", {}, {}, {}, {}, hipHop, 1},
        {"an instrument alias with a hyphen", {"Hi-Hat", " "}, "", "", "", {}, {}, {}, {}, hiHat, 1},
        {"an instrument alias without the space", {"HiHat", " "}, "", "", "", {}, {}, {}, {}, hiHat, 1},
        {"an instrument plural", {"Hi Hats", " "}, "", "", "", {}, {}, {}, {}, hiHat, 1},
        {"an instrument plural in y", {"bodies", " "}, "", "", "", {}, {}, {}, {}, body, 1},
        {"deleting never completes the word again",
         {"kic", "<back>", "<back>"},
         "ki",
         "",
         "",
         {kick},
         {},
         {},
         {}},
        {"typing again after deleting completes again",
         {"kic", "<back>", "<back>", "c"},
         "kick",
         "Kick",
         "k",
         {},
         {},
         {},
         {}},
        {"clicking removes the appended characters", {"ki", "<click>"}, "ki", "", "", {}, {}, {}, {}},
        {"a later word is completed when the first is no tag",
         {"xq s"},
         "xq snare",
         "Snare",
         "nare",
         {},
         {},
         {},
         {}},
        {"Tab takes the completion of a later word",
         {"xq s", "<tab>"},
         "xq ",
         "",
         "",
         {},
         {},
         {},
         {},
         snare,
         1},
        {"after a tag was taken the next word completes from its first letter",
         {"kick", " ", "s"},
         "snare",
         "Snare",
         "nare",
         {},
         {},
         {},
         {},
         kick,
         1,
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto available = EditorCatalogue::everyLeaf();

        if (c.withoutKickRavu)
            available.erase (kickRavu);

        // Built anew for each case, so neither the query nor the text carries over from the case
        // before.
        EditorFixture fixture (available);
        fixture.type (c.keys);
        auto& editor = *fixture.editor;

        EXPECT_EQ (editor.getText(), c.text);
        EXPECT_EQ (editor.getCompletion().word, c.completion);
        // The flag and the word must agree: a completion is there exactly when its word is not
        // empty.
        EXPECT_EQ (editor.hasCompletion(), c.completion.isNotEmpty());
        EXPECT_EQ (editor.getHighlightedText(), c.selected);

        // These checks read the rows of the last popup built during the typing, not those of
        // earlier keys.
        for (const auto& tag : c.offered)
            EXPECT_NE (fixture.rowFor (tag), nullptr) << fixture.catalogue.get()->getTag (tag).name;

        for (const auto& tag : c.notOffered)
            EXPECT_EQ (fixture.rowFor (tag), nullptr) << fixture.catalogue.get()->getTag (tag).name;

        for (const auto& text : c.rows)
            EXPECT_NE (fixture.row (text), nullptr)
                << text << " in " << fixture.rowTexts().joinIntoString ("|");

        for (const auto& text : c.absentRows)
            EXPECT_EQ (fixture.row (text), nullptr) << text;

        // When a tag is named, its state alone is compared; otherwise the query must have stayed
        // free of tags altogether.
        if (!c.changedTag.isNull())
            EXPECT_EQ (fixture.query.getTagState (c.changedTag), c.changedState);
        else
            EXPECT_TRUE (fixture.query.getIncludedTags().empty() && fixture.query.getExcludedTags().empty());
    }
}

TEST (SearchBoxEditor, AnExcludeRowAndTheTagRowsOfTheQuery)
{
    using namespace EditorTags;

    {
        // The inner block closes this box before the next one opens, so two boxes never compete
        // for the keyboard focus.
        EditorFixture fixture;
        fixture.type ("-sna");
        const auto* snareRow = fixture.rowFor (snare);
        ASSERT_NE (snareRow, nullptr);
        EXPECT_TRUE (snareRow->isExclude);
        EXPECT_EQ (snareRow->kind, SearchBoxMenuItem::tagKind);
        EXPECT_EQ (fixture.row ("Files containing \"-sna\""), nullptr) << "an exclude offers tags only";
    }

    // A tag the query holds is offered whatever the text, to be switched to the other state.
    EditorFixture fixture;
    // Set before the typing, so that the popup is built while the query already holds the tag.
    // "zzz" matches no name, which leaves the query as the one reason for the Kick row.
    fixture.query.setTagState (kick, 1);
    fixture.type ("zzz");
    const auto* kickRow = fixture.rowFor (kick);
    ASSERT_NE (kickRow, nullptr);
    // Kick is included at this point, so its row offers the other state, an exclude. Invoking it
    // below turns state 1 into 3.
    EXPECT_TRUE (kickRow->isExclude);
    EXPECT_EQ (fixture.rowFor (snare), nullptr);

    svsdk::SearchBoxMenuData::invoke (*kickRow);
    // The checks below come after the posted messages have run, when the text has been emptied and
    // the popup closed.
    settleMessages();
    EXPECT_EQ (fixture.query.getTagState (kick), 3);
    EXPECT_EQ (fixture.editor->getText(), "");
    EXPECT_EQ (fixture.editor->getPopup(), nullptr);
}

TEST (SearchBoxEditor, EachCategoryShowsItsBestSuggestionsUpToItsLimit)
{
    // Starts with the usual tags. The new ones are first added to the catalogue and then offered,
    // because the rebuild asks for their names as soon as the cache changes.
    EditorFixture base;
    auto& catalogue = base.catalogue;

    // Seven instruments and five genres that all begin with "Pad"; the shorter, the better.
    std::set<juce::Uuid> available;
    // Each name is longer than the one before, from 3 to 10 characters, so the expected order is
    // clear and the last two are the ones the limit cuts off.
    const juce::StringArray padNames{"Pad",      "Pad A",     "Pad Bb",    "Pad Ccc",
                                     "Pad Dddd", "Pad Eeeee", "Pad Ffffff"};

    for (int i = 0; i < padNames.size(); ++i)
    {
        catalogue.add (editorTestTag (0x60 + i), SpecialUuids::instrumentCategory, padNames[i]);
        available.insert (editorTestTag (0x60 + i));
    }

    // Again in order of growing length, 7 to 12 characters, so that "Padfunk Dddd" is the one left
    // out.
    const juce::StringArray genreNames{"Padcore", "Padstep A", "Padwave Bb", "Padrock Ccc", "Padfunk Dddd"};

    for (int i = 0; i < genreNames.size(); ++i)
    {
        catalogue.add (editorTestTag (0x70 + i), SpecialUuids::genreCategory, genreNames[i]);
        available.insert (editorTestTag (0x70 + i));
    }

    // Replaces the default tags altogether, so nothing but the names made here can match.
    base.offer (available);
    base.type ("Pad");

    // Comparing the complete list fixes the order of the groups as well as the limits: five of the
    // seven instruments are shown and four of the five genres. There are no product rows, as the
    // fixture was given no provider.
    EXPECT_EQ (base.rowTexts(),
               juce::StringArray ({"INSTRUMENT", "Pad", "Pad A", "Pad Bb", "Pad Ccc", "Pad Dddd", "GENRE",
                                   "Padcore", "Padstep A", "Padwave Bb", "Padrock Ccc", "ADVANCED",
                                   "Files in folders containing \"Pad\"", "Files containing \"Pad\"",
                                   "Auto-complete tags"}));

    // Counted by the flag, since the texts compared above do not show which rows are headings. The
    // three are INSTRUMENT, GENRE and ADVANCED.
    int headers = 0;

    for (const auto& item : base.editor->lastRows)
        headers += item.isHeader ? 1 : 0;

    EXPECT_EQ (headers, 3);
}

TEST (SearchBoxEditor, NamesAndAliasesLeadToTheirTags)
{
    using namespace EditorTags;
    EditorFixture fixture;
    auto& editor = *fixture.editor;

    struct Case
    {
        const char* word;
        juce::Uuid tag;
    };

    // The lookup ignores case and accepts made-up spellings beside the real names. Drums and
    // INSTRUMENT were not offered themselves and are found through the leaves below them. A null
    // tag means the word must lead nowhere: "Bodys" fails because the y has to become ies, and the
    // empty word has to be harmless.
    const std::vector<Case> cases{
        {"kick", kick},
        {"KICK RAVU", kickRavu},
        {"Prog House", progressiveHouse},
        {"Psychedelic Trance", psyTrance},
        {"PsyTrance", psyTrance},
        {"Psy-Trance", psyTrance},
        {"Tech-House", techHouse},
        {"TechHouse", techHouse},
        {"HipHop", hipHop},
        {"Hi-Hat", hiHat},
        {"HiHat", hiHat},
        {"Hi Hats", hiHat},
        {"Hi-Hats", hiHat},
        {"Brasses", brass},
        {"Crashes", crash},
        {"Synths", synth},
        {"Fxes", fx},
        {"Buzzes", buzz},
        {"Bodies", body},
        {"Toys", key},
        {"Benches", bench},
        {"Kicks", kick},
        {"Oneshot", oneShots},
        {"Drums", drums},
        {"INSTRUMENT", SpecialUuids::instrumentCategory},
        // Plurals are made for instruments only, and "Psy" does not grow inside "Psychedelic".
        {"Deep Houses", juce::Uuid::null()},
        {"One Shotses", juce::Uuid::null()},
        {"Psychedelicchedelic Rock", juce::Uuid::null()},
        {"Bodys", juce::Uuid::null()},
        {"", juce::Uuid::null()},
    };

    for (const auto& c : cases)
        EXPECT_EQ (editor.uuidForWord (c.word), c.tag) << c.word;

    const auto words = editor.getWords();
    EXPECT_TRUE (std::is_sorted (words.begin(), words.end()));

    // These words are kept out of the suggestions, though a lookup may still know them:
    // "INSTRUMENT" was found by uuidForWord above.
    for (const auto* root : {"System", "INSTRUMENT", "GENRE", "KEY"})
        EXPECT_EQ (std::count (words.begin(), words.end(), juce::String (root)), 0) << root;

    EXPECT_EQ (std::count (words.begin(), words.end(), juce::String ("CONTENT TYPE")), 1)
        << "the content type root is not among the roots that are never suggested";

    // The three spellings first differ after "Hi", where a space (0x20) sorts before a hyphen
    // (0x2d) and both before the letter H (0x48).
    const auto hiHatAt = std::find (words.begin(), words.end(), juce::String ("Hi Hat"));
    const auto hyphenAt = std::find (words.begin(), words.end(), juce::String ("Hi-Hat"));
    const auto joinedAt = std::find (words.begin(), words.end(), juce::String ("HiHat"));
    EXPECT_TRUE (hiHatAt < hyphenAt && hyphenAt < joinedAt) << "code-point order";
}

TEST (SearchBoxEditor, CompletionsFromAStartAndTheirTypedLength)
{
    EditorFixture fixture;
    auto& editor = *fixture.editor;

    struct Case
    {
        juce::String text;
        int start;
        juce::String word;
        int typedLength;
        int resultStart;
    };

    // Spaces at the start position are skipped and the result tells where the word really begins:
    // "loop sn" from 4 gives start 5 with 2 characters typed. A minus sign belongs to the word, so
    // "-sn" counts 3. A name may run across a space, as "kick r" does with 6. A start at the end
    // of the text, or a negative one, finds nothing and comes back unchanged.
    const std::vector<Case> cases{
        {"ki", 0, "Kick", 2, 0},    {"KICK", 0, "Kick", 4, 0},        {"loop sn", 4, "Snare", 2, 5},
        {"-sn", 0, "-Snare", 3, 0}, {"kick r", 0, "Kick Ravu", 6, 0}, {"kick", 4, "", 0, 4},
        {"kick", -1, "", 0, -1},    {"loop ", 4, "", 0, 5},           {"-", 0, "", 0, 0},
        {"qq", 0, "", 0, 0},
    };

    for (const auto& c : cases)
    {
        // The text is passed in, so the editor stays empty; the search needs nothing but its word
        // list.
        const auto found = editor.findCompletion (c.text, c.start);
        EXPECT_EQ (found.word, c.word) << c.text;
        EXPECT_EQ (found.typedLength, c.typedLength) << c.text;
        EXPECT_EQ (found.start, c.resultStart) << c.text;
    }
}

TEST (SearchBoxEditor, AutoCompleteSwitchedOffShowsNoCompletionButStillSuggests)
{
    // The empty set means every leaf, and false starts the box with completion switched off.
    EditorFixture fixture ({}, false);
    fixture.type ("ki");

    EXPECT_EQ (fixture.editor->getText(), "ki");
    EXPECT_FALSE (fixture.editor->hasCompletion());
    // The option governs the completion in the text alone, so the popup still offers the tag.
    EXPECT_NE (fixture.rowFor (EditorTags::kick), nullptr);

    const auto* toggle = fixture.row ("Auto-complete tags");
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->kind, SearchBoxMenuItem::toggleKind);
    EXPECT_FALSE (toggle->isTicked());

    svsdk::SearchBoxMenuData::invoke (*toggle);
    EXPECT_TRUE ((bool)fixture.option.getValue());
    // The same copied row now reports a tick, so the state is read from the option each time it is
    // asked for and not stored when the row is made.
    EXPECT_TRUE (toggle->isTicked());
    // Typing goes on from "ki": the c makes "kic", which completes now that the option is on.
    fixture.type ("c");
    EXPECT_EQ (fixture.editor->getText(), "kick");
}

TEST (SearchBoxEditor, SwitchingAutoCompleteOffRemovesTheShownCompletion)
{
    EditorFixture fixture;
    fixture.type ("ki");
    ASSERT_EQ (fixture.editor->getText(), "kick");

    const auto* toggle = fixture.row ("Auto-complete tags");
    ASSERT_NE (toggle, nullptr);
    EXPECT_TRUE (toggle->isTicked());
    // No messages are pumped before the checks below, so the appended "ck" has to be gone by the
    // time invoke returns.
    svsdk::SearchBoxMenuData::invoke (*toggle);

    EXPECT_FALSE ((bool)fixture.option.getValue());
    EXPECT_EQ (fixture.editor->getText(), "ki");
    EXPECT_FALSE (fixture.editor->hasCompletion());
}

TEST (SearchBoxEditor, TempoAndTextRowsChangeTheQueryOrHandTheTextToTheSearchBox)
{
    {
        EditorFixture fixture;
        fixture.type ("120");
        const auto* row = fixture.row ("120 bpm +/- 2");
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->kind, SearchBoxMenuItem::bpmKind);

        svsdk::SearchBoxMenuData::invoke (*row);
        settleMessages();
        EXPECT_TRUE (fixture.query.getPropertyAsBool (Ids::useBpm));
        // The tempo row stores its range as two limits: 120 - 2 = 118 and 120 + 2 = 122. Whole
        // numbers of this size are exact as doubles, so they can be compared for equality.
        EXPECT_EQ ((double)fixture.query.getProperty (Ids::minBpm), 118.0);
        EXPECT_EQ ((double)fixture.query.getProperty (Ids::maxBpm), 122.0);
        EXPECT_EQ (fixture.editor->getText(), "");
        EXPECT_EQ (fixture.editor->getPopup(), nullptr);
    }

    struct Case
    {
        const char* what;
        // The row text names what the user typed, while textAtReturn is what the search box finds
        // in the editor when Return is reported.
        juce::String typed, row, textAtReturn;
    };

    // The space after "loops" is dropped both from the row and from the folder search, which is
    // put into the text in quotes. In the second case the row speaks of "ki", but the text keeps
    // the shown completion and is handed over as "kick".
    const std::vector<Case> cases{
        {"a folder search", "loops ", "Files in folders containing \"loops\"", "\"folder:loops\""},
        {"a text search keeps the shown completion", "ki", "Files containing \"ki\"", "kick"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture fixture;
        ReturnRecorder returns;
        // Added before the typing, so the comparison below also proves that typing alone reports
        // no Return: the list must hold exactly one entry.
        fixture.editor->addListener (&returns);
        fixture.type (c.typed);

        const auto* row = fixture.row (c.row);
        ASSERT_NE (row, nullptr) << fixture.rowTexts().joinIntoString ("|");
        svsdk::SearchBoxMenuData::invoke (*row);

        EXPECT_EQ (returns.texts, juce::StringArray (c.textAtReturn))
            << "Return reaches the listeners at once";
        EXPECT_FALSE (fixture.editor->hasCompletion());
        settleMessages();
        // Unlike the Return, the closing of the popup is checked only after the messages have run.
        EXPECT_EQ (fixture.editor->getPopup(), nullptr);
        // The recorder is declared after the fixture and so is destroyed before it; the editor
        // must not keep a pointer to it.
        fixture.editor->removeListener (&returns);
    }
}

TEST (SearchBoxEditor, ProductRowsOpenAProductOrTheMatchingList)
{
    // Declared before the fixture, which keeps a pointer to it and is destroyed first.
    FakeProducts products;
    EditorFixture fixture ({}, true, &products);

    fixture.type ("dr");
    EXPECT_TRUE (products.searched.isEmpty()) << "two characters are too few";

    // The box shows "drums" with "ums" selected, so this u replaces the selection and makes the
    // typed text "dru", just long enough for a search.
    fixture.type ("u");
    // The last entry is compared because the editor may search more than once. The text is what
    // was typed, without the appended "ms", and 500 is the limit the editor asks for.
    EXPECT_EQ (products.searched[products.searched.size() - 1], "dru/500");
    EXPECT_NE (fixture.row ("Product p3"), nullptr);
    EXPECT_EQ (fixture.row ("Product p4"), nullptr) << "three products at most";

    const auto* all = fixture.row ("All products matching \"dru\"");
    ASSERT_NE (all, nullptr);
    svsdk::SearchBoxMenuData::invoke (*all);
    settleMessages();
    EXPECT_EQ (products.listed, juce::StringArray ("dru"));
    EXPECT_EQ (fixture.editor->getText(), "");

    // Gives the query an older text search, to show that opening a product clears it.
    fixture.query.setProperty (Ids::string, "old");
    fixture.type ("dru");
    // Fetched after the new typing, because the earlier popup's rows are gone by now.
    const auto* second = fixture.row ("Product p2");
    ASSERT_NE (second, nullptr);
    svsdk::SearchBoxMenuData::invoke (*second);
    settleMessages();
    EXPECT_EQ (products.opened, juce::StringArray ("p2"));
    EXPECT_EQ (fixture.query.getProperty (Ids::string).toString(), "");
    EXPECT_EQ (fixture.editor->getText(), "");
    EXPECT_EQ (fixture.editor->getPopup(), nullptr);
}

//==============================================================================
TEST (SearchBoxEditor, NamesOfTagsNoLongerAvailableLeaveTheCompletionWords)
{
    using namespace EditorTags;
    EditorFixture fixture ({snare, kick});
    auto& editor = *fixture.editor;

    // Kick comes before its parent Drums although Drums has the lower id: each offered tag is
    // followed by a parent that is not yet in the list. The plurals come after all the names, in
    // the same order.
    EXPECT_EQ (editor.getCompletionWords(),
               juce::StringArray ({"Kick", "Drums", "Snare", "Kicks", "Drumses", "Snares"}));

    // Kick takes its plural along, while Drums stays because Snare still needs it.
    fixture.offer ({snare});
    EXPECT_EQ (editor.getCompletionWords(), juce::StringArray ({"Drums", "Snare", "Drumses", "Snares"}));

    fixture.type ("ki");
    EXPECT_EQ (editor.getText(), "ki");
    EXPECT_FALSE (editor.hasCompletion());

    // The order depends on what was offered before. A box built afresh from the same two tags
    // would begin with Kick, as the first comparison above shows.
    fixture.offer ({snare, kick});
    EXPECT_EQ (editor.getCompletionWords(),
               juce::StringArray ({"Drums", "Snare", "Drumses", "Snares", "Kick", "Kicks"}))
        << "names met again join at the end, the others keep their order";
}

// A completion can outlive its tag when the tags change while it is shown. Both ways of taking it,
// accepting and typing a space, must then leave the query and the text alone.
TEST (SearchBoxEditor, ACompletionWhoseTagWentAwayIsNotAccepted)
{
    using namespace EditorTags;
    EditorFixture fixture ({snare, kick});
    auto& editor = *fixture.editor;

    fixture.type ("kick");
    ASSERT_EQ (editor.getCompletion().word, "Kick");
    // With the word typed in full nothing is selected, so what stands ready to be accepted is the
    // completion alone.
    ASSERT_TRUE (editor.getCompletion().isFullyTyped());

    fixture.offer ({snare});

    EXPECT_FALSE (editor.acceptCompletion());
    EXPECT_EQ (editor.getText(), "kick") << "the text stays for the user to search with";
    EXPECT_TRUE (fixture.query.getIncludedTags().empty());

    // With Kick still available this space would have taken it, since Kick Ravu is not offered
    // here and no longer name begins with "kick ".
    fixture.type (" ");
    EXPECT_EQ (editor.getText(), "kick ") << "a space does not take it either";
    EXPECT_TRUE (fixture.query.getIncludedTags().empty());
}

//==============================================================================
TEST (SearchBoxEditor, WhileTheWordListIsRebuiltTheBoxCompletesFromThePreviousOne)
{
    using namespace EditorTags;
    EditorFixture fixture ({snare, kick});
    auto& editor = *fixture.editor;

    fixture.names.hold();
    // Set directly instead of through offer, which waits for a current list and would not get one
    // while the names are held.
    fixture.cache.setAvailableTags (std::set<juce::Uuid>{snare});
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&fixture] { return fixture.names.isRebuildWaiting(); }));
    // Gives any premature delivery the chance to arrive, so the checks below show that the old
    // list is kept on purpose and not just for lack of time.
    settleMessages();

    EXPECT_FALSE (editor.isWordListCurrent());
    // The lookups run on the message thread and return at once, even though the rebuild is stuck.
    EXPECT_EQ (editor.uuidForWord ("kick"), kick);
    EXPECT_EQ (editor.findCompletion ("ki", 0).word, "Kick");
    EXPECT_EQ (editor.getCompletionWords(),
               juce::StringArray ({"Kick", "Drums", "Snare", "Kicks", "Drumses", "Snares"}));

    fixture.names.release();
    // The finished list arrives through the message loop, so the loop has to run after the
    // release. Lookup, completion and completion words then change together.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&editor] { return editor.isWordListCurrent(); }));

    EXPECT_TRUE (editor.uuidForWord ("kick").isNull());
    EXPECT_TRUE (editor.findCompletion ("ki", 0).word.isEmpty());
    EXPECT_EQ (editor.getCompletionWords(), juce::StringArray ({"Drums", "Snare", "Drumses", "Snares"}));
}

TEST (SearchBoxEditor, AChangeDuringARebuildEndsWithTheNewestTagsOnly)
{
    using namespace EditorTags;
    EditorFixture fixture ({snare, kick});
    auto& editor = *fixture.editor;

    // The rebuild for Snare alone waits; Kick alone is offered before it can finish.
    fixture.names.hold();
    fixture.cache.setAvailableTags (std::set<juce::Uuid>{snare});
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&fixture] { return fixture.names.isRebuildWaiting(); }));
    // Replaces the tags while the first rebuild is still stuck on a name, so that rebuild's result
    // is out of date before it exists.
    fixture.cache.setAvailableTags (std::set<juce::Uuid>{kick});
    settleMessages();
    fixture.names.release();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&editor] { return editor.isWordListCurrent(); }));
    // One more pass through the queue, so that an outdated list would have arrived before the
    // final checks.
    settleMessages();

    EXPECT_EQ (editor.getWords(), std::vector<juce::String> ({"Drums", "Drumses", "Kick", "Kicks"}));
    // The order shows that the list for Snare alone was never taken over. Had it been, Kick would
    // have dropped out and joined again at the end, giving Drums, Drumses, Kick, Kicks.
    EXPECT_EQ (editor.getCompletionWords(), juce::StringArray ({"Kick", "Drums", "Kicks", "Drumses"}));
    EXPECT_TRUE (editor.uuidForWord ("snare").isNull());
    EXPECT_EQ (editor.uuidForWord ("kicks"), kick);
    EXPECT_TRUE (editor.isWordListCurrent()) << "no older list arrives after the newest";
}

// Closing the box must end a rebuild that cannot finish by itself. The names stay held until after
// the box is gone, so the order to stop is the only way out of the wait.
TEST (SearchBoxEditor, ABoxClosedDuringARebuildStopsItAndReceivesNothing)
{
    using namespace EditorTags;
    EditorFixture fixture ({snare, kick});

    fixture.names.hold();
    fixture.cache.setAvailableTags (std::set<juce::Uuid>{snare});
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&fixture] { return fixture.names.isRebuildWaiting(); }));

    fixture.editor = nullptr; // returns once the held rebuild has stopped
    EXPECT_TRUE (fixture.names.wasRebuildStopped());

    // Nothing is delivered to the closed box, and later changes reach no listener of it.
    settleMessages();
    // A change with no box open: were a listener left behind, it would be called here on a
    // destroyed editor.
    fixture.cache.setAvailableTags (std::set<juce::Uuid>{kick});
    settleMessages();

    fixture.names.release();
    // The names are released first, so that nothing the new box asks for on another thread can get
    // stuck.
    fixture.editor = std::make_unique<RecordingEditor> (fixture.cache, fixture.query, nullptr, fixture.names,
                                                        *fixture.catalogue.get(), fixture.option);
    // True without pumping any messages: a new box has its first list ready when its constructor
    // returns.
    EXPECT_TRUE (fixture.editor->isWordListCurrent());
    EXPECT_EQ (fixture.editor->getCompletionWords(), juce::StringArray ({"Kick", "Drums", "Kicks", "Drumses"}))
        << "a box made afresh builds from the present tags alone";
}

TEST (SearchBoxEditor, BoxesOverOneCacheShareOneWordListBuiltOncePerChange)
{
    using namespace EditorTags;
    EditorFixture fixture ({snare, kick});
    // Uses the same cache, query and names as the fixture's box. It is declared after the fixture,
    // so it closes before they are destroyed.
    RecordingEditor second (fixture.cache, fixture.query, nullptr, fixture.names, *fixture.catalogue.get(),
                            fixture.option);

    // Holds the same tags in a separate cache, which shows that sharing goes by the cache and not
    // by equal contents.
    svsdk::TagStateCache otherCache;
    otherCache.setAvailableTags (std::set<juce::Uuid>{snare, kick});
    RecordingEditor elsewhere (otherCache, fixture.query, nullptr, fixture.names, *fixture.catalogue.get(),
                               fixture.option);

    // Kept to the end of the test, to tell a new list from the old one and to compare the
    // available tags once more after the change.
    const auto shared = fixture.editor->getWordListPointer();
    EXPECT_EQ (second.getWordListPointer(), shared) << "the second box builds nothing";
    EXPECT_NE (elsewhere.getWordListPointer(), shared);
    // Equal words in two different lists: the second cache led to a build of its own with the same
    // result.
    EXPECT_EQ (elsewhere.getWords(), second.getWords());
    EXPECT_EQ (elsewhere.getCompletionWords(), second.getCompletionWords());

    fixture.offer ({snare});
    // offer waited for the fixture's box alone, so the second one must have received the new list
    // in the same delivery.
    ASSERT_TRUE (second.isWordListCurrent());
    EXPECT_NE (fixture.editor->getWordListPointer(), shared);
    EXPECT_EQ (second.getWordListPointer(), fixture.editor->getWordListPointer()) << "one build for both";
    EXPECT_EQ (second.getCompletionWords(), juce::StringArray ({"Drums", "Snare", "Drumses", "Snares"}));
    EXPECT_EQ (elsewhere.getWordListPointer()->getAvailableTags(), shared->getAvailableTags())
        << "the other cache did not change";
}
