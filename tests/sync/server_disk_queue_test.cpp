// The persistent server queue: the stored form of queued actions, the table in server_queue.db,
// first-in-first-out order per priority, rows that cannot be rebuilt, the download sweep,
// many threads at once, and rows that must outlive a crash.

#include <common/sv_test_support.h>
#include <sync/server_disk_queue.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unistd.h>

namespace
{
//==============================================================================
/** The priority each type number used by these tests has in the application. */
int priorityOfType (int type)
{
    // Type 1 is not listed and gets the items priority through the default, while 2 gets the
    // catalogue's and 10, 11 and 13 share the downloads'. The tests below pass the bare numbers
    // and expect priority 8 for type 1, 2 for type 2 and 4 for the downloads.
    switch (type)
    {
        case ServerQueueActionType::createTag:
            return ServerQueuePriority::catalogue;
        case ServerQueueActionType::downloadItem:
        case ServerQueueActionType::downloadMultipleItems:
        case ServerQueueActionType::claimContent:
            return ServerQueuePriority::downloads;
        default:
            return ServerQueuePriority::items;
    }
}

/** A kind that only carries a label, and answers cancel() as its tree says. Cancels are
    recorded in the list the rebuilding queue hands it.
*/
class TestAction : public ServerQueueAction
{
public:
    // Tests normally give a number and a label and take the defaults, which means a cancel that
    // succeeds and leaves no record. TestQueue::rebuild() passes all four arguments, so an action
    // read back from a row has a log to write to.
    TestAction (int typeNumber, const juce::String& labelText, bool answerToCancel = true,
                std::vector<juce::String>* cancelLog = nullptr)
        : type (typeNumber), label (labelText), cancelAnswer (answerToCancel), cancelled (cancelLog)
    {
    }

    juce::ValueTree serialise() const override
    {
        // The type number is not put into this tree. It is handed to rebuild() as a separate
        // argument when the row is read, so the tree carries just what the type cannot tell.
        juce::ValueTree tree ("n");
        tree.setProperty ("label", label, nullptr);
        tree.setProperty ("cancelAnswer", cancelAnswer, nullptr);
        return tree;
    }

    bool cancel() override
    {
        // The label is recorded before the answer is given, so an action that refuses to be
        // cancelled shows up in the list too. Actions a test creates directly have no list, hence
        // the null check.
        if (cancelled != nullptr)
            cancelled->push_back (label);

        return cancelAnswer;
    }

    int perform (GenericApi&, SimpleFileLogger*) override { return 0; }
    int getType() const override { return type; }
    int getPriority() const override { return priorityOfType (type); }

    const int type;
    const juce::String label;
    const bool cancelAnswer;

private:
    // Not owned: it points at the list inside the TestQueue that rebuilt this action, so cancel()
    // must not be called once that queue has been destroyed.
    std::vector<juce::String>* cancelled;
};

/** The disk queue with the test kind registered for the type numbers 1, 2, 10, 11 and 13. */
class TestQueue : public ServerDiskQueue
{
public:
    explicit TestQueue (const juce::File& file) : ServerDiskQueue (nullptr, file, nullptr, nullptr) {}

    // Filled through the pointer that rebuild() hands to the actions. There is no lock on it, so
    // actions of one queue must not be cancelled on several threads at once.
    std::vector<juce::String> cancelled;

protected:
    // Replaces the application's kinds with the test kind, so the queue's storing, ordering and
    // sweeping can be tested without a server. The label and the cancel answer are taken from the
    // stored text, which proves that they survived the trip through the table.
    std::unique_ptr<ServerQueueAction> rebuild (int type, const juce::ValueTree& tree) override
    {
        switch (type)
        {
            case ServerQueueActionType::setTagOnItem:
            case ServerQueueActionType::createTag:
            case ServerQueueActionType::downloadItem:
            case ServerQueueActionType::downloadMultipleItems:
            case ServerQueueActionType::claimContent:
                return std::make_unique<TestAction> (type, tree["label"].toString(),
                                                     (bool)tree["cancelAnswer"], &cancelled);

            default:
                // Types not listed above, such as 20 in the tests of unreadable rows, get the
                // queue's own answer, so those tests check its real handling of an unknown type.
                return ServerDiskQueue::rebuild (type, tree);
        }
    }
};

/** The label of an action the test queue rebuilt, or "(none)". */
juce::String labelOf (const std::unique_ptr<ServerQueueAction>& action)
{
    // A dynamic_cast of a null pointer is null, so an empty queue and an action of a different
    // kind both end in "(none)". A comparison of labels therefore fails with a readable text
    // instead of crashing.
    if (auto* test = dynamic_cast<TestAction*> (action.get()))
        return test->label;

    return "(none)";
}

/** Runs the sqlite3 program on a database file and gives its output, trimmed. */
juce::String runSqliteTool (const juce::File& file, const juce::String& sql)
{
    // A separate process sees the file as any other program would: rows of a transaction that is
    // still open are not visible to it. Tests that look inside an open transaction have to use the
    // queue's own connection, as labelsInTable() does.
    juce::ChildProcess process;

    if (!process.start (juce::StringArray{"sqlite3", file.getFullPathName(), sql}))
        return "(sqlite3 could not be started)";

    // The output is read to its end before waiting for the process, since a child that fills its
    // pipe would otherwise block while nobody reads. Trimming removes the last line break, so
    // expected texts are written without one.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (20000);
    return output.trim();
}

/** A worker thread that runs a function with its own queue connection, given back at its end,
    as the queue's processor threads do.
*/
class QueueThread : public juce::Thread
{
public:
    QueueThread (const juce::String& name, ServerDiskQueue& queueToUse, std::function<void()> work)
        : juce::Thread (name), queue (queueToUse), job (std::move (work))
    {
    }

    // The thread has to be stopped here and not in the base class's destructor: by then the job
    // and the queue reference that run() uses would already be gone.
    ~QueueThread() override { stopThread (60000); }

    void run() override
    {
        // Declared before the job runs, so it is destroyed after the job has returned, still on
        // this thread. The job can therefore use the connection until its very end.
        const ConnectionRetirer retirer (queue.getDb());
        job();
    }

private:
    ServerDiskQueue& queue;
    std::function<void()> job;
};

// Fixed values, because the tests of the stored form compare whole documents character by
// character and a random uuid would not allow that.
const juce::Uuid queuedItemUuid ("0f8fad5b-d9cb-469f-a165-70867728950e");
const juce::Uuid tagUuid ("7c9e6679-7425-40de-944b-e07fc1f90ae7");

//==============================================================================
// The stored form of an action.

TEST (ServerQueueActionStoredForm, IsAnXmlDocumentWithDeclarationLinesWrappedAfterSixtyCharactersAndCrLf)
{
    // A tag put on an item: its three attributes stay on one line, since the line is only
    // wrapped before an attribute once it has grown past 60 characters.
    juce::ValueTree tagOnItem ("n");
    // Worked out: "<n", the type attribute and the itemUuid attribute take 2 + 9 + 48 = 59
    // characters, which is not past 60, so tagUuid follows on the same line even though the
    // finished line is far longer.
    tagOnItem.setProperty ("type", 1, nullptr);
    tagOnItem.setProperty ("itemUuid", ServerQueueAction::uuidToText (queuedItemUuid), nullptr);
    tagOnItem.setProperty ("tagUuid", ServerQueueAction::uuidToText (tagUuid), nullptr);

    EXPECT_EQ (ServerQueueAction::treeToStoredText (tagOnItem),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<n type=\"1\" itemUuid=\"0f8fad5b-d9cb-469f-a165-70867728950e\" "
               "tagUuid=\"7c9e6679-7425-40de-944b-e07fc1f90ae7\"/>\r\n");

    // An attribute edit with a long value: the attribute after it starts a new line, indented
    // past the element's name; children are indented by two.
    juce::ValueTree attribute ("n");
    // Here the key and value attributes take 14 + 59 = 73 characters, which is past 60, so
    // itemUuid moves to a new line. Its three spaces match the width of "<n " and line it up under
    // the first attribute.
    attribute.setProperty ("key", "comment", nullptr);
    attribute.setProperty ("value", juce::String::repeatedString ("x", 50), nullptr);
    attribute.setProperty ("itemUuid", ServerQueueAction::uuidToText (queuedItemUuid), nullptr);
    juce::ValueTree uuids ("uuids");
    // Each uuid becomes a child element of the given name with a single attribute called "uuid",
    // as the expected text below shows.
    ServerQueueAction::appendUuidChildren (uuids, "uuid_item", {tagUuid});
    attribute.appendChild (uuids, nullptr);

    EXPECT_EQ (ServerQueueAction::treeToStoredText (attribute),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<n key=\"comment\" value=\"" +
                   juce::String::repeatedString ("x", 50) +
                   "\"\r\n"
                   "   itemUuid=\"0f8fad5b-d9cb-469f-a165-70867728950e\">\r\n"
                   "  <uuids>\r\n"
                   "    <uuid_item uuid=\"7c9e6679-7425-40de-944b-e07fc1f90ae7\"/>\r\n"
                   "  </uuids>\r\n"
                   "</n>\r\n");
}

TEST (ServerQueueActionStoredForm, AnInvalidTreeIsStoredAsAnEmptyTextAndNoXmlReadsAsAnInvalidTree)
{
    // An invalid tree gives no XML declaration either. The text is entirely empty, and reading it
    // gives an invalid tree again, as the first text in the list below shows.
    EXPECT_EQ (ServerQueueAction::treeToStoredText ({}), juce::String());

    // The texts are broken off at different places: inside the tag, inside a value, before the
    // closing bracket, before the end tag and before any element. None of them may give a partly
    // filled tree, because a queued change would then be carried out with values missing.
    for (auto* text :
         {"", "   ", "not xml", "<n", "<n a=\"1\">", "<n a=\"1", "<n a=\"1\"/", "<?xml version=\"1.0\"?>"})
        EXPECT_FALSE (ServerQueueAction::treeFromStoredText (text).isValid()) << "[" << text << "]";
}

TEST (ServerQueueActionStoredForm, ValuesComeBackAsTheirTextFormsAndMissingOnesAsEmptyZeroOrFalse)
{
    // Markup characters, both kinds of quote, a line break and a tab have to be escaped inside an
    // XML attribute; otherwise the value would end early or its white space could change.
    const juce::String awkwardText ("a & <b> \"q\" 'x'\r\nline two, \xc3\xbc \xe2\x82\xac, tab\there");
    // This is 2 to the power of 53, plus one. A conversion through double on the way out or back
    // would give 9007199254740992, and the comparison below would fail.
    const juce::int64 bigNumber = 9007199254740993LL; // not exact as a double

    juce::ValueTree tree ("SvCollectionRow");
    tree.setProperty ("name", juce::String::fromUTF8 (awkwardText.toRawUTF8()), nullptr);
    tree.setProperty ("versionNumber", bigNumber, nullptr);
    tree.setProperty ("deleted", true, nullptr);
    tree.setProperty ("userOwned", false, nullptr);
    tree.setProperty ("order", -7, nullptr);
    tree.setProperty ("looksBinary", "base64:AAAA", nullptr);

    const auto back = ServerQueueAction::treeFromStoredText (ServerQueueAction::treeToStoredText (tree));

    ASSERT_TRUE (back.isValid());
    EXPECT_EQ (back.getType().toString(), "SvCollectionRow");
    EXPECT_EQ (back["name"].toString(), juce::String::fromUTF8 (awkwardText.toRawUTF8()));
    EXPECT_EQ ((juce::int64)back["versionNumber"], bigNumber);
    // XML attributes carry no type, so a bool returns as the text "1" or "0". Code that reads a
    // tree has to convert the value, as the casts here do, and must not test whether it is a bool.
    EXPECT_EQ (back["deleted"].toString(), "1");
    EXPECT_TRUE ((bool)back["deleted"]);
    EXPECT_EQ (back["userOwned"].toString(), "0");
    EXPECT_FALSE ((bool)back["userOwned"]);
    EXPECT_EQ ((int)back["order"], -7);
    // A text that begins like encoded data must stay a text and not be decoded into a binary
    // value.
    EXPECT_EQ (back["looksBinary"].toString(), "base64:AAAA");

    // Reading a property that does not exist is allowed and gives a void value, which converts to
    // empty, zero or false. An action can thus be rebuilt from a text that lacks a property, and a
    // missing uuid reads as the null uuid.
    EXPECT_EQ (back["missing"].toString(), juce::String());
    EXPECT_EQ ((int)back["missing"], 0);
    EXPECT_EQ ((juce::int64)back["missing"], 0);
    EXPECT_FALSE ((bool)back["missing"]);
    EXPECT_TRUE (ServerQueueAction::uuidFromText (back["missing"]).isNull());
}

TEST (ServerQueueActionStoredForm, UuidsAreWrittenDashedInLowerCaseAndOnlyWholeUuidsAreReadBack)
{
    const juce::Uuid upperSource ("ABCDEF01-2345-6789-ABCD-EF0123456789");
    EXPECT_EQ (ServerQueueAction::uuidToText (upperSource), "abcdef01-2345-6789-abcd-ef0123456789");

    struct Case
    {
        const char* text;
        bool readable;
    };
    // What decides is whether the text is one complete uuid. Letter case does not matter and the
    // dashes may be left out altogether, but a digit too few or too many, a letter past f, or
    // braces make the text unreadable.
    const Case cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"0f8fad5bd9cb469fa16570867728950e", true}, // as collection tags store them
        {"", false},
        {"0f8fad5b", false},                              // would leave the rest zero
        {"0f8fad5b-d9cb-469f-a165-70867728950e0", false}, // one digit too many
        {"0f8fad5b-d9cb-469f-a165-70867728950g", false},
        {"{0f8fad5b-d9cb-469f-a165-70867728950e}", false},
        {"../../0f8fad5b-d9cb-469f-a165-708677289", false},
    };

    for (auto& c : cases)
    {
        const auto read = ServerQueueAction::uuidFromText (juce::var (c.text));

        // The readable spellings must all give the same uuid. The others must give the null uuid
        // and not one filled in part way, which could be taken for an existing item.
        if (c.readable)
        {
            EXPECT_EQ (read, queuedItemUuid) << c.text;
        }
        else
        {
            EXPECT_TRUE (read.isNull()) << c.text;
        }
    }
}

TEST (ServerQueueActionStoredForm, UuidListsKeepTheirOrderAndAreReadFromChildrenOfAnyType)
{
    // The same uuid appears at both ends, so the comparison also shows that duplicates are kept
    // and the list is not sorted.
    const std::vector<juce::Uuid> uuids{tagUuid, queuedItemUuid, tagUuid};

    juce::ValueTree list ("uuids");
    ServerQueueAction::appendUuidChildren (list, "uuid_item", uuids);
    EXPECT_EQ (ServerQueueAction::readUuidChildren (list), uuids);

    // A list written with other child names (as an older program did) is still read whole.
    juce::ValueTree mixed ("n");
    mixed.setProperty ("tagUuid", ServerQueueAction::uuidToText (tagUuid), nullptr);
    ServerQueueAction::appendUuidChildren (mixed, "item", {queuedItemUuid});
    ServerQueueAction::appendUuidChildren (mixed, "uuid_item", {tagUuid});
    mixed.appendChild (juce::ValueTree ("other"), nullptr);

    // The list is taken through the stored text and back, so it is checked in the form in which a
    // row would deliver it.
    const auto read = ServerQueueAction::readUuidChildren (
        ServerQueueAction::treeFromStoredText (ServerQueueAction::treeToStoredText (mixed)));

    // Three children give three entries. The "other" child has no uuid and reads as null instead
    // of being skipped, so whoever uses such a list must expect null entries. The tagUuid
    // attribute of the parent is not part of the list.
    EXPECT_EQ (read, (std::vector<juce::Uuid>{queuedItemUuid, tagUuid, juce::Uuid::null()}));
}

//==============================================================================
// What an outcome means for a row, and the progress hook.

TEST (ServerQueueActionOutcome, SuccessAndRejectionEndTheRowCancellingKeepsItAnythingElseIsRetried)
{
    using Fate = ServerQueueAction::RowFate;

    // Just 0 and 2 remove the row, and 4 leaves it alone. Everything else falls into the retry
    // group, including negative numbers and numbers far outside the known range, so a new outcome
    // code cannot make a change disappear by accident.
    const std::pair<int, Fate> cases[] = {
        {0, Fate::remove},     // success
        {1, Fate::retryLater}, // failed
        {2, Fate::remove},     // rejected: sending it again cannot help
        {3, Fate::retryLater}, // no connection
        {4, Fate::keep},       // cancelled
        {5, Fate::retryLater}, // unknown codes never lose an edit
        {-1, Fate::retryLater}, {555, Fate::retryLater},
    };

    for (auto& [outcome, fate] : cases)
        EXPECT_EQ (ServerQueueAction::getRowFate (outcome), fate) << outcome;
}

TEST (ServerQueueActionOutcome, ProgressGoesToTheCallbackWithTheActionAndItsAnswerComesBack)
{
    TestAction action (ServerQueueActionType::downloadItem, "download");
    EXPECT_TRUE (action.reportProgress (0.5)); // no callback: carry on

    std::vector<std::pair<ServerQueueAction*, double>> told;
    bool answer = true;
    // The callback captures answer by reference, so changing the variable between two reports
    // changes what the action is told. A false from the callback has to reach the caller of
    // reportProgress() unchanged.
    action.progressCallback = [&] (ServerQueueAction* reporter, double fraction)
    {
        told.emplace_back (reporter, fraction);
        return answer;
    };

    EXPECT_TRUE (action.reportProgress (0.25));
    answer = false;
    EXPECT_FALSE (action.reportProgress (0.75));

    // Two entries and not three: the first report was made before there was a callback.
    ASSERT_EQ (told.size(), 2u);
    EXPECT_EQ (told[0].first, &action);
    EXPECT_DOUBLE_EQ (told[0].second, 0.25);
    EXPECT_DOUBLE_EQ (told[1].second, 0.75);
}

//==============================================================================
class ServerDiskQueueTest : public ::testing::Test
{
protected:
    // Must stay above file, which is initialised from it, since members are built in the order
    // they are declared. The queues are locals of the tests and so are closed before this folder
    // object is destroyed.
    svtest::TempFolder folder;
    const juce::File file{folder / "server_queue.db"};

    /** Writes a row as it is, past the queue's own insert, for rows no action would write. */
    static void insertRawRow (ServerDiskQueue& queue, int type, const juce::String& change, int priority)
    {
        auto* statement =
            queue.getDb().prepare ("insert into priorityqueue (type, change, priority) values (?, ?, ?)");
        // Being a local object, it acts on every way out of the function, including the early
        // return of a failed ASSERT.
        const StatementResetter resetter (statement);
        // Bound parameters count from 1, whereas the columns of a result count from 0, as in
        // getText (0) below.
        statement->bindInt (1, type);
        statement->bindText (2, change);
        statement->bindInt (3, priority);
        // A failed ASSERT leaves just this helper, not the test that called it. The test goes on
        // with the row missing and is still reported as failed.
        ASSERT_TRUE (statement->step());
    }

    /** The labels of a priority's rows, oldest first, read past the queue. */
    static juce::StringArray labelsInTable (ServerDiskQueue& queue, int priority)
    {
        juce::StringArray labels;
        auto* statement =
            queue.getDb().prepare ("select change from priorityqueue where priority = ? order by id");
        const StatementResetter resetter (statement);
        statement->bindInt (1, priority);

        // Both conditions are needed: a step can go well and yet deliver no row, and done then
        // marks the end. A row whose text cannot be read is listed with an empty label, so it
        // still counts in the comparisons.
        while (statement->step() && !statement->done)
            labels.add (ServerQueueAction::treeFromStoredText (statement->getText (0))["label"].toString());

        return labels;
    }
};

TEST_F (ServerDiskQueueTest, ANewFileGetsTheTableAndTheIndexOnPriorityInWriteAheadLogMode)
{
    {
        // The inner scope closes the queue before the outside program looks at the file, so what
        // is found there is what stays on disk.
        TestQueue queue (file);
        ASSERT_FALSE (queue.hasOpenFailed());
    }

    EXPECT_EQ (runSqliteTool (file, ".schema"),
               "CREATE TABLE priorityqueue(type INT,change TEXT,priority INT,id INTEGER PRIMARY KEY);\n"
               "CREATE INDEX priorityqueue_idx_priority ON priorityqueue(priority);");
    EXPECT_EQ (runSqliteTool (file, "PRAGMA journal_mode"), "wal");

    // Opening an existing queue changes nothing of it.
    {
        TestQueue queue (file);
        EXPECT_TRUE (queue.insert (TestAction (1, "kept")));
    }

    TestQueue reopened (file);
    EXPECT_EQ (reopened.count (8), 1);
    // The two entries are the table and its index. An INTEGER PRIMARY KEY is the row id itself and
    // needs no index of its own, so a third entry would mean that reopening had created something
    // again.
    EXPECT_EQ (runSqliteTool (file, "select count(*) from sqlite_master"), "2");
}

TEST_F (ServerDiskQueueTest, AnEmptyQueueCountsNothingAndReadsNothingForEveryPriority)
{
    TestQueue queue (file);

    for (int priority : {2, 4, 8})
    {
        EXPECT_EQ (queue.count (priority), 0) << priority;
        EXPECT_EQ (queue.readFirst (priority), nullptr) << priority;
    }
}

TEST_F (ServerDiskQueueTest, ARowHoldsTheTypeTheStoredTextAndThePriorityOfItsAction)
{
    TestQueue queue (file);
    const TestAction action (ServerQueueActionType::claimContent, "claim & <more>");
    ASSERT_TRUE (queue.insert (action));

    // The text is compared as hex digits because its line breaks would otherwise be mixed up with
    // the line ends of the tool's output. The tool separates columns with "|" and writes hex in
    // capitals, hence the prefix "13|4|" and the toLowerCase() below.
    const auto stored = action.toStoredText();
    const auto expected =
        "13|4|" + juce::String::toHexString (stored.toRawUTF8(), (int)stored.getNumBytesAsUTF8(), 0);
    EXPECT_EQ (runSqliteTool (file, "select type, priority, hex(change) from priorityqueue").toLowerCase(),
               expected);
    // Makes sure the comparison above really covered carriage returns.
    EXPECT_TRUE (stored.contains ("\r\n"));
}

TEST_F (ServerDiskQueueTest, EachPriorityIsFirstInFirstOutAndReadingLeavesTheRow)
{
    TestQueue queue (file);
    ASSERT_TRUE (queue.insert (TestAction (1, "first, 8")));
    ASSERT_TRUE (queue.insert (TestAction (2, "second, 2")));
    ASSERT_TRUE (queue.insert (TestAction (1, "third, 8")));

    EXPECT_EQ (queue.count (8), 2);
    EXPECT_EQ (queue.count (2), 1);
    EXPECT_EQ (queue.count (4), 0);

    const auto oldestOf8 = queue.readFirst (8);
    EXPECT_EQ (labelOf (oldestOf8), "first, 8");
    EXPECT_EQ (labelOf (queue.readFirst (8)), "first, 8"); // still there
    EXPECT_EQ (labelOf (queue.readFirst (2)), "second, 2");
    EXPECT_EQ (queue.count (8), 2);

    // Removes the oldest row of this priority alone. Of the rows "first, 8", "second, 2" and
    // "third, 8" the first goes, and the row of priority 2 stays although it is now the oldest in
    // the table.
    queue.removeFirst (8);
    EXPECT_EQ (labelOf (queue.readFirst (8)), "third, 8");
    EXPECT_EQ (queue.count (8), 1);
    EXPECT_EQ (queue.count (2), 1);
}

TEST_F (ServerDiskQueueTest, ARebuiltActionKnowsItsRowAndRemovingDeletesExactlyThatRow)
{
    TestQueue queue (file);
    const TestAction created (1, "a");
    // An action that was not read from the table has the id -1. The object is const, so insert()
    // cannot fill in the new id; it becomes known when the row is read back.
    EXPECT_EQ (created.rowId, -1);

    ASSERT_TRUE (queue.insert (created));
    ASSERT_TRUE (queue.insert (TestAction (1, "b")));
    ASSERT_TRUE (queue.insert (TestAction (2, "c")));

    auto first = queue.readFirst (8);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getType(), 1);
    EXPECT_EQ (first->getPriority(), 8);
    // The oldest row of a priority is the one with the smallest id, so this query finds the same
    // row as readFirst() without going through the queue.
    EXPECT_EQ (runSqliteTool (file, "select id from priorityqueue where priority = 8 order by id limit 1"),
               juce::String (first->rowId));

    // A row inserted after the read does not change which row the id names.
    ASSERT_TRUE (queue.insert (TestAction (1, "d")));
    // Removing by id is what makes it possible to work on an action for a while: "a" is deleted
    // even though "d" has arrived since, and "b", next in line, is left alone.
    queue.remove (first->rowId);

    EXPECT_EQ (labelsInTable (queue, 8), juce::StringArray ({"b", "d"}));
    EXPECT_EQ (labelsInTable (queue, 2), juce::StringArray ({"c"}));

    queue.remove (first->rowId); // already gone: nothing else goes with it
    EXPECT_EQ (queue.count (8), 2);
}

TEST_F (ServerDiskQueueTest, RowsOutliveTheQueueAndNewRowsQueueBehindThem)
{
    {
        TestQueue queue (file);
        ASSERT_TRUE (queue.insert (TestAction (10, "download one")));
        ASSERT_TRUE (queue.insert (TestAction (13, "claim")));
    }

    TestQueue reopened (file);
    ASSERT_TRUE (reopened.insert (TestAction (10, "download two")));
    // Types 10 and 13 share priority 4 and so stand in one line, ordered by when they were written
    // and not by type. The ids go on from the rows already in the file, which puts the new row
    // last.
    EXPECT_EQ (labelsInTable (reopened, 4), juce::StringArray ({"download one", "claim", "download two"}));
    EXPECT_EQ (labelOf (reopened.readFirst (4)), "download one");
}

TEST_F (ServerDiskQueueTest, InsertJoinsTheCallersTransactionSoARollbackTakesItsRowsBack)
{
    TestQueue queue (file);

    // SQLite does not allow one transaction to begin inside another, so insert() has to notice
    // that the caller has one open and write its row as part of it. Passing true to
    // endTransaction() rolls back, false commits.
    ASSERT_TRUE (queue.getDb().beginTransaction());
    ASSERT_TRUE (queue.insert (TestAction (1, "rolled back 1")));
    ASSERT_TRUE (queue.insert (TestAction (1, "rolled back 2")));
    queue.getDb().endTransaction (true);
    EXPECT_EQ (queue.count (8), 0);

    ASSERT_TRUE (queue.getDb().beginTransaction());
    ASSERT_TRUE (queue.insert (TestAction (1, "committed")));
    queue.removeFirst (2); // a delete inside the flush joins it too, and ends nothing
    // The commit can succeed only if the transaction is still open, so this also shows that
    // neither the insert nor the delete has ended it.
    ASSERT_TRUE (queue.getDb().endTransaction (false).wasOk());
    EXPECT_EQ (labelsInTable (queue, 8), juce::StringArray ({"committed"}));
}

//==============================================================================
// Moving a row to the back of its priority.

TEST_F (ServerDiskQueueTest, AMovedRowKeepsItsTypeTextAndPriorityUnderANewIdBehindEveryRowOfItsPriority)
{
    TestQueue queue (file);
    ASSERT_TRUE (queue.insert (TestAction (1, "refused & <kept>")));
    ASSERT_TRUE (queue.insert (TestAction (2, "catalogue")));
    ASSERT_TRUE (queue.insert (TestAction (1, "behind 1")));
    ASSERT_TRUE (queue.insert (TestAction (11, "download")));
    ASSERT_TRUE (queue.insert (TestAction (1, "behind 2")));

    const auto first = queue.readFirst (8);
    ASSERT_EQ (labelOf (first), "refused & <kept>");
    // The id and the stored bytes are noted before the move. Afterwards they show that the old id
    // is gone and that the copy matches byte for byte, which labels alone would not prove.
    const auto oldId = juce::String (first->rowId);
    const auto storedBefore =
        runSqliteTool (file, "select type, priority, hex(change) from priorityqueue where id = " + oldId);
    // Guards the comparison further down: two empty outputs would be equal as well.
    ASSERT_TRUE (storedBefore.startsWith ("1|8|"));

    const auto newId = queue.moveToBack (first->rowId);
    ASSERT_GT (newId, 0);

    EXPECT_EQ (labelsInTable (queue, 8), juce::StringArray ({"behind 1", "behind 2", "refused & <kept>"}));
    EXPECT_EQ (labelsInTable (queue, 2), juce::StringArray ({"catalogue"}));
    EXPECT_EQ (labelsInTable (queue, 4), juce::StringArray ({"download"}));
    EXPECT_EQ (runSqliteTool (file, "select type, priority, hex(change) from priorityqueue where id = " +
                                        juce::String (newId)),
               storedBefore);
    EXPECT_EQ (runSqliteTool (file, "select count(*) from priorityqueue where id = " + oldId), "0");

    // The rows behind it come first now; then the moved row, rebuilt with its new id.
    EXPECT_EQ (labelOf (queue.readFirst (8)), "behind 1");
    // Takes away "behind 1" and then "behind 2", which leaves the moved row as the oldest of its
    // priority.
    queue.removeFirst (8);
    queue.removeFirst (8);

    const auto again = queue.readFirst (8);
    EXPECT_EQ (labelOf (again), "refused & <kept>");
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->rowId, newId);

    // Rows written afterwards queue behind it, and it can be moved again.
    ASSERT_TRUE (queue.insert (TestAction (1, "later")));
    EXPECT_EQ (labelsInTable (queue, 8), juce::StringArray ({"refused & <kept>", "later"}));
    // The row gets a fresh id above the existing ones each time, so an id kept from before a move
    // no longer names it. Callers have to go on with the returned id.
    EXPECT_GT (queue.moveToBack (newId), newId);
    EXPECT_EQ (labelsInTable (queue, 8), juce::StringArray ({"later", "refused & <kept>"}));
}

TEST_F (ServerDiskQueueTest, MovingARowThatIsNotThereWritesNothing)
{
    TestQueue queue (file);
    ASSERT_TRUE (queue.insert (TestAction (1, "gone")));
    ASSERT_TRUE (queue.insert (TestAction (1, "a")));
    ASSERT_TRUE (queue.insert (TestAction (2, "b")));

    // Performed or cancelled by another thread between reading and moving.
    const auto gone = queue.readFirst (8)->rowId;
    queue.remove (gone);

    // Three ids without a row: one that has just been deleted, one that was never given out, and
    // the -1 of an action that was not read from the table. Each gives -1, and no copy may appear
    // in either priority.
    for (auto id : {gone, (juce::int64)9999, (juce::int64)-1})
    {
        EXPECT_EQ (queue.moveToBack (id), -1) << id;
        EXPECT_EQ (labelsInTable (queue, 8), juce::StringArray ({"a"})) << id;
        EXPECT_EQ (labelsInTable (queue, 2), juce::StringArray ({"b"})) << id;
    }
}

TEST_F (ServerDiskQueueTest, AMoveJoinsTheCallersTransactionSoARollbackLeavesTheRowWhereItWas)
{
    TestQueue queue (file);
    ASSERT_TRUE (queue.insert (TestAction (1, "first")));
    ASSERT_TRUE (queue.insert (TestAction (1, "second")));
    const auto firstId = queue.readFirst (8)->rowId;

    ASSERT_TRUE (queue.getDb().beginTransaction());
    // Within the transaction this connection already sees the new order, although nothing has been
    // committed yet.
    EXPECT_GT (queue.moveToBack (firstId), 0);
    EXPECT_EQ (labelsInTable (queue, 8), juce::StringArray ({"second", "first"}));
    queue.getDb().endTransaction (true);

    EXPECT_EQ (labelsInTable (queue, 8), juce::StringArray ({"first", "second"}));
    EXPECT_EQ (queue.readFirst (8)->rowId, firstId);

    ASSERT_TRUE (queue.getDb().beginTransaction());
    // After the rollback the old id is valid again, so the same move can be repeated. This time it
    // is committed, and the returned id must be the highest of the priority.
    const auto newId = queue.moveToBack (firstId);
    ASSERT_TRUE (queue.getDb().endTransaction (false).wasOk());

    EXPECT_EQ (labelsInTable (queue, 8), juce::StringArray ({"second", "first"}));
    EXPECT_EQ (
        runSqliteTool (file, "select id from priorityqueue where priority = 8 order by id desc limit 1"),
        juce::String (newId));
}

TEST_F (ServerDiskQueueTest, AMoveWhoseWriteOrDeleteFailsLeavesTheRowWhereItWasWithoutACopy)
{
    // A failure between the two statements must leave exactly the old row: neither a copy
    // (the change would be sent twice) nor no row (the change would be lost).
    svtest::RecordingNotify notifications;

    struct Case
    {
        const char* name;
        const char* refused; // the statement a trigger refuses
        bool insideCallersTransaction;
    };

    const Case cases[] = {
        {"the write fails", "insert", false},
        {"the delete fails", "delete", false},
        {"the write fails in the caller's transaction", "insert", true},
        {"the delete fails in the caller's transaction", "delete", true},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case gets its own file, because the trigger is stored in the database and would
        // otherwise still be refusing statements in the next case.
        TestQueue queue (folder.get().getNonexistentChildFile ("queue", ".db"));
        ASSERT_TRUE (queue.insert (TestAction (1, "refused")));
        ASSERT_TRUE (queue.insert (TestAction (1, "behind")));
        const auto id = queue.readFirst (8)->rowId;

        {
            // Only the old row's delete is refused: taking a copy back out must still work.
            const auto condition =
                juce::String (c.refused) == "delete" ? "old.id = " + juce::String (id) : juce::String ("1");
            // The abort makes the refused statement fail and undoes what that statement did, but
            // leaves an open transaction open. The move therefore has to clean up after itself and
            // cannot rely on SQLite rolling everything back.
            auto* trigger = queue.getDb().prepare ("create trigger refuse before " +
                                                   juce::String (c.refused) + " on priorityqueue when " +
                                                   condition + " begin select raise(abort, 'refused'); end");
            const StatementResetter resetter (trigger);
            ASSERT_TRUE (trigger->step()) << trigger->errorText;
        }

        if (c.insideCallersTransaction)
        {
            ASSERT_TRUE (queue.getDb().beginTransaction());
        }

        // The return value is the same as for a row that is not there: -1 means that no new row
        // exists, whatever the reason.
        EXPECT_EQ (queue.moveToBack (id), -1);

        if (c.insideCallersTransaction)
        {
            // The caller's transaction must survive the failed move and still commit. Were a copy
            // left in it, this commit would make it permanent and the labels below would show
            // three rows.
            ASSERT_TRUE (queue.getDb().endTransaction (false).wasOk());
        }

        EXPECT_EQ (labelsInTable (queue, 8), juce::StringArray ({"refused", "behind"}));
        EXPECT_EQ (queue.count (8), 2);
        // The row must be the original one and not a copy under another id, so an action that was
        // read before the failed move still names it correctly.
        EXPECT_EQ (queue.readFirst (8)->rowId, id);
    }
}

//==============================================================================
// Rows that cannot be rebuilt.

TEST_F (ServerDiskQueueTest, RowsWithoutXmlOrWithAnUnknownTypeRebuildToNull)
{
    TestQueue queue (file);
    const auto goodText = TestAction (1, "good").toStoredText();

    struct Case
    {
        int type;
        juce::String change;
        bool rebuilds;
    };
    const Case cases[] = {
        {1, goodText, true},
        {20, goodText, false}, // no kind answers to 20
        {0, goodText, false},
        {-1, goodText, false},
        {1, {}, false},
        {1, "not xml at all", false},
        {1, goodText.dropLastCharacters (10), false},
    };

    for (auto& c : cases)
    {
        // Builds an action straight from a type, a text and an id, without a row in the table. The
        // 42 is handed through to the action, which is how a rebuilt action knows its row.
        auto action = queue.createAction (c.type, c.change, 42);
        EXPECT_EQ (action != nullptr, c.rebuilds) << c.type << " [" << c.change << "]";

        if (action != nullptr)
        {
            EXPECT_EQ (action->rowId, 42);
        }
    }
}

TEST_F (ServerDiskQueueTest, AnUnreadableOldestRowIsDroppedWithALogLineSoItsPriorityCarriesOn)
{
    TestQueue queue (file);
    // The first two rows fail for different reasons: this one has good text but an unknown type,
    // the next a known type but no text. Both have to go before "good" can be reached, or they
    // would block priority 8 for ever.
    insertRawRow (queue, 20, TestAction (1, "from a newer program").toStoredText(), 8);
    insertRawRow (queue, 1, {}, 8);
    ASSERT_TRUE (queue.insert (TestAction (1, "good")));
    insertRawRow (queue, 1, "broken <", 8);
    ASSERT_TRUE (queue.insert (TestAction (2, "other priority")));

    EXPECT_EQ (labelOf (queue.readFirst (8)), "good");
    // The empty label belongs to the "broken <" row. It stands behind the good one, so this read
    // has not looked at it; unreadable rows are dropped when they become the oldest.
    EXPECT_EQ (labelsInTable (queue, 8), juce::StringArray ({"good", ""}));
    EXPECT_EQ (labelsInTable (queue, 2), juce::StringArray ({"other priority"}));

    // The log names the type and the priority and also holds the stored text, so the content of a
    // dropped change can still be looked up.
    const auto log = svtest::readLines (ServerDiskQueue::getLogFile()).joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("type 20, priority 8"));
    EXPECT_TRUE (log.contains ("from a newer program"));

    queue.removeFirst (8);
    // With "good" gone, the broken row is now the oldest. This read drops it, finds nothing behind
    // it and answers null, which leaves the priority empty.
    EXPECT_EQ (queue.readFirst (8), nullptr);
    EXPECT_EQ (queue.count (8), 0);
}

//==============================================================================
// Cancelling the downloads.

TEST_F (ServerDiskQueueTest, CancellingDownloadsCancelsAndDeletesEveryPriorityFourRowOldestFirst)
{
    svtest::RecordingNotify notifications;
    TestQueue queue (file);

    ASSERT_TRUE (queue.insert (TestAction (2, "catalogue")));
    ASSERT_TRUE (queue.insert (TestAction (10, "download one")));
    ASSERT_TRUE (queue.insert (TestAction (1, "item tag")));
    ASSERT_TRUE (queue.insert (TestAction (13, "claim")));
    ASSERT_TRUE (queue.insert (TestAction (11, "download many")));

    queue.cancelDownloads();

    // The order is that of the rows and not of the type numbers: 10, 13, 11. The labels are
    // recorded by the actions rebuilt from the rows, since the ones inserted above have no log.
    EXPECT_EQ (queue.cancelled, (std::vector<juce::String>{"download one", "claim", "download many"}));
    EXPECT_EQ (queue.count (4), 0);
    EXPECT_EQ (labelsInTable (queue, 2), juce::StringArray ({"catalogue"}));
    EXPECT_EQ (labelsInTable (queue, 8), juce::StringArray ({"item tag"}));

    // Notices to the user arrive through the message queue, so it has to be emptied first; without
    // this the check that nothing was shown would prove little.
    svtest::deliverPendingMessages();
    EXPECT_TRUE (notifications.shown.empty());

    queue.cancelDownloads(); // nothing left: nothing happens
    EXPECT_EQ (queue.cancelled.size(), 3u);
}

TEST_F (ServerDiskQueueTest, ADownloadThatCannotBeCancelledIsReportedToTheUserAndStillDeleted)
{
    svtest::RecordingNotify notifications;
    TestQueue queue (file);

    // The false is stored with the row and comes back in the rebuilt action, and that action is
    // the one that gets cancelled, not the temporary created here.
    ASSERT_TRUE (queue.insert (TestAction (10, "lost item", false)));
    ASSERT_TRUE (queue.insert (TestAction (10, "fine item", true)));

    queue.cancelDownloads();

    EXPECT_EQ (queue.cancelled, (std::vector<juce::String>{"lost item", "fine item"}));
    EXPECT_EQ (queue.count (4), 0);

    svtest::deliverPendingMessages();
    // One notice for two rows: the refusal is reported, and the sweep still goes on to cancel and
    // delete the row after it.
    ASSERT_EQ (notifications.shown.size(), 1u);
    EXPECT_EQ (notifications.shown[0].title, "Message");
    EXPECT_EQ (notifications.shown[0].message, "unexpected error cancelling download");
}

//==============================================================================
// Threads.

TEST_F (ServerDiskQueueTest, WritersAndTheProcessorsOfEachPriorityAtOnceLoseNothingAndKeepEachWritersOrder)
{
    TestQueue queue (file);

    // 3 x 45 = 135 rows in total. Each writer goes through the three types in turn, so it puts 15
    // rows into every priority and each priority receives 45.
    constexpr int numWriters = 3, rowsPerWriter = 45;
    const int types[] = {1, 2, 10}; // priorities 8, 2 and 4 in turn

    std::mutex lock;
    std::map<int, juce::StringArray> performed; // by priority, in the order rows were taken
    // Counts down the rows still to be performed and tells the processors when to stop. Together
    // with the lists above it is used by the threads by reference, so it has to be declared before
    // them and outlive them.
    std::atomic<int> remaining{numWriters * rowsPerWriter};

    std::vector<std::unique_ptr<QueueThread>> threads;

    for (int priority : ServerQueuePriority::all)
    {
        threads.push_back (std::make_unique<QueueThread> (
            "sv queue " + juce::String (priority), queue,
            [&, priority]
            {
                // If a row were lost, the counter would never reach zero. The limit of 60 s ends
                // the loop anyway, before the 90 s wait below runs out, and the test then fails on
                // its counts instead of hanging.
                const auto deadline = juce::Time::getMillisecondCounter() + 60000;

                while (remaining > 0 && juce::Time::getMillisecondCounter() < deadline)
                {
                    // Reading does not reserve the row. That works because a single thread serves
                    // each priority, so nobody else can take the same row between this read and
                    // the remove below.
                    auto action = queue.readFirst (priority);

                    // Nothing to read does not mean finished, since the writers may simply not
                    // have got that far. The short sleep keeps the loop from occupying a processor
                    // core meanwhile.
                    if (action == nullptr)
                    {
                        juce::Thread::sleep (1);
                        continue;
                    }

                    EXPECT_EQ (action->getPriority(), priority);

                    {
                        // The map is shared by the processors of the three priorities. The lock is
                        // held for the append alone and not around the queue's calls, so it cannot
                        // hide a problem between threads inside the queue.
                        const std::lock_guard<std::mutex> sl (lock);
                        performed[priority].add (labelOf (action));
                    }

                    queue.remove (action->rowId);
                    // Counted after the row has been removed, so once the counter is zero the
                    // table is empty, as the last check of the test expects.
                    --remaining;
                }
            }));
    }

    for (int writer = 0; writer < numWriters; ++writer)
    {
        threads.push_back (std::make_unique<QueueThread> (
            "writer " + juce::String (writer), queue,
            [&, writer]
            {
                for (int row = 0; row < rowsPerWriter; ++row)
                    EXPECT_TRUE (queue.insert (
                        TestAction (types[row % 3], juce::String (writer) + ":" + juce::String (row))));
            }));
    }

    for (auto& thread : threads)
        thread->startThread();

    for (auto& thread : threads)
        EXPECT_TRUE (thread->waitForThreadToExit (90000));

    EXPECT_EQ (remaining.load(), 0);

    // Every row was performed once, and the rows of one writer in the order it wrote them.
    int total = 0;

    for (auto& [priority, labels] : performed)
    {
        std::map<int, int> lastRowOfWriter;

        for (auto& label : labels)
        {
            const auto writer = label.upToFirstOccurrenceOf (":", false, false).getIntValue();
            const auto row = label.fromFirstOccurrenceOf (":", false, false).getIntValue();
            // The row number gives the type and the type the priority: row 4 has 4 % 3 = 1, so
            // type 2, and must have been taken by the processor of priority 2.
            EXPECT_EQ (priorityOfType (types[row % 3]), priority) << label;

            const auto last = lastRowOfWriter.find (writer);
            // The numbers have to grow strictly, so this catches a row performed twice as well as
            // one out of order. Gaps are normal, since one priority gets every third row of a
            // writer: 0, 3, 6 and so on.
            EXPECT_TRUE (last == lastRowOfWriter.end() || last->second < row) << label;
            lastRowOfWriter[writer] = row;
            ++total;
        }
    }

    // No label can appear twice after the checks above, so a total of 135 means that none was
    // lost.
    EXPECT_EQ (total, numWriters * rowsPerWriter);

    for (int priority : ServerQueuePriority::all)
        EXPECT_EQ (queue.count (priority), 0) << priority;
}

//==============================================================================
// A queue that cannot be opened, and a crash.

TEST_F (ServerDiskQueueTest, AQueueThatCouldNotBeOpenedStoresNothingAndSaysSo)
{
    svtest::RecordingNotify notifications;

    // A folder cannot be made where a file is.
    const auto blocker = folder / "not a folder";
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    // The path runs through an ordinary file, so neither the folder nor the database can be
    // created and opening is bound to fail.
    TestQueue queue (blocker.getChildFile ("server_queue.db"));
    EXPECT_TRUE (queue.hasOpenFailed());

    // From here on every call is made on the queue without a database. They must all return
    // quietly with the answer for "nothing there": false, 0, null or -1.
    EXPECT_FALSE (queue.insert (TestAction (1, "nowhere to go")));
    EXPECT_EQ (queue.count (8), 0);
    EXPECT_EQ (queue.readFirst (8), nullptr);
    queue.remove (1);
    queue.removeFirst (8);
    EXPECT_EQ (queue.moveToBack (1), -1);
    queue.cancelDownloads();

    EXPECT_FALSE (blocker.isDirectory());
    svtest::deliverPendingMessages();
    EXPECT_FALSE (notifications.shown.empty()); // the database layer tells the user
}

TEST_F (ServerDiskQueueTest, EveryConnectionWaitsForItsCommitToReachTheDisk)
{
    TestQueue queue (file);

    // Reads the setting through the connection of whichever thread calls it. A failed query gives
    // -1, which is not a valid setting and so cannot pass for one.
    const auto readSynchronous = [&queue]
    {
        auto* statement = queue.getDb().prepare ("PRAGMA synchronous");
        const StatementResetter resetter (statement);
        return statement->step() && !statement->done ? statement->getInt (0) : -1;
    };

    // SQLite keeps this setting per connection and not in the file. That is why the queue's
    // opening thread and a worker are both checked: a connection that missed it might lose its
    // latest commits in a power failure.
    EXPECT_EQ (readSynchronous(), 2); // FULL, on this thread's connection

    // Written by the worker and read after it has ended, so no lock is needed. It stays -1 if the
    // job never runs.
    int onWorker = -1;
    QueueThread worker ("sv queue 8", queue, [&] { onWorker = readSynchronous(); });
    worker.startThread();
    ASSERT_TRUE (worker.waitForThreadToExit (20000));
    EXPECT_EQ (onWorker, 2);
}

TEST_F (ServerDiskQueueTest, RowsWrittenBeforeTheProcessIsKilledAreThereAfterwards)
{
    // In this style the child is a fresh run of the test program and not a fork in the middle of
    // it, so it does not inherit locks or database connections left by threads of the parent.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The child process runs this test again from its start: the file reaches it through the
    // environment, since its own temporary folders are different ones.
    static constexpr const char* variable = "SV_TEST_CRASHED_QUEUE_FILE";

    // The parent finds the variable unset and stores its own path. The child inherits it, skips
    // this step and so opens the parent's file.
    if (std::getenv (variable) == nullptr)
        ::setenv (variable, file.getFullPathName().toRawUTF8(), 1);

    const juce::File sharedFile (juce::String (std::getenv (variable)));

    // The child ends with SIGKILL if all three inserts report success and with SIGTERM otherwise,
    // so the expected signal also tells the parent that the rows were accepted. The parent goes on
    // below once the child is dead.
    EXPECT_EXIT (
        {
            TestQueue queue (sharedFile);

            const bool written = queue.insert (TestAction (1, "tag, before the crash")) &&
                                 queue.insert (TestAction (10, "download, before the crash")) &&
                                 queue.insert (TestAction (1, "second tag, before the crash"));

            // Killed with the database still open, as a crash leaves it: nothing is closed,
            // checkpointed or flushed on the way out.
            ::kill (::getpid(), written ? SIGKILL : SIGTERM);
        },
        ::testing::KilledBySignal (SIGKILL), "");

    ::unsetenv (variable);

    // Looked at with the outside program first, before a queue opens the file again, so the rows
    // cannot owe their presence to anything the queue does on opening. Their ids keep the order in
    // which they were written.
    EXPECT_EQ (runSqliteTool (sharedFile, "select type || '/' || priority from priorityqueue order by id"),
               "1/8\n10/4\n1/8");

    TestQueue queue (sharedFile);
    EXPECT_EQ (labelsInTable (queue, 8),
               juce::StringArray ({"tag, before the crash", "second tag, before the crash"}));
    // The rows are not merely present but can be turned back into actions, so work would go on
    // after a crash where it stopped.
    EXPECT_EQ (labelOf (queue.readFirst (4)), "download, before the crash");
}
} // namespace
