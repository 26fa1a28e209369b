#include "journal/JournalText.h"

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string OutcomeText(const Intervention& row) {
    return row.Completed ? row.Outcome : NoOutcome;
}

std::string JournalCsv(const std::vector<Intervention>& rows) {
    std::string csv =
        "id,time_utc,time_local,user,version,port,ibfm,pib,firmware,action,before,after,completed,"
        "outcome,file_path,file_size,file_sha256\r\n";
    for (const Intervention& row : rows) {
        const std::string fields[] = {std::to_string(row.Id),
                                      row.TimeUtc,
                                      row.TimeLocal,
                                      row.User,
                                      row.Version,
                                      row.Port,
                                      row.Ibfm,
                                      row.Pib,
                                      row.Firmware,
                                      row.Action,
                                      row.Before,
                                      row.After,
                                      row.Completed ? "1" : "0",
                                      row.Outcome,
                                      row.FilePath,
                                      row.FileSize >= 0 ? std::to_string(row.FileSize) : std::string(),
                                      row.FileSha256};
        bool first = true;
        for (const std::string& field : fields) {
            if (!first)
                csv += ',';
            first = false;
            csv += CsvField(field);
        }
        csv += "\r\n";
    }
    return csv;
}

std::string JournalListing(const std::vector<Intervention>& rows) {
    std::string text;
    for (const Intervention& row : rows) {
        text +=
            row.TimeLocal + "  " + (row.Ibfm.empty() ? "unknown" : row.Ibfm) + "  " + row.Action + "  " +
            (row.Completed ? (row.Outcome == "0" ? "ok" : "failed: " + row.Outcome) : "started, no outcome") +
            "\n";
        text += "    user " + row.User + ", port " + (row.Port.empty() ? "-" : row.Port) + ", version " +
                row.Version + ", tax number " + (row.Pib.empty() ? "unknown" : row.Pib) + ", firmware " +
                (row.Firmware.empty() ? "unknown" : row.Firmware) + "\n";
        if (!row.Before.empty())
            text += "    before: " + row.Before + "\n";
        if (!row.After.empty())
            text += "    after: " + row.After + "\n";
        if (!row.FilePath.empty())
            text += "    file: " + row.FilePath + " (" + std::to_string(row.FileSize) + " bytes, sha256 " +
                    row.FileSha256 + ")\n";
    }
    return text;
}
