#include "service/FiscalMemoryDump.h"

#include "base/TextFile.h"
#include "commands/P00_fp.h"
#include "link/P00_fpcommand.h"

#include <cstdio>

std::string FiscalMemoryBlockAddress(int block) {
    char address[16];
    std::snprintf(address, sizeof address, "%05X", block * FiscalMemoryBlockSize);
    return address;
}

std::vector<std::string> ReadFiscalMemoryLines(FPCommand00& record) {
    std::vector<std::string> lines;
    lines.reserve(FiscalMemoryBlocks);
    const std::string count = "," + std::to_string(FiscalMemoryBlockSize);
    for (int block = 0; block < FiscalMemoryBlocks; ++block) {
        const std::string address = FiscalMemoryBlockAddress(block);
        record.SendCommand(116, address + count);
        // The result is deliberately not looked at: a block that could not be read keeps its
        // address with no data, and the reads go on.
        lines.push_back(address + " : " + record.ReplyData());
    }
    return lines;
}

std::string FiscalMemoryDumpName(std::string_view ibfm) {
    return "AG" + SafeFileNamePart(IbfmDigits(ibfm)) + "_FMDump.txt";
}
