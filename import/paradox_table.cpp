#include "import/paradox_table.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>

extern "C" {
#include <paradox.h>
}

#include "engine/regular_file.h"

namespace paradox {

namespace {

// --- The header, read before pxlib is given the file --------------------------------------

std::uint32_t littleEndian(const unsigned char* bytes, int size) {
    std::uint32_t value = 0;
    for (int at = size; at-- > 0;) value = value << 8 | bytes[at];
    return value;
}

// The records a data block holds, from its six-byte header (the next block, the previous block,
// and the bytes its records take beyond the first; negative when it holds none).
std::size_t recordsOfBlock(const unsigned char* blockHeader, std::uint32_t recordSize) {
    const auto extraBytes = static_cast<std::int16_t>(littleEndian(blockHeader + 4, 2));
    return extraBytes < 0 ? 0 : static_cast<std::uint32_t>(extraBytes) / recordSize + 1;
}

// Why a table protected by a password is refused; the old program can take the password away.
const char* const kProtected = "protegida por senha";

// Checks what pxlib trusts without checking: the sizes of the header and the blocks against the
// file, and the chain of data blocks from the first (no block outside the file, none twice, and
// as many records in the blocks as the header counts). Fills `layout` from the header. Returns
// why not, or "".
std::string headerProblem(std::FILE* stream, BlockLayout& layout) {
    struct stat status {};
    if (::fstat(fileno(stream), &status) != 0) return std::strerror(errno);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // The header's fixed part; tables of version 4 and later carry more after it.
    unsigned char header[0x60] = {};
    constexpr std::size_t kFixedPart = 0x58;
    if (size < kFixedPart || std::fread(header, 1, sizeof header, stream) < kFixedPart)
        return "menor que um cabeçalho";
    const std::uint32_t recordSize = littleEndian(header + 0x00, 2);
    const std::uint32_t headerSize = littleEndian(header + 0x02, 2);
    const unsigned fileType = header[0x04];
    const std::uint32_t blockSize = header[0x05] * 1024u;
    const std::uint32_t records = littleEndian(header + 0x06, 4);
    const std::uint32_t fileBlocks = littleEndian(header + 0x0C, 2);
    const std::uint32_t firstBlock = littleEndian(header + 0x0E, 2);
    if (fileType != pxfFileTypIndexDB && fileType != pxfFileTypNonIndexDB)
        return "não é uma tabela de dados";
    // The versions the engine wrote: 3 and 4 (Paradox 3), 5 to 9 (4), 10 and 11 (5), 12 (7).
    const unsigned version = header[0x39];
    if (version < 3 || version > 12) return "versão " + std::to_string(version) + " desconhecida";
    // pxlib would decrypt such a table with whatever key it finds, and can loop doing so. Tables
    // of version 4 and later mark the first key 0xFF00FF00 and keep theirs after the fixed part;
    // in an older table that mark is a key.
    const std::uint32_t firstKey = littleEndian(header + 0x25, 4);
    const bool laterVersion = version >= 5;
    const std::uint32_t laterKey = headerSize >= sizeof header ? littleEndian(header + 0x5C, 4) : 0;
    if ((firstKey != 0 && (firstKey != 0xFF00FF00u || !laterVersion)) || laterKey != 0)
        return kProtected;
    if (recordSize == 0 || headerSize < kFixedPart || blockSize == 0 || blockSize > 32 * 1024 ||
        headerSize + std::uint64_t(fileBlocks) * blockSize > size)
        return "tamanhos do cabeçalho não conferem com o arquivo";
    layout = {recordSize, headerSize, blockSize, fileBlocks, fileBlocks ? firstBlock : 0u};
    std::uint64_t counted = 0;
    std::set<std::uint32_t> visited;
    for (std::uint32_t block = fileBlocks ? firstBlock : 0; block != 0;) {
        if (block > fileBlocks || !visited.insert(block).second)
            return "cadeia de blocos de dados quebrada";
        unsigned char blockHeader[6];
        if (std::fseek(stream, static_cast<long>(headerSize + (block - 1) * blockSize), SEEK_SET) !=
                0 ||
            std::fread(blockHeader, 1, sizeof blockHeader, stream) != sizeof blockHeader)
            return "bloco de dados ilegível";
        // pxlib would give a record beyond its block as the record read before it.
        const std::size_t blockRecords = recordsOfBlock(blockHeader, recordSize);
        if (blockRecords * recordSize > blockSize - sizeof blockHeader)
            return "bloco de dados com mais registros do que cabem nele";
        counted += blockRecords;
        block = littleEndian(blockHeader, 2);
    }
    if (counted != records)
        return "o cabeçalho conta " + std::to_string(records) + " registros e os blocos " +
               std::to_string(counted);
    std::rewind(stream);
    return "";
}

// Opens a file of the old program for reading only, without waiting on one that is no regular
// file (a named pipe would hold the open or the first read forever). Throws ImportError naming
// `label`.
std::FILE* openForReading(const std::string& path, const std::string& label) {
    engine::ReadableFile file(path);
    if (!file.kind().empty())
        throw ImportError(label + ": " + engine::notRegularFile(path, file.kind()) +
                          "; copie de novo os arquivos do programa antigo");
    if (!file.opened())
        throw ImportError(label + ": não foi possível abrir " + path + ": " +
                          std::strerror(file.error()));
    std::FILE* stream = ::fdopen(file.descriptor(), "rb");
    if (!stream)
        throw ImportError(label + ": não foi possível abrir " + path + ": " + std::strerror(errno));
    file.release();
    return stream;
}

void noteError(pxdoc_t* document, int, const char* message, void* table) {
    (void)document;
    recordError(*static_cast<Table*>(table), message);
}

FieldType fieldTypeOf(char code) {
    switch (code) {
        case pxfAlpha:
            return FieldType::Alpha;
        case pxfNumber:
            return FieldType::Number;
        case pxfCurrency:
            return FieldType::Money;
        default:
            return FieldType::Other;
    }
}

bool keepsBlob(char code) {
    return code == pxfMemoBLOb || code == pxfBLOb || code == pxfFmtMemoBLOb || code == pxfOLE ||
           code == pxfGraphic;
}

}  // namespace

void recordError(Table& table, const char* message) {
    table.lastError_ = message ? message : "";
}

std::string typeName(char typeCode) {
    switch (typeCode) {
        case pxfAlpha:
            return "texto (A)";
        case pxfDate:
            return "data (D)";
        case pxfShort:
            return "inteiro curto (S)";
        case pxfLong:
            return "inteiro longo (I)";
        case pxfCurrency:
            return "moeda ($)";
        case pxfNumber:
            return "número (N)";
        case pxfLogical:
            return "lógico (L)";
        case pxfMemoBLOb:
            return "memorando (M)";
        case pxfBLOb:
            return "binário (B)";
        case pxfFmtMemoBLOb:
            return "memorando formatado (F)";
        case pxfOLE:
            return "OLE (O)";
        case pxfGraphic:
            return "gráfico (G)";
        case pxfTime:
            return "hora (T)";
        case pxfTimestamp:
            return "data e hora (@)";
        case pxfAutoInc:
            return "autoincremento (+)";
        case pxfBCD:
            return "decimal (#)";
        case pxfBytes:
            return "bytes (Y)";
        default:
            return "tipo " + std::to_string(static_cast<unsigned char>(typeCode));
    }
}

Table::Table(const std::string& path, std::string label) : label_(std::move(label)) {
    try {
        open(path);
    } catch (...) {
        release();
        throw;
    }
}

void Table::open(const std::string& path) {
    static const bool booted = (PX_boot(), true);
    (void)booted;
    // Opened for reading only: the old program's files are never changed.
    stream_ = openForReading(path, label_);
    if (const std::string problem = headerProblem(stream_, layout_); problem == kProtected) {
        throw ImportError(label_ + ": tabela protegida por senha, que a importação não abre; " +
                          "tire a senha no programa antigo e importe de novo");
    } else if (!problem.empty()) {
        damaged(problem);
    }
    document_ = PX_new3(noteError, nullptr, nullptr, nullptr, this);
    if (!document_ || PX_open_fp(document_, stream_) < 0) damaged(lastError_);
    opened_ = true;

    const pxhead_t* header = document_->px_head;
    std::size_t offset = 0;
    for (int index = 0; index < header->px_numfields; ++index) {
        const pxfield_t* field = PX_get_field(document_, index);
        if (!field || !field->px_fname || !*field->px_fname || field->px_flen <= 0)
            damaged("campo " + std::to_string(index + 1) + " ilegível");
        fields_.push_back(
            {field->px_fname, fieldTypeOf(field->px_ftype), field->px_ftype, field->px_flen});
        offsets_.push_back(offset);
        offset += static_cast<std::size_t>(field->px_flen);
    }
    if (fields_.empty() || offset != static_cast<std::size_t>(header->px_recordsize))
        damaged("os campos não conferem com o tamanho do registro");
    record_.resize(offset);
    nextBlock_ = layout_.firstBlock;
}

Table::~Table() {
    release();
}

void Table::release() noexcept {
    if (document_) {
        if (opened_) PX_close(document_);
        PX_delete(document_);
        document_ = nullptr;
    }
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
}

void Table::damaged(const std::string& why) const {
    throw ImportError(label_ + ": arquivo danificado ou não é uma tabela Paradox" +
                      (why.empty() ? "" : " (" + why + ")"));
}

int Table::codePage() const {
    return document_->px_head->px_doscodepage;
}

bool Table::keyed() const {
    return document_->px_head->px_filetype == pxfFileTypIndexDB &&
           document_->px_head->px_primarykeyfields > 0;
}

bool Table::hasBlobFields() const {
    for (const Field& field : fields_)
        if (keepsBlob(field.typeCode)) return true;
    return false;
}

std::size_t Table::recordCount() const {
    return static_cast<std::size_t>(document_->px_head->px_numrecords);
}

void Table::read(std::size_t index) {
    recordIndex_ = index;
    const auto unreadable = [&] {
        throw ImportError(label_ + ", registro " + std::to_string(index + 1) + ": ilegível");
    };
    if (index >= recordCount()) unreadable();
    // The records are read a block at a time along the chain, so the next record of the table's
    // order is found at once; only a record before the block held walks the chain again.
    if (index < blockFirstRecord_) {
        blockFirstRecord_ = 0;
        blockRecords_ = 0;
        blocksWalked_ = 0;
        nextBlock_ = layout_.firstBlock;
    }
    while (index >= blockFirstRecord_ + blockRecords_) {
        // A chain that another program changed since the table was checked ends here.
        if (nextBlock_ == 0 || nextBlock_ > layout_.fileBlocks ||
            ++blocksWalked_ > layout_.fileBlocks)
            unreadable();
        readBlock(nextBlock_);
    }
    const std::size_t place = index - blockFirstRecord_;
    if ((place + 1) * record_.size() > blockBytes_) unreadable();
    std::memcpy(record_.data(), block_.data() + place * record_.size(), record_.size());
}

void Table::readBlock(std::uint32_t block) {
    blockFirstRecord_ += blockRecords_;
    blockRecords_ = 0;
    blockBytes_ = 0;
    nextBlock_ = 0;
    unsigned char blockHeader[6];
    if (std::fseek(stream_, static_cast<long>(layout_.headerSize + (block - 1) * layout_.blockSize),
                   SEEK_SET) != 0 ||
        std::fread(blockHeader, 1, sizeof blockHeader, stream_) != sizeof blockHeader)
        return;
    nextBlock_ = littleEndian(blockHeader, 2);
    blockRecords_ = recordsOfBlock(blockHeader, layout_.recordSize);
    // The records follow the block's header; a count beyond the block reads on past its end,
    // as far as the file goes.
    block_.resize(blockRecords_ * record_.size());
    blockBytes_ = std::fread(block_.data(), 1, block_.size(), stream_);
}

std::optional<std::string> Table::text(std::size_t field) const {
    char* value = nullptr;
    auto* document = const_cast<pxdoc_t*>(document_);
    const int found =
        PX_get_data_alpha(document, const_cast<char*>(record_.data()) + offsets_[field],
                          fields_[field].length, &value);
    if (found <= 0 || !value) {
        if (value) document->free(document, value);
        return std::nullopt;
    }
    std::string text(value);
    document->free(document, value);
    return text;
}

std::optional<double> Table::number(std::size_t field) const {
    double value = 0;
    const int found = PX_get_data_double(const_cast<pxdoc_t*>(document_),
                                         const_cast<char*>(record_.data()) + offsets_[field],
                                         fields_[field].length, &value);
    if (found < 0)
        throw ImportError(label_ + ", registro " + std::to_string(recordIndex_ + 1) +
                          ": campo ilegível");
    if (found == 0) return std::nullopt;
    return value;
}

void checkPrimaryIndex(const std::string& path, const std::string& label) {
    std::FILE* stream = openForReading(path, label);
    unsigned char header[0x58];
    const bool sound = std::fread(header, 1, sizeof header, stream) == sizeof header &&
                       header[0x04] == pxfFileTypPrimIndex;
    std::fclose(stream);
    if (!sound)
        throw ImportError(label + ": " + path + " danificado ou não é um índice primário Paradox");
}

}  // namespace paradox
