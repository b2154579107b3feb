/*
 * Gives poll() the time still left on each turn and goes round again only on EINTR, whatever else
 * comes.
 */
#include "link/DescriptorWait.h"

#include "link/Deadline.h"

#include <cerrno>
#include <poll.h>

int WaitForDescriptor(int desc, short events, const TDeadline& deadline) {
    for (;;) {
        pollfd entry{desc, events, 0};
        const int ready = ::poll(&entry, 1, deadline.RemainingMs());
        if (ready >= 0 || errno != EINTR)
            return ready;
    }
}
