#pragma once

// Clears the request to end so that the next test can open windows again, and lets Qt run event
// loops again after the one it asked to end. Call it outside any event loop.
void ResetApplicationForTests();
