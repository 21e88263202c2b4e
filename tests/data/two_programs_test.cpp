// Two programs, each in its own process with its own driver and views, writing to one alias at
// once: both go on to the end, a change that the other made to the same field meanwhile is
// refused and the row read again so that the next try stores the clerk's value, and nothing is
// lost: every row each stored is there once, every change to a field of its own stands, and a
// shared counter counts every increment of both.

#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "data_fixtures.h"
#include "support/child_process.h"

namespace {

using data::DataSetState;

constexpr int kRounds = 60;

// The pipes over which the two programs meet before a shared increment, so that both have read
// the counter before either stores it: one of the two posts always meets the other's change.
struct Meeting {
    int toFirst[2];
    int toSecond[2];
};

// Tells the other program that this one is ready and waits until it is; false when it stopped.
bool meet(int tellFd, int waitFd) {
    const char ready = 'r';
    char other = 0;
    return write(tellFd, &ready, 1) == 1 && read(waitFd, &other, 1) == 1;
}

// Runs `operation`, trying again while another program holds the file longer than the busy
// timeout; counts those refusals.
template <typename Operation>
void whileLocked(int& locked, Operation operation) {
    for (;;) {
        try {
            operation();
            return;
        } catch (const engine::EngineError& error) {
            if (error.kind() != engine::ErrorKind::Locked) throw;
            ++locked;
        }
    }
}

class TwoPrograms : public data_test::AliasTest {
protected:
    // One program's work: each round it appends a row of its own, writes the round into a field
    // of the shared row that only it writes, and adds one to the shared counter, posting at once
    // with the other program. Returns "conflicts N locked N" or what went wrong.
    std::string work(const std::string& name, const std::string& ownField, int tellFd, int waitFd) {
        auto driver = alias->open();
        auto rows = data_test::declaredView("Table13");
        auto shared = data_test::declaredView("Table4");
        rows->open(*driver);
        shared->open(*driver);  // on the shared row, the file's first
        int conflicts = 0;
        int locked = 0;
        try {
            for (int round = 1; round <= kRounds; ++round) {
                whileLocked(locked, [&] {
                    rows->Append();
                    rows->fieldByName("Produto").setAsString(name + " " + std::to_string(round));
                    rows->fieldByName("Quantidade").setAsFloat(round);
                    rows->Post();
                });
                whileLocked(locked, [&] {
                    shared->Edit();
                    shared->fieldByName(ownField).setAsFloat(round);
                    shared->Post();
                });
                shared->Edit();
                data::Field& counter = shared->fieldByName("Quantidade");
                counter.setAsFloat(counter.AsFloat() + 1);
                if (!meet(tellFd, waitFd)) return name + ": the other program stopped";
                for (;;) {
                    try {
                        shared->Post();
                        break;
                    } catch (const engine::EngineError& error) {
                        if (error.kind() == engine::ErrorKind::Locked) {
                            ++locked;
                            continue;
                        }
                        if (error.kind() != engine::ErrorKind::Conflict) throw;
                        ++conflicts;
                        if (std::string(error.what()).find("campo \"Quantidade\"") ==
                            std::string::npos)
                            return name +
                                   ": a refusal that does not name the field: " + error.what();
                        // The view read the row again and kept the clerk's value, now stale: the
                        // clerk drops it and adds one to what is stored.
                        if (shared->state() != DataSetState::Edit)
                            return name + ": a refused post left the view in another state";
                        shared->Cancel();
                        shared->Edit();
                        counter.setAsFloat(counter.AsFloat() + 1);
                    }
                }
            }
        } catch (const std::exception& error) {
            return name + ": " + error.what();
        }
        return "conflicts " + std::to_string(conflicts) + " locked " + std::to_string(locked);
    }
};

TEST_P(TwoPrograms, WritingAtOnceBothGoOnAndNothingIsLost) {
    seed("tabela2.db", {"Comum"});  // the shared row, its counter at 1
    Meeting meeting{};
    ASSERT_EQ(pipe(meeting.toFirst), 0);
    ASSERT_EQ(pipe(meeting.toSecond), 0);
    // Each program keeps only its own ends, so that one stopping ends the other's wait.
    const auto keepOnly = [&](int tellFd, int waitFd) {
        for (int end :
             {meeting.toFirst[0], meeting.toFirst[1], meeting.toSecond[0], meeting.toSecond[1]})
            if (end != tellFd && end != waitFd) close(end);
    };
    test_support::ForkedChild first([&] {
        keepOnly(meeting.toSecond[1], meeting.toFirst[0]);
        return work("Primeiro", "C.U.", meeting.toSecond[1], meeting.toFirst[0]);
    });
    test_support::ForkedChild second([&] {
        keepOnly(meeting.toFirst[1], meeting.toSecond[0]);
        return work("Segundo", "Total", meeting.toFirst[1], meeting.toSecond[0]);
    });
    keepOnly(-1, -1);
    const test_support::ChildOutcome firstOutcome = first.wait();
    const test_support::ChildOutcome secondOutcome = second.wait();
    ASSERT_EQ(firstOutcome.ending(), "exited 0") << firstOutcome.output;
    ASSERT_EQ(secondOutcome.ending(), "exited 0") << secondOutcome.output;

    // Each program reports its refusals; every round one of the two met the other's change.
    int conflicts = 0;
    for (const std::string& report : {firstOutcome.output, secondOutcome.output}) {
        std::istringstream words(report);
        std::string word;
        int refusedAsConflict = -1;
        int refusedAsLocked = -1;
        words >> word >> refusedAsConflict >> word >> refusedAsLocked;
        ASSERT_GE(refusedAsLocked, 0) << report;
        conflicts += refusedAsConflict;
    }
    EXPECT_GE(conflicts, kRounds);
    std::printf("two programs: %d rounds each, %d posts refused as changed meanwhile; %s / %s\n",
                kRounds, conflicts, firstOutcome.output.c_str(), secondOutcome.output.c_str());

    // Every row of both, once each; the shared row with both programs' fields and every
    // increment.
    std::map<std::string, int> rows;
    for (const std::string& product : stored("tabela2.db", "Produto")) ++rows[product];
    EXPECT_EQ(rows.size(), 1u + 2 * kRounds);
    EXPECT_EQ(rows["Comum"], 1);
    for (int round = 1; round <= kRounds; ++round) {
        EXPECT_EQ(rows["Primeiro " + std::to_string(round)], 1) << round;
        EXPECT_EQ(rows["Segundo " + std::to_string(round)], 1) << round;
    }
    auto shared = data_test::declaredView("Table4");
    shared->open(*driver);
    EXPECT_EQ(shared->fieldByName("Produto").AsString(), "Comum");
    EXPECT_EQ(shared->fieldByName("Quantidade").AsFloat(), 1 + 2 * kRounds);
    EXPECT_EQ(shared->fieldByName("C.U.").AsFloat(), kRounds);
    EXPECT_EQ(shared->fieldByName("Total").AsFloat(), kRounds);
}

// Programs on one machine, each with its own connection to the files.
INSTANTIATE_TEST_SUITE_P(Sqlite, TwoPrograms, testing::Values(test_store::DriverKind::Sqlite),
                         test_store::nameOfDriver);

}  // namespace
