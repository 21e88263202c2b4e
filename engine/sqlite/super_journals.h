#pragma once

// The super-journals that SQLite writes beside the first file of the connection during a save
// across files ("tabela.db-mj0A1B2C9D3"). A save killed after writing one and before naming it in
// the journals of its files leaves it behind, and SQLite never looks at it again: only a journal
// that names a super-journal leads SQLite to it. Internal to the SQLite driver.

#include <string>
#include <vector>

namespace engine::sqlite {

// Removes from the directory `directory` each super-journal that lies beside one of
// `lockedFiles` and lists the journals of none but `lockedFiles`: no hot journal names it then,
// SQLite's own rule for one left over. The caller holds the write lock of every one of
// `lockedFiles` (full paths in `directory`), so that no save of them is being committed meanwhile
// and none of their journals is hot. Keeps every other file, and whatever it cannot read whole.
void removeOrphanSuperJournals(const std::string& directory,
                               const std::vector<std::string>& lockedFiles);

}  // namespace engine::sqlite
