/*
 * Sets up the demonstration printer: its identity, tax rates, header and footer lines and three
 * articles. The fiscal-memory number is also appended as a record, so Memory starts with that one
 * entry. Memory was already built from SerialNumber, which is declared before it.
 */
#include "sim/PrinterState.h"

namespace sim {

namespace {

// The day the demonstration printer's fiscal-memory number was written.
std::tm IbfmWrittenOn() {
    std::tm when{};
    when.tm_year = 124;
    when.tm_mon = 0;
    when.tm_mday = 15;
    when.tm_hour = 10;
    return when;
}

} // namespace

PrinterState::PrinterState() {
    Pib = "100234567";
    Ibfm = std::string(IbfmPrefix) + "001234";
    Memory.Append(FiscalMemory::IbfmRecord, IbfmWrittenOn(), Ibfm);
    Rates = {"20.00", "10.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"};
    Lines = {"DEMO PRODAVNICA",
             "BULEVAR OSLOBODJENJA 12",
             "NOVI SAD",
             "PIB 100234567",
             "",
             "",
             "HVALA NA POSETI",
             "",
             "",
             ""};
    Articles = {{1, {TaxGroupLetters[0], "45.00", "Hleb", 0}},
                {2, {TaxGroupLetters[1], "99.90", "Mleko 1l", 0}},
                {17, {TaxGroupLetters[2], "120.00", "Novine", 0}}};
}

} // namespace sim
