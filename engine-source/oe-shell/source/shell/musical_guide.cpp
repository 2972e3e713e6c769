#include "musical_guide.h"

#include <engine/oe_pub.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
/** The arranger sections kept, by kind (1 to 5). */
constexpr const char* sectionNames[] = {"Intro", "Verse", "Chorus", "Bridge", "Outro"};

/** A section's kind, or 0 for a name that is not kept. Only the low byte of each character
    counts; the name ends at the first character whose low byte is zero, and nothing past the
    longest name compared is read (a host text may lack its terminator). */
int32_t sectionKind (const char16_t* name) noexcept
{
    if (name == nullptr)
        return 0;

    char text[MusicalGuide::maxNameLength + 1];
    int length = 0;

    while (length < MusicalGuide::maxNameLength)
    {
        const auto letter = static_cast<char> (name[length] & 0xff);

        if (letter == 0)
            break;

        text[length++] = letter;
    }

    text[length] = 0;

    for (size_t i = 0; i < std::size (sectionNames); ++i)
        if (std::strcmp (text, sectionNames[i]) == 0)
            return static_cast<int32_t> (i + 1);

    return 0;
}
} // namespace

//==============================================================================
MusicalGuide::PublishedList::~PublishedList()
{
    delete entries.load();
}

void MusicalGuide::PublishedList::publish (std::unique_ptr<std::vector<GuideEntry>> rebuilt)
{
    // Sequentially consistent on both sides: a lookup that still got the old list counted itself
    // before it loaded the pointer, so it is seen here until it is done with it.
    const auto* replaced = entries.exchange (rebuilt.release());

    while (readers.load() != 0)
        std::this_thread::yield();

    delete replaced;
}

GuidePosition MusicalGuide::PublishedList::lookUp (double position) const noexcept
{
    readers.fetch_add (1);
    const auto* list = entries.load();
    GuidePosition found;

    if (list != nullptr)
    {
        const auto& items = *list;
        bool held = false;

        for (size_t i = 0; i < items.size() && !held; ++i)
        {
            const auto& entry = items[i];

            if (entry.start <= position && position < entry.start + entry.length)
            {
                found.current = entry;
                held = true;

                if (i + 1 < items.size())
                    found.next = items[i + 1];
            }
        }

        // Nothing holds the position: the first entry in the host's order that starts later.
        for (size_t i = 0; i < items.size() && !held; ++i)
        {
            if (items[i].start > position)
            {
                found.next = items[i];
                held = true;
            }
        }
    }

    readers.fetch_sub (1);
    return found;
}

int32_t MusicalGuide::PublishedList::size() const noexcept
{
    readers.fetch_add (1);
    const auto* list = entries.load();
    const auto count = list != nullptr ? static_cast<int32_t> (list->size()) : 0;
    readers.fetch_sub (1);
    return count;
}

//==============================================================================
MusicalGuide::MusicalGuide (MusicalGuideHost& hostToAsk) : host (hostToAsk) {}

MusicalGuide::~MusicalGuide()
{
    MusicalDocument* observed = nullptr;

    {
        const std::lock_guard<std::mutex> guard (rebuildLock);
        observed = document;
        document = nullptr;
    }

    // Outside the lock: a host may wait in removeObserver for a notification that is rebuilding.
    if (observed != nullptr)
        observed->removeObserver (this);
}

void MusicalGuide::attach()
{
    if (attached.load() || !host.mayHostOfferMusicalDocument())
        return;

    auto* answer = static_cast<MusicalDocument*> (
        host.queryHostExtension (MusicalDocumentCodes::vendor, MusicalDocumentCodes::documentInterface));

    if (answer == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> guard (rebuildLock);

        if (document != nullptr)
            return;

        document = answer;
        readTrack (MusicalDocumentCodes::chordTrack, chords, chordRevision);
        readTrack (MusicalDocumentCodes::arrangerTrack, sections, sectionRevision);
    }

    // Outside the lock: a host may report a change from inside addObserver.
    answer->addObserver (this);
    attached = true;
}

void MusicalGuide::musicalDocumentChanged (int32_t trackCode)
{
    if (trackCode == MusicalDocumentCodes::arrangerTrack)
        readSections();
    else if (trackCode == MusicalDocumentCodes::chordTrack)
        readChords();
}

void MusicalGuide::readSections()
{
    const std::lock_guard<std::mutex> guard (rebuildLock);
    readTrack (MusicalDocumentCodes::arrangerTrack, sections, sectionRevision);
}

void MusicalGuide::readChords()
{
    const std::lock_guard<std::mutex> guard (rebuildLock);
    readTrack (MusicalDocumentCodes::chordTrack, chords, chordRevision);
}

void MusicalGuide::readTrack (int32_t trackCode, PublishedList& list, std::atomic<int32_t>& revision)
{
    auto* hostList = document != nullptr ? document->getList (trackCode) : nullptr;

    if (hostList != nullptr)
    {
        auto rebuilt = std::make_unique<std::vector<GuideEntry>>();

        // The count is asked again after each item: the host may change the track meanwhile.
        for (int32_t index = 0; index < hostList->getNumItems(); ++index)
        {
            if (trackCode == MusicalDocumentCodes::arrangerTrack)
            {
                MusicalArrangerItem item{};
                hostList->getItem (&item, index);

                if (const auto kind = sectionKind (item.name); kind != 0)
                    rebuilt->push_back ({item.start, item.length, kind});
            }
            else
            {
                MusicalChordItem item{};
                hostList->getItem (&item, index);

                int32_t value = 0;
                std::memcpy (&value, &item.firstByte, sizeof (value));
                rebuilt->push_back ({item.start, item.length, value});
            }
        }

        list.publish (std::move (rebuilt));
        hostList->release();
    }

    ++revision;
}

GuidePosition MusicalGuide::sectionAt (double position) const noexcept
{
    return sections.lookUp (position);
}

GuidePosition MusicalGuide::chordAt (double position) const noexcept
{
    return chords.lookUp (position);
}

int32_t MusicalGuide::getNumSections() const noexcept
{
    return sections.size();
}

int32_t MusicalGuide::getNumChords() const noexcept
{
    return chords.size();
}

int32_t MusicalGuide::chordNumber (int32_t chordValue) noexcept
{
    uint8_t bytes[4];
    std::memcpy (bytes, &chordValue, sizeof (bytes));
    int16_t field = 0;
    std::memcpy (&field, bytes + 2, sizeof (field));

    // At most 255 + 65,280 + 65,536 * 32,767 and at least 65,536 * -32,768: always a 32-bit value.
    return static_cast<int32_t> (bytes[0] + 256 * static_cast<int64_t> (bytes[1]) +
                                 65536 * static_cast<int64_t> (field));
}

//==============================================================================
int32_t MusicalGuideFollower::distanceTo (const GuideEntry& next, double position) noexcept
{
    if (next.isEmpty())
        return 0;

    const double distance = next.start - position;

    // A host's positions are not checked: a distance beyond the integers is held to them.
    if (std::isnan (distance))
        return 0;

    if (distance >= static_cast<double> (std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();

    if (distance <= static_cast<double> (std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();

    return static_cast<int32_t> (distance);
}

bool MusicalGuideFollower::moved (Track& track, const MusicalGuide& guide, int32_t revision, double position,
                                  GuidePosition (MusicalGuide::*lookUp) (double) const noexcept,
                                  GuidePosition& found) noexcept
{
    const auto& remembered = track.remembered;

    // The end itself already belongs to the next entry.
    const bool stale = revision != track.revisionSeen || position >= remembered.start + remembered.length ||
                       (!remembered.isEmpty() && position < remembered.start);
    bool tell = false;

    if (stale)
    {
        found = (guide.*lookUp) (position);
        tell = found.current.start != remembered.start || found.current.isEmpty() != remembered.isEmpty();

        // Kept even when the engine is not told: a rebuilt list may have moved the entry's end.
        track.remembered = found.current;
    }

    track.revisionSeen = revision;
    return tell;
}

void MusicalGuideFollower::follow (const MusicalGuide& guide, double position, bool playing,
                                   OndrelEngine::OEPub& engine) noexcept
{
    if (guide.getNumChords() == 0 && guide.getNumSections() == 0)
        return;

    if (!playing)
    {
        if (!chord.remembered.isEmpty() || !section.remembered.isEmpty())
        {
            chord.remembered = {};
            section.remembered = {};
            engine.setChord (0, 0, 0);
            engine.setSection (0, 0, 0);
        }

        return;
    }

    GuidePosition found;

    if (moved (chord, guide, guide.getChordRevision(), position, &MusicalGuide::chordAt, found))
        engine.setChord (MusicalGuide::chordNumber (found.current.value),
                         MusicalGuide::chordNumber (found.next.value), distanceTo (found.next, position));

    if (moved (section, guide, guide.getSectionRevision(), position, &MusicalGuide::sectionAt, found))
        engine.setSection (found.current.value, found.next.value, distanceTo (found.next, position));
}
