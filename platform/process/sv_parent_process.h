#pragma once

namespace sv
{

/**
    Makes this process end when the process that started it ends, however that one ends: an
    orderly quit, a crash or SIGKILL.

    For the embedded web browser's child (the copy of the program started with
    "--juce-gtkwebkitfork-child"): it only serves its parent's window and has nothing to save.
    Left without a parent it would never end by itself: its reader treats the end of its command
    pipe as "no data yet" and tries again at once, spinning a core for good.

    The kernel sends this process SIGKILL when the thread that started it ends (the parent's
    message thread, which lives as long as the parent). A parent that had already gone before
    this call is noticed from the command pipe: every writer of it has closed it.

    Call it first thing in the child, before any other thread exists.

    @param pipeFromParent  the descriptor the parent writes its commands to this process on; a
                           negative one skips that check
    @returns false when the parent has already gone: the caller should end at once
*/
bool endWithParentProcess (int pipeFromParent);

} // namespace sv
