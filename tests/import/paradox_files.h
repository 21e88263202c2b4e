#pragma once

// Paradox tables made in the tests with pxlib's writing API, as the old program's engine made
// them: its four tables with their fields, any records, a code page, and a primary index beside a
// keyed table.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

extern "C" {
#include <paradox.h>
}

namespace paradox_test {

// A field of an old table: its name as the header stores it (bytes in the table's code page).
struct OldField {
    std::string name;
    char type;  // pxfAlpha, pxfNumber, pxfCurrency, pxfShort, ...
    int length;
};

// A value of an old record; text as bytes in the table's code page.
using OldValue = std::variant<std::monostate, std::string, double>;

struct OldTable {
    std::string fileName;  // "tabela.db"
    std::vector<OldField> fields;
    std::vector<std::vector<OldValue>> records;
    int primaryKeyFields = 0;  // the first fields; a keyed table has its .px beside it

    // The position of a field by its name as stored.
    std::size_t field(const std::string& name) const {
        for (std::size_t index = 0; index < fields.size(); ++index)
            if (fields[index].name == name) return index;
        throw std::logic_error("no old field " + name);
    }
    // Appends a record with every field empty and returns it for filling.
    std::vector<OldValue>& addRecord() {
        records.emplace_back(fields.size());
        return records.back();
    }
};

inline OldField alpha(std::string name, int length) {
    return {std::move(name), pxfAlpha, length};
}
inline OldField number(std::string name) {
    return {std::move(name), pxfNumber, 8};
}
inline OldField money(std::string name) {
    return {std::move(name), pxfCurrency, 8};
}

// "Endereço" and "Número" as a header in code page 850 or 1252 stores them.
inline std::string endereco(int codePage) {
    return codePage == 850 ? "Endere\x87o" : "Endere\xE7o";
}
inline std::string numero(int codePage) {
    return codePage == 850 ? "N\xA3mero" : "N\xFAmero";
}

// The old program's four tables with their fields as it declared them, and no record.
inline std::vector<OldTable> oldProgramTables(int codePage) {
    return {
        {"tabela.db",
         {alpha("Nome", 40), alpha(endereco(codePage), 40), number("CNPJ"), number("IE"),
          alpha("Produtos", 30), alpha("Codigo", 7), money("Valor"), money("C.U."), money("ICMS")},
         {}},
        {"tabela4.db",
         {alpha("Data", 10), number(numero(codePage)), number("Quantidade"), money("Valor"),
          money("C.U."), money("Total"), money("ICMS"), alpha("Produto", 15)},
         {}},
        {"tabela3.db",
         {alpha("Data", 10), alpha("Produto", 15), number("Quantidade"), money("C.U."),
          money("Total"), money("PV"), money("Receita"), money("PIS"), money("COFINS"),
          money("ICMS"), money("Impostos"), money("Lucro")},
         {}},
        {"tabela2.db",
         {alpha("Data", 10), alpha("Produto", 20), number("Quantidade"), money("C.U."),
          money("Total")},
         {}},
    };
}

// Adds one record to each of the old program's four tables (as oldProgramTables gives them):
// the supplier with its address, product name and code, and an acquisition, a sale and a stock
// row of `product`, texts as bytes in the tables' code page; the supplier's "IE" and "ICMS" empty.
inline void addOneRecordEach(std::vector<OldTable>& tables, const std::string& supplier,
                             const std::string& address, const std::string& products,
                             const std::string& code, const std::string& product) {
    tables[0].addRecord() = {supplier, address, 12345678000199.0, std::monostate{}, products,
                             code,     2.55,    1.0 / 3.0,        std::monostate{}};
    tables[1].addRecord() = {
        std::string("02/06/2004"), 4711.0, 10.0, 25.5, 2.1165, 21.165, 4.335, product};
    tables[2].addRecord() = {std::string("03/06/2004"),
                             product,
                             2.0,
                             2.1165,
                             4.233,
                             3.75,
                             7.5,
                             0.04875,
                             0.225,
                             1.275,
                             1.54875,
                             1.71825};
    tables[3].addRecord() = {std::string("03/06/2004"), product, 8.0, 2.1165, 16.932};
}

inline pxfield_t* fieldArray(const std::vector<OldField>& fields) {
    // pxlib keeps the array and frees it with the table.
    auto* array = static_cast<pxfield_t*>(std::calloc(fields.size(), sizeof(pxfield_t)));
    for (std::size_t index = 0; index < fields.size(); ++index) {
        array[index].px_fname = strdup(fields[index].name.c_str());
        array[index].px_ftype = fields[index].type;
        array[index].px_flen = fields[index].length;
    }
    return array;
}

// Writes `table` into `directory` with pxlib, its header stating `codePage`.
inline void writeTable(const std::filesystem::path& directory, const OldTable& table,
                       int codePage) {
    const std::string path = (directory / table.fileName).string();
    pxdoc_t* document = PX_new();
    const int type = table.primaryKeyFields ? pxfFileTypIndexDB : pxfFileTypNonIndexDB;
    if (PX_create_file(document, fieldArray(table.fields), static_cast<int>(table.fields.size()),
                       path.c_str(), type) < 0)
        throw std::runtime_error("pxlib cannot create " + path);
    PX_set_value(document, "codepage", static_cast<float>(codePage));
    if (table.primaryKeyFields)
        PX_set_value(document, "numprimkeys", static_cast<float>(table.primaryKeyFields));
    std::vector<char> record(static_cast<std::size_t>(PX_get_recordsize(document)));
    for (const std::vector<OldValue>& values : table.records) {
        std::fill(record.begin(), record.end(), '\0');
        char* at = record.data();
        for (std::size_t index = 0; index < table.fields.size(); ++index) {
            const int length = table.fields[index].length;
            if (const auto* text = std::get_if<std::string>(&values[index])) {
                std::string bytes = *text;
                PX_put_data_alpha(document, at, length, bytes.data());
            } else if (const auto* value = std::get_if<double>(&values[index])) {
                PX_put_data_double(document, at, length, *value);
            }
            at += length;
        }
        if (PX_put_record(document, record.data()) < 0)
            throw std::runtime_error("pxlib cannot write a record of " + path);
    }
    if (table.primaryKeyFields) {
        std::vector<OldField> indexFields(table.fields.begin(),
                                          table.fields.begin() + table.primaryKeyFields);
        for (const char* name : {"Block", "Count", "Unused"})
            indexFields.push_back({name, pxfShort, 2});
        const std::string indexPath =
            (directory / (table.fileName.substr(0, table.fileName.rfind('.')) + ".px")).string();
        pxdoc_t* index = PX_new();
        if (PX_create_file(index, fieldArray(indexFields), static_cast<int>(indexFields.size()),
                           indexPath.c_str(), pxfFileTypPrimIndex) < 0 ||
            PX_write_primary_index(document, index) < 0)
            throw std::runtime_error("pxlib cannot write the primary index " + indexPath);
        PX_close(index);
        PX_delete(index);
    }
    PX_close(document);
    PX_delete(document);
}

// The bytes of a table that writeTable wrote, changed in place as an old engine or a damage left
// them: the header's counts and the data blocks' headers (a block is counted from 1).
class TableBytes {
public:
    explicit TableBytes(const std::filesystem::path& path)
        : file_(path, std::ios::in | std::ios::out | std::ios::binary) {
        if (!file_) throw std::runtime_error("cannot open " + path.string());
    }

    // Where the first data block begins: right after the header.
    std::streamoff headerSize() { return readNumber(0x02, 2); }
    std::streamoff blockSize() { return readNumber(0x05, 1) * 1024; }
    // Where data block `block` begins.
    std::streamoff blockStart(int block) { return headerSize() + (block - 1) * blockSize(); }

    // Links `block` to the blocks after and before it in the chain (0: none).
    void link(int block, int next, int previous) {
        writeNumber(blockStart(block), next, 2);
        writeNumber(blockStart(block) + 2, previous, 2);
    }
    // Names the chain's last block in the header.
    void setLastBlock(int block) { writeNumber(0x10, block, 2); }
    // Says that `block` holds `records` records of `recordSize` bytes.
    void setBlockRecords(int block, int records, int recordSize) {
        writeNumber(blockStart(block) + 4, (records - 1) * recordSize, 2);
    }
    // The records the header counts.
    void setRecordCount(long records) { writeNumber(0x06, records, 4); }
    long recordCount() { return static_cast<long>(readNumber(0x06, 4)); }

    // Writes `bytes` at `at`.
    void write(std::streamoff at, const std::string& bytes) {
        file_.seekp(at);
        file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file_.flush();
    }

private:
    std::streamoff readNumber(std::streamoff at, int size) {
        unsigned char bytes[4] = {};
        file_.seekg(at);
        file_.read(reinterpret_cast<char*>(bytes), size);
        std::streamoff value = 0;
        for (int index = size; index-- > 0;) value = value << 8 | bytes[index];
        return value;
    }
    void writeNumber(std::streamoff at, long value, int size) {
        std::string bytes;
        for (int index = 0; index < size; ++index)
            bytes += static_cast<char>((static_cast<unsigned long>(value) >> (8 * index)) & 0xFF);
        write(at, bytes);
    }

    std::fstream file_;
};

inline void writeTables(const std::filesystem::path& directory, const std::vector<OldTable>& tables,
                        int codePage) {
    for (const OldTable& table : tables) writeTable(directory, table, codePage);
}

}  // namespace paradox_test
