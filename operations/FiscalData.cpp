#include "operations/FiscalData.h"

#include "base/DateTime.h"
#include "base/Exception.h"
#include "base/TextFile.h"
#include "operations/PrinterCommands.h"
#include "protocol/Commands.h"
#include "protocol/Replies.h"
#include "protocol/Requests.h"

std::string FiscalDataFileName(const std::string& ibfmDigits, const std::string& pib) {
    return "AG" + SafeFileNamePart(ibfmDigits) + "_" + SafeFileNamePart(pib) + ".txt";
}

// The queries catch their own failures and give neutral values; GetFirmware passes its failure
// on. The direct exchanges are not looked at: a failed one leaves its field empty. A printer
// lost at any step ends the reading there: a file of empty fields would pass for the printer's
// data, and every step left would wait out the same failure.
FiscalData ReadFiscalData(PrinterCommands& printer) {
    FPCommand00& record = printer.Record();
    // After each step, whether it raised its failure or kept it to itself.
    const auto stopIfLost = [&record] {
        if (IsPrinterLost(record))
            throw Exception(LostPrinterText(record));
    };
    FiscalData data;
    std::string digits, pib;
    std::vector<std::string>& lines = data.Lines;
    try {
        digits = IbfmDigits(printer.GetIbfm());
        stopIfLost();
        pib = printer.GetPib();
        stopIfLost();
        lines = {"IBFM\t" + digits, "PIB\t" + pib};
        lines.push_back("FW\t" + printer.GetFirmware());
        lines.push_back("Datum\t" + FormatDateTime("yyyy-mm-dd hh:mm:ss", printer.GetDateTime()));
        stopIfLost();
        record.SendCommand(Cmd::TaxGroups, "");
        stopIfLost();
        lines.push_back("PG\t" + std::string(DecodeTaxMask(record.ReplyDataView())));
        lines.push_back("Br.Art\t" + std::to_string(printer.GetArticleCount()));
        stopIfLost();
        record.SendCommand(Cmd::DailyReportsMade, "");
        stopIfLost();
        lines.push_back("Br. DI\t" + std::string(DecodeDailyReportCount(record.ReplyDataView())));
        record.SendCommand(Cmd::DailyReportsLeft, "");
        stopIfLost();
        lines.push_back("Jos DI\t" + std::string(DecodeDailyReportCount(record.ReplyDataView())));
        const std::string separator(32, '=');
        lines.push_back(separator);
        for (int k = 0; k < HeaderLineCount; ++k) {
            record.SendCommand(Cmd::HeaderLine, Request::HeaderLineRead(k));
            stopIfLost();
            lines.emplace_back(DecodeHeaderLine(record.ReplyDataView()));
        }
        lines.push_back(separator);
    } catch (const Exception&) {
        if (!IsPrinterLost(record))
            throw;
        // A query that lost the printer has asked the run to end; its last word says the same.
        data.Lost = "Stampac je prestao da odgovara (komanda " + std::to_string(record.Command()) +
                    ").\nFile nije upisan.\n\n" + LostPrinterText(record);
        printer.Host().RestateEnd(data.Lost);
        lines.clear();
        return data;
    }
    data.FileName = FiscalDataFileName(digits, pib);
    return data;
}
