/*
 * Lists every result code the link can end an exchange with, each paired with the template the
 * link itself returns through FpResultTemplate, so each entry's text is the link's own. The
 * function-local static array is built once, on the first call, and the returned span refers to it
 * for the rest of the program.
 */
#include "protocol/Results.h"

#include "link/P00_fpcommand.h"

std::span<const ResultInfo> AllResults() {
    // A new result code has to be added here by hand; only its text comes from the link.
    static const ResultInfo results[] = {
        {FpResult::CommandOutOfRange, FpResultTemplate(FpResult::CommandOutOfRange)},
        {FpResult::DataTooLong, FpResultTemplate(FpResult::DataTooLong)},
        {FpResult::NoAnswer, FpResultTemplate(FpResult::NoAnswer)},
        {FpResult::TooManyNaks, FpResultTemplate(FpResult::TooManyNaks)},
        {FpResult::NoLength, FpResultTemplate(FpResult::NoLength)},
        {FpResult::BadLength, FpResultTemplate(FpResult::BadLength)},
        {FpResult::ReplyIncomplete, FpResultTemplate(FpResult::ReplyIncomplete)},
        {FpResult::Inconsistent, FpResultTemplate(FpResult::Inconsistent)},
        {FpResult::DisplayNotConnected, FpResultTemplate(FpResult::DisplayNotConnected)},
        {FpResult::NoJournalPaper, FpResultTemplate(FpResult::NoJournalPaper)},
        {FpResult::NoReceiptPaper, FpResultTemplate(FpResult::NoReceiptPaper)},
        {FpResult::GeneralError, FpResultTemplate(FpResult::GeneralError)},
    };
    return results;
}
