// The musical guide over a host's musical document (a fake one: no host here offers its own):
// which sections and chords it keeps, the lookups, attaching and rebuilding; then, in-process,
// what the processor tells the instrument's script of them while a host transport plays.

#include <shell/musical_guide.h>
#include <shell/varnholt_audio_processor.h>

#include <common/sv_allocation_counter.h>
#include <engine/containers/script.h>
#include <engine/instrument.h>
#include <engine/script/script_program.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** A section as the host lists it; a null text gives the guide a null name. */
struct Section
{
    // In the unit of the lookup position, which is quarter notes when a processor plays. The
    // section holds from start up to, but not including, start + length.
    double start;
    double length;
    // Borrowed, not owned: the text must live for as long as a guide may read the list, which is
    // what hostText provides.
    const char16_t* name;
};

// A chord as the host lists it. The guide carries the last three fields as one 32-bit value
// without interpreting them, so the tests are free to use any bytes.
struct Chord
{
    double start;
    double length;
    uint8_t firstByte;
    uint8_t secondByte;
    int16_t field;
};

/** A host's musical document as a test writes it. Every call is logged ("list Arng", "release",
    "observe", "unobserve"); a track can be taken away, and a hook runs after each item the guide
    has read (the host changing its track meanwhile). */
class FakeDocument : public MusicalDocument
{
public:
    // The lock does not cover these lists or the flags. Change them on the thread that triggers
    // the next read, as the rebuilding test does, and not while another thread reads the document.
    std::vector<Section> sections;
    std::vector<Chord> chords;
    bool hasArrangerTrack = true;
    bool hasChordTrack = true;
    std::function<void (int32_t trackCode, int32_t index)> afterItem;

    // Hands out a member of the document, so nothing is allocated and release has nothing to free.
    // The request is logged before the track is checked, so a refused one shows in the log too. A
    // track switched off, or an unknown code, gives null.
    MusicalDocumentList* getList (int32_t trackCode) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        log.push_back ("list " + codeText (trackCode));

        if (trackCode == MusicalDocumentCodes::arrangerTrack && hasArrangerTrack)
            return &arranger;

        if (trackCode == MusicalDocumentCodes::chordTrack && hasChordTrack)
            return &chordList;

        return nullptr;
    }

    void addObserver (MusicalDocumentObserver* observer) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        log.push_back ("observe");
        observers.push_back (observer);
    }

    void removeObserver (MusicalDocumentObserver* observer) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        log.push_back ("unobserve");
        observers.erase (std::remove (observers.begin(), observers.end(), observer), observers.end());
    }

    /** The host tells its observers that a track changed. */
    void change (int32_t trackCode)
    {
        // Walks a copy, so an observer that adds or removes itself while being told does not
        // disturb the loop.
        for (auto* observer : std::vector<MusicalDocumentObserver*> (observers))
            observer->musicalDocumentChanged (trackCode);
    }

    // Returns the calls since the last take and leaves the log empty, so each check sees its own
    // step alone.
    std::vector<std::string> takeLog()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (log, {});
    }

    std::vector<MusicalDocumentObserver*> observers;

private:
    static std::string codeText (int32_t code)
    {
        // Unsigned, so that the shifts carry no sign. The highest byte comes first, which spells
        // the arranger track's code as "Arng".
        const auto bits = static_cast<uint32_t> (code);
        return {static_cast<char> (bits >> 24), static_cast<char> (bits >> 16), static_cast<char> (bits >> 8),
                static_cast<char> (bits)};
    }

    // A view of one of the document's vectors. It keeps no copy or count of its own, so a change
    // between two calls shows at once; the test of the item count depends on that.
    struct List : MusicalDocumentList
    {
        List (FakeDocument& documentToRead, int32_t code) : document (documentToRead), trackCode (code) {}

        void release() override
        {
            const std::lock_guard<std::mutex> guard (document.lock);
            document.log.push_back ("release");
        }

        int32_t getNumItems() override
        {
            return static_cast<int32_t> (trackCode == MusicalDocumentCodes::arrangerTrack
                                             ? document.sections.size()
                                             : document.chords.size());
        }

        // The record arrives untyped. The track code alone decides how it is cast, so the caller
        // must pass a MusicalArrangerItem for the arranger track and a MusicalChordItem for
        // chords. The index must be below the current count.
        void getItem (void* record, int32_t index) override
        {
            const auto at = static_cast<size_t> (index);

            if (trackCode == MusicalDocumentCodes::arrangerTrack)
            {
                auto& item = *static_cast<MusicalArrangerItem*> (record);
                item.start = document.sections[at].start;
                item.length = document.sections[at].length;
                item.name = document.sections[at].name;
            }
            else
            {
                auto& item = *static_cast<MusicalChordItem*> (record);
                const auto& chord = document.chords[at];
                item.start = chord.start;
                item.length = chord.length;
                item.firstByte = chord.firstByte;
                item.secondByte = chord.secondByte;
                item.field = chord.field;
            }

            // Runs after the record is filled and with no lock held, so the hook may remove even
            // the item just read.
            if (document.afterItem)
                document.afterItem (trackCode, index);
        }

        FakeDocument& document;
        int32_t trackCode;
    };

    std::mutex lock;
    std::vector<std::string> log;
    // Both lists only store the reference while the document is still being built. The mutex makes
    // the document impossible to copy, so the reference keeps naming the right one.
    List arranger{*this, MusicalDocumentCodes::arrangerTrack};
    List chordList{*this, MusicalDocumentCodes::chordTrack};
};

/** The plug-in side a guide asks: whether the host may have a document, and the wrapper's answer,
    which it gives only to the document query's codes. */
struct FakeHost : MusicalGuideHost
{
    bool mayHostOfferMusicalDocument() override { return studioOne; }

    void* queryHostExtension (int32_t vendorCode, int32_t interfaceCode) override
    {
        // Counts every request, also one with codes that get null, so a test can tell a guide that
        // did not ask from one that asked in vain.
        ++queries;
        const bool documentQuery = vendorCode == MusicalDocumentCodes::vendor &&
                                   interfaceCode == MusicalDocumentCodes::documentInterface;
        return documentQuery ? answer : nullptr;
    }

    bool studioOne = true;
    // Null stands for a host that has no document to give yet.
    MusicalDocument* answer = nullptr;
    int queries = 0;
};

/** A guide attached to a host that answers with the document. */
struct AttachedGuide
{
    // The answer is set before attaching, because attach reads both tracks at once. The document
    // must outlive this object: the guide removes itself from it when destroyed.
    explicit AttachedGuide (MusicalDocument& document)
    {
        host.answer = &document;
        guide.attach();
    }

    // Declared before the guide, which is built on a reference to it and is destroyed first.
    FakeHost host;
    MusicalGuide guide{host};
};

/** The tests' texts as the host's 16-bit characters, kept for the test's life. */
const char16_t* hostText (const std::u16string& text)
{
    // Adding to the end of a deque does not move the strings already in it, so the pointers given
    // out stay valid. A vector could move short strings, whose characters lie inside the object.
    static std::deque<std::u16string> texts;
    return texts.emplace_back (text).c_str();
}

// Gives "3 at 16" for a chorus that starts at 16, and "empty" when there is no entry. The start
// loses its fraction, which is enough for the whole-numbered cases here.
std::string describe (const GuideEntry& entry)
{
    if (entry.isEmpty())
        return "empty";

    return std::to_string (entry.value) + " at " + std::to_string (static_cast<int> (entry.start));
}

//==============================================================================
TEST (MusicalGuide, LookupsFindTheEntryHoldingThePositionAndTheNextInTheHostsOrder)
{
    const auto* intro = hostText (u"Intro");
    const auto* verse = hostText (u"Verse");
    const auto* chorus = hostText (u"Chorus");
    const auto* bridge = hostText (u"Bridge");
    const auto* outro = hostText (u"Outro");

    struct Case
    {
        const char* name;
        std::vector<Section> sections;
        double position;
        std::string current, next;
    };

    // The rows follow one rule. Current is the first listed entry with start <= position < start +
    // length, and next is the one listed after it. When none holds the position, next is the first
    // listed entry that starts later: at -1 with the chorus listed before the intro, that is the
    // chorus at 16.
    const Case cases[] = {
        {"inside the second", {{0, 16, intro}, {16, 16, chorus}}, 20, "3 at 16", "empty"},
        {"inside the first", {{0, 16, intro}, {16, 16, chorus}}, 8, "1 at 0", "3 at 16"},
        {"after the last", {{0, 16, intro}, {16, 16, chorus}}, 40, "empty", "empty"},
        {"at a start", {{0, 16, intro}, {16, 16, chorus}}, 0, "1 at 0", "3 at 16"},
        {"at an end", {{0, 16, intro}, {16, 16, chorus}}, 16, "3 at 16", "empty"},
        {"before the first", {{0, 16, intro}, {16, 16, chorus}}, -1, "empty", "1 at 0"},
        {"in a gap", {{0, 8, intro}, {16, 8, outro}}, 10, "empty", "5 at 16"},
        // The host's order is kept: "next" is next in the list, not in time.
        {"unsorted, the last listed", {{16, 16, chorus}, {0, 16, intro}}, 8, "1 at 0", "empty"},
        {"unsorted, the first listed", {{16, 16, chorus}, {0, 16, intro}}, 16, "3 at 16", "1 at 0"},
        {"unsorted, before both", {{16, 16, chorus}, {0, 16, intro}}, -1, "empty", "3 at 16"},
        {"overlapping: the first listed holds", {{0, 32, verse}, {8, 8, bridge}}, 10, "2 at 0", "4 at 8"},
        {"a section of no length", {{4, 0, verse}, {8, 8, bridge}}, 4, "empty", "4 at 8"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeDocument document;
        document.sections = c.sections;
        // A new guide for each case, so that no list is carried over from the one before.
        AttachedGuide attached (document);
        auto& guide = attached.guide;

        const auto found = guide.sectionAt (c.position);
        EXPECT_EQ (describe (found.current), c.current);
        EXPECT_EQ (describe (found.next), c.next);
    }
}

TEST (MusicalGuide, ChordsAreLookedUpAsSectionsAndKeepTheirBytes)
{
    FakeDocument document;
    document.sections = {{0, 8, hostText (u"Verse")}};
    // Listed out of time order, and the last has no length. The lookups below show that neither
    // sorts the list nor drops an entry.
    document.chords = {{4, 4, 0x3c, 0x04, -2}, {0, 4, 0xff, 0x00, 0x1234}, {8, 0, 0, 0, 0}};
    FakeHost host;
    host.answer = &document;
    MusicalGuide guide (host);
    guide.attach();

    // Every chord is kept, whatever its bytes or length, in the host's order.
    ASSERT_EQ (guide.getNumChords(), 3);

    // Position 2 lies in the second listed chord, 0 to 4, so next is the third listed.
    const auto at2 = guide.chordAt (2);
    EXPECT_EQ (at2.current.start, 0.0);
    EXPECT_EQ (at2.current.length, 4.0);
    EXPECT_EQ (at2.next.start, 8.0) << "the next in the host's list";

    // Position 5 lies in the first listed chord, 4 to 8, so next is the second listed, although it
    // starts earlier, at 0.
    const auto at5 = guide.chordAt (5);
    EXPECT_EQ (at5.current.start, 4.0);
    EXPECT_EQ (at5.next.start, 0.0);
    EXPECT_EQ (at5.next.length, 4.0);

    // The value holds the chord's bytes in memory order, unchanged.
    const uint8_t expected[] = {0x3c, 0x04, 0xfe, 0xff};
    // The field -2 is 0xfffe as 16 bits and lies in memory low byte first, which gives the closing
    // 0xfe, 0xff.
    uint8_t bytes[4];
    std::memcpy (bytes, &at5.current.value, sizeof (bytes));
    EXPECT_EQ (std::vector<uint8_t> (bytes, bytes + 4), std::vector<uint8_t> (expected, expected + 4));

    EXPECT_EQ (guide.sectionAt (5).current.value, 2) << "the sections are a list of their own";
}

TEST (MusicalGuide, SectionsKeepOnlyTheFiveNamesSpelledExactly)
{
    const std::u16string tooLong (200, u'a');

    struct Case
    {
        const char* name;
        const char16_t* text;
        // The number the guide gives the section: Intro 1, Verse 2, Chorus 3, Bridge 4, Outro 5.
        int32_t kind; // 0: not kept
    };

    // In the high-byte row the low bytes 42, 72, 69, 64, 67, 65 (hex) spell "Bridge", hence 4. In
    // the last row U+0100 has the low byte 0, so the name ends after "Outro" and what follows is
    // not compared.
    const Case cases[] = {
        {"Intro", hostText (u"Intro"), 1},
        {"Verse", hostText (u"Verse"), 2},
        {"Chorus", hostText (u"Chorus"), 3},
        {"Bridge", hostText (u"Bridge"), 4},
        {"Outro", hostText (u"Outro"), 5},
        {"lower case", hostText (u"intro"), 0},
        {"upper case", hostText (u"OUTRO"), 0},
        {"a number after it", hostText (u"Intro 2"), 0},
        {"a space before it", hostText (u" Verse"), 0},
        {"cut short", hostText (u"Choru"), 0},
        {"empty", hostText (u""), 0},
        {"no name at all", nullptr, 0},
        {"longer than the longest compared", hostText (tooLong), 0},
        // Only each character's low byte is a letter, and a zero low byte ends the name.
        {"high bytes set", hostText (u"\u0142\u0172\u0169\u0164\u0167\u0165"), 4},
        {"ended by a character with a zero low byte", hostText (u"Outro\u0100 and more"), 5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeDocument document;
        document.sections = {{2, 6, c.text}};
        AttachedGuide attached (document);
        auto& guide = attached.guide;

        // An assertion, so that the lookup below runs only when the count is right.
        ASSERT_EQ (guide.getNumSections(), c.kind != 0 ? 1 : 0);

        if (c.kind != 0)
        {
            const auto current = guide.sectionAt (3).current;
            EXPECT_EQ (current.value, c.kind);
            EXPECT_EQ (current.start, 2.0);
            EXPECT_EQ (current.length, 6.0);
        }
    }
}

TEST (MusicalGuide, ANameWithoutItsEndIsReadNoFurtherThanTheLongestCompared)
{
    // The longest name the guide compares fills the end of a page; the next page is unreadable,
    // so a guide that read one character further would crash here.
    const auto pageSize = static_cast<size_t> (::sysconf (_SC_PAGESIZE));
    // Two pages in a row, the second then made unreadable, so that reading a single byte past the
    // first stops the process.
    auto* pages = static_cast<uint8_t*> (
        ::mmap (nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE (pages, MAP_FAILED);
    ASSERT_EQ (::mprotect (pages + pageSize, pageSize, PROT_NONE), 0);

    // Steps back from the page border by the longest length, so the name's last character is the
    // last one that can be read.
    auto* name = reinterpret_cast<char16_t*> (pages + pageSize) - MusicalGuide::maxNameLength;
    // No terminator anywhere: the name is "Intro" followed by x up to the border. It must be
    // rejected as a longer name, not accepted for its first five letters.
    std::fill (name, name + MusicalGuide::maxNameLength, u'x');
    std::memcpy (name, u"Intro", 5 * sizeof (char16_t));

    FakeDocument document;
    // The Verse behind the bad name shows that reading goes on after a rejected entry.
    document.sections = {{0, 4, name}, {4, 4, hostText (u"Verse")}};
    AttachedGuide attached (document);
    auto& guide = attached.guide;

    EXPECT_EQ (guide.getNumSections(), 1);
    EXPECT_EQ (guide.sectionAt (0).current.value, 0);
    EXPECT_EQ (guide.sectionAt (4).current.value, 2);

    ::munmap (pages, 2 * pageSize);
}

TEST (MusicalGuide, AttachingAsksUntilTheHostAnswersThenReadsBothTracksAndObserves)
{
    FakeDocument document;
    document.sections = {{0, 8, hostText (u"Intro")}};
    document.chords = {{0, 4, 1, 2, 3}};

    {
        FakeHost host;
        // Even with a document ready to be handed out, the guide must not ask for it when the host
        // is not one that may have it.
        host.studioOne = false;
        host.answer = &document;
        MusicalGuide guide (host);
        guide.attach();

        EXPECT_FALSE (guide.isAttached());
        EXPECT_EQ (host.queries, 0) << "a host without a musical document is not asked";
        EXPECT_EQ (guide.sectionAt (4).current.value, 0);
    }

    FakeHost host;
    MusicalGuide guide (host);

    guide.attach();
    guide.attach();
    EXPECT_FALSE (guide.isAttached());
    EXPECT_EQ (host.queries, 2) << "a null answer is asked again at the next preparation";
    // Attempts that got no document read nothing and count no revision.
    EXPECT_EQ (guide.getChordRevision(), 0);

    host.answer = &document;
    guide.attach();
    EXPECT_TRUE (guide.isAttached());
    // The order matters: each list is released before the next is requested, and the guide starts
    // observing only once both tracks are read.
    EXPECT_EQ (document.takeLog(),
               (std::vector<std::string>{"list Chrd", "release", "list Arng", "release", "observe"}));
    EXPECT_EQ (guide.getChordRevision(), 1);
    EXPECT_EQ (guide.getSectionRevision(), 1);
    EXPECT_EQ (guide.sectionAt (4).current.value, 1);

    guide.attach();
    // The count was 2 after the two null answers and 3 after the one that succeeded; the fourth
    // attach adds nothing.
    EXPECT_EQ (host.queries, 3) << "attached once, never asked again";
    EXPECT_TRUE (document.takeLog().empty());
    EXPECT_EQ (guide.getChordRevision(), 1);
}

TEST (MusicalGuide, TheGuideStopsObservingWhenItGoes)
{
    FakeDocument document;
    FakeHost host;
    host.answer = &document;

    {
        MusicalGuide guide (host);
        guide.attach();
        ASSERT_EQ (document.observers.size(), 1u);
        // Drops the lines that attaching wrote, so that "unobserve" is all that may remain after
        // the guide's end.
        document.takeLog();
    }

    EXPECT_TRUE (document.observers.empty());
    EXPECT_EQ (document.takeLog(), std::vector<std::string>{"unobserve"});

    {
        MusicalGuide detached (host);
    }

    EXPECT_TRUE (document.takeLog().empty()) << "a guide never attached does not touch the document";
}

TEST (MusicalGuide, EachChangeRebuildsItsTrackAndEveryAttemptCountsARevision)
{
    FakeDocument document;
    document.sections = {{0, 8, hostText (u"Intro")}};
    document.chords = {{0, 4, 1, 0, 0}};
    FakeHost host;
    MusicalGuide guide (host);

    // Without a document a rebuild changes nothing but still counts.
    guide.readSections();
    guide.readChords();
    EXPECT_EQ (guide.getSectionRevision(), 1);
    EXPECT_EQ (guide.getChordRevision(), 1);
    EXPECT_EQ (guide.getNumSections(), 0);

    // Attaching reads both tracks once more, which takes each revision from 1 to 2, the numbers in
    // the first row below.
    host.answer = &document;
    guide.attach();

    // One change to the document and the guide's expected state after it. A track code of 0 means
    // that no change is announced. The steps build on each other, so their order cannot be altered
    // freely.
    struct Step
    {
        const char* name;
        std::function<void()> change;
        int32_t trackCode;
        int32_t chordRevision, sectionRevision, numChords, numSections;
    };

    // The numbers after the track code are chord revision, section revision, chords and sections.
    // The "Trck" step empties the document's chords but announces a track the guide does not
    // follow, so it still holds 3. The last step changes nothing itself: it announces the chord
    // track, and only then does the guide see the empty list.
    const Step steps[] = {
        {"attached", [] {}, 0, 2, 2, 1, 1},
        {"a section added",
         [&] {
             document.sections.push_back ({8, 8, hostText (u"Outro")});
         },
         MusicalDocumentCodes::arrangerTrack, 2, 3, 1, 2},
        {"the chords replaced",
         [&] {
             document.chords = {{0, 2, 1, 0, 0}, {2, 2, 2, 0, 0}, {4, 2, 3, 0, 0}};
         },
         MusicalDocumentCodes::chordTrack, 3, 3, 3, 2},
        {"another track", [&] { document.chords.clear(); }, musicalFourCharCode ("Trck"), 3, 3, 3, 2},
        {"the arranger track gone, the list kept", [&] { document.hasArrangerTrack = false; },
         MusicalDocumentCodes::arrangerTrack, 3, 4, 3, 2},
        {"the chords emptied", [] {}, MusicalDocumentCodes::chordTrack, 4, 4, 0, 2},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change();

        if (step.trackCode != 0)
            document.change (step.trackCode);

        EXPECT_EQ (guide.getChordRevision(), step.chordRevision);
        EXPECT_EQ (guide.getSectionRevision(), step.sectionRevision);
        EXPECT_EQ (guide.getNumChords(), step.numChords);
        EXPECT_EQ (guide.getNumSections(), step.numSections);
    }
}

// Traced: item 0 is read and 3 chords remain, item 1 is read and 2 remain, so index 2 is no longer
// in range and reading stops. A count of 4 kept from the start would index past the end of the
// vector.
TEST (MusicalGuide, TheItemCountIsAskedAgainAfterEachItem)
{
    FakeDocument document;
    document.chords = {{0, 1, 1, 0, 0}, {1, 1, 2, 0, 0}, {2, 1, 3, 0, 0}, {3, 1, 4, 0, 0}};

    // The host deletes the last chord while each item is read: after two items only two are left.
    document.afterItem = [&] (int32_t, int32_t) { document.chords.pop_back(); };

    // The hook has to be in place by now, since attaching is what reads the chords.
    AttachedGuide attached (document);
    auto& guide = attached.guide;

    EXPECT_EQ (guide.getNumChords(), 2);
    EXPECT_EQ (guide.chordAt (1.5).current.value, 2);
}

TEST (MusicalGuide, ALookupNeverSeesHalfOfARebuiltList)
{
    // Two chord tracks in turns, each of its own values: a lookup that mixed them, or read a list
    // being rebuilt or freed, would find entries of both or of neither.
    const std::vector<Chord> ones = {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0}, {4, 2, 1, 0, 0}};
    // The two lists differ in value, spacing and length, so a mixture shows. At 0.5 the first list
    // gives value 1 with the next chord at 2.0 and 3 chords; this one gives value 2 with the next
    // at 1.0 and 6 chords.
    const std::vector<Chord> twos = {{0, 1, 2, 0, 0}, {1, 1, 2, 0, 0}, {2, 1, 2, 0, 0},
                                     {3, 1, 2, 0, 0}, {4, 1, 2, 0, 0}, {5, 1, 2, 0, 0}};
    FakeDocument document;
    document.chords = ones;
    FakeHost host;
    host.answer = &document;
    MusicalGuide guide (host);
    guide.attach();

    std::atomic<bool> rebuilding{true};
    // While this thread runs, it alone touches the document. The test's thread asks the guide
    // only, so the guide's own list is the one thing they share.
    std::thread hostThread (
        [&]
        {
            for (int rebuild = 0; rebuild < 2000; ++rebuild)
            {
                document.chords = rebuild % 2 == 0 ? twos : ones;
                guide.musicalDocumentChanged (MusicalDocumentCodes::chordTrack);
            }

            rebuilding = false;
        });

    int mixed = 0, lookups = 0;

    // The second condition guarantees one lookup even if all the rebuilding is over before the
    // loop starts.
    while (rebuilding.load() || lookups == 0)
    {
        // The lookup and the count are two calls, and a rebuild may fall between them. The count
        // is therefore only required to be 3 or 6, not to match the list the lookup saw.
        const auto found = guide.chordAt (0.5);
        const auto count = guide.getNumChords();

        if (found.current.value != found.next.value ||
            (found.current.value == 1 && found.next.start != 2.0) ||
            (found.current.value == 2 && found.next.start != 1.0) || (count != 3 && count != 6))
            ++mixed;

        ++lookups;
    }

    hostThread.join();
    EXPECT_EQ (mixed, 0) << "of " << lookups << " lookups";
    // One read when attaching plus 2000 rebuilds: no announced change was skipped.
    EXPECT_EQ (guide.getChordRevision(), 2001);
}

//==============================================================================
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

/** A processor in a host that offers the fake document, as a VST 2.4 wrapper in Studio One
    would hand it. */
class StudioOneProcessor : public VarnholtAudioProcessor
{
public:
    explicit StudioOneProcessor (MusicalDocument* documentToOffer) : document (documentToOffer) {}

    bool mayHostOfferMusicalDocument() override { return true; }

    // Hands out the document only for its own pair of codes; other queries get null.
    void* queryHostExtension (int32_t vendorCode, int32_t interfaceCode) override
    {
        const bool documentQuery = vendorCode == MusicalDocumentCodes::vendor &&
                                   interfaceCode == MusicalDocumentCodes::documentInterface;
        return documentQuery ? document : nullptr;
    }

    MusicalDocument* document;
};

/** A host's play head that reports what the test sets. */
class SetPlayHead : public juce::AudioPlayHead
{
public:
    // Empty until play sets it, as with a host that reports no position.
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    juce::Optional<PositionInfo> position;
};

/** An instrument whose script logs what its chord and section callbacks see. */
const char* const instrumentLoggingTheGuide =
    "{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}], 'Scripts':[{'Module':'Script', "
    "'Script':'on init\\n  declare chords\\n  declare chordLog[30]\\n  declare sections\\n"
    "  declare sectionLog[30]\\nend on\\n"
    "on chord_changed\\n  chordLog[chords * 3] = HOST_CHORD\\n  chordLog[chords * 3 + 1] = HOST_CHORD_NEXT\\n"
    "  chordLog[chords * 3 + 2] = HOST_CHORD_LENGTH\\n  chords = chords + 1\\nend on\\n"
    "on section_changed\\n  sectionLog[sections * 3] = HOST_SECTION\\n"
    "  sectionLog[sections * 3 + 1] = HOST_SECTION_NEXT\\n  sectionLog[sections * 3 + 2] = "
    "HOST_SECTION_LENGTH\\n"
    "  sections = sections + 1\\nend on'}] }";

using Notification = std::vector<int32_t>; // current, next, quarter notes to the next

// Runs the instrument whose script logs its callbacks, one host block per play. Each test fills
// the document and then calls prepareToPlay itself, because that is when the guide attaches and
// reads the tracks.
class MusicalGuideInProcessor : public ::testing::Test
{
protected:
    MusicalGuideInProcessor()
    {
        processor.getEngine().loadInstrument (instrumentLoggingTheGuide);
        processor.setPlayHead (&head);
    }

    // The play head is declared after the processor and destroyed before it, so the processor must
    // let go of it here.
    ~MusicalGuideInProcessor() override { processor.setPlayHead (nullptr); }

    /** One host block at `position` (quarter notes). */
    void play (double position, bool playing = true)
    {
        // The position is whatever the test passes and does not advance with the blocks, so a test
        // can jump, stand still or go back between two calls.
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{4, 4});
        info.setPpqPosition (position);
        info.setIsPlaying (playing);
        head.position = info;
        processor.processBlock (buffer, midi);
    }

    /** What the script's callback logged since the last call. */
    std::vector<Notification> takeNotifications (const char* counter, const char* log)
    {
        // Reads the variables straight from the script's program. The blocks are processed on this
        // same thread, so the callbacks' results are there once play returns.
        auto& scripts =
            processor.getEngine().getInstrument()->getList (OndrelEngine::Instrument::List::scripts);
        auto* program = static_cast<OndrelEngine::Script*> (scripts[0])->getProgram();
        const auto& count = program->variables[static_cast<size_t> (program->findVariable (counter))];
        const auto& values = program->variables[static_cast<size_t> (program->findVariable (log))];

        std::vector<Notification> notifications;
        // A reference to the fixture's own counter for this log. The script's count only grows, so
        // remembering how many were taken is what makes the next call return new ones alone.
        auto& taken = std::string (counter) == "chords" ? chordsTaken : sectionsTaken;

        // Notification n lies at n * 3 to n * 3 + 2: current, next, quarter notes to the next.
        for (; taken < count.integers[0]; ++taken)
            notifications.push_back (
                {values.integers[taken * 3], values.integers[taken * 3 + 1], values.integers[taken * 3 + 2]});

        return notifications;
    }

    std::vector<Notification> chords() { return takeNotifications ("chords", "chordLog"); }
    std::vector<Notification> sections() { return takeNotifications ("sections", "sectionLog"); }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // Declared before the processor, whose guide removes itself from the document when it is
    // destroyed.
    FakeDocument document;
    StudioOneProcessor processor{&document};
    SetPlayHead head;
    juce::AudioBuffer<float> buffer{2, hostBlock};
    juce::MidiBuffer midi;
    int32_t chordsTaken = 0, sectionsTaken = 0;
};

TEST_F (MusicalGuideInProcessor, TheScriptHearsTheChordAndSectionAtThePlayPositionAndZerosOnceStopped)
{
    document.chords = {{0, 4, 60, 4, -2}, {4, 4, 255, 255, 32767}, {8, 8, 1, 0, -32768}};
    // "Bridge 2" is not one of the kept names, so the Verse follows the Intro in the guide and is
    // the section that holds at 8.
    document.sections = {
        {0, 8, hostText (u"Intro")}, {8, 8, hostText (u"Bridge 2")}, {8, 8, hostText (u"Verse")}};
    processor.prepareToPlay (hostRate, hostBlock);
    ASSERT_TRUE (processor.getMusicalGuide().isAttached());

    // A chord as one number: first byte + 256 * second byte + 65,536 * the signed field.
    const int32_t chordA = 60 + 256 * 4 - 2 * 65536;
    // 255 + 256 * 255 + 65,536 * 32,767 = 2,147,483,647, the largest value; the chord after it,
    // with field -32,768, lies one above the smallest. Together they show that the packing keeps
    // the sign and does not overflow.
    const int32_t chordB = std::numeric_limits<int32_t>::max();
    const int32_t chordC = 1 + std::numeric_limits<int32_t>::min();

    struct Block
    {
        double position;
        bool playing;
        std::vector<Notification> chords, sections;
    };

    // A row's lists are what that one block tells. Position 1.0 has the same entries as 0.0, so
    // nothing is told. At 4.5 the next chord starts at 8. Without a next entry the last two
    // numbers are 0. Stopping at 9.5 sends zeros once, playing again at 2.0 tells the entries
    // anew, and leaving the last entry at 20.0 sends zeros while still playing.
    const Block blocks[] = {
        {0.0, true, {{chordA, chordB, 4}}, {{1, 2, 8}}},
        {1.0, true, {}, {}},
        {4.5, true, {{chordB, chordC, 3}}, {}}, // 3.5 quarter notes, cut
        {8.0, true, {{chordC, 0, 0}}, {{2, 0, 0}}},
        {9.5, false, {{0, 0, 0}}, {{0, 0, 0}}},
        {9.5, false, {}, {}},
        {2.0, true, {{chordA, chordB, 2}}, {{1, 2, 6}}},
        {20.0, true, {{0, 0, 0}}, {{0, 0, 0}}},
        {21.0, false, {}, {}}, // nothing remembered: nothing to forget
    };

    for (const auto& block : blocks)
    {
        SCOPED_TRACE (std::string (block.playing ? "playing at " : "stopped at ") +
                      std::to_string (block.position));
        // One block for each row, with both logs taken after it, so a notification that came late
        // would show up in the wrong row.
        play (block.position, block.playing);
        EXPECT_EQ (chords(), block.chords);
        EXPECT_EQ (sections(), block.sections);
    }
}

TEST_F (MusicalGuideInProcessor, ARebuiltTrackIsFollowedFromTheNextBlock)
{
    document.chords = {{0, 8, 1, 0, 0}};
    processor.prepareToPlay (hostRate, hostBlock);

    play (2.0);
    EXPECT_EQ (chords(), (std::vector<Notification>{{1, 0, 0}}));

    // The chord shortened in place and a new one after it: the same start, so nothing is told,
    // but the new end holds.
    document.chords = {{0, 4, 1, 0, 0}, {4, 4, 2, 0, 0}};
    document.change (MusicalDocumentCodes::chordTrack);
    // The chord at 3.0 still starts at 0. That it now has a next chord is not told either, since a
    // callback comes only when the current entry changes.
    play (3.0);
    EXPECT_TRUE (chords().empty());
    // Under the old list the first chord would hold until 8; the rebuilt one ends at 4, so the
    // second is current at 5.
    play (5.0);
    EXPECT_EQ (chords(), (std::vector<Notification>{{2, 0, 0}}));

    // The chord that holds the position now starts elsewhere.
    document.chords = {{0, 4, 1, 0, 0}, {4.5, 4, 3, 0, 0}, {8.5, 1, 4, 0, 0}};
    document.change (MusicalDocumentCodes::chordTrack);
    // At 5.25 the chord starting at 4.5 holds, and the next starts at 8.5: 3.25 quarter notes
    // away, cut to 3.
    play (5.25);
    EXPECT_EQ (chords(), (std::vector<Notification>{{3, 4, 3}}));
    EXPECT_TRUE (sections().empty()) << "no section track, no section told";
}

TEST_F (MusicalGuideInProcessor, AGuideWithoutEntriesTellsTheScriptNothing)
{
    document.hasChordTrack = false;
    document.hasArrangerTrack = false;
    // The guide attaches to the document even when it offers neither track; its lists simply stay
    // empty.
    processor.prepareToPlay (hostRate, hostBlock);
    ASSERT_TRUE (processor.getMusicalGuide().isAttached());

    // Starts, moves on and stops, since the stop is where zeros would be told if anything had been
    // remembered.
    for (const auto& [position, playing] :
         {std::pair{0.0, true}, std::pair{4.0, true}, std::pair{4.0, false}})
        play (position, playing);

    EXPECT_TRUE (chords().empty());
    EXPECT_TRUE (sections().empty());
}

TEST_F (MusicalGuideInProcessor, FollowingTheGuideAllocatesNothing)
{
    document.chords = {{0, 1, 1, 0, 0}, {1, 1, 2, 0, 0}, {2, 1, 3, 0, 0}, {3, 1, 4, 0, 0}};
    document.sections = {{0, 2, hostText (u"Intro")}, {2, 2, hostText (u"Outro")}};
    processor.prepareToPlay (hostRate, hostBlock);
    // Played before the counting starts, so that what the first block may set up is not counted.
    play (0.0);

    const auto allocations = svtest_alloc::countAllocationsDuring (
        [&]
        {
            // The position runs from 0 to 4.875 in steps of 0.125 and jumps back every 40 blocks,
            // past the last chord's end at 4. The last 5 of every 50 blocks are stopped. Entering,
            // leaving, jumping back and stopping are thus all covered.
            for (int block = 0; block < 200; ++block)
                play ((block % 40) * 0.125, block % 50 < 45);
        });

    EXPECT_EQ (allocations, 0);
    // Proves that the script was really told of chords, as a guide that followed nothing would not
    // allocate either.
    EXPECT_FALSE (chords().empty());
}

// The plain processor, without the overrides that offer a document. Preparing it must leave the
// guide detached, and lookups must still answer, with an empty entry of length 0.
TEST (MusicalGuideInPlainProcessor, AHostWithoutAMusicalDocumentNeverAttaches)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    VarnholtAudioProcessor processor;
    processor.prepareToPlay (hostRate, hostBlock);

    EXPECT_FALSE (processor.getMusicalGuide().isAttached());
    EXPECT_EQ (processor.getMusicalGuide().chordAt (0.0).current.length, 0.0);
}
} // namespace
