#pragma once
// The fiscal memory as a text file: one line per 64-byte block, in address order,
//
//   AAAAA : <the printer's reply to the read of that block, as received>
//
// with AAAAA the block's address as five uppercase hexadecimal digits. A refused read leaves
// the data part empty and the reads go on; a printer that stops answering ends them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class FPCommand00;
class PrinterCommands;

constexpr int FiscalMemoryBlockSize = 64;
constexpr int FiscalMemoryBlocks = 0x20000 / FiscalMemoryBlockSize;

// The address of block k as the printer's read command and the dump line give it.
std::string FiscalMemoryBlockAddress(int block);
// The data of command 116 that reads block k: its address and the block's size ("01000,64").
std::string FiscalMemoryBlockRequest(int block);

// How a read of the whole memory ended.
struct FiscalMemoryRead {
    std::vector<std::string> Lines; // all of them, or none when the reads did not get through
    int UnreadBlocks = 0;           // refused reads, each an empty data part
    int LostAtBlock = -1;           // the block whose read found the printer gone
    std::string Failure;            // ErrorText of that read, or the port's error
    bool Cancelled = false;
};

// Reads every block with command 116 through the record, one exchange each. Before each read
// proceed(block) is asked; false stops the reads, as does the first read that finds the printer
// gone (results 3, 4, 5, 7, or a port error): what is left would take the full time-out each.
FiscalMemoryRead ReadFiscalMemory(FPCommand00& record, const std::function<bool(int block)>& proceed);

// "AG" + the six digits, made safe for a file name, + "_FMDump.txt".
std::string FiscalMemoryDumpName(std::string_view ibfm);

// The whole dump: the reads under the host's long work, then the file's name from the printer's
// fiscal-memory number (command 90), when every block was asked for. The caller writes Lines to
// FileName; when the reads were stopped or the printer lost, FileName stays empty.
struct FiscalMemoryDump : FiscalMemoryRead {
    std::string FileName;
};
FiscalMemoryDump DumpFiscalMemory(PrinterCommands& printer);

// What a dump that lost the printer says: the block, its address, that no file was written, why.
std::string FiscalMemoryLostText(const FiscalMemoryRead& read);
