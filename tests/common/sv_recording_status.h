#pragma once

// A status reporter for the services below the user interface: it records what they show and
// report, so their tests need no status strip (and no display).

#include <foundation/sv_status_reporter.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace svtest
{

/**
    Records the items made on it and the errors reported to it. Every call may come from any
    thread, as with the real reporter; the readers may be called from any thread too.
*/
class RecordingStatus : public SvStatusReporter
{
public:
    /** One item: its latest text and progress, and whether it shows. */
    class Item : public SvStatusReporter::Item
    {
    public:
        explicit Item (RecordingStatus& ownerToUse) : owner (ownerToUse) {}

        /** Leaves the reporter's list: items go before their reporter. */
        ~Item() override { owner.forget (this); }

        void setText (const juce::String& newText) override
        {
            const std::lock_guard<std::mutex> guard (lock);

            // As on the strip: the text already shown, without a figure, changes nothing.
            if (newText == text && progress < 0.0)
                return;

            text = newText;
            progress = -1.0;
            visible = true;
        }

        void setTextAndProgress (const juce::String& newText, double fraction) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            text = newText;
            progress = fraction;
            visible = true;
        }

        void hide() override
        {
            const std::lock_guard<std::mutex> guard (lock);
            progress = -1.0;
            visible = false;
        }

        juce::String getText() const
        {
            const std::lock_guard<std::mutex> guard (lock);
            return text;
        }

        /** The fraction of the latest text with progress, or -1 when the item shows none. */
        double getProgress() const
        {
            const std::lock_guard<std::mutex> guard (lock);
            return progress;
        }

        bool isShowing() const
        {
            const std::lock_guard<std::mutex> guard (lock);
            return visible;
        }

    private:
        RecordingStatus& owner;
        mutable std::mutex lock;
        juce::String text;
        double progress = -1.0;
        bool visible = false;
    };

    //==============================================================================
    std::unique_ptr<SvStatusReporter::Item> createItem() override
    {
        auto item = std::make_unique<Item> (*this);
        const std::lock_guard<std::mutex> guard (lock);
        items.push_back (item.get());
        return item;
    }

    void reportError (const juce::String& title, const juce::String& details) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        errors.emplace_back (title, details);
    }

    //==============================================================================
    /** The items that exist, oldest first. They belong to their makers. */
    std::vector<Item*> getItems() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return items;
    }

    /** The errors reported so far as (title, details), oldest first. */
    std::vector<std::pair<juce::String, juce::String>> getErrors() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return errors;
    }

    /** How many reported errors carry this title. */
    int countErrors (const juce::String& title) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return (int)std::count_if (errors.begin(), errors.end(),
                                   [&title] (const auto& error) { return error.first == title; });
    }

    /** Forgets the errors reported so far. */
    void clearErrors()
    {
        const std::lock_guard<std::mutex> guard (lock);
        errors.clear();
    }

    /** The recording form of an item made by a RecordingStatus. */
    static const Item& recorded (const SvStatusReporter::Item& item)
    {
        return dynamic_cast<const Item&> (item);
    }

private:
    mutable std::mutex lock;
    std::vector<Item*> items;

    void forget (Item* item)
    {
        const std::lock_guard<std::mutex> guard (lock);
        items.erase (std::remove (items.begin(), items.end(), item), items.end());
    }
    std::vector<std::pair<juce::String, juce::String>> errors;
};

} // namespace svtest
