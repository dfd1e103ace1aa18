/*
 * Checks how a program ends: by Halt, by returning from main or by a run-time error. Each ending
 * runs in a child process, because it takes the process with it, and the parent compares output
 * and status. Exit procedures form a chain in which each one saves its predecessor when installed
 * and puts it back when run.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "fixtures/ChildProgram.h"
#include "support/runtime/Termination.h"
#include "support/runtime/TextFile.h"

namespace {

using namespace support::runtime;

ExitProcedure savedA, savedB, savedC;

void ExitA() {
    SetExitProc(savedA);
    Write(Output(), "A");
}
// Putting savedB back before Halt lets the chain go on with A. The 7 given here replaces the 3
// from main as exit status.
void ExitB() {
    SetExitProc(savedB);
    Write(Output(), "B");
    Halt(7);
}
void ExitC() {
    SetExitProc(savedC);
    Write(Output(), "C");
}

void InstallA() {
    savedA = ExitProc();
    SetExitProc(ExitA);
}
void InstallB() {
    savedB = ExitProc();
    SetExitProc(ExitB);
}
void InstallC() {
    savedC = ExitProc();
    SetExitProc(ExitC);
}

TEST(Termination, ExitChainRunsLastInstalledFirstAndGoesOnAfterAHaltInside) {
    TestMachine machine;
    ChildOutcome outcome = RunInChild(machine, {InstallA, InstallB, InstallC}, [] {
        Write(Output(), "main ");
        Halt(3);
    });
    EXPECT_EQ(outcome.output, "main CBA");
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 7);  // the halt inside the chain set the code
}

TEST(Termination, MainReturningHaltsWithZero) {
    TestMachine machine;
    ChildOutcome outcome = RunInChild(machine, {InstallA}, [] { WriteLine(Output(), "done"); });
    EXPECT_EQ(outcome.output, "done\nA");
    EXPECT_EQ(outcome.status, 0);
}

// The error position holds the source line, so this constant must stay directly above FailingMain,
// with nothing in between.
constexpr int kFailingLine = __LINE__ + 1;
void FailingMain() { RunError(201); }

std::string ExpectedReport(uint8_t code, int line) {
    // The segment stands for the source file, so a position taken here shares it with FailingMain;
    // the offset comes from the line passed in.
    CodePosition position = PositionOf(std::source_location::current());
    char text[64];
    std::snprintf(text, sizeof text, "Runtime error %u at %04X:%04X.", unsigned(code), unsigned(position.segment),
                  unsigned(line));
    return text;
}

TEST(Termination, PendingRunTimeErrorIsReportedWithItsPositionAndEndsWithItsNumber) {
    TestMachine machine;
    ChildOutcome outcome = RunInChild(machine, {}, FailingMain);
    EXPECT_EQ(outcome.output, ExpectedReport(201, kFailingLine));
    EXPECT_EQ(outcome.status, 201);
}

ExitProcedure savedTrap;
// Runs with the error still pending, so its number and position can be read. Clearing it
// suppresses the usual report and makes the exit status 0.
void TrapExit() {
    SetExitProc(savedTrap);
    std::optional<CodePosition> position = ErrorPosition();
    char text[32];
    std::snprintf(text, sizeof text, "trapped %u at %04X", unsigned(ExitCode()), position ? position->offset : 0);
    Write(Output(), text);
    ClearRunTimeError();
}
void InstallTrap() {
    savedTrap = ExitProc();
    SetExitProc(TrapExit);
}

TEST(Termination, ExitProcedureCanReadAndClearTheRunTimeError) {
    TestMachine machine;
    ChildOutcome outcome = RunInChild(machine, {InstallTrap}, FailingMain);
    char expected[32];
    std::snprintf(expected, sizeof expected, "trapped 201 at %04X", unsigned(kFailingLine));
    EXPECT_EQ(outcome.output, expected);
    EXPECT_EQ(outcome.status, 0);
}

TEST(Termination, PositionsAreStablePerFileWithTheLineAsOffset) {
    // The two calls must stay on the two lines directly below, as the offsets are compared with
    // kLine and kLine + 1.
    constexpr int kLine = __LINE__ + 1;
    CodePosition first = PositionOf(std::source_location::current());
    CodePosition second = PositionOf(std::source_location::current());
    EXPECT_EQ(first.segment, second.segment);
    EXPECT_EQ(first.offset, kLine);
    EXPECT_EQ(second.offset, kLine + 1);
}

}  // namespace
