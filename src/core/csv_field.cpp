/*
 * Writes single CSV fields and reads whole CSV texts back into records. The parser walks the text
 * once with a single index: the outer loop takes a record per turn, the inner one a field per
 * turn, and a line counter runs along for the error positions.
 */
#include "core/csv_field.h"

namespace orvane {

void AppendCsvField(std::string_view text, std::string& out) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    // Doubling the inner quotes lets the parser tell them from the closing one: a"b is written as
    // "a""b".
    out.push_back('"');
    for (const char c : text) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

} // namespace orvane

namespace orvane {

// On failure `records` keeps the records completed before the bad one; `error` is written only
// then.
bool ParseCsv(std::string_view text, std::vector<CsvRecord>& records, CsvError& error) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    records.clear();
    std::size_t i = 0;
    int line = 1;
    const auto fail = [&](int at, int column, const char* what) {
        error = {at, column, what};
        return false;
    };
    while (i < text.size()) {
        // An empty line holds no record.
        if (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            i += text[i] == '\r' ? 2 : 1;
            ++line;
            continue;
        }
        CsvRecord record;
        record.line = line;
        // A comma leads to another turn even at the end of the text, so "a," gives two fields, the
        // second empty.
        for (;;) {
            const int column = static_cast<int>(record.fields.size()) + 1;
            std::string field;
            if (i < text.size() && text[i] == '"') {
                // The field may span lines, so an unclosed quote is reported at the line where it
                // opened.
                const int opened = line;
                ++i;
                for (;;) {
                    if (i >= text.size())
                        return fail(opened, column, "the quoted field is not closed");
                    if (text[i] == '"') {
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field.push_back('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (text[i] == '\n')
                        ++line;
                    field.push_back(text[i++]);
                }
                // After the closing quote only a comma, a line end or the end of the text may
                // follow; a lone CR counts as a line end only as the very last byte.
                if (i < text.size() && text[i] != ',' && text[i] != '\n' &&
                    !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') &&
                    !(text[i] == '\r' && i + 1 == text.size()))
                    return fail(line, column, "text follows the closing quote");
            } else {
                // A CR elsewhere inside an unquoted field is kept as data.
                while (i < text.size() && text[i] != ',' && text[i] != '\n' &&
                       !(text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n'))) {
                    if (text[i] == '"')
                        return fail(line, column, "a quote inside an unquoted field");
                    field.push_back(text[i++]);
                }
            }
            record.fields.push_back(std::move(field));
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            // The end of the record: a line end or the end of the text.
            if (i < text.size() && text[i] == '\r')
                ++i;
            if (i < text.size() && text[i] == '\n') {
                ++i;
                ++line;
            }
            break;
        }
        records.push_back(std::move(record));
    }
    return true;
}

} // namespace orvane
