#pragma once

// A period of a report: its rows limited to the days between two dates by their "Data", the
// date a clerk typed as text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace reports {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const Date&) const = default;
};

// The day a text names as clerks type it, DD/MM/AAAA: one or two digits of the day and of the
// month, four of the year, "/" between them and blanks around. Empty for any other text and for
// a day the calendar does not have (31/04/2004, 29/02/2003).
std::optional<Date> parseDate(std::string_view text);

// "02/06/2004".
std::string dateText(const Date& date);

// The days from `from` to `to`, both included; a missing limit leaves that side open.
struct Period {
    std::optional<Date> from;
    std::optional<Date> to;

    // False for the whole file: no limit on either side.
    bool limited() const { return from.has_value() || to.has_value(); }
    bool contains(const Date& date) const {
        return (!from || *from <= date) && (!to || date <= *to);
    }
};

// The period of two limits as typed, an empty text for an open side. Throws ExportError naming
// a text that is no date, or a period that ends before it begins.
Period readPeriod(const std::string& from, const std::string& to);

// What a heading says of the period: "Período: 01/06/2004 a 30/06/2004", "Período: a partir de
// 01/06/2004", "Período: até 30/06/2004"; empty for the whole file.
std::string periodText(const Period& period);

// What a report says of the rows a period left out because their "Data" is no date: "3 linhas
// com "Data" que não é uma data (DD/MM/AAAA) ficaram fora do período."
std::string undatedRowsText(std::size_t rows);

}  // namespace reports
