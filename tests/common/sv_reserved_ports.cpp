/*
 * Binds each socket to a port the system picks and keeps it open until destruction, which is what
 * holds the port. The first failure ends the loop, so there may be fewer ports than asked for.
 */
#include "sv_reserved_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace svtest
{
ReservedLoopbackPorts::ReservedLoopbackPorts (int count)
{
    for (int i = 0; i < count; ++i)
    {
        const auto fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            break;

        const int yes = 1;
        ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // Port 0 lets the system choose; getsockname below then reads back the number it chose.
        address.sin_port = 0;
        socklen_t length = sizeof (address);

        if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 ||
            ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        {
            ::close (fd);
            break;
        }

        // Both lists grow together, only after bind and getsockname succeeded, so every listed
        // port has its open socket.
        sockets.add (fd);
        ports.add (ntohs (address.sin_port));
    }
}

ReservedLoopbackPorts::~ReservedLoopbackPorts()
{
    for (auto fd : sockets)
        ::close (fd);
}

juce::String ReservedLoopbackPorts::toText() const
{
    juce::StringArray texts;

    for (auto port : ports)
        texts.add (juce::String (port));

    return texts.joinIntoString (",");
}
} // namespace svtest
