#pragma once
// Keeps freed heap memory in the process between commands.
//
// A load or save of a large collection allocates and frees a few hundred
// MiB; by default glibc hands freed memory back to the system after each
// command and maps large blocks afresh, so the next command pays the first
// touch of every page again. Called once at start-up, before any thread
// starts: the process then keeps what it has freed, up to a bound, for the
// next command. Freed memory holds no plaintext longer than elsewhere: what
// held plaintext is wiped where it is released.

namespace lib {

void retain_freed_memory();

}  // namespace lib
