#include "data/unit_of_work.h"

namespace data {

UnitOfWork::UnitOfWork(std::initializer_list<Table*> views) : views_(views) {
    for (Table* view : views_) {
        if (!view->active())
            throw ViewError(view->name(), "Cannot perform this operation on a closed dataset");
        if (driver_ && view->driver() != driver_)
            throw ViewError(view->name(), "Unit of work over views of different databases");
        driver_ = view->driver();
    }
    if (!driver_) return;
    driver_->beginWork();
    open_ = true;
    for (Table* view : views_) view->markForUnit();
}

void UnitOfWork::commit() {
    if (!open_) return;
    try {
        driver_->commitWork();
    } catch (...) {
        open_ = false;
        for (Table* view : views_) view->restoreUnitMark();
        throw;
    }
    open_ = false;
    for (Table* view : views_) view->forgetUnitMark();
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

}  // namespace data
