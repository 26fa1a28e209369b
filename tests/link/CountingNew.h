#pragma once

// Counts the heap allocations made between Start and Stop on any thread, through a
// replacement of the global operator new in this test program.
namespace CountingNew {

void Start();
// Returns the number of allocations since Start.
long Stop();

} // namespace CountingNew
