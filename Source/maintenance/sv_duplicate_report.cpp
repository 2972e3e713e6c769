/*
 * Turns the duplicate finder's groups into lines of text and shows them in a list with a context
 * menu. A search starts on the message thread, has its rows built on the finder's thread without
 * touching the page, and comes back to the message thread to append them. Rows are shared state
 * behind one lock; appending them triggers an asynchronous update, which makes the list read them
 * again. A row's uuid decides whether its menu offers to show an item.
 */
#include "sv_duplicate_report.h"

#include "sv_database_validator.h"
#include <ui/sv_colour_scheme.h>

#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <database/sv_duplicate_item_cache.h>

namespace
{
/** Only groups whose first item is larger than this are analysed: small files (one-shots,
    clicks) are duplicated everywhere and would drown the report.
*/
constexpr juce::int64 duplicateReportMinimumSize = 200 * 1024;

constexpr int duplicateReportMargin = 5;

/** A heading or total: a row that names no item. */
SvDuplicateReport::Row reportHeading (const juce::String& text)
{
    // The null uuid is what keeps "Show Item in Library" out of this row's menu.
    return {text, juce::Uuid::null()};
}
} // namespace

//==============================================================================
SvDuplicateReport::SvDuplicateReport (const AppServices& services, ViewStack* stack)
    : juce::Component ("Duplicate Report"), database (services.database), viewStack (stack),
      messageBus (services.messageBus)
{
    jassert (database != nullptr);
    list.setModel (this);
    // The page's own background shows below the last row.
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (list);
}

SvDuplicateReport::~SvDuplicateReport()
{
    // An update still pending must not reach a page that is being torn down.
    cancelPendingUpdate();
    // The list is declared before the rows and their lock, so it is destroyed after them; it must
    // forget its model first.
    list.setModel (nullptr);
}

void SvDuplicateReport::startSearch()
{
    // The finder's thread only carries this pointer along; it is tested and followed on the
    // message thread alone.
    juce::Component::SafePointer<SvDuplicateReport> page (this);
    // Captured as a plain pointer because the callback may run after the page has gone and so
    // cannot read the member.
    auto* library = database;

    // The rows are worked out on the finder's thread, from the groups of the run that answers
    // this request; only handing them over touches the page, on the message thread, where pages
    // are deleted.
    library->getDuplicates().requestDuplicates (
        [page, library]
        {
            auto found = buildRows (*library, library->getDuplicates());

            juce::MessageManager::callAsync (
                [page, found = std::move (found)]
                {
                    if (page != nullptr)
                        page->addRows (found);
                });
        });
}

std::vector<SvDuplicateReport::Row> SvDuplicateReport::buildRows (LocalSampleDatabase& database,
                                                                  const SvDuplicateItemCache& finder)
{
    // A local copy, so the totals and the groups listed below come from the same state of the
    // finder.
    const auto groups = finder.getGroups();
    std::vector<Row> report;
    size_t total = 0;

    // Counts the items of groups of every size and origin: two groups holding 2 and 3 items give a
    // total of 5.
    for (const auto& entry : groups)
        total += entry.second.items.size();

    if (total == 0)
        return {reportHeading ("No Duplicates Found.")};

    report.push_back (reportHeading ("A total of " + juce::String ((int)groups.size()) +
                                     " Samples have one or more duplicates. "));
    report.push_back (reportHeading ("In total, there are " + juce::String ((juce::int64)total) +
                                     " Non unique items in the user library. "));
    report.push_back (reportHeading ({}));
    report.push_back (reportHeading ("The following analysis is only of those items over 200K."));
    report.push_back (reportHeading ({}));

    constexpr auto userItemFlags = CloudItemFlags::mask (CloudItemFlags::USER_CONTENT) |
                                   CloudItemFlags::mask (CloudItemFlags::CLOUD_STORAGE);
    int shopDuplicated = 0;
    int userDuplicated = 0;
    // Collected apart because the two counters, known only after the loop, are reported above
    // these rows.
    std::vector<Row> groupRows;

    for (const auto& [fingerprint, group] : groups)
    {
        if (group.items.empty())
            continue;

        const auto first = CloudItem::forUuid (database, group.items.front());

        // Without a valid first item there is no size to judge the group by, so the whole group is
        // left out.
        if (!first.isValid())
            continue;

        // The first item's size decides for the whole group.
        const auto size = first.getFileSize();

        // The limit itself is excluded: a size of 204800 is skipped, 204801 is analysed.
        if (size <= duplicateReportMinimumSize)
            continue;

        std::vector<Row> rowsOfGroup{reportHeading ("Duplicate Fingerprint: " + fingerprint)};
        int userCount = 0;
        bool shopSeen = false;

        for (const auto& uuid : group.items)
        {
            // Reuses the first item, already looked up for its size, instead of reading it again.
            const auto item = uuid == first.getUuid() ? first : CloudItem::forUuid (database, uuid);

            // Either of the two flags is enough to make it a user item.
            if (item.isValid() && (item.getSyncFlag() & userItemFlags) != 0)
            {
                rowsOfGroup.push_back ({" - User Item - " + item.getName(), uuid});
                ++userCount;
            }
            else
            {
                rowsOfGroup.push_back (
                    {" - From Shop - " + (item.isValid() ? item.getName() : juce::String()), uuid});
                shopSeen = true;
            }
        }

        // Both counters go up by at most one per group: a group of one shop item and two user
        // items adds 1 to each, while one shop item and one user item add only to this one.
        if (shopSeen && userCount > 0)
            ++shopDuplicated;

        if (userCount >= 2)
            ++userDuplicated;

        // Groups made of shop items only are the shop's business, not the user's.
        if (userCount >= 1)
            groupRows.insert (groupRows.end(), rowsOfGroup.begin(), rowsOfGroup.end());
    }

    // The counters cover only groups that passed the size limit, so this line can appear below
    // totals that are not zero.
    if (shopDuplicated == 0 && userDuplicated == 0)
    {
        report.push_back (reportHeading ("No Duplication Within UserContent "));
    }
    else
    {
        report.push_back (reportHeading ("Duplication in User Content: "));
        report.push_back (reportHeading (juce::String (shopDuplicated) +
                                         " User items that duplicate a shop bought item. "));
        report.push_back (reportHeading ("There are " + juce::String (userDuplicated) +
                                         " samples that are duplicated within the user library."));
    }

    report.push_back (reportHeading ("All items over the size of 200k"));
    report.push_back (reportHeading (juce::String::repeatedString ("-", 29)));
    report.insert (report.end(), groupRows.begin(), groupRows.end());
    return report;
}

//==============================================================================
void SvDuplicateReport::addRow (const juce::String& text, const juce::Uuid& uuid)
{
    addRows ({{text, uuid}});
}

// The lock is released before the update is triggered, so the list's callbacks never wait on it
// for that. Triggers that arrive before the message thread reacts merge into one update.
void SvDuplicateReport::addRows (const std::vector<Row>& newRows)
{
    {
        const juce::ScopedLock lock (rowsLock);
        rows.insert (rows.end(), newRows.begin(), newRows.end());
    }

    triggerAsyncUpdate();
}

std::vector<SvDuplicateReport::Row> SvDuplicateReport::getRows() const
{
    // The returned copy is complete before the lock is released, so the caller can read it without
    // locking.
    const juce::ScopedLock lock (rowsLock);
    return rows;
}

int SvDuplicateReport::getNumRows()
{
    const juce::ScopedLock lock (rowsLock);
    return (int)rows.size();
}

//==============================================================================
void SvDuplicateReport::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::dialogBg);
}

void SvDuplicateReport::resized()
{
    // The margin comes off each side: a page of 400 by 300 gives the list 390 by 290, starting at
    // 5, 5.
    list.setBounds (getLocalBounds().reduced (duplicateReportMargin));
}

void SvDuplicateReport::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    const juce::ScopedLock lock (rowsLock);
    // A list may ask for rows past the last one; those get an empty text and so just the
    // background.
    const auto text = juce::isPositiveAndBelow (row, rows.size()) ? rows[(size_t)row].text : juce::String();
    SvDatabaseValidator::paintReportLine (g, text, width, height);
}

// The entry numbers are the results that menuItemChosen() tests, so the two must change together.
juce::PopupMenu SvDuplicateReport::makeMenuForRow (int row) const
{
    juce::PopupMenu menu;
    const juce::ScopedLock lock (rowsLock);

    if (juce::isPositiveAndBelow (row, rows.size()))
    {
        if (!rows[(size_t)row].uuid.isNull())
            menu.addItem (1, "Show Item in Library");

        menu.addItem (2, "Copy line to clipboard");
    }

    menu.addItem (3, "Copy all to clipboard");
    return menu;
}

void SvDuplicateReport::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (!event.mods.isPopupMenu())
        return;

    // Shown without a modal loop; the page may be gone, or changed, by the time the user chooses.
    juce::Component::SafePointer<SvDuplicateReport> page (this);
    // Only the row's index is kept. Rows are only ever appended, so the index still names the same
    // line when the user chooses.
    makeMenuForRow (row).showMenuAsync (juce::PopupMenu::Options(),
                                        [page, row] (int result)
                                        {
                                            if (page != nullptr)
                                                page->menuItemChosen (row, result);
                                        });
}

// Copies what it needs while holding the lock and acts after releasing it, because closing the
// page destroys the lock as well. A result of 0, from a dismissed menu, matches no branch and does
// nothing.
void SvDuplicateReport::menuItemChosen (int row, int result)
{
    Row chosen;
    juce::String all;

    {
        const juce::ScopedLock lock (rowsLock);

        // Tested before the row index, since copying everything works for a click below the last
        // row too.
        if (result == 3)
        {
            juce::StringArray texts;

            for (const auto& r : rows)
                texts.add (r.text);

            all = texts.joinIntoString ("\n");
        }
        else if (juce::isPositiveAndBelow (row, rows.size()))
        {
            chosen = rows[(size_t)row];
        }
        else
        {
            return;
        }
    }

    // The uuid is tested again here, so a heading can never be posted as an item or close the
    // page.
    if (result == 1 && !chosen.uuid.isNull())
    {
        // Posted before the page is removed, because the bus pointer is a member; after the
        // removal no member may be used.
        if (messageBus != nullptr)
            messageBus->post<ShowItemInLibrary> (chosen.uuid);

        // Without a stack, hiding is all that closing the page amounts to.
        setVisible (false);

        if (viewStack != nullptr)
            viewStack->removeLayer (this); // deletes this page
    }
    else if (result == 2)
    {
        juce::SystemClipboard::copyTextToClipboard (chosen.text);
    }
    else if (result == 3)
    {
        juce::SystemClipboard::copyTextToClipboard (all);
    }
}

void SvDuplicateReport::handleAsyncUpdate()
{
    // Makes the list ask for the row count again, which new rows need before they can be shown or
    // scrolled to.
    list.updateContent();
    repaint();
}
