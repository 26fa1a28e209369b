#pragma once
// The printer's fiscal data as a file of twenty lines, "name<TAB>value" and the ten header and
// footer lines between two rows of '=':
//
//   IBFM, PIB, FW, Datum, PG (enabled groups), Br.Art, Br. DI, Jos DI, ====, 10 lines, ====

#include <string>
#include <vector>

class PrinterCommands;

// The lines read, and the file's name; or, when the printer was lost at a step (it stopped
// answering, or its port failed), no lines and Lost, the text to show: which command, that no
// file was written, why. Queries that fail otherwise give their empty values and the reading
// goes on; the firmware's failure leaves as Exception, before anything is written.
struct FiscalData {
    std::vector<std::string> Lines;
    std::string FileName;
    std::string Lost;
};
FiscalData ReadFiscalData(PrinterCommands& printer);

// "AG" + the six fiscal-memory digits + "_" + the tax number, both made safe, + ".txt".
std::string FiscalDataFileName(const std::string& ibfmDigits, const std::string& pib);
