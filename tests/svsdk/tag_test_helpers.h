#pragma once

// What the tag catalogue tests share: a scripted web service and small record builders.

#include <svsdk/sv_tag_manager.h>

#include "common/sv_test_support.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace svtagtest
{

/** A tag service that refuses the download, so a catalogue keeps the tags added by hand. */
struct RefusingTagService : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

/** A catalogue that works offline and holds only the tags a test adds to it. */
class HandMadeCatalogue
{
public:
    HandMadeCatalogue() : manager (service, juce::File(), [] (const juce::String&, const juce::Uuid&) {}) {}

    void add (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name)
    {
        svsdk::SvTag tag;
        tag.uuid = uuid;
        tag.parentId = parent;
        tag.name = name;
        manager.addTag (tag, false);
    }

    svsdk::TagManager* get() noexcept { return &manager; }

private:
    RefusingTagService service;
    svsdk::TagManager manager;
};

/** Short waits, so retries do not slow the tests down (their length is never asserted). */
inline svsdk::TagManager::DownloadTiming quickTiming()
{
    svsdk::TagManager::DownloadTiming timing;
    timing.servicePollMs = 2;
    timing.retryWaitStepMs = 2;
    return timing;
}

/**
    The web service's tag interface, answering from a script: each download takes the next
    answer (status and document text); once the script is used up it answers status 2.
*/
class ScriptedTagApi : public svsdk::TagManagerApiInterface
{
public:
    struct Answer
    {
        int status;
        juce::String document; ///< empty: no document handed back
    };

    explicit ScriptedTagApi (std::vector<Answer> script = {}, bool readyAtOnce = true)
        : ready (readyAtOnce), answers (script.begin(), script.end())
    {
    }

    bool isTagServiceReady() override
    {
        ++readyQuestions;
        return ready.load();
    }

    int downloadTags (std::unique_ptr<juce::XmlElement>& answer) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++downloads;

        if (answers.empty())
            return 2;

        const auto next = answers.front();
        answers.pop_front();

        if (next.document.isNotEmpty())
            answer = juce::parseXML (next.document);

        return next.status;
    }

    std::atomic<bool> ready;
    std::atomic<int> readyQuestions{0}, downloads{0};

private:
    std::mutex lock;
    std::deque<Answer> answers;
};

/** A record with the given fields; the colour is opaque white unless given. */
inline svsdk::SvTag makeTag (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name,
                             juce::Colour colour = juce::Colours::white)
{
    svsdk::SvTag tag;
    tag.uuid = uuid;
    tag.parentId = parent;
    tag.name = name;
    tag.colour = colour;
    return tag;
}

/** One "tag" element of the service's tag document. */
inline juce::String tagElement (const juce::Uuid& uuid, const juce::String& name, const juce::Uuid& parent)
{
    return "<tag><uuid>" + uuid.toDashedString() + "</uuid><name>" + name + "</name><parent><uuid>" +
           parent.toDashedString() + "</uuid></parent></tag>";
}

/** A tag document of that many tags named T0, T1 ... below the top root. */
inline juce::String documentOfTags (int count)
{
    juce::String text ("<tags>");

    for (int i = 0; i < count; ++i)
        text << "<tag><uuid>" << juce::Uuid().toDashedString() << "</uuid><name>T" << i << "</name></tag>";

    return text + "</tags>";
}

/** Counts the listener calls. */
struct CountingListener : public svsdk::TagManager::Listener
{
    void tagsChanged() override
    {
        ++calls;
        if (onCall)
            onCall();
    }

    std::atomic<int> calls{0};
    std::function<void()> onCall;
};

/** Waits until the download thread has ended, then delivers the update it posted. */
inline bool finishDownload (svsdk::TagManager& catalogue)
{
    const auto ended = svtest::pumpMessagesUntil ([&catalogue] { return !catalogue.isDownloading(); });
    svtest::deliverPendingMessages();
    return ended;
}

} // namespace svtagtest
