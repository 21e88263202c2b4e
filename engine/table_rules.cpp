/*
 * Checks names, schemas and arguments, and builds the names and errors that go with them. The
 * require functions return nothing and throw EngineError at the first breach, so they protect only
 * what runs after them. Case folding is the base for the column and name comparisons: both fold
 * through lowerAscii, which changes ASCII letters alone. Rows are reached only in placeKey,
 * through the neighbours passed to it.
 */
#include "engine/table_rules.h"

#include <algorithm>
#include <stdexcept>

#include "engine/order_key.h"

namespace engine {

std::string lowerAscii(std::string text) {
    for (char& character : text)
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    return text;
}

std::string upperAscii(std::string text) {
    for (char& character : text) character = upperAsciiByte(character);
    return text;
}

// Walks one character at a time: the top bits of the lead byte give the length, and each byte
// after it must have the form 10xxxxxx. The bytes C3 A9 pass as one character of two; C3 alone
// fails, since two bytes are wanted and one is left.
bool isUtf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // Must come before the loop below, which reads up to at + length without a bound of its
        // own. A continuation byte in lead place, such as 0x80, matches no pattern and gives
        // length 0, which would also never advance.
        if (length == 0 || at + length > text.size()) return false;
        for (std::size_t next = at + 1; next < at + length; ++next)
            if ((static_cast<unsigned char>(text[next]) & 0xC0) != 0x80) return false;
        at += length;
    }
    return true;
}

std::string quoteIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char character : name) {
        if (character == '"') quoted += '"';
        quoted += character;
    }
    return quoted + '"';
}

std::string stemOf(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    // Only the last dot counts, so "a.b.db" gives "a.b". A name whose only dot comes first, as
    // ".db", is kept whole, which keeps the stem from being empty.
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

void requirePlainFileName(const std::string& fileName) {
    // The length 3 is passed because a string made from the bare literal would end at its zero
    // byte, leaving that byte out of the refused characters.
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        throw EngineError(ErrorKind::Other,
                          "Nome de arquivo de tabela inválido: \"" + fileName + "\"");
}

void requireUsableColumns(const TableSchema& schema) {
    // Starting with the two invisible columns makes a field of either name count as a repeat. The
    // names compared are folded, so these constants must stay in lower case.
    std::vector<std::string> names{kIdColumn, kOrderColumn};
    for (const ColumnSpec& column : schema.columns) {
        const std::string name = lowerAscii(column.name);
        if (column.name.empty() || column.name.find('\0') != std::string::npos ||
            std::find(names.begin(), names.end(), name) != names.end())
            throw EngineError(ErrorKind::Other, "Coluna inválida ou repetida \"" + column.name +
                                                    "\" em " + schema.fileName);
        names.push_back(name);
    }
}

std::optional<std::string> nameWithoutCase(const std::vector<std::string>& names,
                                           const std::string& wanted) {
    std::optional<std::string> found;
    const std::string folded = lowerAscii(wanted);
    for (const std::string& name : names) {
        if (name == wanted) return name;
        // Keeps the smallest match so that the answer does not depend on the order of the list:
        // for "b.db" among "b.DB" and "B.db" it is "B.db". The loop goes on, because an exact
        // match further on still wins.
        if (lowerAscii(name) == folded && (!found || name < *found)) found = name;
    }
    return found;
}

void requireInsertable(const std::optional<std::string>& beforeKey, std::size_t valueCount,
                       std::size_t columnCount, const std::string& fileName) {
    if (valueCount != columnCount)
        throw EngineError(ErrorKind::Other, "Registro com " + std::to_string(valueCount) +
                                                " valores para " + std::to_string(columnCount) +
                                                " colunas em " + fileName);
    // Tests only the form of the key; whether a row holds it is not looked up here.
    if (beforeKey && !order_key::isValid(*beforeKey))
        throw EngineError(ErrorKind::Other, "Posição inválida para o registro em " + fileName);
}

void requireFilterable(const RowFilter& filter, const std::vector<ColumnSpec>& columns,
                       const std::string& fileName) {
    // The range test comes first because the kind is read at that index.
    if (filter.column >= columns.size() || columns[filter.column].kind != ColumnKind::Text)
        throw EngineError(ErrorKind::Other,
                          "Filtro sobre uma coluna que não é de texto em " + fileName);
}

void requireDistinctColumns(const std::vector<FieldChange>& changes, std::size_t columnCount,
                            const std::string& fileName) {
    std::vector<bool> seen(columnCount, false);
    for (const FieldChange& change : changes) {
        // The range test also guards the read of seen, which has one flag per column.
        if (change.column >= columnCount || seen[change.column])
            throw EngineError(ErrorKind::Other, "Alteração de coluna inválida em " + fileName);
        seen[change.column] = true;
    }
}

std::string placeKey(const std::optional<std::string>& beforeKey, order_key::Neighbours& rows,
                     const std::string& where) {
    try {
        // Only std::invalid_argument is reported as a damaged order; other exceptions pass through
        // as they are.
        return order_key::placeBefore(beforeKey, rows).key;
    } catch (const std::invalid_argument&) {
        throw EngineError(ErrorKind::Corrupt, "Ordem dos registros danificada: " + where);
    }
}

EngineError rowGoneError(const std::string& fileName) {
    return EngineError(ErrorKind::RowGone, "Registro não existe mais em " + fileName);
}

EngineError conflictError(const std::string& fileName, const std::vector<std::string>& fields) {
    std::string named;
    // One field gives campo "A"; two give campos "A", "B".
    for (const std::string& field : fields) named += (named.empty() ? "\"" : ", \"") + field + "\"";
    return EngineError(ErrorKind::Conflict, "Registro alterado desde que foi lido em " + fileName +
                                                (fields.size() > 1 ? ": campos " : ": campo ") +
                                                named);
}

}  // namespace engine
