// The old program's tables read record by record: what paradox::Table reads, block by block along
// the chain, is what pxlib's own lookup of each record reads, in any order of reading and
// whatever the order of the blocks in the file.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "data/data_fixtures.h"
#include "import/paradox_table.h"
#include "paradox_files.h"

namespace {

namespace fs = std::filesystem;
using paradox_test::OldTable;
using paradox_test::OldValue;
using paradox_test::TableBytes;

// One record as read: its fields' values, or nothing when it cannot be read.
using ReadRecord = std::optional<std::vector<OldValue>>;

// Numbers compare by their bits, so that a NaN read by both is the same.
bool sameValue(const OldValue& first, const OldValue& second) {
    const auto* firstNumber = std::get_if<double>(&first);
    const auto* secondNumber = std::get_if<double>(&second);
    // Two numbers differing only in the sign of zero therefore count as different.
    if (firstNumber && secondNumber)
        return std::memcmp(firstNumber, secondNumber, sizeof(double)) == 0;
    // Reached when at least one side is text or empty. Variants holding different alternatives are
    // unequal, so an empty field never matches an empty string or a zero.
    return first == second;
}

std::string describe(const ReadRecord& record) {
    if (!record) return "(ilegível)";
    std::string text;
    for (const OldValue& value : *record) {
        // Text is quoted so that an empty string, '', can be told from an empty field, shown as a
        // dash. Numbers get six decimals, so two that differ only beyond them print alike.
        if (const auto* bytes = std::get_if<std::string>(&value))
            text += "'" + *bytes + "' ";
        else if (const auto* number = std::get_if<double>(&value))
            text += std::to_string(*number) + " ";
        else
            text += "- ";
    }
    return text;
}

// Record `index` as pxlib's own record lookup reads it.
ReadRecord pxlibRecord(pxdoc_t* document, int index) {
    std::vector<char> bytes(static_cast<std::size_t>(PX_get_recordsize(document)));
    if (!PX_get_record(document, index, bytes.data())) return std::nullopt;
    std::vector<OldValue> values;
    // Fields lie one after another without padding, so `at` must advance by each field's length,
    // whether or not a value was found.
    char* at = bytes.data();
    const pxfield_t* fields = PX_get_fields(document);
    for (int field = 0; field < PX_get_num_fields(document); ++field) {
        if (fields[field].px_ftype == pxfAlpha) {
            char* text = nullptr;
            // Anything but a positive result with a text becomes an empty value, the same form
            // importedRecord gives a field without text.
            if (PX_get_data_alpha(document, at, fields[field].px_flen, &text) > 0 && text)
                values.emplace_back(std::string(text));
            else
                values.emplace_back();
            // The text was allocated through the document, so it goes back through the document's
            // own free function.
            if (text) document->free(document, text);
        } else {
            double number = 0;
            const int found = PX_get_data_double(document, at, fields[field].px_flen, &number);
            values.emplace_back(found > 0 ? OldValue(number) : OldValue());
        }
        at += fields[field].px_flen;
    }
    return values;
}

// Record `index` as the import reads it.
ReadRecord importedRecord(paradox::Table& table, std::size_t index) {
    try {
        // Selects the record that the text and number calls below take their values from. Only an
        // ImportError counts as unreadable; any other exception escapes and fails the test.
        table.read(index);
    } catch (const paradox::ImportError&) {
        return std::nullopt;
    }
    std::vector<OldValue> values;
    for (std::size_t field = 0; field < table.fields().size(); ++field) {
        if (table.fields()[field].type == paradox::FieldType::Alpha) {
            const std::optional<std::string> text = table.text(field);
            values.push_back(text ? OldValue(*text) : OldValue());
        } else {
            const std::optional<double> number = table.number(field);
            values.push_back(number ? OldValue(*number) : OldValue());
        }
    }
    return values;
}

TEST(ParadoxRecords, ReadBlockByBlockAreThoseOfPxlibsOwnLookup) {
    // Stock rows in three blocks and part of a fourth: 54 bytes a record.
    constexpr int kRecordSize = 10 + 20 + 3 * 8;
    const struct {
        const char* what;
        std::function<void(TableBytes&, int perBlock)> spoil;
    } cases[] = {
        {"blocks in the file's order", nullptr},
        {"blocks chained out of the file's order",
         [](TableBytes& file, int) {
             // The chain becomes 1, 3, 2, 4, with both directions set for each block. Block 1
             // stays first and block 4 last, so the header needs no change.
             file.link(1, 3, 0);
             file.link(3, 2, 1);
             file.link(2, 4, 3);
             file.link(4, 0, 2);
         }},
    };
    for (const auto& layout : cases) {
        SCOPED_TRACE(layout.what);
        data_test::TemporaryDirectory directory;
        OldTable stock = paradox_test::oldProgramTables(1252)[3];
        const fs::path path = fs::path(directory.path()) / stock.fileName;
        int perBlock = 0;
        {
            // Written once without records, only to learn the block size from the header.
            paradox_test::writeTable(directory.path(), stock, 1252);
            // Each block starts with 6 bytes: next block, previous block and the record extent,
            // two bytes each. A 2048-byte block would hold 2042 / 54 = 37 records.
            perBlock = static_cast<int>((TableBytes(path).blockSize() - 6) / kRecordSize);
        }
        // At 37 a block this makes 111 + 18 = 129 rows. The fourth block must exist, since the
        // second layout links it.
        for (int number = 0; number < 3 * perBlock + perBlock / 2; ++number) {
            std::vector<OldValue>& record = stock.addRecord();
            record[1] = "Row " + std::to_string(number);
            record[2] = static_cast<double>(number);
            // Rows 0, 3, 6 and so on leave the unit cost empty, so empty numbers are compared too.
            if (number % 3) record[3] = number * 0.01;
        }
        paradox_test::writeTable(directory.path(), stock, 1252);
        if (layout.spoil) {
            // Closed at the end of this scope, before either reader opens the file.
            TableBytes file(path);
            layout.spoil(file, perBlock);
        }

        paradox::Table table(path.string(), stock.fileName);
        std::FILE* stream = std::fopen(path.c_str(), "rb");
        pxdoc_t* document = PX_new();
        ASSERT_GE(PX_open_fp(document, stream), 0);
        const auto records = static_cast<int>(table.recordCount());
        // Equal counts make every index below valid for both readers.
        ASSERT_EQ(records, PX_get_num_records(document));
        // Every record in order, then a few going back and jumping ahead.
        std::vector<int> order;
        for (int index = 0; index < records; ++index) order.push_back(index);
        // At 37 a block the jumps are 128, 0, 38, 1, 128, 36, 37: the last two step across a block
        // boundary.
        for (int index : {records - 1, 0, perBlock + 1, 1, records - 1, perBlock - 1, perBlock})
            order.push_back(index);
        int unreadable = 0;
        for (const int index : order) {
            const ReadRecord expected = pxlibRecord(document, index);
            const ReadRecord read = importedRecord(table, static_cast<std::size_t>(index));
            unreadable += expected ? 0 : 1;
            // Presence is compared first, so `read` is dereferenced only when it holds a record.
            // Both sides carry one value per field, which this form of std::equal relies on.
            const bool same = expected.has_value() == read.has_value() &&
                              (!expected || std::equal(expected->begin(), expected->end(),
                                                       read->begin(), sameValue));
            EXPECT_TRUE(same) << "record " << index << ": pxlib " << describe(expected)
                              << ", import " << describe(read);
        }
        // Two unreadable records count as the same above, so without this check a file neither
        // reader could read would pass.
        EXPECT_EQ(unreadable, 0);
        PX_close(document);
        PX_delete(document);
        // The stream was opened here and is closed only after the document reading from it is
        // gone.
        std::fclose(stream);
    }
}

}  // namespace
