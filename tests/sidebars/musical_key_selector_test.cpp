// The key selector against a query over a small key catalogue: single-key choices, the two
// modes, keys the query excludes, notes without a tag, and the mode buttons' short labels.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <database/local_sample_database_schema.h>
#include <sidebars/filters/z_musical_key_selector.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/tag_test_helpers.h>

#include <ui/image_checks.h>

#include <gtest/gtest.h>

namespace musicalkeyselectortest
{
/** Every note has its tag except A#, whose child is named "Bb" and so is not taken. */
struct KeyFixture
{
    // The catalogue is filled before the selector is built on it, so the tags are there when it
    // looks for its notes. Single-key mode is then switched on for all tests using this fixture.
    KeyFixture()
    {
        catalogue.add (SpecialUuids::keyCategory, juce::Uuid::null(), "KEY");

        for (auto& note : KeySelectionComponents::getNoteNames())
        {
            // A default-built juce::Uuid is random, so each note gets its own tag and the ids
            // differ on every run.
            const juce::Uuid tag;
            catalogue.add (tag, SpecialUuids::keyCategory, note == "A#" ? juce::String ("Bb") : note);
            // A# is recorded here too, under the id of the "Bb" child, though the selector finds
            // no tag for that note.
            tags.set (note, tag.toDashedString());
        }

        catalogue.add (SpecialUuids::majorKey, SpecialUuids::keyCategory, "major");
        catalogue.add (SpecialUuids::minorKey, SpecialUuids::keyCategory, "minor");
        keys = std::make_unique<KeySelectionComponents> (*catalogue.get(), query);
        keys->setSingleKeyMode (true);
    }

    juce::Uuid tagOf (const juce::String& note) const { return juce::Uuid (tags[note]); }
    // Position in the note list, from 0 for C to 11 for B; an unknown name gives -1.
    int noteOf (const juce::String& note) const { return KeySelectionComponents::getNoteNames().indexOf (note); }

    /** Clicks a key as the user does and waits until the selector has mirrored the result. */
    void clickKey (const juce::String& note)
    {
        // triggerClick() only posts a message. The first delivery below runs the click, the second
        // handles messages posted as a result of it.
        keys->getKeyboard().getKeyButton (noteOf (note))->triggerClick();
        svtest::deliverPendingMessages();
        svtest::deliverPendingMessages();
    }

    void clickButton (juce::Button& button)
    {
        button.triggerClick();
        svtest::deliverPendingMessages();
        svtest::deliverPendingMessages();
    }

    std::vector<juce::Uuid> included() const { return query.getIncludedTags(); }

    // query is built from catalogue, and keys works on both, so this order also destroys the
    // selector first.
    svtagtest::HandMadeCatalogue catalogue;
    juce::StringPairArray tags;
    svsdk::SearchQuery query{nullptr, catalogue.get()};
    std::unique_ptr<KeySelectionComponents> keys;
};

TEST (MusicalKeySelectorTest, NotesMapToTheirTagsByExactName)
{
    KeyFixture f;
    EXPECT_EQ (f.keys->getTagForNote (0), f.tagOf ("C"));
    EXPECT_EQ (f.keys->getTagForNote (11), f.tagOf ("B"));
    // Counting semitones from C at 0 puts G at 7 and A# at 10.
    EXPECT_EQ (f.keys->getNoteForTag (f.tagOf ("G")), 7);
    EXPECT_TRUE (f.keys->getTagForNote (10).isNull()) << "\"Bb\" is not \"A#\"";
    // The trailing space is part of the label, so the drawing test at the end uses it as well.
    EXPECT_EQ (f.keys->getMinorButton().getButtonText(), "Minor ");
    EXPECT_EQ (f.keys->getMajorButton().getButtonText(), "Major");
}

TEST (MusicalKeySelectorTest, ClicksChooseOneKeyAndOneMode)
{
    struct Case
    {
        const char* what;
        // Runs on a new fixture, so each case starts with an empty query.
        std::function<void (KeyFixture&)> act;
        std::vector<juce::String> includedKeys;
        bool major, minor;
    };

    const std::vector<Case> cases = {
        {"C then G leaves only G", [] (KeyFixture& f)
         {
             // Choosing G has to remove C from the query, not just add G.
             f.clickKey ("C");
             f.clickKey ("G");
         },
         {"G"}, false, false},
        {"clicking the chosen key again clears it", [] (KeyFixture& f)
         {
             f.clickKey ("D");
             f.clickKey ("D");
         },
         {}, false, false},
        {"a key the query excludes becomes included when clicked", [] (KeyFixture& f)
         {
             f.query.setTagState (f.tagOf ("A"), svsdk::TagStateHolder::excludedState);
             // The keyboard follows the query through messages, so it shows the exclusion only
             // after this delivery.
             svtest::deliverPendingMessages();
             // Key states are 0 for not chosen, 1 for included and 2 for excluded. The click then
             // takes A from 2 straight to 1, without stopping at 0.
             EXPECT_EQ (f.keys->getKeyboard().getKeyState (f.noteOf ("A")), 2);
             f.clickKey ("A");
         },
         {"A"}, false, false},
        {"a key without a tag changes nothing and keeps its look", [] (KeyFixture& f)
         {
             // E is chosen first to show that a click on the untagged A# does not clear the
             // current key either.
             f.clickKey ("E");
             f.clickKey ("A#");
             EXPECT_EQ (f.keys->getKeyboard().getKeyState (10), 0);
         },
         {"E"}, false, false},
        {"Major then Minor leaves only Minor", [] (KeyFixture& f)
         {
             f.clickButton (f.keys->getMajorButton());
             EXPECT_TRUE (f.keys->getMajorButton().getToggleState());
             f.clickButton (f.keys->getMinorButton());
         },
         {}, false, true},
        {"Minor twice leaves neither mode", [] (KeyFixture& f)
         {
             // Starting with Major shows that switching Minor off does not bring the earlier mode
             // back.
             f.clickButton (f.keys->getMajorButton());
             f.clickButton (f.keys->getMinorButton());
             f.clickButton (f.keys->getMinorButton());
         },
         {}, false, false},
        {"a key and a mode go together", [] (KeyFixture& f)
         {
             // Single-key mode limits the notes to one but leaves the mode tag alone, so both ids
             // are expected in the query.
             f.clickKey ("F#");
             f.clickButton (f.keys->getMinorButton());
         },
         {"F#"}, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KeyFixture f;
        c.act (f);

        std::vector<juce::Uuid> expected;

        for (auto& note : c.includedKeys)
            expected.push_back (f.tagOf (note));

        if (c.major)
            expected.push_back (SpecialUuids::majorKey);

        if (c.minor)
            expected.push_back (SpecialUuids::minorKey);

        // The ids are random, so the order in which they were collected means nothing; sorting
        // gives the order the query's list is compared in.
        std::sort (expected.begin(), expected.end());
        // The whole list is compared, so a leftover tag fails just as a missing one does.
        EXPECT_EQ (f.included(), expected);

        // The keys and buttons show the query.
        for (int note = 0; note < 12; ++note)
        {
            // The same list of names drives the query check and the key check, so a key that looks
            // different from the query is caught.
            const bool chosen = std::find (c.includedKeys.begin(), c.includedKeys.end(),
                                           KeySelectionComponents::getNoteNames()[note])
                                != c.includedKeys.end();
            EXPECT_EQ (f.keys->getKeyboard().getKeyState (note), chosen ? 1 : 0) << note;
        }

        EXPECT_EQ (f.keys->getMajorButton().getToggleState(), c.major);
        EXPECT_EQ (f.keys->getMinorButton().getToggleState(), c.minor);
    }
}

TEST (MusicalKeySelectorTest, EditsElsewhereShowOnTheKeysAndButtons)
{
    KeyFixture f;
    f.query.setTagState (f.tagOf ("A"), svsdk::TagStateHolder::excludedState);
    // 1 is the included state.
    f.query.setTagState (SpecialUuids::majorKey, 1);
    // The query is edited directly, with no click to run first, so one delivery is enough here.
    svtest::deliverPendingMessages();

    EXPECT_EQ (f.keys->getKeyboard().getKeyState (f.noteOf ("A")), 2);
    EXPECT_TRUE (f.keys->getMajorButton().getToggleState());
    EXPECT_EQ (f.keys->getMajorButton().getTagState(), 1);

    f.query.setTagState (SpecialUuids::majorKey, svsdk::TagStateHolder::excludedState);
    svtest::deliverPendingMessages();
    EXPECT_FALSE (f.keys->getMajorButton().getToggleState()) << "only an included mode shows as on";
    // The toggle state is off for both an excluded and an unset mode; only the tag state tells
    // them apart.
    EXPECT_EQ (f.keys->getMajorButton().getTagState(), svsdk::TagStateHolder::excludedState);
}

TEST (MusicalKeySelectorTest, ANarrowModeButtonShowsThreeLetters)
{
    // Drawn twice on the same narrow button: once with the real label, once with its first three
    // letters. The pictures match only when the button cut its label.
    auto draw = [] (const juce::String& text, int width)
    {
        KeySelectionComponents::MajorMinorButton button (text);
        button.setSize (width, 18);
        auto image = imagecheck::makeClearImage (width, 18);
        juce::Graphics g (image);
        // Painted directly, neither highlighted nor pressed, so the pictures depend only on text
        // and width.
        button.paintButton (g, false, false);
        return image;
    };

    EXPECT_TRUE (imagecheck::imagesAreEqual (draw ("Minor ", 30), draw ("Min", 30)));
    // The counter-check: at 60 pixels the full label is drawn, which shows that the comparison can
    // tell the two texts apart.
    EXPECT_FALSE (imagecheck::imagesAreEqual (draw ("Minor ", 60), draw ("Min", 60)));
}
} // namespace musicalkeyselectortest
