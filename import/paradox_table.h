#pragma once

// One Paradox table of the old program, read with pxlib, for reading only: its header, its fields
// and its records in the table's own order.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct px_doc;  // pxlib's table

namespace paradox {

// Why a table cannot be imported; the message names the file, and the field or record.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class FieldType { Alpha, Number, Money, Other };

struct Field {
    std::string name;  // the bytes of the header, in the table's code page
    FieldType type = FieldType::Other;
    char typeCode = 0;  // pxlib's field type: pxfAlpha, pxfNumber, pxfCurrency, ...
    int length = 0;     // bytes in a record
};

// Where a table's records lie, as its header states them.
struct BlockLayout {
    std::uint32_t recordSize = 0;  // bytes
    std::uint32_t headerSize = 0;  // bytes before the first block
    std::uint32_t blockSize = 0;   // bytes
    std::uint32_t fileBlocks = 0;  // blocks in the file
    std::uint32_t firstBlock = 0;  // the chain's first data block, counted from 1; 0: none
};

// A short Portuguese name of a Paradox field type with its letter: "texto (A)", "moeda ($)".
std::string typeName(char typeCode);

class Table {
public:
    // Opens the table at `path` for reading only, after checking that its header and its chain
    // of blocks hold together (pxlib would loop on a chain that turns back on itself). `label`
    // names it in messages. Throws ImportError ("tabela.db: arquivo danificado ...").
    Table(const std::string& path, std::string label);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // The code page the header states; 0 when it states none.
    int codePage() const;
    // True when the table has a primary key, and so a primary index file (.PX) beside it.
    bool keyed() const;
    // True when a field keeps its data in a blob file (.MB) beside the table.
    bool hasBlobFields() const;
    const std::vector<Field>& fields() const { return fields_; }
    std::size_t recordCount() const;

    // Reads record `index` (0 is the first in the table's own order, which the chain of blocks
    // gives); the record after the one read last is found at once. Throws ImportError naming the
    // record (counted from 1) when it cannot be read.
    void read(std::size_t index);
    // The text of Alpha field `field` of the record last read, as stored (code page bytes,
    // trailing blanks kept); empty when the field is empty.
    std::optional<std::string> text(std::size_t field) const;
    // The value of Number or Money field `field` of the record last read; empty when the field
    // is empty. Throws ImportError when pxlib cannot decode it.
    std::optional<double> number(std::size_t field) const;

private:
    friend void recordError(Table& table, const char* message);
    void open(const std::string& path);
    // Reads data block `block` (counted from 1), the one after the block held.
    void readBlock(std::uint32_t block);
    void release() noexcept;
    [[noreturn]] void damaged(const std::string& why) const;

    std::string label_;
    std::FILE* stream_ = nullptr;
    ::px_doc* document_ = nullptr;
    bool opened_ = false;
    std::vector<Field> fields_;
    std::vector<std::size_t> offsets_;
    BlockLayout layout_;
    std::vector<char> record_;
    std::size_t recordIndex_ = 0;
    // The data block held: the records it holds from record `blockFirstRecord_` on, their bytes
    // as read (fewer where the file ends first), and the block after it in the chain (0: none).
    std::vector<char> block_;
    std::size_t blockFirstRecord_ = 0;
    std::size_t blockRecords_ = 0;
    std::size_t blockBytes_ = 0;
    std::uint32_t nextBlock_ = 0;
    std::uint32_t blocksWalked_ = 0;
    std::string lastError_;
};

// Checks that the file at `path` is a Paradox primary index; throws ImportError naming `label`.
void checkPrimaryIndex(const std::string& path, const std::string& label);

}  // namespace paradox
