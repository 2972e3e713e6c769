/*
 * Runs a series of checks on the library database in a background thread and shows the findings as
 * a growing list of text lines. run() calls the checks in turn; linesLock guards the lines because
 * the list reads them while the thread writes, and an async update brings the list up to date. A
 * stop works through the thread's exit flag and by interrupting the running statement under
 * connectionLock. loadFolders() has to run before checkItems(), which looks up parents in the map
 * it fills.
 */
#include "sv_database_validator.h"

#include <ui/sv_colour_scheme.h>

#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/z_sqlite.h>
#include <foundation/sv_utilities.h>
#include <foundation/sv_windows_file_names.h>
#include <svsdk/sv_tag_manager.h>

#include <set>
#include <sqlite3.h>

namespace
{
/** How often, in SQLite's virtual machine steps, a statement of the check asks whether to stop. */
constexpr int validatorInterruptInterval = 1000;

/** The check thread of this thread, for SQLite's progress handler; null on every other thread,
    which matters where threads share one in-memory connection.
*/
thread_local juce::Thread* validatorOfThisThread = nullptr;

// A result other than 0 makes SQLite abort the running statement. On a thread that runs no check
// the pointer is null and the statement goes on.
int interruptStoppedValidator (void*)
{
    auto* validator = validatorOfThisThread;
    return validator != nullptr && validator->threadShouldExit() ? 1 : 0;
}

constexpr int validatorMargin = 5;
constexpr int validatorButtonStrip = 30;
constexpr int validatorButtonWidth = 90;
} // namespace

//==============================================================================
/** Interrupts the check thread's running statement as soon as the thread is asked to stop.
    SQLite's progress handler alone is not enough: it is not called while SQLite walks the pages
    of the file, which is most of an integrity check of a large library, and sqlite3_interrupt()
    reaches that too. The progress handler remains for a stop that comes between two statements,
    whose interruption SQLite forgets when the next one starts.
*/
class SvDatabaseValidator::StatementInterrupter : public juce::Thread::Listener
{
public:
    explicit StatementInterrupter (SvDatabaseValidator& validatorToStop) : validator (validatorToStop) {}

    // Called on the thread that asks for the stop, not on the check thread. The lock is held
    // across the test and the interrupt, so the handle cannot be forgotten, and then closed,
    // between the two.
    void exitSignalSent() override
    {
        const juce::ScopedLock lock (validator.connectionLock);

        if (validator.runningConnection != nullptr)
            sqlite3_interrupt (validator.runningConnection);
    }

private:
    SvDatabaseValidator& validator;
};

//==============================================================================
SvDatabaseValidator::SvDatabaseValidator (const AppServices& services, ViewStack* stack)
    : juce::Thread ("sv db validator"), database (services.database), tagManager (services.tagManager),
      viewStack (stack), interrupter (std::make_unique<StatementInterrupter> (*this))
{
    jassert (database != nullptr);

    list.setModel (this);
    // The page's own background shows below the last row.
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (list);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (repairButton);
    cancelButton.addListener (this);
    repairButton.addListener (this);
    repairButton.setEnabled (false);

    juce::Thread::addListener (interrupter.get());
}

SvDatabaseValidator::~SvDatabaseValidator()
{
    // The thread goes first, since run() uses the members; the interrupter is still registered
    // then, so a long statement can be cut short rather than waited for. Once the thread has ended
    // it can post no further update, and a pending one is cancelled.
    stopThreadOrCrash (*this);
    juce::Thread::removeListener (interrupter.get());
    cancelPendingUpdate();
    list.setModel (nullptr);
}

//==============================================================================
int SvDatabaseValidator::addLine (const juce::String& text)
{
    int index = 0;

    {
        const juce::ScopedLock lock (linesLock);
        lines.add (text);
        // Lines are appended or replaced but not removed, so the index stays good for a later
        // setLine().
        index = lines.size() - 1;
    }

    triggerAsyncUpdate();
    return index;
}

void SvDatabaseValidator::setLine (int index, const juce::String& text)
{
    {
        const juce::ScopedLock lock (linesLock);

        if (!juce::isPositiveAndBelow (index, lines.size()))
            return;

        lines.set (index, text);
    }

    triggerAsyncUpdate();
}

// The condition is the good case: true adds nothing. No update is posted here, so a line added
// this way shows with the next addLine() or setLine(), at the latest with the closing "completed".
void SvDatabaseValidator::addLineUnless (bool condition, const juce::Uuid& uuid, const juce::String& text)
{
    if (condition)
        return;

    const juce::ScopedLock lock (linesLock);
    lines.add (text + " " + uuid.toDashedString());
}

juce::StringArray SvDatabaseValidator::getLines() const
{
    const juce::ScopedLock lock (linesLock);
    return lines;
}

//==============================================================================
bool SvDatabaseValidator::nextRow (SqliteStatement& statement)
{
    // Gives false alike for a stop request, a step that returns false and the end of the rows. The
    // exit flag is read first, so no further row is fetched after a stop.
    return !threadShouldExit() && statement.step() && !statement.done;
}

void SvDatabaseValidator::run()
{
    auto& db = database->getDb();
    const ConnectionRetirer retirer (db);

    // Declared after the retirer, so the connection is forgotten before the retirer closes it.
    struct RunningConnection
    {
        RunningConnection (SvDatabaseValidator& v, SqliteDB& db) : validator (v)
        {
            // The progress handler is installed with a null argument and finds the validator only
            // through this pointer, so on a shared connection it answers for the thread that runs
            // the statement.
            validatorOfThisThread = &validator;
            auto* connection = db.getConnection();
            auto* handle = connection != nullptr ? connection->getHandle() : nullptr;

            if (handle == nullptr)
                return;

            sqlite3_progress_handler (handle, validatorInterruptInterval, interruptStoppedValidator, nullptr);

            // An in-memory library shares its one connection with every thread: interrupting it
            // would stop their statements too.
            if (db.getState() == SqliteDB::State::openOnFile)
            {
                const juce::ScopedLock lock (validator.connectionLock);
                validator.runningConnection = handle;
            }
        }

        // Clears the handle under the lock before the retirer closes the connection, so a stop
        // arriving later finds null instead of a closed handle. The progress handler is not
        // removed here, but with the pointer null it returns 0 on this thread.
        ~RunningConnection()
        {
            const juce::ScopedLock lock (validator.connectionLock);
            validator.runningConnection = nullptr;
            validatorOfThisThread = nullptr;
        }

        SvDatabaseValidator& validator;
    } running (*this, db);

    checkTagCatalogue();
    checkIntegrity();
    countItems();
    loadFolders();
    checkItems();
    checkFileNames();
    checkAssignedTags();
    checkTagIdMap();
    addLine ("completed");
}

void SvDatabaseValidator::checkTagCatalogue()
{
    if (tagManager == nullptr)
        return;

    for (const auto& line : tagManager->checkConsistency())
        addLine (line);
}

void SvDatabaseValidator::checkIntegrity()
{
    addLine ("checking database integrity");
    auto* statement = database->getDb().prepare ("PRAGMA integrity_check(100)");
    StatementResetter resetter (statement);

    while (nextRow (*statement))
        addLine (statement->getText (0));
}

void SvDatabaseValidator::countItems()
{
    auto* statement = database->getDb().prepare ("SELECT count(itemuuid) FROM CLOUDITEMS");
    StatementResetter resetter (statement);

    // A count gives one row even for an empty table, where it is 0, so getting no row means the
    // statement failed.
    if (statement->step() && !statement->done)
        addLine ("item count " + juce::String (statement->getInt64 (0)));
    else
        addLine ("item count failed");
}

void SvDatabaseValidator::loadFolders()
{
    addLine ("loading folders");
    folders.clear();
    auto* statement =
        database->getDb().prepare ("SELECT itemuuid, parentuuid FROM CLOUDITEMS WHERE isDirectory = 1");
    StatementResetter resetter (statement);

    while (nextRow (*statement))
    {
        const auto uuid = statement->getUuid (0);
        // Looked up before the entry is written, or each folder would find itself. For a
        // duplicate, the parent from the later row replaces the earlier one.
        addLineUnless (folders.find (uuid) == folders.end(), uuid, "a duplicate folder uuid was returned");
        folders[uuid] = statement->getUuid (1);
    }
}

void SvDatabaseValidator::checkItems()
{
    addLine ("checking items");
    auto& db = database->getDb();
    auto* statement = db.prepare ("SELECT itemuuid, parentuuid FROM CLOUDITEMS");
    StatementResetter resetter (statement);

    while (nextRow (*statement))
    {
        const auto uuid = statement->getUuid (0);

        // The parent has to be among the loaded folders: an item whose parent is missing, or
        // exists but is not a directory, is reported. The root is exempt, as it needs no parent.
        if (uuid == SpecialUuids::rootItem || folders.find (statement->getUuid (1)) != folders.end())
            continue;

        juce::String name;
        auto* nameQuery = db.prepare ("SELECT name FROM CLOUDITEMS WHERE itemuuid = ?");
        StatementResetter nameResetter (nameQuery);
        nameQuery->bindUuid (1, uuid);

        if (nameQuery->step() && !nameQuery->done)
            name = nameQuery->getText (0);

        addLineUnless (false, uuid, "is an orphan - has no parent and is not the root item: " + name);
    }
}

void SvDatabaseValidator::checkFileNames()
{
    addLine ("checking file names");

    // The progress rewrites this line only, so problem lines found meanwhile stay in the report.
    const auto progressLine = addLine ("wait...");
    auto* statement = database->getDb().prepare ("SELECT name FROM CLOUDITEMS");
    StatementResetter resetter (statement);
    juce::int64 count = 0;

    while (nextRow (*statement))
    {
        ++count;
        const auto name = statement->getText (0);

        if (!isValidWindowsFileName (name))
            addLine ("filename will not be valid on windows " + name);

        if (count % 1000 == 0)
            setLine (progressLine, "checked " + juce::String (count) + " items");
    }
}

void SvDatabaseValidator::checkAssignedTags()
{
    addLine ("checking all tags assigned to items are in our list of tags");
    // The ids are collected first, so the scan is over before the tag id map is asked about each
    // one.
    std::vector<juce::int64> ids;

    {
        auto* statement = database->getDb().prepare ("SELECT DISTINCT tagId FROM AssignedTags");
        StatementResetter resetter (statement);

        while (nextRow (*statement))
            ids.push_back (statement->getInt64 (0));
    }

    for (const auto id : ids)
    {
        if (id == -1)
            addLine ("a tag has a problematic id of -1 in the AssignedTags table");

        const auto uuid = database->getTagIds().getTagUuid (id);

        if (uuid.isNull())
        {
            addLine ("invalid tagId " + juce::String (id) + " is not mapped to a tag uuid in TagIdMap.");
            continue;
        }

        if (tagManager == nullptr)
            continue;

        // The catalogue answers a tag it lacks with a white placeholder named "INVALID ...".
        const auto tag = tagManager->getTag (uuid);

        // Name and colour must both match, so a real tag whose name begins with "INVALID" is
        // reported only if it is also opaque white.
        if (tag.name.substring (0, 7) == "INVALID" && tag.colour.getARGB() == 0xFFFFFFFF)
            addLine ("invalid tag " + uuid.toDashedString() + " is in use");
    }
}

void SvDatabaseValidator::checkTagIdMap()
{
    addLine ("checking TagIdMap table");
    auto* statement = database->getDb().prepare ("SELECT tagid, taguuid FROM TagIdMap");
    StatementResetter resetter (statement);
    std::set<juce::int64> seenIds;
    std::set<juce::Uuid> seenUuids;

    while (statement->step() && !statement->done)
    {
        const auto id = statement->getInt64 (0);
        const auto uuid = statement->getUuid (1);

        // The tests do not exclude each other, so one row can add several lines: a negative id
        // seen for the second time is reported both as negative and as a duplicate.
        if (id < 0)
            addLine ("error: found id of " + juce::String (id));

        if (uuid.isNull())
            addLine ("error: found null uuid for id " + juce::String (id));

        if (tagManager != nullptr && !tagManager->containsTag (uuid))
            addLine ("note: (this is not an error) unused entry for uuid " + uuid.toDashedString());

        if (!seenIds.insert (id).second)
            addLine ("error: duplicate id of " + juce::String (id));

        if (!seenUuids.insert (uuid).second)
            addLine ("error: duplicate uuid of " + uuid.toDashedString());
    }
}

//==============================================================================
void SvDatabaseValidator::cancel()
{
    // Ends the thread before the page leaves the stack. Removing the layer has to stay the last
    // step, as no member may be touched after it. Without a stack the page is only hidden.
    stopThreadOrCrash (*this);
    setVisible (false);

    if (viewStack != nullptr)
        viewStack->removeLayer (this); // deletes this page
}

void SvDatabaseValidator::buttonClicked (juce::Button* button)
{
    // REPAIR stays disabled: the page offers no repair.
    if (button == &cancelButton)
        cancel();
}

//==============================================================================
void SvDatabaseValidator::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::dialogBg);
}

void SvDatabaseValidator::resized()
{
    // The margin also separates list, strip and buttons. On a page of 400 by 300 the list gets 390
    // by 255 at (5, 5), the strip runs from y 265 to 295, CANCEL takes x 305 to 395 and REPAIR x
    // 210 to 300.
    auto area = getLocalBounds().reduced (validatorMargin);
    auto strip = area.removeFromBottom (validatorButtonStrip);
    area.removeFromBottom (validatorMargin);
    list.setBounds (area);

    cancelButton.setBounds (strip.removeFromRight (validatorButtonWidth));
    strip.removeFromRight (validatorMargin);
    repairButton.setBounds (strip.removeFromRight (validatorButtonWidth));
}

int SvDatabaseValidator::getNumRows()
{
    const juce::ScopedLock lock (linesLock);
    return lines.size();
}

void SvDatabaseValidator::paintReportLine (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (SvColours::dialogBg);
    g.setColour (SvColours::dialogTextBody);
    g.drawText (text, 0, 0, width, height, juce::Justification::centredLeft, true);
}

void SvDatabaseValidator::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    const juce::ScopedLock lock (linesLock);
    paintReportLine (g, lines[row], width, height);
}

void SvDatabaseValidator::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (!event.mods.isPopupMenu())
        return;

    juce::PopupMenu menu;
    menu.addItem (1, "Copy line to clipboard");
    menu.addItem (2, "Copy all to clipboard");

    // Shown without a modal loop; the page may be gone by the time the user chooses.
    juce::Component::SafePointer<SvDatabaseValidator> page (this);
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [page, row] (int result)
                        {
                            if (page != nullptr)
                                page->menuItemChosen (row, result);
                        });
}

// The row was taken at the click, so it is checked against the lines as they are now. Closing the
// menu without a choice gives 0, which leaves the clipboard alone. The lock is released before the
// clipboard is written.
void SvDatabaseValidator::menuItemChosen (int row, int result)
{
    juce::String text;

    {
        const juce::ScopedLock lock (linesLock);

        if (result == 1 && juce::isPositiveAndBelow (row, lines.size()))
            text = lines[row];
        else if (result == 2)
            text = lines.joinIntoString ("\n");
        else
            return;
    }

    juce::SystemClipboard::copyTextToClipboard (text);
}

void SvDatabaseValidator::handleAsyncUpdate()
{
    // updateContent() asks for the row count again; the repaint is needed for setLine(), which
    // changes a text but not the count. Several posts made before this runs are merged into one
    // call.
    list.updateContent();
    repaint();
}
