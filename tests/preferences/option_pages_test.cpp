// The "Options" and "Internal" pages: their rows in order with labels, controls, choices and
// tooltips; the options each row reads and writes; what is decided when a page is built (small
// desktops, Alt, beta features); percentage rows; the list's layout; the buttons' effects.
#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <preferences/sv_advanced_app_options.h>
#include <preferences/sv_app_configuration_options.h>
#include <preferences/sv_library_folder_rows.h>
#include <preferences/sv_percentage_property_component.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace
{
using svtest::ScopedAppOption;
namespace Keys = SettingsKeys;

// The defaults describe the plain case: no Alt, a desktop 1080 high and no beta features. The
// values are captured by copy, so the environment stays valid after this returns. Functions not
// set here have to be added by a test that triggers them, as the workspace test does.
PreferencesPageEnvironment makeEnvironment (bool alt = false, int displayHeight = 1080, bool beta = false)
{
    PreferencesPageEnvironment environment;
    environment.isAltDown = [alt] { return alt; };
    environment.getDisplaysUserArea = [displayHeight] { return juce::Rectangle<int> (0, 0, 1920, displayHeight); };
    environment.hasBetaFeatures = [beta] { return beta; };
    environment.findRootOverlap = [] (const juce::String&) { return 0; };
    return environment;
}

/** A row as the table below names it: its label and the kind of its control. */
juce::String describe (juce::Component& row)
{
    // Headings are tried first because the rest of the function deals with property rows. Anything
    // unknown becomes "?", which then shows up as a difference in the list comparison.
    if (auto* heading = dynamic_cast<VerticalViewport::Heading*> (&row))
        return "# " + heading->getText();

    auto* property = dynamic_cast<juce::PropertyComponent*> (&row);

    if (property == nullptr)
        return "?";

    // The first cast that matches wins. The library and image types stand before the plain button,
    // so a special row that is also a button is named by its own kind.
    juce::String kind = dynamic_cast<juce::BooleanPropertyComponent*> (&row)        ? "toggle"
                        : dynamic_cast<juce::ChoicePropertyComponent*> (&row)       ? "choice"
                        : dynamic_cast<PercentagePropertyComponent*> (&row)         ? "percentage"
                        : dynamic_cast<juce::TextPropertyComponent*> (&row)         ? "text"
                        : dynamic_cast<LibraryButtonClickedProperty*> (&row)        ? "library"
                        : dynamic_cast<UcFolderImageButtonClickedProperty*> (&row)  ? "image"
                        : dynamic_cast<juce::ButtonPropertyComponent*> (&row)       ? "button"
                                                                                    : "?";
    // Gives for example "UI zoom | percentage".
    return property->getName() + " | " + kind;
}

// Headings and rows go into one list in display order, so a single comparison covers sections,
// order, labels and control kinds.
juce::StringArray describeRows (VerticalViewport& viewport)
{
    juce::StringArray rows;
    auto& inner = viewport.getInner();

    for (int i = 0; i < inner.getNumRows(); ++i)
        rows.add (describe (*inner.getRow (i)));

    return rows;
}

// Both type and label have to match, so a row whose control has changed kind is not found and
// gives nullptr. With juce::PropertyComponent as the type, the label alone decides among the
// property rows. The viewport's list keeps the row, so the pointer must not outlive the page.
template <typename RowType>
RowType* findRow (VerticalViewport& viewport, const juce::String& label)
{
    auto& inner = viewport.getInner();

    for (int i = 0; i < inner.getNumRows(); ++i)
        if (auto* row = dynamic_cast<RowType*> (inner.getRow (i)); row != nullptr && row->getName() == label)
            return row;

    return nullptr;
}

// ChoicePropertyComponent gives no access to its combo box, so this relies on the box being the
// row's first child.
juce::ComboBox& boxOf (juce::ChoicePropertyComponent& row)
{
    auto* box = dynamic_cast<juce::ComboBox*> (row.getChildComponent (0));
    jassert (box != nullptr);
    return *box;
}

juce::StringArray choicesOf (juce::ChoicePropertyComponent& row)
{
    juce::StringArray texts;
    auto& box = boxOf (row);

    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));

    return texts;
}

/** The index the row shows, -1 for none. */
int shownIndex (juce::ChoicePropertyComponent& row)
{
    return boxOf (row).getSelectedItemIndex();
}

/** Chooses a list entry as the user does. */
void choose (juce::ChoicePropertyComponent& row, int index)
{
    // The synchronous notification runs the box's change handler within the call. The store may
    // still follow later, so callers wait with eventually() before they read it.
    boxOf (row).setSelectedItemIndex (index, juce::sendNotificationSync);
}

/** The store tells the rows' values of its changes on its save timer, and a row's change reaches
    the store through posted notices: both are waited for, with the message loop running.
*/
bool eventually (const std::function<bool()>& condition)
{
    return svtest::pumpMessagesUntil (condition);
}

// Reads the store itself and not the row's value, so a check sees what was really written. A key
// without a value gives a void var.
juce::var stored (const juce::Identifier& key)
{
    return zel::getAppOptions()->getValue (key);
}

// The pages are built over one shared application store, so the tests set the options they depend
// on themselves.
class OptionPagesTest : public ::testing::Test
{
protected:
    SystemContext services;
    svtest::RecordingNotify notices;
};
} // namespace

//==============================================================================
TEST_F (OptionPagesTest, TheOptionsPageListsItsSectionsAndRowsInOrder)
{
    AppConfigurationOptions page (services, makeEnvironment());

    // The 1080 high desktop of the default environment is why a single "UI zoom" row is expected;
    // a small desktop has two.
    EXPECT_EQ (describeRows (page.getViewport()),
               juce::StringArray ({"# GENERAL",
                                   "Download small purchases automatically | toggle",
                                   "Warn about unsaved sessions | toggle",
                                   "Number of store search results | choice",
                                   "Library folder | library",
                                   "# VIEW",
                                   "Reset hidden help tips | button",
                                   "Screen width when snapped to an edge | percentage",
                                   "UI zoom | percentage",
                                   "Always show Elektron sidebar | toggle",
                                   "Drag out hides Sonivault | toggle",
                                   "Show Sonivault after drag | toggle",
                                   "# STARTUP",
                                   "On startup | choice",
                                   "Save current workspace as default | button",
                                   "Always Show Full Editor | toggle",
                                   "# USER CONTENT",
                                   "Analysis speed | choice",
                                   "Scan on startup | toggle",
                                   "Default image | image",
                                   "# ADVANCED",
                                   "Internal and debug features | toggle",
                                   "Database backups | toggle",
                                   "Analyse REX files | toggle",
                                   "Never close audio device | toggle",
                                   "Exclusive Solo | toggle"}));

    auto& inner = page.getViewport().getInner();
    // Five headings of 46 and 21 rows of 31 make 230 + 651 = 881.
    EXPECT_EQ (inner.getTotalHeight(), 5 * 46 + 21 * 31);

    // An empty text is a check too: that row must have no tooltip.
    const struct
    {
        const char* label;
        const char* tooltip;
    } tooltips[] = {
        {"Scan on startup", "If you have a large amount of user content in Sonivault and change it infrequently you can "
                            "improve performance by disabling the startup scan where Sonivault looks for changes.  Right "
                            "click and choose reindex on your folder to force a refresh manually."},
        {"Never close audio device", "We close the audio device after a few seconds inactivity to save CPU.  If this "
                                     "causes problems you can select this option to keep the audio device open all the "
                                     "time."},
        {"Library folder", "Change where Sonivault stores your data on disk."},
        {"UI zoom", "Makes the important parts of the app larger so it's easier to see on small screens or at a distance."},
        {"Internal and debug features", "Enable diagnostic features useful for support"},
        {"Exclusive Solo", ""},
        {"Number of store search results", ""},
    };

    for (const auto& t : tooltips)
    {
        // Searched by label alone, since the list above has already fixed the kinds of control.
        auto* row = findRow<juce::PropertyComponent> (page.getViewport(), t.label);
        ASSERT_NE (row, nullptr) << t.label;
        EXPECT_EQ (row->getTooltip(), t.tooltip) << t.label;
    }
}

TEST_F (OptionPagesTest, TheInternalPageListsItsSectionsAndRowsWithScrollbarStyleOnlyWithAlt)
{
    const juce::StringArray withoutAlt ({"# GENERAL",
                                         "Suggested tag row (requires restart) | toggle",
                                         "# VIEW",
                                         "Colour scheme | choice",
                                         "Dark theme waveform colour | choice",
                                         "# USER CONTENT",
                                         "Rescan on file modified | toggle",
                                         "Rescan on other file events | toggle",
                                         "Allow re-analysis of store content | toggle",
                                         "# ADVANCED",
                                         "Debug logging | toggle",
                                         "Narrow search | toggle",
                                         "Search optimisation | toggle",
                                         "Disable waveforms | toggle",
                                         "Disable all images | toggle",
                                         "Enable api logging | toggle",
                                         "Auto-update URL | text",
                                         "Disable database updates | toggle",
                                         "Server | choice"});
    {
        // The first page is gone before the second is built, so the two answers about Alt cannot
        // mix.
        AdvancedAppOptions page (services, makeEnvironment (false));
        EXPECT_EQ (describeRows (page.getViewport()), withoutAlt);
    }

    AdvancedAppOptions page (services, makeEnvironment (true));
    auto withAlt = withoutAlt;
    // Index 4 comes after "# GENERAL", its one row, "# VIEW" and "Colour scheme", so the extra row
    // stands just before the waveform colour.
    withAlt.insert (4, "Scrollbar style | choice");
    EXPECT_EQ (describeRows (page.getViewport()), withAlt);

    auto* waveforms = findRow<juce::ChoicePropertyComponent> (page.getViewport(), "Dark theme waveform colour");
    ASSERT_NE (waveforms, nullptr);
    EXPECT_EQ (choicesOf (*waveforms), juce::StringArray ({"Off", "Monochrome", "Default", "Inverted", "Full Spectrum"}));
    EXPECT_EQ (findRow<juce::PropertyComponent> (page.getViewport(), "Debug logging")->getTooltip(),
               "Enable logging to help support resolve problems.  Debug logging may slow down some parts of Sonivault.");
}

TEST_F (OptionPagesTest, RowsReadAndWriteTheirOptions)
{
    // The starting values differ from what the test writes later: 200 becomes 400, the speed goes
    // from 1 to 2, the waveforms from 1 to 0, and the toggles are flipped. A row that writes
    // nothing therefore cannot pass.
    const ScopedAppOption store (Keys::number_of_store_results_2, 200);
    const ScopedAppOption speed (Keys::analysis_speed, 1);
    const ScopedAppOption waveforms (Keys::spectrum_waveforms_2, 1);
    const ScopedAppOption rex (Keys::analyse_rex_files, false);
    const ScopedAppOption typo (Keys::sugggested_tags_ui, false);
    const ScopedAppOption solo (Keys::sonivault_exclusive_solo, true);
    svtest::deliverPendingMessages(); // the rows' values follow the store through posted notices

    AppConfigurationOptions options (services, makeEnvironment());
    AdvancedAppOptions internal (services, makeEnvironment());

    // The table names a viewport for each row because the rows come from two pages that exist
    // together over the same store.
    const struct
    {
        VerticalViewport& viewport;
        const char* label;
        juce::Identifier key;
    } toggles[] = {
        {options.getViewport(), "Analyse REX files", Keys::analyse_rex_files},
        {options.getViewport(), "Exclusive Solo", Keys::sonivault_exclusive_solo},
        {internal.getViewport(), "Suggested tag row (requires restart)", Keys::sugggested_tags_ui},
    };

    for (const auto& t : toggles)
    {
        auto* row = findRow<juce::BooleanPropertyComponent> (t.viewport, t.label);
        ASSERT_NE (row, nullptr) << t.label;
        const auto before = (bool)stored (t.key);
        // The row must first show the stored state; only then does flipping it test the writing.
        EXPECT_TRUE (eventually ([&] { return row->getState() == before; })) << t.label;
        // Two of the toggles start off and one starts on, so switching in both directions is
        // covered.
        row->setState (!before);
        EXPECT_TRUE (eventually ([&] { return (bool)stored (t.key) == !before; })) << t.label << " writes the option";
    }

    // The index is the place in the list and stored is the value written for it, and the two need
    // not agree: index 1 of the speeds writes 2, and index 2 of the waveform colours writes 0.
    const struct
    {
        VerticalViewport& viewport;
        const char* label;
        juce::Identifier key;
        juce::StringArray choices;
        int index;
        juce::var stored;
    } choices[] = {
        {options.getViewport(), "Number of store search results", Keys::number_of_store_results_2, {"100", "200", "400"}, 2, 400},
        {options.getViewport(), "Analysis speed", Keys::analysis_speed, {"Fast", "Slow - low CPU", "Paused"}, 1, 2},
        {internal.getViewport(), "Dark theme waveform colour", Keys::spectrum_waveforms_2,
         {"Off", "Monochrome", "Default", "Inverted", "Full Spectrum"}, 2, 0},
    };

    for (const auto& c : choices)
    {
        auto* row = findRow<juce::ChoicePropertyComponent> (c.viewport, c.label);
        ASSERT_NE (row, nullptr) << c.label;
        EXPECT_EQ (choicesOf (*row), c.choices) << c.label;
        choose (*row, c.index);
        EXPECT_TRUE (eventually ([&] { return stored (c.key) == c.stored; })) << c.label;
    }

    // This row writes to the user options and not to the application options, so stored() cannot
    // check it and it stands outside the table.
    auto* startup = findRow<juce::ChoicePropertyComponent> (options.getViewport(), "On startup");
    ASSERT_NE (startup, nullptr);
    choose (*startup, 2);
    EXPECT_TRUE (eventually ([] {
        return zel::getUserOptions()->getValue (Keys::show_layout_on_startup).toString() == "reload_no_loop_editor";
    })) << "a user option";
}

TEST_F (OptionPagesTest, SmallDesktopsAltAndBetaFeaturesAreReadWhenThePageIsBuilt)
{
    // The limit is inclusive: a desktop 1024 high still counts as small and has two zoom rows,
    // while 1025 has one.
    for (const auto& [height, rows] : {std::pair{1024, juce::StringArray ({"UI zoom (small displays)", "UI zoom (normal)"})},
                                       std::pair{1025, juce::StringArray ({"UI zoom"})}})
    {
        AppConfigurationOptions page (services, makeEnvironment (false, height));
        juce::StringArray zoomRows;

        // Cuts the control kind off again, so "UI zoom | percentage" is compared as "UI zoom".
        for (const auto& row : describeRows (page.getViewport()))
            if (row.startsWith ("UI zoom"))
                zoomRows.add (row.upToFirstOccurrenceOf (" |", false, false));

        EXPECT_EQ (zoomRows, rows) << height;
    }

    // Stores a value that is offered only when Alt and beta features come together, so the other
    // three combinations have to cope with a value missing from their list.
    const ScopedAppOption store (Keys::number_of_store_results_2, 5000);
    svtest::deliverPendingMessages();

    for (const auto alt : {false, true})
        for (const auto beta : {false, true})
        {
            AppConfigurationOptions page (services, makeEnvironment (alt, 1080, beta));
            auto* row = findRow<juce::ChoicePropertyComponent> (page.getViewport(), "Number of store search results");
            ASSERT_NE (row, nullptr);
            const auto offered = choicesOf (*row).contains ("5000");
            EXPECT_EQ (offered, alt && beta) << "alt " << alt << ", beta " << beta;
            // When offered, 5000 comes after 100, 200 and 400 and so has index 3. When it is not,
            // -1 means that nothing is selected.
            EXPECT_TRUE (eventually ([&] { return shownIndex (*row) == (offered ? 3 : -1); }))
                << "a stored 5000 not offered shows no selection";
            // Lets any pending write land before the store is read, so a row that replaced the
            // unknown value would be noticed.
            svtest::deliverPendingMessages();
            EXPECT_EQ ((int)stored (Keys::number_of_store_results_2), 5000) << "and is left as it is";
        }
}

TEST_F (OptionPagesTest, PercentageRowsShowRoundedPercentagesAndWriteBackTheNearestBound)
{
    // The argument is the factor from value to percentage: with 100, the value 0.9 reads "90%";
    // with 1, the value 35 reads "35%".
    PercentagePropertyComponent::CustomSlider fraction (100.0), whole (1.0);
    EXPECT_EQ (fraction.getTextFromValue (0.9), "90%");
    // As a double, 0.9f lies slightly below 0.9, so cutting off decimals would give "89%"; the
    // text has to be rounded.
    EXPECT_EQ (fraction.getTextFromValue ((double)0.9f), "90%");
    EXPECT_EQ (whole.getTextFromValue (35.0), "35%");
    // Reading a text divides by the same factor: 120 / 100 = 1.2, with the space and the sign
    // ignored.
    EXPECT_DOUBLE_EQ (fraction.getValueFromText ("120 %"), 1.2);
    EXPECT_DOUBLE_EQ (fraction.getValueFromText ("85%"), 0.85);
    // Percent signs are dropped wherever they stand, which leaves "40".
    EXPECT_DOUBLE_EQ (whole.getValueFromText ("%4%0"), 40.0);

    // The row below allows 0.7 to 1.5 in steps of 0.01. So 2.0 is held at 1.5 and 0.1 at 0.7, a
    // missing value counts as 0 and also ends at 0.7, and 0.9f moves onto the step 0.9.
    const struct
    {
        const char* what;
        juce::var stored;
        juce::var expected;
    } cases[] = {
        {"above the range", 2.0, 1.5},
        {"below the range", 0.1, 0.7},
        {"none", juce::var(), 0.7},
        {"inside, onto its step", (double)0.9f, 0.9},
    };

    for (const auto& c : cases)
    {
        // A missing option is made by removing the key, so that the value read back is void.
        if (c.stored.isVoid())
            zel::getAppOptions()->removeValue (Keys::scaling_factor);
        else
            zel::getAppOptions()->setValue (Keys::scaling_factor, c.stored);

        // Built from a value that already holds what the store holds, as the page's rows are.
        juce::Value value (stored (Keys::scaling_factor));
        PercentagePropertyComponent row (value, "UI zoom", 100.0, 0.7, 1.5, 0.01);
        EXPECT_DOUBLE_EQ (row.getSlider().getValue(), (double)c.expected) << c.what;
        // Copies of a juce::Value share one source, so the row's correction is visible through the
        // value it was given.
        EXPECT_DOUBLE_EQ ((double)value.getValue(), (double)c.expected) << c.what << ": written back";
        EXPECT_EQ (row.getSlider().getTextFromValue (row.getSlider().getValue()),
                   juce::String (juce::roundToInt ((double)c.expected * 100)) + "%") << c.what;
    }

    // The loop writes to the shared store, so a zoom inside the range is left for the tests that
    // follow.
    zel::getAppOptions()->setValue (Keys::scaling_factor, 1.0);
}

TEST_F (OptionPagesTest, TheListIsNarrowerByTheScrollBarWhetherItShowsOrNot)
{
    // The height covers the whole list, of which the heading takes 46. In a view 300 high, 600
    // needs the scroll bar and 100 does not.
    for (const auto& [rowsHeight, barShown] : {std::pair{600, true}, std::pair{100, false}})
    {
        VerticalViewport viewport;
        viewport.addHeading ("SECTION");
        viewport.addRow (new juce::Component(), rowsHeight - 46);
        viewport.setSize (400, 300);

        // The same width is expected in both passes, so the rows do not change width when the bar
        // comes or goes.
        EXPECT_EQ (viewport.getInner().getWidth(), 400 - viewport.getScrollBarThickness());
        EXPECT_EQ (viewport.getInner().getHeight(), rowsHeight);
        EXPECT_EQ (viewport.isVerticalScrollBarShown() && viewport.getVerticalScrollBar().isVisible(), barShown)
            << rowsHeight;
        EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());
        // Row 0 is the heading, so the added component is row 1 and starts directly below it.
        EXPECT_EQ (viewport.getInner().getRow (1)->getBounds(), juce::Rectangle<int> (0, 46, viewport.getInner().getWidth(), rowsHeight - 46));
    }

    // A heading too narrow for its text area draws nothing.
    VerticalViewport::Heading narrow ("GENERAL");
    // One pixel leaves no room for text, so painting has to cope with an area that has no width.
    narrow.setSize (1, 46);
    juce::Image picture (juce::Image::ARGB, 1, 46, true);
    juce::Graphics g (picture);
    // Paints straight into the picture, so the heading needs no window.
    narrow.paintEntireComponent (g, false);

    // The picture starts fully transparent, so a single drawn pixel in its one column would show
    // as alpha above 0.
    for (int y = 0; y < 46; ++y)
        EXPECT_EQ (picture.getPixelAt (0, y).getAlpha(), 0) << y;
}

TEST_F (OptionPagesTest, ResetClearsEveryHelpFlagAndSaveRecordsTheWorkspaceTwiceWithinItsTimer)
{
    const auto flags = ResetHelpDialogButton::getHelpFlags();
    // Fatal, because a fixed element is read next.
    ASSERT_EQ (flags.size(), 8);
    EXPECT_EQ (flags[1].toString(), "optionHasShowHelpDialogAutoKey");

    // All flags are raised first; otherwise a flag that was never set would look as if it had been
    // cleared.
    for (const auto& flag : flags)
        zel::getAppOptions()->setValue (flag, true);

    ResetHelpDialogButton reset;
    EXPECT_EQ (reset.getButtonText(), "Reset");
    reset.buttonClicked();

    // The cast gives false for a flag stored as false and for one that was removed, so either way
    // of clearing passes.
    for (const auto& flag : flags)
        EXPECT_FALSE ((bool)zel::getAppOptions()->getValue (flag)) << flag.toString();

    int saves = 0;
    auto environment = makeEnvironment();
    // Counts the calls and reports success. It is set before the button is built from this
    // environment, and the counter is declared first so that it outlives the button.
    environment.saveUserWorkspace = [&saves] { ++saves; return true; };
    RecordCurrentSessionButton save (environment);
    EXPECT_EQ (save.getButtonText(), "Click to save");

    // No messages run between the two clicks, so the timer cannot fire and the second click comes
    // while the button still reads "Saved". It must save again all the same.
    save.buttonClicked();
    save.buttonClicked();
    EXPECT_EQ (saves, 2);
    EXPECT_EQ (save.getButtonText(), "Saved");
    EXPECT_TRUE (save.isTimerRunning()) << "restarted by the second click";
    // Saving also selects the saved workspace for the next start, which is a user option.
    EXPECT_EQ (zel::getUserOptions()->getValue (Keys::show_layout_on_startup).toString(), "User");

    // Called by hand, so the test need not wait. One call restores the text and stops the timer,
    // so it fires once for a save.
    save.timerCallback();
    EXPECT_EQ (save.getButtonText(), "Click to save");
    EXPECT_FALSE (save.isTimerRunning());
}

TEST_F (OptionPagesTest, TheOpenGlNoticeIsShownOnlyWhileTheOptionsPageExists)
{
    // Starts as off, so that setting it to true below is a real change for the store to announce.
    const ScopedAppOption openGl (Keys::sonivault_use_open_gl2, false);
    {
        AppConfigurationOptions page (services, makeEnvironment());
        zel::getAppOptions()->setValue (Keys::sonivault_use_open_gl2, true);
        // Fatal, because back() must not be called on an empty list.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !notices.shown.empty(); }));
        EXPECT_EQ (notices.shown.back().title, "Open GL drawing Enabled");
        EXPECT_EQ (notices.shown.back().message, "Please restart Sonivault for change to take effect.");
    }

    // Once the store has announced the next change, a page would have shown its notice.
    struct Announcements : zel::AppOptions::Listener
    {
        // Adds 1 when the key matches and 0 otherwise, so changes to other options do not count.
        void optionsChanged (const juce::Identifier& key) override { count += key == Keys::sonivault_use_open_gl2; }
        int count = 0;
    } announcements;

    zel::getAppOptions()->addListener (&announcements);
    // Drops the notice from the first change, so the list can be expected to stay empty.
    notices.shown.clear();
    zel::getAppOptions()->setValue (Keys::sonivault_use_open_gl2, false);
    EXPECT_TRUE (eventually ([&] { return announcements.count == 1; }));
    // A notice could itself be posted in answer to the announcement, so those messages run before
    // the list is checked.
    svtest::deliverPendingMessages();
    // The listener is a local object and has to be removed before it goes out of scope.
    zel::getAppOptions()->removeListener (&announcements);
    EXPECT_TRUE (notices.shown.empty());
}

TEST_F (OptionPagesTest, TheServerChoiceIsWrittenOnceWhenTheInternalPageGoes)
{
    {
        const ScopedAppOption server (Keys::server_selection, 0);
        {
            AdvancedAppOptions page (services, makeEnvironment());
            // Changed and changed back: when the page goes, its choice equals the stored value and
            // the option must still be 0.
            page.getServerChoice() = 1;
            page.getServerChoice() = 0;
        }
        EXPECT_EQ ((int)zel::getAppOptions()->getValue (Keys::server_selection), 0);

        {
            AdvancedAppOptions page (services, makeEnvironment());
            auto* row = findRow<juce::ChoicePropertyComponent> (page.getViewport(), "Server");
            ASSERT_NE (row, nullptr);
            choose (*row, 1);
            // Waits until the choice has reached the page's own value; without that, the check
            // that the store is still 0 would prove nothing.
            EXPECT_TRUE (eventually ([&] { return (int)page.getServerChoice().getValue() == 1; }));
            EXPECT_EQ ((int)stored (Keys::server_selection), 0) << "not while the page exists";
        }
        // The page has been destroyed by now, and that is when its choice reaches the store.
        EXPECT_EQ ((int)zel::getAppOptions()->getValue (Keys::server_selection), 1);
        zel::getAppOptions()->setValue (Keys::server_selection, 0);
    }

    // With no stored server the page must show no selection.
    zel::getAppOptions()->removeValue (Keys::server_selection);
    // Delivers the removal first, so the new page does not meet a change that is still on its way.
    svtest::deliverPendingMessages();
    {
        AdvancedAppOptions page (services, makeEnvironment());
        EXPECT_EQ (shownIndex (*findRow<juce::ChoicePropertyComponent> (page.getViewport(), "Server")), -1);
    }
    // Closing a page on which nothing was chosen must not write a server, so the option is still
    // missing.
    EXPECT_TRUE (zel::getAppOptions()->getValue (Keys::server_selection).isVoid());
}
