#pragma once

// The station's shared objects for the Python module (the settings object,
// the language tables, the command catalogue and the link manager): made by
// the first call, from any thread, and kept to the end of the process. The
// runtime's exit handler stops whatever links are left.
void EnsurePyStation();
