#pragma once

// A folder of names that look like audio but are no files (a named pipe, a socket, a link to a
// device, a link that leads nowhere, a link loop) beside real sound files and a link to one: what
// every reader of a user's file must refuse without waiting, and what the indexing must pass over.

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <vector>

namespace svtest
{

class SpecialFileTree
{
public:
    /** One name a reader must refuse, and the reason it gives (the message of checkRegularFile()). */
    struct Special
    {
        juce::String name;
        juce::String reason;
    };

    /** Makes the tree in the folder (created when missing); isMade() tells whether all of it was. */
    explicit SpecialFileTree (const juce::File& folderToFill);

    /** Whether every file, link, pipe and socket could be made. */
    bool isMade() const noexcept { return made; }

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    /** The real sound files (half a second of a tone each), by name. */
    const juce::StringArray& getRealNames() const noexcept { return realNames; }

    /** A symbolic link to the first real file. */
    static juce::String getLinkToRealName() { return "kick link.wav"; }

    /** The pipe, the socket, the link to /dev/zero (endless when read), the broken link and the
        two links of a loop.
    */
    const std::vector<Special>& getSpecials() const noexcept { return specials; }

    /** Opens each pipe of the tree for writing without waiting and closes it again: a reader
        blocked opening one is let go (it reads an empty pipe). The watchdog's way out, so that a
        regression fails a test instead of hanging it.
    */
    void releaseBlockedReaders() const;

private:
    juce::File folder;
    juce::StringArray realNames;
    std::vector<Special> specials;
    bool made = false;
};

/** Runs the body on a thread of its own and waits for it up to the limit. When it has not ended
    by then, release() is called (say, SpecialFileTree::releaseBlockedReaders) and the thread is
    waited for without limit. Answers whether the body ended within the limit. Make the limit
    generous: it catches a body that waits for ever, not a slow one.
*/
bool endsWithin (std::chrono::milliseconds limit, const std::function<void()>& body,
                 const std::function<void()>& release);

} // namespace svtest
