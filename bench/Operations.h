#pragma once
// The whole operations of the windows, as the command sequences they send: the same
// exchanges in the same order, driven by the same reply fields, without the windows.

#include "bench/Clients.h"

#include <string>

namespace bench {

// The fiscal-memory dump: command 116 for each 64-byte block.
void DumpFiscalMemory(LinkClient& client, int blocks);
// The article fill: the first enabled tax group, then count articles from first on.
void FillArticles(LinkClient& client, int first, int count);
// The article list: the walk from the first article to the last, then the IBFM for the name.
void ListArticles(LinkClient& client);
// Delete all: every article but the first deleted during the walk, the first turned into the
// placeholder.
void DeleteAllArticles(LinkClient& client);
// The fiscal-data save: identity, clock, groups, counters and the ten header and footer lines.
void SaveFiscalData(LinkClient& client);

} // namespace bench
