#pragma once

#include "musical_document.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace OndrelEngine
{
class OEPub;
}

/** One chord or section of a guide's copy: where it starts and how long it lasts, in quarter
    notes, and its value (a section's kind, a chord's four bytes in memory order). An empty entry
    is all zero. */
struct GuideEntry
{
    double start = 0.0;
    double length = 0.0;
    int32_t value = 0;

    bool isEmpty() const noexcept { return start == 0.0 && length == 0.0 && value == 0; }
};

/** What holds a position and what comes after it. */
struct GuidePosition
{
    GuideEntry next;
    GuideEntry current;
};

/** What a guide asks of the plug-in that owns it. */
class MusicalGuideHost
{
public:
    virtual ~MusicalGuideHost() = default;

    /** True when the plug-in runs in a host that may offer its musical document. */
    virtual bool mayHostOfferMusicalDocument() = 0;

    /** The plug-in wrapper's answer to a host-extension query (a vendor code and an interface
        code): the extension's interface, or null. */
    virtual void* queryHostExtension (int32_t vendorCode, int32_t interfaceCode) = 0;
};

//==============================================================================
/**
    Copies of the host's arranger sections and chords, which the plug-in follows while the host
    plays. In a host without a musical document it stays empty and every lookup answers empty
    entries.

    Sections keep only the five names Intro, Verse, Chorus, Bridge and Outro (kinds 1 to 5, exact
    spelling and case); chords are all kept. Both lists keep the host's order, unsorted.

    Threads: attach() runs where the processor is prepared, musicalDocumentChanged() on the host's
    thread; the rebuilds they make are serialised. The audio thread calls only the lookups, the
    counts and the revisions, which never allocate, lock or wait. A rebuilt list replaces the old
    one as a whole, and its revision moves on after the replacement; the rebuilding thread frees
    the old list once no lookup reads it.
*/
class MusicalGuide : public MusicalDocumentObserver
{
public:
    /** Empty lists, revisions 0, detached. The host must outlive the guide. */
    explicit MusicalGuide (MusicalGuideHost& host);

    /** Stops observing the document, then frees the lists. */
    ~MusicalGuide() override;

    //==============================================================================
    /** Once the host answers: asks it for the musical document, copies both tracks and observes
        the document. Does nothing once attached or where the host offers no document; a null
        answer is asked again at the next call. */
    void attach();

    bool isAttached() const noexcept { return attached.load(); }

    /** The host changed a track: the arranger track rebuilds the sections, the chord track the
        chords; other codes are ignored. */
    void musicalDocumentChanged (int32_t trackCode) override;

    /** Copies the arranger track anew. Without a document or an arranger track the list stays as
        it was; the revision moves on in every case. */
    void readSections();

    /** Copies the chord track anew, as readSections() does the arranger track. */
    void readChords();

    //==============================================================================
    /** The first entry (in the list's order) with start <= position < start + length and the
        entry after it in the list; when none holds the position, an empty current entry and the
        first entry that starts after the position. Audio thread. */
    GuidePosition sectionAt (double position) const noexcept;
    GuidePosition chordAt (double position) const noexcept;

    /** Counts of rebuild attempts: they move on after each rebuilt list is in place. */
    int32_t getSectionRevision() const noexcept { return sectionRevision.load(); }
    int32_t getChordRevision() const noexcept { return chordRevision.load(); }

    int32_t getNumSections() const noexcept;
    int32_t getNumChords() const noexcept;

    /** The longest section name compared; the rest of a longer name is never read. */
    static constexpr int maxNameLength = 128;

    /** A chord's value as one number: first byte + 256 * second byte + 65,536 * the signed 16-bit
        field. */
    static int32_t chordNumber (int32_t chordValue) noexcept;

private:
    /** One list as the audio thread reads it: replaced whole, read under a count of lookups. */
    class PublishedList
    {
    public:
        ~PublishedList();

        /** Puts `entries` in place and frees the list it replaces once no lookup reads it.
            Rebuilding threads only. */
        void publish (std::unique_ptr<std::vector<GuideEntry>> entries);

        GuidePosition lookUp (double position) const noexcept;
        int32_t size() const noexcept;

    private:
        std::atomic<const std::vector<GuideEntry>*> entries{nullptr};
        /** Lookups in progress; a replaced list is freed only while none is. */
        mutable std::atomic<int32_t> readers{0};
    };

    /** Copies one track into `list`, then moves `revision` on. */
    void readTrack (int32_t trackCode, PublishedList& list, std::atomic<int32_t>& revision);

    MusicalGuideHost& host;

    /** Serialises attaching, rebuilds and the destructor (never taken on the audio thread). */
    std::mutex rebuildLock;
    /** Null until attached; guarded by rebuildLock. */
    MusicalDocument* document = nullptr;

    PublishedList chords;
    PublishedList sections;
    std::atomic<int32_t> chordRevision{0};
    std::atomic<int32_t> sectionRevision{0};
    std::atomic<bool> attached{false};

    MusicalGuide (const MusicalGuide&) = delete;
    MusicalGuide& operator= (const MusicalGuide&) = delete;
};

//==============================================================================
/**
    The audio thread's side of the guide: which chord and section it last told the engine of.
    Each block while the host plays it looks the play position up again when the list was rebuilt
    or the position left the remembered entry, and tells the engine when the entry that holds the
    position starts elsewhere (or one of the two is empty); when the host stops it tells the
    engine 0, 0, 0 for both, once. Nothing happens while the guide holds no entry.

    Audio thread only; never allocates, locks or waits.
*/
class MusicalGuideFollower
{
public:
    /** One block: `position` is the play position in quarter notes. */
    void follow (const MusicalGuide& guide, double position, bool playing,
                 OndrelEngine::OEPub& engine) noexcept;

    /** The quarter notes from `position` to `next`'s start, cut to an integer and held to the
        32-bit range; 0 when there is no next entry. */
    static int32_t distanceTo (const GuideEntry& next, double position) noexcept;

private:
    struct Track
    {
        GuideEntry remembered;
        int32_t revisionSeen = 0;
    };

    /** Looks the position up again when the list was rebuilt or the position left the
        remembered entry; true when the entry found starts elsewhere than the remembered one (or
        exactly one of them is empty), which it then remembers with `found`. */
    static bool moved (Track& track, const MusicalGuide& guide, int32_t revision, double position,
                       GuidePosition (MusicalGuide::*lookUp) (double) const noexcept,
                       GuidePosition& found) noexcept;

    Track chord;
    Track section;
};
