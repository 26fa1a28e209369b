/*
 * Registers the SQL functions that the schema's steps and the merge call. uuid_of joins any list
 * of values into one string and passes it to DerivedUuid. this_laptop and this_host read the
 * Laptop given to AddRowFunctions, which reaches them through the function's user data.
 */
#include "journal/JournalSql.h"

#include "journal/Uuid.h"

namespace {

void UuidOf(sqlite3_context* context, int count, sqlite3_value** values) {
    std::string joined;
    for (int i = 0; i < count; ++i) {
        if (const auto* text = sqlite3_value_text(values[i]); text != nullptr)
            joined.append(reinterpret_cast<const char*>(text), sqlite3_value_bytes(values[i]));
        // Each value ends with a zero byte, so ('ab', 'c') and ('a', 'bc') join differently, and a
        // NULL still adds its terminator.
        joined += '\0';
    }
    const std::string uuid = DerivedUuid(joined);
    sqlite3_result_text(context, uuid.data(), static_cast<int>(uuid.size()), SQLITE_TRANSIENT);
}

void LaptopField(sqlite3_context* context, const std::string Laptop::*field) {
    const auto* laptop = static_cast<const Laptop*>(sqlite3_user_data(context));
    // The merge registers with a null laptop, so both functions give NULL there; a laptop whose Id
    // is empty gives NULL too.
    if (laptop == nullptr || laptop->Id.empty())
        sqlite3_result_null(context);
    else
        sqlite3_result_text(context, (laptop->*field).data(), static_cast<int>((laptop->*field).size()),
                            SQLITE_TRANSIENT);
}

} // namespace

void AddRowFunctions(sqlite3* db, const Laptop* laptop) {
    sqlite3_create_function(db, "uuid_of", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, UuidOf, nullptr,
                            nullptr);
    sqlite3_create_function(
        db, "this_laptop", 0, SQLITE_UTF8, const_cast<Laptop*>(laptop),
        [](sqlite3_context* context, int, sqlite3_value**) { LaptopField(context, &Laptop::Id); }, nullptr,
        nullptr);
    sqlite3_create_function(
        db, "this_host", 0, SQLITE_UTF8, const_cast<Laptop*>(laptop),
        [](sqlite3_context* context, int, sqlite3_value**) { LaptopField(context, &Laptop::Host); }, nullptr,
        nullptr);
}
