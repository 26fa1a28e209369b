/*
 * Splits the printer's replies into comma-separated fields and maps each command's reply onto
 * named fields. Every decoder goes through ReplyFieldOf, so a short or empty reply gives empty
 * views rather than an error. The string_views returned point into the caller's reply and are
 * valid only while that buffer lives; IbfmDigits, FirmwareText and DecodeDateTime build their own
 * copies.
 */
#include "protocol/Replies.h"

#include <cstdio>

namespace {

// Twenty fields at most, so index 19 takes the rest of the reply, commas and all.
constexpr int FieldCount = 20;

} // namespace

std::string_view ReplyFieldOf(std::string_view reply, int index) {
    if (index < 0 || index >= FieldCount)
        return {};
    // Skips the earlier fields by dropping everything up to and including each comma: "A,B,C" with
    // index 2 drops "A," then "B,", leaving "C". Running out of commas first means the field is
    // absent, so it comes back empty.
    for (int field = 0; field < index; ++field) {
        const size_t comma = reply.find(',');
        if (comma == std::string_view::npos)
            return {};
        reply.remove_prefix(comma + 1);
    }
    // Any field but the last stops at the next comma, or at the end when none follows, because
    // find gives npos and substr then takes everything.
    const std::string_view field = index == FieldCount - 1 ? reply : reply.substr(0, reply.find(','));
    // A zero byte inside the field cuts it there, so padding after a NUL never shows up in a
    // field.
    return field.substr(0, field.find('\0'));
}

std::string DiagnosticReply::FirmwareText() const {
    std::string text(Firmware);
    text += ',';
    text.append(Check);
    return text;
}

DiagnosticReply DecodeDiagnostic(std::string_view reply) {
    // Field 3 is skipped: fields 0, 1, 2 and 4 become Firmware, Check, Serial and Ibfm.
    return {ReplyFieldOf(reply, 0), ReplyFieldOf(reply, 1), ReplyFieldOf(reply, 2), ReplyFieldOf(reply, 4)};
}

std::string IbfmDigits(std::string_view ibfm) {
    // Drops two bytes and takes at most six more: a 10-byte value gives its characters 2 to 7, a
    // 5-byte one its last 3, and fewer than 3 bytes give an empty string.
    return ibfm.size() < 3 ? std::string() : std::string(ibfm.substr(2, 6));
}

std::string_view DecodeTaxMask(std::string_view reply) {
    return ReplyFieldOf(reply, 1);
}

bool TaxGroupEnabled(std::string_view mask, int group) {
    // A negative group or one past the mask's end counts as disabled, and only the character '1'
    // enables.
    return group >= 0 && static_cast<size_t>(group) < mask.size() && mask[static_cast<size_t>(group)] == '1';
}

std::string_view DecodeTaxRate(std::string_view reply, int group) {
    // Group k's rate sits in field k, so groups 0 to 8 map to fields 0 to 8.
    return ReplyFieldOf(reply, group);
}

std::string_view DecodeTaxNumber(std::string_view reply) {
    // A field shorter than nine bytes is returned whole.
    return ReplyFieldOf(reply, 0).substr(0, 9);
}

std::string_view DecodeDailyReportCount(std::string_view reply) {
    return ReplyFieldOf(reply, 0);
}

std::optional<TDateTime> DecodeDateTime(std::string_view reply) {
    // Copied up to the first zero byte so that sscanf gets a terminated string.
    const std::string text(reply.substr(0, reply.find('\0')));
    int day, month, year, hour, minute, second;
    // All six numbers must parse: "05-03-24 10:15:00" gives day 5, month 3, year 24.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &day, &month, &year, &hour, &minute, &second) != 6)
        return std::nullopt;
    TDateTime date = 0, time = 0;
    // Year 24 becomes 2024; if either encoding fails the result is nothing rather than a partial
    // value.
    if (!TryEncodeDate(year + 2000, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time))
        return std::nullopt;
    return date + time;
}

ReceiptStatusReply DecodeReceiptStatus(std::string_view reply) {
    return {ReplyFieldOf(reply, 0), ReplyFieldOf(reply, 1), ReplyFieldOf(reply, 2), ReplyFieldOf(reply, 3)};
}

std::string_view DecodeReceiptPaid(std::string_view reply) {
    return ReplyFieldOf(reply, 0);
}

std::string_view DecodeArticleCount(std::string_view reply) {
    // The count is field 2 of the "I" reply, not field 0.
    return ReplyFieldOf(reply, 2);
}

ArticleReply DecodeArticle(std::string_view reply) {
    return {ReplyFieldOf(reply, 0),
            ReplyFieldOf(reply, 1),
            {ReplyFieldOf(reply, 2), ReplyFieldOf(reply, 3), ReplyFieldOf(reply, 4), ReplyFieldOf(reply, 5)}};
}

std::string_view DecodeHeaderLine(std::string_view reply) {
    // Header lines and memory blocks pass through whole, zero bytes and commas included, unlike
    // the field decoders.
    return reply;
}

std::string_view DecodeFiscalMemoryBlock(std::string_view reply) {
    return reply;
}
