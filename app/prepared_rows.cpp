/*
 * Keeps a calculation's pending rows consistent until they are saved. prepare() sets up the rows,
 * finish() takes a snapshot of what a step read and wrote, and the watches on the three views call
 * check(), which compares the snapshots with the present values and drops what differs. Entries of
 * runs_ match parts_.steps by index. The flags prepared_, saving_ and checking_ decide whether
 * check() acts, so the order in which they change matters throughout.
 */
#include "app/prepared_rows.h"

namespace {

std::vector<const data::Field*> allFieldsOf(const data::Table& view) {
    std::vector<const data::Field*> fields;
    for (const auto& field : view.fields()) fields.push_back(field.get());
    return fields;
}

// A null field gives a default-constructed value, strings stay text and every other kind is read
// as a double, so snapshots can be compared with ==.
engine::Value valueOf(const data::Field& field) {
    if (field.isNull()) return {};
    if (field.kind() == data::FieldKind::String) return field.AsString();
    return field.AsFloat();
}

// Goes by what the value holds, not by the field's kind; a value holding neither text nor number
// clears the field.
void write(data::Field& field, const engine::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        field.setAsString(*text);
    else if (const auto* number = std::get_if<double>(&value))
        field.setAsFloat(*number);
    else
        field.clear();
}

}  // namespace

PreparedRows::Figure PreparedRows::figure(const data::Field& field) {
    // Keeps the field's address and reads it at each call, so the field must outlive the figure.
    return [target = &field] { return valueOf(*target); };
}

PreparedRows::Figure PreparedRows::figure(ui::EditBox* const& box) {
    // Captures the address of the pointer variable, not the box, so a figure may be made while the
    // pointer is still null; until it is set, it reads as empty text.
    return [member = &box] { return engine::Value{*member ? (*member)->Text() : std::string()}; };
}

// runs_ takes its size from parts_, not from the moved-from argument; this relies on parts_ being
// declared before runs_.
PreparedRows::PreparedRows(Parts parts)
    : parts_(std::move(parts)),
      runs_(parts_.steps.size()),
      movementSource_(&parts_.movement),
      productSource_(&parts_.product),
      stockSource_(&parts_.stock) {
    movementWatch_.setDataSource(&movementSource_);
    productWatch_.setDataSource(&productSource_);
    stockWatch_.setDataSource(&stockSource_);
}

void PreparedRows::prepare() {
    const bool again = prepared_;
    // While this is false check() returns at once, so the changes made below cannot drop the
    // calculation half way. If one of them throws, nothing counts as prepared.
    prepared_ = false;
    // A new calculation's stock row is a new row of its own: a stored stock row is never written
    // over, and what another calculation left pending there is settled (and so dropped). A
    // calculation prepared again keeps its row, which its searches write afresh.
    data::Table& stock = parts_.stock;
    if (!again) {
        if (stock.state() != data::DataSetState::Insert || stock.modified()) stock.Insert();
        runs_.assign(parts_.steps.size(), Run{});
    }
    productRow_ = parts_.product.bookmark();
    holdProductChanges();
    parts_.movement.holdFromSettling(allFieldsOf(parts_.movement));
    stock.holdFromSettling(allFieldsOf(stock));
    prepared_ = true;
}

void PreparedRows::begin(std::size_t step) {
    // check() skips a step that is not done, so a step's own writes do not drop it while it runs.
    runs_.at(step).done = false;
}

void PreparedRows::finish(std::size_t step) {
    if (!prepared_) return;
    Run& run = runs_.at(step);
    run.figures = figuresNow(step);
    // Without this a step run twice would store its product values twice.
    run.productChanges.clear();
    for (data::Field* field : parts_.steps[step].productResults)
        run.productChanges.emplace_back(field, valueOf(*field));
    // Set last: if a reading above throws, the step keeps the false that begin() gave it.
    run.done = true;
    holdProductChanges();
}

bool PreparedRows::done(std::size_t step) const {
    return prepared_ && runs_.at(step).done;
}

std::vector<engine::Value> PreparedRows::figuresNow(std::size_t step) const {
    std::vector<engine::Value> values;
    for (const Figure& figure : parts_.steps[step].figures) values.push_back(figure());
    return values;
}

void PreparedRows::drop() noexcept {
    // Cleared first, so the field changes below, which reach check() through the watches, find
    // nothing to do.
    prepared_ = false;
    runs_.assign(parts_.steps.size(), Run{});
    for (stock::Run* search : parts_.searches) search->stop();
    const auto empty = [](data::Table& view, const std::vector<data::Field*>& fields) {
        // A view in Browse has no pending row, and clearing there would aim at a stored one.
        if (!view.active() || view.state() == data::DataSetState::Browse) return;
        for (data::Field* field : fields) field->clear();
    };
    try {
        // The clerk's typed fields are the clerk's again: settling may store them.
        if (parts_.movement.active()) parts_.movement.holdFromSettling({});
        for (const Step& step : parts_.steps) empty(parts_.movement, step.results);
        std::vector<data::Field*> stockFields;
        for (const auto& field : parts_.stock.fields()) stockFields.push_back(field.get());
        empty(parts_.stock, stockFields);
    } catch (...) {
        // A view closing with the window: nothing is left to empty.
    }
}

void PreparedRows::dropFrom(std::size_t step) noexcept {
    // The first step owns the stock row and the searches, so losing it means losing the whole
    // calculation.
    if (step == 0) {
        drop();
        return;
    }
    // With three steps and step = 1, runs 1 and 2 are reset while run 0 and prepared_ stay.
    for (std::size_t later = step; later < runs_.size(); ++later) runs_[later] = Run{};
    try {
        data::Table& movement = parts_.movement;
        if (!movement.active() || movement.state() == data::DataSetState::Browse) return;
        for (std::size_t later = step; later < parts_.steps.size(); ++later)
            for (data::Field* field : parts_.steps[later].results) field->clear();
    } catch (...) {
        // A view closing with the window: nothing is left to empty.
    }
}

void PreparedRows::check() noexcept {
    // checking_ stops re-entry: dropping clears fields, which signals the watches again.
    if (!prepared_ || saving_ || checking_) return;
    checking_ = true;
    const bool stillPrepared = parts_.product.bookmark() == productRow_ &&
                               parts_.stock.state() == data::DataSetState::Insert &&
                               parts_.movement.state() == data::DataSetState::Insert;
    if (!stillPrepared) {
        drop();
    } else {
        // Goes upwards and stops at the first difference, as dropFrom() takes the later steps
        // along. If a quantity read by step 1 goes from 10 to 12, step 0 still matches and steps 1
        // and later are dropped.
        for (std::size_t step = 0; step < runs_.size(); ++step) {
            if (!runs_[step].done) continue;
            bool same = false;
            try {
                same = figuresNow(step) == runs_[step].figures;
            } catch (...) {
                // A figure that no longer reads is a changed one.
            }
            if (!same) {
                dropFrom(step);
                break;
            }
        }
    }
    checking_ = false;
}

void PreparedRows::keepProductChanges() {
    // The bookmark test keeps one product's values out of another product's row.
    if (!prepared_ || saving_ || parts_.product.bookmark() != productRow_) return;
    parts_.product.Edit();
    writeProductChanges();
    holdProductChanges();
}

void PreparedRows::writeProductChanges() {
    // Runs are written in step order, so where two steps wrote the same field the later value
    // wins.
    for (const Run& run : runs_)
        for (const auto& [field, value] : run.productChanges) write(*field, value);
}

void PreparedRows::holdProductChanges() {
    std::vector<const data::Field*> fields;
    // Takes the fields of every step, run or not, so a field is held before its step writes it.
    for (const Step& step : parts_.steps)
        fields.insert(fields.end(), step.productResults.begin(), step.productResults.end());
    parts_.product.holdFromSettling(fields);
}

PreparedRows::Saving::Saving(PreparedRows& rows) : rows_(rows) {
    rows_.saving_ = true;
}

PreparedRows::Saving::~Saving() {
    // Must come before check(), which returns at once while saving_ is set. Declared ahead of the
    // unit of work, this object is destroyed after it and so checks the rows as that left them.
    rows_.saving_ = false;
    if (!stored_) rows_.check();
}

void PreparedRows::Saving::writeProductChanges() {
    rows_.writeProductChanges();
}

void PreparedRows::Saving::stored() {
    // Call this after the commit only: from here done() is false for every step and the destructor
    // no longer checks.
    stored_ = true;
    rows_.prepared_ = false;
    rows_.runs_.assign(rows_.parts_.steps.size(), Run{});
}
