#include "data/unit_of_work.h"

#include <iostream>

namespace data {
namespace {

const char* const kStoredBefore =
    "A gravação que a perda da conexão com o servidor deixou em dúvida já estava gravada: nada "
    "foi gravado de novo.";

// Tells the clerk what became of a save in doubt.
void tellClerk(const char* notice) {
    if (UnitOfWork::noticeHandler)
        UnitOfWork::noticeHandler(notice);
    else
        std::cerr << notice << '\n';
}
const char* const kStoredNow =
    "A gravação que a perda da conexão com o servidor deixou em dúvida não tinha sido gravada: "
    "agora foi, uma vez só.";

}  // namespace

std::function<void(const std::string&)> UnitOfWork::noticeHandler;

UnitOfWork::UnitOfWork(std::initializer_list<Table*> views) : views_(views) {
    for (Table* view : views_) {
        if (!view->active())
            throw ViewError(view->name(), "Cannot perform this operation on a closed dataset");
        if (driver_ && view->driver() != driver_)
            throw ViewError(view->name(), "Unit of work over views of different databases");
        driver_ = view->driver();
    }
    if (!driver_) return;
    // Saving again what a lost connection left in doubt asks first, so that it is never stored
    // twice; while the server cannot say, the views keep the doubt.
    if (const std::optional<std::string> identity = saveInDoubt()) {
        if (driver_->workStored(*identity)) {
            // The views show the stored rows, and the save goes on from there as after its
            // commit: a view left on a stored row would have the next one typed over it.
            for (Table* view : views_) view->showSaveInDoubtStored();
            storedBefore_ = true;
            tellClerk(kStoredBefore);
            return;
        }
        retriesSaveInDoubt_ = true;
    }
    for (Table* view : views_) view->forgetSaveInDoubt();
    driver_->beginWork();
    open_ = true;
    for (Table* view : views_) view->markForUnit();
}

void UnitOfWork::commit() {
    if (!open_) return;
    try {
        driver_->commitWork();
    } catch (const engine::WorkInDoubt& doubt) {
        open_ = false;
        for (Table* view : views_) view->restoreUnitMarkInDoubt(doubt.identity());
        throw;
    } catch (...) {
        open_ = false;
        for (Table* view : views_) view->restoreUnitMark();
        throw;
    }
    open_ = false;
    for (Table* view : views_) view->forgetUnitMark();
    if (retriesSaveInDoubt_) tellClerk(kStoredNow);
}

UnitOfWork::~UnitOfWork() {
    rollBack();
}

void UnitOfWork::rollBack() noexcept {
    if (!open_) return;
    open_ = false;
    driver_->rollbackWork();
    for (Table* view : views_) view->restoreUnitMark();
}

std::optional<std::string> UnitOfWork::saveInDoubt() const {
    std::optional<std::string> identity;
    for (Table* view : views_) {
        const std::optional<std::string> held = view->saveInDoubt();
        if (!held || (identity && *identity != *held)) return std::nullopt;
        identity = held;
    }
    return identity;
}

}  // namespace data
