#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class QPrinter;

namespace ui {

struct Review;

// A box that shows how far long work has come and lets the clerk cancel it; it closes when it
// is destroyed.
class ProgressBox {
public:
    virtual ~ProgressBox() = default;
    // Shows `done` of `total` steps as a bar, its percentage and the time left (a moving bar
    // while `total` is 0 and not known yet). False once the clerk cancelled.
    virtual bool update(std::size_t done, std::size_t total) = 0;
    // Takes the cancel button away, for work that can no longer be called back.
    virtual void forbidCancel() {}
};

// The two limits of a period as the clerk types them, DD/MM/AAAA; empty for an open side.
struct PeriodTexts {
    std::string from;
    std::string to;
    bool operator==(const PeriodTexts&) const = default;
};

// Every box the program shows goes through this service; tests install a recording double.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Modal message box titled with the application title, one OK button.
    virtual void message(const std::string& text) = 0;
    // "Delete record?" style confirmation with OK and Cancel; true for OK.
    virtual bool confirm(const std::string& text) = 0;
    // The application's error box: application title, stop icon, OK; `text` already carries the
    // full stop rule (see errorBoxText).
    virtual void error(const std::string& text) = 0;
    // The box of a failure while the window is created, titled "Application Error".
    virtual void applicationError(const std::string& text) = 0;

    // The file dialog for a file to write: proposes `proposedPath`, offers files of `filter`
    // ("PDF (*.pdf)") and asks before a file is replaced. Empty when the clerk cancels; a service
    // that cannot ask answers so.
    virtual std::optional<std::string> saveFileName(const std::string& title,
                                                    const std::string& proposedPath,
                                                    const std::string& filter);
    // The platform's print dialog over `printer`; true when the clerk chose to print, false when
    // cancelled or when there is nobody to ask.
    virtual bool choosePrinter(QPrinter& printer);
    // A progress box titled `title`, with a cancel button; one that cannot show itself never
    // cancels.
    virtual std::unique_ptr<ProgressBox> progressBox(const std::string& title);
    // Asks for the period a report is limited to, the boxes holding `proposed`. Empty when the
    // clerk cancels; a service that cannot ask answers so.
    virtual std::optional<PeriodTexts> choosePeriod(const std::string& title,
                                                    const PeriodTexts& proposed);
    // A list to look over before work is done, with the button `review.accept` and "Cancelar";
    // true when the clerk chose to go on. A service that cannot ask answers false.
    virtual bool review(const Review& review);

    // The service in use: the Qt boxes unless a test installed another.
    static Dialogs& current();
    // Makes `dialogs` the service in use; nullptr puts the Qt boxes back.
    static void install(Dialogs* dialogs);
};

// What a progress box says of `done` of `total` steps after `elapsed`: the percentage and, once
// the work has run a second, the time left at the pace so far ("45% concluído, faltam cerca de
// 1 min 20 s").
std::string progressText(std::size_t done, std::size_t total, std::chrono::milliseconds elapsed);

// The message with a full stop added unless it is empty or its last character is ".", " " or
// "!" or sorts before ".".
std::string errorBoxText(const std::string& message);

}  // namespace ui
