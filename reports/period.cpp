/*
 * Turns dates typed as text into calendar days and back, and puts a report's period into words.
 * readPeriod parses each limit given through requireDate, which turns parseDate's empty answer
 * into an ExportError quoting the text as typed, so a period reaches its caller only with real
 * days in order.
 */
#include "reports/period.h"

#include <cstdio>

#include "reports/export.h"

namespace reports {

namespace {

bool isLeapYear(int year) {
    // A century year is leap only when 400 divides it: 2000 has a 29 February, 1900 has none.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` indexes the table unchecked, so it must already be 1 to 12.
int daysIn(int month, int year) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads `minimum` to `maximum` digits at `at` into `value`; false when fewer are there.
bool readDigits(std::string_view text, std::size_t& at, std::size_t minimum, std::size_t maximum,
                int& value) {
    value = 0;
    std::size_t count = 0;
    // Stopping at `maximum` leaves a surplus digit unread: in "002/06/2004" the third digit meets
    // the separator test and fails there.
    while (at < text.size() && count < maximum && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++count;
    }
    return count >= minimum;
}

Date requireDate(const std::string& text, const char* side) {
    const std::optional<Date> date = parseDate(text);
    if (!date)
        throw ExportError("Data " + std::string(side) + " inválida: \"" + text +
                          "\"; escreva DD/MM/AAAA, como 02/06/2004");
    return *date;
}

}  // namespace

std::optional<Date> parseDate(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    Date date;
    std::size_t at = 0;
    const auto separator = [&] { return at < text.size() && text[at++] == '/'; };
    // Each step moves `at` on for the next, so their order is the format; the last test refuses
    // text left over after the year.
    if (!readDigits(text, at, 1, 2, date.day) || !separator() ||
        !readDigits(text, at, 1, 2, date.month) || !separator() ||
        !readDigits(text, at, 4, 4, date.year) || at != text.size())
        return std::nullopt;
    // The month's range is tested before daysIn uses it.
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 ||
        date.day > daysIn(date.month, date.year))
        return std::nullopt;
    return date;
}

std::string dateText(const Date& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.day, date.month, date.year);
    return text;
}

Period readPeriod(const std::string& from, const std::string& to) {
    Period period;
    if (!from.empty()) period.from = requireDate(from, "inicial");
    if (!to.empty()) period.to = requireDate(to, "final");
    // Equal limits pass and make a period of one day.
    if (period.from && period.to && *period.to < *period.from)
        throw ExportError("O período termina (" + dateText(*period.to) + ") antes de começar (" +
                          dateText(*period.from) + ")");
    return period;
}

std::string periodText(const Period& period) {
    if (period.from && period.to)
        return "Período: " + dateText(*period.from) + " a " + dateText(*period.to);
    if (period.from) return "Período: a partir de " + dateText(*period.from);
    if (period.to) return "Período: até " + dateText(*period.to);
    return "";
}

std::string undatedRowsText(std::size_t rows) {
    return std::to_string(rows) + (rows == 1 ? " linha" : " linhas") +
           " com \"Data\" que não é uma data (DD/MM/AAAA) " + (rows == 1 ? "ficou" : "ficaram") +
           " fora do período.";
}

}  // namespace reports
