/*
 * Writes one time-stamped line per failed exchange. The file is opened in append mode and closed
 * again for every line, so no handle stays open between exchanges.
 */
#include "link/P00_log.h"

#include "base/DateTime.h"
#include "link/P00_fpcommand.h"

#include <filesystem>
#include <system_error>

void Log::AppendLine(const std::string& line) {
    if (!Enabled())
        return;
    // Creates the folders of the file's path first; a failure here is ignored and then shows only
    // as an open that fails.
    const auto separator = FileName.find_last_of('/');
    if (separator != std::string::npos) {
        const std::string directory = FileName.substr(0, separator + 1);
        if (directory > " ") {
            std::error_code ignored;
            std::filesystem::create_directories(directory, ignored);
        }
    }
    file_ = std::fopen(FileName.c_str(), "a");
    if (!file_)
        return;
    std::fprintf(file_, "%s %s\n", FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()).c_str(), line.c_str());
    std::fclose(file_);
    file_ = nullptr;
}

void Log::ExchangeEnded(const FPCommand00& record, long long) {
    if (record.ResultCode() != FpResult::Ok && record.PortFailure().empty() && Enabled())
        AppendLine(record.LogLine());
}
