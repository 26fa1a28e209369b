/*
 * Reads the whole fiscal memory as dump lines and gives the dump its file name. ReadFiscalMemory
 * walks the blocks in address order, asking proceed before each one and sending one exchange per
 * block. DumpFiscalMemory runs that walk under the host's long work, with one progress step per
 * block. It then asks the printer for its fiscal-memory number only when no block was cancelled or
 * lost. FiscalMemoryLostText turns LostAtBlock and Failure into the message shown.
 */
#include "operations/FiscalMemoryDump.h"

#include "base/Exception.h"
#include "base/TextFile.h"
#include "link/CommandTable.h"
#include "operations/PrinterCommands.h"

#include <cstdio>

std::string FiscalMemoryBlockAddress(int block) {
    char address[16];
    // The address is block * 64 in five hex digits: block 64 gives 4096, "01000"; the last block,
    // 2047, gives "1FFC0".
    std::snprintf(address, sizeof address, "%05X", block * FiscalMemoryBlockSize);
    return address;
}

std::string FiscalMemoryBlockRequest(int block) {
    return FiscalMemoryBlockAddress(block) + "," + std::to_string(FiscalMemoryBlockSize);
}

FiscalMemoryRead ReadFiscalMemory(FPCommand00& record, const std::function<bool(int block)>& proceed) {
    FiscalMemoryRead read;
    read.Lines.reserve(FiscalMemoryBlocks);
    for (int block = 0; block < FiscalMemoryBlocks; ++block) {
        if (!proceed(block)) {
            read.Cancelled = true;
            break;
        }
        const std::string address = FiscalMemoryBlockAddress(block);
        try {
            record.SendCommand(Cmd::ReadFiscalMemory, FiscalMemoryBlockRequest(block));
        } catch (const Exception& e) {
            // The port failed (the adapter pulled out, say): the printer is as gone as when it
            // stops answering.
            read.LostAtBlock = block;
            read.Failure = e.Message();
            break;
        }
        // This is tested before the refusal count, so a lost printer ends the reads instead of
        // adding one more empty line.
        if (IsLinkLostResult(record.ResultCode())) {
            read.LostAtBlock = block;
            read.Failure = record.ErrorText();
            break;
        }
        // A block the printer refused keeps its address with no data, and the reads go on.
        if (record.ResultCode() != FpResult::Ok)
            ++read.UnreadBlocks;
        read.Lines.push_back(address + " : " + record.ReplyData());
    }
    // A stopped or lost read returns no lines, so the caller never has part of the memory to
    // write.
    if (read.Cancelled || read.LostAtBlock >= 0)
        read.Lines.clear();
    return read;
}

std::string FiscalMemoryDumpName(std::string_view ibfm) {
    return "AG" + SafeFileNamePart(IbfmDigits(ibfm)) + "_FMDump.txt";
}

FiscalMemoryDump DumpFiscalMemory(PrinterCommands& printer) {
    FiscalMemoryDump dump;
    {
        // The braces end the work before the number is read, and WorkScope also ends it if the
        // reads leave by an exception.
        WorkScope work(printer.Host(), "Citanje fiskalne memorije", FiscalMemoryBlocks);
        // Only the FiscalMemoryRead part of dump is assigned; FileName stays empty until set
        // below.
        static_cast<FiscalMemoryRead&>(dump) = ReadFiscalMemory(printer.Record(), [&printer](int block) {
            // The text counts from 1 while done counts from 0: block 0 shows "Blok 1 od 2048
            // (adresa 00000)".
            return printer.Host().Step("Blok " + std::to_string(block + 1) + " od " +
                                           std::to_string(FiscalMemoryBlocks) + " (adresa " +
                                           FiscalMemoryBlockAddress(block) + ")",
                                       block);
        });
    }
    // Nothing is to be written unless every block was asked for.
    if (!dump.Cancelled && dump.LostAtBlock < 0)
        dump.FileName = FiscalMemoryDumpName(printer.GetIbfm());
    return dump;
}

std::string FiscalMemoryLostText(const FiscalMemoryRead& read) {
    // Needs LostAtBlock set; LostAtBlock 9 gives "kod bloka 10 od 2048 (adresa 00240)".
    return "Stampac je prestao da odgovara kod bloka " + std::to_string(read.LostAtBlock + 1) + " od " +
           std::to_string(FiscalMemoryBlocks) + " (adresa " + FiscalMemoryBlockAddress(read.LostAtBlock) +
           ").\nFile nije upisan.\n\n" + read.Failure;
}
