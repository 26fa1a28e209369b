#pragma once

#include "sim/PrinterModel.h"

#include <ctime>
#include <gtest/gtest.h>

namespace simtest {

inline std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    when.tm_isdst = -1;
    return std::mktime(&when);
}

// A model of the demonstration printer whose host clock stands still unless a test moves it.
class ModelTest : public ::testing::Test {
protected:
    std::time_t hostNow = LocalTime(2026, 3, 14, 9, 5, 0);
    sim::PrinterModel model{[this] { return hostNow; }};
    sim::PrinterState& state = model.State();

    sim::Reply Run(int command, std::string_view data = "") { return model.Execute(command, data); }
    // Runs a command that must succeed and gives its reply data.
    std::string Ok(int command, std::string_view data = "") {
        const sim::Reply reply = Run(command, data);
        EXPECT_FALSE(reply.Status.Test(sim::status::GeneralError)) << command << " " << data;
        return reply.Data;
    }
    // Runs a command that must be refused, and checks that nothing changed.
    void Refused(int command, std::string_view data = "") {
        const sim::PrinterState before = state;
        const sim::Reply reply = Run(command, data);
        EXPECT_TRUE(reply.Status.Test(sim::status::GeneralError)) << command << " " << data;
        EXPECT_EQ(reply.Data, "");
        EXPECT_TRUE(state == before) << "state changed by refused " << command << " " << data;
    }
};

} // namespace simtest
