#pragma once
// The fiscal memory as a text file: one line per 64-byte block, in address order,
//
//   AAAAA : <the printer's reply to the read of that block, as received>
//
// with AAAAA the block's address as five uppercase hexadecimal digits. A failed read leaves
// the data part empty; every block is read whatever happens to the others.

#include <string>
#include <string_view>
#include <vector>

class FPCommand00;

constexpr int FiscalMemoryBlockSize = 64;
constexpr int FiscalMemoryBlocks = 0x20000 / FiscalMemoryBlockSize;

// The address of block k as the printer's read command and the dump line give it.
std::string FiscalMemoryBlockAddress(int block);

// Reads every block with command 116 through the record, one exchange each.
std::vector<std::string> ReadFiscalMemoryLines(FPCommand00& record);

// "AG" + the six digits, made safe for a file name, + "_FMDump.txt".
std::string FiscalMemoryDumpName(std::string_view ibfm);
