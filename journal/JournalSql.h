#pragma once

// What the record's files share of their SQL: the statements, the printer's key, and the
// functions the schema's steps and the merge call.

#include "journal/Laptop.h"

#include <sqlite3.h>
#include <string>

// A printer's key: its number without the letters (of either script), spaces and dashes before
// it, so that "АГ001234", "AG001234" and "001234" name one printer. The index of step 2 and the
// queries say it in the same words, as SQLite uses an index on an expression only for that
// expression.
#define PRINTER_KEY(text)                                                                                    \
    "ltrim(" text ", ' -ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"                                \
    "ЀЁЂЃЄЅІЇЈЉЊЋЌЍЎЏАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"       \
    "абвгдежзийклмнопрстуфхцчшщъыьэюяѐёђѓєѕіїјљњћќѝўџ')"

// The ids of rows written before rows had ids, made of values that never change once written
// (by uuid_of): the same in every copy of one file, whichever program gives them.
#define INTERVENTION_UUID "uuid_of('intervention', id, run, time_utc, action)"
#define NOTE_UUID "uuid_of('note', id, intervention, time_utc, text)"
#define SERIAL_UUID "uuid_of('serial', printer, serial, time_local)"

// uuid_of(values...): DerivedUuid of the values (a NULL as nothing), each ended by a zero byte;
// this_laptop() and this_host(): the laptop given, NULL when its id is not known. The laptop
// outlives the connection.
void AddRowFunctions(sqlite3* db, const Laptop* laptop);

// A statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return ok_; }
    void Text(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // An empty text is stored as NULL: not known.
    void TextOrNull(int index, const std::string& text) {
        if (text.empty())
            sqlite3_bind_null(stmt_, index);
        else
            Text(index, text);
    }
    void Integer(int index, long long value) { sqlite3_bind_int64(stmt_, index, value); }
    int Step() { return sqlite3_step(stmt_); }
    void Reset() { sqlite3_reset(stmt_); }
    std::string Column(int index) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        return text == nullptr ? std::string() : std::string(text, sqlite3_column_bytes(stmt_, index));
    }
    bool IsNull(int index) { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }
    long long ColumnInteger(int index) { return sqlite3_column_int64(stmt_, index); }
    // A column of another statement's row as it is: its type, and a text's bytes unchanged.
    void Value(int index, Statement& from, int column) {
        sqlite3_bind_value(stmt_, index, sqlite3_column_value(from.stmt_, column));
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};

// The disk's sync for one transaction: FULL while it lives, when asked, then NORMAL again.
class Durable {
public:
    Durable(sqlite3* db, bool full) : db_(full ? db : nullptr) {
        if (db_ != nullptr)
            sqlite3_exec(db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    }
    ~Durable() {
        if (db_ != nullptr)
            sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    }
    Durable(const Durable&) = delete;
    Durable& operator=(const Durable&) = delete;

private:
    sqlite3* db_;
};
