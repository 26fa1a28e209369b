/*
 * Turns the record's rows and notes into text for people and spreadsheets. Every text first passes
 * AsUtf8, which keeps well-formed UTF-8 and reads anything else as Windows-1251. OneLine then
 * escapes control characters for a terminal, and CsvField quotes a value and guards it as a
 * spreadsheet cell. JournalCsv and JournalListing both group the notes by their row's id once,
 * through ByRow, then take each row's list with NotesOf.
 */
#include "journal/JournalText.h"

#include "base/Cp1251.h"

#include <cstdio>
#include <map>

namespace {

// The length of the well-formed UTF-8 sequence at the start of text (RFC 3629: no overlong
// form, no surrogate, nothing above U+10FFFF); 0 when there is none.
size_t SequenceLength(std::string_view text) {
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    // Only the second byte's range depends on the lead byte. After E0 it must be A0..BF so that no
    // three-byte form is overlong, after ED it must be 80..9F to keep out surrogates, after F0 it
    // must be 90..BF, and after F4 it must be 80..8F to stay at or below U+10FFFF.
    unsigned char low = 0x80, high = 0xBF; // the bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is not well-formed, so one truncated character
    // makes the whole text count as Windows-1251.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        const size_t length = SequenceLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

// What a technician reads where nothing is known.
std::string Known(const std::string& text, const char* unknown) {
    return text.empty() ? std::string(unknown) : OneLine(text);
}

} // namespace

std::string AsUtf8(std::string_view text) {
    // The choice is made by form alone: Windows-1251 bytes that happen to make valid UTF-8 stay as
    // they are.
    return IsUtf8(text) ? std::string(text) : Cp1251ToUtf8(text);
}

std::string OneLine(std::string_view text) {
    const std::string utf8 = AsUtf8(text);
    std::string out;
    out.reserve(utf8.size());
    char escaped[8];
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        // For example, a tab (0x09) becomes \x09 and DEL becomes \x7F. Bytes from 0x80 up that are
        // not a C1 pair are copied, so Cyrillic letters pass unchanged.
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // A C1 control, which some terminals obey as ESC and a letter.
            std::snprintf(escaped, sizeof escaped, "\\u00%02X", next);
            out += escaped;
            ++i;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string CsvField(const std::string& raw) {
    std::string text = AsUtf8(raw);
    // For example, =SUM(A1) is written as '=SUM(A1). The text =a,b gets its apostrophe first and
    // is then quoted, giving "'=a,b".
    if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos)
        text.insert(0, 1, '\'');
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside the field is doubled, so a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string OutcomeText(const Intervention& row) {
    if (!row.Completed)
        return NoOutcome;
    // The outcome "0" of a completed row reads as OutcomeOk; any other outcome is shown as stored.
    return row.Outcome == "0" ? OutcomeOk : row.Outcome;
}

std::string TechnicianText(const std::string& name, const std::string& licence) {
    if (licence.empty())
        return name;
    // For example, name Ana with licence 7 gives "Ana (licenca 7)", and licence 7 alone gives
    // "(licenca 7)".
    return (name.empty() ? "" : name + " ") + "(licenca " + licence + ")";
}

std::string NoteText(const InterventionNote& note) {
    // The first 16 bytes of the local time, or all of it when it is shorter.
    std::string text = note.TimeLocal.substr(0, 16);
    if (!note.Text.empty())
        text += ": " + note.Text;
    if (!note.SealsRemoved.empty())
        text += "; skinute plombe: " + note.SealsRemoved;
    if (!note.SealsPlaced.empty())
        text += "; postavljene plombe: " + note.SealsPlaced;
    if (const std::string who = TechnicianText(note.Technician, note.Licence); !who.empty())
        text += " [" + who + "]";
    return text;
}

namespace {

// The notes by their rows, each row's in the order written.
std::map<long long, std::vector<const InterventionNote*>> ByRow(const std::vector<InterventionNote>& notes) {
    // The pointers point into notes, so the map is usable only while that vector lives unchanged.
    // Each row's list keeps the notes in the vector's order.
    std::map<long long, std::vector<const InterventionNote*>> of;
    for (const InterventionNote& note : notes)
        of[note.Intervention].push_back(&note);
    return of;
}

const std::vector<const InterventionNote*>&
NotesOf(const std::map<long long, std::vector<const InterventionNote*>>& notes, long long id) {
    // A row with no notes gets this shared empty list, so the caller's loop runs zero times and no
    // map entry is made.
    static const std::vector<const InterventionNote*> none;
    const auto found = notes.find(id);
    return found != notes.end() ? found->second : none;
}

} // namespace

std::string JournalCsv(const std::vector<Intervention>& rows, const std::vector<InterventionNote>& notes) {
    std::string csv =
        "\xEF\xBB\xBF"
        "id,time_utc,time_local,user,version,port,ibfm,pib,firmware,action,before,after,completed,"
        "outcome,file_path,file_size,file_sha256,technician,licence,serial,notes,uuid,laptop,laptop_host\r\n";
    const auto noteIndex = ByRow(notes);
    for (const Intervention& row : rows) {
        std::string noted;
        for (const InterventionNote* note : NotesOf(noteIndex, row.Id))
            noted += (noted.empty() ? "" : "\n") + NoteText(*note);
        // The fields follow the header's column order. An uncompleted row gets an empty outcome,
        // and a negative FileSize gives an empty field.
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
                                      row.Completed ? OutcomeText(row) : std::string(),
                                      row.FilePath,
                                      row.FileSize >= 0 ? std::to_string(row.FileSize) : std::string(),
                                      row.FileSha256,
                                      row.Technician,
                                      row.Licence,
                                      row.Serial,
                                      noted,
                                      row.Uuid,
                                      row.Laptop,
                                      row.LaptopHost};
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

std::string JournalListing(const std::vector<Intervention>& rows,
                           const std::vector<InterventionNote>& notes) {
    std::string text;
    const auto noteIndex = ByRow(notes);
    for (const Intervention& row : rows) {
        // Unlike OutcomeText, a failure here is prefixed with "failed: " and escaped, and an
        // uncompleted row reads "started, no outcome".
        const std::string outcome = row.Completed
                                        ? (row.Outcome == "0" ? OutcomeOk : "failed: " + OneLine(row.Outcome))
                                        : "started, no outcome";
        // Each text taken from a row goes through OneLine, directly or through Known, so no
        // control character from a row reaches the terminal.
        text += OneLine(row.TimeLocal) + "  " + Known(row.Ibfm, "unknown") + "  " + OneLine(row.Action) +
                "  " + outcome + "\n";
        text += "    user " + OneLine(row.User) + ", port " + Known(row.Port, "-") + ", version " +
                OneLine(row.Version) + ", tax number " + Known(row.Pib, "unknown") + ", firmware " +
                Known(row.Firmware, "unknown") + ", serial " + Known(row.Serial, "unknown") + "\n";
        if (!row.Technician.empty() || !row.Licence.empty())
            text += "    technician " + Known(row.Technician, "-") + ", licence " + Known(row.Licence, "-") +
                    "\n";
        if (!row.Laptop.empty())
            text += "    laptop " + OneLine(LaptopText(row.Laptop, row.LaptopHost)) + "\n";
        if (!row.Before.empty())
            text += "    before: " + OneLine(row.Before) + "\n";
        if (!row.After.empty())
            text += "    after: " + OneLine(row.After) + "\n";
        if (!row.FilePath.empty())
            text += "    file: " + OneLine(row.FilePath) + " (" + std::to_string(row.FileSize) +
                    " bytes, sha256 " + OneLine(row.FileSha256) + ")\n";
        // NoteText builds the note from unescaped text and seals, so OneLine escapes the whole
        // result.
        for (const InterventionNote* note : NotesOf(noteIndex, row.Id))
            text += "    note " + OneLine(NoteText(*note)) + "\n";
    }
    return text;
}
