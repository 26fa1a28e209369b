#pragma once

#include <span>

// The result codes an exchange can end with and the message of each, as a printf template (see
// FpResultTemplate). The texts stay with the link, which writes every failure's message; this
// is the list of them for whatever must know them all (the dissector's tables).
struct ResultInfo {
    int Code;
    const char* Template;
};
std::span<const ResultInfo> AllResults();
