#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace engine {

// Why the engine refused an operation; the message says it for the clerk.
enum class ErrorKind {
    Missing,      // alias directory or table file does not exist
    Locked,       // another program holds the file longer than the busy timeout
    ReadOnly,     // the file or its directory cannot be written
    DiskFull,     // no space left for the write
    Corrupt,      // the file is damaged or is not a table file
    HalfMade,     // an interrupted create left the file without its table; create makes it again
    Schema,       // the file lacks the table or a column it must hold
    Conflict,     // another view or program changed the fields being posted
    RowGone,      // the row was removed by another view or program
    Config,       // the alias configuration is wrong
    Unreachable,  // the database server cannot be reached, or the connection to it was lost
    Other,
};

// A refusal of the storage engine. The message is complete and fit to show as it stands.
class EngineError : public std::runtime_error {
public:
    EngineError(ErrorKind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const { return kind_; }

private:
    ErrorKind kind_;
};

// The refusal of a commit whose connection was lost while the server was concluding it, when
// the server could not be asked at once: whether the unit was stored is not known. Its identity
// names the unit to Driver::workStored, which asks once the server answers again.
class WorkInDoubt : public EngineError {
public:
    WorkInDoubt(const std::string& message, std::string identity)
        : EngineError(ErrorKind::Unreachable, message), identity_(std::move(identity)) {}
    const std::string& identity() const { return identity_; }

private:
    std::string identity_;
};

}  // namespace engine
