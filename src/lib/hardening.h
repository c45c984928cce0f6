#pragma once
// Settings of the process itself, made first thing at start-up.

namespace lib {

// Marks the process non-dumpable (no core file; other processes of the same
// user cannot attach to it or read its memory) and sets its core size limit
// to 0, since its memory holds the unlocked data key and record plaintext.
// Raises the open-descriptor limit to its hard maximum, so that the HTTP
// server can hold many idle connections until their time-out ends them.
// Best effort: a setting the system refuses is left as it was.
void harden_process();

}  // namespace lib
