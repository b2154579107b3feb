#pragma once

class TDeadline;

// Waits for poll() `events` on a descriptor until the deadline, retrying
// interrupted waits. 1 ready, 0 timed out, -1 error (errno set).
int WaitForDescriptor(int desc, short events, const TDeadline& deadline);
