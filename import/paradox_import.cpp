/*
 * Copies the rows of old Paradox tables into the table files of an alias, with nothing stored
 * unless the whole set converts. importTables drives it in order: openSource matches each table's
 * fields to schema columns, openAliasFiles opens or makes the destination, and convertRecord turns
 * records into values that go to a row appender. Sources and destination files are paired by
 * position, both following the order of data::tableSchemas(). Problems are gathered or printed as
 * they are found, so one run reports many of them, and the summary rests on the counters kept in
 * each Source.
 */
#include "import/paradox_import.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "data/schema.h"
#include "data/text.h"
#include "import/code_page.h"
#include "import/paradox_table.h"

namespace paradox {
namespace {

namespace fs = std::filesystem;
// The largest size_t, which no real field position can reach.
constexpr std::size_t kNoField = static_cast<std::size_t>(-1);

// Changes only the bytes A to Z. Bytes of a multi-byte UTF-8 character are 0x80 or above, so
// accented letters pass through whole.
std::string lowerAscii(std::string text) {
    for (char& character : text)
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character + 32);
    return text;
}

// Field names compare without regard to case, as the old engine compared them: the ASCII letters
// and the accented capitals of Latin-1 ("ENDEREÇO" is "Endereço").
std::string foldedName(const std::string& utf8) {
    std::string folded = lowerAscii(utf8);
    // The capitals U+00C0 to U+00DE are the bytes C3 80 to C3 9E in UTF-8, and each small letter
    // lies 0x20 further: "Ç" is C3 87 and becomes C3 A7, "ç". C3 97 is left out because it is the
    // multiplication sign, which would turn into the division sign. Testing at + 1 against the
    // size keeps the empty string out of the loop.
    for (std::size_t at = 0; at + 1 < folded.size(); ++at) {
        const auto next = static_cast<unsigned char>(folded[at + 1]);
        if (static_cast<unsigned char>(folded[at]) == 0xC3 && next >= 0x80 && next <= 0x9E &&
            next != 0x97)
            folded[at + 1] = static_cast<char>(next + 0x20);
    }
    return folded;
}

// The directory entry named `fileName` without regard to case: the old program ran where file
// names have none ("TABELA.DB", "tabela.PX").
std::optional<std::string> findEntry(const std::string& directory, const std::string& fileName) {
    // The error_code overloads keep a missing or unreadable directory from throwing: the loop ends
    // and the caller gets whatever was found so far, or nothing.
    std::error_code error;
    std::optional<std::string> found;
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // An exact match wins at once, even over a case-insensitive one seen earlier.
        if (name == fileName) return name;
        // Directory order is unspecified, so among several names that differ only in case the
        // smallest by bytes is kept: of "Tabela.db" and "TABELA.DB" the second wins, since 'A'
        // sorts before 'a'.
        if (lowerAscii(name) == lowerAscii(fileName) && (!found || name < *found)) found = name;
    }
    return found;
}

std::string stemOf(const std::string& fileName) {
    // Without a dot rfind gives npos and the whole name is the stem.
    return fileName.substr(0, fileName.rfind('.'));
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// One of the four tables of the old program, matched to the alias's file of that name.
struct Source {
    // Borrowed, not owned: the schema must outlive this Source.
    const engine::TableSchema* schema = nullptr;
    std::unique_ptr<Table> table;
    std::unique_ptr<CodePage> codePage;
    // Runs parallel to schema->columns, so both are indexed by the same column number.
    std::vector<std::size_t> fieldOf;  // per schema column: its field in the Paradox table
    std::vector<std::string> ignored;  // Paradox fields that no column takes
    // Counts every record tried, refused ones included.
    std::size_t read = 0;
    // Counts records, not texts: a record with two cut texts adds one. A record that is also
    // refused can still count here.
    std::size_t cut = 0;
    std::size_t refused = 0;
};

// Opens a table with the companion files the old engine needed to open it, and matches its
// fields to the schema's columns by name and kind. Throws ImportError, one line per problem.
Source openSource(const std::string& directory, const engine::TableSchema& schema) {
    const std::string& label = schema.fileName;
    const std::optional<std::string> entry = findEntry(directory, schema.fileName);
    if (!entry) throw ImportError(label + ": tabela não encontrada em " + directory);
    Source source;
    source.schema = &schema;
    // The path uses the name as the directory spells it, while messages use the schema's name
    // through the label.
    source.table = std::make_unique<Table>((fs::path(directory) / *entry).string(), label);
    const Table& table = *source.table;
    const std::string stem = stemOf(*entry);
    if (table.keyed()) {
        const std::optional<std::string> index = findEntry(directory, stem + ".px");
        if (!index)
            throw ImportError(label + ": falta o arquivo " + stem +
                              ".PX (o índice primário que acompanha a tabela) em " + directory);
        // The index is only checked for being a primary index; the records themselves are read
        // along the table's own chain of blocks.
        checkPrimaryIndex((fs::path(directory) / *index).string(), label);
    }
    // Only the presence of this file is checked. Its contents aren't needed, because a column can
    // be matched only to an Alpha, Number or Money field.
    if (table.hasBlobFields() && !findEntry(directory, stem + ".mb"))
        throw ImportError(label + ": falta o arquivo " + stem +
                          ".MB (os memorandos que acompanham a tabela) em " + directory);
    if (table.codePage() == 0)
        throw ImportError(label + ": o cabeçalho não diz o código de página do texto");
    // CodePage is given just the number, so the table's label is put in front of its error here.
    try {
        source.codePage = std::make_unique<CodePage>(table.codePage());
    } catch (const ImportError& error) {
        throw ImportError(label + ": " + error.what());
    }

    std::vector<std::string> names;
    for (const Field& field : table.fields())
        names.push_back(source.codePage->toUtf8(field.name, nullptr).value_or(field.name));
    std::vector<bool> taken(names.size(), false);
    std::vector<std::string> problems;
    for (const engine::ColumnSpec& column : schema.columns) {
        std::size_t found = kNoField;
        // The first field that matches is taken. A later one whose name folds to the same text
        // stays untaken and ends up in the ignored list.
        for (std::size_t index = 0; index < names.size() && found == kNoField; ++index)
            if (foldedName(names[index]) == foldedName(column.name)) found = index;
        // Pushed even when nothing was found, to keep fieldOf aligned with the columns. A kNoField
        // never reaches convertRecord, since the problem noted below makes this function throw.
        source.fieldOf.push_back(found);
        if (found == kNoField) {
            problems.push_back(label + ": falta o campo \"" + column.name + "\"");
            continue;
        }
        taken[found] = true;
        const FieldType type = table.fields()[found].type;
        const bool text = column.kind == engine::ColumnKind::Text;
        // Reads as: a text column needs Alpha, any other column needs Number or Money. A short
        // integer field for a numeric column is therefore refused, not converted.
        if (text ? type != FieldType::Alpha : type != FieldType::Number && type != FieldType::Money)
            problems.push_back(label + ": o campo \"" + column.name + "\" é " +
                               typeName(table.fields()[found].typeCode) + "; deveria ser " +
                               (text ? "texto (A)" : "número (N) ou moeda ($)"));
    }
    if (!problems.empty()) throw ImportError(joined(problems));
    for (std::size_t index = 0; index < names.size(); ++index)
        if (!taken[index]) source.ignored.push_back(names[index]);
    return source;
}

// The alias's four files, opened and checked against the views; made when the alias has none.
// In a dry run over an alias with none, nothing is made and every file is empty (null).
std::vector<std::unique_ptr<engine::TableFile>> openAliasFiles(engine::Driver& driver,
                                                               const ImportOptions& options,
                                                               std::ostream& out,
                                                               std::vector<std::string>& problems) {
    const std::vector<engine::TableSchema>& schemas = data::tableSchemas();
    data::declareTableSchemas(driver);
    // One slot per schema in schema order. importTables pairs files[i] with sources[i], so a slot
    // must stay in place even when it is null.
    std::vector<std::unique_ptr<engine::TableFile>> files(schemas.size());
    bool anyExists = false;
    for (const engine::TableSchema& schema : schemas)
        anyExists = anyExists || driver.exists(schema.fileName);
    // Tables are made only when the alias has none of them. With some present and others absent,
    // nothing is filled in: each one goes to driver.open below, and an EngineError there becomes a
    // problem.
    if (!anyExists) {
        if (options.dryRun) {
            out << "O alias ainda não tem as tabelas; a importação as criará em "
                << driver.location() << '\n';
            return files;
        }
        // This runs before importTables calls beginWork, so making the tables is not a step of the
        // unit of work that holds the rows.
        if (data::createTableFiles(driver, out) != data::AdminOk) {
            problems.push_back("Não foi possível criar as tabelas em " + driver.location());
            return files;
        }
    }
    for (std::size_t index = 0; index < schemas.size(); ++index) {
        const std::string& fileName = schemas[index].fileName;
        try {
            files[index] = driver.open(fileName);
        } catch (const engine::EngineError& error) {
            problems.push_back(fileName + " do alias: " + error.what());
            // The slot stays null, but the caller stops on the recorded problem before using it;
            // going on lets the other files be checked too.
            continue;
        }
        for (const data::ViewDeclaration& view : data::viewDeclarations()) {
            if (!data::sameFileName(view.fileName, fileName)) continue;
            for (const data::ViewError& problem :
                 data::checkDeclaredFields(view.name, view.fields, files[index]->columns()))
                problems.push_back(fileName + " do alias: " + problem.what());
        }
        // One row is enough to tell that the file isn't empty, so no more are asked for.
        if (!options.append && !files[index]->readForward(std::nullopt, 1).empty())
            problems.push_back(fileName + " do alias já tem registros; use --append para " +
                               "acrescentar os do programa antigo depois deles");
    }
    return files;
}

// Where each schema column lies among the alias file's columns.
std::vector<std::size_t> targetColumns(const engine::TableSchema& schema,
                                       const engine::TableFile& file) {
    std::vector<std::size_t> places;
    for (const engine::ColumnSpec& column : schema.columns) {
        // Names must match exactly here, unlike the Paradox field names. With schema columns A, B
        // and file columns B, A the places are 1, 0. A name that isn't found gives
        // columns().size(), which convertRecord's range test then skips.
        std::size_t place = 0;
        while (place < file.columns().size() && file.columns()[place].name != column.name) ++place;
        places.push_back(place);
    }
    return places;
}

std::string hexByte(unsigned char byte) {
    // The result takes four characters and the terminator: byte 5 gives "0x05".
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// Reads one record into `values` (the alias file's columns). Prints each cut text as a warning
// and each refusal; returns false when the record cannot be stored as it stands.
bool convertRecord(Source& source, std::size_t index, const std::vector<std::size_t>& places,
                   std::vector<engine::Value>& values, bool& cut, std::ostream& problems) {
    Table& table = *source.table;
    // Named only in a problem: most records have none.
    const auto where = [&] {
        return source.schema->fileName + ", registro " + std::to_string(index + 1) + ": ";
    };
    // Must come before text() and number(), which take their bytes from the record loaded here.
    // Its ImportError, like the one from number(), passes to importTables, which counts the record
    // as refused.
    table.read(index);
    bool sound = true;
    for (std::size_t column = 0; column < source.schema->columns.size(); ++column) {
        const engine::ColumnSpec& target = source.schema->columns[column];
        const std::size_t field = source.fieldOf[column];
        engine::Value value;
        if (target.kind == engine::ColumnKind::Text) {
            // An empty field gives no bytes, and the value stays as default-constructed.
            if (const std::optional<std::string> bytes = table.text(field)) {
                unsigned char stray = 0;
                std::optional<std::string> text = source.codePage->toUtf8(*bytes, &stray);
                if (!text) {
                    problems << where() << "o campo \"" << target.name << "\" tem o byte "
                             << hexByte(stray) << ", que não é caractere do código de página "
                             << source.codePage->number() << '\n';
                    sound = false;
                    // Goes on with the next column, so every bad field of this kind in the record
                    // is reported, not just the first.
                    continue;
                }
                // The width is held against utf8Length and not the byte size: "São" is three
                // characters in four bytes and should fit a width of 3.
                const std::size_t length = data::utf8Length(*text);
                if (length > static_cast<std::size_t>(target.width)) {
                    // Printed before the cut, so that the warning still shows the full text.
                    problems << where() << "\"" << target.name << "\" cortado em " << target.width
                             << " caracteres (tinha " << length << "): \"" << *text << "\"\n";
                    *text = data::utf8Prefix(*text, static_cast<std::size_t>(target.width));
                    cut = true;
                }
                value = std::move(*text);
            }
        } else if (const std::optional<double> number = table.number(field)) {
            // Rejects NaN and the infinities, which a stored double can hold.
            if (!std::isfinite(*number)) {
                problems << where() << "o campo \"" << target.name << "\" não é um número finito\n";
                sound = false;
                continue;
            }
            value = *number;
        }
        // In a dry run without alias files both places and values are empty: the field has been
        // checked, and its value is dropped.
        if (places.size() > column && places[column] < values.size())
            values[places[column]] = std::move(value);
    }
    return sound;
}

}  // namespace

data::AdminStatus importTables(engine::Driver& driver, const std::string& directory,
                               const ImportOptions& options, std::ostream& out,
                               std::ostream& problems) {
    // The lines may be empty when the problems were already printed as they came up; then only the
    // closing line is added.
    const auto refuse = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) problems << line << '\n';
        problems << "Importação recusada: nada foi gravado.\n";
        return data::AdminProblem;
    };

    // 1. The four tables of the old program, their companion files and their fields.
    std::vector<Source> sources;
    std::vector<std::string> refusals;
    for (const engine::TableSchema& schema : data::tableSchemas()) {
        try {
            // A failing table doesn't stop the loop, so the others are examined as well. Sources
            // may then be short of a table, but the return after the loop keeps it from being
            // used.
            sources.push_back(openSource(directory, schema));
        } catch (const ImportError& error) {
            refusals.push_back(error.what());
        }
    }
    if (!refusals.empty()) return refuse(refusals);
    for (const Source& source : sources)
        for (const std::string& name : source.ignored)
            out << source.schema->fileName << ": campo \"" << name
                << "\" do programa antigo ignorado, nenhuma visão o declara\n";

    // 2. The alias's files: made when it has none, each fit for the views, empty unless appending.
    std::vector<std::unique_ptr<engine::TableFile>> files;
    try {
        files = openAliasFiles(driver, options, out, refusals);
    } catch (const engine::EngineError& error) {
        refusals.push_back(error.what());
    }
    if (!refusals.empty()) return refuse(refusals);

    // 3. Every record read in each file's order and converted; stored, unless this is a dry run,
    // in one unit of work that is committed only when no record was refused.
    bool storing = !options.dryRun;
    std::size_t rowsRead = 0;
    try {
        if (storing) driver.beginWork();
        for (std::size_t file = 0; file < sources.size(); ++file) {
            Source& source = sources[file];
            engine::TableFile* target = files[file].get();
            const std::vector<std::size_t> places =
                target ? targetColumns(*source.schema, *target) : std::vector<std::size_t>{};
            // The file's rows go in as one write, its lookups made over them at the end.
            std::unique_ptr<engine::RowAppender> rows;
            // A null appender means that nothing is to be written, either because this isn't a
            // storing run or because the table has no records.
            if (storing && target && source.table->recordCount() > 0) rows = target->appendRows();
            for (std::size_t index = 0; index < source.table->recordCount(); ++index) {
                // Made anew for each record, so an empty field can't inherit the value of the
                // record before.
                std::vector<engine::Value> values(target ? target->columns().size() : 0);
                bool cut = false;
                bool sound = false;
                try {
                    // When this throws, sound is still false and the record is counted as refused
                    // below.
                    sound = convertRecord(source, index, places, values, cut, problems);
                } catch (const ImportError& error) {
                    problems << error.what() << '\n';
                }
                ++source.read;
                ++rowsRead;
                source.cut += cut ? 1 : 0;
                if (!sound) {
                    ++source.refused;
                    // The first refusal drops the appender, then undoes the rows of all files so
                    // far. Clearing storing makes this rollback happen once and keeps later files
                    // from getting an appender. Reading continues: if record 3 of 10 is refused,
                    // records 4 to 10 are still converted for their warnings and refusals.
                    rows.reset();
                    if (storing) driver.rollbackWork();
                    storing = false;
                    continue;
                }
                if (rows) rows->append(values);
            }
            if (rows) rows->finish();
        }
        // Skipped after a refusal, since storing is false by then.
        if (storing) driver.commitWork();
    } catch (const engine::EngineError& error) {
        driver.rollbackWork();
        return refuse({error.what()});
    }

    // 4. A summary per file.
    std::size_t refused = 0;
    for (const Source& source : sources) refused += source.refused;
    // All or nothing: one refused record in one file makes the stored count 0 for every file.
    const bool stored = refused == 0 && !options.dryRun;
    for (const Source& source : sources) {
        out << source.schema->fileName << " (código de página " << source.codePage->number()
            << "): " << source.read << " lidos, ";
        if (options.dryRun)
            out << (refused ? 0 : source.read) << " seriam gravados, ";
        else
            out << (stored ? source.read : 0) << " gravados, ";
        out << source.cut << " cortados, " << source.refused << " recusados\n";
    }
    // Each refusal was printed during the conversion, so there are no lines left to pass.
    if (refused) return refuse({});
    // From here on no record was refused, so rowsRead is also the number of rows stored, or that
    // would be.
    if (options.dryRun) {
        out << "Simulação (--dry-run): nada foi gravado; sem ela os " << rowsRead
            << " registros seriam gravados em " << driver.location() << ".\n";
    } else {
        out << "Importação concluída: " << rowsRead << " registros gravados em "
            << driver.location() << ".\n";
    }
    return data::AdminOk;
}

}  // namespace paradox
