#include "engine/postgres/alias_hold.h"

namespace engine::postgres {
namespace {

// The holds of this program are told from any other program's by their first key ("QVRN").
constexpr std::int32_t kProgramKey = 0x5156524E;

// The second key is the schema's hash: two names of the same hash only make a restore wait for
// the other alias's programs too.
std::string keysOf(const std::string& schema) {
    return "(" + std::to_string(kProgramKey) + ", " +
           std::to_string(static_cast<std::int32_t>(schemaHash(schema))) + ")";
}

}  // namespace

std::uint32_t schemaHash(const std::string& schema) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : schema) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

std::string sharedHoldStatement(const std::string& schema) {
    return "SELECT pg_catalog.pg_advisory_lock_shared" + keysOf(schema);
}

std::string exclusiveHoldStatement(const std::string& schema) {
    return "SELECT pg_catalog.pg_advisory_lock" + keysOf(schema);
}

}  // namespace engine::postgres
