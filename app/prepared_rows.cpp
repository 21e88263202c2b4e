#include "app/prepared_rows.h"

namespace {

std::vector<const data::Field*> allFieldsOf(const data::Table& view) {
    std::vector<const data::Field*> fields;
    for (const auto& field : view.fields()) fields.push_back(field.get());
    return fields;
}

}  // namespace

PreparedRows::PreparedRows(Parts parts)
    : parts_(std::move(parts)),
      movementSource_(&parts_.movement),
      productSource_(&parts_.product),
      stockSource_(&parts_.stock) {
    movementWatch_.setDataSource(&movementSource_);
    productWatch_.setDataSource(&productSource_);
    stockWatch_.setDataSource(&stockSource_);
}

void PreparedRows::prepare() {
    const bool again = prepared_;
    prepared_ = false;
    // A new calculation's stock row is a new row of its own: a stored stock row is never written
    // over, and what another calculation left pending there is settled (and so dropped). A
    // calculation prepared again keeps its row, which its searches write afresh.
    data::Table& stock = parts_.stock;
    if (!again && (stock.state() != data::DataSetState::Insert || stock.modified())) stock.Insert();
    productRow_ = parts_.product.bookmark();
    productChanges_.clear();
    std::vector<const data::Field*> productFields;
    for (data::Field* field : parts_.productChanges) {
        productFields.push_back(field);
        Written written{field, std::nullopt, {}, field->isNull()};
        if (field->kind() == data::FieldKind::String)
            written.text = field->AsString();
        else
            written.number = field->AsFloat();
        productChanges_.push_back(written);
    }
    parts_.product.holdFromSettling(productFields);
    parts_.movement.holdFromSettling(allFieldsOf(parts_.movement));
    stock.holdFromSettling(allFieldsOf(stock));
    prepared_ = true;
}

void PreparedRows::drop() noexcept {
    prepared_ = false;
    for (stock::Run* search : parts_.searches) search->stop();
    const auto empty = [](data::Table& view, const std::vector<data::Field*>& fields) {
        if (!view.active() || view.state() == data::DataSetState::Browse) return;
        for (data::Field* field : fields) field->clear();
    };
    try {
        // The clerk's typed fields are the clerk's again: settling may store them.
        if (parts_.movement.active()) parts_.movement.holdFromSettling({});
        empty(parts_.movement, parts_.computed);
        std::vector<data::Field*> stockFields;
        for (const auto& field : parts_.stock.fields()) stockFields.push_back(field.get());
        empty(parts_.stock, stockFields);
    } catch (...) {
        // A view closing with the window: nothing is left to empty.
    }
}

void PreparedRows::check() noexcept {
    if (!prepared_ || saving_) return;
    const bool stillPrepared = parts_.product.bookmark() == productRow_ &&
                               parts_.stock.state() == data::DataSetState::Insert &&
                               parts_.movement.state() == data::DataSetState::Insert;
    if (!stillPrepared) drop();
}

void PreparedRows::Watch::dataChanged(const data::Field* field) {
    if (!field) owner_.check();
}

PreparedRows::Saving::Saving(PreparedRows& rows) : rows_(rows) {
    rows_.saving_ = true;
}

PreparedRows::Saving::~Saving() {
    rows_.saving_ = false;
    if (!stored_) rows_.check();
}

void PreparedRows::Saving::writeProductChanges() {
    for (const Written& written : rows_.productChanges_) {
        if (written.empty)
            written.field->clear();
        else if (written.number)
            written.field->setAsFloat(*written.number);
        else
            written.field->setAsString(written.text);
    }
}

void PreparedRows::Saving::stored() {
    stored_ = true;
    rows_.prepared_ = false;
}
