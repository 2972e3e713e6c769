#include "sv_parent_process.h"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/prctl.h>

namespace sv
{

bool endWithParentProcess (int pipeFromParent)
{
    // SIGKILL, not SIGTERM: the toolkit in the child may catch or block a polite signal, and
    // there is nothing in it to shut down in order.
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);

    if (pipeFromParent < 0)
        return true;

    // The parent may have ended between starting this process and the call above, and then the
    // signal never comes. A pipe whose every writer has gone reports a hang-up, even while
    // unread commands are still in it.
    pollfd watched{pipeFromParent, 0, 0};
    int ready = 0;

    do
        ready = ::poll (&watched, 1, 0);
    while (ready < 0 && errno == EINTR);

    return !(ready > 0 && (watched.revents & (POLLHUP | POLLNVAL)) != 0);
}

} // namespace sv
